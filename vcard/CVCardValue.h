// Decoding of vCard property values, as the card's VERSION ("2.1", "3.0", "4.0") asks:
// quoted-printable and Base64 transfer encodings, the CHARSET parameter (through iconv; a
// 2.1 or 3.0 value without CHARSET that is not UTF-8 is read as Windows-1252, a 4.0 value
// must be UTF-8), backslash escapes (3.0/4.0: \n \N \, \; \\; 2.1: \; \, \\), compound
// values split at unescaped semicolons (a colon escaped as some writers do, "\:", is read as
// a colon), inline binary values (ENCODING=b, ENCODING=BASE64,
// data: URIs) and tel: URIs. Every result is UTF-8 text or bytes. Pure functions; safe on
// any thread.
#pragma once
#include <string>
#include <vector>

#include "CVCardProperty.h"

class CVCardValue {
public:
    // Quoted-printable: "=XY" (hex digits in either case) becomes that byte. False with the
    // reason for "=" followed by anything else; a lone "=" at the very end is a soft break.
    // With `kept` given, such an "=" is kept as it stands instead, the result is true, and
    // `kept` gets the reason of the first one (it stays empty for a text without any).
    static bool DecodeQuotedPrintable(const std::string& text, std::string& bytes, std::string& error,
                                      std::string* kept = nullptr);

    // The property's value with its transfer encoding undone and its character set turned
    // into UTF-8, escapes still in place (a compound value can still be split). False with
    // the reason for bad quoted-printable (unless `kept` is given: see
    // DecodeQuotedPrintable), an unknown character set, bytes not valid in it, or (4.0)
    // bytes that are not UTF-8.
    static bool DecodeRaw(const CVCardProperty& property, const std::string& version, std::string& text,
                          std::string& error, std::string* kept = nullptr);
    // Undoes the escapes of one text value or component.
    static std::string Unescape(const std::string& text, const std::string& version);
    // Splits at `separator` where it is not escaped, then unescapes each piece.
    static std::vector<std::string> Split(const std::string& text, char separator, const std::string& version);

    // DecodeRaw, then Unescape: the property's text.
    static bool DecodeText(const CVCardProperty& property, const std::string& version, std::string& text,
                           std::string& error, std::string* kept = nullptr);
    // DecodeRaw, then Split at ';': the components of N, ADR or ORG.
    static bool DecodeComponents(const CVCardProperty& property, const std::string& version,
                                 std::vector<std::string>& components, std::string& error,
                                 std::string* kept = nullptr);

    enum class Binary { Inline, Link, Bad };
    // The bytes of an inline binary value (PHOTO): Base64 after ENCODING=b or BASE64, or a
    // data: URI (Base64 or percent-encoded). Link: the value is a URL to fetch, left alone
    // (`bytes` empty). Bad: the value does not decode, with the reason in `error`.
    static Binary DecodeBinary(const CVCardProperty& property, const std::string& version, std::string& bytes,
                               std::string& error);

    // A telephone number from its text: a tel: URI ("tel:+49-151-1234567") gives the number
    // after "tel:" with percent escapes undone; other text is returned as it stands.
    static std::string TelephoneNumber(const std::string& text);
    // %XY escapes undone (others left as they are).
    static std::string PercentDecode(const std::string& text);
};
