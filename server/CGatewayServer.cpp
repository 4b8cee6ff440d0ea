#include "CGatewayServer.h"

#include "CHealthEndpoint.h"
#include "carddav/CCardDavSchema.h"
#include "carddav/CCardDavService.h"
#include "command/CCommandRunner.h"
#include "core/CIoLoop.h"
#include "core/CServerConfig.h"
#include "core/CServerLog.h"
#include "core/CWorkerPool.h"
#include "db/CDbConnection.h"
#include "db/CDbEngine.h"
#include "db/CDbSessionPool.h"
#include "http/CBodyBudget.h"
#include "http/CHttpConnection.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <openssl/ssl.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// File descriptors kept free beside the connections: database connections and files.
constexpr int kSpareDescriptors = 128;
// Connections told "503, full" at one time; beyond them new connections are closed at once.
constexpr int kMaxRefusing = 64;
constexpr std::chrono::seconds kWarningInterval(10);
// Threads that stop the statements of clients that went away, each over a connection of
// its own: a kill to a stalled database server holds one of them, never an I/O thread.
constexpr int kCancelThreads = 4;
// A stop waits this long for the requests under way, then closes the connections still open
// and cancels their commands; then this long for the threads still in a database call (a
// stalled server), which are then left to the end of the process. So the gateway with its
// database server ends within 10 s.
constexpr std::chrono::seconds kStopGrace(3);
constexpr std::chrono::seconds kThreadGrace(2);

}  // namespace

struct CGatewayServer::CImpl {
  CImpl(const CServerConfig& config, CDbEngine& engine, CRequestDispatcher::FnCommand fnCommand)
      : m_config(config),
        m_workers(config.m_nThreads),
        m_cancels(kCancelThreads),
        m_healthThread(1),
        m_pruneThread(1),
        m_pruneSettings(engine.Settings()),
        m_health(engine, m_healthThread),
        m_dispatcher(config, engine, m_workers, std::move(fnCommand)),
        m_bodyBudget(config.m_nMaxBodies, static_cast<std::uint64_t>(std::max(0LL, config.m_nPeerBodies))) {
    for (int i = 0; i < config.m_nIoThreads; ++i) m_vecLoops.push_back(std::make_unique<CIoLoop>());
    m_pAcceptor = std::make_unique<asio::ip::tcp::acceptor>(m_vecLoops[0]->Context());
    m_pRetryTimer = std::make_unique<asio::steady_timer>(m_vecLoops[0]->Context());
    m_pPruneTimer = std::make_unique<asio::steady_timer>(m_vecLoops[0]->Context());
    CHttpConnection::CShared& shared = m_shared;
    shared.m_limits.m_nMaxHeaderSize = config.m_nMaxHeaderSize;
    shared.m_limits.m_nMaxHeaderCount = config.m_nMaxHeaderCount;
    shared.m_limits.m_nMaxBody = config.m_nMaxBody;
    shared.m_limits.m_pBodyBudget = &m_bodyBudget;
    shared.m_headerTimeout = std::chrono::seconds(config.m_nHeaderTimeoutSec);
    shared.m_bodyTimeout = std::chrono::seconds(config.m_nBodyTimeoutSec);
    shared.m_readTimeout = std::chrono::seconds(config.m_nReadTimeoutSec);
    shared.m_writeTimeout = std::chrono::seconds(config.m_nWriteTimeoutSec);
    shared.m_keepAliveTimeout = std::chrono::seconds(config.m_nKeepAliveTimeoutSec);
    shared.m_nKeepAliveMax = config.m_nKeepAliveMax;
    shared.m_nMaxConnections = config.m_nMaxConnections;
    shared.m_nPeerConnections = static_cast<int>(std::max(0L, config.m_nPeerConnections));
    shared.m_pHandler = &m_dispatcher;
    m_dispatcher.SetHealthCheck(&m_health);
    shared.m_pCancels = &m_cancels;
    if (const CCommandHandler* pCommands = m_dispatcher.Commands()) {
      std::vector<CIoLoop*> vecLoops;
      for (auto& pLoop : m_vecLoops) vecLoops.push_back(pLoop.get());
      m_pSessions = std::make_unique<CDbSessionPool>(engine.Settings(), vecLoops, config.m_nThreads,
                                                     static_cast<int>(std::max(0L, config.m_nPeerSessions)));
      m_pRunner = std::make_unique<CCommandRunner>(*pCommands, *m_pSessions, m_workers);
      m_dispatcher.SetCommandRunner(m_pRunner.get());
    }
    // Further services are mounted on the dispatcher here, each under its own path prefix
    // (m_dispatcher.Mount), before the loops start.
    if (config.m_bCardDav && m_pSessions) {
      CCardDavService::COptions options;
      options.m_nLoginFailures = config.m_nLoginFailures;
      options.m_nKeepStates = static_cast<std::size_t>(config.m_nSyncTokens);
      options.m_nStateDays = config.m_nSyncTokenDays;
      options.m_bCluster = config.m_bDbCluster;
      m_pCardDav = std::make_unique<CCardDavService>(options, *m_pSessions, m_workers);
      int nMounts = 0;
      const char* const* ppszMounts = CCardDavService::MountPoints(nMounts);
      for (int i = 0; i < nMounts; ++i) m_dispatcher.Mount(ppszMounts[i], *m_pCardDav);
    }
  }

