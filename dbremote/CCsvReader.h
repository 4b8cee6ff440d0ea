// Reads the program's CSV files into rows of fields.
// Layout: lines end in LF or CR LF; fields are separated by a delimiter string (possibly
// longer than one character). A plain field before a delimiter loses its blanks (spaces)
// at both ends; the last field of a line is kept as it stands and an empty rest after the
// last delimiter adds no field; an empty line is a row without fields. A field that begins
// (after blanks) with a double quote is read as a quoted field up to its closing quote,
// with "" standing for one quote; it may hold delimiters and line breaks. A quote that is
// never closed makes its line read as plain text. A UTF-8 byte-order mark at the start of
// the file is dropped. Stateless; safe on any thread.
#pragma once
#include <string>
#include <vector>

using CsvRow = std::vector<std::string>;
using CsvRows = std::vector<CsvRow>;

class CCsvReader {
public:
    // Reads the file at `path`. False (rows emptied, `error` set when given) when the file
    // cannot be read; an empty file gives true and no rows.
    static bool ReadFile(const std::string& path, const std::string& delimiter, CsvRows& rows,
                         std::string* error = nullptr);
    // The same, giving no rows for a file that cannot be read.
    static CsvRows Read(const std::string& path, const std::string& delimiter);
    // Parses text already in memory by the rules above.
    static CsvRows ParseText(const std::string& text, const std::string& delimiter);
};
