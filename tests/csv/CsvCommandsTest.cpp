// The Export and Import commands driven through a real FLTK window (status field and Import
// button at the main window's places) against the real gateway and its database, with
// scripted modal boxes, file chooser and folder opener.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../csv/CCsvCommands.h"
#include "../../csv/CSVExportFLTK.h"
#include "../../dbremote/CMySQLUtil.h"
#include "../../foundation/CConfigStore.h"
#include "../../platform/CPlatformGuid.h"
#include "../../records/CAutoCode_User.h"
#include "CGatewayProcess.h"
#include "CScriptedGuiServices.h"
#include "CTestAppFolder.h"

namespace {

const std::string kThanksImport = "Thanks for exporting data records to database!";
const std::string kTableQuestion = "Do you want to create database table with xl sheet name?";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Runs `script` on the column chooser once it is shown (the export waits in its event loop).
class CChooserScript {
public:
    using Script = std::function<void(CSVExportFLTK&)>;
    explicit CChooserScript(Script script) : m_script(std::move(script)) { Fl::add_timeout(0.02, Tick, this); }
    ~CChooserScript() { Fl::remove_timeout(Tick, this); }
    bool m_bRan = false;

private:
    static void Tick(void* data) {
        auto* self = static_cast<CChooserScript*>(data);
        for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
            auto* dialog = dynamic_cast<CSVExportFLTK*>(w);
            if (dialog && dialog->shown() && !self->m_bRan) {
                self->m_bRan = true;
                self->m_script(*dialog);
                return;
            }
        }
        Fl::repeat_timeout(0.02, Tick, data);
    }
    Script m_script;
};

void PickLine(CSVExportFLTK& dialog, const std::string& text) {
    Fl_Browser* list = dialog.NotSelectedList();
    for (int i = 1; i <= list->size(); ++i) {
        if (text == list->text(i)) {
            list->value(i);
            dialog.AddButton()->do_callback();
            return;
        }
    }
    ADD_FAILURE() << "no line " << text;
}

// The status field that records every distinct text it draws, that is every text the user
// saw (the commands let the toolkit redraw between texts), and runs `m_onText` for each.
class CRecordingInput : public Fl_Input {
public:
    CRecordingInput(int x, int y, int w, int h) : Fl_Input(x, y, w, h) {}
    void draw() override {
        const std::string text = value();
        if (m_vShown.empty() || m_vShown.back() != text) {
            m_vShown.push_back(text);
            if (m_onText) m_onText(text);
        }
        Fl_Input::draw();
    }
    std::vector<std::string> m_vShown;
    std::function<void(const std::string&)> m_onText;
};

// The main window's status field and Import button, at their places, wired to the commands.
class CTestWindow : public Fl_Window {
public:
    CTestWindow(const std::string& app, CCsvCommands& commands) : Fl_Window(870, 650, "csv test"), m_commands(commands) {
        m_pStatus = new CRecordingInput(10, 480, 240, 30);
        m_pStatus->value("None");
        Fl_JPEG_Image import((app + "//images//import.jpg").c_str());
        Fl_JPEG_Image cancel((app + "//images//cancel.jpg").c_str());
        m_pImportPicture.reset(import.copy(import.w(), import.h()));
        m_pCancelPicture.reset(cancel.copy(cancel.w(), cancel.h()));
        m_pImport = new Fl_Button(420, 588, import.w(), import.h());
        m_pImport->image(m_pImportPicture.get());
        m_pImport->callback(ImportCallback, this);
        m_pExport = new Fl_Button(500, 588, 60, 40, "Export");
        m_pExport->callback(ExportCallback, this);
        end();
        show();
    }
    CCsvCommandContext Context() const {
        CCsvCommandContext c;
        c.m_pRecordLayer = m_pRecords;
        c.m_pStatusField = m_pStatus;
        c.m_pImportButton = m_pImport;
        c.m_pImportPicture = m_pImportPicture.get();
        c.m_pCancelPicture = m_pCancelPicture.get();
        c.m_strLanguageFile = CSVExportFLTK::LanguageFilePath();
        c.m_nUserId = m_nUserId;
        return c;
    }
    static void ImportCallback(Fl_Widget*, void* data) {
        auto* self = static_cast<CTestWindow*>(data);
        self->m_commands.Import(self->Context());
    }
    static void ExportCallback(Fl_Widget*, void* data) {
        auto* self = static_cast<CTestWindow*>(data);
        self->m_commands.Export(self->Context());
    }

