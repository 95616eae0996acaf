#pragma once
// What the chart window benchmarks share: a fresh installation with its
// palettes and an empty database, and a surveyed-looking seabed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "chart/Startup.h"
#include "chart/View3D.h"
#include "foundation/Records.h"
#include "platform/testsupport/TempPrefix.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include "store/DatabaseTemplate.h"
#include "store/FbEnvironment.h"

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
