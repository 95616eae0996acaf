/*
 * Works out boat colours, boat placement and the positions of net, doors and wires as plain
 * values, without touching a scene. The two file readers get their lines from LoadTextLines and
 * keep only what they could parse. The net functions share a few habits where they take these
 * values: a cell size under 1 counts as 1, a latitude cosine that is not positive counts as 1, and
 * ground lengths are divided by that cosine. PublishedNet holds the only state that outlives a
 * call.
 */
#include "chart/BoatNetGeometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "foundation/ColourText.h"

namespace hx::chart {

namespace {

// Integer a x b / c rounded half away from zero, as the colour arithmetic
// of the suite's files always did.
int MulDivRound(int a, int b, int c) {
  // The 64-bit product cannot overflow before the division. c must be positive: 255 x 75 is 19125,
  // plus 50 is 19175, and / 100 gives 191.
  const long long p = (long long)a * b;
  return int(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// "x,y,z" with a decimal point whatever the locale.
bool ParseTriple(const std::string& line, QVector3D& out) {
  float v[3];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    // The third field runs to the end of the line, so "1,2,3,4" hands "3,4" to the parser, which
    // stops at the comma, and the line is refused.
    const size_t comma = i < 2 ? line.find(',', start) : line.size();
    if (comma == std::string::npos) return false;
    const std::string part = Trim(line.substr(start, comma - start));
    if (part.empty()) return false;
    const char* b = part.data();
    const char* e = b + part.size();
    if (*b == '+') ++b;
    auto [ptr, ec] = std::from_chars(b, e, v[i]);
    if (ec != std::errc() || ptr != e || !std::isfinite(v[i])) return false;
    start = comma + 1;
  }
  // out is written only once all three numbers are good; a refused line leaves it as it was.
  out = QVector3D(v[0], v[1], v[2]);
  return true;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

}  // namespace

int32_t DarkenColour(int32_t colour, int percent) {
  int32_t out = colour & int32_t(0xFF000000);
  for (int shift = 0; shift < 24; shift += 8) {
    const int c = (colour >> shift) & 0xFF;
    // The clamp matters only outside 0..100 percent: above it a component stops at 0, and a
    // negative percent brightens up to 255. With 75, a component of 200 loses 150 and leaves 50.
    const int d = std::clamp(c - MulDivRound(c, percent, 100), 0, 255);
    out |= d << shift;
  }
  return out;
}

std::array<std::optional<int32_t>, 5> ReadBoatColourFile(const std::string& path, bool* found, std::string* error) {
  std::array<std::optional<int32_t>, 5> colours;
  std::vector<std::string> lines;
  const bool ok = LoadTextLines(path, lines, error, &kColourFileCap);
  if (found) *found = ok;
  if (!ok) return colours;
  // Line and slot stay paired, so an unreadable second line leaves slot 1 empty and the third line
  // still fills slot 2.
  for (size_t i = 0; i < lines.size() && i < colours.size(); ++i) {
    int32_t c = 0;
    if (TryTextToColour(lines[i], c)) colours[i] = c;
  }
  return colours;
}

std::array<int32_t, 5> DefaultBoatColours() { return {kClRed, kClBlue, kClBlack, kClSilver, kClGray}; }

TBoatPlacement DefaultBoatPlacement(const std::string& fileName) {
  TBoatPlacement p;
  const std::string name = Lower(std::filesystem::path(fileName).filename().string());
  if (name == "halvorix.3ds" || name == "terrik3dboat.3ds") {
    p.UnderBoatTarget = {0, -0.6f, 3.3f};
  } else if (name == "trawler.obj") {
    p.UnderBoatTarget = {0, -0.4f, 3.8f};
  } else if (name == "sternkoder.obj") {
    p.UnderBoatTarget = {0, -0.4f, 3.9f};
  } else if (name == "lobster.obj") {
    p.Position = {0, 0.5f, 0};
    p.Scale = {0.4f, 0.4f, 0.35f};
    p.FromBoatTarget = {0, 0.5f, -4};
    p.UnderBoatTarget = {0, -0.5f, 3.2f};
  } else if (name == "prawn.obj") {
    p.Position = {0, 0.5f, 0};
    p.Scale = {0.4f, 0.4f, 0.35f};
    p.FromBoatTarget = {0, 0.5f, -3.8f};
    p.UnderBoatTarget = {0, -0.5f, 3.2f};
  }
  return p;
}

QVector3D FrontCameraPosition(float bow) {
  const QVector3D preset(0, 4, 8);
  // Up to a bow of 4 the factor is 1. A bow of 6 gives 12 / 8 = 1.5, hence (0, 6, 12), which is 6
  // ahead of the bow.
  return preset * std::max(1.0f, 2.0f * bow / preset.z());
}

int ApplyBoatPlacementFile(const std::string& path, TBoatPlacement& placement) {
  std::vector<std::string> lines;
  if (!LoadTextLines(path, lines)) return -1;
  // The array follows the order of the lines in the file. Index 4 below means the aft target, so
  // reordering the entries would lower the z of another vector.
  QVector3D* targets[] = {&placement.Up,    &placement.Direction,      &placement.Position,
                          &placement.Scale, &placement.FromBoatTarget, &placement.UnderBoatTarget};
  int applied = 0;
  for (size_t i = 1; i < lines.size() && applied < 6; ++i) {
    QVector3D v;
    if (!ParseTriple(lines[i], v)) break;
    if (applied == 4) v.setZ(v.z() - 1);
    *targets[applied++] = v;
  }
  return applied;
}

std::array<float, 3> ScaledBoat(int mode, const std::array<float, 3>& current, const std::array<float, 3>& base) {
  std::array<float, 3> out = current;
  for (size_t i = 0; i < 3; ++i) {
    if (mode == 0)
      out[i] = current[i] * 1.5f;
    else if (mode == 1)
      out[i] = current[i] / 1.5f;
    else
      out[i] = base[i];
  }
  return out;
}

float SkyCameraScaleFactor(float distanceToTarget) { return std::max(1.0f, distanceToTarget / 76.1558f); }

TNetRig NetRigFor(int netType, float length, float opening, float cellSize, float f, float twinWidth) {
  TNetRig r;
  // Zero is tested before the floor so that an unset length becomes 90 rather than 20; a negative
  // one becomes 20.
  if (length == 0) length = 90;
  if (length < 20) length = 20;
  r.Length = length;
  const float c = cellSize >= 1 ? cellSize : 1;
  if (netType == kBottomTrawl) {
    const float sx = length / (c * 80) * f;
    const float sy = f * opening / (c * 12);
    r.Scale = {sy, sy, sx};
    r.ModelZ = -5 * sx;
    const float z = 40 * sx + r.ModelZ;
    r.WireNodes = {QVector3D(-8.5f * sy, 0, z), QVector3D(-8.5f * sy, 0, z), QVector3D(8.5f * sy, 0, z),
                   QVector3D(8.5f * sy, 0, z)};
    r.ModelFile = "models/Bottomnet.3ds";
  } else if (netType == kTwinRig) {
    const float sx = length / (c * 184) * f;
    const float sy = f * opening / (c * 16);
    const float w = twinWidth > 10 && twinWidth < 500 ? twinWidth : 114;
    const float sz = w / (c * 114) * f;
    r.Scale = {sz, sy, sx};
    r.ModelZ = -5 * sx;
    const float z = -184 * sx / 7 + r.ModelZ;
    r.WireNodes = {QVector3D(-57 * sz, 0, z), QVector3D(-57 * sz, 0, z), QVector3D(57 * sz, 0, z),
                   QVector3D(57 * sz, 0, z)};
    r.ModelFile = "models/doublenet.3ds";
  } else {
    // Any type other than the two above lands here. A length of 90 with c and f at 1 gives sx 1,
    // ModelZ -22.5 and wire ends at z 22.5.
    const float sx = length / (c * 90) * f;
    const float sy = f * opening / (c * 20);
    r.Scale = {sy, sy, sx};
    r.ModelZ = -90 * sx / 4;
    const float up = 200.0f / 19.0f * sy;
    const float z = -r.ModelZ;
    r.WireNodes = {QVector3D(-10 * sy, up, z), QVector3D(-10 * sy, -10 * sy, z), QVector3D(10 * sy, up, z),
                   QVector3D(10 * sy, -10 * sy, z)};
    r.LowerWires = true;
    r.ModelFile = "models/net.3ds";
  }
  return r;
}

TDoorPlacement ShapeNetDoors(float spread, float sweep, int netType, float cellSize, float k, float f) {
  TDoorPlacement d;
  const float c = cellSize >= 1 ? cellSize : 1;
  if (!(k > 0)) k = 1;
  spread *= f;
  sweep *= f;
  const float h = spread * (netType == kTwinRig ? 0.25f : 0.5f);
  // Both lengths are cut to whole metres before they are compared. With c at 1, an h of 20.2 and a
  // sweep of 20.9 count as equal, so the sweep becomes 40.4 and the doors stand about 35 ahead of
  // the mouth.
  const double cs = std::trunc(double(c) * sweep), ch = std::trunc(double(c) * h);
  if (cs * cs - ch * ch <= 0 && h > 0) {
    sweep = 2 * h;
    d.SweepLengthened = true;
    d.SweepMetres = std::round(c * sweep);
  }
  // A negative spread skips the lengthening, so the root's argument can still fall below zero.
  const float g = std::sqrt(std::max(0.0f, sweep * sweep - h * h));
  d.Sweep = sweep;
  d.Port = {h / k, 0, g / k};
  d.Starboard = {-h / k, 0, g / k};
  return d;
}

std::optional<QPointF> NetPositionFromSensor(const TNetSensorInput& in, TSensorRefusal* why) {
  auto refuse = [&](TSensorRefusal r) -> std::optional<QPointF> {
    if (why) *why = r;
    return std::nullopt;
  };
  if (why) *why = TSensorRefusal::None;
  const double k = in.K > 0 ? in.K : 1;
  const QPointF m = in.Merc;
  const double dx = in.Dx, dz = in.Dz;
  switch (in.Sensor) {
    case 1:
      return m;
    case 2:
    case 4:
    case 6: {
      if (in.Sweep == 0) return refuse(TSensorRefusal::NoSweep);
      const double h = in.Spread * (in.NetType == kTwinRig ? 0.25 : 0.5);
      QPointF b = m;  // both doors: the reported position is already on the centre line
      // East is -X in the scene, so the heading in Mercator terms is (-dx, dz) and the way from
      // the port door to the centre line is (dz, dx).
      if (in.Sensor == 2) b = QPointF(m.x() + h / k * dz, m.y() + h / k * dx);
      if (in.Sensor == 4) b = QPointF(m.x() - h / k * dz, m.y() - h / k * dx);
      // With spread 60 and sweep 50, h is 30 and g 40: heading north at k 1, a port door at (100,
      // 200) gives a centre of (130, 200) and a mouth at (130, 160). A sweep shorter than h counts
      // as no run astern.
      const double g = in.Sweep < h ? 0 : std::sqrt(double(in.Sweep) * in.Sweep - h * h);
      // Astern of the doors by the sweep's run along the heading.
      return QPointF(b.x() + g / k * dx, b.y() - g / k * dz);
    }
    case 8: {
      if (in.NetLength == 0) return refuse(TSensorRefusal::NoNetLength);
      // The cod end trails the net: the mouth lies the net's length ahead of
      // it along the heading, on every heading.
      return QPointF(m.x() - in.NetLength / k * dx, m.y() + in.NetLength / k * dz);
    }
    default:
      return refuse(TSensorRefusal::UnknownSensor);
  }
}

QPointF WirePathPosition(float boatX, float boatZ, float dx, float dz, float distance, float lateral, float k,
                         float cellSize) {
  const double c = cellSize >= 1 ? cellSize : 1;
  const double kk = k > 0 ? k : 1;
  const double l = distance / kk, q = lateral / kk;
  // No wire, no sweep and no depth put the net under the boat rather than
  // dividing by nothing.
  if (!(std::abs(l) > 0)) return QPointF(boatX, boatZ);
  const double a = std::sqrt(std::max(0.0, l * l - q * q));
  const double x0 = boatX - a / c * dx, z0 = boatZ - a / c * dz;
  const double cc = a * std::abs(q) / (c * l), ff = q * q / (c * l);
  return q > 0 ? QPointF(x0 - cc, z0 + ff) : QPointF(x0 + cc, z0 - ff);
}

TNetPublication& PublishedNet() {
  // Built on the first call, which C++ guarantees happens once even with several threads; until
  // something is published, readers get zeros.
  static TNetPublication publication;
  return publication;
}

}  // namespace hx::chart
