// Construction of the main window: the first-run language set-up, the widgets with their
// places, texts and states, the Records choice, a language file in a non-Latin script, a
// server that cannot be reached, and a screenshot of the window with records.
#include "MainWindowTestSupport.h"

#include "../../foundation/CConfigStore.h"
#include "../../foundation/CLabelText.h"
#include "../../form/CWidgetScroll.h"
#include "../../form/Cquorvendal_addressbookTabView.h"
#include "../../exchange/CCsvImportFLTK.h"
#include "../../exchange/CSVExportFLTK.h"
#include "../../mainwindow/CPhotoBox.h"
#include "../../mainwindow/CSearchBox.h"
#include "../../platform/CPlatformFile.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/x.H>
#include <X11/Xutil.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

extern char** environ;

namespace {

std::vector<std::string> Items(Fl_Choice* choice)
{
    std::vector<std::string> items;
    for (int i = 0; i < choice->size() - 1; ++i)
        items.push_back(choice->menu()[i].label() ? choice->menu()[i].label() : "");
    return items;
}

}  // namespace

TEST_F(MainWindowTest, FirstRunWritesTheLanguageAndShowsTheBrowsingButtons)
{
    auto window = MakeWindow();
    EXPECT_EQ(ReadIniValue(m_pFolder->ConfigPath(), "LANG_TEXT", "quorvendal_addressbook"), "eng");
    EXPECT_TRUE(CPlatformFile::IsDirectory(*m_pFolder / "quorvendal_addressbook/eng"));
    EXPECT_EQ(window->LanguageFile(), m_pFolder->Path() + "//quorvendal_addressbook//eng//quorvendal_addressbook.ini");
    // A page as long as the list is tall, by default.
    EXPECT_EQ(ReadIniValue(window->LanguageFile(), "GUI_TEXT", "RowCount"), "Fit");
    EXPECT_EQ(window->PageSize(), window->RecordList()->VisibleRowsAt(window->RecordList()->h()));
    EXPECT_GE(window->PageSize(), 7);
    EXPECT_EQ(window->w(), 870);
    EXPECT_EQ(window->h(), 650);
    EXPECT_EQ(window->color(), 55u);
    EXPECT_TRUE(window->modal());
    // The present size is the smallest; the window manager is given no largest one.
    XSizeHints hints = {};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(fl_display, fl_xid(window.get()), &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 870);
    EXPECT_EQ(hints.min_height, 650);
    EXPECT_TRUE(!(hints.flags & PMaxSize) || (hints.max_width > 870 && hints.max_height > 650));
    ASSERT_NE(window->RecordLayer(), nullptr);

    struct Shown {
        const char* label;
        Fl_Widget* widget;
        bool visible;
    };
    const Shown buttons[] = {
        {"Exit", window->ExitButton(), true},       {"Add New", window->AddNewButton(), true},
        {"Edit", window->EditButton(), true},       {"Delete", window->DeleteButton(), true},
        {"Export", window->ExportButton(), true},   {"Import", window->ImportButton(), true},
        {"Done", window->DoneButton(), false},      {"Cancel", window->CancelButton(), false},
        {"Database Open", window->DatabaseOpenButton(), false},
    };
    for (const Shown& row : buttons)
        EXPECT_EQ(row.widget->visible() != 0, row.visible) << row.label;

    // Pictures and texts; picture buttons are as large as their pictures, and every widget
    // lies inside the window.
    struct Place {
        const char* label;
        Fl_Widget* widget;
        const char* picture;
        const char* text;  // tooltip of picture buttons, label of the others
    };
    const Place places[] = {
        {"Exit", window->ExitButton(), "off.jpg", "Exit"},
        {"Add New", window->AddNewButton(), "addnew.jpg", "Add New"},
        {"Edit", window->EditButton(), "edit.jpg", "Edit"},
        {"Done", window->DoneButton(), "done.jpg", "Done"},
        {"Cancel", window->CancelButton(), "cancel.jpg", "Cancel"},
        {"Delete", window->DeleteButton(), "delete.jpg", "Delete"},
        {"Export", window->ExportButton(), "export.jpg", "Export"},
        {"Import", window->ImportButton(), "import.jpg", "Import"},
        {"Database Open", window->DatabaseOpenButton(), "dbopen.jpg", "Database Open"},
        {"Sort", window->SortButton(), "sort.jpg", "Sort Records"},
        {"Find", window->FindButton(), "find.jpg", "Find"},
        {"First", window->FirstButton(), "first.jpg", "First"},
        {"Prev", window->PrevButton(), "previous.jpg", "Prev"},
        {"Next", window->NextButton(), "next.jpg", "Next"},
        {"Last", window->LastButton(), "last.jpg", "Last"},
        {"Upload Image", window->UploadImageButton(), "upimage.jpg", "Upload Image"},
        {"Find field", window->FindFieldChoice(), nullptr, "Field"},
        {"Comparison", window->ComparisonChoice(), nullptr, "Comparison"},
        {"Compare value", window->CompareValueInput(), nullptr, "To:"},
        {"Sort field", window->SortFieldChoice(), nullptr, "Field"},
        {"Sort type", window->SortTypeChoice(), nullptr, "Sort Type:"},
        {"Records", window->RecordsChoice(), nullptr, "Records:"},
        {"Clipboard", window->ClipboardButton(), nullptr, "Copy Image From Clipboard"},
        {"Search", window->SearchBox(), nullptr, "Search:"},
        {"Photo box", window->PhotoBox(), nullptr, nullptr},
        {"Status", window->StatusField(), nullptr, nullptr},
        {"Record list", window->RecordList(), nullptr, nullptr},
        {"Record form", window->RecordForm(), nullptr, nullptr},
    };
    for (const Place& row : places) {
        if (row.picture) {
            Fl_JPEG_Image picture((m_pFolder->Path() + "//images//" + row.picture).c_str());
            ASSERT_EQ(picture.fail(), 0) << row.picture << " (the build copies resources/images)";
            EXPECT_NE(row.widget->image(), nullptr) << row.label;
            EXPECT_EQ(row.widget->w(), picture.w()) << row.label;
            EXPECT_EQ(row.widget->h(), picture.h()) << row.label;
            ASSERT_NE(row.widget->tooltip(), nullptr) << row.label;
            EXPECT_STREQ(row.widget->tooltip(), row.text) << row.label;
        } else if (row.text) {
            EXPECT_STREQ(row.widget->label(), row.text) << row.label;
        }
        EXPECT_GE(row.widget->x(), 0) << row.label;
        EXPECT_GE(row.widget->y(), 0) << row.label;
        EXPECT_LE(row.widget->x() + row.widget->w(), window->w()) << row.label;
        EXPECT_LE(row.widget->y() + row.widget->h(), window->h()) << row.label;
    }
    EXPECT_EQ(window->PhotoBox()->w(), 320);
    EXPECT_EQ(window->PhotoBox()->h(), 240);
    // No action yet, so the status line says nothing.
    EXPECT_STREQ(window->StatusField()->value(), "");
    EXPECT_EQ(window->PhotoBox()->box(), FL_BORDER_BOX);

    const std::vector<std::string> comparison = {"Select",  "equals",   "does not equal", "greater than", "less than",
                                                 "at most", "at least", "contains",       "starts with"};
    EXPECT_EQ(Items(window->ComparisonChoice()), comparison);
    EXPECT_EQ(window->ComparisonChoice()->value(), 0);
    const std::vector<std::string> sortTypes = {"None", "Ascending", "Descending"};
    EXPECT_EQ(Items(window->SortTypeChoice()), sortTypes);
    EXPECT_EQ(window->SortTypeChoice()->value(), 0);
    for (Fl_Choice* choice : {window->FindFieldChoice(), window->ComparisonChoice(), window->SortFieldChoice(),
                              window->SortTypeChoice(), window->RecordsChoice()})
        EXPECT_EQ(choice->down_box(), FL_BORDER_BOX);

    // The Field choices: "None", then one entry per form row but the password's, in row order;
    // the last row, the More details, is no column to find or sort by.
    const std::vector<std::string> fields = Items(window->FindFieldChoice());
    ASSERT_EQ(fields.size(), window->RecordForm()->GetRowCount() - 1);
    EXPECT_EQ(window->RecordForm()->GetColumnName(window->RecordForm()->GetRowCount() - 1), "more details");
    EXPECT_EQ(fields[0], "None");
    EXPECT_EQ(FieldEntryFor(*window, window->FindFieldChoice(), "comp_web_logpwd"), -1);
    EXPECT_EQ(Items(window->SortFieldChoice()), fields);
    EXPECT_GE(FieldEntryFor(*window, window->FindFieldChoice(), "firstname"), 1);
    EXPECT_EQ(RowOf(*window, "user_image"), -1);

    // The start picture, stretched to the box; no pending photo.
    ASSERT_NE(window->PhotoBox()->DisplayedPicture(), nullptr);
    EXPECT_EQ(window->PhotoBox()->DisplayedPicture()->w(), 320);
    EXPECT_EQ(window->PhotoBox()->DisplayedPicture()->h(), 240);
    EXPECT_FALSE(window->HasPendingPhoto());
}

