#include "CVCardValue.h"

#include <cctype>

#include "../foundation/CCodecs.h"
#include "../records/CRecordDetail.h"
#include "../foundation/CCharsetConverter.h"
#include "CVCardText.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Base64 text into bytes; false for text with characters outside the alphabet (white
// space is skipped) or that gives nothing.
bool DecodeBase64(const std::string& text, std::string& bytes) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
    }
    if (compact.empty()) return false;
    bytes = CCodecs::Base64Decode(compact);
    return !bytes.empty();
}

}  // namespace

bool CVCardValue::DecodeQuotedPrintable(const std::string& text, std::string& bytes, std::string& error,
                                        std::string* kept) {
    bytes.clear();
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            bytes += text[i];
            continue;
        }
        if (i + 1 == text.size()) break;  // a soft break at the very end
        const int high = HexDigit(text[i + 1]);
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            error = "bad quoted-printable \"" + text.substr(i, 3) + "\"";
            if (kept == nullptr) return false;
            // The damaged escape stays as it stands; the rest of the text still decodes.
            if (kept->empty()) *kept = error;
            bytes += '=';
            continue;
        }
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

bool CVCardValue::DecodeRaw(const CVCardProperty& property, const std::string& version, std::string& text,
                            std::string& error, std::string* kept) {
    std::string bytes;
    const std::string encoding = property.Encoding();
    if (property.IsQuotedPrintable()) {
        if (!DecodeQuotedPrintable(property.m_strValue, bytes, error, kept)) return false;
    } else if (encoding == "B" || encoding == "BASE64") {
        if (!DecodeBase64(property.m_strValue, bytes)) {
            error = "bad Base64";
            return false;
        }
    } else {
        bytes = property.m_strValue;
    }
    const std::string charset = CVCardText::Trim(property.Param("CHARSET"));
    if (!charset.empty()) return CCharsetConverter::ToUtf8(bytes, charset, text, error);
    if (CCharsetConverter::IsValidUtf8(bytes)) {
        text = std::move(bytes);
        return true;
    }
    if (version == "4.0") {
        error = "the text is not valid UTF-8";
        return false;
    }
    // Older programs wrote their own code page and named none.
    return CCharsetConverter::ToUtf8(bytes, "WINDOWS-1252", text, error);
}

std::string CVCardValue::Unescape(const std::string& text, const std::string& version) {
    // 3.0 and 4.0 escape as the record's further values keep their texts.
    if (version != "2.1") return CRecordDetail::Unescape(text);
    // 2.1 escapes only the backslash, comma and semicolon; any other backslash stays.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '\\' && (next == '\\' || next == ',' || next == ';')) {
            out += next;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> CVCardValue::Split(const std::string& text, char separator, const std::string& version) {
    std::vector<std::string> pieces;
    std::string piece;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            piece += text[i];
            piece += text[i + 1];
            ++i;
            continue;
        }
        if (text[i] == separator) {
            pieces.push_back(Unescape(piece, version));
            piece.clear();
            continue;
        }
        piece += text[i];
    }
    pieces.push_back(Unescape(piece, version));
    return pieces;
}

bool CVCardValue::DecodeText(const CVCardProperty& property, const std::string& version, std::string& text,
                             std::string& error, std::string* kept) {
    std::string raw;
    if (!DecodeRaw(property, version, raw, error, kept)) return false;
    text = Unescape(raw, version);
    return true;
}

bool CVCardValue::DecodeComponents(const CVCardProperty& property, const std::string& version,
                                   std::vector<std::string>& components, std::string& error, std::string* kept) {
    std::string raw;
    if (!DecodeRaw(property, version, raw, error, kept)) return false;
    components = Split(raw, ';', version);
    return true;
}

CVCardValue::Binary CVCardValue::DecodeBinary(const CVCardProperty& property, const std::string& version,
                                              std::string& bytes, std::string& error) {
    bytes.clear();
    const std::string encoding = property.Encoding();
    if (encoding == "B" || encoding == "BASE64") {
        if (DecodeBase64(property.m_strValue, bytes)) return Binary::Inline;
        error = "the picture is not valid Base64";
        return Binary::Bad;
    }
    // A URI may come with its comma escaped, as RFC 6350 asks for every value.
    const std::string value = CVCardText::Trim(Unescape(property.m_strValue, version));
    if (CVCardText::StartsWithLetters(value, "data:")) {
        const std::size_t comma = value.find(',');
        if (comma == std::string::npos) {
            error = "a data: URI without data";
            return Binary::Bad;
        }
        const std::string header = value.substr(5, comma - 5);
        const std::string data = value.substr(comma + 1);
        const bool base64 = header.size() >= 7 && CVCardText::StartsWithLetters(header.substr(header.size() - 7), ";base64");
        if (!base64) {
            bytes = PercentDecode(data);
            if (!bytes.empty()) return Binary::Inline;
        } else if (DecodeBase64(PercentDecode(data), bytes)) {
            return Binary::Inline;
        }
        error = "the data: URI holds no picture";
        return Binary::Bad;
    }
    const std::string kind = property.Param("VALUE");
    if (value.empty()) {
        error = "no picture data";
        return Binary::Bad;
    }
    if (value.find("://") != std::string::npos || CVCardText::StartsWithLetters(kind, "uri") || CVCardText::StartsWithLetters(kind, "url") ||
        CVCardText::StartsWithLetters(kind, "cid") || CVCardText::StartsWithLetters(kind, "content-id")) {
        return Binary::Link;
    }
    // Some programs leave out the encoding of an inline picture.
    if (version != "4.0" && DecodeBase64(value, bytes)) return Binary::Inline;
    error = "the picture is neither inline data nor a link";
    return Binary::Bad;
}

std::string CVCardValue::PercentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string CVCardValue::TelephoneNumber(const std::string& text) {
    std::string value = CVCardText::Trim(text);
    // A number is never led by the scheme itself, so a doubled one goes too.
    while (CVCardText::StartsWithLetters(value, "tel:")) value = CVCardText::Trim(PercentDecode(value.substr(4)));
    return value;
}
