/*
 * Works out where a trawl net lies relative to the boat, and reads, writes and checks its
 * settings. Both offset methods treat wire and depth as sides of a right triangle, take nine
 * tenths of the horizontal side, add the sweep and cap the lateral offset in Limited. Reader and
 * writer must keep one field order.
 */
#include "mapedit/NetGeometry.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/Format.h"
#include "platform/WholeFile.h"

namespace hx {

// Caps the offset at three quarters of the distance, sign kept: distance 100 and offset -90 give
// -75. LateralOffset itself stays as entered.
NetOffset TNetGeometry::Limited(float distance) const {
  NetOffset out;
  out.Distance = distance;
  const float limit = 0.75f * distance;
  out.Lateral = LateralOffset;
  if (std::fabs(LateralOffset) > limit) out.Lateral = LateralOffset < 0 ? -limit : limit;
  return out;
}

// A wire shorter than the depth counts as depth + 10; an equal one is let out. Depth 100 and wire
// 100 return 100 + Sweep and set WireOut to 141, so the next call at that depth takes the
// square-root branch.
NetOffset TNetGeometry::NetOffsetForDepth(float depth) {
  const float c = WireOut >= depth ? WireOut : depth + 10;
  const float q = c * c - depth * depth;
  if (q > 0) return Limited(Sweep + 0.9f * std::sqrt(q));
  NetOffset out = Limited(depth + Sweep);
  const int32_t letOut = int32_t(std::lround(std::sqrt(2.0 * double(depth) * double(depth))));
  out.WireLetOut = letOut;
  WireOut = float(letOut);
  return out;
}

// Leaves WireOut alone. Wire 130 at depth 50 gives 0.9 x 120 + Sweep; an infinite or NaN depth
// leaves just the sweep.
NetOffset TNetGeometry::NetOffsetForWire(const NetWireInput& in) const {
  if (!std::isfinite(in.Depth)) return Limited(Sweep);
  if (!std::isfinite(in.Wire)) return Limited(in.Depth + Sweep);
  const double c = std::round(double(in.Wire));
  const double q = c * c - double(in.Depth) * double(in.Depth);
  // A wire no longer than the depth cannot reach back: the net hangs below.
  if (!(q > 0) || c <= in.Depth) return Limited(in.Depth + Sweep);
  return Limited(float(0.9 * std::sqrt(q)) + Sweep);
}

std::string NetFileName(const std::string& dataPath, const std::string& netType) {
  return dataPath + netType + ".txt";
}

// The exponent is cut off and rewritten with four digits, +02 becoming +0002; NaN and infinity are
// stored as zero.
std::string NetFileNumber(double value) {
  if (!std::isfinite(value)) value = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14E", std::fabs(value));
  std::string s(buf);  // "1.00000000000000E+02"
  const auto e = s.find('E');
  std::string mant = s.substr(0, e);
  const char sign = s[e + 1];
  int exp = std::atoi(s.c_str() + e + 2);
  if (value == 0) exp = 0;
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%04d", sign, exp);
  return std::string(value < 0 ? "-" : " ") + mant + tail;
}

bool ReadNetFile(const std::string& path, NetFileValues& out, int* count) {
  if (count) *count = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  float* fields[] = {&out.WireOut, &out.Sweep,     &out.NetLength, &out.Opening,
                     &out.Spread,  &out.PortOffset, &out.StarOffset};
  std::string line;
  int n = 0;
  for (float* f : fields) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    double v = 0;
    if (!TryStrToFloat(line, v)) return false;
    *f = float(v);
    if (count) *count = ++n;
  }
  // The eighth line may be missing or empty, but a malformed one fails after seven values are
  // already stored.
  out.NetWidth.reset();
  if (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    double v = 0;
    if (!line.empty()) {
      if (!TryStrToFloat(line, v)) return false;
      out.NetWidth = float(v);
      if (count) *count = ++n;
    }
  }
  return true;
}

// An absent width is written as 0, so it reads back as present.
bool WriteNetFile(const std::string& path, const NetFileValues& v) {
  const float values[] = {v.WireOut, v.Sweep, v.NetLength, v.Opening, v.Spread, v.PortOffset, v.StarOffset,
                          v.NetWidth.value_or(0)};
  std::string text;
  for (float f : values) text += NetFileNumber(f) + "\r\n";
  return WriteFileWhole(path, text);
}

// The first failing check wins. Spread 100 needs sweep 50 for types 0 and 1, 25 for type 2.
NetApplyRefusal CheckNetApply(const NetApplyInput& in) {
  if (in.WireMetres > 3000) return NetApplyRefusal::WireTooLong;
  if (in.Spread < 1) return NetApplyRefusal::SpreadZero;
  if (in.Sweep < 1) return NetApplyRefusal::SweepZero;
  if ((in.NetType == 0 || in.NetType == 1) && in.Sweep < in.Spread / 2) return NetApplyRefusal::SweepUnderHalfSpread;
  if (in.NetType == 2 && in.Sweep < in.Spread / 4) return NetApplyRefusal::SweepUnderQuarterSpread;
  return NetApplyRefusal::None;
}

std::string NetApplyRefusalText(NetApplyRefusal r) {
  switch (r) {
    case NetApplyRefusal::None: return {};
    case NetApplyRefusal::WireTooLong: return "Wire out is too large. Max range is 3000 metres";
    case NetApplyRefusal::SpreadZero: return "Spread can not be zero length";
    case NetApplyRefusal::SweepZero: return "Sweep can not be zero length";
    case NetApplyRefusal::SweepUnderHalfSpread: return "Warning net sweep must be at least half distance of net spread";
    case NetApplyRefusal::SweepUnderQuarterSpread:
      return "Warning net sweep must be at least quarter distance of net spread";
  }
  return {};
}

}  // namespace hx
