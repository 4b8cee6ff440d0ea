#include "CRecordDetailsText.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include "CContactText.h"

namespace {

// ---- Kinds and their labels ----

struct CKind {
    const char* m_pszLabel;
    const char* m_pszName;
    std::vector<std::string> m_vTypes;  // all of them present, lower case
};
// More particular kinds before the general ones of the same property.
const std::vector<CKind>& Kinds() {
    static const std::vector<CKind> kinds = {
        {"Work mobile", "TEL", {"work", "cell"}},
        {"Mobile", "TEL", {"cell"}},
        {"Work fax", "TEL", {"work", "fax"}},
        {"Home fax", "TEL", {"home", "fax"}},
        {"Fax", "TEL", {"fax"}},
        {"Pager", "TEL", {"pager"}},
        {"Work phone", "TEL", {"work"}},
        {"Home phone", "TEL", {"home"}},
        {"Phone", "TEL", {}},
        {"Work e-mail", "EMAIL", {"work"}},
        {"Home e-mail", "EMAIL", {"home"}},
        {"E-mail", "EMAIL", {}},
        {"Work address", "ADR", {"work"}},
        {"Home address", "ADR", {"home"}},
        {"Address", "ADR", {}},
        {"Home page", "URL", {"home"}},
        {"Work web page", "URL", {"work"}},
        {"Web address", "URL", {}},
        {"Instant messaging", "IMPP", {}},
        {"Nickname", "NICKNAME", {}},
        {"Categories", "CATEGORIES", {}},
        {"Anniversary", "ANNIVERSARY", {}},
        {"Birthday", "BDAY", {}},
        {"Gender", "GENDER", {}},
        {"Related", "RELATED", {}},
        {"Role", "ROLE", {}},
        {"Job title", "TITLE", {}},
        {"Organisation", "ORG", {}},
        {"Note", "NOTE", {}},
        {"Display name", "FN", {}},
        {"Name", "N", {}},
        {"Language", "LANG", {}},
        {"Time zone", "TZ", {}},
        {"Position", "GEO", {}},
        {"Photo", "PHOTO", {}},
        {"Logo", "LOGO", {}},
        {"Sound", "SOUND", {}},
        {"Key", "KEY", {}},
        {"Address label", "LABEL", {}},
    };
    return kinds;
}

// The parts of the columns' properties: (property, TYPE or "", component) and their labels.
struct CPart {
    const char* m_pszLabel;
    const char* m_pszName;
    const char* m_pszType;
    std::size_t m_nComponent;  // for ORG: the first unit; every further one has the same label
};
const CPart kParts[] = {
    {"Middle name", "N", "", 2},    {"Name prefix", "N", "", 3},      {"Name suffix", "N", "", 4},
    {"Home region", "ADR", "home", 4}, {"Home country", "ADR", "home", 6}, {"Work region", "ADR", "work", 4},
    {"Work country", "ADR", "work", 6}, {"Department", "ORG", "", 1},
};

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

bool IsList(const std::string& name) { return name == "NICKNAME" || name == "CATEGORIES"; }
bool IsCompound(const std::string& name) { return name == "ADR" || name == "N" || name == "ORG" || name == "GENDER"; }
bool IsBinary(const CRecordDetail& d) {
    const std::string encoding = CContactText::Lower(d.Param("ENCODING"));
    return encoding == "b" || encoding == "base64" || d.m_strValue.rfind("data:", 0) == 0;
}
// Values of the RFCs' text kind, kept with their escapes; others as written (another
// program's own, URIs) keep the text as it stands.
bool IsEscapedText(const std::string& name) {
    static const char* const kText[] = {"TEL", "EMAIL", "NOTE", "TITLE", "ROLE", "FN", "LABEL", "KIND", "LANG",
                                        "BDAY", "ANNIVERSARY", "UID", "TZ"};
    for (const char* text : kText) {
        if (name == text) return true;
    }
    return IsList(name) || IsCompound(name);
}
// A property name as a label: letters, digits and '-', upper case, at least two.
bool IsPropertyName(const std::string& label) {
    if (label.size() < 2) return false;
    for (char c : label) {
        if (!(std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-'))
            return false;
    }
    return std::isupper(static_cast<unsigned char>(label[0])) != 0;
}

// Line breaks of a shown value as "\n", and back.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c != '\r') out += c;
    }
    return out;
}
std::string FromOneLine(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Apple's names of its own labels: "_$!<HomePage>!$_" reads "HomePage".
std::string PlainLabel(const std::string& label) {
    if (label.size() > 8 && label.rfind("_$!<", 0) == 0 && label.compare(label.size() - 4, 4, ">!$_") == 0)
        return label.substr(4, label.size() - 8);
    return label;
}

std::string NoYearText(const std::string& value, const CRecordDetailsText::CLabels& labels) {
    if (value.size() != 6 || value.rfind("--", 0) != 0) return std::string();
    const int month = std::atoi(value.substr(2, 2).c_str());
    const int day = std::atoi(value.substr(4, 2).c_str());
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::string();
    return std::to_string(day) + " " + labels.Shown(kMonths[month - 1]);
}

// "15 April", "April 15", "--0415" or "--04-15" as "--0415"; empty for anything else.
std::string NoYearValue(const std::string& text, const CRecordDetailsText::CLabels& labels) {
    const std::string value = CContactText::Trim(text);
    int month = 0;
    int day = 0;
    if (value.rfind("--", 0) == 0) {
        std::string digits;
        for (char c : value.substr(2)) {
            if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
            else if (c != '-') return std::string();
        }
        if (digits.size() != 4) return std::string();
        month = std::atoi(digits.substr(0, 2).c_str());
        day = std::atoi(digits.substr(2).c_str());
    } else {
        const std::size_t space = value.find(' ');
        if (space == std::string::npos) return std::string();
        std::string first = value.substr(0, space);
        std::string second = CContactText::Trim(value.substr(space + 1));
        if (!first.empty() && std::isalpha(static_cast<unsigned char>(first[0]))) std::swap(first, second);
        for (int m = 0; m < 12; ++m) {
            if (labels.Names(second, kMonths[m]) ||
                CContactText::Lower(second) == CContactText::Lower(std::string(kMonths[m]).substr(0, 3)))
                month = m + 1;
        }
        if (first.empty() || first.find_first_not_of("0123456789") != std::string::npos) return std::string();
        day = std::atoi(first.c_str());
    }
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::string();
    char out[8];
    std::snprintf(out, sizeof out, "--%02d%02d", month, day);
    return out;
}

// The value as shown.
std::string ShownValue(const CRecordDetail& d, const CRecordDetailsText::CLabels& labels) {
    if (IsBinary(d)) return "(data, " + std::to_string((d.m_strValue.size() * 3 / 4 + 1023) / 1024) + " KB)";
    if (d.m_strName == "BDAY" || d.m_strName == "ANNIVERSARY") {
        const std::string noYear = NoYearText(d.m_strValue, labels);
        if (!noYear.empty()) return noYear;
    }
    if (!IsEscapedText(d.m_strName)) return OneLine(d.m_strValue);
    if (IsList(d.m_strName) || IsCompound(d.m_strName)) {
        const char separator = IsList(d.m_strName) ? ',' : ';';
        std::string shown;
        std::string piece;
        auto flush = [&]() {
            const std::string text = CContactText::Trim(CRecordDetail::Unescape(piece));
            if (!text.empty()) shown += (shown.empty() ? "" : ", ") + text;
            piece.clear();
        };
        for (std::size_t i = 0; i < d.m_strValue.size(); ++i) {
            const char c = d.m_strValue[i];
            if (c == '\\' && i + 1 < d.m_strValue.size()) {
                piece += c;
                piece += d.m_strValue[++i];
            } else if (c == separator) {
                flush();
            } else {
                piece += c;
            }
        }
        flush();
        return OneLine(shown);
    }
    return OneLine(d.Text());
}

// What a line names: the value's position among the details (and its part), and its text.
struct CItem {
    std::size_t m_nDetail = 0;
    int m_nComponent = -1;  // a part's component; -1: the whole value
    std::string m_strLabel;
    std::string m_strLine;
};

const CPart* PartFor(const CRecordDetail& d, std::size_t component) {
    const CPart* found = nullptr;
    for (const CPart& part : kParts) {
        if (d.m_strName != part.m_pszName) continue;
        if (*part.m_pszType != '\0' && !d.HasType(part.m_pszType)) continue;
        if (part.m_nComponent == component || (d.m_strName == "ORG" && component >= part.m_nComponent)) found = &part;
    }
    return found;
}

std::vector<CItem> Items(const CRecordDetails& details, const CRecordDetailsText::CLabels& labels) {
    std::vector<CItem> items;
    for (std::size_t i = 0; i < details.size(); ++i) {
        const CRecordDetail& d = details[i];
        if (d.IsColumnsPart()) {
            const std::vector<std::string> components = d.Components();
            for (std::size_t k = 0; k < components.size(); ++k) {
                const std::string text = OneLine(CContactText::Trim(CRecordDetail::Unescape(components[k])));
                const CPart* part = PartFor(d, k);
                if (text.empty() || part == nullptr) continue;
                const std::string label = labels.Shown(part->m_pszLabel);
                items.push_back({i, static_cast<int>(k), label, label + ": " + text});
            }
            continue;
        }
        const std::string label = CRecordDetailsText::LabelOf(d, labels);
        items.push_back({i, -1, label, label + ": " + ShownValue(d, labels)});
    }
    return items;
}

// The stored form of a value typed for a value of kind `name` (`before` is the value it
// replaces, when there is one).
std::string StoredValue(const std::string& name, const std::string& typed, const CRecordDetail* before,
                        const CRecordDetailsText::CLabels& labels) {
    const std::string text = FromOneLine(typed);
    if (name == "BDAY" || name == "ANNIVERSARY") {
        const std::string noYear = NoYearValue(text, labels);
        if (!noYear.empty()) return noYear;
    }
    if (!IsEscapedText(name)) return typed;
    if (IsList(name)) {
        std::string out;
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t comma = text.find(',', start);
            if (comma == std::string::npos) comma = text.size();
            const std::string piece = CContactText::Trim(text.substr(start, comma - start));
            if (!piece.empty()) out += (out.empty() ? "" : ",") + CRecordDetail::Escape(piece);
            start = comma + 1;
        }
        return out;
    }
    if (IsCompound(name)) {
        // The shown pieces back in the places they came from, when there are as many.
        std::vector<std::string> pieces;
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t comma = text.find(", ", start);
            if (comma == std::string::npos) comma = text.size();
            pieces.push_back(CContactText::Trim(text.substr(start, comma - start)));
            start = comma + 2;
        }
        std::vector<std::string> components =
            before != nullptr ? before->Components() : std::vector<std::string>(name == "ADR" ? 7 : name == "N" ? 5 : 1);
        std::vector<std::size_t> filled;
        for (std::size_t k = 0; k < components.size(); ++k) {
            if (!CContactText::Trim(CRecordDetail::Unescape(components[k])).empty()) filled.push_back(k);
        }
        if (filled.size() == pieces.size()) {
            for (std::size_t p = 0; p < pieces.size(); ++p) components[filled[p]] = CRecordDetail::Escape(pieces[p]);
        } else {
            for (std::string& c : components) c.clear();
            // All of it where a reader looks first: the street of an address, the family
            // name, the organisation.
            components[name == "ADR" ? 2 : 0] = CRecordDetail::Escape(CContactText::Trim(text));
        }
        std::string out;
        for (std::size_t k = 0; k < components.size(); ++k) out += (k == 0 ? "" : ";") + components[k];
        return out;
    }
    return CRecordDetail::Escape(text);
}

