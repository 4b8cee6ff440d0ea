#include "CSchema.h"

#include "CDbConnection.h"
#include "../core/CServerLog.h"

#include <chrono>
#include <cstdio>
#include <iterator>

namespace {

// Text columns are varchar of the client's field capacity minus one; they accept NULL, so
// the client's form treats them as optional, but default to '' so that rows made from CSV
// files never show the text null. firstName is the one field every contact must have.
// The searched columns as one text (the client's search reads it too: records/CContactQuery.cpp),
// the searched More details of the record last (details_search, kept by the triggers below).
const std::string kSearchText =
    "CONCAT_WS(' ', firstName, lastName, mobile, comp_phone, comp_Mobile, email, comp_Email, company, city, "
    "comp_city, Notes, details_search)";
const std::string kDetailsSearchColumn = " details_search mediumtext NULL DEFAULT NULL INVISIBLE";
const std::string kSearchKeyColumn = " search_key varchar(760) AS (LEFT(" + kSearchText + ", 760)) VIRTUAL INVISIBLE";
const std::string kSearchCutColumn = " search_cut tinyint AS (CHAR_LENGTH(" + kSearchText + ") > 760) VIRTUAL INVISIBLE";
const std::string kSearchIndexKey = " idx_addressbook_user_search (user_id, search_cut, search_key)";

const std::string kAddressBookDdl =
    "CREATE TABLE IF NOT EXISTS quorvendal_addressbook ("
    " CLSID varchar(64) NOT NULL,"
    " user_id int unsigned NOT NULL DEFAULT 0,"
    " gui_attribute bigint unsigned NOT NULL DEFAULT 0,"
    " firstName varchar(255) NOT NULL,"
    " lastName varchar(255) NULL DEFAULT '',"
    " street varchar(512) NULL DEFAULT '',"
    " postalCode varchar(255) NULL DEFAULT '',"
    " city varchar(512) NULL DEFAULT '',"
    " address varchar(511) NULL DEFAULT '',"
    " birthday datetime NULL DEFAULT NULL,"
    " mobile varchar(255) NULL DEFAULT '',"
    " email varchar(512) NULL DEFAULT '',"
    " company varchar(512) NULL DEFAULT '',"
    " comp_job_title varchar(512) NULL DEFAULT '',"
    " comp_street varchar(512) NULL DEFAULT '',"
    " comp_city varchar(512) NULL DEFAULT '',"
    " comp_postalcode varchar(255) NULL DEFAULT '',"
    " comp_country varchar(255) NULL DEFAULT '',"
    " comp_phone varchar(512) NULL DEFAULT '',"
    " comp_Mobile varchar(512) NULL DEFAULT '',"
    " comp_Email varchar(512) NULL DEFAULT '',"
    " comp_Web varchar(512) NULL DEFAULT '',"
    " comp_web_Login_ID varchar(255) NULL DEFAULT '',"
    " comp_web_LogPwd varchar(512) NULL DEFAULT '',"
    " Notes varchar(4500) NULL DEFAULT '',"
    " server_cfg_file varchar(2048) NULL DEFAULT '',"
    " user_image longblob NULL DEFAULT '',"
    + kDetailsSearchColumn + "," + kSearchKeyColumn + "," + kSearchCutColumn + ","
    // Each owner's records lie together, so a page of one owner reads only that owner's rows.
    " PRIMARY KEY (user_id, CLSID),"
    " UNIQUE KEY uq_addressbook_clsid (CLSID),"
    // The sorted pages of the main window: the first rows of an owner in the sort order (by
    // default last name, then first name).
    " KEY idx_addressbook_user_lastName (user_id, lastName, firstName),"
    " KEY idx_addressbook_user_firstName (user_id, firstName),"
    " KEY idx_addressbook_user_city (user_id, city),"
    " KEY idx_addressbook_user_company (user_id, company),"
    " KEY" + kSearchIndexKey +
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci ROW_FORMAT=DYNAMIC";

// The search as the user types (the client's CContactQuery): the columns it searches and the
// searched More details as one text, whose start is kept in an index of its own, so that a
// search reads that narrow index instead of the owner's whole rows. search_cut marks the
// rows whose text is longer than the key (long notes, many further values); those few are
// read in full. The columns are invisible to SELECT * and to the table's description;
// search_key and search_cut are computed by the server. An index made before the further
// values were searched is made again with them.
const std::string kAddSearchIndex =
    "ALTER TABLE quorvendal_addressbook"
    " ADD COLUMN IF NOT EXISTS" + kDetailsSearchColumn + ","
    " DROP KEY IF EXISTS idx_addressbook_user_search,"
    " DROP COLUMN IF EXISTS search_key,"
    " DROP COLUMN IF EXISTS search_cut,"
    " ADD COLUMN" + kSearchKeyColumn + ","
    " ADD COLUMN" + kSearchCutColumn + ","
    " ADD KEY" + kSearchIndexKey + ","
    " DROP KEY IF EXISTS idx_addressbook_user_lastName,"
    " ADD KEY idx_addressbook_user_lastName (user_id, lastName, firstName)";

// Whether the search index is there, and whether it holds the More details.
const char* const kSearchColumnSql =
    "SELECT (SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
    "TABLE_NAME = 'quorvendal_addressbook' AND INDEX_NAME = 'idx_addressbook_user_search'), "
    "(SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
    "TABLE_NAME = 'quorvendal_addressbook' AND COLUMN_NAME = 'details_search')";

// The record's further values that the search finds (phones, e-mail addresses, addresses'
// city, nicknames, organisations and notes), as details_search holds them: each value's
// text (an address's locality, an organisation's name and units), vCard escapes undone,
// joined with blanks in their order. Kept by the triggers on the further values, so every
// writer of them (the desktop program, imports, CardDAV, an operator's own statements)
// keeps it right: a new value is added to the record's text, a changed or deleted one has
// the text made anew. Values deleted with their record by the foreign key fire nothing; the
// record goes with its text.
const std::string kSearchedKinds = "('TEL', 'EMAIL', 'ADR', 'NICKNAME', 'ORG', 'NOTE')";

// The search text of one further value, of the row `r` (NEW, OLD or an alias): an address's
// fourth component (the locality), an organisation's components joined with blanks, any
// other value as it is; then its escapes undone (\n a blank, \x the x). The patterns are
// PCRE in SQL literals, so each backslash of a pattern is written twice.
std::string DetailText(const std::string& r) {
  const std::string strLocality = R"('^(?:(?:[^;\\\\]|\\\\.)*;){3}\\K(?:[^;\\\\]|\\\\.)*')";
  const std::string strComponentEnd = R"('(?<!\\\\);')";
  return "REGEXP_REPLACE(REGEXP_REPLACE(CASE " + r + ".prop_name WHEN 'ADR' THEN REGEXP_SUBSTR(" + r +
         ".prop_value, " + strLocality + ") WHEN 'ORG' THEN REGEXP_REPLACE(" + r + ".prop_value, " +
         strComponentEnd + ", ' ') ELSE " + r + R"(.prop_value END, '\\\\[nN]', ' '), '\\\\(.)', '\\1'))";
}

// The whole search text of the further values of the record `a` (an alias of the address
// book), made anew.
std::string DetailsTextOf(const std::string& a) {
  return "(SELECT GROUP_CONCAT(" + DetailText("d") + " ORDER BY d.detail_no SEPARATOR ' ')"
         " FROM quorvendal_addressbook_details d WHERE d.user_id = " + a + ".user_id AND d.CLSID = " + a +
         ".CLSID AND d.prop_name IN " + kSearchedKinds + ")";
}

const std::string kDetailsSearchTriggers[] = {
    "CREATE TRIGGER IF NOT EXISTS quorvendal_details_search_insert AFTER INSERT ON quorvendal_addressbook_details "
    "FOR EACH ROW BEGIN"
    " IF NEW.prop_name IN " + kSearchedKinds + " THEN"
    "  UPDATE quorvendal_addressbook SET details_search = CONCAT_WS(' ', details_search, " + DetailText("NEW") + ")"
    "   WHERE user_id = NEW.user_id AND CLSID = NEW.CLSID;"
    " END IF;"
    " END",

    // An upsert that leaves a value as it was changes nothing here.
    "CREATE TRIGGER IF NOT EXISTS quorvendal_details_search_update AFTER UPDATE ON quorvendal_addressbook_details "
    "FOR EACH ROW BEGIN"
    " IF (OLD.prop_name IN " + kSearchedKinds + " OR NEW.prop_name IN " + kSearchedKinds + ") AND NOT"
    " (OLD.user_id = NEW.user_id AND BINARY OLD.CLSID = BINARY NEW.CLSID AND"
    "  BINARY OLD.prop_name = BINARY NEW.prop_name AND BINARY OLD.prop_value = BINARY NEW.prop_value) THEN"
    "  UPDATE quorvendal_addressbook a SET a.details_search = " + DetailsTextOf("a") +
    "   WHERE (a.user_id, a.CLSID) IN ((NEW.user_id, NEW.CLSID), (OLD.user_id, OLD.CLSID));"
    " END IF;"
    " END",

    "CREATE TRIGGER IF NOT EXISTS quorvendal_details_search_delete AFTER DELETE ON quorvendal_addressbook_details "
    "FOR EACH ROW BEGIN"
    " IF OLD.prop_name IN " + kSearchedKinds + " THEN"
    "  UPDATE quorvendal_addressbook a SET a.details_search = " + DetailsTextOf("a") +
    "   WHERE a.user_id = OLD.user_id AND a.CLSID = OLD.CLSID;"
    " END IF;"
    " END",
};
const char* const kDetailsSearchTriggerNames =
    "('quorvendal_details_search_insert', 'quorvendal_details_search_update', 'quorvendal_details_search_delete')";

// The text of every record's further values, made anew (when the triggers were added).
const std::string kDetailsSearchFill =
    "UPDATE quorvendal_addressbook a JOIN (SELECT d.user_id, d.CLSID, GROUP_CONCAT(" + DetailText("d") +
    " ORDER BY d.detail_no SEPARATOR ' ') AS t FROM quorvendal_addressbook_details d WHERE d.prop_name IN " +
    kSearchedKinds + " GROUP BY d.user_id, d.CLSID) s ON a.user_id = s.user_id AND a.CLSID = s.CLSID"
    " SET a.details_search = s.t";

// From PRIMARY KEY (CLSID) with KEY (user_id); MariaDB carries out an ALTER TABLE of InnoDB
// whole or not at all, also across a crash.
const char* const kAddressBookRelayout =
    "ALTER TABLE quorvendal_addressbook"
    " DROP PRIMARY KEY,"
    " ADD PRIMARY KEY (user_id, CLSID),"
    " ADD UNIQUE KEY uq_addressbook_clsid (CLSID),"
    " DROP KEY IF EXISTS idx_addressbook_user_id,"
    " ADD KEY idx_addressbook_user_lastName (user_id, lastName, firstName),"
    " ADD KEY idx_addressbook_user_firstName (user_id, firstName),"
    " ADD KEY idx_addressbook_user_city (user_id, city),"
    " ADD KEY idx_addressbook_user_company (user_id, company)";

const char* const kPrimaryKeySql =
    "SELECT COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
    "TABLE_NAME = 'quorvendal_addressbook' AND INDEX_NAME = 'PRIMARY' ORDER BY SEQ_IN_INDEX";

const char* const kUsersDdl =
    "CREATE TABLE IF NOT EXISTS quorvendal_users ("
    " CLSID varchar(64) NOT NULL,"
    " user_id int unsigned NOT NULL,"
    " gui_attribute bigint NOT NULL DEFAULT 0,"
    " username varchar(40) NOT NULL,"
    " password varchar(512) NULL DEFAULT '',"
    " email varchar(255) NULL DEFAULT '',"
    " mobnumber varchar(255) NULL DEFAULT '',"
    " gpsloc varchar(512) NULL DEFAULT '',"
    " User_reg_date varchar(39) NULL DEFAULT '',"
    " server_cfg_file varchar(2048) NULL DEFAULT '',"
    " PRIMARY KEY (CLSID),"
    " UNIQUE KEY uq_users_username (username),"
    " UNIQUE KEY uq_users_user_id (user_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci ROW_FORMAT=DYNAMIC";

// The records' further values (More details): vCard-shaped properties in their order, keyed
// by the record's owner and CLSID so that they lie beside the owner's records. A record
// without further values has no row here; the foreign key deletes a record's rows with the
// record (the server fires no triggers for the rows it deletes so).
const char* const kDetailsDdl =
    "CREATE TABLE IF NOT EXISTS quorvendal_addressbook_details ("
    " CLSID varchar(64) NOT NULL,"
    " user_id int unsigned NOT NULL,"
    " detail_no smallint unsigned NOT NULL,"
    " prop_name varchar(128) NOT NULL,"
    " prop_params varchar(2048) NOT NULL DEFAULT '',"
    " prop_label varchar(512) NOT NULL DEFAULT '',"
    " prop_value mediumtext NOT NULL,"
    " PRIMARY KEY (user_id, CLSID, detail_no),"
    " KEY idx_details_clsid (CLSID),"
    " CONSTRAINT fk_details_record FOREIGN KEY (CLSID) REFERENCES quorvendal_addressbook (CLSID)"
    " ON DELETE CASCADE"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci ROW_FORMAT=DYNAMIC";

const char* const kDetailsTable = "quorvendal_addressbook_details";

// Whether a table of that name is in the connection's current database.
bool HasTable(CDbConnection& connection, const char* pszTable, bool& bFound, std::string& strError) {
  CDbRows rows;
  CDbError error;
  const std::string strSql = std::string("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                         "DATABASE() AND TABLE_NAME = '") + pszTable + "'";
  if (!connection.Execute(strSql, rows, error)) {
    strError = std::string("cannot look for the table ") + pszTable + ": " + error.m_strMessage;
    return false;
  }
  bFound = !rows.m_vecRows.empty() && !rows.m_vecRows[0].empty() && rows.m_vecRows[0][0].value_or("0") != "0";
  return true;
}

}  // namespace

const char* CSchema::DetailsDdl() { return kDetailsDdl; }

const char* CSchema::AddressBookDdl() { return kAddressBookDdl.c_str(); }
const char* CSchema::SearchIndexSql() { return kAddSearchIndex.c_str(); }
const char* CSchema::SearchTextSql() { return kSearchText.c_str(); }
const char* CSchema::DetailsSearchFillSql() { return kDetailsSearchFill.c_str(); }

std::vector<std::string> CSchema::DetailsSearchTriggerNames() {
  return {"quorvendal_details_search_insert", "quorvendal_details_search_update", "quorvendal_details_search_delete"};
}

std::vector<std::string> CSchema::DetailsSearchTriggerSql() {
  return std::vector<std::string>(std::begin(kDetailsSearchTriggers), std::end(kDetailsSearchTriggers));
}
const char* CSchema::UsersDdl() { return kUsersDdl; }
const char* CSchema::AddressBookRelayoutSql() { return kAddressBookRelayout; }

bool CSchema::AddressBookLayout(CDbConnection& connection, ELayout& eLayout, std::string& strError) {
  CDbRows rows;
  CDbError error;
  if (!connection.Execute(kPrimaryKeySql, rows, error)) {
    strError = "cannot read the layout of quorvendal_addressbook: " + error.m_strMessage;
    return false;
  }
  std::string strKey;
  for (const auto& vecRow : rows.m_vecRows) {
    if (!strKey.empty()) strKey += ",";
    strKey += vecRow.empty() ? std::string() : vecRow[0].value_or("");
  }
  if (rows.m_vecRows.empty()) eLayout = ELayout::Missing;
  else if (strKey == "user_id,CLSID") eLayout = ELayout::Current;
  else eLayout = ELayout::Earlier;
  return true;
}

bool CSchema::Ensure(CDbConnection& connection, const std::string& strDatabase, bool bRelayout,
                     std::string& strError) {
  CDbRows rows;
  CDbError error;
  // strDatabase is an identifier checked by the configuration (letters, digits, _).
  const std::string strUse = "USE `" + strDatabase + "`";
  if (!connection.Execute(strUse, rows, error)) {
    const std::string strCreate = "CREATE DATABASE IF NOT EXISTS `" + strDatabase +
                                  "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci";
    if (!connection.Execute(strCreate, rows, error) || !connection.Execute(strUse, rows, error)) {
      strError = "cannot create database " + strDatabase + ": " + error.m_strMessage;
      return false;
    }
  }
  bool bHadAddressBook = false;
  bool bHadDetails = false;
  if (!HasTable(connection, "quorvendal_addressbook", bHadAddressBook, strError) ||
      !HasTable(connection, kDetailsTable, bHadDetails, strError))
    return false;
  for (const char* pszDdl : {kAddressBookDdl.c_str(), kUsersDdl}) {
    if (!connection.Execute(pszDdl, rows, error)) {
      strError = "cannot create tables in " + strDatabase + ": " + error.m_strMessage;
      return false;
    }
  }
  // The further values come after the layout, whose move rebuilds the table they refer to.
  if (!EnsureLayout(connection, bRelayout, strError) || !EnsureSearchIndex(connection, bRelayout, strError))
    return false;
  if (!bHadDetails) {
    if (!connection.Execute(kDetailsDdl, rows, error)) {
      // The address book works without it (an operator's older table may not take the foreign
      // key); the records' further values are refused until it is there.
      CServerLog::Warning(std::string("cannot create the table ") + kDetailsTable + " in " + strDatabase + ": " +
                          error.m_strMessage + "; the records' More details cannot be stored until it exists "
                          "(its statement is in the gateway's README, Server mode)");
      return true;
    }
    if (bHadAddressBook)
      CServerLog::Info(std::string("added the table ") + kDetailsTable + " (the records' More details) to " +
                       strDatabase);
  }
  return EnsureDetailsSearch(connection, strError);
}

bool CSchema::EnsureDetailsSearch(CDbConnection& connection, std::string& strError) {
  CDbRows rows;
  CDbError error;
  if (!connection.Execute(kSearchColumnSql, rows, error)) {
    strError = "cannot look for the search index of quorvendal_addressbook: " + error.m_strMessage;
    return false;
  }
  // Without the column (an operator's table not yet given it) the search step has said so.
  if (rows.m_vecRows.empty() || rows.m_vecRows[0].size() < 2 || rows.m_vecRows[0][1].value_or("0") == "0")
    return true;
  if (!connection.Execute(std::string("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = "
                                      "DATABASE() AND TRIGGER_NAME IN ") + kDetailsSearchTriggerNames,
                          rows, error)) {
    strError = "cannot look for the triggers of the More details' search text: " + error.m_strMessage;
    return false;
  }
  const std::size_t nTriggers = sizeof kDetailsSearchTriggers / sizeof kDetailsSearchTriggers[0];
  if (!rows.m_vecRows.empty() && rows.m_vecRows[0][0].value_or("0") == std::to_string(nTriggers)) return true;
  for (const std::string& strTrigger : kDetailsSearchTriggers) {
    if (!connection.Execute(strTrigger, rows, error)) {
      // The address book works without them; the search then finds no values kept in More
      // details.
      CServerLog::Warning("cannot add the triggers that keep the search text of the More details: " +
                          error.m_strMessage + "; the search does not find values kept in More details (on a "
                          "server of your own the account needs the TRIGGER privilege, see the gateway's README)");
      return true;
    }
  }
  // Values stored before the triggers existed: their text made once.
  const auto tpStart = std::chrono::steady_clock::now();
  if (!connection.Execute(kDetailsSearchFill, rows, error)) {
    CServerLog::Warning("cannot make the search text of the More details stored so far: " + error.m_strMessage +
                        "; the search finds them once their record's More details are saved again");
    return true;
  }
  if (rows.m_nAffected > 0) {
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tpStart).count();
    char szSeconds[32];
    std::snprintf(szSeconds, sizeof szSeconds, "%.1f", dSeconds);
    CServerLog::Info("made the search text of the More details of " + std::to_string(rows.m_nAffected) +
                     (rows.m_nAffected == 1 ? " record in " : " records in ") + szSeconds + " s");
  }
  return true;
}

