// The column chooser of the CSV export: a small modal window with the lists "Not Selected"
// and "Selected", the buttons Add, Add All, Remove, Remove All and Exit, and the choice of
// the field delimiter. It is given the caller's (column name, label) pairs, shows every label
// (through ReadLabel of the language file, section DB_TEXT) in "Not Selected", and on Exit
// rewrites the caller's list so that it holds the pairs whose labels are in "Selected", in
// that list's order, and the caller's delimiter with the one chosen. Closing it from the
// title bar (or with Escape) only hides it and leaves the list and the delimiter as they were.
// The window has a fixed size: it cannot be maximised or resized.
// Threads: GUI thread only. Ownership: the window owns its widgets; the column list stays
// the caller's and must outlive the window's visible time. One dialog serves one export.
#pragma once
#include <FL/Fl_Window.H>

#include <string>
#include <utility>
#include <vector>

#include "CExchangeTexts.h"

class Fl_Browser;
class Fl_Button;
class Fl_Choice;

class CSVExportFLTK : public Fl_Window {
public:
    // (column name, label) pairs in the export's order.
    using ColumnList = std::vector<std::pair<std::string, std::string>>;

    // Builds the dialog for `columns` and shows it. The caller runs Fl::wait() while
    // shown() is true; then `columns` holds the choice. A null list gives empty lists and an
    // Exit that changes nothing. `delimiter` (may be null) is the delimiter offered first and
    // receives the one chosen on Exit. `languageFile`: the main window's language file, so
    // that the labels shown are the ones the caller paired the columns with; empty:
    // LanguageFilePath().
    // `texts`: the dialog's own texts, in the window's language (its buttons make room for
    // them).
    explicit CSVExportFLTK(ColumnList* columns, std::string* delimiter = nullptr,
                           const std::string& languageFile = std::string(),
                           const CExchangeTexts& texts = CExchangeTexts::English());
    ~CSVExportFLTK() override;

    // <application folder>//quorvendal_addressbook//<code>//quorvendal_addressbook.ini, the
    // code being LANG_TEXT/quorvendal_addressbook of AppConfig.ini as stored, or "eng" when
    // that entry (or the file) is missing, as the main window has it.
    static std::string LanguageFilePath();
    // The rewriting of Exit: `columns` becomes, for each line of `selectedLines` in order,
    // every pair of the old list whose label equals the line exactly, in the old order. A
    // pair is taken once: a later line with the same label adds nothing more.
    static void SelectColumns(ColumnList& columns, const std::vector<std::string>& selectedLines);

    // The widgets, for the callers that drive the dialog (tests press the buttons through
    // their callbacks).
    Fl_Browser* NotSelectedList() const { return m_pNotSelected; }
    Fl_Browser* SelectedList() const { return m_pSelected; }
    Fl_Button* AddButton() const { return m_pAdd; }
    Fl_Button* AddAllButton() const { return m_pAddAll; }
    Fl_Button* RemoveButton() const { return m_pRemove; }
    Fl_Button* RemoveAllButton() const { return m_pRemoveAll; }
    Fl_Button* ExitButton() const { return m_pExit; }
    Fl_Choice* DelimiterChoice() const { return m_pDelimiter; }
    const std::string& LanguageFile() const { return m_strLanguageFile; }

private:
    static void AddCallback(Fl_Widget* widget, void* data);
    static void AddAllCallback(Fl_Widget* widget, void* data);
    static void RemoveCallback(Fl_Widget* widget, void* data);
    static void RemoveAllCallback(Fl_Widget* widget, void* data);
    static void ExitCallback(Fl_Widget* widget, void* data);

    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();
    void OnExit();

    // Moves the selected line of `from` (none selected: an empty line) to the end of `to`.
    static void MoveSelectedLine(Fl_Browser* from, Fl_Browser* to);
    // Appends every line of `from` to `to` in order, then clears `from`.
    static void MoveAllLines(Fl_Browser* from, Fl_Browser* to);

    std::string m_strLanguageFile;
    ColumnList* m_pColumns = nullptr;
    std::string* m_pDelimiterOut = nullptr;
    std::vector<std::string> m_vDelimiters;  // the delimiter of each item of the choice
    Fl_Choice* m_pDelimiter = nullptr;
    Fl_Button* m_pExit = nullptr;
    Fl_Button* m_pAdd = nullptr;
    Fl_Button* m_pRemove = nullptr;
    Fl_Button* m_pAddAll = nullptr;
    Fl_Button* m_pRemoveAll = nullptr;
    Fl_Browser* m_pNotSelected = nullptr;
    Fl_Browser* m_pSelected = nullptr;
};
