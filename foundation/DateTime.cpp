/*
 * Converts between calendar fields, Unix seconds and a single double that counts days from
 * 1899-12-30, and formats and parses that double. The whole part is the day and the fraction the
 * time, which counts forwards even before day 0: -1.25 is 06:00 on 1899-12-29. Encoding joins the
 * two with Compose; decoding and formatting both go through SplitDateTime and Parts. Sums and
 * differences must pass through ToLinear and FromLinear, because the double itself is not
 * continuous below zero. Only the conversions to and from local time depend on the process's time
 * zone.
 */
#include "foundation/DateTime.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>

namespace hx {

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kUnixEpochDay = 25569;   // 1970-01-01
constexpr int64_t kFirstDay = -693593;     // 0001-01-01
constexpr int64_t kLastDay = 2958465;      // 9999-12-31
// Day 0 gives 693594 % 7 = 6, and PartsOf adds 1: 7, the last entry of the day name tables.
constexpr int64_t kDayOfWeekBias = 693594; // makes 1899-12-30 a Saturday

const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

constexpr std::string_view kShortDateFormat = "dd/mm/yyyy";
constexpr std::string_view kLongDateFormat = "dd mmmm yyyy";
constexpr std::string_view kShortTimeFormat = "hh:nn";
constexpr std::string_view kLongTimeFormat = "hh:nn:ss";

// Proleptic Gregorian calendar, days relative to 1970-01-01.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, so that a leap day is the last day of its year; January and
    // February belong to the year before.
    y -= m <= 2;
    // An era is 400 years or 146097 days, after which the calendar repeats. The adjustment for
    // negative years makes the division round down instead of towards zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // (153 * month + 2) / 5 is the number of days before a month counted from March = 0: 0, 31, 61
    // and so on.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out of the day of the era before dividing by 365. For 1970-01-01 doe is
    // 135080, and (135080 - 92 + 3) / 365 gives 369; era 4 makes that 1969, and January adds the
    // missing year below.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Calendar day and millisecond of that day, rounded to the millisecond
// (23:59:59.9996 is the next day's midnight). False outside years 1..9999.
bool SplitDateTime(TDateTime v, int64_t& day, int64_t& ms) {
    if (!std::isfinite(v)) return false;
    const double t = std::trunc(v);
    // Checked before the cast, which is undefined for a double that int64_t cannot hold. One day
    // of slack at each end lets the exact test wait until rounding has settled the day.
    if (t < static_cast<double>(kFirstDay - 1) || t > static_cast<double>(kLastDay + 1)) return false;
    day = static_cast<int64_t>(t);
    ms = std::llround(std::fabs(v - t) * static_cast<double>(kMsPerDay));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        // Adding a day is right for negative days too, since their time also runs forwards.
        ++day;
    }
    return day >= kFirstDay && day <= kLastDay;
}

// A date (whole days) and a time of day (fraction) into one value: before
// 1899-12-30 the time is subtracted, since the fraction counts forwards.
TDateTime Compose(double day, double time) { return day >= 0 ? day + time : day - time; }

// Days on a continuous scale, where adding and subtracting work.
double ToLinear(TDateTime v) {
    if (v >= 0) return v;
    const double t = std::trunc(v);
    // -1.25 becomes -0.75, which is 18 hours before day 0, as it should be for 06:00 on the day
    // before.
    return t + std::fabs(v - t);
}

TDateTime FromLinear(double lin) {
    if (lin >= 0 || !std::isfinite(lin)) return lin;
    double day = std::floor(lin);
    double time = lin - day;
    // A hair below the next midnight is that midnight: otherwise a sum that
    // should land on 0 would land near -2, a day off in the negative range.
    if (time * static_cast<double>(kMsPerDay) >= static_cast<double>(kMsPerDay) - 0.5) {
        day += 1;
        time = 0;
    }
    // The day can reach 0 here only through the carry above, where time is 0; otherwise -0.75 goes
    // back to -1 - 0.25 = -1.25.
    return day >= 0 ? day : day - time;
}

TDateTime FromParts(const std::tm& t, int ms) {
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, date)) return 0;
    // A leap second arrives as 60, which TryEncodeTime refuses; held at 59 it keeps the time from
    // falling back to midnight.
    TryEncodeTime(t.tm_hour, t.tm_min, t.tm_sec > 59 ? 59 : t.tm_sec, ms, time);
    return Compose(date, time);
}

// All zeros stand for a value that could not be split. Month 0 and weekday 0 have no name, so the
// name functions return "" for them.
struct Parts {
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0, dow = 0;
};

