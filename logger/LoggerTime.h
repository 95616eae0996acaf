#pragma once
// The logger's clock, time-zone and position routines. Everything time-based
// in the logger asks a LoggerClock, so tests and simulations can set the time.
#include <string>

#include "foundation/DateTime.h"

namespace hx {

// Time-zone information as the operating system gives it: biases in minutes,
// positive west of Greenwich; UTC = local + bias.
struct TimeZoneInfo {
  enum State { Unknown, Standard, Daylight };
  State state = Unknown;
  double bias = 0;          // base bias
  double standardBias = 0;  // added on standard time
  double daylightBias = 0;  // added on daylight-saving time
};

class LoggerClock {
 public:
  virtual ~LoggerClock() = default;
  // The PC's local date-time.
  virtual TDateTime Now() const = 0;
  // The time zone at this moment.
  virtual TimeZoneInfo Zone() const = 0;
};

// The C library's clock and time zone (TZ).
class SystemClock : public LoggerClock {
 public:
  TDateTime Now() const override;
  TimeZoneInfo Zone() const override;
};

// A clock that stands still until told otherwise.
class ManualClock : public LoggerClock {
 public:
  explicit ManualClock(TDateTime now = 0) : now_(now) {}
  TDateTime Now() const override { return now_; }
  TimeZoneInfo Zone() const override { return zone_; }
  void Set(TDateTime now) { now_ = now; }
  void AdvanceSeconds(double s) { now_ += s / 86400.0; }
  void SetZone(const TimeZoneInfo& z) { zone_ = z; }

 private:
  TDateTime now_;
  TimeZoneInfo zone_;
};

// One process-wide system clock.
const LoggerClock& DefaultClock();

namespace logger {

// Time-zone routines (days).
double GetUTCOffset(const LoggerClock& clock = DefaultClock());
TDateTime GetUTCNow(const LoggerClock& clock = DefaultClock());
TDateTime LocalToUTC(TDateTime t, const LoggerClock& clock = DefaultClock());
TDateTime AddDaylightBias(TDateTime t, const LoggerClock& clock = DefaultClock());

// Rounds x to n decimals, judging only the first dropped digit (5 or more
// moves away from zero): 1.2349 -> 1.23, 1.235 -> 1.24 for n = 2.
double RoundToDecimals(int n, double x);

// Distance in metres on the WGS84 ellipsoid; 0 for identical points and
// when the result would not be a number.
double DistanceBetween(double lat1, double lon1, double lat2, double lon2);
// End point after `distance` metres on `bearing` whole degrees from the
// start (WGS84), each coordinate rounded to 6 decimals. When the geodesy
// fails the outputs are left as they were.
void DestinationPoint(int bearing, double startLat, double startLon, double distance, double& lat, double& lon);
// "N 41 30.0000"-style text; "N/A" outside the range.
std::string LatLongToText(bool isLatitude, double degrees);
// An NMEA position field: "4130.0000,S"; empty when out of range.
std::string LatLongToNmeaText(bool isLatitude, double value);

// ddmm.mmm or dddmm.mmm, optionally signed, to decimal degrees.
double NmeaToDegrees(std::string_view text);
// Degrees and minutes to decimal degrees; a negative part makes the result
// negative.
double DegMinToDegrees(double degrees, double minutes);

}  // namespace logger
}  // namespace hx
