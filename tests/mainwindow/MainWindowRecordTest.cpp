// Showing a record (also by a click in the list), Add New, Edit, Done, Cancel and Delete
// with their modes and buttons, against the real gateway.
#include "MainWindowTestSupport.h"

#include "../../foundation/CAppFolder.h"
#include "../../foundation/CConfigStore.h"
#include "../../platform/CPlatformFile.h"
#include "../../form/CWidgetScroll.h"
#include "../../form/Cquorvendal_addressbookTabView.h"
#include "../../form/ScrollItem.h"
#include "../../mainwindow/CPhotoBox.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>

namespace {

void ExpectEditingButtons(const Cquorvendal_addressbook_GUI& window, bool editing, const char* where)
{
    EXPECT_EQ(window.DoneButton()->visible() != 0, editing) << where;
    EXPECT_EQ(window.CancelButton()->visible() != 0, editing) << where;
    for (Fl_Widget* button : {static_cast<Fl_Widget*>(window.AddNewButton()), static_cast<Fl_Widget*>(window.EditButton()),
                              static_cast<Fl_Widget*>(window.DeleteButton()), static_cast<Fl_Widget*>(window.ExportButton()),
                              static_cast<Fl_Widget*>(window.ImportButton())})
        EXPECT_EQ(button->visible() != 0, !editing) << where << ": " << (button->tooltip() ? button->tooltip() : "");
    EXPECT_TRUE(window.ExitButton()->visible()) << where;
}

// A left click on the middle of the first cell of list row `row`, as the toolkit delivers it.
void ClickRow(Cquorvendal_addressbook_GUI& window, int row)
{
    Cquorvendal_addressbookTabView* list = window.RecordList();
    int x = list->x() + Fl::box_dx(list->box()) + (list->row_header() ? list->row_header_width() : 0) +
            list->col_width(0) / 2;
    int y = list->y() + Fl::box_dy(list->box()) + list->col_header_height();
    for (int r = 0; r < row; ++r)
        y += list->row_height(r);
    y += list->row_height(row) / 2;
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = x + window.x();
    Fl::e_y_root = y + window.y();
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_clicks = 0;
    Fl::e_is_click = 1;
    Fl::e_state = FL_BUTTON1;
    Fl::e_number = FL_PUSH;
    static_cast<Fl_Widget*>(list)->handle(FL_PUSH);
    Fl::e_state = 0;
    Fl::e_number = FL_RELEASE;
    static_cast<Fl_Widget*>(list)->handle(FL_RELEASE);
    Fl::check();
}

// Types `text` into the editor of the form row of `column`, as the user does.
void TypeInRow(Cquorvendal_addressbook_GUI& window, const std::string& column, const char* text)
{
    CWidgetScroll* form = window.RecordForm();
    for (std::uint32_t i = 0; i < form->GetRowCount(); ++i)
        if (form->GetColumnName(i) == column) {
            Fl_Input* editor = dynamic_cast<Fl_Input*>(form->Row(i)->Editor());
            ASSERT_NE(editor, nullptr) << column;
            editor->value(text);
            return;
        }
    FAIL() << "no row " << column;
}

}  // namespace

