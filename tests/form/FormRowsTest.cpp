// The table load: GUI attributes from column descriptions and the DB_TEXT keys of the
// language file, the form rows and Field-choice entries they give, and the row editors'
// value rules. Real widgets under the private X server.
#include "FormTestDir.h"

#include "../../foundation/CConfigStore.h"
#include "../../form/CFltfDBUtil.h"
#include "../../form/CWidgetScroll.h"
#include "../../form/ScrollItem.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <regex>
#include <typeinfo>

namespace {

ColumnDescription Column(const std::string& name, const std::string& type, int maxLength, bool nullable,
                         bool autoIncrement, std::uint16_t position)
{
    ColumnDescription c;
    c.m_strName = name;
    c.m_strType = type;
    c.m_nMaxLength = maxLength;
    c.m_bNullable = nullable;
    c.m_bAutoIncrement = autoIncrement;
    c.m_nPosition = position;
    return c;
}

// A main window's worth of table-load targets: the form and both Field choices.
struct LoadTarget {
    LoadTarget() : window(new Fl_Window(870, 650))
    {
        form = new CWidgetScroll();
        form->end();
        sortField = new Fl_Choice(400, 480, 165, 30);
        findField = new Fl_Choice(270, 540, 131, 30);
        window->end();
    }
    std::vector<std::string> Entries(Fl_Choice* choice) const
    {
        std::vector<std::string> entries;
        for (int i = 0; i < choice->size() - 1; ++i)
            entries.push_back(choice->menu()[i].label() ? choice->menu()[i].label() : "");
        return entries;
    }
    int Load(CFltfDBUtil& util, const std::vector<ColumnDescription>& columns, const std::string& languageFile)
    {
        util.SetSecretColumns({"comp_web_LogPwd"});
        util.LoadFieldAttributes(columns, languageFile);
        return util.BuildFormRows(*form, sortField, findField, "user_id");
    }
    std::unique_ptr<Fl_Window> window;
    CWidgetScroll* form = nullptr;
    Fl_Choice* sortField = nullptr;
    Fl_Choice* findField = nullptr;
};

const std::type_info& EditorClass(int kind)
{
    switch (kind) {
    case 1: return typeid(Fl_Int_Input);
    case 2: return typeid(Fl_Choice);
    case 3: return typeid(Fl_Float_Input);
    case 5: return typeid(Fl_Check_Button);
    case 6: return typeid(Fl_Multiline_Input);
    case 7: return typeid(Fl_Secret_Input);
    default: return typeid(Fl_Input);
    }
}

}  // namespace

