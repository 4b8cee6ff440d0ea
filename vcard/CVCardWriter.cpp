#include "CVCardWriter.h"

#include <cctype>
#include <cstdio>

#include "../foundation/CCodecs.h"
#include "../imaging/CPictureToJpeg.h"
#include "CVCardMapping.h"
#include "CVCardText.h"

namespace {

using Kind = CVCardMapping::COutProperty::Kind;

std::string Join(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

// Text values escape backslash, comma, semicolon and line breaks. A URI escapes all but the
// semicolon: readers that take an unescaped comma for a list separator would cut a URL at
// its comma.
std::string Escape(const std::string& text, bool uri) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r' || c == '\n') {
            out += "\\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == ',' || (!uri && c == ';')) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Base64OneLine(const std::string& bytes) {
    std::string text = CCodecs::Base64Encode(bytes);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\n' && c != '\r') out += c;
    }
    return out;
}

std::string DateValue(const std::string& birthday, CVCardWriter::Version version) {
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    CVCardMapping::BirthdayParts(birthday, y, m, d, hh, mm, ss);
    const bool v4 = version == CVCardWriter::Version::V4_0;
    char text[40];
    if (v4)
        std::snprintf(text, sizeof text, "%04d%02d%02d", y, m, d);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    std::string out = text;
    if (hh != 0 || mm != 0 || ss != 0) {
        std::snprintf(text, sizeof text, v4 ? "T%02d%02d%02d" : "T%02d:%02d:%02d", hh, mm, ss);
        out += text;
    }
    return out;
}

// The parameters of a line of this version: the stored ones and the types, TYPE=a,b.
std::string Parameters(const CVCardMapping::COutProperty& p, bool v4) {
    std::string text;
    if (!p.m_vTypes.empty()) {
        std::vector<std::string> types = p.m_vTypes;
        // Older programs expect the INTERNET type on every e-mail address.
        if (!v4 && p.m_strName == "EMAIL") types.insert(types.begin(), "internet");
        if (!v4)
            for (std::string& t : types) t = CVCardText::Upper(t);
        text += ";TYPE=" + Join(types, ",");
    }
    if (!p.m_strParams.empty()) text += ";" + p.m_strParams;
    return text;
}

}  // namespace

std::string CVCardWriter::EscapeText(const std::string& text) { return CRecordDetail::Escape(text); }

std::string CVCardWriter::EscapeUri(const std::string& text) { return Escape(text, true); }

std::string CVCardWriter::FoldLine(const std::string& line) {
    std::string out;
    out.reserve(line.size() + line.size() / 70 * 3 + 2);
    std::size_t pos = 0;
    bool first = true;
    do {
        const std::size_t room = first ? kFoldOctets : kFoldOctets - 1;
        std::size_t cut = line.size();
        if (line.size() - pos > room) {
            cut = pos + room;
            // Back to the first byte of the character the cut would split; a run of
            // continuation bytes that belongs to no character is cut where it stands.
            std::size_t start = cut;
            while (start > pos && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) --start;
            if (start > pos) cut = start;
        }
        if (!first) out += ' ';
        out.append(line, pos, cut - pos);
        out += "\r\n";
        pos = cut;
        first = false;
    } while (pos < line.size());
    return out;
}

std::string CVCardWriter::WriteCard(const AddressRecord& record, Version version) {
    const bool v4 = version == Version::V4_0;
    std::string card = "BEGIN:VCARD\r\n";
    card += v4 ? "VERSION:4.0\r\n" : "VERSION:3.0\r\n";

    // An item group for each labelled value, with the label as its X-ABLabel.
    int group = 0;
    for (const CVCardMapping::COutProperty& p : CVCardMapping::RecordToProperties(record)) {
        std::string line = p.m_strName;
        std::string prefix;
        if (!p.m_strLabel.empty()) prefix = "item" + std::to_string(++group) + ".";
        switch (p.m_eKind) {
            case Kind::Text:
                line += Parameters(p, v4) + ":" + EscapeText(p.m_vValues[0]);
                break;
            case Kind::Compound: {
                std::vector<std::string> parts;
                for (const std::string& v : p.m_vValues) parts.push_back(EscapeText(v));
                line += Parameters(p, v4) + ":" + Join(parts, ";");
                break;
            }
            case Kind::Uri: {
                if (p.m_strName == "UID") {
                    const std::string guid = CVCardMapping::GuidFromUid(p.m_vValues[0]);
                    if (v4 && !guid.empty())
                        line += ":urn:uuid:" + guid;
                    else if (v4)
                        line += ";VALUE=text:" + EscapeText(p.m_vValues[0]);
                    else
                        line += ":" + EscapeText(p.m_vValues[0]);
                    break;
                }
                line += Parameters(p, v4) + ":" + EscapeUri(p.m_vValues[0]);
                break;
            }
            case Kind::Date:
                line += Parameters(p, v4) + ":" + DateValue(p.m_vValues[0], version);
                break;
            case Kind::NoYearDate: {
                // "--MMDD" in 4.0; 3.0 has no form of its own, so Apple's: the year 1604,
                // named as the one to leave out.
                const std::string& value = p.m_vValues[0];
                if (v4)
                    line += Parameters(p, v4) + ":" + value;
                else
                    line += Parameters(p, v4) + ";X-APPLE-OMIT-YEAR=1604:1604-" + value.substr(2, 2) + "-" +
                            value.substr(4, 2);
                break;
            }
            case Kind::Photo: {
                // The column holds JPEG bytes (a picture of another format an earlier version
                // stored goes out converted); anything else is no picture to hand on.
                const std::string& stored = p.m_vValues[0];
                std::string converted;
                std::string error;
                const bool jpeg = CPictureToJpeg::Identify(stored) == CPictureToJpeg::Kind::Jpeg;
                if (!jpeg && !CPictureToJpeg::Convert(stored, converted, error)) continue;
                const std::string text = Base64OneLine(jpeg ? stored : converted);
                // RFC 6350 writes the data: URI as it stands, its comma unescaped.
                line += v4 ? ":data:image/jpeg;base64," + text : ";ENCODING=b;TYPE=JPEG:" + text;
                break;
            }
            case Kind::Raw:
                line += (p.m_strParams.empty() ? std::string() : ";" + p.m_strParams) + ":" + p.m_vValues[0];
                break;
        }
        card += FoldLine(prefix + line);
        if (!prefix.empty()) card += FoldLine(prefix + "X-ABLabel:" + EscapeText(p.m_strLabel));
    }
    card += "END:VCARD\r\n";
    return card;
}
