// Data folders of the earlier version (an embedded database, the address book clustered by
// CLSID) are moved over on start: every record intact, the layout by owner, CLSID still
// unique; a power cut at any moment of the move leaves one whole layout, and the next start
// finishes the move. On an operator's server the schema is left alone.
#include "CFixtureRecords.h"
#include "CGatewayProcess.h"
#include "CGatewayTestClient.h"
#include "CKillableGateway.h"
#include "CMariaDbServer.h"
#include "../platform/CTestTempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Makes a data folder of the earlier version with nRecords fixture records; returns the
// checksum line ("checksum N T"), empty on failure.
std::string MakeEarlierFolder(const std::string& strDataDir, int nRecords) {
  const std::string strCommand = std::string(CVX_BINARY_DIR) + "/bin/cvx_make_embedded_folder " + strDataDir + " " +
                                 std::to_string(nRecords) + " 2>&1";
  std::string strOutput;
  if (FILE* pPipe = ::popen(strCommand.c_str(), "r")) {
    char szBuffer[512];
    while (std::fgets(szBuffer, sizeof szBuffer, pPipe)) strOutput += szBuffer;
    if (::pclose(pPipe) != 0) return std::string();
  }
  const auto nPos = strOutput.find("checksum ");
  return nPos == std::string::npos ? std::string() : strOutput.substr(nPos, strOutput.find('\n', nPos) - nPos);
}

std::string Checksum(CGatewayTestClient& client) {
  const auto rows = CGatewayTestClient::Autocode(client.Command("QUERY", FixtureChecksum()));
  if (!rows.is_array() || rows.size() != 1) return "no answer";
  return "checksum " + rows[0]["n"].get<std::string>() + " " + rows[0]["total"].get<std::string>();
}

// The columns of quorvendal_addressbook's primary key and the names of its other indexes.
std::pair<std::string, std::string> Layout(CGatewayTestClient& client) {
  const auto rows = CGatewayTestClient::Autocode(client.Command(
      "QUERY", "SELECT GROUP_CONCAT(IF(INDEX_NAME = 'PRIMARY', COLUMN_NAME, NULL) ORDER BY SEQ_IN_INDEX) AS pk, "
               "GROUP_CONCAT(DISTINCT IF(INDEX_NAME = 'PRIMARY', NULL, INDEX_NAME) ORDER BY INDEX_NAME) AS other "
               "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
               "TABLE_NAME = 'quorvendal_addressbook'"));
  if (!rows.is_array() || rows.size() != 1) return {"no answer", ""};
  return {rows[0]["pk"].get<std::string>(), rows[0]["other"].is_null() ? "" : rows[0]["other"].get<std::string>()};
}

// A further value of a new record is stored and is deleted with its record.
void ExpectDetailsGoWithTheirRecord(CGatewayTestClient& client) {
  const std::string strClsid = "details-probe";
  ASSERT_EQ(200, client.Command("INSERT", "INSERT INTO quorvendal_addressbook (CLSID, user_id, firstName) "
                                          "VALUES ('" + strClsid + "', 5, 'Ann')").m_nStatus);
  EXPECT_EQ(200, client.Command("INSERT", "INSERT INTO quorvendal_addressbook_details (CLSID, user_id, detail_no, "
                                          "prop_name, prop_value) VALUES ('" + strClsid +
                                          "', 5, 1, 'NICKNAME', 'Majsan')").m_nStatus);
  EXPECT_EQ(200, client.Command("DELETE", "DELETE FROM quorvendal_addressbook WHERE CLSID = '" + strClsid + "'")
                     .m_nStatus);
  EXPECT_EQ(0, CGatewayTestClient::Autocode(client.Command(
                   "COUNT", "SELECT COUNT(*) AS total FROM quorvendal_addressbook_details WHERE CLSID = '" +
                                strClsid + "'"))["total"]);
}

const char* const kLayoutIndexes = "idx_addressbook_user_city,idx_addressbook_user_company,"
                                   "idx_addressbook_user_firstName,idx_addressbook_user_lastName,"
                                   "idx_addressbook_user_search,uq_addressbook_clsid";

