// The raster the chart shows after the survey recording was sailed: every
// sounding goes into the database as the logging service writes it and into
// the height source as the chart's frame loop pushes it, with its re-grids
// and its rebuilds over ground the last build guessed, and the chart
// re-centres on the boat twice on the way. The live raster must
// show the survey's seabed, agree with a full rebuild of the same cells and
// have no wall: no step far beyond the seabed's own; and the frame loop's
// re-grids over a rebuilt raster must keep the relief the build drew. The
// three rasters and their differences go into HX_TEST_SHOTS.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cellkey/Tessdex.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/UserMessage.h"
#include "logger/tools/SimTracks.h"
#include "store/BitmapHDS.h"
#include "store/LivePush.h"
#include "store/PeanoDataBase.h"
#include "store/Q7TDataModule.h"
#include "store/tests/DbTestSupport.h"
#include "store/tests/terrain/InshoreRasterTest.h"

namespace hx::testing {
namespace {

constexpr int N = 1024;
constexpr int kDepthFactor = 10;  // Inshore: tenths of metres

struct SurveyFix {
  double lat, lon;
  double depth;  // metres, as the sounder sentence gives it
};

// "ddmm.mmmm" or "dddmm.mmmm" with its hemisphere to degrees.
double NmeaDegrees(const std::string& v, const std::string& hemi, int degDigits) {
  const double deg = std::stod(v.substr(0, size_t(degDigits)));
  const double min = std::stod(v.substr(size_t(degDigits)));
  const double d = deg + min / 60.0;
  return hemi == "S" || hemi == "W" ? -d : d;
}

std::vector<std::string> Fields(const std::string& line) {
  std::string body = line.substr(1, line.find('*') - 1);
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    const size_t comma = body.find(',', start);
    f.push_back(body.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return f;
}

// The recording's epochs: the position of RMC with the depth of the SDDBT
// that follows it.
std::vector<SurveyFix> ReadSurvey(const std::string& path) {
  std::ifstream in(path);
  std::vector<SurveyFix> out;
  std::string line;
  SurveyFix fix{};
  bool havePosition = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("$GPRMC", 0) == 0) {
      const auto f = Fields(line);
      fix.lat = NmeaDegrees(f[3], f[4], 2);
      fix.lon = NmeaDegrees(f[5], f[6], 3);
      havePosition = true;
    } else if (line.rfind("$SDDBT", 0) == 0 && havePosition) {
      fix.depth = std::stod(Fields(line)[3]);
      out.push_back(fix);
      havePosition = false;
    }
  }
  return out;
}

class SurveyFidelityTest : public InshoreRasterTest {
 protected:
  void SetUp() override {
    InshoreRasterTest::SetUp();
    // The chart's factory settings in the Inshore run mode on a 1024 grid.
    ASSERT_NO_FATAL_FAILURE(OpenInshoreRaster(N, kDepthFactor, [] {
      HalvorixRecord.RegridSize = 1;
      HalvorixRecord.DynamicDepth = 1;
    }));
    hds->ReloadPauseMs = 0;
    // The chart's cell size for 2 nautical miles over 1024 cells at 37.8 N.
    hds->CellSize = 5;
  }
  // ---- the logging service: a running mean per cell, written when the
  // boat leaves the cell.
  void LogSounding(const SurveyFix& f) {
    double x, y;
    LatLongToEqualArea(x, y, f.lat, f.lon < 0 ? f.lon + 360 : f.lon);
    uint64_t key = 0;
    polar2pn(x, y, CellKeyBits(15), &key);
    const double depth = f.depth * kDepthFactor;
    if (cellCount_ > 0 && key == cellKey_) {
      ++cellCount_;
      cellMean_ += (depth - cellMean_) / cellCount_;
      return;
    }
    FinishCell();
    cellKey_ = key;
    cellCount_ = 1;
    cellMean_ = depth;
  }
  void FinishCell() {
    if (cellCount_ == 0) return;
    TPeanoDataBase p(15);
    const int32_t pcode = p.SplitKey(cellKey_);
    ASSERT_TRUE(dm.UpdateDepthCell(p.DepthTable, pcode, int(std::nearbyint(cellMean_)), cellCount_, false))
        << dm.LastError;
    cellCount_ = 0;
  }

