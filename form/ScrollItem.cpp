#include "ScrollItem.h"

#include "CMenuText.h"

#include "../platform/CPlatformTime.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/fl_draw.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Secret_Input.H>

#include <algorithm>
#include <cstdio>

const char* const ScrollItem::kLineBreakMark = "\xE2\x8F\x8E";

namespace {

bool HasCrLf(const std::string& text)
{
    return text.find("\r\n") != std::string::npos;
}

// Every line break (CR LF, LF or a lone CR) of `text` replaced by `mark`.
std::string ReplaceBreaks(const std::string& text, const std::string& mark)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += mark;
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (text[i] == '\n') {
            out += mark;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to)
{
    std::string out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(from, start)) != std::string::npos; start = at + from.size())
        out.append(text, start, at - start).append(to);
    return out.append(text, start, std::string::npos);
}

}  // namespace

ScrollItem::ScrollItem(std::uint8_t kind, unsigned labelColour, bool editable,
                       const std::vector<std::string>* choices, int x, int y, int w, int h,
                       const std::string& label, const std::string& columnName)
    : Fl_Group(x, y, w, h),
      m_strColumnName(columnName),
      m_nKind(kind <= static_cast<std::uint8_t>(kSecret) ? kind : static_cast<std::uint8_t>(kText)),
      m_bEditable(editable || m_nKind == kChoice)
{
    m_pLabel = new Fl_Box(x, y, kLabelWidth, h, "Fixed");
    m_pLabel->copy_label(label.c_str());
    m_pLabel->labelcolor(static_cast<Fl_Color>(labelColour));
    m_pLabel->box(FL_UP_BOX);

    const int ex = x + kLabelWidth, ew = w - 50;
    Fl_Widget* editor = nullptr;
    switch (m_nKind) {
    case kInteger:
        m_pInput = new Fl_Int_Input(ex, y, ew, h);
        break;
    case kDecimal:
        m_pInput = new Fl_Float_Input(ex, y, ew, h);
        break;
    case kDateTime:
        m_pInput = new Fl_Input(ex, y, ew, h);
        m_pInput->value(CurrentTimeText().c_str());
        break;
    case kCheck:
        m_pCheck = new Fl_Check_Button(ex, y, ew, h);
        break;
    case kChoice:
        m_pChoice = new Fl_Choice(ex, y, ew, h);
        break;
    case kLines:
        // Tab still moves on to the next row; Enter starts a new line.
        m_pInput = new Fl_Multiline_Input(ex, y, ew, h);
        break;
    case kSecret:
        m_pInput = new Fl_Secret_Input(ex, y, ew, h);
        break;
    default:
        m_pInput = new Fl_Input(ex, y, ew, h);
        break;
    }
    if (m_pInput)
        editor = m_pInput;
    else if (m_pCheck)
        editor = m_pCheck;
    else
        editor = m_pChoice;

    if (m_pChoice) {
        m_pChoice->down_box(FL_BORDER_BOX);
        if (choices) {
            for (const std::string& value : *choices) {
                m_mapChoiceValues[static_cast<std::uint32_t>(m_mapChoiceValues.size())] = value;
                CMenuText::AddItem(*m_pChoice, value);
            }
        }
        if (!m_mapChoiceValues.empty())
            m_pChoice->value(0);
    } else {
        editor->box(FL_UP_BOX);
        if (!editable)
            editor->deactivate();
    }
    resizable(editor);
    end();
    m_strShownGiven = EditorText();
    if (IsTextKind())
        m_strGiven = m_strShownGiven;
}

// The children (label box and editor) are deleted by Fl_Group.
ScrollItem::~ScrollItem() = default;

Fl_Widget* ScrollItem::Editor() const
{
    if (m_pInput)
        return m_pInput;
    if (m_pCheck)
        return m_pCheck;
    return m_pChoice;
}

bool ScrollItem::IsTextKind() const
{
    return m_nKind == kText || m_nKind == kDateTime || m_nKind == kLines || m_nKind == kSecret;
}

