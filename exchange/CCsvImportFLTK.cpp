/*
 * Shows the start of a CSV file as a list of columns and lets the user settle how it is read:
 * encoding, delimiter and the place each column goes to. Data runs one way: Decode turns the kept
 * bytes into text, ShowColumns splits that text into header names and chosen places, and ShowPlace
 * fills the place choice for the selected column. A change of encoding restarts at Decode, a
 * change of delimiter at ShowColumns, a change of column at ShowPlace. The chosen places are kept
 * per column, empty meaning the guess, and pressing Import stores them in an ini file under a key
 * made from header line and delimiter, so the same layout finds them again.
 */
#include "CCsvImportFLTK.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Return_Button.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "../dbremote/CCsvReader.h"
#include "../foundation/CAppFolder.h"
#include "../foundation/CCodecs.h"
#include "../foundation/CConfigStore.h"
#include "../foundation/CFailureText.h"
#include "../platform/gui/CTextWidth.h"
#include "../records/CContactCsvMapping.h"
#include "CCsvDelimiterChoice.h"

const char* const CCsvImportFLTK::kPlacesFile = "CsvColumnPlaces.ini";

namespace {

// One entry per file layout: the key comes from PlacesKey, the value lists the places that differ
// from the guess.
const char* const kPlacesSection = "COLUMN_PLACES";

// The encodings offered after the one found, by iconv's names.
const CCsvDelimiterChoice::COption kEncodings[] = {
    {"UTF-8", "UTF-8"},           {"Windows-1252 (Western Europe)", "WINDOWS-1252"},
    {"UTF-16 LE", "UTF-16LE"},    {"UTF-16 BE", "UTF-16BE"},
    {"ISO-8859-1 (Latin-1)", "ISO-8859-1"},
};

std::string PlacesPath() { return CAppFolder::Get() + "//" + CCsvImportFLTK::kPlacesFile; }

// The key of a header line read at a delimiter.
std::string PlacesKey(const std::string& header, const std::string& delimiter) {
    // The delimiter is part of the key because positions depend on it: the same line splits into
    // other columns at ";" than at ",".
    const std::string text = delimiter + "\n" + header;
    char key[16];
    std::snprintf(key, sizeof key, "%08X", CCodecs::Crc32Register(text.data(), text.size()));
    return key;
}

}  // namespace

