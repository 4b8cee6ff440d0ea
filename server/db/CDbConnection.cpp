#include "CDbConnection.h"

#include <mysql.h>
#include <errmsg.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// Backslash escapes stay on (no NO_BACKSLASH_ESCAPES): the client quotes values with them.
const char* const kSqlMode =
    "STRICT_TRANS_TABLES,STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION";

// Invisible columns (the search index's) are the schema's own: SELECT * leaves them out too.
const char* const kDescribeSql =
    "SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, COLUMN_KEY, IS_NULLABLE, "
    "COLUMN_DEFAULT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
    "TABLE_NAME = ? AND EXTRA NOT LIKE '%INVISIBLE%' ORDER BY ORDINAL_POSITION";

// Server errors that mean the connection, not the statement, failed.
constexpr unsigned int kServerShutdown = 1053;    // ER_SERVER_SHUTDOWN
constexpr unsigned int kConnectionKilled = 1927;  // ER_CONNECTION_KILLED
// What a Galera node that is not ready answers to every statement ("WSREP has not yet
// prepared node for application use"); its connection stays usable.
constexpr unsigned int kNodeNotReady = 1047;      // ER_UNKNOWN_COM_ERROR

bool IsConnectionCode(unsigned int nCode) {
  return (nCode >= 2000 && nCode < 3000) || nCode == kServerShutdown || nCode == kConnectionKilled;
}

void Classify(CDbError& error) {
  error.m_bConnection = IsConnectionCode(error.m_nCode);
  error.m_bUnavailable = error.m_bConnection || error.m_nCode == kNodeNotReady;
}

struct CStmtCloser {
  void operator()(MYSQL_STMT* pStmt) const { mysql_stmt_close(pStmt); }
};

struct CResultFree {
  void operator()(MYSQL_RES* pResult) const { mysql_free_result(pResult); }
};

// Keeps a whole result in a CDbRows.
class CCollectingSink : public CDbRowSink {
public:
  explicit CCollectingSink(CDbRows& rows) : m_rows(rows) {}
  void Columns(const std::vector<std::string>& vecNames) override { m_rows.m_vecColumns = vecNames; }
  bool Row(const char* const* ppValues, const unsigned long* pLengths) override {
    std::vector<std::optional<std::string>> vecRow;
    vecRow.reserve(m_rows.m_vecColumns.size());
    for (std::size_t i = 0; i < m_rows.m_vecColumns.size(); ++i) {
      if (ppValues[i]) vecRow.emplace_back(std::string(ppValues[i], pLengths[i]));
      else vecRow.emplace_back(std::nullopt);
    }
    m_rows.m_vecRows.push_back(std::move(vecRow));
    return true;
  }

private:
  CDbRows& m_rows;
};

}  // namespace

CDbConnection::CDbConnection(CDbSettings settings) : m_settings(std::move(settings)) {}

CDbConnection::~CDbConnection() { Close(); }

void CDbConnection::Close() {
  if (m_eAsyncStep != EAsyncStep::None) {
    // A statement still under way is given up: nothing more of it is read.
    if (m_pMysql) mariadb_cancel(m_pMysql);
    if (m_pAsyncRes) mysql_free_result(m_pAsyncRes);
    m_pAsyncRes = nullptr;
    m_eAsyncStep = EAsyncStep::None;
  }
  if (m_pMysql) {
    if (m_fnCloseHook) m_fnCloseHook();
    mysql_close(m_pMysql);
    m_pMysql = nullptr;
  }
  m_bResetPending = false;
  m_bDirty = false;
  m_nThreadId = 0;
}

void CDbConnection::FillError(CDbError& error) const {
  error.m_nCode = m_pMysql ? mysql_errno(m_pMysql) : 0;
  error.m_strMessage = m_pMysql ? mysql_error(m_pMysql) : "no connection";
  Classify(error);
}

