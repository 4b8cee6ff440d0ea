// The account an import gives the user: counts, the first refused row, skipped columns, and
// how a stopped, broken-off or failed import is told.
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
             r.Refuse(4, "Statement rejected by the database\r\nData too long for column 'firstName' at row 1\r\n");
             r.SkipColumn("Nickname");
             r.SkipColumn("Labels");
             r.SkipColumn("Nickname");
             r.AddNote("1 birthday was left empty.");
             return r;
         },
         "2 of 3 rows imported.",
         "2 of 3 rows imported.\n"
         "1 row refused, the first at line 4: Statement rejected by the database: Data too long for column "
         "'firstName' at row 1\n"
         "Columns skipped: Nickname, Labels\n"
         "1 birthday was left empty."},
        {"the first refusal is the one named",
         [] {
             CImportResult r;
             r.SetTotal(4);
             r.AddImported(1);
             r.Refuse(2, "first");
             r.Refuse(0, "second");
             r.Refuse(5, "third");
             return r;
         },
         "1 of 4 rows imported.", "1 of 4 rows imported.\n3 rows refused, the first at line 2: first"},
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
        {"the nouns of another import",
         [] {
             CImportResult r("card", "cards", "Properties skipped");
             r.SetTotal(1);
             r.AddImported();
             r.SkipColumn("X-ABLABEL");
             return r;
         },
         "1 of 1 card imported.", "1 of 1 card imported.\nProperties skipped: X-ABLABEL"},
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

}  // namespace
