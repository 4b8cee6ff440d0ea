// The account an import gives the user: counts, the refused items with their place and name,
// what was noticed, skipped columns, and how a stopped, broken-off or failed import is told.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../dbremote/CImportResult.h"

namespace {

TEST(ImportResult, TextTellsWhatHappened) {
    struct Row {
        const char* label;
        std::function<CImportResult()> make;
        std::string summary;
        std::string text;
    } rows[] = {
        {"every row in",
         [] {
             CImportResult r;
             r.SetTotal(3);
             r.AddImported(3);
             return r;
         },
         "3 of 3 rows imported.", "3 of 3 rows imported."},
        {"a refused row and skipped columns (each named once), the reason on one line",
         [] {
             CImportResult r;
             r.SetTotal(3);
             r.AddImported(2);
             r.Refuse(4, "Statement rejected by the database\r\nData too long for column 'firstName' at row 1\r\n",
                      "Ann\r\nLee");
             r.SkipColumn("Nickname");
             r.SkipColumn("Labels");
             r.SkipColumn("Nickname");
             r.AddNote("1 birthday was left empty.");
             return r;
         },
         "2 of 3 rows imported, 1 refused.",
         "2 of 3 rows imported, 1 refused.\n"
         "1 row refused:\n"
         "- \"Ann Lee\" (line 4): Statement rejected by the database: Data too long for column 'firstName' at row 1\n"
         "Columns skipped: Nickname, Labels\n"
         "1 birthday was left empty."},
        {"every refusal is listed in file order, with its place when it has one",
         [] {
             CImportResult r;
             r.SetTotal(4);
             r.AddImported(1);
             r.Refuse(2, "first");
             r.Refuse(0, "second");
             r.Refuse(5, "third", "Bo");
             return r;
         },
         "1 of 4 rows imported, 3 refused.",
         "1 of 4 rows imported, 3 refused.\n3 rows refused:\n- line 2: first\n- second\n- \"Bo\" (line 5): third"},
        {"a stopped bulk import says the table holds only the rows written",
         [] {
             CImportResult r;
             r.SetTable("Stop Test");
             r.SetTotal(6000);
             r.AddImported(120);
             r.Stop();
             return r;
         },
         "Import stopped: 120 of 6000 rows imported into the table \"Stop Test\".",
         "Import stopped: 120 of 6000 rows imported into the table \"Stop Test\".\n"
         "The rest of the file was not sent.\n"
         "The table \"Stop Test\" holds only those 120 rows."},
        {"broken off by a failure",
         [] {
             CImportResult r;
             r.SetTable("t");
             r.SetTotal(5);
             r.AddImported(1);
             r.BreakOff(3, "timeout");
             return r;
         },
         "Import broken off: 1 of 5 rows imported into the table \"t\".",
         "Import broken off: 1 of 5 rows imported into the table \"t\".\n"
         "The import was broken off at line 3: timeout\n"
         "The rest of the file was not sent.\n"
         "The table \"t\" holds only those 1 row."},
        {"nothing could be imported",
         [] {
             CImportResult r;
             r.SetTotal(2);
             r.SkipColumn("x");
             r.Fail("cannot open /tmp/a.csv: No such file or directory (errno 2)");
             return r;
         },
         "Nothing was imported: cannot open /tmp/a.csv: No such file or directory (errno 2)",
         "Nothing was imported: cannot open /tmp/a.csv: No such file or directory (errno 2)"},
        {"a file without data rows",
         [] { return CImportResult(); }, "0 of 0 rows imported: the file holds none.",
         "0 of 0 rows imported: the file holds none."},
        {"the nouns of another import, items by number and name, counted properties, what was noticed",
         [] {
             CImportResult r("card", "cards", "Properties skipped");
             r.SetTotal(3);
             r.AddImported(2);
             r.Refuse({2, 7, "No End", "no END:VCARD before the next card"});
             r.SkipColumn("X-ABLABEL", 2);
             r.SkipColumn("X-SKYPE", 1);
             r.SkipColumn("X-ABLABEL", 1);
             r.Notice({3, 9, "Bob", "the birthday --0229 has no year; it was not stored"});
             return r;
         },
         "2 of 3 cards imported, 1 refused.",
         "2 of 3 cards imported, 1 refused.\n"
         "1 card refused:\n"
         "- card 2 \"No End\" (line 7): no END:VCARD before the next card\n"
         "Properties skipped: X-ABLABEL (3), X-SKYPE (1)\n"
         "Noticed:\n"
         "- card 3 \"Bob\" (line 9): the birthday --0229 has no year; it was not stored"},
        {"an import that reads as it goes, stopped: the count is of the items read",
         [] {
             CImportResult r("card", "cards", "Properties skipped");
             r.AddImported(12);
             r.Refuse({3, 10, "", "bad quoted-printable"});
             r.SetTotal(13, false);
             r.Stop();
             return r;
         },
         "Import stopped: 12 of the first 13 cards imported, 1 refused.",
         "Import stopped: 12 of the first 13 cards imported, 1 refused.\n"
         "1 card refused:\n"
         "- card 3 (line 10): bad quoted-printable\n"
         "The rest of the file was not sent."},
    };
    for (const Row& r : rows) {
        const CImportResult result = r.make();
        EXPECT_EQ(result.Summary(), r.summary) << r.label;
        EXPECT_EQ(result.Text(), r.text) << r.label;
    }
}

TEST(ImportResult, ManySkippedColumnsAreCounted) {
    CImportResult result;
    result.SetTotal(1);
    result.AddImported();
    for (int i = 1; i <= 15; ++i) result.SkipColumn("c" + std::to_string(i));
    EXPECT_EQ(result.Text(), "1 of 1 row imported.\nColumns skipped: c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12 "
                             "and 3 more");
    EXPECT_EQ(result.SkippedColumns().size(), 15u);
}

// A file of endless refusals or property names: the lists stay bounded, the counts do not,
// and the text names the first few and counts the rest.
TEST(ImportResult, ListsAreBoundedAndTheTextCountsTheRest) {
    CImportResult result("card", "cards", "Properties skipped");
    const std::size_t many = 20000;
    for (std::size_t i = 1; i <= many; ++i) {
        result.Refuse({i, i * 3, "Card " + std::to_string(i), "broken"});
        result.SkipColumn("X-P" + std::to_string(i), 1);
    }
    result.SetTotal(many);
    EXPECT_EQ(result.Refused(), many);
    EXPECT_EQ(result.RefusedItems().size(), CImportResult::kMaxListed);
    ASSERT_EQ(result.SkippedColumns().size(), CImportResult::kMaxListed);
    EXPECT_EQ(result.SkippedColumns().back(),
              std::make_pair(std::string(CImportResult::kOtherSkipped), many - CImportResult::kMaxListed + 1));

    const std::string text = result.Text(2);
    EXPECT_EQ(text, "0 of 20000 cards imported, 20000 refused.\n"
                    "20000 cards refused:\n"
                    "- card 1 \"Card 1\" (line 3): broken\n"
                    "- card 2 \"Card 2\" (line 6): broken\n"
                    "- and 19998 more\n"
                    "Properties skipped: X-P1 (1), X-P2 (1), X-P3 (1), X-P4 (1), X-P5 (1), X-P6 (1), X-P7 (1), X-P8 (1), "
                    "X-P9 (1), X-P10 (1), X-P11 (1), X-P12 (1) and 188 more");

    // A name as long as a value can be is cut in the list, at a character.
    CImportResult one;
    std::string name;
    for (int i = 0; i < 100; ++i) name += "\xC3\xA9";
    one.Refuse(2, "too long", name);
    const std::string& kept = one.RefusedItems().at(0).m_strName;
    EXPECT_EQ(kept, name.substr(0, 120) + "...");
}

}  // namespace
