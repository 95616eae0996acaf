// Raster builds on a real embedded database in a temporary prefix, and from
// the elevation sources without cells.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "cellkey/Tessdex.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "scenegraph/HtfFile.h"
#include "store/BitmapHDS.h"
#include "store/PeanoDataBase.h"
#include "store/Q7TDataModule.h"
#include "store/tests/DbTestSupport.h"

namespace hx::testing {
namespace {

using Posts = std::vector<std::tuple<int, int, int>>;

class BuildTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    ResetRecords();
    HalvorixRecord.HeightScale = 1;  // Deepsea: level 9, metres
    HalvorixRecord.InshoreMode = 0;
    HalvorixRecord.SmoothLevel = 1;
    PeanoDataBase = std::make_unique<TPeanoDataBase>(9);
    SetSuiteCellRange();
    hds = std::make_unique<TKVTBitmapHDS>(64);
    hds->DataFolder = prefix.path() + "/data";
    std::filesystem::create_directories(hds->DataFolder);
    hds->ProgressWindow = &progress;
  }
  void TearDown() override {
    hds.reset();
    SetLongitudes0To360(false);
  }

  void OpenDb() {
    {
      fb::Attachment att;
      CreateDb(att, dbPath);
    }
    dm.SetDatabaseName(dbPath);
    ASSERT_TRUE(dm.Connect("")) << dm.LastError;
    dm.SetTableLetter("Y");
    hds->DataModule = &dm;
  }

  // Stores a depth cell at a position; returns its centre's raster cell
  // relative to the raster after a build around the origin.
  void PutDepth(double lat, double lon, int depth) {
    double x, y;
    LatLongToEqualArea(x, y, lat, lon);
    int32_t pcode;
    std::string table;
    ASSERT_TRUE(PositionToDepthCell(x, y, pcode, table));
    ASSERT_TRUE(dm.UpdateDepthCell(table, pcode, depth, 1, true)) << dm.LastError;
    cells.insert(table + "/" + std::to_string(pcode));
  }
  void PutRH(double lat, double lon, int rough, int hard) {
    double x, y;
    LatLongToEqualArea(x, y, lat, lon);
    int32_t pcode;
    std::string table;
    ASSERT_TRUE(PositionToRoughCell(x, y, pcode, table));
    ASSERT_TRUE(dm.UpdateRHCell(table, pcode, rough, hard, 1, 0, 0, true)) << dm.LastError;
  }

  // Raster value at a position (after a build).
  int HeightAt(double lat, double lon) {
    int32_t x, y;
    hds->LatLongToCellIndex(lat, lon, x, y);
    x -= hds->WindowLeft;
    y -= hds->WindowBottom;
    if (x < 0 || y < 0 || x >= hds->GridSize() || y >= hds->GridSize()) {
      ADD_FAILURE() << lat << ", " << lon << " is outside the raster";
      return INT_MIN;
    }
    return hds->Heights(x, y);
  }

  // The posts with these (message, wParam) pairs, in order.
  Posts Select(std::initializer_list<std::pair<int, int>> wanted) {
    Posts out;
    for (auto& p : progress.posts)
      for (auto [m, w] : wanted)
        if (p.message == m && p.wParam == w) out.emplace_back(p.message, p.wParam, p.lParam);
    return out;
  }

  void SaveRelief(const std::string& name) {
    const std::string out = std::filesystem::current_path().string() + "/" + name;
    hds->ShadedRelief.save(QString::fromStdString(out));
  }

  RecordingProgress progress;
  TQ7TDataModule dm;
  std::unique_ptr<TKVTBitmapHDS> hds;
  std::set<std::string> cells;
};

