#include "CPlatformIni.h"

#include "CPlatformError.h"
#include "CPlatformFile.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace {

// Rewrites within this process are serialised so two writers never lose each other's key.
std::mutex g_writeMutex;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Bounds [begin, end) of s with blanks at both ends removed.
void TrimRange(const std::string& s, size_t& begin, size_t& end)
{
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    TrimRange(s, b, e);
    return s.substr(b, e - b);
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const std::string& s, size_t begin, size_t end, const std::string& name)
{
    if (end - begin != name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (Lower(s[begin + i]) != Lower(name[i]))
            return false;
    return true;
}

// One line of the file: [start, contentEnd) is its text without the line break,
// [contentEnd, next) the break itself ("\r\n", "\n" or nothing on the last line).
struct Line {
    size_t start, contentEnd, next;
};

std::vector<Line> SplitLines(const std::string& bytes)
{
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t nl = bytes.find('\n', pos);
        if (nl == std::string::npos) {
            lines.push_back({pos, bytes.size(), bytes.size()});
            break;
        }
        size_t contentEnd = (nl > pos && bytes[nl - 1] == '\r') ? nl - 1 : nl;
        lines.push_back({pos, contentEnd, nl + 1});
        pos = nl + 1;
    }
    return lines;
}

// The trimmed name of a "[name]" line, or false when the line is no section header.
bool SectionName(const std::string& bytes, const Line& line, size_t& nameBegin, size_t& nameEnd)
{
    size_t b = line.start, e = line.contentEnd;
    TrimRange(bytes, b, e);
    if (b >= e || bytes[b] != '[')
        return false;
    // Looked for within the line only, so each line costs its own length.
    const void* close = std::memchr(bytes.data() + b + 1, ']', e - b - 1);
    nameBegin = b + 1;
    nameEnd = close ? static_cast<size_t>(static_cast<const char*>(close) - bytes.data()) : e;
    TrimRange(bytes, nameBegin, nameEnd);
    return true;
}

// The trimmed key and value of a "key = value" line, or false when it holds no "=".
bool KeyValue(const std::string& bytes, const Line& line, size_t& keyBegin, size_t& keyEnd,
              size_t& valueBegin, size_t& valueEnd)
{
    // Looked for within the line only, so each line costs its own length.
    const void* hit = std::memchr(bytes.data() + line.start, '=', line.contentEnd - line.start);
    if (!hit)
        return false;
    const size_t eq = static_cast<size_t>(static_cast<const char*>(hit) - bytes.data());
    keyBegin = line.start;
    keyEnd = eq;
    TrimRange(bytes, keyBegin, keyEnd);
    valueBegin = eq + 1;
    valueEnd = line.contentEnd;
    TrimRange(bytes, valueBegin, valueEnd);
    return true;
}

// Where a [section] key lives in the file. section < 0: no such section.
// key < 0: the section exists but has no such key; lastEntry is then the last non-blank
// line of the section (its header when it is empty).
struct Location {
    long section = -1;
    long key = -1;
    long lastEntry = -1;
    size_t valueBegin = 0, valueEnd = 0;
};

Location Find(const std::string& bytes, const std::vector<Line>& lines, const std::string& section,
              const std::string& key)
{
    Location loc;
    for (size_t i = 0; i < lines.size(); ++i) {
        size_t nb, ne;
        if (SectionName(bytes, lines[i], nb, ne)) {
            if (loc.section >= 0)
                break;  // end of the first matching section: later duplicates are ignored
            if (EqualNoCase(bytes, nb, ne, section)) {
                loc.section = static_cast<long>(i);
                loc.lastEntry = loc.section;
            }
            continue;
        }
        if (loc.section < 0)
            continue;
        size_t b = lines[i].start, e = lines[i].contentEnd;
        TrimRange(bytes, b, e);
        if (b < e)
            loc.lastEntry = static_cast<long>(i);
        size_t kb, ke, vb, ve;
        if (KeyValue(bytes, lines[i], kb, ke, vb, ve) && EqualNoCase(bytes, kb, ke, key)) {
            loc.key = static_cast<long>(i);
            loc.valueBegin = vb;
            loc.valueEnd = ve;
            return loc;
        }
    }
    return loc;
}

std::string Cut(const std::string& text, std::size_t bufferSize)
{
    if (bufferSize == 0)
        return std::string();
    return text.size() >= bufferSize ? text.substr(0, bufferSize - 1) : text;
}


bool HasByte(const std::string& s, const char* bytes, size_t count)
{
    return s.find_first_of(bytes, 0, count) != std::string::npos;
}

// Why an entry cannot be written so that a read finds it again, or true.
bool CheckEntry(const IniEntry& entry, std::string& why)
{
    const std::string section = Trim(entry.m_strSection), key = Trim(entry.m_strKey);
    static const char kBreaks[] = {'\n', '\r', '\0'};
    if (section.empty() || HasByte(section, kBreaks, 3) || section.find(']') != std::string::npos) {
        why = "invalid section name \"" + section + "\"";
        return false;
    }
    if (key.empty() || HasByte(key, kBreaks, 3) || key.find('=') != std::string::npos || key[0] == '[') {
        why = "invalid key name \"" + key + "\"";
        return false;
    }
    if (HasByte(entry.m_strValue, kBreaks, 3)) {
        why = "a value for [" + section + "] " + key + " cannot hold a line break or zero byte";
        return false;
    }
    return true;
}

