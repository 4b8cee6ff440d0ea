// The main window's pieces without widgets: the navigation state (pages, the count after a
// save or delete, the highlighted row), how a photo is fitted into its box, the window's
// keys and how its texts name a contact.
#include "../../mainwindow/CMainWindowKeys.h"
#include "../../mainwindow/CMainWindowTexts.h"
#include "../../mainwindow/CPhotoBox.h"
#include "../../mainwindow/CRecordNavigation.h"
#include "../../mainwindow/CUndoHistory.h"
#include "../../mainwindow/CWindowPlacement.h"
#include "../platform/CTestTempDir.h"

#include "../../foundation/CConfigStore.h"
#include "../../foundation/CLabelText.h"
#include "CShippedTexts.h"

#include <FL/Enumerations.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the moves of `ops` (F first, P prev, N next, L last) and writes, per move, the offset
// after it and whether the page is to be fetched anew ("5+" / "5-").
std::string Moves(CRecordNavigation& nav, const std::string& ops)
{
    std::ostringstream out;
    for (char op : ops) {
        bool query = true;
        switch (op) {
        case 'F': nav.First(); break;
        case 'P': query = nav.Prev(); break;
        case 'N': query = nav.Next(); break;
        case 'L': query = nav.Last(); break;
        }
        out << nav.Offset() << (query ? "+" : "-") << " ";
    }
    return out.str();
}

}  // namespace

TEST(RecordNavigation, PagesMoveWithinTheCount)
{
    struct Row {
        const char* label;
        std::uint16_t pageSize;
        std::uint32_t count;
        const char* ops;
        const char* moves;
    } rows[] = {
        {"12 records, pages of 5", 5, 12, "NNNLPFP", "5+ 10+ 10- 10+ 5+ 0+ 0+ "},
        {"an exact multiple", 5, 10, "LNP", "5+ 5- 0+ "},
        {"no records", 5, 0, "LNP", "0+ 0- 0+ "},
        {"no paging", 0, 12, "NLP", "0- 0- 0- "},
        {"one page", 10, 7, "NL", "0- 0+ "},
    };
    for (const Row& row : rows) {
        CRecordNavigation nav;
        nav.SetPageSize(row.pageSize);
        nav.SetCount(row.count);
        EXPECT_EQ(Moves(nav, row.ops), row.moves) << row.label;
    }
}

// After a delete (or a find) the count may shrink below the page shown: the page moves back
// to the last one that holds records instead of staying empty.
TEST(RecordNavigation, ACountBelowThePageMovesItBack)
{
    struct Row {
        const char* label;
        std::uint16_t pageSize;
        std::uint32_t before, offset, after;
        std::uint32_t offsetAfter;
        bool moved;
    } rows[] = {
        {"last record of the last page deleted", 5, 11, 10, 10, 5, true},
        {"still records on the page", 5, 12, 10, 11, 10, false},
        {"count grows", 5, 10, 5, 11, 5, false},
        {"every record gone", 5, 6, 5, 0, 0, true},
        {"a find with fewer matches", 5, 40, 35, 3, 0, true},
    };
    for (const Row& row : rows) {
        CRecordNavigation nav;
        nav.SetPageSize(row.pageSize);
        nav.SetCount(row.before);
        while (nav.Offset() < row.offset && nav.Next()) {
        }
        ASSERT_EQ(nav.Offset(), row.offset) << row.label;
        EXPECT_EQ(nav.SetCount(row.after), row.moved) << row.label;
        EXPECT_EQ(nav.Offset(), row.offsetAfter) << row.label;
        EXPECT_EQ(nav.Count(), row.after) << row.label;
    }
}

