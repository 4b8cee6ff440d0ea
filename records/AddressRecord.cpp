#include "AddressRecord.h"

#include <algorithm>
#include <unordered_map>

namespace {

struct CColumnInfo {
    const char* m_pszName;
    std::size_t m_nCapacity;  // 0: not a text column
    std::string AddressRecord::*m_pField;
};

const CColumnInfo kColumns[] = {
    {"CLSID", 256, &AddressRecord::CLSID},
    {"user_id", 0, nullptr},
    {"gui_attribute", 0, nullptr},
    {"firstName", 256, &AddressRecord::firstName},
    {"lastName", 256, &AddressRecord::lastName},
    {"street", 513, &AddressRecord::street},
    {"postalCode", 256, &AddressRecord::postalCode},
    {"city", 513, &AddressRecord::city},
    {"address", 512, &AddressRecord::address},
    {"birthday", 40, &AddressRecord::birthday},
    {"mobile", 256, &AddressRecord::mobile},
    {"email", 513, &AddressRecord::email},
    {"company", 513, &AddressRecord::company},
    {"comp_job_title", 513, &AddressRecord::comp_job_title},
    {"comp_street", 513, &AddressRecord::comp_street},
    {"comp_city", 513, &AddressRecord::comp_city},
    {"comp_postalcode", 256, &AddressRecord::comp_postalcode},
    {"comp_country", 256, &AddressRecord::comp_country},
    {"comp_phone", 513, &AddressRecord::comp_phone},
    {"comp_Mobile", 513, &AddressRecord::comp_Mobile},
    {"comp_Email", 513, &AddressRecord::comp_Email},
    {"comp_Web", 513, &AddressRecord::comp_Web},
    {"comp_web_Login_ID", 256, &AddressRecord::comp_web_Login_ID},
    {"comp_web_LogPwd", 513, &AddressRecord::comp_web_LogPwd},
    {"Notes", 4501, &AddressRecord::Notes},
    {"server_cfg_file", 2049, &AddressRecord::server_cfg_file},
    {"user_image", 0, nullptr},
};

// By name: every reply row looks its members up here, column by column.
const CColumnInfo* FindColumn(const std::string& column) {
    static const std::unordered_map<std::string, const CColumnInfo*> byName = [] {
        std::unordered_map<std::string, const CColumnInfo*> map;
        for (const CColumnInfo& info : kColumns) map.emplace(info.m_pszName, &info);
        return map;
    }();
    const auto found = byName.find(column);
    return found == byName.end() ? nullptr : found->second;
}

}  // namespace

const std::vector<std::string>& AddressRecord::ColumnNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const CColumnInfo& info : kColumns) v.emplace_back(info.m_pszName);
        return v;
    }();
    return names;
}

bool AddressRecord::IsColumn(const std::string& column) { return FindColumn(column) != nullptr; }

std::size_t AddressRecord::Capacity(const std::string& column) {
    const CColumnInfo* info = FindColumn(column);
    return info == nullptr ? 0 : info->m_nCapacity;
}

std::string* AddressRecord::TextField(const std::string& column) {
    const CColumnInfo* info = FindColumn(column);
    if (info == nullptr || info->m_pField == nullptr) return nullptr;
    return &(this->*(info->m_pField));
}

const std::string* AddressRecord::TextField(const std::string& column) const {
    const CColumnInfo* info = FindColumn(column);
    if (info == nullptr || info->m_pField == nullptr) return nullptr;
    return &(this->*(info->m_pField));
}
