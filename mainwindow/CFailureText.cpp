#include "CFailureText.h"

#include <vector>

namespace {

// Characters of UTF-8 text: bytes that do not continue a sequence.
std::size_t Characters(const std::string& text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// The byte length of the first `count` characters of `text`.
std::size_t BytesOf(const std::string& text, std::size_t count)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (characters == count)
                return i;
            ++characters;
        }
    }
    return text.size();
}

}  // namespace

std::string CFailureText::OneLine(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;  // CR LF is one break
        out += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    }
    const std::string::size_type first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string CFailureText::ForAlert(const std::string& text)
{
    std::string rest = OneLine(text);
    std::vector<std::string> lines;
    while (!rest.empty() && lines.size() < kMaxLines) {
        if (Characters(rest) <= kLineLength) {
            lines.push_back(rest);
            rest.clear();
            break;
        }
        const std::size_t limit = BytesOf(rest, kLineLength);
        // The last blank within the line, or a cut inside a word that is too long.
        std::string::size_type cut = rest.rfind(' ', limit);
        std::size_t next = cut + 1;
        if (cut == std::string::npos || cut == 0) {
            cut = limit;
            next = limit;
        }
        lines.push_back(rest.substr(0, cut));
        rest = rest.substr(next);
        const std::string::size_type first = rest.find_first_not_of(' ');
        rest = first == std::string::npos ? std::string() : rest.substr(first);
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines[i];
    }
    if (!rest.empty())
        out += " ...";
    return out;
}
