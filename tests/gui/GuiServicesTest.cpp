// The GUI services: the holder and the scripted forms, and the production forms driven for
// real under the private X server (modal boxes, clipboard picture, folder opening, exit).
#include "CScriptFailure.h"
#include "CScriptedGuiServices.h"

#include "../../platform/gui/CClipboardImage.h"
#include "../../platform/gui/CExitConfirmation.h"
#include "../../platform/gui/CExitGuard.h"
#include "../../platform/gui/CFltkClipboardImage.h"
#include "../../platform/gui/CFileChooser.h"
#include "../../platform/gui/CGuiServices.h"
#include "../../platform/gui/CModalDialogs.h"
#include "../../platform/gui/CProcessControl.h"
#include "../../platform/gui/CShellOpener.h"
#include "../../platform/gui/CXdgShellOpener.h"
#include "../../platform/gui/CSystemProcessControl.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Handed to posix_spawn so that the helper programs inherit this process's environment, including
// the display they must connect to.
extern char** environ;

namespace {

// mkdtemp writes the unique name over the six X characters, so the pattern has to be a writable
// array. A failure gives an empty string.
std::string MakeTempDir()
{
    char pattern[] = "/tmp/cvx-gui-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "";
}

// Deletes only below the prefix that MakeTempDir uses, so the empty string of a failed MakeTempDir
// removes nothing. The path goes to a shell in single quotes and must not contain one itself.
void RemoveTree(const std::string& dir)
{
    if (dir.rfind("/tmp/cvx-gui-", 0) == 0)
        std::system(("/bin/rm -rf '" + dir + "'").c_str());
}

// A file that cannot be opened reads as an empty string, the same as an empty file. The polling
// loop further down relies on this to mean "not there yet".
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Restores PATH when a test has pointed it somewhere else.
class PathGuard {
public:
    // The value is copied into a string because the pointer from getenv may not survive the setenv
    // calls made by the test.
    PathGuard() : m_old(std::getenv("PATH") ? std::getenv("PATH") : "") {}
    ~PathGuard() { setenv("PATH", m_old.c_str(), 1); }

private:
    std::string m_old;
};

}  // namespace

TEST(GuiServices, ProductionFormsAreTheDefaultAndScriptedFormsComeAndGo)
{
    EXPECT_TRUE(CGuiServices::UsesProduction());
    CModalDialogs* production = &CGuiServices::Dialogs();
    {
        // The scripted forms are in force for just this block: the constructor puts them in place
        // and the destructor brings back the very same production object, which the address
        // comparison after the block shows.
        CScriptedGuiServices gui;
        EXPECT_FALSE(CGuiServices::UsesProduction());
        EXPECT_EQ(&CGuiServices::Dialogs(), &gui.m_dialogs);
        EXPECT_EQ(&CGuiServices::FileChooser(), &gui.m_fileChooser);
        EXPECT_EQ(&CGuiServices::Clipboard(), &gui.m_clipboard);
        EXPECT_EQ(&CGuiServices::Shell(), &gui.m_shell);
        EXPECT_EQ(&CGuiServices::Process(), &gui.m_process);
    }
    EXPECT_TRUE(CGuiServices::UsesProduction());
    EXPECT_EQ(&CGuiServices::Dialogs(), production);
}

TEST(GuiServices, UnansweredQuestionsFailTheTestAndReturnAtOnce)
{
    CScriptedGuiServices gui;
    bool answer = true;
    // The macro passes only if the statement raises exactly one non-fatal failure holding this
    // text. The answer starts as true, so the false below proves that the call returned one.
    EXPECT_NONFATAL_FAILURE(answer = CGuiServices::Dialogs().Ask("Delete 100%?"),
                            "unscripted question: \"Delete 100%?\"");
    EXPECT_FALSE(answer);

    // Both start with values the call must not leave behind: the path has to be emptied and the
    // result changed to Cancelled.
    std::string path = "old", error;
    CFileChooser::Result result = CFileChooser::Result::Picked;
    EXPECT_NONFATAL_FAILURE(result = CGuiServices::FileChooser().ChooseFile("Open", "*", "", path, error),
                            "unscripted file chooser");
    EXPECT_EQ(result, CFileChooser::Result::Cancelled);
    EXPECT_EQ(path, "");

    bool called = false, hasImage = true;
    // The callback has to run before RequestImage returns, since the flags are checked right after
    // it without running an event loop.
    EXPECT_NONFATAL_FAILURE(CGuiServices::Clipboard().RequestImage([&](bool has, const CClipboardImage::Picture&) {
        called = true;
        hasImage = has;
    }),
                            "unscripted clipboard request");
    EXPECT_TRUE(called);
    EXPECT_FALSE(hasImage);

    // A test may route the reports elsewhere.
    std::string reported;
    // With a hook set, the report goes to the lambda in place of a test failure, so the unanswered
    // question below leaves this test green.
    CScriptFailure::SetHook([&](const std::string& m) { reported = m; });
    CGuiServices::Dialogs().Ask("again?");
    EXPECT_EQ(reported, "unscripted question: \"again?\"");
}