// The kind a new value gets from its label, or from its text when the label names none.
CRecordDetail NewValue(const std::string& label, const std::string& value, const CRecordDetailsText::CLabels& labels) {
    for (const CKind& kind : Kinds()) {
        if (!labels.Names(label, kind.m_pszLabel)) continue;
        std::string params;
        for (const std::string& type : kind.m_vTypes) params += (params.empty() ? "TYPE=" : ",") + type;
        return CRecordDetail(kind.m_pszName, params, StoredValue(kind.m_pszName, value, nullptr, labels));
    }
    if (IsPropertyName(label)) return CRecordDetail(label, "", StoredValue(label, value, nullptr, labels));
    std::string name = "NOTE";
    const std::string text = CContactText::Trim(value);
    std::size_t digits = 0;
    bool phone = !text.empty();
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) ++digits;
        else if (std::string(" +-()./").find(c) == std::string::npos) phone = false;
    }
    if (text.find('@') != std::string::npos && text.find(' ') == std::string::npos) name = "EMAIL";
    else if (phone && digits >= 3) name = "TEL";
    else if (text.find("://") != std::string::npos && text.find(' ') == std::string::npos) name = "URL";
    return CRecordDetail(name, "", StoredValue(name, value, nullptr, labels), label.empty() ? std::string() : label);
}

