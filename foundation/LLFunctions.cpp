/*
 * Converts positions between degrees, degree-minute texts, UTM and integer micro-degrees, and
 * computes distances, bearings and destination points. The text functions bring the value into
 * range, split it with SplitDegMin and add sign or hemisphere. The UTM functions share one
 * process-wide projection behind a mutex; it is rebuilt when zone or hemisphere changes, so the
 * zone, band and error getters report what the latest call left there. Distances use a spherical
 * angle scaled by an ellipsoid radius, while DestinationPoint iterates on the ellipsoid itself.
 */
#include "foundation/LLFunctions.h"

#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "foundation/Format.h"
#include "foundation/Mercator.h"

namespace hx {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Ellipsoid terms of the distance routine, used as they are.
constexpr double kSemiMajor = 6378137.0;
constexpr double kE2 = 0.006739496742337;
constexpr double kDegToRadRounded = 0.017453;
constexpr double kRadToDegRounded = 57.295781;

// The limits themselves are excluded, so exactly 90 or 180 counts as out of range. NaN fails both
// comparisons and is rejected too.
bool LatInRange(double v) { return v > -90.0 && v < 90.0; }
bool LonInRange(double v) { return v > -180.0 && v < 180.0; }

char Hemisphere(bool isLatitude, double v) {
  return isLatitude ? (v >= 0 ? 'N' : 'S') : (v >= 0 ? 'E' : 'W');
}

// Whole degrees and minutes of a non-negative value, the minutes as text in
// `pattern`; minutes that round up to 60 carry into the degrees.
struct DegMin {
  double degrees;
  std::string minutes;
};

DegMin SplitDegMin(double a, const char* pattern) {
  DegMin r{std::trunc(a), {}};
  r.minutes = FormatFloat(pattern, (a - r.degrees) * 60.0);
  // The check reads the formatted text because the rounding happens there. 57.9999999 with
  // "00.000" leaves 59.999994 minutes, which becomes "60.000", so the result is 58 and "00.000".
  if (StrToFloatDef(r.minutes, 0.0) >= 60.0) {
    r.degrees += 1;
    r.minutes = FormatFloat(pattern, 0.0);
  }
  return r;
}

std::string WholeText(double deg) { return IntToStr(static_cast<std::int64_t>(deg)); }

// Value rounded to 6 decimals through its text.
double SixDecimals(double v) { return StrToFloatDef(FormatFloat("00.000000", v), v); }

// floor() as an int that stays defined for any input.
int FloorInt(double v, int fallback) {
  // Casting a double that does not fit an int is undefined, so such values, infinities and NaN
  // take the caller's fallback.
  if (!std::isfinite(v) || v > 1e9 || v < -1e9) return fallback;
  return static_cast<int>(std::floor(v));
}

// UTM state. PROJ contexts are not shared between threads, so every use goes
// through one lock; the handle lives until the process ends.
struct UtmState {
  std::mutex mutex;
  PJ_CONTEXT* ctx = nullptr;
  PJ* proj = nullptr;
  int zone = 0;
  // Only LatLongToUtmText changes the band; setting up a projection leaves the previous letter in
  // place.
  char band = 'N';
  bool south = false;
  int errorNumber = 0;
  std::string errorText;
};

UtmState& Utm() {
  static UtmState* s = new UtmState;  // never destroyed: used until exit
  return *s;
}

// The caller must hold s.mutex. This function cannot take it itself, because std::mutex is not
// recursive and the callers already own it.
void InitLocked(UtmState& s, int zone, bool south) {
  if (!s.ctx) s.ctx = proj_context_create();
  if (s.proj) {
    proj_destroy(s.proj);
    s.proj = nullptr;
  }
  // Zone and hemisphere are recorded before the projection is created, so they name the requested
  // setup even when creation fails.
  s.zone = zone;
  s.south = south;
  const std::string def = std::string(south ? "+proj=utm +ellps=WGS84 +south +zone=" : "+proj=utm +ellps=WGS84 +zone=") +
                          std::to_string(zone);
  s.proj = proj_create(s.ctx, def.c_str());
  if (!s.proj) {
    // With no PJ object to ask, the reason for the failure has to come from the context.
    s.errorNumber = proj_context_errno(s.ctx);
    const char* text = proj_context_errno_string(s.ctx, s.errorNumber);
    s.errorText = text ? text : "";
    std::printf("error by init ! %s\n", s.errorText.c_str());
    std::fflush(stdout);
  } else {
    s.errorNumber = 0;
    s.errorText.clear();
  }
}

PJ_COORD Transform(UtmState& s, PJ_DIRECTION dir, double a, double b) {
  // Without a projection the result is HUGE_VAL in each coordinate, the same mark PROJ uses for a
  // failed transformation.
  if (!s.proj) return proj_coord(HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL);
  return proj_trans(s.proj, dir, proj_coord(a, b, 0, 0));
}

}  // namespace