  // The service commits its flushes; the height source reads on attachments
  // of its own.
  void CommitCells() {
    if (dm.UpdateTransaction.Active()) {
      ASSERT_TRUE(dm.UpdateTransaction.Commit());
    }
  }

  // ---- the chart: a rebuild around the boat as "Follow Boat" does it.
  void Recentre(const SurveyFix& f) {
    FinishCell();
    CommitCells();
    hds->SetRasterOrigin(f.lat, f.lon);
    float cx, cy;
    hds->LatLongToCell(f.lat, f.lon, cx, cy);
    ASSERT_TRUE(hds->LoadRasterAt(cx, cy));
    hds->FollowPosition(cx, cy);
    lastX_ = -cx;
    lastY_ = cy;
    regridDistance_ = 0;
    builtUpTo_ = soundings_.size();
    // The re-grid box: a 32nd of the raster's width each way.
    regridStep_ = (hds->BuildEast - hds->BuildWest) / 32;
  }

  // The frame loop's live-data step for one fix: the sounding gate (the
  // chart's own), the push
  // and, every time the boat has moved far enough, a re-grid around it.
  void Frame(const SurveyFix& f) {
    float cx, cy;
    hds->LatLongToCell(f.lat, f.lon, cx, cy);
    const float x = -cx, z = cy;
    const double m = double(lastX_ - x) * (lastX_ - x) + double(lastY_ - z) * (lastY_ - z);
    const double depth = f.depth * kDepthFactor;
    if (SoundingGateOpen(true, hds->CellSize, m, 0, depth, true)) {
      regridDistance_ += m;
      lastX_ = x;
      lastY_ = z;
      double mx, my;
      LatLongToMerc(mx, my, f.lat, f.lon);
      hds->InsertDepthPoint({float(mx), float(my), float(-depth)});
      soundings_.push_back(f);
      if (regridDistance_ > kRegridDistance) {
        ReGridAround(f);
        ++regrids_;
        regridDistance_ = 0;
        // Over ground the last build guessed, the frame loop builds the
        // same area again from the lists.
        if (hds->RebuildDue()) RebuildFromLists();
      }
    }
    hds->FollowPosition(cx, cy);
  }

  // The frame loop's rebuild of the same area over guessed ground. What
  // the boat had laid since the last build, as the chart showed it just
  // before: how far it lay from the rebuild within 20 m of those soundings,
  // and its worst step beyond the seabed's there.
  void RebuildFromLists() {
    const TOpenIntArray before = hds->Heights;
    ASSERT_TRUE(hds->LoadRasterAt(float(hds->CentreX), float(hds->CentreY)));
    ASSERT_FALSE(hds->RebuildDue());
    ++rebuilds_;
    // After the empty first build the one sounding before it asked at once.
    if (builtUpTo_ == 0) {
      builtUpTo_ = soundings_.size();
      return;
    }
    std::vector<char> band(size_t(N) * N, 0);
    for (size_t k = builtUpTo_; k < soundings_.size(); ++k) Mark(soundings_[k], 20.0, band);
    for (int i = 0; i + 1 < N; ++i)
      for (int j = 0; j + 1 < N; ++j) {
        if (!band[size_t(i) * N + size_t(j)]) continue;
        bandFromRebuilt_ = std::max(bandFromRebuilt_, std::fabs(double(before(i, j)) - hds->Heights(i, j)) / kDepthFactor);
        for (auto [a, b] : {std::pair{1, 0}, std::pair{0, 1}})
          bandStep_ = std::max(bandStep_, std::fabs(double(before(i + a, j + b)) - before(i, j)) / kDepthFactor -
                                              std::fabs(SeabedAt(i + a, j + b) - SeabedAt(i, j)));
      }
    builtUpTo_ = soundings_.size();
  }