  bool PrepareTls(std::string& strError);
  void FitDescriptorLimit();
  void Accept();
  void OnAccept(const error_code& ec, asio::ip::tcp::socket socket, CIoLoop& loop);
  void WarnNow(std::chrono::steady_clock::time_point& tpLast, const std::string& strText);
  // Every hour, on a thread and connection of its own: the sync states told more than
  // --sync-token-days ago go (the gateway's start removes them too).
  void SchedulePrune();

  // Declared before the loops: connections still held by a loop refer to them when the
  // loops are destroyed.
  const CServerConfig m_config;
  CWorkerPool m_workers;
  CWorkerPool m_cancels;
  CWorkerPool m_healthThread;
  CWorkerPool m_pruneThread;
  const CDbSettings m_pruneSettings;
  CHealthEndpoint m_health;
  CRequestDispatcher m_dispatcher;
  std::unique_ptr<asio::ssl::context> m_pTls;
  CPeerTable m_peers;
  CBodyBudget m_bodyBudget;
  CHttpConnection::CShared m_shared;
  std::vector<std::unique_ptr<CIoLoop>> m_vecLoops;
  std::unique_ptr<asio::ip::tcp::acceptor> m_pAcceptor;
  std::unique_ptr<asio::steady_timer> m_pRetryTimer;
  std::unique_ptr<asio::steady_timer> m_pPruneTimer;
  // After the loops: the sessions let go of their sockets before the loops end.
  std::unique_ptr<CDbSessionPool> m_pSessions;
  std::unique_ptr<CCommandRunner> m_pRunner;
  std::unique_ptr<CCardDavService> m_pCardDav;
  std::size_t m_nNextLoop = 0;
  bool m_bBound = false;
  std::chrono::steady_clock::time_point m_tpFullWarning;
  std::chrono::steady_clock::time_point m_tpPeerWarning;
  std::chrono::steady_clock::time_point m_tpAcceptWarning;

  std::mutex m_mutex;
  std::condition_variable m_cvStop;
  bool m_bStopRequested = false;
  std::atomic<bool> m_bRunning{false};
  bool m_bThreadsLeft = false;  // Run ended with threads still in a database call
};

