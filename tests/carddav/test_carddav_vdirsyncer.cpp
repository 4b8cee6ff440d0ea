// vdirsyncer (Debian's package) as the real client of a real gateway: discovery from the
// base URL, the first sync of records made by the desktop program, changes on either side
// reaching the other, and two accounts never seeing each other's cards.
#include "CCardDavTestSupport.h"
#include "imaging/CJpegEncoder.h"
#include "foundation/CCodecs.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

CGatewayProcess& Gateway() { return CardDavGateway(); }

// One vdirsyncer pair: the account's book on the gateway and a folder of .vcf files.
class CVdirsyncer {
public:
  CVdirsyncer(const std::string& strDir, const std::string& strUrl, const CTestAccount& account) : m_strDir(strDir) {
    fs::create_directories(strDir + "/local");
    fs::create_directories(strDir + "/status");
    std::ofstream config(strDir + "/config");
    config << "[general]\nstatus_path = \"" << strDir << "/status/\"\n\n"
           << "[pair book]\na = \"book_local\"\nb = \"book_remote\"\ncollections = [\"from a\", \"from b\"]\n"
           << "conflict_resolution = \"b wins\"\n\n"
           << "[storage book_local]\ntype = \"filesystem\"\npath = \"" << strDir << "/local/\"\nfileext = \".vcf\"\n\n"
           << "[storage book_remote]\ntype = \"carddav\"\nurl = \"" << strUrl << "\"\nusername = \"" << account.m_strName
           << "\"\npassword = \"" << account.m_strPassword << "\"\n";
  }

  // Runs "vdirsyncer discover" (answering its question) or "vdirsyncer sync"; the exit
  // status, with the output in strOutput.
  int Run(const std::string& strVerb, std::string& strOutput) {
    const std::string strCommand = "cd '" + m_strDir + "' && export VDIRSYNCER_CONFIG='" + m_strDir + "/config' && " +
                                   (strVerb == "discover" ? "yes | " : "") + "vdirsyncer " + strVerb + " 2>&1";
    strOutput.clear();
    FILE* pPipe = ::popen(strCommand.c_str(), "r");
    if (!pPipe) return -1;
    char szBuffer[4096];
    std::size_t nRead = 0;
    while ((nRead = std::fread(szBuffer, 1, sizeof szBuffer, pPipe)) > 0) strOutput.append(szBuffer, nRead);
    const int nStatus = ::pclose(pPipe);
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
  }

  void Sync() {
    std::string strOutput;
    ASSERT_EQ(Run("sync", strOutput), 0) << strOutput;
    m_strLastOutput = strOutput;
  }

  std::string Folder() const { return m_strDir + "/local/contacts"; }

  // The local cards: file name -> text.
  std::map<std::string, std::string> Cards() const {
    std::map<std::string, std::string> mapCards;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Folder(), ec)) {
      std::ifstream file(entry.path());
      std::stringstream text;
      text << file.rdbuf();
      mapCards[entry.path().filename().string()] = text.str();
    }
    return mapCards;
  }

  // The local file whose card holds the text; empty when none does.
  std::string FileWith(const std::string& strText) const {
    for (const auto& card : Cards())
      if (card.second.find(strText) != std::string::npos) return card.first;
    return std::string();
  }

  void Write(const std::string& strFile, const std::string& strCard) const {
    std::ofstream(Folder() + "/" + strFile, std::ios::binary) << strCard;
  }

  const std::string& LastOutput() const { return m_strLastOutput; }

private:
  std::string m_strDir;
  std::string m_strLastOutput;
};

class CardDavVdirsyncer : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Gateway().IsRunning());
    m_pCommands = std::make_unique<CGatewayTestClient>(Gateway().Port());
  }
  std::string NewDir(const std::string& strName) {
    const std::string strDir = Gateway().TempDir() + "/vdirsyncer-" + strName;
    fs::remove_all(strDir);
    return strDir;
  }
  std::unique_ptr<CVdirsyncer> Discovered(const std::string& strName, const CTestAccount& account) {
    auto pSyncer = std::make_unique<CVdirsyncer>(NewDir(strName), Gateway().BaseUrl() + "/", account);
    std::string strOutput;
    EXPECT_EQ(pSyncer->Run("discover", strOutput), 0) << strOutput;
    EXPECT_NE(strOutput.find("\"contacts\""), std::string::npos) << "the book found from the base URL: " << strOutput;
    return pSyncer;
  }
  std::string Count(const CTestAccount& account, const std::string& strWhere = "1") {
    return QueryRow(*m_pCommands, "SELECT COUNT(*) AS n FROM quorvendal_addressbook WHERE user_id = " +
                                      std::to_string(account.m_nUserId) + " AND " + strWhere)["n"];
  }
  std::unique_ptr<CGatewayTestClient> m_pCommands;
};

