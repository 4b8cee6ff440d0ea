// The gateway's tables: creates the database, the address-book and user tables and the
// table of the records' further values (More details) when they are missing; a database
// made before the further values existed gets their table on start, with a log line. The address book is laid out for the pages of one owner: clustered by
// (user_id, CLSID), CLSID unique on its own, and an (owner, column) index for each column
// the main window sorts by most, and the search index (the searched columns as one text).
// A table without the search index (or with one that does not hold the searched More
// details) gets it on start the same way, and the triggers that keep the More details'
// search text in the record's row. A table of the earlier layout (clustered by CLSID alone)
// is moved over in one statement, which the server carries out whole or not at all, when
// the gateway runs its private server; on a server of the operator's it is left alone and
// the statements for the administrator are logged (and listed in server/README.md).
// Runs once at start on the main thread, before the workers start.
#pragma once

#include <string>
#include <vector>

class CDbConnection;

class CSchema {
public:
  enum class ELayout { Missing, Earlier, Current };

  // The CREATE TABLE statements (IF NOT EXISTS), exposed for tests and the benchmark.
  static const char* AddressBookDdl();
  static const char* UsersDdl();
  static const char* DetailsDdl();
  // The one statement that moves an address book of the earlier layout over.
  static const char* AddressBookRelayoutSql();
  // The one statement that gives an address book without it the search index (and the
  // default order's index by last, then first name).
  static const char* SearchIndexSql();
  // The searched columns and the record's searched further values as one text, as the
  // search index keeps it.
  static const char* SearchTextSql();
  // The triggers on the further values that keep their search text (details_search) in the
  // record's row, and the statement that makes every record's text anew.
  static std::vector<std::string> DetailsSearchTriggerSql();
  static std::vector<std::string> DetailsSearchTriggerNames();
  static const char* DetailsSearchFillSql();

  // The layout of quorvendal_addressbook in the connection's current database.
  static bool AddressBookLayout(CDbConnection& connection, ELayout& eLayout, std::string& strError);

  // Creates database strDatabase (when missing) and the three tables on a connection opened
  // without a default database, and selects the database on it. With bRelayout, an address
  // book of the earlier layout is moved over (with log lines); otherwise a warning names
  // the statements. Returns false with the database's message on failure.
  static bool Ensure(CDbConnection& connection, const std::string& strDatabase, bool bRelayout,
                     std::string& strError);

private:
  // The layout step of Ensure: moves an address book of the earlier layout over (bRelayout)
  // or warns about it.
  static bool EnsureLayout(CDbConnection& connection, bool bRelayout, std::string& strError);
  // The search step of Ensure: adds the search index where it is missing or does not hold
  // the More details (bAlter), or warns.
  static bool EnsureSearchIndex(CDbConnection& connection, bool bAlter, std::string& strError);
  // Adds the triggers that keep the More details' search text, when the table has its column
  // and they are missing, and makes the text of the values stored before them; warns when
  // they cannot be added (the search then finds no values kept in More details).
  static bool EnsureDetailsSearch(CDbConnection& connection, std::string& strError);
};