    CCsvCommands& m_commands;
    CAutoCode_User* m_pRecords = nullptr;
    std::uint64_t m_nUserId = 0;
    CRecordingInput* m_pStatus = nullptr;
    Fl_Button* m_pImport = nullptr;
    Fl_Button* m_pExport = nullptr;
    std::unique_ptr<Fl_Image> m_pImportPicture;
    std::unique_ptr<Fl_Image> m_pCancelPicture;
};

class CsvCommandsTest : public ::testing::Test {
public:
    // Presses as the user does: the buttons' callbacks (timeouts press during nested loops).
    void PressImport() { m_pWindow->m_pImport->do_callback(); }
    void PressExport() { m_pWindow->m_pExport->do_callback(); }
    std::string Status() const { return m_pWindow->m_pStatus->value(); }
    bool ShowsCancelWhileRunning() const {
        return m_commands.IsImportRunning() && m_pWindow->m_pImport->image() == m_pWindow->m_pCancelPicture.get();
    }

protected:
    void SetUp() override {
        CGatewayProcess& gateway = CGatewayProcess::Shared();
        ASSERT_TRUE(gateway.IsRunning()) << gateway.Error();
        m_app.WriteClientConfig(gateway.BaseUrl(), "300");
        WriteIniValue(m_app.ConfigPath(), "LANG_TEXT", "quorvendal_addressbook", "eng");
        std::filesystem::create_directories(m_app.Path() + "/quorvendal_addressbook/eng");
        std::filesystem::copy(std::string(CVX_SOURCE_DIR) + "/resources/images", m_app.Path() + "/images");
        m_pRecords = std::make_unique<CAutoCode_User>();
        m_pWindow = std::make_unique<CTestWindow>(m_app.Path(), m_commands);
        m_pWindow->m_pRecords = m_pRecords.get();
        static std::uint32_t s_nextUser = 7000;
        m_nOwner = ++s_nextUser;
        m_pWindow->m_nUserId = m_nOwner;
        Fl::check();
    }

    void TearDown() override {
        m_pWindow.reset();
        Fl::check();
    }

    AddressRecord Contact(const std::string& first, const std::string& city, std::uint32_t owner) {
        AddressRecord r;
        r.CLSID = CPlatformGuid::NewGuidText();
        r.user_id = owner;
        r.firstName = first;
        r.city = city;
        r.email = first + "@example.org";
        r.birthday = "1990-07-14 08:30:00";
        std::string message;
        EXPECT_TRUE(m_pRecords->InsertRecord(r, &message)) << message;
        return r;
    }

    RecordMap RecordsOf(std::uint32_t owner) {
        RecordMap found;
        EXPECT_TRUE(m_pRecords->FindRecords("user_id", std::to_string(owner), "=", &found));
        return found;
    }

    std::int32_t CountRows(const std::string& table) {
        return m_pRecords->GetRowCount("SELECT COUNT(*) as total FROM " + CMySQLUtil::QuoteIdentifier(table));
    }

    // Waits (running the loop) until the table holds `rows` rows or 10 s have passed.
    std::int32_t WaitForRows(const std::string& table, std::int32_t rows) {
        std::int32_t n = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((n = CountRows(table)) != rows && std::chrono::steady_clock::now() < end) Fl::wait(0.05);
        return n;
    }


    CTestAppFolder m_app;
    CScriptedGuiServices m_gui;
    CCsvCommands m_commands;
    std::unique_ptr<CAutoCode_User> m_pRecords;
    std::unique_ptr<CTestWindow> m_pWindow;
    std::uint32_t m_nOwner = 0;
};

