// Cell keys through the exported C functions of libtessdex.so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <random>

#include "cellkey/Interleave.h"
#include "cellkey/Tessdex.h"

namespace {

constexpr double kUnitX = 40000000.0 / 4294967295.0;  // one scaled unit, suite range
constexpr double kUnitY = 20000000.0 / 4294967295.0;

// Straight from the definition: truncation towards zero into 64 bits, low 32 kept.
std::uint32_t RefScaled(double v, double lo, double hi) {
  const double t = (v - lo) / (hi - lo) * 4294967295.0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(t)));
}

// Bit by bit, as the key is defined: odd positions from x, even from y.
std::uint64_t RefKey(std::uint32_t X, std::uint32_t Y, int bits) {
  std::uint64_t key = 0;
  for (int i = 64 - bits; i <= 63; ++i) {
    const std::uint32_t src = (i % 2) ? X : Y;
    if ((src >> (i / 2)) & 1u) key |= std::uint64_t{1} << i;
  }
  return key;
}

std::uint64_t Key(double x, double y, int bits) {
  std::uint64_t k = 0xDEADBEEFDEADBEEFull;
  polar2pn(x, y, bits, &k);
  return k;
}

struct Pt {
  double x, y;
};

Pt LowLeft(std::uint64_t k, int bits) {
  Pt p{};
  pn2polar_lowleft(k, &p.x, &p.y, bits);
  return p;
}
Pt TopRight(std::uint64_t k, int bits) {
  Pt p{};
  pn2polar_topright(k, &p.x, &p.y, bits);
  return p;
}
Pt Centre(std::uint64_t k, int bits) {
  Pt p{};
  EXPECT_EQ(pn2polar_centre(k, &p.x, &p.y, bits), -1);
  return p;
}

class CellKeys : public ::testing::Test {
 protected:
  void SetUp() override { hx::SetSuiteCellRange(); }
};

void ExitZeroWhenDefaultRangeIsDegrees() {
  const std::uint32_t X = RefScaled(12.5, 0, 360);
  const std::uint32_t Y = RefScaled(-33.25, -90, 90);
  std::uint64_t k = 0;
  polar2pn(12.5, -33.25, 64, &k);
  std::exit(k == RefKey(X, Y, 64) ? 0 : 1);
}

TEST(CellKeysDefaultRange, IsDegreesBeforeFirstRangeCall) {
  // Needs a fresh library state: run in a re-executed child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitZeroWhenDefaultRangeIsDegrees(), ::testing::ExitedWithCode(0), "");
}

TEST_F(CellKeys, WorkedExampleKeys) {
  EXPECT_EQ(RefScaled(12345678.9, 0, 40000000), 1325607177u);
  EXPECT_EQ(RefScaled(5432109.8, -10000000, 10000000), 3314020344u);
  EXPECT_EQ(Key(12345678.9, 5432109.8, 64), 0x70BB401F5CD755C2ull);
  EXPECT_EQ(Key(12345678.9, 5432109.8, 47), 0x70BB401F5CD60000ull);
  EXPECT_EQ(Key(12345678.9, 5432109.8, 47), 8123156856338513920ull);
  EXPECT_EQ(Key(12345678.9, 5432109.8, 41), 0x70BB401F5C800000ull);
}

