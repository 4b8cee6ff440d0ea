#include "CGatewayServer.h"

#include "CDbEngine.h"
#include "CErrorPage.h"
#include "CPathUtil.h"
#include "CServerLog.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Per-request facts for the access log, set by the handlers of the same worker thread.
struct CRequestNote {
  std::chrono::steady_clock::time_point m_tpStart;
  bool m_bStarted = false;
  std::string m_strKind = "-";
  std::string m_strOutcome = "-";
};
thread_local CRequestNote t_note;

std::atomic<bool> g_bStopRequested{false};

const char* StatusTitle(int nStatus) {
  switch (nStatus) {
    case 400: return "Bad request";
    case 403: return "Forbidden";
    case 404: return "Not found";
    case 405: return "Method not allowed";
    case 408: return "Request time-out";
    case 413: return "Request too large";
    case 414: return "Request line too long";
    case 503: return "Service unavailable";
    default: return "Request failed";
  }
}

void SetPage(httplib::Response& res, int nStatus, const std::string& strReason) {
  res.status = nStatus;
  res.set_content(CErrorPage::Build(StatusTitle(nStatus), strReason), "text/html; charset=utf-8");
}

// Explains a failed bind with the system's reason, found by binding a probe socket.
std::string BindFailureReason(const std::string& strHost, int nPort) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* pInfo = nullptr;
  const std::string strPort = std::to_string(nPort);
  const int nGai = ::getaddrinfo(strHost.c_str(), strPort.c_str(), &hints, &pInfo);
  if (nGai != 0) return std::string("bad address: ") + ::gai_strerror(nGai);
  std::string strReason = "cannot bind";
  for (addrinfo* p = pInfo; p; p = p->ai_next) {
    const int nSock = ::socket(p->ai_family, p->ai_socktype, p->ai_protocol);
    if (nSock < 0) {
      strReason = std::strerror(errno);
      continue;
    }
    const int nYes = 1;
    ::setsockopt(nSock, SOL_SOCKET, SO_REUSEADDR, &nYes, sizeof nYes);
    if (::bind(nSock, p->ai_addr, p->ai_addrlen) != 0) strReason = std::strerror(errno);
    else strReason = "the address cannot be used";
    ::close(nSock);
  }
  ::freeaddrinfo(pInfo);
  return strReason;
}

}  // namespace

CGatewayServer::CGatewayServer(const CServerConfig& config, CDbEngine& engine)
    : m_config(config),
      m_engine(engine),
      m_handler(engine),
      m_files(config.m_strFilesDir),
      m_strPostPath(CPathUtil::CollapseSlashes(config.m_strPostPath)),
      m_strDataPath(CPathUtil::CollapseSlashes(config.m_strDataPath)) {
  while (m_strDataPath.size() > 1 && m_strDataPath.back() == '/') m_strDataPath.pop_back();
}

CGatewayServer::~CGatewayServer() = default;