TEST_F(CsvCommandsTest, ExportWritesChosenColumnsInOrderWithTheDelimiter) {
    WriteIniValue(m_app.ConfigPath(), "EXPORT", "CSV_DELIMITER", ";");
    // An id with a non-zero upper half exports the records of that upper half.
    m_pWindow->m_nUserId = (static_cast<std::uint64_t>(m_nOwner) << 32) | 12345u;
    Contact("Ann", "Lyon", m_nOwner);
    Contact("Bob", "Nice; south", m_nOwner);
    Contact("Other", "Paris", m_nOwner + 100000);

    const std::string out = m_app.Path() + "/exports/people.csv";
    std::filesystem::create_directories(m_app.Path() + "/exports");
    m_gui.m_fileChooser.PickNext(out);
    m_gui.m_dialogs.AnswerNext(true);
    CChooserScript script([](CSVExportFLTK& dialog) {
        PickLine(dialog, "email");
        PickLine(dialog, "city");
        dialog.ExitButton()->do_callback();
    });
    PressExport();
    EXPECT_TRUE(script.m_bRan);

    const std::vector<std::string> lines = SplitCrLf(ReadAll(out));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "email;city");
    std::vector<std::string> data(lines.begin() + 1, lines.end());
    std::sort(data.begin(), data.end());
    // The value holding the delimiter is quoted so that it reads back whole.
    EXPECT_EQ(data, (std::vector<std::string>{"Ann@example.org;Lyon", "Bob@example.org;\"Nice; south\""}));
    EXPECT_EQ(Status(), "Import Done!");

    ASSERT_EQ(m_gui.m_fileChooser.m_vRequests.size(), 1u);
    EXPECT_EQ(m_gui.m_fileChooser.m_vRequests[0].title, "Open");
    EXPECT_EQ(m_gui.m_fileChooser.m_vRequests[0].filter, "Text\t*.csv\nvCard\t*.vcf\n");
    // The save form: a file that does not exist yet can be named.
    EXPECT_EQ(m_gui.m_fileChooser.m_vRequests[0].mode, CFileChooser::Mode::Save);
    const std::string folder = m_app.Path() + "/exports";
    EXPECT_EQ(m_gui.m_dialogs.m_vQuestions,
              (std::vector<std::string>{"Thanks for exporting data records to csv file !" + folder +
                                        " \n Do you want to open file location?"}));
    EXPECT_EQ(m_gui.m_shell.m_vFolders, (std::vector<std::string>{folder}));
}

TEST_F(CsvCommandsTest, ExportWithoutDelimiterEntryAndChooserClosedUsesEveryColumn) {
    // AppConfig.ini without its EXPORT section.
    std::string config = ReadAll(m_app.ConfigPath());
    const std::size_t at = config.find("[EXPORT]");
    ASSERT_NE(at, std::string::npos);
    const std::size_t next = config.find('[', at + 1);
    config.erase(at, next == std::string::npos ? std::string::npos : next - at);
    WriteAll(m_app.ConfigPath(), config);
    ASSERT_EQ(ReadIniValue(m_app.ConfigPath(), "EXPORT", "CSV_DELIMITER"), "Error");

    Contact("Cleo", "Arles", m_nOwner);
    // A new name typed without the extension is used as typed.
    const std::string out = m_app.Path() + "/all";
    m_gui.m_fileChooser.PickNext(out);
    m_gui.m_dialogs.AnswerNext(false);
    CChooserScript script([](CSVExportFLTK& dialog) { dialog.do_callback(); });  // title-bar close
    PressExport();

    EXPECT_EQ(ReadIniValue(m_app.ConfigPath(), "EXPORT", "CSV_DELIMITER"), ",");
    std::vector<std::string> names = AddressRecord::ColumnNames();
    std::sort(names.begin(), names.end());
    std::string header;
    for (const std::string& name : names) header += (header.empty() ? "" : ",") + name;
    const std::vector<std::string> lines = SplitCrLf(ReadAll(out));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], header);
    EXPECT_NE(lines[1].find("Cleo"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out + ".csv"));
    EXPECT_TRUE(m_gui.m_shell.m_vFolders.empty());
}

