// The small rules of the CSV commands: table names and folders from paths, the delimiters of
// AppConfig.ini with "," written when missing, and their texts in the shipped languages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../exchange/CCsvCommands.h"
#include "../../exchange/CCsvDelimiterChoice.h"
#include "../../exchange/CExchangeTexts.h"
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
    ExpectShippedTexts(keys, {});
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

}  // namespace
