// A plain TCP connection to a test gateway that sends exactly the bytes a test gives (also
// broken, partial or many requests at once) and reads answers one by one, by their
// Content-Length, with a time limit. It may come from another loopback address (127.0.0.2),
// which the gateway sees as another peer. For the tests of connection handling; one per
// thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

struct CRawAnswer {
  int m_nStatus = 0;  // 0: no complete answer (closed or timed out)
  std::string m_strHead;
  std::string m_strBody;

  // The value of a header field (case-insensitive name); empty when absent.
  std::string Field(const std::string& strName) const {
    std::size_t nLine = m_strHead.find("\r\n");
    while (nLine != std::string::npos && nLine + 2 < m_strHead.size()) {
      const std::size_t nStart = nLine + 2;
      const std::size_t nEnd = m_strHead.find("\r\n", nStart);
      const std::string strLine = m_strHead.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
      const std::size_t nColon = strLine.find(':');
      if (nColon == strName.size() && ::strncasecmp(strLine.c_str(), strName.c_str(), nColon) == 0) {
        std::size_t nValue = nColon + 1;
        while (nValue < strLine.size() && strLine[nValue] == ' ') ++nValue;
        return strLine.substr(nValue);
      }
      nLine = nEnd;
    }
    return std::string();
  }
};

class CRawHttpSocket {
public:
  explicit CRawHttpSocket(int nPort, const char* pszFrom = nullptr) { Connect(nPort, pszFrom); }
  ~CRawHttpSocket() { Close(); }
  CRawHttpSocket(const CRawHttpSocket&) = delete;
  CRawHttpSocket& operator=(const CRawHttpSocket&) = delete;

  bool IsOpen() const { return m_nSocket >= 0; }

  bool Send(const std::string& strData) {
    std::size_t nSent = 0;
    while (m_nSocket >= 0 && nSent < strData.size()) {
      const ssize_t n = ::send(m_nSocket, strData.data() + nSent, strData.size() - nSent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      nSent += static_cast<std::size_t>(n);
    }
    return m_nSocket >= 0;
  }

  // Reads the next answer (an interim "100 Continue" counts as one, without a body). The
  // answer to a HEAD request has no body whatever its Content-Length says: bHeadOnly.
  CRawAnswer ReadAnswer(int nTimeoutMs = 10000, bool bHeadOnly = false) {
    CRawAnswer answer;
    const auto tpDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    std::size_t nHeadEnd;
    while ((nHeadEnd = m_strIn.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill(tpDeadline)) return answer;
    }
    answer.m_strHead = m_strIn.substr(0, nHeadEnd + 2);
    const int nStatus = std::atoi(answer.m_strHead.c_str() + 9);
    const std::string strLength = answer.Field("Content-Length");
    const std::size_t nLength = strLength.empty() || bHeadOnly ? 0 : std::strtoul(strLength.c_str(), nullptr, 10);
    while (m_strIn.size() < nHeadEnd + 4 + nLength) {
      if (!Fill(tpDeadline)) return answer;
    }
    answer.m_strBody = m_strIn.substr(nHeadEnd + 4, nLength);
    m_strIn.erase(0, nHeadEnd + 4 + nLength);
    answer.m_nStatus = nStatus;
    return answer;
  }

  // True when the gateway has closed the connection (end of stream or reset) within the
  // time, with no further bytes; bytes that do come are kept for ReadAnswer.
  bool WaitClosed(int nTimeoutMs = 10000) {
    const auto tpDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    const std::size_t nBefore = m_strIn.size();
    while (Fill(tpDeadline)) {
    }
    return m_bEnded && m_strIn.size() == nBefore;
  }

  void Close() {
    if (m_nSocket >= 0) ::close(m_nSocket);
    m_nSocket = -1;
  }

  // Shuts the sending side only: the gateway sees the end of the requests, the answers
  // still come.
  void ShutdownSending() {
    if (m_nSocket >= 0) ::shutdown(m_nSocket, SHUT_WR);
  }

  // The next answer that is not an interim one (1xx).
  CRawAnswer ReadFinalAnswer(int nTimeoutMs = 10000) {
    CRawAnswer answer;
    do {
      answer = ReadAnswer(nTimeoutMs);
    } while (answer.m_nStatus >= 100 && answer.m_nStatus < 200);
    return answer;
  }

  // A request with a Content-Length body, as the client posts it.
  static std::string Post(const std::string& strPath, const std::string& strBody, const std::string& strFields = "") {
    return "POST " + strPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
           strFields + "Content-Length: " + std::to_string(strBody.size()) + "\r\n\r\n" + strBody;
  }
  static std::string Get(const std::string& strPath, const std::string& strFields = "") {
    return "GET " + strPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + strFields + "\r\n";
  }

private:
  void Connect(int nPort, const char* pszFrom) {
    m_nSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nSocket < 0) return;
    const int nYes = 1;
    ::setsockopt(m_nSocket, IPPROTO_TCP, TCP_NODELAY, &nYes, sizeof nYes);
    if (pszFrom) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      ::inet_pton(AF_INET, pszFrom, &from.sin_addr);
      if (::bind(m_nSocket, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        Close();
        return;
      }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(nPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_nSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Close();
  }

  // Reads what is there; false at the deadline, at the end of the stream or on an error.
  bool Fill(std::chrono::steady_clock::time_point tpDeadline) {
    if (m_nSocket < 0 || m_bEnded) return false;
    const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tpDeadline - std::chrono::steady_clock::now()).count();
    if (nLeft <= 0) return false;
    pollfd fd{m_nSocket, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(nLeft)) <= 0) return false;
    char szBuffer[65536];
    const ssize_t n = ::recv(m_nSocket, szBuffer, sizeof szBuffer, 0);
    if (n <= 0) {
      m_bEnded = true;
      return false;
    }
    m_strIn.append(szBuffer, static_cast<std::size_t>(n));
    return true;
  }

  int m_nSocket = -1;
  bool m_bEnded = false;
  std::string m_strIn;
};
