// The login and registration dialog as a real window under Xvfb, against the real gateway
// with its shipped language data. Modal boxes and the process end are scripted.
#include "../../login/CUserInfoFLTK.h"
#include "../../platform/gui/CExitConfirmation.h"

#include "../../foundation/CConfigStore.h"
#include "../../foundation/CLabelText.h"
#include "../../platform/CPlatformGuid.h"
#include "../../platform/CPlatformTime.h"
#include "../../records/CPasswordHash.h"
#include "../../records/CUserAccountTable.h"
#include "../../transport/CCurl_Util.h"

#include "../transport/CTestHttpServer.h"
#include "CGatewayProcess.h"
#include "CScriptedGuiServices.h"
#include "CTestAppFolder.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Secret_Input.H>
#include <gtest/gtest.h>
// After gtest: the toolkit's drawing header brings X11 macros (None, Bool).
#include <FL/fl_draw.H>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

const char kTitle[] = "Corvinadex(Ver:1.013,Date:test)";

std::string UniqueName(const char* stem)
{
    static std::atomic<int> counter{0};
    std::uint64_t random = 0;
    CUserInfoFLTK::NewUserIdCandidate(random);
    return std::string(stem) + "_" + std::to_string(random) + "_" + std::to_string(++counter);
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "YYYY-MM-DD " of the local clock.
std::string LocalDate()
{
    const CLocalTime now = CPlatformTime::Now();
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d ", now.year, now.month, now.day);
    return text;
}

// A key as the toolkit delivers it to the dialog (to the widget with the focus first).
void PressKey(Fl_Window* window, int key)
{
    static char text[2];
    text[0] = key == FL_Enter ? '\r' : key == FL_Tab ? '\t' : '\0';
    Fl::e_keysym = key;
    Fl::e_text = text;
    Fl::e_length = text[0] ? 1 : 0;
    Fl::e_state = 0;
    Fl::handle(FL_KEYDOWN, window);
}

// Stands between a client and the gateway: passes every command on, or answers 503 while
// it is down.
class CSwitchableGateway {
public:
    CSwitchableGateway()
    {
        m_server.Server().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            if (m_bDown) {
                res.status = 503;
                res.set_content("<div id=\"container\"><p>down</p></div>", "text/html");
                return;
            }
            httplib::Client gateway("127.0.0.1", CGatewayProcess::Shared().Port());
            const auto answer = gateway.Post(req.path, req.body, req.get_header_value("Content-Type"));
            if (!answer) {
                res.status = 502;
                return;
            }
            res.status = answer->status;
            res.set_content(answer->body, answer->get_header_value("Content-Type"));
        });
        m_server.Start();
    }
    std::string BaseUrl() const { return m_server.BaseUrl(); }
    std::atomic<bool> m_bDown{true};

private:
    CTestHttpServer m_server;
};

class LoginDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CGatewayProcess::Shared(); }

    void SetUp() override
    {
        CGatewayProcess& gateway = CGatewayProcess::Shared();
        ASSERT_TRUE(gateway.IsRunning()) << gateway.Error();
        m_folder.WriteClientConfig(gateway.BaseUrl());
    }
    void TearDown() override
    {
        m_dialog.reset();
        Fl::check();
    }

    CUserInfoFLTK& Open(CUserAccountTable* accounts = nullptr, CCurl_Util* transport = nullptr)
    {
        m_dialog.reset();
        m_userId = 0;
        m_dialog.reset(new CUserInfoFLTK(kTitle, &m_userId, accounts, transport));
        Fl::check();
        return *m_dialog;
    }
    // Fetches the catalogue and language files the way a user does, then forgets the alert.
    void UpdateLanguages(CUserInfoFLTK& dialog)
    {
        dialog.LanguageUpdateButton()->do_callback();
        ASSERT_EQ(m_gui.m_dialogs.m_vAlerts, std::vector<std::string>{CUserInfoFLTK::kDownloadThanks});
        m_gui.m_dialogs.m_vAlerts.clear();
    }
    // Registers an account through the dialog; returns its CLSID as stored in AppConfig.ini.
    std::string Register(const std::string& name, const std::string& password)
    {
        CUserInfoFLTK& dialog = Open();
        UpdateLanguages(dialog);
        dialog.UserIdInput()->value(name.c_str());
        dialog.PasswordInput()->value(password.c_str());
        dialog.MobileInput()->value("+49 30 1234567");
        dialog.EmailInput()->value("someone@example.org");
        dialog.LoginButton()->do_callback();
        EXPECT_TRUE(m_gui.m_dialogs.m_vAlerts.empty());
        EXPECT_EQ(m_gui.m_process.m_vExitCodes, std::vector<int>{0});
        m_gui.m_process.m_vExitCodes.clear();
        return ReadIniValue(m_folder.ConfigPath(), CUserInfoFLTK::kAccountSection, CUserInfoFLTK::kAccountKey);
    }
    UserRecord FindAccountByName(const std::string& name)
    {
        UserRecordMap found;
        EXPECT_TRUE(CUserAccountTable::GetInstance().FindUsers("username", name, "=", &found));
        return found.empty() ? UserRecord() : found.begin()->second;
    }
    UserRecord FindAccount(const std::string& clsid)
    {
        UserRecordMap found;
        EXPECT_TRUE(CUserAccountTable::GetInstance().FindUsers("CLSID", clsid, "=", &found));
        return found.empty() ? UserRecord() : found.begin()->second;
    }

    CTestAppFolder m_folder;
    CScriptedGuiServices m_gui;
    std::uint64_t m_userId = 0;
    std::unique_ptr<CUserInfoFLTK> m_dialog;
};

