// The words of a vCard import's and export's progress texts (what NextStatus hands out), as
// sentences with placeholders in braces; built with the English words, filled by the
// exchange commands from the user's language file. The import's last text, its summary, is
// told in m_import. A plain value type.
#pragma once
#include <string>

#include "../dbremote/CImportWording.h"

struct CVCardProgressWording {
    std::string m_strReading = "Reading {path}";
    std::string m_strChecking = "Checking card {card} ({percent} %)";
    std::string m_strImporting = "Importing card {card} ({percent} %)";
    std::string m_strWaiting = "Waiting for the answer about {count} possible doubles";
    std::string m_strExporting = "Exporting records ({done} of {total})";
    CImportWording m_import;
};