TEST_F(CsvCommandsTest, ClosingQuestionIsAskedWhenNothingIsWritten) {
    Contact("Dora", "Metz", m_nOwner);
    struct Row {
        const char* name;
        std::function<void(CSVExportFLTK&)> chooser;
        std::function<void(CScriptedFileChooser&)> file;
        std::string folder;       // in the question
        bool expectFileRequest;
    };
    const std::string missingDir = m_app.Path() + "/no/such/dir";
    // The file is chosen first (its name picks the format), then the columns.
    const std::vector<Row> rows = {
        {"exit with nothing selected", [](CSVExportFLTK& d) { d.ExitButton()->do_callback(); },
         [&](CScriptedFileChooser& f) { f.PickNext(m_app.Path() + "/unwritten.csv"); }, "", true},
        {"file chooser cancelled",
         [](CSVExportFLTK& d) {
             d.AddAllButton()->do_callback();
             d.ExitButton()->do_callback();
         },
         [](CScriptedFileChooser& f) { f.CancelNext(); }, "", true},
        {"file in a folder that does not exist",
         [](CSVExportFLTK& d) {
             d.AddAllButton()->do_callback();
             d.ExitButton()->do_callback();
         },
         [&](CScriptedFileChooser& f) { f.PickNext(missingDir + "/x.csv"); }, missingDir, true},
    };
    for (const Row& row : rows) {
        m_gui.m_dialogs.m_vQuestions.clear();
        m_gui.m_fileChooser.m_vRequests.clear();
        m_gui.m_shell.m_vFolders.clear();
        row.file(m_gui.m_fileChooser);
        m_gui.m_dialogs.AnswerNext(true);
        CChooserScript script(row.chooser);
        PressExport();
        EXPECT_EQ(m_gui.m_fileChooser.m_vRequests.size(), row.expectFileRequest ? 1u : 0u) << row.name;
        EXPECT_EQ(m_gui.m_dialogs.m_vQuestions,
                  (std::vector<std::string>{"Thanks for exporting data records to csv file !" + row.folder +
                                            " \n Do you want to open file location?"}))
            << row.name;
        // "Yes" with an empty folder opens nothing.
        EXPECT_EQ(m_gui.m_shell.m_vFolders,
                  row.folder.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.folder})
            << row.name;
    }
    EXPECT_FALSE(std::filesystem::exists(missingDir));
    EXPECT_FALSE(std::filesystem::exists(m_app.Path() + "/unwritten.csv"));
    EXPECT_NE(Status().find(missingDir), std::string::npos) << Status();  // the failed write's reason
}

TEST_F(CsvCommandsTest, RowImportIntoTheAddressBook) {
    struct Row {
        const char* name;
        bool exists;
        std::string bytes;
        std::vector<std::string> firstNames;
    };
    const std::string owner = std::to_string(m_nOwner);
    const std::vector<Row> rows = {
        {"plain rows in file order", true,
         "firstName,city,user_id,birthday\r\nEve, Graz ," + owner + ",2020-01-02 03:04:05\r\nFay,Linz," + owner +
             ",2021-03-04 05:06:07\r\n",
         {"Eve", "Fay"}},
        // The mark must not become part of the first column's name.
        {"byte-order mark", true, "\xEF\xBB\xBF" "firstName,user_id\nGil," + owner + "\n", {"Eve", "Fay", "Gil"}},
        {"empty file", true, "", {"Eve", "Fay", "Gil"}},
        {"file that cannot be read", false, "", {"Eve", "Fay", "Gil"}},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string path = m_app.Path() + "/in" + std::to_string(++n) + ".csv";
        if (row.exists) WriteAll(path, row.bytes);
        m_gui.m_dialogs.m_vAlerts.clear();
        m_gui.m_fileChooser.PickNext(path);
        m_gui.m_dialogs.AnswerNext(false);
        PressImport();
        EXPECT_EQ(m_gui.m_dialogs.m_vAlerts, (std::vector<std::string>{kThanksImport})) << row.name;
        std::vector<std::string> names;
        for (const auto& r : RecordsOf(m_nOwner)) names.push_back(r.second.firstName);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, row.firstNames) << row.name;
        EXPECT_EQ(m_pWindow->m_pImport->image(), m_pWindow->m_pImportPicture.get()) << row.name;
        // The reason a file could not be read stays in view.
        if (!row.exists) {
            EXPECT_NE(Status().find(path), std::string::npos) << Status();
        }
    }
    for (const auto& r : RecordsOf(m_nOwner)) {
        if (r.second.firstName == "Eve") {
            EXPECT_EQ(r.second.city, "Graz");  // a field before a delimiter loses its blanks
            EXPECT_EQ(r.second.birthday, "2020-01-02 03:04:05");
        }
    }
    EXPECT_FALSE(m_gui.m_fileChooser.m_vRequests.empty());
    EXPECT_EQ(m_gui.m_fileChooser.m_vRequests[0].filter, "Text\t*.csv\nvCard\t*.vcf\n");
    EXPECT_EQ(m_gui.m_fileChooser.m_vRequests[0].mode, CFileChooser::Mode::Open);
    EXPECT_EQ(m_gui.m_dialogs.m_vQuestions.back(), kTableQuestion);
}

