// Which records the main window shows and which one it works on: the page (size, offset,
// the count of matching records), the find criterion and the sort order that select it,
// the current record (the CLSID shown in the form, the one Edit, Done and Delete act on)
// and, from these, the row of a page that is highlighted. Holds no widgets and sends
// nothing: the window reads its controls into it, asks it where to go, and queries and
// counts with what it holds.
// Texts of the criterion and the order count as absent when empty or exactly "None".
// A value type; GUI thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CRecordNavigation {
public:
    // True for an empty text and for "None".
    static bool IsAbsent(const std::string& text);
    // The operator a Comparison entry stands for ("=>" searches with ">="); empty for entry
    // 0 ("Select") and for entries past the list.
    static std::string OperatorOfComparison(int entry);

    // The Records choice's entries for `count` records in pages of `pageSize`: "All", then
    // "Items %.3d" of k + 5 for k = 0, pageSize, 2 * pageSize, ... below the count; none for
    // a count or page size of 0.
    static std::vector<std::string> PageChoiceItems(std::uint32_t count, std::uint16_t pageSize);
    // The page size a Records entry's text stands for: 0 for "All", else the number after its
    // last blank ("Items 010" gives 10).
    static std::uint16_t PageSizeOfItem(const std::string& text);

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
    std::string m_strCurrentKey;
};
