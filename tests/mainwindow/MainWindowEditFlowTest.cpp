// The record the user sees is the record that is changed, and values survive a save: the
// current record after Add New, Cancel and a failed fetch, the highlight, counts during a
// find, line breaks, birthdays, photos, the password, the keyboard and a Japanese name on
// screen. Real windows under Xvfb, against the real gateway.
#include "MainWindowTestSupport.h"

#include "../../form/CWidgetScroll.h"
#include "../../form/Cquorvendal_addressbookTabView.h"
#include "../../form/ScrollItem.h"
#include "../../mainwindow/CPhotoBox.h"
#include "../../platform/CPlatformFile.h"
#include "../../platform/gui/CExitConfirmation.h"

#include "JpegTestDecode.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Secret_Input.H>
// After gtest: the toolkit's drawing header brings X11 macros (None, Bool).
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>
#include <FL/x.H>
#include <X11/Xft/Xft.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <typeinfo>

extern char** environ;

namespace {

const std::string kMark = ScrollItem::kLineBreakMark;

// The CLSID of list row `row` ("" past the rows).
std::string KeyOfRow(const Cquorvendal_addressbook_GUI& window, int row)
{
    return row < 0 ? std::string() : Cquorvendal_addressbookTabView::ClsidOfKey(window.RecordList()->RowKey(row));
}

// The list column that shows `name`, or -1.
int ListColumn(const Cquorvendal_addressbook_GUI& window, const std::string& name)
{
    for (const auto& entry : window.ColumnNames())
        if (entry.second == name)
            return entry.first;
    return -1;
}

// The editor of the form row of `column`, as the user types into it.
Fl_Input* Editor(const Cquorvendal_addressbook_GUI& window, const std::string& column)
{
    CWidgetScroll* form = window.RecordForm();
    for (std::uint32_t i = 0; i < form->GetRowCount(); ++i)
        if (form->GetColumnName(i) == column)
            return dynamic_cast<Fl_Input*>(form->Row(i)->Editor());
    return nullptr;
}

bool Convert(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "convert", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST_F(MainWindowTest, AfterAddNewAndDoneTheNewRecordIsTheOneEditedAndDeleted)
{
    AddressRecord before = MakeRecord("Shown", "Lyon", m_nUserId);
    SeedOne(before);
    auto window = MakeWindow();
    window->ShowRecord(before.CLSID);

    window->AddNewButton()->do_callback();
    SetRow(*window, "firstname", "Newcomer");
    SetRow(*window, "city", "Rome");
    ASSERT_TRUE(window->OnDone());
    const std::string added = window->CurrentKey();
    EXPECT_NE(added, before.CLSID);
    EXPECT_EQ(added.size(), 36u);
    EXPECT_EQ(RowValue(*window, "clsid"), added);
    EXPECT_EQ(RowValue(*window, "firstname"), "Newcomer");
    EXPECT_EQ(window->ShownRecord().CLSID, added);
    EXPECT_EQ(KeyOfRow(*window, window->RecordList()->HighlightRow()), added);

    window->EditButton()->do_callback();
    SetRow(*window, "city", "Oslo");
    ASSERT_TRUE(window->OnDone());
    AddressRecord stored;
    ASSERT_TRUE(FetchRecord(added, stored));
    EXPECT_EQ(stored.city, "Oslo");
    EXPECT_EQ(stored.firstName, "Newcomer");
    ASSERT_TRUE(FetchRecord(before.CLSID, stored));
    EXPECT_EQ(stored.firstName, "Shown") << "the record shown before Add New is untouched";
    EXPECT_EQ(stored.city, "Lyon");

    m_pGui->m_dialogs.AnswerNext(true);
    window->DeleteButton()->do_callback();
    EXPECT_FALSE(FetchRecord(added, stored));
    EXPECT_TRUE(FetchRecord(before.CLSID, stored));
}

// Cancel drops the draft: the form and the photo show the current record as stored, or
// nothing when no record was current.
TEST_F(MainWindowTest, CancelShowsTheStoredRecordAgain)
{
    AddressRecord pictured = MakeRecord("Pictured", "Lyon", m_nUserId);
    pictured.user_image = ReadFile(MakeJpegFile(64, 48, "stored.jpg"));
    ASSERT_FALSE(pictured.user_image.empty()) << "ImageMagick's convert is needed";
    SeedOne(pictured);
    const std::string png = *m_pFolder / "new.png";
    ASSERT_TRUE(Convert({"convert", "-size", "80x60", "gradient:blue-white", png}));

    struct Row {
        const char* label;
        bool showFirst;
        bool edit;  // Edit, else Add New
    } rows[] = {
        {"Add New with a record shown", true, false},
        {"Add New with none shown", false, false},
        {"Edit", true, true},
    };
    for (const Row& row : rows) {
        auto window = MakeWindow();
        if (row.showFirst)
            window->ShowRecord(pictured.CLSID);
        if (row.edit)
            window->EditButton()->do_callback();
        else
            window->AddNewButton()->do_callback();
        SetRow(*window, "firstname", "Draft");
        SetRow(*window, "city", "Nowhere");
        m_pGui->m_fileChooser.PickNext(png);
        window->UploadImageButton()->do_callback();
        ASSERT_NE(window->PendingPhoto(), pictured.user_image) << row.label;

        window->CancelButton()->do_callback();
        EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kBrowsing) << row.label;
        if (row.showFirst) {
            EXPECT_EQ(window->CurrentKey(), pictured.CLSID) << row.label;
            EXPECT_EQ(RowValue(*window, "firstname"), "Pictured") << row.label;
            EXPECT_EQ(RowValue(*window, "city"), "Lyon") << row.label;
            EXPECT_EQ(window->PendingPhoto(), pictured.user_image) << row.label;
            ASSERT_NE(window->PhotoBox()->DisplayedPicture(), nullptr) << row.label;
            EXPECT_EQ(window->PhotoBox()->DisplayedPicture()->w(), 64) << row.label;
        } else {
            EXPECT_EQ(window->CurrentKey(), "") << row.label;
            EXPECT_EQ(RowValue(*window, "firstname"), "") << row.label;
            EXPECT_EQ(RowValue(*window, "city"), "") << row.label;
            EXPECT_FALSE(window->HasPendingPhoto()) << row.label;
            EXPECT_EQ(window->PhotoBox()->DisplayedPicture(), nullptr) << row.label;
        }
    }
    AddressRecord stored;
    ASSERT_TRUE(FetchRecord(pictured.CLSID, stored));
    EXPECT_EQ(stored.firstName, "Pictured");
    EXPECT_EQ(stored.user_image, pictured.user_image);
    EXPECT_EQ(RecordsOfUser().size(), 1u);
}

// Other clients and CSV imports store line breaks; an edit of another row writes them back
// as they were, and an edit of the row itself keeps their kind.
TEST_F(MainWindowTest, LineBreaksSurviveAnEditOfAnotherRow)
{
    AddressRecord record = MakeRecord("Broken", "Lyon", m_nUserId);
    record.Notes = "line one\nline two";
    record.street = "Rue A\r\nBat. 3";
    SeedOne(record);
    auto window = MakeWindow();
    window->ShowRecord(record.CLSID);
    // The one-line street shows its break; the notes row has lines of its own.
    ASSERT_NE(Editor(*window, "street"), nullptr);
    EXPECT_EQ(std::string(Editor(*window, "street")->value()), "Rue A" + kMark + "Bat. 3");
    Fl_Input* notes = Editor(*window, "notes");
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(typeid(*notes) == typeid(Fl_Multiline_Input));
    EXPECT_EQ(std::string(notes->value()), "line one\nline two");
    const int streetColumn = ListColumn(*window, "street");
    ASSERT_GE(streetColumn, 0);
    EXPECT_EQ(window->RecordList()->CellText(window->RecordList()->HighlightRow(), streetColumn),
              "Rue A" + kMark + "Bat. 3");

    window->EditButton()->do_callback();
    Editor(*window, "city")->value("Nantes");
    ASSERT_TRUE(window->OnDone());
    AddressRecord stored;
    ASSERT_TRUE(FetchRecord(record.CLSID, stored));
    EXPECT_EQ(stored.city, "Nantes");
    EXPECT_EQ(stored.Notes, "line one\nline two");
    EXPECT_EQ(stored.street, "Rue A\r\nBat. 3");

    // Typing in the rows themselves.
    window->EditButton()->do_callback();
    Editor(*window, "street")->value(("Rue A" + kMark + "Bat. 4").c_str());
    Editor(*window, "notes")->value("line one\nline two\nline three");
    ASSERT_TRUE(window->OnDone());
    ASSERT_TRUE(FetchRecord(record.CLSID, stored));
    EXPECT_EQ(stored.street, "Rue A\r\nBat. 4");
    EXPECT_EQ(stored.Notes, "line one\nline two\nline three");
}

namespace {
// True when the record's birthday is SQL NULL in the database itself.
bool BirthdayIsNull(const std::string& clsid)
{
    CAutoCode_User layer;
    const std::string reply = layer.ExecuteQuery(
        "SELECT CLSID FROM quorvendal_addressbook WHERE birthday IS NULL AND CLSID = '" + clsid + "'", 0, 0);
    return reply.find(clsid) != std::string::npos;
}
}  // namespace

TEST_F(MainWindowTest, ABirthdayIsOptionalAndADateIsEnough)
{
    AddressRecord unknown = MakeRecord("Undated", "Lyon", m_nUserId);
    unknown.birthday.clear();
    SeedOne(unknown);
    ASSERT_TRUE(BirthdayIsNull(unknown.CLSID));
    auto window = MakeWindow();

    // A NULL birthday shows as no text and does not stand in the way of another change.
    window->ShowRecord(unknown.CLSID);
    EXPECT_EQ(RowValue(*window, "birthday"), "");
    const int birthdayColumn = ListColumn(*window, "birthday");
    ASSERT_GE(birthdayColumn, 0);
    EXPECT_EQ(window->RecordList()->CellText(window->RecordList()->HighlightRow(), birthdayColumn), "");
    window->EditButton()->do_callback();
    SetRow(*window, "city", "Brest");
    ASSERT_TRUE(window->OnDone()) << (m_pGui->m_dialogs.m_vAlerts.empty() ? "" : m_pGui->m_dialogs.m_vAlerts.back());
    AddressRecord stored;
    ASSERT_TRUE(FetchRecord(unknown.CLSID, stored));
    EXPECT_EQ(stored.city, "Brest");
    EXPECT_TRUE(BirthdayIsNull(unknown.CLSID));

    // New records: no birthday is NULL; a date alone is stored as that day.
    struct Row {
        const char* typed;
        const char* shownAfterSave;
    } rows[] = {
        {"", ""},
        {"1990-02-28", "1990-02-28 00:00:00"},
        {"1988-Feb-29", "1988-02-29 00:00:00"},
    };
    for (const Row& row : rows) {
        window->AddNewButton()->do_callback();
        EXPECT_EQ(RowValue(*window, "birthday"), "");
        SetRow(*window, "firstname", std::string("Born ") + row.typed);
        SetRow(*window, "birthday", row.typed);
        ASSERT_TRUE(window->OnDone()) << row.typed;
        EXPECT_EQ(RowValue(*window, "birthday"), row.shownAfterSave) << row.typed;
        EXPECT_EQ(BirthdayIsNull(window->CurrentKey()), *row.typed == '\0') << row.typed;
    }
}

TEST_F(MainWindowTest, ASaveOrDeleteDuringAFindKeepsTheFindsCount)
{
    for (int i = 0; i < 4; ++i)
        SeedOne(MakeRecord("Lyonnais" + std::to_string(i), "Lyon", m_nUserId));
    for (int i = 0; i < 6; ++i)
        SeedOne(MakeRecord("Parisien" + std::to_string(i), "Paris", m_nUserId));
    auto window = MakeWindow();
    UsePageSize(*window, 5);
    ASSERT_EQ(window->PageSize(), 5);
    window->FindFieldChoice()->value(FieldEntryFor(*window, window->FindFieldChoice(), "city"));
    window->ComparisonChoice()->value(1);
    window->CompareValueInput()->value("Paris");
    window->FindButton()->do_callback();
    ASSERT_EQ(window->RecordCount(), 6u);

    // A save recounts the find, not all the user's records.
    window->ShowRecord(KeyOfRow(*window, 0));
    window->EditButton()->do_callback();
    SetRow(*window, "firstname", "Renamed");
    ASSERT_TRUE(window->OnDone());
    EXPECT_EQ(window->RecordCount(), 6u);
    window->LastButton()->do_callback();
    EXPECT_EQ(window->PageOffset(), 5u);
    ASSERT_EQ(window->PageRowsShown().size(), 1u);

    // Deleting the last page's only record: the count is the find's, and the page moves
    // back to one that holds records; Next does not page into an empty one.
    window->ShowRecord(KeyOfRow(*window, 0));
    m_pGui->m_dialogs.AnswerNext(true);
    window->DeleteButton()->do_callback();
    EXPECT_EQ(window->RecordCount(), 5u);
    EXPECT_EQ(window->PageOffset(), 0u);
    EXPECT_EQ(window->PageRowsShown().size(), 5u);
    window->NextButton()->do_callback();
    EXPECT_EQ(window->PageOffset(), 0u);

    // An added record that matches counts too.
    window->AddNewButton()->do_callback();
    SetRow(*window, "firstname", "Newcomer");
    SetRow(*window, "city", "Paris");
    ASSERT_TRUE(window->OnDone());
    EXPECT_EQ(window->RecordCount(), 6u);
    EXPECT_EQ(window->FindField(), "city");
}

TEST_F(MainWindowTest, TheHighlightFollowsTheCurrentRecord)
{
    const std::vector<std::string> keys = Seed(7);  // Person00 .. Person06
    auto window = MakeWindow();
    UsePageSize(*window, 5);
    Cquorvendal_addressbookTabView* list = window->RecordList();
    EXPECT_EQ(list->HighlightRow(), -1) << "no record current yet";
    const std::string second = KeyOfRow(*window, 1);
    window->ShowRecord(second);
    EXPECT_EQ(list->HighlightRow(), 1);

    window->NextButton()->do_callback();
    EXPECT_EQ(list->HighlightRow(), -1) << "the current record is not on this page";
    EXPECT_EQ(window->CurrentKey(), second);
    window->PrevButton()->do_callback();
    EXPECT_EQ(list->HighlightRow(), 1);

    // A new order moves the rows; the highlight goes with the record (Person00 ends the
    // descending order, on the second page).
    window->ShowRecord(keys[6]);
    window->SortFieldChoice()->value(FieldEntryFor(*window, window->SortFieldChoice(), "firstname"));
    for (int type : {2, 1}) {
        window->SortTypeChoice()->value(type);
        window->SortButton()->do_callback();
        EXPECT_EQ(list->HighlightRow(), type == 2 ? 0 : -1) << "Person06, sort type " << type;
    }
    window->ShowRecord(keys[2]);
    EXPECT_EQ(list->HighlightRow(), 2);

    m_pGui->m_dialogs.AnswerNext(true);
    window->DeleteButton()->do_callback();
    EXPECT_EQ(list->HighlightRow(), -1);
    EXPECT_EQ(window->CurrentKey(), "");
    EXPECT_EQ(window->PageRowsShown().size(), 5u);
}

TEST_F(MainWindowTest, AStoredPhotoIsKeptByteForByteAndShownInProportion)
{
    struct Row {
        int width, height;
        int shownWidth, shownHeight;
    } rows[] = {
        {640, 480, 320, 240},
        {300, 400, 180, 240},
    };
    for (const Row& row : rows) {
        const std::string label = std::to_string(row.width) + "x" + std::to_string(row.height);
        AddressRecord record = MakeRecord("Photo" + label, "Lyon", m_nUserId);
        record.user_image = ReadFile(MakeJpegFile(row.width, row.height, label + ".jpg"));
        ASSERT_FALSE(record.user_image.empty()) << "ImageMagick's convert is needed";
        SeedOne(record);
        auto window = MakeWindow();
        window->ShowRecord(record.CLSID);
        Fl_RGB_Image* shown = window->PhotoBox()->DisplayedPicture();
        ASSERT_NE(shown, nullptr) << label;
        EXPECT_EQ(shown->w(), row.shownWidth) << label;
        EXPECT_EQ(shown->h(), row.shownHeight) << label;
        EXPECT_EQ(window->PendingPhoto(), record.user_image) << label;

        window->EditButton()->do_callback();
        SetRow(*window, "city", "Quimper");
        ASSERT_TRUE(window->OnDone()) << label;
        AddressRecord stored;
        ASSERT_TRUE(FetchRecord(record.CLSID, stored));
        EXPECT_EQ(stored.city, "Quimper") << label;
        EXPECT_EQ(stored.user_image, record.user_image) << label << ": not re-encoded";
    }
}

TEST_F(MainWindowTest, UploadTakesPngBmpAndJpegFilesAndSaysWhenAFileIsNone)
{
    const std::string png = *m_pFolder / "face.png";
    const std::string bmp = *m_pFolder / "face.bmp";
    const std::string jpeg = *m_pFolder / "face.jpeg";
    const std::string fake = *m_pFolder / "words.png";
    ASSERT_TRUE(Convert({"convert", "-size", "640x480", "gradient:orange-purple", png}));
    ASSERT_TRUE(Convert({"convert", "-size", "100x80", "gradient:red-green", "bmp3:" + bmp}));
    ASSERT_TRUE(Convert({"convert", "-size", "200x100", "gradient:white-black", jpeg}));
    std::ofstream(fake) << "no picture in here";
    auto window = MakeWindow();

    struct Row {
        const char* label;
        std::string path;
        int width, height;  // of the pending photo; 0: refused
        bool keptAsIs;
    } rows[] = {
        {"PNG larger than the box", png, 320, 240, false},
        {"uncompressed BMP", bmp, 100, 80, false},
        {"*.jpeg", jpeg, 200, 100, true},
        {"text named .png", fake, 0, 0, false},
    };
    for (const Row& row : rows) {
        const std::string before = window->PendingPhoto();
        const std::size_t alerts = m_pGui->m_dialogs.m_vAlerts.size();
        m_pGui->m_fileChooser.PickNext(row.path);
        window->UploadImageButton()->do_callback();
        if (row.width == 0) {
            EXPECT_EQ(window->PendingPhoto(), before) << row.label;
            ASSERT_EQ(m_pGui->m_dialogs.m_vAlerts.size(), alerts + 1) << row.label;
            EXPECT_NE(m_pGui->m_dialogs.m_vAlerts.back().find("not a picture"), std::string::npos)
                << m_pGui->m_dialogs.m_vAlerts.back();
            continue;
        }
        EXPECT_EQ(m_pGui->m_dialogs.m_vAlerts.size(), alerts) << row.label;
        const DecodedJpeg pending = DecodeJpegBytes(window->PendingPhoto());
        ASSERT_TRUE(pending.ok) << row.label << ": the photo column holds JPEG";
        EXPECT_EQ(pending.width, row.width) << row.label;
        EXPECT_EQ(pending.height, row.height) << row.label;
        EXPECT_EQ(window->PendingPhoto() == ReadFile(row.path), row.keptAsIs) << row.label;
    }
    // The filter offers the picture files, one name and pattern per line.
    const std::string filter = m_pGui->m_fileChooser.m_vRequests.back().filter;
    EXPECT_EQ(filter.find("Pictures\t*.{jpg,jpeg,jpe,png,bmp}"), 0u) << filter;
    EXPECT_EQ(filter.find('('), std::string::npos) << filter;
}

TEST_F(MainWindowTest, ThePasswordIsMaskedAndStoredAsTyped)
{
    AddressRecord record = MakeRecord("Secretive", "Lyon", m_nUserId);
    record.comp_web_LogPwd = "s3cr'et";
    SeedOne(record);
    auto window = MakeWindow();
    window->ShowRecord(record.CLSID);
    Fl_Input* editor = Editor(*window, "comp_web_logpwd");
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(typeid(*editor) == typeid(Fl_Secret_Input));
    EXPECT_EQ(RowValue(*window, "comp_web_logpwd"), "s3cr'et");
    const int column = ListColumn(*window, "comp_web_LogPwd");
    ASSERT_GE(column, 0);
    EXPECT_EQ(window->RecordList()->CellText(window->RecordList()->HighlightRow(), column),
              Cquorvendal_addressbookTabView::kMaskedText);

    window->EditButton()->do_callback();
    editor->value("n3w pw");
    ASSERT_TRUE(window->OnDone());
    AddressRecord stored;
    ASSERT_TRUE(FetchRecord(record.CLSID, stored));
    EXPECT_EQ(stored.comp_web_LogPwd, "n3w pw");
}

// Values holding ";" stay in their own columns: no later value moves over, so the password
// column never shows the login name masked while the notes column shows the password.
TEST_F(MainWindowTest, EveryListCellShowsItsOwnColumnWhateverTheValuesHold)
{
    AddressRecord record = MakeRecord("Semi;colon", "Lyon; Vieux", m_nUserId);
    record.street = "Rue A; Bat 3";
    record.company = ";";
    record.comp_web_Login_ID = "anna.d";
    record.comp_web_LogPwd = "pw;with;semicolons";
    record.Notes = "see; below";
    SeedOne(record);
    auto window = MakeWindow();
    ASSERT_EQ(window->RecordList()->rows(), 1);
    ASSERT_GT(window->ColumnNames().size(), 20u);
    for (const auto& column : window->ColumnNames()) {
        std::string expected;
        if (column.second == "comp_web_LogPwd") {
            expected = Cquorvendal_addressbookTabView::kMaskedText;
        } else if (column.second == "user_id") {
            expected = std::to_string(record.user_id);
        } else if (const std::string* value = record.TextField(column.second)) {
            expected = *value;
        } else {
            continue;  // a column the record layer does not write
        }
        EXPECT_EQ(window->RecordList()->CellText(0, column.first), expected) << column.second;
    }
}

// Escape while editing cancels (asking first when something was typed), never reaching the
// exit question; the exit questions take No for Enter and Escape.
TEST_F(MainWindowTest, EscapeCancelsAnEditInsteadOfEndingTheProgram)
{
    AddressRecord record = MakeRecord("Kept", "Lyon", m_nUserId);
    SeedOne(record);
    auto window = MakeWindow();
    window->callback(CExitConfirmation::WindowCallback);  // as the application sets it

    // Nothing typed yet: Escape just cancels.
    window->AddNewButton()->do_callback();
    PressKey(*window, FL_Escape, "\033");
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kBrowsing);
    EXPECT_TRUE(m_pGui->m_dialogs.m_vQuestions.empty());