TEST(GatewayMove, EmbeddedFolderOfTheEarlierVersionMovesOverWithEveryRecord) {
  CTestTempDir dir;
  const std::string strDataDir = dir.Path() + "/db";
  constexpr int kRecords = 2500;
  const std::string strChecksum = MakeEarlierFolder(strDataDir, kRecords);
  ASSERT_FALSE(strChecksum.empty());

  CGatewayProcess::Options options;
  options.m_strDataDir = strDataDir;
  {
    CGatewayProcess gateway(options);
    std::string strError;
    ASSERT_TRUE(gateway.Start(strError)) << strError;
    CGatewayTestClient client(gateway.Port());

    // Every record, column by column.
    const auto rows = CGatewayTestClient::Autocode(client.Command("QUERY", FixtureSelect()));
    ASSERT_TRUE(rows.is_array());
    ASSERT_EQ(static_cast<size_t>(kRecords), rows.size());
    for (int i = 0; i < kRecords; ++i) {
      const CFixtureRecord record = FixtureRecord(i);
      const auto& row = rows[static_cast<size_t>(i)];
      SCOPED_TRACE(record.m_strClsid);
      EXPECT_EQ(record.m_strClsid, row["CLSID"]);
      EXPECT_EQ(std::to_string(record.m_nOwner), row["user_id"]);
      EXPECT_EQ(record.m_strFirst, row["firstName"]);
      EXPECT_EQ(record.m_strLast, row["lastName"]);
      EXPECT_EQ(record.m_strCity, row["city"]);
      EXPECT_EQ(record.m_strNotes, row["Notes"]);
      if (record.m_strBirthday) EXPECT_EQ(*record.m_strBirthday, row["birthday"]);
      else EXPECT_TRUE(row["birthday"].is_null());
      EXPECT_EQ(record.m_strImageHex, row["image"]);
      if (::testing::Test::HasFailure()) break;
    }
    // The other tables came along: the accounts and a table of a CSV import.
    EXPECT_EQ("alice", CGatewayTestClient::Autocode(client.Command("QUERY", "SELECT username FROM quorvendal_users"))[0]["username"]);
    EXPECT_EQ(2, CGatewayTestClient::Autocode(client.Command("COUNT", "SELECT COUNT(*) AS total FROM `people csv`"))["total"]);

    // The layout by owner, and CLSID unique across owners.
    EXPECT_EQ(std::make_pair(std::string("user_id,CLSID"), std::string(kLayoutIndexes)), Layout(client));
    auto duplicate = client.Command("INSERT", "INSERT INTO quorvendal_addressbook (CLSID, user_id, firstName) "
                                              "VALUES ('clsid-0000001', 99, 'Other owner')");
    EXPECT_EQ(400, duplicate.m_nStatus);
    EXPECT_NE(std::string::npos, CGatewayTestClient::ContainerReason(duplicate.m_strBody).find("Duplicate entry"));

    const std::string strLog = gateway.LogText();
    EXPECT_NE(std::string::npos, strLog.find("moving the embedded database of the earlier version")) << strLog;
    EXPECT_NE(std::string::npos, strLog.find("moving quorvendal_addressbook (2500 records) to the layout by owner")) << strLog;
    // The folder's database gained the table of the records' further values.
    EXPECT_NE(std::string::npos,
              strLog.find("added the table quorvendal_addressbook_details (the records' More details) to corvinadex"))
        << strLog;
    ExpectDetailsGoWithTheirRecord(client);
  }
  EXPECT_FALSE(fs::exists(strDataDir + "/mariadb"));
  EXPECT_TRUE(fs::exists(strDataDir + "/mariadb.embedded/ibdata1"));

  // The moved folder stands on its own: without the old one, all is there, and nothing moves again.
  fs::remove_all(strDataDir + "/mariadb.embedded");
  CGatewayProcess again(options);
  std::string strError;
  ASSERT_TRUE(again.Start(strError)) << strError;
  CGatewayTestClient client(again.Port());
  EXPECT_EQ(strChecksum, Checksum(client));
  EXPECT_EQ(std::string::npos, again.LogText().find("moving"));
}