TEST_F(BuildTest, CellsBecomeTheRasterAndASecondBuildReadsNothing) {
  OpenDb();
  hds->CellSize = 20;
  hds->SetRasterOrigin(63.0, 8.0);
  // The box is about 0.0115 degrees wide and 0.0052 high. Two fields of
  // cells, 100 m deep to the west and 200 m to the east.
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j) {
      PutDepth(63.0 + j * 0.0008, 7.997 + i * 0.0006, 100);
      PutDepth(63.0 + j * 0.0008, 8.003 + i * 0.0006, 200);
    }
  PutDepth(63.05, 8.0, 999);  // far outside the box: not taken
  hds->LoadRasterAt(0, 0);
  EXPECT_EQ(hds->LastError, "");
  EXPECT_EQ(hds->LoaderState.load(), 2);
  EXPECT_TRUE(hds->DatabaseReloaded);
  EXPECT_EQ(hds->DatabaseCells, int(cells.size()) - 1);
  EXPECT_EQ(hds->LastDatabaseCells, hds->DatabaseCells);
  EXPECT_EQ(hds->WindowLeft, -32);
  EXPECT_EQ(hds->WindowTop, 32);
  EXPECT_EQ(hds->WindowRight, 31);
  EXPECT_EQ(hds->WindowBottom, -31);
  EXPECT_NEAR(HeightAt(63.0, 7.997), -100, 8);
  EXPECT_NEAR(HeightAt(63.0, 8.003), -200, 8);
  EXPECT_LE(hds->MaxHeight, -90);
  EXPECT_GE(hds->MinHeight, -210);
  EXPECT_EQ(hds->TopHeight, 0);
  EXPECT_EQ(HalvorixRecord.PointsReloaded, 1);
  EXPECT_EQ(hds->Contours.State(), TContourLines::csBuilt);
  EXPECT_NE(hds->ShadedRelief.pixel(32, 32), qRgb(255, 255, 255));
  SaveRelief("hds-relief-cells.png");

  // The progress of a database build, in order.
  const Posts steps = Select({{1124, 0}, {1147, -2}, {1147, -3}, {1147, -1}, {1147, -4}, {1124, -1}});
  ASSERT_GE(steps.size(), 6u);
  EXPECT_EQ(steps.front(), std::make_tuple(1124, 0, -1));
  EXPECT_EQ(steps[1], std::make_tuple(1147, -2, 0));
  EXPECT_EQ(steps[2], std::make_tuple(1147, -3, 0));
  // Rendering, then the end of the build hides the window.
  EXPECT_EQ(steps[steps.size() - 2], std::make_tuple(1124, -1, 100));
  EXPECT_EQ(steps.back(), std::make_tuple(1124, 0, 0));
  const Posts counts = Select({{1147, 1}});
  EXPECT_EQ(counts.front(), std::make_tuple(1147, 1, 0));
  EXPECT_EQ(counts.back(), std::make_tuple(1147, 1, hds->DatabaseCells));
  const Posts stages = Select({{1124, 0}});
  ASSERT_GE(stages.size(), 2u);
  EXPECT_EQ(stages[stages.size() - 2], std::make_tuple(1124, 0, 64));
  EXPECT_EQ(Select({{1147, -16}}).size(), 1u);  // roughness/hardness off

  // A second build inside the box: no query, the points as they are, plus a
  // sounding inserted since (an anchor at the head).
  progress.posts.clear();
  float sx, sy;
  hds->LatLongToCell(63.0, 8.0, sx, sy);
  double mx, my;
  hds->CellToMerc(sx, sy, mx, my);
  hds->InsertDepthPoint({float(mx), float(my), -400});
  const int before = hds->DatabaseCells;
  hds->LoadRasterAt(0, 0);
  EXPECT_FALSE(hds->DatabaseReloaded);
  EXPECT_EQ(hds->DatabaseCells, before);
  EXPECT_TRUE(Select({{1147, -2}}).empty());
  EXPECT_LT(HeightAt(63.0, 8.0), -300);
  EXPECT_EQ(hds->LastError, "");

  // Forcing a reload reads the database again and keeps the sounding that
  // has not reached it yet.
  hds->ForceReload = true;
  hds->LoadRasterAt(0, 0);
  EXPECT_TRUE(hds->DatabaseReloaded);
  EXPECT_EQ(hds->DatabaseCells, before);
  EXPECT_LT(HeightAt(63.0, 8.0), -300);
}

