#include "Cquorvendal_addressbookTabView.h"

#include "ScrollItem.h"

#include "../foundation/CLabelText.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <iterator>

Cquorvendal_addressbookTabView::Cquorvendal_addressbookTabView(const std::string& tableName,
                                                               const std::string& /*languageCode*/)
    : Fl_Table_Row(9, 20, 500, 250), m_strTableName(tableName)
{
    callback(&Cquorvendal_addressbookTabView::ClickTrampoline, this);
    type(SELECT_SINGLE);
    end();
}

Cquorvendal_addressbookTabView::~Cquorvendal_addressbookTabView() = default;

void Cquorvendal_addressbookTabView::LoadRows(const std::map<std::uint16_t, std::string>* captions,
                                              const Rows* rows)
{
    if (captions) {
        m_mapHeadings.clear();
        for (const auto& caption : *captions)
            m_mapHeadings[static_cast<std::uint16_t>(m_mapHeadings.size())] = caption.second;
        cols(static_cast<int>(m_mapHeadings.size()));
    }
    if (rows) {
        m_mapRows = *rows;
        this->rows(static_cast<int>(m_mapRows.size()));
        // Another page: which of its rows holds the window's record is the window's to say.
        m_nHighlight = -1;
        ApplyHighlight();
    }
    table_resized();
    redraw();
}

namespace {

constexpr int kHeadingFont = FL_HELVETICA_BOLD;
constexpr int kCellFont = FL_HELVETICA;
constexpr int kFontSize = 16;
// Room beside a text: 2 pixels before it (as drawn), the rest after it.
constexpr int kTextMargin = 10;

int MeasuredWidth(const std::string& text, int font)
{
    fl_font(font, kFontSize);
    return static_cast<int>(fl_width(text.c_str()));
}

}  // namespace

int Cquorvendal_addressbookTabView::HeadingWidthNeeded(int column) const
{
    return MeasuredWidth(HeadingText(column), kHeadingFont) + kTextMargin;
}

int Cquorvendal_addressbookTabView::VisibleRowsAt(int height) const
{
    auto* self = const_cast<Cquorvendal_addressbookTabView*>(this);
    const int header = self->col_header() ? self->col_header_height() : 0;
    const int scrollbar = Fl::scrollbar_size();
    // The toolkit gives new rows 25 pixels.
    const int rowHeight = self->rows() > 0 ? std::max(1, self->row_height(0)) : 25;
    return std::max(0, (height - Fl::box_dh(box()) - header - scrollbar) / rowHeight);
}

void Cquorvendal_addressbookTabView::FitColumns()
{
    const int columns = cols();
    if (columns <= 0)
        return;
    if (static_cast<int>(m_vNeeded.size()) != columns || m_nFittedWidth != tiw) {
        m_vNeeded.assign(static_cast<std::size_t>(columns), 0);
        m_nFittedWidth = tiw;
    }
    int total = 0;
    for (int c = 0; c < columns; ++c) {
        int need = std::max(60, HeadingWidthNeeded(c));
        for (int r = 0; r < rows(); ++r)
            need = std::max(need, std::min(kMaxFitWidth, MeasuredWidth(CellText(r, c), kCellFont) + kTextMargin));
        int& kept = m_vNeeded[static_cast<std::size_t>(c)];
        kept = std::max(kept, need);
        total += kept;
    }
    // A wide list gives its room to the columns, in proportion to what they need.
    const int spare = tiw > total ? tiw - total : 0;
    int given = 0;
    for (int c = 0; c < columns; ++c) {
        const int need = m_vNeeded[static_cast<std::size_t>(c)];
        const int extra = c + 1 == columns ? spare - given : static_cast<int>(static_cast<long long>(spare) * need / total);
        given += extra;
        col_width(c, need + extra);
    }
}

void Cquorvendal_addressbookTabView::SetRowClickCallback(RowClick callback)
{
    m_fnRowClick = std::move(callback);
}

const char* const Cquorvendal_addressbookTabView::kMaskedText = "********";

void Cquorvendal_addressbookTabView::SetColumnKinds(const std::map<int, CellKind>& kinds)
{
    m_mapColumnKinds = kinds;
    redraw();
}

void Cquorvendal_addressbookTabView::SetHighlightRow(int row)
{
    m_nHighlight = row >= 0 && row < rows() ? row : -1;
    ApplyHighlight();
}

void Cquorvendal_addressbookTabView::ApplyHighlight()
{
    for (int r = 0; r < rows(); ++r) {
        const int wanted = r == m_nHighlight ? 1 : 0;
        if (row_selected(r) != wanted)
            select_row(r, wanted);
    }
}

