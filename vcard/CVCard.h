// One card as the reader found it: its place in the file, its VERSION ("2.1", "3.0" or
// "4.0") and its properties in file order (BEGIN, END and VERSION not among them).
// A plain value type.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "CVCardProperty.h"

struct CVCard {
    std::size_t m_nIndex = 0;  // the card's number in the file (from 1)
    std::size_t m_nLine = 0;   // the line of its BEGIN:VCARD
    std::string m_strVersion;
    bool m_bVersionMissing = false;   // no VERSION line: read as 3.0
    std::size_t m_nUnreadableLines = 0;  // content lines without ':' (passed over)
    std::vector<CVCardProperty> m_vProperties;

    // The first property named `name` (upper case), or null.
    const CVCardProperty* Find(const std::string& name) const;
};
