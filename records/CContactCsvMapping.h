// Where the columns of a CSV file go in the address book: the one table that maps a header
// field to a column of quorvendal_addressbook. A header field names a column by
//   - the column's name;
//   - the column's label (DB_TEXT) in any shipped language, or in a language file given,
//     so that the program's own export (headed with the labels of the language in use) comes
//     back in;
//   - a header of another program's export: the Google Contacts CSV and the Outlook CSV.
// Comparison ignores letter case (ASCII) and surrounding blanks. Google's numbered groups
// ("Phone 1 - Value" with "Phone 1 - Type", "Address 2 - City" with "Address 2 - Type", ...)
// go to the personal or the company columns by their type. Columns that map nowhere, and the
// columns an import never writes (the owner, gui_attribute, server_cfg_file), are skipped.
// More formats are added to the tables in the source.
// Birthdays are brought into the table's form when their date is certain and left empty
// otherwise. No widgets, no server; a value type, safe to copy and to use on any thread.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "AddressRecord.h"

class CContactCsvMapping {
public:
    // Maps the fields of `header`. `labelFiles`: language files whose DB_TEXT labels name
    // columns as well (the one in use, which the user may have edited); the shipped labels
    // are always known.
    explicit CContactCsvMapping(const std::vector<std::string>& header,
                                const std::vector<std::string>& labelFiles = {});

    // The (column, value) pairs of one data row, in record column order: every column that
    // got a non-empty value (the first one offered wins, a typed value before a guessed
    // one). A birthday comes in the table's form, or is left out when it could not be read
    // for certain; `birthdayLeftEmpty` (when given) tells whether that happened.
    ColumnValueList MapRow(const std::vector<std::string>& fields, bool* birthdayLeftEmpty = nullptr) const;
    // Positions of the header fields that go nowhere, and the text to name each by.
    const std::vector<std::size_t>& SkippedPositions() const { return m_vSkipped; }
    std::string SkippedName(std::size_t position) const;
    // True when some header field maps to `column`.
    bool MapsTo(const std::string& column) const;
    // The column a skipped field names although an import never writes it (user_id for
    // "Owner"), or empty.
    std::string NeverImportedColumn(std::size_t position) const;

    // The column one header field names on its own (its name, a label, a known header), or
    // empty; "" also for Google's typed group fields.
    static std::string ColumnOf(const std::string& field, const std::vector<std::string>& labelFiles = {});
    // "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss" for a birthday whose date is certain:
    //   2020-01-02, 2020-01-02 03:04:05 (the table's own form), 2020/1/2, 15.4.1980 (day
    //   first), 1/2/1980 or 4/15/1980 (month/day or day/month: only when one of the two is
    //   above 12, or both are the same).
    // Empty for everything else: no year (--04-15), a two-digit year, a date that does not
    // exist, text.
    static std::string NormaliseBirthday(const std::string& text);

private:
    struct CTarget {
        std::string m_strColumn;       // a plain column; empty for a group field or nothing
        std::string m_strNeverImported;  // the column named, when an import never writes it
        int m_nPriority = 0;
        std::size_t m_nGroup = 0;      // a group field: its group
        int m_nPart = -1;              // its part in the group table; -1: the type field
        bool m_bGroup = false;
    };
    struct CGroup {
        std::string m_strKind;  // lower case: "phone", "e-mail", "address", "website"
        std::size_t m_nTypePosition = static_cast<std::size_t>(-1);
    };

    std::vector<std::string> m_vHeader;
    std::vector<CTarget> m_vTargets;  // one per header field
    std::vector<CGroup> m_vGroups;
    std::vector<std::size_t> m_vSkipped;
};
