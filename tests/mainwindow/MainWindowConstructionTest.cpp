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
#include "../../platform/CPlatformFile.h"

#include <FL/Fl.H>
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
    EXPECT_EQ(ReadIniValue(window->LanguageFile(), "GUI_TEXT", "RowCount"), "5");
    EXPECT_EQ(window->PageSize(), 5);
    EXPECT_EQ(window->w(), 870);
    EXPECT_EQ(window->h(), 650);
    EXPECT_EQ(window->color(), 55u);
    EXPECT_TRUE(window->modal());
    // A fixed-size frame: the window manager is given 870 x 650 as smallest and largest size,
    // so it offers neither maximising nor resizing.
    XSizeHints hints = {};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(fl_display, fl_xid(window.get()), &hints, &supplied));
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, 870);
    EXPECT_EQ(hints.min_height, 650);
    EXPECT_EQ(hints.max_width, 870);
    EXPECT_EQ(hints.max_height, 650);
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

    // Places, sizes and texts; picture buttons are as large as their pictures.
    struct Place {
        const char* label;
        Fl_Widget* widget;
        int x, y, w, h;  // w, h < 0: the picture's size
        const char* picture;
        const char* text;  // tooltip of picture buttons, label of the others
    };
    const Place places[] = {
        {"Exit", window->ExitButton(), 810, 588, -1, -1, "off.jpg", "Exit"},
        {"Add New", window->AddNewButton(), 690, 588, -1, -1, "addnew.jpg", "Add New"},
        {"Edit", window->EditButton(), 570, 588, -1, -1, "edit.jpg", "Edit"},
        {"Done", window->DoneButton(), 390, 588, -1, -1, "done.jpg", "Done"},
        {"Cancel", window->CancelButton(), 300, 588, -1, -1, "cancel.jpg", "Cancel"},
        {"Delete", window->DeleteButton(), 630, 588, -1, -1, "delete.jpg", "Delete"},
        {"Export", window->ExportButton(), 500, 588, -1, -1, "export.jpg", "Export"},
        {"Import", window->ImportButton(), 420, 588, -1, -1, "import.jpg", "Import"},
        {"Database Open", window->DatabaseOpenButton(), 750, 588, -1, -1, "dbopen.jpg", "Database Open"},
        {"Sort", window->SortButton(), 810, 471, -1, -1, "sort.jpg", "Sort Records"},
        {"Find", window->FindButton(), 810, 530, -1, -1, "find.jpg", "Find"},
        {"First", window->FirstButton(), 193, 277, -1, -1, "first.jpg", "First"},
        {"Prev", window->PrevButton(), 274, 277, -1, -1, "previous.jpg", "Prev"},
        {"Next", window->NextButton(), 357, 277, -1, -1, "next.jpg", "Next"},
        {"Last", window->LastButton(), 441, 277, -1, -1, "last.jpg", "Last"},
        {"Upload Image", window->UploadImageButton(), 810, 265, -1, -1, "upimage.jpg", "Upload Image"},
        {"Find field", window->FindFieldChoice(), 270, 540, 131, 30, nullptr, "Field"},
        {"Comparison", window->ComparisonChoice(), 500, 540, 100, 30, nullptr, "Comparison"},
        {"Compare value", window->CompareValueInput(), 650, 540, 150, 29, nullptr, "To:"},
        {"Sort field", window->SortFieldChoice(), 400, 480, 165, 30, nullptr, "Field"},
        {"Sort type", window->SortTypeChoice(), 660, 480, 137, 30, nullptr, "Sort Type:"},
        {"Records", window->RecordsChoice(), 74, 277, 110, 27, nullptr, "Records:"},
        {"Clipboard", window->ClipboardButton(), 600, 265, 200, 35, nullptr, "Copy Image From Clipboard"},
        {"Photo box", window->PhotoBox(), 535, 12, 320, 240, nullptr, nullptr},
        {"Status", window->StatusField(), 10, 480, 240, 30, nullptr, nullptr},
        {"Record list", window->RecordList(), 9, 20, 500, 250, nullptr, nullptr},
        {"Record form", window->RecordForm(), 9, 331, 840, 140, nullptr, nullptr},
    };
    for (const Place& row : places) {
        int w = row.w, h = row.h;
        if (row.picture) {
            Fl_JPEG_Image picture((m_pFolder->Path() + "//images//" + row.picture).c_str());
            ASSERT_EQ(picture.fail(), 0) << row.picture << " (the build copies resources/images)";
            w = picture.w();
            h = picture.h();
            EXPECT_NE(row.widget->image(), nullptr) << row.label;
            ASSERT_NE(row.widget->tooltip(), nullptr) << row.label;
            EXPECT_STREQ(row.widget->tooltip(), row.text) << row.label;
        } else if (row.text) {
            EXPECT_STREQ(row.widget->label(), row.text) << row.label;
        }
        EXPECT_EQ(row.widget->x(), row.x) << row.label;
        EXPECT_EQ(row.widget->y(), row.y) << row.label;
        EXPECT_EQ(row.widget->w(), w) << row.label;
        EXPECT_EQ(row.widget->h(), h) << row.label;
    }
    // No action yet, so the status line says nothing.
    EXPECT_STREQ(window->StatusField()->value(), "");
    EXPECT_EQ(window->PhotoBox()->box(), FL_BORDER_BOX);

    const std::vector<std::string> comparison = {"Select", "=", "<>", ">", "<", "<=", "=>", "LIKE"};
    EXPECT_EQ(Items(window->ComparisonChoice()), comparison);
    EXPECT_EQ(window->ComparisonChoice()->value(), 0);
    const std::vector<std::string> sortTypes = {"None", "Ascending", "Descending"};
    EXPECT_EQ(Items(window->SortTypeChoice()), sortTypes);
    EXPECT_EQ(window->SortTypeChoice()->value(), 0);
    for (Fl_Choice* choice : {window->FindFieldChoice(), window->ComparisonChoice(), window->SortFieldChoice(),
                              window->SortTypeChoice(), window->RecordsChoice()})
        EXPECT_EQ(choice->down_box(), FL_BORDER_BOX);

    // The Field choices: "None", then one entry per form row, in row order.
    const std::vector<std::string> fields = Items(window->FindFieldChoice());
    ASSERT_EQ(fields.size(), window->RecordForm()->GetRowCount() + 1);
    EXPECT_EQ(fields[0], "None");
    EXPECT_EQ(Items(window->SortFieldChoice()), fields);
    EXPECT_GE(FieldEntryFor(*window, window->FindFieldChoice(), "firstname"), 1);
    EXPECT_EQ(RowOf(*window, "user_image"), -1);

    // The start picture, stretched to the box; no pending photo.
    ASSERT_NE(window->PhotoBox()->DisplayedPicture(), nullptr);
    EXPECT_EQ(window->PhotoBox()->DisplayedPicture()->w(), 320);
    EXPECT_EQ(window->PhotoBox()->DisplayedPicture()->h(), 240);
    EXPECT_FALSE(window->HasPendingPhoto());
}

TEST_F(MainWindowTest, RecordsChoiceFollowsTheRecordCount)
{
    struct Row {
        int records;
        std::vector<std::string> items;
        int selected;
    };
    const Row rows[] = {
        {12, {"All", "Items 005", "Items 010", "Items 015"}, 1},
        {3, {}, -1},
    };
    for (const Row& row : rows) {
        m_nUserId += 1000;
        Seed(row.records);
        auto window = MakeWindow();
        EXPECT_EQ(window->RecordCount(), static_cast<std::uint32_t>(row.records)) << row.records;
        EXPECT_EQ(Items(window->RecordsChoice()), row.items) << row.records;
        if (row.selected >= 0) {
            EXPECT_EQ(window->RecordsChoice()->value(), row.selected) << row.records;
        }
        EXPECT_EQ(window->PageRowsShown().size(), std::min<std::size_t>(5, row.records)) << row.records;
    }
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
