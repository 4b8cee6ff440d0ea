// The two phases with real windows under Xvfb and the real gateway: the login phase hands
// the account's id to the main phase, both windows ask before ending, and the real program
// without a network shows only the connection alert.
#include "../../app/CApplicationShell.h"

#include "../../foundation/CConfigStore.h"
#include "../../login/CLanguageCatalogue.h"
#include "../../login/CUserInfoFLTK.h"
#include "../../platform/CPlatformGuid.h"
#include "../../records/CPasswordHash.h"
#include "../../records/CUserAccountTable.h"
#include "../../transport/CCurl_Util.h"

#include "CChildProcess.h"
#include "CGatewayProcess.h"
#include "CScriptedGuiServices.h"
#include "CTestAppFolder.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

// Runs `step` from the event loop once it is running (the phases build their windows
// themselves and then wait in Fl::wait()).
void Soon(std::function<void()> step)
{
    auto* owned = new std::function<void()>(std::move(step));
    Fl::add_timeout(0.05, [](void* data) {
        auto* fn = static_cast<std::function<void()>*>(data);
        (*fn)();
        delete fn;
    }, owned);
}

CUserInfoFLTK* ShownLoginDialog()
{
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
        if (auto* dialog = dynamic_cast<CUserInfoFLTK*>(w))
            return dialog;
    return nullptr;
}

// Hides every window after a while, so a step that failed cannot leave a phase waiting.
void HideAllWindows(void*)
{
    while (Fl_Window* w = Fl::first_window())
        w->hide();
}

class ApplicationPhasesTest : public ::testing::Test {
protected:
    void TearDown() override { Fl::remove_timeout(HideAllWindows); }
    void SetUp() override
    {
        Fl::add_timeout(60.0, HideAllWindows);
        CGatewayProcess& gateway = CGatewayProcess::Shared();
        ASSERT_TRUE(gateway.IsRunning()) << gateway.Error();
        m_folder.WriteClientConfig(gateway.BaseUrl());
    }

    CTestAppFolder m_folder;
    CScriptedGuiServices m_gui;
};

TEST_F(ApplicationPhasesTest, LoginPhaseHandsTheAccountsIdToTheMainPhase)
{
    // An account of this installation and a catalogue on disk.
    UserRecord account;
    account.CLSID = CPlatformGuid::NewGuidText();
    ASSERT_TRUE(CUserInfoFLTK::NewUserIdCandidate(account.user_id));
    account.username = "phase_" + account.CLSID.substr(0, 8);
    account.password = "Open-Sesame";
    account.server_cfg_file = "quorvendal_addressbook";
    ASSERT_TRUE(CUserAccountTable::GetInstance().InsertUser(account));
    WriteIniValue(m_folder.ConfigPath(), "ACCOUNT", "CLSID", account.CLSID);
    std::string status;
    ASSERT_EQ(::mkdir((m_folder.Path() + "/quorvendal_addressbook").c_str(), 0700), 0);
    ASSERT_TRUE(TransportInstance().DownloadFile(status, CLanguageCatalogue::CatalogueRemotePath("quorvendal_addressbook"),
                                                 m_folder.Path() + "/quorvendal_addressbook/UserAppLanguage.json"));

    Soon([] {
        CUserInfoFLTK* dialog = ShownLoginDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->PasswordInput()->value("Open-Sesame");
        dialog->LoginButton()->do_callback();
    });
    std::uint64_t userId = 0;
    std::unique_ptr<CUserInfoFLTK> dialog = CApplicationShell::RunLoginPhase(userId);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->shown());
    EXPECT_EQ(userId, account.user_id);
    EXPECT_TRUE(m_gui.m_dialogs.m_vAlerts.empty());

    std::string seenTitle;
    std::uint64_t seenId = 0;
    CApplicationShell::RunMainPhase(userId, [&](const std::string& title, std::uint64_t id) {
        seenTitle = title;
        seenId = id;
        auto* window = new Fl_Window(200, 100);
        window->end();
        window->show();
        Soon([window] { window->hide(); });
        return window;
    });
    EXPECT_EQ(seenId, account.user_id);
    EXPECT_EQ(seenTitle, CApplicationShell::MainTitle(CGatewayProcess::Shared().BaseUrl()));
    EXPECT_TRUE(m_gui.m_dialogs.m_vQuestions.empty());
}