// A re-centre (a database read around the boat) keeps the soundings pushed
// since the database last had them: the logging service writes its cells
// late. Once the read returns a sounding's cell, the cell speaks for it; a
// deleted cell does not come back through its soundings.
TEST_F(BuildTest, AReadKeepsThePushedSoundingsTheDatabaseDoesNotHold) {
  OpenDb();
  hds->CellSize = 20;
  hds->SetRasterOrigin(63.0, 8.0);
  // Old cells 57 m deep all around; the boat sounds 3 m along a line where
  // the database has nothing yet.
  for (int i = -4; i <= 4; ++i)
    for (int j = -3; j <= 3; ++j)
      if (j != 0) PutDepth(63.0 + j * 0.0008, 8.0 + i * 0.0009, 57);
  hds->LoadRasterAt(0, 0);
  ASSERT_EQ(hds->LastError, "");
  const int read = hds->DatabaseCells;
  ASSERT_EQ(read, int(cells.size()));
  std::vector<std::pair<double, double>> line;
  for (int i = -8; i <= 8; ++i) line.push_back({63.0, 8.0 + i * 0.0006});
  for (auto [lat, lon] : line) {
    double mx, my;
    LatLongToMerc(mx, my, lat, lon);
    hds->InsertDepthPoint({float(mx), float(my), -3});
  }
  hds->LoadRasterAt(0, 0);
  ASSERT_GT(HeightAt(63.0, 8.0), -30) << "the soundings as the chart shows them";

  struct Step {
    const char* what;
    int written;      // line soundings (from the west) whose cells the service has written, at 3 m
    bool deleteLast;  // the point editor deletes the easternmost sounding's cell
  } steps[] = {
      {"nothing written", 0, false},
      {"the west half written", 9, false},
      {"an unwritten sounding's cell deleted", 9, true},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    for (int k = 0; k < st.written; ++k) PutDepth(line[size_t(k)].first, line[size_t(k)].second, 3);
    if (st.deleteLast) {
      double mx, my;
      LatLongToMerc(mx, my, line.back().first, line.back().second);
      ASSERT_TRUE(hds->DeleteDepthCell(mx, my));
      hds->StartOrCommitUpdates(true);
    }
    // Re-centred a few cells away: the database is read again.
    hds->ForceReload = true;
    hds->LoadRasterAt(3, 0);
    ASSERT_EQ(hds->LastError, "");
    EXPECT_TRUE(hds->DatabaseReloaded);
    for (size_t k = 0; k + (st.deleteLast ? 1 : 0) < line.size(); ++k)
      EXPECT_GT(HeightAt(line[k].first, line[k].second), -30) << k;
    // Each sounding is back at the head of the list, or its cell was read,
    // or deleted.
    const int kept = int(line.size()) - st.written - (st.deleteLast ? 1 : 0);
    EXPECT_EQ(hds->DatabaseCells, read + st.written + kept);
  }
  // The deleted sounding is not in the list.
  double mx, my;
  LatLongToMerc(mx, my, line.back().first, line.back().second);
  auto l = hds->DepthPoints.Lock();
  for (const TDepthPoint& p : *l) EXPECT_FALSE(p.x == float(mx) && p.y == float(my)) << "the deleted sounding";
}

TEST_F(BuildTest, RoughnessAndHardness) {
  OpenDb();
  hds->CellSize = 20;
  hds->SetRasterOrigin(63.0, 8.0);
  PutDepth(63.0, 8.0, 50);
  for (int i = -3; i <= 3; ++i) {
    PutRH(63.0 + i * 0.0005, 7.995, 7, 0);   // roughness only
    PutRH(63.0 + i * 0.0005, 8.005, 0, 12);  // hardness only
  }
  HalvorixRecord.EnableRH = 1;
  hds->LoadRasterAt(0, 0);
  EXPECT_EQ(hds->LastError, "");
  EXPECT_EQ(hds->RoughCount, 7);
  EXPECT_EQ(hds->HardCount, 7);
  EXPECT_EQ(hds->RHPointCount, 14);
  int32_t x, y;
  hds->LatLongToCellIndex(63.0, 7.995, x, y);
  EXPECT_NEAR(hds->Roughness(x - hds->WindowLeft, y - hds->WindowBottom), 7, 1);
  hds->LatLongToCellIndex(63.0, 8.005, x, y);
  EXPECT_NEAR(hds->Hardness(x - hds->WindowLeft, y - hds->WindowBottom), 12, 1);
  EXPECT_EQ(std::get<2>(Select({{1147, -15}}).back()), 7);
  EXPECT_EQ(std::get<2>(Select({{1147, -18}}).back()), 7);

  // Switched off: both counts 0 and both rasters 0.
  HalvorixRecord.EnableRH = 0;
  progress.posts.clear();
  hds->ForceReload = true;
  hds->LoadRasterAt(0, 0);
  EXPECT_EQ(hds->RoughCount, 0);
  EXPECT_EQ(hds->HardCount, 0);
  EXPECT_EQ(std::get<2>(Select({{1147, -15}}).back()), 0);
  for (int i = 0; i < 64; i += 7)
    for (int j = 0; j < 64; j += 7) {
      ASSERT_EQ(hds->Roughness(i, j), 0);
      ASSERT_EQ(hds->Hardness(i, j), 0);
    }
}

