/*
 * Converts between local time and UTC, measures on the WGS84 ellipsoid and translates positions
 * between decimal degrees and NMEA text. The time routines take the zone from the clock they are
 * handed and turn its minutes into days, the unit of TDateTime. Positions are signed degrees,
 * south and west negative; NMEA text is split into degrees and minutes, which are then joined
 * under one sign.
 */
#include "logger/LoggerTime.h"

#include <cmath>
#include <ctime>
#include <string_view>

#include "foundation/Format.h"
#include "foundation/LLFunctions.h"
#include "logger/LoggerText.h"

namespace hx {

TDateTime SystemClock::Now() const { return hx::Now(); }

TimeZoneInfo SystemClock::Zone() const {
  TimeZoneInfo z;
  tzset();
  time_t t = time(nullptr);
  struct tm lt {};
  // On failure the state stays Unknown with zero biases, so local time counts as UTC.
  if (!localtime_r(&t, &lt)) return z;
  // timezone is the standard offset west of UTC in seconds (after tzset,
  // which localtime_r implies).
  z.bias = static_cast<double>(timezone) / 60.0;
  z.standardBias = 0;
  const double currentBias = -static_cast<double>(lt.tm_gmtoff) / 60.0;
  if (lt.tm_isdst > 0) {
    z.state = TimeZoneInfo::Daylight;
    // Only the part beyond the base bias is kept, because GetUTCOffset adds the two. At UTC+1 with
    // summer time, bias is -60 and currentBias -120, which leaves -60.
    z.daylightBias = currentBias - z.bias;
  } else if (lt.tm_isdst == 0) {
    z.state = TimeZoneInfo::Standard;
    // Zones whose standard offset changed over the years: take the current one.
    z.bias = currentBias;
    // Not applied while the state is Standard; the routines below read daylightBias only in the
    // Daylight state.
    z.daylightBias = -60;
  } else {
    z.bias = currentBias;
  }
  return z;
}

const LoggerClock& DefaultClock() {
  static const SystemClock clock;
  return clock;
}

namespace logger {

double GetUTCOffset(const LoggerClock& clock) {
  const TimeZoneInfo z = clock.Zone();
  double bias = z.bias;
  if (z.state == TimeZoneInfo::Standard) bias += z.standardBias;
  else if (z.state == TimeZoneInfo::Daylight) bias += z.daylightBias;
  return bias / 1440.0;
}

TDateTime GetUTCNow(const LoggerClock& clock) { return clock.Now() + GetUTCOffset(clock); }

// The offset is the one in force at the clock's present moment, not at t.
TDateTime LocalToUTC(TDateTime t, const LoggerClock& clock) { return t + GetUTCOffset(clock); }

// daylightBias is normally negative, so adding it moves t back, by an hour for -60.
TDateTime AddDaylightBias(TDateTime t, const LoggerClock& clock) {
  const TimeZoneInfo z = clock.Zone();
  return z.state == TimeZoneInfo::Daylight ? t + z.daylightBias / 1440.0 : t;
}

double RoundToDecimals(int n, double x) {
  const double p = std::pow(10.0, n);
  const double y = x * p;
  const double whole = std::trunc(y);
  // The first dropped digit, signed like y.
  // (a hair of tolerance so that 1.235, held as 1.23499..., counts its 5)
  const double digit = std::trunc((y - whole) * 10.0 + std::copysign(1e-7, y));
  // Dividing by 5 turns the digit into a step: 1.235 with n = 2 gives whole 123 and digit 5, so
  // 124 / 100; 1.2349 gives digit 4, which truncates to no step.
  return (whole + std::trunc(digit / 5.0)) / p;
}

namespace {
constexpr double kA = 6378137.0;
constexpr double kF = 1 / 298.257223563;
constexpr double kB = kA * (1 - kF);
constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
}  // namespace

double DistanceBetween(double lat1, double lon1, double lat2, double lon2) {
  if (lat1 == lat2 && lon1 == lon2) return 0;
  // Vincenty's inverse formula.
  const double L = (lon2 - lon1) * kRad;
  const double U1 = std::atan((1 - kF) * std::tan(lat1 * kRad));
  const double U2 = std::atan((1 - kF) * std::tan(lat2 * kRad));
  const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
  const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);
  double lambda = L, lambdaP;
  double sinSigma = 0, cosSigma = 0, sigma = 0, cosSqAlpha = 0, cos2SigmaM = 0;
  // Nearly antipodal points may not converge; after 100 passes the last estimate is used.
  int iter = 100;
  do {
    const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
    sinSigma = std::sqrt((cosU2 * sinLambda) * (cosU2 * sinLambda) +
                         (cosU1 * sinU2 - sinU1 * cosU2 * cosLambda) * (cosU1 * sinU2 - sinU1 * cosU2 * cosLambda));
    // The points coincide, and sinAlpha below would divide by zero.
    if (sinSigma == 0) return 0;
    cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
    sigma = std::atan2(sinSigma, cosSigma);
    const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
    cosSqAlpha = 1 - sinAlpha * sinAlpha;
    // cosSqAlpha is 0 for a line along the equator, where the division has no meaning and the term
    // is taken as 0.
    cos2SigmaM = cosSqAlpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cosSqAlpha : 0;
    const double C = kF / 16 * cosSqAlpha * (4 + kF * (4 - 3 * cosSqAlpha));
    lambdaP = lambda;
    lambda = L + (1 - C) * kF * sinAlpha *
                     (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
  } while (std::fabs(lambda - lambdaP) > 1e-12 && --iter > 0);
  const double uSq = cosSqAlpha * (kA * kA - kB * kB) / (kB * kB);
  const double A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
  const double B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
  const double deltaSigma =
      B * sinSigma *
      (cos2SigmaM + B / 4 *
                        (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                         B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
  const double s = kB * A * (sigma - deltaSigma);
  return std::isfinite(s) ? s : 0;
}

// The suite's function takes the outputs before the start point. Keep the hx:: prefix: an
// unqualified call would find this function, compile with the arguments in the wrong places and
// recurse without end.
void DestinationPoint(int bearing, double startLat, double startLon, double distance, double& lat, double& lon) {
  // The suite's geodesy (Vincenty's direct formula) already rounds to 6
  // decimals and leaves the outputs alone when it fails.
  hx::DestinationPoint(bearing, lat, lon, startLat, startLon, distance);
}

std::string LatLongToText(bool isLatitude, double degrees) {
  // Wrapping comes before the range check and the choice of letter, so 190 becomes -170 and reads
  // as W.
  if (!isLatitude && degrees > 180) degrees -= 360;
  if (isLatitude ? (degrees < -90 || degrees > 90) : (degrees < -180 || degrees > 180)) return "N/A";
  std::string h = isLatitude ? (degrees < 0 ? "S " : "N ") : (degrees < 0 ? "W " : "E ");
  const double a = std::fabs(degrees);
  const int d = static_cast<int>(a);
  return h + std::to_string(d) + " " + FormatFloat("00.0000", (a - d) * 60.0);
}

std::string LatLongToNmeaText(bool isLatitude, double value) {
  std::string h;
  if (isLatitude) {
    h = value < 0 ? "S" : "N";
    // The limits themselves are refused here, unlike in LatLongToText, and the negated test also
    // catches NaN.
    if (!(value > -90 && value < 90)) return {};
  } else {
    if (value > 180) value -= 360;
    h = value < 0 ? "W" : "E";
    if (!(value > -180 && value < 180)) return {};
  }
  // Whole degrees as a single would hold them; the minutes from the double,
  // so -41.31 gives 4118.6000 rather than the single's 4118.6001.
  const double a = std::fabs(value);
  const int d = static_cast<int>(static_cast<float>(a));
  return std::to_string(d) + FormatFloat("00.0000", (a - d) * 60.0) + "," + h;
}

// One negative part makes both count as negative: -41 and 30 give -41.5, not -40.5.
double DegMinToDegrees(double degrees, double minutes) {
  if (degrees >= 0 && minutes >= 0) return degrees + minutes / 60.0;
  return -(std::fabs(degrees) + std::fabs(minutes) / 60.0);
}

double NmeaToDegrees(std::string_view text) {
  const size_t p = text.find('.');
  // The point locates the minutes, so text without one, such as "4130", gives 0.
  if (p == std::string_view::npos) return 0;
  // The two digits before the point belong to the minutes: "-4130.5" splits into "-41" and "30.5".
  // With fewer than two characters before it, the whole text is minutes.
  const size_t split = p >= 2 ? p - 2 : 0;
  const std::string_view degText = text.substr(0, split);
  const std::string_view minText = text.substr(split, 10);
  const double deg = logtext::NumberOrZero(degText);
  double min = logtext::NumberOrZero(minText);
  // "-00" parses to a zero that passes as not negative, so the sign moves to the minutes:
  // "-0030.0" gives -0.5.
  if (text.find('-') != std::string_view::npos && deg == 0) min = -std::fabs(min);
  return DegMinToDegrees(deg, min);
}

}  // namespace logger
}  // namespace hx
