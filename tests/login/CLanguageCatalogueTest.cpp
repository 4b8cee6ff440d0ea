// The language catalogue without a server: reading catalogue texts, the checks of the
// names a catalogue brings, and a load that only creates the local folders.
#include "../../login/CLanguageCatalogue.h"
#include "../../login/CLoginTexts.h"
#include "CShippedTexts.h"

#include "../../foundation/CAppFolder.h"
#include "../../transport/CCurl_Util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

std::string Language(const std::string& name, const std::string& code, const std::string& local,
                     const std::string& file, const std::string& remote)
{
    return "{\"name\":\"" + name + "\",\"code\":\"" + code + "\",\"Localfolder\":\"" + local +
           "\",\"langfileName\":\"" + file + "\",\"Remotefolder\":\"" + remote + "\"}";
}

// A temporary root holding the application folder "app", so that anything made beside or
// above the application folder shows up in the root.
class CatalogueFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "cvx-catalogue-XXXXXX").string();
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        m_root = pattern;
        m_app = m_root + "/app";
        fs::create_directories(m_app + "/quorvendal_addressbook");
        CAppFolder::SetOverride(m_app);
    }
    void TearDown() override
    {
        CAppFolder::SetOverride("");
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    void WriteCatalogue(const std::string& text)
    {
        std::ofstream(m_app + "/quorvendal_addressbook/UserAppLanguage.json") << text;
    }
    std::set<std::string> RootEntries() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_root))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string m_root;
    std::string m_app;
};

}  // namespace

TEST(LanguageCatalogueParse, ReadsLanguagesInOrderAndRejectsUnusableCatalogues)
{
    const std::string eng = Language("English", "eng", "quorvendal_addressbook\\\\eng",
                                     "quorvendal_addressbook.ini", "//quorvendal_addressbook//eng");
    const std::string deu = Language("Deutsch", "deu", "quorvendal_addressbook\\\\deu",
                                     "quorvendal_addressbook.ini", "//quorvendal_addressbook//deu");
    struct Row {
        const char* label;
        std::string json;
        bool ok;
        std::vector<std::string> codes;
    } rows[] = {
        {"array, file order", "{\"UserAppLanguage\":[" + deu + "," + eng + "]}", true, {"deu", "eng"}},
        {"object of objects, member order", "{\"UserAppLanguage\":{\"z\":" + eng + ",\"a\":" + deu + "}}",
         true, {"eng", "deu"}},
        {"extra members ignored",
         "{\"other\":1,\"UserAppLanguage\":[{\"x\":1," + eng.substr(1) + "]}", true, {"eng"}},
        {"empty list", "{\"UserAppLanguage\":[]}", true, {}},
        {"not JSON", "{\"UserAppLanguage\":[" + eng, false, {}},
        {"root is an array", "[" + eng + "]", false, {}},
        {"no UserAppLanguage", "{\"Languages\":[" + eng + "]}", false, {}},
        {"UserAppLanguage is text", "{\"UserAppLanguage\":\"eng\"}", false, {}},
        {"a language without Remotefolder",
         "{\"UserAppLanguage\":[" + eng +
             ",{\"name\":\"x\",\"code\":\"x\",\"Localfolder\":\"x\",\"langfileName\":\"x.ini\"}]}",
         false, {}},
        {"a member that is not text",
         "{\"UserAppLanguage\":[{\"name\":\"x\",\"code\":7,\"Localfolder\":\"x\",\"langfileName\":\"x\","
         "\"Remotefolder\":\"x\"}]}",
         false, {}},
        {"a language that is not an object", "{\"UserAppLanguage\":[\"eng\"]}", false, {}},
    };
    for (const Row& row : rows) {
        std::vector<CatalogueLanguage> languages;
        std::string error;
        EXPECT_EQ(CLanguageCatalogue::Parse(row.json, languages, error), row.ok) << row.label;
        std::vector<std::string> codes;
        for (const CatalogueLanguage& language : languages)
            codes.push_back(language.m_strCode);
        EXPECT_EQ(codes, row.codes) << row.label;
        EXPECT_EQ(error.empty(), row.ok) << row.label;
    }
}

