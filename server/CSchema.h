// The gateway's tables: creates the database and the address-book and user tables when
// they are missing, and never changes tables that exist.
// Runs once at start on the main thread, before the workers start.
#pragma once

#include <string>

class CDbConnection;

class CSchema {
public:
  // The CREATE TABLE statements (IF NOT EXISTS), exposed for tests and the benchmark.
  static const char* AddressBookDdl();
  static const char* UsersDdl();

  // Creates database strDatabase (when missing) and the two tables on a connection opened
  // without a default database, and selects the database on it. Returns false with the
  // database's message on failure.
  static bool Ensure(CDbConnection& connection, const std::string& strDatabase, std::string& strError);
};
