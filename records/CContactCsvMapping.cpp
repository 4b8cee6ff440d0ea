#include "CContactCsvMapping.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <utility>

#include "../foundation/CCalendarDate.h"
#include "../foundation/CConfigStore.h"
#include "../foundation/CLabelText.h"
#include "../platform/CPlatformIni.h"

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
};
const CHeaderAlias kOtherProgramHeaders[] = {
    // Google Contacts (both the older and the newer header forms)
    {"Given Name", "firstName", kNamed},
    {"First Name", "firstName", kNamed},
    {"Family Name", "lastName", kNamed},
    {"Last Name", "lastName", kNamed},
    {"Organization 1 - Name", "company", kNamed},
    {"Organization Name", "company", kNamed},
    {"Organization 1 - Title", "comp_job_title", kNamed},
    {"Organization Title", "comp_job_title", kNamed},
    {"Birthday", "birthday", kNamed},
    {"Notes", "Notes", kNamed},
    // Outlook
    {"E-mail Address", "email", kNamed},
    {"Mobile Phone", "mobile", kNamed},
    {"Home Phone", "mobile", kGuessed},
    {"Business Phone", "comp_phone", kNamed},
    {"Home Street", "street", kNamed},
    {"Home City", "city", kNamed},
    {"Home Postal Code", "postalCode", kNamed},
    // The record has no home country of its own; it goes with the rest of the address.
    {"Home Country/Region", "address", kGuessed},
    {"Business Street", "comp_street", kNamed},
    {"Business City", "comp_city", kNamed},
    {"Business Postal Code", "comp_postalcode", kNamed},
    {"Business Country/Region", "comp_country", kNamed},
    {"Company", "company", kNamed},
    {"Job Title", "comp_job_title", kNamed},
    {"Web Page", "comp_Web", kNamed},
};

// Google's numbered groups, "<kind> <n> - <part>", with the columns a part goes to for a
// personal and for a work entry; "<kind> <n> - Type" (or "- Label") says which.
struct CGroupPart {
    const char* m_pszKind;
    const char* m_pszPart;
    const char* m_pszPersonal;
    const char* m_pszWork;
};
const CGroupPart kGroupParts[] = {
    {"E-mail", "Value", "email", "comp_Email"},
    {"Phone", "Value", "mobile", "comp_phone"},
    {"Address", "Street", "street", "comp_street"},
    {"Address", "City", "city", "comp_city"},
    {"Address", "Postal Code", "postalCode", "comp_postalcode"},
    {"Address", "Country", "address", "comp_country"},
    {"Website", "Value", "comp_Web", "comp_Web"},
};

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

// Header key -> (column, priority); the first claim on a key holds.
using CNameTable = std::map<std::string, std::pair<std::string, int>>;

CNameTable BuildNameTable(const std::vector<std::string>& labelFiles) {
    CNameTable table;
    auto claim = [&table](const std::string& text, const std::string& column, int priority) {
        const std::string key = Key(text);
        if (!key.empty()) table.emplace(key, std::make_pair(column, priority));
    };
    for (const std::string& column : AddressRecord::ColumnNames()) claim(column, column, kNamed);
    for (const std::string& file : labelFiles) {
        for (const std::string& column : AddressRecord::ColumnNames()) {
            const std::string stored = ReadIniValue(file, "DB_TEXT", column);
            if (!IsIniMissing(stored)) claim(DecodeLabelText(stored), column, kNamed);
        }
    }
    for (const auto& label : ShippedLabels()) claim(label.second, label.first, kNamed);
    for (const CHeaderAlias& alias : kOtherProgramHeaders) claim(alias.m_pszHeader, alias.m_pszColumn, alias.m_nPriority);
    return table;
}