TEST_F(LoginDialogTest, FirstStartOpensInRegistrationModeAndRefusesWithoutLanguages)
{
    CUserInfoFLTK& dialog = Open();
    EXPECT_TRUE(fs::is_directory(m_folder / "quorvendal_addressbook"));
    EXPECT_TRUE(dialog.shown());
    EXPECT_STREQ(dialog.label(), kTitle);
    EXPECT_FALSE(dialog.IsAccountKnown());
    EXPECT_EQ(dialog.ServerFolder(), "quorvendal_addressbook");
    ASSERT_NE(dialog.MobileInput(), nullptr);
    ASSERT_NE(dialog.EmailInput(), nullptr);
    EXPECT_STREQ(dialog.UserIdInput()->label(), "User ID:");
    EXPECT_STREQ(dialog.PasswordInput()->label(), "Password");
    EXPECT_STREQ(dialog.MobileInput()->label(), "Mobile No:");
    EXPECT_STREQ(dialog.EmailInput()->label(), "Email");
    EXPECT_STREQ(dialog.LoginButton()->label(), "Register");
    EXPECT_FALSE(dialog.LanguagesAvailable());
    EXPECT_EQ(dialog.LanguageChoice()->size(), 0);

    dialog.UserIdInput()->value(UniqueName("nolang").c_str());
    dialog.PasswordInput()->value("pw");
    dialog.LoginButton()->do_callback();
    EXPECT_EQ(m_gui.m_dialogs.m_vAlerts, std::vector<std::string>{CUserInfoFLTK::kNeedLanguages});
    EXPECT_TRUE(m_gui.m_process.m_vExitCodes.empty());
    EXPECT_TRUE(m_gui.m_dialogs.m_vQuestions.empty());
    EXPECT_TRUE(IsIniMissing(ReadIniValue(m_folder.ConfigPath(), "ACCOUNT", "CLSID")));
    EXPECT_TRUE(dialog.shown());
}

TEST_F(LoginDialogTest, LanguageUpdateFetchesEveryFileAndSelectsTheCurrentLanguage)
{
    CLanguageCatalogue::SetCurrentLanguage("deu");
    CUserInfoFLTK& dialog = Open();
    UpdateLanguages(dialog);

    EXPECT_EQ(ReadText(m_folder / "quorvendal_addressbook/UserAppLanguage.json"),
              ReadText(std::string(CVX_SOURCE_DIR) + "/resources/data/quorvendal_addressbook/UserAppLanguage.json"));
    for (const char* code : {"eng", "deu", "rus"}) {
        EXPECT_EQ(ReadText(m_folder / ("quorvendal_addressbook/" + std::string(code) + "/quorvendal_addressbook.ini")),
                  ReadText(std::string(CVX_SOURCE_DIR) + "/resources/data/quorvendal_addressbook/" + code +
                           "/quorvendal_addressbook.ini"))
            << code;
    }
    EXPECT_TRUE(dialog.LanguagesAvailable());
    ASSERT_EQ(dialog.Languages().size(), 3u);
    EXPECT_EQ(dialog.LanguageChoice()->size() - 1, 3);  // the menu's terminator counts
    ASSERT_NE(dialog.LanguageChoice()->mvalue(), nullptr);
    EXPECT_STREQ(dialog.LanguageChoice()->text(), "Deutsch");

    // Picking English stores its code and nothing else.
    dialog.LanguageChoice()->value(dialog.LanguageChoice()->find_index("English"));
    dialog.LanguageChoice()->do_callback();
    EXPECT_EQ(CLanguageCatalogue::CurrentLanguage(), "eng");
    EXPECT_TRUE(m_gui.m_dialogs.m_vAlerts.empty());

    // The fetched files feed the screens' labels at the path the screens use, encoded
    // values decoded; a key a file lacks is answered with its default and written back.
    const std::string deuFile = CLanguageCatalogue::LanguageFilePath("deu");
    EXPECT_EQ(ReadLabel(deuFile, "GUI_TEXT", "Exit", "Exit"), "Beenden");
    EXPECT_EQ(ReadLabel(deuFile, "GUI_TEXT", "Delete", "Delete"), "L\xC3\xB6schen");
    EXPECT_EQ(ReadLabel(CLanguageCatalogue::LanguageFilePath("rus"), "GUI_TEXT", "Find_ROWS", "Find"),
              "\xD0\x9D\xD0\xB0\xD0\xB9\xD1\x82\xD0\xB8");
    EXPECT_EQ(ReadLabel(deuFile, "GUI_TEXT", "Not_In_The_File", "Fallback"), "Fallback");
    EXPECT_EQ(ReadIniValue(deuFile, "GUI_TEXT", "Not_In_The_File"), "Fallback");

    // A later start finds the catalogue on disk without any download.
    CUserInfoFLTK& again = Open();
    EXPECT_TRUE(again.LanguagesAvailable());
    EXPECT_STREQ(again.LanguageChoice()->text(), "English");
}

