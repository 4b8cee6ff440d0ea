#include "CCalendarDate.h"

#include <cstdio>

bool CCalendarDate::IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int CCalendarDate::DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && IsLeapYear(year)) return 29;
    return kDays[month - 1];
}

bool CCalendarDate::IsValid(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && day >= 1 && day <= DaysInMonth(year, month);
}

std::string CCalendarDate::ToIso() const
{
    if (!IsValid()) return std::string();
    char text[40];  // room for any int, as the compiler cannot see IsValid
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", m_nYear, m_nMonth, m_nDay);
    return text;
}
