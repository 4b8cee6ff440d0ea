// The one place that says which vCard property fills which column of AddressRecord, and
// back: N family and given name into lastName and firstName (FN, or else the e-mail, when
// there is no given name, since firstName is required); the home ADR into street (street,
// extended and post-office lines joined with line breaks), city, postalCode, and region
// and country into address; the work ADR into comp_street, comp_city, comp_postalcode and
// comp_country; TEL by type (cell: mobile, work: comp_phone, work cell: comp_Mobile; other
// numbers into the first of these still free; fax numbers nowhere); EMAIL (home, else the
// preferred other one: email; work: comp_Email); ORG's first component into company;
// TITLE, URL and NOTE into comp_job_title, comp_Web and Notes; BDAY into birthday (only a
// whole date that exists); PHOTO (inline data, any picture format CPictureToJpeg reads,
// stored as JPEG; links are not fetched) into user_image; UID into CLSID when it is a GUID.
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
        std::vector<std::string> m_vNotes;                 // a value cut, a birthday or photo not stored ...
        std::map<std::string, std::size_t> m_mapUnmapped;  // property name -> properties that map nowhere
    };

    // One property of a card written for a record, before the version's syntax is applied.
    struct COutProperty {
        enum class Kind { Text, Compound, Uri, Date, Photo };
        std::string m_strName;
        std::vector<std::string> m_vTypes;   // lower case: {"work", "voice"}
        std::vector<std::string> m_vValues;  // the text, or the components of a compound value
        Kind m_eKind = Kind::Text;
    };

    // Fills a cleared `record` from the card (CLSID only from a GUID UID, user_id left 0),
    // texts cut to their columns at a character boundary. False with the reason when the
    // card gives no record: a mapped value that does not decode, or nothing to put into
    // firstName.
    static bool CardToRecord(const CVCard& card, AddressRecord& record, CReport& report, std::string& refusal);

    // The properties for every non-empty mapped column, in the order a card lists them
    // (N, ADR, TEL, EMAIL, ORG, TITLE, URL, NOTE, BDAY, PHOTO); FN, UID and VERSION are the
    // writer's.
    static std::vector<COutProperty> RecordToProperties(const AddressRecord& record);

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
    // The parts of a birthday column text ("YYYY-MM-DD hh:mm:ss", the time optional). False
    // for anything that is no existing date (an empty text, "null").
    static bool BirthdayParts(const std::string& birthday, int& year, int& month, int& day, int& hour, int& minute,
                              int& second);
};