TEST_F(LoginDialogTest, CataloguesWithUnusualContentsBehaveAsTheUserExpects)
{
    CUserInfoFLTK& dialog = Open();
    const std::string catalogue = m_folder / "quorvendal_addressbook/UserAppLanguage.json";
    auto language = [](const std::string& name, const std::string& code, const std::string& remote) {
        return "{\"name\":\"" + name + "\",\"code\":\"" + code + "\",\"Localfolder\":\"quorvendal_addressbook/" +
               code + "\",\"langfileName\":\"quorvendal_addressbook.ini\",\"Remotefolder\":\"" + remote + "\"}";
    };

    // The second language's file is missing on the server: the first is in place, both
    // names are listed, and the walk reports the failure.
    std::ofstream(catalogue) << "{\"UserAppLanguage\":[" << language("English", "eng", "//quorvendal_addressbook//eng")
                             << "," << language("Missing", "xx", "//quorvendal_addressbook//xx") << ","
                             << language("Deutsch", "deu", "//quorvendal_addressbook//deu") << "]}";
    EXPECT_FALSE(dialog.LoadLanguageList(catalogue, dialog.LanguageChoice(), true));
    EXPECT_TRUE(fs::is_regular_file(m_folder / "quorvendal_addressbook/eng/quorvendal_addressbook.ini"));
    EXPECT_FALSE(fs::exists(m_folder / "quorvendal_addressbook/xx/quorvendal_addressbook.ini"));
    EXPECT_FALSE(fs::exists(m_folder / "quorvendal_addressbook/deu"));
    ASSERT_EQ(dialog.Languages().size(), 2u);
    EXPECT_EQ(dialog.Languages()[1].m_strName, "Missing");
    EXPECT_TRUE(dialog.LanguagesAvailable());

    // Two languages of one name: picking it stores the first one's code. A current code
    // that the catalogue lacks selects nothing.
    CLanguageCatalogue::SetCurrentLanguage("zzz");
    std::ofstream(catalogue, std::ios::trunc)
        << "{\"UserAppLanguage\":[" << language("Twin", "eng", "//quorvendal_addressbook//eng") << ","
        << language("Twin", "deu", "//quorvendal_addressbook//deu") << "]}";
    EXPECT_TRUE(dialog.LoadLanguageList(catalogue, dialog.LanguageChoice(), false));
    EXPECT_EQ(dialog.LanguageChoice()->mvalue(), nullptr);
    dialog.LanguageChoice()->value(dialog.LanguageChoice()->find_index("Twin"));
    dialog.LanguageChoice()->do_callback();
    EXPECT_EQ(CLanguageCatalogue::CurrentLanguage(), "eng");

    // A catalogue that is not JSON counts as missing and empties the choice.
    std::ofstream(catalogue, std::ios::trunc) << "{\"UserAppLanguage\":[";
    EXPECT_FALSE(dialog.LoadLanguageList(catalogue, dialog.LanguageChoice(), false));
    EXPECT_TRUE(dialog.Languages().empty());
    EXPECT_EQ(dialog.LanguageChoice()->size(), 0);
}

TEST_F(LoginDialogTest, FailedCatalogueDownloadSaysSoAndKeepsTheOldFiles)
{
    // A transport whose data folder the server does not have: every download is a 404.
    CTestAppFolder elsewhere;
    elsewhere.WriteClientConfig(CGatewayProcess::Shared().BaseUrl());
    WriteSecureValue(elsewhere.ConfigPath(), "HTTP_SERVER_DATA", "DataFolder", "//NoSuchFolder",
                     CConfigStore::KeyText());
    CCurl_Util missing;
    CAppFolder::SetOverride(m_folder.Path());

    const std::string catalogue = m_folder / "quorvendal_addressbook/UserAppLanguage.json";
    fs::create_directories(m_folder / "quorvendal_addressbook");
    std::ofstream(catalogue) << "old catalogue";
    CUserInfoFLTK& dialog = Open(nullptr, &missing);
    dialog.LanguageUpdateButton()->do_callback();
    EXPECT_EQ(m_gui.m_dialogs.m_vAlerts, std::vector<std::string>{CUserInfoFLTK::kDownloadFailed});
    EXPECT_EQ(ReadText(catalogue), "old catalogue");
    EXPECT_FALSE(dialog.LanguagesAvailable());
}

TEST_F(LoginDialogTest, ACatalogueDownloadThatNoServerAnsweredSaysSo)
{
    CTestAppFolder nowhere;
    const std::string port = std::to_string(CTestHttpServer::UnusedPort());
    nowhere.WriteClientConfig("http://127.0.0.1:" + port);
    CCurl_Util unreachable;
    CAppFolder::SetOverride(m_folder.Path());
    CUserInfoFLTK& dialog = Open(nullptr, &unreachable);
    dialog.LanguageUpdateButton()->do_callback();
    ASSERT_EQ(m_gui.m_dialogs.m_vAlerts.size(), 1u);
    EXPECT_EQ(m_gui.m_dialogs.m_vAlerts.front(),
              std::string(CCurl_Util::kUnreachablePrefix) + "connection refused (127.0.0.1:" + port + ")");
    EXPECT_FALSE(dialog.LanguagesAvailable());
}