TEST(GuiServices, ScriptedFormsAnswerInOrderAndRecordWhatWasAsked)
{
    CScriptedGuiServices gui;
    gui.m_dialogs.AnswerNext(true);
    gui.m_dialogs.AnswerNext(false);
    EXPECT_TRUE(CGuiServices::Dialogs().Ask("first"));
    EXPECT_FALSE(CGuiServices::Dialogs().Ask("second"));
    CGuiServices::Dialogs().Alert("note");
    EXPECT_EQ(gui.m_dialogs.m_vQuestions, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(gui.m_dialogs.m_vAlerts, (std::vector<std::string>{"note"}));

    gui.m_fileChooser.PickNext("/tmp/a b.jpg");
    // Picks and failures wait in one queue and are used up in the order they were added: the first
    // ChooseFile gets the path, the second the error.
    gui.m_fileChooser.FailNext("broken");
    std::string path, error;
    EXPECT_EQ(CGuiServices::FileChooser().ChooseFile("Open", "JPEG Files (*.jpg)\tAll Files (*)",
                                                     "/home/u/untitled.txt", path, error),
              CFileChooser::Result::Picked);
    EXPECT_EQ(path, "/tmp/a b.jpg");
    EXPECT_EQ(CGuiServices::FileChooser().ChooseFile("Open", "Text\t*.csv\n", "", path, error),
              CFileChooser::Result::Failed);
    // The path still held the first pick before this call, so a failure must clear it and not just
    // leave it alone.
    EXPECT_EQ(path, "");
    EXPECT_EQ(error, "broken");
    ASSERT_EQ(gui.m_fileChooser.m_vRequests.size(), 2u);
    EXPECT_EQ(gui.m_fileChooser.m_vRequests[0].filter, "JPEG Files (*.jpg)\tAll Files (*)");
    EXPECT_EQ(gui.m_fileChooser.m_vRequests[0].presetFile, "/home/u/untitled.txt");

    CClipboardImage::Picture red;
    red.width = red.height = 1;
    red.depth = 3;
    // One pixel at depth 3 takes three bytes, in the order red, green, blue.
    red.pixels = {255, 0, 0};
    gui.m_clipboard.SetPicture(red);
    EXPECT_TRUE(CGuiServices::Clipboard().HasImage());
    CClipboardImage::Picture got;
    CGuiServices::Clipboard().RequestImage([&](bool has, const CClipboardImage::Picture& p) {
        if (has)
            got = p;
    });
    EXPECT_EQ(got.pixels, red.pixels);
    EXPECT_EQ(got.form, CClipboardImage::Picture::Form::Pixels);
    // Replaces the pixel picture set before: the next request delivers the Bitmap form with its
    // bytes unchanged.
    gui.m_clipboard.SetBitmap("dib bytes");
    CGuiServices::Clipboard().RequestImage([&](bool has, const CClipboardImage::Picture& p) {
        if (has)
            got = p;
    });
    EXPECT_EQ(got.form, CClipboardImage::Picture::Form::Bitmap);
    EXPECT_EQ(got.bitmap, "dib bytes");

    EXPECT_TRUE(CGuiServices::Shell().OpenFolder("/tmp/x", error));
    EXPECT_EQ(gui.m_shell.m_vFolders, (std::vector<std::string>{"/tmp/x"}));
}

TEST(ExitConfirmation, YesEndsWithCodeZeroAndNoKeepsRunning)
{
    CScriptedGuiServices gui;
    gui.m_dialogs.AnswerNext(false);
    EXPECT_FALSE(CExitConfirmation::Run());
    // The scripted process records exit codes and does not end anything, which is why the test can
    // go on after a Run that returned true.
    EXPECT_TRUE(gui.m_process.m_vExitCodes.empty());
    gui.m_dialogs.AnswerNext(true);
    EXPECT_TRUE(CExitConfirmation::Run());
    EXPECT_EQ(gui.m_process.m_vExitCodes, (std::vector<int>{0}));
    EXPECT_EQ(gui.m_dialogs.m_vQuestions.back(), "Do you want to exit application?");
}

// What must come before the end runs first, the newest guard first; a guard that keeps the
// program running spares the question, and a guard gone is not asked.
TEST(ExitConfirmation, GuardsComeFirstAndCanKeepTheProgramRunning)
{
    CScriptedGuiServices gui;
    std::vector<std::string> steps;
    bool outerAllows = true;
    // The lambda reads outerAllows by reference, so the test can change this guard's answer later
    // without building a new guard, whose age would alter the order.
    CExitGuard outer([&] {
        steps.push_back("outer");
        return outerAllows;
    });
    {
        CExitGuard inner([&] {
            steps.push_back("inner");
            return true;
        });
        // No answer has been scripted at this point, so a question asked in spite of the refusal
        // would also fail the test as an unscripted one.
        outerAllows = false;
        EXPECT_FALSE(CExitConfirmation::Run());
        EXPECT_EQ(steps, (std::vector<std::string>{"inner", "outer"}));
        EXPECT_TRUE(gui.m_dialogs.m_vQuestions.empty()) << "no exit question while a guard keeps the program";
    }
    // The inner guard went with its block, so only "outer" may appear in the steps from here on.
    steps.clear();
    outerAllows = true;
    gui.m_dialogs.AnswerNext(true);
    EXPECT_TRUE(CExitConfirmation::Run());
    EXPECT_EQ(steps, (std::vector<std::string>{"outer"}));
    EXPECT_EQ(gui.m_dialogs.m_vQuestions, (std::vector<std::string>{"Do you want to exit application?"}));
    EXPECT_EQ(gui.m_process.m_vExitCodes, (std::vector<int>{0}));
}

// Destructors of statics must not run: the process ends where it stands.
struct ExitMarker {
    ~ExitMarker() { std::fputs("destructor ran\n", stderr); }
};

TEST(ExitConfirmationDeathTest, ProductionProcessEndsAtOnceWithTheGivenCode)
{
    // In this style the child starts the test program afresh and runs just this test, so it does
    // not depend on threads that the parent may have running when it forks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The static marker is built only in the child, when the statement runs. An ordinary exit
    // would call its destructor and write to stderr, and the pattern "^$" accepts nothing but an
    // empty stderr.
    EXPECT_EXIT(
        {
            static ExitMarker marker;
            (void)marker;
            CSystemProcessControl().ExitNow(0);
        },
        ::testing::ExitedWithCode(0), "^$");
}

// The production modal boxes, answered by pressing their buttons from a timer.
namespace {
// The test fills in press and the timer fills in the rest. The timer holds a bare pointer to the
// probe, so the probe must live until the box has closed.
struct BoxProbe {
    std::string message;
    std::string buttons;  // visible button labels, "[a][b]" in label order
    std::string press;
};

// Runs from the event loop inside the blocking dialog call, which is the only time the box can be
// inspected. It gathers the texts first and closes the box last, so the results are ready when the
// dialog call returns.
void ProbeBox(void* data)
{
    BoxProbe* probe = static_cast<BoxProbe*>(data);
    Fl_Window* win = Fl::first_window();
    if (!win) {
        // The timer fired before the box was up, so it arms itself again for 0.05 seconds later.
        Fl::repeat_timeout(0.05, ProbeBox, data);
        return;
    }
    Fl_Button* toPress = nullptr;
    // The set sorts the labels, so the expected "[No][Yes]" does not depend on the order in which
    // the window holds its buttons.
    std::set<std::string> labels;
    for (int i = 0; i < win->children(); ++i) {
        Fl_Widget* w = win->child(i);
        const char* label = w->label() ? w->label() : "";
        if (Fl_Button* b = dynamic_cast<Fl_Button*>(w)) {
            if (!w->visible())
                continue;
            labels.insert(std::string("[") + label + "]");
            if (probe->press == label)
                toPress = b;
        } else if (dynamic_cast<Fl_Box*>(w) && std::string(label).size() > 1) {
            // Labels of one character are passed over because the icon beside the text is a box
            // too, with a single sign such as "?" as its label.
            probe->message = label;
        }
    }
    for (const std::string& l : labels)
        probe->buttons += l;
    // One of the two ways must close the box. If the wanted button is missing, hiding the window
    // ends the modal loop, and the test fails on its checks instead of hanging.
    if (toPress)
        toPress->do_callback();
    else
        win->hide();
}
}  // namespace

TEST(FltkModalDialogs, ShowTextsAsDataWithCloseAndNoYesButtons)
{
    ASSERT_TRUE(CGuiServices::UsesProduction());
    BoxProbe alert{"", "", "Close"};
    // The timer has to be armed before the dialog opens, because Alert does not return until the
    // box is closed.
    Fl::add_timeout(0.1, ProbeBox, &alert);
    CGuiServices::Dialogs().Alert("100% done %s %d");
    // Used as a format string, this text would lose its percent signs or read arguments that do
    // not exist; it must arrive character for character.
    EXPECT_EQ(alert.message, "100% done %s %d");
    EXPECT_EQ(alert.buttons, "[Close]");

    BoxProbe yes{"", "", "Yes"};
    Fl::add_timeout(0.1, ProbeBox, &yes);
    EXPECT_TRUE(CGuiServices::Dialogs().Ask("Do you want to exit application?"));
    EXPECT_EQ(yes.message, "Do you want to exit application?");
    EXPECT_EQ(yes.buttons, "[No][Yes]");

    BoxProbe no{"", "", "No"};
    Fl::add_timeout(0.1, ProbeBox, &no);
    EXPECT_FALSE(CGuiServices::Dialogs().Ask("sure?"));
}

namespace {
// Types one key into the box that is shown (or clicks "Yes" for key 0), and notes where
// its two buttons stand.
struct KeyProbe {
    int key = 0;
    // -1 stands for "not seen", so the test can tell a missing button from one at the left edge.
    int noX = -1, yesX = -1;
};

// Waits for a modal window that is really shown, since a key sent earlier would not reach the box.
// It notes the button positions before it clicks or types, as either may close the box.
void TypeIntoBox(void* data)
{
    KeyProbe* probe = static_cast<KeyProbe*>(data);
    Fl_Window* win = Fl::modal();
    if (!win || !win->shown()) {
        Fl::repeat_timeout(0.05, TypeIntoBox, data);
        return;
    }
    Fl_Button* yes = nullptr;
    for (int i = 0; i < win->children(); ++i) {
        Fl_Button* b = dynamic_cast<Fl_Button*>(win->child(i));
        if (!b || !b->visible() || !b->label())
            continue;
        if (std::string(b->label()) == "No")
            probe->noX = b->x();
        if (std::string(b->label()) == "Yes") {
            probe->yesX = b->x();
            yes = b;
        }
    }
    if (probe->key == 0) {
        if (yes)
            yes->do_callback();
        return;
    }
    // Static because Fl::e_text keeps the pointer and does not copy the characters, so they must
    // outlast this function.
    static char text[2];
    text[0] = probe->key == FL_Escape ? '\033' : '\r';
    // These are the fields a real key press would set: the key symbol, its text with length 1, and
    // no modifier keys. Fl::handle then sends the event through the toolkit's normal key handling.
    Fl::e_keysym = probe->key;
    Fl::e_text = text;
    Fl::e_length = 1;
    Fl::e_state = 0;
    Fl::handle(FL_KEYBOARD, win);
}
}  // namespace

// A question whose "Yes" loses work: Enter and Escape answer "No", only "Yes" confirms, and
// "No" stands left of "Yes" as in the other questions.
TEST(FltkModalDialogs, AskDefaultNoTakesNoForEnterAndEscape)
{
    ASSERT_TRUE(CGuiServices::UsesProduction());
    const struct {
        const char* label;
        int key;
        bool answer;
    } rows[] = {
        {"Enter", FL_Enter, false},
        {"keypad Enter", FL_KP_Enter, false},
        {"Escape", FL_Escape, false},
        {"the Yes button", 0, true},
    };
    for (const auto& row : rows) {
        KeyProbe probe;
        probe.key = row.key;
        Fl::add_timeout(0.1, TypeIntoBox, &probe);
        EXPECT_EQ(CGuiServices::Dialogs().AskDefaultNo("Do you want to exit application?"), row.answer) << row.label;
        // Takes away a timer that is still waiting. It would otherwise fire later with a pointer
        // to a probe of a finished loop round.
        Fl::remove_timeout(TypeIntoBox, &probe);
        // Together the two checks show that both buttons were found: No is at 0 or more, and Yes
        // lies further right, so it cannot be the initial -1.
        EXPECT_GE(probe.noX, 0) << row.label;
        EXPECT_LT(probe.noX, probe.yesX) << row.label;
    }
    // The exit confirmation asks this way.
    CScriptedGuiServices gui;
    gui.m_dialogs.AnswerNext(false);
    EXPECT_FALSE(CExitConfirmation::Run());
    EXPECT_EQ(gui.m_dialogs.m_vDefaultNoQuestions, std::vector<std::string>{"Do you want to exit application?"});
}

TEST(XdgShellOpener, PassesTheFolderAsOneArgumentWithoutAShell)
{
    PathGuard pathGuard;
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    // A stand-in xdg-open that writes each argument on its own line.
    const std::string fake = dir + "/xdg-open";
    {
        std::ofstream out(fake);
        // The arguments are written to a temporary name and then renamed, so the polling test sees
        // either no file or the complete one, never a half-written list.
        out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << dir
            << "/args.tmp\"\nmv \"" << dir << "/args.tmp\" \"" << dir << "/args\"\n";
    }
    chmod(fake.c_str(), 0755);
    // The test's directory comes first so that its xdg-open is found before an installed one; the
    // system directories stay because the script needs mv.
    setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);

    // Through a shell, the first folder name would be split at its blanks, run touch and expand
    // $(id). The expected text is one single line, which shows that the name arrived as one
    // argument.
    struct Case {
        std::string folder, expected;
    } cases[] = {
        // shell metacharacters and blanks must reach the program untouched
        {dir + "/my docs; touch " + dir + "/pwned $(id)", dir + "/my docs; touch " + dir + "/pwned $(id)\n"},
        // a name that would read as an option is made a relative path
        {"-n", "./-n\n"},
    };
    for (const Case& row : cases) {
        // Removes the answer of the row before, which the loop below would otherwise take for this
        // row's.
        std::remove((dir + "/args").c_str());
        std::string error;
        EXPECT_TRUE(CGuiServices::Shell().OpenFolder(row.folder, error)) << row.folder << " " << error;
        std::string args;
        // The script may still be writing when OpenFolder returns, so this looks up to 200 times,
        // 10 ms apart, about two seconds in all.
        for (int i = 0; i < 200 && (args = ReadFile(dir + "/args")).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(args, row.expected) << row.folder;
    }
    struct stat st;
    // A successful stat would mean that the touch hidden in the folder name had been run.
    EXPECT_NE(stat((dir + "/pwned").c_str(), &st), 0);

    // The children were reaped: none is left for us to wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // With WNOHANG, waitpid gives -1 only if this process has no children at all; a running child
    // gives 0 and an ended but unreaped one gives its pid.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    RemoveTree(dir);
}

TEST(XdgShellOpener, ReportsAMissingProgramOrFolderAsText)
{
    PathGuard pathGuard;
    const std::string dir = MakeTempDir();
    // PATH holds nothing but an empty directory, so no xdg-open can be found, even on a machine
    // that has one.
    setenv("PATH", dir.c_str(), 1);
    std::string error;
    EXPECT_FALSE(CGuiServices::Shell().OpenFolder("/tmp", error));
    EXPECT_NE(error.find("xdg-open"), std::string::npos) << error;
    EXPECT_NE(error.find("errno"), std::string::npos) << error;
    // Cleared so that the text checked below can only come from the call with the empty folder.
    error.clear();
    EXPECT_FALSE(CGuiServices::Shell().OpenFolder("", error));
    EXPECT_FALSE(error.empty());
    RemoveTree(dir);
}

TEST(XdgShellOpener, TellsAnOpenedFolderFromOneNoApplicationTookUp)
{
    PathGuard pathGuard;
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);
    struct Case {
        const char* label;
        const char* script;  // the stand-in xdg-open's body
        bool opened;
        const char* reasonPart;
    } cases[] = {
        {"handed on at once", "exit 0", true, ""},
        {"no application for folders (xdg-open's status 3)", "echo 'no method available' >&2; exit 3", false,
         "no application to open folders"},
        {"the action failed (status 4)", "exit 4", false, "exit status 4"},
        {"a file manager still running after the wait", "sleep 3", true, ""},
    };
    for (const Case& row : cases) {
        const std::string fake = dir + "/xdg-open";
        {
            std::ofstream out(fake);
            out << "#!/bin/sh\n" << row.script << "\n";
        }
        chmod(fake.c_str(), 0755);
        std::string error;
        EXPECT_EQ(CXdgShellOpener().OpenFolder(dir, error), row.opened) << row.label << ": " << error;
        if (row.opened)
            EXPECT_EQ(error, "") << row.label;
        else
            EXPECT_NE(error.find(row.reasonPart), std::string::npos) << row.label << ": " << error;
    }
    // The one still running is reaped once it ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    RemoveTree(dir);
}