TEST(LanguageCatalogueNames, RefusesNamesThatLeaveTheFolderOrRedirectTheUrl)
{
    struct Row {
        const char* label;  // the attack the row models, or the ordinary form it keeps working
        std::string local, file, remote;
        bool safe;
    } rows[] = {
        {"the shipped form", "quorvendal_addressbook\\eng", "quorvendal_addressbook.ini",
         "//quorvendal_addressbook//eng", true},
        {"forward separators and dots inside names", "quorvendal_addressbook/./eng", "...ini", "a/b..c", true},
        {"the application folder itself", "", "lang.ini", "", true},
        {"absolute folder: write anywhere on the disk", "/etc", "lang.ini", "x", false},
        {"absolute folder with a backslash", "\\tmp", "lang.ini", "x", false},
        {"climb out with ..", "../outside", "lang.ini", "x", false},
        {"climb out with backslashes", "quorvendal_addressbook\\..\\..\\x", "lang.ini", "x", false},
        {"trailing .. part", "quorvendal_addressbook/..", "lang.ini", "x", false},
        {"zero byte cuts the folder short", std::string("ok\0/..", 6), "lang.ini", "x", false},
        {"file name climbs out", "quorvendal_addressbook", "../../lang.ini", "x", false},
        {"file name with a separator writes into another folder", "x", "sub/lang.ini", "x", false},
        {"file name with a backslash", "x", "sub\\lang.ini", "x", false},
        {"file name .. names the parent", "x", "..", "x", false},
        {"empty file name names the folder", "x", "", "x", false},
        {"file name adds a query to the URL", "x", "lang.ini?redirect=1", "x", false},
        {"file name adds a fragment to the URL", "x", "lang.ini#x", "x", false},
        {"remote folder with a scheme: another server", "x", "lang.ini", "https://evil.example/", false},
        {"remote folder with user info: another host", "x", "lang.ini", "@evil.example", false},
        {"remote folder with a query", "x", "lang.ini", "x?y=", false},
        {"remote folder with a fragment", "x", "lang.ini", "x#", false},
        {"remote folder with a line break: request injection", "x", "lang.ini", "x\r\nHost: evil", false},
    };
    for (const Row& row : rows) {
        CatalogueLanguage language{"n", "c", row.local, row.file, row.remote};
        std::string why;
        EXPECT_EQ(CLanguageCatalogue::IsSafeLanguage(language, &why), row.safe) << row.label;
        EXPECT_EQ(why.empty(), row.safe) << row.label;
    }

    // The code names the language file the screens read and fill with default labels.
    struct CodeRow {
        const char* label;
        std::string code;
        bool safe;
    } codes[] = {
        {"the shipped form", "eng", true},
        {"dots inside a code", "en.gb", true},
        {"climb to the application folder's parent", "..", false},
        {"climb out through a path", "../../tmp", false},
        {"a backslash path", "..\\..", false},
        {"a nested folder", "eng/x", false},
        {"zero byte cuts the code short", std::string("..\0x", 4), false},
    };
    for (const CodeRow& row : codes) {
        CatalogueLanguage language{"n", row.code, "x", "lang.ini", "x"};
        std::string why;
        EXPECT_EQ(CLanguageCatalogue::IsSafeLanguage(language, &why), row.safe) << row.label;
        EXPECT_EQ(why.empty(), row.safe) << row.label;
    }
}

