// Writes the program's CSV files: one line per (key, line) pair, in list order, each
// followed by CR LF. The file is replaced atomically (a temporary file and a rename), so a
// failed write leaves the earlier file untouched. The field helpers quote a value that
// holds the delimiter, a double quote, CR or LF (between double quotes, inner quotes
// doubled); other values are written as they are. Stateless; safe on any thread.
#pragma once
#include <string>
#include <utility>
#include <vector>

// (row key, line text) pairs, as the export builds them.
using CsvLineList = std::vector<std::pair<std::string, std::string>>;

class CCsvWriter {
public:
    // Replaces `path` with the lines. False (file untouched, `error` set when given) when
    // the file cannot be written.
    static bool WriteFile(const std::string& path, const CsvLineList& lines,
                          std::string* error = nullptr);
    // True when `value` must be quoted to survive a read at `delimiter`.
    static bool NeedsQuoting(const std::string& value, const std::string& delimiter);
    // `value` as it stands, or quoted when NeedsQuoting.
    static std::string QuoteField(const std::string& value, const std::string& delimiter);
    // The fields, each through QuoteField, joined with the delimiter (none after the last).
    static std::string JoinFields(const std::vector<std::string>& fields,
                                  const std::string& delimiter);
};
