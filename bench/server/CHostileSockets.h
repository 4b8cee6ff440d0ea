// Connections that take a server's time without asking anything of it, held open for a
// benchmark run by one thread: idle ones (connected, nothing sent) and slowloris ones (a
// request header sent one short line a second, never finished). A socket the server closes
// is opened again at once, so the pressure stays the same for the whole run.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

class CHostileSockets {
public:
  CHostileSockets(int nPort, int nIdle, int nSlow) : m_nPort(nPort), m_nIdle(nIdle), m_nSlow(nSlow) {}
  ~CHostileSockets() { Stop(); }

  // Opens the sockets and keeps them up until Stop.
  void Start() {
    m_vecSockets.resize(static_cast<std::size_t>(m_nIdle + m_nSlow));
    for (std::size_t i = 0; i < m_vecSockets.size(); ++i) Open(i);
    m_bRun = true;
    m_thread = std::thread([this] { Loop(); });
  }

  void Stop() {
    m_bRun = false;
    if (m_thread.joinable()) m_thread.join();
    for (CSocket& socket : m_vecSockets) {
      if (socket.m_nFd >= 0) ::close(socket.m_nFd);
      socket.m_nFd = -1;
    }
  }

  // Sockets the server has closed (and that were opened again) so far.
  long Reopened() const { return m_nReopened; }
  // Sockets open right now.
  int Open() const {
    int n = 0;
    for (const CSocket& socket : m_vecSockets) n += socket.m_nFd >= 0;
    return n;
  }

private:
  struct CSocket {
    int m_nFd = -1;
    bool m_bSlow = false;
    int m_nLines = 0;
  };

  void Open(std::size_t nIndex) {
    CSocket& socket = m_vecSockets[nIndex];
    socket.m_bSlow = static_cast<int>(nIndex) >= m_nIdle;
    socket.m_nLines = 0;
    socket.m_nFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket.m_nFd < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_nPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.m_nFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(socket.m_nFd);
      socket.m_nFd = -1;
      return;
    }
    if (socket.m_bSlow) Send(socket, "POST /api/example/jsondata HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }

  static void Send(CSocket& socket, const std::string& strText) {
    if (::send(socket.m_nFd, strText.data(), strText.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
      ::close(socket.m_nFd);
      socket.m_nFd = -1;
    }
  }

  void Loop() {
    auto tpNextLine = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::vector<pollfd> vecPoll;
    while (m_bRun) {
      vecPoll.clear();
      for (const CSocket& socket : m_vecSockets) vecPoll.push_back({socket.m_nFd, POLLIN, 0});
      ::poll(vecPoll.data(), vecPoll.size(), 100);
      for (std::size_t i = 0; i < m_vecSockets.size(); ++i) {
        CSocket& socket = m_vecSockets[i];
        if (socket.m_nFd >= 0 && !(vecPoll[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        // Anything from the server (a 408 page, the end of the connection) ends this one.
        if (socket.m_nFd >= 0) ::close(socket.m_nFd);
        socket.m_nFd = -1;
        ++m_nReopened;
        Open(i);
      }
      if (std::chrono::steady_clock::now() >= tpNextLine) {
        tpNextLine += std::chrono::seconds(1);
        for (CSocket& socket : m_vecSockets) {
          if (socket.m_bSlow && socket.m_nFd >= 0) Send(socket, "X-Slow-" + std::to_string(socket.m_nLines++) + ": a\r\n");
        }
      }
    }
  }

  int m_nPort;
  int m_nIdle;
  int m_nSlow;
  std::vector<CSocket> m_vecSockets;
  std::atomic<bool> m_bRun{false};
  std::atomic<long> m_nReopened{0};
  std::thread m_thread;
};
