#include "CVCardMapping.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "../foundation/CCalendarDate.h"
#include "../imaging/CPictureToJpeg.h"
#include "../records/CRecordMapping.h"
#include "../foundation/CCharsetConverter.h"
#include "CVCardText.h"
#include "CVCardValue.h"
#include "CVCardWriter.h"

namespace {

using Field = std::string AddressRecord::*;
using Kind = CVCardMapping::COutProperty::Kind;

// ---- The table ----

// Telephone numbers: the TYPE that sends a number to a column, and the types written for it.
struct CTelSlot {
    Field m_pField;
    bool m_bWork;
    bool m_bCell;
    std::vector<std::string> m_vTypes;
};
const CTelSlot kTelSlots[] = {
    {&AddressRecord::mobile, false, true, {"cell"}},
    {&AddressRecord::comp_phone, true, false, {"work", "voice"}},
    {&AddressRecord::comp_Mobile, true, true, {"work", "cell"}},
};

// E-mail addresses.
struct CEmailSlot {
    Field m_pField;
    bool m_bWork;
    const char* m_pszType;
};
const CEmailSlot kEmailSlots[] = {
    {&AddressRecord::email, false, "home"},
    {&AddressRecord::comp_Email, true, "work"},
};

// ADR components.
enum { kPostOfficeBox, kExtended, kStreet, kLocality, kRegion, kPostalCode, kCountry, kAddressParts };

// Addresses. The home address has no columns for its region and country (an earlier version
// kept them in `address`, which a card still gives them from); the work address has a
// country column and none for the region. What has no column is the address's part in More
// details.
struct CAddressSlot {
    bool m_bWork;
    const char* m_pszType;
    Field m_pStreet;
    Field m_pCity;
    Field m_pPostalCode;
    Field m_pCountry;        // null when the slot has none
    Field m_pEarlierRegion;  // "region\ncountry" of an earlier version; null when none
};
const CAddressSlot kAddressSlots[] = {
    {false, "home", &AddressRecord::street, &AddressRecord::city, &AddressRecord::postalCode, nullptr,
     &AddressRecord::address},
    {true, "work", &AddressRecord::comp_street, &AddressRecord::comp_city, &AddressRecord::comp_postalcode,
     &AddressRecord::comp_country, nullptr},
};

// Properties of one value whose first one has a column (ORG: its first component).
struct CTextSlot {
    const char* m_pszProperty;
    Field m_pField;
    Kind m_eKind;
};
const CTextSlot kTextSlots[] = {
    {"ORG", &AddressRecord::company, Kind::Compound},
    {"TITLE", &AddressRecord::comp_job_title, Kind::Text},
    {"URL", &AddressRecord::comp_Web, Kind::Uri},
    {"NOTE", &AddressRecord::Notes, Kind::Text},
};

// N components.
enum { kFamily, kGiven, kAdditional, kPrefix, kSuffix, kNameParts };

// Values that are lists of texts, split at unescaped commas.
bool IsListProperty(const std::string& name) { return name == "NICKNAME" || name == "CATEGORIES"; }
// Values that are structured texts, split at unescaped semicolons.
bool IsCompoundProperty(const std::string& name) {
    return name == "N" || name == "ADR" || name == "ORG" || name == "GENDER" || name == "CLIENTPIDMAP";
}
// Values that are one text of the RFCs (escapes read and written as text).
bool IsTextProperty(const std::string& name) {
    static const char* const kText[] = {"FN",   "NOTE", "TITLE", "ROLE", "EMAIL", "TEL", "LABEL", "KIND",
                                        "LANG", "BDAY", "ANNIVERSARY", "UID", "TZ", "MAILER", "CLASS",
                                        "SORT-STRING", "X-ABLABEL", "X-ANNIVERSARY", "X-ABDATE"};
    for (const char* text : kText) {
        if (name == text) return true;
    }
    return false;
}
// Values that are URIs (the colon some writers escape is read, nothing is escaped back).
bool IsUriProperty(const std::string& name) {
    return name == "URL" || name == "IMPP" || name == "SOURCE" || name == "MEMBER" || name == "RELATED" ||
           name == "FBURL" || name == "CALURI" || name == "CALADRURI" || name == "GEO";
}

// ---- Helpers ----

// Line breaks as the record keeps them: LF only.
std::string PlainLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

std::string Join(const std::vector<std::string>& items, char separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

// The first line, and the lines after it joined again.
void FirstAndRest(const std::string& text, std::string& first, std::string& rest) {
    const std::size_t end = text.find('\n');
    first = text.substr(0, end);
    rest = end == std::string::npos ? std::string() : text.substr(end + 1);
}

// The last line, and the lines before it joined again.
void RestAndLast(const std::string& text, std::string& rest, std::string& last) {
    const std::size_t end = text.rfind('\n');
    last = end == std::string::npos ? text : text.substr(end + 1);
    rest = end == std::string::npos ? std::string() : text.substr(0, end);
}

bool ReadDigits(const std::string& text, std::size_t& at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    at += count;
    return true;
}

std::string Quoted(const std::string& text) { return "\"" + CRecordMapping::CutToCapacity(text, 41) + "\""; }

bool IsCell(const CVCardProperty& p) { return p.HasType("cell") || p.HasType("mobile") || p.HasType("iphone"); }
// A number no phone column holds: a fax, a pager, a text or video line.
bool IsOtherLine(const CVCardProperty& p) {
    return p.HasType("fax") || p.HasType("pager") || p.HasType("textphone") || p.HasType("video") ||
           p.HasType("text") || p.HasType("modem") || p.HasType("car") || p.HasType("isdn") || p.HasType("bbs") ||
           p.HasType("msg");
}

// The text fits its column as it is.
bool Fits(const std::string& text, Field field) {
    static const AddressRecord probe;
    for (const std::string& column : AddressRecord::ColumnNames()) {
        if (probe.TextField(column) == &(probe.*field))
            return CRecordMapping::CutToCapacity(text, AddressRecord::Capacity(column)).size() == text.size();
    }
    return true;
}

std::string NoYearText(int month, int day) {
    char text[16];
    std::snprintf(text, sizeof text, "--%02d%02d", month, day);
    return text;
}

}  // namespace

// ---- Names, keys and dates ----

std::string CVCardMapping::GuidFromUid(const std::string& uid) {
    std::string text = CVCardText::Trim(uid);
    if (text.size() >= 9) {
        std::string prefix = text.substr(0, 9);
        for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (prefix == "urn:uuid:") text = text.substr(9);
    }
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return std::string();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (hyphen ? c != '-' : !std::isxdigit(c)) return std::string();
        text[i] = static_cast<char>(std::tolower(c));
    }
    return text;
}