TEST(LanguageCataloguePaths, FollowTheApplicationFolder)
{
    CAppFolder::SetOverride("/srv/book");
    EXPECT_EQ(CLanguageCatalogue::CataloguePath(), "/srv/book\\quorvendal_addressbook\\UserAppLanguage.json");
    EXPECT_EQ(CLanguageCatalogue::CatalogueRemotePath("quorvendal_addressbook"),
              "//quorvendal_addressbook//UserAppLanguage.json");
    EXPECT_EQ(CLanguageCatalogue::LanguageFilePath("deu"),
              "/srv/book\\quorvendal_addressbook\\deu\\quorvendal_addressbook.ini");
    CatalogueLanguage language{"Deutsch", "deu", "quorvendal_addressbook\\deu", "quorvendal_addressbook.ini",
                               "//quorvendal_addressbook//deu"};
    EXPECT_EQ(CLanguageCatalogue::LocalLanguageFile(language),
              "/srv/book\\quorvendal_addressbook\\deu\\quorvendal_addressbook.ini");
    EXPECT_EQ(CLanguageCatalogue::RemoteLanguageFile(language),
              "//quorvendal_addressbook//deu//quorvendal_addressbook.ini");
    CAppFolder::SetOverride("");
}

TEST_F(CatalogueFolder, LoadWithoutDownloadMakesOnlyTheSafeFoldersAndListsOnlySafeLanguages)
{
    WriteCatalogue("{\"UserAppLanguage\":[" +
                   Language("English", "eng", "quorvendal_addressbook\\\\eng", "quorvendal_addressbook.ini",
                            "//quorvendal_addressbook//eng") +
                   "," + Language("Escape", "esc", "..\\\\escaped", "x.ini", "x") + "," +
                   Language("Absolute", "abs", m_root + "/absolute", "x.ini", "x") + "," +
                   Language("Deutsch", "deu", "quorvendal_addressbook/deu", "quorvendal_addressbook.ini",
                            "//quorvendal_addressbook//deu") +
                   "]}");
    const CLanguageCatalogue::LoadResult result =
        CLanguageCatalogue::Load(m_app + "/quorvendal_addressbook/UserAppLanguage.json", false, TransportInstance());
    EXPECT_TRUE(result.m_bOk);
    EXPECT_FALSE(result.m_bAnyDownloaded);
    ASSERT_EQ(result.m_listed.size(), 2u);
    EXPECT_EQ(result.m_listed[0].m_strCode, "eng");
    EXPECT_EQ(result.m_listed[1].m_strCode, "deu");
    EXPECT_TRUE(fs::is_directory(m_app + "/quorvendal_addressbook/eng"));
    EXPECT_TRUE(fs::is_directory(m_app + "/quorvendal_addressbook/deu"));
    EXPECT_EQ(RootEntries(), std::set<std::string>{"app"});
}

TEST_F(CatalogueFolder, MissingOrUnusableCatalogueListsNothing)
{
    const std::string path = m_app + "/quorvendal_addressbook/UserAppLanguage.json";
    CLanguageCatalogue::LoadResult missing = CLanguageCatalogue::Load(path, false, TransportInstance());
    EXPECT_FALSE(missing.m_bOk);
    EXPECT_TRUE(missing.m_listed.empty());

    WriteCatalogue("{\"UserAppLanguage\":[{\"name\":\"English\"}]}");
    CLanguageCatalogue::LoadResult unusable = CLanguageCatalogue::Load(path, false, TransportInstance());
    EXPECT_FALSE(unusable.m_bOk);
    EXPECT_TRUE(unusable.m_listed.empty());
    EXPECT_FALSE(unusable.m_strError.empty());
}

// Every text of the login dialog is in the shipped language files, the German and Russian
// ones in their language: a German or Russian user who downloaded the languages sees the
// dialog in theirs from the next start on.
TEST(LoginTexts, TheShippedLanguagesHaveEveryTextOfTheDialog)
{
    std::vector<std::pair<std::string, std::string>> keys;
    for (int i = 0; i < CLoginTexts::kTextCount; ++i) {
        const CLabelEntry& entry = CLoginTexts::Entry(static_cast<CLoginTexts::EText>(i));
        keys.emplace_back(entry.m_pszKey, entry.m_pszEnglish);
    }
    ExpectShippedTexts(keys, {});
}
