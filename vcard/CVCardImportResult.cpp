#include "CVCardImportResult.h"

#include <algorithm>

namespace {

std::string CardLabel(const CVCardImportResult::CCardNote& note) {
    std::string label = "card " + std::to_string(note.m_nIndex);
    if (!note.m_strName.empty()) label += " \"" + note.m_strName + "\"";
    label += " (line " + std::to_string(note.m_nLine) + ")";
    return label;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void CVCardImportResult::AddRefusal(const CCardNote& note) {
    ++m_nRefused;
    if (m_vRefused.size() < kMaxListed) m_vRefused.push_back(note);
}

void CVCardImportResult::AddNote(const CCardNote& note) {
    ++m_nNotes;
    if (m_vNotes.size() < kMaxListed) m_vNotes.push_back(note);
}

std::string CVCardImportResult::Headline() const {
    if (!m_strFileError.empty()) return "No cards imported: " + m_strFileError;
    if (m_nCards == 0 && !m_bStopped) return "No cards imported: the file holds no vCard (BEGIN:VCARD)";
    std::string text = std::to_string(m_nImported) + " of " + Plural(m_nCards, "card", "cards") + " imported";
    if (m_nRefused > 0) text += ", " + std::to_string(m_nRefused) + " refused";
    // Cards after the stop were never read, so the count is of those read.
    if (m_bStopped) text = "Stopped after card " + std::to_string(m_nCards) + ": " + text + "; the rest of the file was not read";
    return text;
}

std::string CVCardImportResult::Summary(std::size_t listed) const {
    std::string text = Headline() + ".";
    auto list = [&](const char* title, const std::vector<CCardNote>& notes, std::size_t count) {
        if (count == 0) return;
        text += std::string("\n\n") + title;
        const std::size_t shown = std::min(listed, notes.size());
        for (std::size_t i = 0; i < shown; ++i) text += "\n- " + CardLabel(notes[i]) + ": " + notes[i].m_strText;
        if (count > shown) text += "\n- and " + std::to_string(count - shown) + " more";
    };
    list("Refused:", m_vRefused, m_nRefused);
    list("Noticed:", m_vNotes, m_nNotes);
    if (!m_mapUnmapped.empty()) {
        text += "\n\nNot mapped to a column:";
        std::string list;
        for (const auto& entry : m_mapUnmapped) {
            if (!list.empty()) list += ",";
            list += " " + entry.first + " (" + std::to_string(entry.second) + ")";
        }
        text += list;
    }
    return text;
}
