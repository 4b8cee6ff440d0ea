// The shared SQL text helpers: value quoting, the bare-number test, identifiers, splitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../dbremote/CMySQLUtil.h"

namespace {

TEST(QuoteSqlText, EscapesEveryListedByte) {
    struct Row {
        const char* label;
        std::string in;
        std::string out;
    } rows[] = {
        {"plain", "Lyon", "Lyon"},
        {"backslash", "a\\b", "a\\\\b"},
        {"single quote (breaking out of the literal)", "O'Hara", "O\\'Hara"},
        {"double quote", "say \"hi\"", "say \\\"hi\\\""},
        {"NUL", std::string("a\0b", 3), "a\\0b"},
        {"line feed", "a\nb", "a\\nb"},
        {"carriage return", "a\rb", "a\\rb"},
        {"Ctrl-Z", "a\x1a" "b", "a\\Zb"},
        {"quote then comment (injection attempt)", "x' OR 1=1 -- ", "x\\' OR 1=1 -- "},
        {"backslash before quote (escape swallowing)", "\\'", "\\\\\\'"},
        {"tab left alone", "a\tb", "a\tb"},
        {"percent and underscore left alone", "P%_", "P%_"},
        {"empty", "", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(CMySQLUtil::QuoteSqlText(row.in), row.out) << row.label;
}

TEST(BareNumber, OnlyDecimalNumbersAreWrittenBare) {
    struct Row {
        const char* label;
        std::string value;
        bool bare;
    } rows[] = {
        {"digits", "42", true},
        {"leading zeros", "007", true},
        {"minus", "-5", true},
        {"plus", "+5", true},
        {"decimal", "3.25", true},
        {"signed decimal", "-0.5", true},
        {"empty", "", false},
        {"sign alone", "-", false},
        {"trailing point", "12.", false},
        {"leading point", ".5", false},
        {"exponent", "1e5", false},
        {"digits then letters", "12abc", false},
        {"blank around", " 12", false},
        {"hex", "0x1F", false},
        {"two points", "1.2.3", false},
        {"subquery (injection attempt)", "1 OR 1=1", false},
        {"statement after number (injection attempt)", "1; DROP TABLE t", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CMySQLUtil::IsBareNumber(row.value), row.bare) << row.label;
        EXPECT_EQ(CMySQLUtil::NumberOrQuoted(row.value),
                  row.bare ? row.value : "'" + CMySQLUtil::QuoteSqlText(row.value) + "'")
            << row.label;
    }
}

TEST(QuoteIdentifier, GraveAccentsAreDoubled) {
    EXPECT_EQ(CMySQLUtil::QuoteIdentifier("Name"), "`Name`");
    EXPECT_EQ(CMySQLUtil::QuoteIdentifier("Contacts 2024"), "`Contacts 2024`");
    // A name closing the identifier early to append SQL of its own.
    EXPECT_EQ(CMySQLUtil::QuoteIdentifier("a` text); DROP TABLE x; -- "), "`a`` text); DROP TABLE x; -- `");
    EXPECT_EQ(CMySQLUtil::QuoteIdentifier(""), "``");
}

TEST(SplitText, PiecesBetweenDelimiters) {
    using V = std::vector<std::string>;
    struct Row {
        const char* label;
        std::string text;
        std::string delimiter;
        V pieces;
    } rows[] = {
        {"simple", "a;b", ";", V{"a", "b"}},
        {"empty piece inside", "a;;b", ";", V{"a", "", "b"}},
        {"empty text", "", ";", V{""}},
        {"trailing delimiter", "a;", ";", V{"a", ""}},
        {"not trimmed", " a ; b ", ";", V{" a ", " b "}},
        {"two-character delimiter", "Ann<>Lyon", "<>", V{"Ann", "Lyon"}},
        {"partial delimiter is text", "a<b<>c>", "<>", V{"a<b", "c>"}},
        {"overlapping delimiter", "a;;;b", ";;", V{"a", ";b"}},
        {"empty delimiter keeps the text", "a;b", "", V{"a;b"}},
    };
    for (const Row& row : rows) EXPECT_EQ(CMySQLUtil::SplitText(row.text, row.delimiter), row.pieces) << row.label;
}

TEST(RowKey, EightDigitsBetweenBlanks) {
    EXPECT_EQ(CMySQLUtil::RowKey(1), " 00000001 ");
    EXPECT_EQ(CMySQLUtil::RowKey(12), " 00000012 ");
    EXPECT_EQ(CMySQLUtil::RowKey(123456789), " 123456789 ");
    EXPECT_LT(CMySQLUtil::RowKey(9), CMySQLUtil::RowKey(10));
}

}  // namespace
