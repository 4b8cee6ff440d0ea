// One checked statement of a QUERY, COUNT, INSERT or DELETE command on a database
// connection, and the reply it gives: the rows written into the JSON answer as they arrive
// (within the reply bounds), the count's first value, or the number of affected rows.
// While the statement runs, a cancel of its request stops it on the database (KILL QUERY
// over a connection of the cancelling thread's own, without a lock held meanwhile); a
// later cancel can never hit the connection's next statement, since the connection takes
// none until a kill on its way has been answered (AfterKill).
// The statement runs either blocking the calling thread (Run) or without blocking (Start,
// then Continue each time the connection's socket is ready for what was asked), on the
// thread that uses the connection. The object is used by one thread at a time; the cancel
// may come from any thread. The engine, statement text, connection and cancel link must
// outlive it.
#pragma once

#include "../db/CDbAsyncStatement.h"
#include "../db/CDbConnection.h"
#include "CSqlGuard.h"

#include <functional>
#include <memory>
#include <string>

class CDbEngine;
class CRequestCancel;
struct CCommandReply;

class CCommandStatement : public CDbAsyncStatement {
public:

  // pCancel may be null (nobody can cancel the request).
  CCommandStatement(CDbEngine& engine, CSqlGuard::EKind eKind, const std::string& strSql, CDbConnection& connection,
                    CRequestCancel* pCancel);
  ~CCommandStatement() override;
  CCommandStatement(const CCommandStatement&) = delete;
  CCommandStatement& operator=(const CCommandStatement&) = delete;

  // Runs the statement to its end on the calling thread (opening the connection when it is
  // closed, and once more when it had gone away before the statement reached the server).
  // A statement whose request is already cancelled is not run (Run and Start alike).
  void Run();

  // Starts the statement without blocking on a connection that IsReadyNow; Done when it has
  // ended, else what to wait for on the connection's socket before Continue.
  EWait Start() override;
  EWait Continue() override;
  // Gives up a statement under way as one the database did not answer in time (the
  // connection is closed; the reply says the database cannot be reached).
  void Abandon() override;

  // After the statement ended without blocking: true when the connection may take its next
  // statement now; false when a kill of this one is still on its way, and fnSettled runs
  // (on the thread that sent it) once it has been answered. Run waits for that itself.
  bool AfterKill(std::function<void()> fnSettled);

  // True when a statement run without blocking failed only because the connection had gone
  // away before the statement reached the server: Run may then run it again.
  bool MayRunAgain() const;

  // The reply of the statement that has ended.
  void Finish(CCommandReply& reply);

private:
  struct CState;

  bool EndsUnrun();
  void Begin();
  EWait Ended(EWait eWait);

  std::unique_ptr<CState> m_pState;
};