bool CSchema::EnsureLayout(CDbConnection& connection, bool bRelayout, std::string& strError) {
  CDbRows rows;
  CDbError error;
  ELayout eLayout = ELayout::Current;
  if (!AddressBookLayout(connection, eLayout, strError)) return false;
  if (eLayout != ELayout::Earlier) return true;
  if (!bRelayout) {
    CServerLog::Warning("quorvendal_addressbook has the earlier layout (clustered by CLSID), so every page of "
                        "an owner reads all of the owner's rows; the statements that move it over are in the "
                        "gateway's README (Server mode)");
    return true;
  }
  if (!connection.Execute("SELECT COUNT(*) FROM quorvendal_addressbook", rows, error)) {
    strError = "cannot count the address book: " + error.m_strMessage;
    return false;
  }
  const std::string strCount = rows.m_vecRows.empty() ? "?" : rows.m_vecRows[0][0].value_or("?");
  CServerLog::Info("moving quorvendal_addressbook (" + strCount + " records) to the layout by owner");
  const auto tpStart = std::chrono::steady_clock::now();
  if (!connection.Execute(kAddressBookRelayout, rows, error)) {
    strError = "cannot move quorvendal_addressbook to the layout by owner (it is left as it was): " +
               error.m_strMessage;
    return false;
  }
  const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tpStart).count();
  char szSeconds[32];
  std::snprintf(szSeconds, sizeof szSeconds, "%.1f", dSeconds);
  CServerLog::Info(std::string("quorvendal_addressbook moved to the layout by owner in ") + szSeconds + " s");
  return true;
}

