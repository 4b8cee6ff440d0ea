#include "CSVExportFLTK.h"

#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>

#include <algorithm>

#include "../foundation/CAppFolder.h"
#include "../foundation/CConfigStore.h"
#include "../foundation/CLabelText.h"
#include "../foundation/CLanguageFile.h"
#include "../platform/gui/CTextWidth.h"
#include "CCsvDelimiterChoice.h"

CSVExportFLTK::CSVExportFLTK(ColumnList* columns, std::string* delimiter, const std::string& languageFile,
                             const CExchangeTexts& texts)
    : Fl_Window(500, 270), m_pColumns(columns), m_pDelimiterOut(delimiter) {
    using T = CExchangeTexts;
    copy_label(texts.Get(T::kExportTitle).c_str());
    // Laid out for the texts first, the frame sized to them at the end (nothing scaled).
    resizable(nullptr);
    m_strLanguageFile = languageFile.empty() ? LanguageFilePath() : languageFile;

    m_pNotSelected = new Fl_Browser(10, 10, 155, 200);
    m_pNotSelected->copy_label(texts.Get(T::kNotSelected).c_str());
    m_pNotSelected->type(FL_HOLD_BROWSER);
    if (m_pColumns) {
        for (const auto& pair : *m_pColumns) {
            const std::string text = ReadLabel(m_strLanguageFile, "DB_TEXT", pair.first, pair.second);
            // A decoded label may hold a zero byte; the browser line ends there.
            m_pNotSelected->add(text.c_str());
        }
    }

    // The four buttons between the lists, as wide as their texts need; wider ones push the
    // Selected list, the Exit button and the frame to the right.
    const std::pair<Fl_Button**, T::EText> buttons[] = {
        {&m_pAdd, T::kAdd}, {&m_pAddAll, T::kAddAll}, {&m_pRemove, T::kRemove}, {&m_pRemoveAll, T::kRemoveAll}};
    const int ys[] = {30, 70, 110, 155};
    int width = 80;
    for (std::size_t i = 0; i < 4; ++i) {
        *buttons[i].first = new Fl_Button(0, ys[i], 80, 35);
        (*buttons[i].first)->copy_label(texts.Get(buttons[i].second).c_str());
        width = std::max(width, CTextWidth::OfLabel(*buttons[i].first) + 20);
    }
    width = std::min(width, 240);
    const int buttonsLeft = std::max(175, 240 - width / 2);
    for (const auto& button : buttons) (*button.first)->resize(buttonsLeft, (*button.first)->y(), width, 35);
    m_pAdd->callback(AddCallback, this);
    m_pAddAll->callback(AddAllCallback, this);
    m_pRemove->callback(RemoveCallback, this);
    m_pRemoveAll->callback(RemoveAllCallback, this);

    const int selectedLeft = std::max(300, buttonsLeft + width + 10);
    m_pSelected = new Fl_Browser(selectedLeft, 10, 155, 200);
    m_pSelected->copy_label(texts.Get(T::kSelected).c_str());
    m_pSelected->type(FL_HOLD_BROWSER);

    // Right of the Selected list's caption, which is centred below the list.
    m_pExit = new Fl_Button(420, 220, 55, 35);
    m_pExit->copy_label(texts.Get(T::kExit).c_str());
    const int exitWidth = std::max(55, CTextWidth::OfLabel(m_pExit) + 20);
    const int captionRight = selectedLeft + (155 + CTextWidth::OfLabel(m_pSelected)) / 2;
    const int exitLeft = std::max({selectedLeft + 120, 475 - exitWidth, captionRight + 8});
    m_pExit->resize(exitLeft, 220, exitWidth, 35);
    m_pExit->callback(ExitCallback, this);

    // Below the lists' captions.
    m_pDelimiter = new Fl_Choice(75, 236, 130, 25);
    m_pDelimiter->copy_label(texts.Get(T::kDelimiterLabel).c_str());
    const int delimiterLeft = std::max(75, CTextWidth::OfLabel(m_pDelimiter) + 16);
    m_pDelimiter->resize(delimiterLeft, 236, std::min(130, m_pExit->x() - 10 - delimiterLeft), 25);
    const std::string preset = delimiter && !delimiter->empty() ? *delimiter : std::string(",");
    const std::vector<CCsvDelimiterChoice::COption> options = CCsvDelimiterChoice::Options({preset}, texts);
    for (const auto& option : options) m_vDelimiters.push_back(option.m_strDelimiter);
    CCsvDelimiterChoice::Fill(*m_pDelimiter, options, CCsvDelimiterChoice::IndexOf(options, preset));
    CCsvDelimiterChoice::FitWidth(*m_pDelimiter, m_pExit->x() - 10);

    end();
    set_modal();
    size(std::max(500, exitLeft + exitWidth + 25), 270);
    resizable(this);
    init_sizes();
    // A fixed frame: no maximising and no resizing.
    size_range(w(), h(), w(), h());
    show();
}