    // Something typed: Escape asks, No by default; "No" keeps the draft, "Yes" drops it.
    window->ShowRecord(record.CLSID);
    window->EditButton()->do_callback();
    Editor(*window, "city")->value("Typed");
    ASSERT_TRUE(Editor(*window, "city")->take_focus());  // Escape pressed while typing there
    m_pGui->m_dialogs.AnswerNext(false);
    PressKey(*window, FL_Escape, "\033");
    ASSERT_EQ(m_pGui->m_dialogs.m_vDefaultNoQuestions.size(), 1u);
    EXPECT_EQ(m_pGui->m_dialogs.m_vDefaultNoQuestions[0], "Discard the changes to Kept Tester?");
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kEditing);
    EXPECT_EQ(RowValue(*window, "city"), "Typed");
    m_pGui->m_dialogs.AnswerNext(true);
    PressKey(*window, FL_Escape, "\033");
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kBrowsing);
    EXPECT_EQ(RowValue(*window, "city"), "Lyon");
    EXPECT_TRUE(m_pGui->m_process.m_vExitCodes.empty());

    // Browsing: Escape is the exit question, asked with No as its default.
    m_pGui->m_dialogs.AnswerNext(false);
    PressKey(*window, FL_Escape, "\033");
    ASSERT_EQ(m_pGui->m_dialogs.m_vDefaultNoQuestions.size(), 3u);
    EXPECT_EQ(m_pGui->m_dialogs.m_vDefaultNoQuestions.back(), CExitConfirmation::kQuestion);
    EXPECT_TRUE(m_pGui->m_process.m_vExitCodes.empty());
    EXPECT_TRUE(window->shown());
    // The Exit button's question too.
    m_pGui->m_dialogs.AnswerNext(false);
    window->ExitButton()->do_callback();
    EXPECT_EQ(m_pGui->m_dialogs.m_vDefaultNoQuestions.size(), 4u);
    EXPECT_TRUE(window->shown());
}