// The editor's own text (text and number kinds) or value text (choice, check box).
int ScrollItem::HeightForText(int minHeight, int maxHeight) const
{
    if (m_nKind != kLines || !m_pInput)
        return minHeight;
    const char* text = m_pInput->value();
    const int lines = 1 + static_cast<int>(std::count(text, text + m_pInput->size(), '\n'));
    fl_font(m_pInput->textfont(), m_pInput->textsize());
    const int wanted = lines * fl_height() + Fl::box_dh(m_pInput->box()) + 4;
    return std::max(minHeight, std::min(maxHeight, wanted));
}

std::string ScrollItem::EditorText() const
{
    switch (m_nKind) {
    case kChoice: {
        if (m_mapChoiceValues.empty())
            return "0";
        auto it = m_mapChoiceValues.find(static_cast<std::uint32_t>(m_pChoice->value()));
        return it != m_mapChoiceValues.end() ? it->second : std::string();
    }
    case kCheck:
        return m_pCheck->value() ? "true" : "false";
    default:
        return m_pInput->value() ? std::string(m_pInput->value(), static_cast<std::size_t>(m_pInput->size()))
                                 : std::string();
    }
}

std::string ScrollItem::ShownText(std::uint8_t kind, const std::string& value)
{
    if (kind == kLines)
        return ReplaceBreaks(value, "\n");
    return ReplaceBreaks(value, kLineBreakMark);
}

std::string ScrollItem::ValueOfText(std::uint8_t kind, const std::string& shown, const std::string& given)
{
    const std::string lineBreak = HasCrLf(given) ? "\r\n" : "\n";
    if (kind == kLines)
        return lineBreak == "\n" ? shown : ReplaceAll(shown, "\n", lineBreak);
    return ReplaceAll(shown, kLineBreakMark, lineBreak);
}

std::string ScrollItem::GetValue() const
{
    const std::string text = EditorText();
    if (!IsTextKind())
        return text;
    if (text == m_strShownGiven)
        return m_strGiven;
    return ValueOfText(m_nKind, text, m_strGiven);
}

bool ScrollItem::IsChanged() const
{
    return EditorText() != m_strShownGiven;
}

void ScrollItem::SetValue(const std::string& value)
{
    switch (m_nKind) {
    case kChoice:
        for (const auto& entry : m_mapChoiceValues) {
            if (entry.second == value) {
                m_pChoice->value(static_cast<int>(entry.first));
                break;
            }
        }
        break;
    case kCheck:
        m_pCheck->value(value == "true" ? 1 : 0);
        break;
    case kInteger:
    case kDecimal:
        m_pInput->value(value.data(), static_cast<int>(value.size()));
        break;
    default: {
        const std::string shown = ShownText(m_nKind, value);
        m_pInput->value(shown.data(), static_cast<int>(shown.size()));
        m_strGiven = value;
        break;
    }
    }
    m_strShownGiven = EditorText();
}

void ScrollItem::SetReadOnly(bool readOnly)
{
    if (readOnly == m_bReadOnly)
        return;
    m_bReadOnly = readOnly;
    if (!m_bEditable)
        return;
    if (m_pInput) {
        m_pInput->readonly(readOnly ? 1 : 0);
        // A text that cannot be changed now does not look like a field to type into.
        m_pInput->color(readOnly ? FL_BACKGROUND_COLOR : FL_BACKGROUND2_COLOR);
    } else if (Fl_Widget* editor = Editor()) {
        if (readOnly)
            editor->deactivate();
        else
            editor->activate();
    }
    redraw();
}

void ScrollItem::SetLabelWidth(int labelWidth)
{
    Fl_Widget* editor = Editor();
    m_pLabel->resize(x(), y(), labelWidth, h());
    if (editor)
        editor->resize(x() + labelWidth, y(), w() - labelWidth, h());
    // The editor keeps taking the width the row is given later.
    init_sizes();
    redraw();
}

int ScrollItem::LabelTextWidth() const
{
    if (!m_pLabel->label())
        return 0;
    int w = 0, h = 0;
    fl_font(m_pLabel->labelfont(), m_pLabel->labelsize());
    fl_measure(m_pLabel->label(), w, h, 0);
    // The text stands inside the box's frame, with a little room on both sides.
    return w + Fl::box_dw(m_pLabel->box()) + 8;
}

std::string ScrollItem::CurrentTimeText()
{
    const CLocalTime now = CPlatformTime::Now();
    char text[64];
    std::snprintf(text, sizeof(text), "%d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    return text;
}
