#include "CCharsetConverter.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <vector>


namespace {

// Owns one iconv descriptor.
class CIconv {
public:
    CIconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~CIconv() {
        if (IsOpen()) iconv_close(m_cd);
    }
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;
    bool IsOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

}  // namespace

bool CCharsetConverter::IsValidUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned long code = 0;
        unsigned long minimum = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
            minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
            minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        if (i + length > n) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

bool CCharsetConverter::ToUtf8(const std::string& bytes, const std::string& charset, std::string& utf8,
                               std::string& error) {
    utf8.clear();
    std::string name = charset;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "UTF-8" || name == "UTF8") {
        if (!IsValidUtf8(bytes)) {
            error = "the text is not valid UTF-8";
            return false;
        }
        utf8 = bytes;
        return true;
    }
    CIconv converter("UTF-8", name.c_str());
    if (!converter.IsOpen()) {
        error = "unknown character set " + charset;
        return false;
    }
    std::vector<char> in(bytes.begin(), bytes.end());
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    // Every supported set needs at most four UTF-8 bytes per input byte; the buffer grows
    // anyway should one need more.
    std::vector<char> out(bytes.size() * 4 + 16);
    std::size_t produced = 0;
    // One pass over the input, then one call without input that ends a stateful set's shift state.
    bool flushing = false;
    for (;;) {
        char* outPtr = out.data() + produced;
        std::size_t outLeft = out.size() - produced;
        const std::size_t result = flushing ? iconv(converter.Get(), nullptr, nullptr, &outPtr, &outLeft)
                                            : iconv(converter.Get(), &inPtr, &inLeft, &outPtr, &outLeft);
        produced = out.size() - outLeft;
        if (result == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            error = "the text is not valid " + charset;
            return false;
        }
        if (flushing) break;
        if (inLeft == 0) flushing = true;
    }
    utf8.assign(out.data(), produced);
    return true;
}
