// Runs one posted command: reads the XML body, checks the statement against its kind and
// runs it on a database connection, writing the JSON answer from the rows as they arrive.
// The answer is either a 200 JSON document with AUTOCODE or an HTML error page with a
// non-200 status (see CCommandReply). No request sees what another left in its database
// session: a statement that can read or keep session state (CSqlGuard::MayUseSessionState)
// runs on a freshly reset session, which is reset again after it.
// A command is prepared (Prepare: body read, statement checked, no database needed) and then
// run: blocking the calling thread (Run), or, for the plans that allow it, without blocking
// through CCommandStatement. Handle does both on the calling thread's own connection.
// Safe to call from many threads at once; each uses its own connection.
#pragma once

#include "CCommandReply.h"
#include "CSqlGuard.h"

#include <string>

class CDbConnection;
class CDbEngine;
class CRequestCancel;

// A command whose body has been read and whose statement has been checked.
struct CCommandPlan {
  CSqlGuard::EKind m_eKind = CSqlGuard::EKind::Query;
  std::string m_strStatement;   // the statement; for TABLEINFO the table name
  bool m_bSessionState = true;  // the statement may read or keep session state

  // True when the command is one statement that neither describes a table nor needs a
  // session reset around it, so that it can run without blocking (CCommandStatement).
  bool IsPlainStatement() const { return m_eKind != CSqlGuard::EKind::TableInfo && !m_bSessionState; }
};

class CCommandHandler {
public:
  explicit CCommandHandler(CDbEngine& engine) : m_engine(engine) {}

  // Reads the body and checks its statement. Returns true with the plan (reply.m_strKind
  // set), or false with the reply set to its error page. Never throws.
  bool Prepare(const std::string& strBody, CCommandPlan& plan, CCommandReply& reply) const;

  // Runs a prepared command on connection, blocking the calling thread; always fills the
  // reply (its kind stays). pCancel (may be null) tells when the client went away: a Cancel
  // while the statement runs stops it on the database (KILL QUERY), a Cancel before it
  // starts keeps it from running. Never throws.
  void Run(const CCommandPlan& plan, CDbConnection& connection, CCommandReply& reply,
           CRequestCancel* pCancel = nullptr) const;

  // Prepare and Run on the calling thread's own connection.
  void Handle(const std::string& strBody, CCommandReply& reply, CRequestCancel* pCancel = nullptr) const;

  CDbEngine& Engine() const { return m_engine; }

private:
  CDbEngine& m_engine;
};