// The real clipboard of the private X server, filled by xclip.
TEST(FltkClipboardImage, DeliversAPngOfferedOnTheClipboard)
{
    // Both tools are optional on a test machine, so their absence skips the test and does not fail
    // it.
    if (access("/usr/bin/xclip", X_OK) != 0 || access("/usr/bin/convert", X_OK) != 0)
        GTEST_SKIP() << "xclip or ImageMagick missing";
    const std::string dir = MakeTempDir();
    const std::string png = dir + "/pic.png";
    // 4x2: a red top row and a blue bottom row.
    ASSERT_EQ(std::system(("/usr/bin/convert -size 4x1 xc:'#ff0000' -size 4x1 xc:'#0000ff' -append "
                           "PNG24:" + png).c_str()),
              0);

    Fl_Window win(50, 50, "clipboard");
    win.show();
    Fl::check();

    CClipboardImage& clipboard = CGuiServices::Clipboard();
    bool answered = false, hasImage = true;
    clipboard.RequestImage([&](bool has, const CClipboardImage::Picture&) {
        answered = true;
        hasImage = has;
    });
    EXPECT_TRUE(answered) << "an empty clipboard answers at once";
    EXPECT_FALSE(hasImage);

    // -quiet keeps xclip in the foreground (no daemon left behind), so it can be ended here.
    const char* argv[] = {"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", png.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t xclip = 0;
    const int spawned = posix_spawn(&xclip, "/usr/bin/xclip", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    // Ended on every way out of the test.
    struct ChildGuard {
        pid_t pid;
        ~ChildGuard()
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    } guard{xclip};
    // The toolkit learns of the new clipboard owner through events, so the loop has to run them; a
    // plain sleep would never see the picture. The bound ends the test if xclip offers nothing.
    for (int i = 0; i < 300 && !clipboard.HasImage(); ++i) {
        Fl::wait(0.01);
    }
    ASSERT_TRUE(clipboard.HasImage());

    answered = false;
    CClipboardImage::Picture picture;
    clipboard.RequestImage([&](bool has, const CClipboardImage::Picture& p) {
        answered = true;
        hasImage = has;
        picture = p;
    });
    for (int i = 0; i < 500 && !answered; ++i)
        Fl::wait(0.01);

    ASSERT_TRUE(answered);
    ASSERT_TRUE(hasImage);
    EXPECT_EQ(picture.width, 4);
    EXPECT_EQ(picture.height, 2);
    // Depth 3 and depth 4 are both accepted, so an alpha channel does no harm; the sizes and
    // offsets below are computed from the depth.
    ASSERT_GE(picture.depth, 3);
    ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(4 * 2 * picture.depth));
    const unsigned char* top = &picture.pixels[0];
    // Rows follow each other without padding, so the second begins after four pixels: at byte 12
    // for depth 3, at byte 16 for depth 4.
    const unsigned char* bottom = &picture.pixels[4 * picture.depth];
    EXPECT_EQ((int)top[0], 255);
    EXPECT_EQ((int)top[2], 0);
    EXPECT_EQ((int)bottom[0], 0);
    EXPECT_EQ((int)bottom[2], 255);
    win.hide();
    RemoveTree(dir);
}

namespace {

// A BMP file: the 14-byte file header (pixel offset `offset`, 0 for right after the header),
// a 40-byte header and `rowBytes` * |height| bytes of rows.
std::string BmpFile(int width, int height, int bitCount, std::uint32_t compression, std::size_t rowBytes,
                    std::uint32_t offset = 0, std::uint32_t coloursUsed = 0)
{
    std::string file;
    // Appends the low byte first, as BMP files store numbers: 54 in four bytes becomes 36 00 00 00
    // in hex.
    auto put = [&file](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const std::size_t rows = rowBytes * static_cast<std::size_t>(std::abs(height));
    // Headers of 14 and 40 bytes put the rows at 54, and each colour adds 4 bytes: two colours
    // give 62. A given offset is written as it is, even one that does not fit the contents, which
    // the failing rows use.
    const std::uint32_t start = offset ? offset : 54 + coloursUsed * 4;
    file += "BM";
    put(static_cast<std::uint32_t>(start + rows), 4);
    put(0, 4);
    put(start, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(height), 4);
    put(1, 2);
    put(static_cast<std::uint32_t>(bitCount), 2);
    put(compression, 4);
    put(static_cast<std::uint32_t>(rows), 4);
    put(0, 4);
    put(0, 4);
    put(coloursUsed, 4);
    put(0, 4);
    // Colour table, gap and rows get different fill letters, so a bitmap cut at the wrong place
    // differs from the expected one and does not match by chance.
    file.append(coloursUsed * 4, 'p');
    if (start > file.size())
        file.append(start - file.size(), 'g');
    for (std::size_t i = 0; i < rows; ++i)
        file += static_cast<char>('a' + i % 26);
    return file;
}

// The test's clipboard owner process (support/ClipboardOwnerMain.cpp), ended with the object.
class OwnerProcess {
public:
    // Returns true only once the child owns the clipboard, so the caller need not guess at a
    // delay. Use each object for one start: a second would overwrite the pid and leave the first
    // child running.
    bool Start(const std::string& target, const std::string& file, std::size_t piece)
    {
        int out[2];
        if (pipe(out) != 0)
            return false;
        const std::string pieceText = std::to_string(piece);
        const char* argv[] = {CVX_CLIPBOARD_OWNER, target.c_str(), file.c_str(), pieceText.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe's write end, which carries its "ready" line
        // back to this process.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const int failed =
            posix_spawn(&m_pid, CVX_CLIPBOARD_OWNER, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // Must come before the read. While this process held a write end too, a child that died
        // early would not cause an end of file, and the read would block for ever.
        close(out[1]);
        if (failed != 0) {
            // The pid is not defined after a failed spawn; zero keeps the destructor from
            // signalling some other process.
            m_pid = 0;
            close(out[0]);
            return false;
        }
        // It says "ready" once it owns the clipboard.
        char line[8] = {};
        // Blocks until the child writes or ends. A child that ends without a word gives 0 bytes
        // and therefore false; one that wrote something else is still stopped by the destructor.
        const bool ready = read(out[0], line, 6) == 6 && std::string(line, 6) == "ready\n";
        close(out[0]);
        return ready;
    }
    ~OwnerProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = 0;
};

}  // namespace

TEST(FltkClipboardImage, FindsTheBitmapInsideABmpFile)
{
    struct Row {
        const char* label;
        std::string file;
        bool ok;
        std::string dib;
    };
    // Three pixels of 3 bytes make 9, padded to a multiple of four: 12 bytes a row, so the file
    // has 54 + 24 = 78 bytes.
    const std::string plain = BmpFile(3, 2, 24, 0, 12);
    const std::string paletted = BmpFile(2, 2, 8, 0, 4, 0, 2);
    // The rows start at 60, which leaves six filler bytes at 54 to 59. The expected bitmap joins
    // the 40-byte header straight to the rows.
    const std::string gap = BmpFile(3, 2, 24, 0, 12, 60);
    // In the last row an 8-bit picture with 0 colours used means a full table of 256 entries, 1024
    // bytes, which cannot lie before a pixel offset of 54.
    const Row rows[] = {
        {"24-bit file", plain, true, plain.substr(14)},
        {"colour table kept", paletted, true, paletted.substr(14)},
        {"gap before the rows left out", gap, true, gap.substr(14, 40) + gap.substr(60)},
        {"no BM", "XM" + plain.substr(2), false, ""},
        {"file header only", plain.substr(0, 14), false, ""},
        {"header claims more than the file", plain.substr(0, 40), false, ""},
        {"pixel offset inside the header", BmpFile(3, 2, 24, 0, 12, 30), false, ""},
        {"pixel offset past the end", BmpFile(3, 2, 24, 0, 12, 4000).substr(0, 100), false, ""},
        {"colour table past the pixel offset", BmpFile(2, 2, 8, 0, 4, 54, 0), false, ""},
    };
    for (const Row& row : rows) {
        // The old content must be gone in the failing rows too, where an empty bitmap is expected.
        std::string dib = "stale";
        EXPECT_EQ(CFltkClipboardImage::BitmapOfBmpFile(row.file, dib), row.ok) << row.label;
        EXPECT_EQ(dib, row.dib) << row.label;
    }
}

// A BMP on the real clipboard of the private X server, served by a separate owner process.
TEST(FltkClipboardImage, HandsOverTheBitmapOfABmpOffer)
{
    const std::string dir = MakeTempDir();
    Fl_Window win(50, 50, "clipboard");
    win.show();
    Fl::check();
    CFltkClipboardImage clipboard;

    struct Row {
        const char* label;
        const char* target;
        std::string file;
        std::size_t piece;  // 0: in one answer
        bool hasImage;
    };
    // About 300 KB: too large for one answer of most servers, sent in 64 KB pieces.
    const std::string large = BmpFile(320, 320, 24, 0, 960);
    const Row rows[] = {
        {"image/bmp in one answer", "image/bmp", BmpFile(3, 2, 24, 0, 12), 0, true},
        {"image/bmp in pieces", "image/bmp", large, 65536, true},
        {"image/x-MS-bmp", "image/x-MS-bmp", BmpFile(3, 2, 24, 1, 12), 0, true},
        {"no BMP file behind image/bmp", "image/bmp", std::string(100, 'x'), 0, false},
    };
    for (const Row& row : rows) {
        const std::string path = dir + "/offer.bmp";
        std::ofstream(path, std::ios::binary) << row.file;
        // Lives for one round of the loop, so its process is ended and reaped before the next
        // row's owner starts.
        OwnerProcess owner;
        ASSERT_TRUE(owner.Start(row.target, path, row.piece)) << row.label;
        // The toolkit learns of the new owner from the event loop.
        for (int i = 0; i < 300 && !clipboard.HasImage(); ++i)
            Fl::wait(0.01);
        // Holds for the last row as well: HasImage reports the offered type, and only the request
        // finds that the data is no BMP file.
        ASSERT_TRUE(clipboard.HasImage()) << row.label;
        // Starts as the opposite of the expected value, so a callback that left it alone could not
        // pass.
        bool answered = false, hasImage = !row.hasImage;
        CClipboardImage::Picture picture;
        clipboard.RequestImage([&](bool has, const CClipboardImage::Picture& p) {
            answered = true;
            hasImage = has;
            picture = p;
        });
        for (int i = 0; i < 500 && !answered; ++i)
            Fl::wait(0.01);
        ASSERT_TRUE(answered) << row.label;
        EXPECT_EQ(hasImage, row.hasImage) << row.label;
        if (row.hasImage) {
            EXPECT_EQ(picture.form, CClipboardImage::Picture::Form::Bitmap) << row.label;
            // Compared inside EXPECT_TRUE so that a difference prints the size and not some 300 KB
            // of bytes. The 14 bytes cut off are the file header, which is not part of the bitmap.
            EXPECT_TRUE(picture.bitmap == row.file.substr(14))
                << row.label << ": " << picture.bitmap.size() << " bytes";
            EXPECT_TRUE(picture.pixels.empty()) << row.label;
        }
    }
    win.hide();
    RemoveTree(dir);
}
