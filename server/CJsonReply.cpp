#include "CJsonReply.h"

#include "CDbConnection.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

std::string Dump(const Json& json) {
  // Replace, not throw: a blob or a literal may hold bytes that are not UTF-8.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json Wrap(Json value) {
  Json reply = Json::object();
  reply["AUTOCODE"] = std::move(value);
  return reply;
}

bool IsDecimalInteger(const std::string& strText) {
  if (strText.empty() || strText.size() > 18) return false;
  std::size_t i = strText[0] == '-' ? 1 : 0;
  if (i == strText.size()) return false;
  for (; i < strText.size(); ++i) {
    if (strText[i] < '0' || strText[i] > '9') return false;
  }
  return true;
}

}  // namespace

std::string CJsonReply::Rows(const CDbRows& rows) {
  Json array = Json::array();
  for (const auto& vecRow : rows.m_vecRows) {
    Json object = Json::object();
    for (std::size_t i = 0; i < vecRow.size() && i < rows.m_vecColumns.size(); ++i) {
      if (vecRow[i]) object[rows.m_vecColumns[i]] = *vecRow[i];
      else object[rows.m_vecColumns[i]] = nullptr;
    }
    array.push_back(std::move(object));
  }
  return Dump(Wrap(std::move(array)));
}

std::string CJsonReply::Total(const CDbRows& rows) {
  Json total = 0;
  if (!rows.m_vecRows.empty() && !rows.m_vecRows.front().empty() && rows.m_vecRows.front()[0]) {
    const std::string& strValue = *rows.m_vecRows.front()[0];
    if (IsDecimalInteger(strValue)) total = std::stoll(strValue);
    else total = strValue;
  }
  Json object = Json::object();
  object["total"] = std::move(total);
  return Dump(Wrap(std::move(object)));
}

std::string CJsonReply::Affected(std::uint64_t nAffected) {
  Json object = Json::object();
  object["affected_rows"] = nAffected;
  return Dump(Wrap(std::move(object)));
}

std::string CJsonReply::TableInfo(const std::vector<CColumnInfo>& vecColumns) {
  Json array = Json::array();
  for (const CColumnInfo& info : vecColumns) {
    Json object = Json::object();
    object["name"] = info.m_strName;
    object["type"] = info.m_strType;
    if (info.m_strMaxLength) object["max_length"] = *info.m_strMaxLength;
    else object["max_length"] = nullptr;
    object["primary_key"] = info.m_bPrimaryKey ? "1" : "0";
    // The client reads this member as its nullable flag: null exactly when NULL is accepted.
    if (info.m_bNullable) object["default"] = nullptr;
    else object["default"] = info.m_strDefault.value_or("");
    array.push_back(std::move(object));
  }
  return Dump(Wrap(std::move(array)));
}