// The widgets must all exist before Decode runs at the end, since it reads the encoding and
// delimiter choices and fills the column list and the place choice.
CCsvImportFLTK::CCsvImportFLTK(const std::string& fileName, const std::string& bytes, const std::string& setting,
                               const std::string& preset, const std::vector<std::string>& labelFiles,
                               const CExchangeTexts& texts)
    : Fl_Window(460, 420), m_strBytes(bytes.substr(0, kHeadBytes)), m_vLabelFiles(labelFiles), m_texts(texts) {
    using T = CExchangeTexts;
    copy_label(texts.Get(T::kImportTitle).c_str());
    m_strFileLine = texts.Fill(T::kFileLine, "file", CCsvDelimiterChoice::PlainLabel(fileName));
    m_pFile = new Fl_Box(10, 10, 440, 25);
    // label() keeps the pointer and not a copy, so the text lives in a member that must not change
    // or go away while the box is shown; the other labels use copy_label instead.
    m_pFile->label(m_strFileLine.c_str());
    m_pFile->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);

    m_strFound = CCsvReader::FindEncoding(m_strBytes);
    m_pEncoding = new Fl_Choice(90, 45, 250, 25);
    m_pEncoding->copy_label(texts.Get(T::kEncodingLabel).c_str());
    // The first entry carries an empty name, which Encoding() hands on to mean the encoding found
    // in the file.
    std::vector<CCsvDelimiterChoice::COption> encodings{{texts.Fill(T::kEncodingFound, "encoding", m_strFound), ""}};
    for (const auto& option : kEncodings) encodings.push_back(option);
    // The one encoding whose name says where it is used.
    for (auto& option : encodings)
        if (option.m_strDelimiter == "WINDOWS-1252") option.m_strLabel = texts.Get(T::kEncodingWestern);
    // Same order as the entries of the choice, so the index of the chosen entry finds its
    // encoding; the delimiters below are kept the same way.
    for (const auto& option : encodings) m_vEncodings.push_back(option.m_strDelimiter);
    CCsvDelimiterChoice::Fill(*m_pEncoding, encodings, 0);
    m_pEncoding->callback(EncodingCallback, this);

    m_pDelimiter = new Fl_Choice(90, 80, 150, 25);
    m_pDelimiter->copy_label(texts.Get(T::kDelimiterLabel).c_str());
    const std::vector<CCsvDelimiterChoice::COption> options = CCsvDelimiterChoice::Options({setting, preset}, texts);
    for (const auto& option : options) m_vDelimiters.push_back(option.m_strDelimiter);
    // With setting ";" and preset "|" the entries are comma, semicolon, tab and "|", and entry 3
    // is selected. An empty preset is not among them; IndexOf gives -1 and Fill then selects the
    // comma.
    CCsvDelimiterChoice::Fill(*m_pDelimiter, options, CCsvDelimiterChoice::IndexOf(options, preset));
    m_pDelimiter->callback(DelimiterCallback, this);

    m_pColumns = new Fl_Browser(10, 135, 440, 170);
    m_pColumns->copy_label(texts.Get(T::kColumnsLabel).c_str());
    m_pColumns->type(FL_HOLD_BROWSER);
    m_pColumns->align(FL_ALIGN_TOP_LEFT);
    // Field texts are shown as they stand: no formatting codes, no columns.
    m_pColumns->format_char(0);
    m_pColumns->column_char(0);
    m_pColumns->callback(ColumnCallback, this);

    m_pPlace = new Fl_Choice(90, 315, 360, 25);
    m_pPlace->copy_label(texts.Get(T::kPlaceLabel).c_str());
    m_pPlace->copy_tooltip(texts.Get(T::kPlaceTip).c_str());
    m_pPlace->callback(PlaceCallback, this);

    // The choices start right of their widest label and keep their right edges.
    int labels = 0;
    for (const Fl_Widget* choice : {m_pEncoding, m_pDelimiter, m_pPlace})
        labels = std::max(labels, CTextWidth::OfLabel(choice));
    // Labels stand left of their choices. If the widest takes 100 pixels, left is 116 and the
    // place choice shrinks from 360 to 90 + 360 - 116 = 334, so its right edge stays at 450.
    const int left = std::max(90, labels + 16);
    for (Fl_Widget* choice : {static_cast<Fl_Widget*>(m_pEncoding), static_cast<Fl_Widget*>(m_pDelimiter),
                              static_cast<Fl_Widget*>(m_pPlace)})
        choice->resize(left, choice->y(), choice->x() + choice->w() - left, choice->h());
    // Wide enough for their entries in any language.
    CCsvDelimiterChoice::FitWidth(*m_pEncoding, 450);
    CCsvDelimiterChoice::FitWidth(*m_pDelimiter, 450);

    m_pImport = new Fl_Return_Button(270, 375, 85, 30);
    m_pImport->copy_label(texts.Get(T::kImportButton).c_str());
    m_pImport->callback(ImportCallback, this);
    m_pCancel = new Fl_Button(365, 375, 85, 30);
    m_pCancel->copy_label(texts.Get(T::kCancelButton).c_str());
    m_pCancel->callback(CancelCallback, this);
    // As wide as their texts (the return button's mark included), against the right edge.
    const int cancelWidth = std::max(85, CTextWidth::OfLabel(m_pCancel) + 20);
    // Cancel is placed first because Import is laid out from its left edge: a Cancel 100 wide
    // starts at 350, and an Import 85 wide then starts at 350 - 10 - 85 = 255.
    m_pCancel->resize(450 - cancelWidth, 375, cancelWidth, 30);
    const int importWidth = std::max(85, CTextWidth::OfLabel(m_pImport) + 40);
    m_pImport->resize(m_pCancel->x() - 10 - importWidth, 375, importWidth, 30);
    // The title bar and Escape cancel.
    callback(CancelCallback, this);

    // Closes the group, so widgets created later elsewhere do not become children of this window.
    end();
    set_modal();
    size_range(460, 420, 460, 420);
    Decode();
    show();
}

// The widgets are children of the window, and FLTK's group destructor deletes them; deleting them
// here too would free them twice.
CCsvImportFLTK::~CCsvImportFLTK() = default;

// Falls back to the first entry, the comma, when the choice has no valid value. The list is never
// empty, as Options starts with three fixed delimiters.
std::string CCsvImportFLTK::Delimiter() const {
    const int chosen = m_pDelimiter->value();
    if (chosen < 0 || chosen >= static_cast<int>(m_vDelimiters.size())) return m_vDelimiters.front();
    return m_vDelimiters[static_cast<std::size_t>(chosen)];
}

std::string CCsvImportFLTK::Encoding() const {
    const int chosen = m_pEncoding->value();
    if (chosen < 0 || chosen >= static_cast<int>(m_vEncodings.size())) return std::string();
    return m_vEncodings[static_cast<std::size_t>(chosen)];
}

