// Runs one posted command: reads the XML body, checks the statement against its kind and
// runs it on the calling thread's database connection, writing the JSON answer from the rows
// as they arrive. The answer is either a 200 JSON document with AUTOCODE or an HTML error
// page with a non-200 status: 400 for a malformed command or a statement the database
// rejects, 403 for a refused statement, 413 for a result past the reply bounds, 499 when
// the request was cancelled, 503 when the database cannot be reached, 504 when the
// statement passed its time bound. No request sees what another left in its database
// session: a statement that can read or keep session state (CSqlGuard::MayUseSessionState)
// runs on a freshly reset session, which is reset again after it.
// Safe to call from many worker threads at once; each uses its own connection.
#pragma once

#include <string>

class CDbEngine;
class CRequestCancel;

struct CCommandReply {
  int m_nStatus = 200;
  std::string m_strContentType;
  std::string m_strBody;
  std::string m_strKind;     // for the access log: the command kind, or "-"
  std::string m_strOutcome;  // for the access log: "ok" or a short reason without values
};

class CCommandHandler {
public:
  explicit CCommandHandler(CDbEngine& engine) : m_engine(engine) {}

  // Always fills reply; never throws. pCancel (may be null) tells when the client went away:
  // a Cancel while the statement runs stops it on the database (KILL QUERY), a Cancel before
  // it starts keeps it from running.
  void Handle(const std::string& strBody, CCommandReply& reply, CRequestCancel* pCancel = nullptr) const;

private:
  CDbEngine& m_engine;
};
