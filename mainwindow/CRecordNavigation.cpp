#include "CRecordNavigation.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The comparison entries' operators, by entry: "Select", "=", "<>", ">", "<", "<=", "=>",
// "LIKE".
const char* const kOperators[] = {"", "=", "<>", ">", "<", "<=", ">=", " LIKE "};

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

std::vector<std::string> CRecordNavigation::PageChoiceItems(std::uint32_t count, std::uint16_t pageSize)
{
    std::vector<std::string> items;
    if (count == 0 || pageSize == 0)
        return items;
    items.push_back("All");
    for (std::uint64_t k = 0; k < count; k += pageSize) {
        char item[32];
        std::snprintf(item, sizeof item, "Items %.3d", static_cast<int>(k + 5));
        items.push_back(item);
    }
    return items;
}

std::uint16_t CRecordNavigation::PageSizeOfItem(const std::string& text)
{
    if (text.compare(0, 3, "All") == 0)
        return 0;
    const std::string::size_type blank = text.rfind(' ');
    const char* number = blank == std::string::npos ? text.c_str() : text.c_str() + blank + 1;
    return static_cast<std::uint16_t>(std::atol(number));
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
