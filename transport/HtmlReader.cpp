#include "HtmlReader.h"
#include "../foundation/CCodecs.h"

#include <cstring>
#include <iostream>
#include <map>
#include <utility>

namespace {

bool IsLineSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\r';
}

bool IsSpace(char c)
{
    return c == ' ' || IsLineSpace(c);
}

// The character reference at text[at] ("&name;", "&#123;" or "&#x7B;"): its UTF-8 bytes
// and the length of the reference, or false when it is none we know.
bool ReadReference(const std::string& text, std::size_t at, std::string& bytes, std::size_t& length)
{
    static const std::pair<const char*, const char*> kNamed[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", "\xC2\xA0"}};
    for (const auto& named : kNamed) {
        const std::size_t n = std::strlen(named.first);
        if (text.compare(at, n, named.first) == 0) {
            bytes = named.second;
            length = n;
            return true;
        }
    }
    if (text.compare(at, 2, "&#") != 0)
        return false;
    std::size_t pos = at + 2;
    const bool hex = pos < text.size() && (text[pos] == 'x' || text[pos] == 'X');
    if (hex)
        ++pos;
    unsigned long code = 0;
    std::size_t digits = 0;
    for (; pos < text.size() && digits < 8; ++pos, ++digits) {
        const char c = text[pos];
        int value = -1;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        if (value < 0)
            break;
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(value);
    }
    if (digits == 0 || pos >= text.size() || text[pos] != ';')
        return false;
    // What no character may be becomes the replacement character.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
        code = 0xFFFD;
    bytes.clear();
    CCodecs::AppendUtf8(bytes, code);
    length = pos + 1 - at;
    return true;
}

// Replaces the character references of a text by the characters they stand for; anything
// that only looks like one stays as written.
void DecodeReferences(std::string& text)
{
    std::size_t amp = text.find('&');
    if (amp == std::string::npos)
        return;
    std::string out(text, 0, amp);
    std::string bytes;
    while (amp < text.size()) {
        std::size_t length = 0;
        if (text[amp] == '&' && ReadReference(text, amp, bytes, length)) {
            out += bytes;
            amp += length;
        } else {
            out += text[amp++];
        }
    }
    text.swap(out);
}

void TrimBlanks(std::string& s)
{
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) {
        s.clear();
        return;
    }
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, first);
}

}  // namespace

// One pass over one text. Every read goes through At/Find, which stop at the end.
class HtmlReader::CParser {
public:
    CParser(HtmlReader& reader, const char* data, std::size_t length)
        : m_reader(reader), m_data(data), m_length(length)
    {
    }

    HtmlElement::Ptr Run()
    {
        auto root = std::make_shared<HtmlElement>();
        while (m_pos < m_length) {
            const char c = m_data[m_pos];
            if (IsSpace(c)) {
                ++m_pos;
                continue;
            }
            if (c != '<')
                break;  // text outside any tag ends the page
            ReadTag(root, 1, nullptr);
        }
        return root;
    }

private:
    // What a start tag beyond the depth limit left open: its name, or nothing.
    struct SkippedTag {
        bool m_bOpen = false;
        std::string m_strName;
    };

    // Skipped start tags still open inside the element at the limit, with a count per name
    // so that finding a name costs no walk over the whole list.
    struct SkipStack {
        std::vector<std::string> m_names;
        std::map<std::string, std::size_t> m_counts;

        void Push(const std::string& name)
        {
            m_names.push_back(name);
            ++m_counts[name];
        }
        bool Has(const std::string& name) const { return m_counts.count(name) != 0; }
        // Closes `name` and every skipped tag opened after it.
        void PopThrough(const std::string& name)
        {
            while (!m_names.empty()) {
                std::string top = std::move(m_names.back());
                m_names.pop_back();
                auto it = m_counts.find(top);
                if (--it->second == 0)
                    m_counts.erase(it);
                if (top == name)
                    break;
            }
        }
    };

    bool StartsWith(const char* text) const
    {
        const std::size_t n = std::strlen(text);
        return m_length - m_pos >= n && std::memcmp(m_data + m_pos, text, n) == 0;
    }
    // Position of `text` at or after `from`, or npos.
    std::size_t Find(const std::string& text, std::size_t from) const
    {
        if (text.empty() || from > m_length || m_length - from < text.size())
            return std::string::npos;
        const std::size_t last = m_length - text.size();
        for (std::size_t i = from; i <= last; ++i) {
            const void* hit = std::memchr(m_data + i, text[0], last - i + 1);
            if (!hit)
                return std::string::npos;
            i = static_cast<const char*>(hit) - m_data;
            if (std::memcmp(m_data + i, text.data(), text.size()) == 0)
                return i;
        }
        return std::string::npos;
    }
    // Moves just past the next `text` at or after `from`, or to the end.
    void SkipPast(const std::string& text, std::size_t from)
    {
        const std::size_t at = Find(text, from);
        m_pos = at == std::string::npos ? m_length : at + text.size();
    }