std::string SmallJpeg() {
  unsigned char aPixels[8 * 8 * 3];
  for (std::size_t i = 0; i < sizeof aPixels; ++i) aPixels[i] = static_cast<unsigned char>(i * 7);
  std::string strJpeg;
  std::string strError;
  EXPECT_TRUE(CJpegEncoder::Encode(aPixels, 8, 8, 3, strJpeg, strError)) << strError;
  return strJpeg;
}

std::string Guid(const CTestAccount& account, int n) {
  char szGuid[40];
  std::snprintf(szGuid, sizeof szGuid, "5eed%04x-0000-4000-8000-%012u", n, account.m_nUserId);
  return szGuid;
}

TEST_F(CardDavVdirsyncer, FirstSyncBringsTheDesktopRecordsWhole) {
  const CTestAccount account = MakeAccount(*m_pCommands, "first");
  AddressRecord cyrillic = MakeRecord(account, Guid(account, 1), "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD");  // Иван
  cyrillic.lastName = "\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2";                          // Петров
  cyrillic.Notes = "first line\nsecond line\n\xE7\xAC\xAC\xE4\xB8\x89\xE8\xA1\x8C";                  // 第三行
  cyrillic.birthday = "1984-02-29 00:00:00";
  AddressRecord photo = MakeRecord(account, Guid(account, 2), "\xE5\xB1\xB1\xE7\x94\xB0");           // 山田
  photo.user_image = SmallJpeg();
  photo.mobile = "+81 90 1234 5678";
  for (const AddressRecord* pRecord : {&cyrillic, &photo}) InsertRecord(*m_pCommands, *pRecord);

  auto pSyncer = Discovered("first", account);
  pSyncer->Sync();
  const auto mapCards = pSyncer->Cards();
  ASSERT_EQ(mapCards.size(), 2u) << pSyncer->LastOutput();
  const std::string strIvan = mapCards.at(cyrillic.CLSID + ".vcf");
  EXPECT_NE(strIvan.find("N:\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2;\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD;"),
            std::string::npos)
      << strIvan;
  EXPECT_NE(strIvan.find("NOTE:first line\\nsecond line\\n\xE7\xAC\xAC\xE4\xB8\x89\xE8\xA1\x8C"), std::string::npos)
      << strIvan;
  EXPECT_NE(strIvan.find("BDAY:1984-02-29"), std::string::npos) << strIvan;
  const std::string strYamada = mapCards.at(photo.CLSID + ".vcf");
  // The photo comes as the stored JPEG's bytes (folded Base64 unfolded before decoding).
  std::string strUnfolded = strYamada;
  for (std::size_t n; (n = strUnfolded.find("\r\n ")) != std::string::npos;) strUnfolded.erase(n, 3);
  const auto nPhoto = strUnfolded.find("PHOTO;ENCODING=b;TYPE=JPEG:");
  ASSERT_NE(nPhoto, std::string::npos) << strYamada;
  const auto nValue = nPhoto + std::strlen("PHOTO;ENCODING=b;TYPE=JPEG:");
  EXPECT_EQ(CCodecs::Base64Decode(strUnfolded.substr(nValue, strUnfolded.find("\r\n", nValue) - nValue)),
            photo.user_image);

  // A sync with nothing changed changes nothing on either side.
  pSyncer->Sync();
  EXPECT_EQ(pSyncer->LastOutput().find("Copying"), std::string::npos) << pSyncer->LastOutput();
  EXPECT_EQ(pSyncer->Cards(), mapCards);
}

TEST_F(CardDavVdirsyncer, ChangesOnEitherSideReachTheOther) {
  const CTestAccount account = MakeAccount(*m_pCommands, "both");
  AddressRecord desk = MakeRecord(account, Guid(account, 1), "Desk");
  desk.lastName = "Record";
  AddressRecord doomed = MakeRecord(account, Guid(account, 2), "Doomed");
  for (const AddressRecord* pRecord : {&desk, &doomed}) InsertRecord(*m_pCommands, *pRecord);
  auto pSyncer = Discovered("both", account);
  pSyncer->Sync();
  ASSERT_EQ(pSyncer->Cards().size(), 2u);

  // Added, changed and deleted on the client.
  pSyncer->Write("phone-1@example.org.vcf",
                 "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-1@example.org\r\nFN:Pho Ne\r\nN:Ne;Pho;;;\r\n"
                 "TEL;TYPE=CELL:+1 555 0100\r\nEND:VCARD\r\n");
  pSyncer->Sync();
  EXPECT_EQ(Count(account, "firstName = 'Pho' AND mobile = '+1 555 0100'"), "1") << pSyncer->LastOutput();
  std::string strPhone = pSyncer->Cards().at("phone-1@example.org.vcf");
  strPhone.replace(strPhone.find("+1 555 0100"), 11, "+1 555 0199");
  pSyncer->Write("phone-1@example.org.vcf", strPhone);
  pSyncer->Sync();
  EXPECT_EQ(Count(account, "firstName = 'Pho' AND mobile = '+1 555 0199'"), "1") << pSyncer->LastOutput();
  fs::remove(pSyncer->Folder() + "/phone-1@example.org.vcf");
  pSyncer->Sync();
  EXPECT_EQ(Count(account, "firstName = 'Pho'"), "0") << pSyncer->LastOutput();

  // Changed and deleted through the desktop program's own statements.
  desk.city = "Tromsø";
  UpdateRecord(*m_pCommands, desk);
  DeleteRecord(*m_pCommands, doomed.CLSID);
  pSyncer->Sync();
  const auto mapCards = pSyncer->Cards();
  ASSERT_EQ(mapCards.size(), 1u) << pSyncer->LastOutput();
  EXPECT_NE(mapCards.at(desk.CLSID + ".vcf").find("Troms\xC3\xB8"), std::string::npos) << mapCards.at(desk.CLSID + ".vcf");
  EXPECT_EQ(Count(account), "1");
}