TEST(GatewayMove, PowerCutDuringTheMoveLeavesEitherLayoutWhole) {
  CTestTempDir dir;
  const std::string strTemplate = dir.Path() + "/template";
  const std::string strChecksum = MakeEarlierFolder(strTemplate, 100000);
  ASSERT_FALSE(strChecksum.empty());
  // On this machine, unloaded: the folder move takes about 0.5 s, the server start 0.1 s and
  // the schema move 1.1 s; the delays fall into each of them and after.
  const int aDelaysMs[] = {40, 150, 300, 450, 600, 750, 950, 1200, 1500, 2100};
  int nRound = 0;
  int nFolderMoves = 0;
  int nSchemaMoves = 0;
  for (int nDelayMs : aDelaysMs) {
    SCOPED_TRACE("power cut after " + std::to_string(nDelayMs) + " ms");
    const std::string strDataDir = dir.Path() + "/db" + std::to_string(nRound++);
    std::error_code ec;
    fs::copy(strTemplate, strDataDir, fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    const std::string strLog = dir.Path() + "/gateway" + std::to_string(nRound) + ".log";
    std::string strError;
    {
      CKillableGateway gateway;
      ASSERT_TRUE(gateway.Spawn(strDataDir, strLog, {"--log-level", "info"}, strError)) << strError;
      std::this_thread::sleep_for(std::chrono::milliseconds(nDelayMs));
      gateway.PowerCut();
    }
    // Right after the cut: the old folder whole, or the new one complete (never a half one).
    EXPECT_TRUE(fs::exists(strDataDir + "/mariadb/ibdata1") || fs::exists(strDataDir + "/database/ibdata1"));

    const std::string strRestartLog = dir.Path() + "/restart" + std::to_string(nRound) + ".log";
    CKillableGateway restart;
    ASSERT_TRUE(restart.Spawn(strDataDir, strRestartLog, {"--log-level", "info"}, strError)) << strError;
    ASSERT_TRUE(restart.WaitListening(180, strError)) << strError << "\nlog of the cut run:\n"
                                                      << CMariaDbServer::ReadFile(strLog);
    const std::string strRestart = restart.Log();
    if (strRestart.find("moving the embedded database") != std::string::npos) ++nFolderMoves;
    if (strRestart.find("moving quorvendal_addressbook") != std::string::npos) {
      ++nSchemaMoves;
      // The earlier layout was whole: every record was still in it.
      EXPECT_NE(std::string::npos, strRestart.find("moving quorvendal_addressbook (100000 records)")) << strRestart;
    }
    {
      CGatewayTestClient client(restart.Port());
      EXPECT_EQ(strChecksum, Checksum(client));
      EXPECT_EQ(std::make_pair(std::string("user_id,CLSID"), std::string(kLayoutIndexes)), Layout(client));
      EXPECT_EQ(1, CGatewayTestClient::Autocode(client.Command(
                       "COUNT", "SELECT COUNT(*) AS total FROM quorvendal_addressbook WHERE CLSID = 'clsid-0012345'"))["total"]);
      EXPECT_EQ(2, CGatewayTestClient::Autocode(client.Command("COUNT", "SELECT COUNT(*) AS total FROM `people csv`"))["total"]);
    }  // its keep-alive connection closed, so the stop below need not wait for it
    const int nStatus = restart.Stop();
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << restart.Log();
    fs::remove_all(strDataDir, ec);
    if (::testing::Test::HasFatalFailure()) return;
  }
  std::printf("power cuts: %d left the folder move and %d the schema move to the next start\n", nFolderMoves,
              nSchemaMoves);
}

TEST(GatewayMove, ServerModeLeavesAnEarlierLayoutAlone) {
  CMariaDbServer mariadb;
  std::string strError;
  ASSERT_TRUE(mariadb.Start("corvinadex", strError)) << strError;
  ASSERT_EQ(0, mariadb.Sql(std::string("USE corvinadex; ") + kEarlierAddressBook));
  const std::string strPasswordFile = mariadb.Dir() + "/gateway-password";
  std::ofstream(strPasswordFile) << mariadb.Password() << "\n";
  CGatewayProcess::Options options;
  options.m_vecExtraArgs = {"--db-socket", mariadb.Socket(), "--db-user", mariadb.User(), "--db-password-file",
                            strPasswordFile};
  CGatewayProcess gateway(options);
  ASSERT_TRUE(gateway.Start(strError)) << strError;
  CGatewayTestClient client(gateway.Port());
  EXPECT_EQ(std::make_pair(std::string("CLSID"), std::string("idx_addressbook_user_id")), Layout(client));
  EXPECT_NE(std::string::npos, gateway.LogText().find("has the earlier layout")) << gateway.LogText();
  // The further values' table refers to the earlier layout's key as well.
  ExpectDetailsGoWithTheirRecord(client);
}

}  // namespace