TEST_F(LoginDialogTest, RegistrationStoresAHashedAccountAndTheNextStartLogsIn)
{
    const std::string name = UniqueName("reg");
    const std::string dayBefore = LocalDate();
    const std::string clsid = Register(name, "Secret-Pass");
    ASSERT_EQ(clsid.size(), 36u);

    const UserRecord account = FindAccount(clsid);
    EXPECT_EQ(account.username, name);
    EXPECT_EQ(account.email, "someone@example.org");
    EXPECT_EQ(account.mobnumber, "+49 30 1234567");
    EXPECT_EQ(account.server_cfg_file, "quorvendal_addressbook");
    EXPECT_NE(account.password, "Secret-Pass");
    EXPECT_TRUE(CPasswordHash::IsHash(account.password));
    EXPECT_TRUE(CPasswordHash::Verify("Secret-Pass", account.password));
    EXPECT_GE(account.user_id, 1u);
    EXPECT_LE(account.user_id, 0x7FFFFFFFu);
    // The registration date is the local date of the registration with the time of day.
    const std::string dated = CUserAccountTable::GetInstance().ExecuteQuery(
        " SELECT User_reg_date FROM quorvendal_users where CLSID='" + clsid + "'; ", 0, 0);
    EXPECT_TRUE(dated.find("\"User_reg_date\":\"" + dayBefore) != std::string::npos ||
                dated.find("\"User_reg_date\":\"" + LocalDate()) != std::string::npos)
        << dated;

    // Without a catalogue on disk, login mode refuses even the right password.
    const std::string catalogue = m_folder / "quorvendal_addressbook/UserAppLanguage.json";
    fs::rename(catalogue, catalogue + ".away");
    CUserInfoFLTK& bare = Open();
    ASSERT_TRUE(bare.IsAccountKnown());
    bare.PasswordInput()->value("Secret-Pass");
    bare.LoginButton()->do_callback();
    EXPECT_EQ(m_gui.m_dialogs.m_vAlerts, std::vector<std::string>{CUserInfoFLTK::kNeedLanguages});
    EXPECT_EQ(m_userId, 0u);
    EXPECT_TRUE(bare.shown());
    m_gui.m_dialogs.m_vAlerts.clear();
    fs::rename(catalogue + ".away", catalogue);

    CUserInfoFLTK& dialog = Open();
    EXPECT_TRUE(dialog.IsAccountKnown());
    EXPECT_EQ(dialog.ServerFolder(), "quorvendal_addressbook");
    EXPECT_EQ(std::string(dialog.UserIdInput()->value()), name);
    EXPECT_EQ(dialog.MobileInput(), nullptr);
    EXPECT_EQ(dialog.EmailInput(), nullptr);
    EXPECT_STREQ(dialog.LoginButton()->label(), "Login");

    for (const char* wrong : {"secret-pass", "SECRET-PASS", "Secret-Pas", "Secret-Pass ", ""}) {
        dialog.PasswordInput()->value(wrong);
        dialog.LoginButton()->do_callback();
        EXPECT_EQ(m_gui.m_dialogs.m_vAlerts, std::vector<std::string>{CUserInfoFLTK::kWrongPassword}) << wrong;
        EXPECT_TRUE(dialog.shown()) << wrong;
        EXPECT_EQ(m_userId, 0u) << wrong;
        m_gui.m_dialogs.m_vAlerts.clear();
    }

    // The id handed on is the account's, whatever the User ID input says.
    dialog.UserIdInput()->value("someone else");
    dialog.PasswordInput()->value("Secret-Pass");
    dialog.LoginButton()->do_callback();
    EXPECT_TRUE(m_gui.m_dialogs.m_vAlerts.empty());
    EXPECT_EQ(m_userId, account.user_id);
    EXPECT_FALSE(dialog.shown());
    EXPECT_TRUE(m_gui.m_process.m_vExitCodes.empty());
}

TEST_F(LoginDialogTest, RegistrationIsRefusedWhenItCannotMakeAUsableAccount)
{
    const std::string taken = UniqueName("taken");
    Register(taken, "first");
    // A second installation: no account of its own yet.
    WriteIniValue(m_folder.ConfigPath(), "ACCOUNT", "CLSID", "");

    struct Row {
        const char* label;
        std::string name, password;
        const char* alert;
    } rows[] = {
        {"empty User ID", "", "pw", CUserInfoFLTK::kNeedIdAndPassword},
        {"empty Password", UniqueName("nopw"), "", CUserInfoFLTK::kNeedIdAndPassword},
        {"a name another account has (the server refuses it silently)", taken, "second",
         CUserInfoFLTK::kRegisterFailed},
    };
    for (const Row& row : rows) {
        CUserInfoFLTK& dialog = Open();
        ASSERT_FALSE(dialog.IsAccountKnown()) << row.label;
        dialog.UserIdInput()->value(row.name.c_str());
        dialog.PasswordInput()->value(row.password.c_str());
        dialog.LoginButton()->do_callback();
        EXPECT_EQ(m_gui.m_dialogs.m_vAlerts, std::vector<std::string>{row.alert}) << row.label;
        EXPECT_TRUE(m_gui.m_process.m_vExitCodes.empty()) << row.label;
        EXPECT_TRUE(dialog.shown()) << row.label;
        EXPECT_EQ(ReadIniValue(m_folder.ConfigPath(), "ACCOUNT", "CLSID"), "") << row.label;
        m_gui.m_dialogs.m_vAlerts.clear();
    }
}