TEST(FormRows, EditorKindColourAndEditabilityFollowTheColumnType)
{
    struct Row {
        ColumnDescription column;
        const char* storedKeys;  // DB_TEXT lines already in the language file
        bool hasRow;
        int kind;
        unsigned colour;
        bool editable;
    } rows[] = {
        {Column("age", "int", 11, true, false, 0), "", true, 1, FL_FOREGROUND_COLOR, true},
        {Column("rank", "TINYINT", 4, false, false, 0), "", true, 1, FL_RED, true},
        {Column("flag", "bit", 1, true, false, 0), "", true, 5, FL_FOREGROUND_COLOR, true},
        {Column("price", "decimal", 10, false, false, 0), "", true, 3, FL_RED, true},
        {Column("ratio", "double_precision", 0, true, false, 0), "", true, 3, FL_FOREGROUND_COLOR, true},
        {Column("ratio", "double precision", 0, true, false, 0), "", false, 0, 0, false},
        {Column("birthday", "datetime", 0, true, false, 0), "", true, 4, FL_FOREGROUND_COLOR, true},
        {Column("street", "varchar", 50, true, false, 0), "", true, 0, FL_FOREGROUND_COLOR, true},
        {Column("notes", "text", 0, false, false, 0), "", true, 0, FL_RED, true},
        {Column("code", "varchar", 8, false, true, 0), "", true, 0, FL_RED, false},
        {Column("CLSID", "varchar", 64, true, false, 0), "", true, 0, FL_RED, false},
        {Column("clsid", "text", 64, true, false, 0), "", true, 0, FL_RED, false},
        {Column("user_id", "varchar", 20, true, false, 0), "", false, 0, 0, false},
        // the owner skip looks at the label and only at text columns
        {Column("owner", "text", 20, true, false, 0), "owner=user_id\nowner_IsVisible=1\nowner_COMBOData=None\nowner_Nullable=1\n",
         false, 0, 0, false},
        {Column("user_id", "int", 11, false, false, 0), "", true, 1, FL_RED, true},
        {Column("street", "varchar", 50, false, false, 0),
         "street=street\nstreet_IsVisible=1\nstreet_COMBOData=North,South,West\nstreet_Nullable=0\n", true, 2,
         FL_FOREGROUND_COLOR, true},
        {Column("initial", "char", 1, true, false, 0), "", false, 0, 0, false},
        {Column("photo", "longblob", 0, true, false, 0), "", false, 0, 0, false},
        {Column("when", "timestamp", 0, true, false, 0), "", false, 0, 0, false},
        // long free text gets several lines, a password a masked editor
        {Column("Notes", "varchar", 4500, true, false, 0), "", true, 6, FL_FOREGROUND_COLOR, true},
        {Column("memo", "text", 65535, false, false, 0), "", true, 6, FL_RED, true},
        {Column("address", "varchar", 511, true, false, 0), "", true, 0, FL_FOREGROUND_COLOR, true},
        {Column("comp_web_LogPwd", "varchar", 512, true, false, 0), "", true, 7, FL_FOREGROUND_COLOR, true},
        {Column("serial", "varchar", 2048, true, true, 0), "serial=serial\nserial_IsVisible=1\nserial_COMBOData=None\n"
         "serial_Nullable=0\n", true, 0, FL_RED, false},  // not editable: one line is enough
    };
    for (const Row& row : rows) {
        const std::string label = row.column.m_strName + " " + row.column.m_strType;
        FormTestDir dir;
        const std::string language = dir / "lang.ini";
        FormTestDir::Write(language, std::string("[DB_TEXT]\n") + row.storedKeys);
        LoadTarget target;
        CFltfDBUtil util;
        EXPECT_EQ(target.Load(util, {row.column}, language), row.hasRow ? 1 : 0) << label;
        // A password row is no entry of the Field choices: nobody searches or sorts by it.
        const bool offered = row.hasRow && row.kind != ScrollItem::kSecret;
        EXPECT_EQ(target.Entries(target.findField).size(), offered ? 2u : 1u) << label;
        if (!row.hasRow || target.form->GetRowCount() != 1)
            continue;
        ScrollItem* item = target.form->Row(0);
        EXPECT_EQ(item->GetKind(), row.kind) << label;
        EXPECT_TRUE(typeid(*item->Editor()) == EditorClass(row.kind)) << label;
        EXPECT_EQ(item->LabelBox()->labelcolor(), row.colour) << label;
        EXPECT_EQ(item->Editor()->active() != 0, row.editable) << label;
        EXPECT_EQ(item->GetColumnName(), "" + util.GetColumnName(0)) << label;
        EXPECT_EQ(item->h(), row.kind == 6 ? CFltfDBUtil::kLongTextRowHeight : 25) << label;
    }
}

