// The desktop file chooser as the CSV commands use it: the save form (Export) lets the user
// type the name of a file that does not exist yet and hands it out as typed; the open form
// (Import, Upload Image) stays a chooser for existing files. The toolkit's own chooser window
// stands in for the desktop's, and a timeout answers it as a user would.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>

#include <filesystem>
#include <fstream>
#include <string>

#include "../../platform/gui/CNativeFileChooser.h"
#include "CTestAppFolder.h"

namespace {

void WriteFile(const std::string& path) { std::ofstream(path) << "a\n"; }

template <class T>
T* FindChild(Fl_Group* group) {
    for (int i = 0; i < group->children(); ++i) {
        Fl_Widget* child = group->child(i);
        if (auto* found = dynamic_cast<T*>(child)) return found;
        if (Fl_Group* inner = child->as_group())
            if (T* found = FindChild<T>(inner)) return found;
    }
    return nullptr;
}

// Finds the shown chooser window (the only window of the test, titled "Open"), types `name`
// into its file name field (when given; the field's value as shown is kept) and presses OK
// when the chooser lets it; otherwise closes it.
struct CChooserAnswer {
    std::string name;
    bool answered = false;
    bool okAllowed = false;
    std::string shown;

    static void Tick(void* data) {
        auto* self = static_cast<CChooserAnswer*>(data);
        for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
            if (std::string(w->label() ? w->label() : "") != "Open") continue;
            auto* field = FindChild<Fl_File_Input>(w);
            auto* ok = FindChild<Fl_Return_Button>(w);
            if (!field || !ok) continue;
            self->answered = true;
            self->shown = field->value() ? field->value() : "";
            // Typing: the field's callback decides whether OK may be pressed.
            if (!self->name.empty()) field->value(self->name.c_str());
            field->do_callback();
            self->okAllowed = ok->active() != 0;
            if (self->okAllowed)
                ok->do_callback();
            else
                w->do_callback();  // the title-bar close
            return;
        }
        Fl::repeat_timeout(0.05, Tick, data);
    }
};

TEST(CsvFileChooser, SaveFormTakesANewNameAsTypedOpenFormStaysForExistingFiles) {
    // The toolkit's chooser rather than a desktop one, so the test can answer it.
    Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
    CTestAppFolder folder;
    const std::string newName = folder.Path() + "/exports/new people";
    std::filesystem::create_directories(folder.Path() + "/exports");

    struct Row {
        const char* name;
        CFileChooser::Mode mode;
        bool create;  // the chooser accepts the name of a file that does not exist
    };
    for (const Row& row : {Row{"save", CFileChooser::Mode::Save, true}, Row{"open", CFileChooser::Mode::Open, false}}) {
        CChooserAnswer answer;
        answer.name = newName;
        Fl::add_timeout(0.05, CChooserAnswer::Tick, &answer);
        CNativeFileChooser chooser;
        std::string path = "old", error;
        const CFileChooser::Result result = chooser.Choose(row.mode, "Open", "Text\t*.csv\n", "", path, error);
        Fl::remove_timeout(CChooserAnswer::Tick, &answer);

        ASSERT_TRUE(answer.answered) << row.name;
        EXPECT_EQ(answer.okAllowed, row.create) << row.name;
        if (row.create) {
            EXPECT_EQ(result, CFileChooser::Result::Picked) << row.name << ": " << error;
            EXPECT_EQ(path, newName) << row.name;  // no ".csv" added
        } else {
            EXPECT_EQ(result, CFileChooser::Result::Cancelled) << row.name;
            EXPECT_EQ(path, "") << row.name;
        }
        EXPECT_FALSE(std::filesystem::exists(newName)) << row.name;  // choosing writes nothing
    }
}

TEST(CsvFileChooser, APresetPathStartsInItsFolderWithItsName) {
    Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
    CTestAppFolder folder;
    const std::string start = folder.Path() + "/exports";
    std::filesystem::create_directories(start);
    WriteFile(start + "/old.csv");
    struct Row {
        const char* name;
        CFileChooser::Mode mode;
        std::string preset;
        std::string shown;  // the file name field when the chooser opens
    };
    for (const Row& row : {Row{"folder and a name to save", CFileChooser::Mode::Save, start + "/contacts.csv",
                               start + "/contacts.csv"},
                           Row{"a folder alone to open from", CFileChooser::Mode::Open, start + "/", start + "/"}}) {
        CChooserAnswer answer;  // closes the chooser when OK is not allowed
        Fl::add_timeout(0.05, CChooserAnswer::Tick, &answer);
        CNativeFileChooser chooser;
        std::string path, error;
        const CFileChooser::Result result = chooser.Choose(row.mode, "Open", "Text\t*.csv\n", row.preset, path, error);
        Fl::remove_timeout(CChooserAnswer::Tick, &answer);
        ASSERT_TRUE(answer.answered) << row.name;
        EXPECT_EQ(answer.shown, row.shown) << row.name;
        if (row.mode == CFileChooser::Mode::Save) {
            EXPECT_EQ(result, CFileChooser::Result::Picked) << row.name << ": " << error;
            EXPECT_EQ(path, row.preset) << row.name;
        }
    }
}

}  // namespace