    // At a "<": comments, declarations, stray end tags and processing instructions are
    // skipped; anything else is an element of `parent` at `depth`. Beyond the depth limit
    // the start tag is only skipped and `skipped` says whether it left content open.
    void ReadTag(const HtmlElement::Ptr& parent, int depth, SkippedTag* skipped)
    {
        if (StartsWith("<!--")) {
            SkipPast("-->", m_pos + 4);
        } else if (StartsWith("<!") || StartsWith("</")) {
            SkipPast(">", m_pos + 2);
        } else if (StartsWith("<?")) {
            SkipPast("?>", m_pos + 2);
        } else if (depth > kMaxDepth) {
            SkipStartTag(skipped);
        } else {
            ReadElement(parent, depth);
        }
    }

    // Reads the start tag at m_pos up to its ">". Returns false at the end of the text.
    // `closed` tells whether the tag needs no content (void or self-closed).
    bool ReadStartTag(std::string& name, std::string& rawAttributes, bool& closed)
    {
        ++m_pos;  // the "<"
        closed = false;
        while (m_pos < m_length) {
            const char c = m_data[m_pos];
            if (IsSpace(c)) {
                ++m_pos;
                if (!name.empty())
                    break;
                continue;
            }
            if (c == '/') {
                SkipPast(">", m_pos);
                closed = true;
                return true;
            }
            if (c == '>') {
                ++m_pos;
                closed = m_reader.IsVoidElement(name);
                return true;
            }
            name += c;
            ++m_pos;
        }
        if (m_pos >= m_length)
            return false;
        const std::size_t gt = Find(">", m_pos);
        if (gt == std::string::npos) {
            m_pos = m_length;
            return false;
        }
        rawAttributes.assign(m_data + m_pos, gt - m_pos);
        m_pos = gt + 1;
        if (!rawAttributes.empty() && rawAttributes.back() == '/') {
            rawAttributes.pop_back();
            closed = true;
        } else {
            closed = m_reader.IsVoidElement(name);
        }
        return true;
    }

    void SkipStartTag(SkippedTag* skipped)
    {
        std::string name, rawAttributes;
        bool closed = false;
        const bool complete = ReadStartTag(name, rawAttributes, closed);
        if (skipped) {
            skipped->m_bOpen = complete && !closed;
            skipped->m_strName = name;
        }
    }

    void ReadElement(const HtmlElement::Ptr& parent, int depth)
    {
        auto element = std::make_shared<HtmlElement>();
        element->m_parent = parent;
        std::string rawAttributes;
        bool closed = false;
        if (!ReadStartTag(element->m_strName, rawAttributes, closed))
            return;  // the text ended inside the start tag: the element is lost
        if (closed) {
            Finish(element, parent, rawAttributes);
            return;
        }
        const std::string& name = element->m_strName;
        if (IsRawTextElement(name)) {
            const std::string endTag = "</" + name + ">";
            const std::size_t end = Find(endTag, m_pos);
            const std::size_t stop = end == std::string::npos ? m_length : end;
            element->m_strValue.append(m_data + m_pos, stop - m_pos);
            m_pos = end == std::string::npos ? m_length : end + endTag.size();
            Finish(element, parent, rawAttributes);
            return;
        }

        m_open.push_back(name);
        SkipStack skippedOpen;
        std::string& value = element->m_strValue;
        while (m_pos < m_length) {
            const char c = m_data[m_pos];
            if (IsLineSpace(c)) {
                ++m_pos;
                continue;
            }
            if (c != '<') {
                value += c;
                ++m_pos;
                continue;
            }
            if (!value.empty()) {
                auto text = std::make_shared<HtmlElement>(HtmlElement::kPlainName);
                text->m_parent = element;
                text->m_strValue.swap(value);
                DecodeReferences(text->m_strValue);
                element->m_children.push_back(std::move(text));
            }
            if (m_pos + 1 < m_length && m_data[m_pos + 1] == '/') {
                const std::size_t gt = Find(">", m_pos + 2);
                const std::size_t nameEnd = gt == std::string::npos ? m_length : gt;
                const std::string closing(m_data + m_pos + 2, nameEnd - m_pos - 2);
                const std::size_t after = gt == std::string::npos ? m_length : gt + 1;
                if (skippedOpen.Has(closing)) {
                    // The end of a tag skipped at the depth limit.
                    skippedOpen.PopThrough(closing);
                    m_pos = after;
                    continue;
                }
                if (gt != std::string::npos && closing == name) {
                    m_pos = after;
                    m_open.pop_back();
                    Finish(element, parent, rawAttributes);
                    return;
                }
                if (IsOpenAncestor(closing)) {
                    // Leave the end tag where it is, for the ancestor it belongs to.
                    m_reader.Warn("WARN : element not closed <" + name + "> ");
                    m_open.pop_back();
                    Finish(element, parent, rawAttributes);
                    return;
                }
                m_reader.Warn("WARN : unexpected closed element </" + closing + "> for <" + name + ">");
                m_pos = after;
                continue;
            }
            if (depth < kMaxDepth) {
                ReadTag(element, depth + 1, nullptr);
                continue;
            }
            SkippedTag skipped;
            ReadTag(element, depth + 1, &skipped);
            if (!skipped.m_bOpen)
                continue;
            if (IsRawTextElement(skipped.m_strName)) {
                // Its text joins this element's text, as a deeper element's content does.
                const std::string endTag = "</" + skipped.m_strName + ">";
                const std::size_t end = Find(endTag, m_pos);
                const std::size_t stop = end == std::string::npos ? m_length : end;
                value.append(m_data + m_pos, stop - m_pos);
                m_pos = end == std::string::npos ? m_length : end + endTag.size();
            } else {
                skippedOpen.Push(skipped.m_strName);
            }
        }
        // The text ended inside the element: it is lost with everything below it.
        m_open.pop_back();
    }