TEST(FieldAttributes, FirstRunWritesTheFiveKeysAndLaterRunsReadThem)
{
    FormTestDir dir;
    const std::string language = dir / "lang.ini";
    FormTestDir::Write(language, "[DB_TEXT]\n");
    LoadTarget first;
    CFltfDBUtil util;
    ASSERT_EQ(first.Load(util, {Column("street", "varchar", 50, true, false, 0)}, language), 1);
    EXPECT_EQ(util.GetAttribute(0), "street;varchar;50;1;0;1;None;street");
    const std::pair<const char*, const char*> keys[] = {{"street", "street"},
                                                        {"street_IsVisible", "1"},
                                                        {"street_COMBOData", "None"},
                                                        {"street_Nullable", "1"},
                                                        {"street_AutoIncrement", "0"}};
    // Written in this order, each once.
    const std::string text = FormTestDir::Read(language);
    std::string::size_type last = 0;
    for (const auto& key : keys) {
        EXPECT_EQ(ReadIniValue(language, "DB_TEXT", key.first), key.second) << key.first;
        const std::string line = std::string(key.first) + "=" + key.second;
        const std::string::size_type at = text.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        EXPECT_GE(at, last) << line;
        last = at;
    }
    EXPECT_EQ(first.form->Row(0)->LabelBox()->label(), std::string("street"));
    EXPECT_EQ(first.form->Row(0)->LabelBox()->labelcolor(), FL_FOREGROUND_COLOR);

    // The user relabels (hexadecimal bytes) and makes the column required.
    WriteIniValue(language, "DB_TEXT", "street", "\\48\\69");
    WriteIniValue(language, "DB_TEXT", "street_Nullable", "0");
    LoadTarget second;
    CFltfDBUtil again;
    ASSERT_EQ(second.Load(again, {Column("street", "varchar", 50, true, true, 0)}, language), 1);
    EXPECT_EQ(again.GetAttribute(0), "street;varchar;50;0;1;1;None;\\48\\69");
    EXPECT_EQ(again.GetLabel(0), "Hi");
    EXPECT_EQ(second.form->Row(0)->LabelBox()->label(), std::string("Hi"));
    EXPECT_EQ(second.Entries(second.sortField), (std::vector<std::string>{"None", "Hi"}));
}

TEST(FieldAttributes, MissingLanguageFileMakesEveryColumnNew)
{
    FormTestDir dir;
    const std::string language = dir / "lang.ini";  // not there yet
    const std::string unwritable = dir / "missing-folder/lang.ini";
    for (const std::string& file : {language, unwritable}) {
        LoadTarget target;
        CFltfDBUtil util;
        EXPECT_EQ(target.Load(util, {Column("CLSID", "varchar", 64, false, false, 0),
                                     Column("city", "varchar", 50, true, false, 1),
                                     Column("age", "int", 11, true, false, 2)},
                              file),
                  3)
            << file;
        EXPECT_EQ(util.GetAttribute(1), "city;varchar;50;1;0;1;None;city") << file;
    }
    EXPECT_EQ(ReadIniValue(language, "DB_TEXT", "age_IsVisible"), "1");
    EXPECT_EQ(ReadIniValue(language, "DB_TEXT", "CLSID_Nullable"), "0");
}

TEST(FieldAttributes, StoredValuesShapeTheRows)
{
    FormTestDir dir;
    const std::string language = dir / "lang.ini";
    FormTestDir::Write(language,
                       "[DB_TEXT]\n"
                       "hidden=hidden\nhidden_IsVisible=0\nhidden_COMBOData=None\nhidden_Nullable=1\n"
                       "street=street\nstreet_IsVisible=1\nstreet_COMBOData=\nstreet_Nullable=1\n"
                       "region=Region/Area\nregion_IsVisible=1\nregion_COMBOData=North,South,West\n"
                       "region_Nullable=1\n"
                       "nonull=nonull\nnonull_IsVisible=1\nnonull_COMBOData=None\n");
    LoadTarget target;
    CFltfDBUtil util;
    ASSERT_EQ(target.Load(util, {Column("hidden", "varchar", 9, true, false, 0),
                                 Column("user_image", "longblob", 0, true, false, 1),
                                 Column("street", "varchar", 50, true, false, 2),
                                 Column("region", "varchar", 10, true, false, 3),
                                 Column("nonull", "varchar", 10, true, false, 4)},
                          language),
              3);
    // longblob has no attribute: later indices are one less than the column positions.
    ASSERT_EQ(util.GetAttributeCount(), 4u);
    EXPECT_EQ(util.GetColumnName(1), "street");
    EXPECT_FALSE(util.IsVisible(0));

    // An empty stored COMBOData moves the label into position 6: a drop-down offering the
    // label, with an empty label box.
    EXPECT_EQ(util.GetAttribute(1), "street;varchar;50;1;0;1;;street");
    ScrollItem* street = target.form->Row(0);
    EXPECT_EQ(street->GetKind(), ScrollItem::kChoice);
    EXPECT_EQ(street->GetValue(), "street");
    EXPECT_EQ(std::string(street->LabelBox()->label()), "");

    // A stored list of values makes a drop-down with its first value selected.
    ScrollItem* region = target.form->Row(1);
    EXPECT_EQ(region->GetKind(), ScrollItem::kChoice);
    EXPECT_EQ(region->GetValue(), "North");
    EXPECT_EQ(static_cast<Fl_Choice*>(region->Editor())->size() - 1, 3);
    EXPECT_EQ(std::string(region->LabelBox()->label()), "Region/Area");

    // No _Nullable key: "Error" is not "1".
    EXPECT_FALSE(util.IsNullable(3));
    EXPECT_EQ(target.form->Row(2)->LabelBox()->labelcolor(), FL_RED);

    // The hidden column has no entry; entry k stands for row k - 1, even for a label with
    // menu punctuation ("Region/Area" stays one entry).
    const std::vector<std::string> expected = {"None", "", "Region/Area", "nonull"};
    EXPECT_EQ(target.Entries(target.findField), expected);
    EXPECT_EQ(target.Entries(target.sortField), expected);
    EXPECT_EQ(target.findField->size() - 1, 4);
    EXPECT_EQ(CFltfDBUtil::FieldChoiceColumn(*target.form, 0), "None");
    EXPECT_EQ(CFltfDBUtil::FieldChoiceColumn(*target.form, 1), "street");
    EXPECT_EQ(CFltfDBUtil::FieldChoiceColumn(*target.form, 2), "region");
    EXPECT_EQ(CFltfDBUtil::FieldChoiceColumn(*target.form, 3), "nonull");
    EXPECT_EQ(CFltfDBUtil::FieldChoiceColumn(*target.form, 4), "None");
}