TEST(RecordNavigation, TheHighlightIsTheCurrentRecordsRow)
{
    const std::map<std::string, std::vector<std::string>> page = {
        {"00000001_aaa", {"Ann"}}, {"00000002_b_b", {"Bo"}}, {"00000003_ccc", {"Cy"}}};
    struct Row {
        const char* key;
        int row;
    } rows[] = {
        {"aaa", 0}, {"b_b", 1}, {"ccc", 2},
        {"", -1},     // no current record
        {"zzz", -1},  // on another page
        {"b", -1},    // a key's prefix is another key
        {"cc", -1},
    };
    for (const Row& row : rows) {
        CRecordNavigation nav;
        nav.SetCurrentKey(row.key);
        EXPECT_EQ(nav.HighlightRow(page), row.row) << row.key;
    }
    CRecordNavigation nav;
    nav.SetCurrentKey("aaa");
    EXPECT_EQ(nav.HighlightRow({}), -1) << "an empty page";
}

// The Records choice offers the same sizes whatever the count (also below 5 records), the
// language file's own size among them, and "All" last.
TEST(RecordNavigation, TheRecordsChoiceOffersEverySizeWhateverTheCount)
{
    using Sizes = std::vector<std::uint16_t>;
    EXPECT_EQ(CRecordNavigation::PageSizes(5), (Sizes{5, 10, 20, 50, 100, 0}));
    EXPECT_EQ(CRecordNavigation::PageSizes(0), (Sizes{5, 10, 20, 50, 100, 0}));
    EXPECT_EQ(CRecordNavigation::PageSizes(25), (Sizes{5, 10, 20, 25, 50, 100, 0}));
    EXPECT_EQ(CRecordNavigation::PageSizes(500), (Sizes{5, 10, 20, 50, 100, 500, 0}));
}

// "Records 11-20 of 137": the page's first and last record of how many, the last page's
// last record being the count.
TEST(RecordNavigation, TheRangeSaysWhichRecordsOfHowManyThePageShows)
{
    struct Row {
        std::uint32_t count;
        std::uint16_t pageSize;
        int nexts;
        std::size_t shown;
        const char* expected;
    };
    const Row rows[] = {
        {137, 10, 1, 10, "Records 11-20 of 137"},
        {137, 10, 13, 7, "Records 131-137 of 137"},
        {3, 5, 0, 3, "Records 1-3 of 3"},
        {100020, 20, 5000, 20, "Records 100,001-100,020 of 100,020"},
        {12, 0, 0, 12, "Records 1-12 of 12"},
        {0, 5, 0, 0, "No records"},
    };
    for (const Row& row : rows) {
        CRecordNavigation nav;
        nav.SetPageSize(row.pageSize);
        nav.SetCount(row.count);
        for (int i = 0; i < row.nexts; ++i)
            nav.Next();
        EXPECT_EQ(nav.RangeText(row.shown, "Records {first}-{last} of {count}", "No records", ","), row.expected)
            << row.expected;
    }
    EXPECT_EQ(CRecordNavigation::Grouped(1234567, "."), "1.234.567");
    EXPECT_EQ(CRecordNavigation::Grouped(999, "."), "999");
}

TEST(RecordNavigation, ACriterionNeedsAFieldAndAnOperator)
{
    struct Row {
        const char* field;
        const char* op;
        bool inForce;
    } rows[] = {
        {"city", "=", true}, {"city", " LIKE ", true}, {"None", "=", false},
        {"city", "None", false}, {"city", "", false}, {"", "=", false},
    };
    for (const Row& row : rows) {
        CRecordNavigation nav;
        nav.SetFindField(row.field);
        nav.SetFindOperator(row.op);
        EXPECT_EQ(nav.IsFindInForce(), row.inForce) << row.field << " '" << row.op << "'";
    }
    EXPECT_EQ(CRecordNavigation::OperatorOfComparison(6), ">=") << "shown as \"at least\"";
    EXPECT_EQ(CRecordNavigation::OperatorOfComparison(7), CContactQuery::kContains);
    EXPECT_EQ(CRecordNavigation::OperatorOfComparison(8), CContactQuery::kStartsWith);
    EXPECT_EQ(CRecordNavigation::OperatorOfComparison(0), "") << "Select";
    EXPECT_EQ(CRecordNavigation::OperatorOfComparison(9), "");
    EXPECT_EQ(CRecordNavigation::OperatorOfComparison(-1), "");
}

