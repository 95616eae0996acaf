/*
 * Answers questions about cameras without needing the window: which number a camera has, where a
 * preset left it, what the last-camera file says, and how angles and exaggeration follow from
 * positions. The three numberings are read off one constant table in either direction. Presets
 * live in one process-wide array; StoreCameraPreset, CameraPresetSlot and ClearCameraPresets each
 * lock its mutex, while ApplyCameraPreset works on a copy. LastCameraValues gives the values in
 * the order in which the file functions write and read them.
 */
#include "chart/CameraRig.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>

#include "foundation/Format.h"
#include "platform/CaseFs.h"
#include "scenegraph/Camera.h"
#include "platform/WholeFile.h"

namespace hx::chart {

namespace {

constexpr double kPi = 3.14159265358979323846;

// One row per camera: its number in each of the three numberings.
struct TCameraNumbers {
  TChartCamera Camera;
  int Dialog, LastFile, PinP;
};
// Each number column must hold 1 to 7 once each, because the reverse lookups take the first match.
// BehindNet, for one, is 5 in the dialog, 7 in the file and 3 in picture-in-picture. None and Roam
// have no row and get each lookup's fallback.
constexpr TCameraNumbers kNumbers[] = {
    {TChartCamera::Fishing, 1, 2, 1},   {TChartCamera::Sky, 2, 1, 2},       {TChartCamera::FromBoat, 3, 3, 5},
    {TChartCamera::UnderBoat, 4, 4, 6}, {TChartCamera::BehindNet, 5, 7, 3}, {TChartCamera::Net, 6, 6, 4},
    {TChartCamera::AtBottom, 7, 5, 7},
};

const TCameraNumbers* RowOf(TChartCamera camera) {
  for (const TCameraNumbers& r : kNumbers)
    if (r.Camera == camera) return &r;
  return nullptr;
}

std::mutex& PresetMutex() {
  static std::mutex m;
  return m;
}
// Callers must hold PresetMutex. Index 0 stays unused so that slots 1 to 7 index directly.
std::array<TCameraPreset, 8>& Presets() {
  static std::array<TCameraPreset, 8> p{};
  return p;
}

}  // namespace

int DialogCameraNumber(TChartCamera camera) {
  const TCameraNumbers* r = RowOf(camera);
  return r ? r->Dialog : 0;
}

TChartCamera CameraFromDialogNumber(int number) {
  for (const TCameraNumbers& r : kNumbers)
    if (r.Dialog == number) return r.Camera;
  return TChartCamera::None;
}

int LastCameraFileNumber(TChartCamera camera) {
  const TCameraNumbers* r = RowOf(camera);
  return r ? r->LastFile : 1;
}

TChartCamera CameraFromLastCameraFileNumber(int number) {
  for (const TCameraNumbers& r : kNumbers)
    if (r.LastFile == number) return r.Camera;
  return TChartCamera::Sky;
}

int PinPCameraNumber(TChartCamera camera) {
  const TCameraNumbers* r = RowOf(camera);
  return r ? r->PinP : 5;
}

TChartCamera CameraFromPinPNumber(int number) {
  for (const TCameraNumbers& r : kNumbers)
    if (r.PinP == number) return r.Camera;
  return TChartCamera::FromBoat;
}

// ---- presets ------------------------------------------------------------------------

void StoreCameraPreset(int slot, const sg::Camera& camera) {
  if (slot < 1 || slot > 7) return;
  std::lock_guard lock(PresetMutex());
  TCameraPreset& p = Presets()[size_t(slot)];
  p.X = camera.position().x();
  p.Y = camera.position().y();
  p.Z = camera.position().z();
  p.DX = camera.direction().x();
  p.DY = camera.direction().y();
  p.DZ = camera.direction().z();
  p.SceneScale = camera.sceneScale;
  p.FocalLength = camera.focalLength;
  p.Saved = true;
}

bool ApplyCameraPreset(int slot, sg::Camera& camera) {
  // CameraPresetSlot takes the lock itself and returns a copy; holding the mutex here as well
  // would deadlock, as it is not recursive.
  const TCameraPreset p = CameraPresetSlot(slot);
  if (!p.Saved) return false;
  camera.setPosition(p.X, p.Y, p.Z);
  camera.setDirection(QVector3D(p.DX, p.DY, p.DZ));
  camera.sceneScale = p.SceneScale;
  camera.focalLength = p.FocalLength;
  return true;
}

TCameraPreset CameraPresetSlot(int slot) {
  if (slot < 1 || slot > 7) return {};
  std::lock_guard lock(PresetMutex());
  return Presets()[size_t(slot)];
}

void ClearCameraPresets() {
  std::lock_guard lock(PresetMutex());
  Presets() = {};
}

// ---- "lastcamera.txt" --------------------------------------------------------------------

bool WriteLastCameraFile(const std::string& path, const TLastCamera& camera) {
  try {
    // Whole or not at all: a full disk at closing keeps the last camera.
    std::string text = std::to_string(camera.Number) + "\r\n";
    for (float v : camera.Values) text += FormatFloat("0.000", v) + "\r\n";
    return WriteFileWhole(ResolveCase(path), text);
  } catch (...) {
    return false;
  }
}

bool ReadLastCameraFile(const std::string& path, TLastCamera& camera) {
  // Cleared before anything can fail. Number and Values keep what the caller put there until a
  // line is read.
  camera.ValuesRead = 0;
  camera.NumberRead = false;
  std::ifstream in(ResolveCase(path), std::ios::binary);
  if (!in) return false;
  auto next = [&in](std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };
  std::string line;
  int64_t number = 0;
  // An opened file with a bad first line still returns true, so callers must also look at
  // NumberRead.
  if (!next(line) || !TryStrToInt(line, number)) return true;
  camera.Number = int(number);
  camera.NumberRead = true;
  for (size_t i = 0; i < camera.Values.size(); ++i) {
    double v = 0;
    // The 3.0e38 bound lies just under the largest float, so the cast below cannot overflow.
    if (!next(line) || !TryStrToFloat(line, v) || !std::isfinite(v) || std::fabs(v) > 3.0e38) break;
    // A scale or focal length of 0 or less leaves a camera that draws nothing.
    if (i >= 6 && v <= 0) break;
    camera.Values[i] = float(v);
    camera.ValuesRead = int(i) + 1;
  }
  return true;
}

std::array<float, 8> LastCameraValues(const sg::Camera& c) {
  return {c.position().x(),  c.position().y(),  c.position().z(), c.direction().x(),
          c.direction().y(), c.direction().z(), c.sceneScale,     c.focalLength};
}

// ---- go-to ------------------------------------------------------------------------------

bool DegMinFieldsToDegrees(const std::string& degrees, const std::string& minutes, bool negative, double& value) {
  double d = 0, m = 0;
  if (!TryStrToFloat(degrees, d) || !TryStrToFloat(minutes, m)) return false;
  if (!std::isfinite(d) || !std::isfinite(m)) return false;
  value = d + m / 60.0;
  // The sign is applied to the sum, so 0 degrees 30 minutes south becomes -0.5.
  if (negative) value = -value;
  return true;
}

bool GoToPositionInRange(double latitude, double longitude) {
  return latitude > -90 && latitude < 90 && longitude >= -180 && longitude <= 180;
}

double CellSizeLatitude(double latitude) {
  if (!std::isfinite(latitude)) return 0;
  return std::clamp(latitude, -85.0, 85.0);
}

// ---- turning and bearings ------------------------------------------------------------------

float NorthTurn(float x, float y) {
  // A camera south of its target already looks north and gives 0; one to the east looks west and
  // gives 270. atan2 plus 90 spans -90 to 270, hence the wrap.
  double a = std::atan2(double(y), -double(x)) * 180.0 / kPi + 90.0;
  if (a < 0) a += 360.0;
  return float(a);
}

float VectorBearing(const QVector3D& v) {
  // A point due north gives 360, which FoldBearing brings to 0; a point due east, with v along +x,
  // gives 90.
  double a = std::atan2(double(v.z()), -double(v.x())) * 180.0 / kPi + 90.0;
  if (a < 0) a += 360.0;
  return float(360.0 - a);
}

float FoldBearing(float bearing) {
  // At most one turn is corrected, so -30 becomes 330 but -400 only -40.
  if (bearing < 0) bearing += 360;
  if (bearing >= 360) bearing -= 360;
  return bearing;
}

std::vector<QVector3D> SearchAreaOutline(const QVector3D& boat, float course, float inner, float outer, int turning,
                                         float cellSize, float height) {
  const int start = turning == 1 ? -60 : -18;
  const int end = turning == 2 ? 60 : 18;
  const double cell = cellSize > 0 ? cellSize : 1;
  auto node = [&](int angle, double radius) {
    // Angle 0 lies dead astern: course 0 puts the node at boat.z - radius / cell.
    const double theta = (360.0 - course + angle) * kPi / 180.0;
    return QVector3D(float(boat.x() - std::sin(theta) * radius / cell), height,
                     float(boat.z() - std::cos(theta) * radius / cell));
  };
  std::vector<QVector3D> nodes;
  nodes.reserve(size_t(2 * (end - start + 1) + 1));
  for (int a = start; a <= end; ++a) nodes.push_back(node(a, inner));
  // The outer arc runs backwards so that the outline does not cross itself. Without a turn each
  // arc has 37 nodes, 75 in all with the closing one.
  for (int a = end; a >= start; --a) nodes.push_back(node(a, outer));
  nodes.push_back(nodes.front());
  return nodes;
}

float ExaggerationForElevation(float e, float y, float distance) {
  // A distance of 0 would divide by zero. Otherwise E 5 with y 30 and distance 60 gives 2.5, and
  // straight above the target it falls to 0.
  if (y < 0 || distance <= 0) return e;
  return e - e * (y / distance);
}

}  // namespace hx::chart
