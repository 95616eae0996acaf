#pragma once
// Date-times as doubles: days since 1899-12-30, the fraction being the time of
// day. Before that day the integer part is negative and the fraction is still
// the time of day (-1.25 is 1899-12-29 06:00), so these values are not linear
// there; the Inc* and span helpers take care of that. Names are English
// whatever the locale.
#include <string>
#include <string_view>

#include "foundation/Format.h"  // EConvertError

namespace hx {

using TDateTime = double;

// Throw EConvertError for out-of-range parts (year 1..9999, valid day of the
// month; hour 0..23, minute and second 0..59, millisecond 0..999).
TDateTime EncodeDate(int y, int m, int d);
TDateTime EncodeTime(int h, int n, int s, int ms);
bool TryEncodeDate(int y, int m, int d, TDateTime& value);
bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& value);

// Both round the value to the millisecond first, so 23:59:59.9996 decodes as
// the next day 00:00:00.000. Values that are not finite or lie outside years
// 1..9999 decode as zeros.
void DecodeDate(TDateTime value, int& y, int& m, int& d);
void DecodeTime(TDateTime value, int& h, int& n, int& s, int& ms);
// Sunday 1 .. Saturday 7.
int DayOfWeek(TDateTime value);
bool IsLeapYear(int y);
int DaysInMonth(int y, int m);  // 0 for a month outside 1..12

// Local time through the C library's time-zone functions (TZ).
TDateTime Now();
TDateTime Date();
TDateTime Time();
TDateTime NowUTC();
TDateTime LocalToUTC(TDateTime local);
TDateTime UTCToLocal(TDateTime utc);
TDateTime UnixToDateTime(double secondsSinceEpochUTC);  // 0 -> 25569
double DateTimeToUnix(TDateTime utc);

TDateTime IncDay(TDateTime value, double n);
TDateTime IncHour(TDateTime value, double n);
TDateTime IncMinute(TDateTime value, double n);
TDateTime IncSecond(TDateTime value, double n);
// Whole seconds between the two, never negative (Delphi SecondsBetween).
double SecondsBetween(TDateTime a, TDateTime b);

// Delphi patterns, letters in either case: d dd ddd dddd ddddd (short date)
// dddddd (long date), m mm mmm mmmm (m/mm right after h/hh are minutes),
// yy yyyy, h hh, n nn, s ss, z zzz, t (short time) tt (long time), am/pm a/p
// ampm (12-hour clock for the h before them), c (short date, then long time
// unless it is midnight), "/" and ":" as themselves, "..." and '...' literal.
// An empty pattern means "c".
// Short date "dd/mm/yyyy", long date "dd mmmm yyyy", short time "hh:nn",
// long time "hh:nn:ss".
std::string FormatDateTime(std::string_view pattern, TDateTime value);
std::string DateToStr(TDateTime value);      // "dd/mm/yyyy"
std::string TimeToStr(TDateTime value);      // "hh:nn:ss"
std::string DateTimeToStr(TDateTime value);  // "c"

// The one form the settings stores use for dates and date-times.
std::string FormatStoreDate(TDateTime value);      // "yyyy-mm-dd"
std::string FormatStoreDateTime(TDateTime value);  // "yyyy-mm-dd hh:nn:ss"
// Accepts "yyyy-mm-dd", "yyyy-mm-dd hh:nn:ss" and "yyyy-mm-ddThh:nn:ss"
// (blanks around allowed); rejects invalid dates and times.
bool ParseStoreDateTime(std::string_view text, TDateTime& value);

// "Jan".."Dec", "January".."December" for 1..12; days 1 (Sunday) .. 7.
// Out-of-range numbers give "".
const char* ShortMonthName(int m);
const char* LongMonthName(int m);
const char* ShortDayName(int dow);
const char* LongDayName(int dow);

}  // namespace hx
