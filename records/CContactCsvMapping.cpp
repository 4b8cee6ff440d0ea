#include "CContactCsvMapping.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "../foundation/CCalendarDate.h"
#include "../foundation/CCodecs.h"
#include "../foundation/CConfigStore.h"
#include "../foundation/CLabelText.h"
#include "../imaging/CPictureToJpeg.h"
#include "../platform/CPlatformIni.h"
#include "CRecordDetailsText.h"

namespace {

struct CShippedLanguageFile {
    const char* m_pszCode;
    const unsigned char* m_pData;
    std::size_t m_nSize;
};
#include "ShippedLanguageFiles.inc"

// How strongly a header field claims its column: a field that names the column outright
// beats a typed group value, which beats a guess (a home phone for the one personal phone).
const int kNamed = 3;
const int kTyped = 2;
const int kGuessed = 1;

// Headers of other programs' CSV exports that name one column.
struct CHeaderAlias {
    const char* m_pszHeader;
    const char* m_pszColumn;
    int m_nPriority;
    bool m_bAppend;
};
const CHeaderAlias kOtherProgramHeaders[] = {
    // Google Contacts (both the older and the newer header forms)
    {"Given Name", "firstName", kNamed, false},
    {"First Name", "firstName", kNamed, false},
    {"Family Name", "lastName", kNamed, false},
    {"Last Name", "lastName", kNamed, false},
    {"Organization 1 - Name", "company", kNamed, false},
    {"Organization Name", "company", kNamed, false},
    {"Organization", "company", kNamed, false},
    {"E-mail", "email", kGuessed, false},
    {"Email", "email", kGuessed, false},
    {"Organization 1 - Title", "comp_job_title", kNamed, false},
    {"Organization Title", "comp_job_title", kNamed, false},
    {"Birthday", "birthday", kNamed, false},
    {"Notes", "Notes", kNamed, false},
    // Outlook
    {"E-mail Address", "email", kNamed, false},
    {"Mobile Phone", "mobile", kNamed, false},
    {"Business Phone", "comp_phone", kNamed, false},
    {"Home Street", "street", kNamed, false},
    {"Home Street 2", "street", kNamed, true},
    {"Home Street 3", "street", kNamed, true},
    {"Home City", "city", kNamed, false},
    {"Home Postal Code", "postalCode", kNamed, false},
    {"Business Street", "comp_street", kNamed, false},
    {"Business Street 2", "comp_street", kNamed, true},
    {"Business Street 3", "comp_street", kNamed, true},
    {"Business City", "comp_city", kNamed, false},
    {"Business Postal Code", "comp_postalcode", kNamed, false},
    {"Business Country/Region", "comp_country", kNamed, false},
    {"Company", "company", kNamed, false},
    {"Job Title", "comp_job_title", kNamed, false},
    {"Web Page", "comp_Web", kNamed, false},
};

// Headers of other programs' exports whose values have no column: a further value of a
// known kind, or a part of a column's property.
struct CDetailHeader {
    const char* m_pszHeader;
    const char* m_pszProperty;
    const char* m_pszParams;  // Detail: its parameters; Part: the TYPE ("" for none)
    int m_nComponent;         // -1: a further value of its own; else the part's component
};
const CDetailHeader kDetailHeaders[] = {
    // Outlook
    {"Home Phone", "TEL", "TYPE=home", -1},
    {"Home Phone 2", "TEL", "TYPE=home", -1},
    {"Business Phone 2", "TEL", "TYPE=work,voice", -1},
    {"Company Main Phone", "TEL", "TYPE=work,voice", -1},
    {"Other Phone", "TEL", "", -1},
    {"Primary Phone", "TEL", "TYPE=pref", -1},
    {"Car Phone", "TEL", "TYPE=car", -1},
    {"Pager", "TEL", "TYPE=pager", -1},
    {"ISDN", "TEL", "TYPE=isdn", -1},
    {"TTY/TDD Phone", "TEL", "TYPE=textphone", -1},
    {"Business Fax", "TEL", "TYPE=work,fax", -1},
    {"Home Fax", "TEL", "TYPE=home,fax", -1},
    {"Other Fax", "TEL", "TYPE=fax", -1},
    {"E-mail 2 Address", "EMAIL", "", -1},
    {"E-mail 3 Address", "EMAIL", "", -1},
    {"Middle Name", "N", "", 2},
    {"Title", "N", "", 3},
    {"Suffix", "N", "", 4},
    {"Home State", "ADR", "home", 4},
    {"Home Country/Region", "ADR", "home", 6},
    {"Business State", "ADR", "work", 4},
    {"Department", "ORG", "", 1},
    {"Nickname", "NICKNAME", "", -1},
    {"Categories", "CATEGORIES", "", -1},
    {"Anniversary", "ANNIVERSARY", "", -1},
    {"Spouse", "RELATED", "TYPE=spouse;VALUE=text", -1},
    {"Children", "RELATED", "TYPE=child;VALUE=text", -1},
    {"Gender", "GENDER", "", -1},
    // Google
    {"Additional Name", "N", "", 2},
    {"Name Prefix", "N", "", 3},
    {"Name Suffix", "N", "", 4},
    {"Organization 1 - Department", "ORG", "", 1},
    {"Organization Department", "ORG", "", 1},
    {"Group Membership", "CATEGORIES", "", -1},
    {"Labels", "CATEGORIES", "", -1},
};

// Fields about another field or about the record in the other program, not about the contact.
const char* const kOtherProgramsOwn[] = {
    "E-mail Type",   "E-mail Display Name",   "E-mail 2 Type", "E-mail 2 Display Name", "E-mail 3 Type",
    "E-mail 3 Display Name", "Priority",      "Sensitivity",   "Private",               "Initials",
};

// A single column that holds the whole name, and a photo column.
const char* const kFullNameHeaders[] = {"Name", "Full Name", "Display Name"};
const char* const kPhotoHeaders[] = {"Photo", "user_image"};
// The program's own column of the further values.
const char* const kDetailsTextHeader = "More details";

// Google's numbered groups, "<kind> <n> - <part>", with the columns a part goes to for a
// personal and for a work entry; "<kind> <n> - Type" (or "- Label") says which. A part
// without columns (empty names) is a further value.
struct CGroupPart {
    const char* m_pszKind;
    const char* m_pszPart;
    const char* m_pszPersonal;
    const char* m_pszWork;
    int m_nComponent;  // ADR component of an address part; -1 otherwise
};
const CGroupPart kGroupParts[] = {
    {"E-mail", "Value", "email", "comp_Email", -1},
    {"Phone", "Value", "mobile", "comp_phone", -1},
    {"Address", "Street", "street", "comp_street", 2},
    {"Address", "City", "city", "comp_city", 3},
    {"Address", "Postal Code", "postalCode", "comp_postalcode", 5},
    {"Address", "Country", "", "comp_country", 6},
    {"Address", "Region", "", "", 4},
    {"Address", "PO Box", "", "", 0},
    {"Address", "Extended Address", "", "", 1},
    {"Address", "Formatted", "", "", -1},
    {"Website", "Value", "comp_Web", "comp_Web", -1},
    {"Relation", "Value", "", "", -1},
    {"Event", "Value", "", "", -1},
    {"IM", "Value", "", "", -1},
    {"Custom Field", "Value", "", "", -1},
};
constexpr std::size_t kGroupPartCount = sizeof kGroupParts / sizeof kGroupParts[0];

// Columns an import never takes from a file: the owner is the importing user, and the
// other two are the program's own.
const char* const kNeverImported[] = {"user_id", "gui_attribute", "server_cfg_file"};

std::string Key(const std::string& text) {
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    std::string key = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// (column, label) of the DB_TEXT section of an ini text, read as a language file is read;
// labels decoded.
void ParseLabels(const std::string& text, std::vector<std::pair<std::string, std::string>>& out) {
    for (const std::string& column : AddressRecord::ColumnNames()) {
        std::string stored;
        if (CPlatformIni::ReadStringFromText(text, "DB_TEXT", column, kIniError, kIniValueBuffer, stored) ==
            IniReadStatus::Found)
            out.emplace_back(column, DecodeLabelText(stored));
    }
}

const std::vector<std::pair<std::string, std::string>>& ShippedLabels() {
    static const std::vector<std::pair<std::string, std::string>> labels = [] {
        std::vector<std::pair<std::string, std::string>> all;
        for (const CShippedLanguageFile* f = kShippedLanguageFiles; f->m_pszCode != nullptr; ++f)
            ParseLabels(std::string(reinterpret_cast<const char*>(f->m_pData), f->m_nSize), all);
        return all;
    }();
    return labels;
}

// Header key -> (column, priority, a further line of it); the first claim on a key holds.
struct CNamed {
    std::string m_strColumn;
    int m_nPriority;
    bool m_bAppend;
};
using CNameTable = std::map<std::string, CNamed>;

CNameTable BuildNameTable(const std::vector<std::string>& labelFiles) {
    CNameTable table;
    auto claim = [&table](const std::string& text, const std::string& column, int priority, bool append) {
        const std::string key = Key(text);
        if (!key.empty()) table.emplace(key, CNamed{column, priority, append});
    };
    for (const std::string& column : AddressRecord::ColumnNames()) claim(column, column, kNamed, false);
    for (const std::string& file : labelFiles) {
        for (const std::string& column : AddressRecord::ColumnNames()) {
            const std::string stored = ReadIniValue(file, "DB_TEXT", column);
            if (!IsIniMissing(stored)) claim(DecodeLabelText(stored), column, kNamed, false);
        }
    }
    for (const auto& label : ShippedLabels()) claim(label.second, label.first, kNamed, false);
    for (const CHeaderAlias& alias : kOtherProgramHeaders)
        claim(alias.m_pszHeader, alias.m_pszColumn, alias.m_nPriority, alias.m_bAppend);
    return table;
}

bool IsNeverImported(const std::string& column) {
    for (const char* name : kNeverImported) {
        if (column == name) return true;
    }
    return false;
}

bool InList(const std::string& key, const char* const* list, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (key == Key(list[i])) return true;
    }
    return false;
}

// "phone 1 - value" -> ("phone", "1", "value"); false for any other form.
bool SplitGroupHeader(const std::string& key, std::string& kind, std::string& number, std::string& part) {
    const std::size_t dash = key.find(" - ");
    if (dash == std::string::npos) return false;
    const std::string left = key.substr(0, dash);
    part = Key(key.substr(dash + 3));
    const std::size_t space = left.rfind(' ');
    if (space == std::string::npos || space + 1 >= left.size()) return false;
    number = left.substr(space + 1);
    for (char c : number) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    kind = Key(left.substr(0, space));
    return !kind.empty() && !part.empty();
}

// The values Google joins in one field ("a ::: b"), each without its blanks; empty ones left out.
std::vector<std::string> Values(const std::string& text) {
    std::vector<std::string> values;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t at = text.find(":::", start);
        if (at == std::string::npos) at = text.size();
        const std::string value = Trim(text.substr(start, at - start));
        if (!value.empty()) values.push_back(value);
        start = at + 3;
    }
    return values;
}

