// What a full build makes of single survey lines far from them, on a real
// database: no wall along a node line of the gridding's levels. A line at
// constant depth must give that depth everywhere; a line whose depth ramps
// along it, and two parallel lines, must give no step between neighbouring
// cells more than 100 m from the soundings beyond one unit of the raster.
// The slope breaks the gridding draws there (along the quarter lines of the
// raster and the coarse nodes next to the lines) are printed; the rasters
// and their reliefs go into HX_TEST_SHOTS.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cellkey/Tessdex.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "store/BitmapHDS.h"
#include "store/PeanoDataBase.h"
#include "store/Q7TDataModule.h"
#include "store/tests/DbTestSupport.h"
#include "store/tests/terrain/InshoreRasterTest.h"

namespace hx::testing {
namespace {

constexpr int N = 1024;
constexpr int kDepthFactor = 10;  // Inshore: tenths of metres
constexpr double kLat = 37.815, kLon = -122.443;

// Metres east and north of the raster's centre to a position.
void FromLocal(double x, double y, double& lat, double& lon) {
  lat = kLat + y / 110540.0;
  lon = kLon + x / (111320.0 * std::cos(kLat * M_PI / 180.0));
}

struct Line {
  double x0, y0, x1, y1;                // metres from the centre
  std::function<double(double)> depth;  // metres, by the fraction along the line
};

struct Case {
  const char* name;
  std::vector<Line> lines;
  double flatDepth;  // > 0: every cell must have this depth
};

class LineGridding : public InshoreRasterTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    InshoreRasterTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenInshoreRaster(N, kDepthFactor));
    hds->CellSize = 3;  // a raster of about 2.4 km
    hds->SetRasterOrigin(kLat, kLon);
  }

  // The line's cells as the logging service writes them, one every 2 m.
  void Sound(const Line& l) {
    const double len = std::hypot(l.x1 - l.x0, l.y1 - l.y0);
    const int steps = int(len / 2.0);
    for (int k = 0; k <= steps; ++k) {
      const double t = double(k) / steps;
      double lat, lon;
      FromLocal(l.x0 + (l.x1 - l.x0) * t, l.y0 + (l.y1 - l.y0) * t, lat, lon);
      double x, y;
      LatLongToEqualArea(x, y, lat, lon + 360);
      int32_t pcode;
      std::string table;
      ASSERT_TRUE(PositionToDepthCell(x, y, pcode, table));
      ASSERT_TRUE(dm.UpdateDepthCell(table, pcode, int(std::nearbyint(l.depth(t) * kDepthFactor)), 1, false))
          << dm.LastError;
      float cx, cy;
      hds->LatLongToCell(lat, lon, cx, cy);
      sounded_.push_back({cx, cy});
    }
  }

  // Whether raster cell (i, j) lies more than metres from every sounding.
  std::vector<char> Away(double metres) const {
    std::vector<char> away(size_t(N) * N, 1);
    const int reach = int(std::ceil(metres / hds->CellSize)) + 1;
    for (auto [cx, cy] : sounded_) {
      const int ci = int(std::floor(cx)) - hds->WindowLeft, cj = int(std::floor(cy)) - hds->WindowBottom;
      for (int i = std::max(0, ci - reach); i <= std::min(N - 1, ci + reach); ++i)
        for (int j = std::max(0, cj - reach); j <= std::min(N - 1, cj + reach); ++j)
          away[size_t(i) * N + size_t(j)] = 0;
    }
    return away;
  }

  void Save(const std::string& name) {
    QImage img(N, N, QImage::Format_RGB32);
    const double lo = hds->MinHeight, hi = std::max<double>(hds->MaxHeight, lo + 1);
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < N; ++j) {
        const int g = int(std::clamp((hds->Heights(i, j) - lo) / (hi - lo), 0.0, 1.0) * 255);
        img.setPixel(i, N - 1 - j, qRgb(g, g, g));
      }
    const char* dir = std::getenv("HX_TEST_SHOTS");
    const std::string folder = dir ? dir : (std::filesystem::temp_directory_path() / "hx-shots").string();
    std::filesystem::create_directories(folder);
    img.save(QString::fromStdString(folder + "/" + name));
    hds->ShadedRelief.save(QString::fromStdString(folder + "/relief-" + name));
  }

  std::vector<std::pair<float, float>> sounded_;
};

