#include "CCardDavSchema.h"

#include "../db/CDbConnection.h"
#include "../core/CServerLog.h"

#include <chrono>
#include <cstdio>

namespace {

// The node a change is made on: a Galera node's name as a number (nodes that share a name
// share a counter, which stays correct, only their writes to one book then conflict).
const char kNodeOfGalera[] = "IF(@@wsrep_on, CRC32(@@wsrep_node_name), 0)";
const char kNodeAlone[] = "0";

const char kColumnsSql[] =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
    "TABLE_NAME = 'quorvendal_addressbook' AND COLUMN_NAME IN ('dav_node', 'dav_version')";

// Instant in InnoDB: the rows are not rewritten.
const char kAddColumns[] =
    "ALTER TABLE quorvendal_addressbook"
    " ADD COLUMN IF NOT EXISTS dav_node int unsigned NOT NULL DEFAULT 0 INVISIBLE,"
    " ADD COLUMN IF NOT EXISTS dav_version bigint unsigned NOT NULL DEFAULT 0 INVISIBLE";

// The tables of the first layout, and its triggers.
const char* const kEarlierTables[] = {"quorvendal_dav_card", "quorvendal_dav_book"};
const char* const kEarlierTriggers[] = {"quorvendal_addressbook_dav_insert", "quorvendal_addressbook_dav_update",
                                        "quorvendal_addressbook_dav_delete", "quorvendal_details_dav_insert",
                                        "quorvendal_details_dav_update",     "quorvendal_details_dav_delete"};

bool Run(CDbConnection& connection, const std::string& strSql, CDbRows& rows, std::string& strError,
         const char* pszWhat) {
  CDbError error;
  if (connection.Execute(strSql, rows, error)) return true;
  strError = std::string(pszWhat) + ": " + error.m_strMessage;
  return false;
}

std::uint64_t FirstNumber(const CDbRows& rows) {
  if (rows.m_vecRows.empty() || rows.m_vecRows[0].empty() || !rows.m_vecRows[0][0]) return 0;
  return std::strtoull(rows.m_vecRows[0][0]->c_str(), nullptr, 10);
}

bool HasTable(CDbConnection& connection, const char* pszTable, bool& bFound, std::string& strError) {
  CDbRows rows;
  if (!Run(connection,
           std::string("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                       "TABLE_NAME = '") + pszTable + "'",
           rows, strError, "cannot look for the change tracking's tables"))
    return false;
  bFound = FirstNumber(rows) > 0;
  return true;
}

// One counter step of the owner on this node, its new value in LAST_INSERT_ID(), which the
// trigger reads next (the statement that fired the trigger never sees it).
std::string Step(const char* pszOwner, const char* pszNode) {
  return std::string(" INSERT INTO quorvendal_dav_counter (user_id, node, ctag) VALUES (") + pszOwner + ", " + pszNode +
         ", LAST_INSERT_ID(1)) ON DUPLICATE KEY UPDATE ctag = LAST_INSERT_ID(ctag + 1);";
}

std::string Tombstone(const char* pszNode) {
  return std::string(" INSERT INTO quorvendal_dav_gone (user_id, CLSID, node, version, deleted_at) VALUES (OLD.user_id,"
                     " OLD.CLSID, ") + pszNode + ", LAST_INSERT_ID(), NOW()) ON DUPLICATE KEY UPDATE node = VALUES(node),"
                     " version = VALUES(version), deleted_at = VALUES(deleted_at);";
}

// A change of a record's More details touches the record's row once per statement (NOW(6)
// is the statement's start), so that its card gets a new version.
std::string Touch(const char* pszRow) {
  const std::string strRow = pszRow;
  const std::string strKey = "CONCAT(CONNECTION_ID(), ' ', NOW(6), ' ', " + strRow + ".user_id, ' ', " + strRow + ".CLSID)";
  return " BEGIN IF NOT (@cvx_dav_touched <=> " + strKey + ") THEN"
         " UPDATE quorvendal_addressbook SET dav_version = 0 WHERE user_id = " + strRow + ".user_id AND CLSID = " +
         strRow + ".CLSID;"
         " SET @cvx_dav_touched = " + strKey + ";"
         " END IF; END";
}

}  // namespace

const std::vector<std::string>& CCardDavSchema::TriggerNames() {
  static const std::vector<std::string> vecNames = {
      "quorvendal_addressbook_dav_stamp_insert", "quorvendal_addressbook_dav_stamp_update",
      "quorvendal_addressbook_dav_gone",         "quorvendal_details_dav_touch_insert",
      "quorvendal_details_dav_touch_update",     "quorvendal_details_dav_touch_delete"};
  return vecNames;
}

std::vector<std::string> CCardDavSchema::Statements(bool bNodes) {
  const char* pszNode = bNodes ? kNodeOfGalera : kNodeAlone;
  const std::vector<std::string>& vecNames = TriggerNames();
  // The same character set and collation as the address book, so that CLSIDs compare alike.
  const std::string strTable = ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
  return {
      "CREATE TABLE IF NOT EXISTS quorvendal_dav_counter ("
      " user_id int unsigned NOT NULL, node int unsigned NOT NULL, ctag bigint unsigned NOT NULL DEFAULT 0,"
      " PRIMARY KEY (user_id, node)" + strTable,
      "CREATE TABLE IF NOT EXISTS quorvendal_dav_gone ("
      " user_id int unsigned NOT NULL, CLSID varchar(64) NOT NULL, node int unsigned NOT NULL,"
      " version bigint unsigned NOT NULL, deleted_at datetime NOT NULL,"
      " PRIMARY KEY (user_id, CLSID)" + strTable,
      "CREATE TABLE IF NOT EXISTS quorvendal_dav_pruned ("
      " user_id int unsigned NOT NULL, node int unsigned NOT NULL, version bigint unsigned NOT NULL,"
      " PRIMARY KEY (user_id, node)" + strTable,
      // Written by CardDAV requests only, so that the triggers keep no index of names.
      "CREATE TABLE IF NOT EXISTS quorvendal_dav_name ("
      " user_id int unsigned NOT NULL, CLSID varchar(64) NOT NULL,"
      " href varchar(255) NULL DEFAULT NULL, uid varchar(255) NULL DEFAULT NULL,"
      " PRIMARY KEY (user_id, CLSID), UNIQUE KEY uq_dav_name_href (user_id, href)" + strTable,

      "CREATE TRIGGER IF NOT EXISTS " + vecNames[0] + " BEFORE INSERT ON quorvendal_addressbook FOR EACH ROW BEGIN" +
          Step("NEW.user_id", pszNode) + " SET NEW.dav_node = " + pszNode + ", NEW.dav_version = LAST_INSERT_ID(); END",
      // A record moved to another owner or key leaves a tombstone in its old book.
      "CREATE TRIGGER IF NOT EXISTS " + vecNames[1] + " BEFORE UPDATE ON quorvendal_addressbook FOR EACH ROW BEGIN"
          " IF OLD.user_id <> NEW.user_id OR BINARY OLD.CLSID <> BINARY NEW.CLSID THEN" +
          Step("OLD.user_id", pszNode) + Tombstone(pszNode) + " END IF;" + Step("NEW.user_id", pszNode) +
          " SET NEW.dav_node = " + pszNode + ", NEW.dav_version = LAST_INSERT_ID(); END",
      "CREATE TRIGGER IF NOT EXISTS " + vecNames[2] + " AFTER DELETE ON quorvendal_addressbook FOR EACH ROW BEGIN" +
          Step("OLD.user_id", pszNode) + Tombstone(pszNode) + " END",
      // (Details deleted with their record by the foreign key fire no trigger; the record's
      // own delete counts.)
      "CREATE TRIGGER IF NOT EXISTS " + vecNames[3] + " AFTER INSERT ON quorvendal_addressbook_details FOR EACH ROW" +
          Touch("NEW"),
      "CREATE TRIGGER IF NOT EXISTS " + vecNames[4] + " AFTER UPDATE ON quorvendal_addressbook_details FOR EACH ROW" +
          Touch("NEW"),
      "CREATE TRIGGER IF NOT EXISTS " + vecNames[5] + " AFTER DELETE ON quorvendal_addressbook_details FOR EACH ROW" +
          Touch("OLD"),
  };
}

bool CCardDavSchema::Ensure(CDbConnection& connection, std::string& strError) {
  CDbRows rows;
  CDbError error;
  const std::string strPrefix = "cannot set up the change tracking of the address books";
  // Galera's variables exist on MariaDB servers built with it, whether a cluster runs or not.
  const bool bNodes = connection.Execute("SELECT @@wsrep_on", rows, error);
  if (!Run(connection, kColumnsSql, rows, strError, strPrefix.c_str())) return false;
  if (FirstNumber(rows) < 2 && !Run(connection, kAddColumns, rows, strError, (strPrefix + " (its columns)").c_str()))
    return false;
  for (const std::string& strStatement : Statements(bNodes))
    if (!Run(connection, strStatement, rows, strError, strPrefix.c_str())) return false;

  bool bEarlier = false;
  if (!HasTable(connection, kEarlierTables[0], bEarlier, strError)) return false;
  // The new triggers are in place before the earlier ones go, so no change goes unnoticed.
  for (const char* pszTrigger : kEarlierTriggers)
    if (!Run(connection, std::string("DROP TRIGGER IF EXISTS ") + pszTrigger, rows, strError, strPrefix.c_str()))
      return false;

  // Records older than the tracking (or than this layout) get a version each, owner by
  // owner, so that every card of a book has one of its own.
  if (!Run(connection, "SELECT user_id, COUNT(*) FROM quorvendal_addressbook WHERE dav_version = 0 GROUP BY user_id",
           rows, strError, strPrefix.c_str()))
    return false;
  const CDbRows owners = rows;
  std::uint64_t nStamped = 0;
  const auto tpStart = std::chrono::steady_clock::now();
  for (const auto& owner : owners.m_vecRows) {
    if (owner.empty() || !owner[0]) continue;
    if (!Run(connection,
             "UPDATE quorvendal_addressbook SET dav_version = 0 WHERE user_id = " + *owner[0] + " AND dav_version = 0",
             rows, strError, (strPrefix + " (the records' first versions)").c_str()))
      return false;
    nStamped += rows.m_nAffected;
  }
  char szSeconds[32];
  std::snprintf(szSeconds, sizeof szSeconds, "%.1f",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - tpStart).count());
  if (bEarlier) {
    for (const char* pszTable : kEarlierTables) {
      if (connection.Execute(std::string("DROP TABLE IF EXISTS ") + pszTable, rows, error)) continue;
      CServerLog::Warning(std::string("the earlier change tracking's table ") + pszTable +
                          " could not be dropped (" + error.m_strMessage + "); it is no longer used");
    }
    CServerLog::Info("moved the change tracking of the address books to versions in the records' own rows (" +
                     std::to_string(nStamped) + " records given versions in " + szSeconds +
                     " s); devices sync their books from the start once");
  } else if (nStamped > 0) {
    CServerLog::Info("gave " + std::to_string(nStamped) + " records their first card versions in " + szSeconds + " s");
  }
  return true;
}

