#include "CDataFolder.h"

#include "../core/CServerLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool MakeFolder(const std::string& strPath, std::string& strError) {
  std::error_code ec;
  fs::create_directories(strPath, ec);
  if (ec) {
    strError = "cannot create folder " + strPath + ": " + ec.message();
    return false;
  }
  if (!fs::is_directory(strPath, ec)) {
    strError = strPath + " is not a folder";
    return false;
  }
  if (::access(strPath.c_str(), R_OK | W_OK | X_OK) != 0) {
    strError = "cannot use folder " + strPath + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool SyncPath(const std::string& strPath, bool bFolder, std::string& strError) {
  const int nFd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | (bFolder ? O_DIRECTORY : 0));
  if (nFd < 0) {
    strError = "cannot open " + strPath + ": " + std::strerror(errno);
    return false;
  }
  const bool bOk = ::fsync(nFd) == 0;
  if (!bOk) strError = "cannot write " + strPath + " to disk: " + std::strerror(errno);
  ::close(nFd);
  return bOk;
}

// Puts every file and folder below strRoot (and strRoot itself) on the disk, so that a
// rename that makes the tree visible cannot come before its content.
bool SyncTree(const std::string& strRoot, std::string& strError) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(strRoot, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_regular_file(status) && !SyncPath(it->path().string(), false, strError)) return false;
    if (fs::is_directory(status) && !SyncPath(it->path().string(), true, strError)) return false;
  }
  if (ec) {
    strError = "cannot read " + strRoot + ": " + ec.message();
    return false;
  }
  return SyncPath(strRoot, true, strError);
}

// Copies the embedded database's folder; its temporary tablespace is made anew by the server.
bool CopyTree(const std::string& strFrom, const std::string& strTo, std::string& strError) {
  std::error_code ec;
  fs::create_directory(strTo, ec);
  if (!ec) fs::permissions(strTo, fs::perms::owner_all, ec);
  if (ec) {
    strError = "cannot create " + strTo + ": " + ec.message();
    return false;
  }
  for (fs::recursive_directory_iterator it(strFrom, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path relative = it->path().lexically_relative(strFrom);
    if (relative == "ibtmp1") continue;
    const fs::path target = fs::path(strTo) / relative;
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_symlink(status)) fs::copy_symlink(it->path(), target, ec);
    else if (fs::is_directory(status)) fs::create_directory(target, it->path(), ec);
    else if (fs::is_regular_file(status)) fs::copy_file(it->path(), target, ec);
    if (ec) {
      strError = "cannot copy " + it->path().string() + ": " + ec.message();
      return false;
    }
  }
  if (ec) {
    strError = "cannot read " + strFrom + ": " + ec.message();
    return false;
  }
  return true;
}

