// The main window's pieces without widgets: the navigation state (pages, the count after a
// save or delete, the highlighted row), how a photo is fitted into its box, the window's
// keys and how its texts name a contact.
#include "../../mainwindow/CMainWindowKeys.h"
#include "../../mainwindow/CMainWindowTexts.h"
#include "../../mainwindow/CPhotoBox.h"
#include "../../mainwindow/CRecordNavigation.h"

#include <FL/Enumerations.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

TEST(RecordNavigation, TheRecordsChoiceOffersAllAndOneEntryPerPage)
{
    using Items = std::vector<std::string>;
    EXPECT_EQ(CRecordNavigation::PageChoiceItems(12, 5), (Items{"All", "Items 005", "Items 010", "Items 015"}));
    EXPECT_EQ(CRecordNavigation::PageChoiceItems(20, 10), (Items{"All", "Items 005", "Items 015"}));
    EXPECT_EQ(CRecordNavigation::PageChoiceItems(0, 5), Items{});
    EXPECT_EQ(CRecordNavigation::PageChoiceItems(12, 0), Items{});
    struct Row {
        const char* text;
        std::uint16_t size;
    } rows[] = {{"All", 0}, {"Items 010", 10}, {"Items 005", 5}, {"25", 25}, {"Items x", 0}};
    for (const Row& row : rows)
        EXPECT_EQ(CRecordNavigation::PageSizeOfItem(row.text), row.size) << row.text;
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
    EXPECT_EQ(CRecordNavigation::OperatorOfComparison(6), ">=") << "shown as =>";
    EXPECT_EQ(CRecordNavigation::OperatorOfComparison(7), " LIKE ");
    EXPECT_EQ(CRecordNavigation::OperatorOfComparison(0), "") << "Select";
    EXPECT_EQ(CRecordNavigation::OperatorOfComparison(8), "");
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
        {"Ctrl+N while adding is no second Add New", 'n', FL_CTRL, false, false, F::Form, C::None},
        {"Ctrl+E", 'e', FL_CTRL, false, true, F::List, C::Edit},
        {"F2", FL_F + 2, 0, false, true, F::Form, C::Edit},
        {"Ctrl+S editing", 's', FL_CTRL, false, false, F::Form, C::Done},
        {"Ctrl+S browsing does nothing", 's', FL_CTRL, false, true, F::Form, C::None},
        {"Ctrl+Enter editing", FL_Enter, FL_CTRL, false, false, F::Form, C::Done},
        {"Enter alone in a field is the field's", FL_Enter, 0, true, false, F::Form, C::None},
        {"Escape editing", FL_Escape, 0, true, false, F::Form, C::Cancel},
        {"Escape browsing is the exit question's", FL_Escape, 0, true, true, F::List, C::None},
        {"Delete on the list", FL_Delete, 0, false, true, F::List, C::Delete},
        {"Delete in the search box edits it", FL_Delete, 0, false, true, F::SearchBox, C::None},
        {"Delete in the form while browsing", FL_Delete, 0, false, true, F::Form, C::ReadOnlyHint},
        {"Ctrl+Z browsing", 'z', FL_CTRL, false, true, F::List, C::Undo},
        {"Ctrl+Z in the search box undoes typing", 'z', FL_CTRL, false, true, F::SearchBox, C::None},
        {"Ctrl+Z while editing undoes typing", 'z', FL_CTRL, false, false, F::Form, C::None},
        {"Ctrl+F anywhere", 'f', FL_CTRL, false, false, F::Form, C::Search},
        {"a letter in the form while browsing", 'x', 0, true, true, F::Form, C::ReadOnlyHint},
        {"a letter in the search box", 'x', 0, true, true, F::SearchBox, C::None},
        {"a letter in the form while editing", 'x', 0, true, false, F::Form, C::None},
        {"Ctrl+C copies from the read-only form", 'c', FL_CTRL, false, true, F::Form, C::None},
        {"Ctrl+V would paste into it", 'v', FL_CTRL, false, true, F::Form, C::ReadOnlyHint},
        {"arrows move in it", FL_Down, 0, false, true, F::Form, C::None},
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
    EXPECT_EQ(Keys::CommandOf(press), C::None);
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