bool CCardDavSchema::Prune(CDbConnection& connection, int nDays, std::uint64_t& nPruned, std::string& strError) {
  nPruned = 0;
  CDbRows rows;
  const char* pszWhat = "cannot prune the tombstones of deleted cards";
  // One cut-off for every statement; the newest version removed is noted first.
  if (!Run(connection, "SELECT NOW() - INTERVAL " + std::to_string(nDays) + " DAY", rows, strError, pszWhat))
    return false;
  if (rows.m_vecRows.empty() || rows.m_vecRows[0].empty() || !rows.m_vecRows[0][0]) return true;
  const std::string strCut = "'" + *rows.m_vecRows[0][0] + "'";  // the server's own datetime text
  if (!Run(connection, "START TRANSACTION", rows, strError, pszWhat)) return false;
  CDbError error;
  auto fnFail = [&]() {
    CDbRows ignored;
    if (!connection.Execute("ROLLBACK", ignored, error)) connection.Close();
    return false;
  };
  if (!Run(connection,
           "INSERT INTO quorvendal_dav_pruned (user_id, node, version) SELECT user_id, node, MAX(version) FROM"
           " quorvendal_dav_gone WHERE deleted_at < " + strCut + " GROUP BY user_id, node"
           " ON DUPLICATE KEY UPDATE version = GREATEST(version, VALUES(version))",
           rows, strError, pszWhat) ||
      !Run(connection, "DELETE FROM quorvendal_dav_gone WHERE deleted_at < " + strCut, rows, strError, pszWhat))
    return fnFail();
  nPruned = rows.m_nAffected;
  if (!Run(connection,
           "DELETE n FROM quorvendal_dav_name n LEFT JOIN quorvendal_addressbook a ON a.user_id = n.user_id AND"
           " a.CLSID = n.CLSID LEFT JOIN quorvendal_dav_gone g ON g.user_id = n.user_id AND g.CLSID = n.CLSID"
           " WHERE a.CLSID IS NULL AND g.CLSID IS NULL",
           rows, strError, pszWhat) ||
      !Run(connection, "COMMIT", rows, strError, pszWhat))
    return fnFail();
  return true;
}
