#include "CLabelText.h"

#include "CConfigStore.h"

#include <vector>

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<std::string> ReadLabels(const std::string& file, const std::string& section, const CLabelEntry* entries,
                                    std::size_t count)
{
    std::vector<std::string> texts;
    texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        texts.push_back(ReadLabel(file, section, entries[i].m_pszKey, entries[i].m_pszEnglish));
    return texts;
}

std::vector<std::string> EnglishLabels(const CLabelEntry* entries, std::size_t count)
{
    std::vector<std::string> texts;
    texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        texts.push_back(entries[i].m_pszEnglish);
    return texts;
}

std::string ReadLabel(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& defaultText)
{
    const std::string value = ReadIniValue(file, section, key);
    // A missing file counts as a missing entry: the write creates the file.
    if (IsIniMissing(value)) {
        WriteIniValue(file, section, key, defaultText);
        return defaultText;
    }
    return DecodeLabel(value);
}

std::string DecodeLabel(const std::string& value)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= value.size()) {
        size_t cut = value.find('\\', pos);
        if (cut == std::string::npos)
            cut = value.size();
        if (cut > pos)
            parts.push_back(value.substr(pos, cut - pos));
        pos = cut + 1;
    }
    if (parts.size() < 2)
        return value;
    std::string bytes;
    bytes.reserve(parts.size());
    for (const std::string& part : parts) {
        // Leading hexadecimal digits only; the number's low 8 bits are the byte.
        unsigned v = 0;
        for (char c : part) {
            int d = HexDigit(c);
            if (d < 0)
                break;
            v = ((v << 4) | static_cast<unsigned>(d)) & 0xFFu;
        }
        bytes += static_cast<char>(v);
    }
    return bytes;
}

std::string DecodeLabelText(const std::string& value)
{
    std::string bytes = DecodeLabel(value);
    return bytes.substr(0, bytes.find('\0'));
}

std::string FillPlaceholder(const std::string& text, const std::string& placeholder, const std::string& value)
{
    return FillPlaceholders(text, {{placeholder, value}});
}

std::string FillPlaceholders(const std::string& text,
                             const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string out;
    std::string::size_type i = 0;
    while (i < text.size()) {
        bool filled = false;
        if (text[i] == '{') {
            for (const auto& value : values) {
                const std::string& name = value.first;
                if (text.compare(i + 1, name.size(), name) == 0 && i + 1 + name.size() < text.size() &&
                    text[i + 1 + name.size()] == '}') {
                    out += value.second;
                    i += name.size() + 2;
                    filled = true;
                    break;
                }
            }
        }
        if (!filled)
            out += text[i++];
    }
    return out;
}
