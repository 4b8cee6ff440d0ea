#include "CFileLogMsg.h"

#include "CAppFolder.h"
#include "CBuildStamp.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

const char kNullMessage[] = "A NULL message is sent for logging.";

}  // namespace

CFileLogMsg& CFileLogMsg::GetInstance()
{
    // A function-local static is built exactly once even when threads race here, and the
    // banner is written as part of that one construction.
    static CFileLogMsg* instance = [] {
        auto* log = new CFileLogMsg(CAppFolder::Get());
        log->WriteBanner();
        return log;
    }();
    return *instance;
}

CFileLogMsg::CFileLogMsg(const std::string& appFolder, std::function<CLocalTime()> clock)
    : m_clock(std::move(clock))
{
    const std::string folder = appFolder + "\\QRYMILL_Log";
    if (!CPlatformFile::IsDirectory(folder))
        return;  // no log folder: off for the whole run
    if (CPlatformFile::IsDirectory(folder + "\\ERROR"))
        m_nLevelMask |= LEVEL_ERROR;
    m_strFilePrefix = folder + "\\QRYMILL_Log_";
    m_bOn = true;
    const CLocalTime now = Now();
    m_dCurrentDay = DayNumber(now.year, now.month, now.day);
    OpenDayFile(now);
}

CFileLogMsg::~CFileLogMsg()
{
    m_file.Close();
}

CLocalTime CFileLogMsg::Now() const
{
    return m_clock ? m_clock() : CPlatformTime::Now();
}

std::string CFileLogMsg::DayFileName(int year, int month, int day) const
{
    char date[48];
    std::snprintf(date, sizeof date, "%d_%02d_%02d", year, month, day);
    return m_strFilePrefix + date + ".txt";
}

void CFileLogMsg::OpenDayFile(const CLocalTime& now)
{
    m_file.Close();
    // A file that cannot be opened leaves logging without a file until the next day.
    m_file.Open(DayFileName(now.year, now.month, now.day));
}

const char* CFileLogMsg::LevelLabel(std::uint32_t level)
{
    switch (level) {
    case LEVEL_DEBUG: return "DEBUG";
    case LEVEL_INFO: return "INFO";
    case LEVEL_NOTICE: return "NOTICE";
    case LEVEL_WARNING: return "WARNING";
    case LEVEL_ERROR: return "ERROR";
    case LEVEL_SEVERE: return "SEVERE";
    case LEVEL_FATAL: return "FATAL";
    case LEVEL_NONE: return "NONE";
    default: return "Default";
    }
}

double CFileLogMsg::DayNumber(int year, int month, int day)
{
    // Civil calendar to Julian Day, January and February as months 13 and 14 of the year before.
    double y = year, m = month;
    if (month <= 2) {
        y -= 1;
        m += 12;
    }
    const double a = std::floor(y / 100.0);
    const double b = 2 - a + std::floor(a / 4.0);
    const double jd = std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + day + b - 1524.5;
    return std::floor(jd - 2400000.5);
}

void CFileLogMsg::WriteBanner()
{
    LogMessage(65535, "CFileLogMsg::GetInstance:(Build Date:%s, Build Time:%s) Fw Version <%s>",
               CBuildStamp::BuildDate(), CBuildStamp::BuildTime(), CBuildStamp::kFirmwareVersion);
}

void CFileLogMsg::LogMessage(std::uint32_t level, const char* format, ...)
{
    if (!m_bOn)
        return;
    va_list args;
    va_start(args, format);
    LogMessageV(level, format, args);
    va_end(args);
}

template <class Compose>
void CFileLogMsg::WriteEntry(std::uint32_t level, Compose&& compose)
{
    if (!m_bOn)
        return;
    CCriticalSectionLock lock(m_lock);
    const CLocalTime now = Now();
    // The new day's file is opened even for an entry that is then dropped.
    RollOver(now);
    if (!IsEnabled(level))
        return;
    const std::string header = Header(level, now);
    std::string entry = "\r\n" + header;
    // The composition buffer holds header and message and a terminating zero; what does
    // not fit is cut.
    compose(entry, kComposeBufferSize - 1 - std::min(header.size(), kComposeBufferSize - 1));
    entry += "\r\n";
    m_file.Append(entry.data(), entry.size());
}

void CFileLogMsg::LogText(std::uint32_t level, const std::string& text)
{
    WriteEntry(level, [&](std::string& entry, std::size_t room) { entry.append(text, 0, room); });
}

void CFileLogMsg::LogMessageV(std::uint32_t level, const char* format, va_list args)
{
    WriteEntry(level, [&](std::string& entry, std::size_t room) {
        if (!format) {
            entry += kNullMessage;
            return;
        }
        va_list probe;
        va_copy(probe, args);
        int needed = std::vsnprintf(nullptr, 0, format, probe);
        va_end(probe);
        if (needed > 0) {
            const std::size_t length = std::min(static_cast<std::size_t>(needed), room);
            const std::size_t at = entry.size();
            entry.resize(at + length + 1);
            std::vsnprintf(&entry[at], length + 1, format, args);
            entry.resize(at + length);
        }
    });
}

bool CFileLogMsg::IsEnabled(std::uint32_t level) const
{
    switch (level) {
    case LEVEL_DEBUG: case LEVEL_INFO: case LEVEL_NOTICE: case LEVEL_WARNING:
    case LEVEL_ERROR: case LEVEL_SEVERE: case LEVEL_FATAL: case LEVEL_NONE:
        return (m_nLevelMask & level) != 0;
    default:
        return true;  // unlabelled levels are never filtered
    }
}

void CFileLogMsg::RollOver(const CLocalTime& now)
{
    const double today = DayNumber(now.year, now.month, now.day);
    if (today != m_dCurrentDay) {
        OpenDayFile(now);
        m_dCurrentDay = today;
    }
}

std::string CFileLogMsg::Header(std::uint32_t level, const CLocalTime& now)
{
    char header[160];
    std::snprintf(header, sizeof header, "%s %d-%02d-%02d:,%02d:%02d:%02d:%03d  \t ,", LevelLabel(level),
                  now.year, now.month, now.day, now.hour, now.minute, now.second, now.millisecond);
    return header;
}
