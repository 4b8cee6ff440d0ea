// The CSV reader's layout rules (trimming, quoting, line ends, byte-order mark) and the
// writer's quoting, line ends and atomic replacement.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../dbremote/CCsvReader.h"
#include "../../dbremote/CCsvWriter.h"
#include "../platform/CTestTempDir.h"

namespace {

using V = std::vector<std::string>;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CsvReader, LayoutRules) {
    struct Row {
        const char* label;
        std::string text;
        std::string delimiter;
        CsvRows rows;
    } rows[] = {
        {"blanks trimmed except in the last field", " a , b , c \n", ",", {V{"a", "b", " c "}}},
        {"trailing delimiter gives an empty last field", "a,b,\n", ",", {V{"a", "b", ""}}},
        {"trailing delimiter before CR LF", "a;\r\n", ";", {V{"a", ""}}},
        {"blanks alone give an empty field", "a,   ,b\n", ",", {V{"a", "", "b"}}},
        {"CR LF and LF both end lines", "a,b\r\nc,d\n", ",", {V{"a", "b"}, V{"c", "d"}}},
        {"last line without line break", "a\nb", ",", {V{"a"}, V{"b"}}},
        {"empty line is a row without fields", "a\n\nb\n", ",", {V{"a"}, V{}, V{"b"}}},
        {"empty file", "", ",", {}},
        {"multi-character delimiter", "Ann<>Lyon\n", "<>", {V{"Ann", "Lyon"}}},
        {"byte-order mark dropped", "\xEF\xBB\xBFName,City\n", ",", {V{"Name", "City"}}},
        {"quoted field holds delimiter and quotes", "\"a,b\",\"say \"\"hi\"\"\"\n", ",",
         {V{"a,b", "say \"hi\""}}},
        {"quoted field spans lines", "\"line1\nline2\",x\r\nnext\n", ",", {V{"line1\nline2", "x"}, V{"next"}}},
        {"quoted CR LF inside kept", "\"a\r\nb\"\r\n", ",", {V{"a\r\nb"}}},
        {"quoted empty field", "\"\",b\n", ",", {V{"", "b"}}},
        {"blanks around a quoted field", "  \"a\"  ,b\n", ",", {V{"a", "b"}}},
        {"quoted field with two-character delimiter", "\"x<>y\"<>z\n", "<>", {V{"x<>y", "z"}}},
        {"row with an unclosed quote left out, the next line read", "\"abc,def\nx\n", ",", {V{"x"}}},
        {"text after the closing quote kept", "\"ab\"cd,e\n", ",", {V{"abcd", "e"}}},
        {"text after the closing quote keeps its blank", "\"Bob\" Smith,x\n", ",", {V{"Bob Smith", "x"}}},
        {"quoted delimiter before text after the quote", "\"Smith, Bob\" Jr,x\n", ",", {V{"Smith, Bob Jr", "x"}}},
    };
    for (const Row& r : rows) EXPECT_EQ(CCsvReader::ParseText(r.text, r.delimiter), r.rows) << r.label;
}

TEST(CsvReader, RowsKnowTheirLinesAndUnreadableRowsAreRefused) {
    const std::string unclosed = CCsvReader::kUnclosedQuote;
    struct Expect {
        std::size_t line;
        V fields;
        std::string problem;
    };
    struct Row {
        const char* label;
        std::string text;
        std::vector<Expect> records;
    } rows[] = {
        {"a stray quote that would swallow the next lines refuses its own row only",
         "Name,Note\nAnn,\"unclosed\nBob,fine\nCid,\"x\" y\nDan,ok\n",
         {{1, V{"Name", "Note"}, ""},
          {2, V{}, unclosed},
          {3, V{"Bob", "fine"}, ""},
          {4, V{"Cid", "x y"}, ""},
          {5, V{"Dan", "ok"}, ""}}},
        {"a quote never closed up to the end of the file", "a\n\"b,c\nd\n",
         {{1, V{"a"}, ""}, {2, V{}, unclosed}, {3, V{"d"}, ""}}},
        {"a quoted line break moves the next row's line on", "h\r\n\"x\r\ny\",z\r\nnext\r\n",
         {{1, V{"h"}, ""}, {2, V{"x\r\ny", "z"}, ""}, {4, V{"next"}, ""}}},
        {"empty lines count as lines", "\xEF\xBB\xBF" "a\n\nb",
         {{1, V{"a"}, ""}, {2, V{}, ""}, {3, V{"b"}, ""}}},
    };
    for (const Row& r : rows) {
        const CsvRecords records = CCsvReader::ParseRecords(r.text, ",");
        ASSERT_EQ(records.size(), r.records.size()) << r.label;
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].m_nLine, r.records[i].line) << r.label << ", record " << i;
            EXPECT_EQ(records[i].m_vFields, r.records[i].fields) << r.label << ", record " << i;
            EXPECT_EQ(records[i].m_strProblem, r.records[i].problem) << r.label << ", record " << i;
        }
    }
    // Only as many rows as asked for (the header of a large file, say).
    EXPECT_EQ(CCsvReader::ParseRecords("a\nb\nc\n", ",", 2).size(), 2u);
}

