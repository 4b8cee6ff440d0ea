// The Export and Import commands against the real gateway: the flows they had before the
// import learned other programs' files (see CsvImportTest.cpp for those).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CsvCommandsFixture.h"

using namespace csvtest;

namespace {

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
    // The records' further values come last, as a column of their own.
    header += ",More details";
    const std::vector<std::string> lines = SplitCrLf(ReadAll(out));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], header);
    EXPECT_NE(lines[1].find("Cleo"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out + ".csv"));
    EXPECT_TRUE(m_gui.m_shell.m_vFolders.empty());
}

TEST_F(CsvCommandsTest, ExportThatWritesNoFileAsksNoClosingQuestion) {
    Contact("Dora", "Metz", m_nOwner);
    struct Row {
        const char* name;
        std::function<void(CSVExportFLTK&)> chooser;
        std::function<void(CScriptedFileChooser&)> file;
        bool expectFileRequest;
        std::string alert;   // the start of the notice; empty: none
        std::string status;  // part of the status text
    };
    const std::string missingDir = m_app.Path() + "/no/such/dir";
    auto all = [](CSVExportFLTK& d) {
        d.AddAllButton()->do_callback();
        d.ExitButton()->do_callback();
    };
    // The file is chosen first (its name picks the format), then the columns.
    const std::vector<Row> rows = {
        {"exit with nothing selected", [](CSVExportFLTK& d) { d.ExitButton()->do_callback(); },
         [&](CScriptedFileChooser& f) { f.PickNext(m_app.Path() + "/unwritten.csv"); }, true, "",
         CCsvCommands::kNoColumns},
        // The user gave up: not a word, and no column chooser.
        {"file chooser cancelled", all, [](CScriptedFileChooser& f) { f.CancelNext(); }, true, "", ""},
        {"file in a folder that does not exist", all,
         [&](CScriptedFileChooser& f) { f.PickNext(missingDir + "/x.csv"); }, true, "The file could not be written: ",
         missingDir},
    };
    for (const Row& row : rows) {
        m_gui.m_dialogs.m_vQuestions.clear();
        m_gui.m_dialogs.m_vAlerts.clear();
        m_gui.m_fileChooser.m_vRequests.clear();
        row.file(m_gui.m_fileChooser);
        CChooserScript script(row.chooser);
        PressExport();
        EXPECT_EQ(m_gui.m_fileChooser.m_vRequests.size(), row.expectFileRequest ? 1u : 0u) << row.name;
        EXPECT_TRUE(m_gui.m_dialogs.m_vQuestions.empty()) << row.name;
        if (row.alert.empty()) {
            EXPECT_TRUE(m_gui.m_dialogs.m_vAlerts.empty()) << row.name << ": " << LastAlert();
        } else {
            EXPECT_EQ(LastAlert().rfind(row.alert, 0), 0u) << row.name << ": " << LastAlert();
        }
        EXPECT_NE(Status().find(row.status), std::string::npos) << row.name << ": " << Status();
    }
    EXPECT_TRUE(m_gui.m_shell.m_vFolders.empty());
    EXPECT_FALSE(std::filesystem::exists(missingDir));
    EXPECT_FALSE(std::filesystem::exists(m_app.Path() + "/unwritten.csv"));
}

