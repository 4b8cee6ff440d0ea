#include "CCardDavSchema.h"

#include "../db/CDbConnection.h"
#include "../core/CServerLog.h"

namespace {

// The same character set and collation as the address book, so that CLSIDs compare alike.
const char* const kStatements[] = {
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

}  // namespace

const char* const* CCardDavSchema::Statements(int& nCount) {
  nCount = static_cast<int>(sizeof kStatements / sizeof kStatements[0]);
  return kStatements;
}

bool CCardDavSchema::Ensure(CDbConnection& connection, std::string& strError) {
  CDbRows rows;
  CDbError error;
  for (const char* pszStatement : kStatements) {
    if (!connection.Execute(pszStatement, rows, error)) {
      strError = "cannot set up the change tracking of the address books: " + error.m_strMessage;
      return false;
    }
  }
  return true;
}