// The database stage reads its ranges in pieces on several attachments side
// by side; the build must come out as the one-attachment read makes it: the
// same point lists in the same order, the same rasters cell for cell, the
// same progress messages.
TEST_F(BuildTest, ReadingOnSeveralAttachmentsBuildsWhatOneAttachmentBuilds) {
  OpenDb();
  HalvorixRecord.EnableRH = 1;
  // 120,001 consecutive codes around the raster's centre, in both tables:
  // about half of them inside a box of 256 raster cells, so that the
  // pieces take points and skip rows in every mix. Depths, roughness and
  // hardness vary with the code; some cells have no roughness, no hardness
  // or neither.
  double x, y;
  LatLongToEqualArea(x, y, 63.0, 8.0);
  int32_t centre;
  std::string depthTable, roughTable;
  ASSERT_TRUE(PositionToDepthCell(x, y, centre, depthTable));
  ASSERT_TRUE(PositionToRoughCell(x, y, centre, roughTable));
  ASSERT_TRUE(dm.EnsureDepthTable(depthTable)) << dm.LastError;
  ASSERT_TRUE(dm.EnsureRHTable(roughTable)) << dm.LastError;
  const std::string from = std::to_string(int64_t(centre) - 60000), to = std::to_string(int64_t(centre) + 60000);
  DbTest::Exec(dm.Bathydatabase,
               {"execute block as declare c integer = " + from + "; begin while (c <= " + to + ") do begin "
                "insert into " + depthTable + " (PCODE, DEPTH, ICOUNT) values (:c, 20 + mod(:c * 37, 900), 1); "
                "insert into " + roughTable + " (PCODE, ROUGH, HARD, ICOUNT) values (:c, mod(:c, 5) * 11, mod(:c, 7) * 13, 1); "
                "c = c + 1; end end"});

  constexpr int kGrid = 256;
  struct Built {
    RecordingProgress progress;
    std::unique_ptr<TKVTBitmapHDS> hds;
  };
  auto build = [&](int readers) {
    Built b;
    b.hds = std::make_unique<TKVTBitmapHDS>(kGrid);
    b.hds->DataFolder = prefix.path() + "/data";
    b.hds->ProgressWindow = &b.progress;
    b.hds->DataModule = &dm;
    b.hds->CellSize = 60;
    b.hds->SetRasterOrigin(63.0, 8.0);
    b.hds->DatabaseReaders = readers;
    b.hds->LoadRasterAt(0, 0);
    return b;
  };
  const Built one = build(1);
  ASSERT_EQ(one.hds->LastError, "");
  // Enough points for several progress counts, and rows both taken and left.
  ASSERT_GT(one.hds->DatabaseCells, 40000);
  ASSERT_LT(one.hds->DatabaseCells, one.hds->DatabaseRowsRead);
  ASSERT_GT(one.hds->RoughCount, 0);
  ASSERT_GT(one.hds->HardCount, 0);
  ASSERT_LT(one.hds->RHPointCount, one.hds->DatabaseRowsRead);

  for (int readers : {2, 4}) {
    SCOPED_TRACE("readers " + std::to_string(readers));
    const Built many = build(readers);
    EXPECT_EQ(many.hds->LastError, "");
    EXPECT_EQ(many.hds->DatabaseCells, one.hds->DatabaseCells);
    EXPECT_EQ(many.hds->DatabaseRowsRead, one.hds->DatabaseRowsRead);
    EXPECT_EQ(many.hds->RoughCount, one.hds->RoughCount);
    EXPECT_EQ(many.hds->HardCount, one.hds->HardCount);
    EXPECT_EQ(many.hds->RHPointCount, one.hds->RHPointCount);
    {
      auto a = one.hds->DepthPoints.Lock();
      auto b = many.hds->DepthPoints.Lock();
      ASSERT_EQ(a->size(), b->size());
      for (size_t k = 0; k < a->size(); ++k)
        ASSERT_TRUE((*a)[k].x == (*b)[k].x && (*a)[k].y == (*b)[k].y && (*a)[k].value == (*b)[k].value)
            << "depth point " << k;
    }
    {
      auto a = one.hds->RHPoints.Lock();
      auto b = many.hds->RHPoints.Lock();
      ASSERT_EQ(a->size(), b->size());
      for (size_t k = 0; k < a->size(); ++k)
        ASSERT_TRUE((*a)[k].x == (*b)[k].x && (*a)[k].y == (*b)[k].y && (*a)[k].rough == (*b)[k].rough &&
                    (*a)[k].hard == (*b)[k].hard)
            << "roughness/hardness point " << k;
    }
    for (int i = 0; i < kGrid; ++i)
      for (int j = 0; j < kGrid; ++j) {
        ASSERT_EQ(many.hds->Heights(i, j), one.hds->Heights(i, j)) << i << ", " << j;
        ASSERT_EQ(many.hds->Roughness(i, j), one.hds->Roughness(i, j)) << i << ", " << j;
        ASSERT_EQ(many.hds->Hardness(i, j), one.hds->Hardness(i, j)) << i << ", " << j;
      }
    ASSERT_EQ(many.progress.posts.size(), one.progress.posts.size());
    for (size_t k = 0; k < one.progress.posts.size(); ++k) {
      const auto& p = one.progress.posts[k];
      const auto& q = many.progress.posts[k];
      ASSERT_TRUE(p.message == q.message && p.wParam == q.wParam && p.lParam == q.lParam) << "post " << k;
    }
  }
}