TEST_F(MainWindowTest, ARowClickShowsThatRecord)
{
    AddressRecord anna = MakeRecord("Anna", "Lyon", m_nUserId);
    anna.lastName = "Dupont";
    anna.comp_web_Login_ID = "anna.d";
    anna.Notes = "line one";
    SeedOne(anna);
    AddressRecord bert = MakeRecord("Bert", "Paris", m_nUserId);
    SeedOne(bert);
    auto window = MakeWindow();
    ASSERT_EQ(window->RecordList()->rows(), 2);
    const int row = Cquorvendal_addressbookTabView::ClsidOfKey(window->RecordList()->RowKey(0)) == anna.CLSID ? 0 : 1;
    ClickRow(*window, row);
    EXPECT_EQ(window->CurrentKey(), anna.CLSID);
    EXPECT_EQ(RowValue(*window, "clsid"), anna.CLSID);
    EXPECT_EQ(RowValue(*window, "firstname"), "Anna");
    EXPECT_EQ(RowValue(*window, "lastname"), "Dupont");
    EXPECT_EQ(RowValue(*window, "comp_web_login_id"), "anna.d");
    EXPECT_EQ(RowValue(*window, "notes"), "line one");
    EXPECT_EQ(RowValue(*window, "user_id"), std::to_string(m_nUserId));
    EXPECT_EQ(RowValue(*window, "birthday"), "1990-07-14 08:30:00");

    ClickRow(*window, 1 - row);
    EXPECT_EQ(window->CurrentKey(), bert.CLSID);
    EXPECT_EQ(RowValue(*window, "firstname"), "Bert");
    EXPECT_EQ(RowValue(*window, "city"), "Paris");

    // A key without a record (deleted meanwhile): said so, and Bert is no longer shown as
    // if he were that record.
    window->ShowRecord("no-such-key");
    ASSERT_EQ(m_pGui->m_dialogs.m_vAlerts.size(), 1u);
    EXPECT_EQ(m_pGui->m_dialogs.m_vAlerts[0].rfind(Cquorvendal_addressbook_GUI::kReadFailure, 0), 0u)
        << m_pGui->m_dialogs.m_vAlerts[0];
    EXPECT_EQ(window->CurrentKey(), "");
    EXPECT_EQ(RowValue(*window, "firstname"), "");
    EXPECT_EQ(window->RecordList()->HighlightRow(), -1);
}

// A row click while adding or editing lets the draft go only as Escape does: after asking,
// No by default, when something was typed. No keeps the draft, the mode and the highlight;
// Yes drops the draft and shows the record clicked, so no Done can save the draft as it.
TEST_F(MainWindowTest, ARowClickWhileAddingOrEditingAsksBeforeTheDraftGoes)
{
    AddressRecord anna = MakeRecord("Anna", "Lyon", m_nUserId);
    SeedOne(anna);
    AddressRecord bert = MakeRecord("Bert", "Paris", m_nUserId);
    SeedOne(bert);
    auto window = MakeWindow();
    ASSERT_EQ(window->RecordList()->rows(), 2);
    const int annaRow = Cquorvendal_addressbookTabView::ClsidOfKey(window->RecordList()->RowKey(0)) == anna.CLSID ? 0 : 1;
    const int bertRow = 1 - annaRow;
    for (const bool adding : {true, false}) {
        const char* const name = adding ? "Add New" : "Edit";
        window->ShowRecord(anna.CLSID);
        (adding ? window->AddNewButton() : window->EditButton())->do_callback();
        const std::uint8_t mode = window->Mode();
        TypeInRow(*window, "firstname", "Draft");
        const std::size_t asked = m_pGui->m_dialogs.m_vDefaultNoQuestions.size();

        m_pGui->m_dialogs.AnswerNext(false);
        ClickRow(*window, bertRow);
        ASSERT_EQ(m_pGui->m_dialogs.m_vDefaultNoQuestions.size(), asked + 1) << name;
        EXPECT_EQ(window->Mode(), mode) << name;
        ExpectEditingButtons(*window, true, name);
        EXPECT_EQ(RowValue(*window, "firstname"), "Draft") << name;
        EXPECT_EQ(window->CurrentKey(), anna.CLSID) << name;
        EXPECT_EQ(window->RecordList()->HighlightRow(), annaRow) << name;

        m_pGui->m_dialogs.AnswerNext(true);
        ClickRow(*window, bertRow);
        EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kBrowsing) << name;
        ExpectEditingButtons(*window, false, name);
        EXPECT_EQ(window->CurrentKey(), bert.CLSID) << name;
        EXPECT_EQ(RowValue(*window, "firstname"), "Bert") << name;
        EXPECT_EQ(window->RecordList()->HighlightRow(), bertRow) << name;
        EXPECT_FALSE(window->OnDone()) << name << ": nothing is being added or edited";
    }
    // Nothing typed: nothing to lose, so the click just shows the record.
    const std::size_t asked = m_pGui->m_dialogs.m_vQuestions.size();
    window->AddNewButton()->do_callback();
    ClickRow(*window, annaRow);
    EXPECT_EQ(m_pGui->m_dialogs.m_vQuestions.size(), asked);
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kBrowsing);
    EXPECT_EQ(window->CurrentKey(), anna.CLSID);

    const std::vector<AddressRecord> stored = RecordsOfUser();
    ASSERT_EQ(stored.size(), 2u) << "no copy and no draft saved";
    for (const AddressRecord& record : stored)
        EXPECT_NE(record.firstName, "Draft");
}