  // Marks the cells within metres of a fix.
  void Mark(const SurveyFix& f, double metres, std::vector<char>& into) const {
    float cx, cy;
    hds->LatLongToCell(f.lat, f.lon, cx, cy);
    const float rx = cx - float(hds->WindowLeft), ry = cy - float(hds->WindowBottom);
    const int reach = int(std::ceil(metres / hds->CellSize));
    for (int i = int(rx) - reach - 1; i <= int(rx) + reach + 1; ++i)
      for (int j = int(ry) - reach - 1; j <= int(ry) + reach + 1; ++j) {
        if (i < 0 || j < 0 || i >= N || j >= N) continue;
        const double dx = (i + 0.5 - rx) * hds->CellSize, dy = (j + 0.5 - ry) * hds->CellSize;
        if (dx * dx + dy * dy <= metres * metres) into[size_t(i) * N + size_t(j)] = 1;
      }
  }

  // The frame loop's re-grid box around a fix.
  void ReGridAround(const SurveyFix& f) {
    hds->ReGridRaster(f.lon - regridStep_, f.lon + regridStep_, f.lat - regridStep_, f.lat + regridStep_);
  }

  // Seabed depth (metres, positive down) at the centre of raster cell (i, j).
  double SeabedAt(int i, int j) const {
    double lat, lon;
    hds->CellToLatLong(float(i + hds->WindowLeft) + 0.5f, float(j + hds->WindowBottom) + 0.5f, lat, lon);
    return simtracks::SurveyDepth(lat, lon);
  }

  // Depths as grey from lo (black) to hi (white); with signed set, v as
  // red (positive) or blue (negative) up to hi, with the cells near a
  // sounding tinted green. North up.
  void Save(const std::string& name, const std::vector<double>& v, double lo, double hi, bool signedMap = false,
            const std::vector<char>* near = nullptr) {
    QImage img(N, N, QImage::Format_RGB32);
    for (int j = 0; j < N; ++j)
      for (int i = 0; i < N; ++i) {
        const size_t c = size_t(i) * N + size_t(j);
        if (signedMap) {
          const double t = std::clamp(v[c] / hi, -1.0, 1.0);
          img.setPixel(i, N - 1 - j,
                       qRgb(int(255 * std::max(0.0, t)), near && (*near)[c] ? 70 : 0, int(255 * std::max(0.0, -t))));
        } else {
          const int g = int(std::clamp((v[c] - lo) / (hi - lo), 0.0, 1.0) * 255);
          img.setPixel(i, N - 1 - j, qRgb(g, g, g));
        }
      }
    const char* dir = std::getenv("HX_TEST_SHOTS");
    const std::string folder = dir ? dir : (std::filesystem::temp_directory_path() / "hx-shots").string();
    std::filesystem::create_directories(folder);
    img.save(QString::fromStdString(folder + "/" + name));
  }

  std::vector<SurveyFix> soundings_;
  size_t builtUpTo_ = 0;  // soundings the last build around the boat had
  int regrids_ = 0, rebuilds_ = 0;
  double bandFromRebuilt_ = 0, bandStep_ = 0;

