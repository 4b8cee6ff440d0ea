#include "CRecordMerge.h"

#include <cctype>

#include "CContactText.h"
#include "CRecordMatcher.h"

namespace {

using Field = std::string AddressRecord::*;

// A column that stands for one property of its own.
struct CColumnProperty {
    Field m_pField;
    const char* m_pszName;
    const char* m_pszParams;
};
const CColumnProperty kColumnProperties[] = {
    {&AddressRecord::mobile, "TEL", "TYPE=cell"},
    {&AddressRecord::comp_phone, "TEL", "TYPE=work,voice"},
    {&AddressRecord::comp_Mobile, "TEL", "TYPE=work,cell"},
    {&AddressRecord::email, "EMAIL", "TYPE=home"},
    {&AddressRecord::comp_Email, "EMAIL", "TYPE=work"},
    {&AddressRecord::company, "ORG", ""},
    {&AddressRecord::comp_job_title, "TITLE", ""},
    {&AddressRecord::comp_Web, "URL", "TYPE=work"},
    {&AddressRecord::Notes, "NOTE", ""},
};

// The columns of an address, which differ as a whole.
struct CAddressColumns {
    const char* m_pszType;
    Field m_pStreet;
    Field m_pCity;
    Field m_pPostalCode;
    Field m_pCountry;  // the work country; the home one has no column (null)
};
const CAddressColumns kAddresses[] = {
    {"home", &AddressRecord::street, &AddressRecord::city, &AddressRecord::postalCode, nullptr},
    {"work", &AddressRecord::comp_street, &AddressRecord::comp_city, &AddressRecord::comp_postalcode,
     &AddressRecord::comp_country},
};

// Only filled, never copied into the further values.
const Field kFillOnly[] = {&AddressRecord::comp_web_Login_ID, &AddressRecord::comp_web_LogPwd,
                           &AddressRecord::address};

// Two values are the same when they compare alike as a phone number, an e-mail address or a
// text without regard to case.
bool Same(const std::string& name, const std::string& a, const std::string& b) {
    if (name == "TEL" && !CRecordMatcher::PhoneOf(a).empty()) return CRecordMatcher::PhoneOf(a) == CRecordMatcher::PhoneOf(b);
    if (name == "EMAIL") return CRecordMatcher::EmailOf(a) == CRecordMatcher::EmailOf(b);
    return CContactText::Folded(a) == CContactText::Folded(b);
}

// Whether the record holds `text` as a value of `name` already, in a column or its further
// values.
bool Holds(const AddressRecord& record, const std::string& name, const std::string& text) {
    for (const CColumnProperty& c : kColumnProperties) {
        if (c.m_pszName == name && !(record.*(c.m_pField)).empty() && Same(name, record.*(c.m_pField), text)) return true;
    }
    for (const CRecordDetail& d : record.moreDetails) {
        if (!d.IsColumnsPart() && d.m_strName == name && Same(name, d.Text(), text)) return true;
    }
    return false;
}

void AddDetail(AddressRecord& record, CRecordDetail detail, bool& changed) {
    for (const CRecordDetail& d : record.moreDetails) {
        if (d.m_strName == detail.m_strName && d.m_strLabel == detail.m_strLabel &&
            Same(d.m_strName, d.Text(), detail.Text()) && d.IsColumnsPart() == detail.IsColumnsPart())
            return;
    }
    record.moreDetails.push_back(std::move(detail));
    changed = true;
}

std::string AddressValue(const AddressRecord& record, const CAddressColumns& a) {
    const std::string& street = record.*(a.m_pStreet);
    const std::size_t end = street.find('\n');
    const std::string first = street.substr(0, end);
    const std::string rest = end == std::string::npos ? std::string() : street.substr(end + 1);
    const std::string country = a.m_pCountry != nullptr ? record.*(a.m_pCountry) : std::string();
    return ";" + CRecordDetail::Escape(rest) + ";" + CRecordDetail::Escape(first) + ";" +
           CRecordDetail::Escape(record.*(a.m_pCity)) + ";;" + CRecordDetail::Escape(record.*(a.m_pPostalCode)) + ";" +
           CRecordDetail::Escape(country);
}

bool HasAddress(const AddressRecord& record, const CAddressColumns& a) {
    return !(record.*(a.m_pStreet)).empty() || !(record.*(a.m_pCity)).empty() ||
           !(record.*(a.m_pPostalCode)).empty() || (a.m_pCountry != nullptr && !(record.*(a.m_pCountry)).empty());
}

bool SameAddress(const AddressRecord& x, const AddressRecord& y, const CAddressColumns& a) {
    for (Field f : {a.m_pStreet, a.m_pCity, a.m_pPostalCode, a.m_pCountry}) {
        if (f != nullptr && CContactText::Folded(x.*f) != CContactText::Folded(y.*f)) return false;
    }
    return true;
}

}  // namespace

