#pragma once
// The chart window under a real X display, in a temporary prefix with a real
// embedded database and a real ship record: the fixture the window tests share.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QThread>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "chart/Screenshot.h"
#include "chart/Startup.h"
#include "chart/View3D.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "platform/testsupport/TempPrefix.h"
#include "scenegraph/Cadencer.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include "store/DatabaseTemplate.h"
#include "store/DepthPalette.h"
#include "store/FbEnvironment.h"
#include "store/Q7TDataModule.h"

using namespace hx;
using namespace hx::chart;

namespace hx_chart_testing {

inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "chart_window_gl_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    sg::setDefaultGLFormat();
    new QApplication(argc, argv);
  }
}

// Relief over the whole raster, as a finished survey gives, handed to the
// window as a height change.
inline void FillRelief(TView3Dfrm& window) {
  TKVTBitmapHDS& s = *window.FHeightSource;
  {
    TWriteGuard g(s.Lock);
    const int n = s.GridSize();
    for (int x = 0; x < n; ++x)
      for (int y = 0; y < n; ++y)
        s.Heights(x, y) =
            int16_t(-280 - 100 * std::sin(x * 0.02) * std::cos(y * 0.017) - 30 * std::sin(x * 0.11 + y * 0.07));
    s.MinHeight = -410;
    s.MaxHeight = -150;
    s.MakeNormal();
  }
  s.MarkDirty();
  window.TerrainDisplay->HeightChangedHandler();
}

// San Francisco Bay, where the survey runs.
constexpr double kLat = 37.815, kLon = -122.443;

class ChartWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    ResetRecords();
    install = prefix.driveC() + "/Halvorix3D";
    data = install + "/data";
    std::filesystem::create_directories(data + "/HalvorixPalettes");
    for (int i = 0; i < 8; ++i) {
      const std::string name = "/pal" + std::to_string(i) + ".cpt";
      std::filesystem::copy_file(std::string(HX_SOURCE_DIR) + "/data/palettes" + name,
                                 data + "/HalvorixPalettes" + name);
    }
    InitialiseRecords(install + "/");
    // No sea intro: it starts a second after the first picture, at a moment
    // the machine's load decides, and with the tests' clock moving only in
    // their own passes it hardly fades: an opaque, pickable sea surface at
    // height 0 over the marks raised to it. A test of the intro turns it on.
    WriteAllUsersSetting("DisplayIntro", "b", false);
    SetGridSize(512);
    ConfigRecord.DefaultDB = data + "/bathymetry.fdb";
    HalvorixRecord.TextureUnits = 4;
    HalvorixRecord.SharePlotter = 0;
    std::string error;
    ASSERT_TRUE(fb::PrepareFirebird(&error)) << error;
    ASSERT_TRUE(store::CreateEmptyDatabase(data + "/DONT_DELETE.FDB", "", &error)) << error;
    ASSERT_TRUE(writer.CreateDataBlock());
    ASSERT_TRUE(writer.InitDataBlock());
    previous = SetPrompts(&prompts);
  }
  void TearDown() override {
    window.reset();
    dm.reset();
    SetPrompts(previous);
  }

  void RunMode(bool inshore) {
    WriteAllUsersSetting("DualMode", "i", int64_t(inshore ? 1 : 0));
    InitRunMode();
  }
  void Database() {
    std::string error;
    ASSERT_TRUE(store::CreateEmptyDatabase(ConfigRecord.DefaultDB, "", &error)) << error;
  }
  // The way the logger publishes a fix: position, depth, status, then the
  // time that makes it new.
  void Fix(double lat, double lon, double depth, uint16_t status1 = 0) {
    writer.SetPosition(lat, lon);
    writer.SetFloatChannel(chDepth, depth);
    writer.SetStatusWord1(status1);
    writer.SetDateTime(0, 17, 12, 2026);
    ++second_;
    writer.SetDateTime(1, 10, (second_ / 60) % 60, second_ % 60);
  }
  void Create() {
    dm = std::make_unique<TQ7TDataModule>();
    dm->DataModuleCreate();
    window = std::make_unique<TView3Dfrm>(dm.get());
    window->GLCadencer1->clock = [this] { return now_; };
    window->FormCreate();
  }
  // One pass of the frame loop through the cadencer, half a second on.
  void Pass() {
    now_ += 0.6;
    ASSERT_TRUE(window->GLCadencer1->tick());
  }
  // Latitude of a point cells raster cells north of the given one.
  double North(double lat, double cells) const {
    double mx, my;
    LatLongToMerc(mx, my, lat, kLon);
    double la, lo;
    MercToLatLong(la, lo, mx, my + cells * window->FHeightSource->CellSize);
    return la;
  }
  // Runs the event loop until done() holds; false after 20 s without.
  static bool Until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents();
      QThread::msleep(2);
    }
    return true;
  }
  TDepthPoint HeadPoint() {
    auto l = window->FHeightSource->DepthPoints.Lock();
    return l->empty() ? TDepthPoint{} : l->front();
  }

  hx::testing::TempPrefix prefix;
  std::string install, data;
  TShipData writer;
  hx::testing::ScriptedPrompts prompts;
  IPrompts* previous = nullptr;
  std::unique_ptr<TQ7TDataModule> dm;
  std::unique_ptr<TView3Dfrm> window;
  double now_ = 100;
  int second_ = 0;
};

}  // namespace hx_chart_testing

using namespace hx_chart_testing;
