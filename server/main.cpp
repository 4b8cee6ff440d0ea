// corvinadex-server: the gateway between the address book client and its database.
// Parses the settings, starts the database (its own private server, or connections to the
// operator's), creates the tables, listens, and shuts down cleanly on SIGINT or SIGTERM.
#include "db/CDbEngine.h"
#include "CGatewayServer.h"
#include "db/CSchema.h"
#include "core/CServerConfig.h"
#include "core/CServerLog.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <filesystem>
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

  CDbEngine engine;
  if (!engine.Start(config, strError)) {
    CServerLog::Console("corvinadex-server: " + strError);
    engine.Stop();
    return 3;
  }
  {
    CDbConnection setup(engine.SetupSettings());
    CDbError error;
    if (!setup.Open(error, false)) {
      CServerLog::Console("corvinadex-server: cannot connect to the database: " + error.m_strMessage);
      setup.Close();
      engine.Stop();
      return 3;
    }
    // Only the gateway's own server has its schema moved over; an operator's is left alone.
    if (!CSchema::Ensure(setup, config.m_strDbName, engine.IsPrivateServer(), strError)) {
      CServerLog::Console("corvinadex-server: " + strError);
      setup.Close();
      engine.Stop();
      return 3;
    }
  }
  CServerLog::Info(std::string("database ready (") +
                   (config.IsServerMode() ? "server mode" : "private server in " + config.m_strDataDir) +
                   ", database " + config.m_strDbName + ")");

  int nExit = 0;
  {
    CGatewayServer server(config, engine);
    const int nPort = server.Bind(strError);
    if (nPort < 0) {
      CServerLog::Console("corvinadex-server: " + strError);
      engine.Stop();
      return 4;
    }

    std::atomic<bool> bRunEnded{false};
    std::thread signalThread([&] {
      int nSignal = 0;
      for (;;) {
        if (sigwait(&setSignals, &nSignal) != 0) continue;
        if (nSignal == SIGUSR1) return;  // Run ended on its own
        CServerLog::Info(std::string("signal ") + (nSignal == SIGINT ? "SIGINT" : "SIGTERM") +
                         ": finishing requests in flight and shutting down");
        // stop() may only be called once the server runs; wait for that (or the end of Run).
        while (!server.IsRunning() && !bRunEnded) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        server.Stop();
        return;
      }
    });

    std::printf("listening on %s:%d\n", config.m_strBind.c_str(), nPort);
    std::fflush(stdout);
    CServerLog::Info(std::string("listening on ") + config.m_strBind + ":" + std::to_string(nPort) +
                     (config.m_strTlsCert.empty() ? " (HTTP)" : " (HTTPS)"));
    const bool bServed = server.Run();
    bRunEnded = true;
    if (!bServed) {
      CServerLog::Console("corvinadex-server: serving stopped with an error");
      nExit = 5;
    }
    pthread_kill(signalThread.native_handle(), SIGUSR1);
    signalThread.join();
  }
  engine.Stop();
  CServerLog::Info("stopped");
  return nExit;
}