Parts PartsOf(TDateTime v) {
    Parts p;
    int64_t day = 0, ms = 0;
    if (!SplitDateTime(v, day, ms)) return p;
    CivilFromDays(day - kUnixEpochDay, p.y, p.m, p.d);
    p.h = static_cast<int>(ms / 3600000);
    p.n = static_cast<int>(ms / 60000 % 60);
    p.s = static_cast<int>(ms / 1000 % 60);
    p.ms = static_cast<int>(ms % 1000);
    // Sunday is 1 and Saturday 7. Day 25569 gives 719163 % 7 = 4, so 5, a Thursday.
    p.dow = static_cast<int>(((day + kDayOfWeekBias) % 7 + 7) % 7 + 1);
    return p;
}

// Pads with zeros but never cuts: 7 in two digits is "07", 12 in one digit is still "12".
void AppendNumber(std::string& out, int value, int digits) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < digits) out.append(static_cast<size_t>(digits) - s.size(), '0');
    out += s;
}

bool StartsWithNoCase(std::string_view s, size_t at, std::string_view what) {
    // at must not be past the end of s, or the unsigned subtraction wraps to a huge length.
    if (s.size() - at < what.size()) return false;
    for (size_t k = 0; k < what.size(); ++k)
        if (std::toupper(static_cast<unsigned char>(s[at + k])) != std::toupper(static_cast<unsigned char>(what[k])))
            return false;
    return true;
}

// Whether an am/pm marker follows the hour at `from` before the next hour.
bool TwelveHourClock(std::string_view f, size_t from) {
    char quote = 0;
    for (size_t i = from; i < f.size(); ++i) {
        const char c = f[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == 'h' || c == 'H') {
            return false;
        } else if (c == 'a' || c == 'A') {
            // The first a outside quotes decides, even when it starts no marker: a real am/pm
            // further on is then not looked for.
            return StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") || StartsWithNoCase(f, i, "ampm");
        }
    }
    return false;
}

// Reads the pattern in runs of one letter, whose length picks the form. Tokens that stand for a
// whole format call this again with a fixed one, which goes one level deep; the depth limit would
// stop a format that named itself.
void AppendFormat(std::string& out, std::string_view f, const Parts& p, int depth) {
    if (depth > 2) return;
    char lastToken = 0;
    size_t i = 0;
    while (i < f.size()) {
        const char starter = f[i++];
        char token = starter;
        if (std::isalpha(static_cast<unsigned char>(token))) {
            token = static_cast<char>(std::toupper(static_cast<unsigned char>(token)));
            // An m run whose last letter token was an hour means minutes. Separators do not reset
            // lastToken, so "hh:mm" works, and in "hh:mm mm" the second run is the month again, as
            // the last token is then N.
            if (token == 'M' && lastToken == 'H') token = 'N';
            lastToken = token;
        }
        // Takes the rest of the run and moves i past it, so it may be called only once per token.
        // It compares with starter as written, so "Mm" counts as two runs.
        auto count = [&]() {
            int c = 1;
            while (i < f.size() && f[i] == starter) {
                ++c;
                ++i;
            }
            return c;
        };
        switch (token) {
        case 'Y':
            if (count() <= 2) AppendNumber(out, p.y % 100, 2);
            else AppendNumber(out, p.y, 4);
            break;
        case 'M': {
            const int c = count();
            if (c <= 2) AppendNumber(out, p.m, c);
            else out += c == 3 ? ShortMonthName(p.m) : LongMonthName(p.m);
            break;
        }
        case 'D': {
            const int c = count();
            if (c <= 2) AppendNumber(out, p.d, c);
            else if (c == 3) out += ShortDayName(p.dow);
            else if (c == 4) out += LongDayName(p.dow);
            else if (c == 5) AppendFormat(out, kShortDateFormat, p, depth + 1);
            else AppendFormat(out, kLongDateFormat, p, depth + 1);
            break;
        }
        case 'H': {
            const int c = count();
            int h = p.h;
            // count() has already moved i behind the hour, so the search starts after it. Hour 0
            // shows as 12, 13 as 1, and 12 stays.
            if (TwelveHourClock(f, i)) {
                if (h == 0) h = 12;
                else if (h > 12) h -= 12;
            }
            AppendNumber(out, h, c > 2 ? 2 : c);
            break;
        }
        case 'N': {
            const int c = count();
            AppendNumber(out, p.n, c > 2 ? 2 : c);
            break;
        }
        case 'S': {
            const int c = count();
            AppendNumber(out, p.s, c > 2 ? 2 : c);
            break;
        }
        case 'Z': {
            const int c = count();
            AppendNumber(out, p.ms, c > 3 ? 3 : c);
            break;
        }
        case 'T':
            AppendFormat(out, count() == 1 ? kShortTimeFormat : kLongTimeFormat, p, depth + 1);
            break;
        case 'C':
            count();
            AppendFormat(out, kShortDateFormat, p, depth + 1);
            // At exact midnight the time is left out, so DateTimeToStr then gives the date alone.
            if (p.h != 0 || p.n != 0 || p.s != 0 || p.ms != 0) {
                out.push_back(' ');
                AppendFormat(out, kLongTimeFormat, p, depth + 1);
            }
            break;
        case 'A': {
            // i is already one past the letter, and the marker is matched from the letter itself.
            const size_t at = i - 1;
            if (StartsWithNoCase(f, at, "am/pm")) {
                // Copied from the pattern, so its letter case is kept: at 15:00 "am/pm" gives "pm"
                // and "AM/PM" gives "PM".
                out.append(f.substr(p.h >= 12 ? at + 3 : at, 2));
                i = at + 5;
            } else if (StartsWithNoCase(f, at, "a/p")) {
                out.push_back(f[p.h >= 12 ? at + 2 : at]);
                i = at + 3;
            } else if (StartsWithNoCase(f, at, "ampm")) {
                out += p.h >= 12 ? "PM" : "AM";
                i = at + 4;
            } else {
                out.push_back(starter);
            }
            break;
        }
        case '"':
        case '\'': {
            const size_t close = f.find(starter, i);
            // A quote that is never closed takes the rest of the pattern as literal text.
            const size_t end = close == std::string_view::npos ? f.size() : close;
            out.append(f.substr(i, end - i));
            i = end == f.size() ? end : end + 1;
            break;
        }
        default:
            out.push_back(starter);
        }
    }
}