TEST_F(CellKeys, WorkedExampleCorners) {
  struct Case {
    int bits;
    std::uint64_t key;
    Pt ll, ur, c;
  };
  const Case cases[] = {
      {47, 0x70BB401F5CD60000ull, {12345678.809, 5432107.452}, {12345681.184, 5432109.832},
       {12345680.001, 5432108.644}},
      {41, 0x70BB401F5C800000ull, {12345676.425, 5432090.763}, {12345695.489, 5432109.832},
       {12345685.962, 5432100.300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const Pt ll = LowLeft(c.key, c.bits), ur = TopRight(c.key, c.bits), ce = Centre(c.key, c.bits);
    EXPECT_NEAR(ll.x, c.ll.x, 0.0006);
    EXPECT_NEAR(ll.y, c.ll.y, 0.0006);
    EXPECT_NEAR(ur.x, c.ur.x, 0.0006);
    EXPECT_NEAR(ur.y, c.ur.y, 0.0006);
    EXPECT_NEAR(ce.x, c.c.x, 0.0006);
    EXPECT_NEAR(ce.y, c.c.y, 0.0006);
    // The position keyed lies in its cell.
    EXPECT_LE(ll.x, 12345678.9);
    EXPECT_GE(ur.x, 12345678.9);
    EXPECT_LE(ll.y, 5432109.8);
    EXPECT_GE(ur.y, 5432109.8);
  }
}

TEST_F(CellKeys, MatchesBitByBitDefinition) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> ux(-1000.0, 40001000.0), uy(-10001000.0, 10001000.0);
  const int lengths[] = {0, 1, 2, 17, 41, 47, 62, 63, 64};
  for (int n = 0; n < 20000; ++n) {
    const double x = ux(rng), y = uy(rng);
    const std::uint32_t X = RefScaled(x, 0, 40000000), Y = RefScaled(y, -10000000, 10000000);
    for (int bits : lengths) ASSERT_EQ(Key(x, y, bits), RefKey(X, Y, bits)) << x << " " << y << " " << bits;
  }
}

TEST(Interleave, PortableAndBmi2Agree) {
  using namespace hx::tessdex;
  std::mt19937_64 rng(11);
  for (int n = 0; n < 100000; ++n) {
    const std::uint64_t r = rng();
    const std::uint32_t X = static_cast<std::uint32_t>(r), Y = static_cast<std::uint32_t>(r >> 32);
    const std::uint64_t k = InterleavePortable(X, Y);
    ASSERT_EQ(k, RefKey(X, Y, 64));
    std::uint32_t bx = 0, by = 0;
    DeinterleavePortable(k, bx, by);
    ASSERT_EQ(bx, X);
    ASSERT_EQ(by, Y);
#if HX_TESSDEX_X86
    if (__builtin_cpu_supports("bmi2")) {
      ASSERT_EQ(InterleaveBmi2(X, Y), k);
      DeinterleaveBmi2(k, bx, by);
      ASSERT_EQ(bx, X);
      ASSERT_EQ(by, Y);
    }
#endif
  }
}

TEST_F(CellKeys, CellSizesAtBothLevels) {
  struct Case {
    int bits;
    double size;
  };
  const Case cases[] = {{47, 2.384185791015625}, {41, 19.073486328125}};
  for (const Case& c : cases) {
    const std::uint64_t k = Key(23456789.0, -1234567.0, c.bits);
    const Pt ll = LowLeft(k, c.bits), ur = TopRight(k, c.bits);
    // Square cells: a cell is the corner distance plus one scaled unit.
    EXPECT_NEAR(ur.x - ll.x + kUnitX, c.size, 1e-6) << c.bits;
    EXPECT_NEAR(ur.y - ll.y + kUnitY, c.size, 1e-6) << c.bits;
    // The neighbouring key in x starts where this cell ends.
    const std::uint64_t right = Key(ur.x + 1.5 * kUnitX, ll.y, c.bits);
    EXPECT_NE(right, k);
    EXPECT_NEAR(LowLeft(right, c.bits).x - ll.x, c.size, 1e-6);
  }
}

TEST_F(CellKeys, TopRightMinusLowLeftIsOneCellLessOneUnit) {
  std::mt19937_64 rng(3);
  for (int bits : {2, 3, 40, 41, 46, 47, 61, 62}) {
    const int fixedX = (bits + 1) / 2, fixedY = bits / 2;
    const double cellUnitsX = std::ldexp(1.0, 32 - fixedX) - 1, cellUnitsY = std::ldexp(1.0, 32 - fixedY) - 1;
    for (int n = 0; n < 200; ++n) {
      const std::uint64_t k = rng() & (~0ull << (64 - bits));
      const Pt ll = LowLeft(k, bits), ur = TopRight(k, bits), c = Centre(k, bits);
      EXPECT_NEAR((ur.x - ll.x) / kUnitX, cellUnitsX, 1e-4 * std::max(1.0, cellUnitsX * 1e-6));
      EXPECT_NEAR((ur.y - ll.y) / kUnitY, cellUnitsY, 1e-4 * std::max(1.0, cellUnitsY * 1e-6));
      // Centre: half a cell past the lower-left corner.
      EXPECT_NEAR((c.x - ll.x) / kUnitX, (cellUnitsX + 1) / 2, 1e-4 * std::max(1.0, cellUnitsX * 1e-6));
      EXPECT_NEAR((c.y - ll.y) / kUnitY, (cellUnitsY + 1) / 2, 1e-4 * std::max(1.0, cellUnitsY * 1e-6));
      // Keys and corners round-trip.
      EXPECT_EQ(Key(ll.x + kUnitX / 2, ll.y + kUnitY / 2, bits), k);
      EXPECT_EQ(Key(c.x, c.y, bits), k);
    }
  }
}

TEST_F(CellKeys, BitsZeroGivesZero) {
  EXPECT_EQ(Key(12345678.9, 5432109.8, 0), 0u);
  EXPECT_EQ(Key(40000000.0, 10000000.0, 0), 0u);
}

TEST_F(CellKeys, RangeEndsAndWrapAround) {
  // x = xmax is all ones, x = xmin all zeros.
  EXPECT_EQ(Key(40000000.0, -10000000.0, 64), RefKey(0xFFFFFFFFu, 0, 64));
  EXPECT_EQ(Key(0.0, 10000000.0, 64), RefKey(0, 0xFFFFFFFFu, 64));
  EXPECT_EQ(Key(0.0, -10000000.0, 64), 0u);

  struct Case {
    double x, y;
    std::uint32_t X, Y;
  };
  const Case cases[] = {
      // One metre below ymin: -214.7 units truncate to -214 and wrap.
      {0.0, -10000001.0, 0, 4294967296u - 214u},
      // Ten metres beyond xmax: 1073.7 units past all ones wrap to 1072.
      {40000010.0, -10000000.0, 1072u, 0},
      // A whole range below xmin: -4294967295 units wrap to 1.
      {-40000000.0, -10000000.0, 1u, 0},
      // Far away: still only the low 32 bits of the truncated value.
      {40000000.0 * 4096, -10000000.0, static_cast<std::uint32_t>(4294967295ull * 4096), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Key(c.x, c.y, 64), RefKey(c.X, c.Y, 64)) << c.x << " " << c.y;
  // Beyond any 64-bit integer or not a number: a key, not undefined behaviour.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Key(nan, nan, 64), 0u);
  EXPECT_EQ(Key(inf, -inf, 64), 0u);
  // 1e30 x 4294967295 / 4e7 is a whole multiple of 2^32 far out; only check it is
  // the value the definition gives through an exact remainder.
  const double t = 1e30 / 40000000.0 * 4294967295.0;
  const auto X = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::fmod(t, 4294967296.0)));
  EXPECT_EQ(Key(1e30, -10000000.0, 64), RefKey(X, 0, 64));
}