// A group type as compared: lower case, without Google's "* " mark of the main entry.
std::string TypeKey(const std::string& text) {
    const std::vector<std::string> values = Values(text);
    std::string key = Key(values.empty() ? std::string() : values[0]);
    if (key.rfind("* ", 0) == 0) key = Key(key.substr(2));
    return key;
}

// A type as the label of a further value: as written, without Google's "* ".
std::string TypeLabel(const std::string& text) {
    const std::vector<std::string> values = Values(text);
    std::string label = values.empty() ? std::string() : values[0];
    if (label.rfind("* ", 0) == 0) label = Trim(label.substr(2));
    return label;
}

bool ReadNumber(const std::string& text, std::size_t& pos, std::size_t minDigits, std::size_t maxDigits, int& value) {
    std::size_t digits = 0;
    value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && digits < maxDigits) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    // A longer run of digits is no number of this kind.
    if (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) return false;
    return digits >= minDigits;
}

bool Expect(const std::string& text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// A value that is a picture in Base64 (the program's own export writes the photo so).
bool IsBase64Picture(const std::string& text, std::string& bytes) {
    if (text.size() < 16 || text.find("://") != std::string::npos) return false;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=' && c != '\r' &&
            c != '\n')
            return false;
    }
    bytes = CCodecs::Base64Decode(text);
    return !bytes.empty();
}

