// The status line and header fields of the gateway's answers, and the texts of its statuses.
// Stateless apart from a per-thread cache of the Date field (formatted once a second).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class CHttpResponseHead {
public:
  struct CFields {
    int m_nStatus = 200;
    std::string_view m_strContentType;
    std::size_t m_nContentLength = 0;
    bool m_bKeepAlive = true;
    int m_nVersion = 11;              // of the request: an HTTP/1.0 client is told "keep-alive"
    int m_nKeepAliveTimeoutSec = 0;   // 0: no Keep-Alive field
    std::string_view m_strExtra;      // further complete field lines ("Allow: POST\r\n")
  };

  // Replaces strOut with the head (ending in the empty line); the body is sent after it.
  static void Build(const CFields& fields, std::string& strOut);

  // The reason phrase of the status line ("Not Found").
  static const char* Reason(int nStatus);

  // The heading of the gateway's error page for a status ("Not found").
  static const char* PageTitle(int nStatus);
};
