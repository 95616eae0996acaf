/*
 * Gives map tests a raster loader running over a scratch database and a chart that paints what the
 * loader holds. MapDbTest wires the data module, the loader and the global records together in
 * SetUp. PutDepth or SeedAndBuild then writes cells, LoadRasterAt builds from them, and
 * StoredDepth reads the table back over a connection of its own. FakeChart reaches the loader
 * through a pointer the test owns, so that pointer must be set before a render yields an image.
 */
#pragma once
// A height source built from cells of a real embedded database, and a chart
// window fake that renders the two map images from its rasters.
#include <QImage>

#include <filesystem>
#include <memory>

#include "cellkey/Tessdex.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/LLFunctions.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "mapedit/ChartWindow.h"
#include "store/BitmapHDS.h"
#include "store/PeanoDataBase.h"
#include "store/Q7TDataModule.h"
#include "store/tests/DbTestSupport.h"

namespace hx::testing {

class FakeChart : public IChartWindow {
 public:
  // Keeps a reference to the caller's pointer, not a copy, so a source assigned later is used by
  // the next render. The pointer variable must outlive the chart.
  explicit FakeChart(TKVTBitmapHDS*& source) : source_(source) {}
  const QImage* DepthMapImage() const override { return depth.isNull() ? nullptr : &depth; }
  const QImage* RHMapImage() const override { return rh.isNull() ? nullptr : &rh; }
  void RenderMapLayer(int layer, bool) override {
    // Logged before the source check, so a render without a source still counts but leaves both
    // images as they were.
    layers.push_back(layer);
    if (!source_) return;
    const int n = source_->GridSize();
    TReadGuard g(source_->Lock);
    if (layer == 1) {
      depth = QImage(n, n, QImage::Format_RGB32);
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
          // Raster row 0 belongs at the bottom of the image, so the row is flipped: with n = 64,
          // image row 0 reads raster row 63.
          const int h = source_->Heights(c, n - r - 1);
          // Land green, sea from light to dark blue over 0..250 m.
          const int d = std::clamp(-h, 0, 250);
          // A height of 0 counts as land. At -100 m the sea is (120, 140, 222); from -250 m down
          // it stays at (0, 20, 172).
          depth.setPixel(c, r, h >= 0 ? qRgb(60, 160, 60) : qRgb(200 - d * 4 / 5, 220 - d * 4 / 5, 255 - d / 3));
        }
    } else if (layer == 7) {
      rh = QImage(n, n, QImage::Format_RGB32);
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
          // Without a roughness raster the value is 0. Otherwise 40 units make one step of red, so
          // 10000 gives 250.
          const int v = source_->Roughness.Allocated() ? source_->Roughness(c, n - r - 1) : 0;
          rh.setPixel(c, r, qRgb(std::clamp(v / 40, 0, 255), 80, 120));
        }
    }
  }
  void MapUpdate(int heading, double latitude, double longitude) override {
    updates.push_back({heading, latitude, longitude});
  }
  void ClickMapButton() override { ++mapButtonClicks; }
  void SetLeftPanelHeight(int h) override { leftPanel = h; }
  int PlotFilter() const override { return plotFilter; }
  bool MetricDistance() const override { return metric; }

  struct Update {
    int heading;
    double latitude, longitude;
  };
  QImage depth, rh;
  std::vector<int> layers;
  std::vector<Update> updates;
  int mapButtonClicks = 0, leftPanel = 0, plotFilter = -2;
  bool metric = false;

 private:
  TKVTBitmapHDS*& source_;
};

class MapDbTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // The reset comes before the settings below, which it would otherwise wipe out.
    ResetRecords();
    ConfigRecord.DataPath = prefix.path();
    HalvorixRecord.HeightScale = 1;
    HalvorixRecord.InshoreMode = 0;
    HalvorixRecord.SmoothLevel = 1;
    DepthUnit = 0;
    PeanoDataBase = std::make_unique<TPeanoDataBase>(9);
    SetSuiteCellRange();
    hds = std::make_unique<TKVTBitmapHDS>(64);
    hds->DataFolder = prefix.path() + "/data";
    std::filesystem::create_directories(hds->DataFolder);
    hds->ProgressWindow = &progress;
    source = hds.get();
    {
      // The creating attachment lives only in this block, so it is gone before the data module
      // connects to the same database.
      fb::Attachment att;
      CreateDb(att, dbPath);
    }
    dm.SetDatabaseName(dbPath);
    ASSERT_TRUE(dm.Connect("")) << dm.LastError;
    dm.SetTableLetter("Y");
    hds->DataModule = &dm;
    hds->CellSize = 20;
    hds->SetRasterOrigin(63.0, 8.0);
  }
  void TearDown() override {
    // The loader goes first because it holds raw pointers to the progress window and the data
    // module.
    hds.reset();
    SetLongitudes0To360(false);
  }

  // Takes depth as a positive number. A failed ASSERT returns from this helper only, so the
  // calling test runs on, already marked as failed.
  void PutDepth(double lat, double lon, int depth) {
    double x, y;
    LatLongToEqualArea(x, y, lat, lon);
    int32_t pcode;
    std::string table;
    ASSERT_TRUE(PositionToDepthCell(x, y, pcode, table));
    ASSERT_TRUE(dm.UpdateDepthCell(table, pcode, depth, 1, true)) << dm.LastError;
  }

  // Two fields, 100 m deep to the west and 200 m to the east, then a build.
  void SeedAndBuild() {
    // Each field is 9 by 7 points. The west one spans longitudes 7.9954 to 7.9986 and the east one
    // 8.0014 to 8.0046, so the strip around 8.0 has no points of its own.
    for (int i = -4; i <= 4; ++i)
      for (int j = -3; j <= 3; ++j) {
        PutDepth(63.0 + j * 0.0006, 7.997 + i * 0.0004, 100);
        PutDepth(63.0 + j * 0.0006, 8.003 + i * 0.0004, 200);
      }
    hds->LoadRasterAt(0, 0);
    ASSERT_EQ(hds->LastError, "");
    ASSERT_EQ(hds->LoaderState.load(), 2);
  }

  // The depth cell's stored depth at a position, or -1 when none.
  int StoredDepth(double lat, double lon) {
    double x, y;
    LatLongToEqualArea(x, y, lat, lon);
    int32_t pcode;
    std::string table;
    if (!PositionToDepthCell(x, y, pcode, table)) return -1;
    // A separate connection reads what has been committed, not what the data module holds in
    // memory.
    fb::Attachment att;
    att.SetPath(dbPath);
    if (!att.Connect()) return -1;
    // Quietly: before the first write the table does not exist.
    fb::Transaction t(att);
    fb::RowSet rs;
    // A table name cannot be a query parameter, so it is joined into the text, while the cell code
    // is bound.
    if (!t.Execute("SELECT DEPTH FROM " + table + " WHERE PCODE = ?", {fb::Value(int(pcode))}, &rs)) return -1;
    t.Commit();
    return rs.rows.empty() ? -1 : rs.rows[0][0].AsInt();
  }

  RecordingProgress progress;
  TQ7TDataModule dm;
  std::unique_ptr<TKVTBitmapHDS> hds;
  TKVTBitmapHDS* source = nullptr;
};

}  // namespace hx::testing