// Pairs each header field with the value below it in the first data record. The header decides the
// length: "a;b;c" over "1;2" at ";" gives (a,1), (b,2) and (c, empty), and values beyond the
// header are dropped. Text without records gives an empty list.
std::vector<std::pair<std::string, std::string>> CCsvImportFLTK::Preview(const std::string& text,
                                                                           const std::string& delimiter) {
    std::vector<std::pair<std::string, std::string>> preview;
    const CsvRecords records = CCsvReader::ParseRecords(text, delimiter, 2);
    if (records.empty()) return preview;
    const CsvRow& header = records[0].m_vFields;
    // Stands in for the data record when the file has just a header; it is a named object because
    // first is a reference and needs something that outlives the statement.
    const CsvRow noRow;
    const CsvRow& first = records.size() > 1 ? records[1].m_vFields : noRow;
    for (std::size_t i = 0; i < header.size(); ++i)
        preview.emplace_back(header[i], i < first.size() ? first[i] : std::string());
    return preview;
}

// Reads back what RememberPlaces wrote. "0=firstName|2=lastName" gives three places with the
// middle one empty, so column 1 keeps its guess. The result may be shorter than the header, as
// trailing guesses are not stored; ShowColumns resizes it.
std::vector<std::string> CCsvImportFLTK::RememberedPlaces(const std::string& header, const std::string& delimiter) {
    std::vector<std::string> places;
    const std::string stored = ReadIniValue(PlacesPath(), kPlacesSection, PlacesKey(header, delimiter));
    if (IsIniMissing(stored)) return places;
    // "position=place|position=place".
    std::size_t start = 0;
    while (start < stored.size()) {
        std::size_t end = stored.find('|', start);
        if (end == std::string::npos) end = stored.size();
        const std::string entry = stored.substr(start, end - start);
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos) {
            const std::size_t position = std::strtoul(entry.substr(0, equals).c_str(), nullptr, 10);
            // The position comes from a file that can be edited by hand; the limit keeps a huge
            // number from growing the list without bound.
            if (position < 4096) {
                if (places.size() <= position) places.resize(position + 1);
                places[position] = entry.substr(equals + 1);
            }
        }
        start = end + 1;
    }
    return places;
}

void CCsvImportFLTK::RememberPlaces(const std::string& header, const std::string& delimiter,
                                   const std::vector<std::string>& places) {
    std::string value;
    for (std::size_t i = 0; i < places.size(); ++i) {
        // A guess is left out, yet the others keep their column numbers, since the index is
        // written with each place.
        if (places[i].empty()) continue;
        if (!value.empty()) value += '|';
        value += std::to_string(i) + "=" + places[i];
    }
    const std::string key = PlacesKey(header, delimiter);
    // Nothing chosen and nothing stored needs no entry. When an entry does exist, the empty value
    // is written over it, so going back to the guesses is remembered too.
    if (value.empty() && IsIniMissing(ReadIniValue(PlacesPath(), kPlacesSection, key))) return;
    WriteIniValue(PlacesPath(), kPlacesSection, key, value);
}

