// A statement that a database session (CDbSession) runs without blocking: started once,
// then continued each time the connection's socket is ready for what it asked, or given up
// when the database did not answer in time. What the statement is and what it answers is
// the implementer's; the session only drives it. Used on the session's loop thread.
#pragma once

#include "CDbConnection.h"

class CDbAsyncStatement {
public:
  using EWait = CDbConnection::EWait;

  virtual ~CDbAsyncStatement() = default;

  // Starts the statement; Done when it has ended, else what to wait for on the socket.
  virtual EWait Start() = 0;
  // Goes on once the socket is ready for what the last step asked.
  virtual EWait Continue() = 0;
  // Gives the statement up as one the database did not answer in time.
  virtual void Abandon() = 0;
};
