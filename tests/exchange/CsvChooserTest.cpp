// The column chooser as a real window: its buttons move lines between the two lists, Exit
// rewrites the caller's column list in the order of "Selected", the title-bar close keeps it.
// The three exchange dialogs in English, German and Russian: their texts are the language's
// and none is cut or runs into another widget.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../exchange/CCsvImportFLTK.h"
#include "../../exchange/CCsvTableExistsFLTK.h"
#include "../../exchange/CSVExportFLTK.h"
#include "../../exchange/CExchangeTexts.h"
#include "../../foundation/CConfigStore.h"
#include "../../foundation/CLabelText.h"
#include "CTestAppFolder.h"

namespace {

using ColumnList = CSVExportFLTK::ColumnList;

// One step a user takes in the dialog.
struct Step {
    enum Kind { Pick, Add, AddAll, Remove, RemoveAll } kind;
    std::string line;  // Pick: the text of the line to select (in either list); empty: deselect
    bool inSelected = false;
};

std::vector<std::string> Lines(Fl_Browser* browser) {
    std::vector<std::string> lines;
    for (int i = 1; i <= browser->size(); ++i) lines.emplace_back(browser->text(i) ? browser->text(i) : "");
    return lines;
}

void Select(Fl_Browser* browser, const std::string& line) {
    browser->deselect();
    if (line.empty()) return;
    for (int i = 1; i <= browser->size(); ++i) {
        if (line == browser->text(i)) {
            browser->value(i);
            return;
        }
    }
    ADD_FAILURE() << "no line " << line;
}

class CsvChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteIniValue(m_app.ConfigPath(), "LANG_TEXT", "quorvendal_addressbook", "eng");
        std::filesystem::create_directories(m_app.Path() + "/quorvendal_addressbook/eng");
    }

    void Run(CSVExportFLTK& dialog, const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            switch (step.kind) {
            case Step::Pick:
                Select(step.inSelected ? dialog.SelectedList() : dialog.NotSelectedList(), step.line);
                break;
            case Step::Add: dialog.AddButton()->do_callback(); break;
            case Step::AddAll: dialog.AddAllButton()->do_callback(); break;
            case Step::Remove: dialog.RemoveButton()->do_callback(); break;
            case Step::RemoveAll: dialog.RemoveAllButton()->do_callback(); break;
            }
            Fl::check();
        }
    }

    CTestAppFolder m_app;
    const ColumnList m_columns{{"city", "city"}, {"email", "email"}, {"firstName", "firstName"},
                               {"mobile", "Phone"}, {"comp_phone", "Phone"}};
};

TEST_F(CsvChooserTest, WindowLayoutAndLabels) {
    ColumnList columns = m_columns;
    CSVExportFLTK dialog(&columns);
    Fl::check();
    EXPECT_TRUE(dialog.shown());
    EXPECT_STREQ(dialog.label(), "Export data");
    EXPECT_EQ(dialog.w(), 500);
    EXPECT_EQ(dialog.h(), 270);
    EXPECT_TRUE(dialog.modal());
    EXPECT_EQ(dialog.NotSelectedList()->type(), FL_HOLD_BROWSER);
    EXPECT_EQ(dialog.SelectedList()->type(), FL_HOLD_BROWSER);
    EXPECT_STREQ(dialog.NotSelectedList()->label(), "Not Selected");
    EXPECT_STREQ(dialog.SelectedList()->label(), "Selected");
    EXPECT_STREQ(dialog.AddButton()->label(), "Add");
    EXPECT_STREQ(dialog.AddAllButton()->label(), "Add All");
    EXPECT_STREQ(dialog.RemoveButton()->label(), "Remove");
    EXPECT_STREQ(dialog.RemoveAllButton()->label(), "Remove All");
    EXPECT_STREQ(dialog.ExitButton()->label(), "Exit");
    EXPECT_EQ(dialog.ExitButton()->x(), 420);
    EXPECT_EQ(dialog.ExitButton()->y(), 220);
    EXPECT_EQ(dialog.LanguageFile(),
              m_app.Path() + "//quorvendal_addressbook//eng//quorvendal_addressbook.ini");
    EXPECT_EQ(Lines(dialog.NotSelectedList()),
              (std::vector<std::string>{"city", "email", "firstName", "Phone", "Phone"}));
    EXPECT_TRUE(Lines(dialog.SelectedList()).empty());
    // Missing label keys were written with the labels as defaults.
    EXPECT_EQ(ReadIniValue(dialog.LanguageFile(), "DB_TEXT", "mobile"), "Phone");
    EXPECT_EQ(columns, m_columns);  // nothing changes before Exit
}