double DegMinToDegrees(double Degrees, double Minutes) {
  // Either argument can carry the sign: -57 and 30 give -57.5, while 0 and -30 give -0.5.
  if (Degrees >= 0 && Minutes >= 0) return Degrees + Minutes / 60.0;
  if (Degrees < 0) return -(std::fabs(Degrees) + Minutes / 60.0);
  return -(Degrees + std::fabs(Minutes) / 60.0);
}

void DegMinToDecimalParts(double Degrees, double Minutes, std::string& DegText, std::string& FracText) {
  DegText = WholeText(std::trunc(Degrees));
  // The optional digits drop trailing zeros but keep leading ones: 30 minutes give "5" and 3
  // minutes give "05". Zero minutes format without a point, which is why "0" is supplied below.
  const std::string frac = FormatFloat("0.########", std::fabs(Minutes) / 60.0);
  const std::size_t dot = frac.find('.');
  FracText = dot == std::string::npos ? "0" : frac.substr(dot + 1, 8);
}

void LatLongToText(bool IsLatitude, std::string& Text, double Value) {
  // Longitudes from the 0 to 360 mode are folded first, so 357 is shown as 3 degrees west instead
  // of being rejected.
  if (!IsLatitude && Value > 180.0) Value -= 360.0;
  if (!(IsLatitude ? LatInRange(Value) : LonInRange(Value))) {
    Text = "N/A";
    return;
  }
  const DegMin dm = SplitDegMin(std::fabs(Value), "00.0000");
  Text = std::string(1, Hemisphere(IsLatitude, Value)) + " " + WholeText(dm.degrees) + " " + dm.minutes;
}

void LatLongToDisplayText(bool IsLatitude, std::string& Text, double Value) {
  if (!IsLatitude && Value > 180.0) Value -= 360.0;
  if (!(IsLatitude ? LatInRange(Value) : LonInRange(Value))) {
    Text = "Bad Pos";
    return;
  }
  const DegMin dm = SplitDegMin(std::fabs(Value), "00.000");
  Text = WholeText(dm.degrees) + "\u00BA " + dm.minutes + "'" + Hemisphere(IsLatitude, Value);
}

void DegreesToDegMinText(bool Signed, std::string& DegText, std::string& MinText, double Value) {
  // Rounding before the split removes binary noise that could otherwise leave a value just below a
  // whole degree.
  const double v = SixDecimals(Value);
  const DegMin dm = SplitDegMin(std::fabs(v), "0.00");
  const bool negative = Signed && v < 0;
  // Zero whole degrees have no sign: the minutes carry it, as DegMinToDegrees reads them.
  if (negative && dm.degrees == 0) {
    DegText = "0";
    MinText = "-" + dm.minutes;
  } else {
    // Only the degrees carry the sign here, so -57.5 gives "-57" and "30.00"; -0.5 took the branch
    // above and gave "0" and "-30.00".
    DegText = (negative ? "-" : "") + WholeText(dm.degrees);
    MinText = dm.minutes;
  }
}