// The Records choice offers its sizes whatever the count (also with fewer than 5 records),
// and the range beside the page buttons says which records of how many the page shows,
// following the count when records are added elsewhere.
TEST_F(MainWindowTest, RecordsChoiceAndRangeFollowTheRecordCount)
{
    const std::vector<std::string> sizes = {"Fit", "5", "10", "20", "50", "100", "All"};
    struct Row {
        int records;
        const char* range;  // with {fit}: the rows the list shows
    };
    const Row rows[] = {
        {12, "Records 1-{fit} of 12"},
        {3, "Records 1-3 of 3"},
        {0, "No records"},
    };
    for (const Row& row : rows) {
        m_nUserId += 1000;
        Seed(row.records);
        auto window = MakeWindow();
        EXPECT_EQ(window->RecordCount(), static_cast<std::uint32_t>(row.records)) << row.records;
        EXPECT_EQ(Items(window->RecordsChoice()), sizes) << row.records;
        EXPECT_EQ(window->RecordsChoice()->value(), 0) << row.records;
        EXPECT_EQ(window->RangeBox()->label(), FillPlaceholder(row.range, "fit", std::to_string(window->PageSize())))
            << row.records;
    }
    // Two records added by another client: the next page fetched counts them.
    Seed(2, "Elsewhere");
    auto window = MakeWindow();
    EXPECT_STREQ(window->RangeBox()->label(), "Records 1-2 of 2");
    Seed(3, "Later");
    window->FirstButton()->do_callback();
    EXPECT_STREQ(window->RangeBox()->label(), "Records 1-5 of 5");
}

