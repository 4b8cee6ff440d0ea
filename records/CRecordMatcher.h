// Finds the records of an address book that a contact may double ("possible doubles"): a
// record with the contact's key (its CLSID, or a UID kept in its further values, compared
// without regard to case and to a "urn:uuid:" before it), one with one of its e-mail
// addresses (without regard to case), one with one of its mobile numbers (the same last
// eight digits, numbers of fewer than six digits not compared; a landline such as a
// company's switchboard is shared by many people and not compared), or one with its first and last
// name (both given, without regard to case and blanks) together with one more equal value:
// any other column or further value both hold.
// Built once from the book's records (their columns and further values; the photo is not
// looked at), then asked for each contact. Used by the imports (is this card or row in the
// book already?) and by the main window's search for doubles.
// A value type; not thread-safe while records are added.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "AddressRecord.h"

class CRecordMatcher {
public:
    enum class EReason { Key, Email, Phone, NameAndMore };

    struct CMatch {
        std::size_t m_nIndex = 0;  // the record's place in the order it was added
        EReason m_eReason = EReason::Key;
    };

    // Adds a record of the book (its photo may be left out).
    void Add(const AddressRecord& record);
    std::size_t Size() const { return m_vRecords.size(); }
    const AddressRecord& Record(std::size_t index) const { return m_vRecords[index]; }

    // The first record added that `contact` may double, by the strongest reason (key, then
    // e-mail, phone, name); false when none.
    bool Find(const AddressRecord& contact, CMatch& match) const;
    // Every record added that `contact` may double, in the order added, each once with its
    // strongest reason. A record that was added is found for itself (by its key): a search
    // for doubles within the book leaves it out.
    std::vector<CMatch> FindAll(const AddressRecord& contact) const;

    // The texts compared: a key, an e-mail address, a phone number (its last eight digits),
    // a name. Empty for a value that is not compared.
    static std::string KeyOf(const std::string& key);
    static std::string EmailOf(const std::string& address);
    static std::string PhoneOf(const std::string& number);
    static std::string NameOf(const AddressRecord& record);
    // The reason in words, for messages: "the same key", "the same e-mail address" ...
    static const char* ReasonText(EReason reason);

private:
    using Index = std::unordered_multimap<std::string, std::size_t>;
    static std::vector<std::string> Keys(const AddressRecord& record);
    static std::vector<std::string> Emails(const AddressRecord& record);
    static std::vector<std::string> Phones(const AddressRecord& record);
    // Whether two records with the same name share one more value.
    static bool ShareAnotherValue(const AddressRecord& a, const AddressRecord& b);

    std::vector<AddressRecord> m_vRecords;
    Index m_keys;
    Index m_emails;
    Index m_phones;
    Index m_names;
};
