#pragma once
// Two small stay-on-top read-outs the chart window keeps filled: "Trawl
// Information" (the net's position and sensor values, and how far the net
// runs off the boat's course) and "Cursor Information" (range, bearing, depth
// and position of the point under the 3D cursor). Each setter stores its
// value and writes one label.
#include <QDialog>
#include <string>

class QFrame;
class QGroupBox;
class QLabel;
class QTimer;

namespace hx {

class IChartWindow;
class TPlacement;

// The net's offset from dead astern, in degrees (-180, 180]: positive when the
// net lies to starboard of the line astern. bearing: from the boat to the net.
double NetCourseOffset(double bearing, double course);
// "57 42.00 N": whole degrees, minutes "00.00", the hemisphere (N or E only
// for positive values); minutes that round to 60 carry into the degrees.
std::string NetPositionText(double degrees, bool isLatitude);
// The boat-to-net range: bearingMeas 1 ("KM") km above 1000 m, else
// nautical miles from 200 m; "0.00" throughout.
std::string NetRangeText(double metres, int bearingMeas);

class TfrmNetInfo : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmNetInfo(IChartWindow& chart, QWidget* owner = nullptr);

  QLabel* Image1 = nullptr;  // the boat
  QFrame* shpLine = nullptr;  // the course line astern
  QLabel* imgNet = nullptr;
  QGroupBox* grpTrawl = nullptr;
  QLabel *lblLat = nullptr, *lblLong = nullptr, *lblRange = nullptr, *lblBearing = nullptr;
  QLabel *lblDepth = nullptr, *lblNetHeight = nullptr, *lblHeading = nullptr, *lblSpreadInfo = nullptr;
  QLabel *lblSpread = nullptr, *lblOpening = nullptr, *lblTemperature = nullptr, *lblWireOut = nullptr;
  QLabel *lblDegrees = nullptr, *lblMeters = nullptr, *lblModelDepth = nullptr, *lblSensorDepth = nullptr;
  TPlacement* Placement1 = nullptr;
  QTimer* Timer1 = nullptr;

  void SetNetLatitude(double v);
  void SetNetLongitude(double v);
  void SetRange(double metres);
  void SetBearing(double degrees);
  void SetCOG(double degrees);
  void SetNetDepth(double metres);
  void SetNetHeight(float metres);
  void SetHeading(float degrees);
  void SetSpread(float metres);
  void SetOpening(float metres);
  void SetTemperature(float degrees);
  void SetWireOut(float metres);
  void SetModelDepth(float metres);
  void SetSensorDepth(float metres);
  void UpdateCOGOffset();
  void SetDarkMode(bool on);

  double Range() const { return range_; }
  double Bearing() const { return bearing_; }
  double COG() const { return cog_; }
  bool DarkMode() const { return dark_; }
  int NetHome() const { return netHome_; }

  void Timer1Timer();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  IChartWindow& chart_;
  double range_ = 0, bearing_ = 0, cog_ = 0, netDepth_ = 0, netLat_ = 0, netLong_ = 0;
  float temperature_ = 0, spread_ = 0, heading_ = 0, netHeight_ = 0, modelDepth_ = 0, sensorDepth_ = 0;
  float opening_ = 0, wireOut_ = 0;
  bool dark_ = false;
  int netHome_ = 0;
};

class TfrmMouseInfo : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMouseInfo(QWidget* owner = nullptr);

  QLabel *lblRange = nullptr, *lblbearing = nullptr, *lblDepth = nullptr, *lblLat = nullptr, *lblLong = nullptr;

  // Nautical miles.
  void SetRange(float nm);
  void SetBearing(float degrees);
  // The scene height at the cursor in metres, negative below the water.
  void SetDepth(float height);

  float Range() const { return range_; }
  float Bearing() const { return bearing_; }
  float Depth() const { return depth_; }

 private:
  float range_ = 0, bearing_ = 0, depth_ = 0;
};

}  // namespace hx
