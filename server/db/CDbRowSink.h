// Receives a result set row by row while the database sends it, so that an answer is built
// from the rows without a copy of the whole result in between. A sink may stop the reading
// (a reply bound was passed); the connection then drops the rest of the result.
// Used on the thread that runs the statement; implementations need not be thread-safe.
#pragma once

#include <string>
#include <vector>

class CDbRowSink {
public:
  virtual ~CDbRowSink() = default;

  // The column names, once, before the first row.
  virtual void Columns(const std::vector<std::string>& vecNames) = 0;

  // One row: a value and its length per column (a null pointer for SQL NULL), valid only
  // during the call. Returns false to stop reading the result.
  virtual bool Row(const char* const* ppValues, const unsigned long* pLengths) = 0;
};