// A line split into its label and value at the first ": ".
void SplitLine(const std::string& line, std::string& label, std::string& value) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) {
        if (!line.empty() && line.back() == ':') {
            label = CContactText::Trim(line.substr(0, line.size() - 1));
            value.clear();
        } else {
            label.clear();
            value = line;
        }
        return;
    }
    label = CContactText::Trim(line.substr(0, colon));
    value = CContactText::Trim(line.substr(colon + 2));
}

}  // namespace

void CRecordDetailsText::CLabels::Set(const std::string& english, const std::string& shown) {
    m_mapShown[english] = shown;
}

std::string CRecordDetailsText::CLabels::Shown(const std::string& english) const {
    const auto found = m_mapShown.find(english);
    return found == m_mapShown.end() || found->second.empty() ? english : found->second;
}

bool CRecordDetailsText::CLabels::Names(const std::string& typed, const std::string& english) const {
    const std::string lower = CContactText::Lower(typed);
    return lower == CContactText::Lower(english) || lower == CContactText::Lower(Shown(english));
}

const CRecordDetailsText::CLabels& CRecordDetailsText::English() {
    static const CLabels english;
    return english;
}

std::vector<std::string> CRecordDetailsText::LabelTexts() {
    std::vector<std::string> texts;
    for (const CKind& kind : Kinds()) texts.push_back(kind.m_pszLabel);
    for (const CPart& part : kParts) texts.push_back(part.m_pszLabel);
    for (const char* month : kMonths) texts.push_back(month);
    return texts;
}

