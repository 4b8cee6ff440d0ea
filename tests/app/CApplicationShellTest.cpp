// The application shell without windows: the titles, the server part of the main title,
// and the real program started without a usable display.
#include "../../app/CApplicationShell.h"

#include "../../foundation/CConfigStore.h"

#include "CChildProcess.h"
#include "CTestAppFolder.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/wait.h>

namespace {

// The compiler's build date and time forms: "Jan  8 2025" and "10:33:03".
const std::string kStamp = "[A-Z][a-z]{2} [ 123][0-9] [0-9]{4}-[0-9]{2}:[0-9]{2}:[0-9]{2}";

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