TEST_F(CellKeys, RangeCanBeChanged) {
  peano_range(0, 360, -90, 90);
  EXPECT_EQ(Key(12.5, -33.25, 64), RefKey(RefScaled(12.5, 0, 360), RefScaled(-33.25, -90, 90), 64));
  const Pt ll = LowLeft(Key(12.5, -33.25, 47), 47);
  EXPECT_NEAR(ll.x, 12.5, 360.0 / (1 << 24));
  EXPECT_NEAR(ll.y, -33.25, 180.0 / (1 << 23));
}

// A 49-bit cell (the level a rectangle of about one metre gets) and rectangles
// placed inside it or over its borders.
struct CoverCase {
  const char* name;
  double dx1, dy1, dx2, dy2;  // offsets from the cell's lower-left corner, metres
  int count;
};

void PrintTo(const CoverCase& c, std::ostream* os) { *os << c.name; }

class Coverage : public CellKeys, public ::testing::WithParamInterface<CoverCase> {};

TEST_P(Coverage, CountsCellsAndEnclosesTheRectangle) {
  const CoverCase& c = GetParam();
  const Pt cell = LowLeft(Key(23456789.123, 3456789.456, 49), 49);
  const double x1 = cell.x + c.dx1, y1 = cell.y + c.dy1, x2 = cell.x + c.dx2, y2 = cell.y + c.dy2;
  const hx::TCellCover cv = hx::Coverage(x1, y1, x2, y2);
  EXPECT_EQ(cv.count, c.count);
  EXPECT_EQ(cv.mask, ~0ull << (64 - 49));
  EXPECT_EQ(cv.k11, Key(x1, y1, 49));
  EXPECT_EQ(cv.k22, Key(x2, y2, 49));
  EXPECT_EQ(cv.k12, Key(x1, y2, 49));
  EXPECT_EQ(cv.k21, Key(x2, y1, 49));
  if (c.count == 1) {
    EXPECT_EQ(cv.k11, cv.k22);
    EXPECT_EQ(cv.k12, cv.k11);
    EXPECT_EQ(cv.k21, cv.k11);
  }
  const Pt ll = LowLeft(cv.k11, 49), ur = TopRight(cv.k22, 49);
  EXPECT_EQ(cv.llx, ll.x);
  EXPECT_EQ(cv.lly, ll.y);
  EXPECT_EQ(cv.urx, ur.x);
  EXPECT_EQ(cv.ury, ur.y);
  EXPECT_LE(cv.llx, x1);
  EXPECT_LE(cv.lly, y1);
  EXPECT_GE(cv.urx, x2);
  EXPECT_GE(cv.ury, y2);
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, Coverage,
    ::testing::Values(CoverCase{"Inside", 0.05, 0.05, 1.05, 1.05, 1},
                      CoverCase{"AcrossXBorder", -0.5, 0.05, 0.5, 1.05, 2},
                      CoverCase{"AcrossYBorder", 0.05, -0.5, 1.05, 0.5, 2},
                      CoverCase{"AcrossCorner", -0.5, -0.5, 0.5, 0.5, 4}),
    [](const ::testing::TestParamInfo<CoverCase>& i) { return std::string(i.param.name); });

