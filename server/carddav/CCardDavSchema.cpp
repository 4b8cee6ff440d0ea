#include "CCardDavSchema.h"

#include "../core/CServerLog.h"
#include "../db/CDbConnection.h"

#include <chrono>
#include <cstdio>

namespace {

const char kMarker[] =
    " dav_changed datetime(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6) ON UPDATE CURRENT_TIMESTAMP(6) INVISIBLE";

// The same character set and collation as the address book, so that CLSIDs compare alike.
const char kTableOptions[] = ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

const std::string kTables[] = {
    std::string("CREATE TABLE IF NOT EXISTS quorvendal_dav_state ("
                " user_id int unsigned NOT NULL, token binary(16) NOT NULL,"
                " made datetime(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6), cards int unsigned NOT NULL DEFAULT 0,"
                " state longblob NOT NULL, PRIMARY KEY (user_id, token)") + kTableOptions,
    std::string("CREATE TABLE IF NOT EXISTS quorvendal_dav_name ("
                " user_id int unsigned NOT NULL, CLSID varchar(64) NOT NULL,"
                " href varchar(255) NULL DEFAULT NULL, uid varchar(255) NULL DEFAULT NULL,"
                " PRIMARY KEY (user_id, CLSID), UNIQUE KEY uq_dav_name_href (user_id, href)") + kTableOptions,
};

// The earlier layouts: versions in a table of their own, then in the records' rows, each
// kept by triggers from counters, with tombstones for the deleted cards.
const char* const kEarlierTriggers[] = {
    "quorvendal_addressbook_dav_insert",       "quorvendal_addressbook_dav_update",
    "quorvendal_addressbook_dav_delete",       "quorvendal_details_dav_insert",
    "quorvendal_details_dav_update",           "quorvendal_details_dav_delete",
    "quorvendal_addressbook_dav_stamp_insert", "quorvendal_addressbook_dav_stamp_update",
    "quorvendal_addressbook_dav_gone",         "quorvendal_details_dav_touch_insert",
    "quorvendal_details_dav_touch_update",     "quorvendal_details_dav_touch_delete"};
const char* const kEarlierTables[] = {"quorvendal_dav_card", "quorvendal_dav_book", "quorvendal_dav_counter",
                                      "quorvendal_dav_gone", "quorvendal_dav_pruned"};

bool Run(CDbConnection& connection, const std::string& strSql, CDbRows& rows, std::string& strError,
         const std::string& strWhat) {
  CDbError error;
  if (connection.Execute(strSql, rows, error)) return true;
  strError = strWhat + ": " + error.m_strMessage;
  return false;
}

std::string InList(const char* const* ppszNames, std::size_t nCount) {
  std::string strList;
  for (std::size_t i = 0; i < nCount; ++i) strList += std::string(i ? ", '" : "'") + ppszNames[i] + "'";
  return strList;
}

}  // namespace

std::vector<std::string> CCardDavSchema::MarkerStatements() {
  return {std::string("ALTER TABLE quorvendal_addressbook ADD COLUMN IF NOT EXISTS") + kMarker,
          std::string("ALTER TABLE quorvendal_addressbook_details ADD COLUMN IF NOT EXISTS") + kMarker};
}

std::vector<std::string> CCardDavSchema::DropMarkerStatements() {
  return {"ALTER TABLE quorvendal_addressbook DROP COLUMN IF EXISTS dav_changed",
          "ALTER TABLE quorvendal_addressbook_details DROP COLUMN IF EXISTS dav_changed"};
}

