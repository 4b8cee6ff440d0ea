#include "CVCardReader.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "../platform/CPlatformFile.h"
#include "../records/CContactText.h"
#include "../records/CRecordMapping.h"
#include "../foundation/CCharsetConverter.h"
#include "CVCardText.h"

namespace {

// "BEGIN:VCARD" or "END:VCARD", in any letter case, blanks around the value allowed.
bool IsMarker(const std::string& line, const char* marker) {
    if (!CVCardText::StartsWithLetters(line, marker)) return false;
    return CVCardText::Upper(CVCardText::Trim(line.substr(std::char_traits<char>::length(marker)))) == "VCARD";
}
bool IsBegin(const std::string& line) { return IsMarker(line, "BEGIN:"); }
bool IsEnd(const std::string& line) { return IsMarker(line, "END:"); }

bool IsBase64Line(const std::string& line) {
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    if (end == 0) return false;
    for (std::size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (!std::isalnum(c) && c != '+' && c != '/' && c != '=') return false;
    }
    return true;
}

// A parameter value without its quotes, with the ^-escapes of quoted values undone
// (^n line break, ^' double quote, ^^ caret).
std::string ParamValue(const std::string& raw) {
    std::string value = CVCardText::Trim(raw);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '^' && i + 1 < value.size()) {
            const char next = value[i + 1];
            if (next == 'n' || next == 'N') {
                out += '\n';
                ++i;
                continue;
            }
            if (next == '\'') {
                out += '"';
                ++i;
                continue;
            }
            if (next == '^') {
                out += '^';
                ++i;
                continue;
            }
        }
        if (value[i] != '"') out += value[i];
    }
    return out;
}

// What a 2.1 bare parameter stands for.
std::string BareParameterName(const std::string& upper) {
    static const char* const kEncodings[] = {"QUOTED-PRINTABLE", "BASE64", "8BIT", "7BIT", "B", "QP"};
    static const char* const kValues[] = {"INLINE", "URL", "URI", "CID", "CONTENT-ID"};
    for (const char* e : kEncodings) {
        if (upper == e) return "ENCODING";
    }
    for (const char* v : kValues) {
        if (upper == v) return "VALUE";
    }
    return "TYPE";
}

// How a logical line continues beyond blank-led folds.
enum class LineKind { Unknown, Plain, QuotedPrintable, Base64Block };

LineKind KindOfNamePart(const std::string& namePart) {
    CVCardProperty property;
    if (!CVCardReader::ParseContentLine(namePart + ":", property)) return LineKind::Plain;
    if (property.IsQuotedPrintable()) return LineKind::QuotedPrintable;
    if (property.Encoding() == "BASE64") return LineKind::Base64Block;
    return LineKind::Plain;
}

// Bytes of the properties that name a card, kept for the message about a broken one.
constexpr std::size_t kNamePropertyBytes = 1024;
bool IsNameProperty(const std::string& name) { return name == "FN" || name == "N" || name == "EMAIL"; }

// Whether a broken card keeps `property` for its name: the first FN, N and EMAIL of a
// bounded length, nothing else, so the rest of the card costs no memory however long it is.
bool KeepsForName(const std::vector<CVCardProperty>& kept, const CVCardProperty& property) {
    if (!IsNameProperty(property.m_strName) || property.m_strValue.size() > kNamePropertyBytes) return false;
    for (const CVCardProperty& other : kept) {
        if (other.m_strName == property.m_strName) return false;
    }
    return true;
}

}  // namespace

CVCardReader::CVCardReader() = default;

bool CVCardReader::HasVCardName(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t separator = path.find_last_of("/\\");
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return false;
    const std::string extension = CVCardText::Upper(path.substr(dot + 1));
    return extension == "VCF" || extension == "VCARD";
}