void CGatewayServer::Configure() {
  httplib::Server& server = *m_pServer;
  const int nThreads = m_config.m_nThreads;
  server.new_task_queue = [nThreads] { return new httplib::ThreadPool(static_cast<size_t>(nThreads)); };
  // Set on the listening socket; accepted sockets inherit it (no 40 ms stalls on keep-alive).
  server.set_tcp_nodelay(true);
  // Address reuse for restarts, but no port sharing: a second gateway on the port must fail.
  server.set_socket_options([this](int nSock) {
    const int nYes = 1;
    ::setsockopt(nSock, SOL_SOCKET, SO_REUSEADDR, &nYes, sizeof nYes);
    m_nListenSocket = nSock;
  });
  server.set_read_timeout(m_config.m_nReadTimeoutSec, 0);
  server.set_write_timeout(m_config.m_nWriteTimeoutSec, 0);
  server.set_keep_alive_max_count(static_cast<size_t>(m_config.m_nKeepAliveMax));
  server.set_keep_alive_timeout(m_config.m_nKeepAliveTimeoutSec);
  server.set_payload_max_length(m_config.m_nMaxBody);

  server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    t_note = CRequestNote();
    t_note.m_tpStart = std::chrono::steady_clock::now();
    t_note.m_bStarted = true;
    return httplib::Server::HandlerResponse::Unhandled;
  });

  const std::size_t nMaxBody = m_config.m_nMaxBody;
  // A catch-all route: paths are normalised here, since the client's URLs contain "//".
  server.Post(".*", [this, nMaxBody](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) {
    std::string strBody;
    bool bTooLarge = false;
    const bool bRead = reader([&](const char* pData, size_t nLength) {
      if (strBody.size() + nLength > nMaxBody) {
        bTooLarge = true;
        return false;
      }
      strBody.append(pData, nLength);
      return true;
    });
    // The library itself answers 413 when the announced length is above the limit.
    if (bTooLarge || (!bRead && res.status == 413)) {
      t_note.m_strOutcome = "too-large";
      SetPage(res, 413, "The request body is larger than this gateway accepts (" +
                            std::to_string(nMaxBody) + " bytes at most).");
      res.set_header("Connection", "close");
      return;
    }
    if (!bRead) {
      t_note.m_strOutcome = "bad-body";
      SetPage(res, 400, "The request body could not be read.");
      return;
    }
    if (CPathUtil::CollapseSlashes(req.path) != m_strPostPath) {
      t_note.m_strOutcome = "no-route";
      SetPage(res, 404, "There is no command endpoint at this address.");
      return;
    }
    CCommandReply reply;
    m_handler.Handle(strBody, reply);
    t_note.m_strKind = reply.m_strKind;
    t_note.m_strOutcome = reply.m_strOutcome;
    res.status = reply.m_nStatus;
    res.set_content(reply.m_strBody, reply.m_strContentType.c_str());
  });

  server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string strPath = CPathUtil::CollapseSlashes(req.path);
    if (strPath == "/healthz") {
      CDbError error;
      if (m_engine.ThreadConnection().Ping(error)) {
        res.status = 200;
        res.set_content("{\"status\":\"ok\"}\n", "application/json");
        t_note.m_strOutcome = "ok";
      } else {
        t_note.m_strOutcome = "db-unavailable";
        SetPage(res, 503, "The database cannot be reached.");
      }
      return;
    }
    std::string strRest;
    std::string strContent;
    std::string strType;
    if (CPathUtil::StripPrefix(strPath, m_strDataPath, strRest) &&
        m_files.Read(strRest, strContent, strType)) {
      res.status = 200;
      res.set_content(std::move(strContent), strType.c_str());
      t_note.m_strOutcome = "ok";
      return;
    }
    t_note.m_strOutcome = "not-found";
    SetPage(res, 404, "The requested file does not exist.");
  });

  // Pages for the statuses the library produces itself (unknown method, bad request line...).
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        SetPage(res, res.status, "The gateway cannot answer this request.");
        return httplib::Server::HandlerResponse::Handled;
      }));

  const std::string strPostPath = m_strPostPath;
  server.set_logger([strPostPath](const httplib::Request& req, const httplib::Response& res) {
    long nMillisTenths = -1;
    if (t_note.m_bStarted) {
      nMillisTenths = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now() - t_note.m_tpStart)
                                            .count() / 100);
    }
    // The command path may be a deployment secret; it is logged by its role only.
    const std::string strPath = CPathUtil::CollapseSlashes(req.path);
    const std::string strShown = strPath == strPostPath ? std::string("<command>") : strPath;
    char szDuration[32];
    if (nMillisTenths >= 0) std::snprintf(szDuration, sizeof szDuration, "%ld.%ldms", nMillisTenths / 10, nMillisTenths % 10);
    else std::snprintf(szDuration, sizeof szDuration, "-");
    CServerLog::Info(req.remote_addr + " " + req.method + " " + strShown + " " +
                     std::to_string(res.status) + " kind=" + t_note.m_strKind + " outcome=" +
                     t_note.m_strOutcome + " " + szDuration);
    t_note = CRequestNote();
  });
}

int CGatewayServer::Bind(std::string& strError) {
  if (!m_config.m_strTlsCert.empty()) {
    auto pTls = std::make_unique<httplib::SSLServer>(m_config.m_strTlsCert.c_str(),
                                                     m_config.m_strTlsKey.c_str());
    if (!pTls->is_valid()) {
      strError = "cannot use the certificate " + m_config.m_strTlsCert + " and key " +
                 m_config.m_strTlsKey + " (missing, unreadable or not matching)";
      return -1;
    }
    m_pServer = std::move(pTls);
  } else {
    m_pServer = std::make_unique<httplib::Server>();
  }
  Configure();
  int nPort = -1;
  if (m_config.m_nPort == 0) {
    nPort = m_pServer->bind_to_any_port(m_config.m_strBind);
  } else if (m_pServer->bind_to_port(m_config.m_strBind.c_str(), m_config.m_nPort)) {
    nPort = m_config.m_nPort;
  }
  if (nPort > 0 && m_nListenSocket >= 0) {
    // The library listens with a backlog of 5; many clients connecting at once need more.
    ::listen(m_nListenSocket, SOMAXCONN);
  }
  if (nPort <= 0) {
    strError = "cannot listen on " + m_config.m_strBind + ":" + std::to_string(m_config.m_nPort) +
               ": " + BindFailureReason(m_config.m_strBind, m_config.m_nPort);
    return -1;
  }
  return nPort;
}

bool CGatewayServer::Run() {
  if (!m_pServer) return false;
  if (g_bStopRequested) return true;
  return m_pServer->listen_after_bind();
}

bool CGatewayServer::IsRunning() const { return m_pServer && m_pServer->is_running(); }

void CGatewayServer::Stop() {
  // stop() is called at most once: a second call on a stopped server is not allowed.
  if (g_bStopRequested.exchange(true)) return;
  if (m_pServer && m_pServer->is_running()) m_pServer->stop();
}
