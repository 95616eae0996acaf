#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestFiles.h"
#include "store/RawBinFile.h"

namespace hx {
namespace {

namespace fs = std::filesystem;

// Writes a grid of rows x cols samples, value(row, col), in the given width
// and byte order.
void WriteGrid(const std::string& path, int rows, int cols, int width, bool little,
               const std::function<int64_t(int, int)>& value) {
  std::string bytes;
  bytes.reserve(size_t(rows) * cols * width);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(value(r, c)));
      unsigned char b[4];
      for (int i = 0; i < width; ++i) {
        const int shift = little ? 8 * i : 8 * (width - 1 - i);
        b[i] = static_cast<unsigned char>(u >> shift);
      }
      bytes.append(reinterpret_cast<const char*>(b), width);
    }
  }
  testing::WriteFileText(path, bytes);
}

TEST(RawBinHeader, NamesDescribeTheirGrids) {
  struct Case {
    const char* name;
    double north, west, south, east;
    int cell, width, height, cols, rows, kind, noData, sampleWidth, coverage;
    bool little, metres, heights;
  };
  const Case cases[] = {
      {"N045W010030005005LLMI.pe12", 45, -10, 40, -5, 30, 5, 5, 601, 601, 1, -32768, 2, 1, true, true, true},
      {"S010E020060002003DSXBD.pe24", -10, 20, -13, 22, 60, 2, 3, 121, 181, 2, 9999, 4, 0, false, false, false},
      {"N090W180030000000LBMI.pe32", 90, -180, -90, 360, 30, 360, 180, 43200, 21600, 3, -32768, 2, 2, true, true,
       true},
      {"N090E000060000000HLMIE.pe41", 90, 0, 0, 180, 60, 180, 90, 10801, 5401, 4, -9999, 1, 1, true, true, false},
      // An east edge of exactly 0 is 360.
      {"N010W005030005005LLMIC.pe14", 10, -5, 5, 360, 30, 5, 5, 601, 601, 1, INT_MIN, 4, 1, true, true, true},
      {"N010E005030001001LLMI.pe11", 10, 5, 9, 6, 30, 1, 1, 121, 121, 1, -128, 1, 1, true, true, true},
      {"N010E005030001001LLMI.pe14", 10, 5, 9, 6, 30, 1, 1, 121, 121, 1, INT_MIN, 4, 1, true, true, true},
      {"N010E005030001001LLMIZ.pe12", 10, 5, 9, 6, 30, 1, 1, 121, 121, 1, 0, 2, 1, true, true, true},
      {"N010E005030001001LLMIB.pe11", 10, 5, 9, 6, 30, 1, 1, 121, 121, 1, -32768, 1, 1, true, true, true},
      // A path counts only by its name; letters in either case.
      {"/data/pedata/n045w010030005005llmi.pe12", 45, -10, 40, -5, 30, 5, 5, 601, 601, 1, -32768, 2, 1, true, true,
       true},
      // 7-second cells: 514.29 a degree, rounded.
      {"N001E001007001001LLMI.pe12", 1, 1, 0, 2, 7, 1, 1, 515, 515, 1, -32768, 2, 1, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRawBinHeader h = TRawBinFile::GetHeaderInfo(c.name);
    EXPECT_TRUE(h.Valid);
    EXPECT_EQ(h.North, c.north);
    EXPECT_EQ(h.West, c.west);
    EXPECT_EQ(h.South, c.south);
    EXPECT_EQ(h.East, c.east);
    EXPECT_EQ(h.CellSize, c.cell);
    EXPECT_EQ(h.Width, c.width);
    EXPECT_EQ(h.Height, c.height);
    EXPECT_EQ(h.Columns, c.cols);
    EXPECT_EQ(h.Rows, c.rows);
    EXPECT_EQ(h.GridKind, c.kind);
    EXPECT_EQ(h.NoData, c.noData);
    EXPECT_EQ(h.SampleWidth, c.sampleWidth);
    EXPECT_EQ(h.Coverage, c.coverage);
    EXPECT_EQ(h.LittleEndian, c.little);
    EXPECT_EQ(h.Metres, c.metres);
    EXPECT_EQ(h.Heights, c.heights);
  }
}

TEST(RawBinHeader, MalformedNamesRaiseTheHeaderError) {
  const char* names[] = {
      "N045W010030005005LLM.pe12",   // 20 characters
      "N04XW010030005005LLMI.pe12",  // not digits
      "N045W010030005-05LLMI.pe12",
      "N045W010000005005LLMI.pe12",  // cell size 0
      "N045W010030000000LLMI.pe12",  // no rows or columns
      "N045W010030005005LLMI.pe13",  // sample width 3
      "N045W010030005005LLMI.pex2",
      "N045W010030005005LLMI.pe",
      "N045W010030005005LLMI",
      "",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    try {
      TRawBinFile::GetHeaderInfo(name);
      ADD_FAILURE() << "no error";
    } catch (const ERawBinError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Unexpected error in [GetHeaderInfo] : ", 0), 0u) << e.what();
    }
  }
}

// The value a sample gives, by the rules for one sample; nullopt when dropped.
struct Expected {
  bool kept;
  bool counted;
  float z;
};
Expected ExpectedSample(int64_t raw, const TRawBinHeader& h, int mode, bool dm) {
  if (raw == h.NoData) return {mode == 1, false, 0};
  double v = h.Heights ? double(raw) : -double(raw);
  bool counted = true;
  if (mode == 0) {
    if (v > 0) return {false, false, 0};
  } else if (mode == 1) {
    if (h.Coverage == 2 && v < 0) v = 1;
    if (v <= 0) {
      v = 0;
      counted = false;
    }
  }
  if (h.Metres && dm) v *= 10;
  if (!h.Metres && !dm) v /= 10;
  v = std::clamp(v, -32700.0, 32700.0);
  return {true, counted, float(v)};
}

struct Area {
  double west, east, south, north;
};

// Every sample of the grid inside the area, one at a time, by the grid's
// geometry: rows from the north edge, columns from the west edge, the first
// row and column nearest the area's edges, the file's south and east edge
// nodes left to the next grid.
std::vector<TRawBinPoint> ExpectedPoints(const TRawBinHeader& h, const Area& a, int step, int mode, bool dm,
                                         const std::function<int64_t(int, int)>& value, int32_t& count) {
  std::vector<TRawBinPoint> out;
  const double c = 3600.0 / h.CellSize;
  const int r0 = a.north >= h.North ? 0 : int(std::nearbyint((h.North - a.north) * c));
  const int c0 = a.west > h.West ? int(std::nearbyint((a.west - h.West) * c)) : 0;
  for (int r = r0; r < h.Rows - 1; r += step) {
    const double lat = h.North - r / c;
    if (lat <= a.south) break;
    for (int col = c0; col < h.Columns - 1; col += step) {
      const double lon = h.West + col / c;
      if (lon >= a.east) break;
      const Expected e = ExpectedSample(value(r, col), h, mode, dm);
      if (e.counted) ++count;
      if (!e.kept) continue;
      double x, y;
      LatLongToMerc(x, y, lat, lon);
      out.push_back({float(x), float(y), e.z});
    }
  }
  return out;
}

void ExpectSamePoints(const std::vector<TRawBinPoint>& got, const std::vector<TRawBinPoint>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_FLOAT_EQ(got[i].x, want[i].x) << i;
    ASSERT_FLOAT_EQ(got[i].y, want[i].y) << i;
    ASSERT_EQ(got[i].z, want[i].z) << i;
  }
}