// Where a row's values go while it is read.
class CRowBuilder {
public:
    explicit CRowBuilder(CContactCsvMapping::CRow& row) : m_row(row) {}

    // Offers `value` for `column`; the strongest offer wins, and an offer that loses keeps
    // its value in More details (as `loser`, when it is not the same text).
    void Offer(const std::string& column, const std::string& value, int priority, const CRecordDetail& loser,
               const std::string& header) {
        if (column.empty() || value.empty()) return;
        auto found = m_best.find(column);
        if (found == m_best.end()) {
            m_best[column] = COffer{priority, value, loser, header};
            return;
        }
        COffer& held = found->second;
        COffer lost{priority, value, loser, header};
        if (held.m_nPriority < priority) std::swap(held, lost);
        if (Key(lost.m_strValue) != Key(held.m_strValue) && !lost.m_detail.m_strName.empty()) Detail(lost);
    }
    // A further line of a column (Outlook's second street line).
    void Append(const std::string& column, const std::string& value) {
        if (!value.empty()) m_lines[column].push_back(value);
    }
    void Detail(const CRecordDetail& detail, const std::string& header) {
        if (detail.m_strValue.empty()) return;
        if (detail.IsColumnsPart())
            CRecordDetail::AddColumnsPart(m_parts, detail);
        else
            m_row.m_record.moreDetails.push_back(detail);
        ++m_row.m_mapDetails[header];
    }
    const std::string* Best(const std::string& column) const {
        auto found = m_best.find(column);
        return found == m_best.end() ? nullptr : &found->second.m_strValue;
    }
    void Take(const std::string& column) { m_best.erase(column); }

