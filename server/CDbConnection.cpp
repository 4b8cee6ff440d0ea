#include "CDbConnection.h"

#include <mysql.h>
#include <errmsg.h>

#include <cstring>
#include <memory>
#include <utility>

namespace {

// Backslash escapes stay on (no NO_BACKSLASH_ESCAPES): the client quotes values with them.
const char* const kSessionSqlMode =
    "SET SESSION sql_mode='STRICT_TRANS_TABLES,STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,"
    "NO_ENGINE_SUBSTITUTION'";

const char* const kDescribeSql =
    "SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, COLUMN_KEY, IS_NULLABLE, "
    "COLUMN_DEFAULT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
    "TABLE_NAME = ? ORDER BY ORDINAL_POSITION";

bool IsConnectionCode(unsigned int nCode) { return nCode >= 2000 && nCode < 3000; }

struct CStmtCloser {
  void operator()(MYSQL_STMT* pStmt) const { mysql_stmt_close(pStmt); }
};

}  // namespace

CDbConnection::CDbConnection(CDbSettings settings) : m_settings(std::move(settings)) {}

CDbConnection::~CDbConnection() { Close(); }

void CDbConnection::Close() {
  if (m_pMysql) {
    mysql_close(m_pMysql);
    m_pMysql = nullptr;
  }
}

void CDbConnection::FillError(CDbError& error) const {
  error.m_nCode = m_pMysql ? mysql_errno(m_pMysql) : 0;
  error.m_strMessage = m_pMysql ? mysql_error(m_pMysql) : "no connection";
  error.m_bConnection = IsConnectionCode(error.m_nCode);
}

