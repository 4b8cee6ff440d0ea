// The process-wide diagnostic log: one file per local calendar day in
// <application folder>\QRYMILL_Log, written only when that folder exists at start-up.
// Only ERROR entries (enabled by the sub-folder "ERROR") and unlabelled levels are written.
// Thread-safe: one recursive lock serialises day rollover, composition and the write, so
// entries from several threads never interleave; a thread holding it may log again.
// The instance from GetInstance() lives until the process ends.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>

#include "../platform/CCriticalSection.h"
#include "../platform/CPlatformFile.h"
#include "../platform/CPlatformTime.h"

class CFileLogMsg {
public:
    enum Level : std::uint32_t {
        LEVEL_DEBUG = 1,
        LEVEL_INFO = 2,
        LEVEL_NOTICE = 4,
        LEVEL_WARNING = 8,
        LEVEL_ERROR = 16,
        LEVEL_SEVERE = 32,
        LEVEL_FATAL = 64,
        LEVEL_NONE = 128
    };
    static constexpr std::size_t kComposeBufferSize = 819200;

    // The one instance, made on first call (and the start banner written then).
    static CFileLogMsg& GetInstance();

    // Builds a log rooted at `appFolder` (the process instance uses CAppFolder::Get()).
    // `clock` replaces the local clock (tests of the day rollover).
    explicit CFileLogMsg(const std::string& appFolder,
                         std::function<CLocalTime()> clock = nullptr);
    ~CFileLogMsg();
    CFileLogMsg(const CFileLogMsg&) = delete;
    CFileLogMsg& operator=(const CFileLogMsg&) = delete;

    // Writes one entry when logging is on and the level is enabled; never fails towards
    // the caller. A null format logs "A NULL message is sent for logging.". Header and
    // message are composed in a buffer of kComposeBufferSize bytes (one kept for the final
    // zero): a longer message is cut there. Argument texts are written byte for byte.
    void LogMessage(std::uint32_t level, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    void LogMessageV(std::uint32_t level, const char* format, va_list args);
    // Writes `text` as the message exactly as it is (no format directives are read from
    // it, zero bytes included): the safe way to log text that came from outside.
    void LogText(std::uint32_t level, const std::string& text);

    // Writes the start banner entry (GetInstance does this once).
    void WriteBanner();

    bool IsOn() const { return m_bOn; }
    std::uint32_t LevelMask() const { return m_nLevelMask; }
    // "<prefix>YYYY_MM_DD.txt" for a date.
    std::string DayFileName(int year, int month, int day) const;
    // The label for a level: "DEBUG" ... "NONE", or "Default".
    static const char* LevelLabel(std::uint32_t level);
    // Modified Julian Day of a civil date.
    static double DayNumber(int year, int month, int day);

private:
    void OpenDayFile(const CLocalTime& now);
    CLocalTime Now() const;
    // Opens the file of `now`'s day when the day changed. Caller holds m_lock.
    void RollOver(const CLocalTime& now);
    bool IsEnabled(std::uint32_t level) const;
    // Under the lock: rolls the day over and, for an enabled level, writes one entry whose
    // message `compose(entry, room)` appends (at most `room` bytes) after the header.
    template <class Compose>
    void WriteEntry(std::uint32_t level, Compose&& compose);
    // "<label> <date>:,<time>  \t ,"
    static std::string Header(std::uint32_t level, const CLocalTime& now);

    double m_dCurrentDay = 0;
    std::uint32_t m_nLevelMask = 0;
    std::string m_strFilePrefix;
    CCriticalSection m_lock;
    CAppendFile m_file;
    bool m_bOn = false;
    std::function<CLocalTime()> m_clock;
};