void DegreesToDegMin(bool Signed, std::int32_t& Degrees, double& Minutes, double Value) {
  const double v = SixDecimals(Value);
  const DegMin dm = SplitDegMin(std::fabs(v), "0.0000");
  const bool negative = Signed && v < 0;
  const double minutes = StrToFloatDef(dm.minutes, 0.0);
  Degrees = static_cast<std::int32_t>(negative ? -dm.degrees : dm.degrees);
  // An integer 0 cannot hold a minus sign, so between -1 and 0 the minutes become negative.
  // DegMinToDegrees reads the pair back correctly.
  Minutes = negative && dm.degrees == 0 ? -minutes : minutes;
}

void InitUtmProjection(int Zone, bool South) {
  UtmState& s = Utm();
  std::lock_guard lock(s.mutex);
  InitLocked(s, Zone, South);
}

void GetUtmZoneText(std::string& Text) {
  UtmState& s = Utm();
  std::lock_guard lock(s.mutex);
  Text = IntToStr(s.zone) + " " + s.band;
}

int GetUtmZone() {
  UtmState& s = Utm();
  std::lock_guard lock(s.mutex);
  return s.zone;
}

int GetUtmErrorNumber() {
  UtmState& s = Utm();
  std::lock_guard lock(s.mutex);
  return s.errorNumber;
}

std::string GetUtmErrorText() {
  UtmState& s = Utm();
  std::lock_guard lock(s.mutex);
  return s.errorText;
}

// The zone, hemisphere and band used here stay in the shared state, so GetUtmZone and
// GetUtmZoneText afterwards describe this position until another call changes them.
void LatLongToUtmText(bool Northing, int Zone, std::string& Text, double Lat, double Lon) {
  UtmState& s = Utm();
  std::lock_guard lock(s.mutex);
  if (Zone < 1) {
    // Longitudes of the 0 .. 360 mode count as -180 .. 180 for the zone.
    double lon = std::isfinite(Lon) ? std::fmod(Lon, 360.0) : 0.0;
    if (lon >= 180.0) lon -= 360.0;
    if (lon < -180.0) lon += 360.0;
    // Zones are 6 degrees wide and counted from 180 west: longitude -3 gives floor(-0.5) + 31 =
    // 30. A longitude that is not finite was set to 0 above and lands in zone 31.
    Zone = std::clamp(FloorInt(lon / 6.0, 0) + 31, 1, 60);
  }
  static const char kBands[] = "CDEFGHJKLMNPQRSTUVWX";  // codes 67 .. 86
  // Bands are 8 degrees high: latitude 57.5 gives 7 + 77 = 84, index 17, which is V. The cap at 86
  // stretches X beyond 80 north. South of 80 south, or for NaN, the code falls below 67 and the
  // old band stays.
  const int code = std::min(FloorInt(Lat / 8.0, -100) + 77, 86);
  if (code >= 67) s.band = kBands[code - 67];
  const bool south = Lat < 0;
  if (Zone != s.zone || south != s.south) InitLocked(s, Zone, south);
  // PROJ takes longitude first and both angles in radians; swapping them would give a plausible
  // but wrong position.
  const PJ_COORD r = Transform(s, PJ_FWD, Lon * kPi / 180.0, Lat * kPi / 180.0);
  Text = FormatFloat("0.00", Northing ? r.enu.n : r.enu.e);
}

void UtmToDegreesText(bool IsLatitude, bool South, int Zone, double Northing, double Easting,
                      std::string& Text) {
  UtmState& s = Utm();
  std::lock_guard lock(s.mutex);
  // A failed setup leaves proj null, so the last test tries again even when zone and hemisphere
  // are unchanged.
  if (Zone != s.zone || South != s.south || !s.proj) InitLocked(s, Zone, South);
  const PJ_COORD r = Transform(s, PJ_INV, Easting, Northing);
  const double rad = IsLatitude ? r.lp.phi : r.lp.lam;
  // The inverse transformation returns radians; the factor is 180 / pi.
  Text = FormatFloat("0.0000", rad * 57.29577951308232);
}

