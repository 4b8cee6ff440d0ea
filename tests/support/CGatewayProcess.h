// Starts a real corvinadex-server for a test: on 127.0.0.1, on a free port, with its own
// database server in a fresh temporary folder and the shipped data directory (or another)
// served. Start waits for the "listening on ADDR:PORT" line; Stop (also run by the
// destructor) sends SIGTERM, waits, and kills after a grace period; the folder is removed.
// Shared() gives one gateway per test binary, started on first use, because the database
// start costs time. Several test processes may start gateways in parallel.
// Test executables that use it add `add_dependencies(<test> corvinadex-server)`.
// Not thread-safe: start and stop one object from one thread.
#pragma once

#include "CExpectedEnvelope.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class CGatewayProcess {
public:
  struct Options {
    std::string m_strFilesDir;                 // empty: CVX_SOURCE_DIR/resources/data
    std::string m_strDataDir;                  // empty: a fresh folder inside TempDir()
    std::vector<std::string> m_vecExtraArgs;   // further options, e.g. {"--post-path", "/x"}
    int m_nStartTimeoutSec = 60;
    int m_nStopGraceSec = 30;
    std::string m_strProgram;                  // empty: the build's bin/corvinadex-server
  };

  CGatewayProcess() = default;
  explicit CGatewayProcess(Options options) : m_options(std::move(options)) {}
  ~CGatewayProcess() { Stop(); }
  CGatewayProcess(const CGatewayProcess&) = delete;
  CGatewayProcess& operator=(const CGatewayProcess&) = delete;

  // Starts the gateway. Returns false with a message (including the gateway's log) when
  // the program is missing, exits early or does not report its port in time.
  bool Start(std::string& strError) {
    Stop();
    const char* pszTmp = std::getenv("TMPDIR");
    std::string strTemplate = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/cvx-gateway-XXXXXX";
    std::vector<char> vecTemplate(strTemplate.begin(), strTemplate.end());
    vecTemplate.push_back('\0');
    char* pszDir = ::mkdtemp(vecTemplate.data());
    if (!pszDir) {
      strError = std::string("mkdtemp failed: ") + std::strerror(errno);
      return false;
    }
    m_strTempDir = pszDir;
    m_strLogPath = m_strTempDir + "/gateway.log";
    const std::string strProgram = m_options.m_strProgram.empty()
                                       ? std::string(CVX_BINARY_DIR) + "/bin/corvinadex-server"
                                       : m_options.m_strProgram;
    const std::string strFiles = m_options.m_strFilesDir.empty()
                                     ? std::string(CVX_SOURCE_DIR) + "/resources/data"
                                     : m_options.m_strFilesDir;
    std::vector<std::string> vecArgs = {strProgram, "--port", "0", "--bind", "127.0.0.1",
                                        "--data-dir",
                                        m_options.m_strDataDir.empty() ? m_strTempDir + "/db" : m_options.m_strDataDir,
                                        "--files", strFiles,
                                        "--buffer-pool", "16M"};
    vecArgs.insert(vecArgs.end(), m_options.m_vecExtraArgs.begin(), m_options.m_vecExtraArgs.end());

    // Everything the child needs is prepared before fork: after it, only exec-safe calls.
    std::vector<char*> vecArgv;
    for (std::string& strArg : vecArgs) vecArgv.push_back(&strArg[0]);
    vecArgv.push_back(nullptr);
    const int nLogFd = ::open(m_strLogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int aPipe[2];
    if (nLogFd < 0 || ::pipe2(aPipe, O_CLOEXEC) != 0) {
      strError = std::string("cannot prepare the gateway's output: ") + std::strerror(errno);
      if (nLogFd >= 0) ::close(nLogFd);
      return false;
    }
    const pid_t nParent = ::getpid();
    const pid_t nPid = ::fork();
    if (nPid < 0) {
      strError = std::string("fork failed: ") + std::strerror(errno);
      ::close(aPipe[0]);
      ::close(aPipe[1]);
      ::close(nLogFd);
      return false;
    }
    if (nPid == 0) {
      // The gateway must not outlive a test that crashed.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != nParent) ::_exit(127);
      ::dup2(aPipe[1], STDOUT_FILENO);
      ::dup2(nLogFd, STDERR_FILENO);
      sigset_t setNone;
      sigemptyset(&setNone);
      ::sigprocmask(SIG_SETMASK, &setNone, nullptr);
      ::execv(vecArgv[0], vecArgv.data());
      static const char kMessage[] = "cannot run the gateway program\n";
      const ssize_t nIgnored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
      (void)nIgnored;
      ::_exit(127);
    }
    ::close(nLogFd);
    ::close(aPipe[1]);
    m_nPid = nPid;

    std::string strOutput;
    const auto tpDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_options.m_nStartTimeoutSec);
    bool bFound = false;
    while (!bFound) {
      const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
                             tpDeadline - std::chrono::steady_clock::now()).count();
      if (nLeft <= 0) break;
      pollfd fd{aPipe[0], POLLIN, 0};
      const int nReady = ::poll(&fd, 1, static_cast<int>(nLeft));
      if (nReady < 0 && errno == EINTR) continue;
      if (nReady <= 0) break;
      char szBuffer[512];
      const ssize_t nRead = ::read(aPipe[0], szBuffer, sizeof szBuffer);
      if (nRead <= 0) break;  // the gateway closed its output: it has ended
      strOutput.append(szBuffer, static_cast<size_t>(nRead));
      const auto nPos = strOutput.find("listening on ");
      if (nPos != std::string::npos) {
        const auto nEnd = strOutput.find('\n', nPos);
        if (nEnd == std::string::npos) continue;
        const std::string strAddr = strOutput.substr(nPos + 13, nEnd - nPos - 13);
        const auto nColon = strAddr.rfind(':');
        if (nColon != std::string::npos) m_nPort = std::atoi(strAddr.c_str() + nColon + 1);
        bFound = m_nPort > 0;
        if (!bFound) break;
      }
    }
    ::close(aPipe[0]);
    if (!bFound) {
      strError = "the gateway did not report its port within " +
                 std::to_string(m_options.m_nStartTimeoutSec) + " s; its output: " + strOutput +
                 "\nits log:\n" + LogText();
      Stop();
      return false;
    }
    return true;
  }

  bool IsRunning() const { return m_nPid > 0; }
  int Port() const { return m_nPort; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_nPort); }
  // The gateway's temporary folder (its database lives in TempDir()/db).
  const std::string& TempDir() const { return m_strTempDir; }
  pid_t Pid() const { return m_nPid; }
  // The message of the last failed start of Shared().
  const std::string& Error() const { return m_strError; }

  // What the gateway wrote to standard error so far.
  std::string LogText() const {
    std::ifstream file(m_strLogPath);
    std::ostringstream stream;
    stream << file.rdbuf();
    return stream.str();
  }

  // Sends SIGTERM and waits; SIGKILL after the grace period. Returns the exit status as
  // waitpid reports it (-1 when nothing was running). Removes the temporary folder.
  int Stop() {
    int nStatus = -1;
    if (m_nPid > 0) {
      ::kill(m_nPid, SIGTERM);
      const auto tpDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_options.m_nStopGraceSec);
      bool bEnded = false;
      while (std::chrono::steady_clock::now() < tpDeadline) {
        const pid_t nDone = ::waitpid(m_nPid, &nStatus, WNOHANG);
        if (nDone == m_nPid || (nDone < 0 && errno != EINTR)) {
          bEnded = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (!bEnded) {
        ::kill(m_nPid, SIGKILL);
        ::waitpid(m_nPid, &nStatus, 0);
      }
      m_nPid = -1;
      m_nPort = 0;
    }
    if (!m_strTempDir.empty() && !m_bKeepFolder) {
      std::error_code ec;
      std::filesystem::remove_all(m_strTempDir, ec);
      m_strTempDir.clear();
    }
    return nStatus;
  }

  // Keeps the temporary folder after Stop (to restart on the same database); the caller
  // removes it then.
  void KeepFolder(bool bKeep) { m_bKeepFolder = bKeep; }

  // One gateway for the whole test binary, started on first use and stopped at exit.
  // Check IsRunning() (and Error()) before use. Call it first from the main thread: the
  // gateway is ended when the thread that started it ends.
  static CGatewayProcess& Shared() {
    static CGatewayProcess* pShared = [] {
      static CGatewayProcess gateway;
      std::string strError;
      if (!gateway.Start(strError)) gateway.m_strError = strError;
      return &gateway;
    }();
    return *pShared;
  }

  // The XML command document the client posts, with entities escaped (for tests that post
  // commands directly).
  static std::string CommandBody(const std::string& strKind, const std::string& strSql) {
    auto fnEscape = [](const std::string& strText) {
      std::string strOut;
      for (char c : strText) {
        switch (c) {
          case '&': strOut += "&amp;"; break;
          case '<': strOut += "&lt;"; break;
          case '>': strOut += "&gt;"; break;
          case '"': strOut += "&quot;"; break;
          case '\'': strOut += "&apos;"; break;
          default: strOut += c;
        }
      }
      return strOut;
    };
    return ExpectedEnvelope(fnEscape(strKind), fnEscape(strSql));
  }

private:
  Options m_options;
  pid_t m_nPid = -1;
  int m_nPort = 0;
  std::string m_strTempDir;
  std::string m_strLogPath;
  std::string m_strError;
  bool m_bKeepFolder = false;
};