TEST_F(LoginDialogTest, FailedLookupOpensWithoutRegistrationInputs)
{
    CLanguageCatalogue::SetCurrentLanguage("eng");
    WriteIniValue(m_folder.ConfigPath(), "ACCOUNT", "CLSID", "0b7e7c52-5a46-4c4b-9a3f-3a7f5d2e9b10");
    // An account table whose server does not answer (nothing listens on port 1).
    CTestAppFolder deadFolder;
    deadFolder.WriteClientConfig(CTestAppFolder::LocalBaseUrl(1), "5");
    CUserAccountTable dead;
    CAppFolder::SetOverride(m_folder.Path());

    CUserInfoFLTK& dialog = Open(&dead);
    EXPECT_EQ(m_gui.m_dialogs.m_vAlerts, std::vector<std::string>{CUserInfoFLTK::kLookupFailed});
    EXPECT_FALSE(dialog.IsAccountKnown());
    EXPECT_EQ(dialog.MobileInput(), nullptr);
    EXPECT_EQ(dialog.EmailInput(), nullptr);
    EXPECT_STREQ(dialog.LoginButton()->label(), "Login");
    EXPECT_EQ(dialog.ServerFolder(), "");
}

TEST_F(LoginDialogTest, AfterAFailedLookupLoginLooksAgainAndNeverRegistersBlindly)
{
    // The installation's account, and a catalogue on disk with English chosen.
    const std::string name = UniqueName("relook");
    const std::string clsid = Register(name, "Pass-Word");
    CLanguageCatalogue::SetCurrentLanguage("eng");
    CSwitchableGateway gateway;
    CTestAppFolder viaSwitch;
    viaSwitch.WriteClientConfig(gateway.BaseUrl());
    CUserAccountTable accounts;
    CAppFolder::SetOverride(m_folder.Path());

    CUserInfoFLTK& dialog = Open(&accounts);
    ASSERT_EQ(m_gui.m_dialogs.m_vAlerts, std::vector<std::string>{CUserInfoFLTK::kLookupFailed});
    m_gui.m_dialogs.m_vAlerts.clear();
    ASSERT_TRUE(dialog.LanguagesAvailable());
    ASSERT_STREQ(dialog.LanguageChoice()->text(), "English");

    // Still down: Login looks again, says so, and registers nothing.
    dialog.UserIdInput()->value(UniqueName("blind").c_str());
    dialog.PasswordInput()->value("Pass-Word");
    dialog.LoginButton()->do_callback();
    EXPECT_EQ(m_gui.m_dialogs.m_vAlerts, std::vector<std::string>{CUserInfoFLTK::kLookupFailed});
    m_gui.m_dialogs.m_vAlerts.clear();
    EXPECT_TRUE(m_gui.m_process.m_vExitCodes.empty());
    UserRecordMap blind;
    EXPECT_TRUE(CUserAccountTable::GetInstance().FindUsers("username", dialog.UserIdInput()->value(), "=", &blind));
    EXPECT_TRUE(blind.empty()) << "an account was registered from a failed lookup";
    EXPECT_EQ(ReadIniValue(m_folder.ConfigPath(), "ACCOUNT", "CLSID"), clsid);

    // Back up: the same press finds the account and logs in with the password given; the
    // language choice is as it was.
    gateway.m_bDown = false;
    dialog.LoginButton()->do_callback();
    EXPECT_TRUE(m_gui.m_dialogs.m_vAlerts.empty());
    EXPECT_EQ(m_userId, FindAccount(clsid).user_id);
    EXPECT_FALSE(dialog.shown());
    EXPECT_STREQ(dialog.LanguageChoice()->text(), "English");
    EXPECT_EQ(std::string(dialog.UserIdInput()->value()), name);

    // An installation without an account whose lookup failed: once it works, the dialog
    // asks for a registration instead of making one.
    gateway.m_bDown = true;
    WriteIniValue(m_folder.ConfigPath(), "ACCOUNT", "CLSID", "6a1c3c55-36a3-4a8f-b5a2-58c1f8b1a0d1");
    CUserInfoFLTK& fresh = Open(&accounts);
    m_gui.m_dialogs.m_vAlerts.clear();
    gateway.m_bDown = false;
    fresh.PasswordInput()->value("x");
    fresh.LoginButton()->do_callback();
    EXPECT_EQ(m_gui.m_dialogs.m_vAlerts, std::vector<std::string>{CUserInfoFLTK::kNoAccountFound});
    ASSERT_NE(fresh.MobileInput(), nullptr);
    ASSERT_NE(fresh.EmailInput(), nullptr);
    EXPECT_EQ(fresh.MobileInput()->window(), &fresh);
    EXPECT_STREQ(fresh.LoginButton()->label(), "Register");
    EXPECT_TRUE(m_gui.m_process.m_vExitCodes.empty());
}

