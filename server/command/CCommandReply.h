// The answer to one posted command, and the ways a command ends: a JSON document, or an HTML
// error page with its status (400 malformed or rejected by the database, 403 refused, 413
// past the reply bounds, 499 cancelled, 503 database unreachable, 504 past the statement
// time bound). A value type, filled on the thread that runs the command.
#pragma once

#include <string>

class CDbEngine;
class CRequestCancel;
struct CDbError;
struct CReplyLimits;

struct CCommandReply {
  int m_nStatus = 200;
  std::string m_strContentType;
  std::string m_strBody;
  std::string m_strKind;     // for the access log: the command kind, or "-"
  std::string m_strOutcome;  // for the access log: "ok" or a short reason without values

  // A 200 answer with the JSON text.
  void SetJson(std::string strJson);
  // An error page with the status, its heading and the reason for the user.
  void SetError(int nStatus, const std::string& strTitle, const std::string& strReason, const std::string& strOutcome);
  // The page of a request whose client went away while it ran.
  void SetCancelled();
  // The page for a failed statement: cancelled (pCancel, may be null, says so), database
  // unreachable, past the time bound, or rejected with the database's own message.
  void SetDbError(const CDbError& error, const CDbEngine& engine, const CRequestCancel* pCancel);
  // The 413 page of a result past the row bound (bRows) or the byte bound.
  void SetTooLarge(bool bRows, const CReplyLimits& limits);
};