void PositionToText(bool IsLatitude, bool UseUTM, int Zone, double Lat, double Lon, bool WithPrefix,
                    std::string& Text) {
  if (UseUTM) {
    LatLongToUtmText(IsLatitude, Zone, Text, Lat, Lon);
    // The prefix belongs to the UTM form only, since the degree text already ends in its
    // hemisphere letter.
    if (WithPrefix) Text = (IsLatitude ? "N_" : "E_") + Text;
  } else {
    LatLongToDisplayText(IsLatitude, Text, IsLatitude ? Lat : Lon);
  }
}

double DistanceAndBearing(double& Bearing, double Lat1, double Lon1, double Lat2, double Lon2) {
  const double k = kDegToRadRounded;
  // The longitude difference the shorter way round: the rounded factor is not
  // exactly pi / 180, so a difference near 360 degrees would not wrap by itself.
  double dLonDeg = std::fmod(Lon1 - Lon2, 360.0);
  // From longitude 179 to -179 the raw difference is 358, which becomes -2 here; east below is
  // then 2, a short step eastwards over the 180th meridian.
  if (dLonDeg > 180.0) dLonDeg -= 360.0;
  if (dLonDeg < -180.0) dLonDeg += 360.0;
  const double dLat = (Lat1 - Lat2) * k;
  const double dLon = dLonDeg * k;
  // Both radii M and N are taken at the mean latitude of the two points and treated as constant
  // along the line.
  const double mid = (Lat1 + Lat2) / 2.0 * k;
  const double s = std::sin(mid);
  const double w = 1.0 - kE2 * s * s;
  const double M = kSemiMajor * (1.0 - kE2) / std::pow(w, 1.5);
  const double N = kSemiMajor / std::sqrt(w);
  const double sinHalfLat = std::sin(dLat / 2.0), sinHalfLon = std::sin(dLon / 2.0);
  // Haversine form of the central angle, which keeps its precision for points close together,
  // where an arccosine would lose it.
  const double h = sinHalfLat * sinHalfLat + std::cos(Lat1 * k) * std::cos(Lat2 * k) * sinHalfLon * sinHalfLon;
  // Rounding can push the asin arguments just past 1.
  const double sig = 2.0 * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
  // Must come before the division by sin(sig), which would be zero for coinciding points.
  if (sig == 0) {
    Bearing = 0;
    return 0;
  }
  // Sine rule on the sphere for the course at point 1. The arcsine only covers -90 to 90, so the
  // quadrant is settled separately below.
  const double alpha = std::asin(std::clamp(std::cos(Lat2 * k) * std::sin(dLon) / std::sin(sig), -1.0, 1.0));
  const double sa = std::sin(alpha), ca = std::cos(alpha);
  // The radius depends on the course: alpha 0 leaves sig * M, along the meridian, and alpha 90
  // leaves sig * N, across it.
  const double distance = sig * (M * N / (M * sa * sa + N * ca * ca));

  // East or west by the shorter way round, so the 180th meridian is no border.
  const double east = -dLonDeg;
  const double A = std::fabs(alpha * kRadToDegRounded);
  if (Lat2 == Lat1 && east == 0) {
    Bearing = 0;
  } else if (Lat2 == Lat1) {
    Bearing = east > 0 ? 90.0 : 270.0;
  } else if (east == 0) {
    Bearing = Lat2 > Lat1 ? 0.0 : 180.0;
  } else if (Lat2 > Lat1) {
    // A is the angle off the meridian. For A = 30 the four cases give 30 north-east, 330
    // north-west, 150 south-east and 210 south-west.
    Bearing = east > 0 ? A : 360.0 - A;
  } else {
    Bearing = east > 0 ? 180.0 - A : 180.0 + A;
  }
  // NaN coordinates would otherwise spread into the callers' texts; they come out as distance 0.
  return std::isnan(distance) ? 0.0 : distance;
}

