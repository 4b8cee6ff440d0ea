#include "CWidgetScroll.h"

#include "ScrollItem.h"

#include <FL/Fl.H>

#include <algorithm>

CWidgetScroll::CWidgetScroll() : Fl_Scroll(9, 331, 840, 140)
{
}

// The rows are children and go with the group.
CWidgetScroll::~CWidgetScroll() = default;

void CWidgetScroll::AddRow(std::uint8_t kind, unsigned labelColour, bool editable,
                           const std::vector<std::string>* choices, const std::string& label,
                           const std::string& columnName, int height)
{
    // Rows stand one below the other, whatever the scroll position.
    int top = y() - yposition() + 1;
    if (!m_vRows.empty())
        top = m_vRows.back()->y() + m_vRows.back()->h();
    // Built outside any open group, then added here.
    Fl_Group* open = Fl_Group::current();
    Fl_Group::current(nullptr);
    ScrollItem* row = new ScrollItem(kind, labelColour, editable, choices, x() + 1, top, w() - 20, height,
                                     label, columnName);
    Fl_Group::current(open);
    row->SetReadOnly(m_bReadOnly);
    if (m_nLabelWidth > 0)
        row->SetLabelWidth(m_nLabelWidth);
    add(row);
    m_vRows.push_back(row);
    m_vBaseHeights.push_back(height);
    if (row->GetKind() == ScrollItem::kLines && row->Editor()) {
        row->Editor()->when(FL_WHEN_CHANGED);
        row->Editor()->callback(&CWidgetScroll::LinesChangedCb, this);
    }
    redraw();
}

void CWidgetScroll::LinesChangedCb(Fl_Widget* editor, void* self)
{
    auto* form = static_cast<CWidgetScroll*>(self);
    for (std::size_t i = 0; i < form->m_vRows.size(); ++i)
        if (form->m_vRows[i]->Editor() == editor)
            form->FitRowHeight(static_cast<std::uint32_t>(i));
}

void CWidgetScroll::FitRowHeight(std::uint32_t i)
{
    ScrollItem* row = m_vRows[i];
    const int height = row->HeightForText(m_vBaseHeights[i], std::max(m_vBaseHeights[i], kMaxLinesHeight));
    const int shift = height - row->h();
    if (shift == 0)
        return;
    row->resize(row->x(), row->y(), row->w(), height);
    for (std::size_t k = i + 1; k < m_vRows.size(); ++k)
        m_vRows[k]->position(m_vRows[k]->x(), m_vRows[k]->y() + shift);
    init_sizes();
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
    FitRowHeight(i);
    return true;
}

void CWidgetScroll::EmptyAllRows()
{
    for (std::uint32_t i = 0; i < m_vRows.size(); ++i)
        SetValue(i, std::string());
}

bool CWidgetScroll::HasChanges() const
{
    for (const ScrollItem* row : m_vRows)
        if (row->IsChanged())
            return true;
    return false;
}

int CWidgetScroll::FocusedRow() const
{
    Fl_Widget* focus = Fl::focus();
    for (std::size_t i = 0; focus && i < m_vRows.size(); ++i)
        if (m_vRows[i]->contains(focus))
            return static_cast<int>(i);
    return -1;
}

int CWidgetScroll::RowOfColumn(const std::string& column) const
{
    for (std::size_t i = 0; i < m_vRows.size(); ++i)
        if (m_vRows[i]->GetColumnName() == column)
            return static_cast<int>(i);
    return -1;
}

int CWidgetScroll::FirstEditableRow(const std::vector<std::string>& skipped) const
{
    for (std::size_t i = 0; i < m_vRows.size(); ++i) {
        if (!m_vRows[i]->IsEditableRow())
            continue;
        bool skip = false;
        for (const std::string& column : skipped)
            skip = skip || m_vRows[i]->GetColumnName() == column;
        if (!skip)
            return static_cast<int>(i);
    }
    return -1;
}

bool CWidgetScroll::FocusRow(std::uint32_t i)
{
    if (i >= m_vRows.size())
        return false;
    if (i == 0)
        ScrollToTop();
    else
        ScrollRowIntoView(i);
    Fl_Widget* editor = m_vRows[i]->Editor();
    return editor && editor->take_focus() != 0;
}

void CWidgetScroll::ScrollToTop()
{
    if (yposition() != 0 || xposition() != 0)
        scroll_to(0, 0);
}

void CWidgetScroll::FitLabels()
{
    int widest = ScrollItem::kLabelWidth;
    for (const ScrollItem* row : m_vRows)
        widest = std::max(widest, row->LabelTextWidth());
    m_nLabelWidth = std::min(widest, std::max(ScrollItem::kLabelWidth, (w() - 20) / 3));
    for (ScrollItem* row : m_vRows)
        row->SetLabelWidth(m_nLabelWidth);
    redraw();
}

void CWidgetScroll::SetReadOnly(bool readOnly)
{
    m_bReadOnly = readOnly;
    for (ScrollItem* row : m_vRows)
        row->SetReadOnly(readOnly);
}

void CWidgetScroll::ScrollRowIntoView(std::uint32_t i)
{
    if (i >= m_vRows.size())
        return;
    const ScrollItem* row = m_vRows[i];
    const int top = y() + Fl::box_dy(box());
    int bottom = y() + h() - Fl::box_dh(box()) + Fl::box_dy(box());
    if (hscrollbar.visible())
        bottom -= hscrollbar.h();
    int shift = 0;
    if (row->y() + row->h() > bottom)
        shift = row->y() + row->h() - bottom;
    if (row->y() - shift < top)
        shift = row->y() - top;
    if (shift != 0)
        scroll_to(xposition(), yposition() + shift);
}

int CWidgetScroll::handle(int event)
{
    const int handled = Fl_Scroll::handle(event);
    // Focus moves by Tab (a keyboard event that ends here when it leaves a row), by a click,
    // or into the form from outside (FL_FOCUS).
    if (event == FL_KEYBOARD || event == FL_FOCUS || event == FL_PUSH) {
        const int row = FocusedRow();
        if (row >= 0)
            ScrollRowIntoView(static_cast<std::uint32_t>(row));
    }
    return handled;
}

void CWidgetScroll::resize(int x, int y, int w, int h)
{
    // The rows take the new width here; Fl_Scroll moves them where the form goes.
    for (ScrollItem* row : m_vRows)
        row->resize(row->x(), row->y(), w - 20, row->h());
    init_sizes();
    Fl_Scroll::resize(x, y, w, h);
}
