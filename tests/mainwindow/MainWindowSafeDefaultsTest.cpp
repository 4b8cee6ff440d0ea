// The window's safe defaults and honest state, as a user meets them with the keyboard:
// where the cursor goes on Add New and Edit, a form that takes no typing while browsing
// (and says so), the window's keys, the import question's default. Real windows under Xvfb,
// against the real gateway; keys are delivered as the toolkit delivers them.
#include "MainWindowTestSupport.h"

#include "../../exchange/CCsvCommands.h"
#include "../../exchange/CCsvImportFLTK.h"
#include "../../form/CWidgetScroll.h"
#include "../../form/ScrollItem.h"
#include "../../form/Cquorvendal_addressbookTabView.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>

#include <fstream>

namespace {

// The form row whose editor has the keyboard focus, by column ("" when none has it).
std::string FocusedColumn(const Cquorvendal_addressbook_GUI& window)
{
    const int row = window.RecordForm()->FocusedRow();
    return row < 0 ? std::string() : window.RecordForm()->GetColumnName(static_cast<std::uint32_t>(row));
}

void ConfirmImportDialog(void*)
{
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
        if (CCsvImportFLTK* dialog = dynamic_cast<CCsvImportFLTK*>(window)) {
            if (dialog->shown()) {
                dialog->ImportButton()->do_callback();
                return;
            }
        }
    }
    Fl::repeat_timeout(0.05, ConfirmImportDialog);
}

}  // namespace

// After reading a record's Notes (the form scrolled to its bottom), Add New starts at the top
// with the cursor in First name: typing at once fills it, and Done saves what was typed.
TEST_F(MainWindowTest, AddNewAfterTheNotesPutsTheCursorInFirstName)
{
    AddressRecord read = MakeRecord("Reader", "Lyon", m_nUserId);
    read.Notes = "A long note\nover lines";
    SeedOne(read);
    auto window = MakeWindow();
    window->ShowRecord(read.CLSID);
    CWidgetScroll* form = window->RecordForm();
    const int notes = form->RowOfColumn("notes");
    ASSERT_GE(notes, 0);
    form->ScrollRowIntoView(static_cast<std::uint32_t>(notes));
    Pump(2);
    ASSERT_GT(form->yposition(), 0) << "the form shows its last rows";

    window->AddNewButton()->do_callback();
    Pump(2);
    EXPECT_EQ(form->yposition(), 0);
    EXPECT_EQ(FocusedColumn(*window), "firstname");
    TypeText(*window, "Zoe");
    EXPECT_EQ(RowValue(*window, "firstname"), "Zoe");
    EXPECT_EQ(RowValue(*window, "comp_web_logpwd"), "") << "nothing went into a field out of sight";
    // Tab goes on to the next row of the form.
    PressKey(*window, FL_Tab, "\t");
    EXPECT_EQ(FocusedColumn(*window), form->GetColumnName(static_cast<std::uint32_t>(form->RowOfColumn("firstname") + 1)));

    PressKey(*window, 's', "\x13", FL_CTRL);  // Ctrl+S is Done
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kBrowsing);
    bool saved = false;
    for (const AddressRecord& record : RecordsOfUser())
        saved = saved || record.firstName == "Zoe";
    EXPECT_TRUE(saved);
    EXPECT_EQ(window->StatusText(), "Added Zoe.");

    // Edit puts the cursor in the first field that can be changed: not the key's row, not the
    // owner's, which the save takes from the login.
    window->EditButton()->do_callback();
    EXPECT_EQ(FocusedColumn(*window), "firstname");
    EXPECT_EQ(window->StatusText(), "") << "the next action cleared the status line";
}