bool CSchema::EnsureSearchIndex(CDbConnection& connection, bool bAlter, std::string& strError) {
  CDbRows rows;
  CDbError error;
  if (!connection.Execute(kSearchColumnSql, rows, error)) {
    strError = "cannot look for the search index of quorvendal_addressbook: " + error.m_strMessage;
    return false;
  }
  const bool bIndex = !rows.m_vecRows.empty() && !rows.m_vecRows[0].empty() &&
                      rows.m_vecRows[0][0].value_or("0") != "0";
  const bool bDetails = bIndex && rows.m_vecRows[0].size() > 1 && rows.m_vecRows[0][1].value_or("0") != "0";
  if (bDetails) return true;
  if (!bAlter) {
    CServerLog::Warning(bIndex ? "the search index of quorvendal_addressbook does not hold the More details, so "
                                 "searches read all of an owner's rows and find no values kept in More details; "
                                 "the statement that makes it anew is in the gateway's README (Server mode)"
                               : "quorvendal_addressbook has no search index, so every search reads all of an "
                                 "owner's rows; the statement that adds it is in the gateway's README (Server mode)");
    return true;
  }
  CServerLog::Info(bIndex ? "making the search index of quorvendal_addressbook anew, with the More details"
                          : "adding the search index to quorvendal_addressbook");
  const auto tpStart = std::chrono::steady_clock::now();
  if (!connection.Execute(kAddSearchIndex, rows, error)) {
    // The address book works without it: searches then read the rows themselves.
    CServerLog::Warning("cannot add the search index to quorvendal_addressbook (it is left as it was): " +
                        error.m_strMessage);
    return true;
  }
  const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tpStart).count();
  char szSeconds[32];
  std::snprintf(szSeconds, sizeof szSeconds, "%.1f", dSeconds);
  CServerLog::Info(std::string("added the search index to quorvendal_addressbook in ") + szSeconds + " s");
  return true;
}