class RawBinRead : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = prefix_.path() + "/pedata";
    fs::create_directories(folder_);
    BootLogPathOverride = prefix_.path() + "/BootLog.txt";
  }
  void TearDown() override { BootLogPathOverride.clear(); }
  std::string File(const std::string& name) const { return folder_ + "/" + name; }

  testing::TempPrefix prefix_;
  std::string folder_;
};

// Values that run through every rule: zero, both signs, small and large, the
// no-data codes of the names used below.
int64_t Pattern(int r, int c, int width) {
  static const int64_t base[] = {0, -37, 55, 120, -120, -128, 4000, -4000, 32767, -32768, 9999, -9999, 1, -1};
  int64_t v = base[(r * 7 + c * 3) % 14];
  if (width == 1) v = std::clamp<int64_t>(v, -128, 127);
  if (width == 2) v = std::clamp<int64_t>(v, -32768, 32767);
  if (width == 4 && (r + c) % 5 == 0) v *= 10000;  // beyond 16 bits
  return v;
}

TEST_F(RawBinRead, EveryWidthByteOrderModeAndUnitGivesTheSamplesByTheRules) {
  // 10-minute cells over 1 x 1 degree: 7 x 7 nodes.
  const Area area{-9.95, -9.2, 44.1, 44.95};
  int files = 0;
  for (int width : {1, 2, 4}) {
    for (bool little : {true, false}) {
      for (const char* letters : {"LLMI", "DBXI", "LSMI", "DBM_"}) {
        for (const char* noData : {"", "E", "Z"}) {
          std::string code = letters;
          code[3] = little ? 'I' : 'B';
          const std::string name =
              std::string("N045W010600001001") + code + noData + ".pe1" + std::to_string(width);
          const std::string path = File(name);
          auto value = [width](int r, int c) { return Pattern(r, c, width); };
          WriteGrid(path, 7, 7, width, little, value);
          ++files;
          const TRawBinHeader h = TRawBinFile::GetHeaderInfo(path);
          for (int mode : {0, 1, 2}) {
            for (bool dm : {true, false}) {
              SCOPED_TRACE(name + " mode " + std::to_string(mode) + (dm ? " dm" : " m"));
              TRawBinFile f;
              f.SetDecimetres(dm);
              std::vector<TRawBinPoint> got;
              int32_t gotCount = 3;  // the count is added to
              f.ReadArea(path, got, area.west, area.east, area.south, area.north, mode, gotCount);
              int32_t wantCount = 3;
              std::vector<TRawBinPoint> want;
              if (!(mode == 0 && h.Coverage == 1) && !(mode == 1 && h.Coverage == 0))
                want = ExpectedPoints(h, area, 1, mode, dm, value, wantCount);
              EXPECT_EQ(gotCount, wantCount);
              ExpectSamePoints(got, want);
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(files, 72);
}

TEST_F(RawBinRead, StepFiveThinsRowsAndColumns) {
  // 1-minute cells, 1 x 1 degree: 61 x 61 nodes.
  const std::string path = File("N045W010060001001LBMI.pe12");
  auto value = [](int r, int c) { return int64_t(r * 100 + c); };
  WriteGrid(path, 61, 61, 2, true, value);
  const TRawBinHeader h = TRawBinFile::GetHeaderInfo(path);
  for (const Area& a : {Area{-10.5, -8.0, 43.0, 46.0}, Area{-9.71, -9.33, 44.4, 44.81}}) {
    TRawBinFile f;
    f.SetStep(5);
    f.SetDecimetres(false);
    std::vector<TRawBinPoint> got;
    int32_t count = 0, wantCount = 0;
    f.ReadArea(path, got, a.west, a.east, a.south, a.north, 2, count);
    const auto want = ExpectedPoints(h, a, 5, 2, false, value, wantCount);
    EXPECT_EQ(count, wantCount);
    ExpectSamePoints(got, want);
  }
  // The whole file: rows and columns 0, 5, ..., 55 (the south and east edge
  // nodes belong to the next grid).
  TRawBinFile f;
  f.SetStep(5);
  f.SetDecimetres(false);
  std::vector<TRawBinPoint> got;
  int32_t count = 0;
  f.ReadArea(path, got, -20, 0, 30, 50, 2, count);
  ASSERT_EQ(got.size(), 12u * 12u);
  EXPECT_EQ(got.front().z, 0);
  EXPECT_EQ(got.back().z, 55 * 100 + 55);
}

TEST_F(RawBinRead, SampleRulesOfSingleValues) {
  struct Case {
    const char* name;
    std::string bytes;
    int mode;
    bool dm;
    size_t points;
    int counted;
    float z;
  };
  const Case cases[] = {
      // Byte order.
      {"N001E001060001001LLMB.pe12", std::string("\x01\x02", 2), 2, false, 1, 1, 258},
      {"N001E001060001001LLMI.pe12", std::string("\x01\x02", 2), 2, false, 1, 1, 513},
      // Land mode on a file of both: a depth of 37 (-37 after the sign) is 1.
      {"N001E001060001001DBMI.pe12", std::string("\x25\x00", 2), 1, false, 1, 1, 1},
      // No-data in land mode: a point at 0, not counted; other modes drop it.
      {"N001E001060001001LBMI.pe12", std::string("\x00\x80", 2), 1, true, 1, 0, 0},
      {"N001E001060001001LBMI.pe12", std::string("\x00\x80", 2), 2, true, 0, 0, 0},
      // The no-data code is the stored value, also in a depth file.
      {"N001E001060001001DBMIE.pe12", std::string("\xF1\xD8", 2), 1, true, 1, 0, 0},
      {"N001E001060001001DBMIE.pe12", std::string("\xF1\xD8", 2), 2, true, 0, 0, 0},
      // Metres in tenths: 4000 m is cut to 32700.
      {"N001E001060001001LBMI.pe12", std::string("\xA0\x0F", 2), 2, true, 1, 1, 32700},
      {"N001E001060001001LBMI.pe12", std::string("\x60\xF0", 2), 2, true, 1, 1, -32700},
      // Tenths read as metres.
      {"N001E001060001001LBXI.pe12", std::string("\x0F\x00", 2), 2, false, 1, 1, 1.5f},
      // Sea mode keeps depths (at or below 0) only.
      {"N001E001060001001DBMI.pe11", std::string("\x05", 1), 0, false, 1, 1, -5},
      {"N001E001060001001LBMI.pe11", std::string("\x05", 1), 0, false, 0, 0, 0},
      // Land mode: a sea value of a land-only file is 0 and not counted.
      {"N001E001060001001LLMI.pe11", std::string("\xFB", 1), 1, false, 1, 0, 0},
      // Four bytes, big-endian.
      {"N001E001060001001LBMB.pe14", std::string("\xFF\xFF\xFF\xFE", 4), 2, false, 1, 1, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
    // One sample at the north-west corner, the rest of the grid missing.
    const std::string path = File(c.name);
    testing::WriteFileText(path, c.bytes);
    TRawBinFile f;
    f.SetDecimetres(c.dm);
    std::vector<TRawBinPoint> pts;
    int32_t count = 0;
    f.ReadArea(path, pts, 0.5, 1.01, 0.5, 1.5, c.mode, count);
    ASSERT_EQ(pts.size(), c.points);
    EXPECT_EQ(count, c.counted);
    if (c.points) {
      EXPECT_EQ(pts[0].z, c.z);
    }
    fs::remove(path);
  }
}

TEST_F(RawBinRead, ModesSkipFilesOfTheOtherCoverageAndMissingFilesAddNothing) {
  auto one = [](int, int) { return int64_t(3); };  // 3 m deep
  WriteGrid(File("N001E001060001001DLMI.pe12"), 61, 61, 2, true, one);
  WriteGrid(File("N001E001060001001DSMI.pe12"), 61, 61, 2, true, one);
  TRawBinFile f;
  std::vector<TRawBinPoint> pts;
  int32_t count = 0;
  f.ReadArea(File("N001E001060001001DLMI.pe12"), pts, 1, 2, 0, 1, 0, count);
  EXPECT_TRUE(pts.empty());
  f.ReadArea(File("N001E001060001001DSMI.pe12"), pts, 1, 2, 0, 1, 1, count);
  EXPECT_TRUE(pts.empty());
  f.ReadArea(File("N001E001060001001DSMI.pe12"), pts, 1, 2, 0, 1, 0, count);
  EXPECT_EQ(pts.size(), 60u * 60u);
  EXPECT_EQ(count, 3600);
  f.ReadArea(File("N001E002060001001DSMI.pe12"), pts, 1, 2, 0, 1, 2, count);
  EXPECT_EQ(pts.size(), 60u * 60u);
}

TEST_F(RawBinRead, AShortFileGivesTheSamplesItHolds) {
  const std::string path = File("N001E001060001001LBMI.pe12");
  // Two full rows and three samples of the third.
  WriteGrid(path, 1, 61 * 2 + 3, 2, true, [](int, int c) { return int64_t(c + 1); });
  TRawBinFile f;
  std::vector<TRawBinPoint> pts;
  int32_t count = 0;
  f.ReadArea(path, pts, 0, 5, -5, 5, 2, count);
  ASSERT_EQ(pts.size(), 60u * 2 + 3);
  EXPECT_EQ(pts.back().z, (61 * 2 + 3) * 10);
  pts.clear();
  f.SetStep(2);
  f.ReadArea(path, pts, 0, 5, -5, 5, 2, count);
  EXPECT_EQ(pts.size(), 30u + 2);  // row 0; columns 0 and 2 of row 2
}

TEST_F(RawBinRead, AreasAcrossZeroLongitudeFindAndReadBothSides) {
  auto value = [](int r, int c) { return int64_t(r * 1000 + c); };
  // 355 E to 360, 2 E to 7 E, 20 E to 25 E; 6-minute cells, 51 x 51 nodes.
  WriteGrid(File("N045E355360005005LLMI.pe12"), 51, 51, 2, true, value);
  WriteGrid(File("N045E002360005005LLMI.pe12"), 51, 51, 2, true, value);
  WriteGrid(File("N045E020360005005LLMI.pe12"), 51, 51, 2, true, value);
  // Straddling 0: 5 W to 5 E.
  WriteGrid(File("N045W005360010005LLMI.pe12"), 51, 101, 2, true, value);

  TRawBinFile f;
  f.FindFiles("*.pe1*", folder_, 44, 350, 42, 10);
  EXPECT_EQ(f.FoundFiles.size(), 4u);
  std::set<std::string> selected;
  for (const auto& s : f.SelectedFiles) selected.insert(fs::path(s).filename().string());
  EXPECT_EQ(selected, (std::set<std::string>{"N045E002360005005LLMI.pe12", "N045E355360005005LLMI.pe12",
                                            "N045W005360010005LLMI.pe12"}));
  // The same area given with a negative west edge.
  f.FindFiles("*.pe1*", folder_, 44, -10, 42, 10);
  EXPECT_EQ(f.SelectedFiles.size(), 3u);
  // A file just east of an area that ends west of it is not selected.
  f.FindFiles("*.pe1*", folder_, 44, 350, 42, 354);
  EXPECT_TRUE(f.SelectedFiles.empty());

  auto lons = [&](const std::string& name, double west, double east) {
    std::vector<TRawBinPoint> pts;
    int32_t count = 0;
    f.ReadArea(File(name), pts, west, east, 42, 44, 2, count);
    std::set<long> out;
    for (const auto& p : pts) {
      double lat, lon;
      MercToLatLong(lat, lon, p.x, p.y);
      out.insert(std::lround(lon * 10));
    }
    return out;
  };
  const auto east355 = lons("N045E355360005005LLMI.pe12", 350, 10);
  ASSERT_FALSE(east355.empty());
  EXPECT_EQ(*east355.begin(), -50);  // 355 E is 5 W
  EXPECT_EQ(*east355.rbegin(), -1);
  EXPECT_EQ(east355.size(), 50u);
  const auto east2 = lons("N045E002360005005LLMI.pe12", 350, 10);
  EXPECT_EQ(*east2.begin(), 20);
  EXPECT_EQ(*east2.rbegin(), 69);
  // The straddling file read for 1 E .. 3 E gives that part only.
  const auto part = lons("N045W005360010005LLMI.pe12", 1, 3);
  EXPECT_EQ(*part.begin(), 10);
  EXPECT_EQ(*part.rbegin(), 29);
  EXPECT_EQ(part.size(), 20u);
  // The same file for 358 E .. 2 E reads across 0.
  const auto across = lons("N045W005360010005LLMI.pe12", -2, 2);
  EXPECT_EQ(*across.begin(), -20);
  EXPECT_EQ(*across.rbegin(), 19);
  EXPECT_EQ(across.size(), 40u);
}

TEST_F(RawBinRead, AGlobalGridIsReadOnBothSidesOfZero) {
  // Quarter-degree cells: 1440 x 720 samples of one byte.
  const std::string path = File("N090E000900000000LBMI.pe31");
  WriteGrid(path, 720, 1440, 1, true, [](int, int c) { return int64_t(c % 100); });
  TRawBinFile f;
  f.SetDecimetres(false);
  std::vector<TRawBinPoint> pts;
  int32_t count = 0;
  f.ReadArea(path, pts, -10, 10, 40, 42, 2, count);
  // Rows at 42 N .. 40.25 N; columns 350 E .. 359.75 E and 0 .. 9.75 E.
  ASSERT_EQ(pts.size(), 8u * 80u);
  EXPECT_EQ(count, 8 * 80);
  std::multiset<long> lons;
  for (const auto& p : pts) {
    double lat, lon;
    MercToLatLong(lat, lon, p.x, p.y);
    lons.insert(std::lround(lon * 4));
  }
  EXPECT_EQ(*lons.begin(), -40);
  EXPECT_EQ(*lons.rbegin(), 39);
  for (long q = -40; q < 40; ++q) EXPECT_EQ(lons.count(q), 8u) << q;
}

TEST_F(RawBinRead, FindFilesListsOrdinaryFilesByMaskAndSkipsStrayNames) {
  auto zero = [](int, int) { return int64_t(0); };
  WriteGrid(File("N045E001060001001LLMI.pe12"), 61, 61, 2, true, zero);
  WriteGrid(File("n045e003060001001llmi.PE12"), 61, 61, 2, true, zero);
  WriteGrid(File("N045E001060001001LLMI.pe22"), 61, 61, 2, true, zero);
  testing::WriteFileText(File("N04.pe12"), "x");
  testing::WriteFileText(File(".N045E001060001001LLMIB.pe12"), "");
  fs::create_directories(File("N045E001060001001LLMIC.pe12"));  // a folder
  testing::WriteFileText(File("readme.txt"), "");

  TRawBinFile f;
  f.FindFiles("*.pe1*", prefix_.path() + "/PEDATA", 46, 0, 44, 10);
  std::set<std::string> found, selected;
  for (const auto& s : f.FoundFiles) found.insert(fs::path(s).filename().string());
  for (const auto& s : f.SelectedFiles) selected.insert(fs::path(s).filename().string());
  EXPECT_EQ(found, (std::set<std::string>{"N045E001060001001LLMI.pe12", "n045e003060001001llmi.PE12", "N04.pe12",
                                         ".N045E001060001001LLMIB.pe12"}));
  EXPECT_EQ(selected, (std::set<std::string>{"N045E001060001001LLMI.pe12", "n045e003060001001llmi.PE12"}));
  for (const auto& s : f.FoundFiles) EXPECT_TRUE(fs::exists(s)) << s;
  const std::string log = testing::ReadFileText(BootLogPathOverride);
  EXPECT_NE(log.find("N04.pe12"), std::string::npos);
  EXPECT_NE(log.find(".N045E001060001001LLMIB.pe12"), std::string::npos);

  // A second search starts afresh; an area elsewhere selects nothing.
  f.FindFiles("*.pe2*", folder_, 46, 0, 44, 10);
  EXPECT_EQ(f.FoundFiles.size(), 1u);
  f.FindFiles("*.pe1*", folder_, 10, 0, 5, 10);
  EXPECT_TRUE(f.SelectedFiles.empty());
  // GetHeaderInfo on its own still raises.
  EXPECT_THROW(TRawBinFile::GetHeaderInfo(File("N04.pe12")), ERawBinError);
}

TEST_F(RawBinRead, OffsetsBeyondFourGigabytesAndAHalfCellEdge) {
  // A global 15-second grid of two-byte samples: 86400 x 43200, 7.5 GB, kept
  // sparse; samples are written only where the area reads.
  const std::string path = File("N090E000015000000LBMI.pe32");
  const TRawBinHeader h = TRawBinFile::GetHeaderInfo(path);
  ASSERT_EQ(h.Columns, 86400);
  ASSERT_EQ(h.Rows, 43200);
  {
    std::fstream f(path, std::ios::out | std::ios::binary);
    ASSERT_TRUE(f.good());
  }
  fs::resize_file(path, uintmax_t(h.Columns) * h.Rows * 2);
  // 80 S, 10 E: row 40800, column 2400, byte offset 7,050,244,800.
  const int64_t row = 40800, col = 2400;
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 2; ++c) {
        const int16_t v = static_cast<int16_t>(1000 + 10 * r + c);
        f.seekp((row + r) * h.Columns * 2 + (col + c) * 2);
        f.write(reinterpret_cast<const char*>(&v), 2);
      }
    }
  }
  TRawBinFile reader;
  reader.SetDecimetres(false);
  std::vector<TRawBinPoint> pts;
  int32_t count = 0;
  // West edge half a cell east of column 2400 (1/480 degree): halves go to
  // the even column, 2400.
  reader.ReadArea(path, pts, 10.0 + 0.5 / 240, 10.0 + 1.5 / 240, -80.0 - 1.5 / 240, -80.0, 2, count);
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_EQ(pts[0].z, 1000);
  EXPECT_EQ(pts[1].z, 1001);
  EXPECT_EQ(pts[2].z, 1010);
  EXPECT_EQ(pts[3].z, 1011);
  fs::remove(path);
}

TEST(RawBinFileInstance, DestructionClearsTheGlobal) {
  RawBinFileInstance = new TRawBinFile;
  EXPECT_TRUE(RawBinFileInstance->Decimetres);
  EXPECT_EQ(RawBinFileInstance->Step, 1);
  delete RawBinFileInstance;
  EXPECT_EQ(RawBinFileInstance, nullptr);
}

}  // namespace
}  // namespace hx
