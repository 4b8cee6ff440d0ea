#include "../platform/CTestTempDir.h"

#include "foundation/CAppFolder.h"
#include "foundation/CCodecs.h"
#include "foundation/CConfigStore.h"
#include "foundation/CFileLogMsg.h"
#include "foundation/CIniWriteBatch.h"
#include "foundation/Cipher.h"

#include "platform/CPlatformIni.h"
#include "platform/CPlatformTime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Its key text gives a 15-character cipher key: no AES key size.
const char kUnusablePassphrase[] = "00000000-0000-4000-8000-000000000001";

// Points the application folder at a fresh temporary folder and clears the passphrase
// variable for one test; restores both afterwards.
class ConfigStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* key = std::getenv("CORVINADEX_CONFIG_KEY");
        m_hadKey = key != nullptr;
        if (key)
            m_savedKey = key;
        unsetenv("CORVINADEX_CONFIG_KEY");
        CAppFolder::SetOverride(m_dir.Path());
        m_file = CConfigStore::AppConfigPath();
    }
    void TearDown() override
    {
        CAppFolder::SetOverride("");
        if (m_hadKey)
            setenv("CORVINADEX_CONFIG_KEY", m_savedKey.c_str(), 1);
    }
    static std::string RawValue(const std::string& file, const std::string& section, const std::string& key)
    {
        std::string value;
        CPlatformIni::ReadString(file, section, key, "", 1 << 20, value);
        return value;
    }

    CTestTempDir m_dir;
    std::string m_file;
    bool m_hadKey = false;
    std::string m_savedKey;
};

}  // namespace

TEST_F(ConfigStoreTest, ReadIniValueHasThreeOutcomes)
{
    EXPECT_EQ(m_file, m_dir.Path() + "//AppConfig.ini");
    EXPECT_EQ(ReadIniValue(m_file, "HTTP_SERVER", "HttpRespWait"), "File Not Found");
    WriteIniValue(m_file, "HTTP_SERVER", "HttpRespWait", "10");
    WriteIniValue(m_file, "HTTP_SERVER", "Blank", "");
    EXPECT_EQ(ReadIniValue(m_file, "HTTP_SERVER", "HttpRespWait"), "10");
    EXPECT_EQ(ReadIniValue(m_file, "HTTP_SERVER", "Blank"), "");
    EXPECT_EQ(ReadIniValue(m_file, "HTTP_SERVER", "HttpSSL"), "Error");
    EXPECT_EQ(ReadIniValue(m_file, "EXPORT", "HttpRespWait"), "Error");
    EXPECT_TRUE(IsIniMissing("Error"));
    EXPECT_TRUE(IsIniMissing("File Not Found"));
    EXPECT_FALSE(IsIniMissing(""));
    EXPECT_FALSE(IsIniMissing("error"));
}

TEST_F(ConfigStoreTest, ValuesAreCutToTheReadBuffers)
{
    WriteIniValue(m_file, "S", "long", std::string(3000, 'v'));
    EXPECT_EQ(ReadIniValue(m_file, "S", "long"), std::string(2023, 'v'));

    // The secure read sees at most 254 characters: 11 whole blocks, 176 plain bytes.
    const std::string keyText = CConfigStore::KeyText();
    std::string plain;
    for (int i = 0; i < 240; ++i)
        plain += static_cast<char>('A' + i % 26);
    WriteSecureValue(m_file, "S", "secure", plain, keyText);
    EXPECT_EQ(RawValue(m_file, "S", "secure").size(), 344u);
    EXPECT_EQ(ReadSecureValue(m_file, "S", "secure", keyText), plain.substr(0, 176));
}

