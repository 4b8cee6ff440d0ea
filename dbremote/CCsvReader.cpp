#include "CCsvReader.h"

#include <algorithm>
#include <cctype>

#include "../foundation/CCharsetConverter.h"
#include "../platform/CPlatformFile.h"

const char* const CCsvReader::kUnclosedQuote = "a quote in this row is never closed";

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

std::string TrimBlanks(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

void TrimTrailingBlanks(std::string& text) {
    const std::size_t last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
}

void DropCarriageReturn(std::string& text) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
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

// The first quote at or after a position, remembered: rows that open quotes which close
// far below (or never) would otherwise search the same stretch of the file again and again.
class CQuoteFinder {
public:
    explicit CQuoteFinder(const std::string& text) : m_text(text) {}
    std::size_t Next(std::size_t from) {
        if (!(m_nFrom <= from && from <= m_nFound)) {
            m_nFrom = from;
            m_nFound = m_text.find('"', from);
        }
        return m_nFound;
    }

private:
    const std::string& m_text;
    std::size_t m_nFrom = std::string::npos;
    std::size_t m_nFound = 0;
};

// Reads a quoted field whose opening quote is at `open`. On success `value` holds the
// field and `end` the index just after the closing quote. False when it is never closed.
bool ReadQuoted(const std::string& text, CQuoteFinder& quotes, std::size_t open, std::string& value,
                std::size_t& end) {
    value.clear();
    std::size_t i = open + 1;
    while (i < text.size()) {
        const std::size_t quote = quotes.Next(i);
        if (quote == std::string::npos) return false;
        value.append(text, i, quote - i);
        if (quote + 1 < text.size() && text[quote + 1] == '"') {
            value += '"';
            i = quote + 2;
            continue;
        }
        end = quote + 1;
        return true;
    }
    return false;
}

// Splits the row starting at `pos` into `fields`; `pos` ends on the LF that ends the row
// (or the end of the text). False when the row has a quote that is never closed.
bool ReadRow(const std::string& text, const std::string& delimiter, CQuoteFinder& quotes, std::size_t& pos,
             CsvRow& fields) {
    std::size_t lineEnd = LineEnd(text, pos);
    for (;;) {
        std::size_t start = pos;
        while (start < lineEnd && text[start] == ' ') ++start;
        if (start < lineEnd && text[start] == '"') {
            std::string quoted;
            std::size_t after = 0;
            if (!ReadQuoted(text, quotes, start, quoted, after)) return false;
            const bool ranOverLines = after > lineEnd;
            if (ranOverLines) lineEnd = LineEnd(text, after);
            const std::size_t d = FindDelimiter(text, delimiter, after, lineEnd);
            std::string tail = text.substr(after, (d != std::string::npos ? d : lineEnd) - after);
            if (d == std::string::npos) DropCarriageReturn(tail);
            TrimTrailingBlanks(tail);
            if (!tail.empty()) {
                // Text after a quoted field that took in line ends: the quote was a stray
                // one, and the lines it swallowed belong to other rows.
                if (ranOverLines) return false;
                quoted += tail;
            }
            fields.push_back(quoted);
            if (d != std::string::npos) {
                pos = d + delimiter.size();
                continue;
            }
            pos = lineEnd;
            return true;
        }
        const std::size_t d = FindDelimiter(text, delimiter, pos, lineEnd);
        if (d != std::string::npos) {
            fields.push_back(TrimBlanks(text.substr(pos, d - pos)));
            pos = d + delimiter.size();
            continue;
        }
        // The last field is taken as it stands; after a delimiter an empty rest is an
        // empty field.
        std::string rest = text.substr(pos, lineEnd - pos);
        DropCarriageReturn(rest);
        fields.push_back(rest);
        pos = lineEnd;
        return true;
    }
}

}  // namespace