TEST(PhotoBoxFit, ProportionsAreKept)
{
    struct Row {
        int width, height;
        bool enlarge;
        int fitWidth, fitHeight;
    } rows[] = {
        {1024, 768, false, 320, 240}, {640, 480, false, 320, 240},
        {300, 400, false, 180, 240},  // narrower but taller
        {640, 240, false, 320, 120},  // wider
        {200, 100, false, 200, 100},  // fits as it is
        {320, 240, false, 320, 240},
        {1, 5000, false, 1, 240},     // never below one pixel
        {160, 120, true, 320, 240},   // a picture file is shown as large as fits
    };
    for (const Row& row : rows) {
        int w = 0, h = 0;
        CPhotoBox::FitSize(row.width, row.height, 320, 240, row.enlarge, w, h);
        EXPECT_EQ(w, row.fitWidth) << row.width << "x" << row.height;
        EXPECT_EQ(h, row.fitHeight) << row.width << "x" << row.height;
    }
}

// Which command a key stands for, by mode and by where the focus is.
TEST(MainWindowKeys, EachKeyRunsItsCommandOnlyWhereItBelongs)
{
    using Keys = CMainWindowKeys;
    using C = Keys::ECommand;
    using F = Keys::EFocus;
    struct Row {
        const char* label;
        int key;
        int state;
        bool text;
        bool browsing;
        F focus;
        C expected;
    };
    const Row rows[] = {
        {"Ctrl+N browsing", 'n', FL_CTRL, false, true, F::Elsewhere, C::AddNew},
        {"Ctrl+N while adding is no second Add New", 'n', FL_CTRL, false, false, F::Form, C::Nothing},
        {"Ctrl+E", 'e', FL_CTRL, false, true, F::List, C::Edit},
        {"F2", FL_F + 2, 0, false, true, F::Form, C::Edit},
        {"Ctrl+S editing", 's', FL_CTRL, false, false, F::Form, C::Done},
        {"Ctrl+S browsing does nothing", 's', FL_CTRL, false, true, F::Form, C::Nothing},
        {"Ctrl+Enter editing", FL_Enter, FL_CTRL, false, false, F::Form, C::Done},
        {"Enter alone in a field is the field's", FL_Enter, 0, true, false, F::Form, C::Nothing},
        {"Escape editing", FL_Escape, 0, true, false, F::Form, C::Cancel},
        {"Escape browsing is the exit question's", FL_Escape, 0, true, true, F::List, C::Nothing},
        {"Delete on the list", FL_Delete, 0, false, true, F::List, C::Delete},
        {"Delete in the search box edits it", FL_Delete, 0, false, true, F::SearchBox, C::Nothing},
        {"Delete in the form while browsing", FL_Delete, 0, false, true, F::Form, C::ReadOnlyHint},
        {"Ctrl+Z browsing", 'z', FL_CTRL, false, true, F::List, C::Undo},
        {"Ctrl+Z in the search box undoes typing", 'z', FL_CTRL, false, true, F::SearchBox, C::Nothing},
        {"Ctrl+Z while editing undoes typing", 'z', FL_CTRL, false, false, F::Form, C::Nothing},
        {"Ctrl+F anywhere", 'f', FL_CTRL, false, false, F::Form, C::Search},
        {"a letter in the form while browsing", 'x', 0, true, true, F::Form, C::ReadOnlyHint},
        {"a letter in the search box", 'x', 0, true, true, F::SearchBox, C::Nothing},
        {"a letter in the form while editing", 'x', 0, true, false, F::Form, C::Nothing},
        {"Ctrl+C copies from the read-only form", 'c', FL_CTRL, false, true, F::Form, C::Nothing},
        {"Ctrl+V would paste into it", 'v', FL_CTRL, false, true, F::Form, C::ReadOnlyHint},
        {"arrows move in it", FL_Down, 0, false, true, F::Form, C::Nothing},
    };
    for (const Row& row : rows) {
        Keys::CPress press;
        press.m_nKey = row.key;
        press.m_nState = row.state;
        press.m_bHasText = row.text;
        press.m_bBrowsing = row.browsing;
        press.m_bTableLoaded = true;
        press.m_eFocus = row.focus;
        EXPECT_EQ(Keys::CommandOf(press), row.expected) << row.label;
    }
    // Without the table there is no record to act on: only the search box answers.
    Keys::CPress press;
    press.m_nKey = 'n';
    press.m_nState = FL_CTRL;
    EXPECT_EQ(Keys::CommandOf(press), C::Nothing);
    press.m_nKey = 'f';
    EXPECT_EQ(Keys::CommandOf(press), C::Search);
}