TEST_F(ConfigStoreTest, SecureValuesRoundTripUnderTheDefaultPassphrase)
{
    EXPECT_EQ(CConfigStore::Passphrase(), CConfigStore::DefaultPassphrase());
    const std::string keyText = CConfigStore::KeyText();
    EXPECT_EQ(keyText, CCodecs::DeriveKeyText("9a3c5d70-e2b4-41f8-a6c9-d05b38e7f214"));
    struct Row {
        const char* key;
        const char* value;
        size_t stored;
    };
    const Row rows[] = {
        {"DataFolder", "//Vellicord", 24},
        {"PostMsg", "//api//example//jsondata", 44},
        // past 47 characters the Base64 text would wrap; it is stored on one line
        {"Long", "//a//rather//long//server//path//that//goes//on//and//on//further", 108},
    };
    for (const Row& r : rows) {
        WriteSecureValue(m_file, "HTTP_SERVER", r.key, r.value, keyText);
        const std::string raw = RawValue(m_file, "HTTP_SERVER", r.key);
        EXPECT_EQ(raw.size(), r.stored) << r.key;
        EXPECT_EQ(raw.find(r.value), std::string::npos) << r.key << " is stored readable";
        EXPECT_EQ(ReadSecureValue(m_file, "HTTP_SERVER", r.key, keyText), r.value) << r.key;
    }
    // Enciphering is deterministic, so writing the same value again leaves the file as it was.
    const std::string before = CTestTempDir::ReadBytes(m_file);
    WriteSecureValue(m_file, "HTTP_SERVER", "PostMsg", "//api//example//jsondata", keyText);
    EXPECT_EQ(CTestTempDir::ReadBytes(m_file), before);
}

TEST_F(ConfigStoreTest, UnreadableSecureValuesReadAsError)
{
    const std::string keyText = CConfigStore::KeyText();
    EXPECT_EQ(ReadSecureValue(m_file, "HTTP_SERVER", "PostMsg", keyText), "Error");  // no file
    struct Row {
        const char* label;
        const char* raw;
    };
    const Row rows[] = {
        {"stored word Error", "Error"},
        {"empty value", ""},
        {"hand-edited, not Base64", "//api//example"},
        {"too short for a block", "QUJD"},
    };
    for (const Row& r : rows) {
        WriteIniValue(m_file, "HTTP_SERVER", "PostMsg", r.raw);
        EXPECT_EQ(ReadSecureValue(m_file, "HTTP_SERVER", "PostMsg", keyText), "Error") << r.label;
    }
    EXPECT_EQ(ReadSecureValue(m_file, "HTTP_SERVER", "Missing", keyText), "Error");
    // Another passphrase's key text never gives the stored value back.
    WriteSecureValue(m_file, "HTTP_SERVER", "PostMsg", "//api//example//jsondata", keyText);
    EXPECT_NE(ReadSecureValue(m_file, "HTTP_SERVER", "PostMsg", CCodecs::DeriveKeyText("other")),
              "//api//example//jsondata");
}