// Does not check the length: the caller must make sure that at + count lies within s.
bool ReadDigits(std::string_view s, size_t at, size_t count, int& value) {
    value = 0;
    for (size_t k = at; k < at + count; ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        value = value * 10 + (s[k] - '0');
    }
    return true;
}

}  // namespace

bool IsLeapYear(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 0;
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

bool TryEncodeDate(int y, int m, int d, TDateTime& value) {
    // Refuses dates such as 30 February, and leaves value untouched when it does.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
    value = static_cast<double>(DaysFromCivil(y, m, d) + kUnixEpochDay);
    return true;
}

bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& value) {
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
    // Adds up whole milliseconds, at most 86399999, and divides once, so SplitDateTime rounds back
    // to the same millisecond.
    value = static_cast<double>(((h * 60 + n) * 60 + s) * 1000 + ms) / static_cast<double>(kMsPerDay);
    return true;
}

TDateTime EncodeDate(int y, int m, int d) {
    TDateTime v;
    if (!TryEncodeDate(y, m, d, v))
        throw EConvertError("Invalid argument to date encode: " + std::to_string(y) + "-" + std::to_string(m) + "-" +
                            std::to_string(d));
    return v;
}

TDateTime EncodeTime(int h, int n, int s, int ms) {
    TDateTime v;
    if (!TryEncodeTime(h, n, s, ms, v))
        throw EConvertError("Invalid argument to time encode: " + std::to_string(h) + ":" + std::to_string(n) + ":" +
                            std::to_string(s) + "." + std::to_string(ms));
    return v;
}

void DecodeDate(TDateTime value, int& y, int& m, int& d) {
    const Parts p = PartsOf(value);
    y = p.y;
    m = p.m;
    d = p.d;
}

void DecodeTime(TDateTime value, int& h, int& n, int& s, int& ms) {
    const Parts p = PartsOf(value);
    h = p.h;
    n = p.n;
    s = p.s;
    ms = p.ms;
}

int DayOfWeek(TDateTime value) { return PartsOf(value).dow; }

TDateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t t = ts.tv_sec;
    std::tm lt{};
    localtime_r(&t, &lt);
    return FromParts(lt, static_cast<int>(ts.tv_nsec / 1000000));
}

// Date() and Time() each read the clock, so a pair of calls around midnight may not belong to the
// same day; one Now() split in two does.
TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
    const TDateTime now = Now();
    return now - std::trunc(now);
}

TDateTime NowUTC() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return UnixToDateTime(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec / 1000000) / 1000.0);
}

TDateTime LocalToUTC(TDateTime local) {
    int64_t day = 0, ms = 0;
    // A value outside years 1 to 9999 comes back unchanged.
    if (!SplitDateTime(local, day, ms)) return local;
    int y, m, d;
    CivilFromDays(day - kUnixEpochDay, y, m, d);
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = static_cast<int>(ms / 3600000);
    t.tm_min = static_cast<int>(ms / 60000 % 60);
    t.tm_sec = static_cast<int>(ms / 1000 % 60);
    // Lets mktime work out whether daylight saving time applies on that date.
    t.tm_isdst = -1;
    t.tm_wday = -1;  // mktime sets it on success; -1 is also a valid result
    const time_t u = mktime(&t);
    if (u == static_cast<time_t>(-1) && t.tm_wday == -1) return local;
    // std::tm holds whole seconds only, so the milliseconds are added back here.
    return UnixToDateTime(static_cast<double>(u) + static_cast<double>(ms % 1000) / 1000.0);
}