TEST(CsvReader, GuessesTheDelimiterFromTheFirstLine) {
    struct Row {
        const char* label;
        std::string text;
        std::string preferred;
        std::string guessed;
    } rows[] = {
        {"the setting splits the header", "a;b,c;d\n", ",", ","},
        {"semicolons where the setting is a comma", "a;b;c\n1;2;3\n", ",", ";"},
        {"commas where the setting is a semicolon", "First Name,Last Name\r\n", ";", ","},
        {"tabs", "a\tb\tc\n", ",", "\t"},
        {"a delimiter inside quotes does not count", "\"x;y\",z\n", ";", ","},
        {"a two-character setting", "Ann<>Lyon\n", "<>", "<>"},
        {"nothing splits a single column", "Name\nAnn\n", ",", ","},
        {"byte-order mark", "\xEF\xBB\xBFName;City\n", ",", ";"},
        {"only the first line is looked at", "Name\na;b;c\n", ",", ","},
    };
    for (const Row& r : rows) EXPECT_EQ(CCsvReader::GuessDelimiter(r.text, r.preferred), r.guessed) << r.label;
}

TEST(CsvReader, MissingFileGivesNoRows) {
    CTestTempDir dir;
    CsvRows rows{V{"old"}};
    std::string error;
    EXPECT_FALSE(CCsvReader::ReadFile(dir.Path() + "/missing.csv", ",", rows, &error));
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(CCsvReader::Read(dir.Path() + "/missing.csv", ",").empty());
}

// The head of a file is read alone, and ends on a line end unless the file ends there.
TEST(CsvReader, HeadIsTheStartOfTheFileInWholeLines) {
    CTestTempDir dir;
    const std::string big = "a,b\n" + std::string(30, 'x') + "\n" + std::string(30, 'y') + "\n";
    struct Row {
        const char* label;
        std::string file;
        std::size_t maxBytes;
        std::string head;
    } rows[] = {
        {"a file shorter than the head", "a,b\n1,2", 64, "a,b\n1,2"},
        {"a file of exactly the head's size", "a,b\n1,2\n", 8, "a,b\n1,2\n"},
        {"cut after the last line end", big, 40, "a,b\n" + std::string(30, 'x') + "\n"},
        {"a line end at the head's last byte", big, 35, "a,b\n" + std::string(30, 'x') + "\n"},
        {"a first line longer than the head", std::string(100, 'h') + "\n", 10, std::string(10, 'h')},
        {"an empty file", "", 10, ""},
    };
    for (const Row& r : rows) {
        const std::string path = dir.Path() + "/f.csv";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << r.file;
        std::string head = "old";
        std::string error;
        ASSERT_TRUE(CCsvReader::ReadHead(path, r.maxBytes, head, &error)) << r.label << ": " << error;
        EXPECT_EQ(head, r.head) << r.label;
    }
    std::string head = "old";
    std::string error;
    EXPECT_FALSE(CCsvReader::ReadHead(dir.Path() + "/missing.csv", 10, head, &error));
    EXPECT_TRUE(head.empty());
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(CCsvReader::ReadHead(dir.Path(), 10, head, &error)) << "a folder";
}

// Files in the encodings other programs write: found by the byte-order mark, else UTF-8 when
// the bytes are UTF-8, else Windows-1252; or named.
TEST(CsvReader, FilesAreReadInTheirEncoding) {
    auto utf16le = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (char c : ascii) out += std::string{c, '\0'};
        return out;
    };
    auto utf16be = [](const std::string& ascii) {
        std::string out = "\xFE\xFF";
        for (char c : ascii) out += std::string{'\0', c};
        return out;
    };
    struct Row {
        const char* label;
        std::string bytes;
        const char* named;     // "" : found
        const char* used;
        std::string text;
    } rows[] = {
        {"UTF-8 without a mark", "M\xC3\xBCller\n", "", "UTF-8", "M\xC3\xBCller\n"},
        {"UTF-8 with its mark", "\xEF\xBB\xBFM\xC3\xBCller\n", "", "UTF-8", "M\xC3\xBCller\n"},
        {"Outlook's Windows-1252", "M\xFCller;\x80 5\n", "", "WINDOWS-1252", "M\xC3\xBCller;\xE2\x82\xAC 5\n"},
        {"a byte Windows-1252 leaves undefined", "a\x81" "b\n", "", "ISO-8859-1", "a\xC2\x81" "b\n"},
        {"Excel's Unicode text (UTF-16 LE)", utf16le("Name\tCity\r\nAnn\tLund\r\n"), "", "UTF-16LE",
         "Name\tCity\r\nAnn\tLund\r\n"},
        {"UTF-16 BE", utf16be("Ann\n"), "", "UTF-16BE", "Ann\n"},
        {"named: Windows-1252 read as ISO-8859-1", "M\xFCller", "ISO-8859-1", "ISO-8859-1", "M\xC3\xBCller"},
        {"a UTF-16 head cut inside a character", utf16le("Ann") + "\x41", "", "UTF-16LE", "Ann"},
    };
    for (const Row& row : rows) {
        std::string text;
        std::string used;
        std::string error;
        ASSERT_TRUE(CCsvReader::DecodeText(row.bytes, row.named, text, &used, &error)) << row.label << ": " << error;
        EXPECT_EQ(used, row.used) << row.label;
        EXPECT_EQ(text, row.text) << row.label;
    }
    std::string text;
    std::string error;
    EXPECT_FALSE(CCsvReader::DecodeText("M\xFCller", "UTF-8", text, nullptr, &error)) << "named, but not so";
    EXPECT_NE(error.find("not valid UTF-8"), std::string::npos) << error;

    // A whole file of Excel's UTF-16 reads into its rows.
    const std::string path = std::string(::testing::TempDir()) + "/unicode.txt";
    std::ofstream(path, std::ios::binary) << utf16le("Name\tCity\r\nAnn Lee\tLund\r\n");
    CsvRecords records;
    ASSERT_TRUE(CCsvReader::ReadRecords(path, "\t", records, &error)) << error;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].m_vFields, (CsvRow{"Ann Lee", "Lund"}));
    std::remove(path.c_str());
}