TEST_F(CsvChooserTest, ButtonsAndExitRewriteTheColumnList) {
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> selectedLines;
        ColumnList expected;
    };
    const std::vector<Row> rows = {
        {"add all keeps every column in list order",
         {{Step::AddAll, ""}},
         {"city", "email", "firstName", "Phone", "Phone"},
         m_columns},
        {"email then city: email is exported first",
         {{Step::Pick, "email"}, {Step::Add, ""}, {Step::Pick, "city"}, {Step::Add, ""}},
         {"email", "city"},
         {{"email", "email"}, {"city", "city"}}},
        {"nothing selected: empty list", {}, {}, {}},
        {"add without a selection adds an empty line that matches nothing",
         {{Step::Pick, ""}, {Step::Add, ""}, {Step::Pick, "firstName"}, {Step::Add, ""}},
         {"", "firstName"},
         {{"firstName", "firstName"}}},
        // Both lines labelled Phone bring both pairs, once per line.
        {"a shared label brings every pair with it",
         {{Step::Pick, "Phone"}, {Step::Add, ""}},
         {"Phone"},
         {{"mobile", "Phone"}, {"comp_phone", "Phone"}}},
        {"remove moves a line back to the end of Not Selected",
         {{Step::AddAll, ""}, {Step::Pick, "email", true}, {Step::Remove, ""}},
         {"city", "firstName", "Phone", "Phone"},
         {{"city", "city"}, {"firstName", "firstName"}, {"mobile", "Phone"}, {"comp_phone", "Phone"}}},
        {"remove all empties Selected",
         {{Step::AddAll, ""}, {Step::RemoveAll, ""}},
         {},
         {}},
    };
    for (const Row& row : rows) {
        ColumnList columns = m_columns;
        CSVExportFLTK dialog(&columns);
        Fl::check();
        Run(dialog, row.steps);
        EXPECT_EQ(Lines(dialog.SelectedList()), row.selectedLines) << row.name;
        dialog.ExitButton()->do_callback();
        Fl::check();
        EXPECT_FALSE(dialog.shown()) << row.name;
        EXPECT_EQ(columns, row.expected) << row.name;
    }
}

TEST_F(CsvChooserTest, RemoveAllPutsLinesBackAfterTheRest) {
    ColumnList columns = m_columns;
    CSVExportFLTK dialog(&columns);
    Run(dialog, {{Step::Pick, "firstName"}, {Step::Add, ""}, {Step::Pick, "city"}, {Step::Add, ""},
                 {Step::RemoveAll, ""}});
    EXPECT_EQ(Lines(dialog.NotSelectedList()),
              (std::vector<std::string>{"email", "Phone", "Phone", "firstName", "city"}));
    EXPECT_TRUE(Lines(dialog.SelectedList()).empty());
}

TEST_F(CsvChooserTest, TitleBarCloseKeepsEveryColumn) {
    ColumnList columns = m_columns;
    CSVExportFLTK dialog(&columns);
    Run(dialog, {{Step::Pick, "email"}, {Step::Add, ""}});
    // The window manager's close reaches the window's callback, as does Escape.
    dialog.do_callback();
    Fl::check();
    EXPECT_FALSE(dialog.shown());
    EXPECT_EQ(columns, m_columns);
}

TEST_F(CsvChooserTest, LabelFromTheLanguageFileThatDiffersMatchesNothing) {
    const std::string file = CSVExportFLTK::LanguageFilePath();
    WriteIniValue(file, "DB_TEXT", "email", "E-Mail");
    WriteIniValue(file, "DB_TEXT", "city", "\\43\\69\\74\\79");  // encoded "City"
    ColumnList columns = {{"email", "email"}, {"city", "City"}};
    CSVExportFLTK dialog(&columns);
    EXPECT_EQ(Lines(dialog.NotSelectedList()), (std::vector<std::string>{"E-Mail", "City"}));
    Run(dialog, {{Step::AddAll, ""}});
    dialog.ExitButton()->do_callback();
    EXPECT_EQ(columns, (ColumnList{{"city", "City"}}));
}

