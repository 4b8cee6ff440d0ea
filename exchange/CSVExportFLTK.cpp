#include "CSVExportFLTK.h"

#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>

#include "../foundation/CAppFolder.h"
#include "../foundation/CConfigStore.h"
#include "../foundation/CLabelText.h"
#include "CCsvDelimiterChoice.h"

CSVExportFLTK::CSVExportFLTK(ColumnList* columns, std::string* delimiter, const std::string& languageFile)
    : Fl_Window(500, 270, "Export data"), m_pColumns(columns), m_pDelimiterOut(delimiter) {
    m_strLanguageFile = languageFile.empty() ? LanguageFilePath() : languageFile;

    m_pNotSelected = new Fl_Browser(10, 10, 155, 200, "Not Selected");
    m_pNotSelected->type(FL_HOLD_BROWSER);
    if (m_pColumns) {
        for (const auto& pair : *m_pColumns) {
            const std::string text = ReadLabel(m_strLanguageFile, "DB_TEXT", pair.first, pair.second);
            // A decoded label may hold a zero byte; the browser line ends there.
            m_pNotSelected->add(text.c_str());
        }
    }

    m_pAdd = new Fl_Button(200, 30, 80, 35, "Add");
    m_pAdd->callback(AddCallback, this);
    m_pAddAll = new Fl_Button(200, 70, 80, 35, "Add All");
    m_pAddAll->callback(AddAllCallback, this);
    m_pRemove = new Fl_Button(200, 110, 80, 35, "Remove");
    m_pRemove->callback(RemoveCallback, this);
    m_pRemoveAll = new Fl_Button(200, 155, 80, 35, "Remove All");
    m_pRemoveAll->callback(RemoveAllCallback, this);

    m_pSelected = new Fl_Browser(300, 10, 155, 200, "Selected");
    m_pSelected->type(FL_HOLD_BROWSER);

    m_pExit = new Fl_Button(420, 220, 55, 35, "Exit");
    m_pExit->callback(ExitCallback, this);

    // Below the lists' captions.
    m_pDelimiter = new Fl_Choice(75, 236, 130, 25, "Delimiter:");
    const std::string preset = delimiter && !delimiter->empty() ? *delimiter : std::string(",");
    const std::vector<CCsvDelimiterChoice::COption> options = CCsvDelimiterChoice::Options({preset});
    for (const auto& option : options) m_vDelimiters.push_back(option.m_strDelimiter);
    CCsvDelimiterChoice::Fill(*m_pDelimiter, options, CCsvDelimiterChoice::IndexOf(options, preset));

    end();
    set_modal();
    resizable(this);
    // A fixed frame: no maximising and no resizing.
    size_range(500, 270, 500, 270);
    show();
}

CSVExportFLTK::~CSVExportFLTK() = default;

std::string CSVExportFLTK::LanguageFilePath() {
    const std::string app = CAppFolder::Get();
    std::string code = ReadIniValue(app + "//AppConfig.ini", "LANG_TEXT", "quorvendal_addressbook");
    if (IsIniMissing(code)) code = "eng";
    return app + "//" + "quorvendal_addressbook" + "//" + code + "//" + "quorvendal_addressbook" + ".ini";
}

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
