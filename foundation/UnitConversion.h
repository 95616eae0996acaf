#pragma once
// Depths in metres, fathoms or feet, and their texts.
#include <atomic>
#include <cstdint>
#include <string>

namespace hx {

// 0 metres, 1 fathoms, 2 feet; set by the chart window's units menu.
extern std::atomic<std::uint8_t> DepthUnit;

float MetresToDepthUnit(float Value);
float DepthUnitToMetres(float Value);
// The depth in the current unit, as a whole number (halves to even) when
// Rounded, else "0.0"; then "m", "fm" or "ft" without a blank.
void DepthToText(bool Rounded, std::string& Text, float Metres);
// Value x cos(Lat), Lat in degrees.
float ScaleByCosLat(float Value, float Lat);
float NauticalMilesToMetres(float Value);

}  // namespace hx
