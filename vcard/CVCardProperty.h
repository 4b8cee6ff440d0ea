// One content line of a vCard after unfolding: the optional group ("item1" of
// "item1.EMAIL"), the property name and the parameters (names in upper case, in line order,
// one entry per value: "TYPE=a,b" and "TYPE=a;TYPE=b" both give two TYPE entries; a 2.1
// bare parameter such as CELL is stored as TYPE=CELL, QUOTED-PRINTABLE as ENCODING), and
// the value exactly as it stands in the file (escapes, quoted-printable and Base64 still in
// place; CVCardValue decodes it). A plain value type.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct CVCardProperty {
    std::string m_strGroup;
    std::string m_strName;  // upper case
    std::vector<std::pair<std::string, std::string>> m_vParams;
    std::string m_strValue;
    std::size_t m_nLine = 0;  // where the property starts in the file (from 1)

    // The first value of parameter `name` (upper case), or empty.
    std::string Param(const std::string& name) const;
    bool HasParam(const std::string& name) const;
    // True when one of the TYPE values is `type` (compared without regard to case).
    bool HasType(const std::string& type) const;
    // The preference rank: PREF=n gives n, TYPE=pref gives 1, anything else 100 (lower wins).
    int PreferenceRank() const;
    // ENCODING in upper case ("QUOTED-PRINTABLE", "BASE64", "B" ...), or empty.
    std::string Encoding() const;
    bool IsQuotedPrintable() const;
};
