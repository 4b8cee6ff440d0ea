// Reads CSV files into rows of fields, for the program's own exports and for the files users
// bring from other address books.
// Layout: lines end in LF or CR LF; fields are separated by a delimiter string (possibly
// longer than one character). A plain field before a delimiter loses its blanks (spaces)
// at both ends; the last field of a line is kept as it stands, and an empty rest after the
// last delimiter is an empty last field; an empty line is a row without fields. A field that
// begins (after blanks) with a double quote is read as a quoted field up to its closing
// quote, with "" standing for one quote; it may hold delimiters and line breaks. Text after
// the closing quote on the same line is kept after the quoted text ("Bob" Smith reads as
// Bob Smith). A quote that is never closed, or a quoted field that runs over line ends and
// is then followed by more text (a stray quote that took the next lines in), makes its row
// unreadable: the row is refused with its line number and reading goes on at the next line.
// A UTF-8 byte-order mark at the start of the file is dropped.
// Files are read in their encoding: UTF-8 (with or without a byte-order mark), UTF-16 with
// its byte-order mark, and otherwise, when the bytes are no UTF-8, Windows-1252 (what
// Outlook and Excel write); an encoding may also be named. Stateless; safe on any thread.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

using CsvRow = std::vector<std::string>;
using CsvRows = std::vector<CsvRow>;

// One row as read, with the line of the file it starts on.
struct CsvRecord {
    std::size_t m_nLine = 0;     // from 1
    CsvRow m_vFields;            // empty when the row could not be read
    std::string m_strProblem;    // why the row could not be read; empty when it was read
};
using CsvRecords = std::vector<CsvRecord>;

class CCsvReader {
public:
    // The reason given for a row with a quote that is never closed.
    static const char* const kUnclosedQuote;

    // The encoding of a file's bytes as FindEncoding finds it: "UTF-8", "UTF-16LE" or
    // "UTF-16BE" (by the byte-order mark), else "UTF-8" when the bytes are UTF-8, else
    // "WINDOWS-1252".
    static std::string FindEncoding(const std::string& bytes);
    // The bytes as UTF-8 text, read in `encoding` (any name iconv knows; empty: the one
    // FindEncoding finds), a byte-order mark dropped; `used` (when given) gets the encoding
    // read. False with the reason when the bytes are not valid in a named encoding (bytes
    // Windows-1252 leaves undefined are read as ISO-8859-1 when the encoding was found).
    static bool DecodeText(const std::string& bytes, const std::string& encoding, std::string& text,
                           std::string* used = nullptr, std::string* error = nullptr);

    // Every row of `text`, readable or not, in file order. `maxRows` > 0 stops after that
    // many rows (the header alone, say).
    static CsvRecords ParseRecords(const std::string& text, const std::string& delimiter,
                                   std::size_t maxRows = 0);
    // The start of the file at `path`, for a look at its first rows without reading it all:
    // at most `maxBytes` bytes, cut after the last line end in them when the file goes on
    // (a first line longer than that is kept cut). The whole file when it is no longer.
    // False (`head` empty, `error` set when given) when the file cannot be read.
    // The head comes as the file's bytes; DecodeText reads them (a UTF-16 head is cut at a
    // whole character).
    static bool ReadHead(const std::string& path, std::size_t maxBytes, std::string& head,
                         std::string* error = nullptr);
    // Reads the file at `path` into records, in `encoding` (empty: the one it is found in;
    // see DecodeText). False (records emptied, `error` set when given) when the file cannot
    // be read or is not valid in the encoding named; an empty file gives true and no records.
    static bool ReadRecords(const std::string& path, const std::string& delimiter, CsvRecords& records,
                            std::string* error = nullptr, const std::string& encoding = std::string());

    // The fields of the readable rows only (refused rows left out).
    static CsvRows ParseText(const std::string& text, const std::string& delimiter);
    // Reads the file at `path` as ParseText does. False (rows emptied, `error` set when
    // given) when the file cannot be read; an empty file gives true and no rows.
    static bool ReadFile(const std::string& path, const std::string& delimiter, CsvRows& rows,
                         std::string* error = nullptr);
    // The same, giving no rows for a file that cannot be read.
    static CsvRows Read(const std::string& path, const std::string& delimiter);

    // The delimiter that splits the first line of `text`: `preferred` when it occurs there
    // outside quotes; otherwise whichever of comma, semicolon and tab occurs there most often
    // (in that order when they tie); `preferred` when none does.
    static std::string GuessDelimiter(const std::string& text, const std::string& preferred);
};
