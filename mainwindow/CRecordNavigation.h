// Which records the main window shows and which one it works on: the page (size, offset,
// the count of matching records), the search, the find criterion and the sort order that
// select it,
// the current record (the CLSID shown in the form, the one Edit, Done and Delete act on)
// and, from these, the row of a page that is highlighted. Holds no widgets and sends
// nothing: the window reads its controls into it, asks it where to go, and queries and
// counts with what it holds.
// Texts of the criterion and the order count as absent when empty or exactly "None".
// A value type; GUI thread only.
#pragma once
#include "../records/CContactQuery.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CRecordNavigation {
public:
    // True for an empty text and for "None".
    static bool IsAbsent(const std::string& text);
    // The operator a Comparison entry stands for: "=", "<>", ">", "<", "<=", ">=", then
    // "contains" and "starts with" (CContactQuery::kContains, kStartsWith); empty for entry 0
    // ("Select") and for entries past the list.
    static std::string OperatorOfComparison(int entry);

    // The page sizes the Records choice offers, whatever the count: 5, 10, 20, 50 and 100,
    // `current` among them when it is another one, then 0 (all records on one page).
    static std::vector<std::uint16_t> PageSizes(std::uint16_t current);
    // The page shown of the matching records as "Records 11-20 of 137" in `text` ({first},
    // {last}, {count} filled in, numbers grouped by `grouping`), or `none` when nothing
    // matches; `shownRows` is how many rows the page holds.
    std::string RangeText(std::size_t shownRows, const std::string& text, const std::string& none,
                          const std::string& grouping) const;
    // A number with its thousands set apart by `grouping` ("," gives 100,000).
    static std::string Grouped(std::uint32_t number, const std::string& grouping);

    // ---- Page ----
    // 0 means no paging: every matching record on one page.
    std::uint16_t PageSize() const { return m_nPageSize; }
    void SetPageSize(std::uint16_t size) { m_nPageSize = size; }
    std::uint32_t Offset() const { return m_nOffset; }
    std::uint32_t Count() const { return m_nCount; }
    // A new count of matching records. A page that now starts past the last record moves
    // back to the last page, so no page is empty while records match; true when it moved.
    bool SetCount(std::uint32_t count);
    // Offset 0.
    void First() { m_nOffset = 0; }
    // The page before, or the first; false (nothing to show anew) without paging.
    bool Prev();
    // The page after when there is one; false (offset unchanged) otherwise.
    bool Next();
    // The last page (offset 0 without records); false without paging.
    bool Last();

    // ---- Find criterion ----
    const std::string& FindField() const { return m_strFindField; }
    const std::string& FindOperator() const { return m_strFindOperator; }
    const std::string& FindValue() const { return m_strFindValue; }
    const std::string& FindType() const { return m_strFindType; }
    void SetFindField(const std::string& field) { m_strFindField = field; }
    void SetFindOperator(const std::string& op) { m_strFindOperator = op; }
    void SetFindValue(const std::string& value) { m_strFindValue = value; }
    void SetFindType(const std::string& type) { m_strFindType = type; }
    // True when a criterion limits the records: a field and an operator are given.
    bool IsFindInForce() const;

    // ---- Search ----
    // The search box's text (empty: no search).
    const std::string& SearchText() const { return m_strSearch; }
    void SetSearchText(const std::string& text) { m_strSearch = text; }

    // The query of the page this state selects, for the owner number `owner`.
    CContactQuery ContactQuery(const std::string& owner) const;

    // ---- Sort ----
    const std::string& SortField() const { return m_strSortField; }
    const std::string& SortType() const { return m_strSortType; }
    void SetSortField(const std::string& field) { m_strSortField = field; }
    void SetSortType(const std::string& type) { m_strSortType = type; }

    // ---- Current record ----
    const std::string& CurrentKey() const { return m_strCurrentKey; }
    bool HasCurrentRecord() const { return !m_strCurrentKey.empty(); }
    void SetCurrentKey(const std::string& key) { m_strCurrentKey = key; }
    void ClearCurrentKey() { m_strCurrentKey.clear(); }
    // The index of the page row ("NNNNNNNN_CLSID" keys, in key order) that holds the current
    // record; -1 when there is no current record or it is not on the page.
    int HighlightRow(const std::map<std::string, std::vector<std::string>>& rows) const;

private:
    std::uint16_t m_nPageSize = 0;
    std::uint32_t m_nOffset = 0;
    std::uint32_t m_nCount = 0;
    std::string m_strFindField = "None";
    std::string m_strFindOperator;
    std::string m_strFindValue;
    std::string m_strFindType;
    std::string m_strSortField;
    std::string m_strSortType;
    std::string m_strSearch;
    std::string m_strCurrentKey;
};