bool CVCardReader::IsVCardFile(const std::string& path) {
    if (HasVCardName(path)) return true;
    std::ifstream file(CPlatformFile::NativePath(path), std::ios::binary);
    if (!file.is_open()) return false;
    char head[4096];
    file.read(head, sizeof head);
    std::string text(head, static_cast<std::size_t>(file.gcount()));
    // UTF-16 text: its ASCII letters with the zero bytes between them left out.
    if (text.size() >= 2 && ((static_cast<unsigned char>(text[0]) == 0xFF && static_cast<unsigned char>(text[1]) == 0xFE) ||
                             (static_cast<unsigned char>(text[0]) == 0xFE && static_cast<unsigned char>(text[1]) == 0xFF))) {
        std::string narrow;
        for (std::size_t i = 2; i < text.size(); ++i) {
            if (text[i] != '\0') narrow += text[i];
        }
        text = narrow;
    }
    std::size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return CVCardText::StartsWithLetters(text.substr(at), "BEGIN:VCARD");
}
CVCardReader::~CVCardReader() = default;

bool CVCardReader::ParseContentLine(const std::string& line, CVCardProperty& property) {
    property = CVCardProperty();
    // The value starts after the first colon outside a quoted parameter value.
    bool quoted = false;
    std::size_t colon = std::string::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos) return false;
    property.m_strValue = line.substr(colon + 1);
    const std::vector<std::string> parts = CContactText::SplitOutsideQuotes(line.substr(0, colon), ';');
    std::string name = CVCardText::Trim(parts[0]);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        property.m_strGroup = name.substr(0, dot);
        name = name.substr(dot + 1);
    }
    if (name.empty()) return false;
    property.m_strName = CVCardText::Upper(name);
    for (std::size_t p = 1; p < parts.size() && property.m_vParams.size() < kMaxParameters; ++p) {
        const std::string piece = CVCardText::Trim(parts[p]);
        if (piece.empty()) continue;
        const std::size_t equals = piece.find('=');
        if (equals == std::string::npos) {
            // 2.1: TEL;CELL;WORK and ENCODING or VALUE words without their names.
            const std::string upper = CVCardText::Upper(piece);
            const std::string paramName = BareParameterName(upper);
            property.m_vParams.emplace_back(paramName, paramName == "TYPE" ? piece : upper);
            continue;
        }
        const std::string paramName = CVCardText::Upper(CVCardText::Trim(piece.substr(0, equals)));
        const std::string rawValue = piece.substr(equals + 1);
        if (paramName == "TYPE") {
            // TYPE=a,b and TYPE="a,b" are lists; each entry is one TYPE.
            for (const std::string& entry : CContactText::SplitOutsideQuotes(ParamValue(rawValue), ',')) {
                const std::string type = CVCardText::Trim(entry);
                if (!type.empty() && property.m_vParams.size() < kMaxParameters)
                    property.m_vParams.emplace_back("TYPE", type);
            }
        } else {
            property.m_vParams.emplace_back(paramName, ParamValue(rawValue));
        }
    }
    return true;
}

bool CVCardReader::OpenStream(std::unique_ptr<std::istream> stream, std::uint64_t totalBytes) {
    m_pStream = std::move(stream);
    m_pSource = std::make_unique<CVCardLineSource>(*m_pStream, kMaxLineBytes);
    m_nTotalBytes = totalBytes;
    m_nCards = 0;
    m_bHavePending = false;
    m_nStrayLines = 0;
    m_vStrayRanges.clear();
    return true;
}