// Two columns may carry the same label (a translation), one may be labelled "None", and a
// value list may repeat a value: every row still has its own entry and every value its own
// item, so entry k stays row k - 1 and the selected item reads its own value.
TEST(FieldAttributes, RepeatedLabelsAndValuesKeepOneEntryEach)
{
    FormTestDir dir;
    const std::string language = dir / "lang.ini";
    FormTestDir::Write(language,
                       "[DB_TEXT]\n"
                       "street=Street\nstreet_IsVisible=1\nstreet_COMBOData=None\nstreet_Nullable=1\n"
                       "comp_street=Street\ncomp_street_IsVisible=1\ncomp_street_COMBOData=None\n"
                       "comp_street_Nullable=1\n"
                       "kind=None\nkind_IsVisible=1\nkind_COMBOData=b|c,_x,North,a\\b/c,North,South\n"
                       "kind_Nullable=1\n");
    LoadTarget target;
    CFltfDBUtil util;
    ASSERT_EQ(target.Load(util, {Column("street", "varchar", 50, true, false, 0),
                                 Column("comp_street", "varchar", 50, true, false, 1),
                                 Column("kind", "varchar", 10, true, false, 2)},
                          language),
              3);
    const std::vector<std::string> expected = {"None", "Street", "Street", "None"};
    EXPECT_EQ(target.Entries(target.findField), expected);
    EXPECT_EQ(target.Entries(target.sortField), expected);
    EXPECT_EQ(CFltfDBUtil::FieldChoiceColumn(*target.form, 2), "comp_street");
    EXPECT_EQ(CFltfDBUtil::FieldChoiceColumn(*target.form, 3), "kind");

    // Menu punctuation stays text: no separator, divider, escape or submenu.
    ScrollItem* kind = target.form->Row(2);
    Fl_Choice* values = static_cast<Fl_Choice*>(kind->Editor());
    ASSERT_EQ(values->size() - 1, 6);
    EXPECT_EQ(std::string(values->menu()[0].label()), "b|c");
    EXPECT_EQ(std::string(values->menu()[1].label()), "_x");
    EXPECT_EQ(std::string(values->menu()[3].label()), "a\\b/c");
    kind->SetValue("South");
    EXPECT_EQ(values->value(), 5);
    EXPECT_EQ(kind->GetValue(), "South");
    kind->SetValue("North");
    EXPECT_EQ(values->value(), 2);
    kind->SetValue("a\\b/c");
    EXPECT_EQ(kind->GetValue(), "a\\b/c");
}

