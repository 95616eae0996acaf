#pragma once
// A fixture for tests that grid soundings the way the chart does: the Inshore
// records on a square raster, a fresh database with the suite's cell range,
// and a raster reading it with its data folder in the test's prefix.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "cellkey/Tessdex.h"
#include "foundation/Records.h"
#include "store/BitmapHDS.h"
#include "store/PeanoDataBase.h"
#include "store/Q7TDataModule.h"
#include "store/tests/DbTestSupport.h"

namespace hx::testing {

class InshoreRasterTest : public DbTest {
 protected:
  // moreRecords sets what a test needs beyond the Inshore defaults, before
  // anything reads the records. Call under ASSERT_NO_FATAL_FAILURE.
  void OpenInshoreRaster(int gridSize, int depthFactor, const std::function<void()>& moreRecords = {}) {
    ResetRecords();
    ConfigRecord.GridSize = gridSize;
    HalvorixRecord.InshoreMode = 1;
    HalvorixRecord.HeightScale = depthFactor;
    HalvorixRecord.SmoothLevel = 1;
    if (moreRecords) moreRecords();
    PeanoDataBase = std::make_unique<TPeanoDataBase>(15);
    SetSuiteCellRange();
    {
      fb::Attachment att;
      CreateDb(att, dbPath);
    }
    dm.SetDatabaseName(dbPath);
    ASSERT_TRUE(dm.Connect("")) << dm.LastError;
    dm.SetTableLetter("I");
    hds = std::make_unique<TKVTBitmapHDS>(gridSize);
    hds->DataFolder = prefix.path() + "/data";
    std::filesystem::create_directories(hds->DataFolder);
    hds->DataModule = &dm;
  }
  void TearDown() override {
    hds.reset();
    PeanoDataBase.reset();
  }

  TQ7TDataModule dm;
  std::unique_ptr<TKVTBitmapHDS> hds;
};

}  // namespace hx::testing
