// The gateway's data folder and its layout:
//   gateway.lock    locked by the running gateway, which also locks the folder itself (one
//                   gateway per folder, whatever happens to the file)
//   database/       the private database server's files
//   run/            its socket and pid file (only the folder's owner may enter)
//   secure-files/   kept empty: the only folder statements could reach files in
//   tmp/            the server's temporary files
//   mariadb.err     the server's own log
// Earlier versions kept an embedded database in mariadb/. Prepare moves such a folder over
// by copy-and-rename: the copy is made ready in database.new/ and renamed to database/
// only when it is complete, so an interrupted move leaves the old folder as it was and is
// done again on the next start; the old folder is then kept as mariadb.embedded/.
// Used on the main thread at start-up.
#pragma once

#include <functional>
#include <string>

class CDataFolder {
public:
  enum class ELayout { New, Embedded, Server };

  // strBase is the folder as configured; it is made absolute.
  explicit CDataFolder(const std::string& strBase);
  ~CDataFolder() { Unlock(); }
  CDataFolder(const CDataFolder&) = delete;
  CDataFolder& operator=(const CDataFolder&) = delete;

  // Makes the folder and its sub-folders and takes the lock. Returns false with a message
  // for the operator when a folder is unusable or another gateway holds the lock.
  bool Lock(std::string& strError);
  void Unlock();

  const std::string& Base() const { return m_strBase; }
  std::string DatabaseDir() const { return m_strBase + "/database"; }
  std::string EmbeddedDir() const { return m_strBase + "/mariadb"; }
  std::string RunDir() const { return m_strBase + "/run"; }
  std::string SocketPath() const { return RunDir() + "/mariadbd.sock"; }
  std::string PidFile() const { return RunDir() + "/mariadbd.pid"; }
  std::string BootstrapPidFile() const { return RunDir() + "/bootstrap.pid"; }
  std::string SecureDir() const { return m_strBase + "/secure-files"; }
  std::string TmpDir() const { return m_strBase + "/tmp"; }
  std::string ErrorLog() const { return m_strBase + "/mariadb.err"; }

  ELayout Detect() const;

  // Makes DatabaseDir ready for the server: a new folder is made by fnBootstrap, which
  // fills an empty folder (its argument) with the server's system tables; an embedded
  // folder is copied and the copy completed by fnBootstrap; a folder already in the new
  // layout is left as it is. Writes a log line for each step. Returns false with a message
  // when a step fails; nothing that existed before is changed then.
  bool Prepare(const std::function<bool(const std::string&, std::string&)>& fnBootstrap, std::string& strError);

private:
  std::string m_strBase;
  int m_nFolderFd = -1;  // the folder, locked while the gateway runs
  int m_nLockFd = -1;
};
