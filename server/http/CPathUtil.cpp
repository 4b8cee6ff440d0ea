#include "CPathUtil.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string CPathUtil::CollapseSlashes(const std::string& strPath) {
  std::string strOut;
  strOut.reserve(strPath.size());
  for (char c : strPath) {
    if (c == '/' && !strOut.empty() && strOut.back() == '/') continue;
    strOut += c;
  }
  return strOut;
}

void CPathUtil::CollapseSlashesInPlace(std::string& strPath) {
  std::size_t nOut = 0;
  for (std::size_t i = 0; i < strPath.size(); ++i) {
    if (strPath[i] == '/' && nOut > 0 && strPath[nOut - 1] == '/') continue;
    strPath[nOut++] = strPath[i];
  }
  strPath.resize(nOut);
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

bool CPathUtil::TargetPath(std::string_view strTarget, std::string& strPath) {
  if (strTarget.compare(0, 7, "http://") == 0 || strTarget.compare(0, 8, "https://") == 0) {
    const std::size_t nAuthority = strTarget.find("//") + 2;
    const std::size_t nSlash = strTarget.find('/', nAuthority);
    strTarget = nSlash == std::string_view::npos ? std::string_view("/") : strTarget.substr(nSlash);
  }
  const std::size_t nQuery = strTarget.find('?');
  if (nQuery != std::string_view::npos) strTarget = strTarget.substr(0, nQuery);
  if (strTarget.empty() || strTarget[0] != '/') return false;
  strPath.clear();
  strPath.reserve(strTarget.size());
  for (std::size_t i = 0; i < strTarget.size(); ++i) {
    const char c = strTarget[i];
    if (c != '%') {
      strPath += c;
      continue;
    }
    if (i + 2 >= strTarget.size()) return false;
    const int nHigh = HexValue(strTarget[i + 1]);
    const int nLow = HexValue(strTarget[i + 2]);
    if (nHigh < 0 || nLow < 0) return false;
    strPath += static_cast<char>(nHigh * 16 + nLow);
    i += 2;
  }
  return true;
}

std::string CPathUtil::Printable(std::string_view strText, std::size_t nMax) {
  static const char kHex[] = "0123456789abcdef";
  std::string strOut;
  strOut.reserve(strText.size() < nMax ? strText.size() : nMax);
  for (unsigned char c : strText) {
    if (strOut.size() >= nMax) {
      strOut += "...";
      break;
    }
    if (c <= 0x20 || c > 0x7e || c == '\\') {
      strOut += "\\x";
      strOut += kHex[c >> 4];
      strOut += kHex[c & 15];
    } else {
      strOut += static_cast<char>(c);
    }
  }
  return strOut;
}
