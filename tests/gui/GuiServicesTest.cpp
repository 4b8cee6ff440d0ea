// The GUI services: the holder and the scripted forms, and the production forms driven for
// real under the private X server (modal boxes, clipboard picture, folder opening, exit).
#include "CScriptFailure.h"
#include "CScriptedGuiServices.h"

#include "../../platform/gui/CClipboardImage.h"
#include "../../platform/gui/CExitConfirmation.h"
#include "../../platform/gui/CFileChooser.h"
#include "../../platform/gui/CGuiServices.h"
#include "../../platform/gui/CModalDialogs.h"
#include "../../platform/gui/CProcessControl.h"
#include "../../platform/gui/CShellOpener.h"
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

extern char** environ;

namespace {

std::string MakeTempDir()
{
    char pattern[] = "/tmp/cvx-gui-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "";
}

void RemoveTree(const std::string& dir)
{
    if (dir.rfind("/tmp/cvx-gui-", 0) == 0)
        std::system(("/bin/rm -rf '" + dir + "'").c_str());
}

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
    EXPECT_NONFATAL_FAILURE(answer = CGuiServices::Dialogs().Ask("Delete 100%?"),
                            "unscripted question: \"Delete 100%?\"");
    EXPECT_FALSE(answer);

    std::string path = "old", error;
    CFileChooser::Result result = CFileChooser::Result::Picked;
    EXPECT_NONFATAL_FAILURE(result = CGuiServices::FileChooser().ChooseFile("Open", "*", "", path, error),
                            "unscripted file chooser");
    EXPECT_EQ(result, CFileChooser::Result::Cancelled);
    EXPECT_EQ(path, "");

    bool called = false, hasImage = true;
    EXPECT_NONFATAL_FAILURE(CGuiServices::Clipboard().RequestImage([&](bool has, const CClipboardImage::Picture&) {
        called = true;
        hasImage = has;
    }),
                            "unscripted clipboard request");
    EXPECT_TRUE(called);
    EXPECT_FALSE(hasImage);

    // A test may route the reports elsewhere.
    std::string reported;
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
    gui.m_fileChooser.FailNext("broken");
    std::string path, error;
    EXPECT_EQ(CGuiServices::FileChooser().ChooseFile("Open", "JPEG Files (*.jpg)\tAll Files (*)",
                                                     "/home/u/untitled.txt", path, error),
              CFileChooser::Result::Picked);
    EXPECT_EQ(path, "/tmp/a b.jpg");
    EXPECT_EQ(CGuiServices::FileChooser().ChooseFile("Open", "Text\t*.csv\n", "", path, error),
              CFileChooser::Result::Failed);
    EXPECT_EQ(path, "");
    EXPECT_EQ(error, "broken");
    ASSERT_EQ(gui.m_fileChooser.m_vRequests.size(), 2u);
    EXPECT_EQ(gui.m_fileChooser.m_vRequests[0].filter, "JPEG Files (*.jpg)\tAll Files (*)");
    EXPECT_EQ(gui.m_fileChooser.m_vRequests[0].presetFile, "/home/u/untitled.txt");

    CClipboardImage::Picture red{1, 1, 3, {255, 0, 0}};
    gui.m_clipboard.SetPicture(red);
    EXPECT_TRUE(CGuiServices::Clipboard().HasImage());
    CClipboardImage::Picture got;
    CGuiServices::Clipboard().RequestImage([&](bool has, const CClipboardImage::Picture& p) {
        if (has)
            got = p;
    });
    EXPECT_EQ(got.pixels, red.pixels);

    EXPECT_TRUE(CGuiServices::Shell().OpenFolder("/tmp/x", error));
    EXPECT_EQ(gui.m_shell.m_vFolders, (std::vector<std::string>{"/tmp/x"}));
}

