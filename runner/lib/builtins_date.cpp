// The date built-ins: dates are reals counting days since 1899-12-30 00:00
// UTC (25569 is 1970-01-01 00:00 UTC), split into calendar fields and joined
// back in local time or UTC by the run's time-zone setting.
#include "runner/lib/builtins_date.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <cwchar>
#include <ctime>
#include <string>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/run_clock.h"
#include "runner/core/shared_string.h"
#include "runner/core/utf8.h"

namespace {

// Converts script dates to calendar fields and back, for the date built-ins. A date passes through
// Split into a std::tm, a handler reads or changes the fields, and Join and SecondsToDate turn
// changed fields back into a date. Shifted and Field wrap that path for built-ins that alter a
// date and those that read one field. The spans and two of the three comparisons work on the reals
// directly, without a split or its range limit. Split and Join both read DateUseLocalTime, so
// changing it alters how existing dates are split.
constexpr double kUnixEpochDays = 25569.0;
constexpr double kSecondsPerDay = 86400.0;
// The instants that split and join: 1970-01-01 00:00:00 to 3000-12-31
// 23:59:59 UTC.
constexpr int64_t kFirstSecond = 0;
constexpr int64_t kLastSecond = 32535215999;

// The half second places the date in the middle of its second, so rounding in the real cannot drop
// it into the second before when Split truncates. Second 0 becomes 25569 + 0.5 / 86400, which
// Split turns back into about 0.5 and cuts to 0.
double SecondsToDate(int64_t seconds) { return (double(seconds) + 0.5) / kSecondsPerDay + kUnixEpochDays; }

// Splits a date into fields by the time-zone setting; false outside the range.
bool Split(double date, std::tm* fields) {
    const double seconds = (date - kUnixEpochDays) * kSecondsPerDay;
    // Written as a negated test so that a NaN date, which fails both comparisons, is refused too.
    // The upper bound is one past the last second, so a fraction within that last second still
    // passes and is truncated.
    if (!(seconds >= double(kFirstSecond) && seconds < double(kLastSecond) + 1.0)) return false;
    const auto t = static_cast<std::time_t>(int64_t(seconds));
    *fields = std::tm{};
    return (DateUseLocalTime ? localtime_r(&t, fields) : gmtime_r(&t, fields)) != nullptr;
}

// Joins fields back (daylight saving left to the C runtime) into seconds;
// -1 when the join fails or lands outside the range.
int64_t Join(std::tm fields) {
    // The structure is a copy, so the normalising done by mktime and timegm never reaches the
    // caller's fields. A negative tm_isdst makes mktime work out daylight saving for the new date
    // instead of keeping the flag Split found for the old one.
    fields.tm_isdst = -1;
    const std::time_t t = DateUseLocalTime ? std::mktime(&fields) : timegm(&fields);
    if (t == std::time_t(-1) || int64_t(t) < kFirstSecond || int64_t(t) > kLastSecond) return -1;
    return int64_t(t);
}

double DateArg(const RValue* args, int argc, int i) { return Arg_GetReal(args, argc, i); }
int32_t IntArg(const RValue* args, int argc, int i) { return Arg_GetInt32(args, argc, i); }

void Real(RValue& result, double value) { RValue_InitReal(&result, value); }

// The shifting built-ins: -1 when the date does not split, else the changed
// fields joined back (a failed join gives the date of -1 seconds).
template <typename Change>
void Shifted(RValue& result, const RValue* args, int argc, Change change) {
    Real(result, -1.0);
    std::tm fields;
    if (!Split(DateArg(args, argc, 0), &fields)) return;
    change(fields);
    // A refused join passes -1 on, giving (-1 + 0.5) / 86400 + 25569, just under 25569. That date
    // is below the range, so a later Split refuses it as well.
    Real(result, SecondsToDate(Join(fields)));
}

template <int std::tm::*Field, int Scale = 1>
void Inc(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t n = IntArg(args, argc, 1);
    // The sum is formed in 64 bits because n times Scale can pass the int range. The field may
    // leave its calendar range, and Join carries the excess: one week from 28 January stores day
    // 35, which becomes 4 February.
    Shifted(result, args, argc, [n](std::tm& f) { f.*Field = int(int64_t(f.*Field) + int64_t(n) * Scale); });
}

// A field read: the value, or the failure value when the date does not split.
template <typename Read>
void Field(RValue& result, const RValue* args, int argc, double failure, Read read) {
    std::tm fields;
    Real(result, Split(DateArg(args, argc, 0), &fields) ? double(read(fields)) : failure);
}

// Turns the std::tm counting (years from 1900, months from 0) into the plain year and month that
// Date_SecondOfYear is given. dayOffset is added to the day first: the week and day-of-year reads
// pass 1, the hour, minute and second reads pass 0.
int32_t SecondOfYear(const std::tm& f, int32_t dayOffset) {
    return Date_SecondOfYear(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday + dayOffset, f.tm_hour, f.tm_min,
                             f.tm_sec);
}

void F_DateCurrentDatetime(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Real(result, SecondsToDate(Run_CalendarSeconds()));
}

void F_DateCreateDatetime(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    std::tm fields{};
    // Years below 1900 are raised to 1900 before the subtraction, so a very negative year cannot
    // overflow. Year 1900 itself gives tm_year 0, and Join refuses it unless the other fields
    // carry it into the range.
    fields.tm_year = std::max(IntArg(args, argc, 0), 1900) - 1900;
    // The month counts from 1; the most negative one has no month before it
    // and is held to the next one up (the join refuses either).
    fields.tm_mon = std::max(IntArg(args, argc, 1), INT32_MIN + 1) - 1;
    fields.tm_mday = IntArg(args, argc, 2);
    fields.tm_hour = IntArg(args, argc, 3);
    fields.tm_min = IntArg(args, argc, 4);
    fields.tm_sec = IntArg(args, argc, 5);
    const int64_t t = Join(fields);
    // Join's one negative return is -1, since accepted instants start at 0. The result here is
    // then 0, not the -1 that the shifting built-ins give for a date that does not split.
    if (t < 0) {
        Core_RaiseError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        Real(result, 0.0);
        return;
    }
    Real(result, SecondsToDate(t));
}

void F_DateValidDatetime(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t year = IntArg(args, argc, 0), month = IntArg(args, argc, 1), day = IntArg(args, argc, 2);
    const int32_t hour = IntArg(args, argc, 3), minute = IntArg(args, argc, 4), second = IntArg(args, argc, 5);
    // The month is tested before Date_DaysInMonth is called, and && stops at the first failure, so
    // that call sees only months 1 to 12.
    const bool valid = year >= 1970 && month >= 1 && month <= 12 && day >= 1 &&
                       day <= Date_DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
                       minute <= 59 && second >= 0 && second <= 59;
    Real(result, valid ? 1.0 : 0.0);
}

void F_DateGetYear(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    Field(r, a, argc, -1, [](const std::tm& f) { return f.tm_year + 1900; });
}
void F_DateGetMonth(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    Field(r, a, argc, -1, [](const std::tm& f) { return f.tm_mon + 1; });
}
void F_DateGetWeek(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    // Both divisions drop their remainder: 604799 seconds give week 0 and 604800 give week 1.
    Field(r, a, argc, -1, [](const std::tm& f) { return SecondOfYear(f, 1) / 86400 / 7; });
}
void F_DateGetDay(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    Field(r, a, argc, -1, [](const std::tm& f) { return f.tm_mday; });
}
void F_DateGetHour(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    Field(r, a, argc, -1, [](const std::tm& f) { return f.tm_hour; });
}
void F_DateGetMinute(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    Field(r, a, argc, -1, [](const std::tm& f) { return f.tm_min; });
}
void F_DateGetSecond(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    Field(r, a, argc, -1, [](const std::tm& f) { return f.tm_sec; });
}
void F_DateGetWeekday(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    Field(r, a, argc, -1, [](const std::tm& f) { return f.tm_wday; });
}
void F_DateGetDayOfYear(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    // The failure value is 0 here and in the three reads below, unlike the -1 of the reads above.
    Field(r, a, argc, 0, [](const std::tm& f) { return SecondOfYear(f, 1) / 86400; });
}
void F_DateGetHourOfYear(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    Field(r, a, argc, 0, [](const std::tm& f) { return SecondOfYear(f, 0) / 3600; });
}
void F_DateGetMinuteOfYear(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    Field(r, a, argc, 0, [](const std::tm& f) { return SecondOfYear(f, 0) / 60; });
}
void F_DateGetSecondOfYear(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    Field(r, a, argc, 0, [](const std::tm& f) { return SecondOfYear(f, 0); });
}

// Factor is the number of units in a day, and the absolute difference makes the order of the dates
// irrelevant. The result keeps its fraction: 25569 and 25570.5 are 1.5 days apart, so a Factor of
// 24 gives 36 hours.
template <int Factor>
void Span(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, std::fabs(DateArg(args, argc, 0) - DateArg(args, argc, 1)) * Factor);
}
// The span factors as the exact reals they are: one 365.25-day year, one
// 30.4375-day month, one seventh.
void F_DateYearSpan(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    Real(r, std::fabs(DateArg(a, argc, 0) - DateArg(a, argc, 1)) * 0.0027378507871321013);
}
void F_DateMonthSpan(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    Real(r, std::fabs(DateArg(a, argc, 0) - DateArg(a, argc, 1)) * 0.03285420944558522);
}
void F_DateWeekSpan(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    Real(r, std::fabs(DateArg(a, argc, 0) - DateArg(a, argc, 1)) * 0.14285714285714285);
}