    // The columns into the record, the parts first among the further values.
    void Finish() {
        for (auto& entry : m_lines) {
            std::string& value = m_best[entry.first].m_strValue;
            for (const std::string& line : entry.second) value += (value.empty() ? "" : "\n") + line;
        }
        for (const auto& entry : m_best) {
            std::string* field = m_row.m_record.TextField(entry.first);
            if (field != nullptr) *field = entry.second.m_strValue;
        }
        m_row.m_record.moreDetails.insert(m_row.m_record.moreDetails.begin(), m_parts.begin(), m_parts.end());
    }

private:
    struct COffer {
        int m_nPriority = 0;
        std::string m_strValue;
        CRecordDetail m_detail;
        std::string m_strHeader;
    };
    void Detail(const COffer& offer) {
        CRecordDetail detail = offer.m_detail;
        detail.m_strValue = CRecordDetail::Escape(offer.m_strValue);
        Detail(detail, offer.m_strHeader);
    }
    CContactCsvMapping::CRow& m_row;
    std::map<std::string, COffer> m_best;
    std::map<std::string, std::vector<std::string>> m_lines;
    CRecordDetails m_parts;
};

// The further value a phone, e-mail or web address of a column becomes when the column is taken.
CRecordDetail AsDetail(const std::string& column) {
    static const std::map<std::string, CRecordDetail> kinds = {
        {"mobile", CRecordDetail("TEL", "TYPE=cell", "")},
        {"comp_phone", CRecordDetail("TEL", "TYPE=work,voice", "")},
        {"comp_Mobile", CRecordDetail("TEL", "TYPE=work,cell", "")},
        {"email", CRecordDetail("EMAIL", "", "")},
        {"comp_Email", CRecordDetail("EMAIL", "TYPE=work", "")},
        {"comp_Web", CRecordDetail("URL", "", "")},
    };
    auto found = kinds.find(column);
    return found == kinds.end() ? CRecordDetail() : found->second;
}

}  // namespace

const char* const CContactCsvMapping::kToDetails = "More details";
const char* const CContactCsvMapping::kToNothing = "(not imported)";

CContactCsvMapping::CContactCsvMapping(const std::vector<std::string>& header,
                                       const std::vector<std::string>& labelFiles,
                                       const std::vector<std::string>& chosen)
    : m_vHeader(header), m_vTargets(header.size()) {
    const CNameTable names = BuildNameTable(labelFiles);
    std::map<std::string, std::size_t> groups;  // "kind number" -> group
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string key = Key(header[i]);
        CTarget& target = m_vTargets[i];
        const std::string choice = i < chosen.size() ? chosen[i] : std::string();
        if (choice == kToNothing) {
            m_vSkipped.push_back(i);
            continue;
        }
        if (choice == kToDetails) {
            target.m_eKind = key == Key(kDetailsTextHeader) ? EKind::DetailsText : EKind::Labelled;
            continue;
        }
        if (choice == "user_image") {
            target.m_eKind = EKind::Photo;
            continue;
        }
        if (!choice.empty() && AddressRecord::IsColumn(choice) && !IsNeverImported(choice)) {
            target.m_eKind = EKind::Column;
            target.m_strColumn = choice;
            target.m_nPriority = kNamed + 1;
            continue;
        }
        const auto named = names.find(key);
        if (key.empty() && i + 1 == header.size()) {
            // The empty rest after a line's last delimiter is no column.
        } else if (InList(key, kOtherProgramsOwn, sizeof kOtherProgramsOwn / sizeof kOtherProgramsOwn[0])) {
        } else if (InList(key, kPhotoHeaders, sizeof kPhotoHeaders / sizeof kPhotoHeaders[0])) {
            target.m_eKind = EKind::Photo;
        } else if (named != names.end()) {
            if (IsNeverImported(named->second.m_strColumn)) {
                target.m_strNeverImported = named->second.m_strColumn;
            } else if (named->second.m_strColumn == "user_image") {
                target.m_eKind = EKind::Photo;
            } else {
                target.m_eKind = EKind::Column;
                target.m_strColumn = named->second.m_strColumn;
                target.m_nPriority = named->second.m_nPriority;
                target.m_bAppend = named->second.m_bAppend;
            }
        } else if (key == Key(kDetailsTextHeader)) {
            target.m_eKind = EKind::DetailsText;
        } else if (InList(key, kFullNameHeaders, sizeof kFullNameHeaders / sizeof kFullNameHeaders[0])) {
            target.m_eKind = EKind::FullName;
        } else {
            for (const CDetailHeader& d : kDetailHeaders) {
                if (key != Key(d.m_pszHeader)) continue;
                target.m_eKind = d.m_nComponent < 0 ? EKind::Detail : EKind::Part;
                target.m_strProperty = d.m_pszProperty;
                if (d.m_nComponent < 0)
                    target.m_strParams = d.m_pszParams;
                else
                    target.m_strType = d.m_pszParams;
                target.m_nComponent = d.m_nComponent < 0 ? 0 : static_cast<std::size_t>(d.m_nComponent);
                break;
            }
            std::string kind, number, part;
            if (target.m_eKind == EKind::Nothing && SplitGroupHeader(key, kind, number, part)) {
                int partIndex = -2;
                if (part == "type" || part == "label" || part == "service") partIndex = -1;
                bool knownKind = false;
                for (std::size_t p = 0; p < kGroupPartCount; ++p) {
                    knownKind = knownKind || Key(kGroupParts[p].m_pszKind) == kind;
                    if (Key(kGroupParts[p].m_pszKind) == kind && Key(kGroupParts[p].m_pszPart) == part)
                        partIndex = static_cast<int>(p);
                }
                if (knownKind && partIndex != -2) {
                    auto found = groups.find(kind + " " + number);
                    if (found == groups.end()) {
                        found = groups.emplace(kind + " " + number, m_vGroups.size()).first;
                        m_vGroups.push_back(CGroup{kind});
                    }
                    target.m_eKind = EKind::Group;
                    target.m_nGroup = found->second;
                    target.m_nPart = partIndex;
                    if (partIndex == -1 && part != "service") m_vGroups[found->second].m_nTypePosition = i;
                }
            }
            // Whatever else there is, under its header as its label.
            if (target.m_eKind == EKind::Nothing) target.m_eKind = EKind::Labelled;
        }
        if (target.m_eKind == EKind::Nothing) m_vSkipped.push_back(i);
    }
}

