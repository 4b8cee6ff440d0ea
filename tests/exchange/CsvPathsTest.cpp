// The small rules of the CSV commands: table names and folders from paths, and the
// delimiters of AppConfig.ini with "," written when missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../exchange/CCsvCommands.h"
#include "../../foundation/CConfigStore.h"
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

}  // namespace