TEST(FieldAttributes, AccessorsOfAMissingIndexReadEmptyFields)
{
    CFltfDBUtil util;
    std::vector<std::string> values = {"kept"};
    EXPECT_EQ(util.GetColumnName(7), "");
    EXPECT_FALSE(util.IsVisible(7));
    EXPECT_TRUE(util.GetChoiceValues(7, &values));
    EXPECT_TRUE(values.empty());
    EXPECT_FALSE(util.GetChoiceValues(7, nullptr));
}

TEST(ScrollItem, ValueRulesByEditorKind)
{
    Fl_Window window(870, 650);
    CWidgetScroll form;
    form.end();
    window.end();
    const std::vector<std::string> regions = {"North", "South", "West"};
    const std::vector<std::string> none;
    form.AddRow(ScrollItem::kChoice, 0, true, &regions, "region", "region");
    form.AddRow(ScrollItem::kText, 0, true, nullptr, "city", "city");
    form.AddRow(ScrollItem::kCheck, 0, true, nullptr, "flag", "flag");
    form.AddRow(ScrollItem::kDateTime, 0, true, nullptr, "birthday", "birthday");
    form.AddRow(ScrollItem::kInteger, 0, true, nullptr, "age", "age");
    form.AddRow(ScrollItem::kChoice, 0, true, &none, "empty", "empty");

    EXPECT_EQ(form.GetValue(0), "North");
    EXPECT_TRUE(form.SetValue(0, "South"));
    EXPECT_EQ(form.GetValue(0), "South");
    EXPECT_TRUE(form.SetValue(0, "East"));
    EXPECT_EQ(form.GetValue(0), "South");

    // A one-line text row shows breaks as a mark and hands the value back untouched.
    form.SetValue(1, "a\r\nb\nc");
    EXPECT_EQ(form.GetValue(1), "a\r\nb\nc");
    EXPECT_STREQ(static_cast<Fl_Input*>(form.Row(1)->Editor())->value(), "a\xE2\x8F\x8E" "b\xE2\x8F\x8E" "c");

    EXPECT_EQ(form.GetValue(2), "false");
    form.SetValue(2, "true");
    EXPECT_EQ(form.GetValue(2), "true");
    form.SetValue(2, "TRUE");
    EXPECT_EQ(form.GetValue(2), "false");

    // Filled with the local time when built.
    const std::string stamp = form.GetValue(3);
    ASSERT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << stamp;
    std::tm parsed = {};
    ASSERT_TRUE(strptime(stamp.c_str(), "%Y-%m-%d %H:%M:%S", &parsed));
    parsed.tm_isdst = -1;
    EXPECT_LE(std::abs(std::difftime(std::time(nullptr), std::mktime(&parsed))), 5.0) << stamp;

    form.SetValue(4, "12\n3");
    EXPECT_EQ(form.GetValue(4), "12\n3");
    EXPECT_EQ(form.GetValue(5), "0");

    // Past the end: reads use the last row, writes change nothing.
    EXPECT_EQ(form.GetColumnName(99), "empty");
    EXPECT_FALSE(form.SetValue(6, "x"));

    EXPECT_FALSE(form.HasChanges());
    static_cast<Fl_Input*>(form.Row(4)->Editor())->value("7");
    EXPECT_TRUE(form.HasChanges());
    form.EmptyAllRows();
    EXPECT_FALSE(form.HasChanges());
    EXPECT_EQ(form.GetValue(1), "");
    EXPECT_EQ(form.GetValue(3), "");
    EXPECT_EQ(form.GetValue(2), "false");
    EXPECT_EQ(form.GetValue(0), "South");  // no empty value to select
}

