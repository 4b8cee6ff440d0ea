#include "DbExcute.h"

void DbExcute::SetCmd(const std::string& value) {
    if (!value.empty()) m_strCmd = value;
}

void DbExcute::SetFindType(const std::string& value) {
    if (!value.empty()) m_strFindType = value;
}

void DbExcute::SetFindSqlQuery(const std::string& value) {
    if (!value.empty()) m_strFindSqlQuery = value;
}