// Equality is exact, so two dates within the same second can still differ. A NaN on either side
// fails both tests and gives -1.
double Compare(double a, double b) {
    if (a == b) return 0;
    return a > b ? 1 : -1;
}

void F_DateCompareDatetime(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    Real(r, Compare(DateArg(a, argc, 0), DateArg(a, argc, 1)));
}
void F_DateCompareDate(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    // Truncation leaves the whole day number, so the day boundary is midnight UTC whatever the
    // zone setting: 45000.25 and 45000.75 compare as equal.
    Real(r, Compare(std::trunc(DateArg(a, argc, 0)), std::trunc(DateArg(a, argc, 1))));
}
// A date that does not split counts as the start of its day.
void F_DateCompareTime(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    // Zeroed up front because Split leaves the fields alone when the date is out of range, and its
    // return value is not looked at.
    std::tm first{}, second{};
    Split(DateArg(a, argc, 0), &first);
    Split(DateArg(a, argc, 1), &second);
    const auto time = [](const std::tm& f) { return double(f.tm_hour * 3600 + f.tm_min * 60 + f.tm_sec); };
    Real(r, Compare(time(first), time(second)));
}

void F_DateDateOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Midnight is that of the zone in force, because Split and Join use the same setting. The new
    // date still carries SecondsToDate's half second, so even in UTC it is not a whole number.
    Shifted(result, args, argc, [](std::tm& f) { f.tm_hour = f.tm_min = f.tm_sec = 0; });
}
void F_DateTimeOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Shifted(result, args, argc, [](std::tm& f) {
        // The time is moved to 1 January 1970, with tm_year counted from 1900. In UTC, 06:00
        // becomes second 21600, or about 25569.25.
        f.tm_year = 70;
        f.tm_mon = 0;
        f.tm_mday = 1;
        // That day was a Thursday. mktime and timegm ignore tm_wday and tm_yday as input, so the
        // joined date does not depend on them.
        f.tm_wday = 4;
        f.tm_yday = 0;
    });
}