// While browsing the form takes no typing, and says how to change the contact; Ctrl+E
// starts Edit, after which the same keys go in.
TEST_F(MainWindowTest, TypingWhileBrowsingChangesNothingAndSaysHow)
{
    AddressRecord record = MakeRecord("Still", "Lyon", m_nUserId);
    SeedOne(record);
    auto window = MakeWindow();
    window->ShowRecord(record.CLSID);
    Fl_Widget* city = window->RecordForm()->Row(static_cast<std::uint32_t>(RowOf(*window, "city")))->Editor();
    ASSERT_TRUE(city->take_focus()) << "a read-only field still takes the cursor, to select and copy";

    struct Key {
        const char* label;
        int key;
        const char* text;
        int state;
    };
    const Key keys[] = {
        {"a letter", 'x', "x", 0},
        {"BackSpace", FL_BackSpace, "\b", 0},
        {"Delete", FL_Delete, "", 0},
        {"Ctrl+V", 'v', "\x16", FL_CTRL},
    };
    for (const Key& key : keys) {
        window->StatusField()->value("");
        PressKey(*window, key.key, key.text, key.state);
        EXPECT_EQ(RowValue(*window, "city"), "Lyon") << key.label;
        EXPECT_EQ(window->StatusText(), window->Texts().Get(CMainWindowTexts::kStatusReadOnly)) << key.label;
        EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kBrowsing) << key.label;
    }
    EXPECT_FALSE(window->RecordForm()->HasChanges());

    PressKey(*window, 'e', "\x05", FL_CTRL);
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kEditing);
    EXPECT_EQ(window->StatusText(), "");
    TypeText(*window, "X");
    EXPECT_NE(RowValue(*window, "firstname"), "Still") << "Edit's first field took the key";
    // Ctrl+Enter is Done too.
    PressKey(*window, FL_Enter, "\r", FL_CTRL);
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kBrowsing);
    AddressRecord stored;
    ASSERT_TRUE(FetchRecord(record.CLSID, stored));
    EXPECT_EQ(stored.firstName, RowValue(*window, "firstname"));
    EXPECT_NE(stored.firstName, "Still");
}

// The window's keys: Ctrl+N starts a new contact, Escape drops it, Delete on the list asks
// to delete the contact shown (and Return keeps it).
TEST_F(MainWindowTest, TheWindowsKeysRunItsCommands)
{
    const std::vector<std::string> keys = Seed(1);
    auto window = MakeWindow();
    PressKey(*window, 'n', "\x0e", FL_CTRL);
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kAdding);
    EXPECT_FALSE(window->AddNewButton()->visible());
    // While adding, Ctrl+N is no second Add New.
    TypeText(*window, "Draft");
    PressKey(*window, 'n', "\x0e", FL_CTRL);
    EXPECT_EQ(RowValue(*window, "firstname"), "Draft");
    m_pGui->m_dialogs.AnswerNext(true);  // drop the draft
    PressKey(*window, FL_Escape, "\033");
    ASSERT_FALSE(m_pGui->m_dialogs.m_vDefaultNoQuestions.empty());
    EXPECT_EQ(m_pGui->m_dialogs.m_vDefaultNoQuestions.back(), "Discard the changes to Draft?");
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kBrowsing);

    window->ShowRecord(keys[0]);
    ASSERT_TRUE(window->RecordList()->take_focus());
    m_pGui->m_dialogs.PressReturnNext();
    PressKey(*window, FL_Delete, "");
    ASSERT_EQ(m_pGui->m_dialogs.m_vQuestions.size(), 2u);
    EXPECT_EQ(m_pGui->m_dialogs.m_vQuestions.back(), "Delete the contact Person00 Tester?");
    EXPECT_EQ(RecordsOfUser().size(), 1u);
}

// The import's first question keeps its text, says what each answer does and takes Return as
// "the address book": the rows become contacts, no table is made.
TEST_F(MainWindowTest, TheImportQuestionAndReturnImportIntoTheAddressBook)
{
    auto window = MakeWindow();
    const std::string csv = *m_pFolder / "returned.csv";
    {
        std::ofstream file(csv);
        file << "firstName,city\n";
        file << "Returned,Lyon\n";
    }
    m_pGui->m_fileChooser.PickNext(csv);
    m_pGui->m_dialogs.PressReturnNext();
    Fl::add_timeout(0.05, ConfirmImportDialog);
    window->ImportButton()->do_callback();
    Fl::remove_timeout(ConfirmImportDialog);
    ASSERT_FALSE(m_pGui->m_dialogs.m_vDefaultNoQuestions.empty());
    const std::string question = m_pGui->m_dialogs.m_vDefaultNoQuestions[0];
    EXPECT_EQ(question.rfind(std::string(CCsvCommands::kImportTableQuestion) + "\n", 0), 0u) << question;
    EXPECT_NE(question.find("address book"), std::string::npos) << question;
    bool imported = false;
    for (const AddressRecord& record : RecordsOfUser())
        imported = imported || record.firstName == "Returned";
    EXPECT_TRUE(imported);
    CAutoCode_User layer;
    ColumnDescriptionList columns;
    EXPECT_TRUE(layer.GetFieldsInfo("returned", columns));
    EXPECT_TRUE(columns.empty()) << "no table named after the file";
}