bool CVCardMapping::BirthdayFromText(const std::string& text, std::string& birthday, std::string& reason) {
    const std::string value = CVCardText::Trim(text);
    if (value.rfind("--", 0) == 0) {
        reason = "it has no year";
        return false;
    }
    CCalendarDate date;
    std::size_t at = 0;
    if (!ReadDigits(value, at, 4, date.m_nYear)) {
        reason = "it is no date";
        return false;
    }
    const bool extended = at < value.size() && value[at] == '-';
    if (extended) ++at;
    if (!ReadDigits(value, at, 2, date.m_nMonth) || (extended && (at >= value.size() || value[at++] != '-')) ||
        !ReadDigits(value, at, 2, date.m_nDay)) {
        reason = at >= value.size() ? "it has no day" : "it is no date";
        return false;
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (at < value.size()) {
        if (value[at] != 'T' && value[at] != 't' && value[at] != ' ') {
            reason = "it is no date";
            return false;
        }
        ++at;
        const bool colons = value.find(':', at) != std::string::npos;
        if (!ReadDigits(value, at, 2, hour)) {
            reason = "its time does not read";
            return false;
        }
        if (colons && at < value.size() && value[at] == ':') ++at;
        if (at < value.size() && std::isdigit(static_cast<unsigned char>(value[at]))) {
            if (!ReadDigits(value, at, 2, minute)) {
                reason = "its time does not read";
                return false;
            }
            if (colons && at < value.size() && value[at] == ':') ++at;
            if (at < value.size() && std::isdigit(static_cast<unsigned char>(value[at])) &&
                !ReadDigits(value, at, 2, second)) {
                reason = "its time does not read";
                return false;
            }
        }
        // Fractions of a second and the zone ("Z", "+01:00") are not kept.
        if (hour > 23 || minute > 59 || second > 59) {
            reason = "its time does not exist";
            return false;
        }
    }
    if (!date.IsValid()) {
        reason = "there is no such date";
        return false;
    }
    char out[32];
    std::snprintf(out, sizeof out, "%s %02d:%02d:%02d", date.ToIso().c_str(), hour, minute, second);
    birthday = out;
    return true;
}

bool CVCardMapping::NoYearFromText(const std::string& text, const std::string& omitYear, int& month, int& day) {
    const std::string value = CVCardText::Trim(text);
    std::size_t at = 0;
    if (value.rfind("--", 0) == 0) {
        at = 2;
    } else {
        // Apple writes the year it was told to leave out.
        const std::string year = CVCardText::Trim(omitYear);
        if (year.size() != 4 || value.compare(0, 4, year) != 0) return false;
        at = 4;
        if (at < value.size() && value[at] == '-') ++at;
    }
    if (!ReadDigits(value, at, 2, month)) return false;
    if (at < value.size() && value[at] == '-') ++at;
    if (!ReadDigits(value, at, 2, day)) return false;
    // A time of day after the date is not kept.
    if (at < value.size() && value[at] != 'T' && value[at] != 't') return false;
    return CCalendarDate::IsValid(2000, month, day);
}

bool CVCardMapping::BirthdayParts(const std::string& birthday, int& year, int& month, int& day, int& hour,
                                  int& minute, int& second) {
    const std::string value = CVCardText::Trim(birthday);
    std::size_t at = 0;
    hour = minute = second = 0;
    if (!ReadDigits(value, at, 4, year) || at >= value.size() || value[at++] != '-' ||
        !ReadDigits(value, at, 2, month) || at >= value.size() || value[at++] != '-' ||
        !ReadDigits(value, at, 2, day))
        return false;
    if (at < value.size()) {
        ++at;
        if (!ReadDigits(value, at, 2, hour) || at >= value.size() || value[at++] != ':' ||
            !ReadDigits(value, at, 2, minute) || at >= value.size() || value[at++] != ':' ||
            !ReadDigits(value, at, 2, second))
            return false;
    }
    return CCalendarDate::IsValid(year, month, day) && hour <= 23 && minute <= 59 && second <= 59;
}

std::string CVCardMapping::CardName(const CVCard& card) {
    std::string name;
    std::string error;
    if (const CVCardProperty* fn = card.Find("FN")) {
        if (!CVCardValue::DecodeText(*fn, card.m_strVersion, name, error)) name = fn->m_strValue;
    }
    name = CVCardText::Trim(name);
    if (name.empty()) {
        if (const CVCardProperty* n = card.Find("N")) {
            std::vector<std::string> parts;
            if (CVCardValue::DecodeComponents(*n, card.m_strVersion, parts, error)) {
                const std::string family = parts.size() > 0 ? CVCardText::Trim(parts[0]) : std::string();
                const std::string given = parts.size() > 1 ? CVCardText::Trim(parts[1]) : std::string();
                name = CVCardText::Trim(given + " " + family);
            }
        }
    }
    if (name.empty()) {
        if (const CVCardProperty* email = card.Find("EMAIL")) {
            if (!CVCardValue::DecodeText(*email, card.m_strVersion, name, error)) name.clear();
            name = CVCardText::Trim(name);
        }
    }
    for (char& c : name) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    if (!CCharsetConverter::IsValidUtf8(name)) name.clear();
    return CRecordMapping::CutToCapacity(name, 61);
}

std::string CVCardMapping::FormattedName(const AddressRecord& record) {
    std::vector<std::string> parts(kNameParts);
    for (const CRecordDetail& d : record.moreDetails) {
        if (d.m_strName == "N" && d.IsColumnsPart()) {
            const std::vector<std::string> components = d.Components();
            for (std::size_t i = kAdditional; i < components.size() && i < kNameParts; ++i)
                parts[i] = CVCardValue::Unescape(components[i], "4.0");
            break;
        }
    }
    std::string fn;
    for (const std::string& piece : {parts[kPrefix], record.firstName, parts[kAdditional], record.lastName,
                                     parts[kSuffix]}) {
        const std::string trimmed = CVCardText::Trim(piece);
        if (trimmed.empty()) continue;
        if (!fn.empty()) fn += ' ';
        fn += trimmed;
    }
    if (fn.empty()) fn = !record.company.empty() ? record.company : !record.email.empty() ? record.email : record.comp_Email;
    return fn;
}

// ---- Card to record ----

namespace {

// A property of the card and what becomes of it.
struct CTaken {
    const CVCardProperty* m_pProperty = nullptr;
    std::size_t m_nOrder = 0;  // its place in the card
    std::string m_strLabel;    // from its item group's X-ABLabel
};

// Collects the card's properties by what they fill, decodes them, and gathers the further
// values with their place in the card and the report.
class CCardReading {
public:
    CCardReading(const CVCard& card, CVCardMapping::CReport& report) : m_card(card), m_report(report) {}

    // The property's text (transfer encoding, character set and escapes undone). A damaged
    // quoted-printable escape is kept as it stands and noted. False (noted) when the text
    // cannot be decoded at all.
    bool Text(const CVCardProperty& p, std::string& text) {
        std::string kept;
        std::string error;
        if (!CVCardValue::DecodeText(p, m_card.m_strVersion, text, error, &kept)) return Unreadable(p, error);
        NoteKept(p, kept);
        text = PlainLineBreaks(text);
        return true;
    }
    bool Components(const CVCardProperty& p, std::vector<std::string>& parts) {
        std::string kept;
        std::string error;
        if (!CVCardValue::DecodeComponents(p, m_card.m_strVersion, parts, error, &kept)) return Unreadable(p, error);
        NoteKept(p, kept);
        for (std::string& part : parts) part = PlainLineBreaks(part);
        return true;
    }

    // The property as a further value, as its writer wrote it: parameters without the
    // transfer encoding and character set (undone in the value), the value in the escapes of
    // vCard 4.0.
    CRecordDetail AsWritten(const CTaken& taken) {
        const CVCardProperty& p = *taken.m_pProperty;
        std::vector<std::pair<std::string, std::string>> params;
        bool binary = false;
        for (const auto& param : p.m_vParams) {
            if (param.first == "CHARSET") continue;
            if (param.first == "ENCODING") {
                const std::string encoding = CVCardText::Upper(param.second);
                if (encoding == "B" || encoding == "BASE64") {
                    binary = true;
                    params.push_back(param);
                }
                continue;
            }
            params.push_back(param);
        }
        CRecordDetail detail(p.m_strName, CRecordDetail::ParamsText(params), std::string(), taken.m_strLabel);
        if (binary) {
            for (char c : p.m_strValue) {
                if (!std::isspace(static_cast<unsigned char>(c))) detail.m_strValue += c;
            }
            return detail;
        }
        const std::string& version = m_card.m_strVersion;
        std::string raw;
        std::string kept;
        std::string error;
        if (!CVCardValue::DecodeRaw(p, version, raw, error, &kept)) {
            Note(p.m_strName + " (line " + std::to_string(p.m_nLine) + ") " + error +
                 "; kept in More details as it stands");
            raw = Readable(p.m_strValue);
        }
        NoteKept(p, kept);
        if (IsListProperty(p.m_strName)) {
            std::vector<std::string> pieces = CVCardValue::Split(raw, ',', version);
            for (std::string& piece : pieces) piece = CVCardWriter::EscapeText(CVCardText::Trim(PlainLineBreaks(piece)));
            detail.m_strValue = Join(pieces, ',');
        } else if (IsCompoundProperty(p.m_strName)) {
            std::vector<std::string> parts = CVCardValue::Split(raw, ';', version);
            for (std::string& part : parts) part = CVCardWriter::EscapeText(PlainLineBreaks(part));
            detail.m_strValue = Join(parts, ';');
        } else if (IsTextProperty(p.m_strName)) {
            detail.m_strValue = CVCardWriter::EscapeText(PlainLineBreaks(CVCardValue::Unescape(raw, version)));
        } else if (IsUriProperty(p.m_strName) && !p.HasParam("VALUE")) {
            detail.m_strValue = EscapeBreaks(CVCardText::Trim(CVCardValue::Unescape(raw, version)));
        } else {
            // Another program's property, or one whose value kind is not known: the value
            // as it stands, its line breaks written as the escape every version reads.
            detail.m_strValue = EscapeBreaks(raw);
        }
        return detail;
    }

    void Detail(const CTaken& taken) { Keep(taken.m_nOrder, AsWritten(taken)); }
    void Keep(std::size_t order, CRecordDetail detail) {
        ++m_report.m_mapDetails[detail.m_strName];
        m_vDetails.emplace_back(order, std::move(detail));
    }
    // The parts of a column's property its columns lack, first among the further values.
    void KeepColumnsPart(CRecordDetail detail) { m_vDetails.emplace_back(0, std::move(detail)); }

    void Note(const std::string& text) { m_report.m_vNotes.push_back(text); }
    // Why a name could not be read, for the refusal of a card without a name.
    const std::string& FirstNameFailure() const { return m_strNameFailure; }

    // The further values in the card's order.
    CRecordDetails TakeDetails() {
        std::stable_sort(m_vDetails.begin(), m_vDetails.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        CRecordDetails out;
        out.reserve(m_vDetails.size());
        for (auto& entry : m_vDetails) out.push_back(std::move(entry.second));
        return out;
    }

private:
    bool Unreadable(const CVCardProperty& p, const std::string& error) {
        const std::string where = p.m_strName + " (line " + std::to_string(p.m_nLine) + "): " + error;
        if ((p.m_strName == "N" || p.m_strName == "FN") && m_strNameFailure.empty()) m_strNameFailure = where;
        return false;
    }
    void NoteKept(const CVCardProperty& p, const std::string& kept) {
        if (!kept.empty())
            Note(p.m_strName + " (line " + std::to_string(p.m_nLine) + "): " + kept +
                 "; the text was kept as it stands");
    }
    // Bytes that are no UTF-8 (a character set that did not convert) read as Windows-1252,
    // which gives every byte a character.
    static std::string Readable(const std::string& bytes) {
        if (CCharsetConverter::IsValidUtf8(bytes)) return bytes;
        std::string text;
        std::string error;
        if (CCharsetConverter::ToUtf8(bytes, "WINDOWS-1252", text, error)) return text;
        std::string ascii;
        for (char c : bytes) ascii += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
        return ascii;
    }
    static std::string EscapeBreaks(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' || text[i] == '\n') {
                out += "\\n";
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    const CVCard& m_card;
    CVCardMapping::CReport& m_report;
    std::string m_strNameFailure;
    std::vector<std::pair<std::size_t, CRecordDetail>> m_vDetails;
};

}  // namespace

bool CVCardMapping::CardToRecord(const CVCard& card, AddressRecord& record, CReport& report, std::string& refusal) {
    return CardToRecord(card, record, report, refusal, COptions());
}

bool CVCardMapping::CardToRecord(const CVCard& card, AddressRecord& record, CReport& report, std::string& refusal,
                                 const COptions& options) {
    CCardReading reading(card, report);
    const std::string& version = card.m_strVersion;
    if (card.m_bVersionMissing) reading.Note("the card has no VERSION and was read as vCard 3.0");
    if (card.m_nUnreadableLines > 0)
        reading.Note(std::to_string(card.m_nUnreadableLines) + " line(s) without ':' passed over");

    // Item groups: an X-ABLabel names the first other property of its group.
    const std::vector<CVCardProperty>& properties = card.m_vProperties;
    std::vector<std::string> labels(properties.size());
    std::vector<bool> consumed(properties.size(), false);
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const CVCardProperty& p = properties[i];
        if (p.m_strName != "X-ABLABEL" || p.m_strGroup.empty()) continue;
        for (std::size_t j = 0; j < properties.size(); ++j) {
            const CVCardProperty& other = properties[j];
            if (j == i || other.m_strName == "X-ABLABEL" || !labels[j].empty() ||
                CVCardText::Lower(other.m_strGroup) != CVCardText::Lower(p.m_strGroup))
                continue;
            std::string label;
            if (reading.Text(p, label)) {
                labels[j] = CVCardText::Trim(label);
                consumed[i] = !labels[j].empty();
            }
            break;
        }
    }

    std::vector<CTaken> names, formatted, tels, emails, addresses, photos, birthdays, uids;
    std::vector<std::vector<CTaken>> texts(sizeof kTextSlots / sizeof *kTextSlots);
    for (std::size_t i = 0; i < properties.size(); ++i) {
        if (consumed[i]) continue;
        const CVCardProperty& p = properties[i];
        const CTaken taken{&p, i + 1, labels[i]};
        const std::string& name = p.m_strName;
        // A writer's own stamp; a card this program writes has none of its own.
        if (name == "PRODID" || name == "REV") continue;
        if (!taken.m_strLabel.empty()) {
            reading.Detail(taken);
            continue;
        }
        if (name == "N") names.push_back(taken);
        else if (name == "FN") formatted.push_back(taken);
        else if (name == "TEL") tels.push_back(taken);
        else if (name == "EMAIL") emails.push_back(taken);
        else if (name == "ADR") addresses.push_back(taken);
        else if (name == "PHOTO") photos.push_back(taken);
        else if (name == "BDAY") birthdays.push_back(taken);
        else if (name == "UID") uids.push_back(taken);
        else {
            bool slot = false;
            for (std::size_t t = 0; t < texts.size(); ++t) {
                if (name == kTextSlots[t].m_pszProperty) {
                    texts[t].push_back(taken);
                    slot = true;
                }
            }
            if (!slot) reading.Detail(taken);
        }
    }
    // Properties only the first of which has a place in the columns.
    auto keepFirst = [&](std::vector<CTaken>& list) {
        for (std::size_t i = 1; i < list.size(); ++i) reading.Detail(list[i]);
        if (list.size() > 1) list.resize(1);
    };
    keepFirst(names);
    keepFirst(formatted);
    keepFirst(birthdays);
    keepFirst(uids);
    auto byPreference = [](std::vector<CTaken> list) {
        std::stable_sort(list.begin(), list.end(), [](const CTaken& a, const CTaken& b) {
            return a.m_pProperty->PreferenceRank() < b.m_pProperty->PreferenceRank();
        });
        return list;
    };

    // Names.
    std::string given, family, fn;
    if (!names.empty()) {
        std::vector<std::string> parts;
        if (reading.Components(*names[0].m_pProperty, parts)) {
            parts.resize(std::max<std::size_t>(parts.size(), kNameParts));
            family = CVCardText::Trim(parts[kFamily]);
            given = CVCardText::Trim(parts[kGiven]);
            std::vector<std::string> further(kNameParts);
            bool any = false;
            for (std::size_t k = kAdditional; k < kNameParts; ++k) {
                further[k] = CVCardWriter::EscapeText(CVCardText::Trim(parts[k]));
                any = any || !further[k].empty();
            }
            if (any) reading.KeepColumnsPart(CRecordDetail::ColumnsPart("N", "", further));
        } else {
            reading.Detail(names[0]);
        }
    }
    if (!formatted.empty() && !reading.Text(*formatted[0].m_pProperty, fn)) {
        reading.Detail(formatted[0]);
        formatted.clear();
    }
    fn = CVCardText::Trim(fn);
    record.lastName = family;
    record.firstName = given;

    // Single-value properties of the table: the first (by preference) into its column, the
    // others into More details; every unlabelled NOTE into Notes.
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const CTextSlot& slot = kTextSlots[t];
        const bool joinAll = slot.m_pField == &AddressRecord::Notes;
        std::vector<std::string> values;
        bool placed = false;
        for (const CTaken& taken : byPreference(texts[t])) {
            const CVCardProperty& p = *taken.m_pProperty;
            // A home page is no company web address.
            if ((placed && !joinAll) || (slot.m_pField == &AddressRecord::comp_Web && p.HasType("home"))) {
                reading.Detail(taken);
                continue;
            }
            std::string value;
            if (slot.m_eKind == Kind::Compound) {
                std::vector<std::string> parts;
                if (!reading.Components(p, parts)) {
                    reading.Detail(taken);
                    continue;
                }
                value = parts.empty() ? std::string() : CVCardText::Trim(parts[0]);
                std::vector<std::string> units(parts.size());
                bool any = false;
                for (std::size_t k = 1; k < parts.size(); ++k) {
                    units[k] = CVCardWriter::EscapeText(CVCardText::Trim(parts[k]));
                    any = any || !units[k].empty();
                }
                if (any) reading.KeepColumnsPart(CRecordDetail::ColumnsPart(p.m_strName, "", units));
            } else {
                if (!reading.Text(p, value)) {
                    reading.Detail(taken);
                    continue;
                }
                if (!joinAll) value = CVCardText::Trim(value);
            }
            values.push_back(value);
            placed = true;
        }
        record.*(slot.m_pField) = JoinLines(values);
    }

    // Telephone numbers: cell, work and work cell into their columns (the preferred first);
    // every other number (home, untyped, fax ...) into More details.
    for (const CTaken& taken : byPreference(tels)) {
        const CVCardProperty& p = *taken.m_pProperty;
        std::string number;
        if (!reading.Text(p, number)) {
            reading.Detail(taken);
            continue;
        }
        number = CVCardText::Trim(CVCardValue::TelephoneNumber(number));
        if (number.empty()) continue;
        const bool work = p.HasType("work");
        const bool cell = IsCell(p);
        Field field = nullptr;
        if (!IsOtherLine(p) && (work || cell)) {
            for (const CTelSlot& slot : kTelSlots) {
                if (slot.m_bWork == work && slot.m_bCell == cell) field = slot.m_pField;
            }
        }
        if (field != nullptr && (record.*field).empty() && Fits(number, field))
            record.*field = number;
        else
            reading.Detail(taken);
    }

    // E-mail: the work address into comp_Email; the home one, else the preferred untyped
    // one, into email; the others into More details.
    std::vector<CTaken> homeMail, otherMail, workMail;
    for (const CTaken& taken : byPreference(emails)) {
        const CVCardProperty& p = *taken.m_pProperty;
        (p.HasType("work") ? workMail : p.HasType("home") ? homeMail : otherMail).push_back(taken);
    }
    std::vector<CTaken> personal = homeMail;
    personal.insert(personal.end(), otherMail.begin(), otherMail.end());
    for (const CEmailSlot& slot : kEmailSlots) {
        for (const CTaken& taken : slot.m_bWork ? workMail : personal) {
            std::string address;
            if (!reading.Text(*taken.m_pProperty, address)) {
                reading.Detail(taken);
                continue;
            }
            address = CVCardText::Trim(address);
            if (address.empty()) continue;
            if ((record.*(slot.m_pField)).empty() && Fits(address, slot.m_pField))
                record.*(slot.m_pField) = address;
            else
                reading.Detail(taken);
        }
    }

    // Addresses: home and work by type, an untyped one as the home address when that is
    // free; the parts without a column (the home region and country, the work region) as the
    // address's part in More details.
    bool used[2] = {false, false};
    auto fillAddress = [&](const CAddressSlot& slot, std::vector<std::string> parts) {
        record.*(slot.m_pStreet) = JoinLines({parts[kStreet], parts[kExtended], parts[kPostOfficeBox]});
        record.*(slot.m_pCity) = parts[kLocality];
        record.*(slot.m_pPostalCode) = parts[kPostalCode];
        std::vector<std::string> rest(kAddressParts);
        rest[kRegion] = CVCardWriter::EscapeText(parts[kRegion]);
        if (slot.m_pCountry != nullptr)
            record.*(slot.m_pCountry) = parts[kCountry];
        else
            rest[kCountry] = CVCardWriter::EscapeText(parts[kCountry]);
        if (!rest[kRegion].empty() || !rest[kCountry].empty())
            reading.KeepColumnsPart(CRecordDetail::ColumnsPart("ADR", slot.m_pszType, rest));
    };
    std::vector<std::pair<CTaken, std::vector<std::string>>> untyped;
    for (const CTaken& taken : byPreference(addresses)) {
        const CVCardProperty& p = *taken.m_pProperty;
        std::vector<std::string> parts;
        if (!reading.Components(p, parts)) {
            reading.Detail(taken);
            continue;
        }
        parts.resize(kAddressParts);
        for (std::string& part : parts) part = CVCardText::Trim(part);
        const CAddressSlot* slot = nullptr;
        for (const CAddressSlot& s : kAddressSlots) {
            if (slot == nullptr && p.HasType(s.m_pszType)) slot = &s;
        }
        if (slot == nullptr) {
            untyped.emplace_back(taken, parts);
            continue;
        }
        const int index = slot->m_bWork ? 1 : 0;
        if (used[index]) {
            reading.Detail(taken);
            continue;
        }
        used[index] = true;
        fillAddress(*slot, parts);
    }
    for (const auto& entry : untyped) {
        if (used[0]) {
            reading.Detail(entry.first);
            continue;
        }
        used[0] = true;
        fillAddress(kAddressSlots[0], entry.second);
    }

    // Birthday: a whole date into the column; a date without a year, and anything else, into
    // More details.
    if (!birthdays.empty()) {
        const CTaken& taken = birthdays[0];
        const CVCardProperty& p = *taken.m_pProperty;
        std::string text;
        std::string reason;
        int month = 0;
        int day = 0;
        if (!reading.Text(p, text)) {
            reading.Detail(taken);
        } else if (NoYearFromText(text, p.Param("X-APPLE-OMIT-YEAR"), month, day)) {
            std::vector<std::pair<std::string, std::string>> params;
            for (const auto& param : p.m_vParams) {
                if (param.first != "X-APPLE-OMIT-YEAR" && param.first != "CHARSET" && param.first != "ENCODING" &&
                    param.first != "VALUE")
                    params.push_back(param);
            }
            reading.Keep(taken.m_nOrder, CRecordDetail("BDAY", CRecordDetail::ParamsText(params), NoYearText(month, day)));
        } else if (!BirthdayFromText(text, record.birthday, reason)) {
            record.birthday.clear();
            reading.Note("BDAY " + Quoted(CVCardText::Trim(text)) + " is kept in More details: " + reason);
            reading.Detail(taken);
        }
    }

    // Photo: the first inline picture that converts; links, further pictures and data that
    // is no picture go to More details as they are.
    for (const CTaken& taken : byPreference(photos)) {
        const CVCardProperty& p = *taken.m_pProperty;
        if (!record.user_image.empty()) {
            reading.Detail(taken);
            continue;
        }
        std::string bytes;
        std::string error;
        const CVCardValue::Binary kind = CVCardValue::DecodeBinary(p, version, bytes, error);
        if (kind == CVCardValue::Binary::Link) {
            reading.Detail(taken);
            continue;
        }
        if (!options.m_bPhoto && kind == CVCardValue::Binary::Inline) continue;
        std::string jpeg;
        if (kind == CVCardValue::Binary::Bad || !CPictureToJpeg::ToPhoto(bytes, jpeg, error)) {
            reading.Note("PHOTO (line " + std::to_string(p.m_nLine) + ") not stored: " + error +
                         "; it is kept in More details");
            reading.Detail(taken);
            continue;
        }
        record.user_image = std::move(jpeg);
    }

    // Key: a UID that is a GUID; any other UID stays with the card's further values.
    if (!uids.empty()) {
        std::string uid;
        if (reading.Text(*uids[0].m_pProperty, uid)) record.CLSID = GuidFromUid(uid);
        if (record.CLSID.empty()) reading.Detail(uids[0]);
    }

    // firstName is required: the formatted name, else the family name, the company or an
    // e-mail address.
    if (record.firstName.empty()) {
        record.firstName = !fn.empty()              ? fn
                           : !family.empty()        ? family
                           : !record.company.empty() ? record.company
                           : !record.email.empty()   ? record.email
                                                     : record.comp_Email;
        if (record.firstName == record.lastName) record.lastName.clear();
    }
    if (record.firstName.empty()) {
        refusal = !reading.FirstNameFailure().empty() ? reading.FirstNameFailure()
                                                      : std::string("no name (N, FN) and no e-mail");
        return false;
    }

    // Values longer than their columns are cut at a character boundary.
    for (const std::string& column : AddressRecord::ColumnNames()) {
        std::string* field = record.TextField(column);
        if (field == nullptr || field->empty()) continue;
        const std::size_t capacity = AddressRecord::Capacity(column);
        std::string cut = CRecordMapping::CutToCapacity(*field, capacity);
        if (cut.size() != field->size()) {
            reading.Note(column + " cut to " + std::to_string(capacity - 1) + " characters");
            *field = std::move(cut);
        }
    }
    record.moreDetails = reading.TakeDetails();

    // The formatted name is kept when the record's own would differ.
    if (!formatted.empty() && fn != FormattedName(record)) {
        CRecordDetail kept = reading.AsWritten(formatted[0]);
        record.moreDetails.insert(record.moreDetails.begin(), std::move(kept));
        ++report.m_mapDetails["FN"];
    }
    return true;
}

// ---- Record to properties ----

std::vector<CVCardMapping::COutProperty> CVCardMapping::RecordToProperties(const AddressRecord& record) {
    std::vector<COutProperty> out;
    auto add = [&](const char* name, std::vector<std::string> types, std::vector<std::string> values, Kind kind) {
        COutProperty p;
        p.m_strName = name;
        p.m_vTypes = std::move(types);
        p.m_vValues = std::move(values);
        p.m_eKind = kind;
        out.push_back(std::move(p));
    };
    auto addRaw = [&](const CRecordDetail& detail) {
        COutProperty p;
        p.m_strName = detail.m_strName;
        p.m_strParams = detail.m_strParams;
        p.m_vValues = {detail.m_strValue};
        p.m_strLabel = detail.m_strLabel;
        p.m_eKind = Kind::Raw;
        out.push_back(std::move(p));
    };

    // The further values that complete a column's property, and the ones that replace what
    // the columns would give.
    const CRecordDetail* nameParts = nullptr;
    const CRecordDetail* orgParts = nullptr;
    const CRecordDetail* addressParts[2] = {nullptr, nullptr};
    const CRecordDetail* storedFn = nullptr;
    const CRecordDetail* storedUid = nullptr;
    const CRecordDetail* noYearBirthday = nullptr;
    std::set<const CRecordDetail*> written;
    for (const CRecordDetail& d : record.moreDetails) {
        if (d.IsColumnsPart()) {
            if (d.m_strName == "N" && nameParts == nullptr) nameParts = &d;
            else if (d.m_strName == "ORG" && orgParts == nullptr) orgParts = &d;
            else if (d.m_strName == "ADR" && d.HasType("work") && addressParts[1] == nullptr) addressParts[1] = &d;
            else if (d.m_strName == "ADR" && addressParts[0] == nullptr) addressParts[0] = &d;
            written.insert(&d);  // a part never goes out on its own
        } else if (d.m_strLabel.empty() && d.m_strName == "FN" && storedFn == nullptr) {
            storedFn = &d;
        } else if (d.m_strLabel.empty() && d.m_strName == "UID" && storedUid == nullptr) {
            storedUid = &d;
        } else if (d.m_strLabel.empty() && d.m_strName == "BDAY" && noYearBirthday == nullptr &&
                   d.m_strValue.rfind("--", 0) == 0 && d.m_strValue.size() == 6) {
            noYearBirthday = &d;
        }
    }
    auto partsOf = [](const CRecordDetail* detail, std::size_t count) {
        std::vector<std::string> parts(count);
        if (detail == nullptr) return parts;
        const std::vector<std::string> components = detail->Components();
        for (std::size_t i = 0; i < components.size() && i < count; ++i)
            parts[i] = CVCardValue::Unescape(components[i], "4.0");
        return parts;
    };

    // A card of an organisation (or of an address only) names nobody in N.
    const bool nobody = record.lastName.empty() && nameParts == nullptr &&
                        (record.firstName == record.company || record.firstName == record.email ||
                         record.firstName == record.comp_Email);
    std::vector<std::string> name = partsOf(nameParts, kNameParts);
    if (!nobody) {
        name[kFamily] = record.lastName;
        name[kGiven] = record.firstName;
    }
    if (storedFn != nullptr) {
        addRaw(*storedFn);
        written.insert(storedFn);
    } else {
        add("FN", {}, {FormattedName(record)}, Kind::Text);
    }
    add("N", {}, name, Kind::Compound);
    if (storedUid != nullptr) {
        addRaw(*storedUid);
        written.insert(storedUid);
    } else if (!record.CLSID.empty()) {
        add("UID", {}, {record.CLSID}, Kind::Uri);
    }

    for (const CAddressSlot& slot : kAddressSlots) {
        const std::string& street = record.*(slot.m_pStreet);
        const std::string& city = record.*(slot.m_pCity);
        const std::string& postal = record.*(slot.m_pPostalCode);
        std::vector<std::string> parts = partsOf(addressParts[slot.m_bWork ? 1 : 0], kAddressParts);
        std::string region = parts[kRegion];
        std::string country = slot.m_pCountry != nullptr ? record.*(slot.m_pCountry) : parts[kCountry];
        if (slot.m_pEarlierRegion != nullptr && region.empty() && country.empty())
            RestAndLast(record.*(slot.m_pEarlierRegion), region, country);
        if (street.empty() && city.empty() && postal.empty() && region.empty() && country.empty()) continue;
        std::vector<std::string> components(kAddressParts);
        FirstAndRest(street, components[kStreet], components[kExtended]);
        components[kLocality] = city;
        components[kRegion] = region;
        components[kPostalCode] = postal;
        components[kCountry] = country;
        add("ADR", {slot.m_pszType}, components, Kind::Compound);
    }
    for (const CTelSlot& slot : kTelSlots) {
        if (!(record.*(slot.m_pField)).empty()) add("TEL", slot.m_vTypes, {record.*(slot.m_pField)}, Kind::Text);
    }
    for (const CEmailSlot& slot : kEmailSlots) {
        if (!(record.*(slot.m_pField)).empty()) add("EMAIL", {slot.m_pszType}, {record.*(slot.m_pField)}, Kind::Text);
    }
    for (const CTextSlot& slot : kTextSlots) {
        const std::string& value = record.*(slot.m_pField);
        if (slot.m_pField == &AddressRecord::company) {
            std::vector<std::string> units = partsOf(orgParts, orgParts == nullptr ? 1 : orgParts->Components().size());
            if (value.empty() && orgParts == nullptr) continue;
            units[0] = value;
            add(slot.m_pszProperty, {}, units, Kind::Compound);
            continue;
        }
        if (!value.empty()) add(slot.m_pszProperty, {}, {value}, slot.m_eKind);
    }
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    if (BirthdayParts(record.birthday, y, m, d, hh, mm, ss)) {
        add("BDAY", {}, {record.birthday}, Kind::Date);
        // A card has one birthday; the whole date in the column wins.
        if (noYearBirthday != nullptr) written.insert(noYearBirthday);
    } else if (noYearBirthday != nullptr) {
        COutProperty p;
        p.m_strName = "BDAY";
        p.m_strParams = noYearBirthday->m_strParams;
        p.m_vValues = {noYearBirthday->m_strValue};
        p.m_eKind = Kind::NoYearDate;
        out.push_back(std::move(p));
        written.insert(noYearBirthday);
    }
    if (!record.user_image.empty()) add("PHOTO", {}, {record.user_image}, Kind::Photo);
    for (const CRecordDetail& detail : record.moreDetails) {
        if (written.count(&detail) == 0) addRaw(detail);
    }
    return out;
}
