#include "CImportResult.h"

#include <algorithm>
#include <utility>

namespace {

// Skipped columns named in the text; the rest are counted.
const std::size_t kNamedSkipped = 12;

std::string TrimSpace(const std::string& text) {
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

CImportResult::CImportResult(std::string itemSingular, std::string itemPlural, std::string skippedHeading)
    : m_strSingular(std::move(itemSingular)),
      m_strPlural(std::move(itemPlural)),
      m_strSkippedHeading(std::move(skippedHeading)) {}

void CImportResult::Refuse(std::size_t line, const std::string& reason) {
    if (m_nRefused == 0) {
        m_nFirstRefusedLine = line;
        m_strFirstReason = OneLine(reason);
    }
    ++m_nRefused;
}

void CImportResult::SkipColumn(const std::string& name) {
    if (std::find(m_vSkipped.begin(), m_vSkipped.end(), name) == m_vSkipped.end()) m_vSkipped.push_back(name);
}

void CImportResult::AddNote(const std::string& note) { m_vNotes.push_back(note); }

void CImportResult::BreakOff(std::size_t line, const std::string& reason) {
    m_eEnd = EEnd::BrokenOff;
    m_nBreakLine = line;
    m_strReason = OneLine(reason);
}

void CImportResult::Fail(const std::string& reason) {
    m_eEnd = EEnd::Failed;
    m_strReason = OneLine(reason);
}

std::string CImportResult::OneLine(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = TrimSpace(text.substr(start, end - start));
        if (!piece.empty()) out += (out.empty() ? "" : ": ") + piece;
        start = end + 1;
    }
    return out;
}

std::string CImportResult::Count(std::size_t n) const {
    return std::to_string(n) + " " + (n == 1 ? m_strSingular : m_strPlural);
}

std::string CImportResult::Where() const {
    return m_strTable.empty() ? std::string() : " into the table \"" + m_strTable + "\"";
}

std::string CImportResult::Summary() const {
    const std::string counts = std::to_string(m_nImported) + " of " + Count(m_nTotal) + " imported" + Where();
    switch (m_eEnd) {
    case EEnd::Failed:
        return "Nothing was imported: " + m_strReason;
    case EEnd::Stopped:
        return "Import stopped: " + counts + ".";
    case EEnd::BrokenOff:
        return "Import broken off: " + counts + ".";
    case EEnd::Finished:
        break;
    }
    if (m_nTotal == 0) return "0 of 0 " + m_strPlural + " imported: the file holds none.";
    return counts + ".";
}

std::string CImportResult::Text() const {
    std::string text = Summary();
    if (m_eEnd == EEnd::Failed) return text;
    if (m_nRefused > 0) {
        text += "\n" + Count(m_nRefused) + " refused, the first";
        if (m_nFirstRefusedLine > 0) text += " at line " + std::to_string(m_nFirstRefusedLine);
        text += ": " + m_strFirstReason;
    }
    if (m_eEnd == EEnd::BrokenOff) {
        text += "\nThe import was broken off";
        if (m_nBreakLine > 0) text += " at line " + std::to_string(m_nBreakLine);
        if (!m_strReason.empty()) text += ": " + m_strReason;
        text += "\nThe rest of the file was not sent.";
    }
    if (m_eEnd == EEnd::Stopped) text += "\nThe rest of the file was not sent.";
    if ((m_eEnd == EEnd::Stopped || m_eEnd == EEnd::BrokenOff) && !m_strTable.empty())
        text += "\nThe table \"" + m_strTable + "\" holds only those " + Count(m_nImported) + ".";
    if (!m_vSkipped.empty()) {
        text += "\n" + m_strSkippedHeading + ": ";
        const std::size_t named = std::min(m_vSkipped.size(), kNamedSkipped);
        for (std::size_t i = 0; i < named; ++i) text += (i > 0 ? ", " : "") + m_vSkipped[i];
        if (m_vSkipped.size() > named) text += " and " + std::to_string(m_vSkipped.size() - named) + " more";
    }
    for (const std::string& note : m_vNotes) text += "\n" + note;
    return text;
}