bool CDbConnection::Open(CDbError& error, bool bSelectDatabase) {
  if (m_pMysql) return true;
  MYSQL* pMysql = mysql_init(nullptr);
  if (!pMysql) {
    error = {0, "out of memory while opening a database connection", true, true};
    return false;
  }
  const unsigned int nConnectTimeout = static_cast<unsigned int>(m_settings.m_nConnectTimeoutSec);
  mysql_options(pMysql, MYSQL_OPT_CONNECT_TIMEOUT, &nConnectTimeout);
  if (m_settings.m_nReadTimeoutSec > 0) {
    const unsigned int nTimeout = static_cast<unsigned int>(m_settings.m_nReadTimeoutSec);
    mysql_options(pMysql, MYSQL_OPT_READ_TIMEOUT, &nTimeout);
  }
  if (m_settings.m_nWriteTimeoutSec > 0) {
    const unsigned int nTimeout = static_cast<unsigned int>(m_settings.m_nWriteTimeoutSec);
    mysql_options(pMysql, MYSQL_OPT_WRITE_TIMEOUT, &nTimeout);
  }
  mysql_options(pMysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  const unsigned int nNoLocalInfile = 0;
  mysql_options(pMysql, MYSQL_OPT_LOCAL_INFILE, &nNoLocalInfile);
  // Allows the session reset to be sent without waiting for its answer; the blocking
  // calls keep working as they are.
  mysql_options(pMysql, MYSQL_OPT_NONBLOCK, nullptr);

  const char* pszHost = nullptr;
  const char* pszSocket = nullptr;
  if (!m_settings.m_strSocket.empty()) pszSocket = m_settings.m_strSocket.c_str();
  else pszHost = m_settings.m_strHost.c_str();
  const char* pszDb = bSelectDatabase && !m_settings.m_strDatabase.empty()
                          ? m_settings.m_strDatabase.c_str() : nullptr;
  // No CLIENT_MULTI_STATEMENTS: one statement per call.
  if (!mysql_real_connect(pMysql, pszHost, m_settings.m_strUser.c_str(), m_settings.m_strPassword.c_str(),
                          pszDb, static_cast<unsigned int>(m_settings.m_nPort), pszSocket, 0)) {
    error.m_nCode = mysql_errno(pMysql);
    error.m_strMessage = mysql_error(pMysql);
    error.m_bConnection = error.m_bUnavailable = true;
    mysql_close(pMysql);
    return false;
  }
  const char* pszServer = mysql_get_server_info(pMysql);
  m_bMariaDb = pszServer && std::strstr(pszServer, "MariaDB") != nullptr;
  m_pMysql = pMysql;
  if (!ApplySessionSettings(error)) {
    error.m_bConnection = error.m_bUnavailable = true;
    Close();
    return false;
  }
  m_nThreadId = mysql_thread_id(m_pMysql);
  return true;
}

bool CDbConnection::ApplySessionSettings(CDbError& error) {
  char szTime[64];
  if (m_bMariaDb) {
    std::snprintf(szTime, sizeof szTime, "max_statement_time=%.3f", m_settings.m_dMaxStatementTimeSec);
  } else {
    // MySQL bounds SELECT statements only, in milliseconds.
    std::snprintf(szTime, sizeof szTime, "max_execution_time=%lu",
                  static_cast<unsigned long>(m_settings.m_dMaxStatementTimeSec * 1000.0 + 0.5));
  }
  // The character set too: a reset session may take the server's defaults for it.
  const std::string strSet = std::string("SET NAMES utf8mb4, SESSION sql_mode='") + kSqlMode + "', " + szTime;
  if (mysql_real_query(m_pMysql, strSet.data(), static_cast<unsigned long>(strSet.size())) != 0) {
    FillError(error);
    return false;
  }
  return true;
}

void CDbConnection::ResetSession() {
  if (!m_pMysql || m_bResetPending || !m_bDirty) return;
  int nResult = 0;
  const int nStatus = mysql_reset_connection_start(&nResult, m_pMysql);
  if (nStatus != 0) {
    m_bResetPending = true;
    m_nResetWaitStatus = nStatus;
    return;
  }
  // Done at once (or failed): a failed reset leaves a session that must not be used again.
  if (nResult != 0 || !AfterReset()) Close();
}

bool CDbConnection::AfterReset() {
  CDbError error;
  if (!m_settings.m_bServerDefaultsFit && !ApplySessionSettings(error)) return false;
  // The reset keeps the found-rows count of the last SELECT; a SELECT of no rows clears it.
  static const char kClearFoundRows[] = "SELECT 0 FROM DUAL WHERE 0";
  if (mysql_real_query(m_pMysql, kClearFoundRows, sizeof kClearFoundRows - 1) != 0) return false;
  if (MYSQL_RES* pResult = mysql_store_result(m_pMysql)) mysql_free_result(pResult);
  m_bDirty = false;
  return true;
}

bool CDbConnection::CleanSession(CDbError& error) {
  if (!Ready(error)) return false;
  if (!m_bDirty) return true;
  ResetSession();
  // A session that could not be reset is replaced by a new one, which starts clean.
  if (!FinishReset()) Close();
  return Open(error);
}

bool CDbConnection::FinishReset() {
  if (!m_bResetPending) return true;
  m_bResetPending = false;
  int nResult = 0;
  int nStatus = m_nResetWaitStatus;
  const auto tpDeadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(m_settings.m_nReadTimeoutSec > 0 ? m_settings.m_nReadTimeoutSec : 3600);
  while (nStatus != 0) {
    pollfd fd{static_cast<int>(mysql_get_socket(m_pMysql)), 0, 0};
    if (nStatus & MYSQL_WAIT_READ) fd.events |= POLLIN;
    if (nStatus & MYSQL_WAIT_WRITE) fd.events |= POLLOUT;
    auto nLeftMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                       tpDeadline - std::chrono::steady_clock::now()).count();
    if (nStatus & MYSQL_WAIT_TIMEOUT) nLeftMs = std::min<long long>(nLeftMs, mysql_get_timeout_value_ms(m_pMysql));
    if (nLeftMs < 0) nLeftMs = 0;
    const int nReady = ::poll(&fd, 1, static_cast<int>(nLeftMs));
    if (nReady < 0 && errno == EINTR) continue;
    int nEvents = 0;
    if (nReady > 0) {
      if (fd.revents & (POLLIN | POLLERR | POLLHUP)) nEvents |= MYSQL_WAIT_READ;
      if (fd.revents & POLLOUT) nEvents |= MYSQL_WAIT_WRITE;
    } else if (nStatus & MYSQL_WAIT_TIMEOUT) {
      nEvents = MYSQL_WAIT_TIMEOUT;
    } else {
      return false;  // the server did not answer within the read time-out
    }
    nStatus = mysql_reset_connection_cont(&nResult, m_pMysql, nEvents);
  }
  return nResult == 0 && AfterReset();
}