TEST_F(ApplicationPhasesTest, BothWindowsAskBeforeEndingAndStayOnNo)
{
    // Login phase: "No" keeps the dialog; "Yes" ends the process (recorded), then the test
    // closes the loop itself.
    Soon([this] {
        CUserInfoFLTK* dialog = ShownLoginDialog();
        ASSERT_NE(dialog, nullptr);
        m_gui.m_dialogs.AnswerNext(false);
        dialog->do_callback();
        EXPECT_TRUE(dialog->shown());
        EXPECT_TRUE(m_gui.m_process.m_vExitCodes.empty());
        m_gui.m_dialogs.AnswerNext(true);
        dialog->do_callback();
        EXPECT_EQ(m_gui.m_process.m_vExitCodes, std::vector<int>{0});
        dialog->hide();
    });
    std::uint64_t userId = 0;
    std::unique_ptr<CUserInfoFLTK> dialog = CApplicationShell::RunLoginPhase(userId);
    EXPECT_EQ(m_gui.m_dialogs.m_vQuestions.size(), 2u);
    m_gui.m_dialogs.m_vQuestions.clear();
    m_gui.m_process.m_vExitCodes.clear();

    CApplicationShell::RunMainPhase(42, [this](const std::string& title, std::uint64_t) {
        auto* window = new Fl_Window(200, 100);
        window->copy_label(title.c_str());
        window->end();
        window->show();
        Soon([this, window] {
            m_gui.m_dialogs.AnswerNext(false);
            window->do_callback();
            EXPECT_TRUE(window->shown());
            EXPECT_TRUE(m_gui.m_process.m_vExitCodes.empty());
            m_gui.m_dialogs.AnswerNext(true);
            window->do_callback();
            EXPECT_EQ(m_gui.m_process.m_vExitCodes, std::vector<int>{0});
            window->hide();
        });
        return window;
    });
    EXPECT_EQ(m_gui.m_dialogs.m_vQuestions,
              (std::vector<std::string>{"Do you want to exit application?", "Do you want to exit application?"}));
}

