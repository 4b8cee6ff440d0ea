// The parameters and components of a record's further value as other code reads them.
#include <gtest/gtest.h>

#include "../../records/CRecordDetail.h"
#include "../../records/CRecordDetailsText.h"
#include "CRecordDetailPrint.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

TEST(RecordDetail, ParametersAreReadOneValueAPair) {
    struct Row {
        const char* m_pszParams;
        Params m_expected;
    };
    const Row rows[] = {
        {"", {}},
        {"TYPE=home,voice;PREF=1", {{"TYPE", "home"}, {"TYPE", "voice"}, {"PREF", "1"}}},
        {"type=WORK;type=cell", {{"TYPE", "WORK"}, {"TYPE", "cell"}}},
        {"CELL;VOICE", {{"TYPE", "CELL"}, {"TYPE", "VOICE"}}},
        {"LABEL=\"1 Main St;Apt 4, Lyon\";TYPE=work", {{"LABEL", "1 Main St;Apt 4, Lyon"}, {"TYPE", "work"}}},
    };
    for (const Row& row : rows) {
        const CRecordDetail detail("TEL", row.m_pszParams, "1");
        EXPECT_EQ(detail.Params(), row.m_expected) << row.m_pszParams;
        // Written again, the text reads back the same.
        EXPECT_EQ(CRecordDetail("TEL", CRecordDetail::ParamsText(row.m_expected), "1").Params(), row.m_expected)
            << row.m_pszParams;
    }
    const CRecordDetail tel("TEL", "type=WORK;type=cell;PREF=2", "1");
    EXPECT_EQ(tel.Types(), (std::vector<std::string>{"work", "cell"}));
    EXPECT_TRUE(tel.HasType("Cell"));
    EXPECT_EQ(tel.Param("pref"), "2");
    EXPECT_EQ(CRecordDetail::ParamsText({{"type", "home"}, {"PREF", "1"}, {"TYPE", "voice"}}), "TYPE=home,voice;PREF=1");
}

TEST(RecordDetail, ComponentsSplitAtUnescapedSemicolons) {
    EXPECT_EQ(CRecordDetail("ADR", "", ";;12 Main St\\; Rear;Lyon;;;").Components(),
              (std::vector<std::string>{"", "", "12 Main St\\; Rear", "Lyon", "", "", ""}));
    EXPECT_EQ(CRecordDetail("NICKNAME", "", "Majsan").Components(), (std::vector<std::string>{"Majsan"}));
}

}  // namespace