TEST_F(BuildTest, ABoxAcrossTheZeroMeridian) {
  OpenDb();
  hds->CellSize = 20;
  hds->SetRasterOrigin(50.0, 0.0);
  EXPECT_FALSE(hds->Lon0To360);
  PutDepth(50.0, -0.004, 60);  // past the equal-area seam (359.996 degrees)
  PutDepth(50.0, 0.004, 90);
  hds->LoadRasterAt(0, 0);
  EXPECT_EQ(hds->LastError, "");
  EXPECT_EQ(hds->DatabaseCells, 2);
  EXPECT_NEAR(HeightAt(50.0, -0.004), -60, 6);
  EXPECT_NEAR(HeightAt(50.0, 0.004), -90, 6);
}

TEST_F(BuildTest, LakeModeWithoutCellsShowsTheLakeSurface) {
  OpenDb();
  hds->CellSize = 20;
  hds->SetRasterOrigin(61.0, 9.0);
  LakeRecord.LakeMode = 1;
  LakeRecord.LakeAltitude = 120;
  hds->LoadRasterAt(0, 0);
  EXPECT_EQ(hds->DatabaseCells, 0);
  EXPECT_EQ(hds->Heights(0, 0), 120);
  EXPECT_EQ(hds->Heights(40, 17), 120);
  EXPECT_EQ(hds->LastError, "");

  // Inshore, a lake 4000 m up is 40000 raster units: clamped to 16 bits,
  // not wrapped round to a deep hole.
  HalvorixRecord.HeightScale = 10;
  LakeRecord.LakeAltitude = 4000;
  hds->ForceReload = true;
  hds->LoadRasterAt(0, 0);
  EXPECT_EQ(hds->Heights(3, 3), 32767);
}

// A global grid, sparse: only the rows of the box hold samples; sea (-250 m)
// west of 8 E and land (+30 m) east of it. The second kind is 2 minutes
// little-endian, the first 1 minute big-endian.
std::string SparseGlobalGrid(const std::string& path, int perRow, int perDegree, bool bigEndian) {
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, uint64_t(perRow) * (180 * perDegree) * 2);
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  for (int row = int((90 - 64.5) * perDegree); row <= int((90 - 61.5) * perDegree); ++row) {
    const int c0 = int((5.0 + 180) * perDegree), c1 = int((11.0 + 180) * perDegree);
    std::vector<unsigned char> bytes;
    for (int c = c0; c <= c1; ++c) {
      const int16_t v = double(c) / perDegree - 180 < 8.0 ? -250 : 30;
      const unsigned char lo = uint16_t(v) & 0xff, hi = uint16_t(v) >> 8;
      bytes.push_back(bigEndian ? hi : lo);
      bytes.push_back(bigEndian ? lo : hi);
    }
    f.seekp(std::streamoff((int64_t(row) * perRow + c0) * 2));
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  return path;
}

