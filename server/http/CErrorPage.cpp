#include "CErrorPage.h"

std::string CErrorPage::Escape(const std::string& strText) {
  std::string strOut;
  strOut.reserve(strText.size() + 16);
  for (char c : strText) {
    switch (c) {
      case '&': strOut += "&amp;"; break;
      case '<': strOut += "&lt;"; break;
      case '>': strOut += "&gt;"; break;
      case '\0': break;
      default: strOut += c;
    }
  }
  return strOut;
}

std::string CErrorPage::Build(const std::string& strTitle, const std::string& strReason) {
  const std::string strSafeTitle = Escape(strTitle);
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + strSafeTitle +
         "</title></head>\n<body><div id=\"container\"><h1>" + strSafeTitle + "</h1><p>" +
         Escape(strReason) + "</p></div></body></html>\n";
}