TDateTime UTCToLocal(TDateTime utc) {
    const double u = DateTimeToUnix(utc);
    // Also bounds the cast to time_t below; 4e11 seconds is more than 12,000 years on either side
    // of 1970.
    if (!std::isfinite(u) || std::fabs(u) > 4e11) return utc;
    // The offset of the second the millisecond-rounded instant falls in, so
    // 01:00:00 computed as 00:59:59.99999 still picks the new offset.
    const time_t t = static_cast<time_t>(std::floor(std::round(u * 1000.0) / 1000.0));
    std::tm lt{};
    if (!localtime_r(&t, &lt)) return utc;
    // The offset goes onto the unrounded seconds, so the fraction of the input survives.
    return UnixToDateTime(u + static_cast<double>(lt.tm_gmtoff));
}

TDateTime UnixToDateTime(double secondsSinceEpochUTC) {
    // Second 0 gives 25569. FromLinear matters for instants before 1899-12-30, more than
    // 2209161600 seconds before 1970.
    return FromLinear(static_cast<double>(kUnixEpochDay) + secondsSinceEpochUTC / 86400.0);
}

double DateTimeToUnix(TDateTime utc) { return (ToLinear(utc) - static_cast<double>(kUnixEpochDay)) * 86400.0; }

TDateTime IncDay(TDateTime value, double n) { return FromLinear(ToLinear(value) + n); }
TDateTime IncHour(TDateTime value, double n) { return FromLinear(ToLinear(value) + n / 24.0); }
TDateTime IncMinute(TDateTime value, double n) { return FromLinear(ToLinear(value) + n / 1440.0); }
TDateTime IncSecond(TDateTime value, double n) { return FromLinear(ToLinear(value) + n / 86400.0); }

double SecondsBetween(TDateTime a, TDateTime b) {
    // Rounded to the millisecond first, so 1 s apart never reads as 0.999 s.
    const double ms = std::round(std::fabs(ToLinear(a) - ToLinear(b)) * static_cast<double>(kMsPerDay));
    // The order of a and b does not matter, and a started second is dropped: 1.999 s gives 1.
    return std::floor(ms / 1000.0);
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
    const Parts p = PartsOf(value);
    std::string out;
    // An empty pattern means "c". A value that cannot be split still formats, with zeros:
    // "dd/mm/yyyy" gives "00/00/0000".
    AppendFormat(out, pattern.empty() ? std::string_view("c") : pattern, p, 0);
    return out;
}

std::string DateToStr(TDateTime value) { return FormatDateTime(kShortDateFormat, value); }
std::string TimeToStr(TDateTime value) { return FormatDateTime(kLongTimeFormat, value); }
std::string DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }

std::string FormatStoreDate(TDateTime value) { return FormatDateTime("yyyy-mm-dd", value); }
std::string FormatStoreDateTime(TDateTime value) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", value); }

bool ParseStoreDateTime(std::string_view text, TDateTime& value) {
    constexpr std::string_view blanks = " \t\r\n";
    const size_t b = text.find_first_not_of(blanks);
    if (b == std::string_view::npos) return false;
    const std::string_view s = text.substr(b, text.find_last_not_of(blanks) - b + 1);
    // Only "yyyy-mm-dd" and the same with a time have these lengths, which also keeps every fixed
    // position read below inside the text.
    if (s.size() != 10 && s.size() != 19) return false;
    int y, m, d, h = 0, n = 0, sec = 0;
    if (!ReadDigits(s, 0, 4, y) || s[4] != '-' || !ReadDigits(s, 5, 2, m) || s[7] != '-' || !ReadDigits(s, 8, 2, d))
        return false;
    if (s.size() == 19) {
        if ((s[10] != ' ' && s[10] != 'T') || !ReadDigits(s, 11, 2, h) || s[13] != ':' || !ReadDigits(s, 14, 2, n) ||
            s[16] != ':' || !ReadDigits(s, 17, 2, sec))
            return false;
    }
    TDateTime date, time;
    // The right shape is not enough: "2024-02-30" and an hour of 24 fail here, and value is
    // written only after both parts pass.
    if (!TryEncodeDate(y, m, d, date) || !TryEncodeTime(h, n, sec, 0, time)) return false;
    value = Compose(date, time);
    return true;
}

const char* ShortMonthName(int m) { return m >= 1 && m <= 12 ? kShortMonths[m - 1] : ""; }
const char* LongMonthName(int m) { return m >= 1 && m <= 12 ? kLongMonths[m - 1] : ""; }
const char* ShortDayName(int dow) { return dow >= 1 && dow <= 7 ? kShortDays[dow - 1] : ""; }
const char* LongDayName(int dow) { return dow >= 1 && dow <= 7 ? kLongDays[dow - 1] : ""; }

}  // namespace hx