TEST_F(MainWindowTest, AddNewThenDoneInsertsAFreshKeyAndTheUsersId)
{
    Seed(1);
    auto window = MakeWindow();
    window->AddNewButton()->do_callback();
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kAdding);
    ExpectEditingButtons(*window, true, "adding");
    EXPECT_EQ(RowValue(*window, "firstname"), "");
    EXPECT_EQ(RowValue(*window, "birthday"), "") << "no birthday is made up";

    // Whatever the form shows for key and owner is not used.
    SetRow(*window, "clsid", "forged-key");
    SetRow(*window, "user_id", "424242");
    SetRow(*window, "firstname", "Newton");
    SetRow(*window, "comp_web_logpwd", "s3cr'et");
    ASSERT_TRUE(window->OnDone()) << (m_pGui->m_dialogs.m_vAlerts.empty() ? "" : m_pGui->m_dialogs.m_vAlerts.back());
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kBrowsing);
    ExpectEditingButtons(*window, false, "after Done");

    const std::vector<AddressRecord> records = RecordsOfUser();
    ASSERT_EQ(records.size(), 2u);
    const AddressRecord* added = nullptr;
    for (const AddressRecord& record : records)
        if (record.firstName == "Newton")
            added = &record;
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->CLSID.size(), 36u);
    EXPECT_NE(added->CLSID, "forged-key");
    EXPECT_EQ(added->CLSID.find_first_not_of("0123456789abcdef-"), std::string::npos) << added->CLSID;
    EXPECT_EQ(added->user_id, m_nUserId);
    EXPECT_EQ(added->comp_web_LogPwd, "s3cr'et");
    EXPECT_TRUE(added->user_image.empty());
    // The new record is counted and listed.
    EXPECT_EQ(window->RecordCount(), 2u);
    EXPECT_EQ(window->PageRowsShown().size(), 2u);
}

TEST_F(MainWindowTest, EditThenDoneKeepsTheKeyOfTheRecordBeingEdited)
{
    const std::vector<std::string> keys = Seed(2);
    auto window = MakeWindow();
    window->ShowRecord(keys[0]);
    window->EditButton()->do_callback();
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kEditing);
    ExpectEditingButtons(*window, true, "editing");
    SetRow(*window, "clsid", keys[1]);
    SetRow(*window, "city", "Marseille");
    ASSERT_TRUE(window->OnDone());
    AddressRecord first, second;
    ASSERT_TRUE(FetchRecord(keys[0], first));
    ASSERT_TRUE(FetchRecord(keys[1], second));
    EXPECT_EQ(first.city, "Marseille");
    EXPECT_EQ(second.city, "Lyon");
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kBrowsing);

    // Cancel leaves the mode, shows the stored values again, and saves nothing.
    window->EditButton()->do_callback();
    SetRow(*window, "city", "Nice");
    window->CancelButton()->do_callback();
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kBrowsing);
    ExpectEditingButtons(*window, false, "after Cancel");
    EXPECT_EQ(RowValue(*window, "city"), "Marseille");
    EXPECT_EQ(window->CurrentKey(), keys[0]);
    ASSERT_TRUE(FetchRecord(keys[0], first));
    EXPECT_EQ(first.city, "Marseille");
}