TEST_F(CardDavVdirsyncer, ACardComesBackWholeAfterTheClientsCopyIsThrownAway) {
  const CTestAccount account = MakeAccount(*m_pCommands, "whole");
  auto pSyncer = Discovered("whole", account);
  pSyncer->Sync();
  const std::vector<std::string> vecProperties = {
      "TEL;TYPE=CELL:+49 151 1000001",     "TEL;TYPE=WORK:+49 30 1000002",    "TEL;TYPE=HOME:+49 30 1000003",
      "TEL;TYPE=CELL:+49 151 1000004",     "TEL;TYPE=FAX:+49 30 1000005",     "EMAIL;TYPE=HOME:one@example.org",
      "EMAIL;TYPE=WORK:two@example.org",   "EMAIL:three@example.org",         "NICKNAME:Maxi",
      "CATEGORIES:Family,Chess club"};
  std::string strCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:whole-card-1\r\nFN:Maxine Vollständig\r\n"
                        "N:Vollständig;Maxine;;;\r\n";
  for (const std::string& strProperty : vecProperties) strCard += strProperty + "\r\n";
  strCard += "END:VCARD\r\n";
  pSyncer->Write("whole-card-1.vcf", strCard);
  pSyncer->Sync();
  ASSERT_EQ(Count(account), "1") << pSyncer->LastOutput();

  // The client's copy is thrown away (folder and state), and the book fetched anew.
  auto pFresh = Discovered("whole-again", account);
  pFresh->Sync();
  const auto mapCards = pFresh->Cards();
  ASSERT_EQ(mapCards.size(), 1u) << pFresh->LastOutput();
  const std::string& strBack = mapCards.begin()->second;
  EXPECT_NE(strBack.find("UID:whole-card-1\r\n"), std::string::npos) << strBack;
  // Each value comes back once, whatever the letter case of its TYPE.
  for (const char* pszValue : {"+49 151 1000001", "+49 30 1000002", "+49 30 1000003", "+49 151 1000004",
                               "+49 30 1000005", "one@example.org", "two@example.org", "three@example.org",
                               "NICKNAME:Maxi", "Chess club"}) {
    const auto nFirst = strBack.find(pszValue);
    EXPECT_NE(nFirst, std::string::npos) << pszValue << " in\n" << strBack;
    EXPECT_EQ(strBack.find(pszValue, nFirst + 1), std::string::npos) << pszValue << " twice in\n" << strBack;
  }
}

TEST_F(CardDavVdirsyncer, TwoAccountsNeverSeeEachOthersCards) {
  const CTestAccount alice = MakeAccount(*m_pCommands, "ann");
  const CTestAccount bob = MakeAccount(*m_pCommands, "ben");
  InsertRecord(*m_pCommands, MakeRecord(alice, Guid(alice, 1), "Only Ann's"));
  InsertRecord(*m_pCommands, MakeRecord(bob, Guid(bob, 1), "Only Ben's"));
  auto pAlice = Discovered("ann", alice);
  auto pBob = Discovered("ben", bob);
  pAlice->Sync();
  pBob->Sync();
  pBob->Write("ben-new.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ben-new\r\nFN:Ben New\r\nN:New;Ben;;;\r\nEND:VCARD\r\n");
  pBob->Sync();
  pAlice->Sync();
  const auto mapAlice = pAlice->Cards();
  ASSERT_EQ(mapAlice.size(), 1u);
  EXPECT_NE(mapAlice.begin()->second.find("Only Ann's"), std::string::npos);
  EXPECT_EQ(pBob->Cards().size(), 2u);
  EXPECT_TRUE(pBob->FileWith("Only Ann's").empty());
  EXPECT_EQ(Count(alice), "1");
  EXPECT_EQ(Count(bob), "2");
}

}  // namespace