bool CCardDavSchema::Ensure(CDbConnection& connection, bool& bCluster, std::string& strError) {
  const std::string strPrefix = "cannot set up the change markers of the address books";
  CDbRows rows;
  CDbError error;
  // Galera's variables exist on MariaDB servers built with it, whether a cluster runs or not.
  bCluster = connection.Execute("SELECT @@wsrep_on", rows, error) && !rows.m_vecRows.empty() &&
             rows.m_vecRows[0][0].value_or("0") == "1";

  // The earlier layouts' triggers go first, before the columns and tables they write.
  const std::size_t nTriggers = sizeof kEarlierTriggers / sizeof kEarlierTriggers[0];
  if (!Run(connection,
           "SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND TRIGGER_NAME IN (" +
               InList(kEarlierTriggers, nTriggers) + ")",
           rows, strError, strPrefix))
    return false;
  bool bEarlier = !rows.m_vecRows.empty();
  for (const auto& row : CDbRows(rows).m_vecRows)
    if (!Run(connection, "DROP TRIGGER IF EXISTS `" + row[0].value_or("") + "`", rows, strError,
             strPrefix + " (the earlier triggers; dropping them needs the TRIGGER privilege)"))
      return false;

  if (!Run(connection,
           "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND"
           " TABLE_NAME IN ('quorvendal_addressbook', 'quorvendal_addressbook_details') AND"
           " COLUMN_NAME IN ('dav_changed', 'dav_node', 'dav_version', 'CLSID')",
           rows, strError, strPrefix))
    return false;
  bool bBookMarker = false;
  bool bBookEarlier = false;
  bool bDetails = false;
  bool bDetailsMarker = false;
  for (const auto& row : rows.m_vecRows) {
    const std::string strTable = row[0].value_or("");
    const std::string strColumn = row[1].value_or("");
    if (strTable == "quorvendal_addressbook") {
      bBookMarker |= strColumn == "dav_changed";
      bBookEarlier |= strColumn == "dav_node" || strColumn == "dav_version";
    } else {
      bDetails = true;
      bDetailsMarker |= strColumn == "dav_changed";
    }
  }
  // A card is its record with its More details: without their table there is no card.
  if (!bDetails) {
    strError = strPrefix + ": the table quorvendal_addressbook_details (the records' More details) is missing";
    return false;
  }
  bEarlier |= bBookEarlier;
  std::string strRecords = "0";
  double dSeconds = 0;
  if (!bBookMarker || bBookEarlier) {
    if (!Run(connection, "SELECT COUNT(*) FROM quorvendal_addressbook", rows, strError, strPrefix)) return false;
    strRecords = rows.m_vecRows.empty() ? "0" : rows.m_vecRows[0][0].value_or("0");
    if (strRecords != "0")
      CServerLog::Info("giving the " + strRecords + " records of quorvendal_addressbook their change markers");
    const auto tpStart = std::chrono::steady_clock::now();
    // One statement, which rebuilds the table once (the server carries it out whole or not
    // at all); the rows it has get the moment of this statement as their marker.
    std::string strAlter = "ALTER TABLE quorvendal_addressbook";
    if (bBookEarlier) strAlter += " DROP COLUMN IF EXISTS dav_node, DROP COLUMN IF EXISTS dav_version,";
    strAlter += std::string(" ADD COLUMN IF NOT EXISTS") + kMarker;
    if (!Run(connection, strAlter, rows, strError,
             strPrefix + " (its column; the account needs the ALTER privilege for it once)"))
      return false;
    dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tpStart).count();
  }
  if (!bDetailsMarker &&
      !Run(connection, MarkerStatements()[1], rows, strError,
           strPrefix + " (the column of the More details; the account needs the ALTER privilege for it once)"))
    return false;
  for (const std::string& strTable : kTables)
    if (!Run(connection, strTable, rows, strError, strPrefix)) return false;

  const std::size_t nTables = sizeof kEarlierTables / sizeof kEarlierTables[0];
  if (!Run(connection,
           "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN (" +
               InList(kEarlierTables, nTables) + ")",
           rows, strError, strPrefix))
    return false;
  bEarlier |= !rows.m_vecRows.empty();
  for (const auto& row : CDbRows(rows).m_vecRows) {
    const std::string strTable = row[0].value_or("");
    if (connection.Execute("DROP TABLE IF EXISTS `" + strTable + "`", rows, error)) continue;
    CServerLog::Warning("the earlier change tracking's table " + strTable + " could not be dropped (" +
                        error.m_strMessage + "); it is no longer used");
  }
  char szSeconds[32];
  std::snprintf(szSeconds, sizeof szSeconds, "%.1f", dSeconds);
  if (bEarlier) {
    CServerLog::Info("moved the change tracking of the address books to change markers the database keeps in the "
                     "records' rows, without triggers (" + strRecords + " records given markers in " + szSeconds +
                     " s); devices sync their books from the start once");
  } else if (strRecords != "0") {
    CServerLog::Info("gave " + strRecords + " records their change markers in " + szSeconds + " s");
  }
  return true;
}

bool CCardDavSchema::Prune(CDbConnection& connection, int nDays, std::uint64_t& nStates, std::string& strError) {
  nStates = 0;
  CDbRows rows;
  const std::string strWhat = "cannot let go of the address books' old sync states";
  // Each book's newest state stays: the devices that synced last hold it.
  if (!Run(connection,
           "DELETE s FROM quorvendal_dav_state s JOIN (SELECT user_id, MAX(made) AS newest FROM quorvendal_dav_state"
           " GROUP BY user_id) x ON x.user_id = s.user_id WHERE s.made < x.newest AND s.made < NOW(6) - INTERVAL " +
               std::to_string(nDays) + " DAY",
           rows, strError, strWhat))
    return false;
  nStates = rows.m_nAffected;
  // The states told keep the names of cards deleted since, so their reports name them.
  return Run(connection,
             "DELETE n FROM quorvendal_dav_name n LEFT JOIN quorvendal_addressbook a ON a.user_id = n.user_id AND"
             " a.CLSID = n.CLSID WHERE a.CLSID IS NULL",
             rows, strError, "cannot let go of the names of deleted cards");
}