bool IsNeverImported(const std::string& column) {
    for (const char* name : kNeverImported) {
        if (column == name) return true;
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

// The first of several values Google puts in one field ("a ::: b"), without its blanks.
std::string FirstValue(const std::string& text) {
    const std::size_t at = text.find(":::");
    const std::string value = at == std::string::npos ? text : text.substr(0, at);
    const std::size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

// A group type as compared: lower case, without Google's "* " mark of the main entry.
std::string TypeKey(const std::string& text) {
    std::string key = Key(FirstValue(text));
    if (key.rfind("* ", 0) == 0) key = Key(key.substr(2));
    return key;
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

}  // namespace

CContactCsvMapping::CContactCsvMapping(const std::vector<std::string>& header,
                                       const std::vector<std::string>& labelFiles)
    : m_vHeader(header), m_vTargets(header.size()) {
    const CNameTable names = BuildNameTable(labelFiles);
    std::map<std::string, std::size_t> groups;  // "kind number" -> group
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string key = Key(header[i]);
        CTarget& target = m_vTargets[i];
        const auto named = names.find(key);
        if (named != names.end()) {
            if (IsNeverImported(named->second.first)) {
                target.m_strNeverImported = named->second.first;
            } else {
                target.m_strColumn = named->second.first;
                target.m_nPriority = named->second.second;
            }
        } else {
            std::string kind, number, part;
            if (SplitGroupHeader(key, kind, number, part)) {
                int partIndex = -2;
                if (part == "type" || part == "label") partIndex = -1;
                for (std::size_t p = 0; p < sizeof kGroupParts / sizeof kGroupParts[0]; ++p) {
                    if (Key(kGroupParts[p].m_pszKind) == kind && Key(kGroupParts[p].m_pszPart) == part)
                        partIndex = static_cast<int>(p);
                }
                bool knownKind = false;
                for (const CGroupPart& g : kGroupParts) knownKind = knownKind || Key(g.m_pszKind) == kind;
                if (knownKind && partIndex != -2) {
                    auto found = groups.find(kind + " " + number);
                    if (found == groups.end()) {
                        found = groups.emplace(kind + " " + number, m_vGroups.size()).first;
                        m_vGroups.push_back(CGroup{kind});
                    }
                    target.m_bGroup = true;
                    target.m_nGroup = found->second;
                    target.m_nPart = partIndex;
                    if (partIndex == -1) m_vGroups[found->second].m_nTypePosition = i;
                }
            }
        }
        if (target.m_strColumn.empty() && !target.m_bGroup) m_vSkipped.push_back(i);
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
        if (target.m_strColumn == column) return true;
    }
    return false;
}

std::string CContactCsvMapping::ColumnOf(const std::string& field, const std::vector<std::string>& labelFiles) {
    CContactCsvMapping mapping({field}, labelFiles);
    return mapping.m_vTargets[0].m_strColumn;
}

ColumnValueList CContactCsvMapping::MapRow(const std::vector<std::string>& fields, bool* birthdayLeftEmpty) const {
    std::map<std::string, std::pair<int, std::string>> best;
    auto offer = [&best](const std::string& column, const std::string& value, int priority) {
        if (column.empty() || value.empty()) return;
        auto found = best.find(column);
        if (found == best.end() || found->second.first < priority) best[column] = std::make_pair(priority, value);
    };
    for (std::size_t i = 0; i < m_vTargets.size() && i < fields.size(); ++i) {
        const CTarget& target = m_vTargets[i];
        if (!target.m_bGroup) {
            offer(target.m_strColumn, fields[i], target.m_nPriority);
            continue;
        }
        if (target.m_nPart < 0) continue;
        const CGroup& group = m_vGroups[target.m_nGroup];
        const CGroupPart& part = kGroupParts[target.m_nPart];
        const std::string type =
            group.m_nTypePosition < fields.size() ? TypeKey(fields[group.m_nTypePosition]) : std::string();
        const std::string value = FirstValue(fields[i]);
        if (group.m_strKind == "phone") {
            if (type == "mobile")
                offer("mobile", value, kTyped);
            else if (type == "work mobile")
                offer("comp_Mobile", value, kTyped);
            else if (type == "work")
                offer("comp_phone", value, kTyped);
            else if (type.find("fax") == std::string::npos && type.find("pager") == std::string::npos)
                offer("mobile", value, kGuessed);  // the one personal number the record has
        } else if (type == "work") {
            offer(part.m_pszWork, value, kTyped);
        } else {
            offer(part.m_pszPersonal, value, type == "home" ? kTyped : kGuessed);
        }
    }

    if (birthdayLeftEmpty != nullptr) *birthdayLeftEmpty = false;
    auto birthday = best.find("birthday");
    if (birthday != best.end()) {
        const std::string text = birthday->second.second;
        birthday->second.second = NormaliseBirthday(text);
        if (birthday->second.second.empty()) {
            best.erase(birthday);
            // The export writes a missing birthday as null, and other programs write zeros
            // ("0/0/00"): neither is a date that was left out.
            if (birthdayLeftEmpty != nullptr && text.find_first_of("123456789") != std::string::npos)
                *birthdayLeftEmpty = true;
        }
    }

    ColumnValueList out;
    for (const std::string& column : AddressRecord::ColumnNames()) {
        const auto found = best.find(column);
        if (found != best.end()) out.emplace_back(column, found->second.second);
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
