// The record list: cell and heading texts, page loads, and the row click that hands the
// row's CLSID to the parent window. Real widgets under the private X server; clicks are
// synthesised toolkit events. Ends with a screenshot of list and form for people to look at.
#include "FormTestDir.h"

#include "../../form/CFltfDBUtil.h"
#include "../../form/CWidgetScroll.h"
#include "../../form/Cquorvendal_addressbookTabView.h"
#include "../../form/ScrollItem.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>
// After gtest: the toolkit's drawing header brings X11 macros (None, Bool).
#include <FL/fl_draw.H>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

extern char** environ;

namespace {

using Captions = std::map<std::uint16_t, std::string>;
using PageRows = Cquorvendal_addressbookTabView::Rows;

// The list inside a shown window, set up as the main window does.
struct ShownList {
    ShownList() : window(new Fl_Window(870, 650, "list"))
    {
        list = new Cquorvendal_addressbookTabView("quorvendal_addressbook", "eng");
        list->col_header(1);
        list->col_resize(1);
        list->selection_color(FL_YELLOW);
        list->when(FL_WHEN_RELEASE);
        window->end();
        list->SetRowClickCallback([this](const std::string& clsid) { clicks.push_back(clsid); });
    }
    void Show()
    {
        window->show();
        for (int i = 0; i < 20; ++i)
            Fl::check();
    }
    // Left (or other) button pressed and released at window point (x, y).
    void Click(int x, int y, int button = FL_LEFT_MOUSE)
    {
        Fl::e_x = x;
        Fl::e_y = y;
        Fl::e_x_root = x + window->x();
        Fl::e_y_root = y + window->y();
        Fl::e_keysym = FL_Button + button;
        Fl::e_clicks = 0;
        Fl::e_is_click = 1;
        Fl::e_state = FL_BUTTON(button);
        Fl::e_number = FL_PUSH;
        static_cast<Fl_Widget*>(list)->handle(FL_PUSH);
        Fl::e_state = 0;
        Fl::e_number = FL_RELEASE;
        static_cast<Fl_Widget*>(list)->handle(FL_RELEASE);
        Fl::check();
    }
    // Window point in the middle of cell (row, column); row -1 is the heading row. The
    // table is not scrolled.
    void CellPoint(int row, int column, int& x, int& y) const
    {
        x = list->x() + Fl::box_dx(list->box()) + (list->row_header() ? list->row_header_width() : 0);
        for (int c = 0; c < column; ++c)
            x += list->col_width(c);
        x += list->col_width(column) / 2;
        y = list->y() + Fl::box_dy(list->box());
        if (row < 0) {
            y += list->col_header_height() / 2;
            return;
        }
        y += list->col_header_height();
        for (int r = 0; r < row; ++r)
            y += list->row_height(r);
        y += list->row_height(row) / 2;
    }
    std::unique_ptr<Fl_Window> window;
    Cquorvendal_addressbookTabView* list = nullptr;
    std::vector<std::string> clicks;
};

const Captions kCaptions = {{0, "firstName"}, {1, "city"}, {2, "\\E5\\9F\\8E"}};
const PageRows kPage = {
    {" 00000001 _aaa-1", {" Ann ", "Lyon"}},
    {" 00000002 _bbb-2", {"Bo\r\nb", " Paris\n ", "x", "y"}},
    {" 00000003 _abc", {"\t Cy", ""}},
};

}  // namespace

TEST(RecordList, CellsAreTrimmedOneLineFieldsAndHeadingsAreDecoded)
{
    ShownList shown;
    Cquorvendal_addressbookTabView& list = *shown.list;
    EXPECT_EQ(list.x(), 9);
    EXPECT_EQ(list.y(), 20);
    EXPECT_EQ(list.w(), 500);
    EXPECT_EQ(list.h(), 250);
    EXPECT_EQ(list.GetTableName(), "quorvendal_addressbook");
    list.LoadRows(&kCaptions, &kPage);
    EXPECT_EQ(list.cols(), 3);
    EXPECT_EQ(list.rows(), 3);

    struct Cell {
        int row, column;
        const char* text;
    } cells[] = {
        {0, 0, "Ann"}, {0, 1, "Lyon"}, {0, 2, ""},     // blanks trimmed; missing field empty
        {1, 0, "Bo\xE2\x8F\x8E" "b"}, {1, 1, "Paris\xE2\x8F\x8E"}, {1, 2, "x"},  // a break is one mark
        {2, 0, "\t Cy"}, {2, 1, ""},                   // only blanks are trimmed; empty middle field
        {3, 0, ""}, {-1, 0, ""}, {0, -1, ""},          // outside the page
    };
    for (const Cell& c : cells)
        EXPECT_EQ(list.CellText(c.row, c.column), c.text) << c.row << "," << c.column;
    EXPECT_EQ(list.HeadingText(0), "firstName");
    EXPECT_EQ(list.HeadingText(2), "\xE5\x9F\x8E");
    EXPECT_EQ(list.HeadingText(3), "");

    // An empty page keeps the headings and shows no rows; no map leaves that part alone.
    const PageRows empty;
    list.LoadRows(nullptr, &empty);
    EXPECT_EQ(list.rows(), 0);
    EXPECT_EQ(list.cols(), 3);
    EXPECT_EQ(list.HeadingText(1), "city");
    const Captions two = {{5, "b"}, {9, "a"}};
    list.LoadRows(&two, nullptr);
    EXPECT_EQ(list.cols(), 2);
    EXPECT_EQ(list.HeadingText(0), "b");
    EXPECT_EQ(list.HeadingText(1), "a");
}

