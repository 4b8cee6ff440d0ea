// One request on its way through the gateway, and its answer: filled by the connection that
// read it, routed by the dispatcher to the handler that works on it (CHttpHandler), and
// written back by the connection (or, over plain TCP, by the thread that finished the
// work). Owned by its connection, which reuses it for the next request; while a handler
// has it, the connection leaves it alone, except for m_cancel.
#pragma once

#include "../core/CRequestCancel.h"
#include "CBodyBudget.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

class CHttpHandler;

struct CHttpExchange {
  // Where the dispatcher sends the request.
  enum class EWork { None, Command, Health, File, Service };

  // The request.
  std::string m_strMethod;
  std::string m_strTarget;   // as the request line gives it
  std::string m_strPath;     // decoded, runs of "/" collapsed
  std::string m_strFields;   // the header fields as received, "Name: value\r\n" each
  std::string m_strBody;
  CBodyBudget::CShare m_bodyShare;  // m_strBody's room in the gateway's budget for bodies
  bool m_bHead = false;      // HEAD: the answer's fields without its body
  bool m_bKeepAlive = true;  // the client keeps the connection (its version and Connection field)
  int m_nVersion = 11;

  // What must be done (EWork::None: the answer is already set).
  EWork m_eWork = EWork::None;
  std::string m_strFile;     // below the data path, for EWork::File
  const CHttpHandler* m_pService = nullptr;  // for EWork::Service

  // The answer.
  int m_nStatus = 200;
  std::string m_strContentType;
  std::string m_strAnswer;
  std::string m_strExtraFields;  // complete field lines, e.g. "Allow: POST\r\n"
  bool m_bClose = false;         // the connection ends after this answer

  // The answer as it goes out: the head (with small bodies over TLS), then the body.
  bool m_bSendOffLoop = false;  // the finishing thread sends the answer itself when the socket takes it
  bool m_bKeepAfter = true;         // the head says keep-alive
  bool m_bPrepared = false;         // m_strHead is built
  std::string m_strHead;
  std::size_t m_nBodyToSend = 0;
  std::size_t m_nSent = 0;          // bytes of head and body sent so far

  // For the access log: no values, no secret paths.
  std::string m_strLogMethod = "-";
  std::string m_strLogPath = "-";
  std::string m_strKind = "-";
  std::string m_strOutcome = "-";
  std::chrono::steady_clock::time_point m_tpReceived;
  std::chrono::steady_clock::time_point m_tpSent;  // set when another thread sent the whole answer

  // Cancelled when the client goes away while the work runs; a new one per request.
  std::optional<CRequestCancel> m_cancel{std::in_place};

  // The value of the first header field named strName (compared without regard to case),
  // blanks around it removed; empty when there is none.
  std::string_view Field(std::string_view strName) const;

  // Sets an error page with the reason as the answer (the gateway's page for the status).
  void SetErrorPage(int nStatus, const std::string& strReason);

  // Makes the object ready for the next request of its connection; texts keep their
  // storage unless it grew large.
  void Reset() {
    constexpr std::size_t kKeep = 64u * 1024u;
    for (std::string* pText : {&m_strMethod, &m_strTarget, &m_strPath, &m_strFields, &m_strBody, &m_strFile,
                               &m_strContentType, &m_strAnswer, &m_strExtraFields, &m_strHead}) {
      if (pText->capacity() > kKeep) std::string().swap(*pText);
      else pText->clear();
    }
    m_bodyShare.Release();
    m_bHead = false;
    m_bKeepAlive = true;
    m_nVersion = 11;
    m_eWork = EWork::None;
    m_pService = nullptr;
    m_nStatus = 200;
    m_bClose = false;
    m_bSendOffLoop = false;
    m_bKeepAfter = true;
    m_bPrepared = false;
    m_nBodyToSend = 0;
    m_nSent = 0;
    m_strLogMethod = "-";
    m_strLogPath = "-";
    m_strKind = "-";
    m_strOutcome = "-";
    m_tpReceived = m_tpSent = std::chrono::steady_clock::time_point();
    m_cancel.emplace();
  }
};
