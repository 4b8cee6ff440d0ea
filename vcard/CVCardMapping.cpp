#include "CVCardMapping.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "../foundation/CCalendarDate.h"
#include "../imaging/CPictureToJpeg.h"
#include "../records/CRecordMapping.h"
#include "CCharsetConverter.h"
#include "CVCardText.h"
#include "CVCardValue.h"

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

// Addresses. The home address keeps region and country together in one column, the work
// address has a country column and none for the region.
struct CAddressSlot {
    bool m_bWork;
    const char* m_pszType;
    Field m_pStreet;
    Field m_pCity;
    Field m_pPostalCode;
    Field m_pRegionAndCountry;  // null when the slot has none
    Field m_pCountry;           // null when the slot has none
};
const CAddressSlot kAddressSlots[] = {
    {false, "home", &AddressRecord::street, &AddressRecord::city, &AddressRecord::postalCode,
     &AddressRecord::address, nullptr},
    {true, "work", &AddressRecord::comp_street, &AddressRecord::comp_city, &AddressRecord::comp_postalcode, nullptr,
     &AddressRecord::comp_country},
};
// ADR components.
enum { kPostOfficeBox, kExtended, kStreet, kLocality, kRegion, kPostalCode, kCountry, kAddressParts };

// Properties of one value (ORG: its first component).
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

std::vector<const CVCardProperty*> ByPreference(std::vector<const CVCardProperty*> properties) {
    std::stable_sort(properties.begin(), properties.end(), [](const CVCardProperty* a, const CVCardProperty* b) {
        return a->PreferenceRank() < b->PreferenceRank();
    });
    return properties;
}

bool IsCell(const CVCardProperty& p) { return p.HasType("cell") || p.HasType("mobile"); }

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

// ---- Card to record ----

namespace {

// Collects the card's properties by what they fill, decodes them and reports.
class CCardReading {
public:
    CCardReading(const CVCard& card, CVCardMapping::CReport& report) : m_card(card), m_report(report) {}

    bool Text(const CVCardProperty& p, std::string& text) {
        if (!CVCardValue::DecodeText(p, m_card.m_strVersion, text, m_strError)) return Fail(p);
        text = PlainLineBreaks(text);
        return true;
    }
    bool Components(const CVCardProperty& p, std::vector<std::string>& parts) {
        if (!CVCardValue::DecodeComponents(p, m_card.m_strVersion, parts, m_strError)) return Fail(p);
        for (std::string& part : parts) part = PlainLineBreaks(part);
        return true;
    }
    void Unmapped(const std::string& name) { ++m_report.m_mapUnmapped[name]; }
    void Note(const std::string& text) { m_report.m_vNotes.push_back(text); }
    const std::string& Refusal() const { return m_strRefusal; }

private:
    bool Fail(const CVCardProperty& p) {
        m_strRefusal = p.m_strName + " (line " + std::to_string(p.m_nLine) + "): " + m_strError;
        return false;
    }
    const CVCard& m_card;
    CVCardMapping::CReport& m_report;
    std::string m_strError;
    std::string m_strRefusal;
};

}  // namespace

