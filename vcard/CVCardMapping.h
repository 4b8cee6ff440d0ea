// The one place that says which vCard property fills which column of AddressRecord, and
// what goes to the record's further values (More details, AddressRecord::moreDetails), and
// back. The columns take:
//   N family and given name: lastName and firstName (FN, else the family name, the company
//   or the e-mail when there is no given name, since firstName is required); the home ADR:
//   street (street, extended and post-office lines joined with line breaks), city and
//   postalCode; the work ADR: comp_street, comp_city, comp_postalcode and comp_country; the
//   first cell phone: mobile, the first work phone: comp_phone, the first work cell phone:
//   comp_Mobile; the home (else the first untyped) e-mail: email, the work e-mail:
//   comp_Email; ORG's first component: company; the first TITLE and URL: comp_job_title and
//   comp_Web; the NOTEs: Notes; a whole BDAY: birthday; the first inline PHOTO that is a
//   picture: user_image (CPictureToJpeg::ToPhoto); a UID that is a GUID: CLSID.
// Everything else a card holds goes to More details as its writer wrote it (name, parameters
// and value, CRecordDetail), so that it goes out again: further phones, e-mails, addresses
// and web addresses, home and other landlines and faxes (never into a company column),
// NICKNAME, CATEGORIES, ANNIVERSARY, IMPP, RELATED, GENDER, another program's own
// properties, a UID that is no GUID, a birthday without a year ("--MMDD", Apple's year
// 1604), and the parts of a column's property its columns lack (CRecordDetail::
// ColumnsPart: N's further names, the home address's region and country, the work
// address's region, ORG's units). A property in an item group with an X-ABLabel takes the
// label along, and goes to More details with it. PRODID and REV are left out (a writer
// makes its own). A value that cannot be decoded, or whose quoted-printable is damaged, is
// kept as it stands and said in the report; only a card without any name is refused.
// The web-site login and password columns are never written to a card.
// Pure functions; safe on any thread.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "../records/AddressRecord.h"
#include "CVCard.h"

class CVCardMapping {
public:
    // What reading a card found beside the record.
    struct CReport {
        std::vector<std::string> m_vNotes;                 // a value cut, kept as it stands ...
        std::map<std::string, std::size_t> m_mapUnmapped;  // property name -> properties left out
        std::map<std::string, std::size_t> m_mapDetails;   // property name -> values put into More details
    };

    // What CardToRecord does beside the mapping.
    struct COptions {
        // False: the photo is not decoded (user_image stays empty), for a look at the cards
        // that does not keep them (the check for doubles before an import).
        bool m_bPhoto = true;
    };

    // One property of a card written for a record, before the version's syntax is applied.
    struct COutProperty {
        // Raw: a further value; m_strParams and m_vValues[0] as stored (CRecordDetail).
        // NoYearDate: "--MMDD".
        enum class Kind { Text, Compound, Uri, Date, NoYearDate, Photo, Raw };
        std::string m_strName;
        std::vector<std::string> m_vTypes;   // lower case: {"work", "voice"}
        std::vector<std::string> m_vValues;  // the text, or the components of a compound value
        Kind m_eKind = Kind::Text;
        std::string m_strParams;  // further parameters as stored (Raw, and a no-year date's)
        std::string m_strLabel;   // written as the item group's X-ABLabel when not empty
    };

    // Fills a cleared `record` (columns and moreDetails) from the card (CLSID only from a
    // GUID UID, user_id left 0), texts cut to their columns at a character boundary. False
    // with the reason when the card gives no record: nothing to put into firstName.
    static bool CardToRecord(const CVCard& card, AddressRecord& record, CReport& report, std::string& refusal);
    static bool CardToRecord(const CVCard& card, AddressRecord& record, CReport& report, std::string& refusal,
                             const COptions& options);

    // The properties of the record, in the order a card lists them: FN (the stored one,
    // else the name the columns give), N (with its further names), UID (a stored UID, else
    // the CLSID), ADR, TEL, EMAIL, ORG, TITLE, URL, NOTE, BDAY (the column, else a stored
    // birthday without a year), PHOTO, then the other further values in their order.
    // VERSION is the writer's.
    static std::vector<COutProperty> RecordToProperties(const AddressRecord& record);
    // The FN a card of the record gets when no FN is stored: prefix, given name, middle
    // names, family name and suffix, or else the company, else an e-mail address.
    static std::string FormattedName(const AddressRecord& record);

    // A short name of the card for messages: FN, else given and family name, else the
    // first e-mail; empty when it has none.
    static std::string CardName(const CVCard& card);
    // The CLSID form (36 lower-case characters) of a UID that is a GUID, also written as
    // "urn:uuid:...", in braces or in upper case; empty for any other UID.
    static std::string GuidFromUid(const std::string& uid);
    // A vCard date ("19850415", "1985-04-15", with an optional time "T103000" or
    // "T10:30:00" and zone) as the birthday column's "YYYY-MM-DD hh:mm:ss". False with the
    // reason when it is no whole date of the calendar ("--0415" has no year).
    static bool BirthdayFromText(const std::string& text, std::string& birthday, std::string& reason);
    // The month and day of a date without a year: "--0415", "--04-15", or Apple's
    // "1604-04-15" when the year is `omitYear` (its X-APPLE-OMIT-YEAR). False for anything
    // else, and for a day the month does not have in a leap year.
    static bool NoYearFromText(const std::string& text, const std::string& omitYear, int& month, int& day);
    // The parts of a birthday column text ("YYYY-MM-DD hh:mm:ss", the time optional). False
    // for anything that is no existing date (an empty text, "null").
    static bool BirthdayParts(const std::string& birthday, int& year, int& month, int& day, int& hour, int& minute,
                              int& second);
};