std::string CContactCsvMapping::SkippedName(std::size_t position) const {
    if (position < m_vHeader.size() && !Key(m_vHeader[position]).empty()) return m_vHeader[position];
    return "(column " + std::to_string(position + 1) + " without a name)";
}

std::string CContactCsvMapping::NeverImportedColumn(std::size_t position) const {
    return position < m_vTargets.size() ? m_vTargets[position].m_strNeverImported : std::string();
}

bool CContactCsvMapping::MapsTo(const std::string& column) const {
    for (const CTarget& target : m_vTargets) {
        if (target.m_eKind == EKind::Column && target.m_strColumn == column) return true;
    }
    return false;
}

std::string CContactCsvMapping::PlaceOf(std::size_t position) const {
    if (position >= m_vTargets.size()) return kToNothing;
    const CTarget& target = m_vTargets[position];
    switch (target.m_eKind) {
    case EKind::Nothing:
        return kToNothing;
    case EKind::Column:
        return target.m_strColumn;
    case EKind::Group: {
        std::string kind = m_vGroups[target.m_nGroup].m_strKind;
        if (!kind.empty()) kind[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(kind[0])));
        return kind + " (by its type)";
    }
    case EKind::FullName:
        return "firstName, lastName";
    case EKind::Photo:
        return "user_image";
    case EKind::Detail:
    case EKind::Part:
    case EKind::Labelled:
    case EKind::DetailsText:
        break;
    }
    return kToDetails;
}

std::vector<std::string> CContactCsvMapping::Places() {
    std::vector<std::string> places;
    for (const std::string& column : AddressRecord::ColumnNames()) {
        if (!IsNeverImported(column)) places.push_back(column);
    }
    places.push_back(kToDetails);
    places.push_back(kToNothing);
    return places;
}

std::string CContactCsvMapping::ColumnOf(const std::string& field, const std::vector<std::string>& labelFiles) {
    CContactCsvMapping mapping({field, std::string("x")}, labelFiles);
    const CTarget& target = mapping.m_vTargets[0];
    return target.m_eKind == EKind::Column ? target.m_strColumn : std::string();
}

std::string CContactCsvMapping::NoYearBirthday(const std::string& given) {
    const std::string text = Key(given);
    if (text.rfind("--", 0) != 0) return std::string();
    std::string digits;
    for (char c : text.substr(2)) {
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
        else if (c != '-') return std::string();
    }
    if (digits.size() != 4) return std::string();
    const int month = std::atoi(digits.substr(0, 2).c_str());
    const int day = std::atoi(digits.substr(2).c_str());
    if (!CCalendarDate::IsValid(2000, month, day)) return std::string();
    return "--" + digits;
}

