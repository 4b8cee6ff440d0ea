// What the main window's list shows of one owner's contacts, and the statements that fetch
// it: the owner, the search typed into the search box, the Field/Comparison criterion, the
// order and the page. The search filters the contacts whose first or last name, phones,
// e-mail addresses, company, city or notes contain the text (case and accents ignored as
// the table's collation does).
// The searched columns are one text for the database (joined with blanks, so "Hans Mül"
// finds Hans Müller), followed by the record's phones, e-mail addresses, addresses' city,
// nicknames, organisations and notes kept in More details (details_search, which the
// gateway's triggers keep); the gateway's schema keeps the text's first part in an index of
// its own (search_key, with search_cut set where the text is longer than the key), which the
// statements of the indexed shape read; the plain shape reads the columns themselves, for a
// table without that index (so it finds nothing kept in More details). Every value is quoted (CMySQLUtil::QuoteSqlText), a LIKE
// pattern's own % and _ escaped; column names are written only when they are identifiers.
// The order: the chosen column (then CLSID, in the same direction, so that pages never
// share or skip a record), or by default last name, then first name, then CLSID.
// A value type; the builders are pure.
#pragma once
#include <cstdint>
#include <map>
#include <string>

class CContactQuery {
public:
    // The statement shapes of a search.
    enum class EShape {
        Indexed,  // the search index of the gateway's schema
        Plain,    // the columns themselves: any table of the address book's columns
    };
    // Matches a capped search reads at most per part; more say "many" (see PageStatement).
    static constexpr std::uint32_t kSearchCap = 1000;
    // The member of a capped page's rows that carries the count of the matches.
    static constexpr const char* kTotalMember = "cvx_total";
    // The Comparison choice's operators in words: CONTAINS and STARTS WITH become LIKE
    // patterns of the value.
    static constexpr const char* kContains = "CONTAINS";
    static constexpr const char* kStartsWith = "STARTS WITH";

    // The owner's number as text ("7"): written bare when it is a number, quoted otherwise.
    std::string m_strOwner;
    // The search box's text; blanks around it do not count, and an empty text searches nothing.
    std::string m_strSearch;
    // The Field/Comparison criterion as the window holds it (absent when the field or the
    // operator is empty or "None"); the type decides how the value is written in counts.
    std::string m_strFindField;
    std::string m_strFindOperator;
    std::string m_strFindValue;
    std::string m_strFindType;
    // The chosen order (absent when empty or "None": the default order).
    std::string m_strSortField;
    bool m_bDescending = false;
    // The page: its first row and size (0: every row).
    std::uint32_t m_nOffset = 0;
    std::uint16_t m_nPageSize = 0;

    // The search text as the statements use it (trimmed).
    std::string SearchText() const;
    bool HasSearch() const { return !SearchText().empty(); }
    bool HasFind() const;

    // The count of the matching contacts.
    std::string CountStatement(EShape shape) const;
    // The page of the matching contacts with the columns of `columns` (their order), CLSID
    // first. With `capped` (only for a search without a criterion, Indexed shape) the
    // matches are read from the search index, at most kSearchCap + 1 per part, and every row
    // carries their count in kTotalMember: a count up to kSearchCap is the count of all
    // matches and the page is exact; a larger one only says there are many, and the page is
    // to be fetched uncapped (the order's index then finds its rows at once).
    std::string PageStatement(const std::map<std::uint16_t, std::string>& columns, EShape shape, bool capped) const;

    // The LIKE pattern for "contains" (%text%) or "starts with" (text%), the text's own
    // \, % and _ escaped.
    static std::string LikePattern(const std::string& text, bool contains);
    // The searched columns and further values as one text, as the schema's search key is
    // made of them.
    static const char* SearchTextSql();
    // The ORDER BY list (columns prefixed with `alias` and a dot when it is not empty).
    std::string OrderBy(const std::string& alias) const;

private:
    std::string OwnerCondition(const std::string& alias) const;
    std::string FindCondition(const std::string& alias, bool forCount) const;
    std::string SearchCondition(EShape shape) const;
    // One part of the matches read from the search index, selecting `what`: the rows whose
    // search key matches, or (`longer`) those longer than their key that match beyond it.
    // At most `cap` + 1 rows when `cap` is not 0.
    std::string MatchingPart(bool longer, const std::string& what, std::uint32_t cap) const;
};