// How questions and the status line name a contact, and placeholders filled in one pass.
TEST(MainWindowTexts, ContactsAreNamedAndPlaceholdersFilled)
{
    struct Row {
        const char* first;
        const char* last;
        const char* company;
        const char* email;
        const char* expected;
    };
    const Row rows[] = {
        {"Hans", "M\xC3\xBCller", "", "", "Hans M\xC3\xBCller"},
        {" Hans ", "", "Corvid Works", "", "Hans"},
        {"", "", "Corvid Works", "h@example.org", "Corvid Works"},
        {"", " ", "", "h@example.org", "h@example.org"},
        {"", "", "", "", "(no name)"},
    };
    for (const Row& row : rows) {
        AddressRecord record;
        record.firstName = row.first;
        record.lastName = row.last;
        record.company = row.company;
        record.email = row.email;
        EXPECT_EQ(CMainWindowTexts::ContactName(record, "(no name)"), row.expected) << row.expected;
    }
    EXPECT_EQ(CMainWindowTexts::Fill("Delete the contact {name}?", "name", "{name} {x}"),
              "Delete the contact {name} {x}?");
    EXPECT_EQ(CMainWindowTexts::Fill("{name}{name}{nam}", "name", "A"), "AA{nam}");
    const CMainWindowTexts english;
    EXPECT_EQ(english.Get(CMainWindowTexts::kDeleteQuestion), "Delete the contact {name}?");
    EXPECT_STREQ(CMainWindowTexts::Entry(CMainWindowTexts::kNew).m_pszKey, "New");
}

// Every text the window shows is in the shipped language files, German and Russian ones in
// their language: a German or Russian session shows no English text of the window's own.
TEST(MainWindowTexts, TheShippedLanguagesHaveEveryTextOfTheWindow)
{
    // Texts that may read the same in another language (names, symbols, numbers).
    std::set<std::string> same = {"TabName", "Thousands"};
    std::vector<std::pair<std::string, std::string>> keys;
    for (int i = 0; i < CMainWindowTexts::kTextCount; ++i) {
        const CMainWindowTexts::CEntry& entry = CMainWindowTexts::Entry(static_cast<CMainWindowTexts::EText>(i));
        keys.emplace_back(entry.m_pszKey, entry.m_pszEnglish);
    }
    // The import's question, asked by the CSV command in the window's language.
    keys.emplace_back("IMPORT_TABLE_MSG", "Do you want to create database table with xl sheet name?");
    keys.emplace_back("IMPORT_TABLE_HINT", "");
    // The names of the More details lines; some read the same in German.
    for (const std::string& english : CRecordDetailsText::LabelTexts())
        keys.emplace_back(CMainWindowTexts::DetailKey(english), english);
    for (const char* german : {"Detail_Fax", "Detail_Pager", "Detail_Organisation", "Detail_Name", "Detail_Logo",
                               "Detail_April", "Detail_August", "Detail_September", "Detail_November"})
        same.insert(german);
    ExpectShippedTexts(keys, same);
}