double DistanceBetween(double Lat1, double Lon1, double Lat2, double Lon2) {
  double bearing = 0;
  return DistanceAndBearing(bearing, Lat1, Lon1, Lat2, Lon2);
}

void NauticalDistanceText(std::string& Text, double Metres) {
  // The unit changes at 200 m, so 199.9 is shown in metres and 200 as 0.11 nm.
  if (Metres < 200.0)
    Text = FormatFloat("#,##0.0", Metres) + " m";
  else
    Text = FormatFloat("#,###,##0.00", Metres / 1852.0) + " nm";
}

void DistanceText(bool Metric, std::string& Text, double Lat1, double Lon1, double Lat2, double Lon2) {
  const double metres = DistanceBetween(Lat1, Lon1, Lat2, Lon2);
  if (!Metric) {
    NauticalDistanceText(Text, metres);
  } else if (metres < 1000.0) {
    Text = FormatFloat("#,##0.0", metres) + " m";
  } else {
    Text = FormatFloat("#,###,##0.00", metres / 1000.0) + " km";
  }
}

void LatLongToMicro(std::int32_t& MicroLat, std::int32_t& MicroLon, double Lat, double Lon) {
  MicroLat = RoundMicroDegrees(Lat);
  MicroLon = DegreesToMicro(true, Lon);
}

std::int32_t DegreesToMicro(bool Wrap, double Value) {
  // With Wrap, -3 degrees is stored as 357000000. MicroToDegrees with Unwrap turns that back into
  // -3, so both sides must use the flag alike.
  if (Wrap && Value < 0) Value += 360.0;
  return RoundMicroDegrees(Value);
}

// The result must fit 32 bits, which holds for sizes up to about 2147 degrees, well beyond one
// full turn.
std::int32_t RoundMicroDegrees(double Value) { return static_cast<std::int32_t>(Round(Value * 1000000.0)); }

double MicroToDegrees(std::int32_t Micro, bool Unwrap) {
  double v = Micro * 0.000001;
  if (Unwrap && v > 180.0) v -= 360.0;
  return v;
}

void MicroToLatLongText(std::int32_t Micro, bool IsLongitude, std::string& Text) {
  LatLongToText(!IsLongitude, Text, MicroToDegrees(Micro, IsLongitude));
}

namespace {

// Vincenty's direct formula on WGS 84. 0 on success, 1 for input that is not
// a position, 2 when the iteration does not settle.
int VincentyDirect(double lat1, double lon1, double bearingDeg, double s, double& lat2, double& lon2) {
  if (!std::isfinite(lat1) || !std::isfinite(lon1) || !std::isfinite(bearingDeg) || !std::isfinite(s) ||
      std::fabs(lat1) > 90.0)
    return 1;
  constexpr double a = 6378137.0;
  constexpr double f = 1.0 / 298.257223563;
  constexpr double b = (1.0 - f) * a;
  const double d2r = kPi / 180.0;

  const double alpha1 = bearingDeg * d2r;
  const double sinAlpha1 = std::sin(alpha1), cosAlpha1 = std::cos(alpha1);
  // Reduced latitude: the formula works on an auxiliary sphere, and U1 is the start latitude
  // carried over to it.
  const double U1 = std::atan((1.0 - f) * std::tan(lat1 * d2r));
  const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
  const double sigma1 = std::atan2(std::tan(U1), cosAlpha1);
  // Sine of the azimuth at which the geodesic crosses the equator. It is constant along the whole
  // line, so it is computed once.
  const double sinAlpha = cosU1 * sinAlpha1;
  const double cos2Alpha = 1.0 - sinAlpha * sinAlpha;
  const double u2 = cos2Alpha * (a * a - b * b) / (b * b);
  const double A = 1.0 + u2 / 16384.0 * (4096.0 + u2 * (-768.0 + u2 * (320.0 - 175.0 * u2)));
  const double B = u2 / 1024.0 * (256.0 + u2 * (-128.0 + u2 * (74.0 - 47.0 * u2)));

  // First guess without the correction term. Going due east on the equator cos2Alpha is 0, so A is
  // 1, B is 0 and the guess is already final.
  double sigma = s / (b * A);
  double sinSigma = 0, cosSigma = 0, cos2SigmaM = 0;
  int iterations = 0;
  for (;;) {
    cos2SigmaM = std::cos(2.0 * sigma1 + sigma);
    sinSigma = std::sin(sigma);
    cosSigma = std::cos(sigma);
    const double dSigma =
        B * sinSigma *
        (cos2SigmaM + B / 4.0 * (cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM) -
                                 B / 6.0 * cos2SigmaM * (-3.0 + 4.0 * sinSigma * sinSigma) *
                                     (-3.0 + 4.0 * cos2SigmaM * cos2SigmaM)));
    const double next = s / (b * A) + dSigma;
    // 1e-12 radians is about 6 micrometres on the ground, far below the six decimals that
    // DestinationPoint keeps.
    const bool settled = std::fabs(next - sigma) < 1e-12;
    sigma = next;
    if (settled) break;
    if (++iterations > 200) return 2;
  }
  // sigma moved once more after the loop computed these three, so they are refreshed to match its
  // final value.
  cos2SigmaM = std::cos(2.0 * sigma1 + sigma);
  sinSigma = std::sin(sigma);
  cosSigma = std::cos(sigma);

