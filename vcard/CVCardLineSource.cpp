#include "CVCardLineSource.h"

namespace {
constexpr std::size_t kBlockBytes = 64 * 1024;
}

CVCardLineSource::CVCardLineSource(std::istream& in, std::size_t maxLineBytes)
    : m_in(in), m_nMaxLine(maxLineBytes), m_buffer(kBlockBytes) {}

bool CVCardLineSource::Fill() {
    if (!m_in.good()) return false;
    m_in.read(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
    const std::size_t got = static_cast<std::size_t>(m_in.gcount());
    m_nPos = 0;
    m_nEnd = got;
    m_nBytesRead += got;
    if (!m_bStarted && got > 0) {
        m_bStarted = true;
        if (got >= 3 && static_cast<unsigned char>(m_buffer[0]) == 0xEF &&
            static_cast<unsigned char>(m_buffer[1]) == 0xBB && static_cast<unsigned char>(m_buffer[2]) == 0xBF)
            m_nPos = 3;
    }
    return m_nPos < m_nEnd;
}

void CVCardLineSource::PutBack() {
    m_bPutBack = true;
    --m_nLine;
}

bool CVCardLineSource::Next(std::string& line) {
    if (m_bPutBack) {
        m_bPutBack = false;
        ++m_nLine;
        line = m_strLast;
        return true;
    }
    line.clear();
    m_bCut = false;
    bool any = false;
    for (;;) {
        if (m_nPos == m_nEnd && !Fill()) break;
        any = true;
        const char* begin = m_buffer.data() + m_nPos;
        const char* end = m_buffer.data() + m_nEnd;
        const char* p = begin;
        while (p < end && *p != '\n' && *p != '\r') ++p;
        const std::size_t length = static_cast<std::size_t>(p - begin);
        const std::size_t room = m_nMaxLine - line.size();
        if (length <= room) {
            line.append(begin, length);
        } else {
            line.append(begin, room);
            m_bCut = true;
        }
        m_nPos += length;
        if (p < end) {
            const char ending = *p;
            ++m_nPos;
            if (ending == '\r') {
                if (m_nPos == m_nEnd) Fill();
                if (m_nPos < m_nEnd && m_buffer[m_nPos] == '\n') ++m_nPos;
            }
            break;
        }
    }
    if (!any) return false;
    ++m_nLine;
    m_strLast = line;
    return true;
}