CsvRecords CCsvReader::ParseRecords(const std::string& text, const std::string& delimiter, std::size_t maxRows) {
    CsvRecords records;
    const std::size_t n = text.size();
    std::size_t pos = text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
    std::size_t line = 1;
    CQuoteFinder quotes(text);

    while (pos < n && (maxRows == 0 || records.size() < maxRows)) {
        CsvRecord record;
        record.m_nLine = line;
        const std::size_t rowStart = pos;
        const std::size_t firstLineEnd = LineEnd(text, pos);
        const bool emptyLine = firstLineEnd == pos || (firstLineEnd == pos + 1 && text[pos] == '\r');
        if (emptyLine) {
            pos = firstLineEnd;
        } else if (!ReadRow(text, delimiter, quotes, pos, record.m_vFields)) {
            record.m_vFields.clear();
            record.m_strProblem = kUnclosedQuote;
            // Reading goes on at the next line: a stray quote takes no other row with it.
            pos = firstLineEnd;
        }
        line += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(rowStart),
                                                    text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
        if (pos < n) {
            ++pos;  // the LF that ends the row
            ++line;
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::string CCsvReader::FindEncoding(const std::string& bytes) {
    if (bytes.compare(0, 3, kByteOrderMark) == 0) return "UTF-8";
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return "UTF-16LE";
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)
        return "UTF-16BE";
    return CCharsetConverter::IsValidUtf8(bytes) ? "UTF-8" : "WINDOWS-1252";
}

bool CCsvReader::DecodeText(const std::string& bytes, const std::string& encoding, std::string& text,
                            std::string* used, std::string* error) {
    const bool found = encoding.empty();
    std::string name = found ? FindEncoding(bytes) : encoding;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string body = bytes;
    // The byte-order mark of the encoding read is no text.
    if ((name == "UTF-8" || name == "UTF8") && body.compare(0, 3, kByteOrderMark) == 0) body.erase(0, 3);
    const bool utf16 = name == "UTF-16LE" || name == "UTF-16BE" || name == "UTF-16";
    if (utf16) {
        const unsigned char a = body.size() >= 2 ? static_cast<unsigned char>(body[0]) : 0;
        const unsigned char b = body.size() >= 2 ? static_cast<unsigned char>(body[1]) : 0;
        if ((a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF)) {
            if (name == "UTF-16") name = a == 0xFF ? "UTF-16LE" : "UTF-16BE";
            body.erase(0, 2);
        }
        // A head cut in the middle of a character ends before it.
        if (body.size() % 2 != 0) body.pop_back();
    }
    std::string reason;
    if (CCharsetConverter::ToUtf8(body, name, text, reason)) {
        if (used != nullptr) *used = name;
        return true;
    }
    // Windows-1252 leaves five bytes undefined; in a file whose encoding was only guessed
    // they are read as ISO-8859-1 does, so that no byte stops the file.
    if (found && name == "WINDOWS-1252" && CCharsetConverter::ToUtf8(body, "ISO-8859-1", text, reason)) {
        if (used != nullptr) *used = "ISO-8859-1";
        return true;
    }
    text.clear();
    if (error != nullptr) *error = "the file is not valid " + name + ": " + reason;
    return false;
}

bool CCsvReader::ReadHead(const std::string& path, std::size_t maxBytes, std::string& head, std::string* error) {
    bool whole = false;
    if (!CPlatformFile::ReadFileStart(path, maxBytes, head, &whole, error)) return false;
    if (whole) return true;
    // A row cut in the middle would show a value it does not have (a UTF-16 line ends in
    // LF and a zero byte).
    const std::string encoding = FindEncoding(head);
    std::size_t lastBreak = head.rfind('\n');
    if (encoding == "UTF-16LE" && lastBreak != std::string::npos && lastBreak + 1 < head.size()) ++lastBreak;
    if (lastBreak != std::string::npos) head.resize(lastBreak + 1);
    return true;
}

bool CCsvReader::ReadRecords(const std::string& path, const std::string& delimiter, CsvRecords& records,
                             std::string* error, const std::string& encoding) {
    records.clear();
    std::string bytes;
    if (!CPlatformFile::ReadFile(path, bytes, error)) return false;
    std::string text;
    if (!DecodeText(bytes, encoding, text, nullptr, error)) return false;
    records = ParseRecords(text, delimiter);
    return true;
}

CsvRows CCsvReader::ParseText(const std::string& text, const std::string& delimiter) {
    CsvRows rows;
    for (CsvRecord& record : ParseRecords(text, delimiter)) {
        if (record.m_strProblem.empty()) rows.push_back(std::move(record.m_vFields));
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

std::string CCsvReader::GuessDelimiter(const std::string& text, const std::string& preferred) {
    const std::size_t begin = text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
    const std::size_t end = LineEnd(text, begin);
    // The first line without its quoted parts.
    std::string outside;
    bool quoted = false;
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
            outside += ' ';
        } else if (!quoted) {
            outside += text[i];
        }
    }
    if (!preferred.empty() && outside.find(preferred) != std::string::npos) return preferred;
    std::string best = preferred;
    std::ptrdiff_t bestCount = 0;
    for (const char* candidate : {",", ";", "\t"}) {
        const std::ptrdiff_t count = std::count(outside.begin(), outside.end(), candidate[0]);
        if (count > bestCount) {
            best = candidate;
            bestCount = count;
        }
    }
    return best;
}