TEST(CsvChooserRewrite, SelectColumnsTable) {
    struct Row {
        const char* name;
        ColumnList columns;
        std::vector<std::string> lines;
        ColumnList expected;
    };
    const std::vector<Row> rows = {
        {"exact match only", {{"a", "A"}, {"b", "B"}}, {"A ", "b", "B"}, {{"b", "B"}}},
        {"a pair is taken once", {{"a", "A"}, {"b", "A"}}, {"A", "A"}, {{"a", "A"}, {"b", "A"}}},
        {"order of the lines, then of the list", {{"a", "A"}, {"b", "B"}, {"c", "A"}}, {"B", "A"},
         {{"b", "B"}, {"a", "A"}, {"c", "A"}}},
        {"empty line matches an empty label", {{"a", ""}, {"b", "B"}}, {""}, {{"a", ""}}},
        {"no lines", {{"a", "A"}}, {}, {}},
    };
    for (const Row& row : rows) {
        ColumnList columns = row.columns;
        CSVExportFLTK::SelectColumns(columns, row.lines);
        EXPECT_EQ(columns, row.expected) << row.name;
    }
}

int Measured(const char* text, Fl_Font font, Fl_Fontsize size, int wrapWidth = 0) {
    if (!text) return 0;
    fl_font(font, size);
    int w = wrapWidth, h = 0;
    fl_measure(text, w, h, 0);
    return wrapWidth ? h : w;
}

bool Overlaps(int x, int w, int y, int h, const Fl_Widget& other) {
    return x < other.x() + other.w() && other.x() < x + w && y < other.y() + other.h() && other.y() < y + h;
}

// No two widgets of `dialog` overlap, and every label is whole inside the window and its
// widget: a text inside a button fits the button (the return button's mark left out), a text
// left of an input or choice fits between the window's edge and the widget, a caption above
// or below a list fits the window, neither runs into another widget, a wrapped message fits
// its box's height, and every entry of a choice fits the choice beside its arrow.
void ExpectTextsFit(Fl_Window& dialog, const std::string& where) {
    if (dialog.label()) {
        EXPECT_LE(Measured(dialog.label(), FL_HELVETICA, 14), dialog.w()) << where << ": title";
    }
    for (int i = 0; i < dialog.children(); ++i) {
        Fl_Widget& widget = *dialog.child(i);
        const char* label = widget.label();
        for (int k = i + 1; k < dialog.children(); ++k) {
            const Fl_Widget& other = *dialog.child(k);
            EXPECT_FALSE(Overlaps(widget.x(), widget.w(), widget.y(), widget.h(), other))
                << where << ": " << (label ? label : "") << " and " << (other.label() ? other.label() : "") << " overlap";
        }
        EXPECT_GE(widget.x(), 0) << where << ": " << (label ? label : "");
        EXPECT_LE(widget.x() + widget.w(), dialog.w()) << where << ": " << (label ? label : "");
        if (auto* choice = dynamic_cast<Fl_Choice*>(&widget)) {
            for (int k = 0; k < choice->size() - 1; ++k) {
                const Fl_Menu_Item& item = choice->menu()[k];
                if (!item.label()) continue;
                // The entry is drawn 3 pixels in from the sunken frame the choice draws, beside
                // the 20-pixel arrow box.
                const int textW = Measured(item.label(), choice->textfont(), choice->textsize());
                EXPECT_LE(textW + Fl::box_dw(FL_DOWN_BOX) + 20 + 3, choice->w())
                    << where << ": the entry " << item.label();
            }
        }
        if (!label || !*label) continue;
        const int textW = Measured(label, widget.labelfont(), widget.labelsize());
        const Fl_Align align = widget.align();
        if (align & FL_ALIGN_WRAP) {
            // A box draws a left-aligned text 3 pixels in from each side.
            EXPECT_LE(Measured(label, widget.labelfont(), widget.labelsize(), widget.w() - 6), widget.h())
                << where << ": " << label;
        } else if (dynamic_cast<Fl_Button*>(&widget)) {
            int room = widget.w() - Fl::box_dw(widget.box());
            if (dynamic_cast<Fl_Return_Button*>(&widget)) room -= std::min(widget.h(), widget.w() / 3) - 4;
            EXPECT_LE(textW, room) << where << ": " << label;
        } else if (align & (FL_ALIGN_TOP | FL_ALIGN_BOTTOM)) {
            const int left = (align & FL_ALIGN_LEFT) ? widget.x() : widget.x() + (widget.w() - textW) / 2;
            EXPECT_GE(left, 0) << where << ": " << label;
            EXPECT_LE(left + textW, dialog.w()) << where << ": " << label;
            const int textH = widget.labelsize() + 6;
            const int top = (align & FL_ALIGN_TOP) ? widget.y() - textH : widget.y() + widget.h();
            for (int k = 0; k < dialog.children(); ++k) {
                const Fl_Widget& other = *dialog.child(k);
                if (&other != &widget && other.visible() && Overlaps(left, textW, top, textH, other)) {
                    ADD_FAILURE() << where << ": the caption " << label << " runs into a widget at " << other.x()
                                  << "," << other.y();
                }
            }
        } else if (!(align & FL_ALIGN_INSIDE)) {
            const int textX = widget.x() - textW - 2;
            EXPECT_GE(textX, 0) << where << ": " << label;
            for (int k = 0; k < dialog.children(); ++k) {
                const Fl_Widget& other = *dialog.child(k);
                if (&other != &widget && other.visible() && Overlaps(textX, textW, widget.y(), widget.h(), other)) {
                    ADD_FAILURE() << where << ": the label " << label << " runs into a widget at " << other.x()
                                  << "," << other.y();
                }
            }
        }
    }
}