TEST_F(LoginDialogTest, TabFollowsTheReadingOrderAndEnterInThePasswordPressesLogin)
{
    const std::string name = UniqueName("tab");
    Register(name, "Tab-Pass");
    struct Row {
        const char* label;
        bool registration;
    };
    for (const Row row : {Row{"login mode", false}, Row{"registration mode", true}}) {
        if (row.registration)
            WriteIniValue(m_folder.ConfigPath(), "ACCOUNT", "CLSID", "");
        CUserInfoFLTK& dialog = Open();
        ASSERT_EQ(dialog.IsAccountKnown(), !row.registration) << row.label;
        std::vector<Fl_Widget*> expected{dialog.UserIdInput(), dialog.PasswordInput()};
        if (row.registration) {
            expected.push_back(dialog.MobileInput());
            expected.push_back(dialog.EmailInput());
        }
        for (Fl_Widget* w : {static_cast<Fl_Widget*>(dialog.LanguageChoice()),
                             static_cast<Fl_Widget*>(dialog.LanguageUpdateButton()),
                             static_cast<Fl_Widget*>(dialog.LoginButton()), static_cast<Fl_Widget*>(dialog.ExitButton())})
            expected.push_back(w);
        expected.push_back(dialog.UserIdInput());  // round again
        Fl::focus(dialog.UserIdInput());
        std::vector<Fl_Widget*> seen{Fl::focus()};
        for (std::size_t i = 1; i < expected.size(); ++i) {
            PressKey(&dialog, FL_Tab);
            seen.push_back(Fl::focus());
        }
        EXPECT_EQ(seen, expected) << row.label;
    }

    // Login mode: Enter in the Password field checks the password, like the button.
    WriteIniValue(m_folder.ConfigPath(), "ACCOUNT", "CLSID", FindAccountByName(name).CLSID);
    CUserInfoFLTK& dialog = Open();
    ASSERT_TRUE(dialog.IsAccountKnown());
    Fl::focus(dialog.PasswordInput());
    dialog.PasswordInput()->value("wrong");
    PressKey(&dialog, FL_Enter);
    EXPECT_EQ(m_gui.m_dialogs.m_vAlerts, std::vector<std::string>{CUserInfoFLTK::kWrongPassword});
    EXPECT_TRUE(dialog.shown());
    dialog.PasswordInput()->value("Tab-Pass");
    PressKey(&dialog, FL_Enter);
    EXPECT_FALSE(dialog.shown());
    EXPECT_NE(m_userId, 0u);
}

// Registration mode: Enter in any of the four fields presses Register, as the button does.
TEST_F(LoginDialogTest, EnterInEveryRegistrationFieldPressesRegister)
{
    for (const char* field : {"User ID:", "Password", "Mobile No:", "Email"}) {
        WriteIniValue(m_folder.ConfigPath(), CUserInfoFLTK::kAccountSection, CUserInfoFLTK::kAccountKey, "");
        CUserInfoFLTK& dialog = Open();
        ASSERT_FALSE(dialog.IsAccountKnown()) << field;
        UpdateLanguages(dialog);
        const std::string name = UniqueName("enter");
        dialog.UserIdInput()->value(name.c_str());
        dialog.PasswordInput()->value("Enter-Pass");
        dialog.MobileInput()->value("+49 30 7654321");
        dialog.EmailInput()->value("enter@example.org");
        Fl_Input* const inputs[] = {dialog.UserIdInput(), dialog.PasswordInput(), dialog.MobileInput(),
                                    dialog.EmailInput()};
        for (Fl_Input* input : inputs)
            if (std::string(input->label()) == field)
                Fl::focus(input);
        PressKey(&dialog, FL_Enter);
        EXPECT_EQ(m_gui.m_process.m_vExitCodes, std::vector<int>{0}) << field << ": registered, the program ends";
        m_gui.m_process.m_vExitCodes.clear();
        EXPECT_EQ(FindAccountByName(name).username, name) << field;
    }
}

TEST_F(LoginDialogTest, APlainStoredPasswordIsAcceptedOnceAndThenStoredAsItsHash)
{
    // An account as an older client stored it: the password as typed.
    UserRecord old;
    old.CLSID = CPlatformGuid::NewGuidText();
    ASSERT_TRUE(CUserInfoFLTK::NewUserIdCandidate(old.user_id));
    old.username = UniqueName("plain");
    old.password = "Old-Plain-1";
    old.server_cfg_file = "quorvendal_addressbook";
    std::string reply;
    ASSERT_TRUE(CUserAccountTable::GetInstance().ExecuteInsert(CUserAccountTable::BuildInsertStatement(old), reply))
        << reply;
    ASSERT_EQ(FindAccount(old.CLSID).password, "Old-Plain-1");
    WriteIniValue(m_folder.ConfigPath(), "ACCOUNT", "CLSID", old.CLSID);
    CUserInfoFLTK& first = Open();
    UpdateLanguages(first);

    first.PasswordInput()->value("Old-Plain-1");
    first.LoginButton()->do_callback();
    EXPECT_FALSE(first.shown());
    EXPECT_EQ(m_userId, old.user_id);
    const std::string stored = FindAccount(old.CLSID).password;
    EXPECT_TRUE(CPasswordHash::IsHash(stored)) << stored;
    EXPECT_TRUE(CPasswordHash::Verify("Old-Plain-1", stored));

    // The next login checks against the hash: the password still works, the stored text
    // typed as a password does not.
    for (const auto& attempt : {std::make_pair(stored, false), std::make_pair(std::string("Old-Plain-1"), true)}) {
        CUserInfoFLTK& next = Open();
        next.PasswordInput()->value(attempt.first.c_str());
        next.LoginButton()->do_callback();
        EXPECT_EQ(!next.shown(), attempt.second) << attempt.first;
    }
    EXPECT_EQ(FindAccount(old.CLSID).password, stored) << "a hashed password is not hashed again";
}

