#include "CJsonReply.h"

#include "../db/CDbConnection.h"
#include "CJsonRowWriter.h"

#include <nlohmann/json.hpp>

#include <cstdint>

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
  CJsonRowWriter writer(UINT64_MAX, SIZE_MAX);
  writer.Columns(rows.m_vecColumns);
  std::vector<const char*> vecValues(rows.m_vecColumns.size());
  std::vector<unsigned long> vecLengths(rows.m_vecColumns.size());
  for (const auto& vecRow : rows.m_vecRows) {
    for (std::size_t i = 0; i < vecValues.size(); ++i) {
      const bool bValue = i < vecRow.size() && vecRow[i];
      vecValues[i] = bValue ? vecRow[i]->data() : nullptr;
      vecLengths[i] = bValue ? static_cast<unsigned long>(vecRow[i]->size()) : 0;
    }
    writer.Row(vecValues.data(), vecLengths.data());
  }
  return writer.Finish();
}

std::string CJsonReply::Total(const CDbRows& rows) {
  if (rows.m_vecRows.empty() || rows.m_vecRows.front().empty()) return Total(std::nullopt);
  return Total(rows.m_vecRows.front()[0]);
}

std::string CJsonReply::Total(const std::optional<std::string>& strFirstValue) {
  Json total = 0;
  if (strFirstValue) {
    if (IsDecimalInteger(*strFirstValue)) total = std::stoll(*strFirstValue);
    else total = *strFirstValue;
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
