// Transport settings loading in the constructor: first use writes the defaults, later
// objects read them back.
#include "CTestAppFolder.h"

#include "foundation/CConfigStore.h"
#include "transport/CCurl_Util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kDefault = CCurl_Util::kDefaultServerAddress;

}  // namespace

TEST(CCurlUtilSettings, DefaultServerAddressIsHttpsWithoutPath)
{
    ASSERT_EQ(kDefault.rfind("https://", 0), 0u);
    const std::string rest = kDefault.substr(8);
    EXPECT_FALSE(rest.empty());
    EXPECT_EQ(rest.find('/'), std::string::npos);
}

TEST(CCurlUtilSettings, FirstUseWritesTheEightDefaultsInOrder)
{
    CTestAppFolder app;
    const std::string file = app.ConfigPath();
    {
        CCurl_Util first;
        EXPECT_EQ(first.DataURL(), kDefault + "//Vellicord");
        EXPECT_EQ(first.PostURL(), kDefault + "//api//example//jsondata");
        EXPECT_EQ(first.TlsFlagText(), "true");
        EXPECT_EQ(first.RespWaitText(), "10000");  // ten times what the file says
    }
    EXPECT_EQ(ReadIniValue(file, "HTTP_SERVER_DATA", "HttpURL"), kDefault);
    EXPECT_EQ(ReadIniValue(file, "HTTP_SERVER", "HttpURL"), kDefault);
    EXPECT_EQ(ReadIniValue(file, "HTTP_SERVER", "HttpSSL"), "true");
    EXPECT_EQ(ReadIniValue(file, "HTTP_SERVER", "HttpRespWait"), "1000");
    EXPECT_EQ(ReadIniValue(file, "EXPORT", "CSV_DELIMITER"), ",");
    EXPECT_EQ(ReadIniValue(file, "IMPORT", "CSV_DELIMITER"), ",");
    // Enciphered on disk, readable with the installation's key.
    const std::string postMsg = ReadIniValue(file, "HTTP_SERVER", "PostMsg");
    const std::string dataFolder = ReadIniValue(file, "HTTP_SERVER_DATA", "DataFolder");
    EXPECT_EQ(postMsg.size(), 44u);
    EXPECT_EQ(dataFolder.size(), 24u);
    EXPECT_EQ(postMsg.find("api"), std::string::npos);
    const std::string key = CConfigStore::KeyText();
    EXPECT_EQ(ReadSecureValue(file, "HTTP_SERVER", "PostMsg", key), "//api//example//jsondata");
    EXPECT_EQ(ReadSecureValue(file, "HTTP_SERVER_DATA", "DataFolder", key), "//Vellicord");

    // The entries were written in the order of first use.
    const std::string text = FileText(file);
    std::size_t at = 0;
    for (const char* piece : {"[HTTP_SERVER_DATA]", "HttpURL", "DataFolder", "[HTTP_SERVER]", "HttpURL",
                              "PostMsg", "HttpSSL", "HttpRespWait", "[EXPORT]", "CSV_DELIMITER", "[IMPORT]",
                              "CSV_DELIMITER"}) {
        const std::size_t next = text.find(piece, at);
        ASSERT_NE(next, std::string::npos) << piece << " in\n" << text;
        at = next + 1;
    }

    CCurl_Util second;
    EXPECT_EQ(second.DataURL(), kDefault + "//Vellicord");
    EXPECT_EQ(second.PostURL(), kDefault + "//api//example//jsondata");
    EXPECT_EQ(second.TlsFlagText(), "true");
    EXPECT_EQ(second.RespWaitText(), "1000");
}