TEST_F(LoginDialogTest, ARegistrationThatCannotBeStoredLocallySaysSoAndIsStoredOnTheNextPress)
{
    CUserInfoFLTK& dialog = Open();
    UpdateLanguages(dialog);
    const std::string name = UniqueName("unstored");
    dialog.UserIdInput()->value(name.c_str());
    dialog.PasswordInput()->value("Some-Pass");

    // The file-size limit stops the rewrite of AppConfig.ini (it binds root too).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    dialog.LoginButton()->do_callback();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(m_gui.m_dialogs.m_vAlerts, std::vector<std::string>{CUserInfoFLTK::kAccountNotStored});
    EXPECT_TRUE(m_gui.m_process.m_vExitCodes.empty());
    EXPECT_TRUE(IsIniMissing(ReadIniValue(m_folder.ConfigPath(), "ACCOUNT", "CLSID")));
    const UserRecord made = FindAccountByName(name);
    ASSERT_EQ(made.username, name) << "the account was created on the server";

    // Once the file can be written, Register stores the account made (no second one).
    m_gui.m_dialogs.m_vAlerts.clear();
    dialog.LoginButton()->do_callback();
    EXPECT_TRUE(m_gui.m_dialogs.m_vAlerts.empty());
    EXPECT_EQ(m_gui.m_process.m_vExitCodes, std::vector<int>{0});
    EXPECT_EQ(ReadIniValue(m_folder.ConfigPath(), "ACCOUNT", "CLSID"), made.CLSID);
    UserRecordMap all;
    EXPECT_TRUE(CUserAccountTable::GetInstance().FindUsers("username", name, "=", &all));
    EXPECT_EQ(all.size(), 1u);
}

TEST_F(LoginDialogTest, ExitButtonAndCloseBoxAskBeforeEnding)
{
    CUserInfoFLTK& dialog = Open();
    struct Row {
        const char* label;
        bool useCloseBox;
        bool answer;
    } rows[] = {
        {"Exit button, No", false, false},
        {"Exit button, Yes", false, true},
        {"close box, No", true, false},
        {"close box, Yes", true, true},
    };
    for (const Row& row : rows) {
        m_gui.m_dialogs.AnswerNext(row.answer);
        if (row.useCloseBox)
            dialog.do_callback();
        else
            dialog.ExitButton()->do_callback();
        EXPECT_EQ(m_gui.m_dialogs.m_vQuestions, std::vector<std::string>{"Do you want to exit application?"})
            << row.label;
        EXPECT_EQ(m_gui.m_process.m_vExitCodes, row.answer ? std::vector<int>{0} : std::vector<int>{}) << row.label;
        EXPECT_TRUE(dialog.shown()) << row.label;
        m_gui.m_dialogs.m_vQuestions.clear();
        m_gui.m_process.m_vExitCodes.clear();
    }
}

TEST_F(LoginDialogTest, PictureIsScaledIntoItsBoxAndAnUnreadableOneLeavesItEmpty)
{
    fs::create_directories(m_folder / "images");
    std::ofstream(m_folder / "images/login.jpg") << "not a JPEG at all";
    EXPECT_EQ(Open().PictureBox()->image(), nullptr);

    const std::string shipped = std::string(CVX_SOURCE_DIR) + "/resources/images/login.jpg";
    if (!fs::exists(shipped))
        GTEST_SKIP() << "no shipped login picture";
    fs::copy_file(shipped, m_folder / "images/login.jpg", fs::copy_options::overwrite_existing);
    Fl_Image* picture = Open().PictureBox()->image();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->w(), 362);
    EXPECT_EQ(picture->h(), 120);
}

// A catalogue from the server may name paths; none of them may write outside the
// application folder, whatever the download brings.
TEST_F(LoginDialogTest, HostileCatalogueWritesNothingOutsideTheApplicationFolder)
{
    // The application folder is "app" inside the test folder, so anything written beside
    // or above it shows up in the test folder.
    const std::string app = m_folder / "app";
    fs::create_directories(app);
    fs::copy_file(m_folder.ConfigPath(), app + "/AppConfig.ini");
    CAppFolder::SetOverride(app);
    CUserInfoFLTK& dialog = Open();
    const std::string catalogue = app + "/quorvendal_addressbook/UserAppLanguage.json";
    const std::string engRemote = "//quorvendal_addressbook//eng";

    struct Row {
        const char* attack;
        std::string local, file, remote;
        std::string code = "bad";
    } rows[] = {
        {"climb out of the folder with ..", "../escaped", "quorvendal_addressbook.ini", engRemote},
        {"climb out with backslashes", "quorvendal_addressbook\\\\..\\\\..\\\\escaped", "quorvendal_addressbook.ini",
         engRemote},
        {"absolute folder", m_folder / "absolute", "quorvendal_addressbook.ini", engRemote},
        {"file name climbs out", "quorvendal_addressbook", "../../escaped.ini", engRemote},
        {"file name with a backslash climbs out", "quorvendal_addressbook", "..\\\\..\\\\escaped.ini", engRemote},
        {"remote folder on another host", "quorvendal_addressbook/eng", "quorvendal_addressbook.ini",
         "@127.0.0.1:1/x"},
        {"remote folder with a scheme", "quorvendal_addressbook/eng", "quorvendal_addressbook.ini",
         "http://127.0.0.1:1/x"},
        {"file name turning the rest into a query", "quorvendal_addressbook/eng", "x?", engRemote},
        // Once chosen, the code names the language file the screens fill with defaults.
        {"code climbing out of the folder", "quorvendal_addressbook/eng", "quorvendal_addressbook.ini", engRemote,
         "../.."},
    };
    for (const Row& row : rows) {
        std::ofstream(catalogue, std::ios::trunc)
            << "{\"UserAppLanguage\":[{\"name\":\"Bad\",\"code\":\"" << row.code << "\",\"Localfolder\":\"" << row.local
            << "\",\"langfileName\":\"" << row.file << "\",\"Remotefolder\":\"" << row.remote << "\"}]}";
        EXPECT_TRUE(dialog.LoadLanguageList(catalogue, dialog.LanguageChoice(), true)) << row.attack;
        EXPECT_TRUE(dialog.Languages().empty()) << row.attack;
        std::set<std::string> beside;
        for (const auto& entry : fs::directory_iterator(m_folder.Path()))
            beside.insert(entry.path().filename().string());
        EXPECT_EQ(beside, (std::set<std::string>{"AppConfig.ini", "app"})) << row.attack;
        // Each row is judged on its own.
        for (const std::string& name : beside)
            if (name != "AppConfig.ini" && name != "app")
                fs::remove_all(m_folder / name);
        EXPECT_FALSE(fs::exists(app + "/quorvendal_addressbook/eng/quorvendal_addressbook.ini")) << row.attack;
    }
    EXPECT_FALSE(dialog.LanguagesAvailable());
    EXPECT_TRUE(m_gui.m_dialogs.m_vAlerts.empty());
}

}  // namespace