TEST_F(MainWindowTest, EnterInTheFindValueFinds)
{
    SeedOne(MakeRecord("Anna", "Paris", m_nUserId));
    SeedOne(MakeRecord("Bert", "Lyon", m_nUserId));
    auto window = MakeWindow();
    window->FindFieldChoice()->value(FieldEntryFor(*window, window->FindFieldChoice(), "city"));
    window->ComparisonChoice()->value(1);
    window->CompareValueInput()->value("Paris");
    ASSERT_TRUE(window->CompareValueInput()->take_focus());
    PressKey(*window, FL_Enter, "\r");
    EXPECT_EQ(window->FindField(), "city");
    EXPECT_EQ(window->RecordCount(), 1u);
    ASSERT_EQ(window->PageRowsShown().size(), 1u);
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kBrowsing);
}

TEST_F(MainWindowTest, AMissingLanguageFolderIsMadeSoTheListHasItsColumns)
{
    // "deu" has no folder; "fra" cannot have one (a file stands in its place).
    ASSERT_TRUE(CPlatformFile::CreateDirectory(*m_pFolder / "quorvendal_addressbook"));
    std::ofstream(*m_pFolder / "quorvendal_addressbook/fra") << "not a folder";
    struct Row {
        const char* chosen;
        const char* used;
    } rows[] = {{"deu", "deu"}, {"fra", "eng"}};
    for (const Row& row : rows) {
        WriteIniValue(m_pFolder->ConfigPath(), "LANG_TEXT", "quorvendal_addressbook", row.chosen);
        auto window = MakeWindow();
        EXPECT_EQ(window->LanguageCode(), row.used) << row.chosen;
        EXPECT_TRUE(CPlatformFile::IsDirectory(*m_pFolder / ("quorvendal_addressbook/" + std::string(row.used))));
        EXPECT_FALSE(window->Captions().empty()) << row.chosen;
        EXPECT_GT(window->RecordList()->cols(), 0) << row.chosen;
    }
}

