// Reads the cards of a vCard file (versions 2.1, 3.0 and 4.0 in one reader), one card at a
// time, so that a file of any length is read in bounded memory.
// Unfolding: a line that starts with a blank or a tab continues the one before it (the line
// break and that one blank are removed; the bytes are joined as they are, so a fold inside
// a UTF-8 character is rejoined). A quoted-printable value whose line ends with "=" (a soft
// break) continues on the next line. A 2.1 Base64 value (ENCODING=BASE64) continues over
// indented lines and lines of Base64 characters until an empty line. Property and parameter
// names are read in any letter case; parameters are read as CVCardProperty describes.
// A broken card (no END:VCARD before the file ends or the next card begins, an unknown
// VERSION, a line or a card over the bounds) is handed out as such, with its place and the
// reason, and reading goes on with the next card. A card without VERSION is read as 3.0.
// A 2.1 AGENT card written inline inside a card is skipped with its AGENT property.
// Not thread-safe; one reader reads one file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CVCard.h"
#include "CVCardLineSource.h"

class CVCardReader {
public:
    // Longest line and largest card, in bytes. A card holds its photo, so the card bound is
    // what one record can carry to the server.
    static constexpr std::size_t kMaxLineBytes = 16u * 1024 * 1024;
    static constexpr std::size_t kMaxCardBytes = 20u * 1024 * 1024;
    static constexpr std::size_t kMaxProperties = 5000;
    static constexpr std::size_t kMaxParameters = 64;
    // A UTF-16 file is converted as a whole before it is read; larger ones are refused.
    static constexpr std::uint64_t kMaxUtf16FileBytes = 64u * 1024 * 1024;

    enum class Outcome { Card, Broken, End };

    // A card that could not be read: its place, what of it was read (for its name) and why.
    struct CBrokenCard {
        CVCard m_card;
        std::string m_strReason;
    };

    CVCardReader();
    ~CVCardReader();
    CVCardReader(const CVCardReader&) = delete;
    CVCardReader& operator=(const CVCardReader&) = delete;

    // Opens a file. False with the reason when it cannot be read.
    bool OpenFile(const std::string& path, std::string& error);
    // Reads cards from text in memory.
    void OpenText(const std::string& text);

    // The next card. Card: `card` holds it. Broken: `broken` says which card and why.
    // End: no further card in the file (text outside cards is passed over, and counted).
    Outcome Next(CVCard& card, CBrokenCard& broken);

    // The lines of text outside any card read so far (empty lines not counted), and the
    // first kMaxStrayRanges runs of them (first and last line).
    static constexpr std::size_t kMaxStrayRanges = 10;
    std::size_t StrayLines() const { return m_nStrayLines; }
    const std::vector<std::pair<std::size_t, std::size_t>>& StrayLineRanges() const { return m_vStrayRanges; }

    // Progress: bytes read of the file so far, and the file's size (0 when unknown).
    std::uint64_t BytesRead() const;
    std::uint64_t TotalBytes() const { return m_nTotalBytes; }

    // True when the file's name ends in .vcf or .vcard (any letter case), or its text starts
    // (after a byte-order mark, blanks and empty lines) with BEGIN:VCARD. Reads at most the
    // first few kilobytes; false for a file that cannot be read.
    static bool IsVCardFile(const std::string& path);
    static bool HasVCardName(const std::string& path);

    // One unfolded content line as a property ("group.NAME;PARAM=a,b:value"). False for a
    // line without ':' or without a name.
    static bool ParseContentLine(const std::string& line, CVCardProperty& property);

private:
    bool OpenStream(std::unique_ptr<std::istream> stream, std::uint64_t totalBytes);
    // The next logical line (empty lines skipped). False at the end of the stream.
    bool ReadContentLine(std::string& line, std::size_t& lineNumber, bool& tooLong);

    std::unique_ptr<std::istream> m_pStream;
    std::unique_ptr<CVCardLineSource> m_pSource;
    std::uint64_t m_nTotalBytes = 0;
    std::size_t m_nCards = 0;
    // A BEGIN:VCARD that ended the card before it, read again as the next card's start.
    bool m_bHavePending = false;
    std::string m_strPending;
    std::size_t m_nPendingLine = 0;
    std::size_t m_nStrayLines = 0;
    std::vector<std::pair<std::size_t, std::size_t>> m_vStrayRanges;
};
