#include "CImportResult.h"

#include <algorithm>
#include <utility>

#include "../foundation/CFailureText.h"

const char* const CImportResult::kOtherSkipped = "(others)";

namespace {

// Characters of a name in a label; a longer one is cut (at a character) and ends with "...".
const std::size_t kNameCharacters = 60;

CImportResult::CItem Kept(const CImportResult::CItem& item) {
    CImportResult::CItem kept = item;
    kept.m_strName = CFailureText::Flatten(item.m_strName);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < kept.m_strName.size(); ++i) {
        if ((static_cast<unsigned char>(kept.m_strName[i]) & 0xC0) == 0x80) continue;
        if (++characters > kNameCharacters) {
            kept.m_strName = kept.m_strName.substr(0, i) + "...";
            break;
        }
    }
    kept.m_strText = CFailureText::OneLine(item.m_strText);
    return kept;
}

}  // namespace

CImportResult::CImportResult(std::string itemSingular, std::string itemPlural, std::string skippedHeading)
    : m_strSingular(std::move(itemSingular)),
      m_strPlural(std::move(itemPlural)),
      m_strSkippedHeading(std::move(skippedHeading)) {}

void CImportResult::SetTotal(std::size_t total, bool wholeFile) {
    m_nTotal = total;
    m_bWholeFile = wholeFile;
}

void CImportResult::Refuse(std::size_t line, const std::string& reason, const std::string& name) {
    CItem item;
    item.m_nLine = line;
    item.m_strName = name;
    item.m_strText = reason;
    Refuse(item);
}

void CImportResult::Refuse(const CItem& item) {
    ++m_nRefused;
    if (m_vRefused.size() < kMaxListed) m_vRefused.push_back(Kept(item));
}

void CImportResult::Notice(const CItem& item) {
    ++m_nNoticed;
    if (m_vNoticed.size() < kMaxListed) m_vNoticed.push_back(Kept(item));
}

namespace {

// Counts `occurrences` of `name` in a bounded list of names; names past the bound are
// counted together under one entry.
void CountName(std::vector<std::pair<std::string, std::size_t>>& list, const std::string& name,
               std::size_t occurrences) {
    const std::string shown = CFailureText::Flatten(name);
    auto known = std::find_if(list.begin(), list.end(),
                              [&](const std::pair<std::string, std::size_t>& entry) { return entry.first == shown; });
    if (known == list.end()) {
        if (list.size() + 1 < CImportResult::kMaxListed) {
            list.emplace_back(shown, 0);
            known = list.end() - 1;
        } else {
            known = std::find_if(list.begin(), list.end(), [](const std::pair<std::string, std::size_t>& entry) {
                return entry.first == CImportResult::kOtherSkipped;
            });
            if (known == list.end()) {
                list.emplace_back(CImportResult::kOtherSkipped, 0);
                known = list.end() - 1;
            }
        }
    }
    known->second += occurrences;
}

// "Heading: A (2), B and 3 more".
void AppendNames(std::string& text, const std::string& heading,
                 const std::vector<std::pair<std::string, std::size_t>>& list) {
    if (list.empty()) return;
    text += "\n" + heading + ": ";
    const std::size_t named = std::min(list.size(), CImportResult::kNamedSkipped);
    for (std::size_t i = 0; i < named; ++i) {
        text += (i > 0 ? ", " : "") + list[i].first;
        if (list[i].second > 0) text += " (" + std::to_string(list[i].second) + ")";
    }
    if (list.size() > named) text += " and " + std::to_string(list.size() - named) + " more";
}

}  // namespace

void CImportResult::SkipColumn(const std::string& name, std::size_t occurrences) {
    CountName(m_vSkipped, name, occurrences);
}

void CImportResult::KeepInDetails(const std::string& name, std::size_t occurrences) {
    CountName(m_vDetails, name, occurrences);
}

void CImportResult::AddNote(const std::string& note) {
    if (m_vNotes.size() < kMaxListed) m_vNotes.push_back(CFailureText::OneLine(note));
}

void CImportResult::BreakOff(std::size_t line, const std::string& reason) {
    m_eEnd = EEnd::BrokenOff;
    m_nBreakLine = line;
    m_strReason = CFailureText::OneLine(reason);
}

void CImportResult::Fail(const std::string& reason) {
    m_eEnd = EEnd::Failed;
    m_strReason = CFailureText::OneLine(reason);
}

std::string CImportResult::Count(std::size_t n) const {
    return std::to_string(n) + " " + (n == 1 ? m_strSingular : m_strPlural);
}

std::string CImportResult::Where() const {
    return m_strTable.empty() ? std::string() : " into the table \"" + m_strTable + "\"";
}

std::string CImportResult::ItemLabel(const CItem& item) const {
    std::string label;
    if (item.m_nNumber > 0) label = m_strSingular + " " + std::to_string(item.m_nNumber);
    if (!item.m_strName.empty()) label += (label.empty() ? "\"" : " \"") + item.m_strName + "\"";
    if (item.m_nLine > 0) {
        const std::string line = "line " + std::to_string(item.m_nLine);
        label += label.empty() ? line : " (" + line + ")";
    }
    return label;
}

std::string CImportResult::Summary() const {
    if (m_eEnd == EEnd::Failed) return "Nothing was imported: " + m_strReason;
    // Items after a stop were never read by an import that reads as it goes.
    const bool ended = m_eEnd == EEnd::Stopped || m_eEnd == EEnd::BrokenOff;
    const std::string of = ended && !m_bWholeFile ? " of the first " : " of ";
    std::string counts = std::to_string(m_nImported) + of + Count(m_nTotal) + " imported" + Where();
    if (m_nUpdated > 0 || m_nAlreadyInBook > 0)
        counts += ": " + std::to_string(New()) + " new, " + std::to_string(m_nUpdated) + " updated, " +
                  std::to_string(m_nAlreadyInBook) + " skipped as already in the book";
    if (m_nRefused > 0) counts += ", " + std::to_string(m_nRefused) + " refused";
    switch (m_eEnd) {
    case EEnd::Stopped:
        return "Import stopped: " + counts + ".";
    case EEnd::BrokenOff:
        return "Import broken off: " + counts + ".";
    case EEnd::Finished:
    case EEnd::Failed:
        break;
    }
    if (m_nTotal == 0) return "0 of 0 " + m_strPlural + " imported: the file holds none.";
    return counts + ".";
}

void CImportResult::AppendList(std::string& text, const std::vector<CItem>& items, std::size_t count,
                               std::size_t listed) const {
    const std::size_t shown = std::min(listed, items.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const std::string label = ItemLabel(items[i]);
        text += "\n- " + (label.empty() ? std::string() : label + ": ") + items[i].m_strText;
    }
    if (count > shown) text += "\n- and " + std::to_string(count - shown) + " more";
}

std::string CImportResult::Text(std::size_t listed) const {
    std::string text = Summary();
    if (m_eEnd == EEnd::Failed) return text;
    if (m_nRefused > 0) {
        text += "\n" + Count(m_nRefused) + " refused:";
        AppendList(text, m_vRefused, m_nRefused, listed);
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
    AppendNames(text, m_strSkippedHeading, m_vSkipped);
    AppendNames(text, "Kept in More details", m_vDetails);
    if (m_nNoticed > 0) {
        text += "\nNoticed:";
        AppendList(text, m_vNoticed, m_nNoticed, listed);
    }
    for (const std::string& note : m_vNotes) text += "\n" + note;
    return text;
}
