#pragma once
// Where the boat model sits and where the trawl net, its doors and its wires
// go: the arithmetic of the chart window's boat and net display, kept apart
// from the scene so that it can be checked on its own.
//
// Scene frame: north +Z, east -X, one horizontal unit = one raster cell.
// Mercator frame: x east, y north, metres at the equator (divide by k, the
// cosine of the latitude, to turn ground metres into Mercator metres).
#include <QPointF>
#include <QVector3D>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace hx::chart {

// ---- boat model ---------------------------------------------------------

// Each of red, green and blue lowered by component x percent / 100 (rounded
// as integer arithmetic does): 75 leaves a quarter.
int32_t DarkenColour(int32_t colour, int percent);

// The colours for "mat1" .. "mat5" from a colour file; an unreadable line
// leaves its slot empty, lines beyond the fifth are not read. Empty slots all
// round (and the reason in *error) when the file is missing, unreadable or
// larger than kColourFileCap.
std::array<std::optional<int32_t>, 5> ReadBoatColourFile(const std::string& path, bool* found = nullptr,
                                                         std::string* error = nullptr);
// The colours without a colour file.
std::array<int32_t, 5> DefaultBoatColours();

struct TBoatPlacement {
  QVector3D Up{0, 1, 0};
  QVector3D Direction{0, 0, 1};
  QVector3D Position{0, 0, 0};
  QVector3D Scale{0.3f, 0.3f, 0.3f};
  QVector3D FromBoatTarget{0, 1, -5};   // the aft view's target (DCFromBoat)
  QVector3D UnderBoatTarget{0, -0.5f, 2};  // the forward view's target (DCUnderBoat)
};
// The placement by the model's file name (compared lower-cased) when it has
// no placement file.
TBoatPlacement DefaultBoatPlacement(const std::string& fileName);
// Applies the lines of a placement file over `placement`: the first line is
// a title; lines 2..7 are up, direction, position, scale, aft target (its z
// lowered by 1) and forward target as "x,y,z". Reading stops at the first
// bad line; what was set stays. Returns how many lines were applied, -1 when
// the file cannot be read.
int ApplyBoatPlacementFile(const std::string& path, TBoatPlacement& placement);
// The front camera's place for a boat model whose bow reaches so far ahead
// (in the boat's frame, bow towards +z): (0, 4, 8), moved out along that line
// until it stands as far again ahead of the bow, so it never sits inside a
// long hull.
QVector3D FrontCameraPosition(float bow);

// The boat menu's scaling: 0 up (x 1.5), 1 down (/ 1.5), other reset.
std::array<float, 3> ScaledBoat(int mode, const std::array<float, 3>& current, const std::array<float, 3>& base);
// The factor the boat and net sizes take under the sky camera: its distance
// to its target / 76.1558, at least 1.
float SkyCameraScaleFactor(float distanceToTarget);

// ---- net model ----------------------------------------------------------

// Net types.
inline constexpr int kMidwaterTrawl = 0, kBottomTrawl = 1, kTwinRig = 2;

struct TNetRig {
  float Length = 0;           // metres after the limits (0 -> 90, under 20 -> 20)
  QVector3D Scale;            // the net model's scale (x, y, z)
  float ModelZ = 0;           // the net model's z position
  // Node 0 (the net end) of the wires: starboard upper, starboard lower,
  // port upper, port lower. The lower wires are drawn for midwater nets only.
  std::array<QVector3D, 4> WireNodes{};
  bool LowerWires = false;
  const char* ModelFile = "";  // under the install folder
};
// cellSize in metres (at least 1 is used); f the sky camera's scale factor;
// twinWidth the net dialog's width (metres) for a twin rig, used when 10 < w < 500.
TNetRig NetRigFor(int netType, float length, float opening, float cellSize, float f, float twinWidth = 0);

struct TDoorPlacement {
  QVector3D Port, Starboard;  // positions relative to the net mouth (y 0)
  float Sweep = 0;            // cells, after lengthening
  bool SweepLengthened = false;
  float SweepMetres = 0;      // the lengthened sweep in metres (rounded)
};
// The doors for a spread and sweep given in cells, k the cosine of the
// latitude, f the sky camera's scale factor.
TDoorPlacement ShapeNetDoors(float spread, float sweep, int netType, float cellSize, float k, float f);

// The net mouth's Mercator position from a sensor that reports a position.
// sensor: 1 head line, 2 port door, 4 starboard door, 6 both doors (the
// reported position is their midpoint), 8 cod end. (dx, dz) is the net's
// direction in the scene, k the cosine of the latitude; spread, sweep and
// netLength in metres. Empty when the sensor or its needed length is missing.
struct TNetSensorInput {
  int Sensor = 1;
  QPointF Merc;
  float Dx = 0, Dz = 1;
  float K = 1;
  float Spread = 0, Sweep = 0, NetLength = 0;
  int NetType = kMidwaterTrawl;
};
enum class TSensorRefusal { None, NoPosition, NoSweep, NoNetLength, UnknownSensor };
std::optional<QPointF> NetPositionFromSensor(const TNetSensorInput& in, TSensorRefusal* why = nullptr);

// The virtual net's scene position (x, z) from the boat's, the net's
// direction and the offsets of the net dialog: distance astern L and lateral
// offset Q in ground metres, k the latitude's cosine, c the cell size.
QPointF WirePathPosition(float boatX, float boatZ, float dx, float dz, float distance, float lateral, float k,
                         float cellSize);

// ---- what the track recorder reads ---------------------------------------

// The net's position and depth as one snapshot: the track recorder (another
// thread) never sees the position of one update with the depth of another.
struct TNetSnapshot {
  double Latitude = 0, Longitude = 0;
  float Depth = 0;
};
class TNetPublication {
 public:
  void Publish(const TNetSnapshot& s) {
    std::lock_guard lock(mutex_);
    snapshot_ = s;
  }
  TNetSnapshot Read() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
  }

 private:
  mutable std::mutex mutex_;
  TNetSnapshot snapshot_;
};
// The process-wide publication the chart window writes.
TNetPublication& PublishedNet();

}  // namespace hx::chart
