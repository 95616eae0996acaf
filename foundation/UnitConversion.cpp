/*
 * Converts depths between metres and the unit held in a shared atomic, builds their display text
 * and does two navigation sums. Any unit value but 1 or 2 counts as metres.
 */
#include "foundation/UnitConversion.h"

#include <cmath>

#include "foundation/Format.h"

namespace hx {

std::atomic<std::uint8_t> DepthUnit{0};

namespace {

constexpr float kMetresToFathoms = 0.546807f;
constexpr float kMetresToFeet = 3.2808f;
constexpr float kFathomsToMetres = 1.8288f;
constexpr float kFeetToMetres = 0.3048f;

}  // namespace

float MetresToDepthUnit(float Value) {
  switch (DepthUnit.load()) {
    case 1: return Value * kMetresToFathoms;
    case 2: return Value * kMetresToFeet;
    default: return Value;
  }
}

float DepthUnitToMetres(float Value) {
  switch (DepthUnit.load()) {
    case 1: return Value * kFathomsToMetres;
    case 2: return Value * kFeetToMetres;
    default: return Value;
  }
}

void DepthToText(bool Rounded, std::string& Text, float Metres) {
  // One load serves both the number and the suffix, so a unit change on another thread cannot pair
  // a fathom figure with "ft".
  const std::uint8_t unit = DepthUnit.load();
  float v = Metres;
  if (unit == 1) v = Metres * kMetresToFathoms;
  else if (unit == 2) v = Metres * kMetresToFeet;
  // Round refuses values that are not finite; those show as "NAN" or "INF".
  Text = Rounded && std::isfinite(v) ? IntToStr(Round(v)) : FormatFloat("0.0", v);
  Text += unit == 1 ? "fm" : unit == 2 ? "ft" : "m";
}

float ScaleByCosLat(float Value, float Lat) {
  return static_cast<float>(Value * std::cos(Lat * 3.14159265358979323846 / 180.0));
}

// The divisor is nautical miles per metre, 1/1852, so 1 gives about 1852.
float NauticalMilesToMetres(float Value) { return static_cast<float>(Value / 0.0005399568034557236); }

}  // namespace hx
