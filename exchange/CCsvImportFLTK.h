// The dialog before a CSV import: it names the file, offers the file's encoding (the one
// found, or UTF-8, Windows-1252, UTF-16, ISO-8859-1) and the field delimiter (comma,
// semicolon, tab, and the one of the settings), and shows the columns of the file's first
// line as they read, each with its value in the first data row, so that the user sees
// whether the file is read as meant. For a column chosen in the list, "Goes to" tells where
// an import into the address book puts it (the guess of CContactCsvMapping) and lets the
// user send it elsewhere: a column, More details, or nowhere. The places chosen are
// remembered for that header line (the file CsvColumnPlaces.ini of the application folder)
// and offered again for the next file that has it. "Import" goes on with what was chosen;
// "Cancel", Escape or the title bar give up the import.
// The window has a fixed size and is modal. Threads: GUI thread only. Ownership: the window
// owns its widgets and a copy of the start of the file.
#pragma once
#include <FL/Fl_Window.H>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "CExchangeTexts.h"

class Fl_Box;
class Fl_Browser;
class Fl_Button;
class Fl_Choice;

class CCsvImportFLTK : public Fl_Window {
public:
    // The start of a file the dialog needs (a header and a first row fit in it); more of
    // `bytes` is not looked at.
    static constexpr std::size_t kHeadBytes = 64 * 1024;
    // The file that remembers the places chosen per header line, in the application folder.
    static const char* const kPlacesFile;  // "CsvColumnPlaces.ini"

    // Builds the dialog for the file `fileName` whose content starts with `bytes` (as the
    // file holds them), with `setting` (the import delimiter of the settings) and `preset`
    // (the delimiter offered first) among the choices, and shows it. `labelFiles` as for
    // CContactCsvMapping. The caller runs Fl::wait() while shown() is true.
    // `texts`: the dialog's own texts, in the window's language (the choices and buttons make
    // room for them); kept by reference, so they must outlive the dialog.
    CCsvImportFLTK(const std::string& fileName, const std::string& bytes, const std::string& setting,
                   const std::string& preset, const std::vector<std::string>& labelFiles = {},
                   const CExchangeTexts& texts = CExchangeTexts::English());
    ~CCsvImportFLTK() override;

    // After the dialog was hidden: true when the user pressed Import.
    bool Accepted() const { return m_bAccepted; }
    // The delimiter chosen (the preset until the user picks another).
    std::string Delimiter() const;
    // The encoding chosen: empty for the one found.
    std::string Encoding() const;
    // The place chosen for each column of the first line (empty: the guess).
    const std::vector<std::string>& Places() const { return m_vChosen; }

    // The (header field, first data value) pairs of `text` at `delimiter`; the value is
    // empty when the first data row has no such field.
    static std::vector<std::pair<std::string, std::string>> Preview(const std::string& text,
                                                                     const std::string& delimiter);
    // The places remembered for the header line `header` read at `delimiter` (empty when
    // none are), and remembering them (all empty: forgetting them).
    static std::vector<std::string> RememberedPlaces(const std::string& header, const std::string& delimiter);
    static void RememberPlaces(const std::string& header, const std::string& delimiter,
                               const std::vector<std::string>& places);

    // The widgets, for the callers that drive the dialog (tests).
    Fl_Choice* DelimiterChoice() const { return m_pDelimiter; }
    Fl_Choice* EncodingChoice() const { return m_pEncoding; }
    Fl_Browser* ColumnList() const { return m_pColumns; }
    Fl_Choice* PlaceChoice() const { return m_pPlace; }
    Fl_Button* ImportButton() const { return m_pImport; }
    Fl_Button* CancelButton() const { return m_pCancel; }

private:
    static void DelimiterCallback(Fl_Widget* widget, void* data);
    static void EncodingCallback(Fl_Widget* widget, void* data);
    static void ColumnCallback(Fl_Widget* widget, void* data);
    static void PlaceCallback(Fl_Widget* widget, void* data);
    static void ImportCallback(Fl_Widget* widget, void* data);
    static void CancelCallback(Fl_Widget* widget, void* data);
    // Reads the head in the encoding chosen, then shows its columns.
    void Decode();
    void ShowColumns();
    // The place choice for the column selected in the list.
    void ShowPlace();
    // How `place` (a CContactCsvMapping place) is named in the place choice: columns by their
    // labels in the language file, the other places in the dialog's texts.
    std::string PlaceLabel(const std::string& place) const;
    // The header line of the text as read (its first line).
    std::string HeaderLine() const;

    std::string m_strBytes;  // the start of the file: enough for the header and a row
    std::string m_strText;   // the same, read in the encoding chosen
    std::string m_strFound;  // the encoding found
    std::vector<std::string> m_vDelimiters;
    std::vector<std::string> m_vEncodings;
    std::vector<std::string> m_vLabelFiles;
    std::vector<std::string> m_vHeader;
    std::vector<std::string> m_vChosen;
    std::vector<std::string> m_vPlaces;  // the items of the place choice after its first
    bool m_bAccepted = false;
    const CExchangeTexts& m_texts;
    std::string m_strFileLine;
    std::string m_strEncodingLabel;
    Fl_Box* m_pFile = nullptr;
    Fl_Choice* m_pEncoding = nullptr;
    Fl_Choice* m_pDelimiter = nullptr;
    Fl_Browser* m_pColumns = nullptr;
    Fl_Choice* m_pPlace = nullptr;
    Fl_Button* m_pImport = nullptr;
    Fl_Button* m_pCancel = nullptr;
};
