// What a vCard import did: how many cards the file held and how many became records,
// which were refused and why (by their place in the file and their name), what was noticed
// about the imported ones (values cut, a birthday or photo not stored) and how many
// properties map to no column. The detailed lists are bounded (the counts are not), so a
// file of millions of broken cards cannot exhaust memory. A plain value type.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

struct CVCardImportResult {
    static constexpr std::size_t kMaxListed = 200;

    struct CCardNote {
        std::size_t m_nIndex = 0;  // the card's number in the file (from 1)
        std::size_t m_nLine = 0;   // the line of its BEGIN:VCARD
        std::string m_strName;     // may be empty
        std::string m_strText;     // why it was refused, or what was noticed
    };

    std::string m_strFileError;  // non-empty when the file could not be read
    std::size_t m_nCards = 0;    // cards found (read before the stop, when stopped)
    std::size_t m_nImported = 0;
    bool m_bStopped = false;
    std::size_t m_nRefused = 0;
    std::vector<CCardNote> m_vRefused;  // the first kMaxListed
    std::size_t m_nNotes = 0;
    std::vector<CCardNote> m_vNotes;    // the first kMaxListed
    std::map<std::string, std::size_t> m_mapUnmapped;

    void AddRefusal(const CCardNote& note);
    void AddNote(const CCardNote& note);

    // One line for the status field: "12 of 14 cards imported, 2 refused", the file's error,
    // or, after a stop, "Stopped after card 14: 12 of 14 cards imported, 2 refused; the rest
    // of the file was not read".
    std::string Headline() const;
    // The whole report: the headline, then each refused card with its reason, the notes,
    // and the properties that map nowhere with their counts; at most `listed` refused cards
    // and notes each, the rest counted.
    std::string Summary(std::size_t listed = kMaxListed) const;
};
