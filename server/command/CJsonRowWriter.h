// Writes the JSON answer of a QUERY, {"AUTOCODE":[{column: value, ...}, ...]}, straight
// from the rows as the database sends them, and stops when the answer passes its bounds:
// more rows than nMaxRows, or more text than nMaxBytes. Values are JSON strings (SQL NULL
// as null), members in column order; a column name that appears twice gives one member at
// its first place with the value of its last column. Bytes that are not valid UTF-8 become
// U+FFFD.
// One object per answer, used on one thread.
#pragma once

#include "../db/CDbRowSink.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CJsonRowWriter : public CDbRowSink {
public:
  enum class ELimit { None, Rows, Bytes };

  CJsonRowWriter(std::uint64_t nMaxRows, std::size_t nMaxBytes);

  void Columns(const std::vector<std::string>& vecNames) override;
  bool Row(const char* const* ppValues, const unsigned long* pLengths) override;

  // Which bound stopped the answer (None while it is within both).
  ELimit Exceeded() const { return m_eExceeded; }

  // Ends the document and hands it over; the writer is used up.
  std::string Finish();

  // Appends strText as the content of a JSON string (without quotes): quotes, backslashes
  // and control characters escaped, bytes that are not UTF-8 replaced by U+FFFD.
  static void AppendEscaped(std::string& strOut, const char* pData, std::size_t nLength);

private:
  struct CMember {
    std::size_t m_nKeyBegin;     // of its "name": in m_strKeys
    std::size_t m_nKeyLength;
    std::size_t m_nColumn;       // whose value it takes
    std::size_t m_nFirstColumn;  // whose name it has
  };

  // Makes room for nMore bytes after the m_nUsed written ones; returns where they go.
  char* Room(std::size_t nMore);
  // Writes a long value piece by piece; false when it passes the byte bound on the way.
  bool AppendValue(const char* pData, std::size_t nLength);

  std::uint64_t m_nMaxRows;
  std::size_t m_nMaxBytes;
  std::uint64_t m_nRows = 0;
  std::vector<CMember> m_vecMembers;
  std::string m_strKeys;
  // The answer so far is the first m_nUsed bytes; the rest is room made ahead.
  std::string m_strOut;
  std::size_t m_nUsed = 0;
  ELimit m_eExceeded = ELimit::None;
};