CRecordDetail CRecordDetailsText::ValueFor(const std::string& label, const std::string& text, const CLabels& labels) {
    for (const CPart& part : kParts) {
        if (!labels.Names(label, part.m_pszLabel)) continue;
        std::vector<std::string> components(std::string(part.m_pszName) == "ADR" ? 7
                                            : std::string(part.m_pszName) == "N" ? 5
                                                                                 : part.m_nComponent + 1);
        components[part.m_nComponent] = CRecordDetail::Escape(CContactText::Trim(text));
        return CRecordDetail::ColumnsPart(part.m_pszName, part.m_pszType, components);
    }
    return NewValue(label, text, labels);
}

std::string CRecordDetailsText::LabelOf(const CRecordDetail& detail, const CLabels& labels) {
    if (!detail.m_strLabel.empty()) return PlainLabel(detail.m_strLabel);
    for (const CKind& kind : Kinds()) {
        if (detail.m_strName != kind.m_pszName) continue;
        bool all = true;
        for (const std::string& type : kind.m_vTypes) all = all && detail.HasType(type);
        if (all) return labels.Shown(kind.m_pszLabel);
    }
    return detail.m_strName;
}

std::vector<std::string> CRecordDetailsText::Lines(const CRecordDetails& details, const CLabels& labels) {
    std::vector<std::string> lines;
    for (const CItem& item : Items(details, labels)) lines.push_back(item.m_strLine);
    return lines;
}

std::string CRecordDetailsText::Text(const CRecordDetails& details, const CLabels& labels) {
    std::string text;
    for (const std::string& line : Lines(details, labels)) text += (text.empty() ? "" : "\n") + line;
    return text;
}

