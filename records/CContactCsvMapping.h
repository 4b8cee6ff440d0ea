// Where the columns of a CSV file go in the address book: the one table that maps a header
// field to a column of quorvendal_addressbook or to the records' More details. A header
// field names a column by
//   - the column's name;
//   - the column's label (DB_TEXT) in any shipped language, or in a language file given,
//     so that the program's own export (headed with the labels of the language in use) comes
//     back in;
//   - a header of another program's export: the Google Contacts CSV and the Outlook CSV.
// Comparison ignores letter case (ASCII) and surrounding blanks. Google's numbered groups
// ("Phone 1 - Value" with "Phone 1 - Type", "Address 2 - City" with "Address 2 - Type", ...)
// go by their type: the first mobile number into mobile, a work number into comp_phone, a
// work mobile into comp_Mobile, a home or other number into More details (never into a
// company column); the same for Outlook's phone columns. Several values that Google joins in
// one field (" ::: ") are values of their own: the first into its column, the others into
// More details. What has no column goes to More details: Outlook's further phones and
// e-mails, a home country or region, a middle name, nickname, categories, and every column
// that maps nowhere else, under its header as its label (its kind guessed from the value).
// The program's own "More details" column comes back as its lines. A single "Name" column
// gives the first and last name (the first word, and the rest; "Lee, Ann" the other way
// round) when no column names them; a row without a person takes its company (or its
// e-mail address) as its name. A web address in a photo column is kept in More details, never
// stored as the photo. The columns an import never writes (the owner, gui_attribute,
// server_cfg_file) and the fields Outlook adds about its e-mail addresses (their type and
// display name) and its record (priority, sensitivity, private) are skipped.
// The user may choose another place for any field (a column, More details, or nothing).
// Birthdays are brought into the table's form when their date is certain and left empty
// otherwise; one without a year is kept in More details as such.
// No widgets, no server; a value type, safe to copy and to use on any thread.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "AddressRecord.h"

class CContactCsvMapping {
public:
    // The places a field can be sent to besides a column, as the import's preview names them.
    static const char* const kToDetails;  // "More details"
    static const char* const kToNothing;  // "(not imported)"

    // Maps the fields of `header`. `labelFiles`: language files whose DB_TEXT labels name
    // columns as well (the one in use, which the user may have edited); the shipped labels
    // are always known. `chosen`: per field, the place the user chose (a column name,
    // kToDetails or kToNothing), or empty for the mapping's own.
    explicit CContactCsvMapping(const std::vector<std::string>& header,
                                const std::vector<std::string>& labelFiles = {},
                                const std::vector<std::string>& chosen = {});

    // What one data row gives.
    struct CRow {
        AddressRecord m_record;          // the columns and the further values
        bool m_bBirthdayLeftEmpty = false;  // a birthday that could not be read for certain
        bool m_bEmpty = false;           // no value of the row went anywhere
        std::vector<std::string> m_vNotes;
        std::map<std::string, std::size_t> m_mapDetails;  // header -> values kept in More details
    };
    CRow MapRecord(const std::vector<std::string>& fields) const;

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
    // Where the field at `position` goes, as the preview shows it: a column's name,
    // kToDetails, kToNothing, or the group it belongs to ("Phone 1" by its type).
    std::string PlaceOf(std::size_t position) const;
    // The places a field may be sent to: the columns an import writes, kToDetails and
    // kToNothing.
    static std::vector<std::string> Places();

    // The column one header field names on its own (its name, a label, a known header), or
    // empty; "" also for Google's typed group fields and for fields kept in More details.
    static std::string ColumnOf(const std::string& field, const std::vector<std::string>& labelFiles = {});
    // "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss" for a birthday whose date is certain:
    //   2020-01-02, 2020-01-02 03:04:05 (the table's own form), 2020/1/2, 15.4.1980 (day
    //   first), 1/2/1980 or 4/15/1980 (month/day or day/month: only when one of the two is
    //   above 12, or both are the same).
    // Empty for everything else: no year (--04-15), a two-digit year, a date that does not
    // exist, text.
    static std::string NormaliseBirthday(const std::string& text);
    // "--MMDD" for a date without a year ("--04-15", "--0415"), else empty.
    static std::string NoYearBirthday(const std::string& text);

private:
    enum class EKind {
        Nothing,      // skipped
        Column,       // a column of its own
        Group,        // a part of one of Google's numbered groups
        Detail,       // a further value of a known kind (m_strProperty, m_strParams)
        Part,         // a part of a column's property (m_strProperty, m_strType, m_nComponent)
        Labelled,     // a further value under the header as its label
        DetailsText,  // the program's own "More details" column
        FullName,     // a single "Name" column
        Photo,        // a photo column: a picture in Base64, or a web address
    };
    struct CTarget {
        EKind m_eKind = EKind::Nothing;
        std::string m_strColumn;         // Column
        std::string m_strNeverImported;  // Nothing: the column named, when an import never writes it
        int m_nPriority = 0;
        bool m_bAppend = false;          // Column: a further line of it (Outlook's "Home Street 2")
        std::size_t m_nGroup = 0;        // Group
        int m_nPart = -1;                // Group: its part in the group table; -1: the type field
        std::string m_strProperty;       // Detail, Part
        std::string m_strParams;         // Detail
        std::string m_strType;           // Part
        std::size_t m_nComponent = 0;    // Part
    };
    struct CGroup {
        std::string m_strKind;  // lower case: "phone", "e-mail", "address", "website", ...
        std::size_t m_nTypePosition = static_cast<std::size_t>(-1);
    };

    std::vector<std::string> m_vHeader;
    std::vector<CTarget> m_vTargets;  // one per header field
    std::vector<CGroup> m_vGroups;
    std::vector<std::size_t> m_vSkipped;
};
