#include "CFormRowCopy.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "../records/CRecordDetailsText.h"

namespace {

// Form row names of the text columns the copy knows, with the record's column of each.
const std::map<std::string, std::string>& TextColumns()
{
    static const std::map<std::string, std::string> columns = {
        {"clsid", "CLSID"},
        {"firstname", "firstName"},
        {"lastname", "lastName"},
        {"street", "street"},
        {"postalcode", "postalCode"},
        {"city", "city"},
        {"address", "address"},
        {"birthday", "birthday"},
        {"mobile", "mobile"},
        {"email", "email"},
        {"company", "company"},
        {"comp_job_title", "comp_job_title"},
        {"comp_street", "comp_street"},
        {"comp_city", "comp_city"},
        {"comp_postalcode", "comp_postalcode"},
        {"comp_country", "comp_country"},
        {"comp_phone", "comp_phone"},
        {"comp_mobile", "comp_Mobile"},
        {"comp_email", "comp_Email"},
        {"comp_web", "comp_Web"},
        {"comp_web_login_id", "comp_web_Login_ID"},
        {"comp_web_logpwd", "comp_web_LogPwd"},
        {"notes", "Notes"},
    };
    return columns;
}

}  // namespace

bool CFormRowCopy::ValueOf(const AddressRecord& record, const std::string& column, std::string& value,
                           const CRecordDetailsText::CLabels& labels)
{
    if (column == "user_id") {
        char text[32];
        std::snprintf(text, sizeof text, "%ld",
                      static_cast<long>(static_cast<std::int32_t>(record.user_id & 0xFFFFFFFFu)));
        value = text;
        return true;
    }
    if (column == kDetailsRow) {
        value = CRecordDetailsText::Text(record.moreDetails, labels);
        return true;
    }
    auto known = TextColumns().find(column);
    if (known == TextColumns().end())
        return false;
    const std::string* field = record.TextField(known->second);
    if (!field)
        return false;
    value = *field;
    return true;
}

bool CFormRowCopy::CopyInto(AddressRecord& record, const std::string& column, const std::string& value,
                            const std::string& ownerColumn, std::uint64_t userId,
                            const CRecordDetailsText::CLabels& labels)
{
    if (column == "user_id") {
        if (ownerColumn == "user_id")
            record.user_id = userId;
        else
            record.user_id = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::atol(value.c_str())));
        return true;
    }
    if (column == kDetailsRow) {
        record.moreDetails = CRecordDetailsText::Apply(record.moreDetails, value, labels);
        return true;
    }
    auto known = TextColumns().find(column);
    if (known == TextColumns().end())
        return false;
    std::string* field = record.TextField(known->second);
    if (!field)
        return false;
    *field = value;
    return true;
}