bool CVCardReader::OpenFile(const std::string& path, std::string& error) {
    if (!CPlatformFile::CanRead(path, &error)) return false;
    const std::string native = CPlatformFile::NativePath(path);
    auto file = std::make_unique<std::ifstream>(native, std::ios::binary);
    if (!file->is_open()) {
        error = "cannot open " + native;
        return false;
    }
    file->seekg(0, std::ios::end);
    const std::streamoff size = file->tellg();
    file->seekg(0, std::ios::beg);
    const std::uint64_t total = size > 0 ? static_cast<std::uint64_t>(size) : 0;

    // Files saved as UTF-16 begin with its byte-order mark; they are turned into UTF-8 first.
    char mark[2] = {0, 0};
    file->read(mark, 2);
    const bool little = file->gcount() == 2 && static_cast<unsigned char>(mark[0]) == 0xFF &&
                        static_cast<unsigned char>(mark[1]) == 0xFE;
    const bool big = file->gcount() == 2 && static_cast<unsigned char>(mark[0]) == 0xFE &&
                     static_cast<unsigned char>(mark[1]) == 0xFF;
    file->clear();
    file->seekg(0, std::ios::beg);
    if (!little && !big) return OpenStream(std::move(file), total);

    if (total > kMaxUtf16FileBytes) {
        error = native + " is a UTF-16 file larger than " + std::to_string(kMaxUtf16FileBytes / (1024 * 1024)) +
                " MiB; save it as UTF-8";
        return false;
    }
    std::string bytes;
    if (!CPlatformFile::ReadFile(path, bytes, &error)) return false;
    std::string utf8;
    std::string conversionError;
    if (!CCharsetConverter::ToUtf8(bytes.substr(2), little ? "UTF-16LE" : "UTF-16BE", utf8, conversionError)) {
        error = native + ": " + conversionError;
        return false;
    }
    return OpenStream(std::make_unique<std::istringstream>(utf8), utf8.size());
}

void CVCardReader::OpenText(const std::string& text) {
    OpenStream(std::make_unique<std::istringstream>(text), text.size());
}

std::uint64_t CVCardReader::BytesRead() const { return m_pSource ? m_pSource->BytesRead() : 0; }

bool CVCardReader::ReadContentLine(std::string& line, std::size_t& lineNumber, bool& tooLong) {
    if (m_bHavePending) {
        m_bHavePending = false;
        line = m_strPending;
        lineNumber = m_nPendingLine;
        tooLong = false;
        return true;
    }
    if (!m_pSource) return false;
    std::string physical;
    do {
        if (!m_pSource->Next(physical)) return false;
    } while (CVCardText::Trim(physical).empty());
    lineNumber = m_pSource->LineNumber();
    tooLong = m_pSource->LastLineWasCut();
    // A line led by blanks with nothing before it to continue is read as it stands.
    std::size_t lead = 0;
    while (lead < physical.size() && (physical[lead] == ' ' || physical[lead] == '\t')) ++lead;
    line.assign(physical, lead, std::string::npos);

    // The line's kind is known once its colon has been seen; the scan for the colon goes
    // on from where it stopped, so a long line is scanned once.
    LineKind kind = LineKind::Unknown;
    std::size_t scanned = 0;
    bool quoted = false;
    auto append = [&](const char* data, std::size_t length) {
        if (line.size() + length > kMaxLineBytes) {
            tooLong = true;
            return;
        }
        line.append(data, length);
    };
    while (m_pSource->Next(physical)) {
        if (m_pSource->LastLineWasCut()) tooLong = true;
        for (; kind == LineKind::Unknown && scanned < line.size(); ++scanned) {
            if (line[scanned] == '"') quoted = !quoted;
            if (line[scanned] == ':' && !quoted) kind = KindOfNamePart(line.substr(0, scanned));
        }
        // A soft break: the next line is part of the encoded value, blanks included (but
        // a stray "=" before END:VCARD does not swallow the card's end).
        if (kind == LineKind::QuotedPrintable && !line.empty() && line.back() == '=' && !IsEnd(physical) &&
            !IsBegin(physical)) {
            line.pop_back();
            append(physical.data(), physical.size());
            continue;
        }
        if (!physical.empty() && (physical[0] == ' ' || physical[0] == '\t')) {
            append(physical.data() + 1, physical.size() - 1);
            continue;
        }
        if (kind == LineKind::Base64Block) {
            if (CVCardText::Trim(physical).empty()) break;  // the empty line closes the block
            if (IsBase64Line(physical)) {
                append(physical.data(), physical.size());
                continue;
            }
        }
        m_pSource->PutBack();
        break;
    }
    return true;
}