namespace {

// The pixels of a rectangle of the window as drawn on the screen (RGB), after a redraw.
std::vector<unsigned char> Pixels(Fl_Window& window, int x, int y, int w, int h)
{
    window.redraw();
    Fl::flush();
    for (int i = 0; i < 10; ++i)
        Fl::wait(0.02);
    window.make_current();
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 3);
    fl_read_image(pixels.data(), x, y, w, h);
    return pixels;
}

int DarkPixels(const std::vector<unsigned char>& pixels)
{
    int dark = 0;
    for (std::size_t k = 0; k + 2 < pixels.size(); k += 3)
        dark += pixels[k] < 128 && pixels[k + 1] < 128 && pixels[k + 2] < 128;
    return dark;
}

// The characters of `text` that the font the toolkit opens for (face, size) has no glyph
// for; the toolkit draws each string with that one font, so these would be boxes. The font
// is matched as the toolkit matches it: by the family it names for the face.
std::string MissingLetters(Fl_Font face, Fl_Fontsize size, const std::string& text)
{
    std::string family = Fl::get_font(face) ? Fl::get_font(face) : "";
    // The toolkit's names start with its style letter (' ', 'B', 'I' or 'P').
    if (!family.empty() && std::string(" BIP").find(family[0]) != std::string::npos)
        family.erase(0, 1);
    fl_open_display();
    XftFont* font = XftFontOpen(fl_display, fl_screen, XFT_FAMILY, XftTypeString, family.c_str(), XFT_PIXEL_SIZE,
                                XftTypeDouble, static_cast<double>(size), nullptr);
    if (!font)
        return "no font for " + family;
    std::string missing;
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end) {
        int length = 0;
        const unsigned code = fl_utf8decode(p, end, &length);
        if (!XftCharExists(fl_display, font, code))
            missing.append(p, static_cast<std::size_t>(length));
        p += length > 0 ? length : 1;
    }
    XftFontClose(fl_display, font);
    return missing;
}

}  // namespace

