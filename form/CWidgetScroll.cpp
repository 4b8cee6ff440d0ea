#include "CWidgetScroll.h"

#include "ScrollItem.h"

CWidgetScroll::CWidgetScroll() : Fl_Scroll(9, 331, 840, 140)
{
}

// The rows are children and go with the group.
CWidgetScroll::~CWidgetScroll() = default;

void CWidgetScroll::AddRow(std::uint8_t kind, unsigned labelColour, bool editable,
                           const std::vector<std::string>* choices, const std::string& label,
                           const std::string& columnName)
{
    const int n = static_cast<int>(m_vRows.size());
    // Built outside any open group, then added here.
    Fl_Group* open = Fl_Group::current();
    Fl_Group::current(nullptr);
    ScrollItem* row = new ScrollItem(kind, labelColour, editable, choices, x() + 1,
                                     y() + ScrollItem::kRowHeight * n - yposition() + 1, w() - 20,
                                     ScrollItem::kRowHeight, label, columnName);
    Fl_Group::current(open);
    add(row);
    m_vRows.push_back(row);
    redraw();
}

std::uint32_t CWidgetScroll::GetRowCount() const
{
    return static_cast<std::uint32_t>(m_vRows.size());
}

ScrollItem* CWidgetScroll::Row(std::uint32_t i) const
{
    return i < m_vRows.size() ? m_vRows[i] : nullptr;
}

std::string CWidgetScroll::GetValue(std::uint32_t i) const
{
    if (m_vRows.empty())
        return "None";
    return m_vRows[i < m_vRows.size() ? i : m_vRows.size() - 1]->GetValue();
}

std::string CWidgetScroll::GetColumnName(std::uint32_t i) const
{
    if (m_vRows.empty())
        return "None";
    return m_vRows[i < m_vRows.size() ? i : m_vRows.size() - 1]->GetColumnName();
}

bool CWidgetScroll::SetValue(std::uint32_t i, const std::string& value)
{
    if (i >= m_vRows.size())
        return false;
    m_vRows[i]->SetValue(value);
    return true;
}

void CWidgetScroll::EmptyAllRows()
{
    for (ScrollItem* row : m_vRows)
        row->SetValue(std::string());
}

void CWidgetScroll::resize(int x, int y, int w, int h)
{
    for (ScrollItem* row : m_vRows)
        row->resize(row->x(), row->y(), w - 20, row->h());
    init_sizes();
    Fl_Scroll::resize(x, y, w, h);
}
