#include "CRecordMatcher.h"

#include <algorithm>
#include <cctype>

#include "CContactText.h"

namespace {

// The columns whose equal values make two records of the same name doubles.
using Field = std::string AddressRecord::*;
const Field kOtherValues[] = {
    &AddressRecord::street,      &AddressRecord::postalCode,      &AddressRecord::city,
    &AddressRecord::address,     &AddressRecord::birthday,        &AddressRecord::company,
    &AddressRecord::comp_job_title, &AddressRecord::comp_street,  &AddressRecord::comp_city,
    &AddressRecord::comp_postalcode, &AddressRecord::comp_Web,    &AddressRecord::Notes,
};

}  // namespace

std::string CRecordMatcher::KeyOf(const std::string& key) {
    std::string text = CContactText::Lower(CContactText::Trim(key));
    if (text.rfind("urn:uuid:", 0) == 0) text = text.substr(9);
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    return text;
}

std::string CRecordMatcher::EmailOf(const std::string& address) {
    std::string text = CContactText::Lower(CContactText::Trim(address));
    if (text.rfind("mailto:", 0) == 0) text = text.substr(7);
    return text.find('@') == std::string::npos ? std::string() : text;
}

std::string CRecordMatcher::PhoneOf(const std::string& number) {
    std::string digits;
    for (char c : number) {
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    }
    if (digits.size() < 6) return std::string();
    return digits.size() > 8 ? digits.substr(digits.size() - 8) : digits;
}

std::string CRecordMatcher::NameOf(const AddressRecord& record) {
    const std::string first = CContactText::Folded(record.firstName);
    const std::string last = CContactText::Folded(record.lastName);
    if (first.empty() || last.empty()) return std::string();
    return first + "\n" + last;
}

const char* CRecordMatcher::ReasonText(EReason reason) {
    switch (reason) {
        case EReason::Key: return "the same key";
        case EReason::Email: return "the same e-mail address";
        case EReason::Phone: return "the same mobile number";
        case EReason::NameAndMore: return "the same name and another value in common";
    }
    return "";
}

std::vector<std::string> CRecordMatcher::Keys(const AddressRecord& record) {
    std::vector<std::string> keys;
    if (!KeyOf(record.CLSID).empty()) keys.push_back(KeyOf(record.CLSID));
    for (const CRecordDetail& d : record.moreDetails) {
        if (d.m_strName == "UID" && !KeyOf(d.Text()).empty()) keys.push_back(KeyOf(d.Text()));
    }
    return keys;
}

std::vector<std::string> CRecordMatcher::Emails(const AddressRecord& record) {
    std::vector<std::string> emails;
    for (const std::string* column : {&record.email, &record.comp_Email}) {
        if (!EmailOf(*column).empty()) emails.push_back(EmailOf(*column));
    }
    for (const CRecordDetail& d : record.moreDetails) {
        if (d.m_strName == "EMAIL" && !EmailOf(d.Text()).empty()) emails.push_back(EmailOf(d.Text()));
    }
    return emails;
}

std::vector<std::string> CRecordMatcher::Phones(const AddressRecord& record) {
    std::vector<std::string> phones;
    for (const std::string* column : {&record.mobile, &record.comp_Mobile}) {
        if (!PhoneOf(*column).empty()) phones.push_back(PhoneOf(*column));
    }
    for (const CRecordDetail& d : record.moreDetails) {
        if (d.m_strName == "TEL" && (d.HasType("cell") || d.HasType("mobile") || d.HasType("iphone")) &&
            !PhoneOf(d.Text()).empty())
            phones.push_back(PhoneOf(d.Text()));
    }
    return phones;
}

bool CRecordMatcher::ShareAnotherValue(const AddressRecord& a, const AddressRecord& b) {
    for (Field field : kOtherValues) {
        const std::string value = CContactText::Folded(a.*field);
        if (!value.empty() && value == CContactText::Folded(b.*field)) return true;
    }
    for (const CRecordDetail& d : a.moreDetails) {
        const std::string value = CContactText::Folded(d.Text());
        if (value.empty()) continue;
        for (const CRecordDetail& e : b.moreDetails) {
            if (e.m_strName == d.m_strName && CContactText::Folded(e.Text()) == value) return true;
        }
    }
    return false;
}

void CRecordMatcher::Add(const AddressRecord& record) {
    const std::size_t index = m_vRecords.size();
    m_vRecords.push_back(record);
    m_vRecords.back().user_image.clear();
    for (const std::string& key : Keys(record)) m_keys.emplace(key, index);
    for (const std::string& email : Emails(record)) m_emails.emplace(email, index);
    for (const std::string& phone : Phones(record)) m_phones.emplace(phone, index);
    const std::string name = NameOf(record);
    if (!name.empty()) m_names.emplace(name, index);
}

std::vector<CRecordMatcher::CMatch> CRecordMatcher::FindAll(const AddressRecord& contact) const {
    std::vector<CMatch> found;
    std::vector<bool> seen;
    auto note = [&](std::size_t index, EReason reason) {
        if (seen.size() <= index) seen.resize(index + 1, false);
        if (seen[index]) return;
        seen[index] = true;
        found.push_back({index, reason});
    };
    auto look = [&](const Index& index, const std::vector<std::string>& values, EReason reason) {
        for (const std::string& value : values) {
            const auto range = index.equal_range(value);
            for (auto it = range.first; it != range.second; ++it) note(it->second, reason);
        }
    };
    look(m_keys, Keys(contact), EReason::Key);
    look(m_emails, Emails(contact), EReason::Email);
    look(m_phones, Phones(contact), EReason::Phone);
    const std::string name = NameOf(contact);
    if (!name.empty()) {
        const auto range = m_names.equal_range(name);
        for (auto it = range.first; it != range.second; ++it) {
            if (ShareAnotherValue(contact, m_vRecords[it->second])) note(it->second, EReason::NameAndMore);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const CMatch& a, const CMatch& b) {
        return a.m_nIndex < b.m_nIndex;
    });
    return found;
}

bool CRecordMatcher::Find(const AddressRecord& contact, CMatch& match) const {
    const std::vector<CMatch> all = FindAll(contact);
    if (all.empty()) return false;
    // The strongest reason first; among equals, the record added first.
    match = *std::min_element(all.begin(), all.end(), [](const CMatch& a, const CMatch& b) {
        return a.m_eReason != b.m_eReason ? a.m_eReason < b.m_eReason : a.m_nIndex < b.m_nIndex;
    });
    return true;
}
