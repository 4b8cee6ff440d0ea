// What one import did, told the same way by every import of the program (CSV rows into the
// address book or into a table of their own, the cards of a vCard file): how many of the
// file's items went in, which were refused and why (each by its place in the file and its
// name), what was noticed about items that went in, which parts of the file (columns or
// properties) were left out, and how the import ended. Summary() and Text() give the wording
// the user sees; every text that came from the file or the server is put on one line
// (CFailureText), so the wording keeps its own lines.
// The lists are bounded (the counts are not), so a file of millions of refused items cannot
// exhaust memory. A plain value type; the bulk upload fills one on its worker and hands out
// copies.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "CImportWording.h"

class CImportResult {
public:
    enum class EEnd {
        Finished,   // every item was tried
        Stopped,    // the user stopped it; the items after the last one sent were not
        BrokenOff,  // a failure ended it early; the items after it were not sent
        Failed,     // nothing could be imported at all (see Reason())
    };

    // One item of the file that was refused, or that something was noticed about.
    struct CItem {
        std::size_t m_nNumber = 0;  // its number among the file's items (from 1; 0: not named)
        std::size_t m_nLine = 0;    // the line it starts on (0: not named)
        std::string m_strName;      // the contact's name (may be empty; the lists keep 60 characters)
        std::string m_strText;      // why it was refused, or what was noticed
    };

    // Items, and names of skipped parts, kept in the lists; the rest are counted.
    static constexpr std::size_t kMaxListed = 200;
    // Items of each list, and skipped names, that Text() shows by default.
    static constexpr std::size_t kShownInText = 10;
    static constexpr std::size_t kNamedSkipped = 12;
    // The entry that counts the skipped names beyond kMaxListed.
    static const char* const kOtherSkipped;  // "(others)"

    // The nouns of the wording: an item ("row", "rows") and the heading of the parts of the
    // file that were left out ("Columns skipped"). A vCard import passes "card", "cards" and
    // "Properties skipped".
    explicit CImportResult(std::string itemSingular = "row", std::string itemPlural = "rows",
                           std::string skippedHeading = "Columns skipped");

    // The number of items in the file (m of "n of m"). An import that reads the file as it
    // goes gives the items read so far with `wholeFile` false: a stopped or broken-off
    // import then says "of the first m".
    void SetTotal(std::size_t total, bool wholeFile = true);
    void AddImported(std::size_t count = 1) { m_nImported += count; }
    // An import that looks for doubles (items the book holds already) counts what became of
    // them: an item updated a record (it counts as imported), or was left out because the
    // book holds it already. Once either is counted, the summary says how many items were
    // new, updated and left out.
    void AddUpdated() {
        ++m_nImported;
        ++m_nUpdated;
    }
    void AddAlreadyInBook() { ++m_nAlreadyInBook; }
    // One item refused at `line` (0: no line to name) for `reason`.
    void Refuse(std::size_t line, const std::string& reason, const std::string& name = std::string());
    void Refuse(const CItem& item);
    // Something noticed about an item that went in (a value cut, a birthday not stored).
    void Notice(const CItem& item);
    // A column (or property) of the file that went nowhere. Each name is kept once; with
    // `occurrences` > 0 the times it was met are added up and shown beside it.
    void SkipColumn(const std::string& name, std::size_t occurrences = 0);
    // A column (or property) whose values went to the records' More details, counted so.
    void KeepInDetails(const std::string& name, std::size_t occurrences = 0);
    // A remark on the import as a whole, shown last ("2 birthdays were left empty ...").
    void AddNote(const std::string& note);
    // Where the items went when that is not the address book (a table named after the file).
    void SetTable(const std::string& table) { m_strTable = table; }
    // How it ended. Stop and BreakOff keep the counts; Fail says why nothing was imported.
    void Stop() { m_eEnd = EEnd::Stopped; }
    void BreakOff(std::size_t line, const std::string& reason);
    void Fail(const std::string& reason);