TEST(CsvWriter, QuotesOnlyWhatNeedsIt) {
    struct Row {
        const char* label;
        std::string value;
        std::string delimiter;
        std::string written;
    } rows[] = {
        {"plain", "Lyon", ",", "Lyon"},
        {"blanks stay unquoted", " a ", ",", " a "},
        {"delimiter", "a,b", ",", "\"a,b\""},
        {"quote", "say \"hi\"", ",", "\"say \"\"hi\"\"\""},
        {"line feed", "a\nb", ",", "\"a\nb\""},
        {"carriage return", "a\rb", ",", "\"a\rb\""},
        {"multi-character delimiter", "x<>y", "<>", "\"x<>y\""},
        {"part of a multi-character delimiter", "x<y", "<>", "x<y"},
        {"empty", "", ",", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(CCsvWriter::QuoteField(r.value, r.delimiter), r.written) << r.label;
    EXPECT_EQ(CCsvWriter::JoinFields({"a", "b,c", "d"}, ";"), "a;b,c;d");
    EXPECT_EQ(CCsvWriter::JoinFields({"a", "b;c"}, ";"), "a;\"b;c\"");
    EXPECT_EQ(CCsvWriter::JoinFields({}, ";"), "");
}

TEST(CsvWriter, RoundTripThroughFile) {
    CTestTempDir dir;
    const std::string path = dir.Path() + "/out.csv";
    const std::vector<V> records{
        V{"Name", "Notes", "City"},
        V{"O'Brien, Pat", "said \"hello\"\nthen left", "Lyon"},
        V{"a\\b", "x\r\ny", "tail"},
    };
    for (const std::string delimiter : {",", ";", "<>"}) {
        CsvLineList lines;
        for (const V& record : records) lines.emplace_back("k", CCsvWriter::JoinFields(record, delimiter));
        ASSERT_TRUE(CCsvWriter::WriteFile(path, lines)) << delimiter;
        EXPECT_EQ(CCsvReader::Read(path, delimiter), CsvRows(records.begin(), records.end())) << delimiter;
    }
    CsvLineList plain{{"FFFFFFFFFFF", "a;b"}, {" 00000001 ", "c;d"}};
    ASSERT_TRUE(CCsvWriter::WriteFile(path, plain));
    EXPECT_EQ(Slurp(path), "a;b\r\nc;d\r\n");
}

TEST(CsvWriter, FailedWriteReportsAndLeavesNoFile) {
    CTestTempDir dir;
    // The target is a folder holding a file: the replacement must fail and touch nothing.
    const std::string target = dir.Path() + "/busy.csv";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    ASSERT_TRUE(CCsvWriter::WriteFile(target + "/inner.csv", {{"k", "old"}}));
    std::string error;
    EXPECT_FALSE(CCsvWriter::WriteFile(target, {{"k", "new"}}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Slurp(target + "/inner.csv"), "old\r\n");

    EXPECT_FALSE(CCsvWriter::WriteFile(dir.Path() + "/no/such/folder/x.csv", {{"k", "x"}}));
    // No temporary file is left behind next to the target.
    std::string listing;
    FILE* ls = popen(("ls -A '" + dir.Path() + "'").c_str(), "r");
    char buffer[256];
    while (ls != nullptr && fgets(buffer, sizeof buffer, ls) != nullptr) listing += buffer;
    if (ls != nullptr) pclose(ls);
    EXPECT_EQ(listing, "busy.csv\n");
}

}  // namespace