TEST(ExitConfirmation, YesEndsWithCodeZeroAndNoKeepsRunning)
{
    CScriptedGuiServices gui;
    gui.m_dialogs.AnswerNext(false);
    EXPECT_FALSE(CExitConfirmation::Run());
    EXPECT_TRUE(gui.m_process.m_vExitCodes.empty());
    gui.m_dialogs.AnswerNext(true);
    EXPECT_TRUE(CExitConfirmation::Run());
    EXPECT_EQ(gui.m_process.m_vExitCodes, (std::vector<int>{0}));
    EXPECT_EQ(gui.m_dialogs.m_vQuestions.back(), "Do you want to exit application?");
}

// Destructors of statics must not run: the process ends where it stands.
struct ExitMarker {
    ~ExitMarker() { std::fputs("destructor ran\n", stderr); }
};

TEST(ExitConfirmationDeathTest, ProductionProcessEndsAtOnceWithTheGivenCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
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
struct BoxProbe {
    std::string message;
    std::string buttons;  // visible button labels, "[a][b]" in label order
    std::string press;
};

void ProbeBox(void* data)
{
    BoxProbe* probe = static_cast<BoxProbe*>(data);
    Fl_Window* win = Fl::first_window();
    if (!win) {
        Fl::repeat_timeout(0.05, ProbeBox, data);
        return;
    }
    Fl_Button* toPress = nullptr;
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
            probe->message = label;
        }
    }
    for (const std::string& l : labels)
        probe->buttons += l;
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
    Fl::add_timeout(0.1, ProbeBox, &alert);
    CGuiServices::Dialogs().Alert("100% done %s %d");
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

TEST(XdgShellOpener, PassesTheFolderAsOneArgumentWithoutAShell)
{
    PathGuard pathGuard;
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    // A stand-in xdg-open that writes each argument on its own line.
    const std::string fake = dir + "/xdg-open";
    {
        std::ofstream out(fake);
        out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << dir
            << "/args.tmp\"\nmv \"" << dir << "/args.tmp\" \"" << dir << "/args\"\n";
    }
    chmod(fake.c_str(), 0755);
    setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);

    struct Case {
        std::string folder, expected;
    } cases[] = {
        // shell metacharacters and blanks must reach the program untouched
        {dir + "/my docs; touch " + dir + "/pwned $(id)", dir + "/my docs; touch " + dir + "/pwned $(id)\n"},
        // a name that would read as an option is made a relative path
        {"-n", "./-n\n"},
    };
    for (const Case& row : cases) {
        std::remove((dir + "/args").c_str());
        std::string error;
        EXPECT_TRUE(CGuiServices::Shell().OpenFolder(row.folder, error)) << row.folder << " " << error;
        std::string args;
        for (int i = 0; i < 200 && (args = ReadFile(dir + "/args")).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(args, row.expected) << row.folder;
    }
    struct stat st;
    EXPECT_NE(stat((dir + "/pwned").c_str(), &st), 0);

    // The children were reaped: none is left for us to wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    RemoveTree(dir);
}

TEST(XdgShellOpener, ReportsAMissingProgramOrFolderAsText)
{
    PathGuard pathGuard;
    const std::string dir = MakeTempDir();
    setenv("PATH", dir.c_str(), 1);
    std::string error;
    EXPECT_FALSE(CGuiServices::Shell().OpenFolder("/tmp", error));
    EXPECT_NE(error.find("xdg-open"), std::string::npos) << error;
    EXPECT_NE(error.find("errno"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(CGuiServices::Shell().OpenFolder("", error));
    EXPECT_FALSE(error.empty());
    RemoveTree(dir);
}

// The real clipboard of the private X server, filled by xclip.
TEST(FltkClipboardImage, DeliversAPngOfferedOnTheClipboard)
{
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
    ASSERT_GE(picture.depth, 3);
    ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(4 * 2 * picture.depth));
    const unsigned char* top = &picture.pixels[0];
    const unsigned char* bottom = &picture.pixels[4 * picture.depth];
    EXPECT_EQ((int)top[0], 255);
    EXPECT_EQ((int)top[2], 0);
    EXPECT_EQ((int)bottom[0], 0);
    EXPECT_EQ((int)bottom[2], 255);
    win.hide();
    RemoveTree(dir);
}
