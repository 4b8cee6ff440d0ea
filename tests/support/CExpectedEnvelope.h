// The XML command body as it must be written for a command kind and its statement text
// (the statement given with its XML entities already in place), byte for byte: what the
// envelope tests compare the program's bodies and the bytes on the wire with, and what the
// gateway tests post.
#pragma once

#include <string>

inline std::string ExpectedEnvelope(const std::string& kind, const std::string& escapedText) {
    return "<objAutCodeUser class_id=\"0\" tracking_level=\"0\" version=\"0\">\n"
           "\t<DbExcute class_id=\"1\" tracking_level=\"0\" version=\"0\">\n"
           "\t\t<m_strCmd>SQL_FIND</m_strCmd>\n"
           "\t\t<m_strFindType>" + kind + "</m_strFindType>\n"
           "\t\t<m_strFindSqlQuery>" + escapedText + "</m_strFindSqlQuery>\n"
           "\t\t<m_strFindCondition> = </m_strFindCondition>\n"
           "\t\t<m_strFindCol>None</m_strFindCol>\n"
           "\t\t<m_strFindValue>NONE</m_strFindValue>\n"
           "\t\t<m_strRowStart>0</m_strRowStart>\n"
           "\t\t<m_strRowEnd>50</m_strRowEnd>\n"
           "\t</DbExcute>\n"
           "\t<AutoCode_UUID>NONE</AutoCode_UUID>\n"
           "\t<User_FirstName>NONE</User_FirstName>\n"
           "\t<User_lastname>NONE</User_lastname>\n"
           "\t<User_email>NONE</User_email>\n"
           "\t<User_mobile>NONE</User_mobile>\n"
           "\t<Code_ftpServer>NONE</Code_ftpServer>\n"
           "\t<User_image>NONE</User_image>\n"
           "</objAutCodeUser>\n";
}