TEST_F(MainWindowTest, AFailingRowKeepsTheModeAndNothingIsSent)
{
    Seed(1);
    auto window = MakeWindow();
    struct Row {
        const char* label;
        const char* column;
        std::string value;
        const char* message;
    };
    const Row rows[] = {
        {"empty first name (NOT NULL)", "firstname", "", "Please   provide data for  firstname,"},
        {"too long a postal code", "postalcode", std::string(256, '9'),
         "Only  255 characters are allowed for  postalcode,"},
    };
    for (const Row& row : rows) {
        window->AddNewButton()->do_callback();
        SetRow(*window, "firstname", "Valid");
        SetRow(*window, row.column, row.value);
        const std::size_t alerts = m_pGui->m_dialogs.m_vAlerts.size();
        EXPECT_FALSE(window->OnDone()) << row.label;
        ASSERT_EQ(m_pGui->m_dialogs.m_vAlerts.size(), alerts + 1) << row.label;
        EXPECT_EQ(m_pGui->m_dialogs.m_vAlerts.back(), row.message) << row.label;
        EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kAdding) << row.label;
        ExpectEditingButtons(*window, true, row.label);
        window->CancelButton()->do_callback();
    }
    // The record layer's own check: a birthday that is no date, or a day the calendar does
    // not have, is refused before the database sees it.
    for (const char* birthday : {"tomorrow", "1990-02-30", "1990-13-01", "1990-01-00 10:00:00"}) {
        window->AddNewButton()->do_callback();
        SetRow(*window, "firstname", "Valid");
        SetRow(*window, "birthday", birthday);
        EXPECT_FALSE(window->OnDone()) << birthday;
        EXPECT_EQ(m_pGui->m_dialogs.m_vAlerts.back(), CAutoCode_User::kInvalidBirthday) << birthday;
        EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kAdding) << birthday;
        window->CancelButton()->do_callback();
    }
    EXPECT_EQ(RecordsOfUser().size(), 1u);
}

TEST_F(MainWindowTest, AFailedSaveShowsTheMessageAndKeepsTheMode)
{
    // A gateway of this test's own, so it can be stopped.
    CGatewayProcess gateway;
    std::string error;
    ASSERT_TRUE(gateway.Start(error)) << error;
    m_pFolder->WriteClientConfig(gateway.BaseUrl(), "20");
    {
        CAutoCode_User layer;
        std::string message;
        ASSERT_TRUE(layer.InsertRecord(MakeRecord("Kept", "Lyon", m_nUserId), &message)) << message;
    }
    auto window = MakeWindow();
    ASSERT_EQ(window->PageRowsShown().size(), 1u);
    const std::string key = Cquorvendal_addressbookTabView::ClsidOfKey(window->PageRowsShown().begin()->first);
    window->ShowRecord(key);
    gateway.Stop();

    for (std::uint8_t mode : {Cquorvendal_addressbook_GUI::kAdding, Cquorvendal_addressbook_GUI::kEditing}) {
        if (mode == Cquorvendal_addressbook_GUI::kAdding)
            window->AddNewButton()->do_callback();
        else
            window->EditButton()->do_callback();
        SetRow(*window, "firstname", "Lost");
        EXPECT_FALSE(window->OnDone());
        ASSERT_FALSE(m_pGui->m_dialogs.m_vAlerts.empty());
        EXPECT_FALSE(m_pGui->m_dialogs.m_vAlerts.back().empty());
        EXPECT_EQ(window->Mode(), mode);
        ExpectEditingButtons(*window, true, "failed save");
        EXPECT_EQ(RowValue(*window, "firstname"), "Lost");
        window->CancelButton()->do_callback();
    }
    // Without a server the list shows no stale rows.
    window->FirstButton()->do_callback();
    EXPECT_TRUE(window->PageRowsShown().empty());
    EXPECT_EQ(window->RecordList()->rows(), 0);
    // Showing a record fails while editing: an alert says why, no record stays current (the
    // form shows none of the record before, under no highlight), the mode stays, and Done
    // says there is no record instead of saving nothing as a success.
    window->EditButton()->do_callback();
    const std::size_t alerts = m_pGui->m_dialogs.m_vAlerts.size();
    window->ShowRecord(key);
    ASSERT_EQ(m_pGui->m_dialogs.m_vAlerts.size(), alerts + 1);
    const std::string& said = m_pGui->m_dialogs.m_vAlerts.back();
    EXPECT_EQ(said.rfind(Cquorvendal_addressbook_GUI::kReadFailure, 0), 0u) << said;
    EXPECT_GT(said.size(), std::string(Cquorvendal_addressbook_GUI::kReadFailure).size()) << "with a reason";
    EXPECT_EQ(said.find('\r'), std::string::npos) << said;
    EXPECT_TRUE(window->CurrentKey().empty());
    EXPECT_EQ(RowValue(*window, "firstname"), "");
    EXPECT_EQ(RowValue(*window, "city"), "");
    EXPECT_EQ(window->PhotoBox()->DisplayedPicture(), nullptr);
    EXPECT_EQ(window->RecordList()->HighlightRow(), -1);
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kEditing);
    EXPECT_FALSE(window->OnDone());
    EXPECT_EQ(m_pGui->m_dialogs.m_vAlerts.back(), "No record is shown: choose the record to edit in the list.");
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kEditing);
    window->CancelButton()->do_callback();
    // Edit without a record shown does nothing.
    window->EditButton()->do_callback();
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kBrowsing);
}

