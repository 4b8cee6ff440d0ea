// The request object posted to the command endpoint: a DbExcute part followed by seven
// user fields that this client always sends as "NONE". Lives for one send only.
// ToXml writes the exact document the server parses (no declaration, tab indentation,
// the five XML entities, every other byte copied unchanged).
#pragma once
#include <string>

#include "DbExcute.h"

class AutCodeUser {
public:
    DbExcute m_objDbExcute;
    std::string AutoCode_UUID = "NONE";
    std::string User_FirstName = "NONE";
    std::string User_lastname = "NONE";
    std::string User_email = "NONE";
    std::string User_mobile = "NONE";
    std::string Code_ftpServer = "NONE";
    std::string User_image = "NONE";

    // The XML body: root element objAutCodeUser (class id 0) holding DbExcute (class id 1),
    // followed by one line feed.
    std::string ToXml() const;

    // `text` with & < > " ' written as XML entities; other bytes unchanged.
    static std::string EscapeXml(const std::string& text);
};
