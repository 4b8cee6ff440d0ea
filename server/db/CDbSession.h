// One of the gateway's database sessions: a connection that belongs to one I/O loop for its
// whole life, and the running of a statement on it without blocking, the loop watching the
// connection's socket meanwhile. The session is used on its loop's thread, or lent whole to one worker
// thread (Lend, then Return on the loop's thread), and the loop does not watch its socket
// meanwhile. A wait that lasts longer than the connection's read or write time-out is ended
// from the loop's tick as abandoned, so a stalled database server cannot hold a request.
// Owned by CDbSessionPool.
#pragma once

#include "CDbAsyncStatement.h"
#include "CDbConnection.h"

#include <boost/asio/posix/stream_descriptor.hpp>

#include <chrono>
#include <functional>

class CIoLoop;

class CDbSession {
public:
  using Clock = std::chrono::steady_clock;

  CDbSession(CIoLoop& loop, const CDbSettings& settings);
  ~CDbSession();
  CDbSession(const CDbSession&) = delete;
  CDbSession& operator=(const CDbSession&) = delete;

  CIoLoop& Loop() const { return m_loop; }
  CDbConnection& Connection() { return m_connection; }

  // Runs the statement to its end without blocking: whenever it waits for the database the
  // loop serves others, and a wait past the connection's time-out gives the statement up
  // (Abandon). fnDone(nullptr) once it has ended (its Finish gives the reply), or
  // fnDone(reason) when it failed inside the gateway (the connection is then closed). One
  // statement at a time, on the loop's thread; the statement must live until fnDone.
  using FnDone = std::function<void(const char* pszFailure)>;
  void Run(CDbAsyncStatement& statement, FnDone fnDone);

  // Before the session goes to a worker thread: the loop lets go of the socket, which the
  // worker may close and open anew. On the loop's thread.
  void Lend();
  // The session is back from the worker. On the loop's thread.
  void Return();

  // Gives up a wait that has lasted past the connection's time-out. On the loop's thread.
  void CheckDeadline(Clock::time_point tpNow);

private:
  // Calls fnReady on the loop once the socket is ready for eWait (Read or Write), with true
  // when the wait was given up instead: past its time-out, or the socket could not be watched.
  void Wait(CDbConnection::EWait eWait, std::function<void(bool bAbandoned)> fnReady);
  void Step(CDbAsyncStatement& statement, CDbConnection::EWait eWait, FnDone fnDone);
  void Release();

  CIoLoop& m_loop;
  boost::asio::posix::stream_descriptor m_descriptor;  // the connection's socket while watched
  CDbConnection m_connection;  // after the descriptor: it lets go of the socket before it closes
  bool m_bLent = false;
  bool m_bWaiting = false;
  bool m_bAbandon = false;
  Clock::time_point m_tpWaitSince;
  Clock::duration m_waitLimit{};
  std::function<void(bool)> m_fnReady;
};
