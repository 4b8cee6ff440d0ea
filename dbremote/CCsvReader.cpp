#include "CCsvReader.h"

#include <algorithm>

#include "../platform/CPlatformFile.h"

namespace {

std::string TrimBlanks(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Where the line starting at `pos` ends (the LF, or the end of the text).
std::size_t LineEnd(const std::string& text, std::size_t pos) {
    std::size_t e = text.find('\n', pos);
    return e == std::string::npos ? text.size() : e;
}

// The first occurrence of `delimiter` in [pos, end), or npos. Searching only up to the
// line end keeps reading linear in the size of the file.
std::size_t FindDelimiter(const std::string& text, const std::string& delimiter, std::size_t pos, std::size_t end) {
    if (delimiter.empty() || pos >= end) return std::string::npos;
    auto first = text.begin() + static_cast<std::ptrdiff_t>(pos);
    auto last = text.begin() + static_cast<std::ptrdiff_t>(end);
    auto found = std::search(first, last, delimiter.begin(), delimiter.end());
    if (found == last) return std::string::npos;
    return static_cast<std::size_t>(found - text.begin());
}

// Reads a quoted field whose opening quote is at `open`. On success `value` holds the
// field and `end` the index just after the closing quote. False when it is never closed.
bool ReadQuoted(const std::string& text, std::size_t open, std::string& value, std::size_t& end) {
    value.clear();
    std::size_t i = open + 1;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
                value += '"';
                i += 2;
                continue;
            }
            end = i + 1;
            return true;
        }
        value += c;
        ++i;
    }
    return false;
}

}  // namespace

CsvRows CCsvReader::ParseText(const std::string& text, const std::string& delimiter) {
    CsvRows rows;
    std::size_t pos = 0;
    const std::size_t n = text.size();
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;

    while (pos < n) {
        CsvRow row;
        std::size_t lineEnd = LineEnd(text, pos);
        bool rowDone = false;
        while (!rowDone) {
            std::size_t start = pos;
            while (start < lineEnd && text[start] == ' ') ++start;
            std::string quoted;
            std::size_t after = 0;
            if (start < lineEnd && text[start] == '"' && ReadQuoted(text, start, quoted, after)) {
                // A quoted field may have run past line ends.
                if (after > lineEnd) lineEnd = LineEnd(text, after);
                // Whatever stands between the closing quote and the next delimiter or line
                // end (not written by us) is kept, so nothing of the file is lost.
                std::size_t d = FindDelimiter(text, delimiter, after, lineEnd);
                std::size_t stop = d != std::string::npos ? d : lineEnd;
                std::string tail = text.substr(after, stop - after);
                if (d == std::string::npos && !tail.empty() && tail.back() == '\r') tail.pop_back();
                quoted += TrimBlanks(tail);
                row.push_back(quoted);
                if (d != std::string::npos) {
                    pos = d + delimiter.size();
                } else {
                    pos = lineEnd < n ? lineEnd + 1 : n;
                    rowDone = true;
                }
                continue;
            }
            std::size_t d = FindDelimiter(text, delimiter, pos, lineEnd);
            if (d != std::string::npos) {
                row.push_back(TrimBlanks(text.substr(pos, d - pos)));
                pos = d + delimiter.size();
                continue;
            }
            // The last field is taken as it stands; an empty rest adds none.
            std::string rest = text.substr(pos, lineEnd - pos);
            if (!rest.empty() && rest.back() == '\r') rest.pop_back();
            if (!rest.empty()) row.push_back(rest);
            pos = lineEnd < n ? lineEnd + 1 : n;
            rowDone = true;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool CCsvReader::ReadFile(const std::string& path, const std::string& delimiter, CsvRows& rows,
                          std::string* error) {
    rows.clear();
    std::string bytes;
    if (!CPlatformFile::ReadFile(path, bytes, error)) return false;
    rows = ParseText(bytes, delimiter);
    return true;
}

CsvRows CCsvReader::Read(const std::string& path, const std::string& delimiter) {
    CsvRows rows;
    ReadFile(path, delimiter, rows);
    return rows;
}