 private:
  uint64_t cellKey_ = 0;
  int cellCount_ = 0;
  double cellMean_ = 0;
  float lastX_ = 0, lastY_ = 0;
  double regridDistance_ = 0, regridStep_ = 0;
};

TEST_F(SurveyFidelityTest, TheLiveRasterShowsTheSeabedWithoutFalseRelief) {
  // The logger's generator writes the recording; a build narrowed to the
  // store has none.
  if (!std::filesystem::exists(HX_SURVEY_RECORDING)) GTEST_SKIP() << "no " << HX_SURVEY_RECORDING;
  const std::vector<SurveyFix> fixes = ReadSurvey(HX_SURVEY_RECORDING);
  SetLastErrorText("");
  ASSERT_GT(fixes.size(), 1000u) << HX_SURVEY_RECORDING;

  // The chart starts on an empty database at the first fix and re-centres
  // on the boat after a third and after two thirds of the survey.
  const size_t third = fixes.size() / 3;
  Recentre(fixes[0]);
  for (size_t k = 0; k < fixes.size(); ++k) {
    if (k == third || k == 2 * third) Recentre(fixes[k]);
    LogSounding(fixes[k]);
    Frame(fixes[k]);
  }
  FinishCell();
  CommitCells();
  ASSERT_GT(regrids_, 100);
  std::printf("%d re-grids, %d rebuilds over guessed ground; before each, within 20 m of the soundings since the "
              "last build, %.2f m from the rebuild at most, steps beyond the seabed's %.2f m\n",
              regrids_, rebuilds_, bandFromRebuilt_, bandStep_);
  ASSERT_EQ(hds->LastError, "");

  std::vector<double> live(size_t(N) * N), seabed(size_t(N) * N);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      live[size_t(i) * N + size_t(j)] = -double(hds->Heights(i, j)) / kDepthFactor;
      seabed[size_t(i) * N + size_t(j)] = SeabedAt(i, j);
    }

  // Cells within 20 m of a sounding, and the cells the re-grids reached
  // after the last build around the boat (the window runs a 32nd of the
  // raster each way from the boat; a margin of 20 m more).
  std::vector<char> near(size_t(N) * N, 0), fresh(size_t(N) * N, 0);
  const double windowReach = N / 32 * hds->CellSize + 20.0;
  for (size_t k = 0; k < soundings_.size(); ++k) {
    Mark(soundings_[k], 20.0, near);
    if (k >= builtUpTo_) Mark(soundings_[k], windowReach, fresh);
  }

