#include "CImportResult.h"

#include <algorithm>
#include <utility>

#include "../foundation/CFailureText.h"
#include "../foundation/CLabelText.h"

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
                 const std::vector<std::pair<std::string, std::size_t>>& list, const CImportWording& wording) {
    if (list.empty()) return;
    text += "\n" + heading + ": ";
    const std::size_t named = std::min(list.size(), CImportResult::kNamedSkipped);
    for (std::size_t i = 0; i < named; ++i) {
        text += (i > 0 ? ", " : "") + list[i].first;
        if (list[i].second > 0) text += " (" + std::to_string(list[i].second) + ")";
    }
    if (list.size() > named)
        text += " " + FillPlaceholder(wording.m_strMore, "count", std::to_string(list.size() - named));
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

std::string CImportResult::Items(std::size_t n, const CImportWording& wording) const {
    if (n == 1) return wording.m_strItem.empty() ? m_strSingular : wording.m_strItem;
    return wording.m_strItems.empty() ? m_strPlural : wording.m_strItems;
}

std::string CImportResult::Where(const CImportWording& wording) const {
    return m_strTable.empty() ? std::string() : FillPlaceholder(wording.m_strIntoTable, "table", m_strTable);
}

std::string CImportResult::ItemLabel(const CItem& item, const CImportWording& wording) const {
    std::string label;
    if (item.m_nNumber > 0)
        label = FillPlaceholders(wording.m_strItemNumber,
                                 {{"item", Items(1, wording)}, {"number", std::to_string(item.m_nNumber)}});
    if (!item.m_strName.empty()) label += (label.empty() ? "\"" : " \"") + item.m_strName + "\"";
    if (item.m_nLine > 0) {
        const std::string line = FillPlaceholder(wording.m_strLine, "line", std::to_string(item.m_nLine));
        label += label.empty() ? line : " (" + line + ")";
    }
    return label;
}

std::string CImportResult::Summary(const CImportWording& wording) const {
    if (m_eEnd == EEnd::Failed) return FillPlaceholder(wording.m_strFailed, "reason", m_strReason);
    // Items after a stop were never read by an import that reads as it goes.
    const bool ended = m_eEnd == EEnd::Stopped || m_eEnd == EEnd::BrokenOff;
    std::string counts = FillPlaceholders(ended && !m_bWholeFile ? wording.m_strCountsOfFirst : wording.m_strCounts,
                                          {{"imported", std::to_string(m_nImported)},
                                           {"total", std::to_string(m_nTotal)},
                                           {"items", Items(m_nTotal, wording)}}) +
                         Where(wording);
    if (m_nUpdated > 0 || m_nAlreadyInBook > 0)
        counts += FillPlaceholders(wording.m_strDoubles, {{"new", std::to_string(New())},
                                                          {"updated", std::to_string(m_nUpdated)},
                                                          {"already", std::to_string(m_nAlreadyInBook)}});
    if (m_nRefused > 0) counts += FillPlaceholder(wording.m_strRefusedCount, "refused", std::to_string(m_nRefused));
    switch (m_eEnd) {
    case EEnd::Stopped:
        return FillPlaceholder(wording.m_strStopped, "counts", counts);
    case EEnd::BrokenOff:
        return FillPlaceholder(wording.m_strBrokenOff, "counts", counts);
    case EEnd::Finished:
    case EEnd::Failed:
        break;
    }
    if (m_nTotal == 0) return FillPlaceholder(wording.m_strEmptyFile, "items", Items(0, wording));
    return FillPlaceholder(wording.m_strFinished, "counts", counts);
}

void CImportResult::AppendList(std::string& text, const std::vector<CItem>& items, std::size_t count,
                               std::size_t listed, const CImportWording& wording) const {
    const std::size_t shown = std::min(listed, items.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const std::string label = ItemLabel(items[i], wording);
        text += "\n- " + (label.empty() ? std::string() : label + ": ") + items[i].m_strText;
    }
    if (count > shown) text += "\n- " + FillPlaceholder(wording.m_strMore, "count", std::to_string(count - shown));
}

std::string CImportResult::Text(std::size_t listed, const CImportWording& wording) const {
    std::string text = Summary(wording);
    if (m_eEnd == EEnd::Failed) return text;
    if (m_nRefused > 0) {
        text += "\n" + FillPlaceholders(wording.m_strRefusedHeading,
                                        {{"count", std::to_string(m_nRefused)}, {"items", Items(m_nRefused, wording)}});
        AppendList(text, m_vRefused, m_nRefused, listed, wording);
    }
    if (m_eEnd == EEnd::BrokenOff) {
        text += "\n" + wording.m_strBrokenOffAt;
        if (m_nBreakLine > 0) text += FillPlaceholder(wording.m_strAtLine, "line", std::to_string(m_nBreakLine));
        if (!m_strReason.empty()) text += ": " + m_strReason;
        text += "\n" + wording.m_strRestNotSent;
    }
    if (m_eEnd == EEnd::Stopped) text += "\n" + wording.m_strRestNotSent;
    if ((m_eEnd == EEnd::Stopped || m_eEnd == EEnd::BrokenOff) && !m_strTable.empty())
        text += "\n" + FillPlaceholders(wording.m_strTableHoldsOnly, {{"table", m_strTable},
                                                                     {"count", std::to_string(m_nImported)},
                                                                     {"items", Items(m_nImported, wording)}});
    AppendNames(text, wording.m_strSkippedHeading.empty() ? m_strSkippedHeading : wording.m_strSkippedHeading,
                m_vSkipped, wording);
    AppendNames(text, wording.m_strKeptInDetails, m_vDetails, wording);
    if (m_nNoticed > 0) {
        text += "\n" + wording.m_strNoticed;
        AppendList(text, m_vNoticed, m_nNoticed, listed, wording);
    }
    for (const std::string& note : m_vNotes) text += "\n" + note;
    return text;
}
