// A database server program run by the gateway as a child process: once to its end (the
// bootstrap of a new database folder), or supervised for the gateway's whole run (the
// private server): started, restarted when it dies after it had come up, and stopped with
// SIGTERM (SIGKILL after a grace period). Children get SIGTERM when the gateway dies, even
// by kill -9, and a server that an earlier gateway left running is ended by its pid file
// before a new one starts on the same folder.
// One object per server; Start, Stop and the destructor from one thread. IsRunning and
// Restarts may be called from any thread.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CDbServerProcess {
public:
  struct CLaunch {
    std::string m_strProgram;            // absolute path of the program
    std::vector<std::string> m_vecArgs;  // arguments after the program name
    std::string m_strLogPath;            // standard output and error are appended here
    std::string m_strPidFile;            // where the running child's pid is kept
  };

  CDbServerProcess() = default;
  ~CDbServerProcess() { Stop(30); }
  CDbServerProcess(const CDbServerProcess&) = delete;
  CDbServerProcess& operator=(const CDbServerProcess&) = delete;

  // Runs launch once with strInputFile as standard input and waits for its end (killing it
  // after nTimeoutSec). The child's pid is kept in launch.m_strPidFile meanwhile. Returns
  // false with a message when it cannot run, is killed or exits with a status other than 0.
  static bool RunToEnd(const CLaunch& launch, const std::string& strInputFile, int nTimeoutSec,
                       std::string& strError);

  // Ends a process left running by an earlier gateway: the pid in strPidFile, when that
  // process still runs with strMarkArg among its arguments (so a reused pid is never hit).
  // SIGTERM first, SIGKILL after nGraceSec. strLog gets a line for the log (empty when there
  // was nothing to end). A process whose parent is a running gateway is never signalled:
  // false, with the reason in strLog.
  static bool EndLeftover(const std::string& strPidFile, const std::string& strMarkArg, int nGraceSec,
                          std::string& strLog);

  // The last few error lines a server wrote to its log since nOffset (a size of the log),
  // each on a line of its own after two blanks; empty when there are none.
  static std::string LogErrors(const std::string& strLog, std::uint64_t nOffset = 0);

  // Starts the program and its supervision; returns once the child runs (which is not yet
  // ready to serve). Restarts happen only after EnableRestarts: a server that dies while it
  // comes up for the first time is a start-up failure, not something to retry.
  bool Start(const CLaunch& launch, std::string& strError);
  void EnableRestarts();

  // True while a child runs (between a death and its restart: false).
  bool IsRunning() const;
  // How the last child ended ("exit status 1", "signal 9"), empty while none has.
  std::string LastEnd() const;
  std::uint64_t Restarts() const;

  // Stops the child (SIGTERM; SIGKILL after nGraceSec) and the supervision. Idempotent.
  void Stop(int nGraceSec);

private:
  void Supervise();
  static pid_t Spawn(const CLaunch& launch, int nStdinFd, int nDeathSignal, std::string& strError);

  CLaunch m_launch;
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  pid_t m_nPid = -1;
  bool m_bStarted = false;   // the first spawn was tried
  bool m_bStopping = false;
  bool m_bRestarts = false;
  bool m_bEnded = false;     // supervision has ended
  std::string m_strSpawnError;
  std::string m_strLastEnd;
  std::uint64_t m_nRestarts = 0;
};