bool CDbConnection::Open(CDbError& error, bool bSelectDatabase) {
  if (m_pMysql) return true;
  MYSQL* pMysql = mysql_init(nullptr);
  if (!pMysql) {
    error = {0, "out of memory while opening a database connection", true};
    return false;
  }
  if (m_settings.m_bEmbedded) {
    mysql_options(pMysql, MYSQL_OPT_USE_EMBEDDED_CONNECTION, nullptr);
  } else {
    mysql_options(pMysql, MYSQL_OPT_USE_REMOTE_CONNECTION, nullptr);
    const unsigned int nTimeout = static_cast<unsigned int>(m_settings.m_nConnectTimeoutSec);
    mysql_options(pMysql, MYSQL_OPT_CONNECT_TIMEOUT, &nTimeout);
  }
  mysql_options(pMysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  const unsigned int nNoLocalInfile = 0;
  mysql_options(pMysql, MYSQL_OPT_LOCAL_INFILE, &nNoLocalInfile);

  const char* pszHost = nullptr;
  const char* pszSocket = nullptr;
  if (!m_settings.m_bEmbedded) {
    if (!m_settings.m_strSocket.empty()) pszSocket = m_settings.m_strSocket.c_str();
    else pszHost = m_settings.m_strHost.c_str();
  }
  const char* pszDb = bSelectDatabase && !m_settings.m_strDatabase.empty()
                          ? m_settings.m_strDatabase.c_str() : nullptr;
  // No CLIENT_MULTI_STATEMENTS: one statement per call.
  if (!mysql_real_connect(pMysql, pszHost,
                          m_settings.m_bEmbedded ? nullptr : m_settings.m_strUser.c_str(),
                          m_settings.m_bEmbedded ? nullptr : m_settings.m_strPassword.c_str(),
                          pszDb, static_cast<unsigned int>(m_settings.m_nPort), pszSocket, 0)) {
    error.m_nCode = mysql_errno(pMysql);
    error.m_strMessage = mysql_error(pMysql);
    error.m_bConnection = true;
    mysql_close(pMysql);
    return false;
  }
  if (mysql_query(pMysql, kSessionSqlMode) != 0) {
    error.m_nCode = mysql_errno(pMysql);
    error.m_strMessage = mysql_error(pMysql);
    error.m_bConnection = true;
    mysql_close(pMysql);
    return false;
  }
  m_pMysql = pMysql;
  return true;
}

bool CDbConnection::ExecuteOnce(const std::string& strSql, CDbRows& out, CDbError& error) {
  out = CDbRows();
  if (mysql_real_query(m_pMysql, strSql.data(), static_cast<unsigned long>(strSql.size())) != 0) {
    FillError(error);
    return false;
  }
  MYSQL_RES* pResult = mysql_store_result(m_pMysql);
  if (!pResult) {
    if (mysql_field_count(m_pMysql) != 0) {
      FillError(error);
      return false;
    }
    out.m_nAffected = mysql_affected_rows(m_pMysql);
    return true;
  }
  std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> guard(pResult, mysql_free_result);
  out.m_bHasResultSet = true;
  const unsigned int nFields = mysql_num_fields(pResult);
  MYSQL_FIELD* pFields = mysql_fetch_fields(pResult);
  out.m_vecColumns.reserve(nFields);
  for (unsigned int i = 0; i < nFields; ++i)
    out.m_vecColumns.emplace_back(pFields[i].name, pFields[i].name_length);
  out.m_vecRows.reserve(static_cast<std::size_t>(mysql_num_rows(pResult)));
  while (MYSQL_ROW row = mysql_fetch_row(pResult)) {
    const unsigned long* pLengths = mysql_fetch_lengths(pResult);
    std::vector<std::optional<std::string>> vecRow;
    vecRow.reserve(nFields);
    for (unsigned int i = 0; i < nFields; ++i) {
      if (row[i]) vecRow.emplace_back(std::string(row[i], pLengths[i]));
      else vecRow.emplace_back(std::nullopt);
    }
    out.m_vecRows.push_back(std::move(vecRow));
  }
  out.m_nAffected = out.m_vecRows.size();
  return true;
}

bool CDbConnection::Execute(const std::string& strSql, CDbRows& out, CDbError& error) {
  if (!Open(error)) return false;
  if (ExecuteOnce(strSql, out, error)) return true;
  // "Gone away" means the statement never reached the server, so running it again is safe;
  // a connection lost during the statement is not retried (it may have run).
  if (error.m_nCode == CR_SERVER_GONE_ERROR) {
    Close();
    if (!Open(error)) return false;
    return ExecuteOnce(strSql, out, error);
  }
  if (error.m_bConnection) Close();
  return false;
}

bool CDbConnection::Ping(CDbError& error) {
  if (!Open(error)) return false;
  if (mysql_ping(m_pMysql) == 0) return true;
  Close();
  return Open(error);
}

bool CDbConnection::DescribeTable(const std::string& strTable, std::vector<CColumnInfo>& vecOut,
                                  CDbError& error) {
  vecOut.clear();
  if (!Open(error)) return false;
  std::unique_ptr<MYSQL_STMT, CStmtCloser> stmt(mysql_stmt_init(m_pMysql));
  if (!stmt) {
    FillError(error);
    return false;
  }
  auto fnStmtError = [&]() {
    error.m_nCode = mysql_stmt_errno(stmt.get());
    error.m_strMessage = mysql_stmt_error(stmt.get());
    error.m_bConnection = IsConnectionCode(error.m_nCode);
    if (error.m_bConnection) Close();
    return false;
  };
  if (mysql_stmt_prepare(stmt.get(), kDescribeSql, std::strlen(kDescribeSql)) != 0)
    return fnStmtError();

  MYSQL_BIND paramBind;
  std::memset(&paramBind, 0, sizeof paramBind);
  unsigned long nParamLength = static_cast<unsigned long>(strTable.size());
  paramBind.buffer_type = MYSQL_TYPE_STRING;
  paramBind.buffer = const_cast<char*>(strTable.data());
  paramBind.buffer_length = nParamLength;
  paramBind.length = &nParamLength;
  if (mysql_stmt_bind_param(stmt.get(), &paramBind) != 0) return fnStmtError();
  if (mysql_stmt_execute(stmt.get()) != 0) return fnStmtError();

  constexpr int kColumns = 6;
  MYSQL_BIND resultBind[kColumns];
  unsigned long nLengths[kColumns] = {};
  my_bool bNull[kColumns] = {};
  std::memset(resultBind, 0, sizeof resultBind);
  for (int i = 0; i < kColumns; ++i) {
    // Zero-sized buffers: every fetch reports the real length, read with fetch_column.
    resultBind[i].buffer_type = MYSQL_TYPE_STRING;
    resultBind[i].length = &nLengths[i];
    resultBind[i].is_null = &bNull[i];
  }
  if (mysql_stmt_bind_result(stmt.get(), resultBind) != 0) return fnStmtError();
  if (mysql_stmt_store_result(stmt.get()) != 0) return fnStmtError();

  for (;;) {
    const int nFetch = mysql_stmt_fetch(stmt.get());
    if (nFetch == MYSQL_NO_DATA) break;
    if (nFetch == 1) return fnStmtError();
    std::optional<std::string> values[kColumns];
    for (int i = 0; i < kColumns; ++i) {
      if (bNull[i]) continue;
      std::string strValue(nLengths[i], '\0');
      if (nLengths[i] > 0) {
        MYSQL_BIND columnBind;
        std::memset(&columnBind, 0, sizeof columnBind);
        unsigned long nGot = 0;
        columnBind.buffer_type = MYSQL_TYPE_STRING;
        columnBind.buffer = &strValue[0];
        columnBind.buffer_length = nLengths[i];
        columnBind.length = &nGot;
        if (mysql_stmt_fetch_column(stmt.get(), &columnBind, static_cast<unsigned int>(i), 0) != 0)
          return fnStmtError();
      }
      values[i] = std::move(strValue);
    }
    CColumnInfo info;
    info.m_strName = values[0].value_or("");
    info.m_strType = values[1].value_or("");
    info.m_strMaxLength = values[2];
    info.m_bPrimaryKey = values[3].value_or("") == "PRI";
    info.m_bNullable = values[4].value_or("") == "YES";
    info.m_strDefault = values[5];
    vecOut.push_back(std::move(info));
  }
  return true;
}
