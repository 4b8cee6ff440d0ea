#include "CDbServerProcess.h"

#include "../core/CServerLog.h"
#include "../core/CStopRequest.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Restarts of a server that keeps failing: this many one second apart, then one every ten
// seconds; a server that ran for a minute counts as up again.
constexpr int kQuickRestarts = 5;
constexpr std::chrono::seconds kQuickRestartDelay(1);
constexpr std::chrono::seconds kSteadyRestartDelay(10);
constexpr std::chrono::seconds kSteadyRun(60);

std::uint64_t FileSize(const std::string& strPath) {
  struct stat info {};
  return ::stat(strPath.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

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

// A killed process is gone within moments; this long is waited at most.
constexpr int kKilledGoneSec = 3;

// The parent of a process, 0 when it is not known.
pid_t ParentOf(pid_t nPid) {
  std::ifstream stat("/proc/" + std::to_string(nPid) + "/stat");
  std::string strStat;
  std::getline(stat, strStat);
  // "pid (name) state ppid ...": the name may hold blanks and parentheses.
  const auto nClose = strStat.rfind(')');
  if (nClose == std::string::npos) return 0;
  std::istringstream rest(strStat.substr(nClose + 1));
  std::string strState;
  long nParent = 0;
  rest >> strState >> nParent;
  return static_cast<pid_t>(nParent);
}

// The file name of a process's program ("corvinadex-server"), empty when it is not known.
std::string ProgramName(pid_t nPid) {
  char szPath[4096];
  const ssize_t nLength = ::readlink(("/proc/" + std::to_string(nPid) + "/exe").c_str(), szPath, sizeof szPath - 1);
  if (nLength <= 0) return std::string();
  szPath[nLength] = '\0';
  const char* pszName = std::strrchr(szPath, '/');
  return pszName ? pszName + 1 : szPath;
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

std::string CDbServerProcess::LogErrors(const std::string& strLog, std::uint64_t nOffset) {
  constexpr std::uint64_t kMaxRead = 256u * 1024u;
  const std::uint64_t nSize = FileSize(strLog);
  if (nSize <= nOffset) return std::string();
  std::ifstream file(strLog, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(std::max(nOffset, nSize > kMaxRead ? nSize - kMaxRead : 0)));
  std::vector<std::string> vecErrors;
  std::string strLine;
  while (std::getline(file, strLine)) {
    if (strLine.find("[ERROR]") != std::string::npos) vecErrors.push_back(strLine);
  }
  std::string strOut;
  for (std::size_t i = vecErrors.size() > 5 ? vecErrors.size() - 5 : 0; i < vecErrors.size(); ++i)
    strOut += "\n  " + vecErrors[i];
  return strOut;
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
  bool bStopped = false;
  while (Clock::now() < tpDeadline) {
    const pid_t nDone = ::waitpid(nPid, &nStatus, WNOHANG);
    if (nDone == nPid) {
      bEnded = true;
      break;
    }
    if (nDone < 0 && errno != EINTR) break;
    // A stop of the gateway ends the run: what it made is made again on the next start.
    if (CStopRequest::SleepFor(std::chrono::milliseconds(20))) {
      bStopped = true;
      break;
    }
  }
  if (!bEnded) {
    ::kill(nPid, SIGKILL);
    ::waitpid(nPid, &nStatus, 0);
    ::unlink(launch.m_strPidFile.c_str());
    strError = bStopped ? launch.m_strProgram + " was stopped: the gateway was asked to stop"
                        : launch.m_strProgram + " did not end within " + std::to_string(nTimeoutSec) + " s (see " +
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

bool CDbServerProcess::EndLeftover(const std::string& strPidFile, const std::string& strMarkArg, int nGraceSec,
                                   std::string& strLog) {
  strLog.clear();
  std::ifstream file(strPidFile);
  long nValue = 0;
  if (!(file >> nValue) || nValue <= 1) return true;
  const pid_t nPid = static_cast<pid_t>(nValue);
  if (!ProcessHasArg(nPid, strMarkArg)) return true;
  const pid_t nParent = ParentOf(nPid);
  if (nParent > 1 && nParent != ::getpid() && ProgramName(nParent) == ProgramName(::getpid())) {
    // Its gateway still runs and supervises it: it is nobody's leftover.
    strLog = "the database server in this folder (pid " + std::to_string(nPid) + ") belongs to a running gateway (pid " +
             std::to_string(nParent) + ")";
    return false;
  }
  ::kill(nPid, SIGTERM);
  if (WaitGone(nPid, nGraceSec)) {
    strLog = "a database server left running by an earlier gateway (pid " + std::to_string(nPid) + ") was stopped";
    return true;
  }
  ::kill(nPid, SIGKILL);
  WaitGone(nPid, kKilledGoneSec);
  strLog = "a database server left running by an earlier gateway (pid " + std::to_string(nPid) +
           ") did not stop within " + std::to_string(nGraceSec) + " s and was killed";
  return true;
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
  int nFailures = 0;  // ends in a row of servers that had not run for long
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_bStopping) break;
    }
    const auto tpSpawned = Clock::now();
    const std::uint64_t nLogOffset = FileSize(m_launch.m_strLogPath);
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
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_bStopping || !m_bRestarts) break;
    }
    // A server that ran for a while starts again at once; one that keeps failing is tried a
    // few times quickly, then at a steady pace, so that it comes back soon after whatever
    // stops it is mended, without filling the log.
    if (Clock::now() - tpSpawned > kSteadyRun) nFailures = 0;
    ++nFailures;
    const bool bQuick = nFailures <= kQuickRestarts;
    const std::chrono::seconds delay = bQuick ? kQuickRestartDelay : kSteadyRestartDelay;
    const std::string strWhy = LogErrors(m_launch.m_strLogPath, nLogOffset);
    std::unique_lock<std::mutex> lock(m_mutex);
    CServerLog::Error("the database server ended unexpectedly (" + (nPid > 0 ? m_strLastEnd : strError) + ")" +
                      (strWhy.empty() ? std::string() : "; its log says:" + strWhy) +
                      (bQuick ? "; starting it again in " + std::to_string(delay.count()) + " s"
                              : "; it failed " + std::to_string(nFailures) + " times in a row, trying again every " +
                                    std::to_string(delay.count()) + " s (see " + m_launch.m_strLogPath + ")"));
    m_cv.wait_for(lock, delay, [this] { return m_bStopping; });
    if (m_bStopping) break;
    ++m_nRestarts;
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
