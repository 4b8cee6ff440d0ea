// Texts from the server or a file made fit for the status field and the boxes: line breaks
// become blanks, alerts and notices are wrapped into lines that stay within the window.
#include "../../foundation/CFailureText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace {

// The lines of `text`, each no longer than the line length and none starting inside a
// character.
std::size_t CheckedLines(const std::string& text, const std::string& label)
{
    std::istringstream in(text);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        std::size_t characters = 0;
        for (unsigned char c : line)
            characters += (c & 0xC0) != 0x80;
        EXPECT_LE(characters, CFailureText::kLineLength) << label << ": " << line;
        if (!line.empty()) {
            EXPECT_NE(static_cast<unsigned char>(line.front()) & 0xC0, 0x80u) << label;
        }
    }
    return lines;
}

TEST(FailureText, LineBreaksBecomeBlanksAndLongTextsAreWrapped)
{
    EXPECT_EQ(CFailureText::OneLine("Statement rejected by the database\r\nIncorrect datetime value\r\n"),
              "Statement rejected by the database: Incorrect datetime value");
    EXPECT_EQ(CFailureText::OneLine("a\rb\nc\td"), "a: b: c d");
    // A line that ends a sentence is followed by a blank only.
    EXPECT_EQ(CFailureText::OneLine("Done.\r\nNext line"), "Done. Next line");
    // A value's lines are not clauses: a name given on two lines is one name.
    EXPECT_EQ(CFailureText::Flatten("Ann\r\n  Lee\tSmith"), "Ann Lee Smith");
    EXPECT_EQ(CFailureText::OneLine("\r\n"), "");
    // The blanks around a break (an indented detail line, an empty line) go with it; blanks
    // inside a line stay.
    EXPECT_EQ(CFailureText::OneLine("  Heading  \r\n\r\n   detail  two  "), "Heading: detail  two");

    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "word" + std::to_string(i) + "\r\n";
    std::string word(200, 'x');
    std::string japanese;
    for (int i = 0; i < 100; ++i)
        japanese += "\xE5\xB1\xB1";  // 山
    struct Row {
        const char* label;
        std::string text;
        std::size_t lines;
    } rows[] = {
        {"words with CR LF", words, 4},
        {"one long word", word, 3},
        {"Japanese", japanese, 2},
        {"short", "timeout", 1},
    };
    for (const Row& row : rows) {
        const std::string shown = CFailureText::ForAlert(row.text);
        EXPECT_EQ(shown.find('\r'), std::string::npos) << row.label;
        EXPECT_EQ(CheckedLines(shown, row.label), row.lines) << row.label << ":\n" << shown;
    }
    // A text that would not fit the screen ends after the last line that does.
    const std::string endless = CFailureText::ForAlert(std::string(5000, 'y'));
    EXPECT_EQ(std::count(endless.begin(), endless.end(), '\n') + 1, static_cast<long>(CFailureText::kMaxLines));
    EXPECT_EQ(endless.substr(endless.size() - 4), " ...");
}

TEST(FailureText, NoticesKeepTheirOwnLinesAndWrapEach)
{
    const std::string reason = "Statement rejected by the database\r\nData too long for column 'firstName' at row 1";
    const std::string notice = "2 of 3 rows imported, 1 refused.\n1 row refused:\n- line 3: " +
                               CFailureText::OneLine(reason) + " " + std::string(60, 'x') + "\nColumns skipped: a\n";
    const std::string shown = CFailureText::ForNotice(notice);
    EXPECT_EQ(shown.find('\r'), std::string::npos);
    EXPECT_EQ(CheckedLines(shown, "notice"), 6u) << shown;
    EXPECT_EQ(shown.rfind("2 of 3 rows imported, 1 refused.\n1 row refused:\n- line 3: Statement rejected by the "
                          "database: Data too long for column",
                          0),
              0u)
        << shown;
    EXPECT_EQ(shown.substr(shown.size() - 19), "\nColumns skipped: a") << "no empty line after the last";

    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "line " + std::to_string(i) + "\n";
    const std::string cut = CFailureText::ForNotice(many);
    EXPECT_EQ(CheckedLines(cut, "many"), CFailureText::kMaxNoticeLines);
    EXPECT_EQ(cut.substr(cut.size() - 4), " ...");
}

}  // namespace
