#include "CDbServerProcess.h"

#include "../core/CServerLog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

std::string DescribeStatus(int nStatus) {
  if (WIFEXITED(nStatus)) return "exit status " + std::to_string(WEXITSTATUS(nStatus));
  if (WIFSIGNALED(nStatus)) {
    const int nSignal = WTERMSIG(nStatus);
    const char* pszName = ::strsignal(nSignal);
    return "signal " + std::to_string(nSignal) + (pszName ? std::string(" (") + pszName + ")" : std::string());
  }
  return "status " + std::to_string(nStatus);
}

void WritePidFile(const std::string& strPath, pid_t nPid) {
  if (strPath.empty()) return;
  std::ofstream file(strPath, std::ios::trunc);
  file << nPid << "\n";
}

bool ProcessHasArg(pid_t nPid, const std::string& strArg) {
  std::ifstream file("/proc/" + std::to_string(nPid) + "/cmdline", std::ios::binary);
  if (!file) return false;
  std::string strPart;
  while (std::getline(file, strPart, '\0')) {
    if (strPart == strArg) return true;
  }
  return false;
}

bool WaitGone(pid_t nPid, int nSeconds) {
  const auto tpDeadline = Clock::now() + std::chrono::seconds(nSeconds);
  for (;;) {
    if (::kill(nPid, 0) != 0 && errno == ESRCH) return true;
    // A zombie waiting for its new parent counts as gone: it holds no files.
    std::ifstream stat("/proc/" + std::to_string(nPid) + "/stat");
    std::string strStat;
    std::getline(stat, strStat);
    const auto nClose = strStat.rfind(')');
    if (nClose != std::string::npos && nClose + 2 < strStat.size() && strStat[nClose + 2] == 'Z') return true;
    if (Clock::now() >= tpDeadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

pid_t CDbServerProcess::Spawn(const CLaunch& launch, int nStdinFd, int nDeathSignal, std::string& strError) {
  // Everything the child needs is prepared before fork: after it, only exec-safe calls.
  std::vector<std::string> vecArgs;
  vecArgs.push_back(launch.m_strProgram);
  vecArgs.insert(vecArgs.end(), launch.m_vecArgs.begin(), launch.m_vecArgs.end());
  std::vector<char*> vecArgv;
  for (std::string& strArg : vecArgs) vecArgv.push_back(&strArg[0]);
  vecArgv.push_back(nullptr);
  const int nLogFd = ::open(launch.m_strLogPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (nLogFd < 0) {
    strError = "cannot open " + launch.m_strLogPath + ": " + std::strerror(errno);
    return -1;
  }
  const int nNullFd = nStdinFd >= 0 ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int nInFd = nStdinFd >= 0 ? nStdinFd : nNullFd;
  const pid_t nParent = ::getpid();
  const pid_t nPid = ::fork();
  if (nPid == 0) {
    // The server must not outlive the gateway, whatever ends the gateway.
    ::prctl(PR_SET_PDEATHSIG, nDeathSignal);
    if (::getppid() != nParent) ::_exit(127);
    // Its own process group: a terminal's Ctrl-C reaches the gateway, which stops it in order.
    ::setpgid(0, 0);
    sigset_t setNone;
    sigemptyset(&setNone);
    ::sigprocmask(SIG_SETMASK, &setNone, nullptr);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &action, nullptr);
    if (nInFd >= 0) ::dup2(nInFd, STDIN_FILENO);
    ::dup2(nLogFd, STDOUT_FILENO);
    ::dup2(nLogFd, STDERR_FILENO);
    // No descriptor of the gateway (its listening socket, its lock) reaches the server.
    if (::close_range(3, ~0U, 0) != 0) {
      for (int nFd = 3; nFd < 65536; ++nFd) ::close(nFd);
    }
    ::execv(vecArgv[0], vecArgv.data());
    static const char kMessage[] = "cannot run the database server program\n";
    const ssize_t nIgnored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)nIgnored;
    ::_exit(127);
  }
  const int nForkErrno = errno;
  ::close(nLogFd);
  if (nNullFd >= 0) ::close(nNullFd);
  if (nPid < 0) {
    strError = std::string("cannot start a process: ") + std::strerror(nForkErrno);
    return -1;
  }
  WritePidFile(launch.m_strPidFile, nPid);
  return nPid;
}

bool CDbServerProcess::RunToEnd(const CLaunch& launch, const std::string& strInputFile, int nTimeoutSec,
                                std::string& strError) {
  if (::access(launch.m_strProgram.c_str(), X_OK) != 0) {
    strError = "cannot run " + launch.m_strProgram + ": " + std::strerror(errno);
    return false;
  }
  const int nInFd = ::open(strInputFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (nInFd < 0) {
    strError = "cannot read " + strInputFile + ": " + std::strerror(errno);
    return false;
  }
  // Nothing of a half-done run is kept, so the child may die with the gateway at once.
  const pid_t nPid = Spawn(launch, nInFd, SIGKILL, strError);
  ::close(nInFd);
  if (nPid < 0) return false;
  const auto tpDeadline = Clock::now() + std::chrono::seconds(nTimeoutSec);
  int nStatus = 0;
  bool bEnded = false;
  while (Clock::now() < tpDeadline) {
    const pid_t nDone = ::waitpid(nPid, &nStatus, WNOHANG);
    if (nDone == nPid) {
      bEnded = true;
      break;
    }
    if (nDone < 0 && errno != EINTR) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!bEnded) {
    ::kill(nPid, SIGKILL);
    ::waitpid(nPid, &nStatus, 0);
    ::unlink(launch.m_strPidFile.c_str());
    strError = launch.m_strProgram + " did not end within " + std::to_string(nTimeoutSec) + " s (see " +
               launch.m_strLogPath + ")";
    return false;
  }
  ::unlink(launch.m_strPidFile.c_str());
  if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0) {
    strError = launch.m_strProgram + " ended with " + DescribeStatus(nStatus) + " (see " + launch.m_strLogPath + ")";
    return false;
  }
  return true;
}

std::string CDbServerProcess::EndLeftover(const std::string& strPidFile, const std::string& strMarkArg, int nGraceSec) {
  std::ifstream file(strPidFile);
  long nValue = 0;
  if (!(file >> nValue) || nValue <= 1) return std::string();
  const pid_t nPid = static_cast<pid_t>(nValue);
  if (!ProcessHasArg(nPid, strMarkArg)) return std::string();
  ::kill(nPid, SIGTERM);
  if (WaitGone(nPid, nGraceSec)) {
    return "a database server left running by an earlier gateway (pid " + std::to_string(nPid) + ") was stopped";
  }
  ::kill(nPid, SIGKILL);
  WaitGone(nPid, 30);
  return "a database server left running by an earlier gateway (pid " + std::to_string(nPid) +
         ") did not stop within " + std::to_string(nGraceSec) + " s and was killed";
}

bool CDbServerProcess::Start(const CLaunch& launch, std::string& strError) {
  Stop(30);
  if (::access(launch.m_strProgram.c_str(), X_OK) != 0) {
    strError = "cannot run " + launch.m_strProgram + ": " + std::strerror(errno);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_launch = launch;
    m_nPid = -1;
    m_bStarted = false;
    m_bStopping = false;
    m_bRestarts = false;
    m_bEnded = false;
    m_strSpawnError.clear();
    m_strLastEnd.clear();
    m_nRestarts = 0;
  }
  // The thread that forks is the one whose end the child's death signal follows, so it is
  // the supervising thread, which lives until Stop.
  m_thread = std::thread([this] { Supervise(); });
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait(lock, [this] { return m_bStarted; });
  if (m_nPid < 0) {
    strError = m_strSpawnError;
    lock.unlock();
    m_thread.join();
    return false;
  }
  return true;
}

void CDbServerProcess::Supervise() {
  auto tpBackoff = std::chrono::seconds(1);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_bStopping) break;
    }
    const auto tpSpawned = Clock::now();
    std::string strError;
    const pid_t nPid = Spawn(m_launch, -1, SIGTERM, strError);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      const bool bFirst = !m_bStarted;
      m_bStarted = true;
      m_nPid = nPid;
      if (nPid < 0) m_strSpawnError = strError;
      if (nPid > 0 && m_bStopping) ::kill(nPid, SIGTERM);
      if (bFirst) m_cv.notify_all();
    }
    if (nPid > 0) {
      // Waits without reaping, so the pid cannot be reused while Stop may still signal it.
      siginfo_t info;
      while (::waitid(P_PID, static_cast<id_t>(nPid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
      }
      int nStatus = 0;
      std::lock_guard<std::mutex> lock(m_mutex);
      while (::waitpid(nPid, &nStatus, 0) < 0 && errno == EINTR) {
      }
      m_nPid = -1;
      m_strLastEnd = DescribeStatus(nStatus);
      m_cv.notify_all();
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_bStopping || !m_bRestarts) break;
    // A server that ran for a while starts again at once; one that keeps dying, more slowly.
    if (Clock::now() - tpSpawned > std::chrono::seconds(60)) tpBackoff = std::chrono::seconds(1);
    CServerLog::Error("the database server ended unexpectedly (" +
                      (nPid > 0 ? m_strLastEnd : strError) + "); starting it again in " +
                      std::to_string(tpBackoff.count()) + " s");
    m_cv.wait_for(lock, tpBackoff, [this] { return m_bStopping; });
    if (m_bStopping) break;
    ++m_nRestarts;
    tpBackoff = std::min<std::chrono::seconds>(tpBackoff * 2, std::chrono::seconds(30));
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bEnded = true;
  m_cv.notify_all();
}

void CDbServerProcess::EnableRestarts() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bRestarts = true;
}

bool CDbServerProcess::IsRunning() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nPid > 0;
}

std::string CDbServerProcess::LastEnd() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_strLastEnd;
}

std::uint64_t CDbServerProcess::Restarts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nRestarts;
}

void CDbServerProcess::Stop(int nGraceSec) {
  if (!m_thread.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_bStopping = true;
    if (m_nPid > 0) ::kill(m_nPid, SIGTERM);
    m_cv.notify_all();
    if (!m_cv.wait_for(lock, std::chrono::seconds(nGraceSec), [this] { return m_bEnded; })) {
      if (m_nPid > 0) {
        CServerLog::Warning("the database server did not stop within " + std::to_string(nGraceSec) +
                            " s; killing it");
        ::kill(m_nPid, SIGKILL);
      }
      m_cv.wait(lock, [this] { return m_bEnded; });
    }
  }
  m_thread.join();
  ::unlink(m_launch.m_strPidFile.c_str());
}