// Names in Chinese, Japanese and Korean: the faces the list and the form draw with hold their
// letters, and the name leaves ink where it is drawn.
TEST_F(MainWindowTest, AJapaneseNameIsDrawnWithGlyphs)
{
    const std::string name = "\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E";  // 山田太郎
    const std::string others = "\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E";  // 김철수 王小明
    AddressRecord record = MakeRecord(name, "Kyoto", m_nUserId);
    SeedOne(record);
    auto window = MakeWindow();
    window->ShowRecord(record.CLSID);
    Pump(20);

    // The list cell of the first name, drawn in the list's cell face.
    Cquorvendal_addressbookTabView* list = window->RecordList();
    const int column = ListColumn(*window, "firstName");
    ASSERT_GE(column, 0);
    EXPECT_EQ(list->CellText(0, column), name);
    EXPECT_EQ(MissingLetters(FL_HELVETICA, 16, name + others), "") << Fl::get_font(FL_HELVETICA);
    int x = list->x() + Fl::box_dx(list->box()) + (list->row_header() ? list->row_header_width() : 0);
    for (int c = 0; c < column; ++c)
        x += list->col_width(c);
    const int y = list->y() + Fl::box_dy(list->box()) + list->col_header_height();
    EXPECT_GT(DarkPixels(Pixels(*window, x, y, std::min(list->col_width(column), 70), list->row_height(0))), 20);

    // The form's first-name editor.
    Fl_Input* editor = Editor(*window, "firstname");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(MissingLetters(editor->textfont(), editor->textsize(), name + others), "");
    window->RecordForm()->scroll_to(0, 0);
    EXPECT_GT(DarkPixels(Pixels(*window, editor->x() + 2, editor->y() + 2, 70, editor->h() - 4)), 20);
}
