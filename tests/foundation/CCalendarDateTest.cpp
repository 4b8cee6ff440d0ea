// Calendar dates: month lengths with the leap-year rules, and the dates that do not exist.
#include "../../foundation/CCalendarDate.h"

#include <gtest/gtest.h>

TEST(CCalendarDate, KnowsWhichDatesExist)
{
    struct Row {
        int year, month, day;
        bool valid;
        const char* iso;
    };
    const Row rows[] = {
        {1990, 2, 28, true, "1990-02-28"},
        {1990, 2, 29, false, ""},  // not a leap year
        {2000, 2, 29, true, "2000-02-29"},  // divisible by 400
        {1900, 2, 29, false, ""},  // divisible by 100 only
        {2024, 2, 29, true, "2024-02-29"},
        {1990, 2, 30, false, ""},
        {1990, 4, 31, false, ""},
        {1990, 12, 31, true, "1990-12-31"},
        {1990, 13, 1, false, ""},
        {1990, 0, 1, false, ""},
        {1990, 1, 0, false, ""},
        {0, 1, 1, false, ""},
        {1, 1, 1, true, "0001-01-01"},
        {9999, 12, 31, true, "9999-12-31"},
        {10000, 1, 1, false, ""},
    };
    for (const Row& row : rows) {
        CCalendarDate date{row.year, row.month, row.day};
        EXPECT_EQ(date.IsValid(), row.valid) << row.year << "-" << row.month << "-" << row.day;
        EXPECT_EQ(date.ToIso(), row.iso) << row.year << "-" << row.month << "-" << row.day;
    }
}