void CGatewayServer::CImpl::SchedulePrune() {
  m_pPruneTimer->expires_after(std::chrono::hours(1));
  m_pPruneTimer->async_wait([this](const error_code& ec) {
    if (ec) return;  // the gateway stops
    m_pruneThread.Submit([this] {
      CDbConnection connection(m_pruneSettings);
      CDbError error;
      std::string strError;
      std::uint64_t nStates = 0;
      if (!connection.Open(error)) {
        CServerLog::Warning("cannot let go of the address books' old sync states: " + error.m_strMessage);
      } else if (!CCardDavSchema::Prune(connection, m_config.m_nSyncTokenDays, nStates, strError)) {
        CServerLog::Warning(strError);
      } else if (nStates > 0) {
        CServerLog::Info("let go of " + std::to_string(nStates) + " sync states told more than " +
                         std::to_string(m_config.m_nSyncTokenDays) + " days ago");
      }
    });
    SchedulePrune();
  });
}

bool CGatewayServer::CImpl::PrepareTls(std::string& strError) {
  auto pContext = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
  pContext->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                        asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                        asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
  // A key with a passphrase cannot be used unattended: no prompt on the console.
  pContext->set_password_callback([](std::size_t, asio::ssl::context::password_purpose) { return std::string(); });
  error_code ec;
  pContext->use_certificate_chain_file(m_config.m_strTlsCert, ec);
  if (!ec) pContext->use_private_key_file(m_config.m_strTlsKey, asio::ssl::context::pem, ec);
  if (ec || SSL_CTX_check_private_key(pContext->native_handle()) != 1) {
    strError = "cannot use the certificate " + m_config.m_strTlsCert + " and key " + m_config.m_strTlsKey +
               " (missing, unreadable or not matching)";
    return false;
  }
  m_pTls = std::move(pContext);
  m_shared.m_pTls = m_pTls.get();
  return true;
}

void CGatewayServer::CImpl::FitDescriptorLimit() {
  const rlim_t nWanted = static_cast<rlim_t>(m_config.m_nMaxConnections) + kMaxRefusing + kSpareDescriptors +
                         2 * static_cast<rlim_t>(m_config.m_nThreads);
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur < nWanted) {
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? nWanted : std::min(nWanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur >= nWanted) return;
  const long nReserved = kMaxRefusing + kSpareDescriptors + 2L * m_config.m_nThreads;
  const int nFit = static_cast<int>(std::max<long>(16, static_cast<long>(limit.rlim_cur) - nReserved));
  CServerLog::Warning("the open-file limit (" + std::to_string(limit.rlim_cur) + ") allows " + std::to_string(nFit) +
                      " connections, not the " + std::to_string(m_config.m_nMaxConnections) +
                      " of max-connections; raise the limit (LimitNOFILE in the service unit) to serve more");
  m_shared.m_nMaxConnections = nFit;
}

void CGatewayServer::CImpl::WarnNow(std::chrono::steady_clock::time_point& tpLast, const std::string& strText) {
  const auto tpNow = std::chrono::steady_clock::now();
  if (tpLast != std::chrono::steady_clock::time_point() && tpNow - tpLast < kWarningInterval) return;
  tpLast = tpNow;
  CServerLog::Warning(strText);
}

void CGatewayServer::CImpl::Accept() {
  CIoLoop& loop = *m_vecLoops[m_nNextLoop];
  m_nNextLoop = (m_nNextLoop + 1) % m_vecLoops.size();
  m_pAcceptor->async_accept(loop.Context(), [this, &loop](const error_code& ec, asio::ip::tcp::socket socket) {
    OnAccept(ec, std::move(socket), loop);
  });
}