CContactCsvMapping::CRow CContactCsvMapping::MapRecord(const std::vector<std::string>& fields) const {
    CRow row;
    CRowBuilder build(row);
    bool anyValue = false;
    std::string fullName;
    std::vector<std::string> photos;
    std::vector<std::pair<std::size_t, CRecordDetail>> formatted;
    std::vector<std::string> formattedHeaders;
    std::set<std::size_t> addressGroupsWithParts;
    for (std::size_t i = 0; i < m_vTargets.size() && i < fields.size(); ++i) {
        const CTarget& target = m_vTargets[i];
        const std::string value = Trim(fields[i]);
        if (value.empty() || target.m_eKind == EKind::Nothing) continue;
        anyValue = true;
        const std::string header = Key(m_vHeader[i]).empty() ? "Column " + std::to_string(i + 1) : m_vHeader[i];
        switch (target.m_eKind) {
        case EKind::Nothing:
            break;
        case EKind::Column:
            if (target.m_bAppend)
                build.Append(target.m_strColumn, value);
            else
                build.Offer(target.m_strColumn, value, target.m_nPriority, CRecordDetail("NOTE", "", "", header),
                            header);
            break;
        case EKind::Detail: {
            std::vector<std::string> values = target.m_strProperty == "CATEGORIES" ? Values(value) : std::vector<std::string>{value};
            std::string text;
            for (const std::string& v : values) {
                // Google's own groups are no categories of the contact.
                if (target.m_strProperty == "CATEGORIES" && v.rfind("* ", 0) == 0) continue;
                if (target.m_strProperty == "GENDER" && Key(v) == "unspecified") continue;
                if (target.m_strProperty == "CATEGORIES") {
                    // Outlook separates its categories with semicolons.
                    std::size_t start = 0;
                    while (start <= v.size()) {
                        std::size_t end = v.find(';', start);
                        if (end == std::string::npos) end = v.size();
                        const std::string piece = Trim(v.substr(start, end - start));
                        if (!piece.empty()) text += (text.empty() ? "" : ",") + CRecordDetail::Escape(piece);
                        start = end + 1;
                    }
                    continue;
                }
                if (target.m_strProperty == "ANNIVERSARY") {
                    const std::string date = NormaliseBirthday(v);
                    text = date.empty() ? CRecordDetail::Escape(v) : date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2);
                    continue;
                }
                build.Detail(CRecordDetail(target.m_strProperty, target.m_strParams, CRecordDetail::Escape(v)), header);
            }
            if (!text.empty()) build.Detail(CRecordDetail(target.m_strProperty, target.m_strParams, text), header);
            break;
        }
        case EKind::Part: {
            std::vector<std::string> components(target.m_strProperty == "ADR" ? 7 : target.m_strProperty == "N" ? 5 : target.m_nComponent + 1);
            components[target.m_nComponent] = CRecordDetail::Escape(value);
            build.Detail(CRecordDetail::ColumnsPart(target.m_strProperty, target.m_strType, components), header);
            break;
        }
        case EKind::Labelled:
            build.Detail(CRecordDetailsText::ValueFor(header, value), header);
            break;
        case EKind::DetailsText:
            for (const CRecordDetail& d : CRecordDetailsText::Apply({}, fields[i])) build.Detail(d, header);
            break;
        case EKind::FullName:
            fullName = value;
            break;
        case EKind::Photo:
            photos.push_back(value);
            break;
        case EKind::Group: {
            if (target.m_nPart < 0) break;
            const CGroup& group = m_vGroups[target.m_nGroup];
            const CGroupPart& part = kGroupParts[target.m_nPart];
            const std::string typeField =
                group.m_nTypePosition < fields.size() ? fields[group.m_nTypePosition] : std::string();
            const std::string type = TypeKey(typeField);
            const std::string label = TypeLabel(typeField);
            const std::vector<std::string> values = Values(value);
            if (group.m_strKind == "phone") {
                const char* column = type == "mobile" ? "mobile" : type == "work mobile" ? "comp_Mobile"
                                                         : type == "work" ? "comp_phone" : nullptr;
                std::string params = type == "home" ? "TYPE=home" : type == "home fax" ? "TYPE=home,fax"
                                     : type == "work fax" ? "TYPE=work,fax" : type == "pager" ? "TYPE=pager"
                                     : type == "main" ? "TYPE=pref" : "";
                const bool known = column != nullptr || !params.empty() || type == "other" || type.empty();
                for (std::size_t v = 0; v < values.size(); ++v) {
                    if (column != nullptr && v == 0) {
                        build.Offer(column, values[v], kTyped, AsDetail(column), header);
                        continue;
                    }
                    const CRecordDetail kind = column != nullptr ? AsDetail(column) : CRecordDetail("TEL", params, "");
                    build.Detail(CRecordDetail("TEL", kind.m_strParams, CRecordDetail::Escape(values[v]),
                                               known ? std::string() : label),
                                 header);
                }
            } else if (group.m_strKind == "address") {
                const bool work = type == "work";
                const bool home = type == "home" || type.empty();
                if (part.m_nComponent < 0) {
                    // The whole address in one text: kept when its parts are not there.
                    formatted.emplace_back(target.m_nGroup, CRecordDetail("ADR", type.empty() ? "" : "TYPE=" + type,
                                                                          ";;" + CRecordDetail::Escape(value) + ";;;;",
                                                                          home || work ? std::string() : label));
                    formattedHeaders.push_back(header);
                    break;
                }
                addressGroupsWithParts.insert(target.m_nGroup);
                for (std::size_t v = 0; v < values.size(); ++v) {
                    const char* column = v == 0 && (home || work) ? (work ? part.m_pszWork : part.m_pszPersonal) : "";
                    if (*column != '\0') {
                        build.Offer(column, values[v], work || type == "home" ? kTyped : kGuessed, CRecordDetail(), header);
                    } else if (part.m_nComponent >= 0) {
                        std::vector<std::string> components(7);
                        components[static_cast<std::size_t>(part.m_nComponent)] = CRecordDetail::Escape(values[v]);
                        if (v == 0 && (home || work))
                            build.Detail(CRecordDetail::ColumnsPart("ADR", work ? "work" : "home", components), header);
                        else
                            build.Detail(CRecordDetail("ADR", type.empty() ? "" : "TYPE=" + type, std::string(";;") +
                                                       (part.m_nComponent == 2 ? CRecordDetail::Escape(values[v]) : "") +
                                                       ";;;;", label),
                                         header);
                    }
                }
            } else if (group.m_strKind == "e-mail" || group.m_strKind == "website") {
                const bool work = type == "work";
                const std::string column = work ? part.m_pszWork : part.m_pszPersonal;
                const int priority = work || type == "home" ? kTyped : kGuessed;
                const std::string name = group.m_strKind == "e-mail" ? "EMAIL" : "URL";
                // The one web address column takes a site of any kind.
                const bool known =
                    work || type == "home" || type == "other" || type.empty() || group.m_strKind == "website";
                for (std::size_t v = 0; v < values.size(); ++v) {
                    CRecordDetail kind(name, work ? "TYPE=work" : type == "home" ? "TYPE=home" : "", "",
                                       known ? std::string() : label);
                    if (v == 0 && known) build.Offer(column, values[v], priority, kind, header);
                    else {
                        kind.m_strValue = CRecordDetail::Escape(values[v]);
                        build.Detail(kind, header);
                    }
                }
            } else {
                // Relations, events, messaging and Google's own fields: under their type.
                const std::string name = group.m_strKind == "im" ? "IMPP" : group.m_strKind == "relation" ? "RELATED" : "";
                for (const std::string& v : values) {
                    if (group.m_strKind == "event" && type == "anniversary") {
                        const std::string date = NormaliseBirthday(v);
                        build.Detail(CRecordDetail("ANNIVERSARY", "",
                                                   date.empty() ? CRecordDetail::Escape(v)
                                                                : date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2)),
                                     header);
                    } else if (!name.empty()) {
                        build.Detail(CRecordDetail(name, name == "RELATED" ? "VALUE=text" : "", CRecordDetail::Escape(v),
                                                   label),
                                     header);
                    } else {
                        build.Detail(CRecordDetailsText::ValueFor(label.empty() ? header : label, v), header);
                    }
                }
            }
            break;
        }
        }
    }
    for (std::size_t f = 0; f < formatted.size(); ++f) {
        if (addressGroupsWithParts.count(formatted[f].first) == 0) build.Detail(formatted[f].second, formattedHeaders[f]);
    }
    build.Finish();
    AddressRecord& record = row.m_record;

    // A photo in Base64 is the photo; anything else (a web address) is kept as a link.
    for (const std::string& photo : photos) {
        std::string bytes;
        if (record.user_image.empty() && IsBase64Picture(photo, bytes)) {
            std::string jpeg;
            std::string error;
            if (CPictureToJpeg::ToPhoto(bytes, jpeg, error)) {
                record.user_image = jpeg;
            } else {
                // Bytes of no picture this program reads are kept as they came.
                record.user_image = bytes;
            }
            continue;
        }
        const bool link = photo.find("://") != std::string::npos;
        record.moreDetails.push_back(CRecordDetail("PHOTO", link ? "VALUE=uri" : "", link ? photo : CRecordDetail::Escape(photo)));
        ++row.m_mapDetails["Photo"];
    }

    // Birthdays: the table's form, or without a year in More details.
    if (!record.birthday.empty()) {
        const std::string text = record.birthday;
        record.birthday = NormaliseBirthday(text);
        if (record.birthday.empty()) {
            const std::string noYear = NoYearBirthday(text);
            if (!noYear.empty()) {
                record.moreDetails.push_back(CRecordDetail("BDAY", "", noYear));
                ++row.m_mapDetails["Birthday"];
            } else if (text.find_first_of("123456789") != std::string::npos && Key(text) != "null") {
                // The export writes a missing birthday as null (or left it empty), and other
                // programs write zeros ("0/0/00"): neither is a date that was left out.
                row.m_bBirthdayLeftEmpty = true;
            }
        }
    }

    // One column of the whole name: the first word, and the rest ("Lee, Ann": the other way).
    // Beside the names of their own it is kept when it says more than they do.
    if (!fullName.empty() && (!record.firstName.empty() || !record.lastName.empty())) {
        if (Key(fullName) != Key(Trim(record.firstName + " " + record.lastName)) &&
            Key(fullName) != Key(Trim(record.lastName + ", " + record.firstName))) {
            record.moreDetails.push_back(CRecordDetail("FN", "", CRecordDetail::Escape(fullName)));
            ++row.m_mapDetails["Name"];
        }
    } else if (!fullName.empty()) {
        const std::size_t comma = fullName.find(',');
        if (comma != std::string::npos) {
            record.lastName = Trim(fullName.substr(0, comma));
            record.firstName = Trim(fullName.substr(comma + 1));
        } else {
            const std::size_t space = fullName.find(' ');
            record.firstName = Trim(fullName.substr(0, space));
            record.lastName = space == std::string::npos ? std::string() : Trim(fullName.substr(space + 1));
        }
    }
    // A row without a person is named by its company, else by an e-mail address.
    if (record.firstName.empty() && record.lastName.empty()) {
        record.firstName = !record.company.empty() ? record.company : !record.email.empty() ? record.email : record.comp_Email;
    }
    row.m_bEmpty = !anyValue;
    return row;
}

