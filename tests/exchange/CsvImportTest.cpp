// What the import brings in and what it tells, against the real gateway: the program's own
// export (labels of the language in use) back into the address book, the CSV files of other
// address books, refused rows, cancelled choosers, tables that exist already, the choice of
// delimiter, the exit during a bulk import, and where the choosers start.
#include <gtest/gtest.h>

#include <FL/Fl_Browser.H>
#include <FL/Fl_Choice.H>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../../exchange/CCsvTableExistsFLTK.h"
#include "../../records/CContactCsvImport.h"
#include "../../records/CContactCsvMapping.h"
#include "CRecordDetailPrint.h"
#include "CsvCommandsFixture.h"

using namespace csvtest;

namespace {

// The 22 text columns a record holds besides its key.
std::vector<std::string> ValueColumns() {
    std::vector<std::string> columns;
    for (const std::string& name : AddressRecord::ColumnNames()) {
        if (name != "CLSID" && name != "server_cfg_file" && AddressRecord().TextField(name) != nullptr)
            columns.push_back(name);
    }
    return columns;
}

// The records by first name.
std::map<std::string, AddressRecord> ByFirstName(const RecordMap& records) {
    std::map<std::string, AddressRecord> out;
    for (const auto& entry : records) out[entry.second.firstName] = entry.second;
    return out;
}

class CsvImportTest : public CsvCommandsTest {
protected:
    // Imports `path` into the address book of `owner` (the file chooser and the "No" to the
    // table question scripted).
    void ImportIntoBook(const std::string& path, std::uint32_t owner) {
        m_pWindow->m_nUserId = owner;
        m_gui.m_fileChooser.PickNext(path);
        m_gui.m_dialogs.AnswerNext(false);
        PressImport();
    }
    // Exports every column of the user's records to `path`.
    void ExportAll(const std::string& path) {
        m_gui.m_fileChooser.PickNext(path);
        m_gui.m_dialogs.AnswerNext(false);  // do not open the folder
        CChooserScript script([](CSVExportFLTK& d) {
            d.AddAllButton()->do_callback();
            d.ExitButton()->do_callback();
        });
        PressExport();
        ASSERT_TRUE(script.m_bRan);
    }
    // The names in the first page of the user's list, as the main window asks for it.
    std::vector<std::string> ListedNames(std::uint32_t owner) {
        ColumnMap columns{{0, "firstName"}};
        PageRows rows;
        const std::string ownerColumn = "user_id";
        m_pRecords->QueryRecordPage(0, 50, &columns, &rows, 1, &ownerColumn, std::to_string(owner), "None", "", "",
                                    "None", "None");
        std::vector<std::string> names;
        for (const auto& row : rows) names.push_back(row.second.empty() ? std::string() : row.second[0]);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(CsvImportTest, ExportThenImportGivesBackTheSameRecords) {
    // The export's header holds the labels of the language in use (Russian here).
    WriteIniValue(m_app.ConfigPath(), "LANG_TEXT", "quorvendal_addressbook", "rus");
    std::filesystem::create_directories(m_app.Path() + "/quorvendal_addressbook/rus");
    std::filesystem::copy_file(
        std::string(CVX_SOURCE_DIR) + "/resources/data/quorvendal_addressbook/rus/quorvendal_addressbook.ini",
        m_app.Path() + "/quorvendal_addressbook/rus/quorvendal_addressbook.ini");

    AddressRecord a = Contact("Zo\xC3\xAB, \"Z\"", "Krak\xC3\xB3w", m_nOwner);
    a.lastName = "\xE6\x9D\x8E";  // CJK
    a.Notes = "line one\r\nline two, \"quoted\"; semi\\colon";
    a.comp_country = "\xD0\xA0\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F";
    a.user_image = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00,\"\n", 14);
    std::string message;
    ASSERT_TRUE(m_pRecords->UpdateRecordString(a, &message)) << message;
    AddressRecord b = Contact("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "Lyon; Nord", m_nOwner);
    b.company = "O'Hara & Sons, Ltd";
    ASSERT_TRUE(m_pRecords->UpdateRecordString(b, &message)) << message;
    Contact("Plain", "", m_nOwner);
    const std::map<std::string, AddressRecord> originals = ByFirstName(RecordsOf(m_nOwner));
    ASSERT_EQ(originals.size(), 3u);

    const std::string file = m_app.Path() + "/backup.csv";
    ExportAll(file);
    ASSERT_NE(ReadAll(file).find("\xD0\x98\xD0\xBC\xD1\x8F"), std::string::npos) << "the Russian label of firstName";

    struct Scenario {
        const char* name;
        std::uint32_t owner;
        bool deleteFirst;        // the user's records are deleted before the import
        std::size_t imported;
        bool sameKeys;           // the records keep the file's CLSIDs
        std::string alertPart;
    };
    const std::uint32_t other = m_nOwner + 50000;
    const std::vector<Scenario> scenarios = {
        {"into the same book while the records are there", m_nOwner, false, 0, true,
         "0 of 3 rows imported: 0 new, 0 updated, 3 skipped as already in the book."},
        {"into another user's book: copies of their own", other, false, 3, false, "3 of 3 rows imported."},
        {"restored after the records were deleted", m_nOwner, true, 3, true, "3 of 3 rows imported."},
    };
    for (const Scenario& s : scenarios) {
        if (s.deleteFirst) {
            for (const auto& r : RecordsOf(s.owner)) m_pRecords->DeleteRecord(r.second.CLSID);
        }
        m_gui.m_dialogs.m_vAlerts.clear();
        const int changedBefore = m_pWindow->m_nRecordsChanged;
        // The rows the book holds already are asked about: skipped, the default.
        if (s.imported == 0) m_gui.m_dialogs.ChooseNext(0);
        ImportIntoBook(file, s.owner);
        EXPECT_NE(LastAlertRead().find(s.alertPart), std::string::npos) << s.name << ": " << LastAlert();
        // The window is asked to show the new records, and only when there are some.
        EXPECT_EQ(m_pWindow->m_nRecordsChanged - changedBefore, s.imported > 0 ? 1 : 0) << s.name;
        if (s.imported > 0) {
            EXPECT_NE(LastAlertRead().find("Columns skipped: "), std::string::npos) << s.name << ": " << LastAlert();
        }

        const std::map<std::string, AddressRecord> back = ByFirstName(RecordsOf(s.owner));
        ASSERT_EQ(back.size(), 3u) << s.name;
        for (const auto& entry : originals) {
            const auto found = back.find(entry.first);
            ASSERT_NE(found, back.end()) << s.name << ": " << entry.first;
            const AddressRecord& got = found->second;
            for (const std::string& column : ValueColumns())
                EXPECT_EQ(*got.TextField(column), *entry.second.TextField(column)) << s.name << ": " << column;
            EXPECT_EQ(got.user_image, entry.second.user_image) << s.name;
            EXPECT_EQ(got.user_id, s.owner) << s.name;
            EXPECT_EQ(got.CLSID == entry.second.CLSID, s.sameKeys) << s.name;
        }
        EXPECT_EQ(ListedNames(s.owner).size(), 3u) << s.name << ": shown in the list";
    }
    // The other user's copies left the first user's records alone.
    EXPECT_EQ(RecordsOf(m_nOwner).size(), 3u);
}

TEST_F(CsvImportTest, GoogleAndOutlookFilesFillTheRightColumns) {
    const std::string google =
        "\xEF\xBB\xBFName,Given Name,Additional Name,Family Name,Nickname,Birthday,Notes,Group Membership,"
        "E-mail 1 - Type,E-mail 1 - Value,E-mail 2 - Type,E-mail 2 - Value,Phone 1 - Type,Phone 1 - Value,"
        "Phone 2 - Type,Phone 2 - Value,Address 1 - Type,Address 1 - Formatted,Address 1 - Street,"
        "Address 1 - City,Address 1 - Postal Code,Address 1 - Country,Organization 1 - Type,"
        "Organization 1 - Name,Organization 1 - Title,Website 1 - Type,Website 1 - Value\r\n"
        "Ann Lee,Ann,,Lee,Annie,1980-04-15,\"Met at the fair.\r\nLikes \"\"tea\"\", not coffee.\",* myContacts,"
        "* Home,ann@example.org,Work,ann@work.example,Mobile,+49 170 1234567,Work,+49 30 555,Home,"
        "\"Elm 2\r\n53111 Bonn\",Elm 2,Bonn,53111,Germany,,Acme GmbH,Engineer,Profile,https://ann.example\r\n"
        "\xE6\xB3\xA2 \xE9\xA9\xAC,\xE6\xB3\xA2,,\xE9\xA9\xAC,,--04-15,,* myContacts,* Work,bo@acme.example,,,"
        "* Mobile,+86 10 1 ::: +86 10 2,,,,,,,,,,Acme,CEO,,\r\n";
    const std::string outlook =
        "\"First Name\",\"Middle Name\",\"Last Name\",\"Title\",\"Company\",\"Department\",\"Job Title\","
        "\"Business Street\",\"Business City\",\"Business Postal Code\",\"Business Country/Region\","
        "\"Home Street\",\"Home City\",\"Home Postal Code\",\"Home Country/Region\",\"Business Phone\","
        "\"Home Phone\",\"Mobile Phone\",\"Birthday\",\"E-mail Address\",\"Notes\",\"Web Page\"\r\n"
        "\"Carl\",\"\",\"Nystr\xC3\xB6m\",\"\",\"Nordic AB\",\"\",\"Sales\",\"Storgatan 1\",\"Malm\xC3\xB6\","
        "\"211 34\",\"Sweden\",\"Lillgatan 2\",\"Lund\",\"222 22\",\"Sweden\",\"+46 40 123\",\"+46 46 999\","
        "\"+46 70 111\",\"4/15/1980\",\"carl@nordic.example\",\"Prefers calls.\r\nBefore 10 am.\","
        "\"www.nordic.example\"\r\n"
        "\"Dana\",\"\",\"O'Neil\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
        "\"+1 555 0100\",\"\",\"1/2/1980\",\"dana@example.org\",\"\",\"\"\r\n";
    struct Row {
        const char* name;
        std::string bytes;
        std::map<std::string, ColumnValueList> records;  // first name -> the columns with values
        std::vector<std::string> alertParts;
        std::map<std::string, CRecordDetails> details;   // first name -> its More details
    };
    const std::string oneBirthdayLeftEmpty = "1 birthday was left empty";
    const std::vector<Row> rows = {
        {"Google Contacts",
         google,
         {{"Ann",
           {{"lastName", "Lee"},
            {"street", "Elm 2"},
            {"postalCode", "53111"},
            {"city", "Bonn"},
            {"birthday", "1980-04-15 00:00:00"},
            {"mobile", "+49 170 1234567"},
            {"email", "ann@example.org"},
            {"company", "Acme GmbH"},
            {"comp_job_title", "Engineer"},
            {"comp_phone", "+49 30 555"},
            {"comp_Email", "ann@work.example"},
            {"comp_Web", "https://ann.example"},
            {"Notes", "Met at the fair.\r\nLikes \"tea\", not coffee."}}},
          {"\xE6\xB3\xA2",
           {{"lastName", "\xE9\xA9\xAC"},
            {"mobile", "+86 10 1"},
            {"company", "Acme"},
            {"comp_job_title", "CEO"},
            {"comp_Email", "bo@acme.example"}}}},
         {"2 of 2 rows imported.", "Kept in More details: ", "Address 1 - Country (1)", "Nickname (1)",
          "Birthday (1)", "Phone 1 - Value (1)"},
         // The home country has no column; the second number Google joins to the first is one
         // of its own; a birthday without a year is kept as such.
         {{"Ann", {CRecordDetail::ColumnsPart("ADR", "home", {"", "", "", "", "", "", "Germany"}),
                   {"NICKNAME", "", "Annie"}}},
          {"\xE6\xB3\xA2", {{"TEL", "TYPE=cell", "+86 10 2"}, {"BDAY", "", "--0415"}}}}},
        {"Outlook",
         outlook,
         {{"Carl",
           {{"lastName", "Nystr\xC3\xB6m"},
            {"street", "Lillgatan 2"},
            {"postalCode", "222 22"},
            {"city", "Lund"},
            {"birthday", "1980-04-15 00:00:00"},
            {"mobile", "+46 70 111"},
            {"email", "carl@nordic.example"},
            {"company", "Nordic AB"},
            {"comp_job_title", "Sales"},
            {"comp_street", "Storgatan 1"},
            {"comp_city", "Malm\xC3\xB6"},
            {"comp_postalcode", "211 34"},
            {"comp_country", "Sweden"},
            {"comp_phone", "+46 40 123"},
            {"comp_Web", "www.nordic.example"},
            {"Notes", "Prefers calls.\r\nBefore 10 am."}}},
          {"Dana", {{"lastName", "O'Neil"}, {"email", "dana@example.org"}}}},
         {"2 of 2 rows imported.", oneBirthdayLeftEmpty, "Kept in More details: Home Country/Region (1), Home Phone (2)"},
         // A home phone is never stored as a mobile or a company number.
         {{"Carl", {CRecordDetail::ColumnsPart("ADR", "home", {"", "", "", "", "", "", "Sweden"}),
                    {"TEL", "TYPE=home", "+46 46 999"}}},
          {"Dana", {{"TEL", "TYPE=home", "+1 555 0100"}}}}},
    };
    std::uint32_t owner = m_nOwner + 60000;
    for (const Row& row : rows) {
        const std::string path = m_app.Path() + "/" + row.name + ".csv";
        WriteAll(path, row.bytes);
        m_gui.m_dialogs.m_vAlerts.clear();
        ImportIntoBook(path, ++owner);
        for (const std::string& part : row.alertParts)
            EXPECT_NE(LastAlertRead().find(part), std::string::npos) << row.name << ": " << LastAlert();
        EXPECT_EQ(LastAlert().find("refused"), std::string::npos) << row.name << ": " << LastAlert();

        const std::map<std::string, AddressRecord> got = ByFirstName(RecordsOf(owner));
        ASSERT_EQ(got.size(), row.records.size()) << row.name;
        for (const auto& expected : row.records) {
            const auto found = got.find(expected.first);
            ASSERT_NE(found, got.end()) << row.name << ": " << expected.first;
            for (const std::string& column : ValueColumns()) {
                if (column == "firstName" || column == "user_id") continue;
                std::string want;  // a birthday left empty is NULL, read as no text
                for (const auto& value : expected.second) {
                    if (value.first == column) want = value.second;
                }
                EXPECT_EQ(*found->second.TextField(column), want) << row.name << ": " << expected.first << "." << column;
            }
            CRecordDetails details;
            ASSERT_TRUE(m_pRecords->FindDetails(owner, found->second.CLSID, details));
            const auto wanted = row.details.find(expected.first);
            EXPECT_EQ(details, wanted == row.details.end() ? CRecordDetails() : wanted->second)
                << row.name << ": " << expected.first;
        }
    }
}

TEST_F(CsvImportTest, OneBadRowIsRefusedWithItsLineAndTheRestGoIn) {
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<std::string> names;  // first names imported
        std::string refused;             // the line of the alert about the refusal
    };
    const std::vector<Row> rows = {
        {"the database refuses a first name that is too long",
         "First name,City\r\nAnn,Lyon\r\n" + std::string(300, 'x') + ",Metz\r\nCid,Nice\r\n",
         {"Ann", "Cid"},
         "- \"" + std::string(60, 'x') + "...\" (line 3): Statement rejected by the database: Data too long for column "
         "'firstName' at row 1"},
        {"a quote that is never closed takes no other row with it",
         "firstName,Notes\nAnn,\"never closed\nBob,fine\nCid,\"ok\" then\n",
         {"Bob", "Cid"},
         "- line 2: a quote in this row is never closed"},
    };
    std::uint32_t owner = m_nOwner + 70000;
    for (const Row& row : rows) {
        const std::string path = m_app.Path() + "/bad.csv";
        WriteAll(path, row.bytes);
        m_gui.m_dialogs.m_vAlerts.clear();
        ImportIntoBook(path, ++owner);
        // The refused row by its line and name (a long name cut), the reason on one line; the
        // box breaks the lines that would not fit the window.
        EXPECT_EQ(LastAlert(), CFailureText::ForNotice(kThanksImport + "\n2 of 3 rows imported, 1 refused.\n1 row refused:\n" +
                                                       row.refused))
            << row.name;
        EXPECT_EQ(Status(), "2 of 3 rows imported, 1 refused.") << row.name;
        std::vector<std::string> names;
        for (const auto& entry : ByFirstName(RecordsOf(owner))) names.push_back(entry.first);
        EXPECT_EQ(names, row.names) << row.name;
    }
    EXPECT_EQ(ByFirstName(RecordsOf(owner))["Cid"].Notes, "ok then");
}

TEST_F(CsvImportTest, CancelledChoosersSayNothing) {
    Contact("Eve", "Graz", m_nOwner);
    const std::string path = m_app.Path() + "/some.csv";
    WriteAll(path, "firstName\nIvo\n");
    CWindowScript<CCsvImportFLTK> cancelDialog([](CCsvImportFLTK& d) { d.CancelButton()->do_callback(); });
    struct Row {
        const char* name;
        std::function<void()> press;
    };
    const std::vector<Row> rows = {
        {"import file chooser", [&] {
             m_gui.m_fileChooser.CancelNext();
             PressImport();
         }},
        {"import dialog", [&] {
             m_pImportDialog.reset();  // this one is cancelled, not confirmed
             m_gui.m_fileChooser.PickNext(path);
             PressImport();
         }},
        {"export file chooser", [&] {
             m_gui.m_fileChooser.CancelNext();
             CChooserScript script([](CSVExportFLTK& d) {
                 d.AddAllButton()->do_callback();
                 d.ExitButton()->do_callback();
             });
             PressExport();
         }},
    };
    for (const Row& row : rows) {
        row.press();
        EXPECT_TRUE(m_gui.m_dialogs.m_vAlerts.empty()) << row.name << ": " << LastAlert();
        EXPECT_TRUE(m_gui.m_dialogs.m_vQuestions.empty()) << row.name;
    }
    EXPECT_EQ(cancelDialog.m_nRuns, 1);
    EXPECT_EQ(RecordsOf(m_nOwner).size(), 1u);
    EXPECT_EQ(m_pWindow->m_pImport->image(), m_pWindow->m_pImportPicture.get());
}

TEST_F(CsvImportTest, ExistingTableCanBeAddedToOrImportedUnderAnotherName) {
    const std::string path = m_app.Path() + "/Twice Table.csv";
    WriteAll(path, "Name,City\nAnn,Lyon\nBob,Metz\n");
    auto bulk = [&] {
        m_gui.m_dialogs.m_vAlerts.clear();
        m_gui.m_fileChooser.PickNext(path);
        m_gui.m_dialogs.AnswerNext(true);
        PressImport();
    };
    bulk();
    ASSERT_EQ(CountRows("Twice Table"), 2);

    struct Row {
        const char* name;
        std::function<void(CCsvTableExistsFLTK&)> answer;
        std::string table;  // where the rows went
        std::int32_t rows;  // that table holds afterwards
    };
    const std::vector<Row> rows = {
        {"add to the table", [](CCsvTableExistsFLTK& d) { d.AddButton()->do_callback(); }, "Twice Table", 4},
        {"the name offered", [](CCsvTableExistsFLTK& d) { d.CreateButton()->do_callback(); }, "Twice Table 2", 2},
        {"a name typed",
         [](CCsvTableExistsFLTK& d) {
             d.NameInput()->value("Third Try");
             d.CreateButton()->do_callback();
         },
         "Third Try", 2},
    };
    for (const Row& row : rows) {
        std::string asked;
        CWindowScript<CCsvTableExistsFLTK> script([&](CCsvTableExistsFLTK& d) {
            asked = d.NameInput()->value();
            row.answer(d);
        });
        bulk();
        EXPECT_EQ(script.m_nRuns, 1) << row.name;
        EXPECT_EQ(asked, "Twice Table 2") << row.name;
        EXPECT_EQ(CountRows(row.table), row.rows) << row.name;
        EXPECT_EQ(LastAlert(), kThanksImport + "\n2 of 2 rows imported into the table \"" + row.table + "\".")
            << row.name;
    }
    // A new name that is taken too is asked about again.
    int asked = 0;
    CWindowScript<CCsvTableExistsFLTK> again([&](CCsvTableExistsFLTK& d) {
        if (++asked == 1) {
            d.NameInput()->value("Third Try");
            d.CreateButton()->do_callback();
        } else {
            d.CancelButton()->do_callback();
        }
    });
    bulk();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(m_gui.m_dialogs.m_vAlerts.empty());
    EXPECT_EQ(Status(), "Nothing imported: the table \"Third Try\" already exists.");
    EXPECT_EQ(CountRows("Third Try"), 2);
}

TEST_F(CsvImportTest, DelimiterIsGuessedAndCanBeChosen) {
    // A semicolon file while the setting is a comma: the dialog offers the semicolon and
    // shows the columns it splits; the comma would give one column.
    const std::string path = m_app.Path() + "/semi.csv";
    WriteAll(path, "firstName;city\nJan;Gent\n");
    std::vector<std::string> semicolonLines;
    std::vector<std::string> commaLines;
    std::string offered;
    m_pImportDialog = std::make_unique<CWindowScript<CCsvImportFLTK>>([&](CCsvImportFLTK& d) {
        offered = d.Delimiter();
        for (int i = 1; i <= d.ColumnList()->size(); ++i) semicolonLines.push_back(d.ColumnList()->text(i));
        d.DelimiterChoice()->value(0);  // Comma
        d.DelimiterChoice()->do_callback();
        for (int i = 1; i <= d.ColumnList()->size(); ++i) commaLines.push_back(d.ColumnList()->text(i));
        d.DelimiterChoice()->value(1);  // back to Semicolon
        d.DelimiterChoice()->do_callback();
        d.ImportButton()->do_callback();
    });
    ImportIntoBook(path, m_nOwner);
    EXPECT_EQ(offered, ";");
    EXPECT_EQ(semicolonLines, (std::vector<std::string>{"firstName  =  Jan", "city  =  Gent"}));
    EXPECT_EQ(commaLines, (std::vector<std::string>{"firstName;city  =  Jan;Gent"}));
    const auto records = ByFirstName(RecordsOf(m_nOwner));
    ASSERT_EQ(records.count("Jan"), 1u) << LastAlert();
    EXPECT_EQ(records.at("Jan").city, "Gent");
    EXPECT_EQ(ReadIniValue(m_app.ConfigPath(), "IMPORT", "CSV_DELIMITER"), ",") << "the setting stays";

    // The export writes with the delimiter chosen in the column chooser.
    const std::string out = m_app.Path() + "/tabs.csv";
    m_gui.m_fileChooser.PickNext(out);
    m_gui.m_dialogs.AnswerNext(false);
    CChooserScript script([](CSVExportFLTK& d) {
        PickLine(d, "firstName");
        PickLine(d, "city");
        d.DelimiterChoice()->value(2);  // Tab
        d.ExitButton()->do_callback();
    });
    PressExport();
    EXPECT_EQ(SplitCrLf(ReadAll(out)), (std::vector<std::string>{"firstName\tcity", "Jan\tGent"}));
    EXPECT_EQ(ReadIniValue(m_app.ConfigPath(), "EXPORT", "CSV_DELIMITER"), ",");

    // A file longer than the dialog's look at its start: guessed and previewed from its
    // head, imported whole.
    const std::string longPath = m_app.Path() + "/long.csv";
    std::string longText = "firstName;Notes\n";
    for (int i = 0; i < 400; ++i) longText += "Long" + std::to_string(i) + ";" + std::string(200, 'n') + "\n";
    ASSERT_GT(longText.size(), CCsvImportFLTK::kHeadBytes);
    WriteAll(longPath, longText);
    const std::uint32_t longOwner = m_nOwner + 500000;
    offered.clear();
    semicolonLines.clear();
    m_pImportDialog = std::make_unique<CWindowScript<CCsvImportFLTK>>([&](CCsvImportFLTK& d) {
        offered = d.Delimiter();
        for (int i = 1; i <= d.ColumnList()->size(); ++i) semicolonLines.push_back(d.ColumnList()->text(i));
        d.ImportButton()->do_callback();
    });
    ImportIntoBook(longPath, longOwner);
    EXPECT_EQ(offered, ";");
    ASSERT_EQ(semicolonLines.size(), 2u);
    EXPECT_EQ(semicolonLines[0], "firstName  =  Long0");
    const auto longRecords = ByFirstName(RecordsOf(longOwner));
    EXPECT_EQ(longRecords.size(), 400u) << LastAlert();
    EXPECT_EQ(longRecords.count("Long399"), 1u);
}

TEST_F(CsvImportTest, ExitDuringABulkImportAsksAndStopsAfterTheRowInFlight) {
    std::string bytes = "Name\n";
    for (int i = 1; i <= 6000; ++i) bytes += "row" + std::to_string(i) + "\n";
    const std::string path = m_app.Path() + "/Exit Test.csv";
    WriteAll(path, bytes);

    // The main window's Exit, pressed while the upload's progress shows: first answered
    // "No" (the import goes on, the window stays), then "Yes".
    struct CTimer {
        std::function<void()> m_fn;
        static void Run(void* data) { static_cast<CTimer*>(data)->m_fn(); }
    };
    int presses = 0;
    bool keptRunning = false;
    bool stopped = false;
    std::int32_t rowsAtStop = -1;
    CTimer exit;
    exit.m_fn = [&] {
        if (++presses == 1) {
            m_gui.m_dialogs.AnswerNext(false);
            keptRunning = !m_commands.StopImportForExit() && m_commands.IsImportRunning();
            Fl::add_timeout(0.2, CTimer::Run, &exit);
            return;
        }
        m_gui.m_dialogs.AnswerNext(true);
        stopped = m_commands.StopImportForExit();
        // The worker has ended: the table holds its last rows already.
        rowsAtStop = CountRows("Exit Test");
        // The main window then hides itself.
        m_pWindow->hide();
    };
    m_pWindow->m_pStatus->m_onText = [&](const std::string& text) {
        if (text.rfind("Uploading(", 0) == 0 && presses == 0 && !Fl::has_timeout(CTimer::Run, &exit))
            Fl::add_timeout(0.0, CTimer::Run, &exit);
    };
    m_gui.m_fileChooser.PickNext(path);
    m_gui.m_dialogs.AnswerNext(true);
    PressImport();
    m_pWindow->m_pStatus->m_onText = nullptr;

    Fl::remove_timeout(CTimer::Run, &exit);
    EXPECT_TRUE(keptRunning);
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(m_commands.IsImportRunning());
    EXPECT_GT(rowsAtStop, 0);
    EXPECT_LT(rowsAtStop, 6000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(CountRows("Exit Test"), rowsAtStop) << "nothing is sent after the stop";
    EXPECT_EQ(std::count(m_gui.m_dialogs.m_vDefaultNoQuestions.begin(), m_gui.m_dialogs.m_vDefaultNoQuestions.end(),
                         std::string(CCsvCommands::kStopQuestion)),
              2);
    // No notice pops up once the window has gone; the status field has the count.
    EXPECT_TRUE(m_gui.m_dialogs.m_vAlerts.empty()) << LastAlert();
    EXPECT_EQ(Status(), "Import stopped: " + std::to_string(rowsAtStop) +
                            " of 6000 rows imported into the table \"Exit Test\".");
    // Without an import running, exit needs no answer.
    EXPECT_TRUE(m_commands.StopImportForExit());
}

TEST_F(CsvImportTest, ColumnChooserUsesTheWindowsLanguageFile) {
    // The window fell back to its own language file while LANG_TEXT names another language
    // whose labels differ.
    WriteIniValue(m_app.ConfigPath(), "LANG_TEXT", "quorvendal_addressbook", "deu");
    std::filesystem::create_directories(m_app.Path() + "/quorvendal_addressbook/deu");
    WriteIniValue(CSVExportFLTK::LanguageFilePath(), "DB_TEXT", "firstName", "Vorname");
    m_pWindow->m_strLanguageFile = m_app.Path() + "/window.ini";
    WriteIniValue(m_pWindow->m_strLanguageFile, "DB_TEXT", "firstName", "Given");
    Contact("Lea", "Wien", m_nOwner);

    const std::string out = m_app.Path() + "/given.csv";
    m_gui.m_fileChooser.PickNext(out);
    m_gui.m_dialogs.AnswerNext(false);
    CChooserScript script([](CSVExportFLTK& d) {
        PickLine(d, "Given");
        d.ExitButton()->do_callback();
    });
    PressExport();
    EXPECT_EQ(SplitCrLf(ReadAll(out)), (std::vector<std::string>{"Given", "Lea"}));
}

TEST_F(CsvImportTest, ChoosersStartAtHomeThenInTheLastFolder) {
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    const std::string home = m_app.Path() + "/home";
    std::filesystem::create_directories(home + "/exports");
    setenv("HOME", home.c_str(), 1);
    Contact("Max", "Graz", m_nOwner);

    m_gui.m_shell.m_strFailWith = "no program to open folders is installed";
    m_gui.m_fileChooser.PickNext(home + "/exports/mine.csv");
    m_gui.m_dialogs.AnswerNext(true);  // open the folder: it fails, and says so
    CChooserScript script([](CSVExportFLTK& d) {
        d.AddAllButton()->do_callback();
        d.ExitButton()->do_callback();
    });
    PressExport();
    EXPECT_EQ(LastAlert(), "The folder could not be opened: no program to open folders is installed");

    m_gui.m_fileChooser.CancelNext();
    PressImport();
    ASSERT_EQ(m_gui.m_fileChooser.m_vRequests.size(), 2u);
    EXPECT_EQ(m_gui.m_fileChooser.m_vRequests[0].presetFile, home + "/contacts.csv");
    EXPECT_EQ(m_gui.m_fileChooser.m_vRequests[1].presetFile, home + "/exports/");
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

}  // namespace

// Files as other programs save them: Outlook in Windows-1252, Excel's "Unicode text" in
// UTF-16; a sheet of the user's own with one Name column, a company row without a person,
// and rows with no value for the address book.
TEST_F(CsvImportTest, FilesInTheirEncodingsAndRowsWithoutAPerson) {
    auto utf16le = [](const std::string& utf8Ascii) {
        std::string out = "\xFF\xFE";
        for (char c : utf8Ascii) out += std::string{c, '\0'};
        return out;
    };
    struct Row {
        const char* name;
        std::string bytes;
        std::string summary;
        std::map<std::string, ColumnValueList> records;  // first name -> some columns
    };
    const std::vector<Row> rows = {
        {"Outlook in Windows-1252",
         "First Name,Last Name,Company,Home City,E-mail Address\r\nJ\xFCrgen,M\xFCller,M\xFCller & S\xF6hne,M\xFCnchen,"
         "j@m.example\r\n",
         "1 of 1 row imported.",
         {{"J\xC3\xBCrgen", {{"lastName", "M\xC3\xBCller"}, {"city", "M\xC3\xBCnchen"}, {"company", "M\xC3\xBCller & S\xC3\xB6hne"}}}}},
        {"Excel's Unicode text", utf16le("Name\tPhone\r\nAnn Lee\t+46 70 1\r\nBo\t+46 70 2\r\n"), "2 of 2 rows imported.",
         {{"Ann", {{"lastName", "Lee"}}}, {"Bo", {{"lastName", ""}}}}},
        {"a company without a person, and a row with no value for the address book",
         "Organization,E-mail,Owner\r\nAcme AB,info@acme.example,\r\n,,42\r\n",
         "1 of 2 rows imported, 1 refused.",
         {{"Acme AB", {{"company", "Acme AB"}, {"email", "info@acme.example"}, {"lastName", ""}}}}},
    };
    std::uint32_t owner = m_nOwner + 80000;
    for (const Row& row : rows) {
        const std::string path = m_app.Path() + "/encoded.csv";
        WriteAll(path, row.bytes);
        ImportIntoBook(path, ++owner);
        EXPECT_EQ(Status(), row.summary) << row.name << ": " << LastAlert();
        const std::map<std::string, AddressRecord> got = ByFirstName(RecordsOf(owner));
        ASSERT_EQ(got.size(), row.records.size()) << row.name << ": " << LastAlert();
        for (const auto& expected : row.records) {
            ASSERT_EQ(got.count(expected.first), 1u) << row.name << ": " << expected.first;
            for (const auto& value : expected.second)
                EXPECT_EQ(*got.at(expected.first).TextField(value.first), value.second) << row.name << ": " << value.first;
        }
    }
    EXPECT_NE(LastAlertRead().find("- line 3: " + std::string(CContactCsvImport::kEmptyRow)), std::string::npos)
        << LastAlert();
    // The plain phone column of the sheet is kept as a phone.
    const std::map<std::string, AddressRecord> sheet = ByFirstName(RecordsOf(m_nOwner + 80002));
    CRecordDetails details;
    ASSERT_TRUE(m_pRecords->FindDetails(m_nOwner + 80002, sheet.at("Ann").CLSID, details));
    EXPECT_EQ(details, CRecordDetails{CRecordDetail("TEL", "", "+46 70 1")});
}

// The place chosen for a column in the dialog is where it goes, and it is offered again for
// the next file with that header line.
TEST_F(CsvImportTest, ChosenPlacesAreUsedAndRememberedForTheHeaderLine) {
    const std::string path = m_app.Path() + "/sheet.csv";
    WriteAll(path, "Name,Tel,Extra\r\nAnn Lee,+46 70 1,x\r\n");
    std::vector<std::string> offered;
    auto choose = [&](bool change) {
        m_pImportDialog = std::make_unique<CWindowScript<CCsvImportFLTK>>([&, change](CCsvImportFLTK& d) {
            offered.clear();
            for (int line = 1; line <= d.ColumnList()->size(); ++line) {
                d.ColumnList()->select(line);
                d.ColumnList()->do_callback();
                offered.push_back(d.PlaceChoice()->text());
            }
            if (change) {
                // Tel into the mobile column, Extra nowhere.
                d.ColumnList()->select(2);
                d.ColumnList()->do_callback();
                d.PlaceChoice()->value(d.PlaceChoice()->find_index("mobile"));
                d.PlaceChoice()->do_callback();
                d.ColumnList()->select(3);
                d.ColumnList()->do_callback();
                d.PlaceChoice()->value(d.PlaceChoice()->find_index(CContactCsvMapping::kToNothing));
                d.PlaceChoice()->do_callback();
            }
            d.ImportButton()->do_callback();
        });
    };
    choose(true);
    ImportIntoBook(path, m_nOwner);
    EXPECT_EQ(offered, (std::vector<std::string>{"As guessed: firstName, lastName", "As guessed: More details",
                                                  "As guessed: More details"}));
    const AddressRecord ann = ByFirstName(RecordsOf(m_nOwner)).at("Ann");
    EXPECT_EQ(ann.mobile, "+46 70 1");
    CRecordDetails details;
    ASSERT_TRUE(m_pRecords->FindDetails(m_nOwner, ann.CLSID, details));
    EXPECT_TRUE(details.empty()) << "Extra goes nowhere";

    // Another file with the same header line: the places chosen are offered again.
    WriteAll(path, "Name,Tel,Extra\r\nBo Berg,+46 70 2,y\r\n");
    choose(false);
    ImportIntoBook(path, m_nOwner);
    EXPECT_EQ(offered, (std::vector<std::string>{"As guessed: firstName, lastName", "mobile",
                                                  CContactCsvMapping::kToNothing}));
    EXPECT_EQ(ByFirstName(RecordsOf(m_nOwner)).at("Bo").mobile, "+46 70 2");
}

// The same file twice: the rows the book holds are asked about once, then skipped, merged
// into their records or imported as new.
TEST_F(CsvImportTest, TheSameFileTwiceAsksAndDoesAsAnswered) {
    const std::string path = m_app.Path() + "/twice.csv";
    const std::string rows = "First Name,Last Name,E-mail Address,Home Phone\r\nAnn,Lee,ann@example.org,+46 8 1\r\n"
                             "Bo,Berg,bo@example.org,\r\n";
    struct Row {
        const char* name;
        int answer;  // 0 skip, 1 update, 2 import as new
        std::string second;
        const char* summary;
        std::size_t records;
    };
    const std::vector<Row> cases = {
        {"skip them", 0, rows, "0 of 2 rows imported: 0 new, 0 updated, 2 skipped as already in the book.", 2},
        {"update them", 1, "First Name,Last Name,E-mail Address,Company\r\nAnn,Lee,ann@example.org,Acme\r\n"
                           "Bo,Berg,bo@example.org,\r\n",
         "1 of 2 rows imported: 0 new, 1 updated, 1 skipped as already in the book.", 2},
        {"import them as new", 2, rows, "2 of 2 rows imported.", 4},
    };
    std::uint32_t owner = m_nOwner + 90000;
    for (const Row& row : cases) {
        WriteAll(path, rows);
        ImportIntoBook(path, ++owner);
        ASSERT_EQ(Status(), "2 of 2 rows imported.") << row.name;
        EXPECT_TRUE(m_gui.m_dialogs.m_vChoices.empty()) << "nothing to ask the first time";
        WriteAll(path, row.second);
        m_gui.m_dialogs.ChooseNext(row.answer);
        ImportIntoBook(path, owner);
        ASSERT_EQ(m_gui.m_dialogs.m_vChoices.size(), 1u) << row.name;
        EXPECT_EQ(m_gui.m_dialogs.m_vChoices[0].rfind("2 rows of the file are possibly in the address book already", 0), 0u)
            << m_gui.m_dialogs.m_vChoices[0];
        m_gui.m_dialogs.m_vChoices.clear();
        EXPECT_EQ(Status(), row.summary) << row.name << ": " << LastAlert();
        EXPECT_EQ(RecordsOf(owner).size(), row.records) << row.name;
    }
    EXPECT_EQ(ByFirstName(RecordsOf(m_nOwner + 90002)).at("Ann").company, "Acme") << "the empty company filled";
}

// The Import button stops an import into the address book before its next row.
TEST_F(CsvImportTest, TheImportButtonStopsAnImportIntoTheAddressBook) {
    const std::string path = m_app.Path() + "/many.csv";
    std::string text = "firstName,city\r\n";
    for (int i = 0; i < 3000; ++i) text += "Many" + std::to_string(i) + ",Lyon\r\n";
    WriteAll(path, text);
    const std::uint32_t owner = m_nOwner + 95000;
    bool pressed = false;
    bool cancelShown = false;
    m_pWindow->m_pStatus->m_onText = [&](const std::string& text) {
        if (pressed || text.rfind("Importing (", 0) != 0) return;
        pressed = true;
        cancelShown = ShowsCancelWhileRunning();
        Fl::add_timeout(0.0, [](void* self) { static_cast<CsvImportTest*>(self)->PressImport(); }, this);
    };
    ImportIntoBook(path, owner);
    m_pWindow->m_pStatus->m_onText = nullptr;
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(cancelShown) << "the button shows it stops the import";
    EXPECT_EQ(m_pWindow->m_pImport->image(), m_pWindow->m_pImportPicture.get());
    EXPECT_EQ(Status().rfind("Import stopped: ", 0), 0u) << Status();
    const std::size_t written = RecordsOf(owner).size();
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, 3000u);
    EXPECT_NE(Status().find(std::to_string(written) + " of 3000 rows imported"), std::string::npos) << Status();
}

// The export's column of More details, and an unknown birthday as an empty field; read
// back, both come in as they went out.
TEST_F(CsvImportTest, TheExportWritesMoreDetailsAndNoBirthdayAsAnEmptyField) {
    AddressRecord maj = Contact("Maj", "Lund", m_nOwner);
    maj.birthday.clear();
    std::string message;
    ASSERT_TRUE(m_pRecords->UpdateRecordString(maj, &message)) << message;
    const CRecordDetails details = {{"TEL", "TYPE=home", "+46 8 444 55 66"}, {"NICKNAME", "", "Majsan"}};
    ASSERT_TRUE(m_pRecords->WriteDetails(m_nOwner, maj.CLSID, details, &message, 0)) << message;
    const std::string out = m_app.Path() + "/details.csv";
    m_gui.m_fileChooser.PickNext(out);
    m_gui.m_dialogs.AnswerNext(false);
    CChooserScript script([](CSVExportFLTK& d) {
        PickLine(d, "firstName");
        PickLine(d, "birthday");
        PickLine(d, "More details");
        d.ExitButton()->do_callback();
    });
    PressExport();
    EXPECT_EQ(SplitCrLf(ReadAll(out)),
              (std::vector<std::string>{"firstName,birthday,More details",
                                        "Maj,,\"Home phone: +46 8 444 55 66\nNickname: Majsan\""}));
    ImportIntoBook(out, m_nOwner + 96000);
    const AddressRecord back = ByFirstName(RecordsOf(m_nOwner + 96000)).at("Maj");
    EXPECT_EQ(back.birthday, "");
    CRecordDetails read;
    ASSERT_TRUE(m_pRecords->FindDetails(m_nOwner + 96000, back.CLSID, read));
    EXPECT_EQ(read, details);
}