// Ids of the visible toolkit windows on the display (every FLTK window has the class "FLTK").
std::vector<std::string> ToolkitWindows()
{
    std::vector<std::string> ids;
    std::istringstream lines(CChildProcess::Capture("xdotool search --onlyvisible --class FLTK 2>/dev/null"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            ids.push_back(line);
    return ids;
}

std::string WindowName(const std::string& id)
{
    return CChildProcess::Capture("xdotool getwindowname " + id + " 2>/dev/null");
}

TEST(ApplicationProgram, WithoutANetworkShowsOnlyTheConnectionAlertAndEndsWithCodeZero)
{
    if (std::system("unshare -n true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unshare -n is not permitted here (no private network namespace)";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    CTestAppFolder folder;
    // With logging on, the check still comes first: no log file is started either.
    ASSERT_EQ(::mkdir((folder.Path() + "/QRYMILL_Log").c_str(), 0700), 0);
    CChildProcess child;
    child.SetEnv("CORVINADEX_HOME", folder.Path().c_str());
    ASSERT_TRUE(child.Start({"/usr/bin/unshare", "-n", "--", std::string(CVX_BINARY_DIR) + "/bin/corvinadex"}));

    // The alert is the only window; the login dialog (its title has the version) never shows.
    std::vector<std::string> windows;
    bool sawLogin = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (windows.empty() && child.IsRunning() && std::chrono::steady_clock::now() < deadline) {
        windows = ToolkitWindows();
        for (const std::string& id : windows)
            sawLogin = sawLogin || WindowName(id).find("Ver:1.013") != std::string::npos;
        if (windows.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(windows.size(), 1u) << "stderr: " << child.Stderr();
    EXPECT_FALSE(sawLogin);
    std::vector<std::string> alerts = windows;

    // Close the alert with Return (its only button, "Close", has the focus).
    CChildProcess::Capture("xdotool windowfocus --sync " + alerts[0] + " key --clearmodifiers Return 2>&1");
    int status = 0;
    ASSERT_TRUE(child.Wait(20, status)) << "the program did not end after the alert was closed";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(ToolkitWindows().empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path() + "/QRYMILL_Log"));
}

TEST(ApplicationProgram, WithAnUnusablePassphraseShowsOnlyItsAlertWritesNothingAndEndsWithCodeOne)
{
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    CTestAppFolder folder;
    // Its key text gives a 15-character cipher key.
    std::ofstream(folder / "config.key") << "00000000-0000-4000-8000-000000000001\n";
    CChildProcess child;
    child.SetEnv("CORVINADEX_HOME", folder.Path().c_str());
    child.SetEnv("CORVINADEX_CONFIG_KEY", nullptr);
    ASSERT_TRUE(child.Start({std::string(CVX_BINARY_DIR) + "/bin/corvinadex"}));

    std::vector<std::string> windows;
    bool sawLogin = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (windows.empty() && child.IsRunning() && std::chrono::steady_clock::now() < deadline) {
        windows = ToolkitWindows();
        for (const std::string& id : windows)
            sawLogin = sawLogin || WindowName(id).find("Ver:1.013") != std::string::npos;
        if (windows.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(windows.size(), 1u) << "stderr: " << child.Stderr();
    EXPECT_FALSE(sawLogin);
    CChildProcess::Capture("xdotool windowfocus --sync " + windows[0] + " key --clearmodifiers Return 2>&1");
    int status = 0;
    ASSERT_TRUE(child.Wait(20, status)) << "the program did not end after the alert was closed";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(std::filesystem::exists(folder.ConfigPath())) << "settings were written";
}

// Waits for a visible toolkit window whose name holds `part`; empty when none came in time.
std::string WaitForWindow(const std::string& part, const CChildProcess& child)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (child.IsRunning() && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& id : ToolkitWindows())
            if (WindowName(id).find(part) != std::string::npos)
                return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::string();
}

TEST(ApplicationProgram, RegistersThenLogsInToTheMainPhaseAndEndsOnConfirmedEscape)
{
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    CGatewayProcess& gateway = CGatewayProcess::Shared();
    ASSERT_TRUE(gateway.IsRunning()) << gateway.Error();
    // The program's own folder, with the language files of an earlier Language Update.
    CTestAppFolder home;
    home.WriteClientConfig(gateway.BaseUrl());
    std::filesystem::copy(std::string(CVX_SOURCE_DIR) + "/resources/data/quorvendal_addressbook",
                          home / "quorvendal_addressbook", std::filesystem::copy_options::recursive);
    ASSERT_EQ(::mkdir((home.Path() + "/QRYMILL_Log").c_str(), 0700), 0);
    CTestAppFolder mine;
    mine.WriteClientConfig(gateway.BaseUrl());

    CChildProcess child;
    child.SetEnv("CORVINADEX_HOME", home.Path().c_str());
    ASSERT_TRUE(child.Start({std::string(CVX_BINARY_DIR) + "/bin/corvinadex"}));
    const std::string window = WaitForWindow("Ver:1.013,", child);
    ASSERT_FALSE(window.empty()) << "no login window; stderr: " << child.Stderr();

    std::uint64_t suffix = 0;
    ASSERT_TRUE(CUserInfoFLTK::NewUserIdCandidate(suffix));
    const std::string name = "real_" + std::to_string(suffix);
    // Click into each input (positions of the dialog's layout) and type.
    auto typeInto = [&](int x, int y, const std::string& text) {
        CChildProcess::Capture("xdotool windowfocus --sync " + window + " mousemove --window " + window + " " +
                               std::to_string(x) + " " + std::to_string(y) + " click 1 type --delay 5 '" + text + "'");
    };
    typeInto(200, 168, name);
    typeInto(200, 218, "Real-Pass-1");
    typeInto(200, 268, "0123456789");
    typeInto(200, 318, "real@example.org");
    CChildProcess::Capture("xdotool mousemove --window " + window + " 317 407 click 1");

    int status = 0;
    ASSERT_TRUE(child.Wait(30, status)) << "the program did not end after Register";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    UserRecordMap found;
    ASSERT_TRUE(CUserAccountTable::GetInstance().FindUsers("username", name, "=", &found));
    ASSERT_EQ(found.size(), 1u);
    const UserRecord& account = found.begin()->second;
    EXPECT_EQ(account.email, "real@example.org");
    EXPECT_EQ(account.mobnumber, "0123456789");
    EXPECT_TRUE(CPasswordHash::Verify("Real-Pass-1", account.password));
    EXPECT_EQ(ReadIniValue(home.ConfigPath(), "ACCOUNT", "CLSID"), account.CLSID);
    // A run that passed the internet check starts its day's log with the banner.
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(home.Path() + "/QRYMILL_Log")) {
        std::ifstream in(entry.path(), std::ios::binary);
        log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(log.find("CFileLogMsg::GetInstance:(Build Date:"), std::string::npos) << log;

    // The next start is in login mode; the right password leads to the main window, whose
    // title names the server, and Escape there ends the program once "Yes" is given.
    CChildProcess second;
    second.SetEnv("CORVINADEX_HOME", home.Path().c_str());
    ASSERT_TRUE(second.Start({std::string(CVX_BINARY_DIR) + "/bin/corvinadex"}));
    const std::string login = WaitForWindow("Ver:1.013,", second);
    ASSERT_FALSE(login.empty()) << "no login window; stderr: " << second.Stderr();
    CChildProcess::Capture("xdotool windowfocus --sync " + login + " mousemove --window " + login +
                           " 200 218 click 1 type --delay 5 'Real-Pass-1'");
    CChildProcess::Capture("xdotool mousemove --window " + login + " 317 407 click 1");
    const std::string main = WaitForWindow("[DB Server:" + gateway.BaseUrl() + "]", second);
    ASSERT_FALSE(main.empty()) << "no main window; stderr: " << second.Stderr();
    EXPECT_NE(WindowName(main).find("(Ver:1.013, Date:"), std::string::npos) << WindowName(main);
    CChildProcess::Capture("xdotool windowfocus --sync " + main + " key Escape");
    // The question box is the window without the version in its name; its default is "No",
    // so Tab moves on to "Yes" and space presses it.
    std::string question;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (question.empty() && second.IsRunning() && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& id : ToolkitWindows())
            if (WindowName(id).find("Ver:1.013") == std::string::npos)
                question = id;
        if (question.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(question.empty()) << "Escape asked nothing";
    EXPECT_TRUE(second.IsRunning());
    CChildProcess::Capture("xdotool windowfocus --sync " + question + " key Tab space");
    ASSERT_TRUE(second.Wait(30, status)) << "the program did not end after the confirmed Escape";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
