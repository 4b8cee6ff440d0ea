// Small HTTP helpers for the gateway tests: post a command the way the client does
// (form content type, raw XML body, "//" in the URL), and read the parts of the answers.
#pragma once

#include "CGatewayProcess.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

struct CHttpAnswer {
  int m_nStatus = 0;  // 0: no answer at all
  std::string m_strBody;
  std::string m_strContentType;
};

class CGatewayTestClient {
public:
  explicit CGatewayTestClient(int nPort) : m_client("127.0.0.1", nPort) {
    m_client.set_keep_alive(true);
    m_client.set_read_timeout(60, 0);
    m_client.set_write_timeout(60, 0);
  }

  CHttpAnswer PostRaw(const std::string& strPath, const std::string& strBody) {
    CHttpAnswer answer;
    auto result = m_client.Post(strPath.c_str(), strBody, "application/x-www-form-urlencoded");
    if (result) {
      answer.m_nStatus = result->status;
      answer.m_strBody = result->body;
      answer.m_strContentType = result->get_header_value("Content-Type");
    }
    return answer;
  }

  CHttpAnswer Command(const std::string& strKind, const std::string& strSql) {
    return PostRaw("//api//example//jsondata", CGatewayProcess::CommandBody(strKind, strSql));
  }

  CHttpAnswer Get(const std::string& strPath) {
    CHttpAnswer answer;
    auto result = m_client.Get(strPath.c_str());
    if (result) {
      answer.m_nStatus = result->status;
      answer.m_strBody = result->body;
      answer.m_strContentType = result->get_header_value("Content-Type");
    }
    return answer;
  }

  // The AUTOCODE member of a 200 JSON answer; a JSON null when the answer is anything else.
  static nlohmann::json Autocode(const CHttpAnswer& answer) {
    if (answer.m_nStatus != 200) return nullptr;
    auto json = nlohmann::json::parse(answer.m_strBody, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("AUTOCODE")) return nullptr;
    return json["AUTOCODE"];
  }

  // The text of the paragraph inside the element with id "container" (what the client
  // shows); empty when the page has no such element.
  static std::string ContainerReason(const std::string& strPage) {
    const auto nContainer = strPage.find("<div id=\"container\"><h1>");
    if (nContainer == std::string::npos) return std::string();
    const auto nOpen = strPage.find("<p>", nContainer);
    const auto nClose = strPage.find("</p></div>", nContainer);
    if (nOpen == std::string::npos || nClose == std::string::npos || nClose < nOpen) return std::string();
    return strPage.substr(nOpen + 3, nClose - nOpen - 3);
  }

  httplib::Client& Raw() { return m_client; }

private:
  httplib::Client m_client;
};