TEST(CCurlUtilSettings, FileWithoutServerAddressGetsEveryEntryReplaced)
{
    CTestAppFolder app;
    const std::string file = app.ConfigPath();
    WriteIniValue(file, "EXPORT", "CSV_DELIMITER", ";");
    WriteIniValue(file, "HTTP_SERVER", "HttpSSL", "false");
    WriteIniValue(file, "HTTP_SERVER_DATA", "HttpURL", "http://elsewhere");
    WriteIniValue(file, "LANG_TEXT", "quorvendal_addressbook", "deu");
    CCurl_Util curl;
    EXPECT_EQ(curl.RespWaitText(), "10000");
    EXPECT_EQ(ReadIniValue(file, "EXPORT", "CSV_DELIMITER"), ",");
    EXPECT_EQ(ReadIniValue(file, "HTTP_SERVER", "HttpSSL"), "true");
    EXPECT_EQ(ReadIniValue(file, "HTTP_SERVER_DATA", "HttpURL"), kDefault);
    EXPECT_EQ(ReadIniValue(file, "LANG_TEXT", "quorvendal_addressbook"), "deu");  // not ours
}

TEST(CCurlUtilSettings, MissingEntriesInANormalRunReadAsError)
{
    CTestAppFolder app;
    const std::string file = app.ConfigPath();
    WriteIniValue(file, "HTTP_SERVER", "HttpURL", "http://127.0.0.1:9");
    WriteIniValue(file, "HTTP_SERVER_DATA", "HttpURL", "http://127.0.0.1:8");
    // Not Base64: reads as a missing value.
    WriteIniValue(file, "HTTP_SERVER", "PostMsg", "%%%");
    CCurl_Util curl;
    EXPECT_EQ(curl.DataURL(), "http://127.0.0.1:8Error");
    EXPECT_EQ(curl.PostURL(), "http://127.0.0.1:9Error");
    EXPECT_EQ(curl.TlsFlagText(), "Error");
    EXPECT_EQ(curl.RespWaitText(), "Error");
    // Nothing was added to the file.
    EXPECT_EQ(ReadIniValue(file, "HTTP_SERVER", "HttpSSL"), "Error");
}

TEST(CCurlUtilSettings, TestFolderConfigurationPointsAtTheLocalServer)
{
    CTestAppFolder app;
    app.WriteClientConfig(CTestAppFolder::LocalBaseUrl(4321), "7");
    CCurl_Util curl;
    EXPECT_EQ(curl.PostURL(), "http://127.0.0.1:4321//api//example//jsondata");
    EXPECT_EQ(curl.DataURL(), "http://127.0.0.1:4321//Vellicord");
    EXPECT_EQ(curl.TlsFlagText(), "false");
    EXPECT_EQ(curl.RespWaitText(), "7");
}

TEST(CCurlUtilSettings, UnusablePassphraseWritesNothingAndSendsNothing)
{
    CTestAppFolder app;
    const std::string file = app.ConfigPath();
    // Its key text gives a 15-character cipher key.
    const char unusable[] = "00000000-0000-4000-8000-000000000001";
    ASSERT_FALSE(CConfigStore::IsUsablePassphrase(unusable));
    std::ofstream(app / "config.key") << unusable << "\n";
    struct Row {
        const char* label;
        bool withFile;
    };
    for (const Row row : {Row{"first use", false}, Row{"normal run", true}}) {
        if (row.withFile)
            WriteIniValue(file, "HTTP_SERVER", "HttpURL", "http://127.0.0.1:9");
        const std::string before = FileText(file);
        CCurl_Util curl;
        EXPECT_EQ(curl.SettingsError().rfind("The settings passphrase from the file " + app.Path() + "//config.key", 0),
                  0u)
            << row.label << ": " << curl.SettingsError();
        EXPECT_EQ(FileText(file), before) << row.label;
        EXPECT_EQ(curl.PostURL(), "") << row.label;
        std::string out;
        EXPECT_FALSE(curl.HttpPutGet(5, false, out, "http://127.0.0.1:9//api", "x")) << row.label;
        EXPECT_EQ(out, curl.SettingsError()) << row.label;
        std::string status;
        EXPECT_FALSE(curl.DownloadFile(status, "//x", app / "x")) << row.label;
        EXPECT_EQ(status, curl.SettingsError()) << row.label;
    }
}
