// A private MariaDB server for tests of the gateway's server mode: Debian's mariadbd in a
// fresh temporary folder, reachable through a Unix socket in that folder (and, on request,
// on a free TCP port of 127.0.0.1), with a database and an account that has only the
// privileges the gateway needs. Stop (also run by the destructor) ends the server by its
// process id and removes the folder. One object per test process; not thread-safe.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class CMariaDbServer {
public:
  ~CMariaDbServer() { Stop(); }

  // Installs a data folder, starts mariadbd (with vecExtraArgs, e.g. those of a Galera
  // node) and creates the database and the account. Returns false with a message (and the
  // server's log) on failure.
  bool Start(const std::string& strDatabase, std::string& strError, bool bTcp = false,
             const std::vector<std::string>& vecExtraArgs = {}) {
    char szTemplate[] = "/tmp/cvx-mariadb-XXXXXX";
    if (!::mkdtemp(szTemplate)) {
      strError = std::string("mkdtemp failed: ") + std::strerror(errno);
      return false;
    }
    m_strDir = szTemplate;
    m_strSocket = m_strDir + "/sock";
    const std::string strData = m_strDir + "/data";
    std::filesystem::create_directories(m_strDir + "/none");
    std::filesystem::create_directories(m_strDir + "/tmp");
    if (Run({"/usr/bin/mariadb-install-db", "--no-defaults", "--user=root", "--datadir=" + strData,
             "--auth-root-authentication-method=normal", "--skip-test-db", "--tmpdir=" + m_strDir + "/tmp"},
            m_strDir + "/install.log") != 0) {
      strError = "mariadb-install-db failed:\n" + ReadFile(m_strDir + "/install.log");
      return false;
    }
    std::vector<std::string> vecArgs = {
        "/usr/sbin/mariadbd", "--no-defaults", "--user=root", "--datadir=" + strData,
        "--socket=" + m_strSocket, "--pid-file=" + m_strDir + "/pid", "--tmpdir=" + m_strDir + "/tmp",
        "--innodb-buffer-pool-size=16M", "--innodb-log-file-size=8M", "--skip-name-resolve",
        "--log-error=" + m_strDir + "/error.log", "--secure-file-priv=" + m_strDir + "/none"};
    if (bTcp) {
      m_nPort = FreePort();
      vecArgs.push_back("--port=" + std::to_string(m_nPort));
      vecArgs.push_back("--bind-address=127.0.0.1");
    } else {
      vecArgs.push_back("--skip-networking");
    }
    vecArgs.insert(vecArgs.end(), vecExtraArgs.begin(), vecExtraArgs.end());
    m_vecServerArgs = vecArgs;
    if (!Launch(strError)) return false;
    std::mt19937_64 random(std::random_device{}());
    m_strPassword = "pw" + std::to_string(random());
    m_strUser = "cvx_gateway";
    // The least privileges of the gateway's account: data and table creation in its own database.
    const std::string strSetup =
        "CREATE DATABASE `" + strDatabase + "` CHARACTER SET utf8mb4; "
        "CREATE USER '" + m_strUser + "'@'localhost' IDENTIFIED BY '" + m_strPassword + "'; "
        "CREATE USER '" + m_strUser + "'@'127.0.0.1' IDENTIFIED BY '" + m_strPassword + "'; "
        "GRANT SELECT, INSERT, UPDATE, DELETE, CREATE ON `" + strDatabase + "`.* TO '" + m_strUser + "'@'localhost'; "
        "GRANT SELECT, INSERT, UPDATE, DELETE, CREATE ON `" + strDatabase + "`.* TO '" + m_strUser + "'@'127.0.0.1';";
    // A Galera node that founds its cluster under load may take a moment before it takes
    // statements (1047); the setup's first statement then fails and nothing of it is done.
    const std::string strLog = m_strDir + "/client.log";
    std::size_t nLogBefore = ReadFile(strLog).size();
    int nSetup = Sql(strSetup);
    for (int nTry = 0; nSetup != 0 && nTry < 150 && ReadFile(strLog).find("ERROR 1047", nLogBefore) != std::string::npos;
         ++nTry) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      nLogBefore = ReadFile(strLog).size();
      nSetup = Sql(strSetup);
    }
    if (nSetup != 0) {
      strError = "cannot create the database and account:\n" + ReadFile(m_strDir + "/client.log") +
                 ReadFile(m_strDir + "/error.log");
      return false;
    }
    return true;
  }

  // A second server on a copy of other's data folder, in two steps: CopyDataOf while other
  // is stopped (so that the copy is whole), then StartCopy with the arguments of this node
  // (a Galera node that joins other's cluster in the same state needs no state transfer).
  // The database and account are other's. Both return false with a message on failure.
  bool CopyDataOf(const CMariaDbServer& other, std::string& strError) {
    char szTemplate[] = "/tmp/cvx-mariadb-XXXXXX";
    if (!::mkdtemp(szTemplate)) {
      strError = std::string("mkdtemp failed: ") + std::strerror(errno);
      return false;
    }
    m_strDir = szTemplate;
    m_strSocket = m_strDir + "/sock";
    std::filesystem::create_directories(m_strDir + "/none");
    std::filesystem::create_directories(m_strDir + "/tmp");
    std::error_code ec;
    std::filesystem::copy(other.Dir() + "/data", m_strDir + "/data", std::filesystem::copy_options::recursive, ec);
    if (ec) {
      strError = "cannot copy the data folder: " + ec.message();
      return false;
    }
    m_strUser = other.m_strUser;
    m_strPassword = other.m_strPassword;
    return true;
  }
  bool StartCopy(const std::vector<std::string>& vecExtraArgs, std::string& strError) {
    m_vecServerArgs = {"/usr/sbin/mariadbd", "--no-defaults", "--user=root", "--datadir=" + m_strDir + "/data",
                       "--socket=" + m_strSocket, "--pid-file=" + m_strDir + "/pid", "--tmpdir=" + m_strDir + "/tmp",
                       "--innodb-buffer-pool-size=16M", "--innodb-log-file-size=8M", "--skip-name-resolve",
                       "--log-error=" + m_strDir + "/error.log", "--secure-file-priv=" + m_strDir + "/none",
                       "--skip-networking"};
    m_vecServerArgs.insert(m_vecServerArgs.end(), vecExtraArgs.begin(), vecExtraArgs.end());
    return Launch(strError);
  }

  // Runs statements as the server's root account; returns the client's exit status.
  int Sql(const std::string& strSql) {
    return Run({"/usr/bin/mariadb", "--no-defaults", "-uroot", "--socket=" + m_strSocket, "-e", strSql},
               m_strDir + "/client.log");
  }

  // Ends the server process and starts it again on the same data (the gateway's connections
  // break meanwhile). Returns false with a message when it does not come back.
  bool Restart(std::string& strError) {
    EndServer();
    return Launch(strError);
  }

  // Ends the server process, keeping its data.
  void EndServer() {
    if (m_nPid > 0) {
      ::kill(m_nPid, SIGTERM);
      int nStatus = 0;
      const auto tpDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      bool bEnded = false;
      while (std::chrono::steady_clock::now() < tpDeadline) {
        if (::waitpid(m_nPid, &nStatus, WNOHANG) == m_nPid) {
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
    }
  }

  void Stop() {
    EndServer();
    if (!m_strDir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(m_strDir, ec);
      m_strDir.clear();
    }
  }

  const std::string& Socket() const { return m_strSocket; }
  int Port() const { return m_nPort; }
  const std::string& User() const { return m_strUser; }
  const std::string& Password() const { return m_strPassword; }
  const std::string& Dir() const { return m_strDir; }
  // The server's process (to stall it with SIGSTOP in a test).
  pid_t Pid() const { return m_nPid; }

  static std::string ReadFile(const std::string& strPath) {
    std::ifstream file(strPath);
    std::ostringstream stream;
    stream << file.rdbuf();
    return stream.str();
  }

private:
  bool Launch(std::string& strError) {
    m_nPid = Spawn(m_vecServerArgs, m_strDir + "/stdout.log");
    if (m_nPid <= 0) {
      strError = "cannot start mariadbd";
      return false;
    }
    const auto tpDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < tpDeadline) {
      if (Sql("SELECT 1") == 0) return true;
      int nStatus = 0;
      if (::waitpid(m_nPid, &nStatus, WNOHANG) == m_nPid) {
        m_nPid = -1;
        strError = "mariadbd ended at start:\n" + ReadFile(m_strDir + "/stdout.log") +
                   ReadFile(m_strDir + "/error.log");
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    strError = "mariadbd did not answer within 60 s:\n" + ReadFile(m_strDir + "/error.log");
    return false;
  }

public:
  // A port that was free a moment ago (the server binds it right after).
  static int FreePort() {
    const int nSock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int nPort = 0;
    if (::bind(nSock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      socklen_t nLength = sizeof addr;
      ::getsockname(nSock, reinterpret_cast<sockaddr*>(&addr), &nLength);
      nPort = ntohs(addr.sin_port);
    }
    ::close(nSock);
    return nPort;
  }

private:

  static pid_t Spawn(std::vector<std::string> vecArgs, const std::string& strLog) {
    std::vector<char*> vecArgv;
    for (std::string& strArg : vecArgs) vecArgv.push_back(&strArg[0]);
    vecArgv.push_back(nullptr);
    const int nLog = ::open(strLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const pid_t nParent = ::getpid();
    const pid_t nPid = ::fork();
    if (nPid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != nParent) ::_exit(127);
      if (nLog >= 0) {
        ::dup2(nLog, STDOUT_FILENO);
        ::dup2(nLog, STDERR_FILENO);
      }
      ::execv(vecArgv[0], vecArgv.data());
      ::_exit(127);
    }
    if (nLog >= 0) ::close(nLog);
    return nPid;
  }

  static int Run(std::vector<std::string> vecArgs, const std::string& strLog) {
    const pid_t nPid = Spawn(std::move(vecArgs), strLog);
    if (nPid <= 0) return -1;
    int nStatus = 0;
    if (::waitpid(nPid, &nStatus, 0) != nPid) return -1;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
  }

  pid_t m_nPid = -1;
  int m_nPort = 0;
  std::vector<std::string> m_vecServerArgs;
  std::string m_strDir;
  std::string m_strSocket;
  std::string m_strUser;
  std::string m_strPassword;
};