TEST_F(MainWindowTest, RowCountOfTheLanguageFileSetsThePageSize)
{
    WriteIniValue(m_pFolder->ConfigPath(), "LANG_TEXT", "quorvendal_addressbook", "eng");
    ASSERT_TRUE(CPlatformFile::CreateDirectory(*m_pFolder / "quorvendal_addressbook"));
    ASSERT_TRUE(CPlatformFile::CreateDirectory(*m_pFolder / "quorvendal_addressbook/eng"));
    WriteIniValue(Cquorvendal_addressbook_GUI::LanguageFileOf("eng"), "GUI_TEXT", "RowCount", "10");
    Seed(12);
    auto window = MakeWindow();
    EXPECT_EQ(window->PageSize(), 10);
    EXPECT_EQ(window->PageRowsShown().size(), 10u);
}

TEST_F(MainWindowTest, ALanguageFileInAnotherScriptLabelsTheWindow)
{
    WriteIniValue(m_pFolder->ConfigPath(), "LANG_TEXT", "quorvendal_addressbook", "rus");
    ASSERT_TRUE(CPlatformFile::CreateDirectory(*m_pFolder / "quorvendal_addressbook"));
    ASSERT_TRUE(CPlatformFile::CreateDirectory(*m_pFolder / "quorvendal_addressbook/rus"));
    const std::string file = Cquorvendal_addressbook_GUI::LanguageFileOf("rus");
    // "Поле" (field) and "Выход" (exit), stored as hexadecimal byte codes.
    WriteIniValue(file, "GUI_TEXT", "Field", "\\D0\\9F\\D0\\BE\\D0\\BB\\D0\\B5");
    WriteIniValue(file, "GUI_TEXT", "Exit", "\\D0\\92\\D1\\8B\\D1\\85\\D0\\BE\\D0\\B4");
    WriteIniValue(file, "GUI_TEXT", "APP_EXIT_MSG", "\\D0\\92\\D1\\8B\\D0\\B9\\D1\\82\\D0\\B8\\3F");
    auto window = MakeWindow();
    EXPECT_EQ(window->LanguageCode(), "rus");
    EXPECT_STREQ(window->FindFieldChoice()->label(), "\xD0\x9F\xD0\xBE\xD0\xBB\xD0\xB5");
    EXPECT_STREQ(window->SortFieldChoice()->label(), "\xD0\x9F\xD0\xBE\xD0\xBB\xD0\xB5");
    EXPECT_STREQ(window->ExitButton()->tooltip(), "\xD0\x92\xD1\x8B\xD1\x85\xD0\xBE\xD0\xB4");
    // Keys the file lacked were added with their defaults.
    EXPECT_EQ(ReadIniValue(file, "GUI_TEXT", "Compare_To"), "To:");

    // Exit asks the decoded question; "No" keeps the window, "Yes" hides it.
    m_pGui->m_dialogs.AnswerNext(false);
    window->ExitButton()->do_callback();
    EXPECT_TRUE(window->shown());
    m_pGui->m_dialogs.AnswerNext(true);
    window->ExitButton()->do_callback();
    EXPECT_FALSE(window->shown());
    ASSERT_EQ(m_pGui->m_dialogs.m_vQuestions.size(), 2u);
    EXPECT_EQ(m_pGui->m_dialogs.m_vQuestions[0], "\xD0\x92\xD1\x8B\xD0\xB9\xD1\x82\xD0\xB8?");
}