TEST(WidgetScroll, GeometryOfRowsAndResize)
{
    Fl_Window window(870, 650);
    CWidgetScroll form;
    form.end();
    window.end();
    EXPECT_EQ(form.GetValue(0), "None");
    EXPECT_EQ(form.GetColumnName(0), "None");
    EXPECT_FALSE(form.SetValue(0, "x"));
    EXPECT_EQ(form.x(), 9);
    EXPECT_EQ(form.y(), 331);
    EXPECT_EQ(form.w(), 840);
    EXPECT_EQ(form.h(), 140);
    for (int i = 0; i < 8; ++i)
        form.AddRow(ScrollItem::kText, 0, true, nullptr, "row", "r" + std::to_string(i));
    ASSERT_EQ(form.GetRowCount(), 8u);
    for (std::uint32_t i = 0; i < 8; ++i) {
        ScrollItem* row = form.Row(i);
        EXPECT_EQ(row->x(), 10);
        EXPECT_EQ(row->y(), 331 + 25 * static_cast<int>(i) + 1);
        EXPECT_EQ(row->w(), 820);
        EXPECT_EQ(row->h(), 25);
        EXPECT_EQ(row->LabelBox()->w(), 100);
        EXPECT_EQ(row->Editor()->x(), 110);
        EXPECT_EQ(row->Editor()->w(), 770);
    }
    form.resize(9, 331, 600, 140);
    EXPECT_EQ(form.Row(3)->w(), 580);
    EXPECT_EQ(form.Row(3)->y(), 331 + 75 + 1);
    EXPECT_EQ(form.w(), 600);

    // A taller row pushes the rows after it down by its height.
    form.AddRow(ScrollItem::kLines, 0, true, nullptr, "notes", "notes", 75);
    form.AddRow(ScrollItem::kText, 0, true, nullptr, "row", "after");
    EXPECT_EQ(form.Row(8)->y(), 331 + 200 + 1);
    EXPECT_EQ(form.Row(8)->h(), 75);
    EXPECT_EQ(form.Row(8)->Editor()->h(), 75);
    EXPECT_EQ(form.Row(9)->y(), 331 + 275 + 1);
}

// A long-text row shows all its lines (More details of a card with many values, a long
// note): it grows with what it is given or typed, up to a bound, and the rows below move
// with it; a short value gives it back its own height.
TEST(WidgetScroll, LongTextRowsGrowToTheirLines)
{
    Fl_Window window(870, 650);
    CWidgetScroll form;
    form.end();
    window.end();
    form.AddRow(ScrollItem::kText, 0, true, nullptr, "row", "first");
    form.AddRow(ScrollItem::kLines, 0, true, nullptr, "details", "details", 75);
    form.AddRow(ScrollItem::kText, 0, true, nullptr, "row", "after");
    ScrollItem* details = form.Row(1);
    const int top = details->y();

    std::string nine;
    for (int i = 1; i <= 9; ++i)
        nine += (i > 1 ? "\n" : "") + std::string("Phone: +46 8 444 55 6") + std::to_string(i);
    form.SetValue(1, nine);
    EXPECT_GT(details->h(), 75);
    EXPECT_LE(details->h(), CWidgetScroll::kMaxLinesHeight);
    EXPECT_EQ(details->Editor()->h(), details->h()) << "the editor grows with its row";
    EXPECT_EQ(details->LabelBox()->h(), details->h());
    EXPECT_EQ(details->y(), top);
    EXPECT_EQ(form.Row(2)->y(), top + details->h()) << "the row below moves down";
    EXPECT_EQ(form.GetValue(1), nine) << "growing changes no value";
    EXPECT_FALSE(form.HasChanges());

    std::string many;
    for (int i = 0; i < 200; ++i)
        many += "line\n";
    form.SetValue(1, many);
    EXPECT_EQ(details->h(), CWidgetScroll::kMaxLinesHeight) << "a bound keeps the form usable";

    // Typing a line break grows the row as the user goes.
    form.SetValue(1, "one");
    EXPECT_EQ(details->h(), 75);
    auto* editor = static_cast<Fl_Multiline_Input*>(details->Editor());
    editor->value("1\n2\n3\n4\n5\n6\n7");
    editor->do_callback();
    EXPECT_GT(details->h(), 75);
    EXPECT_EQ(form.Row(2)->y(), top + details->h());

    form.EmptyAllRows();
    EXPECT_EQ(details->h(), 75);
    EXPECT_EQ(form.Row(2)->y(), top + 75);
}