TEST_F(CsvCommandsTest, AwkwardValueSurvivesExportThenImport) {
    AddressRecord original = Contact("Hal", "Ulm", m_nOwner);
    const std::string awkward = "He said \"hi\", then, left;\r\nnext line \\ 'end'";
    original.Notes = awkward;
    std::string message;
    ASSERT_TRUE(m_pRecords->UpdateRecordString(original, &message)) << message;

    const std::string out = m_app.Path() + "/round.csv";
    m_gui.m_fileChooser.PickNext(out);
    m_gui.m_dialogs.AnswerNext(false);
    CChooserScript script([](CSVExportFLTK& dialog) {
        PickLine(dialog, "firstName");
        PickLine(dialog, "Notes");
        PickLine(dialog, "user_id");
        dialog.ExitButton()->do_callback();
    });
    PressExport();

    m_gui.m_fileChooser.PickNext(out);
    m_gui.m_dialogs.AnswerNext(false);
    PressImport();

    const RecordMap back = RecordsOf(m_nOwner);
    ASSERT_EQ(back.size(), 2u);
    for (const auto& r : back) {
        EXPECT_EQ(r.second.firstName, "Hal");
        EXPECT_EQ(r.second.Notes, awkward);
    }
}

TEST_F(CsvCommandsTest, BulkImportIntoANewTableNamedAfterTheFile) {
    const std::string path = m_app.Path() + "/Contacts 2024.csv";
    WriteAll(path, "Name,City\r\nAnn,Lyon\r\nBob,\"Nice, south\"\r\nCid,Metz\r\n");
    m_gui.m_fileChooser.PickNext(path);
    m_gui.m_dialogs.AnswerNext(true);
    // Whether the Import button showed the cancel picture while the upload ran; the probe
    // runs from the window's event loop, so it also shows that the loop kept running.
    struct Probe {
        CsvCommandsTest* test;
        bool sawCancel;
        static void Tick(void* data) {
            auto* p = static_cast<Probe*>(data);
            Fl::repeat_timeout(0.05, Tick, data);
            if (p->test->ShowsCancelWhileRunning()) p->sawCancel = true;
        }
    } probe{this, false};
    Fl::add_timeout(0.05, Probe::Tick, &probe);
    PressImport();
    Fl::remove_timeout(Probe::Tick, &probe);

    EXPECT_TRUE(probe.sawCancel);
    EXPECT_EQ(m_pWindow->m_pImport->image(), m_pWindow->m_pImportPicture.get());
    EXPECT_FALSE(m_commands.IsImportRunning());
    EXPECT_EQ(m_gui.m_dialogs.m_vQuestions, (std::vector<std::string>{kTableQuestion}));
    EXPECT_EQ(m_gui.m_dialogs.m_vAlerts, (std::vector<std::string>{kThanksImport}));
    EXPECT_EQ(WaitForRows("Contacts 2024", 3), 3);
    const std::string reply =
        m_pRecords->ExecuteQuery("SELECT City FROM `Contacts 2024` WHERE Name = 'Bob'", 0, 0);
    EXPECT_NE(reply.find("Nice, south"), std::string::npos) << reply;
    // A short upload ends within the pause: its texts are all left queued, the last one shown.
    EXPECT_EQ(Status(), "Uploading(4,  3)");
}

