/*
 * Tests date-time values held as a floating-point number: whole days from 1899-12-30, plus a
 * fraction for the time of day. Below zero the fraction still counts forward from midnight, which
 * is why many cases sit on both sides of day zero. The tests run from encoding and decoding
 * through names, patterns and stored text to arithmetic and time zones. At builds the values,
 * while DateOf and TimeOf turn them back into parts that compare as one. The zone tests change TZ
 * for the whole process and restore it afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "foundation/DateTime.h"

using namespace hx;

namespace {

// Before day zero the time is subtracted, since the sign belongs to the day part alone: 1899-12-29
// 06:00 is -1 - 0.25 = -1.25, where adding would give -0.75. Invalid parts throw from the
// encoders.
TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
    const TDateTime date = EncodeDate(y, m, d);
    const TDateTime time = EncodeTime(h, n, s, ms);
    return date >= 0 ? date + time : date - time;
}

// The defaulted comparison lets one check cover all the parts, so a wrong month cannot hide behind
// a right day.
struct Ymd {
    int y, m, d;
    bool operator==(const Ymd&) const = default;
};
struct Hnsz {
    int h, n, s, ms;
    bool operator==(const Hnsz&) const = default;
};

Ymd DateOf(TDateTime v) {
    Ymd r{};
    DecodeDate(v, r.y, r.m, r.d);
    return r;
}

Hnsz TimeOf(TDateTime v) {
    Hnsz r{};
    DecodeTime(v, r.h, r.n, r.s, r.ms);
    return r;
}

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        // The text is copied at once, because the pointer from getenv may no longer be valid after
        // setenv.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library read the new TZ before any local time is computed.
        tzset();
    }
    ~ScopedTimeZone() {
        // An unset TZ and an empty one are different states, so a variable that was missing is
        // removed again rather than set to "".
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

// 1900 is not a leap year, so 28 February is 60 and 1 March is 61. The last two rows are the ends
// of the supported range, 9999-12-31 and 0001-01-01.
TEST(DateTimeEncode, KnownSerialNumbers) {
    struct Case {
        int y, m, d;
        double serial;
    } cases[] = {
        {1899, 12, 30, 0},      {1899, 12, 31, 1},      {1900, 1, 1, 2},        {1900, 2, 28, 60},
        {1900, 3, 1, 61},       {1899, 12, 29, -1},     {1899, 1, 1, -363},     {1800, 1, 1, -36522},
        {1970, 1, 1, 25569},    {2000, 1, 1, 36526},    {2000, 2, 29, 36585},   {2000, 3, 1, 36586},
        {2009, 3, 5, 39877},    {9999, 12, 31, 2958465}, {1, 1, 1, -693593},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(DateOf(c.serial), (Ymd{c.y, c.m, c.d})) << c.serial;
    }
}

TEST(DateTimeEncode, EveryDayDecodesToTheNextCalendarDay) {
    // Walks all of years 1..9999: each serial is the day after the previous one.
    Ymd prev = DateOf(-693593);
    ASSERT_EQ(prev, (Ymd{1, 1, 1}));
    for (int serial = -693592; serial <= 2958465; ++serial) {
        const Ymd cur = DateOf(serial);
        Ymd expected = prev;
        // Carries day into month and month into year by hand. The month length comes from
        // DaysInMonth, so an error there shows up here as well.
        if (++expected.d > DaysInMonth(expected.y, expected.m)) {
            expected.d = 1;
            if (++expected.m > 12) {
                expected.m = 1;
                ++expected.y;
            }
        }
        // Asserts instead of expecting: one early slip would otherwise report a failure for each
        // of some 3.6 million following days.
        ASSERT_EQ(cur, expected) << serial;
        ASSERT_EQ(EncodeDate(cur.y, cur.m, cur.d), serial);
        prev = cur;
    }
}

TEST(DateTimeEncode, InvalidPartsAreRefused) {
    // 1900-02-29 fails because a century year is leap only when 400 divides it. Years 0 and 10000
    // lie just outside the range 1 to 9999.
    struct DateCase {
        int y, m, d;
    } badDates[] = {{2023, 2, 29}, {2023, 2, 30}, {1900, 2, 29}, {2023, 4, 31}, {2023, 13, 1},
                    {2023, 0, 1},  {2023, 1, 0},  {0, 1, 1},     {10000, 1, 1}, {2023, 1, 32}};
    for (const auto& c : badDates) {
        // TryEncodeDate must leave its output untouched on failure, so 123 has to remain, while
        // EncodeDate throws for the same parts.
        TDateTime v = 123;
        EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, v)) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(v, 123);
        EXPECT_THROW(EncodeDate(c.y, c.m, c.d), EConvertError);
    }
    TDateTime v = 0;
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, v));
    EXPECT_TRUE(TryEncodeDate(2024, 2, 29, v));

    // Each row breaks one field, by one past its top value or by -1. Second 60 is refused, so leap
    // seconds cannot be encoded.
    struct TimeCase {
        int h, n, s, ms;
    } badTimes[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, 0, 0, -1}};
    for (const auto& c : badTimes) {
        EXPECT_FALSE(TryEncodeTime(c.h, c.n, c.s, c.ms, v)) << c.h << ":" << c.n << ":" << c.s << "." << c.ms;
        EXPECT_THROW(EncodeTime(c.h, c.n, c.s, c.ms), EConvertError);
    }
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    // The last millisecond of a day, compared exactly. Adding up separately rounded fractions for
    // hours, minutes and seconds could miss it in the last bit.
    EXPECT_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / 86400000.0);
}

TEST(DateTimeEncode, LeapYearsAndMonthLengths) {
    // 2100 divides by 4 but is not leap, whereas 1600, 2000 and 2400 are, as 400 divides them.
    struct Case {
        int y;
        bool leap;
    } cases[] = {{1900, false}, {2000, true}, {2004, true}, {2023, false}, {2100, false}, {2400, true}, {1600, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsLeapYear(c.y), c.leap) << c.y;
        EXPECT_EQ(DaysInMonth(c.y, 2), c.leap ? 29 : 28) << c.y;
    }
    EXPECT_EQ(DaysInMonth(2023, 1), 31);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    EXPECT_EQ(DaysInMonth(2023, 12), 31);
    // A month outside 1 to 12 gives length 0 and does not throw.
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
    EXPECT_EQ(DaysInMonth(2023, 0), 0);
}

TEST(DateTimeDecode, TimesRoundToTheMillisecond) {
    EXPECT_EQ(TimeOf(EncodeTime(7, 8, 9, 500)), (Hnsz{7, 8, 9, 500}));
    EXPECT_EQ(TimeOf(0.5), (Hnsz{12, 0, 0, 0}));
    // Every whole second of a day, built as n/86400, decodes without drift.
    for (int n = 0; n < 86400; ++n) {
        // Most n/86400 have no exact binary form, and adding the day number drops more bits.
        // Decoding must therefore round, as cutting off could turn 01:01:01.000 (n = 3661) into
        // 01:01:00.999.
        const Hnsz t = TimeOf(39877.0 + n / 86400.0);
        ASSERT_EQ(t, (Hnsz{n / 3600, n / 60 % 60, n % 60, 0})) << n;
    }
    // Just below midnight rounds into the next day, date and time alike.
    const TDateTime almost = 39877.0 + (86400000.0 - 0.4) / 86400000.0;
    // 86400000 - 0.4 milliseconds rounds to a full day, so the time wraps to zero. The date has to
    // carry from 5 to 6 March with it, or the two together would name a moment a whole day too
    // early.
    EXPECT_EQ(TimeOf(almost), (Hnsz{0, 0, 0, 0}));
    EXPECT_EQ(DateOf(almost), (Ymd{2009, 3, 6}));
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", almost), "2009-03-06 00:00:00.000");
}

TEST(DateTimeDecode, NegativeValuesKeepTheTimeOfDay) {
    // The day is the value cut towards zero and the time is the size of the fraction: -1.75 gives
    // day -1 and 0.75, which is 18:00. It follows that -0.5 and 0.5 both mean noon on 1899-12-30.
    struct Case {
        double value;
        Ymd date;
        Hnsz time;
    } cases[] = {
        {-1.25, {1899, 12, 29}, {6, 0, 0, 0}},
        {-1.75, {1899, 12, 29}, {18, 0, 0, 0}},
        {-0.5, {1899, 12, 30}, {12, 0, 0, 0}},
        {-2.0, {1899, 12, 28}, {0, 0, 0, 0}},
        {-36522.5, {1800, 1, 1}, {12, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateOf(c.value), c.date) << c.value;
        EXPECT_EQ(TimeOf(c.value), c.time) << c.value;
    }
    // The reverse direction, which also checks the subtracting branch of At.
    EXPECT_EQ(At(1899, 12, 29, 6), -1.25);
    EXPECT_EQ(At(1800, 1, 1, 12), -36522.5);
    // 23:59:59.9999 on 1899-12-29 rounds to the following midnight.
    EXPECT_EQ(DateOf(-1.0 - (86400000.0 - 0.2) / 86400000.0), (Ymd{1899, 12, 30}));
}

TEST(DateTimeDecode, OutOfRangeValuesDecodeAsZeros) {
    // The last two values are one day past each end of the range: 2958465 is 9999-12-31 and
    // -693593 is 0001-01-01.
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e12, -1e12,
                     2958466.0, -693594.0}) {
        EXPECT_EQ(DateOf(v), (Ymd{0, 0, 0})) << v;
        EXPECT_EQ(TimeOf(v), (Hnsz{0, 0, 0, 0})) << v;
        // Real weekdays run from 1 to 7, so 0 can stand for no day.
        EXPECT_EQ(DayOfWeek(v), 0) << v;
    }
}

TEST(DateTimeDecode, DayOfWeek) {
    // Days count from Sunday = 1 to Saturday = 7. 1899-12-24 18:00 is -6.75, and rounding it down
    // to -7 would give Saturday the 23rd instead of Sunday.
    struct Case {
        TDateTime value;
        int dow;
        const char* shortName;
        const char* longName;
    } cases[] = {
        {At(1899, 12, 30), 7, "Sat", "Saturday"}, {At(2009, 3, 5, 23, 59), 5, "Thu", "Thursday"},
        {At(2024, 1, 7), 1, "Sun", "Sunday"},     {At(1899, 12, 24, 18), 1, "Sun", "Sunday"},
        {At(1, 1, 1), 2, "Mon", "Monday"},        {At(2000, 2, 29), 3, "Tue", "Tuesday"},
        {At(1970, 1, 1), 5, "Thu", "Thursday"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DayOfWeek(c.value), c.dow) << c.value;
        EXPECT_STREQ(ShortDayName(c.dow), c.shortName);
        EXPECT_STREQ(LongDayName(c.dow), c.longName);
    }
}

TEST(DateTimeNames, MonthAndDayNames) {
    const char* shortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* longMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};
    for (int m = 1; m <= 12; ++m) {
        EXPECT_STREQ(ShortMonthName(m), shortMonths[m - 1]);
        EXPECT_STREQ(LongMonthName(m), longMonths[m - 1]);
    }
    // Numbers out of range must give an empty string, not a null pointer, which EXPECT_STREQ would
    // tell apart from "".
    EXPECT_STREQ(ShortMonthName(0), "");
    EXPECT_STREQ(LongMonthName(13), "");
    EXPECT_STREQ(ShortDayName(0), "");
    EXPECT_STREQ(LongDayName(8), "");
}

TEST(FormatDateTime, Patterns) {
    const TDateTime morning = At(2009, 3, 5, 7, 8, 9, 45);
    const TDateTime evening = At(2009, 3, 5, 17, 8, 9);
    // "m" depends on what stands before it: after an hour it means minutes, otherwise the month.
    // So "ddmmyyyyhhmm" uses both and gives 05 03 2009 17 08 run together.
    struct Case {
        // An am/pm marker also changes hours that come before it: "HH:NN am/pm" shows 17:08 as
        // 05:08 pm. The marker takes the case used in the pattern, and both 00:30 and 12:00 show
        // hour 12.
        const char* pattern;
        TDateTime value;
        // "c" leaves out the time when it is midnight, and an empty pattern acts like "c". Quoted
        // text is copied as it stands, so the "d" and "a" in "day" are not read as fields.
        const char* expected;
    } cases[] = {
        {"dd-mmm-yy hh:nn:ss", morning, "05-Mar-09 07:08:09"},
        {"dd-mmm-yy HH:NN:SS", morning, "05-Mar-09 07:08:09"},
        {"d/m/yy", morning, "5/3/09"},
        {"dddd d mmmm yyyy", morning, "Thursday 5 March 2009"},
        {"ddd dd MMM YYYY", morning, "Thu 05 Mar 2009"},
        {"hh:mm", morning, "07:08"},
        {"h:m:s", morning, "7:8:9"},
        {"hh:nn:ss.zzz", morning, "07:08:09.045"},
        {"s.z", morning, "9.45"},
        {"dd mm yyyy hh:nn:ss", morning, "05 03 2009 07:08:09"},
        {"DD/MM/YYYY hh:nn:ss", morning, "05/03/2009 07:08:09"},
        {"ddmmyyyy", morning, "05032009"},
        {"ddmmyyyyhhmm", evening, "050320091708"},
        {"yyyy-mm-dd HH:NN am/pm", evening, "2009-03-05 05:08 pm"},
        {"hh:nn AM/PM", evening, "05:08 PM"},
        {"h am/pm", morning, "7 am"},
        {"h a/p", evening, "5 p"},
        {"hh ampm", evening, "05 PM"},
        {"h am/pm", At(2009, 3, 5, 0, 30), "12 am"},
        {"h am/pm", At(2009, 3, 5, 12, 0), "12 pm"},
        {"hh:nn", evening, "17:08"},
        {"c", morning, "05/03/2009 07:08:09"},
        {"c", At(2009, 3, 5), "05/03/2009"},
        {"", morning, "05/03/2009 07:08:09"},
        {"ddddd", morning, "05/03/2009"},
        {"dddddd", morning, "05 March 2009"},
        {"t", morning, "07:08"},
        {"tt", morning, "07:08:09"},
        {"\"day\" d 'at' h", morning, "day 5 at 7"},
        {"yyyy-mm-dd", At(1850, 6, 15, 13, 14, 15), "1850-06-15"},
        {"dd/mm/yyyy hh:nn", -1.25, "29/12/1899 06:00"},
        {"yyyy", At(33, 1, 1), "0033"},
        {"yy", At(2100, 1, 1), "00"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, c.value), c.expected) << c.pattern;
    EXPECT_EQ(DateToStr(morning), "05/03/2009");
    EXPECT_EQ(TimeToStr(morning), "07:08:09");
    EXPECT_EQ(DateTimeToStr(morning), "05/03/2009 07:08:09");
}

TEST(StoreForms, FormatAndParse) {
    // The 13:00 is dropped, and the date does not round up to 1 March.
    EXPECT_EQ(FormatStoreDate(At(2023, 2, 28, 13, 0)), "2023-02-28");
    // Milliseconds are cut off, not rounded: 9.999 seconds is stored as 09.
    EXPECT_EQ(FormatStoreDateTime(At(2009, 3, 5, 7, 8, 9, 999)), "2009-03-05 07:08:09");
    EXPECT_EQ(FormatStoreDateTime(At(1850, 6, 15, 13, 14, 15)), "1850-06-15 13:14:15");

    // Blanks and line ends around the text are ignored, and "T" may replace the blank in the
    // middle. Otherwise the form is strict: fixed widths, dashes only, and a time that is either
    // absent or complete with seconds, so "2023-02-28 12:00" is refused.
    struct Case {
        const char* text;
        bool ok;
        TDateTime value;
    } cases[] = {
        {"2009-03-05", true, At(2009, 3, 5)},
        {"2009-03-05 07:08:09", true, At(2009, 3, 5, 7, 8, 9)},
        {"2009-03-05T07:08:09", true, At(2009, 3, 5, 7, 8, 9)},
        {"  2009-03-05 07:08:09\r\n", true, At(2009, 3, 5, 7, 8, 9)},
        {"2024-02-29", true, At(2024, 2, 29)},
        {"1899-12-29 06:00:00", true, -1.25},
        {"2023-02-30", false, 0},
        {"2023-02-29 12:00:00", false, 0},
        {"2023-13-01", false, 0},
        {"2023-00-10", false, 0},
        {"2023-02-28 24:00:00", false, 0},
        {"2023-02-28 12:60:00", false, 0},
        {"2023-02-28 12:00:60", false, 0},
        {"2023-02-28x12:00:00", false, 0},
        {"2023-02-28 12:00", false, 0},
        {"2023-2-3", false, 0},
        {"23-02-28", false, 0},
        {"2023/02/28", false, 0},
        {"abcd-ef-gh", false, 0},
        {"0000-01-01", false, 0},
        {"", false, 0},
        {"2023-02-28 12:00:00 extra", false, 0},
    };
    for (const auto& c : cases) {
        // 777 must survive a refused text, so a caller's value is not half overwritten.
        TDateTime v = 777;
        EXPECT_EQ(ParseStoreDateTime(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 777) << c.text;
    }
}

TEST(StoreForms, RoundTrip) {
    for (TDateTime v : {At(2009, 3, 5, 7, 8, 9), At(1899, 12, 30), At(1850, 6, 15, 13, 14, 15), At(1, 1, 1, 0, 0, 1),
                        At(9999, 12, 31, 23, 59, 59), At(2000, 2, 29, 12, 30, 0)}) {
        TDateTime back = 0;
        ASSERT_TRUE(ParseStoreDateTime(FormatStoreDateTime(v), back)) << v;
        // The tolerance of 1e-9 day is about 0.09 milliseconds, enough for the last bits of the
        // fraction but far below the one second that the text can show.
        EXPECT_NEAR(back, v, 1e-9);
        EXPECT_EQ(FormatStoreDateTime(back), FormatStoreDateTime(v));
        ASSERT_TRUE(ParseStoreDateTime(FormatStoreDate(v), back));
        // trunc cuts towards zero, which keeps the date for the 1850 value too. Rounding down
        // would move a negative value with a time to the day before.
        EXPECT_EQ(back, std::trunc(v));
    }
}

TEST(DateTimeArithmetic, UnixTime) {
    EXPECT_EQ(UnixToDateTime(0), 25569.0);
    EXPECT_EQ(DateTimeToUnix(25569.0), 0.0);
    EXPECT_EQ(UnixToDateTime(86400 * 1.5), 25570.5);
    // 39877 - 25569 = 14308 days make 1236211200 seconds, and 07:08:09 adds 25689.
    EXPECT_DOUBLE_EQ(UnixToDateTime(1236236889), At(2009, 3, 5, 7, 8, 9));
    EXPECT_NEAR(DateTimeToUnix(At(2009, 3, 5, 7, 8, 9)), 1236236889.0, 1e-4);
    // 25569 days of 86400 seconds separate day zero from 1970-01-01, hence 2209161600.
    EXPECT_EQ(UnixToDateTime(-2209161600.0), 0.0);
    // Before 1899-12-30 the fraction stays the time of day.
    EXPECT_EQ(UnixToDateTime(-2209161600.0 - 64800.0), -1.25);
    EXPECT_EQ(DateTimeToUnix(-1.25), -2209161600.0 - 64800.0);
    EXPECT_EQ(DateTimeToUnix(At(1800, 1, 1, 12)), -5364619200.0);
}

// Adding to the raw number goes wrong below zero. -1.25 is 29 December 06:00, and two days later
// is 31 December 06:00, or 1.25, whereas -1.25 + 2 is 0.75.
TEST(DateTimeArithmetic, IncrementsCrossTheZeroDay) {
    struct Case {
        TDateTime got;
        TDateTime expected;
    } cases[] = {
        {IncDay(At(2009, 3, 5, 7), 1), At(2009, 3, 6, 7)},
        {IncDay(At(2024, 2, 28, 12), 2), At(2024, 3, 1, 12)},
        {IncDay(-1.25, 2), 1.25},
        {IncDay(1.25, -2), -1.25},
        {IncHour(-1.25, 24), 0.25},
        {IncHour(0.25, -12), -1.75},
        {IncHour(At(2009, 3, 5, 23), 2), At(2009, 3, 6, 1)},
        {IncMinute(At(2009, 3, 5, 23, 59), 2), At(2009, 3, 6, 0, 1)},
        {IncSecond(At(2009, 12, 31, 23, 59, 59), 1), At(2010, 1, 1)},
        {IncSecond(At(1899, 12, 29, 23, 59, 59), 1), 0.0},
        {IncSecond(0.0, -1), At(1899, 12, 29, 23, 59, 59)},
        {IncMinute(At(2009, 3, 5), -90), At(2009, 3, 4, 22, 30)},
    };
    for (const auto& c : cases) {
        // A moment before midnight on 1899-12-29 is close to -2, not to 0. The step of one second
        // onto day zero must therefore not fall even slightly short, or this check fails by almost
        // two days.
        EXPECT_NEAR(c.got, c.expected, 1e-9) << FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", c.got);
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", c.got), FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", c.expected));
    }
}

TEST(DateTimeArithmetic, SecondsBetween) {
    // The result has no sign and drops part seconds, so 0.999 gives 0. From -1.25 to 0.25 is one
    // day, 86400 seconds, although the raw numbers differ by 1.5.
    struct Case {
        TDateTime a, b;
        double seconds;
    } cases[] = {
        {At(2009, 3, 5, 7, 8, 9), At(2009, 3, 5, 7, 8, 10), 1},
        {At(2009, 3, 5, 7, 8, 10), At(2009, 3, 5, 7, 8, 9), 1},
        {At(2009, 3, 5, 7, 8, 9), At(2009, 3, 5, 7, 8, 9, 999), 0},
        {At(2009, 3, 5), At(2009, 3, 6), 86400},
        {-1.25, 0.25, 86400},
        {-1.75, 0.25, 43200},
        {IncSecond(At(2009, 3, 5, 7, 0, 0), 60), At(2009, 3, 5, 7, 0, 0), 60},
    };
    for (const auto& c : cases) EXPECT_EQ(SecondsBetween(c.a, c.b), c.seconds) << c.a << " " << c.b;
    // Many small steps add up without losing a second.
    TDateTime t = At(2009, 3, 5, 7);
    // Since SecondsBetween cuts off fractions, a total that drifted slightly short would read
    // 3599.
    for (int i = 0; i < 3600; ++i) t = IncSecond(t, 1);
    EXPECT_EQ(SecondsBetween(At(2009, 3, 5, 7), t), 3600);
}

TEST(DateTimeZones, LocalAndUtc) {
    // A POSIX rule (no time-zone database needed): CET, CEST from the last
    // Sunday of March 02:00 to the last Sunday of October 03:00.
    ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        // One second after 00:59:59 UTC on 26 March the local clock jumps from 01:59:59 to
        // 03:00:00. No row uses the repeated hour in October, where one local time stands for two
        // UTC times and the way back would be ambiguous.
        TDateTime utc, local;
    } cases[] = {
        {At(2023, 1, 15, 12), At(2023, 1, 15, 13)},
        {At(2023, 7, 1, 12, 0, 0, 250), At(2023, 7, 1, 14, 0, 0, 250)},
        {At(2023, 12, 31, 23, 30), At(2024, 1, 1, 0, 30)},
        {At(2023, 3, 26, 0, 59, 59), At(2023, 3, 26, 1, 59, 59)},
        {At(2023, 3, 26, 1, 0, 0), At(2023, 3, 26, 3, 0, 0)},
        {At(1850, 1, 1, 23, 30), At(1850, 1, 2, 0, 30)},
    };
    for (const auto& c : cases) {
        // Compared as text to the millisecond, which ignores noise in the last bits yet still
        // shows that the .250 survives the conversion both ways.
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", UTCToLocal(c.utc)),
                  FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", c.local));
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", LocalToUTC(c.local)),
                  FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", c.utc));
    }
    const TDateTime now = Now();
    // The clock is read again here, so up to two seconds of difference are allowed.
    EXPECT_NEAR(SecondsBetween(UTCToLocal(NowUTC()), now), 0, 2);
    EXPECT_NEAR(SecondsBetween(LocalToUTC(now), NowUTC()), 0, 2);
}

TEST(DateTimeZones, NowDateAndTimeAgree) {
    // With a zero offset, local time equals UTC, and Now can be compared directly with NowUTC and
    // the system clock.
    ScopedTimeZone tz("UTC0");
    const TDateTime utc = NowUTC();
    const TDateTime now = Now();
    EXPECT_LE(SecondsBetween(now, utc), 2);
    EXPECT_NEAR(DateTimeToUnix(utc), static_cast<double>(std::time(nullptr)), 2);
    // Date and Time read the clock separately and could fall on either side of midnight, so each
    // is checked by itself: a whole number, and a fraction from 0 up to but not including 1.
    const TDateTime date = Date();
    const TDateTime time = Time();
    EXPECT_EQ(date, std::trunc(date));
    EXPECT_GE(time, 0.0);
    EXPECT_LT(time, 1.0);
    // Needs a system clock set later than 1 January 2020.
    EXPECT_GT(date, At(2020, 1, 1));
}

}  // namespace