// A delete the server does not carry out says why and keeps the record current, the list and
// the count as they were; a recount that fails keeps the count too.
TEST_F(MainWindowTest, AFailedDeleteSaysWhyAndKeepsTheRecord)
{
    // A gateway of this test's own, stopped and started again on the same database.
    CGatewayProcess::Options options;
    options.m_strDataDir = *m_pFolder / "db";
    CGatewayProcess gateway(options);
    std::string error;
    ASSERT_TRUE(gateway.Start(error)) << error;
    m_pFolder->WriteClientConfig(gateway.BaseUrl(), "20");
    const std::vector<std::string> keys = Seed(2);
    auto window = MakeWindow();
    window->ShowRecord(keys[0]);
    ASSERT_EQ(window->RecordCount(), 2u);
    const int highlight = window->RecordList()->HighlightRow();
    gateway.Stop();

    m_pGui->m_dialogs.AnswerNext(true);
    window->DeleteButton()->do_callback();
    ASSERT_EQ(m_pGui->m_dialogs.m_vAlerts.size(), 1u);
    const std::string& said = m_pGui->m_dialogs.m_vAlerts[0];
    EXPECT_EQ(said.rfind(Cquorvendal_addressbook_GUI::kDeleteFailure, 0), 0u) << said;
    EXPECT_NE(said.find("could not be reached"), std::string::npos) << said;
    EXPECT_EQ(window->CurrentKey(), keys[0]);
    EXPECT_EQ(RowValue(*window, "clsid"), keys[0]);
    EXPECT_EQ(RowValue(*window, "firstname"), "Person00");
    EXPECT_EQ(window->RecordCount(), 2u);
    EXPECT_EQ(window->PageRowsShown().size(), 2u);
    EXPECT_EQ(window->RecordList()->HighlightRow(), highlight);
    window->Recount();
    EXPECT_EQ(window->RecordCount(), 2u) << "a count that failed is no count of 0";

    ASSERT_TRUE(gateway.Start(error)) << error;
    m_pFolder->WriteClientConfig(gateway.BaseUrl(), "20");
    AddressRecord kept;
    EXPECT_TRUE(FetchRecord(keys[0], kept)) << "the record is still stored";
}

