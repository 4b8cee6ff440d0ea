#include "UserRecord.h"

std::size_t UserRecord::Capacity(const std::string& column) {
    static const struct {
        const char* m_pszName;
        std::size_t m_nCapacity;
    } kColumns[] = {
        {"CLSID", 256}, {"username", 41}, {"password", 513}, {"email", 256}, {"mobnumber", 256},
        {"gpsloc", 513}, {"User_reg_date", 40}, {"server_cfg_file", 2049},
    };
    for (const auto& c : kColumns) {
        if (column == c.m_pszName) return c.m_nCapacity;
    }
    return 0;
}