std::string SparseEtopo2(const std::string& folder) {
  return SparseGlobalGrid(folder + "/etopo2.dos", 10800, 30, false);
}

TEST_F(BuildTest, TheFirstGlobalGridIsBigEndianAndPreferred) {
  hds->CellSize = 8000;
  hds->SetRasterOrigin(63.0, 8.0);
  hds->Etopo2Path = hds->DataFolder + "/etopo2.dos";  // missing: the first grid is used anyway
  hds->Etopo1Path = SparseGlobalGrid(hds->DataFolder + "/etopo1.bi2", 21600, 60, true);
  hds->LoadRasterAt(0, 0);
  EXPECT_EQ(hds->LastError, "");
  EXPECT_GT(hds->ExtraSamples, 1000);
  EXPECT_NEAR(HeightAt(63.0, 7.0), -250, 5);
  EXPECT_NEAR(HeightAt(63.0, 9.0), 30, 2);  // no land files: every sample is taken
  HalvorixRecord.RenderLand = 1;
  hds->ForceReload = true;
  hds->LoadRasterAt(0, 0);
  EXPECT_GT(hds->LandSamples, 1000);
  EXPECT_NEAR(HeightAt(63.0, 7.0), -250, 5);
  EXPECT_NEAR(HeightAt(63.0, 9.0), 30, 2);  // from the land grid, a tenth in Deepsea
}

TEST_F(BuildTest, GlobalGridSeaAndLandWithoutCells) {
  hds->CellSize = 8000;  // a box of 512 km (4.6 degrees): 138 samples across
  hds->SetRasterOrigin(63.0, 8.0);
  hds->Etopo2Path = SparseEtopo2(hds->DataFolder);
  hds->LoadRasterAt(0, 0);
  EXPECT_EQ(hds->LastError, "");
  EXPECT_EQ(hds->DatabaseCells, 0);
  EXPECT_GT(hds->ExtraSamples, 50);
  EXPECT_NEAR(HeightAt(63.0, 7.0), -250, 5);

  // With land: land samples are tenths of metres, and Deepsea takes a tenth
  // of the land grid, so the land shows at its height in metres.
  HalvorixRecord.RenderLand = 1;
  hds->ForceReload = true;
  hds->LoadRasterAt(0, 0);
  EXPECT_EQ(hds->LastError, "");
  EXPECT_GT(hds->LandSamples, 0);
  EXPECT_NEAR(HeightAt(63.0, 9.0), 30, 2);
  EXPECT_NEAR(HeightAt(63.0, 7.0), -250, 5);
  EXPECT_EQ(hds->TopHeight, hds->MaxHeight);
  SaveRelief("hds-relief-global.png");
}

TEST_F(BuildTest, RegionalHeightTilesWithoutCells) {
  hds->CellSize = 100;
  hds->SetRasterOrigin(63.0, 8.0);
  // One degree square, 120 samples a degree, from 7.5 E, 63.5 N: the value
  // is -(10 + column).
  std::filesystem::create_directories(hds->DataFolder + "/PEHTF");
  std::vector<int16_t> samples(120 * 120);
  for (int r = 0; r < 120; ++r)
    for (int c = 0; c < 120; ++c) samples[size_t(r) * 120 + c] = int16_t(-(10 + c));
  ASSERT_TRUE(sg::WriteHeightTileFile(hds->DataFolder + "/PEHTF/testregion.htf", 120, 120, 32, -32768, samples));
  hds->HeightTileRegions = {{"PEHTF/testregion.htf", 7.5, 8.5, 90 - 63.5, 90 - 62.5, 120, 120, 120}};
  hds->LoadRasterAt(0, 0);
  EXPECT_EQ(hds->LastError, "");
  EXPECT_GT(hds->ExtraSamples, 10);  // what the thinning left inside the box
  EXPECT_NEAR(HeightAt(63.0, 8.0), -70, 3);    // column 60
  EXPECT_NEAR(HeightAt(63.0, 7.98), -67.6, 3);

  // A damaged tile file is an error in the text, and the build goes on.
  {
    std::ofstream o(hds->DataFolder + "/PEHTF/testregion.htf", std::ios::binary | std::ios::trunc);
    o << "not a tile file";
  }
  hds->ForceReload = true;
  hds->LoadRasterAt(0, 0);
  EXPECT_NE(hds->LastError.find("Error in FetchBathyData. "), std::string::npos);
  EXPECT_EQ(hds->LoaderState.load(), 2);

  // A missing one is skipped without a word.
  std::filesystem::remove(hds->DataFolder + "/PEHTF/testregion.htf");
  hds->ForceReload = true;
  hds->LoadRasterAt(0, 0);
  EXPECT_EQ(hds->LastError, "");
}