bool CVCardMapping::CardToRecord(const CVCard& card, AddressRecord& record, CReport& report, std::string& refusal) {
    CCardReading reading(card, report);
    auto refuse = [&]() {
        refusal = reading.Refusal();
        return false;
    };
    if (card.m_bVersionMissing) reading.Note("the card has no VERSION and was read as vCard 3.0");
    if (card.m_nUnreadableLines > 0)
        reading.Note(std::to_string(card.m_nUnreadableLines) + " line(s) without ':' passed over");

    std::vector<const CVCardProperty*> names, formatted, tels, emails, addresses, photos, birthdays, uids;
    std::vector<std::vector<const CVCardProperty*>> texts(sizeof kTextSlots / sizeof *kTextSlots);
    for (const CVCardProperty& p : card.m_vProperties) {
        const std::string& name = p.m_strName;
        bool taken = true;
        if (name == "N") names.push_back(&p);
        else if (name == "FN") formatted.push_back(&p);
        else if (name == "TEL") tels.push_back(&p);
        else if (name == "EMAIL") emails.push_back(&p);
        else if (name == "ADR") addresses.push_back(&p);
        else if (name == "PHOTO") photos.push_back(&p);
        else if (name == "BDAY") birthdays.push_back(&p);
        else if (name == "UID") uids.push_back(&p);
        else {
            taken = false;
            for (std::size_t t = 0; t < texts.size(); ++t) {
                if (name == kTextSlots[t].m_pszProperty) {
                    texts[t].push_back(&p);
                    taken = true;
                }
            }
        }
        if (!taken) reading.Unmapped(name);
    }
    // Properties only the first of which has a column.
    auto keepFirst = [&](std::vector<const CVCardProperty*>& list) {
        for (std::size_t i = 1; i < list.size(); ++i) reading.Unmapped(list[i]->m_strName);
        if (list.size() > 1) list.resize(1);
    };
    keepFirst(names);
    keepFirst(formatted);
    keepFirst(birthdays);
    keepFirst(uids);

    // Names.
    std::string given, family, fn;
    if (!names.empty()) {
        std::vector<std::string> parts;
        if (!reading.Components(*names[0], parts)) return refuse();
        family = parts.size() > 0 ? CVCardText::Trim(parts[0]) : std::string();
        given = parts.size() > 1 ? CVCardText::Trim(parts[1]) : std::string();
    }
    if (!formatted.empty() && !reading.Text(*formatted[0], fn)) return refuse();
    fn = CVCardText::Trim(fn);
    record.lastName = family;
    record.firstName = given;

    // Single-value properties of the table.
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const CTextSlot& slot = kTextSlots[t];
        std::vector<const CVCardProperty*> list = ByPreference(texts[t]);
        const bool joinAll = slot.m_pField == &AddressRecord::Notes;
        std::vector<std::string> values;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0 && !joinAll) {
                reading.Unmapped(list[i]->m_strName);
                continue;
            }
            std::string value;
            if (slot.m_eKind == Kind::Compound) {
                std::vector<std::string> parts;
                if (!reading.Components(*list[i], parts)) return refuse();
                value = parts.empty() ? std::string() : CVCardText::Trim(parts[0]);
                for (std::size_t k = 1; k < parts.size(); ++k) {
                    if (!CVCardText::Trim(parts[k]).empty()) reading.Unmapped(list[i]->m_strName + " unit");
                }
            } else {
                if (!reading.Text(*list[i], value)) return refuse();
                if (!joinAll) value = CVCardText::Trim(value);
            }
            values.push_back(value);
        }
        std::string joined;
        for (const std::string& v : values) {
            if (v.empty()) continue;
            if (!joined.empty()) joined += '\n';
            joined += v;
        }
        record.*(slot.m_pField) = joined;
    }

    // Telephone numbers: typed ones into their columns first, then the others where free.
    std::vector<std::string> otherNumbers;
    for (const CVCardProperty* p : ByPreference(tels)) {
        std::string number;
        if (!reading.Text(*p, number)) return refuse();
        number = CVCardText::Trim(CVCardValue::TelephoneNumber(number));
        if (number.empty()) continue;
        if (p->HasType("fax")) {
            reading.Unmapped("TEL (fax)");
            continue;
        }
        const bool work = p->HasType("work");
        const bool cell = IsCell(*p);
        Field field = nullptr;
        for (const CTelSlot& slot : kTelSlots) {
            if (slot.m_bWork == work && slot.m_bCell == cell) field = slot.m_pField;
        }
        if (field != nullptr && (record.*field).empty())
            record.*field = number;
        else
            otherNumbers.push_back(number);
    }
    for (const std::string& number : otherNumbers) {
        bool placed = false;
        for (const CTelSlot& slot : kTelSlots) {
            if ((record.*(slot.m_pField)).empty()) {
                record.*(slot.m_pField) = number;
                placed = true;
                break;
            }
        }
        if (!placed) reading.Unmapped("TEL");
    }

    // E-mail: work into the work column; home, else the preferred other one, into email.
    std::vector<std::string> homeMail, otherMail, workMail;
    for (const CVCardProperty* p : ByPreference(emails)) {
        std::string address;
        if (!reading.Text(*p, address)) return refuse();
        address = CVCardText::Trim(address);
        if (address.empty()) continue;
        (p->HasType("work") ? workMail : p->HasType("home") ? homeMail : otherMail).push_back(address);
    }
    std::vector<std::string> personal = homeMail;
    personal.insert(personal.end(), otherMail.begin(), otherMail.end());
    for (const CEmailSlot& slot : kEmailSlots) {
        std::vector<std::string>& list = slot.m_bWork ? workMail : personal;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i == 0)
                record.*(slot.m_pField) = list[0];
            else
                reading.Unmapped("EMAIL");
        }
    }

    // Addresses: home and work by type; an address of neither type where a slot is free.
    const CAddressSlot* used[2] = {nullptr, nullptr};
    std::vector<std::pair<const CVCardProperty*, std::vector<std::string>>> untyped;
    auto fillAddress = [&](const CAddressSlot& slot, const CVCardProperty& p, const std::vector<std::string>& parts) {
        record.*(slot.m_pStreet) = JoinLines({parts[kStreet], parts[kExtended], parts[kPostOfficeBox]});
        record.*(slot.m_pCity) = parts[kLocality];
        record.*(slot.m_pPostalCode) = parts[kPostalCode];
        if (slot.m_pRegionAndCountry != nullptr)
            record.*(slot.m_pRegionAndCountry) = JoinLines({parts[kRegion], parts[kCountry]});
        if (slot.m_pCountry != nullptr) record.*(slot.m_pCountry) = parts[kCountry];
        if (slot.m_pRegionAndCountry == nullptr && !parts[kRegion].empty())
            reading.Note(std::string("the ") + slot.m_pszType + " address's region " + Quoted(parts[kRegion]) +
                         " (line " + std::to_string(p.m_nLine) + ") has no column");
    };
    for (const CVCardProperty* p : ByPreference(addresses)) {
        std::vector<std::string> parts;
        if (!reading.Components(*p, parts)) return refuse();
        parts.resize(kAddressParts);
        for (std::string& part : parts) part = CVCardText::Trim(part);
        const CAddressSlot* slot = nullptr;
        for (const CAddressSlot& s : kAddressSlots) {
            if (slot == nullptr && p->HasType(s.m_pszType)) slot = &s;
        }
        if (slot == nullptr) {
            untyped.emplace_back(p, parts);
            continue;
        }
        const int index = slot->m_bWork ? 1 : 0;
        if (used[index] != nullptr) {
            reading.Unmapped("ADR");
            continue;
        }
        used[index] = slot;
        fillAddress(*slot, *p, parts);
    }
    for (const auto& entry : untyped) {
        bool placed = false;
        for (const CAddressSlot& slot : kAddressSlots) {
            const int index = slot.m_bWork ? 1 : 0;
            if (used[index] == nullptr) {
                used[index] = &slot;
                fillAddress(slot, *entry.first, entry.second);
                placed = true;
                break;
            }
        }
        if (!placed) reading.Unmapped("ADR");
    }

    // Birthday: only a whole date that exists.
    if (!birthdays.empty()) {
        std::string text;
        if (!reading.Text(*birthdays[0], text)) return refuse();
        std::string reason;
        if (!BirthdayFromText(text, record.birthday, reason)) {
            record.birthday.clear();
            reading.Note("BDAY " + Quoted(CVCardText::Trim(text)) + " not stored: " + reason);
        }
    }

    // Photo: the first inline picture that converts.
    for (const CVCardProperty* p : ByPreference(photos)) {
        if (!record.user_image.empty()) {
            reading.Unmapped("PHOTO");
            continue;
        }
        std::string bytes;
        std::string error;
        const CVCardValue::Binary kind = CVCardValue::DecodeBinary(*p, card.m_strVersion, bytes, error);
        if (kind == CVCardValue::Binary::Link) {
            reading.Note("PHOTO " + Quoted(CVCardText::Trim(p->m_strValue)) + " is a link and was not fetched");
            continue;
        }
        std::string jpeg;
        if (kind == CVCardValue::Binary::Bad || !CPictureToJpeg::Convert(bytes, jpeg, error)) {
            reading.Note("PHOTO (line " + std::to_string(p->m_nLine) + ") not stored: " + error);
            continue;
        }
        record.user_image = std::move(jpeg);
    }

    // Key: a UID that is a GUID.
    if (!uids.empty()) {
        std::string uid;
        if (!reading.Text(*uids[0], uid)) return refuse();
        record.CLSID = GuidFromUid(uid);
    }

    // firstName is required: the formatted name, else the family name, else an e-mail.
    if (record.firstName.empty()) {
        record.firstName = !fn.empty() ? fn : !family.empty() ? family
                                          : !record.email.empty() ? record.email : record.comp_Email;
        if (record.firstName == record.lastName) record.lastName.clear();
    }
    if (record.firstName.empty()) {
        refusal = "no name (N, FN) and no e-mail";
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
    add("N", {}, {record.lastName, record.firstName, "", "", ""}, Kind::Compound);

    for (const CAddressSlot& slot : kAddressSlots) {
        const std::string& street = record.*(slot.m_pStreet);
        const std::string& city = record.*(slot.m_pCity);
        const std::string& postal = record.*(slot.m_pPostalCode);
        std::string region, country;
        if (slot.m_pRegionAndCountry != nullptr) RestAndLast(record.*(slot.m_pRegionAndCountry), region, country);
        if (slot.m_pCountry != nullptr) country = record.*(slot.m_pCountry);
        if (street.empty() && city.empty() && postal.empty() && region.empty() && country.empty()) continue;
        std::vector<std::string> parts(kAddressParts);
        FirstAndRest(street, parts[kStreet], parts[kExtended]);
        parts[kLocality] = city;
        parts[kRegion] = region;
        parts[kPostalCode] = postal;
        parts[kCountry] = country;
        add("ADR", {slot.m_pszType}, parts, Kind::Compound);
    }
    for (const CTelSlot& slot : kTelSlots) {
        if (!(record.*(slot.m_pField)).empty()) add("TEL", slot.m_vTypes, {record.*(slot.m_pField)}, Kind::Text);
    }
    for (const CEmailSlot& slot : kEmailSlots) {
        if (!(record.*(slot.m_pField)).empty()) add("EMAIL", {slot.m_pszType}, {record.*(slot.m_pField)}, Kind::Text);
    }
    for (const CTextSlot& slot : kTextSlots) {
        const std::string& value = record.*(slot.m_pField);
        if (!value.empty()) add(slot.m_pszProperty, {}, {value}, slot.m_eKind);
    }
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    if (BirthdayParts(record.birthday, y, m, d, hh, mm, ss)) add("BDAY", {}, {record.birthday}, Kind::Date);
    if (!record.user_image.empty()) add("PHOTO", {}, {record.user_image}, Kind::Photo);
    return out;
}
