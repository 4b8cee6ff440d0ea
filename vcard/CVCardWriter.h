// Writes address-book records as vCard 4.0 (RFC 6350) or, for older programs, vCard 3.0
// (RFC 2426): BEGIN, VERSION, FN, N, UID from the CLSID (4.0: "urn:uuid:" for a GUID), then
// every non-empty mapped column (CVCardMapping), PHOTO inline (4.0: a data: URI; 3.0:
// ENCODING=b). Text values are escaped as the RFCs say; every line ends with CR LF and is
// folded at 75 octets, never inside a UTF-8 character. Pure functions; safe on any thread.
#pragma once
#include <cstddef>
#include <string>

#include "../records/AddressRecord.h"

class CVCardWriter {
public:
    enum class Version { V3_0, V4_0 };
    static constexpr std::size_t kFoldOctets = 75;

    // One card for the record.
    static std::string WriteCard(const AddressRecord& record, Version version);

    // One unfolded content line (without its ending) as folded lines: at most 75 octets
    // each before the CR LF, every continuation led by one blank.
    static std::string FoldLine(const std::string& line);
    // A text value: backslash, comma and semicolon escaped with a backslash, line breaks
    // (CR LF, CR or LF) written as \n.
    static std::string EscapeText(const std::string& text);
    // A URI value: backslash, comma and line breaks escaped, the semicolon left as it is
    // (a data: URI needs its ";base64").
    static std::string EscapeUri(const std::string& text);
};
