#include "CJsonProbe.h"
#include "../foundation/CCodecs.h"

#include <cstring>
#include <vector>

namespace {

class CScanner {
public:
    explicit CScanner(const std::string& text) : m_text(text) {}

    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    void Next() { ++m_pos; }

    void SkipSpace()
    {
        while (!AtEnd()) {
            const char c = m_text[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    // At a '"'. Reads the string; its decoded bytes go to `out` when given.
    bool String(std::string* out)
    {
        ++m_pos;
        while (!AtEnd()) {
            const unsigned char c = static_cast<unsigned char>(m_text[m_pos++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c != '\\') {
                if (out)
                    *out += static_cast<char>(c);
                continue;
            }
            if (AtEnd())
                return false;
            const char e = m_text[m_pos++];
            const char* simple = std::strchr("\"\\/bfnrt", e);
            if (e != '\0' && simple) {
                static const char decoded[] = "\"\\/\b\f\n\r\t";
                if (out)
                    *out += decoded[simple - "\"\\/bfnrt"];
                continue;
            }
            if (e != 'u')
                return false;
            unsigned code = 0;
            if (!Hex4(code))
                return false;
            // A high surrogate followed by an escaped low one forms one code point.
            if (code >= 0xD800 && code < 0xDC00 && m_text.compare(m_pos, 2, "\\u") == 0) {
                const std::size_t save = m_pos;
                m_pos += 2;
                unsigned low = 0;
                if (!Hex4(low))
                    return false;
                if (low >= 0xDC00 && low < 0xE000)
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                else
                    m_pos = save;
            }
            if (out)
                CCodecs::AppendUtf8(*out, code);
        }
        return false;
    }

    bool Number()
    {
        if (Peek() == '-')
            Next();
        if (Peek() == '0') {
            Next();
        } else if (!Digits()) {
            return false;
        }
        if (Peek() == '.') {
            Next();
            if (!Digits())
                return false;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            Next();
            if (Peek() == '+' || Peek() == '-')
                Next();
            if (!Digits())
                return false;
        }
        return true;
    }

    bool Literal()
    {
        for (const char* word : {"true", "false", "null"}) {
            const std::size_t n = std::strlen(word);
            if (m_text.compare(m_pos, n, word) == 0) {
                m_pos += n;
                return true;
            }
        }
        return false;
    }

private:
    bool Digits()
    {
        const std::size_t start = m_pos;
        while (Peek() >= '0' && Peek() <= '9')
            Next();
        return m_pos > start;
    }

    bool Hex4(unsigned& code)
    {
        if (m_text.size() - m_pos < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = m_text[m_pos++];
            code <<= 4;
            if (h >= '0' && h <= '9')
                code |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
                code |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                code |= static_cast<unsigned>(h - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
};

}  // namespace

bool CJsonProbe::Probe(const std::string& text, const std::string& memberName, bool& hasMember, bool* tooDeep)
{
    hasMember = false;
    if (tooDeep)
        *tooDeep = false;
    bool found = false;
    enum class Expect { Value, ValueOrClose, KeyOrClose, Key, Colon, CommaOrClose };
    CScanner in(text);
    std::vector<char> open;  // '{' or '[' of each container not yet closed
    Expect expect = Expect::Value;
    for (;;) {
        in.SkipSpace();
        const char c = in.Peek();
        switch (expect) {
        case Expect::ValueOrClose:
            if (c == ']') {
                in.Next();
                open.pop_back();
                expect = Expect::CommaOrClose;
                break;
            }
            [[fallthrough]];
        case Expect::Value:
            if (in.AtEnd())
                return false;
            if (c == '{' || c == '[') {
                if (open.size() >= static_cast<std::size_t>(kMaxDepth)) {
                    if (tooDeep)
                        *tooDeep = true;
                    return false;
                }
                in.Next();
                open.push_back(c);
                expect = c == '{' ? Expect::KeyOrClose : Expect::ValueOrClose;
            } else if (c == '"') {
                if (!in.String(nullptr))
                    return false;
                expect = Expect::CommaOrClose;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                if (!in.Number())
                    return false;
                expect = Expect::CommaOrClose;
            } else if (in.Literal()) {
                expect = Expect::CommaOrClose;
            } else {
                return false;
            }
            break;
        case Expect::KeyOrClose:
            if (c == '}') {
                in.Next();
                open.pop_back();
                expect = Expect::CommaOrClose;
                break;
            }
            [[fallthrough]];
        case Expect::Key: {
            if (c != '"' || in.AtEnd())
                return false;
            // Only the members of the outermost object are compared.
            const bool topLevel = open.size() == 1;
            std::string key;
            if (!in.String(topLevel ? &key : nullptr))
                return false;
            if (topLevel && key == memberName)
                found = true;
            expect = Expect::Colon;
            break;
        }
        case Expect::Colon:
            if (c != ':' || in.AtEnd())
                return false;
            in.Next();
            expect = Expect::Value;
            break;
        case Expect::CommaOrClose:
            if (open.empty()) {
                if (!in.AtEnd())
                    return false;  // more after the one value
                hasMember = found;
                return true;
            }
            if (in.AtEnd())
                return false;
            if (c == ',') {
                in.Next();
                expect = open.back() == '{' ? Expect::Key : Expect::Value;
            } else if (c == (open.back() == '{' ? '}' : ']')) {
                in.Next();
                open.pop_back();
            } else {
                return false;
            }
            break;
        }
    }
}
