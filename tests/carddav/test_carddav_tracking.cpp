// The change tracking over a gateway's life, on a data folder that outlives one run: the
// tombstones of deleted cards go after their days, and a device whose token is older then
// is told to sync from the start (403 valid-sync-token); a folder with the first layout of
// the tracking (a version row per record, triggers after each change) is moved over at start.
#include "CCardDavTestSupport.h"
#include "../platform/CTestTempDir.h"
#include "server/carddav/CCardDavSchema.h"
#include "server/db/CDbConnection.h"

#include <gtest/gtest.h>

#include <pwd.h>

namespace {

// A gateway on a data folder of the test's own, with the database's owner connection.
class CGatewayOnFolder {
public:
  explicit CGatewayOnFolder(const std::string& strDataDir) {
    CGatewayProcess::Options options;
    options.m_strDataDir = strDataDir;
    options.m_vecExtraArgs = {"--login-failures", "0"};
    m_pGateway = std::make_unique<CGatewayProcess>(options);
    m_admin.m_strSocket = strDataDir + "/run/mariadbd.sock";
    const passwd* pUser = ::getpwuid(::geteuid());
    m_admin.m_strUser = pUser ? pUser->pw_name : "root";
    m_admin.m_strDatabase = "corvinadex";
  }
  bool Start(std::string& strError) { return m_pGateway->Start(strError); }
  CGatewayProcess& Gateway() { return *m_pGateway; }
  // Runs statements as the database's owner; false (with the message) on the first failure.
  bool Sql(const std::vector<std::string>& vecStatements, std::string& strError) {
    CDbConnection connection(m_admin);
    CDbError error;
    CDbRows rows;
    if (!connection.Open(error)) return strError = error.m_strMessage, false;
    for (const std::string& strSql : vecStatements)
      if (!connection.Execute(strSql, rows, error)) return strError = error.m_strMessage + " in " + strSql, false;
    return true;
  }

private:
  std::unique_ptr<CGatewayProcess> m_pGateway;
  CDbSettings m_admin;
};

std::string Book(const CTestAccount& account) { return "/dav/books/" + account.m_strName + "/contacts/"; }

TEST(CardDavTracking, TombstonesGoAfterTheirDaysAndOlderTokensSyncFromTheStart) {
  CTestTempDir folder;
  std::string strToken0, strToken1, strError;
  CTestAccount account;
  {
    CGatewayOnFolder first(folder / "db");
    ASSERT_TRUE(first.Start(strError)) << strError;
    CGatewayTestClient commands(first.Gateway().Port());
    account = MakeAccount(commands, "prune");
    CDavTestClient dav(first.Gateway().Port(), account.m_strName, account.m_strPassword);
    for (const char* pszClsid : {"9a000000-0000-4000-8000-000000000001", "9a000000-0000-4000-8000-000000000002",
                                 "9a000000-0000-4000-8000-000000000003"})
      InsertRecord(commands, MakeRecord(account, pszClsid, "Kept"));
    ReadMultistatus(dav.SyncCollection(Book(account), "").m_strBody, &strToken0);
    DeleteRecord(commands, "9a000000-0000-4000-8000-000000000001");
    auto mapNext = ReadMultistatus(dav.SyncCollection(Book(account), strToken0).m_strBody, &strToken1);
    ASSERT_EQ(mapNext.size(), 1u);
    DeleteRecord(commands, "9a000000-0000-4000-8000-000000000002");
    // Both deletions are a hundred days old now.
    ASSERT_TRUE(first.Sql({"UPDATE quorvendal_dav_gone SET deleted_at = NOW() - INTERVAL 100 DAY"}, strError)) << strError;
    first.Gateway().Stop();
  }
  CGatewayOnFolder second(folder / "db");
  ASSERT_TRUE(second.Start(strError)) << strError;
  EXPECT_NE(second.Gateway().LogText().find("removed 2 tombstones of cards deleted more than 90 days ago"),
            std::string::npos)
      << second.Gateway().LogText();
  CDavTestClient dav(second.Gateway().Port(), account.m_strName, account.m_strPassword);
  for (const std::string& strOld : {strToken0, strToken1}) {
    const CDavAnswer answer = dav.SyncCollection(Book(account), strOld);
    EXPECT_EQ(answer.m_nStatus, 403) << strOld;
    EXPECT_NE(answer.m_strBody.find("valid-sync-token"), std::string::npos) << answer.m_strBody;
  }
  // From the start, the device gets the book as it is, and goes on from there.
  std::string strFresh;
  auto mapAll = ReadMultistatus(dav.SyncCollection(Book(account), "").m_strBody, &strFresh);
  EXPECT_EQ(mapAll.size(), 1u);
  CGatewayTestClient commands(second.Gateway().Port());
  DeleteRecord(commands, "9a000000-0000-4000-8000-000000000003");
  const CDavAnswer after = dav.SyncCollection(Book(account), strFresh);
  ASSERT_EQ(after.m_nStatus, 207) << after.m_strBody;
  EXPECT_EQ(ReadMultistatus(after.m_strBody)[Book(account) + "9a000000-0000-4000-8000-000000000003.vcf"].m_nStatus, 404);
}

// The first layout's statements, as its gateways made them.
const char* const kFirstLayout[] = {
    "CREATE TABLE IF NOT EXISTS quorvendal_dav_book ("
    " user_id int unsigned NOT NULL,"
    " ctag bigint unsigned NOT NULL DEFAULT 0,"
    " PRIMARY KEY (user_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci",

    "CREATE TABLE IF NOT EXISTS quorvendal_dav_card ("
    " user_id int unsigned NOT NULL,"
    " CLSID varchar(64) NOT NULL,"
    " version bigint unsigned NOT NULL,"
    " deleted tinyint NOT NULL DEFAULT 0,"
    " PRIMARY KEY (user_id, CLSID),"
    " KEY idx_dav_card_changes (user_id, version)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci",

    // Written by CardDAV requests only, so that the triggers keep no index of names.
    "CREATE TABLE IF NOT EXISTS quorvendal_dav_name ("
    " user_id int unsigned NOT NULL,"
    " CLSID varchar(64) NOT NULL,"
    " href varchar(255) NULL DEFAULT NULL,"
    " uid varchar(255) NULL DEFAULT NULL,"
    " PRIMARY KEY (user_id, CLSID),"
    " UNIQUE KEY uq_dav_name_href (user_id, href)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci",

    // One counter step and the card's new version. LAST_INSERT_ID(expr) carries the
    // counter's new value to the second statement without reading the row again; a
    // trigger's change of it is not seen by the statement that fired the trigger.
    "CREATE TRIGGER IF NOT EXISTS quorvendal_addressbook_dav_insert AFTER INSERT ON quorvendal_addressbook "
    "FOR EACH ROW BEGIN"
    " INSERT INTO quorvendal_dav_book (user_id, ctag) VALUES (NEW.user_id, LAST_INSERT_ID(1))"
    "  ON DUPLICATE KEY UPDATE ctag = LAST_INSERT_ID(ctag + 1);"
    " INSERT INTO quorvendal_dav_card (user_id, CLSID, version, deleted) VALUES (NEW.user_id, NEW.CLSID, LAST_INSERT_ID(), 0)"
    "  ON DUPLICATE KEY UPDATE version = LAST_INSERT_ID(), deleted = 0;"
    " END",

    // A record moved to another owner or key leaves a tombstone in its old book.
    "CREATE TRIGGER IF NOT EXISTS quorvendal_addressbook_dav_update AFTER UPDATE ON quorvendal_addressbook "
    "FOR EACH ROW BEGIN"
    " IF OLD.user_id <> NEW.user_id OR BINARY OLD.CLSID <> BINARY NEW.CLSID THEN"
    "  INSERT INTO quorvendal_dav_book (user_id, ctag) VALUES (OLD.user_id, LAST_INSERT_ID(1))"
    "   ON DUPLICATE KEY UPDATE ctag = LAST_INSERT_ID(ctag + 1);"
    "  INSERT INTO quorvendal_dav_card (user_id, CLSID, version, deleted) VALUES (OLD.user_id, OLD.CLSID, LAST_INSERT_ID(), 1)"
    "   ON DUPLICATE KEY UPDATE version = LAST_INSERT_ID(), deleted = 1;"
    " END IF;"
    " INSERT INTO quorvendal_dav_book (user_id, ctag) VALUES (NEW.user_id, LAST_INSERT_ID(1))"
    "  ON DUPLICATE KEY UPDATE ctag = LAST_INSERT_ID(ctag + 1);"
    " INSERT INTO quorvendal_dav_card (user_id, CLSID, version, deleted) VALUES (NEW.user_id, NEW.CLSID, LAST_INSERT_ID(), 0)"
    "  ON DUPLICATE KEY UPDATE version = LAST_INSERT_ID(), deleted = 0;"
    " END",

    "CREATE TRIGGER IF NOT EXISTS quorvendal_addressbook_dav_delete AFTER DELETE ON quorvendal_addressbook "
    "FOR EACH ROW BEGIN"
    " INSERT INTO quorvendal_dav_book (user_id, ctag) VALUES (OLD.user_id, LAST_INSERT_ID(1))"
    "  ON DUPLICATE KEY UPDATE ctag = LAST_INSERT_ID(ctag + 1);"
    " INSERT INTO quorvendal_dav_card (user_id, CLSID, version, deleted) VALUES (OLD.user_id, OLD.CLSID, LAST_INSERT_ID(), 1)"
    "  ON DUPLICATE KEY UPDATE version = LAST_INSERT_ID(), deleted = 1;"
    " END",

    // A record's More details are part of its card: a change of them is a change of the
    // record. (Details deleted with their record by the foreign key fire no trigger; the
    // record's own delete counts.)
    "CREATE TRIGGER IF NOT EXISTS quorvendal_details_dav_insert AFTER INSERT ON quorvendal_addressbook_details "
    "FOR EACH ROW BEGIN"
    " INSERT INTO quorvendal_dav_book (user_id, ctag) VALUES (NEW.user_id, LAST_INSERT_ID(1))"
    "  ON DUPLICATE KEY UPDATE ctag = LAST_INSERT_ID(ctag + 1);"
    " INSERT INTO quorvendal_dav_card (user_id, CLSID, version, deleted) VALUES (NEW.user_id, NEW.CLSID, LAST_INSERT_ID(), 0)"
    "  ON DUPLICATE KEY UPDATE version = LAST_INSERT_ID();"
    " END",

    "CREATE TRIGGER IF NOT EXISTS quorvendal_details_dav_update AFTER UPDATE ON quorvendal_addressbook_details "
    "FOR EACH ROW BEGIN"
    " INSERT INTO quorvendal_dav_book (user_id, ctag) VALUES (NEW.user_id, LAST_INSERT_ID(1))"
    "  ON DUPLICATE KEY UPDATE ctag = LAST_INSERT_ID(ctag + 1);"
    " INSERT INTO quorvendal_dav_card (user_id, CLSID, version, deleted) VALUES (NEW.user_id, NEW.CLSID, LAST_INSERT_ID(), 0)"
    "  ON DUPLICATE KEY UPDATE version = LAST_INSERT_ID();"
    " END",

    "CREATE TRIGGER IF NOT EXISTS quorvendal_details_dav_delete AFTER DELETE ON quorvendal_addressbook_details "
    "FOR EACH ROW BEGIN"
    " INSERT INTO quorvendal_dav_book (user_id, ctag) VALUES (OLD.user_id, LAST_INSERT_ID(1))"
    "  ON DUPLICATE KEY UPDATE ctag = LAST_INSERT_ID(ctag + 1);"
    " INSERT INTO quorvendal_dav_card (user_id, CLSID, version, deleted) VALUES (OLD.user_id, OLD.CLSID, LAST_INSERT_ID(), 0)"
    "  ON DUPLICATE KEY UPDATE version = LAST_INSERT_ID();"
    " END",
};

TEST(CardDavTracking, AFolderOfTheFirstLayoutIsMovedOverAtStart) {
  CTestTempDir folder;
  std::string strError;
  CTestAccount account;
  const std::string strKept = "9b000000-0000-4000-8000-000000000001";
  const std::string strEdited = "9b000000-0000-4000-8000-000000000002";
  const std::string strGone = "9b000000-0000-4000-8000-000000000003";
  {
    CGatewayOnFolder first(folder / "db");
    ASSERT_TRUE(first.Start(strError)) << strError;
    // Back to the first layout: its tables and triggers, none of the versions in the rows.
    std::vector<std::string> vecBack;
    for (const std::string& strTrigger : CCardDavSchema::TriggerNames()) vecBack.push_back("DROP TRIGGER " + strTrigger);
    vecBack.push_back("DROP TABLE quorvendal_dav_counter, quorvendal_dav_gone, quorvendal_dav_pruned");
    vecBack.push_back("ALTER TABLE quorvendal_addressbook DROP COLUMN dav_node, DROP COLUMN dav_version");
    for (const char* pszStatement : kFirstLayout) vecBack.push_back(pszStatement);
    ASSERT_TRUE(first.Sql(vecBack, strError)) << strError;
    CGatewayTestClient commands(first.Gateway().Port());
    account = MakeAccount(commands, "moved");
    for (const std::string& strClsid : {strKept, strEdited, strGone})
      InsertRecord(commands, MakeRecord(account, strClsid, "Before"));
    DeleteRecord(commands, strGone);
    first.Gateway().Stop();
  }
  CGatewayOnFolder second(folder / "db");
  ASSERT_TRUE(second.Start(strError)) << strError;
  EXPECT_NE(second.Gateway().LogText().find("moved the change tracking of the address books to versions in the "
                                            "records' own rows (2 records given versions"),
            std::string::npos)
      << second.Gateway().LogText();
  CGatewayTestClient commands(second.Gateway().Port());
  EXPECT_EQ(QueryRow(commands, "SELECT COUNT(*) AS n FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"
                               " AND TABLE_NAME IN ('quorvendal_dav_card', 'quorvendal_dav_book')")["n"],
            "0");
  CDavTestClient dav(second.Gateway().Port(), account.m_strName, account.m_strPassword);
  EXPECT_EQ(dav.SyncCollection(Book(account), "urn:x-corvinadex:sync:4").m_nStatus, 403)
      << "a token of the first layout: the device syncs from the start";
  std::string strToken;
  auto mapAll = ReadMultistatus(dav.SyncCollection(Book(account), "").m_strBody, &strToken);
  ASSERT_EQ(mapAll.size(), 2u);
  EXPECT_NE(mapAll[Book(account) + strKept + ".vcf"].m_mapProps["getetag"],
            mapAll[Book(account) + strEdited + ".vcf"].m_mapProps["getetag"]);
  AddressRecord edited = MakeRecord(account, strEdited, "After");
  UpdateRecord(commands, edited);
  auto mapNext = ReadMultistatus(dav.SyncCollection(Book(account), strToken).m_strBody);
  ASSERT_EQ(mapNext.size(), 1u);
  EXPECT_EQ(mapNext.begin()->first, Book(account) + strEdited + ".vcf");
  // Started again, it finds the layout in place and leaves the versions as they are.
  second.Gateway().Stop();
  CGatewayOnFolder third(folder / "db");
  ASSERT_TRUE(third.Start(strError)) << strError;
  EXPECT_EQ(third.Gateway().LogText().find("records given"), std::string::npos) << third.Gateway().LogText();
  CDavTestClient davThird(third.Gateway().Port(), account.m_strName, account.m_strPassword);
  EXPECT_EQ(ReadMultistatus(davThird.SyncCollection(Book(account), strToken).m_strBody).size(), 1u);
}

}  // namespace
