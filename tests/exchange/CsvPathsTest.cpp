// The small rules of the CSV commands: table names and folders from paths, the delimiters of
// AppConfig.ini with "," written when missing, and their texts in the shipped languages: the
// words of an import's account and of a vCard export's end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../exchange/CCsvCommands.h"
#include "../../exchange/CCsvDelimiterChoice.h"
#include "../../exchange/CExchangeFeedback.h"
#include "../../exchange/CExchangeTexts.h"
#include "../../exchange/CVCardCommands.h"
#include "../../dbremote/CImportResult.h"
#include "../../vcard/CVCardExportResult.h"
#include "../../foundation/CConfigStore.h"
#include "CShippedTexts.h"
#include "CTestAppFolder.h"

namespace {

TEST(CsvPaths, TableNameFromPath) {
    struct Row {
        const char* path;
        const char* table;
    };
    const std::vector<Row> rows = {
        {"C:\\data\\Contacts 2024.csv", "Contacts 2024"},
        {"/home/ann/Contacts 2024.csv", "Contacts 2024"},
        {"/home/ann.d/list", "list"},            // a dot in the folder is no extension
        {"/tmp/archive.tar.csv", "archive.tar"},  // only the last extension goes
        {"plain.csv", "plain"},
        {"/tmp/mixed\\sep/x`y.csv", "x`y"},      // the record layer quotes the name
        {"/tmp/.csv", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(CCsvCommands::TableNameFromPath(row.path), row.table) << row.path;
}

TEST(CsvPaths, FolderOfPath) {
    struct Row {
        const char* path;
        const char* folder;
    };
    const std::vector<Row> rows = {
        {"/home/ann/out.csv", "/home/ann"},
        {"C:\\data\\out.csv", "C:\\data"},
        {"/a\\b/c.csv", "/a\\b"},
        {"out.csv", ""},  // no separator: no folder
        {"", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(CCsvCommands::FolderOfPath(row.path), row.folder) << row.path;
}

TEST(CsvPaths, DelimiterFromAppConfig) {
    struct Row {
        const char* name;
        bool writeFile;
        const char* stored;  // null: no entry
        const char* expected;
        const char* storedAfter;
    };
    const std::vector<Row> rows = {
        {"no file", false, nullptr, ",", ","},
        {"file without the entry", true, nullptr, ",", ","},
        {"semicolon", true, ";", ";", ";"},
        {"two characters", true, "<>", "<>", "<>"},
        {"empty value", true, "", ",", ","},
    };
    for (const char* section : {"EXPORT", "IMPORT"}) {
        for (const Row& row : rows) {
            CTestAppFolder app;
            if (row.writeFile) WriteIniValue(app.ConfigPath(), "OTHER", "x", "1");
            if (row.stored) WriteIniValue(app.ConfigPath(), section, "CSV_DELIMITER", row.stored);
            EXPECT_EQ(CCsvCommands::ReadDelimiter(section), row.expected) << section << ": " << row.name;
            EXPECT_EQ(ReadIniValue(app.ConfigPath(), section, "CSV_DELIMITER"), row.storedAfter)
                << section << ": " << row.name;
        }
    }
}

// Every text of the Import and Export commands and their dialogs is in the shipped language
// files, the German and Russian ones translated with their placeholders kept.
TEST(CsvTexts, TheShippedLanguagesHaveEveryTextOfTheExchangeDialogs) {
    std::vector<std::pair<std::string, std::string>> keys;
    for (int i = 0; i < CExchangeTexts::kTextCount; ++i) {
        const CLabelEntry& entry = CExchangeTexts::Entry(static_cast<CExchangeTexts::EText>(i));
        keys.emplace_back(entry.m_pszKey, entry.m_pszEnglish);
    }
    // Only a full stop after the counts, in every language.
    ExpectShippedTexts(keys, {"Import_Finished"});
}

// The file chooser's filter and the delimiter choice are made of the language's texts; a name
// with a tab or line break in it cannot split the filter into more entries.
TEST(CsvTexts, FilterAndDelimitersInTheUsersLanguage) {
    CTestAppFolder app;
    const std::string file = app.Path() + "/texts.ini";
    // "Text<tab>Dateien"
    WriteIniValue(file, "GUI_TEXT", "Exchange_Filter_Text", "\\54\\65\\78\\74\\09\\44\\61\\74\\65\\69\\65\\6E");
    WriteIniValue(file, "GUI_TEXT", "Exchange_Filter_VCard", "vCard-Dateien");
    WriteIniValue(file, "GUI_TEXT", "Delimiter_Other", "Anderes: {delimiter}");
    const CExchangeTexts texts(file);
    EXPECT_EQ(CCsvCommands::FileFilter(texts), "Text Dateien\t*.csv\nvCard-Dateien\t*.vcf\n");
    EXPECT_EQ(CCsvCommands::FileFilter(CExchangeTexts::English()), CCsvCommands::kFileFilter);

    const std::vector<CCsvDelimiterChoice::COption> options = CCsvDelimiterChoice::Options({"|"}, texts);
    ASSERT_EQ(options.size(), 4u);
    EXPECT_EQ(options[0].m_strLabel, "Comma (,)") << "a key the file lacks is the English text";
    EXPECT_EQ(options[3].m_strLabel, "Anderes: |");
    EXPECT_EQ(options[3].m_strDelimiter, "|");
}

// The English words the commands read are the account's own: told with them, every kind of
// ending reads as before; told with the German words, the numbers stand in the German
// sentence and a table named like a placeholder is put in as it stands.
TEST(CsvTexts, AnImportsAccountInTheUsersWords) {
    struct Row {
        const char* label;
        bool cards;
        CImportResult result;
    };
    auto make = [](bool cards) {
        return cards ? CImportResult("card", "cards", "Properties skipped") : CImportResult();
    };
    std::vector<Row> rows;
    {
        Row row{"finished with refusals and notices", false, make(false)};
        row.result.SetTotal(3);
        row.result.AddImported(2);
        row.result.Refuse(4, "Data too long", "Ann");
        row.result.Notice({2, 3, "Bob", "a value was cut"});
        row.result.SkipColumn("x");
        row.result.KeepInDetails("TEL", 2);
        rows.push_back(row);
    }
    {
        Row row{"cards with doubles", true, make(true)};
        row.result.SetTotal(5);
        row.result.AddImported(2);
        row.result.AddUpdated();
        row.result.AddAlreadyInBook();
        row.result.SkipColumn("X-SKYPE", 2);
        rows.push_back(row);
    }
    {
        Row row{"stopped into a table", false, make(false)};
        row.result.SetTotal(6000, false);
        row.result.AddImported(120);
        row.result.SetTable("{count}");
        row.result.Stop();
        rows.push_back(row);
    }
    {
        Row row{"broken off", true, make(true)};
        row.result.SetTotal(4);
        row.result.AddImported(1);
        row.result.BreakOff(12, "the server went away");
        rows.push_back(row);
    }
    {
        Row row{"failed", false, make(false)};
        row.result.Fail("the file could not be read");
        rows.push_back(row);
    }
    {
        Row row{"empty file", true, make(true)};
        rows.push_back(row);
    }
    const CExchangeTexts& english = CExchangeTexts::English();
    for (const Row& row : rows) {
        const CImportWording wording = english.ImportWording(row.cards);
        EXPECT_EQ(row.result.Summary(wording), row.result.Summary()) << row.label;
        EXPECT_EQ(row.result.Text(CImportResult::kShownInText, wording), row.result.Text()) << row.label;
    }

    const std::string folder = std::string(CVX_SOURCE_DIR) + "/resources/data/quorvendal_addressbook/";
    CTestAppFolder app;
    const std::string file = app.Path() + "/deu.ini";
    std::filesystem::copy_file(folder + "deu/quorvendal_addressbook.ini", file);
    const CExchangeTexts german(file);
    EXPECT_EQ(rows[0].result.Summary(german.ImportWording(false)), "2 von 3 Zeilen importiert, 1 abgelehnt.");
    EXPECT_EQ(rows[2].result.Summary(german.ImportWording(false)),
              "Import abgebrochen: 120 von den ersten 6000 Zeilen importiert in die Tabelle \u201e{count}\u201c.");
    const std::string account = rows[0].result.Text(CImportResult::kShownInText, german.ImportWording(false));
    EXPECT_NE(account.find("\n1 Zeile abgelehnt:\n- \"Ann\" (Dateizeile 4): Data too long"), std::string::npos)
        << account;
    EXPECT_NE(account.find("\nBemerkt:\n- Datenzeile 2 \"Bob\" (Dateizeile 3): a value was cut"), std::string::npos)
        << account;
    EXPECT_NE(account.find("\nUnter Weitere Angaben aufbewahrt: TEL (2)"), std::string::npos) << account;
}

// The download's and the upload's progress texts in the user's words; any other text, a
// near miss included, stays as it is.
TEST(CsvTexts, TheDownloadsAndUploadsProgressInTheUsersWords) {
    CTestAppFolder app;
    const std::string file = app.Path() + "/deu.ini";
    const std::string shipped = std::string(CVX_SOURCE_DIR) + "/resources/data/quorvendal_addressbook/";
    std::filesystem::copy_file(shipped + "deu/quorvendal_addressbook.ini", file);
    const CExchangeTexts german(file);
    struct Row {
        const char* posted;
        const char* german;
    };
    const Row rows[] = {
        {"Import Started!", "Laden gestartet!"},
        {"Downloading (20,3)", "Lade (3 von 20)"},
        {"Export Started!", "Hochladen gestartet!"},
        {"Uploading(6001,  120)", "Lade hoch (120 von 6001)"},
        {"Uploading(6001, 120)", "Uploading(6001, 120)"},      // one blank: not the upload's text
        {"Downloading (20,3) of x", "Downloading (20,3) of x"},  // more after it
        {"Download Failed! (rows 1 to 10: gone)", "Download Failed! (rows 1 to 10: gone)"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CExchangeFeedback::ProgressText(german, row.posted), row.german) << row.posted;
        EXPECT_EQ(CExchangeFeedback::ProgressText(CExchangeTexts::English(), row.posted), row.posted) << row.posted;
    }
}

// The English progress words the commands hand the vCard workers are the workers' own.
TEST(CsvTexts, TheEnglishProgressWordsAreTheWorkersOwn) {
    const CVCardProgressWording own;
    const CVCardProgressWording read = CExchangeTexts::English().VCardProgressWording();
    EXPECT_EQ(read.m_strReading, own.m_strReading);
    EXPECT_EQ(read.m_strChecking, own.m_strChecking);
    EXPECT_EQ(read.m_strImporting, own.m_strImporting);
    EXPECT_EQ(read.m_strWaiting, own.m_strWaiting);
    EXPECT_EQ(read.m_strExporting, own.m_strExporting);
}

TEST(CsvTexts, AVCardExportsEndInTheUsersWords) {
    struct Row {
        const char* label;
        CVCardExportResult result;
    };
    std::vector<Row> rows(5);
    rows[0].label = "written";
    rows[0].result.m_bWritten = true;
    rows[0].result.m_nRecords = 12;
    rows[0].result.m_strPath = "/home/ann/contacts.vcf";
    rows[0].result.m_strVersion = "4.0";
    rows[0].result.m_nSkipped = 2;
    rows[1] = rows[0];
    rows[1].label = "one record";
    rows[1].result.m_nRecords = 1;
    rows[1].result.m_nSkipped = 0;
    rows[2].label = "stopped";
    rows[2].result.m_bStopped = true;
    rows[3].label = "no records";
    rows[3].result.m_bNoRecords = true;
    rows[3].result.m_nSkipped = 3;
    rows[4].label = "failed";
    rows[4].result.m_strError = "the disk is full";
    for (const Row& row : rows)
        EXPECT_EQ(CVCardCommands::Headline(row.result, CExchangeTexts::English()), row.result.Headline()) << row.label;
}

}  // namespace
