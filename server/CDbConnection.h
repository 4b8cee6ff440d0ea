// One connection to the database (the embedded server or a MariaDB/MySQL server over the
// network), opened with the gateway's session settings: utf8mb4, strict SQL mode with
// backslash escapes, no multi-statements and no local file loading.
// A connection belongs to one thread; CDbEngine::ThreadConnection hands each worker its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct st_mysql;

struct CDbSettings {
  bool m_bEmbedded = true;
  std::string m_strHost;
  int m_nPort = 0;
  std::string m_strSocket;
  std::string m_strUser;
  std::string m_strPassword;
  std::string m_strDatabase;
  int m_nConnectTimeoutSec = 10;
};

struct CDbError {
  unsigned int m_nCode = 0;
  std::string m_strMessage;
  // True when the connection itself failed (not the statement): the database is unavailable.
  bool m_bConnection = false;
};

struct CDbRows {
  bool m_bHasResultSet = false;
  std::vector<std::string> m_vecColumns;
  std::vector<std::vector<std::optional<std::string>>> m_vecRows;
  std::uint64_t m_nAffected = 0;
};

struct CColumnInfo {
  std::string m_strName;
  std::string m_strType;                   // bare type name, e.g. "varchar"
  std::optional<std::string> m_strMaxLength;  // character length, absent for numbers and dates
  bool m_bPrimaryKey = false;
  bool m_bNullable = false;
  std::optional<std::string> m_strDefault;  // the column default as the database reports it
};

class CDbConnection {
public:
  explicit CDbConnection(CDbSettings settings);
  ~CDbConnection();
  CDbConnection(const CDbConnection&) = delete;
  CDbConnection& operator=(const CDbConnection&) = delete;

  // Opens the connection when it is not open. With bSelectDatabase false no default
  // database is chosen (used to create it). Returns false with the error filled.
  bool Open(CDbError& error, bool bSelectDatabase = true);
  bool IsOpen() const { return m_pMysql != nullptr; }
  void Close();

  // Runs one statement. On success out holds the result set (if any) or the affected row
  // count; on failure out is empty and error filled. A lost connection is reopened and the
  // statement retried once when the server went away before the statement was sent.
  bool Execute(const std::string& strSql, CDbRows& out, CDbError& error);

  // Describes the columns of a table of the current database, in column order, reading
  // information_schema with the name as a bound parameter. A missing table gives true and
  // an empty list.
  bool DescribeTable(const std::string& strTable, std::vector<CColumnInfo>& vecOut, CDbError& error);

  // Checks that the connection still answers (reopening it when needed).
  bool Ping(CDbError& error);

private:
  bool ExecuteOnce(const std::string& strSql, CDbRows& out, CDbError& error);
  void FillError(CDbError& error) const;

  CDbSettings m_settings;
  st_mysql* m_pMysql = nullptr;
};
