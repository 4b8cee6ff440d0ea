// The dialog before a CSV import: it names the file, offers the field delimiter (comma,
// semicolon, tab, and the one of the settings), and shows the columns of the file's first
// line as that delimiter splits them, each with its value in the first data row, so that the
// user sees whether the file is read as meant. "Import" goes on with the delimiter chosen;
// "Cancel", Escape or the title bar give up the import.
// The window has a fixed size and is modal. Threads: GUI thread only. Ownership: the window
// owns its widgets and a copy of the start of the file.
#pragma once
#include <FL/Fl_Window.H>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class Fl_Box;
class Fl_Browser;
class Fl_Button;
class Fl_Choice;

class CCsvImportFLTK : public Fl_Window {
public:
    // The start of a file the dialog needs (a header and a first row fit in it); more of
    // `text` is not looked at.
    static constexpr std::size_t kHeadBytes = 64 * 1024;

    // Builds the dialog for the file `fileName` whose content starts with `text`, with
    // `setting` (the import delimiter of the settings) and `preset` (the delimiter offered
    // first) among the choices, and shows it. The caller runs Fl::wait() while shown() is true.
    CCsvImportFLTK(const std::string& fileName, const std::string& text, const std::string& setting,
                   const std::string& preset);
    ~CCsvImportFLTK() override;

    // After the dialog was hidden: true when the user pressed Import.
    bool Accepted() const { return m_bAccepted; }
    // The delimiter chosen (the preset until the user picks another).
    std::string Delimiter() const;

    // The (header field, first data value) pairs of `text` at `delimiter`; the value is
    // empty when the first data row has no such field.
    static std::vector<std::pair<std::string, std::string>> Preview(const std::string& text,
                                                                     const std::string& delimiter);

    // The widgets, for the callers that drive the dialog (tests).
    Fl_Choice* DelimiterChoice() const { return m_pDelimiter; }
    Fl_Browser* ColumnList() const { return m_pColumns; }
    Fl_Button* ImportButton() const { return m_pImport; }
    Fl_Button* CancelButton() const { return m_pCancel; }

private:
    static void DelimiterCallback(Fl_Widget* widget, void* data);
    static void ImportCallback(Fl_Widget* widget, void* data);
    static void CancelCallback(Fl_Widget* widget, void* data);
    void ShowColumns();

    std::string m_strText;  // the start of the file: enough for the header and a row
    std::vector<std::string> m_vDelimiters;
    bool m_bAccepted = false;
    std::string m_strFileLine;
    Fl_Box* m_pFile = nullptr;
    Fl_Choice* m_pDelimiter = nullptr;
    Fl_Browser* m_pColumns = nullptr;
    Fl_Button* m_pImport = nullptr;
    Fl_Button* m_pCancel = nullptr;
};