// The date formatted by the user's time locale (wide formatting, handed
// out as UTF-8), or "invalid time".
void Formatted(RValue& result, const RValue* args, int argc, const wchar_t* format) {
    RValue_InitUndefined(&result);
    std::tm fields;
    if (!Split(DateArg(args, argc, 0), &fields)) {
        Value_SetString(&result, "invalid time");
        return;
    }
    wchar_t wide[1024];
    // wcsftime returns 0 when the text does not fit, which makes the result an empty string;
    // otherwise the count leaves out the terminator.
    const size_t length = std::wcsftime(wide, std::size(wide), format, &fields);
    std::string text;
    char encoded[8];
    for (size_t i = 0; i < length; ++i) {
        const int n = UTF8_EncodeChar(encoded, uint32_t(wide[i]));
        text.append(encoded, size_t(n));
    }
    Value_SetString(&result, text.c_str());
}
void F_DateDatetimeString(RValue& r, CInstance*, CInstance*, int argc, RValue* a) { Formatted(r, a, argc, L"%c"); }
void F_DateDateString(RValue& r, CInstance*, CInstance*, int argc, RValue* a) { Formatted(r, a, argc, L"%x"); }
void F_DateTimeString(RValue& r, CInstance*, CInstance*, int argc, RValue* a) { Formatted(r, a, argc, L"%X"); }