TEST_F(MainWindowTest, AnUnreachableServerLeavesAUsableWindowThatCanOpenTheDatabaseLater)
{
    // A port nothing listens on.
    m_pFolder->WriteClientConfig("http://127.0.0.1:9", "20");
    auto window = MakeWindow();
    EXPECT_EQ(window->RecordLayer(), nullptr);
    EXPECT_TRUE(window->DatabaseOpenButton()->visible());
    // Only the record commands wait for the table; Export and Import stay and do nothing.
    for (Fl_Widget* hidden : {static_cast<Fl_Widget*>(window->AddNewButton()), static_cast<Fl_Widget*>(window->EditButton()),
                              static_cast<Fl_Widget*>(window->DeleteButton())})
        EXPECT_FALSE(hidden->visible());
    for (Fl_Widget* shown : {static_cast<Fl_Widget*>(window->ExitButton()), static_cast<Fl_Widget*>(window->ImportButton()),
                             static_cast<Fl_Widget*>(window->ExportButton())})
        EXPECT_TRUE(shown->visible());
    // Every command that needs the record layer does nothing.
    window->ExportButton()->do_callback();
    window->ImportButton()->do_callback();
    window->OnFind();
    window->SortTypeChoice()->value(1);
    window->OnSort();
    EXPECT_EQ(window->SortField(), "");
    EXPECT_EQ(window->SortType(), "");
    window->OnNext();
    window->OnLast();
    window->ShowRecord("anything");
    EXPECT_FALSE(window->OnDone());
    window->OnDelete();
    EXPECT_TRUE(m_pGui->m_dialogs.m_vQuestions.empty());
    EXPECT_TRUE(m_pGui->m_dialogs.m_vAlerts.empty());
    EXPECT_TRUE(m_pGui->m_fileChooser.m_vRequests.empty());

    // Once the server is there, Database Open loads the table.
    m_pFolder->WriteClientConfig(CGatewayProcess::Shared().BaseUrl());
    Seed(2);
    window->DatabaseOpenButton()->do_callback();
    ASSERT_NE(window->RecordLayer(), nullptr);
    EXPECT_FALSE(window->DatabaseOpenButton()->visible());
    EXPECT_TRUE(window->AddNewButton()->visible());
    EXPECT_EQ(window->PageRowsShown().size(), 2u);
    EXPECT_GT(window->RecordForm()->GetRowCount(), 0u);
}