const char* const CRecordMerge::kOtherNameLabel = "Other name";

bool CRecordMerge::Merge(AddressRecord& record, const AddressRecord& contact) {
    bool changed = false;
    auto fill = [&](Field field) {
        if ((record.*field).empty() && !(contact.*field).empty()) {
            record.*field = contact.*field;
            changed = true;
            return true;
        }
        return false;
    };

    // Names: an empty one is filled; another name is kept as a note.
    const bool hadName = !record.firstName.empty() || !record.lastName.empty();
    const std::string contactName = CContactText::Trim(contact.firstName + " " + contact.lastName);
    fill(&AddressRecord::firstName);
    fill(&AddressRecord::lastName);
    if (hadName && !contactName.empty() && CContactText::Folded(CContactText::Trim(record.firstName + " " + record.lastName)) != CContactText::Folded(contactName))
        AddDetail(record, CRecordDetail("NOTE", "", CRecordDetail::Escape(contactName), kOtherNameLabel), changed);

    // Addresses as a whole: a differing one becomes a further address of its kind.
    for (const CAddressColumns& a : kAddresses) {
        if (!HasAddress(contact, a)) continue;
        if (!HasAddress(record, a)) {
            for (Field f : {a.m_pStreet, a.m_pCity, a.m_pPostalCode, a.m_pCountry}) {
                if (f != nullptr) fill(f);
            }
            continue;
        }
        if (!SameAddress(record, contact, a))
            AddDetail(record, CRecordDetail("ADR", std::string("TYPE=") + a.m_pszType, AddressValue(contact, a)), changed);
    }

    // Columns of one property each.
    for (const CColumnProperty& c : kColumnProperties) {
        const std::string& value = contact.*(c.m_pField);
        if (value.empty() || fill(c.m_pField)) continue;
        if (!Holds(record, c.m_pszName, value))
            AddDetail(record, CRecordDetail(c.m_pszName, c.m_pszParams, CRecordDetail::Escape(value)), changed);
    }
    if (!contact.birthday.empty() && !fill(&AddressRecord::birthday) &&
        contact.birthday.substr(0, 10) != record.birthday.substr(0, 10)) {
        std::string date;
        for (char c : contact.birthday.substr(0, 10)) {
            if (c != '-') date += c;
        }
        AddDetail(record, CRecordDetail("BDAY", "", date), changed);
    }
    for (Field field : kFillOnly) fill(field);
    if (record.user_image.empty() && !contact.user_image.empty()) {
        record.user_image = contact.user_image;
        changed = true;
    }

    // The contact's further values.
    for (const CRecordDetail& d : contact.moreDetails) {
        if (d.IsColumnsPart()) {
            bool has = false;
            for (const CRecordDetail& own : record.moreDetails) {
                has = has || (own.IsColumnsPart() && own.m_strName == d.m_strName && own.Types() == d.Types());
            }
            if (!has) {
                record.moreDetails.push_back(d);
                changed = true;
            }
            continue;
        }
        if (d.m_strLabel.empty() && Holds(record, d.m_strName, d.Text())) continue;
        AddDetail(record, d, changed);
    }
    return changed;
}
