/*
 * Projects between latitude/longitude, Mercator metres and a cylindrical equal-area grid, and maps
 * a geographic window to view pixels. The free functions are stateless apart from the global
 * Longitudes0To360, which decides how NormaliseLongitude folds longitudes. TMerc holds a window
 * and view size; Derive caches the spans that its pixel conversions divide by, so it must run
 * after a change of bounds.
 */
#include "foundation/Mercator.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "foundation/Format.h"

namespace hx {

std::atomic<bool> Longitudes0To360{false};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;

// Mercator y in units of R.
double MercUnits(double lat) { return std::log(std::tan((lat / 2.0 + 45.0) * kDegToRad)); }

// Inverse of MercUnits: 0 gives 90 - 2 * 45 = 0, the equator.
double LatOfMercUnits(double m) { return 90.0 - 2.0 * std::atan(std::exp(-m)) * kRadToDeg; }

// y / R beyond the sphere (the cell-key range reaches past the poles) is a pole.
double ClampUnit(double v) { return std::clamp(v, -1.0, 1.0); }

// Truncation towards zero that stays defined for values beyond int.
int TruncToInt(double v) {
  // NaN arises when a window of zero span divides zero by zero; the cast below would be undefined
  // for it.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

void SetLongitudes0To360(bool flag) { Longitudes0To360 = flag; }

// Shifts by one turn at most, so the input should lie within -180 to 360. By default 350 becomes
// -10; in the other mode -10 becomes 350.
double NormaliseLongitude(double Lon) {
  if (Longitudes0To360) {
    if (Lon < 0) Lon += 360.0;
  } else if (Lon > 180.0) {
    Lon -= 360.0;
  }
  return Lon;
}

void LatLongToMerc(double& X, double& Y, double Lat, double Lon) {
  X = R * (NormaliseLongitude(Lon) - CentralMeridian) * kDegToRad;
  Y = R * MercUnits(Lat);
}

void MercToLatLong(double& Lat, double& Lon, double X, double Y) {
  Lat = LatOfMercUnits(Y / R);
  Lon = X / R * kRadToDeg + CentralMeridian;
}

void LatLongToEqualArea(double& X, double& Y, double Lat, double Lon) {
  // The grid counts longitude eastwards from 0 whatever the global mode is, so X does not go
  // negative for longitudes down to -360.
  if (Lon < 0) Lon += 360.0;
  X = R * Lon * kDegToRad;
  Y = R * std::sin(Lat * kDegToRad);
}

void EqualAreaToLatLong(double& Lat, double& Lon, double X, double Y) {
  // Without the clamp asin would return NaN for grid rows beyond the poles.
  Lat = std::asin(ClampUnit(Y / R)) * kRadToDeg;
  Lon = X / R * kRadToDeg + CentralMeridian;
}

void EqualAreaToMerc(double& MercX, double& MercY, double X, double Y) {
  MercX = X;
  // Undoes the grid's eastward count in the -180 to 180 mode: longitude -10 was stored as 350 and
  // returns to -10 in metres.
  if (!Longitudes0To360 && X >= kPi * R) MercX -= 2.0 * kPi * R;
  MercY = R * std::log(std::tan(std::asin(ClampUnit(Y / R)) / 2.0 + kPi / 4.0));
}

void MercToEqualArea(double& X, double& Y, double MercX, double MercY) {
  X = MercX;
  Y = R * std::sin(LatOfMercUnits(MercY / R) * kDegToRad);
}

void DegreesToNmeaText(bool IsLatitude, std::string& Text, double Value) {
  if (!IsLatitude && Value > 180.0) Value -= 360.0;
  const double a = std::fabs(Value);
  double deg = std::trunc(a);
  // Longitude -3.5 leaves 30 minutes here and ends as "00330.000,W".
  std::string minutes = FormatFloat("00.000", (a - deg) * 60.0);
  if (minutes == "60.000") {  // rounding reached the next whole degree
    deg += 1;
    minutes = "00.000";
  }
  const char letter = IsLatitude ? (Value >= 0 ? 'N' : 'S') : (Value >= 0 ? 'E' : 'W');
  Text = FormatFloat("000", deg) + minutes + "," + letter;
}

TMerc::TMerc(int Width, double West, double East, double South, double North, int Height)
    : west_(West), east_(East), south_(South), north_(North),
      initWest_(West), initEast_(East), initSouth_(South), initNorth_(North),
      width_(Width), height_(Height) {
  Derive();
}

// Must follow each change of the bounds. A window from 170 to -170 gets the span -170 + 360 - 170
// = 20 degrees.
void TMerc::Derive() {
  mercNorth_ = MercUnits(north_);
  mercSouth_ = MercUnits(south_);
  mercSpan_ = mercNorth_ - mercSouth_;
  // A window across the end of the longitude range keeps a positive span.
  lonSpan_ = east_ < west_ ? east_ + 360.0 - west_ : east_ - west_;
  westMetres_ = R * (west_ - CentralMeridian) * kDegToRad;
  widthMetres_ = R * lonSpan_ * kDegToRad;
}

void TMerc::SetBounds(double West, double East, double South, double North) {
  west_ = NormaliseLongitude(West);
  east_ = NormaliseLongitude(East);
  south_ = South;
  north_ = North;
  Derive();
}

void TMerc::SetViewSize(int Width, int Height) {
  // No Derive is needed, because the pixel conversions read width_ and height_ directly.
  width_ = Width;
  height_ = Height;
}

void TMerc::GetBounds(double& West, double& East, double& South, double& North) const {
  West = west_;
  East = east_;
  South = south_;
  North = north_;
}

// Goes through SetBounds, so the starting longitudes are folded by the mode that is set now.
void TMerc::ResetBounds() { SetBounds(initWest_, initEast_, initSouth_, initNorth_); }

int TMerc::LatToPixelY(double Lat) const {
  // Pixel rows count down from the north edge: north_ gives 0 and south_ gives height_.
  return TruncToInt((mercNorth_ - MercUnits(Lat)) * height_ / mercSpan_);
}

int TMerc::LongToPixelX(double Lon) const {
  double lon = NormaliseLongitude(Lon);
  // In a window from 170 to -170 that is 200 pixels wide, -175 becomes 185 and lands at 15 * 200 /
  // 20 = 150.
  if (lon < west_ && lon + 360.0 <= west_ + lonSpan_) lon += 360.0;  // window across the end of the range
  return TruncToInt((lon - west_) * width_ / lonSpan_);
}

double TMerc::PixelYToLat(double Y) const { return LatOfMercUnits(mercNorth_ - Y * mercSpan_ / height_); }

double TMerc::PixelXToLong(double X) const {
  double lon = NormaliseLongitude(X * lonSpan_ / width_ + west_);
  // In this mode NormaliseLongitude only lifts negative values, so 365 from a window across 360
  // has to be brought down to 5 here.
  if (Longitudes0To360 && lon >= 360.0) lon -= 360.0;
  return lon;
}

void TMerc::PixelToMerc(double X, double Y, double& MercX, double& MercY) const {
  // The result is not folded, so MercX keeps rising steadily across the end of the longitude
  // range.
  MercX = X * widthMetres_ / width_ + westMetres_;
  MercY = (mercNorth_ - Y * mercSpan_ / height_) * R;
}

}  // namespace hx