    // Whether an element enclosing the current one (not the current one itself) has
    // this name. The document root is not an element and never matches.
    bool IsOpenAncestor(const std::string& name) const
    {
        for (std::size_t i = m_open.size() - 1; i-- > 0;)
            if (m_open[i] == name)
                return true;
        return false;
    }

    void Finish(const HtmlElement::Ptr& element, const HtmlElement::Ptr& parent,
                const std::string& rawAttributes)
    {
        ParseAttributes(rawAttributes, *element);
        TrimBlanks(element->m_strValue);
        // The content of script and style is no text: its references stay as written.
        if (!IsRawTextElement(element->m_strName))
            DecodeReferences(element->m_strValue);
        parent->m_children.push_back(element);
    }

    void ParseAttributes(const std::string& text, HtmlElement& element)
    {
        enum class State { Name, ValueStart, Value };
        State state = State::Name;
        std::string name, value;
        char quote = 0;
        auto store = [&]() {
            if (!name.empty())
                element.m_attributes[name] = value;
            name.clear();
            value.clear();
        };
        for (const char c : text) {
            switch (state) {
            case State::Name:
                if (IsLineSpace(c))
                    break;
                if (c == ' ') {
                    store();
                } else if (c == '"' || c == '\'') {
                    m_reader.Warn(std::string("WARN : attribute unexpected ") + c);
                } else if (c == '=') {
                    state = State::ValueStart;
                } else {
                    name += c;
                }
                break;
            case State::ValueStart:
                if (IsSpace(c)) {
                    store();
                    state = State::Name;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                    state = State::Value;
                } else {
                    quote = 0;
                    value += c;
                    state = State::Value;
                }
                break;
            case State::Value:
                if (quote ? c == quote : IsSpace(c)) {
                    store();
                    state = State::Name;
                } else {
                    value += c;
                }
                break;
            }
        }
        store();
    }

    HtmlReader& m_reader;
    const char* m_data;
    std::size_t m_length;
    std::size_t m_pos = 0;
    std::vector<std::string> m_open;  // names of the elements being read, outermost first
};

HtmlReader::HtmlReader()
    : m_voidElements{"br",      "hr",    "img",    "input", "link",  "meta",   "area",  "base",
                     "col",     "command", "embed", "keygen", "param", "source", "track", "wbr"}
{
}

bool HtmlReader::IsRawTextElement(const std::string& name)
{
    return name == "script" || name == "noscript" || name == "style";
}

HtmlDocument HtmlReader::Parse(const char* data, std::size_t length)
{
    m_warnings.clear();
    m_nWarnings = 0;
    if (!data)
        length = 0;
    CParser parser(*this, data ? data : "", length);
    return HtmlDocument(parser.Run());
}

void HtmlReader::Warn(const std::string& text)
{
    ++m_nWarnings;
    if (m_warnings.size() >= kMaxWarnings)
        return;
    m_warnings.push_back(text);
    if (m_bEcho)
        std::cerr << text << '\n';
}
