#include "CPathUtil.h"

std::string CPathUtil::CollapseSlashes(const std::string& strPath) {
  std::string strOut;
  strOut.reserve(strPath.size());
  for (char c : strPath) {
    if (c == '/' && !strOut.empty() && strOut.back() == '/') continue;
    strOut += c;
  }
  return strOut;
}

bool CPathUtil::StripPrefix(const std::string& strPath, const std::string& strPrefix, std::string& strRest) {
  if (strPath.compare(0, strPrefix.size(), strPrefix) != 0) return false;
  if (strPath.size() == strPrefix.size()) {
    strRest.clear();
    return true;
  }
  if (strPath[strPrefix.size()] != '/') return false;
  strRest = strPath.substr(strPrefix.size() + 1);
  return true;
}