// The language chosen in the dialog speaks from the next start on: its labels, buttons,
// alerts and the exit question come from that language's file, and every label and button
// text fits beside or in its widget.
TEST_F(LoginDialogTest, TheDialogSpeaksTheLanguageChosenBefore)
{
    struct Row {
        const char* language;
        const char* userId;
        const char* registerButton;
        const char* needIdAndPassword;
        const char* closeQuestion;
    } rows[] = {
        {"Deutsch", "Benutzer-ID:", "Registrieren",
         "Bitte geben Sie zum Registrieren eine Benutzer-ID und ein Passwort ein!", "Wollen Sie die Anwendung beenden?"},
        {"\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9", "\xD0\x9F\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xB7\xD0\xBE\xD0\xB2"
         "\xD0\xB0\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C:", "\xD0\xA0\xD0\xB5\xD0\xB3\xD0\xB8\xD1\x81\xD1\x82\xD1\x80\xD0\xB0\xD1\x86"
         "\xD0\xB8\xD1\x8F", nullptr, nullptr},
        {"English", "User ID:", "Register", CUserInfoFLTK::kNeedIdAndPassword, "Do you want to exit application?"},
    };
    UpdateLanguages(Open());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        {
            CUserInfoFLTK& first = Open();
            const int entry = first.LanguageChoice()->find_index(row.language);
            ASSERT_GE(entry, 0);
            first.LanguageChoice()->value(entry);
            first.LanguageChoice()->do_callback();
        }
        CUserInfoFLTK& dialog = Open();
        EXPECT_STREQ(dialog.UserIdInput()->label(), row.userId);
        EXPECT_STREQ(dialog.LoginButton()->label(), row.registerButton);
        auto measured = [](const Fl_Widget* widget) {
            int w = 0, h = 0;
            fl_font(widget->labelfont(), widget->labelsize());
            fl_measure(widget->label(), w, h, 0);
            return w;
        };
        for (Fl_Widget* input : {static_cast<Fl_Widget*>(dialog.UserIdInput()), static_cast<Fl_Widget*>(dialog.PasswordInput()),
                                 static_cast<Fl_Widget*>(dialog.MobileInput()), static_cast<Fl_Widget*>(dialog.EmailInput()),
                                 static_cast<Fl_Widget*>(dialog.LanguageChoice())}) {
            EXPECT_LE(measured(input), input->x()) << input->label() << " is cut at the dialog's left edge";
            EXPECT_LE(input->x() + input->w(), dialog.w()) << input->label();
        }
        for (Fl_Widget* button : {static_cast<Fl_Widget*>(dialog.LoginButton()), static_cast<Fl_Widget*>(dialog.ExitButton()),
                                  static_cast<Fl_Widget*>(dialog.LanguageUpdateButton())}) {
            EXPECT_LT(measured(button), button->w()) << button->label() << " is cut";
            EXPECT_LE(button->x() + button->w(), dialog.w()) << button->label();
        }
        // Side by side, none over another.
        EXPECT_GE(dialog.LanguageUpdateButton()->x(), dialog.LanguageChoice()->x() + dialog.LanguageChoice()->w());
        EXPECT_GE(dialog.LoginButton()->x(), 0);
        EXPECT_LE(dialog.LoginButton()->x() + dialog.LoginButton()->w(), dialog.ExitButton()->x());
        m_gui.m_dialogs.m_vAlerts.clear();
        dialog.LoginButton()->do_callback();
        ASSERT_EQ(m_gui.m_dialogs.m_vAlerts.size(), 1u);
        if (row.needIdAndPassword)
            EXPECT_EQ(m_gui.m_dialogs.m_vAlerts[0], row.needIdAndPassword);
        else
            EXPECT_NE(m_gui.m_dialogs.m_vAlerts[0], CUserInfoFLTK::kNeedIdAndPassword);
        m_gui.m_dialogs.AnswerNext(false);
        dialog.ExitButton()->do_callback();
        ASSERT_EQ(m_gui.m_dialogs.m_vQuestions.size(), 1u);
        if (row.closeQuestion)
            EXPECT_EQ(m_gui.m_dialogs.m_vQuestions[0], row.closeQuestion);
        else
            EXPECT_NE(m_gui.m_dialogs.m_vQuestions[0], CExitConfirmation::kQuestion);
        m_gui.m_dialogs.m_vQuestions.clear();
        m_gui.m_dialogs.m_vAlerts.clear();
    }
}
