// One further value of an address-book record, beyond what its columns hold: a property of
// vCard's shape (a name, its parameters, its value) and the label the user or the writing
// program gave it ("Holiday house", the header of a CSV column). The record's further values
// live in the table quorvendal_addressbook_details, in their order, keyed by the record's
// CLSID and owner, and go with the record (AddressRecord::moreDetails).
// The texts are those of a vCard 4.0 content line: the name in upper case ("TEL",
// "NICKNAME", "X-SKYPE"), the parameters as they follow the name, without the first ';'
// ("TYPE=home,voice;PREF=1"), and the value with its escapes in place ("a\,b", the
// components of a compound value joined with ';'), so that a property another program wrote
// goes out again as it came. Plain value types; the helpers are pure.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct CRecordDetail {
    std::string m_strName;
    std::string m_strParams;
    std::string m_strValue;
    std::string m_strLabel;

    CRecordDetail() = default;
    CRecordDetail(std::string name, std::string params, std::string value, std::string label = std::string())
        : m_strName(std::move(name)), m_strParams(std::move(params)), m_strValue(std::move(value)),
          m_strLabel(std::move(label)) {}

    bool operator==(const CRecordDetail& other) const {
        return m_strName == other.m_strName && m_strParams == other.m_strParams && m_strValue == other.m_strValue &&
               m_strLabel == other.m_strLabel;
    }
    bool operator!=(const CRecordDetail& other) const { return !(*this == other); }

    // The parameters as (NAME, value) pairs, one pair per value, names in upper case and
    // values without their double quotes: "TYPE=home,voice;PREF=1" gives (TYPE, home),
    // (TYPE, voice), (PREF, 1). A parameter without '=' gives (TYPE, itself), as 2.1 writes
    // types.
    std::vector<std::pair<std::string, std::string>> Params() const;
    // The TYPE values in lower case, in order.
    std::vector<std::string> Types() const;
    bool HasType(const std::string& type) const;
    // The first value of parameter `name` (any letter case), or empty.
    std::string Param(const std::string& name) const;

    // The parameter text of (NAME, value) pairs: the values of one name joined with ',' in
    // one parameter, a value that holds ';', ',' or ':' put between double quotes.
    static std::string ParamsText(const std::vector<std::pair<std::string, std::string>>& params);
    // The value's components (split at ';' that no backslash escapes), escapes kept.
    std::vector<std::string> Components() const;
    // The value as a text: escapes undone (\\n a line break), components joined with ';' as
    // they stand.
    std::string Text() const { return Unescape(m_strValue); }

    // A text as a vCard 4.0 value writes it: backslash, comma and semicolon escaped with a
    // backslash, line breaks (CR LF, CR or LF) as \\n.
    static std::string Escape(const std::string& text);
    // Undoes those escapes (and "\\:", which some writers use); any other backslash stays.
    static std::string Unescape(const std::string& text);

    // The parameter that marks the parts of a column's property its columns cannot hold: a
    // middle name, prefix or suffix beside firstName and lastName (N), a home address's
    // region and country, the work address's region (ADR with its TYPE), an organisation's
    // units beside company (ORG). Such a value goes out as one property with the columns'
    // parts, never on its own; its other components are empty.
    static const char* const kColumnsParam;  // "X-CORVINADEX-COLUMNS"
    bool IsColumnsPart() const;
    // Such a part: `name`, TYPE `type` when given, the marker, and the components.
    static CRecordDetail ColumnsPart(const std::string& name, const std::string& type,
                                     const std::vector<std::string>& components);
    // Adds `part` to `details`: its non-empty components into the part of the same property
    // and TYPE there (the first part there keeps its place), or as a new part.
    static void AddColumnsPart(std::vector<CRecordDetail>& details, const CRecordDetail& part);
};

using CRecordDetails = std::vector<CRecordDetail>;
