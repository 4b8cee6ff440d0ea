// One connection to a MariaDB/MySQL server (the gateway's private server over its socket,
// or any server in server mode), opened with the gateway's session settings: utf8mb4,
// strict SQL mode with backslash escapes, a statement time bound, no multi-statements and
// no local file loading, and read and write time-outs so that a stalled server is noticed.
// Result sets are read row by row into a CDbRowSink while the server sends them. Besides
// the blocking calls, a statement can run without blocking (StartExecute and
// ContinueExecute), for an event loop that waits on the connection's socket meanwhile; the
// two kinds may be mixed on one connection, one statement at a time.
// A connection is used by one thread at a time (CDbEngine::ThreadConnection hands each
// worker its own; a pooled session is used by its loop or lent to one worker). Only
// ServerThreadId may be called from another thread while it is in use.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CDbRowSink.h"

struct st_mysql;
struct st_mysql_res;

struct CDbSettings {
  std::string m_strHost;
  int m_nPort = 0;
  std::string m_strSocket;  // used instead of host and port when set
  std::string m_strUser;
  std::string m_strPassword;
  std::string m_strDatabase;
  int m_nConnectTimeoutSec = 10;
  int m_nReadTimeoutSec = 0;   // 0: no bound
  int m_nWriteTimeoutSec = 0;  // 0: no bound
  double m_dMaxStatementTimeSec = 0;  // 0: no bound
  // True when the server's own defaults are the gateway's session settings (the private
  // server is started with them), so that a reset session needs no SET of its own.
  bool m_bServerDefaultsFit = false;
};

struct CDbError {
  unsigned int m_nCode = 0;
  std::string m_strMessage;
  // True when the connection itself failed (not the statement): the database is unavailable.
  bool m_bConnection = false;
  // True when the database cannot serve now, the statement being none the worse: the
  // connection failed, or a cluster node is not ready (cut off from the others, or still
  // catching up).
  bool m_bUnavailable = false;
};

// What a statement gave besides the rows handed to the sink.
struct CDbResult {
  bool m_bHasResultSet = false;
  std::uint64_t m_nRows = 0;      // rows handed to the sink
  std::uint64_t m_nAffected = 0;  // rows changed; the row count for a result set
  bool m_bStopped = false;        // the sink stopped the reading; the rest was dropped
};

// A whole result set in memory, for the gateway's own small statements.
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
  const CDbSettings& Settings() const { return m_settings; }
  void Close();

  // Runs one statement and hands its rows, if any, to sink as they arrive. On failure
  // error is filled (rows already handed over stay with the sink). A lost connection is
  // reopened and the statement retried once when the server went away before the
  // statement was sent. When the sink stops the reading, the rest of the result is
  // dropped by closing the connection, so the server stops sending at once.
  bool Execute(const std::string& strSql, CDbRowSink& sink, CDbResult& result, CDbError& error);

  // The same, keeping the whole result in out (for the gateway's own statements).
  bool Execute(const std::string& strSql, CDbRows& out, CDbError& error);

  // Describes the columns of a table of the current database, in column order, reading
  // information_schema with the name as a bound parameter. A missing table gives true and
  // an empty list.
  bool DescribeTable(const std::string& strTable, std::vector<CColumnInfo>& vecOut, CDbError& error);

  // Checks that the connection still answers (reopening it when needed), within the
  // connection's time-outs.
  bool Ping(CDbError& error);

  // Checks that a statement can run now: the server answers one, and a node of a Galera
  // cluster is ready for statements (wsrep_ready). False with the error filled otherwise.
  bool CheckServes(CDbError& error);

  // Drops what the statements since the last reset left in the session: user variables,
  // user locks (GET_LOCK), the last insert id and row counts, temporary tables, session
  // settings (the gateway's own are set again). The reset is sent at once, so the server
  // releases the locks now, and its answer is read before the next statement on this
  // connection, so the request that ends does not wait for it. A closed connection, or one
  // on which nothing ran since its last reset, needs nothing.
  void ResetSession();

  // Makes sure the session holds nothing of earlier statements before the next one: resets
  // it now, and waits for that, when a statement ran since the last reset. Returns false
  // with the error filled when the connection fails.
  bool CleanSession(CDbError& error);

  // The server's id of this connection, 0 when it is closed; safe from any thread. The
  // argument of the KILL QUERY that stops a statement running here.
  unsigned long ServerThreadId() const { return m_nThreadId.load(); }

  // What a statement run without blocking waits for before it can go on.
  enum class EWait { Done, Read, Write };

  // True when a statement can start at once without blocking: the connection is open, no
  // reset of its session is still to be finished, and the server has not closed it (after a
  // restart, say; it is then closed here, so that a new one is opened for the statement).
  bool IsReadyNow();

  // The socket of the open connection, -1 when it is closed.
  int Socket() const;

  // Starts strSql as Execute does, without blocking, on a connection that IsReadyNow (it is
  // neither opened nor retried here). Returns Done when the statement has ended (its outcome
  // in ExecuteSucceeded, as Execute's result), else what to wait for on Socket() before
  // ContinueExecute. sink, result and error must outlive the statement.
  EWait StartExecute(const std::string& strSql, CDbRowSink& sink, CDbResult& result, CDbError& error);
  // Goes on with the statement once the socket is ready for what was asked.
  EWait ContinueExecute();
  // The outcome of the statement that returned Done: true, or false with the error filled.
  bool ExecuteSucceeded() const { return m_bAsyncOk; }
  // Gives up the statement under way as a lost connection (the database did not answer in
  // time): the connection is closed and the outcome is the error CR_SERVER_LOST.
  void AbandonExecute();

  // Runs just before the connection's socket is closed, on the closing thread, so that a
  // loop watching the socket lets go of it before its number can be reused.
  void SetCloseHook(std::function<void()> fnHook) { m_fnCloseHook = std::move(fnHook); }

private:
  enum class EAsyncStep { None, Query, Rows };

  EWait AsyncStatus(int nStatus);
  EWait AfterQuery(int nError);
  EWait AfterRow(char** ppRow);  // a row as the client library hands it over, null at the end
  EWait FinishAsync(bool bOk);

  bool Ready(CDbError& error);
  // Closes an idle connection whose server has closed its end (or sent what nobody asked
  // for), so that no statement is sent into it.
  void DropIfClosedByServer();
  bool FinishReset();
  bool AfterReset();
  bool ApplySessionSettings(CDbError& error);
  bool ExecuteOnce(const std::string& strSql, CDbRowSink& sink, CDbResult& result, CDbError& error);
  void FillError(CDbError& error) const;

  CDbSettings m_settings;
  st_mysql* m_pMysql = nullptr;
  bool m_bMariaDb = true;
  bool m_bResetPending = false;
  bool m_bDirty = false;  // a statement ran since the session was new or reset
  int m_nResetWaitStatus = 0;
  std::atomic<unsigned long> m_nThreadId{0};
  std::function<void()> m_fnCloseHook;

  // The statement under way without blocking.
  EAsyncStep m_eAsyncStep = EAsyncStep::None;
  CDbRowSink* m_pAsyncSink = nullptr;
  CDbResult* m_pAsyncResult = nullptr;
  CDbError* m_pAsyncError = nullptr;
  st_mysql_res* m_pAsyncRes = nullptr;
  bool m_bAsyncOk = false;
};
