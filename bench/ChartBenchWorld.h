#pragma once
// What the chart window benchmarks share: a fresh installation with its
// palettes and an empty database, and a surveyed-looking seabed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "chart/Startup.h"
#include "chart/View3D.h"
#include "controls/Prompt.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "platform/testsupport/TempPrefix.h"
#include "scenegraph/Cadencer.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include "store/DatabaseTemplate.h"
#include "store/FbEnvironment.h"
#include "store/Q7TDataModule.h"

namespace hx::bench {

// The program's own prefix, made at the first call; RunChartBenchmarks
// removes it once the window that used it is gone.
inline std::unique_ptr<hx::testing::TempPrefix>& BenchPrefixSlot() {
  static std::unique_ptr<hx::testing::TempPrefix> p;
  return p;
}
inline hx::testing::TempPrefix& BenchPrefix() {
  if (!BenchPrefixSlot()) BenchPrefixSlot() = std::make_unique<hx::testing::TempPrefix>();
  return *BenchPrefixSlot();
}

// Lays out an installation under driveC with the first `palettes` palettes,
// sets the records for a raster of gridSize cells, prepares the embedded
// engine and makes the database when there is none. Returns the data folder.
inline std::string PrepareChartInstall(const std::string& driveC, int gridSize, int palettes) {
  const std::string install = driveC + "/Halvorix3D";
  const std::string data = install + "/data";
  std::filesystem::create_directories(data + "/HalvorixPalettes");
  for (int k = 0; k < palettes; ++k) {
    const std::string name = "/pal" + std::to_string(k) + ".cpt";
    std::filesystem::copy_file(std::string(HX_SOURCE_DIR) + "/data/palettes" + name, data + "/HalvorixPalettes" + name,
                               std::filesystem::copy_options::skip_existing);
  }
  ResetRecords();
  chart::InitialiseRecords(install + "/");
  SetGridSize(gridSize);
  InitRunMode();
  ConfigRecord.DefaultDB = data + "/bathymetry.fdb";
  HalvorixRecord.TextureUnits = 4;
  std::string error;
  fb::PrepareFirebird(&error);
  if (!std::filesystem::exists(ConfigRecord.DefaultDB)) store::CreateEmptyDatabase(ConfigRecord.DefaultDB, "", &error);
  return data;
}

// Relief over the whole raster, as a survey gives, handed to the window as a
// height change.
inline void FillSurveyedSeabed(chart::TView3Dfrm& window) {
  TKVTBitmapHDS& s = *window.FHeightSource;
  {
    TWriteGuard g(s.Lock);
    const int n = s.GridSize();
    for (int x = 0; x < n; ++x)
      for (int y = 0; y < n; ++y)
        s.Heights(x, y) = int16_t(-300 - 100 * std::sin(x * 0.02) * std::cos(y * 0.017) - 40 * std::sin(x * 0.11 + y * 0.07));
    s.MinHeight = -440;
    s.MaxHeight = -160;
    s.MakeNormal();
  }
  s.MarkDirty();
  window.TerrainDisplay->HeightChangedHandler();
}

// This process's resident memory in MiB.
inline double ResidentMB() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The chart window over a fresh installation with a raster of gridSize
// cells, fed by a ship record the benchmark writes its fixes into. The
// benchmark writes its first fix, then opens the window.
struct ChartWindowWorld {
  TShipData writer;
  std::unique_ptr<TQ7TDataModule> dm;
  std::unique_ptr<chart::TView3Dfrm> window;
  hx::testing::ScriptedPrompts prompts;
  int second = 0;   // of the day, the last fix's
  double now = 100;  // the frame loop's clock, when the window is opened on it

  explicit ChartWindowWorld(int gridSize) {
    SetPrompts(&prompts);
    PrepareChartInstall(BenchPrefix().driveC(), gridSize, 8);
    writer.CreateDataBlock();
    writer.InitDataBlock();
  }
  ~ChartWindowWorld() {
    window.reset();
    dm.reset();
  }
  // The window on the surveyed seabed, shown at width x height, its frame
  // loop on `now` when ownClock, else on the real clock.
  void OpenWindow(int width, int height, bool ownClock) {
    dm = std::make_unique<TQ7TDataModule>();
    dm->DataModuleCreate();
    window = std::make_unique<chart::TView3Dfrm>(dm.get());
    if (ownClock) window->GLCadencer1->clock = [this] { return now; };
    window->FormCreate();
    FillSurveyedSeabed(*window);
    window->resize(width, height);
    window->ShowClose->FormShow();
  }
  // A fix's status and date, one second after the last, as the logger
  // writes them.
  void StampFix() {
    writer.SetStatusWord1(0);
    writer.SetDateTime(0, 17, 12, 2026);
    ++second;
    writer.SetDateTime(1, (second / 3600) % 24, (second / 60) % 60, second % 60);
  }
};

// The main of a chart window benchmark program: the GL format before the
// application, `start` (the program's prefix) before the benchmarks, and
// `done` (its own clean-up) after them.
template <class Start, class Done>
inline int RunChartBenchmarks(int argc, char** argv, Start start, Done done) {
  sg::setDefaultGLFormat();
  QApplication app(argc, argv);
  start();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  done();
  BenchPrefixSlot().reset();
  return 0;
}

}  // namespace hx::bench
