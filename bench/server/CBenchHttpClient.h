// A lean HTTP/1.1 keep-alive client for the gateway benchmarks: one prepared request sent
// with one send() call, the answer read by its Content-Length. It costs the load side as
// little as possible, so that the figures are the gateway's. Blocking; one per thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

class CBenchHttpClient {
public:
  explicit CBenchHttpClient(int nPort) : m_nPort(nPort) {}
  ~CBenchHttpClient() { Disconnect(); }
  CBenchHttpClient(const CBenchHttpClient&) = delete;
  CBenchHttpClient& operator=(const CBenchHttpClient&) = delete;

  // The bytes of a POST of strBody to strPath, as the client sends it.
  static std::string Post(const std::string& strPath, const std::string& strBody) {
    return "POST " + strPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(strBody.size()) + "\r\n\r\n" + strBody;
  }

  // Sends the request and reads its answer (reconnecting once when a kept connection was
  // closed by the server before the request). Returns the status (0: no answer).
  int Exchange(const std::string& strRequest, std::string& strBody, int nTimeoutMs = 30000) {
    for (int nTry = 0; nTry < 2; ++nTry) {
      const bool bFresh = m_nSocket < 0;
      if (bFresh && !Connect()) return 0;
      if (SendAll(strRequest)) {
        const int nStatus = ReadAnswer(strBody, nTimeoutMs);
        if (nStatus > 0) return nStatus;
      }
      Disconnect();
      if (bFresh) return 0;
    }
    return 0;
  }

  bool Connect() {
    Disconnect();
    m_nSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nSocket < 0) return false;
    const int nYes = 1;
    ::setsockopt(m_nSocket, IPPROTO_TCP, TCP_NODELAY, &nYes, sizeof nYes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_nPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_nSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      Disconnect();
      return false;
    }
    m_strIn.clear();
    return true;
  }

  void Disconnect() {
    if (m_nSocket >= 0) ::close(m_nSocket);
    m_nSocket = -1;
  }

private:
  bool SendAll(const std::string& strData) {
    std::size_t nSent = 0;
    while (nSent < strData.size()) {
      const ssize_t n = ::send(m_nSocket, strData.data() + nSent, strData.size() - nSent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      nSent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Reads one answer; bytes after it stay for the next.
  int ReadAnswer(std::string& strBody, int nTimeoutMs) {
    std::size_t nHeadEnd = std::string::npos;
    for (;;) {
      nHeadEnd = m_strIn.find("\r\n\r\n");
      if (nHeadEnd != std::string::npos) break;
      if (!Fill(nTimeoutMs)) return 0;
    }
    const int nStatus = m_strIn.size() > 12 ? std::atoi(m_strIn.c_str() + 9) : 0;
    std::size_t nLength = 0;
    const auto nField = Find(m_strIn, "content-length:", nHeadEnd);
    if (nField != std::string::npos) nLength = std::strtoul(m_strIn.c_str() + nField + 15, nullptr, 10);
    const bool bClose = Find(m_strIn, "connection: close", nHeadEnd) != std::string::npos;
    const std::size_t nTotal = nHeadEnd + 4 + nLength;
    while (m_strIn.size() < nTotal) {
      if (!Fill(nTimeoutMs)) return 0;
    }
    strBody.assign(m_strIn, nHeadEnd + 4, nLength);
    m_strIn.erase(0, nTotal);
    if (bClose) Disconnect();
    return nStatus;
  }

  static std::size_t Find(const std::string& strText, const char* pszLower, std::size_t nEnd) {
    const std::size_t nLength = std::strlen(pszLower);
    for (std::size_t i = 0; i + nLength <= nEnd; ++i) {
      if (::strncasecmp(strText.c_str() + i, pszLower, nLength) == 0) return i;
    }
    return std::string::npos;
  }

  bool Fill(int nTimeoutMs) {
    pollfd fd{m_nSocket, POLLIN, 0};
    if (::poll(&fd, 1, nTimeoutMs) <= 0) return false;
    char szBuffer[16384];
    const ssize_t n = ::recv(m_nSocket, szBuffer, sizeof szBuffer, 0);
    if (n <= 0) return false;
    m_strIn.append(szBuffer, static_cast<std::size_t>(n));
    return true;
  }

  int m_nPort;
  int m_nSocket = -1;
  std::string m_strIn;
};