void CGatewayServer::CImpl::OnAccept(const error_code& ec, asio::ip::tcp::socket socket, CIoLoop& loop) {
  if (m_shared.m_bStopping || !m_pAcceptor->is_open()) return;
  if (ec) {
    if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
      // Out of descriptors: pause instead of spinning on the pending connection.
      WarnNow(m_tpAcceptWarning, "cannot accept connections for now: " + ec.message());
      m_pRetryTimer->expires_after(std::chrono::milliseconds(100));
      m_pRetryTimer->async_wait([this](const error_code& ecTimer) {
        if (!ecTimer) Accept();
      });
      return;
    }
    Accept();
    return;
  }
  error_code ecPeer;
  const auto endpoint = socket.remote_endpoint(ecPeer);
  std::shared_ptr<CPeerTable::CPeer> pPeer = m_peers.Find(ecPeer ? std::string("-") : endpoint.address().to_string());
  auto eRefuse = CHttpConnection::ERefuse::No;
  if (m_shared.m_nOpen.load() >= m_shared.m_nMaxConnections) {
    eRefuse = CHttpConnection::ERefuse::Full;
    WarnNow(m_tpFullWarning, "connection limit reached (" + std::to_string(m_shared.m_nMaxConnections) +
                "): new connections are refused with 503 until others close");
  } else if (m_shared.m_nPeerConnections > 0 && pPeer->m_nConnections.load() >= m_shared.m_nPeerConnections) {
    // This client alone is refused; the others' connections are accepted as before.
    eRefuse = CHttpConnection::ERefuse::PeerFull;
    WarnNow(m_tpPeerWarning, "the address " + pPeer->m_strAddress + " holds " +
                std::to_string(m_shared.m_nPeerConnections) +
                " connections, as many as one address may (peer-connections): its new ones are refused with 503");
  }
  if (eRefuse != CHttpConnection::ERefuse::No) {
    if (m_shared.m_nRefusing.load() >= kMaxRefusing) {
      error_code ecClose;
      socket.close(ecClose);
      Accept();
      return;
    }
    ++m_shared.m_nRefusing;
  } else {
    ++m_shared.m_nOpen;
    ++pPeer->m_nConnections;
  }
  auto pConnection = std::make_shared<CHttpConnection>(loop, m_shared, std::move(socket), std::move(pPeer), eRefuse);
  asio::post(loop.Context(), [pConnection] { pConnection->Start(); });
  Accept();
}

CGatewayServer::CGatewayServer(const CServerConfig& config, CDbEngine& engine)
    : m_pImpl(std::make_unique<CImpl>(config, engine, CRequestDispatcher::FnCommand())) {}

CGatewayServer::CGatewayServer(const CServerConfig& config, CDbEngine& engine, CRequestDispatcher::FnCommand fnCommand)
    : m_pImpl(std::make_unique<CImpl>(config, engine, std::move(fnCommand))) {}

CGatewayServer::~CGatewayServer() {
  Stop();
  // Run has returned (or never ran): nothing is served any more.
  for (auto& pLoop : m_pImpl->m_vecLoops) pLoop->Quit();
  m_pImpl->m_workers.Stop();
  m_pImpl->m_cancels.Stop();
  m_pImpl->m_healthThread.Stop();
  m_pImpl->m_pruneThread.Stop();
}

int CGatewayServer::Bind(std::string& strError) {
  CImpl& impl = *m_pImpl;
  const CServerConfig& config = impl.m_config;
  if (!config.m_strTlsCert.empty() && !impl.PrepareTls(strError)) return -1;
  const std::string strWhere = "cannot listen on " + config.m_strBind + ":" + std::to_string(config.m_nPort) + ": ";
  error_code ec;
  asio::ip::tcp::resolver resolver(impl.m_vecLoops[0]->Context());
  const auto results = resolver.resolve(config.m_strBind, std::to_string(config.m_nPort),
                                        asio::ip::tcp::resolver::passive | asio::ip::tcp::resolver::numeric_service, ec);
  if (ec) {
    strError = strWhere + "bad address: " + ec.message();
    return -1;
  }
  std::string strReason = "the address cannot be used";
  for (const auto& entry : results) {
    asio::ip::tcp::acceptor& acceptor = *impl.m_pAcceptor;
    error_code ecTry;
    acceptor.open(entry.endpoint().protocol(), ecTry);
    // Address reuse for restarts, but no port sharing: a second gateway on the port must fail.
    if (!ecTry) acceptor.set_option(asio::socket_base::reuse_address(true), ecTry);
    if (!ecTry) acceptor.bind(entry.endpoint(), ecTry);
    if (!ecTry) acceptor.listen(asio::socket_base::max_listen_connections, ecTry);
    if (!ecTry) {
      impl.FitDescriptorLimit();
      impl.m_bBound = true;
      return acceptor.local_endpoint().port();
    }
    strReason = ecTry.message();
    error_code ecClose;
    acceptor.close(ecClose);
  }
  strError = strWhere + strReason;
  return -1;
}