TEST_F(MainWindowTest, ScreenshotOfTheWindowWithRecords)
{
    Seed(7, "Screenshot");
    auto window = MakeWindow();
    const std::vector<std::string> keys;
    ASSERT_FALSE(window->PageRowsShown().empty());
    window->ShowRecord(Cquorvendal_addressbookTabView::ClsidOfKey(window->PageRowsShown().begin()->first));
    window->RecordList()->select_row(0);
    const std::string picture = MakeJpegFile(400, 300, "photo.jpg");
    if (!picture.empty())
        window->ShowPhotoFromBytes(ReadFile(picture));
    window->redraw();
    Pump(30);
    Fl::flush();
    Pump(10);

    const std::string folder = std::string(CVX_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    const std::string target = folder + "/mainwindow.png";
    if (access("/usr/bin/import", X_OK) != 0)
        GTEST_SKIP() << "ImageMagick's import is missing";
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(fl_xid(window.get())));
    const char* argv[] = {"import", "-window", id, target.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/usr/bin/import", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat st;
    EXPECT_EQ(stat(target.c_str(), &st), 0);
}

TEST_F(MainWindowTest, ALanguageCodeThatLeavesTheFolderIsNotUsed)
{
    // A code as a downloaded catalogue could bring it, leading out of the language folder.
    WriteIniValue(m_pFolder->ConfigPath(), "LANG_TEXT", "quorvendal_addressbook", "../../outside");
    auto window = MakeWindow();
    EXPECT_EQ(window->LanguageCode(), "eng");
    EXPECT_EQ(window->LanguageFile(), Cquorvendal_addressbook_GUI::LanguageFileOf("eng"));
}

namespace {

// Confirms the import dialog (file and delimiter) once it is shown.
void ConfirmImportDialog(void*)
{
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
        if (CCsvImportFLTK* dialog = dynamic_cast<CCsvImportFLTK*>(window)) {
            dialog->ImportButton()->do_callback();
            return;
        }
    }
    Fl::repeat_timeout(0.05, ConfirmImportDialog);
}

}  // namespace

TEST_F(MainWindowTest, ImportButtonRunsTheCsvImportWithTheWindowsRecordLayer)
{
    auto window = MakeWindow();
    const std::string csv = *m_pFolder / "contacts.csv";
    {
        std::ofstream file(csv);
        file << "firstName,city,user_id,birthday\n";
        file << "Imported,Lyon," << m_nUserId << ",1990-01-01 10:00:00\n";
    }
    m_pGui->m_fileChooser.PickNext(csv);
    m_pGui->m_dialogs.AnswerNext(false);  // rows into the address book, no new table
    Fl::add_timeout(0.05, ConfirmImportDialog);
    window->ImportButton()->do_callback();
    Fl::remove_timeout(ConfirmImportDialog);
    ASSERT_FALSE(m_pGui->m_dialogs.m_vAlerts.empty());
    EXPECT_EQ(m_pGui->m_dialogs.m_vAlerts.back().rfind("Thanks for exporting data records to database!\n1 of 1 row imported.", 0), 0u)
        << m_pGui->m_dialogs.m_vAlerts.back();
    EXPECT_FALSE(window->IsImportRunning());
    bool found = false;
    for (const AddressRecord& record : RecordsOfUser())
        found = found || record.firstName == "Imported";
    EXPECT_TRUE(found);
}

namespace {

// Chooses every column in the export's column chooser once it is shown.
void ChooseAllColumns(void*)
{
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
        if (CSVExportFLTK* chooser = dynamic_cast<CSVExportFLTK*>(window)) {
            chooser->AddAllButton()->do_callback();
            chooser->ExitButton()->do_callback();
            return;
        }
    }
    Fl::repeat_timeout(0.05, ChooseAllColumns);
}

}  // namespace

TEST_F(MainWindowTest, ExportButtonWritesTheUsersRecords)
{
    SeedOne(MakeRecord("Exported", "Lyon", m_nUserId));
    SeedOne(MakeRecord("Foreign", "Lyon", m_nUserId + 50000));
    auto window = MakeWindow();
    const std::string csv = *m_pFolder / "out.csv";
    m_pGui->m_fileChooser.PickNext(csv);
    m_pGui->m_dialogs.AnswerNext(false);  // do not open the folder
    Fl::add_timeout(0.05, ChooseAllColumns);
    window->ExportButton()->do_callback();
    Fl::remove_timeout(ChooseAllColumns);
    const std::string text = ReadFile(csv);
    EXPECT_NE(text.find("Exported"), std::string::npos) << text;
    EXPECT_EQ(text.find("Foreign"), std::string::npos) << text;
    ASSERT_FALSE(m_pGui->m_dialogs.m_vQuestions.empty());
    EXPECT_EQ(m_pGui->m_dialogs.m_vQuestions.back().rfind("Thanks for exporting data records to csv file !", 0), 0u);
}
