// A small, tolerant HTML reader for the error pages of the server: it builds an element
// tree (HtmlDocument) from any bytes and never fails. Malformed markup gives a partial
// tree and warnings. The text is read once, front to back; nothing past its end is read.
// Character references in text (&amp; &lt; &gt; &quot; &apos; &nbsp; and numeric ones such
// as &#39; or &#x27;) are decoded to UTF-8; the content of script and style elements and
// attribute values are kept as written.
// Nesting is bounded: elements deeper than kMaxDepth are not made; their start and end
// tags are skipped and their content becomes content of the element at the limit.
// One reader serves one thread at a time; documents it made are independent of it.
#pragma once
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "HtmlDocument.h"

class HtmlReader {
public:
    // Deepest element made (top-level elements have depth 1).
    static constexpr int kMaxDepth = 256;
    // Warnings kept (and echoed) per parse; further ones are only counted.
    static constexpr std::size_t kMaxWarnings = 100;

    HtmlReader();

    // Reads `length` bytes at `data` (null data reads as empty). Never fails: markup it
    // cannot use is skipped, an element still open at the end is left out with everything
    // in it, and a text that does not begin with a tag gives an empty document.
    HtmlDocument Parse(const char* data, std::size_t length);
    HtmlDocument Parse(const std::string& text) { return Parse(text.data(), text.size()); }

    // The warnings of the last parse, as "WARN : ..." texts, at most kMaxWarnings of them.
    const std::vector<std::string>& Warnings() const { return m_warnings; }
    // All warnings of the last parse, kept or not.
    std::size_t WarningCount() const { return m_nWarnings; }
    // Whether kept warnings are also written to the standard error stream (default: yes).
    void SetEchoWarnings(bool echo) { m_bEcho = echo; }

    // The 16 element names that never have content or an end tag ("br", "img", ...).
    bool IsVoidElement(const std::string& name) const { return m_voidElements.count(name) != 0; }
    // "script", "noscript" and "style": their content is text up to their end tag.
    static bool IsRawTextElement(const std::string& name);

private:
    class CParser;
    friend class CParser;

    void Warn(const std::string& text);

    std::set<std::string> m_voidElements;
    std::vector<std::string> m_warnings;
    std::size_t m_nWarnings = 0;
    bool m_bEcho = true;
};