ColumnValueList CContactCsvMapping::MapRow(const std::vector<std::string>& fields, bool* birthdayLeftEmpty) const {
    const CRow row = MapRecord(fields);
    if (birthdayLeftEmpty != nullptr) *birthdayLeftEmpty = row.m_bBirthdayLeftEmpty;
    ColumnValueList out;
    for (const std::string& column : AddressRecord::ColumnNames()) {
        const std::string* field = row.m_record.TextField(column);
        if (field != nullptr && !field->empty()) out.emplace_back(column, *field);
    }
    return out;
}

std::string CContactCsvMapping::NormaliseBirthday(const std::string& given) {
    const std::string text = Key(given);
    CCalendarDate date;
    std::size_t pos = 0;
    int a = 0;
    int b = 0;
    int c = 0;
    if (!ReadNumber(text, pos, 1, 4, a)) return std::string();
    if (pos == 4 && pos < text.size() && (text[pos] == '-' || text[pos] == '/')) {
        // Year first: 2020-01-02, with the table's time of day when given.
        const char separator = text[pos++];
        if (!ReadNumber(text, pos, 1, 2, b) || !Expect(text, pos, separator) || !ReadNumber(text, pos, 1, 2, c))
            return std::string();
        date.m_nYear = a;
        date.m_nMonth = b;
        date.m_nDay = c;
    } else if (pos < text.size() && text[pos] == '.') {
        // 15.4.1980: day first.
        ++pos;
        if (!ReadNumber(text, pos, 1, 2, b) || !Expect(text, pos, '.') || !ReadNumber(text, pos, 4, 4, c))
            return std::string();
        date.m_nDay = a;
        date.m_nMonth = b;
        date.m_nYear = c;
    } else if (pos <= 2 && pos < text.size() && text[pos] == '/') {
        // 1/2/1980: month/day or day/month; only a number above 12 (or two equal ones)
        // tells which.
        ++pos;
        if (!ReadNumber(text, pos, 1, 2, b) || !Expect(text, pos, '/') || !ReadNumber(text, pos, 4, 4, c))
            return std::string();
        date.m_nYear = c;
        if (a == b || (b > 12 && a <= 12)) {
            date.m_nMonth = a;
            date.m_nDay = b;
        } else if (a > 12 && b <= 12) {
            date.m_nDay = a;
            date.m_nMonth = b;
        } else {
            return std::string();
        }
    } else {
        return std::string();
    }
    if (!date.IsValid()) return std::string();

    std::string result = date.ToIso();
    if (pos == text.size()) return result;
    // A time of day: " hh:mm" or " hh:mm:ss" (or ISO's "T").
    if (text[pos] != ' ' && text[pos] != 't') return std::string();
    ++pos;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!ReadNumber(text, pos, 2, 2, hour) || !Expect(text, pos, ':') || !ReadNumber(text, pos, 2, 2, minute))
        return std::string();
    if (pos < text.size() && (!Expect(text, pos, ':') || !ReadNumber(text, pos, 2, 2, second))) return std::string();
    if (pos != text.size() || hour > 23 || minute > 59 || second > 59) return std::string();
    char time[40];
    std::snprintf(time, sizeof time, " %02d:%02d:%02d", hour, minute, second);
    return result + time;
}
