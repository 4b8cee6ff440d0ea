#include "CHttpExchange.h"

#include "CErrorPage.h"
#include "CHttpResponseHead.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Field names compare without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view CHttpExchange::Field(std::string_view strName) const {
  const std::string_view strFields = m_strFields;
  for (std::size_t nLine = 0; nLine < strFields.size();) {
    std::size_t nEnd = strFields.find("\r\n", nLine);
    if (nEnd == std::string_view::npos) nEnd = strFields.size();
    const std::string_view strLine = strFields.substr(nLine, nEnd - nLine);
    nLine = nEnd + 2;
    const std::size_t nColon = strLine.find(':');
    if (nColon == std::string_view::npos || !SameName(strLine.substr(0, nColon), strName)) continue;
    std::string_view strValue = strLine.substr(nColon + 1);
    while (!strValue.empty() && (strValue.front() == ' ' || strValue.front() == '\t')) strValue.remove_prefix(1);
    while (!strValue.empty() && (strValue.back() == ' ' || strValue.back() == '\t')) strValue.remove_suffix(1);
    return strValue;
  }
  return std::string_view();
}

void CHttpExchange::SetErrorPage(int nStatus, const std::string& strReason) {
  m_nStatus = nStatus;
  m_strContentType = "text/html; charset=utf-8";
  m_strAnswer = CErrorPage::Build(CHttpResponseHead::PageTitle(nStatus), strReason);
}
