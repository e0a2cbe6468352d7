// The date built-ins under a fixed time zone: building, splitting, shifting,
// comparing and formatting dates, the range outside which dates fail, and
// the time-zone switch shared with the date variables.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/run_clock.h"
#include "runner/core/shared_string.h"
#include "runner/lib/builtins_date.h"
#include "runner/vm/function_registry.h"
#include "tests/support/call_registered.h"

namespace {

// Calls the date built-ins by their registered names, with dates as doubles counting days, where
// 25569 is the start of 1970. The fixture collects raised errors in a list, fixes the zone to UTC
// and the time locale to "C", and puts the process's own TZ back afterwards. Tests make their
// inputs with Utc and feed them to the getters, shifts and comparisons. The tests of the current
// date install a fixed clock, and the last one changes zone and switch to show the same instant
// splitting differently.
constexpr double kEpoch = 25569.0;  // 1970-01-01 00:00 UTC

class DateBuiltins : public ::testing::Test {
protected:
    // Static because the error hook captures nothing and has to reach it without a fixture object.
    // It outlives a test, so SetUp empties it.
    static inline std::vector<std::string> raised;

    void SetUp() override {
        raised.clear();
        Core_SetRaiseErrorHook([](const char* message) { raised.emplace_back(message); });
        Function_FreeAll();
        for (const BuiltinRow& row : Builtins_DateRows()) Function_Add(row.name, row.function, row.argc);
        const char* zone = std::getenv("TZ");
        // The text is copied because setenv may invalidate the pointer from getenv. The separate
        // flag tells an unset TZ from an empty one, so TearDown can unset it again.
        savedZone_ = zone ? zone : "";
        hadZone_ = zone != nullptr;
        UseZone("UTC");
        // The date texts depend on the locale; "C" fixes forms such as "07/04/23" and "Tue Jul".
        std::setlocale(LC_TIME, "C");
        DateUseLocalTime = true;
    }
    void TearDown() override {
        DateUseLocalTime = true;
        if (hadZone_) {
            setenv("TZ", savedZone_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // The C library rereads TZ here; without this call it could go on using the test's zone.
        tzset();
        Run_SetClock(nullptr);
        Function_FreeAll();
        Core_SetRaiseErrorHook(nullptr);
    }

    static void UseZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    static double Call(const char* name, const std::vector<double>& args) { return CallRegisteredReal(name, args); }
    static std::string Text(const char* name, double date) {
        std::vector<RValue> args = RealArguments({date});
        RValue result = CallRegistered(name, args);
        // The text is copied before the result is freed, and a result of another kind turns into a
        // marker that no expected text matches.
        std::string text = result.kind == VALUE_STRING && result.str ? result.str->text : "<not a string>";
        RValue_Free(&result);
        return text;
    }
    // The date of a UTC moment.
    static double Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        return Call("date_create_datetime", {double(year), double(month), double(day), double(hour),
                                             double(minute), double(second)});
    }

    std::string savedZone_;
    bool hadZone_ = false;
};

TEST_F(DateBuiltins, CreatingAndSplitting) {
    const double start = Utc(1970, 1, 1);
    // A created date lies half a second past its whole second, 0.5 / 86400 of a day, so a small
    // rounding error in the fraction does not move it into the second before.
    EXPECT_DOUBLE_EQ(start, kEpoch + 0.5 / 86400);
    EXPECT_EQ(Call("date_get_year", {start}), 1970);
    EXPECT_EQ(Call("date_get_weekday", {start}), 4);  // a Thursday

    struct Case {
        const char* builtin;
        double date;
        double expected;
    };
    // Days of the year count from 1, while weeks, hours and minutes count from 0. The week is the
    // day of the year divided by 7: 6 January gives 0, 7 January gives 1. The year 2100 is no leap
    // year, being divisible by 100 but not by 400; 2000 is one.
    const Case cases[] = {
        {"date_get_day_of_year", Utc(2024, 1, 1), 1},
        {"date_get_day_of_year", Utc(2024, 12, 31), 366},
        {"date_get_week", Utc(2023, 1, 6), 0},
        {"date_get_week", Utc(2023, 1, 7), 1},
        {"date_get_hour_of_year", Utc(2023, 1, 1, 0, 30), 0},
        {"date_get_minute_of_year", Utc(2023, 1, 1, 2, 30), 150},
        {"date_get_second_of_year", Utc(2023, 2, 1, 0, 0, 5), 31 * 86400 + 5},
        {"date_get_month", Utc(2023, 7, 4, 13, 14, 15), 7},
        {"date_get_hour", Utc(2023, 7, 4, 13, 14, 15), 13},
        {"date_get_minute", Utc(2023, 7, 4, 13, 14, 15), 14},
        {"date_get_second", Utc(2023, 7, 4, 13, 14, 15), 15},
        {"date_days_in_year", Utc(2000, 6, 1), 366},
        {"date_days_in_year", Utc(2100, 6, 1), 365},
        {"date_days_in_month", Utc(2024, 2, 10), 29},
        {"date_leap_year", Utc(2100, 1, 1), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.builtin, {c.date}), c.expected) << c.builtin << " " << c.date;
    EXPECT_TRUE(raised.empty());
}

TEST_F(DateBuiltins, ValidityTable) {
    struct Case {
        std::vector<double> fields;
        double valid;
    };
    // A date has to exist in the calendar and also lie in the range: the last second of 1969 is a
    // real moment but not valid here. Hour 24 is refused, not carried into the next day.
    const Case cases[] = {
        {{2024, 2, 29, 0, 0, 0}, 1}, {{2023, 2, 29, 0, 0, 0}, 0}, {{1969, 12, 31, 23, 59, 59}, 0},
        {{2024, 1, 1, 24, 0, 0}, 0}, {{2024, 13, 1, 0, 0, 0}, 0},  {{-5, 1, 1, 0, 0, 0}, 0},
        {{2024, 4, 30, 23, 59, 59}, 1}, {{2024, 4, 31, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Call("date_valid_datetime", c.fields), c.valid) << c.fields[0];
}

TEST_F(DateBuiltins, DatesOutsideTheRangeFailQuietlyExceptWhenCreated) {
    const double before = kEpoch - 10;  // 1969
    // Failure has no common value: the year gives -1, the day of the year 0, the days in the year
    // 365, a shift -1 and a text "invalid time".
    EXPECT_EQ(Call("date_get_year", {before}), -1);
    EXPECT_EQ(Call("date_get_day_of_year", {before}), 0);
    EXPECT_EQ(Call("date_days_in_year", {before}), 365);
    EXPECT_EQ(Call("date_inc_day", {before, 1}), -1);
    EXPECT_EQ(Text("date_date_string", before), "invalid time");
    // 400000 days are about 1095 years, which lands near 3065.
    EXPECT_EQ(Call("date_get_year", {kEpoch + 400000}), -1);  // after the year 3000
    EXPECT_TRUE(raised.empty());

    // Creating is the one case here that reports: it returns 0 and raises a single message.
    EXPECT_EQ(Call("date_create_datetime", {1960, 1, 1, 0, 0, 0}), 0);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0], "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
}

TEST_F(DateBuiltins, ShiftingSpansAndComparing) {
    const double jan31 = Utc(2023, 1, 31, 10, 0, 0);
    // The month is raised and the day kept, so the fields say 31 February. February 2023 has 28
    // days, and the 3 left over run into March.
    const double shifted = Call("date_inc_month", {jan31, 1});
    EXPECT_EQ(Call("date_get_month", {shifted}), 3);  // 31 February joins as 3 March
    EXPECT_EQ(Call("date_get_day", {shifted}), 3);
    EXPECT_EQ(Call("date_get_day", {Call("date_inc_week", {jan31, 1})}), 7);
    EXPECT_EQ(Call("date_get_year", {Call("date_inc_year", {jan31, -3})}), 2020);
    // 10 + 15 hours is 25, so the hour wraps to 1 on the next day.
    EXPECT_EQ(Call("date_get_hour", {Call("date_inc_hour", {jan31, 15})}), 1);
    EXPECT_EQ(Call("date_get_hour", {Call("date_date_of", {jan31})}), 0);
    // The time of day is moved onto a day in 1970, within the valid range, so the getters can
    // still split it.
    const double timeOf = Call("date_time_of", {jan31});
    EXPECT_EQ(Call("date_get_year", {timeOf}), 1970);
    EXPECT_EQ(Call("date_get_hour", {timeOf}), 10);

    // 30.4375 is 365.25 / 12, the mean month length the span divides by.
    EXPECT_DOUBLE_EQ(Call("date_month_span", {100, 100 + 30.4375}), 1.0);
    // Spans have no sign: 7.5 to 2 gives 5.5, and 1 to 2 gives 24 hours.
    EXPECT_DOUBLE_EQ(Call("date_day_span", {7.5, 2}), 5.5);
    EXPECT_DOUBLE_EQ(Call("date_hour_span", {1, 2}), 24);

    // Comparing dates drops the fraction, so both sides are day 45000; the full comparison on the
    // next line sees 0.9 against 0.1.
    EXPECT_EQ(Call("date_compare_date", {45000.9, 45000.1}), 0);
    EXPECT_EQ(Call("date_compare_datetime", {45000.9, 45000.1}), 1);
    EXPECT_EQ(Call("date_compare_datetime", {1, 2}), -1);
    EXPECT_EQ(Call("date_compare_datetime", {std::nan(""), 2}), -1);
    EXPECT_EQ(Call("date_compare_time", {Utc(2023, 1, 1, 9), Utc(2020, 5, 5, 8)}), 1);
}

TEST_F(DateBuiltins, TextsAndTheCurrentDate) {
    const double date = Utc(2023, 7, 4, 13, 14, 15);
    EXPECT_EQ(Text("date_date_string", date), "07/04/23");
    EXPECT_EQ(Text("date_time_string", date), "13:14:15");
    EXPECT_EQ(Text("date_datetime_string", date), "Tue Jul  4 13:14:15 2023");

    // The current date reads the runner's clock: a fixed start date here.
    static const RunClock clock = {[](void*) -> int64_t { return 90 * 1000000; }, [](void*, int64_t, bool) {},
                                   nullptr, 1688476455};  // 2023-07-04 13:14:15 UTC
    Run_SetClock(&clock);
    // The clock reports 90 million microseconds since the start, so now is 13:14:15 plus 90
    // seconds, 13:15:45.
    const double now = Call("date_current_datetime", {});
    EXPECT_EQ(Call("date_get_minute", {now}), 15);
    EXPECT_EQ(Call("date_get_second", {now}), 45);
    EXPECT_EQ(Call("date_is_today", {date}), 1);
    EXPECT_EQ(Call("date_is_today", {date + 1}), 0);
}

// The switch changes how dates split, for the built-ins and the date
// variables alike; the instant itself stays.
TEST_F(DateBuiltins, TimeZoneSwitch) {
    // The zone text carries its own daylight rules, so no zone database is needed. In July it is
    // four hours behind UTC, which turns 13:14 into 09:14.
    UseZone("EST5EDT,M3.2.0,M11.1.0");
    static const RunClock clock = {[](void*) -> int64_t { return 0; }, [](void*, int64_t, bool) {}, nullptr,
                                   1688476455};  // 13:14:15 UTC, 09:14:15 EDT
    Run_SetClock(&clock);
    // Read once and split twice: the same value gives hour 9 under local time and 13 after the
    // switch.
    const double now = Call("date_current_datetime", {});
    std::tm fields{};
    EXPECT_EQ(Call("date_get_timezone", {}), 0);
    EXPECT_EQ(Call("date_get_hour", {now}), 9);
    ASSERT_TRUE(Date_NowBrokenDown(&fields));
    EXPECT_EQ(fields.tm_hour, 9);

    Call("date_set_timezone", {1});
    EXPECT_EQ(Call("date_get_timezone", {}), 1);
    EXPECT_EQ(Call("date_get_hour", {now}), 13);
    ASSERT_TRUE(Date_NowBrokenDown(&fields));
    EXPECT_EQ(fields.tm_hour, 13);
    // A date made in UTC joins in UTC.
    EXPECT_EQ(Call("date_get_hour", {Call("date_create_datetime", {2023, 7, 4, 13, 0, 0})}), 13);
}

}  // namespace