  const double tmp = sinU1 * sinSigma - cosU1 * cosSigma * cosAlpha1;
  // Dividing by (1 - f) turns the reduced latitude of the end point back into a geographic one.
  const double phi2 = std::atan2(sinU1 * cosSigma + cosU1 * sinSigma * cosAlpha1,
                                 (1.0 - f) * std::sqrt(sinAlpha * sinAlpha + tmp * tmp));
  const double lambda = std::atan2(sinSigma * sinAlpha1, cosU1 * cosSigma - sinU1 * sinSigma * cosAlpha1);
  const double C = f / 16.0 * cos2Alpha * (4.0 + f * (4.0 - 3.0 * cos2Alpha));
  // lambda is the longitude difference on the auxiliary sphere; the subtracted term converts it to
  // the ellipsoid.
  const double L = lambda - (1.0 - C) * f * sinAlpha *
                                (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)));
  lat2 = phi2 / d2r;
  double lon = std::fmod(lon1 + L / d2r, 360.0);
  // Brings the longitude into the range above -180 up to and including 180: 181 becomes -179, and
  // -180 becomes 180.
  if (lon > 180.0) lon -= 360.0;
  if (lon <= -180.0) lon += 360.0;
  lon2 = lon;
  if (!std::isfinite(lat2) || !std::isfinite(lon2)) return 2;
  return 0;
}

// x 1000000 truncated, one unit more (less below zero) when the seventh
// decimal digit is 5 or more.
double RoundSixDecimals(double v) {
  // For -3.9999996 the truncation gives -3999999 and the seventh digit is 6, so one unit is
  // subtracted and the result is -4.0.
  const double m = std::trunc(v * 1000000.0);
  const double seventh = std::fmod(std::trunc(std::fabs(v) * 10000000.0), 10.0);
  const double unit = seventh >= 5.0 ? (v < 0 ? -1.0 : 1.0) : 0.0;
  return (m + unit) / 1000000.0;
}

}  // namespace

int DestinationPoint(std::int32_t Bearing, double& Lat2, double& Lon2, double Lat1, double Lon1, double Distance) {
  double lat = 0, lon = 0;
  // Works on local copies, so a nonzero code returns before the caller's Lat2 and Lon2 are
  // touched.
  const int rc = VincentyDirect(Lat1, Lon1, Bearing, Distance, lat, lon);
  if (rc != 0) return rc;
  Lat2 = RoundSixDecimals(lat);
  // The longitude follows the global mode: -3 is returned as 357 when Longitudes0To360 is set.
  Lon2 = NormaliseLongitude(RoundSixDecimals(lon));
  return 0;
}

}  // namespace hx