TEST_F(CellKeys, CoverageLevelFollowsRectangleSize) {
  // Larger rectangles get coarser levels; the cover always holds the rectangle.
  const double sizes[] = {0.5, 3.0, 20.0, 150.0, 1000.0, 25000.0, 600000.0};
  int lastBits = 65;
  for (double s : sizes) {
    const double x1 = 23456789.0, y1 = 3456789.0;
    const hx::TCellCover cv = hx::Coverage(x1, y1, x1 + s, y1 + s);
    const int bits = cv.mask ? 64 - __builtin_ctzll(cv.mask) : 0;
    EXPECT_LT(bits, lastBits) << s;
    lastBits = bits;
    EXPECT_TRUE(cv.count == 1 || cv.count == 2 || cv.count == 4);
    EXPECT_LE(cv.llx, x1);
    EXPECT_LE(cv.lly, y1);
    EXPECT_GE(cv.urx, x1 + s);
    EXPECT_GE(cv.ury, y1 + s);
    // At most two cells per axis: the cover is no wider than two cells.
    const double cellX = std::ldexp(40000000.0, -(bits + 1) / 2);
    EXPECT_LE(cv.urx - cv.llx, 2 * cellX + 1e-6) << s;
  }
}

TEST_F(CellKeys, CoverageAcrossTheEndOfTheXRange) {
  // From 10 m before the end of the range to 10 m past its start, 10 m high
  // inside one row of cells of the level a 20 m wide rectangle gets.
  const double rowBottom = LowLeft(Key(0.0, 100.0, 40), 40).y;
  const double x1 = 39999990.0, x2 = 10.0, y1 = rowBottom + 1.0, y2 = rowBottom + 11.0;
  const hx::TCellCover cv = hx::Coverage(x1, y1, x2, y2);
  EXPECT_EQ(cv.count, 2);
  EXPECT_NE(cv.k11, cv.k22);
  EXPECT_EQ(cv.k12, cv.k11);
  EXPECT_EQ(cv.k21, cv.k22);
  // The rectangle's width is 20 m: the level's cells are between 20 and 40 m.
  const int bits = 64 - __builtin_ctzll(cv.mask);
  const double cellX = std::ldexp(40000000.0, -(bits + 1) / 2);
  EXPECT_GT(cellX, 20.0);
  EXPECT_LE(cellX, 40.0 + 1e-6);
}

}  // namespace
