#include "CRecordNavigation.h"

#include "../foundation/CLabelText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The comparison entries' operators, by entry: select, equals, does not equal, greater than,
// less than, at most, at least, contains, starts with.
const char* const kOperators[] = {"", "=", "<>", ">", "<", "<=", ">=", CContactQuery::kContains,
                                  CContactQuery::kStartsWith};

}  // namespace

bool CRecordNavigation::IsAbsent(const std::string& text)
{
    return text.empty() || text == "None";
}

std::string CRecordNavigation::OperatorOfComparison(int entry)
{
    if (entry < 0 || entry >= static_cast<int>(sizeof kOperators / sizeof *kOperators))
        return std::string();
    return kOperators[entry];
}

std::vector<std::uint16_t> CRecordNavigation::PageSizes(std::uint16_t current)
{
    std::vector<std::uint16_t> sizes = {5, 10, 20, 50, 100};
    if (current != 0 && std::find(sizes.begin(), sizes.end(), current) == sizes.end()) {
        sizes.push_back(current);
        std::sort(sizes.begin(), sizes.end());
    }
    sizes.push_back(0);
    return sizes;
}

std::string CRecordNavigation::Grouped(std::uint32_t number, const std::string& grouping)
{
    const std::string digits = std::to_string(number);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += grouping;
        out += digits[i];
    }
    return out;
}

std::string CRecordNavigation::RangeText(std::size_t shownRows, const std::string& text, const std::string& none,
                                         const std::string& grouping) const
{
    if (m_nCount == 0 || shownRows == 0)
        return none;
    const std::uint64_t last = std::min<std::uint64_t>(static_cast<std::uint64_t>(m_nOffset) + shownRows, m_nCount);
    return FillPlaceholders(text, {{"first", Grouped(m_nOffset + 1, grouping)},
                                   {"last", Grouped(static_cast<std::uint32_t>(last), grouping)},
                                   {"count", Grouped(m_nCount, grouping)}});
}

CContactQuery CRecordNavigation::ContactQuery(const std::string& owner) const
{
    CContactQuery query;
    query.m_strOwner = owner;
    query.m_strSearch = m_strSearch;
    query.m_strFindField = m_strFindField;
    query.m_strFindOperator = m_strFindOperator;
    query.m_strFindValue = m_strFindValue;
    query.m_strFindType = m_strFindType;
    // A sort field without a direction is no order of the user's: the default order holds.
    if (!IsAbsent(m_strSortField) && !IsAbsent(m_strSortType)) {
        query.m_strSortField = m_strSortField;
        query.m_bDescending = m_strSortType == "DESC";
    }
    query.m_nOffset = m_nOffset;
    query.m_nPageSize = m_nPageSize;
    return query;
}

bool CRecordNavigation::SetCount(std::uint32_t count)
{
    m_nCount = count;
    std::uint32_t offset = m_nOffset;
    if (count == 0)
        offset = 0;
    else if (m_nPageSize != 0 && offset >= count)
        offset = (count - 1) / m_nPageSize * m_nPageSize;
    const bool moved = offset != m_nOffset;
    m_nOffset = offset;
    return moved;
}

bool CRecordNavigation::Prev()
{
    if (m_nPageSize == 0)
        return false;
    if (m_nOffset >= m_nPageSize)
        m_nOffset -= m_nPageSize;
    return true;
}

bool CRecordNavigation::Next()
{
    if (m_nPageSize == 0)
        return false;
    if (static_cast<std::uint64_t>(m_nOffset) + m_nPageSize >= m_nCount)
        return false;
    m_nOffset += m_nPageSize;
    return true;
}

bool CRecordNavigation::Last()
{
    if (m_nPageSize == 0)
        return false;
    if (m_nCount == 0)
        m_nOffset = 0;
    else if (m_nCount % m_nPageSize == 0)
        m_nOffset = m_nCount - m_nPageSize;
    else
        m_nOffset = m_nCount - (m_nCount % m_nPageSize);
    return true;
}

bool CRecordNavigation::IsFindInForce() const
{
    return !IsAbsent(m_strFindField) && !IsAbsent(m_strFindOperator);
}

int CRecordNavigation::HighlightRow(const std::map<std::string, std::vector<std::string>>& rows) const
{
    if (m_strCurrentKey.empty())
        return -1;
    int index = 0;
    for (const auto& row : rows) {
        // Keys are the row's running number, "_" and its CLSID.
        const std::string::size_type cut = row.first.find('_');
        if (cut != std::string::npos && row.first.compare(cut + 1, std::string::npos, m_strCurrentKey) == 0)
            return index;
        ++index;
    }
    return -1;
}