void F_DateDaysInMonth(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    Field(r, a, argc, 0, [](const std::tm& f) { return Date_DaysInMonth(f.tm_year + 1900, f.tm_mon + 1); });
}
void F_DateDaysInYear(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    Field(r, a, argc, 365, [](const std::tm& f) { return Date_IsLeapYear(f.tm_year + 1900) ? 366 : 365; });
}
void F_DateLeapYear(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
    Field(r, a, argc, 0, [](const std::tm& f) { return Date_IsLeapYear(f.tm_year + 1900) ? 1 : 0; });
}
void F_DateIsToday(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    std::tm date, now;
    // The order of the tests matters: date and now start uninitialised, and && keeps the
    // comparisons from reading them unless both calls succeeded.
    const bool same = Split(DateArg(args, argc, 0), &date) && Date_NowBrokenDown(&now) &&
                      date.tm_year == now.tm_year && date.tm_mon == now.tm_mon && date.tm_yday == now.tm_yday;
    Real(result, same ? 1.0 : 0.0);
}
void F_DateSetTimezone(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Only 0 selects local time; any other number selects UTC, and date_get_timezone then reads
    // back 1. Dates hold no zone, so stored ones keep their value and only split differently.
    DateUseLocalTime = IntArg(args, argc, 0) == 0;
    Real(result, 0.0);
}
void F_DateGetTimezone(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Real(result, DateUseLocalTime ? 0.0 : 1.0);
}

// A new shift or span needs only a row that names the std::tm field or the units per day.
const BuiltinRow kDateBuiltins[] = {
    {"date_current_datetime", 0, F_DateCurrentDatetime},
    {"date_create_datetime", 6, F_DateCreateDatetime},
    {"date_valid_datetime", 6, F_DateValidDatetime},
    {"date_inc_year", 2, Inc<&std::tm::tm_year>},
    {"date_inc_month", 2, Inc<&std::tm::tm_mon>},
    {"date_inc_week", 2, Inc<&std::tm::tm_mday, 7>},
    {"date_inc_day", 2, Inc<&std::tm::tm_mday>},
    {"date_inc_hour", 2, Inc<&std::tm::tm_hour>},
    {"date_inc_minute", 2, Inc<&std::tm::tm_min>},
    {"date_inc_second", 2, Inc<&std::tm::tm_sec>},
    {"date_get_year", 1, F_DateGetYear},
    {"date_get_month", 1, F_DateGetMonth},
    {"date_get_week", 1, F_DateGetWeek},
    {"date_get_day", 1, F_DateGetDay},
    {"date_get_hour", 1, F_DateGetHour},
    {"date_get_minute", 1, F_DateGetMinute},
    {"date_get_second", 1, F_DateGetSecond},
    {"date_get_weekday", 1, F_DateGetWeekday},
    {"date_get_day_of_year", 1, F_DateGetDayOfYear},
    {"date_get_hour_of_year", 1, F_DateGetHourOfYear},
    {"date_get_minute_of_year", 1, F_DateGetMinuteOfYear},
    {"date_get_second_of_year", 1, F_DateGetSecondOfYear},
    {"date_year_span", 2, F_DateYearSpan},
    {"date_month_span", 2, F_DateMonthSpan},
    {"date_week_span", 2, F_DateWeekSpan},
    {"date_day_span", 2, Span<1>},
    {"date_hour_span", 2, Span<24>},
    {"date_minute_span", 2, Span<1440>},
    {"date_second_span", 2, Span<86400>},
    {"date_compare_datetime", 2, F_DateCompareDatetime},
    {"date_compare_date", 2, F_DateCompareDate},
    {"date_compare_time", 2, F_DateCompareTime},
    {"date_date_of", 1, F_DateDateOf},
    {"date_time_of", 1, F_DateTimeOf},
    {"date_datetime_string", 1, F_DateDatetimeString},
    {"date_date_string", 1, F_DateDateString},
    {"date_time_string", 1, F_DateTimeString},
    {"date_days_in_month", 1, F_DateDaysInMonth},
    {"date_days_in_year", 1, F_DateDaysInYear},
    {"date_leap_year", 1, F_DateLeapYear},
    {"date_is_today", 1, F_DateIsToday},
    {"date_set_timezone", 1, F_DateSetTimezone},
    {"date_get_timezone", 0, F_DateGetTimezone},
};

}  // namespace

std::span<const BuiltinRow> Builtins_DateRows() { return kDateBuiltins; }