CSVExportFLTK::~CSVExportFLTK() = default;

std::string CSVExportFLTK::LanguageFilePath() { return CLanguageFile::PathOf(CLanguageFile::Current()); }

void CSVExportFLTK::SelectColumns(ColumnList& columns, const std::vector<std::string>& selectedLines) {
    const ColumnList copy = columns;
    columns.clear();
    // Two lines with one shared label would otherwise bring every pair twice.
    std::vector<bool> taken(copy.size(), false);
    for (const std::string& line : selectedLines) {
        for (std::size_t i = 0; i < copy.size(); ++i) {
            if (!taken[i] && copy[i].second == line) {
                columns.push_back(copy[i]);
                taken[i] = true;
            }
        }
    }
}

void CSVExportFLTK::AddCallback(Fl_Widget*, void* data) { static_cast<CSVExportFLTK*>(data)->OnAdd(); }
void CSVExportFLTK::AddAllCallback(Fl_Widget*, void* data) { static_cast<CSVExportFLTK*>(data)->OnAddAll(); }
void CSVExportFLTK::RemoveCallback(Fl_Widget*, void* data) { static_cast<CSVExportFLTK*>(data)->OnRemove(); }
void CSVExportFLTK::RemoveAllCallback(Fl_Widget*, void* data) {
    static_cast<CSVExportFLTK*>(data)->OnRemoveAll();
}
void CSVExportFLTK::ExitCallback(Fl_Widget*, void* data) { static_cast<CSVExportFLTK*>(data)->OnExit(); }

void CSVExportFLTK::OnAdd() { MoveSelectedLine(m_pNotSelected, m_pSelected); }
void CSVExportFLTK::OnRemove() { MoveSelectedLine(m_pSelected, m_pNotSelected); }
void CSVExportFLTK::OnAddAll() { MoveAllLines(m_pNotSelected, m_pSelected); }
void CSVExportFLTK::OnRemoveAll() { MoveAllLines(m_pSelected, m_pNotSelected); }

void CSVExportFLTK::OnExit() {
    if (m_pColumns) {
        std::vector<std::string> lines;
        for (int i = 1; i <= m_pSelected->size(); ++i) {
            const char* text = m_pSelected->text(i);
            lines.emplace_back(text ? text : "");
        }
        SelectColumns(*m_pColumns, lines);
    }
    const int chosen = m_pDelimiter->value();
    if (m_pDelimiterOut && chosen >= 0 && chosen < static_cast<int>(m_vDelimiters.size()))
        *m_pDelimiterOut = m_vDelimiters[static_cast<std::size_t>(chosen)];
    hide();
}

void CSVExportFLTK::MoveSelectedLine(Fl_Browser* from, Fl_Browser* to) {
    // Lines count from 1; 0 means nothing is selected and then names no line.
    const int index = from->value();
    const char* text = index > 0 ? from->text(index) : nullptr;
    const std::string line = text ? text : "";
    to->add(line.c_str());
    if (index > 0) from->remove(index);
    from->redraw();
    to->redraw();
}

void CSVExportFLTK::MoveAllLines(Fl_Browser* from, Fl_Browser* to) {
    for (int i = 1; i <= from->size(); ++i) {
        const char* text = from->text(i);
        to->add(text ? text : "");
    }
    from->clear();
    from->redraw();
    to->redraw();
}