TEST_F(CsvCommandsTest, FailedBulkImportShowsTheDatabaseReason) {
    std::filesystem::create_directories(m_app.Path() + "/first");
    std::filesystem::create_directories(m_app.Path() + "/second");
    struct Row {
        const char* name;
        std::string path;
        std::string bytes;
        std::string reason;  // part of the status text
        std::int32_t rows;   // in the table afterwards
    };
    const std::string tooLong(70, 'k');  // the table's CLSID column holds 64 characters
    const std::vector<Row> rows = {
        {"first upload", m_app.Path() + "/first/Reason Test.csv", "Name,City\nAnn,Lyon\nBob,Metz\n",
         "Uploading(3,  2)", 2},
        // The same name again: CREATE TABLE fails, the rows of the first upload stay alone.
        {"table exists", m_app.Path() + "/second/Reason Test.csv", "Name,City\nDan,Caen\n", "already exists", 2},
        // Strict mode refuses the second row; the first stays, the third is not sent.
        {"row refused", m_app.Path() + "/Strict Test.csv", "CLSID,Name\na,Ann\n" + tooLong + ",Bob\nc,Cid\n",
         "Data too long", 1},
    };
    for (const Row& row : rows) {
        WriteAll(row.path, row.bytes);
        m_gui.m_dialogs.m_vAlerts.clear();
        m_gui.m_fileChooser.PickNext(row.path);
        m_gui.m_dialogs.AnswerNext(true);
        PressImport();
        EXPECT_NE(Status().find(row.reason), std::string::npos) << row.name << ": " << Status();
        EXPECT_EQ(m_gui.m_dialogs.m_vAlerts, (std::vector<std::string>{kThanksImport})) << row.name;
        EXPECT_FALSE(m_commands.IsImportRunning()) << row.name;
        EXPECT_EQ(CountRows(CCsvCommands::TableNameFromPath(row.path)), row.rows) << row.name;
    }

    // A file that cannot be read: its reason stays in view, and the closing notice follows.
    const std::string missing = m_app.Path() + "/Missing File.csv";
    m_gui.m_dialogs.m_vAlerts.clear();
    m_gui.m_fileChooser.PickNext(missing);
    m_gui.m_dialogs.AnswerNext(true);
    PressImport();
    EXPECT_NE(Status().find("cannot open " + missing), std::string::npos) << Status();
    EXPECT_EQ(m_gui.m_dialogs.m_vAlerts, (std::vector<std::string>{kThanksImport}));
    EXPECT_EQ(m_pWindow->m_pImport->image(), m_pWindow->m_pImportPicture.get());
    EXPECT_FALSE(m_commands.IsImportRunning());
}

