#include "CHttpResponseHead.h"

#include <charconv>
#include <ctime>

namespace {

void AppendNumber(std::string& strOut, unsigned long long nValue) {
  char szDigits[24];
  const auto result = std::to_chars(szDigits, szDigits + sizeof szDigits, nValue);
  strOut.append(szDigits, static_cast<std::size_t>(result.ptr - szDigits));
}

// "Date: Tue, 15 Nov 1994 08:12:31 GMT", formatted again only when the second changes.
std::string_view DateField() {
  thread_local std::time_t tLast = 0;
  thread_local char szField[64];
  thread_local std::size_t nLength = 0;
  const std::time_t tNow = std::time(nullptr);
  if (tNow != tLast || nLength == 0) {
    std::tm tmNow{};
    gmtime_r(&tNow, &tmNow);
    nLength = std::strftime(szField, sizeof szField, "Date: %a, %d %b %Y %H:%M:%S GMT\r\n", &tmNow);
    tLast = tNow;
  }
  return std::string_view(szField, nLength);
}

}  // namespace

const char* CHttpResponseHead::Reason(int nStatus) {
  switch (nStatus) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 207: return "Multi-Status";
    case 301: return "Moved Permanently";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 412: return "Precondition Failed";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return nStatus < 400 ? "OK" : nStatus < 500 ? "Bad Request" : "Internal Server Error";
  }
}

const char* CHttpResponseHead::PageTitle(int nStatus) {
  switch (nStatus) {
    case 400: return "Bad request";
    case 401: return "Login needed";
    case 403: return "Forbidden";
    case 404: return "Not found";
    case 405: return "Method not allowed";
    case 408: return "Request time-out";
    case 413: return "Request too large";
    case 414: return "Request line too long";
    case 412: return "Changed meanwhile";
    case 415: return "Unsupported type";
    case 429: return "Too many tries";
    case 431: return "Request header too large";
    case 503: return "Service unavailable";
    default: return "Request failed";
  }
}

void CHttpResponseHead::Build(const CFields& fields, std::string& strOut) {
  strOut.clear();
  strOut.append("HTTP/1.1 ");
  AppendNumber(strOut, static_cast<unsigned>(fields.m_nStatus));
  strOut += ' ';
  strOut.append(Reason(fields.m_nStatus));
  strOut.append("\r\n");
  if (!fields.m_strContentType.empty()) {
    strOut.append("Content-Type: ");
    strOut.append(fields.m_strContentType);
    strOut.append("\r\n");
  }
  // A 204 answer has no body and says nothing of its length.
  if (fields.m_nStatus != 204) {
    strOut.append("Content-Length: ");
    AppendNumber(strOut, fields.m_nContentLength);
    strOut.append("\r\n");
  }
  strOut.append(DateField());
  if (!fields.m_bKeepAlive) {
    strOut.append("Connection: close\r\n");
  } else {
    if (fields.m_nVersion < 11) strOut.append("Connection: keep-alive\r\n");
    if (fields.m_nKeepAliveTimeoutSec > 0) {
      strOut.append("Keep-Alive: timeout=");
      AppendNumber(strOut, static_cast<unsigned>(fields.m_nKeepAliveTimeoutSec));
      strOut.append("\r\n");
    }
  }
  strOut.append(fields.m_strExtra);
  strOut.append("\r\n");
}
