// corvinadex-config writes what the client's transport reads back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../app/config/CClientConfigTool.h"
#include "../../foundation/CAppFolder.h"
#include "../../foundation/CConfigStore.h"
#include "../../platform/CPlatformFile.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ConfigToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/cvx-configtool-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        CAppFolder::SetOverride(m_dir);
    }
    void TearDown() override {
        CAppFolder::SetOverride("");
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    int Run(std::vector<std::string> args) {
        m_out.clear();
        m_err.clear();
        return CClientConfigTool::Run(args, m_out, m_err);
    }
    std::string File() const { return m_dir + "//AppConfig.ini"; }
    std::string m_dir, m_out, m_err;
};

TEST_F(ConfigToolTest, FreshFileGetsAllEntriesWithTheGivenServer) {
    ASSERT_EQ(0, Run({"--server", "http://127.0.0.1:8080/", "--tls", "false", "--wait", "50"})) << m_err;
    const std::string key = CConfigStore::KeyText();
    EXPECT_EQ("http://127.0.0.1:8080", ReadIniValue(File(), "HTTP_SERVER", "HttpURL"));
    EXPECT_EQ("http://127.0.0.1:8080", ReadIniValue(File(), "HTTP_SERVER_DATA", "HttpURL"));
    EXPECT_EQ("//api//example//jsondata", ReadSecureValue(File(), "HTTP_SERVER", "PostMsg", key));
    EXPECT_EQ("//Vellicord", ReadSecureValue(File(), "HTTP_SERVER_DATA", "DataFolder", key));
    EXPECT_EQ("false", ReadIniValue(File(), "HTTP_SERVER", "HttpSSL"));
    EXPECT_EQ("50", ReadIniValue(File(), "HTTP_SERVER", "HttpRespWait"));
    EXPECT_EQ(",", ReadIniValue(File(), "EXPORT", "CSV_DELIMITER"));
    EXPECT_EQ(",", ReadIniValue(File(), "IMPORT", "CSV_DELIMITER"));
}

TEST_F(ConfigToolTest, LaterRunKeepsWhatItIsNotGiven) {
    ASSERT_EQ(0, Run({"--server", "https://book.example.org:8443", "--post-path", "/k3y/cmd"})) << m_err;
    WriteIniValue(File(), "EXPORT", "CSV_DELIMITER", ";");
    ASSERT_EQ(0, Run({"--wait", "20"})) << m_err;
    const std::string key = CConfigStore::KeyText();
    EXPECT_EQ("https://book.example.org:8443", ReadIniValue(File(), "HTTP_SERVER", "HttpURL"));
    EXPECT_EQ("/k3y/cmd", ReadSecureValue(File(), "HTTP_SERVER", "PostMsg", key));
    EXPECT_EQ("20", ReadIniValue(File(), "HTTP_SERVER", "HttpRespWait"));
    EXPECT_EQ(";", ReadIniValue(File(), "EXPORT", "CSV_DELIMITER"));
}

TEST_F(ConfigToolTest, RefusesValuesTheClientCannotUse) {
    struct Case { std::vector<std::string> args; int rc; const char* what; };
    const Case cases[] = {
        {{"--server", "ftp://host"}, 1, "a scheme the transport does not speak"},
        {{"--server", "http://evil@host"}, 1, "user part that hides the real host"},
        {{"--server", "http://host/path"}, 1, "a path where only an address belongs"},
        {{"--server", "https://"}, 1, "no host"},
        {{"--post-path", std::string("/") + std::string(60, 'a')}, 1, "too long to encipher in one line"},
        {{"--post-path", "api"}, 1, "a path that would glue onto the port"},
        {{"--tls", "yes"}, 1, "a flag the client reads as false"},
        {{"--wait", "-5"}, 1, "not a number of tenths"},
        {{"--wait"}, 2, "missing value"},
        {{"--bogus"}, 2, "unknown option"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rc, Run(c.args)) << c.what;
        EXPECT_FALSE(m_err.empty()) << c.what;
    }
    EXPECT_FALSE(CPlatformFile::Exists(File())) << "a refused run writes nothing";
}

TEST_F(ConfigToolTest, UnusablePassphraseIsRefusedAndTheFileLeftAlone) {
    ASSERT_EQ(0, Run({"--server", "http://127.0.0.1:9"})) << m_err;
    const std::string before = ReadFile(File());
    // Its key text gives a 15-character cipher key.
    const char unusable[] = "00000000-0000-4000-8000-000000000001";
    ASSERT_FALSE(CConfigStore::IsUsablePassphrase(unusable));
    struct Case { const char* where; std::vector<std::string> args; std::string named; };
    const Case cases[] = {
        {"key file, write", {"--server", "http://127.0.0.1:8"}, "the file " + m_dir + "//config.key"},
        {"key file, show", {"--show"}, "the file " + m_dir + "//config.key"},
        {"environment, write", {"--post-path", "/p"}, "the environment variable CORVINADEX_CONFIG_KEY"},
    };
    for (const Case& c : cases) {
        if (c.named.find("environment") != std::string::npos) setenv("CORVINADEX_CONFIG_KEY", unusable, 1);
        else std::ofstream(m_dir + "/config.key") << unusable << "\n";
        EXPECT_EQ(1, Run(c.args)) << c.where;
        EXPECT_EQ(m_err.rfind("corvinadex-config: The settings passphrase from " + c.named + " cannot be used", 0), 0u)
            << c.where << ": " << m_err;
        EXPECT_EQ(m_err.find("could not write"), std::string::npos) << c.where;
        EXPECT_EQ(ReadFile(File()), before) << c.where;
    }
    unsetenv("CORVINADEX_CONFIG_KEY");
}

TEST_F(ConfigToolTest, AFileThatCannotBeWrittenIsNamedWithTheReason) {
    ASSERT_EQ(0, std::system(("mkdir '" + File() + "'").c_str()));
    EXPECT_EQ(1, Run({"--server", "http://127.0.0.1:9"}));
    EXPECT_EQ(m_err.rfind("corvinadex-config: could not write " + File() + ": ", 0), 0u) << m_err;
    EXPECT_GT(m_err.size(), ("corvinadex-config: could not write " + File() + ": \n").size()) << m_err;
}

TEST_F(ConfigToolTest, ShowPrintsTheJoinedUrls) {
    // Before any settings exist: said so, and nothing is written.
    ASSERT_EQ(0, Run({"--show"}));
    EXPECT_NE(m_out.find("post URL:    (no file yet)"), std::string::npos) << m_out;
    EXPECT_EQ(m_out.find("Error"), std::string::npos) << m_out;
    EXPECT_FALSE(CPlatformFile::Exists(File()));

    ASSERT_EQ(0, Run({"--server", "http://127.0.0.1:9"}));
    ASSERT_EQ(0, Run({"--show"}));
    EXPECT_NE(m_out.find("post URL:    http://127.0.0.1:9//api//example//jsondata"), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("data URL:    http://127.0.0.1:9//Vellicord"), std::string::npos) << m_out;
}

}  // namespace