TEST(RecordList, ReleasingTheLeftButtonOnARowGivesItsClsid)
{
    ShownList shown;
    shown.list->LoadRows(&kCaptions, &kPage);
    shown.Show();
    int x = 0, y = 0;
    shown.CellPoint(2, 1, x, y);
    shown.Click(x, y);
    shown.CellPoint(0, 0, x, y);
    shown.Click(x, y);
    EXPECT_EQ(shown.clicks, (std::vector<std::string>{"abc", "aaa-1"}));
    EXPECT_TRUE(shown.list->row_selected(0));

    // Other buttons, the headings and the space below the rows do nothing.
    shown.clicks.clear();
    shown.CellPoint(1, 0, x, y);
    shown.Click(x, y, FL_RIGHT_MOUSE);
    shown.CellPoint(-1, 0, x, y);
    shown.Click(x, y);
    shown.Click(shown.list->x() + 40, shown.list->y() + shown.list->h() - 10);
    EXPECT_TRUE(shown.clicks.empty());
    // None of them moved the highlight off the row clicked last.
    EXPECT_EQ(shown.list->HighlightRow(), 0);
    EXPECT_TRUE(shown.list->row_selected(0));
    EXPECT_FALSE(shown.list->row_selected(1));
}

// A password column never shows its value; a date-time column's NULL is no text (a text
// column may hold the word itself).
TEST(RecordList, SecretAndDateTimeColumnsShowTheirOwnWay)
{
    ShownList shown;
    const Captions captions = {{0, "name"}, {1, "password"}, {2, "birthday"}};
    // A value holding ";" moves no later value out of its column.
    const PageRows page = {{" 00000001 _a", {"null", "s3cret", "null"}},
                           {" 00000002 _b", {"Ann", "", "1990-02-28 00:00:00"}},
                           {" 00000003 _c", {"Rue A; Bat 3", "pw;2", "null"}}};
    shown.list->LoadRows(&captions, &page);
    using Kind = Cquorvendal_addressbookTabView::CellKind;
    shown.list->SetColumnKinds({{1, Kind::Secret}, {2, Kind::DateTime}});
    struct Cell {
        int row, column;
        const char* text;
    } cells[] = {
        {0, 0, "null"}, {0, 1, Cquorvendal_addressbookTabView::kMaskedText}, {0, 2, ""},
        {1, 0, "Ann"}, {1, 1, ""}, {1, 2, "1990-02-28 00:00:00"},
        {2, 0, "Rue A; Bat 3"}, {2, 1, Cquorvendal_addressbookTabView::kMaskedText}, {2, 2, ""},
    };
    for (const Cell& c : cells)
        EXPECT_EQ(shown.list->CellText(c.row, c.column), c.text) << c.row << "," << c.column;
}

TEST(RecordList, TheHighlightIsOneRowOrNone)
{
    ShownList shown;
    shown.list->LoadRows(&kCaptions, &kPage);
    EXPECT_EQ(shown.list->HighlightRow(), -1);
    shown.list->SetHighlightRow(1);
    EXPECT_EQ(shown.list->HighlightRow(), 1);
    shown.list->SetHighlightRow(2);
    EXPECT_EQ(shown.list->HighlightRow(), 2);
    EXPECT_FALSE(shown.list->row_selected(1));
    for (int none : {-1, 3}) {
        shown.list->SetHighlightRow(none);
        EXPECT_EQ(shown.list->HighlightRow(), -1) << none;
    }
}

TEST(RecordList, ClsidIsTheTextAfterTheFirstUnderscore)
{
    EXPECT_EQ(Cquorvendal_addressbookTabView::ClsidOfKey(" 00000003 _abc"), "abc");
    EXPECT_EQ(Cquorvendal_addressbookTabView::ClsidOfKey("00000001_a_b"), "a_b");
    EXPECT_EQ(Cquorvendal_addressbookTabView::ClsidOfKey("00000001_"), "");
}