TEST_F(CsvCommandsTest, RowImportIntoTheAddressBook) {
    struct Row {
        const char* name;
        bool exists;
        std::string bytes;
        std::vector<std::string> firstNames;
        std::string alert;  // the notice
    };
    // The file names another owner: the rows still belong to the user who imports them.
    const std::string other = std::to_string(m_nOwner + 100000);
    const std::string ownerNote = "The rows belong to the user who imports them, whatever owner the file names.";
    const std::vector<Row> rows = {
        {"plain rows in file order", true,
         "firstName,city,user_id,birthday\r\nEve, Graz ," + other + ",2020-01-02 03:04:05\r\nFay,Linz," + other +
             ",2021-03-04 05:06:07\r\n",
         {"Eve", "Fay"},
         kThanksImport + "\n2 of 2 rows imported.\nColumns skipped: user_id\n" + ownerNote},
        // The mark must not become part of the first column's name.
        {"byte-order mark", true, "\xEF\xBB\xBF" "firstName\nGil\n", {"Eve", "Fay", "Gil"},
         kThanksImport + "\n1 of 1 row imported."},
        {"empty file", true, "", {"Eve", "Fay", "Gil"}, "0 of 0 rows imported: the file holds none."},
        {"file that cannot be read", false, "", {"Eve", "Fay", "Gil"}, "Nothing was imported: cannot open "},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string path = m_app.Path() + "/in" + std::to_string(++n) + ".csv";
        if (row.exists) WriteAll(path, row.bytes);
        m_gui.m_dialogs.m_vAlerts.clear();
        m_gui.m_fileChooser.PickNext(path);
        // A file that cannot be read is not asked about.
        if (row.exists) m_gui.m_dialogs.AnswerNext(false);
        PressImport();
        ASSERT_EQ(m_gui.m_dialogs.m_vAlerts.size(), 1u) << row.name;
        EXPECT_EQ(LastAlert().rfind(row.alert, 0), 0u) << row.name << ": " << LastAlert();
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
    EXPECT_EQ(m_gui.m_dialogs.m_vAlerts,
              (std::vector<std::string>{kThanksImport + "\n3 of 3 rows imported into the table \"Contacts 2024\"."}));
    EXPECT_EQ(WaitForRows("Contacts 2024", 3), 3);
    const std::string reply =
        m_pRecords->ExecuteQuery("SELECT City FROM `Contacts 2024` WHERE Name = 'Bob'", 0, 0);
    EXPECT_NE(reply.find("Nice, south"), std::string::npos) << reply;
    // A short upload ends within the pause; its end says what it did.
    EXPECT_EQ(Status(), "3 of 3 rows imported into the table \"Contacts 2024\".");
}

TEST_F(CsvCommandsTest, FailedBulkImportShowsTheDatabaseReason) {
    std::filesystem::create_directories(m_app.Path() + "/first");
    std::filesystem::create_directories(m_app.Path() + "/second");
    // The table that exists already is given up on in its question.
    CWindowScript<CCsvTableExistsFLTK> giveUp([](CCsvTableExistsFLTK& d) { d.CancelButton()->do_callback(); });
    struct Row {
        const char* name;
        std::string path;
        std::string bytes;
        std::string status;  // part of the status text
        std::string alert;   // part of the notice; empty: none
        std::int32_t rows;   // in the table afterwards
    };
    const std::string tooLong(70, 'k');  // the table's CLSID column holds 64 characters
    const std::vector<Row> rows = {
        {"first upload", m_app.Path() + "/first/Reason Test.csv", "Name,City\nAnn,Lyon\nBob,Metz\n",
         "2 of 2 rows imported", "2 of 2 rows imported", 2},
        // The same name again: said as such, nothing is sent; the rows of the first upload stay alone.
        {"table exists", m_app.Path() + "/second/Reason Test.csv", "Name,City\nDan,Caen\n",
         "the table \"Reason Test\" already exists", "", 2},
        // Strict mode refuses the second row; the first stays, the third is not sent.
        {"row refused", m_app.Path() + "/Strict Test.csv", "CLSID,Name\na,Ann\n" + tooLong + ",Bob\nc,Cid\n",
         "1 of 3 rows imported", "broken off at line 3: Statement rejected by the database: Data too long", 1},
    };
    for (const Row& row : rows) {
        WriteAll(row.path, row.bytes);
        m_gui.m_dialogs.m_vAlerts.clear();
        m_gui.m_fileChooser.PickNext(row.path);
        m_gui.m_dialogs.AnswerNext(true);
        PressImport();
        EXPECT_NE(Status().find(row.status), std::string::npos) << row.name << ": " << Status();
        if (row.alert.empty()) {
            EXPECT_TRUE(m_gui.m_dialogs.m_vAlerts.empty()) << row.name << ": " << LastAlert();
        } else {
            EXPECT_NE(LastAlertRead().find(row.alert), std::string::npos) << row.name << ": " << LastAlert();
        }
        EXPECT_FALSE(m_commands.IsImportRunning()) << row.name;
        EXPECT_EQ(CountRows(CCsvCommands::TableNameFromPath(row.path)), row.rows) << row.name;
    }
    EXPECT_EQ(giveUp.m_nRuns, 1);
    EXPECT_NE(LastAlert().find("The table \"Strict Test\" holds only those 1 row."), std::string::npos) << LastAlert();

    // A file that cannot be read: its reason stays in view and is the notice.
    const std::string missing = m_app.Path() + "/Missing File.csv";
    m_gui.m_dialogs.m_vAlerts.clear();
    m_gui.m_fileChooser.PickNext(missing);
    PressImport();
    EXPECT_NE(Status().find("cannot open " + missing), std::string::npos) << Status();
    ASSERT_EQ(m_gui.m_dialogs.m_vAlerts.size(), 1u);
    EXPECT_EQ(LastAlert().rfind("Nothing was imported: cannot open " + missing, 0), 0u) << LastAlert();
    EXPECT_EQ(m_pWindow->m_pImport->image(), m_pWindow->m_pImportPicture.get());
    EXPECT_FALSE(m_commands.IsImportRunning());
}

// The database's error pages hold CR LF; neither the status field nor a notice shows them as
// line breaks, and the notice's lines stay within the window.
TEST_F(CsvCommandsTest, DatabaseErrorsReachTheStatusFieldAndTheNoticeOnOneLine) {
    const std::string tooLong(300, 'x');
    struct Row {
        const char* name;
        bool bulk;                                  // into a table of its own
        std::string bytes;
        std::function<std::string()> rawError;      // the error as the server gives it
    };
    const std::vector<Row> rows = {
        {"a bulk import whose header names a column twice", true, "a,a\n1,2\n",
         [&] {
             std::string error;
             EXPECT_FALSE(m_pRecords->CreateTable({{"a", "a"}, {"a", "a"}}, &error, "Dup Probe"));
             return error;
         }},
        {"a row whose first name is too long", false, "firstName\nAnn\n" + tooLong + "\n",
         [&] {
             AddressRecord r;
             r.CLSID = CPlatformGuid::NewGuidText();
             r.user_id = m_nOwner;
             r.firstName = tooLong;
             std::string error;
             EXPECT_FALSE(m_pRecords->InsertRecord(r, &error));
             return error;
         }},
    };
    for (const Row& row : rows) {
        const std::string raw = row.rawError();
        ASSERT_NE(raw.find("\r\n"), std::string::npos) << row.name << ": the server's text has no CR LF: " << raw;
        const std::string path = m_app.Path() + "/Error Text.csv";
        WriteAll(path, row.bytes);
        m_gui.m_dialogs.m_vAlerts.clear();
        m_pWindow->m_pStatus->m_vShown.clear();
        m_gui.m_fileChooser.PickNext(path);
        m_gui.m_dialogs.AnswerNext(row.bulk);
        PressImport();

        for (const std::string& shown : m_pWindow->m_pStatus->m_vShown)
            EXPECT_EQ(shown.find_first_of("\r\n"), std::string::npos) << row.name << ": " << shown;
        ASSERT_EQ(m_gui.m_dialogs.m_vAlerts.size(), 1u) << row.name;
        const std::string notice = LastAlert();
        EXPECT_EQ(notice.find('\r'), std::string::npos) << row.name << ": " << notice;
        std::istringstream lines(notice);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), CFailureText::kLineLength) << row.name << ": " << line;
        // The error itself reads on, its own line breaks gone.
        EXPECT_NE(LastAlertRead().find(CFailureText::OneLine(raw)), std::string::npos) << row.name << ": " << notice;
        if (row.bulk) {
            EXPECT_EQ(Status(), "Nothing was imported: " + CFailureText::OneLine(raw)) << row.name;
        }
    }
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
    EXPECT_EQ(failed.rfind("Nothing was imported: ", 0), 0u) << failed;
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
    EXPECT_EQ(m_pWindow->m_pImport->image(), m_pWindow->m_pImportPicture.get());
    const std::string prefix = "Uploading(" + std::to_string(total + 1) + ",  ";
    int lastRow = 0;
    m_pWindow->m_pStatus->m_onText = nullptr;
    for (const std::string& text : m_pWindow->m_pStatus->m_vShown) {
        if (text == failed || text == "Export Started!" || text.rfind("Import stopped: ", 0) == 0) continue;
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        const int row = std::atoi(text.c_str() + prefix.size());
        EXPECT_GT(row, lastRow) << text;
        lastRow = row;
    }
    EXPECT_GT(lastRow, 0);

    // The rows sent before the stop stay; no more arrive; the notice names exactly them.
    const std::int32_t kept = CountRows("Stop Test");
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, total);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(CountRows("Stop Test"), kept);
    const std::string counts = std::to_string(kept) + " of " + std::to_string(total) + " rows imported into the table \"Stop Test\".";
    EXPECT_EQ(Status(), "Import stopped: " + counts);
    EXPECT_EQ(m_gui.m_dialogs.m_vAlerts,
              (std::vector<std::string>{kThanksImport + "\nImport stopped: " + counts +
                                        "\nThe rest of the file was not sent.\nThe table \"Stop Test\" holds only those " +
                                        std::to_string(kept) + " rows."}));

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
