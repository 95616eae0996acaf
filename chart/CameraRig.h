#pragma once
// The chart's camera rig outside the window: the process-wide camera presets,
// the one table of the three camera numberings, the last-camera file and the
// small rules of navigation (go-to range, turning north, exaggeration that
// follows the camera's elevation, bearings).
#include <QVector3D>

#include <array>
#include <string>
#include <vector>

namespace hx::sg {
class Camera;
}

namespace hx::chart {

// The cameras of the chart window (the roam camera has no number).
enum class TChartCamera { None, Fishing, Sky, FromBoat, UnderBoat, BehindNet, Net, AtBottom, Roam };

// ---- numberings ----------------------------------------------------------------
// The camera dialog and the presets: 1 fishing (follow boat), 2 sky, 3 from
// boat (aft view), 4 under boat (forward view), 5 behind net, 6 in net,
// 7 at bottom (front).
int DialogCameraNumber(TChartCamera camera);
TChartCamera CameraFromDialogNumber(int number);
// "lastcamera.txt": 1 sky, 2 fishing, 3 from boat, 4 under boat, 5 at bottom,
// 6 in net, 7 behind net; any other camera is written as 1.
int LastCameraFileNumber(TChartCamera camera);
TChartCamera CameraFromLastCameraFileNumber(int number);
// Picture-in-picture: 1 fishing, 2 sky, 3 behind net, 4 in net, 5 from boat,
// 6 under boat, 7 at bottom; any other number is the from-boat camera.
int PinPCameraNumber(TChartCamera camera);
TChartCamera CameraFromPinPNumber(int number);

// ---- presets (slots 1..7, one table for the whole process) -----------------------
struct TCameraPreset {
  float X = 0, Y = 0, Z = 0;     // position relative to the camera's parent
  float DX = 0, DY = 0, DZ = 1;  // direction
  float SceneScale = 1, FocalLength = 50;
  bool Saved = false;
};
void StoreCameraPreset(int slot, const sg::Camera& camera);
// False (camera untouched) for a slot out of range or never saved.
bool ApplyCameraPreset(int slot, sg::Camera& camera);
TCameraPreset CameraPresetSlot(int slot);
void ClearCameraPresets();

// ---- "lastcamera.txt" ------------------------------------------------------------
// Nine lines: the camera number, position x, y, z, direction x, y, z, scene
// scale and focal length, the reals as "0.000" with "." whatever the locale.
struct TLastCamera {
  int Number = 1;
  std::array<float, 8> Values{};
  // How many of Values were read; a line that is missing, not a number, not
  // finite, or a scale or focal length of 0 or less ends the reading.
  int ValuesRead = 0;
  bool NumberRead = false;
};
bool WriteLastCameraFile(const std::string& path, const TLastCamera& camera);
// False when the file cannot be opened; otherwise what could be read.
bool ReadLastCameraFile(const std::string& path, TLastCamera& camera);
// The camera's values in file order.
std::array<float, 8> LastCameraValues(const sg::Camera& camera);

// ---- go-to --------------------------------------------------------------------------
// Degrees plus minutes / 60, negated for south or west. False when either
// text is not a number.
bool DegMinFieldsToDegrees(const std::string& degrees, const std::string& minutes, bool negative, double& value);
// -90 < latitude < 90 and -180 <= longitude <= 180.
bool GoToPositionInRange(double latitude, double longitude);
// Latitude clamped to +-85 degrees for the cell size: nearer the poles the
// cell size grows without bound.
double CellSizeLatitude(double latitude);

// ---- turning and bearings -------------------------------------------------------------
// The turn (degrees, 0..360) that brings a camera to look north, from the
// vector target -> camera in the terrain's raster frame (x east, y north).
float NorthTurn(float x, float y);
// Compass bearing from the boat to a point for the horizontal scene vector
// boat - point (north +Z, east -X); callers fold negatives and 360.
float VectorBearing(const QVector3D& v);
// A bearing brought into [0, 360): negatives gain 360, 360 itself is 0.
float FoldBearing(float bearing);
// The sector behind the boat where the net matcher looks for the net, as a
// closed outline in scene units: the inner arc from the start angle to the
// end one, then the outer arc back, one node a degree, then the first node
// again. Angles run -18..18 about dead astern; turning 1 widens the start to
// -60, turning 2 the end to 60. Radii in metres, cellSize metres a cell;
// every node at the given scene height.
std::vector<QVector3D> SearchAreaOutline(const QVector3D& boat, float course, float inner, float outer, int turning,
                                         float cellSize, float height);
// The exaggeration with the camera at height y above its parent's origin and
// distance d from its target: E - E * y / d while y >= 0, else E.
float ExaggerationForElevation(float e, float y, float distance);

}  // namespace hx::chart