TEST_F(CsvChooserTest, TheDialogsSpeakTheLanguageAndNoTextIsCut) {
    const std::string shipped = std::string(CVX_SOURCE_DIR) + "/resources/data/quorvendal_addressbook/";
    for (const char* language : {"eng", "deu", "rus"}) {
        // A copy: reading writes back the keys a file lacks.
        const std::string file = m_app.Path() + "/" + language + ".ini";
        std::filesystem::copy_file(shipped + language + "/quorvendal_addressbook.ini", file,
                                   std::filesystem::copy_options::overwrite_existing);
        const CExchangeTexts texts(file);
        using T = CExchangeTexts;
        EXPECT_EQ(texts.Get(T::kExportTitle) == "Export data", std::string(language) == "eng") << language;

        ColumnList columns = m_columns;
        std::string delimiter = "|";  // an "Other" entry too
        {
            CSVExportFLTK chooser(&columns, &delimiter, file, texts);
            Fl::check();
            EXPECT_EQ(std::string(chooser.label()), texts.Get(T::kExportTitle)) << language;
            EXPECT_EQ(std::string(chooser.RemoveAllButton()->label()), texts.Get(T::kRemoveAll)) << language;
            ExpectTextsFit(chooser, std::string(language) + " column chooser");
        }
        {
            const std::string bytes = "firstName;city;email\nAnna;Lyon;anna@example.org\n";
            CCsvImportFLTK dialog("Kontakte 2024.csv", bytes, "|", ";", {file}, texts);
            dialog.ColumnList()->value(1);
            dialog.ColumnList()->do_callback();
            Fl::check();
            EXPECT_EQ(std::string(dialog.label()), texts.Get(T::kImportTitle)) << language;
            EXPECT_EQ(std::string(dialog.ImportButton()->label()), texts.Get(T::kImportButton)) << language;
            EXPECT_TRUE(dialog.PlaceChoice()->active()) << language;
            // The places by the columns' labels and the dialog's words.
            const std::string firstName = DecodeLabelText(ReadIniValue(file, "DB_TEXT", "firstName"));
            EXPECT_EQ(std::string(dialog.PlaceChoice()->text(0)), texts.Fill(T::kPlaceGuessed, "place", firstName))
                << language;
            EXPECT_GE(dialog.PlaceChoice()->find_index(firstName.c_str()), 0) << language;
            EXPECT_GE(dialog.PlaceChoice()->find_index(texts.Get(T::kPlaceDetails).c_str()), 0) << language;
            EXPECT_GE(dialog.PlaceChoice()->find_index(texts.Get(T::kPlaceNothing).c_str()), 0) << language;
            ExpectTextsFit(dialog, std::string(language) + " import dialog");
        }
        {
            CCsvTableExistsFLTK question("Kontakte 2024", texts);
            Fl::check();
            EXPECT_EQ(std::string(question.label()), texts.Get(T::kTableExistsTitle)) << language;
            EXPECT_EQ(std::string(question.CreateButton()->label()), texts.Get(T::kCreateTable)) << language;
            ExpectTextsFit(question, std::string(language) + " table question");
        }
    }
}

}  // namespace
