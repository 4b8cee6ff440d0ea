// A real corvinadex-server on a data folder of the test's choosing, started without waiting
// for it, so that a test can end it at any moment: like a power cut (the gateway and every
// process it started, the database server included, killed at once) or by kill -9 of the
// gateway alone (its database server then gets the kernel's parent-death signal).
// The test process becomes the reaper of orphaned descendants, so none is left as a zombie.
// One object per gateway run; not thread-safe.
#pragma once

#include "CGatewayProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class CKillableGateway {
public:
  ~CKillableGateway() { Stop(); }

  // Starts the gateway on strDataDir with its log in strLogPath (appended). Returns false
  // with a message when the program cannot be started.
  bool Spawn(const std::string& strDataDir, const std::string& strLogPath, const std::vector<std::string>& vecExtra,
             std::string& strError) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    m_strLogPath = strLogPath;
    std::vector<std::string> vecArgs = {std::string(CVX_BINARY_DIR) + "/bin/corvinadex-server", "--port", "0",
                                        "--bind", "127.0.0.1", "--data-dir", strDataDir, "--files",
                                        std::string(CVX_SOURCE_DIR) + "/resources/data", "--buffer-pool", "16M",
                                        "--log-level", "warning"};
    vecArgs.insert(vecArgs.end(), vecExtra.begin(), vecExtra.end());
    std::vector<char*> vecArgv;
    for (std::string& strArg : vecArgs) vecArgv.push_back(&strArg[0]);
    vecArgv.push_back(nullptr);
    const int nLogFd = ::open(strLogPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int aPipe[2];
    if (nLogFd < 0 || ::pipe2(aPipe, O_CLOEXEC) != 0) {
      strError = std::string("cannot prepare the gateway's output: ") + std::strerror(errno);
      return false;
    }
    const pid_t nParent = ::getpid();
    m_nPid = ::fork();
    if (m_nPid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != nParent) ::_exit(127);
      ::dup2(aPipe[1], STDOUT_FILENO);
      ::dup2(nLogFd, STDERR_FILENO);
      sigset_t setNone;
      sigemptyset(&setNone);
      ::sigprocmask(SIG_SETMASK, &setNone, nullptr);
      ::execv(vecArgv[0], vecArgv.data());
      ::_exit(127);
    }
    ::close(nLogFd);
    ::close(aPipe[1]);
    m_nOutFd = aPipe[0];
    m_strOutput.clear();
    m_nPort = 0;
    return m_nPid > 0;
  }

  // Waits for the "listening on" line. Returns false with the log when the gateway ends
  // or does not get there in time.
  bool WaitListening(int nTimeoutSec, std::string& strError) {
    return WaitListeningUntil(std::chrono::steady_clock::now() + std::chrono::seconds(nTimeoutSec), strError);
  }
  bool WaitListeningUntil(std::chrono::steady_clock::time_point tpDeadline, std::string& strError) {
    while (m_nPort == 0 && m_nOutFd >= 0) {
      const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
                             tpDeadline - std::chrono::steady_clock::now()).count();
      if (nLeft <= 0) break;
      pollfd fd{m_nOutFd, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(nLeft)) <= 0) continue;
      char szBuffer[512];
      const ssize_t nRead = ::read(m_nOutFd, szBuffer, sizeof szBuffer);
      if (nRead <= 0) break;
      m_strOutput.append(szBuffer, static_cast<size_t>(nRead));
      const auto nPos = m_strOutput.find("listening on ");
      const auto nEnd = nPos == std::string::npos ? nPos : m_strOutput.find('\n', nPos);
      if (nEnd != std::string::npos) {
        const std::string strAddr = m_strOutput.substr(nPos + 13, nEnd - nPos - 13);
        m_nPort = std::atoi(strAddr.c_str() + strAddr.rfind(':') + 1);
      }
    }
    if (m_nPort > 0) return true;
    strError = "the gateway did not start; its log:\n" + Log();
    return false;
  }

  int Port() const { return m_nPort; }
  pid_t Pid() const { return m_nPid; }

  std::string Log() const {
    std::ifstream file(m_strLogPath);
    std::ostringstream stream;
    stream << file.rdbuf();
    return stream.str();
  }

  // Every process below nPid (children, their children...).
  static std::vector<pid_t> Descendants(pid_t nPid) {
    std::vector<std::pair<pid_t, pid_t>> vecParents;  // (pid, parent)
    if (DIR* pDir = ::opendir("/proc")) {
      while (dirent* pEntry = ::readdir(pDir)) {
        const pid_t nChild = static_cast<pid_t>(std::atoi(pEntry->d_name));
        if (nChild <= 0) continue;
        std::ifstream stat(std::string("/proc/") + pEntry->d_name + "/stat");
        std::string strStat;
        std::getline(stat, strStat);
        const auto nClose = strStat.rfind(')');
        if (nClose == std::string::npos) continue;
        std::istringstream rest(strStat.substr(nClose + 2));
        std::string strState;
        long nParent = 0;
        rest >> strState >> nParent;
        vecParents.emplace_back(nChild, static_cast<pid_t>(nParent));
      }
      ::closedir(pDir);
    }
    std::vector<pid_t> vecOut;
    std::set<pid_t> setSeen = {nPid};
    for (bool bGrew = true; bGrew;) {
      bGrew = false;
      for (const auto& pair : vecParents) {
        if (setSeen.count(pair.second) && !setSeen.count(pair.first)) {
          setSeen.insert(pair.first);
          vecOut.push_back(pair.first);
          bGrew = true;
        }
      }
    }
    return vecOut;
  }

  // Like a power cut: the gateway is frozen, so that it cannot react, then it and every
  // process it started are killed.
  void PowerCut() {
    if (m_nPid <= 0) return;
    ::kill(m_nPid, SIGSTOP);
    const std::vector<pid_t> vecChildren = Descendants(m_nPid);
    for (pid_t nChild : vecChildren) ::kill(nChild, SIGKILL);
    ::kill(m_nPid, SIGKILL);
    Reap();
    // The next start must not meet files still held by a process that is not quite dead.
    for (pid_t nChild : vecChildren) {
      const auto tpDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (std::chrono::steady_clock::now() < tpDeadline) {
        if (::waitpid(nChild, nullptr, WNOHANG) == nChild) break;
        if (::kill(nChild, 0) != 0 && errno == ESRCH) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }

  // kill -9 of the gateway alone.
  void KillGatewayOnly() {
    if (m_nPid <= 0) return;
    ::kill(m_nPid, SIGKILL);
    Reap();
  }

  // SIGTERM and wait (SIGKILL after 60 s); returns the wait status, -1 when none ran.
  int Stop() {
    if (m_nPid <= 0) return -1;
    ::kill(m_nPid, SIGTERM);
    int nStatus = 0;
    const auto tpDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(m_nPid, &nStatus, WNOHANG) != m_nPid) {
      if (std::chrono::steady_clock::now() > tpDeadline) {
        ::kill(m_nPid, SIGKILL);
        ::waitpid(m_nPid, &nStatus, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_nPid = -1;
    CloseOutput();
    return nStatus;
  }

  // Reaps ended orphans that came to the test process (it is their reaper).
  static void ReapOrphans() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

private:
  void Reap() {
    ::waitpid(m_nPid, nullptr, 0);
    m_nPid = -1;
    CloseOutput();
    ReapOrphans();
  }
  void CloseOutput() {
    if (m_nOutFd >= 0) ::close(m_nOutFd);
    m_nOutFd = -1;
  }

  pid_t m_nPid = -1;
  int m_nOutFd = -1;
  int m_nPort = 0;
  std::string m_strOutput;
  std::string m_strLogPath;
};
