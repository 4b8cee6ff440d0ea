// A date of the Gregorian calendar (year 1 to 9999) and the checks every reader of dates
// shares: the typed birthday, and the birthdays of imported files and cards. A value type.
#pragma once
#include <string>

class CCalendarDate {
public:
    int m_nYear = 0;
    int m_nMonth = 0;
    int m_nDay = 0;

    static bool IsLeapYear(int year);
    // Days of `month` (1 to 12) in `year`; 0 for any other month.
    static int DaysInMonth(int year, int month);
    // True when year is 1..9999, month 1..12 and day within that month (no 30 February).
    static bool IsValid(int year, int month, int day);

    bool IsValid() const { return IsValid(m_nYear, m_nMonth, m_nDay); }
    // "YYYY-MM-DD", as a date column takes it; empty for an invalid date.
    std::string ToIso() const;
};