TEST_F(CsvCommandsTest, BulkImportShowsProgressAndStopsOnASecondPress) {
    const int total = 6000;
    std::string bytes = "Name,Seq\n";
    for (int i = 1; i <= total; ++i) bytes += "row" + std::to_string(i) + "," + std::to_string(i) + "\n";
    const std::string path = m_app.Path() + "/Stop Test.csv";
    WriteAll(path, bytes);

    // A failed upload first (a header naming one column twice cannot make a table): its
    // texts must not show up during the next upload.
    const std::string failing = m_app.Path() + "/Dup Cols.csv";
    WriteAll(failing, "a,a\n1,2\n");
    m_gui.m_fileChooser.PickNext(failing);
    m_gui.m_dialogs.AnswerNext(true);
    PressImport();
    const std::string failed = Status();
    EXPECT_NE(failed.find("Duplicate column"), std::string::npos) << failed;
    m_gui.m_dialogs.m_vAlerts.clear();

    bool pressed = false;
    std::size_t requestsBeforeStop = 0;
    m_pWindow->m_pStatus->m_vShown.clear();
    m_pWindow->m_pStatus->m_onText = [&](const std::string& text) {
        if (pressed || text.rfind("Uploading(", 0) != 0) return;
        pressed = true;
        requestsBeforeStop = m_gui.m_fileChooser.m_vRequests.size();
        Fl::add_timeout(0.0, [](void* self) { static_cast<CsvCommandsTest*>(self)->PressImport(); }, this);
        // A further press during the pause after the stop is ignored.
        Fl::add_timeout(0.5, [](void* self) { static_cast<CsvCommandsTest*>(self)->PressImport(); }, this);
    };
    m_gui.m_fileChooser.PickNext(path);
    m_gui.m_dialogs.AnswerNext(true);
    PressImport();

    ASSERT_TRUE(pressed) << "no progress text was shown";
    EXPECT_FALSE(m_commands.IsImportRunning());
    EXPECT_EQ(m_gui.m_fileChooser.m_vRequests.size(), requestsBeforeStop);
    EXPECT_EQ(m_gui.m_dialogs.m_vAlerts, (std::vector<std::string>{kThanksImport}));
    EXPECT_EQ(m_pWindow->m_pImport->image(), m_pWindow->m_pImportPicture.get());
    const std::string prefix = "Uploading(" + std::to_string(total + 1) + ",  ";
    int lastRow = 0;
    m_pWindow->m_pStatus->m_onText = nullptr;
    for (const std::string& text : m_pWindow->m_pStatus->m_vShown) {
        if (text == failed || text == "Export Started!") continue;
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        const int row = std::atoi(text.c_str() + prefix.size());
        EXPECT_GT(row, lastRow) << text;
        lastRow = row;
    }
    EXPECT_GT(lastRow, 0);

    // The rows sent before the stop stay; no more arrive.
    const std::int32_t kept = CountRows("Stop Test");
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, total);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(CountRows("Stop Test"), kept);

    // The next press starts a new import.
    const std::string next = m_app.Path() + "/After Stop.csv";
    WriteAll(next, "Name\nx\ny\n");
    m_gui.m_fileChooser.PickNext(next);
    m_gui.m_dialogs.AnswerNext(true);
    PressImport();
    EXPECT_EQ(WaitForRows("After Stop", 2), 2);
    EXPECT_EQ(m_gui.m_dialogs.m_vAlerts.size(), 2u);
}

TEST_F(CsvCommandsTest, HostileFileNameAndHeaderStayNames) {
    Contact("Ivy", "Bonn", m_nOwner);
    // The file name closes the quoted table name and chains a statement that drops the
    // address book; the header field does the same inside the column list.
    const std::string table = "x`); DROP TABLE quorvendal_addressbook; --";
    const std::string path = m_app.Path() + "/" + table + ".csv";
    WriteAll(path, "Name,y` text); DROP TABLE quorvendal_addressbook; --\nAnn,1\n");
    m_gui.m_fileChooser.PickNext(path);
    m_gui.m_dialogs.AnswerNext(true);
    PressImport();

    EXPECT_EQ(WaitForRows(table, 1), 1) << Status();
    const std::string reply = m_pRecords->ExecuteQuery(
        "SELECT " + CMySQLUtil::QuoteIdentifier("y` text); DROP TABLE quorvendal_addressbook; --") + " FROM " +
            CMySQLUtil::QuoteIdentifier(table),
        0, 0);
    EXPECT_NE(reply.find("\"1\""), std::string::npos) << reply;
    EXPECT_EQ(RecordsOf(m_nOwner).size(), 1u);  // the address book is still there
}

TEST_F(CsvCommandsTest, CommandsWithoutRecordLayerDoNothing) {
    m_pWindow->m_pRecords = nullptr;
    PressExport();
    PressImport();
    EXPECT_TRUE(m_gui.m_fileChooser.m_vRequests.empty());
    EXPECT_TRUE(m_gui.m_dialogs.m_vQuestions.empty());
    EXPECT_TRUE(m_gui.m_dialogs.m_vAlerts.empty());
}

}  // namespace
