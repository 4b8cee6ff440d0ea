// The JSON answers of the command endpoint: {"AUTOCODE": ...} in the shape of each kind.
// Values are written as JSON strings (SQL NULL as null); bytes that are not valid UTF-8 are
// replaced by U+FFFD instead of failing the answer. The rows of a QUERY are written while
// they arrive, by CJsonRowWriter; Rows gives the same text for rows in memory. Stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CDbRows;
struct CColumnInfo;

class CJsonReply {
public:
  // {"AUTOCODE":[{column: value, ...}, ...]}, one object per row, members in column order.
  static std::string Rows(const CDbRows& rows);
  // {"AUTOCODE":{"total":n}}; n is the first value of the first row, 0 when there is none.
  static std::string Total(const CDbRows& rows);
  static std::string Total(const std::optional<std::string>& strFirstValue);
  // {"AUTOCODE":{"affected_rows":n}}.
  static std::string Affected(std::uint64_t nAffected);
  // {"AUTOCODE":[{"name","type","max_length","primary_key","default"}, ...]}.
  static std::string TableInfo(const std::vector<CColumnInfo>& vecColumns);
};