    std::size_t Total() const { return m_nTotal; }
    std::size_t Imported() const { return m_nImported; }
    std::size_t Updated() const { return m_nUpdated; }
    std::size_t New() const { return m_nImported - m_nUpdated; }
    std::size_t AlreadyInBook() const { return m_nAlreadyInBook; }
    std::size_t Refused() const { return m_nRefused; }
    // The first kMaxListed refused items, in file order.
    const std::vector<CItem>& RefusedItems() const { return m_vRefused; }
    std::size_t Noticed() const { return m_nNoticed; }
    const std::vector<CItem>& NoticedItems() const { return m_vNoticed; }
    // The skipped names with the times they were met (0: not counted), in the order met.
    const std::vector<std::pair<std::string, std::size_t>>& SkippedColumns() const { return m_vSkipped; }
    const std::vector<std::pair<std::string, std::size_t>>& DetailColumns() const { return m_vDetails; }
    const std::vector<std::string>& Notes() const { return m_vNotes; }
    const std::string& Table() const { return m_strTable; }
    EEnd End() const { return m_eEnd; }
    // Why the import failed or was broken off, and the line it was broken off at (0: none).
    const std::string& Reason() const { return m_strReason; }
    std::size_t BreakLine() const { return m_nBreakLine; }

    // The first sentence, for a one-line status field:
    //   2 of 3 rows imported, 1 refused.
    //   Import stopped: 120 of 6000 rows imported into the table "Stop Test".
    //   3 of 5 cards imported: 2 new, 1 updated, 2 skipped as already in the book.
    // In the words of `wording` (English by default).
    std::string Summary(const CImportWording& wording = CImportWording()) const;
    // The whole account, the summary first, e.g.
    //   2 of 5 cards imported, 3 refused.
    //   3 cards refused:
    //   - card 2 "Ann Lee" (line 12): no END:VCARD before the next card
    //   - line 4: Data too long for column 'firstName' at row 1
    //   Properties skipped: X-SKYPE (2), X-ABLABEL (1)
    //   Kept in More details: TEL (3), NICKNAME (1)
    //   Noticed:
    //   - card 4 "Bob" (line 18): the birthday --0229 has no year; it was not stored
    //   1 birthday was left empty.
    // with at most `listed` items of each list (the rest counted: "- and 7 more"). A stopped
    // or broken-off import into a table says that the table holds only the items written.
    std::string Text(std::size_t listed = kShownInText, const CImportWording& wording = CImportWording()) const;

    // How an item is named in Text(): "card 2 "Ann Lee" (line 12)", "line 4", ""Ann" (line 4)".
    std::string ItemLabel(const CItem& item, const CImportWording& wording = CImportWording()) const;

private:
    // {items} of `wording` for `n` items: its singular or plural (or the result's own).
    std::string Items(std::size_t n, const CImportWording& wording) const;
    std::string Where(const CImportWording& wording) const;  // "" or " into the table \"X\""
    void AppendList(std::string& text, const std::vector<CItem>& items, std::size_t count, std::size_t listed,
                    const CImportWording& wording) const;

    std::string m_strSingular;
    std::string m_strPlural;
    std::string m_strSkippedHeading;
    std::size_t m_nTotal = 0;
    bool m_bWholeFile = true;
    std::size_t m_nImported = 0;
    std::size_t m_nRefused = 0;
    std::vector<CItem> m_vRefused;
    std::size_t m_nNoticed = 0;
    std::vector<CItem> m_vNoticed;
    std::vector<std::pair<std::string, std::size_t>> m_vSkipped;
    std::vector<std::pair<std::string, std::size_t>> m_vDetails;
    std::size_t m_nUpdated = 0;
    std::size_t m_nAlreadyInBook = 0;
    std::vector<std::string> m_vNotes;
    std::string m_strTable;
    EEnd m_eEnd = EEnd::Finished;
    std::string m_strReason;
    std::size_t m_nBreakLine = 0;
};
