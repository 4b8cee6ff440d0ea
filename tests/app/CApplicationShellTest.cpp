// The application shell without windows: the titles, the server part of the main title,
// and the real program started without a usable display.
#include "../../app/CApplicationShell.h"

#include "../../foundation/CConfigStore.h"

#include "CChildProcess.h"
#include "CScriptedGuiServices.h"
#include "CTestAppFolder.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace {

// The compiler's build date and time forms: "Jan  8 2025" and "10:33:03".
const std::string kStamp = "[A-Z][a-z]{2} [ 123][0-9] [0-9]{4}-[0-9]{2}:[0-9]{2}:[0-9]{2}";

// The alert of a start without a network, word for word.
const char kNoInternetAlert[] =
    "Thanks for your time to use app, please verify you internet connection! Application need Internet Connection ?";

}  // namespace

TEST(ApplicationTitles, LoginTitleHasNoBlankAfterTheVersionAndTheMainTitleHasOne)
{
    EXPECT_TRUE(std::regex_match(CApplicationShell::LoginTitle(),
                                 std::regex("Corvinadex\\(Ver:1\\.013,Date:" + kStamp + "\\)")))
        << CApplicationShell::LoginTitle();
    EXPECT_TRUE(std::regex_match(CApplicationShell::MainTitle("https://db.example"),
                                 std::regex("Corvinadex\\(Ver:1\\.013, Date:" + kStamp +
                                            "\\)\\[DB Server:https://db\\.example\\]")))
        << CApplicationShell::MainTitle("https://db.example");
}

TEST(ApplicationTitles, MainTitleShowsTheServerEntryOrWhyItIsMissing)
{
    CTestAppFolder folder;
    struct Row {
        const char* label;
        void (*prepare)(const std::string& config);
        const char* shown;
    } rows[] = {
        {"no AppConfig.ini", [](const std::string&) {}, "File Not Found"},
        {"no HttpURL entry", [](const std::string& c) { WriteIniValue(c, "LANG_TEXT", "quorvendal_addressbook", "eng"); },
         "Error"},
        {"the stored address", [](const std::string& c) { WriteIniValue(c, "HTTP_SERVER", "HttpURL", "http://127.0.0.1:9"); },
         "http://127.0.0.1:9"},
    };
    for (const Row& row : rows) {
        row.prepare(folder.ConfigPath());
        const std::string title = CApplicationShell::MainTitle(CApplicationShell::ReadServerAddress());
        EXPECT_NE(title.find(std::string("[DB Server:") + row.shown + "]"), std::string::npos)
            << row.label << ": " << title;
    }
}

TEST(ApplicationProgram, WithoutADisplayItSaysSoAndEndsWithCodeOne)
{
    CTestAppFolder folder;
    struct Row {
        const char* label;
        const char* display;  // null: unset
        std::vector<std::string> args;
    } rows[] = {
        {"DISPLAY unset", nullptr, {}},
        {"DISPLAY names no server", ":4917", {}},
        {"arguments are ignored", nullptr, {"--help", "-display", ":0"}},
    };
    for (const Row& row : rows) {
        CChildProcess child;
        child.SetEnv("DISPLAY", row.display);
        child.SetEnv("CORVINADEX_HOME", folder.Path().c_str());
        std::vector<std::string> args{std::string(CVX_BINARY_DIR) + "/bin/corvinadex"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        ASSERT_TRUE(child.Start(args)) << row.label;
        int status = 0;
        ASSERT_TRUE(child.Wait(30, status)) << row.label;
        ASSERT_TRUE(WIFEXITED(status)) << row.label << ": ended by a signal";
        EXPECT_EQ(WEXITSTATUS(status), 1) << row.label;
        EXPECT_NE(child.Stderr().find("display"), std::string::npos) << row.label << ": " << child.Stderr();
    }
}

TEST(ApplicationGates, WithoutANetworkTheAlertAsksToCheckTheConnection)
{
    // Checked in a forked child inside a network namespace of its own (only loopback, and
    // that down); the alert's text comes back through a pipe.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        std::string text = "\x01";  // no private network here
        if (::unshare(CLONE_NEWNET) == 0) {
            CScriptedGuiServices gui;
            const bool passed = CApplicationShell::PassInternetGate();
            text = passed ? "\x02" : (gui.m_dialogs.m_vAlerts.size() == 1 ? gui.m_dialogs.m_vAlerts[0] : "\x03");
        }
        (void)!::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    if (text == "\x01")
        GTEST_SKIP() << "cannot enter a private network namespace here";
    ASSERT_NE(text, "\x02") << "the gate let the program through without a network";
    ASSERT_NE(text, "\x03") << "not exactly one alert";
    EXPECT_EQ(text, kNoInternetAlert);
}

TEST(ApplicationGates, AnUnusablePassphraseIsAnAlertThatNamesItsSetting)
{
    CTestAppFolder folder;
    CScriptedGuiServices gui;
    EXPECT_TRUE(CApplicationShell::PassSettingsGate());
    EXPECT_TRUE(gui.m_dialogs.m_vAlerts.empty());

    // Its key text gives a 15-character cipher key.
    setenv("CORVINADEX_CONFIG_KEY", "00000000-0000-4000-8000-000000000001", 1);
    const bool passed = CApplicationShell::PassSettingsGate();
    unsetenv("CORVINADEX_CONFIG_KEY");
    EXPECT_FALSE(passed);
    ASSERT_EQ(gui.m_dialogs.m_vAlerts.size(), 1u);
    EXPECT_EQ(gui.m_dialogs.m_vAlerts[0].rfind(
                  "The settings passphrase from the environment variable CORVINADEX_CONFIG_KEY cannot be used", 0),
              0u)
        << gui.m_dialogs.m_vAlerts[0];
    EXPECT_FALSE(std::filesystem::exists(folder.ConfigPath()));
}
