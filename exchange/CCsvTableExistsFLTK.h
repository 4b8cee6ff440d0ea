// The question of a bulk import whose table is there already: it says that the table
// "<name>" exists and lets the user add the file's rows to that table, make a table of
// another name (typed into the field, which starts with a free-looking name), or give up
// ("Cancel", Escape or the title bar).
// The window has a fixed size and is modal. Threads: GUI thread only. Ownership: the window
// owns its widgets.
#pragma once
#include <FL/Fl_Window.H>

#include <string>

#include "CExchangeTexts.h"

class Fl_Box;
class Fl_Button;
class Fl_Input;

class CCsvTableExistsFLTK : public Fl_Window {
public:
    enum class EAnswer { Cancel, AddToTable, CreateTable };

    // Builds the dialog for the existing table `table` and shows it. The caller runs
    // Fl::wait() while shown() is true.
    // `texts`: the dialog's texts, in the window's language (its buttons make room for them).
    explicit CCsvTableExistsFLTK(const std::string& table, const CExchangeTexts& texts = CExchangeTexts::English());
    ~CCsvTableExistsFLTK() override;

    // After the dialog was hidden. CreateTable comes with the name typed (never empty).
    EAnswer Answer() const { return m_eAnswer; }
    std::string NewName() const;

    // The name first offered for a new table: "<table> 2" ("Contacts 2024 2").
    static std::string SuggestedName(const std::string& table);

    Fl_Input* NameInput() const { return m_pName; }
    Fl_Button* AddButton() const { return m_pAdd; }
    Fl_Button* CreateButton() const { return m_pCreate; }
    Fl_Button* CancelButton() const { return m_pCancel; }

private:
    static void AddCallback(Fl_Widget* widget, void* data);
    static void CreateCallback(Fl_Widget* widget, void* data);
    static void CancelCallback(Fl_Widget* widget, void* data);

    EAnswer m_eAnswer = EAnswer::Cancel;
    std::string m_strMessage;
    Fl_Box* m_pMessage = nullptr;
    Fl_Input* m_pName = nullptr;
    Fl_Button* m_pAdd = nullptr;
    Fl_Button* m_pCreate = nullptr;
    Fl_Button* m_pCancel = nullptr;
};
