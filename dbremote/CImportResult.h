// What one import did, told the same way by every import of the program (CSV rows into the
// address book or into a table of their own, cards of a contact file): how many of the
// file's items went in, how many were refused (with the first reason and the line it was
// on), which of the file's columns were left out, and how the import ended. Text() and
// Summary() give the wording the user sees.
// A plain value type; the bulk upload fills one on its worker and hands out copies.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

class CImportResult {
public:
    enum class EEnd {
        Finished,   // every item was tried
        Stopped,    // the user stopped it; the items after the last one sent were not
        BrokenOff,  // a failure ended it early; the items after it were not sent
        Failed,     // nothing could be imported at all (see Reason())
    };

    // The nouns of the wording: an item ("row", "rows") and the heading of the parts of the
    // file that were left out ("Columns skipped"). A vCard import might pass "card", "cards"
    // and "Properties skipped".
    explicit CImportResult(std::string itemSingular = "row", std::string itemPlural = "rows",
                           std::string skippedHeading = "Columns skipped");

    // The number of items in the file (m of "n of m").
    void SetTotal(std::size_t total) { m_nTotal = total; }
    void AddImported(std::size_t count = 1) { m_nImported += count; }
    // One item refused at `line` (0: no line to name) for `reason`; the first one is kept.
    void Refuse(std::size_t line, const std::string& reason);
    // A column (or property) of the file that went nowhere; each name is kept once.
    void SkipColumn(const std::string& name);
    // A remark on what was kept but changed, shown after the counts ("2 birthdays ...").
    void AddNote(const std::string& note);
    // Where the items went when that is not the address book (a table named after the file).
    void SetTable(const std::string& table) { m_strTable = table; }
    // How it ended. Stop and BreakOff keep the counts; Fail says why nothing was imported.
    void Stop() { m_eEnd = EEnd::Stopped; }
    void BreakOff(std::size_t line, const std::string& reason);
    void Fail(const std::string& reason);

    std::size_t Total() const { return m_nTotal; }
    std::size_t Imported() const { return m_nImported; }
    std::size_t Refused() const { return m_nRefused; }
    std::size_t FirstRefusedLine() const { return m_nFirstRefusedLine; }
    const std::string& FirstReason() const { return m_strFirstReason; }
    const std::vector<std::string>& SkippedColumns() const { return m_vSkipped; }
    const std::vector<std::string>& Notes() const { return m_vNotes; }
    const std::string& Table() const { return m_strTable; }
    EEnd End() const { return m_eEnd; }
    // Why the import failed or was broken off, and the line it was broken off at (0: none).
    const std::string& Reason() const { return m_strReason; }
    std::size_t BreakLine() const { return m_nBreakLine; }

    // The whole account, one sentence a line, e.g.
    //   2 of 3 rows imported.
    //   1 row refused, the first at line 4: Data too long for column 'firstName' at row 1
    //   Columns skipped: Nickname, Labels
    // A stopped or broken-off import into a table says that the table holds only the rows
    // written. Multi-line reasons are joined into one line.
    std::string Text() const;
    // The first sentence of Text(), for a one-line status field.
    std::string Summary() const;

    // A reply or error text on one line: its lines trimmed and joined with ": ".
    static std::string OneLine(const std::string& text);

private:
    std::string Count(std::size_t n) const;  // "1 row", "3 rows"
    std::string Where() const;               // "" or " into the table \"X\""

    std::string m_strSingular;
    std::string m_strPlural;
    std::string m_strSkippedHeading;
    std::size_t m_nTotal = 0;
    std::size_t m_nImported = 0;
    std::size_t m_nRefused = 0;
    std::size_t m_nFirstRefusedLine = 0;
    std::string m_strFirstReason;
    std::vector<std::string> m_vSkipped;
    std::vector<std::string> m_vNotes;
    std::string m_strTable;
    EEnd m_eEnd = EEnd::Finished;
    std::string m_strReason;
    std::size_t m_nBreakLine = 0;
};