// Values stored by other clients or imports carry line breaks. A row hands back what it was
// given as long as the user leaves it alone; a row the user edits keeps the kind of break
// its value had.
TEST(ScrollItem, TextRowsKeepLineBreaksTheUserDidNotTouch)
{
    Fl_Window window(870, 650);
    CWidgetScroll form;
    form.end();
    window.end();
    const std::string mark = ScrollItem::kLineBreakMark;
    struct Row {
        const char* label;
        std::uint8_t kind;
        std::string given;
        std::string shown;     // what the editor shows
        std::string typed;     // the editor's text after the user's edit
        std::string saved;     // what the row then gives
    } rows[] = {
        {"one line, CR LF", ScrollItem::kText, "Rue A\r\nBat. 3", "Rue A" + mark + "Bat. 3", "Rue B" + mark + "Bat. 3",
         "Rue B\r\nBat. 3"},
        {"one line, LF", ScrollItem::kText, "a\nb", "a" + mark + "b", "a" + mark + "bc", "a\nbc"},
        {"one line, lone CR", ScrollItem::kText, "a\rb", "a" + mark + "b", "x" + mark + "b", "x\nb"},
        {"date-time", ScrollItem::kDateTime, "1990-07-14 08:30:00", "1990-07-14 08:30:00", "1990-07-15", "1990-07-15"},
        {"several lines, LF", ScrollItem::kLines, "line one\nline two", "line one\nline two", "line one\nline 2",
         "line one\nline 2"},
        {"several lines, CR LF", ScrollItem::kLines, "a\r\nb", "a\nb", "a\nb\nc", "a\r\nb\r\nc"},
        {"password", ScrollItem::kSecret, "pw\r\nx", "pw" + mark + "x", "new", "new"},
        {"no break at all", ScrollItem::kText, "plain", "plain", "plain!", "plain!"},
    };
    for (const Row& row : rows) {
        form.AddRow(row.kind, 0, true, nullptr, row.label, row.label);
        ScrollItem* item = form.Row(form.GetRowCount() - 1);
        Fl_Input* input = static_cast<Fl_Input*>(item->Editor());
        item->SetValue(row.given);
        EXPECT_EQ(input->value(), row.shown) << row.label;
        EXPECT_EQ(item->GetValue(), row.given) << row.label;
        EXPECT_FALSE(item->IsChanged()) << row.label;
        input->value(row.typed.c_str());
        EXPECT_TRUE(item->IsChanged()) << row.label;
        EXPECT_EQ(item->GetValue(), row.saved) << row.label;
        // Typed back to what it showed: the given value again, byte for byte.
        input->value(row.shown.c_str());
        EXPECT_EQ(item->GetValue(), row.given) << row.label;
    }
}

namespace {
void PressTab(Fl_Window& window, bool shift)
{
    Fl::e_keysym = FL_Tab;
    Fl::e_text = const_cast<char*>("\t");
    Fl::e_length = 1;
    Fl::e_state = shift ? FL_SHIFT : 0;
    Fl::handle(FL_KEYBOARD, &window);
    Fl::e_state = 0;
    Fl::check();
}
}  // namespace

// Tab and Shift+Tab walk the rows; the form scrolls so the focused row is always in view.
TEST(WidgetScroll, TabMovesThroughTheRowsAndScrollsThemIntoView)
{
    Fl_Window window(870, 650);
    CWidgetScroll* form = new CWidgetScroll();
    form->end();
    window.end();
    for (int i = 0; i < 12; ++i)
        form->AddRow(i == 6 ? ScrollItem::kLines : ScrollItem::kText, 0, true, nullptr, "row", "r" + std::to_string(i),
                     i == 6 ? 75 : 25);
    window.show();
    for (int i = 0; i < 10; ++i)
        Fl::check();
    ASSERT_TRUE(form->Row(0)->Editor()->take_focus());
    auto inView = [form](int row) {
        const ScrollItem* item = form->Row(static_cast<std::uint32_t>(row));
        return item->y() >= form->y() && item->y() + item->h() <= form->y() + form->h();
    };
    for (int expected = 1; expected < 12; ++expected) {
        PressTab(window, false);
        ASSERT_EQ(form->FocusedRow(), expected);
        EXPECT_TRUE(inView(expected)) << "row " << expected << " at " << form->Row(expected)->y();
    }
    EXPECT_GT(form->yposition(), 0);
    for (int expected = 10; expected >= 0; --expected) {
        PressTab(window, true);
        ASSERT_EQ(form->FocusedRow(), expected);
        EXPECT_TRUE(inView(expected)) << "row " << expected;
    }
    EXPECT_EQ(form->yposition(), 0);
}