CRecordDetails CRecordDetailsText::Apply(const CRecordDetails& before, const std::string& text, const CLabels& labels) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = CContactText::Trim(text.substr(start, end - start));
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }

    const std::vector<CItem> items = Items(before, labels);
    std::vector<bool> used(items.size(), false);
    // What each line became: an item kept or changed, or a new value.
    struct COutcome {
        int m_nItem = -1;
        std::string m_strValue;  // the typed value of a changed or new line
        std::string m_strLabel;
        bool m_bChanged = false;
    };
    std::vector<COutcome> outcomes(lines.size());
    for (std::size_t l = 0; l < lines.size(); ++l) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!used[i] && items[i].m_strLine == lines[l]) {
                used[i] = true;
                outcomes[l].m_nItem = static_cast<int>(i);
                break;
            }
        }
    }
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (outcomes[l].m_nItem >= 0) continue;
        SplitLine(lines[l], outcomes[l].m_strLabel, outcomes[l].m_strValue);
        outcomes[l].m_bChanged = true;
        if (outcomes[l].m_strValue.empty()) continue;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!used[i] && CContactText::Lower(items[i].m_strLabel) == CContactText::Lower(outcomes[l].m_strLabel)) {
                used[i] = true;
                outcomes[l].m_nItem = static_cast<int>(i);
                break;
            }
        }
    }

    // The columns' parts: each keeps the components whose lines stayed.
    CRecordDetails parts;
    std::vector<std::vector<std::string>> partComponents;
    std::vector<std::size_t> partOf(before.size(), static_cast<std::size_t>(-1));
    for (std::size_t d = 0; d < before.size(); ++d) {
        if (!before[d].IsColumnsPart()) continue;
        partOf[d] = parts.size();
        parts.push_back(before[d]);
        std::vector<std::string> components = before[d].Components();
        // Components no line shows (none, normally) stay; the shown ones come back from the lines.
        for (std::size_t k = 0; k < components.size(); ++k) {
            if (PartFor(before[d], k) != nullptr) components[k].clear();
        }
        partComponents.push_back(components);
    }
    auto setPart = [&](std::size_t part, std::size_t component, const std::string& value, bool unit) {
        std::vector<std::string>& components = partComponents[part];
        if (components.size() <= component) components.resize(component + 1);
        if (unit) {
            // Departments fill the units in their order.
            std::size_t k = 1;
            while (k < components.size() && !components[k].empty()) ++k;
            if (components.size() <= k) components.resize(k + 1);
            components[k] = value;
            return;
        }
        components[component] = value;
    };
    auto partFor = [&](const CPart& part) {
        for (std::size_t p = 0; p < parts.size(); ++p) {
            if (parts[p].m_strName == part.m_pszName && (*part.m_pszType == '\0' || parts[p].HasType(part.m_pszType)))
                return p;
        }
        parts.push_back(CRecordDetail::ColumnsPart(part.m_pszName, part.m_pszType, {}));
        partComponents.emplace_back(part.m_pszName == std::string("ADR") ? 7 : part.m_pszName == std::string("N") ? 5 : 1);
        return parts.size() - 1;
    };

    CRecordDetails others;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const COutcome& outcome = outcomes[l];
        if (outcome.m_nItem >= 0) {
            const CItem& item = items[static_cast<std::size_t>(outcome.m_nItem)];
            const CRecordDetail& old = before[item.m_nDetail];
            if (item.m_nComponent >= 0) {
                const std::string value = outcome.m_bChanged
                                              ? CRecordDetail::Escape(FromOneLine(outcome.m_strValue))
                                              : old.Components()[static_cast<std::size_t>(item.m_nComponent)];
                setPart(partOf[item.m_nDetail], static_cast<std::size_t>(item.m_nComponent), value,
                        old.m_strName == "ORG");
            } else if (!outcome.m_bChanged) {
                others.push_back(old);
            } else {
                CRecordDetail changed = old;
                changed.m_strValue = StoredValue(old.m_strName, outcome.m_strValue, &old, labels);
                // A binary value typed over becomes text.
                if (IsBinary(old)) changed = NewValue(outcome.m_strLabel, outcome.m_strValue, labels);
                others.push_back(changed);
            }
            continue;
        }
        if (outcome.m_strValue.empty()) continue;
        const CPart* named = nullptr;
        for (const CPart& part : kParts) {
            if (labels.Names(outcome.m_strLabel, part.m_pszLabel)) named = &part;
        }
        if (named != nullptr) {
            setPart(partFor(*named), named->m_nComponent, CRecordDetail::Escape(FromOneLine(outcome.m_strValue)),
                    std::string(named->m_pszName) == "ORG");
            continue;
        }
        others.push_back(NewValue(outcome.m_strLabel, outcome.m_strValue, labels));
    }

    CRecordDetails out;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        bool any = false;
        for (const std::string& component : partComponents[p]) any = any || !component.empty();
        if (!any) continue;
        CRecordDetail part = parts[p];
        std::string value;
        for (std::size_t k = 0; k < partComponents[p].size(); ++k) value += (k == 0 ? "" : ";") + partComponents[p][k];
        part.m_strValue = value;
        out.push_back(part);
    }
    out.insert(out.end(), others.begin(), others.end());
    return out;
}