CVCardReader::Outcome CVCardReader::Next(CVCard& card, CBrokenCard& broken) {
    card = CVCard();
    broken = CBrokenCard();
    std::string line;
    std::size_t lineNumber = 0;
    bool tooLong = false;
    for (;;) {
        if (!ReadContentLine(line, lineNumber, tooLong)) return Outcome::End;
        if (IsBegin(line)) break;
        ++m_nStrayLines;
        if (!m_vStrayRanges.empty() && m_vStrayRanges.back().second + 1 == lineNumber)
            m_vStrayRanges.back().second = lineNumber;
        else if (m_vStrayRanges.size() < kMaxStrayRanges)
            m_vStrayRanges.emplace_back(lineNumber, lineNumber);
    }

    card.m_nIndex = ++m_nCards;
    card.m_nLine = lineNumber;
    std::string reason;
    std::size_t bytes = 0;
    std::size_t nested = 0;
    bool afterEmptyAgent = false;
    auto fail = [&](const std::string& why) {
        broken.m_card = std::move(card);
        broken.m_strReason = why;
        return Outcome::Broken;
    };
    for (;;) {
        if (!ReadContentLine(line, lineNumber, tooLong)) {
            if (!reason.empty()) return fail(reason);
            return fail("the file ends before the card's END:VCARD");
        }
        if (nested > 0) {
            if (IsBegin(line)) ++nested;
            if (IsEnd(line)) --nested;
            continue;
        }
        if (IsBegin(line)) {
            if (afterEmptyAgent) {
                nested = 1;
                afterEmptyAgent = false;
                continue;
            }
            m_bHavePending = true;
            m_strPending = line;
            m_nPendingLine = lineNumber;
            if (!reason.empty()) return fail(reason);
            return fail("no END:VCARD before the next card (line " + std::to_string(lineNumber) + ")");
        }
        if (IsEnd(line)) break;

        CVCardProperty property;
        if (!ParseContentLine(line, property)) {
            ++card.m_nUnreadableLines;
            continue;
        }
        property.m_nLine = lineNumber;
        afterEmptyAgent = property.m_strName == "AGENT" && CVCardText::Trim(property.m_strValue).empty();
        if (property.m_strName == "VERSION") {
            card.m_strVersion = CVCardText::Trim(property.m_strValue);
            continue;
        }
        bytes += line.size();
        if (reason.empty()) {
            if (tooLong)
                reason = "a line longer than " + std::to_string(kMaxLineBytes / (1024 * 1024)) + " MiB (line " +
                         std::to_string(lineNumber) + ")";
            else if (bytes > kMaxCardBytes)
                reason = "the card is larger than " + std::to_string(kMaxCardBytes / (1024 * 1024)) + " MiB";
            else if (card.m_vProperties.size() >= kMaxProperties)
                reason = "the card has more than " + std::to_string(kMaxProperties) + " properties";
            if (!reason.empty()) {
                // Only what names the card is kept while the rest of it is passed over.
                std::vector<CVCardProperty> names;
                for (CVCardProperty& kept : card.m_vProperties) {
                    if (KeepsForName(names, kept)) names.push_back(std::move(kept));
                }
                card.m_vProperties = std::move(names);
            }
        }
        if (!reason.empty()) {
            if (KeepsForName(card.m_vProperties, property)) card.m_vProperties.push_back(std::move(property));
            continue;
        }
        card.m_vProperties.push_back(std::move(property));
    }
    if (!reason.empty()) return fail(reason);
    if (card.m_strVersion.empty()) {
        card.m_strVersion = "3.0";
        card.m_bVersionMissing = true;
    } else if (card.m_strVersion != "2.1" && card.m_strVersion != "3.0" && card.m_strVersion != "4.0") {
        const std::string version = card.m_strVersion;
        return fail("unknown VERSION " + CRecordMapping::CutToCapacity(version, 21));
    }
    return Outcome::Card;
}
