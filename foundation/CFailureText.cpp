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

bool IsBreak(char c)
{
    return c == '\r' || c == '\n' || c == '\t';
}

// Appends the one-line `text` to `lines` in pieces of at most kLineLength characters, cut at
// blanks where there are any, while fewer than `maxLines` lines are there. False when some of
// it did not fit.
bool AppendWrapped(const std::string& text, std::vector<std::string>& lines, std::size_t maxLines)
{
    std::string rest = text;
    if (rest.empty()) {
        if (lines.size() >= maxLines)
            return false;
        lines.emplace_back();
        return true;
    }
    while (!rest.empty()) {
        if (lines.size() >= maxLines)
            return false;
        if (Characters(rest) <= CFailureText::kLineLength) {
            lines.push_back(rest);
            return true;
        }
        const std::size_t limit = BytesOf(rest, CFailureText::kLineLength);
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
    return true;
}

std::string Joined(const std::vector<std::string>& lines, bool complete)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines[i];
    }
    if (!complete)
        out += " ...";
    return out;
}

// Both one-line forms: `clauses` puts ": " after a line that ends without punctuation.
std::string OnOneLine(const std::string& text, bool clauses)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsBreak(text[i])) {
            out += text[i];
            continue;
        }
        // The break, the breaks and blanks after it and the blanks before it: one blank, or
        // ": " after a line that ends without punctuation (a heading and its detail).
        bool lineBreak = text[i] != '\t';
        while (i + 1 < text.size() && (IsBreak(text[i + 1]) || text[i + 1] == ' ')) {
            ++i;
            lineBreak = lineBreak || (text[i] != '\t' && text[i] != ' ');
        }
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        const bool ended = !out.empty() && std::string(".!?:;,").find(out.back()) != std::string::npos;
        out += clauses && lineBreak && !out.empty() && !ended && i + 1 < text.size() ? ": " : " ";
    }
    const std::string::size_type first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string CFailureText::OneLine(const std::string& text)
{
    return OnOneLine(text, true);
}

std::string CFailureText::Flatten(const std::string& text)
{
    return OnOneLine(text, false);
}

std::string CFailureText::ForAlert(const std::string& text)
{
    std::vector<std::string> lines;
    const std::string line = OneLine(text);
    if (line.empty())
        return std::string();
    const bool complete = AppendWrapped(line, lines, kMaxLines);
    return Joined(lines, complete);
}

std::string CFailureText::ForNotice(const std::string& text)
{
    std::vector<std::string> lines;
    bool complete = true;
    std::size_t start = 0;
    // A line feed that ends the text opens no line of its own.
    const std::size_t size = !text.empty() && text.back() == '\n' ? text.size() - 1 : text.size();
    while (complete && start <= size) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos || end > size)
            end = size;
        complete = AppendWrapped(OneLine(text.substr(start, end - start)), lines, kMaxNoticeLines);
        start = end + 1;
    }
    return Joined(lines, complete);
}