TEST_F(ConfigStoreTest, PassphraseComesFromTheEnvironmentThenTheKeyFileThenTheDefault)
{
    EXPECT_EQ(CConfigStore::Passphrase(), "9a3c5d70-e2b4-41f8-a6c9-d05b38e7f214");
    CTestTempDir::WriteBytes(m_dir / "config.key", "  11111111-2222-3333-4444-555555555555 \r\nsecond line\r\n");
    EXPECT_EQ(CConfigStore::Passphrase(), "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(CConfigStore::KeyText(), CCodecs::DeriveKeyText("11111111-2222-3333-4444-555555555555"));
    setenv("CORVINADEX_CONFIG_KEY", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee", 1);
    EXPECT_EQ(CConfigStore::Passphrase(), "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
    // An empty variable or an empty first line does not count as a passphrase.
    setenv("CORVINADEX_CONFIG_KEY", "", 1);
    CTestTempDir::WriteBytes(m_dir / "config.key", "\r\nnot the first line\r\n");
    EXPECT_EQ(CConfigStore::Passphrase(), CConfigStore::DefaultPassphrase());
}

TEST_F(ConfigStoreTest, FailedWritesAreLoggedAndChangeNothing)
{
    std::filesystem::create_directories(m_dir / "QRYMILL_Log/ERROR");
    // The parent of the target is a regular file, so the write must fail (also for root).
    CTestTempDir::WriteBytes(m_dir / "blocker", "x");
    WriteIniValue(m_dir / "blocker/AppConfig.ini", "HTTP_SERVER", "HttpURL", "https://host");
    EXPECT_EQ(CTestTempDir::ReadBytes(m_dir / "blocker"), "x");
    const CLocalTime now = CPlatformTime::Now();
    char name[64];
    std::snprintf(name, sizeof name, "QRYMILL_Log/QRYMILL_Log_%d_%02d_%02d.txt", now.year, now.month, now.day);
    const std::string log = CTestTempDir::ReadBytes(m_dir / name);
    EXPECT_NE(log.find("CConfigStore::WriteIniValue:[HTTP_SERVER]HttpURL:"), std::string::npos) << log;
    EXPECT_EQ(log.find(CConfigStore::Passphrase()), std::string::npos);
}

TEST_F(ConfigStoreTest, UnusablePassphraseIsRefusedWithTheSettingItCameFrom)
{
    ASSERT_LT(Cipher::CipherKey(CCodecs::DeriveKeyText(kUnusablePassphrase)).size(), 16u);
    EXPECT_FALSE(CConfigStore::IsUsablePassphrase(kUnusablePassphrase));
    EXPECT_TRUE(CConfigStore::IsUsablePassphrase(CConfigStore::DefaultPassphrase()));

    std::string keyText, error;
    ASSERT_TRUE(CConfigStore::UsableKeyText(keyText, error)) << error;
    EXPECT_EQ(keyText, CConfigStore::KeyText());
    EXPECT_EQ(CConfigStore::PassphraseSource(), "the built-in default");

    struct Row {
        const char* label;
        bool inEnvironment;
        std::string named;
    };
    const Row rows[] = {
        {"config.key", false, "the file " + m_dir.Path() + "//config.key"},
        {"environment variable", true, "the environment variable CORVINADEX_CONFIG_KEY"},
    };
    for (const Row& row : rows) {
        if (row.inEnvironment)
            setenv("CORVINADEX_CONFIG_KEY", kUnusablePassphrase, 1);
        else
            CTestTempDir::WriteBytes(m_dir / "config.key", std::string(kUnusablePassphrase) + "\n");
        EXPECT_EQ(CConfigStore::PassphraseSource(), row.named) << row.label;
        keyText = "stale";
        EXPECT_FALSE(CConfigStore::UsableKeyText(keyText, error)) << row.label;
        EXPECT_EQ(keyText, "") << row.label;
        EXPECT_EQ(error.rfind("The settings passphrase from " + row.named + " cannot be used: it gives a cipher key of 15 characters", 0), 0u)
            << row.label << ": " << error;
        EXPECT_EQ(error.find(kUnusablePassphrase), std::string::npos) << row.label << ": the passphrase is shown";
    }
    unsetenv("CORVINADEX_CONFIG_KEY");
}

TEST_F(ConfigStoreTest, BatchWritesAllOrNothing)
{
    const std::string keyText = CConfigStore::KeyText();
    WriteIniValue(m_file, "EXPORT", "CSV_DELIMITER", ";");
    const std::string before = CTestTempDir::ReadBytes(m_file);

    // A key text without a usable cipher key: the plain entries stay out too.
    CIniWriteBatch refused(m_file);
    refused.Set("HTTP_SERVER", "HttpURL", "https://host");
    EXPECT_FALSE(refused.SetSecure("HTTP_SERVER", "PostMsg", "//p", CCodecs::DeriveKeyText(kUnusablePassphrase)));
    refused.Set("HTTP_SERVER", "HttpSSL", "true");
    std::string error;
    EXPECT_FALSE(refused.Commit(&error));
    EXPECT_NE(error.find("PostMsg"), std::string::npos) << error;
    EXPECT_EQ(CTestTempDir::ReadBytes(m_file), before);

    CIniWriteBatch batch(m_file);
    batch.Set("HTTP_SERVER", "HttpURL", "https://host");
    EXPECT_TRUE(batch.SetSecure("HTTP_SERVER", "PostMsg", "//p", keyText));
    ASSERT_TRUE(batch.Commit(&error)) << error;
    EXPECT_EQ(ReadIniValue(m_file, "HTTP_SERVER", "HttpURL"), "https://host");
    EXPECT_EQ(ReadSecureValue(m_file, "HTTP_SERVER", "PostMsg", keyText), "//p");
    EXPECT_EQ(ReadIniValue(m_file, "EXPORT", "CSV_DELIMITER"), ";");

    // Single writes say whether they reached the file.
    EXPECT_TRUE(WriteIniValue(m_file, "S", "k", "v"));
    CTestTempDir::WriteBytes(m_dir / "blocker", "x");
    EXPECT_FALSE(WriteIniValue(m_dir / "blocker/AppConfig.ini", "S", "k", "v"));
    EXPECT_FALSE(WriteSecureValue(m_file, "S", "secure", "v", CCodecs::DeriveKeyText(kUnusablePassphrase)));
    EXPECT_EQ(ReadIniValue(m_file, "S", "secure"), "Error");
}