namespace {

// The values as the form shows them, and the lines typed over them back into values.
TEST(RecordDetailsText, OneValueALineAndEditsBackIntoValues) {
    const CRecordDetails stored = {
        CRecordDetail::ColumnsPart("N", "", {"", "", "Maria", "", "Jr."}),
        {"TEL", "TYPE=home,voice;PREF=1", "+46 8 444 55 66"},
        {"NICKNAME", "", "Majsan,Maja"},
        {"TEL", "TYPE=CELL", "0701", "Holiday house"},
        {"BDAY", "", "--1103"},
        {"X-SKYPE", "", "maj.s"},
        {"NOTE", "", "two\\nlines\\, one note"},
        {"URL", "", "http://example.org", "_$!<HomePage>!$_"},
    };
    EXPECT_EQ(CRecordDetailsText::Lines(stored),
              (std::vector<std::string>{"Middle name: Maria", "Name suffix: Jr.", "Home phone: +46 8 444 55 66",
                                        "Nickname: Majsan, Maja", "Holiday house: 0701", "Birthday: 3 November",
                                        "X-SKYPE: maj.s", "Note: two\\nlines, one note", "HomePage: http://example.org"}));
    // Shown and given back unchanged, every value stays as it was, parameters and all.
    EXPECT_EQ(CRecordDetailsText::Apply(stored, CRecordDetailsText::Text(stored)), stored);

    struct Row {
        const char* label;
        std::string text;
        CRecordDetails expected;
    };
    const std::vector<Row> rows = {
        {"a value changed keeps its kind", "Home phone: +46 8 444 00 00",
         {{"TEL", "TYPE=home,voice;PREF=1", "+46 8 444 00 00"}}},
        {"a line taken away takes its value", "", {}},
        {"a part of the name changed and one added", "Middle name: Mia\nName prefix: Dr.",
         {CRecordDetail::ColumnsPart("N", "", {"", "", "Mia", "Dr.", ""})}},
        {"new lines of known kinds", "Work mobile: 0702\nNickname: A, B\nBirthday: 15 April\nHome country: Sweden",
         {CRecordDetail::ColumnsPart("ADR", "home", {"", "", "", "", "", "", "Sweden"}),
          {"TEL", "TYPE=work,cell", "0702"},
          {"NICKNAME", "", "A,B"},
          {"BDAY", "", "--0415"}}},
        {"a property by its name", "X-TWITTER: @maj", {{"X-TWITTER", "", "@maj"}}},
        {"a label of the user's own, its kind from the value",
         "Cabin: +46 70 9\nBoss: boss@acme.example\nBlog: https://maj.example\nDog: Rex, a terrier",
         {{"TEL", "", "+46 70 9", "Cabin"},
          {"EMAIL", "", "boss@acme.example", "Boss"},
          {"URL", "", "https://maj.example", "Blog"},
          {"NOTE", "", "Rex\\, a terrier", "Dog"}}},
        {"empty lines and empty values are no values", "\n\nNickname:\n  \n", {}},
    };
    const CRecordDetails first = {{"TEL", "TYPE=home,voice;PREF=1", "+46 8 444 55 66"}};
    const CRecordDetails name = {CRecordDetail::ColumnsPart("N", "", {"", "", "Maria", "", ""})};
    for (const Row& row : rows) {
        const CRecordDetails& before = std::string(row.label).find("name") != std::string::npos ? name : first;
        EXPECT_EQ(CRecordDetailsText::Apply(before, row.text), row.expected) << row.label;
    }
}

// In the reader's language: the names of kinds, parts and months are shown translated, the
// lines read back into the very values, and lines typed with either the shown or the English
// names are understood. A label of the value's own is never translated.
TEST(RecordDetailsText, NamesInTheReadersLanguage) {
    CRecordDetailsText::CLabels german;
    german.Set("Home phone", "Telefon (privat)");
    german.Set("Middle name", "Zweiter Vorname");
    german.Set("November", "November");
    german.Set("April", "April");
    german.Set("March", "M\xC3\xA4rz");
    german.Set("Work mobile", "Mobil (Arbeit)");
    german.Set("Nickname", "Spitzname");
    const CRecordDetails stored = {
        CRecordDetail::ColumnsPart("N", "", {"", "", "Maria", "", ""}),
        {"TEL", "TYPE=home,voice", "+46 8 444 55 66"},
        {"TEL", "TYPE=CELL", "0701", "Holiday house"},
        {"BDAY", "", "--0305"},
    };
    EXPECT_EQ(CRecordDetailsText::Lines(stored, german),
              (std::vector<std::string>{"Zweiter Vorname: Maria", "Telefon (privat): +46 8 444 55 66",
                                        "Holiday house: 0701", "Birthday: 5 M\xC3\xA4rz"}));
    EXPECT_EQ(CRecordDetailsText::Apply(stored, CRecordDetailsText::Text(stored, german), german), stored);
    // The English lines stay what files hold.
    EXPECT_EQ(CRecordDetailsText::Lines(stored)[1], "Home phone: +46 8 444 55 66");

    struct Row {
        const char* label;
        std::string text;
        CRecordDetails expected;
    };
    const std::vector<Row> rows = {
        {"a new line with a shown name", "Mobil (Arbeit): 0702\nspitzname: Maja",
         {{"TEL", "TYPE=work,cell", "0702"}, {"NICKNAME", "", "Maja"}}},
        {"a new line with an English name", "Work mobile: 0702", {{"TEL", "TYPE=work,cell", "0702"}}},
        {"a part by its shown name", "Zweiter Vorname: Mia", {CRecordDetail::ColumnsPart("N", "", {"", "", "Mia", "", ""})}},
        {"a month by its shown name", "Birthday: 1 M\xC3\xA4rz", {{"BDAY", "", "--0301"}}},
        {"a month by its English name", "Birthday: 1 March", {{"BDAY", "", "--0301"}}},
    };
    for (const Row& row : rows) EXPECT_EQ(CRecordDetailsText::Apply({}, row.text, german), row.expected) << row.label;
}

}  // namespace