bool CDbConnection::Ready(CDbError& error) {
  // A session whose reset failed is dropped; a new connection starts clean.
  if (m_pMysql && !FinishReset()) Close();
  DropIfClosedByServer();
  return Open(error);
}

void CDbConnection::DropIfClosedByServer() {
  if (!m_pMysql || m_bResetPending || m_eAsyncStep != EAsyncStep::None) return;
  // Between statements the server sends nothing: what can be read now is the end of the
  // connection (or its last words before it), and a statement sent into it would be lost
  // with an error that cannot tell whether it ran.
  char cByte = 0;
  const ssize_t nPeek = ::recv(static_cast<int>(mysql_get_socket(m_pMysql)), &cByte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (nPeek < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  Close();
}

bool CDbConnection::IsReadyNow() {
  DropIfClosedByServer();
  return m_pMysql != nullptr && !m_bResetPending;
}

bool CDbConnection::ExecuteOnce(const std::string& strSql, CDbRowSink& sink, CDbResult& result, CDbError& error) {
  result = CDbResult();
  // Even a statement that fails leaves its row count and warnings in the session.
  m_bDirty = true;
  if (mysql_real_query(m_pMysql, strSql.data(), static_cast<unsigned long>(strSql.size())) != 0) {
    FillError(error);
    return false;
  }
  // Rows are read one by one as the server sends them; none are buffered here.
  MYSQL_RES* pResult = mysql_use_result(m_pMysql);
  if (!pResult) {
    if (mysql_field_count(m_pMysql) != 0) {
      FillError(error);
      return false;
    }
    result.m_nAffected = mysql_affected_rows(m_pMysql);
    return true;
  }
  std::unique_ptr<MYSQL_RES, CResultFree> guard(pResult);
  result.m_bHasResultSet = true;
  const unsigned int nFields = mysql_num_fields(pResult);
  MYSQL_FIELD* pFields = mysql_fetch_fields(pResult);
  std::vector<std::string> vecNames;
  vecNames.reserve(nFields);
  for (unsigned int i = 0; i < nFields; ++i) vecNames.emplace_back(pFields[i].name, pFields[i].name_length);
  sink.Columns(vecNames);
  while (MYSQL_ROW row = mysql_fetch_row(pResult)) {
    ++result.m_nRows;
    if (!sink.Row(row, mysql_fetch_lengths(pResult))) {
      // Freeing an unfinished result would read the rest of it; cutting the connection
      // makes the server stop the statement at its next write instead.
      result.m_bStopped = true;
      mariadb_cancel(m_pMysql);
      guard.reset();
      Close();
      result.m_nAffected = result.m_nRows;
      return true;
    }
  }
  // The end of the rows and a failure in the middle of them look alike: ask.
  if (mysql_errno(m_pMysql) != 0) {
    FillError(error);
    return false;
  }
  result.m_nAffected = result.m_nRows;
  return true;
}

bool CDbConnection::Execute(const std::string& strSql, CDbRowSink& sink, CDbResult& result, CDbError& error) {
  if (!Ready(error)) return false;
  if (ExecuteOnce(strSql, sink, result, error)) return true;
  // "Gone away" means the statement never reached the server, so running it again is safe;
  // a connection lost during the statement is not retried (it may have run).
  if (error.m_nCode == CR_SERVER_GONE_ERROR && result.m_nRows == 0) {
    Close();
    if (!Open(error)) return false;
    if (ExecuteOnce(strSql, sink, result, error)) return true;
  }
  if (error.m_bConnection) Close();
  return false;
}

bool CDbConnection::Execute(const std::string& strSql, CDbRows& out, CDbError& error) {
  out = CDbRows();
  CCollectingSink sink(out);
  CDbResult result;
  if (!Execute(strSql, sink, result, error)) {
    out = CDbRows();
    return false;
  }
  out.m_bHasResultSet = result.m_bHasResultSet;
  out.m_nAffected = result.m_nAffected;
  return true;
}

bool CDbConnection::Ping(CDbError& error) {
  if (!Ready(error)) return false;
  if (mysql_ping(m_pMysql) == 0) return true;
  FillError(error);
  error.m_bConnection = error.m_bUnavailable = true;
  Close();
  return Open(error);
}

bool CDbConnection::CheckServes(CDbError& error) {
  // Statements every account may run, also on a node that is not ready: a server without
  // Galera has wsrep_on OFF (or, MySQL, no such variable) and needs no more.
  auto fnValue = [&](const char* pszSql, std::string& strValue) {
    CDbRows rows;
    if (!Execute(pszSql, rows, error)) return false;
    strValue.clear();
    if (!rows.m_vecRows.empty() && rows.m_vecRows.front().size() >= 2 && rows.m_vecRows.front()[1])
      strValue = *rows.m_vecRows.front()[1];
    return true;
  };
  std::string strValue;
  if (!fnValue("SHOW GLOBAL VARIABLES LIKE 'wsrep_on'", strValue)) return false;
  if (strValue != "ON") return true;
  if (!fnValue("SHOW GLOBAL STATUS LIKE 'wsrep_ready'", strValue)) return false;
  if (strValue == "ON") return true;
  error = {0, "the cluster node is not ready for statements (wsrep_ready is " + strValue + ")", false, true};
  return false;
}

bool CDbConnection::DescribeTable(const std::string& strTable, std::vector<CColumnInfo>& vecOut,
                                  CDbError& error) {
  vecOut.clear();
  if (!Ready(error)) return false;
  std::unique_ptr<MYSQL_STMT, CStmtCloser> stmt(mysql_stmt_init(m_pMysql));
  if (!stmt) {
    FillError(error);
    return false;
  }
  auto fnStmtError = [&]() {
    error.m_nCode = mysql_stmt_errno(stmt.get());
    error.m_strMessage = mysql_stmt_error(stmt.get());
    Classify(error);
    if (error.m_bConnection) {
      stmt.reset();
      Close();
    }
    return false;
  };
  m_bDirty = true;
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

int CDbConnection::Socket() const { return m_pMysql ? static_cast<int>(mysql_get_socket(m_pMysql)) : -1; }

CDbConnection::EWait CDbConnection::AsyncStatus(int nStatus) {
  // The library adds a time-out to its waits when the connection has read and write
  // time-outs; a statement without blocking has them watched by its loop instead
  // (AbandonExecute), so only the socket's readiness is waited for.
  if (nStatus & MYSQL_WAIT_WRITE) return EWait::Write;
  return EWait::Read;
}

CDbConnection::EWait CDbConnection::StartExecute(const std::string& strSql, CDbRowSink& sink, CDbResult& result,
                                                 CDbError& error) {
  result = CDbResult();
  m_pAsyncSink = &sink;
  m_pAsyncResult = &result;
  m_pAsyncError = &error;
  m_bAsyncOk = false;
  if (!IsReadyNow()) {
    error = {CR_SERVER_GONE_ERROR, "no connection", true, true};
    return FinishAsync(false);
  }
  // Even a statement that fails leaves its row count and warnings in the session.
  m_bDirty = true;
  m_eAsyncStep = EAsyncStep::Query;
  int nError = 0;
  const int nStatus = mysql_real_query_start(&nError, m_pMysql, strSql.data(), static_cast<unsigned long>(strSql.size()));
  if (nStatus != 0) return AsyncStatus(nStatus);
  return AfterQuery(nError);
}

CDbConnection::EWait CDbConnection::ContinueExecute() {
  // The events that came: the socket is ready for what the library waits for.
  const int nReady = MYSQL_WAIT_READ | MYSQL_WAIT_WRITE;
  if (m_eAsyncStep == EAsyncStep::Query) {
    int nError = 0;
    const int nStatus = mysql_real_query_cont(&nError, m_pMysql, nReady);
    if (nStatus != 0) return AsyncStatus(nStatus);
    return AfterQuery(nError);
  }
  if (m_eAsyncStep == EAsyncStep::Rows) {
    MYSQL_ROW row = nullptr;
    const int nStatus = mysql_fetch_row_cont(&row, m_pAsyncRes, nReady);
    if (nStatus != 0) return AsyncStatus(nStatus);
    return AfterRow(row);
  }
  return EWait::Done;
}

CDbConnection::EWait CDbConnection::AfterQuery(int nError) {
  if (nError != 0) {
    FillError(*m_pAsyncError);
    return FinishAsync(false);
  }
  // Rows are read one by one as the server sends them; none are buffered here.
  MYSQL_RES* pResult = mysql_use_result(m_pMysql);
  if (!pResult) {
    if (mysql_field_count(m_pMysql) != 0) {
      FillError(*m_pAsyncError);
      return FinishAsync(false);
    }
    m_pAsyncResult->m_nAffected = mysql_affected_rows(m_pMysql);
    return FinishAsync(true);
  }
  m_pAsyncRes = pResult;
  m_pAsyncResult->m_bHasResultSet = true;
  const unsigned int nFields = mysql_num_fields(pResult);
  MYSQL_FIELD* pFields = mysql_fetch_fields(pResult);
  std::vector<std::string> vecNames;
  vecNames.reserve(nFields);
  for (unsigned int i = 0; i < nFields; ++i) vecNames.emplace_back(pFields[i].name, pFields[i].name_length);
  m_pAsyncSink->Columns(vecNames);
  m_eAsyncStep = EAsyncStep::Rows;
  MYSQL_ROW row = nullptr;
  const int nStatus = mysql_fetch_row_start(&row, m_pAsyncRes);
  if (nStatus != 0) return AsyncStatus(nStatus);
  return AfterRow(row);
}

CDbConnection::EWait CDbConnection::AfterRow(char** ppRow) {
  // Rows the library already holds are taken without returning to the loop.
  while (ppRow) {
    ++m_pAsyncResult->m_nRows;
    if (!m_pAsyncSink->Row(ppRow, mysql_fetch_lengths(m_pAsyncRes))) {
      // Freeing an unfinished result would read the rest of it; cutting the connection
      // makes the server stop the statement at its next write instead.
      m_pAsyncResult->m_bStopped = true;
      m_pAsyncResult->m_nAffected = m_pAsyncResult->m_nRows;
      Close();
      return FinishAsync(true);
    }
    const int nStatus = mysql_fetch_row_start(&ppRow, m_pAsyncRes);
    if (nStatus != 0) return AsyncStatus(nStatus);
  }
  // The end of the rows and a failure in the middle of them look alike: ask.
  const bool bOk = mysql_errno(m_pMysql) == 0;
  if (!bOk) FillError(*m_pAsyncError);
  else m_pAsyncResult->m_nAffected = m_pAsyncResult->m_nRows;
  return FinishAsync(bOk);
}

CDbConnection::EWait CDbConnection::FinishAsync(bool bOk) {
  if (m_pAsyncRes) {
    // Every row has been read: freeing the result reads nothing more.
    mysql_free_result(m_pAsyncRes);
    m_pAsyncRes = nullptr;
  }
  m_eAsyncStep = EAsyncStep::None;
  m_bAsyncOk = bOk;
  if (!bOk && m_pAsyncError->m_bConnection) Close();
  return EWait::Done;
}

void CDbConnection::AbandonExecute() {
  if (m_eAsyncStep == EAsyncStep::None) return;
  Close();
  *m_pAsyncError = {CR_SERVER_LOST, "the database server did not answer in time", true, true};
  m_bAsyncOk = false;
}