TEST_P(LineGridding, NoSeamFarFromTheLines) {
  const Case& c = GetParam();
  for (const Line& l : c.lines) Sound(l);
  ASSERT_TRUE(dm.UpdateTransaction.Commit());
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  ASSERT_EQ(hds->LastError, "");
  Save(std::string("line-gridding-") + c.name + ".png");

  if (c.flatDepth > 0) {
    int off = 0;
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < N; ++j)
        if (std::fabs(-double(hds->Heights(i, j)) / kDepthFactor - c.flatDepth) > 0.1) ++off;
    EXPECT_EQ(off, 0) << "cells off the line's depth";
  }
  // Steps between neighbouring cells more than 100 m from every sounding.
  const std::vector<char> away = Away(100);
  double worst = 0;
  int wi = -1, wj = -1, steps = 0;
  std::vector<int> byColumn(N, 0), byRow(N, 0);
  for (int i = 0; i + 1 < N; ++i)
    for (int j = 0; j + 1 < N; ++j) {
      if (!away[size_t(i) * N + size_t(j)]) continue;
      for (auto [a, b] : {std::pair{1, 0}, std::pair{0, 1}}) {
        if (!away[size_t(i + a) * N + size_t(j + b)]) continue;
        const double step = std::fabs(double(hds->Heights(i + a, j + b)) - hds->Heights(i, j)) / kDepthFactor;
        if (step > 0.1 + 1e-9) {
          ++steps;
          ++(a ? byColumn[size_t(i)] : byRow[size_t(j)]);
        }
        if (step > worst) {
          worst = step;
          wi = i;
          wj = j;
        }
      }
    }
  auto most = [](const std::vector<int>& v) { return int(std::max_element(v.begin(), v.end()) - v.begin()); };
  std::printf("%s: worst step %.2f m at cell (%d, %d); %d steps over 0.1 m, most between columns %d and %d (%d), "
              "rows %d and %d (%d)\n",
              c.name, worst, wi, wj, steps, most(byColumn), most(byColumn) + 1, byColumn[size_t(most(byColumn))],
              most(byRow), most(byRow) + 1, byRow[size_t(most(byRow))]);
  EXPECT_LE(worst, 0.1 + 1e-9);

  // Slope breaks (what the relief draws as lines): the change of the mean
  // east-west slope over 16 cells either side of a column, on the rows
  // away from the soundings; the same for rows.
  auto breakAt = [&](bool columns, int& where) {
    double most = 0;
    for (int c = 17; c + 17 < N; ++c) {
      double left = 0, right = 0;
      int n = 0;
      for (int r = 0; r < N; ++r) {
        auto h = [&](int k) { return columns ? double(hds->Heights(k, r)) : double(hds->Heights(r, k)); };
        auto far = [&](int k) { return columns ? away[size_t(k) * N + size_t(r)] : away[size_t(r) * N + size_t(k)]; };
        if (!far(c - 16) || !far(c + 16) || !far(c)) continue;
        left += (h(c) - h(c - 16)) / 16;
        right += (h(c + 16) - h(c)) / 16;
        ++n;
      }
      if (n < N / 4) continue;
      // Metres per 100 m.
      const double change = std::fabs(right - left) / n / kDepthFactor / hds->CellSize * 100;
      if (change > most) {
        most = change;
        where = c;
      }
    }
    return most;
  };
  int bc = -1, br = -1;
  const double bcol = breakAt(true, bc), brow = breakAt(false, br);
  std::printf("%s: slope breaks %.3f m per 100 m at column %d, %.3f at row %d\n", c.name, bcol, bc, brow, br);
  // The depth of the trough or ridge such a break makes: a column against
  // the mean of the columns 64 cells either side, on rows far from the lines.
  double deepest = 0;
  int dc = -1;
  for (int col = 64; col + 64 < N; ++col) {
    double sum = 0;
    int n = 0;
    for (int r = 0; r < N; ++r) {
      if (!away[size_t(col) * N + size_t(r)]) continue;
      sum += double(hds->Heights(col, r)) - (double(hds->Heights(col - 64, r)) + hds->Heights(col + 64, r)) / 2;
      ++n;
    }
    if (n > N / 4 && std::fabs(sum / n) > std::fabs(deepest)) {
      deepest = sum / n;
      dc = col;
    }
  }
  std::printf("%s: column %d lies %.2f m off the mean of the columns 64 cells either side\n", c.name, dc,
              deepest / kDepthFactor);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineGridding,
    ::testing::Values(
        Case{"ConstantEastWest", {{-500, 30, 500, 30, [](double) { return 12.0; }}}, 12.0},
        Case{"ConstantNorthSouth", {{40, -500, 40, 500, [](double) { return 12.0; }}}, 12.0},
        Case{"RampEastWest", {{-500, 30, 500, 30, [](double t) { return 8.0 + 10.0 * t; }}}, 0},
        Case{"RampNorthSouth", {{40, -500, 40, 500, [](double t) { return 8.0 + 10.0 * t; }}}, 0},
        Case{"RampDiagonal", {{-400, -300, 400, 300, [](double t) { return 20.0 - 12.0 * t; }}}, 0},
        Case{"RiverNorthSouth", {{150, -500, 150, 500, [](double t) { return 5.0 + 30.0 * t; }}}, 0},
        Case{"TwoParallelLines",
             {{-500, -150, 500, -150, [](double t) { return 10.0 + 4.0 * t; }},
              {500, 150, -500, 150, [](double t) { return 18.0 - 4.0 * t; }}},
             0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hx::testing