// The history keeps the newest steps, newest first, and forgets the oldest beyond its bound.
TEST(UndoHistory, TheNewestStepsAreKeptNewestFirst)
{
    CUndoHistory history;
    EXPECT_TRUE(history.IsEmpty());
    for (std::size_t i = 0; i < CUndoHistory::kMaxSteps + 5; ++i) {
        AddressRecord record;
        record.CLSID = std::to_string(i);
        if (i % 2 == 0)
            history.PushDeleted(record);
        else
            history.PushEdited(record);
    }
    EXPECT_EQ(history.Size(), CUndoHistory::kMaxSteps);
    EXPECT_EQ(history.Newest().m_record.CLSID, std::to_string(CUndoHistory::kMaxSteps + 4));
    EXPECT_EQ(history.Newest().m_eKind, CUndoHistory::EKind::Deleted);
}

// A kept place is fitted to the screen the window opens on: at least the window's smallest
// size, at most the screen's, and moved in as little as it takes to lie on the screen.
TEST(WindowPlacement, AKeptPlaceIsFittedToTheScreen)
{
    using R = CWindowPlacement::CRect;
    const R screen = {0, 0, 1920, 1080};
    struct Row {
        const char* label;
        R kept;
        R fitted;
    } rows[] = {
        {"on the screen", {100, 50, 1200, 900}, {100, 50, 1200, 900}},
        {"below the smallest size", {100, 50, 400, 300}, {100, 50, 870, 650}},
        {"off to the right (a screen no longer there)", {2500, 100, 1000, 800}, {920, 100, 1000, 800}},
        {"off to the left and above", {-3000, -200, 1000, 800}, {0, 0, 1000, 800}},
        {"larger than the screen", {-10, -10, 3000, 2000}, {0, 0, 1920, 1080}},
        {"partly off the bottom", {300, 900, 1000, 800}, {300, 280, 1000, 800}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CWindowPlacement::Fit(row.kept, screen, 870, 650), row.fitted) << row.label;
    // A second screen right of the first.
    EXPECT_EQ(CWindowPlacement::Fit({2000, 100, 1000, 800}, {1920, 0, 1280, 1024}, 870, 650),
              (R{2000, 100, 1000, 800}));
}

// The entries written are read back; entries hand-edited into something else, or missing,
// count as not kept (the window then opens as it would without them).
TEST(WindowPlacement, EntriesReadBackOrCountAsNotKept)
{
    CTestTempDir dir;
    const std::string file = dir.Path() + "/AppConfig.ini";
    CWindowPlacement::CRect place;
    CWindowPlacement::CPageSize size;
    EXPECT_FALSE(CWindowPlacement::ReadPlace(file, place));
    EXPECT_FALSE(CWindowPlacement::ReadPageSize(file, size));
    ASSERT_TRUE(CWindowPlacement::WritePlace(file, {-1280, 20, 1100, 800}));
    ASSERT_TRUE(CWindowPlacement::ReadPlace(file, place));
    EXPECT_EQ(place, (CWindowPlacement::CRect{-1280, 20, 1100, 800}));
    struct Row {
        const char* stored;
        bool read;
        bool fit;
        std::uint16_t size;
    } sizes[] = {
        {"Fit", true, true, 0}, {"All", true, false, 0}, {"20", true, false, 20},
        {"0", false, false, 0}, {"-5", false, false, 0}, {"20 rows", false, false, 0},
        {"70000", false, false, 0}, {"", false, false, 0},
    };
    for (const Row& row : sizes) {
        WriteIniValue(file, CWindowPlacement::kSection, "PageSize", row.stored);
        CWindowPlacement::CPageSize read{false, 999};
        EXPECT_EQ(CWindowPlacement::ReadPageSize(file, read), row.read) << row.stored;
        if (row.read) {
            EXPECT_EQ(read.fit, row.fit) << row.stored;
            EXPECT_EQ(read.size, row.size) << row.stored;
        }
    }
    for (const char* width : {"wide", "0", "-900", "99999999999", "1100.5"}) {
        WriteIniValue(file, CWindowPlacement::kSection, "Width", width);
        EXPECT_FALSE(CWindowPlacement::ReadPlace(file, place)) << width;
    }
}