bool Rename(const std::string& strFrom, const std::string& strTo, std::string& strError) {
  if (::rename(strFrom.c_str(), strTo.c_str()) != 0) {
    strError = "cannot rename " + strFrom + " to " + strTo + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

CDataFolder::CDataFolder(const std::string& strBase) {
  std::error_code ec;
  m_strBase = fs::absolute(strBase, ec).lexically_normal().string();
  if (ec) m_strBase = strBase;
  while (m_strBase.size() > 1 && m_strBase.back() == '/') m_strBase.pop_back();
}

bool CDataFolder::Lock(std::string& strError) {
  for (const std::string& strPath : {m_strBase, RunDir(), SecureDir(), TmpDir()}) {
    std::string strFolderError;
    if (!MakeFolder(strPath, strFolderError)) {
      strError = "unusable data folder: " + strFolderError;
      return false;
    }
  }
  // The socket's folder (only the folder's owner reaches the server at all) and the server's
  // temporary files (sorts of query results) are the owner's alone.
  for (const std::string& strPath : {RunDir(), SecureDir(), TmpDir()}) ::chmod(strPath.c_str(), 0700);
  // The hold is a lock of the operating system on the folder itself, which lasts as long as
  // the gateway and cannot be undone by deleting a file; gateway.lock is locked as well, as
  // the gateways of earlier versions do.
  m_nFolderFd = ::open(m_strBase.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (m_nFolderFd < 0) {
    strError = "unusable data folder: cannot open " + m_strBase + ": " + std::strerror(errno);
    return false;
  }
  m_nLockFd = ::open((m_strBase + "/gateway.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (m_nLockFd < 0) {
    strError = "unusable data folder: cannot create " + m_strBase + "/gateway.lock: " + std::strerror(errno);
    Unlock();
    return false;
  }
  if (::flock(m_nFolderFd, LOCK_EX | LOCK_NB) != 0 || ::flock(m_nLockFd, LOCK_EX | LOCK_NB) != 0) {
    strError = "data folder " + m_strBase + " is in use by another gateway";
    Unlock();
    return false;
  }
  return true;
}

void CDataFolder::Unlock() {
  for (int* pFd : {&m_nLockFd, &m_nFolderFd}) {
    if (*pFd >= 0) {
      ::close(*pFd);
      *pFd = -1;
    }
  }
}

CDataFolder::ELayout CDataFolder::Detect() const {
  std::error_code ec;
  if (fs::is_directory(DatabaseDir(), ec)) return ELayout::Server;
  if (fs::is_regular_file(EmbeddedDir() + "/ibdata1", ec)) return ELayout::Embedded;
  return ELayout::New;
}

bool CDataFolder::Prepare(const std::function<bool(const std::string&, std::string&)>& fnBootstrap,
                          std::string& strError) {
  const std::string strNew = DatabaseDir() + ".new";
  std::error_code ec;
  // What an interrupted start left half-made is made again.
  fs::remove_all(strNew, ec);
  if (ec) {
    strError = "cannot remove the unfinished folder " + strNew + ": " + ec.message();
    return false;
  }
  const std::string strKept = EmbeddedDir() + ".embedded";
  const ELayout eLayout = Detect();
  if (eLayout == ELayout::Server) {
    // A move that stopped after the new folder was complete: put the old one aside now.
    if (fs::is_directory(EmbeddedDir(), ec) && !fs::exists(strKept, ec)) {
      if (!Rename(EmbeddedDir(), strKept, strError)) return false;
      CServerLog::Info("the embedded database folder of the earlier version is kept as " + strKept);
    }
    return true;
  }

  if (eLayout == ELayout::New) {
    CServerLog::Info("preparing a new database folder in " + DatabaseDir());
    fs::create_directory(strNew, ec);
    if (!ec) fs::permissions(strNew, fs::perms::owner_all, ec);
    if (ec) {
      strError = "cannot create " + strNew + ": " + ec.message();
      return false;
    }
    std::string strStepError;
    if (!fnBootstrap(strNew, strStepError) || !SyncTree(strNew, strStepError) ||
        !Rename(strNew, DatabaseDir(), strStepError) || !SyncPath(m_strBase, true, strStepError)) {
      fs::remove_all(strNew, ec);
      strError = "cannot prepare the database folder: " + strStepError;
      return false;
    }
    return true;
  }

  CServerLog::Info("moving the embedded database of the earlier version from " + EmbeddedDir() + " to " +
                   DatabaseDir() + "; the old folder is not changed");
  std::string strStepError;
  if (!CopyTree(EmbeddedDir(), strNew, strStepError) || !fnBootstrap(strNew, strStepError) ||
      !SyncTree(strNew, strStepError) || !Rename(strNew, DatabaseDir(), strStepError) ||
      !SyncPath(m_strBase, true, strStepError)) {
    fs::remove_all(strNew, ec);
    strError = "cannot move the database of the earlier version over (" + EmbeddedDir() +
               " is left as it was): " + strStepError;
    return false;
  }
  if (!Rename(EmbeddedDir(), strKept, strError) || !SyncPath(m_strBase, true, strError)) return false;
  CServerLog::Info("moved the database over; the embedded database folder of the earlier version is kept as " +
                   strKept + " and may be deleted once the address book has been checked");
  return true;
}
