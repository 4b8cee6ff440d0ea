#include "AutCodeUser.h"

namespace {

// One element with text content on its own line at `depth` tabs.
void AppendElement(std::string& out, int depth, const char* name, const std::string& text) {
    out += '\n';
    out.append(static_cast<std::size_t>(depth), '\t');
    out += '<';
    out += name;
    out += '>';
    out += AutCodeUser::EscapeXml(text);
    out += "</";
    out += name;
    out += '>';
}

}  // namespace

std::string AutCodeUser::EscapeXml(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string AutCodeUser::ToXml() const {
    const DbExcute& cmd = m_objDbExcute;
    // Class ids are numbered per document, so every body starts again at 0 and 1.
    std::string out = "<objAutCodeUser class_id=\"0\" tracking_level=\"0\" version=\"0\">";
    out += "\n\t<DbExcute class_id=\"1\" tracking_level=\"0\" version=\"0\">";
    AppendElement(out, 2, "m_strCmd", cmd.m_strCmd);
    AppendElement(out, 2, "m_strFindType", cmd.m_strFindType);
    AppendElement(out, 2, "m_strFindSqlQuery", cmd.m_strFindSqlQuery);
    AppendElement(out, 2, "m_strFindCondition", cmd.m_strFindCondition);
    AppendElement(out, 2, "m_strFindCol", cmd.m_strFindCol);
    AppendElement(out, 2, "m_strFindValue", cmd.m_strFindValue);
    AppendElement(out, 2, "m_strRowStart", cmd.m_strRowStart);
    AppendElement(out, 2, "m_strRowEnd", cmd.m_strRowEnd);
    out += "\n\t</DbExcute>";
    AppendElement(out, 1, "AutoCode_UUID", AutoCode_UUID);
    AppendElement(out, 1, "User_FirstName", User_FirstName);
    AppendElement(out, 1, "User_lastname", User_lastname);
    AppendElement(out, 1, "User_email", User_email);
    AppendElement(out, 1, "User_mobile", User_mobile);
    AppendElement(out, 1, "Code_ftpServer", Code_ftpServer);
    AppendElement(out, 1, "User_image", User_image);
    out += "\n</objAutCodeUser>\n";
    return out;
}
