// The sync states over a gateway's life, on a data folder that outlives one run: a book
// keeps its newest few states, those past their days go at start (the newest stays), and a
// device whose token's state is gone is told to sync from the start (403 valid-sync-token);
// folders of the two earlier layouts of the change tracking (versions kept by triggers, in a
// table of their own or in the records' rows, with counters and tombstones) are moved over
// at start, with a log line.
#include "CCardDavTestSupport.h"
#include "../platform/CTestTempDir.h"
#include "server/db/CDbConnection.h"

#include <gtest/gtest.h>

#include <pwd.h>

namespace {

// A gateway on a data folder of the test's own, with the database's owner connection.
class CGatewayOnFolder {
public:
  // Prepares the gateway without starting it: the test's own arguments go in after the common
  // ones, and the owner's connection is aimed at the database socket below the same data folder.
  // For a folder /tmp/x/db that is /tmp/x/db/run/mariadbd.sock, so the paths must be kept in step.
  CGatewayOnFolder(const std::string& strDataDir, std::vector<std::string> vecArgs = {}) {
    CGatewayProcess::Options options;
    options.m_strDataDir = strDataDir;
    options.m_vecExtraArgs = {"--login-failures", "0"};
    options.m_vecExtraArgs.insert(options.m_vecExtraArgs.end(), vecArgs.begin(), vecArgs.end());
    m_pGateway = std::make_unique<CGatewayProcess>(options);
    m_admin.m_strSocket = strDataDir + "/run/mariadbd.sock";
    const passwd* pUser = ::getpwuid(::geteuid());
    // The owner's login is the name of the system user the test runs as, with no password set
    // here. getpwuid gives null for a user id without a passwd entry, as can happen in a
    // container; root is the fallback then.
    m_admin.m_strUser = pUser ? pUser->pw_name : "root";
    m_admin.m_strDatabase = "corvinadex";
  }
  bool Start(std::string& strError) { return m_pGateway->Start(strError); }
  CGatewayProcess& Gateway() { return *m_pGateway; }
  // Runs statements as the database's owner; false (with the message) on the first failure.
  bool Sql(const std::vector<std::string>& vecStatements, std::string& strError) {
    // The connection lives for one call. Statements given together share a session, while session
    // values such as LAST_INSERT_ID() do not carry over to the next call. What ran before a
    // failing statement is not undone here.
    CDbConnection connection(m_admin);
    CDbError error;
    CDbRows rows;
    // The comma operator stores the message first and then makes false the result.
    if (!connection.Open(error)) return strError = error.m_strMessage, false;
    for (const std::string& strSql : vecStatements)
      if (!connection.Execute(strSql, rows, error)) return strError = error.m_strMessage + " in " + strSql, false;
    return true;
  }

private:
  std::unique_ptr<CGatewayProcess> m_pGateway;
  CDbSettings m_admin;
};

// The trailing slash matters: the tests append a card's file name directly, and the whole path is
// the key they look up in a multistatus answer.
std::string Book(const CTestAccount& account) { return "/dav/books/" + account.m_strName + "/contacts/"; }

// A sync from the token; the token after it in strNext.
CDavAnswer Sync(CDavTestClient& dav, const CTestAccount& account, const std::string& strToken, std::string& strNext) {
  // An empty token asks for the whole book. The answer is returned along with the next token so
  // that callers can check a refusal's status and body as well.
  const CDavAnswer answer = dav.SyncCollection(Book(account), strToken);
  ReadMultistatus(answer.m_strBody, &strNext);
  return answer;
}

// Five changes give five tokens under a limit of three, which tests the cut by number. Then the
// remaining states are aged and the gateway restarted on the same folder, which tests the cut by
// days. The tokens outlive the first gateway in vecTokens, since the second must judge the same
// ones.
TEST(CardDavTracking, ABookKeepsItsNewestStatesAndThoseBeyondGoWithTheirTokens) {
  CTestTempDir folder;
  std::string strError;
  CTestAccount account;
  std::vector<std::string> vecTokens;  // after each change, oldest first
  // One digit short of a full id: the loop's index, 0 to 4, completes it. More than ten records
  // would make the ids too long.
  const std::string strStem = "9a000000-0000-4000-8000-00000000000";
  {
    // The inner block ends this gateway's life before the second opens the folder. The limit of
    // three is given to this run alone, so the second run's cut rests on age.
    CGatewayOnFolder first(folder / "db", {"--sync-tokens", "3"});
    ASSERT_TRUE(first.Start(strError)) << strError;
    CGatewayTestClient commands(first.Gateway().Port());
    account = MakeAccount(commands, "states");
    CDavTestClient dav(first.Gateway().Port(), account.m_strName, account.m_strPassword);
    std::string strToken;
    // Syncing after each insert is what makes each change a state of its own. Token i thus stands
    // for a book holding records 0 to i; five inserts with a single sync would leave just one
    // token to test.
    for (int i = 0; i < 5; ++i) {
      InsertRecord(commands, MakeRecord(account, strStem + std::to_string(i), "Kept"));
      std::string strNext;
      ASSERT_EQ(Sync(dav, account, strToken, strNext).m_nStatus, 207);
      vecTokens.push_back(strToken = strNext);
    }
    // Only the newest three states are kept: the two older tokens start from nothing.
    for (std::size_t i = 0; i < vecTokens.size(); ++i) {
      std::string strNext;
      const CDavAnswer answer = Sync(dav, account, vecTokens[i], strNext);
      // With five tokens and three states kept, tokens 0 and 1 are refused and 2 to 4 accepted. An
      // accepted token i yields 4 - i cards: token 2 gives records 3 and 4, token 3 gives record
      // 4, token 4 gives none. Nothing changes between these syncs, and the test counts on them
      // not pushing out a kept state.
      EXPECT_EQ(answer.m_nStatus, i < 2 ? 403 : 207) << "token " << i;
      if (i < 2) EXPECT_NE(answer.m_strBody.find("valid-sync-token"), std::string::npos) << answer.m_strBody;
      else EXPECT_EQ(ReadMultistatus(answer.m_strBody).size(), 4 - i) << "the records added after token " << i;
    }
    // All states a hundred days old now: the gateway's next start lets go of all but the newest.
    ASSERT_TRUE(first.Sql({"UPDATE quorvendal_dav_state SET made = made - INTERVAL 100 DAY"}, strError)) << strError;
    // Stopped after the ageing, so that the next start finds the old dates in the folder.
    first.Gateway().Stop();
  }
  CGatewayOnFolder second(folder / "db");
  ASSERT_TRUE(second.Start(strError)) << strError;
  // Three states were left, each a hundred days old and so past the ninety; sparing the newest
  // makes it two.
  EXPECT_NE(second.Gateway().LogText().find("let go of 2 sync states told more than 90 days ago"), std::string::npos)
      << second.Gateway().LogText();
  CDavTestClient dav(second.Gateway().Port(), account.m_strName, account.m_strPassword);
  std::string strNext;
  // Token 3 was accepted before the restart, so its refusal now comes from its age and not from
  // the limit of three.
  EXPECT_EQ(Sync(dav, account, vecTokens[3], strNext).m_nStatus, 403);
  // The newest holds however old it is: a book nobody changed for long still syncs by it.
  CGatewayTestClient commands(second.Gateway().Port());
  // A change made after the restart shows that the surviving state still serves as a base for
  // comparison, beyond merely being accepted.
  DeleteRecord(commands, strStem + "0");
  const CDavAnswer after = Sync(dav, account, vecTokens[4], strNext);
  ASSERT_EQ(after.m_nStatus, 207) << after.m_strBody;
  auto mapAfter = ReadMultistatus(after.m_strBody);
  // The deleted record alone is reported; the four unchanged ones must not be sent again.
  ASSERT_EQ(mapAfter.size(), 1u);
  EXPECT_EQ(mapAfter[Book(account) + strStem + "0.vcf"].m_nStatus, 404);
}

// The first layout's statements, as its gateways made them.
const char* const kFirstLayout[] = {
    "CREATE TABLE IF NOT EXISTS quorvendal_dav_book (user_id int unsigned NOT NULL, ctag bigint unsigned NOT NULL"
    " DEFAULT 0, PRIMARY KEY (user_id)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci",
    "CREATE TABLE IF NOT EXISTS quorvendal_dav_card (user_id int unsigned NOT NULL, CLSID varchar(64) NOT NULL,"
    " version bigint unsigned NOT NULL, deleted tinyint NOT NULL DEFAULT 0, PRIMARY KEY (user_id, CLSID),"
    " KEY idx_dav_card_changes (user_id, version)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci",
    "CREATE TRIGGER quorvendal_addressbook_dav_insert AFTER INSERT ON quorvendal_addressbook FOR EACH ROW BEGIN"
    " INSERT INTO quorvendal_dav_book (user_id, ctag) VALUES (NEW.user_id, LAST_INSERT_ID(1))"
    "  ON DUPLICATE KEY UPDATE ctag = LAST_INSERT_ID(ctag + 1);"
    " INSERT INTO quorvendal_dav_card (user_id, CLSID, version, deleted) VALUES (NEW.user_id, NEW.CLSID, LAST_INSERT_ID(), 0)"
    "  ON DUPLICATE KEY UPDATE version = LAST_INSERT_ID(), deleted = 0; END",
    "CREATE TRIGGER quorvendal_addressbook_dav_update AFTER UPDATE ON quorvendal_addressbook FOR EACH ROW BEGIN"
    " INSERT INTO quorvendal_dav_book (user_id, ctag) VALUES (NEW.user_id, LAST_INSERT_ID(1))"
    "  ON DUPLICATE KEY UPDATE ctag = LAST_INSERT_ID(ctag + 1);"
    " INSERT INTO quorvendal_dav_card (user_id, CLSID, version, deleted) VALUES (NEW.user_id, NEW.CLSID, LAST_INSERT_ID(), 0)"
    "  ON DUPLICATE KEY UPDATE version = LAST_INSERT_ID(), deleted = 0; END",
    "CREATE TRIGGER quorvendal_addressbook_dav_delete AFTER DELETE ON quorvendal_addressbook FOR EACH ROW BEGIN"
    " INSERT INTO quorvendal_dav_book (user_id, ctag) VALUES (OLD.user_id, LAST_INSERT_ID(1))"
    "  ON DUPLICATE KEY UPDATE ctag = LAST_INSERT_ID(ctag + 1);"
    " INSERT INTO quorvendal_dav_card (user_id, CLSID, version, deleted) VALUES (OLD.user_id, OLD.CLSID, LAST_INSERT_ID(), 1)"
    "  ON DUPLICATE KEY UPDATE version = LAST_INSERT_ID(), deleted = 1; END",
    "CREATE TRIGGER quorvendal_details_dav_insert AFTER INSERT ON quorvendal_addressbook_details FOR EACH ROW BEGIN"
    " INSERT INTO quorvendal_dav_book (user_id, ctag) VALUES (NEW.user_id, LAST_INSERT_ID(1))"
    "  ON DUPLICATE KEY UPDATE ctag = LAST_INSERT_ID(ctag + 1);"
    " INSERT INTO quorvendal_dav_card (user_id, CLSID, version, deleted) VALUES (NEW.user_id, NEW.CLSID, LAST_INSERT_ID(), 0)"
    "  ON DUPLICATE KEY UPDATE version = LAST_INSERT_ID(); END",
};

// The second layout's: versions in the records' own rows, set before each write from a
// counter per owner and node, tombstones for deletes, a touch of the record for its values.
std::string Step(const char* pszOwner) {
  // Builds the counter step that opens a trigger body, for NEW.user_id or OLD.user_id.
  // LAST_INSERT_ID(value) also keeps the value for the session, so the statements after it can
  // read the new number: an owner's first write inserts 1, the next finds the row and makes it 2.
  return std::string(" INSERT INTO quorvendal_dav_counter (user_id, node, ctag) VALUES (") + pszOwner +
         ", 0, LAST_INSERT_ID(1)) ON DUPLICATE KEY UPDATE ctag = LAST_INSERT_ID(ctag + 1);";
}
// Must follow Step in the same trigger, as it takes its version from LAST_INSERT_ID(), and fits a
// delete trigger alone because it reads OLD. The insert trigger leaves tombstones in place, so a
// record deleted, added again and deleted once more meets its old row, which then gets the new
// version and time.
const char kTombstone[] =
    " INSERT INTO quorvendal_dav_gone (user_id, CLSID, node, version, deleted_at) VALUES (OLD.user_id, OLD.CLSID, 0,"
    " LAST_INSERT_ID(), NOW()) ON DUPLICATE KEY UPDATE version = VALUES(version), deleted_at = VALUES(deleted_at);";
// The 0 is never what is stored: the update fires the record's BEFORE UPDATE trigger, which puts
// the next counter value in its place. With the counter at 4, adding a detail row leaves its
// record at version 5. If the record is already gone, no row matches and nothing happens.
std::string Touch(const char* pszRow) {
  const std::string strRow = pszRow;
  return " UPDATE quorvendal_addressbook SET dav_version = 0 WHERE user_id = " + strRow + ".user_id AND CLSID = " +
         strRow + ".CLSID";
}
// The order counts: columns and tables come before the triggers that use them. The stamping
// triggers run BEFORE the write because they set NEW's columns. INVISIBLE keeps the added columns
// out of SELECT * and of inserts that name no columns.
const std::vector<std::string> kSecondLayout = {
    "ALTER TABLE quorvendal_addressbook ADD COLUMN dav_node int unsigned NOT NULL DEFAULT 0 INVISIBLE,"
    " ADD COLUMN dav_version bigint unsigned NOT NULL DEFAULT 0 INVISIBLE",
    "CREATE TABLE quorvendal_dav_counter (user_id int unsigned NOT NULL, node int unsigned NOT NULL,"
    " ctag bigint unsigned NOT NULL DEFAULT 0, PRIMARY KEY (user_id, node)) ENGINE=InnoDB",
    "CREATE TABLE quorvendal_dav_gone (user_id int unsigned NOT NULL, CLSID varchar(64) NOT NULL,"
    " node int unsigned NOT NULL, version bigint unsigned NOT NULL, deleted_at datetime NOT NULL,"
    " PRIMARY KEY (user_id, CLSID)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci",
    "CREATE TABLE quorvendal_dav_pruned (user_id int unsigned NOT NULL, node int unsigned NOT NULL,"
    " version bigint unsigned NOT NULL, PRIMARY KEY (user_id, node)) ENGINE=InnoDB",
    "CREATE TRIGGER quorvendal_addressbook_dav_stamp_insert BEFORE INSERT ON quorvendal_addressbook FOR EACH ROW BEGIN" +
        Step("NEW.user_id") + " SET NEW.dav_node = 0, NEW.dav_version = LAST_INSERT_ID(); END",
    "CREATE TRIGGER quorvendal_addressbook_dav_stamp_update BEFORE UPDATE ON quorvendal_addressbook FOR EACH ROW BEGIN" +
        Step("NEW.user_id") + " SET NEW.dav_node = 0, NEW.dav_version = LAST_INSERT_ID(); END",
    "CREATE TRIGGER quorvendal_addressbook_dav_gone AFTER DELETE ON quorvendal_addressbook FOR EACH ROW BEGIN" +
        Step("OLD.user_id") + kTombstone + " END",
    "CREATE TRIGGER quorvendal_details_dav_touch_insert AFTER INSERT ON quorvendal_addressbook_details FOR EACH ROW" +
        Touch("NEW"),
    "CREATE TRIGGER quorvendal_details_dav_touch_delete AFTER DELETE ON quorvendal_addressbook_details FOR EACH ROW" +
        Touch("OLD"),
};

// Each round plays three gateway lives on one folder: the first is put back to an earlier layout
// and filled, the second must move it over, and the third must find nothing left to move.
TEST(CardDavTracking, FoldersOfTheEarlierLayoutsAreMovedOverAtStart) {
  struct Row {
    const char* m_pszLabel;
    // Held as strings because the second layout is pieced together at run time; the first one's
    // plain array is copied into the same form.
    std::vector<std::string> m_vecLayout;
    // Written out by hand, since no gateway of an earlier layout runs here to hand one out.
    const char* m_pszToken;  // one its gateways gave out
  } const rows[] = {
      {"versions in a table of their own", std::vector<std::string>(std::begin(kFirstLayout), std::end(kFirstLayout)),
       "urn:x-corvinadex:sync:4"},
      {"versions in the records' rows", kSecondLayout, "urn:x-corvinadex:sync:0.4"},
  };
  // A fresh folder per round keeps one layout's tables from reaching the other's. A failed ASSERT
  // leaves the whole test, so the second layout is then not tried.
  for (const Row& row : rows) {
    CTestTempDir folder;
    std::string strError;
    CTestAccount account;
    const std::string strKept = "9b000000-0000-4000-8000-000000000001";
    const std::string strEdited = "9b000000-0000-4000-8000-000000000002";
    const std::string strGone = "9b000000-0000-4000-8000-000000000003";
    {
      // This start creates the ordinary tables, which the earlier layouts build upon.
      CGatewayOnFolder first(folder / "db");
      ASSERT_TRUE(first.Start(strError)) << strError;
      // Back to the earlier layout: its tables and triggers, none of the markers.
      std::vector<std::string> vecBack = {"DROP TABLE quorvendal_dav_state",
                                          "ALTER TABLE quorvendal_addressbook DROP COLUMN dav_changed",
                                          "ALTER TABLE quorvendal_addressbook_details DROP COLUMN dav_changed"};
      // The current markers are dropped first, then the earlier layout is added, in one list that
      // stops at the first failure.
      vecBack.insert(vecBack.end(), row.m_vecLayout.begin(), row.m_vecLayout.end());
      ASSERT_TRUE(first.Sql(vecBack, strError)) << row.m_pszLabel << ": " << strError;
      // The records are written after the switch, so the earlier layout's triggers are what number
      // them.
      CGatewayTestClient commands(first.Gateway().Port());
      account = MakeAccount(commands, "moved");
      for (const std::string& strClsid : {strKept, strEdited, strGone})
        InsertRecord(commands, MakeRecord(account, strClsid, "Before"));
      // Leaves a trace of the delete in the earlier form: a row marked deleted in the first
      // layout, a tombstone in the second. The move must not bring this record back.
      DeleteRecord(commands, strGone);
      first.Gateway().Stop();
    }
    CGatewayOnFolder second(folder / "db");
    ASSERT_TRUE(second.Start(strError)) << strError;
    // Three records were added and one deleted, hence two. The match ends after "2 records",
    // leaving the rest of the log line free.
    EXPECT_NE(second.Gateway().LogText().find("moved the change tracking of the address books to change markers "
                                              "the database keeps in the records' rows, without triggers (2 records"),
              std::string::npos)
        << row.m_pszLabel << second.Gateway().LogText();
    CGatewayTestClient commands(second.Gateway().Port());
    // Adds up leftover tables and triggers of both layouts, so a single "0" covers either round.
    // The trigger pattern works because each trigger name in both layouts contains "dav".
    EXPECT_EQ(QueryRow(commands, "SELECT (SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"
                                 " AND TABLE_NAME IN ('quorvendal_dav_card', 'quorvendal_dav_book', 'quorvendal_dav_counter',"
                                 " 'quorvendal_dav_gone', 'quorvendal_dav_pruned')) + (SELECT COUNT(*) FROM"
                                 " information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()"
                                 " AND TRIGGER_NAME LIKE '%dav%') AS n")["n"],
              "0")
        << row.m_pszLabel;
    CDavTestClient dav(second.Gateway().Port(), account.m_strName, account.m_strPassword);
    EXPECT_EQ(dav.SyncCollection(Book(account), row.m_pszToken).m_nStatus, 403)
        << row.m_pszLabel << ": a token of the earlier layout, the device syncs from the start";
    std::string strToken;
    auto mapAll = ReadMultistatus(dav.SyncCollection(Book(account), "").m_strBody, &strToken);
    // The record deleted before the move must not appear, not even as a 404: a device starting
    // afresh has nothing to remove.
    ASSERT_EQ(mapAll.size(), 2u) << row.m_pszLabel;
    // Two records moved in the same start still need different ETags. The lookup creates an empty
    // entry for a missing path, so two missing cards would compare equal and fail here too.
    EXPECT_NE(mapAll[Book(account) + strKept + ".vcf"].m_mapProps["getetag"],
              mapAll[Book(account) + strEdited + ".vcf"].m_mapProps["getetag"]);
    UpdateRecord(commands, MakeRecord(account, strEdited, "After"));
    // The old token is used for the request before the new one overwrites it. From here on
    // strToken stands for the book after the edit, which the third gateway's check relies on.
    auto mapNext = ReadMultistatus(dav.SyncCollection(Book(account), strToken).m_strBody, &strToken);
    ASSERT_EQ(mapNext.size(), 1u) << row.m_pszLabel;
    EXPECT_EQ(mapNext.begin()->first, Book(account) + strEdited + ".vcf");
    // Started again, it finds the markers in place and leaves them as they are.
    second.Gateway().Stop();
    // The second gateway's object is still in scope, so its explicit stop is what frees the folder
    // for this one.
    CGatewayOnFolder third(folder / "db");
    ASSERT_TRUE(third.Start(strError)) << strError;
    // The phrase is part of the log line expected from the second gateway, so its absence means
    // that no move was reported again.
    EXPECT_EQ(third.Gateway().LogText().find("change markers"), std::string::npos) << third.Gateway().LogText();
    CDavTestClient davThird(third.Gateway().Port(), account.m_strName, account.m_strPassword);
    // A token from the second gateway must hold across the restart and bring no cards; markers
    // rewritten at start would show up here as changed records.
    const CDavAnswer same = davThird.SyncCollection(Book(account), strToken);
    EXPECT_EQ(same.m_nStatus, 207) << row.m_pszLabel;
    EXPECT_EQ(ReadMultistatus(same.m_strBody).size(), 0u) << row.m_pszLabel;
  }
}

}  // namespace
