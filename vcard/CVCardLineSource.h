// The physical lines of a vCard file, read from a stream in blocks: a line ends at LF,
// CR LF or a lone CR (the ending is not part of the line), and a UTF-8 byte-order mark
// before the first line is dropped. A line longer than the bound is handed out cut at the
// bound and marked as cut; the rest of it is skipped, so memory stays bounded whatever the
// input. The line last read can be put back once, for the reader's look-ahead.
// Not thread-safe; the stream must outlive the object.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

class CVCardLineSource {
public:
    CVCardLineSource(std::istream& in, std::size_t maxLineBytes);

    // The next line; false at the end of the stream.
    bool Next(std::string& line);
    // Makes the line last handed out come again from the next Next().
    void PutBack();
    // The number of the line last handed out (from 1).
    std::size_t LineNumber() const { return m_nLine; }
    // True when the line last handed out was longer than the bound.
    bool LastLineWasCut() const { return m_bCut; }
    // Bytes taken from the stream so far (for progress).
    std::uint64_t BytesRead() const { return m_nBytesRead; }

private:
    bool Fill();

    std::istream& m_in;
    std::size_t m_nMaxLine;
    std::vector<char> m_buffer;
    std::size_t m_nPos = 0;
    std::size_t m_nEnd = 0;
    bool m_bStarted = false;
    std::uint64_t m_nBytesRead = 0;
    std::size_t m_nLine = 0;
    bool m_bCut = false;
    std::string m_strLast;
    bool m_bPutBack = false;
};
