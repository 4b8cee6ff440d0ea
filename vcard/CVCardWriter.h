// Writes address-book records as vCard 4.0 (RFC 6350) or, for older programs, vCard 3.0
// (RFC 2426): BEGIN, VERSION, then the record's properties (CVCardMapping::
// RecordToProperties): N, FN, UID (4.0: "urn:uuid:" for a GUID), every non-empty mapped
// column, PHOTO inline (4.0: a data: URI, written as RFC 6350 shows it; 3.0: ENCODING=b),
// and the further values as they were stored, each labelled one in an item group with its
// X-ABLabel. A birthday without a year is "--MMDD" in 4.0 and Apple's form in 3.0
// (X-APPLE-OMIT-YEAR=1604). Text values are escaped as the RFCs say; every line ends with
// CR LF and is folded at 75 octets, never inside a UTF-8 character, whatever the bytes.
// Pure functions; safe on any thread.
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