// A tile reaching far beyond the cover area gives only the samples inside
// it: one tile of 120 x 120 over one degree, and a cover area of a tenth of
// a degree each way (rows and columns 60..72, both edges included).
TEST_F(BuildTest, HeightTilesGiveOnlyTheSamplesOfTheCoverArea) {
  std::filesystem::create_directories(hds->DataFolder + "/PEHTF");
  std::vector<int16_t> samples(120 * 120, -50);
  ASSERT_TRUE(sg::WriteHeightTileFile(hds->DataFolder + "/PEHTF/one.htf", 120, 120, 120, -32768, samples));
  const THeightTileRegion region{"PEHTF/one.htf", 7.5, 8.5, 90 - 63.5, 90 - 62.5, 120, 120, 120};
  const struct {
    double west, east, south, north;
    size_t points;
  } cases[] = {
      {8.0, 8.1, 62.9, 63.0, 13 * 13},
      {7.0, 9.0, 62.0, 64.0, 120 * 120},  // the whole region and more
      {8.4, 9.0, 63.4, 64.0, 12 * 13},    // the north-east corner: columns 108..119, rows 0..12
  };
  for (const auto& c : cases) {
    hds->CoverWest = c.west;
    hds->CoverEast = c.east;
    hds->CoverSouth = c.south;
    hds->CoverNorth = c.north;
    TDepthPoints list;
    int32_t counter = 0;
    hds->FetchBathyData(hds->DataFolder + "/PEHTF/one.htf", region, counter, list);
    EXPECT_EQ(hds->LastError, "");
    EXPECT_EQ(list.size(), c.points) << c.west << " " << c.south;
    EXPECT_EQ(size_t(counter), c.points);
  }
}

}  // namespace
}  // namespace hx::testing

namespace hx::testing {
namespace {

// A raw elevation grid of int16 metres, little-endian: 2 x 2 degrees or
// 1 x 2 at 30 arc-seconds (120 a degree, nodes on both edges).
void RawGrid(const std::string& path, int cols, int rows, int16_t value) {
  std::vector<int16_t> v(size_t(cols) * rows, value);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * 2));
}

TEST_F(BuildTest, RawElevationFilesWithoutCells) {
  const std::string pedata = hds->DataFolder + "/pedata";
  std::filesystem::create_directories(pedata);
  RawGrid(pedata + "/N064E007030002002LSMI.pe12", 241, 241, -90);  // sea, 7..9 E
  RawGrid(pedata + "/N064E008030001002LLMI.pe12", 121, 241, 40);   // land, 8..9 E
  hds->CellSize = 1000;
  hds->SetRasterOrigin(63.0, 8.0);
  hds->LoadRasterAt(0, 0);
  EXPECT_EQ(hds->LastError, "");
  EXPECT_GT(hds->FileSamples, 100);
  EXPECT_TRUE(hds->ManyFileSamples);
  EXPECT_EQ(HeightAt(63.0, 7.8), -90);
  EXPECT_EQ(HeightAt(63.0, 8.2), -90);  // no land without RenderLand

  HalvorixRecord.RenderLand = 1;
  hds->ForceReload = true;
  hds->LoadRasterAt(0, 0);
  EXPECT_EQ(hds->LastError, "");
  EXPECT_GT(hds->LandSamples, 100);
  EXPECT_EQ(HeightAt(63.0, 7.8), -90);
  EXPECT_NEAR(HeightAt(63.0, 8.2), 40, 1);
  SaveRelief("hds-relief-rawfiles.png");
}

}  // namespace
}  // namespace hx::testing
