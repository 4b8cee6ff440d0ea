#include "CPlatformTime.h"

#include <ctime>

CLocalTime CPlatformTime::Now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tmLocal{};
    localtime_r(&ts.tv_sec, &tmLocal);
    CLocalTime t;
    t.year = tmLocal.tm_year + 1900;
    t.month = tmLocal.tm_mon + 1;
    t.day = tmLocal.tm_mday;
    t.hour = tmLocal.tm_hour;
    t.minute = tmLocal.tm_min;
    // A leap second is shown as the last ordinary second of its minute.
    t.second = tmLocal.tm_sec > 59 ? 59 : tmLocal.tm_sec;
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
}