// Sets [section] key=value in the file's bytes: in place when the key exists, after the
// section's last entry when only the section does, else in a new section at the end.
void Apply(std::string& bytes, const std::string& section, const std::string& key, const std::string& value)
{
    // New lines follow the file's own line breaks; a new file gets CR LF.
    std::string eol = "\r\n";
    const size_t firstNl = bytes.find('\n');
    if (firstNl != std::string::npos && (firstNl == 0 || bytes[firstNl - 1] != '\r'))
        eol = "\n";
    const std::string entry = key + "=" + value;

    const std::vector<Line> lines = SplitLines(bytes);
    const Location loc = Find(bytes, lines, section, key);
    std::string out;
    if (loc.key >= 0) {
        const Line& line = lines[static_cast<size_t>(loc.key)];
        if (bytes.compare(loc.valueBegin, loc.valueEnd - loc.valueBegin, value) == 0 &&
            bytes.compare(line.start, loc.valueBegin - line.start, key + "=") == 0)
            return;  // already stored exactly so
        out.reserve(bytes.size() + entry.size());
        out.append(bytes, 0, line.start);
        out += entry;
        out.append(bytes, line.contentEnd, std::string::npos);
    } else if (loc.section >= 0) {
        const Line& after = lines[static_cast<size_t>(loc.lastEntry)];
        out.append(bytes, 0, after.next);
        if (after.next == after.contentEnd)
            out += eol;  // the last line had no break of its own
        out += entry + eol;
        out.append(bytes, after.next, std::string::npos);
    } else {
        out.swap(bytes);
        if (!out.empty() && out.back() != '\n')
            out += eol;
        out += "[" + section + "]" + eol + entry + eol;
    }
    bytes.swap(out);
}

// A value between one pair of matching quotes loses them, as the profile-string functions do.
void DropQuotes(std::string& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value.pop_back();
        value.erase(0, 1);
    }
}

}  // namespace

IniReadStatus CPlatformIni::ReadString(const std::string& file, const std::string& section,
                                       const std::string& key, const std::string& defaultValue,
                                       std::size_t bufferSize, std::string& value)
{
    const std::string native = CPlatformFile::NativePath(file);
    struct stat st;
    if (::stat(native.c_str(), &st) != 0 && errno == ENOENT) {
        value = Cut(defaultValue, bufferSize);
        return IniReadStatus::NoFile;
    }
    std::string bytes;
    if (!CPlatformFile::ReadFile(file, bytes)) {
        // Present but unreadable (a folder, no rights): like a file without the entry.
        value = Cut(defaultValue, bufferSize);
        return IniReadStatus::NoEntry;
    }
    return ReadStringFromText(bytes, section, key, defaultValue, bufferSize, value);
}

IniReadStatus CPlatformIni::ReadStringFromText(const std::string& bytes, const std::string& section,
                                               const std::string& key, const std::string& defaultValue,
                                               std::size_t bufferSize, std::string& value)
{
    const std::string wantSection = Trim(section), wantKey = Trim(key);
    const std::vector<Line> lines = SplitLines(bytes);
    const Location loc = Find(bytes, lines, wantSection, wantKey);
    if (loc.key < 0) {
        value = Cut(defaultValue, bufferSize);
        return IniReadStatus::NoEntry;
    }
    std::string stored = bytes.substr(loc.valueBegin, loc.valueEnd - loc.valueBegin);
    // Values are C texts to every caller: a zero byte ends one.
    size_t nul = stored.find('\0');
    if (nul != std::string::npos)
        stored.resize(nul);
    DropQuotes(stored);
    value = Cut(stored, bufferSize);
    return IniReadStatus::Found;
}

bool CPlatformIni::WriteString(const std::string& file, const std::string& section,
                               const std::string& key, const std::string& value,
                               std::string* error)
{
    return WriteStrings(file, {IniEntry{section, key, value}}, error);
}

bool CPlatformIni::WriteStrings(const std::string& file, const std::vector<IniEntry>& entries,
                                std::string* error)
{
    auto fail = [&](const std::string& text) {
        if (error)
            *error = text;
        return false;
    };
    // Every entry is checked before anything is read or written.
    for (const IniEntry& entry : entries) {
        std::string why;
        if (!CheckEntry(entry, why))
            return fail(why);
    }
    if (entries.empty())
        return true;

    std::lock_guard<std::mutex> lock(g_writeMutex);
    const std::string native = CPlatformFile::NativePath(file);
    std::string bytes;
    struct stat st;
    if (::stat(native.c_str(), &st) == 0 || errno != ENOENT) {
        std::string readError;
        if (!CPlatformFile::ReadFile(file, bytes, &readError))
            return fail(readError);
    }
    const std::string original = bytes;
    for (const IniEntry& entry : entries)
        Apply(bytes, Trim(entry.m_strSection), Trim(entry.m_strKey), entry.m_strValue);
    if (bytes == original)
        return true;  // every value was already stored exactly so: leave the file alone
    std::string writeError;
    if (!CPlatformFile::WriteFileAtomic(file, bytes, &writeError))
        return fail(writeError);
    return true;
}
