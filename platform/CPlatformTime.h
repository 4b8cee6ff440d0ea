// Local wall-clock time with milliseconds.
#pragma once

struct CLocalTime {
    int year = 0, month = 0, day = 0;              // month 1..12, day 1..31
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class CPlatformTime {
public:
    static CLocalTime Now();
};