  // A full rebuild of the same cells around the same centre.
  const int32_t cx = hds->CentreX, cy = hds->CentreY;
  hds->ForceReload = true;
  ASSERT_TRUE(hds->LoadRasterAt(float(cx), float(cy)));
  std::vector<double> rebuilt(size_t(N) * N);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) rebuilt[size_t(i) * N + size_t(j)] = -double(hds->Heights(i, j)) / kDepthFactor;

  // The worst of each measure, apart for the area the last build had
  // soundings around (0) and the area sailed after it (1).
  struct Worst {
    double fromSeabed = 0, rebuiltFromSeabed = 0, fromRebuilt = 0, step = 0, rebuiltStep = 0;
  } worst[2];
  for (size_t c = 0; c < live.size(); ++c) {
    if (!near[c]) continue;
    Worst& w = worst[fresh[c] ? 1 : 0];
    w.fromSeabed = std::max(w.fromSeabed, std::fabs(live[c] - seabed[c]));
    w.rebuiltFromSeabed = std::max(w.rebuiltFromSeabed, std::fabs(rebuilt[c] - seabed[c]));
    w.fromRebuilt = std::max(w.fromRebuilt, std::fabs(live[c] - rebuilt[c]));
  }
  for (int i = 0; i + 1 < N; ++i)
    for (int j = 0; j + 1 < N; ++j) {
      const size_t c = size_t(i) * N + size_t(j);
      for (size_t o : {size_t(N), size_t(1)}) {
        Worst& w = worst[fresh[c] || fresh[c + o] ? 1 : 0];
        const double own = std::fabs(seabed[c + o] - seabed[c]);
        w.step = std::max(w.step, std::fabs(live[c + o] - live[c]) - own);
        w.rebuiltStep = std::max(w.rebuiltStep, std::fabs(rebuilt[c + o] - rebuilt[c]) - own);
      }
    }
  for (int a = 0; a < 2; ++a)
    std::printf("%s: within 20 m of a sounding live %.2f m, rebuilt %.2f m from the seabed, live %.2f m from the "
                "rebuilt; steps beyond the seabed's: live %.2f m, rebuilt %.2f m\n",
                a ? "sailed after the last build" : "known to the last build", worst[a].fromSeabed,
                worst[a].rebuiltFromSeabed, worst[a].fromRebuilt, worst[a].step,
                worst[a].rebuiltStep);
  std::vector<double> difference(live.size());
  for (size_t c = 0; c < live.size(); ++c) difference[c] = live[c] - rebuilt[c];
  Save("fidelity-live.png", live, 5, 35);
  Save("fidelity-rebuilt.png", rebuilt, 5, 35);
  Save("fidelity-seabed.png", seabed, 5, 35);
  Save("fidelity-live-minus-rebuilt.png", difference, 0, 2.0, true, &near);

  // The frame loop's re-grids along the whole track once more, now over the
  // rebuilt raster: with the same soundings a window must give what the
  // build gave, so the relief the build drew stays where it was.
  for (size_t k = 0; k < soundings_.size(); k += 3) ReGridAround(soundings_[k]);
  EXPECT_EQ(LastErrorText(), "") << "a re-grid failed";
  std::vector<double> again(size_t(N) * N);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) again[size_t(i) * N + size_t(j)] = -double(hds->Heights(i, j)) / kDepthFactor;
  double againFromRebuilt = 0, againStep = 0;
  for (size_t c = 0; c < again.size(); ++c)
    againFromRebuilt = std::max(againFromRebuilt, std::fabs(again[c] - rebuilt[c]));
  for (int i = 0; i + 1 < N; ++i)
    for (int j = 0; j + 1 < N; ++j) {
      const size_t c = size_t(i) * N + size_t(j);
      for (size_t o : {size_t(N), size_t(1)})
        againStep = std::max(againStep, std::fabs(again[c + o] - again[c]) - std::fabs(seabed[c + o] - seabed[c]));
    }
  std::printf("re-grids over the rebuilt raster: %.2f m from it at most; steps beyond the seabed's %.2f m\n",
              againFromRebuilt, againStep);
  for (size_t c = 0; c < again.size(); ++c) difference[c] = again[c] - rebuilt[c];
  Save("fidelity-regridded-minus-rebuilt.png", difference, 0, 2.0, true, &near);

  // The full build itself: the lines lie 320 m apart over a seabed that
  // changes by up to 0.09 m a metre across them, and each level of the
  // gridding gives the nodes next to a line the line's soundings and seeds
  // the nodes between from the level before; so it misses the seabed by up
  // to 1.6 m 20 m off a line and steps up to half a metre beyond the
  // seabed's own steps. No gridding of these soundings holds 0.6 m there.
  EXPECT_LT(worst[0].rebuiltFromSeabed, 1.8);
  EXPECT_LT(worst[0].rebuiltStep, 0.6);
  // Re-grids over a raster built from the same soundings keep it as built:
  // each window grids on the build's own nodes.
  EXPECT_LT(againFromRebuilt, 0.3) << "a re-grid moved the relief the build drew";
  EXPECT_LT(againStep, worst[0].rebuiltStep + 0.05) << "a re-grid drew a wall the build did not";
  // Where the last build knew the soundings, the live raster is that
  // build with the few soundings sailed since (the frame loop rebuilt the
  // area every half window of new line): 0.2 m from the rebuild.
  EXPECT_LT(worst[0].fromRebuilt, 0.3);
  EXPECT_LT(worst[0].fromSeabed, 2.0);
  EXPECT_LT(worst[0].step, 0.5) << "a wall";
  // Over ground a build guessed from soundings 300 m and more away (10-15 m
  // off the seabed), a window moves only the cells within 80 m of the boat:
  // 20 m off the new line the raster stays up to 5 m from what a rebuild
  // makes of it, and between the soundings and the old guess it slopes up to
  // 1.9 m a cell beyond the seabed. That lasts only until the boat has laid
  // half a window of new line (about 40 s at 8 knots); then the frame loop
  // rebuilds the area, so the rebuilds stay rare against the re-grids.
  EXPECT_GT(rebuilds_, 10);
  EXPECT_LT(rebuilds_, regrids_ / 10);
  EXPECT_LT(bandFromRebuilt_, 6.0);
  EXPECT_LT(bandStep_, 2.2);
  EXPECT_LT(worst[1].fromRebuilt, 6.0);
  EXPECT_LT(worst[1].step, 2.2);
}

}  // namespace
}  // namespace hx::testing