int Cquorvendal_addressbookTabView::HighlightRow() const
{
    return m_nHighlight >= 0 && m_nHighlight < const_cast<Cquorvendal_addressbookTabView*>(this)->rows()
               ? m_nHighlight
               : -1;
}

int Cquorvendal_addressbookTabView::handle(int event)
{
    const int handled = Fl_Table_Row::handle(event);
    // The toolkit moves the selection with clicks and keys of its own; the highlight marks
    // the record the window works on, and only the window (or a row click) moves it.
    switch (event) {
    case FL_PUSH:
    case FL_DRAG:
    case FL_RELEASE:
    case FL_KEYBOARD:
    case FL_SHORTCUT:
        ApplyHighlight();
        break;
    default:
        break;
    }
    return handled;
}

std::string Cquorvendal_addressbookTabView::RowKey(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_mapRows.size())
        return std::string();
    return std::next(m_mapRows.begin(), row)->first;
}

std::string Cquorvendal_addressbookTabView::ClsidOfKey(const std::string& key)
{
    const std::string::size_type cut = key.find('_');
    return cut == std::string::npos ? key : key.substr(cut + 1);
}

std::string Cquorvendal_addressbookTabView::CellText(int row, int column) const
{
    if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= m_mapRows.size())
        return std::string();
    const std::vector<std::string>& values = std::next(m_mapRows.begin(), row)->second;
    if (static_cast<std::size_t>(column) >= values.size())
        return std::string();
    const std::string& text = values[static_cast<std::size_t>(column)];
    std::string field;
    for (std::string::size_type k = 0; k < text.size(); ++k) {
        // One line: a break stays visible as a mark instead of gluing its lines together.
        if (text[k] == '\r' || text[k] == '\n') {
            field += ScrollItem::kLineBreakMark;
            if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n')
                ++k;
        } else {
            field += text[k];
        }
    }
    const std::string::size_type first = field.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    field = field.substr(first, field.find_last_not_of(' ') - first + 1);
    auto kind = m_mapColumnKinds.find(column);
    if (kind != m_mapColumnKinds.end()) {
        if (kind->second == CellKind::Secret)
            return kMaskedText;
        // A date-time column holds no text: "null" is its NULL, no date known.
        if (kind->second == CellKind::DateTime && field == "null")
            return std::string();
    }
    return field;
}

std::string Cquorvendal_addressbookTabView::HeadingText(int column) const
{
    if (column < 0)
        return std::string();
    auto it = m_mapHeadings.find(static_cast<std::uint16_t>(column));
    if (static_cast<std::size_t>(column) >= m_mapHeadings.size() || it == m_mapHeadings.end())
        return std::string();
    return DecodeLabelText(it->second);
}

void Cquorvendal_addressbookTabView::draw_cell(TableContext context, int row, int column, int x,
                                               int y, int w, int h)
{
    switch (context) {
    case CONTEXT_COL_HEADER: {
        fl_push_clip(x, y, w, h);
        fl_draw_box(FL_THIN_UP_BOX, x, y, w, h, FL_BACKGROUND_COLOR);
        const std::string text = HeadingText(column);
        if (!text.empty()) {
            fl_font(kHeadingFont, kFontSize);
            fl_color(FL_BLACK);
            fl_draw(text.c_str(), x + 2, y, w, h, FL_ALIGN_LEFT, nullptr, 0);
        }
        fl_pop_clip();
        break;
    }
    case CONTEXT_CELL: {
        fl_push_clip(x, y, w, h);
        fl_color(row_selected(row) ? selection_color() : FL_WHITE);
        fl_rectf(x, y, w, h);
        const std::string text = CellText(row, column);
        fl_font(kCellFont, kFontSize);
        fl_color(FL_BLACK);
        // Record values are shown as typed: an '@' (e-mail) is no symbol code.
        fl_draw(text.c_str(), x + 2, y, w, h, FL_ALIGN_LEFT, nullptr, 0);
        fl_color(FL_LIGHT2);
        fl_rect(x, y, w, h);
        fl_pop_clip();
        break;
    }
    default:
        break;
    }
}

void Cquorvendal_addressbookTabView::ClickTrampoline(Fl_Widget*, void* self)
{
    static_cast<Cquorvendal_addressbookTabView*>(self)->OnClick();
}

void Cquorvendal_addressbookTabView::OnClick()
{
    if (Fl::event() != FL_RELEASE || Fl::event_button() != FL_LEFT_MOUSE)
        return;
    if (callback_context() != CONTEXT_CELL)
        return;
    const int row = callback_row();
    if (row < 0 || static_cast<std::size_t>(row) >= m_mapRows.size())
        return;
    const std::string clsid = ClsidOfKey(RowKey(row));
    SetHighlightRow(row);
    if (m_fnRowClick)
        m_fnRowClick(clsid);
}