bool CGatewayServer::Run() {
  CImpl& impl = *m_pImpl;
  if (!impl.m_bBound) return false;
  {
    std::lock_guard<std::mutex> lock(impl.m_mutex);
    if (impl.m_bStopRequested) return true;
  }
  CServerLog::StartWriter();
  impl.m_workers.Start();
  impl.m_cancels.Start();
  impl.m_healthThread.Start();
  impl.m_pruneThread.Start();
  for (auto& pLoop : impl.m_vecLoops) pLoop->Start();
  asio::post(impl.m_vecLoops[0]->Context(), [&impl] {
    impl.Accept();
    if (impl.m_pCardDav) impl.SchedulePrune();
  });
  impl.m_bRunning = true;
  {
    std::unique_lock<std::mutex> lock(impl.m_mutex);
    impl.m_cvStop.wait(lock, [&impl] { return impl.m_bStopRequested; });
  }

  // No new connections; idle ones close now, the others after their answers.
  impl.m_shared.m_bStopping = true;
  asio::post(impl.m_vecLoops[0]->Context(), [&impl] {
    error_code ec;
    impl.m_pAcceptor->close(ec);
    impl.m_pRetryTimer->cancel();
    impl.m_pPruneTimer->cancel();
  });
  for (auto& pLoop : impl.m_vecLoops) {
    CIoLoop* pRaw = pLoop.get();
    asio::post(pRaw->Context(), [pRaw] { pRaw->ForEach([](CIoLoop::CConnection& connection) { connection.BeginStop(); }); });
  }
  const auto tpGiveUp = std::chrono::steady_clock::now() + kStopGrace;
  bool bForced = false;
  while (impl.m_shared.m_nOpen.load() > 0 || impl.m_shared.m_nRefusing.load() > 0) {
    if (!bForced && std::chrono::steady_clock::now() > tpGiveUp) {
      bForced = true;
      CServerLog::Warning("requests still under way after " + std::to_string(kStopGrace.count()) +
                          " s: closing their connections");
      for (auto& pLoop : impl.m_vecLoops) {
        CIoLoop* pRaw = pLoop.get();
        asio::post(pRaw->Context(), [pRaw] { pRaw->ForEach([](CIoLoop::CConnection& connection) { connection.ForceClose(); }); });
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  for (auto& pLoop : impl.m_vecLoops) pLoop->Quit();
  const auto tpThreads = std::chrono::steady_clock::now() + kThreadGrace;
  const bool bWorkers = impl.m_workers.StopWithin(tpThreads);
  const bool bCancels = impl.m_cancels.StopWithin(tpThreads);
  const bool bHealth = impl.m_healthThread.StopWithin(tpThreads);
  const bool bPrune = impl.m_pruneThread.StopWithin(tpThreads);
  if (!bWorkers || !bCancels || !bHealth || !bPrune) {
    impl.m_bThreadsLeft = true;
    CServerLog::Warning("threads still wait for the database after " +
                        std::to_string((kStopGrace + kThreadGrace).count()) + " s; the gateway ends without them");
  }
  impl.m_bRunning = false;
  CServerLog::StopWriter();
  return true;
}

bool CGatewayServer::ThreadsLeftBehind() const { return m_pImpl->m_bThreadsLeft; }

bool CGatewayServer::IsRunning() const { return m_pImpl->m_bRunning; }

void CGatewayServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    m_pImpl->m_bStopRequested = true;
  }
  m_pImpl->m_cvStop.notify_all();
}
