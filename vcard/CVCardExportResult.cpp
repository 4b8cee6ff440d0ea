#include "CVCardExportResult.h"

#include "../records/CAutoCode_User.h"

std::string CVCardExportResult::Headline() const {
    if (m_bStopped) return "vCard export stopped: no file written";
    if (m_bNoRecords) {
        std::string text = CAutoCode_User::kNoRecordsToExport;
        if (m_nSkipped > 0) text += " (" + std::to_string(m_nSkipped) + " unreadable row(s) left out)";
        return text;
    }
    if (!m_bWritten) return "vCard export failed: " + m_strError;
    std::string text = std::to_string(m_nRecords) + (m_nRecords == 1 ? " record" : " records") + " written to " +
                       m_strPath + " (vCard " + m_strVersion + ")";
    if (m_nSkipped > 0) text += "; " + std::to_string(m_nSkipped) + " unreadable row(s) left out";
    return text;
}