// Record values are drawn as typed: an e-mail address is no symbol code ("@example.com"
// would otherwise be drawn as a symbol box and the rest of the text dropped).
TEST(RecordList, AnAtSignInACellIsDrawnAsText)
{
    ShownList shown;
    const Captions captions = {{0, "email"}};
    const PageRows page = {{" 00000001 _a", {"anna@example.com"}}};
    shown.list->LoadRows(&captions, &page);
    shown.list->col_width(0, 300);
    shown.Show();
    int x = 0, y = 0;
    shown.CellPoint(0, 0, x, y);
    const int left = shown.list->x() + Fl::box_dx(shown.list->box());
    shown.window->make_current();
    fl_font(FL_HELVETICA, 16);
    const int textWidth = static_cast<int>(fl_width("anna@example.com"));
    // The right half of where the whole text goes must hold ink. A busy server may take a
    // while to map and draw the window, so look again until it does.
    const int from = left + 2 + textWidth / 2, width = textWidth / 2, height = 10;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    int dark = 0;
    for (int attempt = 0; attempt < 100 && dark <= 10; ++attempt) {
        Fl::wait(0.02);
        shown.window->make_current();
        ASSERT_TRUE(fl_read_image(pixels.data(), from, y - height / 2, width, height));
        dark = 0;
        for (size_t k = 0; k + 2 < pixels.size(); k += 3)
            if (pixels[k] < 128 && pixels[k + 1] < 128 && pixels[k + 2] < 128)
                ++dark;
    }
    EXPECT_GT(dark, 10);
}

// A picture of a list and a form with some rows, for anyone to look at:
// <build>/screenshots/form.png.
TEST(Screenshot, ListAndFormWithRows)
{
    FormTestDir dir;
    const std::string language = dir / "lang.ini";
    FormTestDir::Write(language,
                       "[DB_TEXT]\nstreet=street\nstreet_IsVisible=1\nstreet_COMBOData=North,South,West\n"
                       "street_Nullable=1\nlastName=\\4C\\61\\73\\74\\20\\6E\\61\\6D\\65\nlastName_IsVisible=1\n"
                       "lastName_COMBOData=None\nlastName_Nullable=0\n");
    ShownList shown;
    shown.window->begin();
    Fl_Box photo(535, 12, 320, 240, "photo");
    photo.box(FL_BORDER_BOX);
    CWidgetScroll* form = new CWidgetScroll();
    form->box(FL_BORDER_BOX);
    form->color(55);
    form->end();
    Fl_Choice* sortField = new Fl_Choice(400, 480, 165, 30, "Field");
    Fl_Choice* findField = new Fl_Choice(270, 540, 131, 30, "Field");
    shown.window->end();
    shown.window->color(55);
    shown.list->color(55);

    std::vector<ColumnDescription> columns;
    const char* spec[][3] = {{"CLSID", "varchar", "64"}, {"user_id", "varchar", "20"}, {"lastName", "varchar", "20"},
                             {"street", "varchar", "50"}, {"birthday", "datetime", "0"}, {"age", "int", "11"},
                             {"vip", "bit", "1"}, {"email", "varchar", "80"}, {"user_image", "longblob", "0"}};
    for (const auto& s : spec) {
        ColumnDescription c;
        c.m_strName = s[0];
        c.m_strType = s[1];
        c.m_nMaxLength = std::atoi(s[2]);
        c.m_bNullable = std::string(s[0]) != "lastName";
        c.m_nPosition = static_cast<std::uint16_t>(columns.size());
        columns.push_back(c);
    }
    CFltfDBUtil util;
    util.LoadFieldAttributes(columns, language);
    EXPECT_EQ(util.BuildFormRows(*form, sortField, findField, "user_id"), 7);
    form->SetValue(0, "0f1e2d3c-aaaa-bbbb-cccc-123456789abc");
    form->SetValue(1, "Dupont");
    form->SetValue(4, "42");
    form->SetValue(5, "true");
    form->SetValue(6, "anna@example.com");
    sortField->value(0);
    findField->value(0);

    const Captions captions = {{0, "firstName"}, {1, "lastName"}, {2, "city"}, {3, "email"}};
    const PageRows page = {{" 00000001 _a", {"Anna", "Dupont", "Lyon", "anna@example.com"}},
                           {" 00000002 _b", {"Bernd ", " M\xC3\xBCller", "K\xC3\xB6ln", "bm@example.de"}},
                           {" 00000003 _c", {"Chlo\xC3\xA9", "Martin", "Paris", ""}}};
    shown.list->LoadRows(&captions, &page);
    shown.list->select_row(1);
    shown.Show();
    // Let the server map and the toolkit draw the window before the picture is taken.
    for (int i = 0; i < 25; ++i)
        Fl::wait(0.02);
    shown.window->redraw();
    Fl::flush();
    for (int i = 0; i < 10; ++i)
        Fl::wait(0.02);

    const std::string folder = std::string(CVX_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    const std::string target = folder + "/form.png";
    if (access("/usr/bin/import", X_OK) != 0)
        GTEST_SKIP() << "ImageMagick's import is missing";
    const char* argv[] = {"import", "-window", "root", target.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/usr/bin/import", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat st;
    EXPECT_EQ(stat(target.c_str(), &st), 0);
}
