#include "CFileStore.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <utility>

CFileStore::CFileStore(std::string strRoot) : m_strRoot(std::move(strRoot)) {}

std::string CFileStore::ContentTypeFor(const std::string& strName) {
  const auto nDot = strName.rfind('.');
  const std::string strExt = nDot == std::string::npos ? std::string() : strName.substr(nDot + 1);
  if (strExt == "json") return "application/json";
  if (strExt == "ini" || strExt == "txt" || strExt == "csv") return "text/plain; charset=utf-8";
  if (strExt == "jpg" || strExt == "jpeg") return "image/jpeg";
  if (strExt == "png") return "image/png";
  return "application/octet-stream";
}

bool CFileStore::Read(const std::string& strRelative, std::string& strContent,
                      std::string& strContentType) const {
  if (strRelative.empty() || strRelative.find('\0') != std::string::npos) return false;
  std::string strJoined;
  std::size_t nStart = 0;
  while (nStart <= strRelative.size()) {
    const auto nSlash = strRelative.find('/', nStart);
    const std::string strPart = strRelative.substr(
        nStart, nSlash == std::string::npos ? std::string::npos : nSlash - nStart);
    if (strPart == "..") return false;
    if (!strPart.empty() && strPart != ".") strJoined += "/" + strPart;
    if (nSlash == std::string::npos) break;
    nStart = nSlash + 1;
  }
  if (strJoined.empty()) return false;

  char szRoot[PATH_MAX];
  char szFile[PATH_MAX];
  if (!::realpath(m_strRoot.c_str(), szRoot)) return false;
  const std::string strCandidate = std::string(szRoot) + strJoined;
  // Links are followed, but the place they lead to must still be inside the root.
  if (!::realpath(strCandidate.c_str(), szFile)) return false;
  const std::string strRootDir = std::string(szRoot) + "/";
  const std::string strResolved = szFile;
  if (strResolved.compare(0, strRootDir.size(), strRootDir) != 0) return false;
  struct stat info;
  if (::stat(strResolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;

  std::ifstream file(strResolved, std::ios::binary);
  if (!file) return false;
  std::ostringstream stream;
  stream << file.rdbuf();
  if (file.bad()) return false;
  strContent = stream.str();
  strContentType = ContentTypeFor(strResolved);
  return true;
}
