// The chart window's settings: the profile, light direction, closing.
#include <QApplication>
#include <QString>
#include <QTimer>

#include "chart/View3D.h"
#include "scenegraph/Viewer.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/UnitConversion.h"

namespace hx::chart {

void TView3Dfrm::LoadSettings() {
  // The keys the frame loop depends on, with their profile defaults.
  const bool inshore = HalvorixRecord.InshoreMode != 0;
  HalvorixRecord.MapResolution = int32_t(ReadUserInt(inshore ? "MapResolution" : "MapResolutionDS", 1, true));
  HalvorixRecord.DynamicDepth = ReadUserBool("DynamicDepth", true, true);
  HalvorixRecord.DynamicRH = ReadUserBool("DynamicRH", true, true);
  HalvorixRecord.HVTime = int32_t(ReadUserInt("HVTime", 0, true));
  HalvorixRecord.RegridSize = int16_t(ReadUserInt("RegridSize", 1, true));
  HalvorixRecord.EnableRH = ReadAllUsersBool("EnableRH", false, true);
  FBadFixLimit = int32_t(ReadUserInt("BadLLMax", 6, true));
  FBoatHeight = int32_t(ReadUserInt("BoatHeight", 0, true));
  DepthUnit = uint8_t(ReadUserInt("Units", 0, true));
  HalvorixRecord.DepthUnitSuffix = DepthUnit == 1 ? "fm" : DepthUnit == 2 ? "ft" : "m";
  // The start position: read directly, nothing written back.
  SettingValue v;
  ReadUserSetting(inshore ? "Latitude" : "LatitudeDS", "s", std::string("-41.215"), false, v);
  FCentreLat = QString::fromStdString(AsString(v)).trimmed().toDouble();
  ReadUserSetting(inshore ? "Longitude" : "LongitudeDS", "s", std::string("174.322166"), false, v);
  FCentreLon = QString::fromStdString(AsString(v)).trimmed().toDouble();
}

void TView3Dfrm::SetLightDirection(int) {}

void TView3Dfrm::FormShow() {
  show();
  // A refused graphics card: the window has no data, and the program ends.
  if (HalvorixRecord.CloseRequest == "GRAPHICCARDPROBLEM") {
    close();
    QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
    return;
  }
  GLSceneViewer1->show();
  StartSupervision();
}

}  // namespace hx::chart