// The question names the contact and has "No" as its default: Delete then Return keeps it.
TEST_F(MainWindowTest, DeleteAsksDeletesAndEmptiesTheForm)
{
    const std::vector<std::string> keys = Seed(2);
    auto window = MakeWindow();
    window->ShowRecord(keys[0]);

    m_pGui->m_dialogs.PressReturnNext();
    window->DeleteButton()->do_callback();
    ASSERT_EQ(m_pGui->m_dialogs.m_vQuestions.size(), 1u);
    EXPECT_EQ(m_pGui->m_dialogs.m_vQuestions[0], "Delete the contact Person00 Tester?");
    EXPECT_EQ(m_pGui->m_dialogs.m_vDefaultNoQuestions.size(), 1u);
    EXPECT_EQ(RecordsOfUser().size(), 2u) << "Return keeps the record";
    EXPECT_EQ(window->CurrentKey(), keys[0]);
    EXPECT_EQ(window->StatusText(), "");

    m_pGui->m_dialogs.AnswerNext(true);
    window->DeleteButton()->do_callback();
    EXPECT_EQ(m_pGui->m_dialogs.m_vQuestions.size(), 2u);
    AddressRecord gone;
    EXPECT_FALSE(FetchRecord(keys[0], gone));
    EXPECT_TRUE(window->CurrentKey().empty());
    for (std::uint32_t i = 0; i < window->RecordForm()->GetRowCount(); ++i)
        EXPECT_EQ(window->RecordForm()->GetValue(i), "") << window->RecordForm()->GetColumnName(i);
    EXPECT_EQ(window->RecordCount(), 1u);
    EXPECT_EQ(window->PageRowsShown().size(), 1u);
    EXPECT_EQ(window->StatusText(), "Deleted Person00 Tester. Undo (Ctrl+Z) brings the contact back.");

    // A second Delete has no record to delete and asks nothing; the status line is cleared.
    window->DeleteButton()->do_callback();
    EXPECT_EQ(m_pGui->m_dialogs.m_vQuestions.size(), 2u);
    EXPECT_EQ(window->StatusText(), "");

    // The question of the language file, decoded, with the contact's name put in; a contact
    // without a name is named by its e-mail address.
    WriteIniValue(window->LanguageFile(), "GUI_TEXT", "APP_DEL_CONTACT_MSG", "\\7B\\6E\\61\\6D\\65\\7D\\20\\6C\\C3\\B6\\73\\63\\68\\65\\6E\\3F");
    auto german = MakeWindow();
    AddressRecord nameless = MakeRecord("", "Lyon", m_nUserId);
    nameless.lastName.clear();
    nameless.email = "anon@example.com";
    german->ShowRecord(SeedOne(nameless));
    m_pGui->m_dialogs.AnswerNext(false);
    german->DeleteButton()->do_callback();
    ASSERT_EQ(m_pGui->m_dialogs.m_vQuestions.size(), 3u);
    EXPECT_EQ(m_pGui->m_dialogs.m_vQuestions[2], "anon@example.com l\xC3\xB6schen?");
}

TEST_F(MainWindowTest, ColumnsWithoutAFormRowKeepTheirValuesOnEditAndStayEmptyOnAdd)
{
    // The user has hidden the notes column in the language file.
    WriteIniValue(m_pFolder->ConfigPath(), "LANG_TEXT", "quorvendal_addressbook", "eng");
    ASSERT_TRUE(CPlatformFile::CreateDirectory(*m_pFolder / "quorvendal_addressbook"));
    ASSERT_TRUE(CPlatformFile::CreateDirectory(*m_pFolder / "quorvendal_addressbook/eng"));
    const std::string file = Cquorvendal_addressbook_GUI::LanguageFileOf("eng");
    WriteIniValue(file, "DB_TEXT", "Notes", "Notes");
    WriteIniValue(file, "DB_TEXT", "Notes_IsVisible", "0");
    WriteIniValue(file, "DB_TEXT", "Notes_COMBOData", "None");
    WriteIniValue(file, "DB_TEXT", "Notes_Nullable", "1");
    AddressRecord noted = MakeRecord("Noted", "Lyon", m_nUserId);
    noted.Notes = "keep these notes";
    SeedOne(noted);
    auto window = MakeWindow();
    ASSERT_EQ(RowOf(*window, "notes"), -1);

    window->ShowRecord(noted.CLSID);
    window->EditButton()->do_callback();
    SetRow(*window, "city", "Lille");
    ASSERT_TRUE(window->OnDone());
    AddressRecord stored;
    ASSERT_TRUE(FetchRecord(noted.CLSID, stored));
    EXPECT_EQ(stored.city, "Lille");
    EXPECT_EQ(stored.Notes, "keep these notes");

    window->AddNewButton()->do_callback();
    SetRow(*window, "firstname", "Fresh");
    ASSERT_TRUE(window->OnDone());
    for (const AddressRecord& record : RecordsOfUser()) {
        if (record.firstName == "Fresh") {
            EXPECT_TRUE(record.Notes.empty());
        }
    }
}
