// corvinadex-server: the gateway between the address book client and its database.
// Parses the settings, starts the database (its own private server, or connections to the
// operator's), creates the tables, listens, and shuts down cleanly on SIGINT or SIGTERM,
// which are taken from the first moment on: a stop requested while the database server
// starts (or recovers its files) ends the start.
#include "carddav/CCardDavSchema.h"
#include "db/CDbEngine.h"
#include "CGatewayServer.h"
#include "db/CSchema.h"
#include "core/CServerConfig.h"
#include "core/CServerLog.h"
#include "core/CStopRequest.h"

#include <climits>
#include <malloc.h>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

std::string ProgramDir(const char* pszArgv0) {
  char szPath[PATH_MAX];
  const ssize_t nLength = ::readlink("/proc/self/exe", szPath, sizeof szPath - 1);
  std::filesystem::path path;
  if (nLength > 0) {
    szPath[nLength] = '\0';
    path = szPath;
  } else {
    std::error_code ec;
    path = std::filesystem::absolute(pszArgv0, ec);
  }
  return path.parent_path().string();
}

// What a stop signal reaches: the stop request of the start-up, and the server once it runs.
struct CStopTarget {
  std::mutex m_mutex;
  CGatewayServer* m_pServer = nullptr;

  void Stop() {
    CStopRequest::Request();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pServer) m_pServer->Stop();
  }
  // Returns false when a stop was requested already (the server is then not to run).
  bool Attach(CGatewayServer* pServer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pServer = pServer;
    return !CStopRequest::IsRequested();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Termination signals are taken by one thread with sigwait; every other thread inherits
  // this mask and never sees them (the database server's process starts with none blocked).
  sigset_t setSignals;
  sigemptyset(&setSignals);
  sigaddset(&setSignals, SIGINT);
  sigaddset(&setSignals, SIGTERM);
  sigaddset(&setSignals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &setSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // Blocks of a quarter megabyte and more (an address book's listing or all its cards, a
  // record with its photo) are mapped and given back to the system once freed, instead of
  // staying in the heap of each of the many I/O and worker threads that built one. (The
  // allocator would otherwise raise this bound to the largest block freed so far.)
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);

  CServerConfig config;
  std::string strError;
  std::vector<std::string> vecArgs(argv + 1, argv + argc);
  if (!config.ParseArguments(vecArgs, strError)) {
    std::fprintf(stderr, "corvinadex-server: %s\n(see --help)\n", strError.c_str());
    return 2;
  }
  if (config.m_bHelp) {
    std::fputs(CServerConfig::HelpText().c_str(), stdout);
    return 0;
  }
  if (!config.Finish(ProgramDir(argv[0]), strError) || !config.ResolvePassword(strError)) {
    std::fprintf(stderr, "corvinadex-server: %s\n", strError.c_str());
    return 2;
  }
  CServerLog::SetLevel(config.m_strLogLevel);
  CServerLog::KeepConsole();
  {
    std::error_code ec;
    if (!std::filesystem::is_directory(config.m_strFilesDir, ec))
      CServerLog::Warning("data directory " + config.m_strFilesDir +
                          " does not exist; every file request will get a 404 page");
  }

  CStopTarget target;
  std::thread signalThread([&] {
    int nSignal = 0;
    for (;;) {
      if (sigwait(&setSignals, &nSignal) != 0) continue;
      if (nSignal == SIGUSR1) return;  // the gateway ends on its own
      CServerLog::Info(std::string("signal ") + (nSignal == SIGINT ? "SIGINT" : "SIGTERM") +
                       ": finishing requests in flight and shutting down");
      target.Stop();
      return;
    }
  });
  const auto fnEnd = [&](int nExit) {
    pthread_kill(signalThread.native_handle(), SIGUSR1);
    signalThread.join();
    return nExit;
  };

  CDbEngine engine;
  if (!engine.Start(config, strError)) {
    engine.Stop();
    if (CStopRequest::IsRequested()) {
      CServerLog::Info("stopped before the database was ready");
      return fnEnd(0);
    }
    CServerLog::Console("corvinadex-server: " + strError);
    return fnEnd(3);
  }
  {
    CDbConnection setup(engine.SetupSettings());
    CDbError error;
    if (!setup.Open(error, false)) {
      CServerLog::Console("corvinadex-server: cannot connect to the database: " + error.m_strMessage);
      setup.Close();
      engine.Stop();
      return fnEnd(3);
    }
    // Only the gateway's own server has its schema moved over; an operator's is left alone.
    if (!CSchema::Ensure(setup, config.m_strDbName, engine.IsPrivateServer(), strError)) {
      CServerLog::Console("corvinadex-server: " + strError);
      setup.Close();
      engine.Stop();
      return fnEnd(3);
    }
    // Without its change markers the CardDAV service cannot tell what changed: it is left
    // off, the command endpoint goes on.
    if (config.m_bCardDav && !CCardDavSchema::Ensure(setup, config.m_bDbCluster, strError)) {
      CServerLog::Error(strError + "; the address books are not served over CardDAV");
      config.m_bCardDav = false;
    }
    // Sync states past their days go at start, and then every hour while the gateway runs.
    std::uint64_t nStates = 0;
    if (config.m_bCardDav && !CCardDavSchema::Prune(setup, config.m_nSyncTokenDays, nStates, strError))
      CServerLog::Warning(strError);
    else if (nStates > 0)
      CServerLog::Info("let go of " + std::to_string(nStates) + " sync states told more than " +
                       std::to_string(config.m_nSyncTokenDays) + " days ago");
  }
  CServerLog::Info(std::string("database ready (") +
                   (config.IsServerMode() ? "server mode" : "private server in " + config.m_strDataDir) +
                   ", database " + config.m_strDbName + ")");

  int nExit = 0;
  {
    CGatewayServer server(config, engine);
    if (config.m_bCardDav) {
      const bool bLoopback = config.m_strBind.rfind("127.", 0) == 0 || config.m_strBind == "::1" ||
                             config.m_strBind == "localhost";
      if (!bLoopback && config.m_strTlsCert.empty())
        CServerLog::Warning("CardDAV is served on " + config.m_strBind +
                            " without TLS: passwords and cards cross the network in the clear; give --tls-cert and "
                            "--tls-key (phones refuse such servers anyway)");
    }
    const int nPort = server.Bind(strError);
    if (nPort < 0) {
      CServerLog::Console("corvinadex-server: " + strError);
      engine.Stop();
      return fnEnd(4);
    }
    if (target.Attach(&server)) {
      std::printf("listening on %s:%d\n", config.m_strBind.c_str(), nPort);
      std::fflush(stdout);
      CServerLog::Info(std::string("listening on ") + config.m_strBind + ":" + std::to_string(nPort) +
                       (config.m_strTlsCert.empty() ? " (HTTP)" : " (HTTPS)"));
      if (!server.Run()) {
        CServerLog::Console("corvinadex-server: serving stopped with an error");
        nExit = 5;
      }
    }
    target.Attach(nullptr);
    if (server.ThreadsLeftBehind()) {
      // Threads are still inside calls to a stalled database: nothing of theirs may be
      // destroyed under them. The database server is stopped, then the process ends.
      engine.StopServer();
      CServerLog::Console("corvinadex-server: stopped (without waiting for a stalled database)");
      std::fflush(stdout);
      std::_Exit(nExit);
    }
  }
  engine.Stop();
  CServerLog::Info("stopped");
  return fnEnd(nExit);
}
