#include "ScrollItem.h"

#include "CMenuText.h"

#include "../platform/CPlatformTime.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Int_Input.H>

#include <cstdio>

ScrollItem::ScrollItem(std::uint8_t kind, unsigned labelColour, bool editable,
                       const std::vector<std::string>* choices, int x, int y, int w, int h,
                       const std::string& label, const std::string& columnName)
    : Fl_Group(x, y, w, h), m_strColumnName(columnName), m_nKind(kind <= static_cast<std::uint8_t>(kCheck) ? kind : static_cast<std::uint8_t>(kText))
{
    m_pLabel = new Fl_Box(x, y, kLabelWidth, kRowHeight, "Fixed");
    m_pLabel->copy_label(label.c_str());
    m_pLabel->labelcolor(static_cast<Fl_Color>(labelColour));
    m_pLabel->box(FL_UP_BOX);

    const int ex = x + kLabelWidth, ew = w - 50;
    Fl_Widget* editor = nullptr;
    switch (m_nKind) {
    case kInteger:
        m_pInput = new Fl_Int_Input(ex, y, ew, kRowHeight);
        break;
    case kDecimal:
        m_pInput = new Fl_Float_Input(ex, y, ew, kRowHeight);
        break;
    case kDateTime:
        m_pInput = new Fl_Input(ex, y, ew, kRowHeight);
        m_pInput->value(CurrentTimeText().c_str());
        break;
    case kCheck:
        m_pCheck = new Fl_Check_Button(ex, y, ew, kRowHeight);
        break;
    case kChoice:
        m_pChoice = new Fl_Choice(ex, y, ew, kRowHeight);
        break;
    default:
        m_pInput = new Fl_Input(ex, y, ew, kRowHeight);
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

std::string ScrollItem::GetValue() const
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
        return m_pInput->value() ? m_pInput->value() : "";
    }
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
    case kText:
    case kDateTime: {
        // Single-line inputs: line breaks would hide the rest of the value.
        std::string line;
        line.reserve(value.size());
        for (char c : value)
            if (c != '\r' && c != '\n')
                line += c;
        m_pInput->value(line.data(), static_cast<int>(line.size()));
        break;
    }
    default:
        m_pInput->value(value.data(), static_cast<int>(value.size()));
        break;
    }
}

std::string ScrollItem::CurrentTimeText()
{
    const CLocalTime now = CPlatformTime::Now();
    char text[64];
    std::snprintf(text, sizeof(text), "%d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    return text;
}