// The raw first line, unsplit, as the key for remembered places. A line ending of "\r\n" gives the
// same key as "\n", and text without a line break is taken whole.
std::string CCsvImportFLTK::HeaderLine() const {
    std::string line = m_strText.substr(0, m_strText.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void CCsvImportFLTK::Decode() {
    std::string error;
    if (!CCsvReader::DecodeText(m_strBytes, Encoding(), m_strText, nullptr, &error)) {
        // Shown as far as it reads; the import itself says why it cannot read the file.
        CCsvReader::DecodeText(m_strBytes, "ISO-8859-1", m_strText);
    }
    ShowColumns();
}

void CCsvImportFLTK::ShowColumns() {
    const std::vector<std::pair<std::string, std::string>> columns = Preview(m_strText, Delimiter());
    m_vHeader.clear();
    for (const auto& column : columns) m_vHeader.push_back(column.first);
    // The places remembered for this header line, else the guesses.
    m_vChosen = RememberedPlaces(HeaderLine(), Delimiter());
    // Makes the places match the columns one to one; ShowPlace and PlaceCallback index them by
    // column position and rely on this.
    m_vChosen.resize(m_vHeader.size());
    m_pColumns->clear();
    for (const auto& column : columns) {
        std::string line = column.first.empty() ? m_texts.Get(CExchangeTexts::kNoName) : column.first;
        if (!column.second.empty()) line += "  =  " + column.second;
        // One browser line per column: a line break inside a value is shown as a blank.
        m_pColumns->add(CFailureText::Flatten(line).c_str());
    }
    // Browser lines count from 1. Selecting from code does not run the column callback, which is
    // why ShowPlace is called explicitly below.
    if (m_pColumns->size() > 0) m_pColumns->select(1);
    m_pColumns->redraw();
    ShowPlace();
}

// Turns a place of the mapping into the user's language. The two special places have their own
// texts; a place such as "phone (by its type)" loses its suffix and passes "phone" to the
// translated pattern; anything else is taken as column names separated by ", ".
std::string CCsvImportFLTK::PlaceLabel(const std::string& place) const {
    using T = CExchangeTexts;
    if (place == CContactCsvMapping::kToDetails) return m_texts.Get(T::kPlaceDetails);
    if (place == CContactCsvMapping::kToNothing) return m_texts.Get(T::kPlaceNothing);
    static const std::string byType = " (by its type)";
    if (place.size() > byType.size() && place.compare(place.size() - byType.size(), byType.size(), byType) == 0)
        return m_texts.Fill(T::kPlaceByType, "kind", place.substr(0, place.size() - byType.size()));
    // A column, or several ("firstName, lastName"): by their labels in the language file.
    std::string label;
    std::size_t start = 0;
    while (start <= place.size()) {
        std::size_t end = place.find(", ", start);
        if (end == std::string::npos) end = place.size();
        const std::string column = place.substr(start, end - start);
        std::string text;
        if (!m_vLabelFiles.empty()) {
            const std::string stored = ReadIniValue(m_vLabelFiles.front(), "DB_TEXT", column);
            if (!IsIniMissing(stored)) text = DecodeLabelText(stored);
        }
        // A column without a stored label, or with an empty one, appears under its own name, so
        // the user still sees where the data goes.
        label += (label.empty() ? "" : ", ") + (text.empty() ? column : text);
        start = end + 2;
    }
    return label;
}

void CCsvImportFLTK::ShowPlace() {
    const int line = m_pColumns->value();
    // No line is selected when the text gave no columns; the choice is then emptied and switched
    // off.
    if (line < 1 || static_cast<std::size_t>(line) > m_vHeader.size()) {
        m_pPlace->clear();
        m_pPlace->deactivate();
        return;
    }
    m_pPlace->activate();
    const std::size_t position = static_cast<std::size_t>(line - 1);
    // Built from the whole header with no regard to the user's choices, so the first entry shows
    // what the guess would be even when another place is selected.
    const CContactCsvMapping guess(m_vHeader, m_vLabelFiles);
    std::vector<CCsvDelimiterChoice::COption> options{
        {m_texts.Fill(CExchangeTexts::kPlaceGuessed, "place", PlaceLabel(guess.PlaceOf(position))), ""}};
    m_vPlaces.clear();
    int selected = 0;
    for (const std::string& place : CContactCsvMapping::Places()) {
        options.push_back({PlaceLabel(place), place});
        // Leaves out the guess entry, so place i here is entry i + 1 in the choice; PlaceCallback
        // undoes that shift.
        m_vPlaces.push_back(place);
        if (place == m_vChosen[position]) selected = static_cast<int>(options.size()) - 1;
    }
    CCsvDelimiterChoice::Fill(*m_pPlace, options, selected);
    m_pPlace->redraw();
}

void CCsvImportFLTK::DelimiterCallback(Fl_Widget*, void* data) { static_cast<CCsvImportFLTK*>(data)->ShowColumns(); }

void CCsvImportFLTK::EncodingCallback(Fl_Widget*, void* data) { static_cast<CCsvImportFLTK*>(data)->Decode(); }

void CCsvImportFLTK::ColumnCallback(Fl_Widget*, void* data) { static_cast<CCsvImportFLTK*>(data)->ShowPlace(); }

// Stores the choice for the selected column: entry 3 takes m_vPlaces[2], while entry 0, the guess,
// stores an empty string.
void CCsvImportFLTK::PlaceCallback(Fl_Widget*, void* data) {
    auto* self = static_cast<CCsvImportFLTK*>(data);
    const int line = self->m_pColumns->value();
    if (line < 1 || static_cast<std::size_t>(line) > self->m_vChosen.size()) return;
    const int chosen = self->m_pPlace->value();
    self->m_vChosen[static_cast<std::size_t>(line - 1)] =
        chosen >= 1 && static_cast<std::size_t>(chosen) <= self->m_vPlaces.size()
            ? self->m_vPlaces[static_cast<std::size_t>(chosen - 1)]
            : std::string();
}

void CCsvImportFLTK::ImportCallback(Fl_Widget*, void* data) {
    auto* self = static_cast<CCsvImportFLTK*>(data);
    // Places are written here and nowhere else, so cancelling leaves the remembered ones as they
    // were.
    RememberPlaces(self->HeaderLine(), self->Delimiter(), self->m_vChosen);
    self->m_bAccepted = true;
    self->hide();
}

void CCsvImportFLTK::CancelCallback(Fl_Widget*, void* data) {
    auto* self = static_cast<CCsvImportFLTK*>(data);
    self->m_bAccepted = false;
    self->hide();
}
