// Runs one posted command: reads the XML body, checks the statement against its kind and
// runs it on the calling thread's database connection. The answer is either a 200 JSON
// document with AUTOCODE or an HTML error page with a non-200 status.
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

  // Always fills reply; never throws. pCancel (may be null) tells when the client went away,
  // so the statement in flight can be stopped.
  void Handle(const std::string& strBody, CCommandReply& reply, CRequestCancel* pCancel = nullptr) const;

private:
  CDbEngine& m_engine;
};
