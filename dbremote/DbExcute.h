// The command part of a request object: what to run (kind and SQL text) plus five fields
// that every command sends with their initial values. Plain value type; setters ignore an
// empty text, so an empty statement travels as "NONE".
#pragma once
#include <string>

class DbExcute {
public:
    std::string m_strCmd = "SQL_ADDNEW";
    std::string m_strFindType = "NONE";
    std::string m_strFindSqlQuery = "NONE";
    std::string m_strFindCondition = " = ";
    std::string m_strFindCol = "None";
    std::string m_strFindValue = "NONE";
    std::string m_strRowStart = "0";
    std::string m_strRowEnd = "50";

    // Each assigns `value` only when it is non-empty.
    void SetCmd(const std::string& value);
    void SetFindType(const std::string& value);
    void SetFindSqlQuery(const std::string& value);
};
