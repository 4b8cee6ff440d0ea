#include "CCsvImportFLTK.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Return_Button.H>

#include "../dbremote/CCsvReader.h"
#include "../foundation/CFailureText.h"
#include "CCsvDelimiterChoice.h"

CCsvImportFLTK::CCsvImportFLTK(const std::string& fileName, const std::string& text, const std::string& setting,
                               const std::string& preset)
    : Fl_Window(460, 330, "Import data"), m_strText(text.substr(0, kHeadBytes)) {
    m_strFileLine = "File: " + CCsvDelimiterChoice::PlainLabel(fileName);
    m_pFile = new Fl_Box(10, 10, 440, 25);
    m_pFile->label(m_strFileLine.c_str());
    m_pFile->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);

    m_pDelimiter = new Fl_Choice(90, 45, 150, 25, "Delimiter:");
    const std::vector<CCsvDelimiterChoice::COption> options = CCsvDelimiterChoice::Options({setting, preset});
    for (const auto& option : options) m_vDelimiters.push_back(option.m_strDelimiter);
    CCsvDelimiterChoice::Fill(*m_pDelimiter, options, CCsvDelimiterChoice::IndexOf(options, preset));
    m_pDelimiter->callback(DelimiterCallback, this);

    m_pColumns = new Fl_Browser(10, 100, 440, 170, "Columns of the first line, with the first row's values:");
    m_pColumns->align(FL_ALIGN_TOP_LEFT);
    // Field texts are shown as they stand: no formatting codes, no columns.
    m_pColumns->format_char(0);
    m_pColumns->column_char(0);

    m_pImport = new Fl_Return_Button(270, 285, 85, 30, "Import");
    m_pImport->callback(ImportCallback, this);
    m_pCancel = new Fl_Button(365, 285, 85, 30, "Cancel");
    m_pCancel->callback(CancelCallback, this);
    // The title bar and Escape cancel.
    callback(CancelCallback, this);

    end();
    set_modal();
    size_range(460, 330, 460, 330);
    ShowColumns();
    show();
}

CCsvImportFLTK::~CCsvImportFLTK() = default;

std::string CCsvImportFLTK::Delimiter() const {
    const int chosen = m_pDelimiter->value();
    if (chosen < 0 || chosen >= static_cast<int>(m_vDelimiters.size())) return m_vDelimiters.front();
    return m_vDelimiters[static_cast<std::size_t>(chosen)];
}

std::vector<std::pair<std::string, std::string>> CCsvImportFLTK::Preview(const std::string& text,
                                                                           const std::string& delimiter) {
    std::vector<std::pair<std::string, std::string>> preview;
    const CsvRecords records = CCsvReader::ParseRecords(text, delimiter, 2);
    if (records.empty()) return preview;
    const CsvRow& header = records[0].m_vFields;
    const CsvRow noRow;
    const CsvRow& first = records.size() > 1 ? records[1].m_vFields : noRow;
    for (std::size_t i = 0; i < header.size(); ++i)
        preview.emplace_back(header[i], i < first.size() ? first[i] : std::string());
    return preview;
}

void CCsvImportFLTK::ShowColumns() {
    m_pColumns->clear();
    for (const auto& column : Preview(m_strText, Delimiter())) {
        std::string line = column.first.empty() ? std::string("(no name)") : column.first;
        if (!column.second.empty()) line += "  =  " + column.second;
        // One browser line per column: a line break inside a value is shown as a blank.
        m_pColumns->add(CFailureText::Flatten(line).c_str());
    }
    m_pColumns->redraw();
}

void CCsvImportFLTK::DelimiterCallback(Fl_Widget*, void* data) { static_cast<CCsvImportFLTK*>(data)->ShowColumns(); }

void CCsvImportFLTK::ImportCallback(Fl_Widget*, void* data) {
    auto* self = static_cast<CCsvImportFLTK*>(data);
    self->m_bAccepted = true;
    self->hide();
}

void CCsvImportFLTK::CancelCallback(Fl_Widget*, void* data) {
    auto* self = static_cast<CCsvImportFLTK*>(data);
    self->m_bAccepted = false;
    self->hide();
}
