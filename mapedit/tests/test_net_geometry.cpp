// The net's place behind the boat, the per-type net file and the checks of
// an applied net.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "foundation/UnitConversion.h"
#include "mapedit/NetGeometry.h"
#include "platform/testsupport/TempPrefix.h"

namespace hx::testing {
namespace {

// Pins down the arithmetic of the net without a window: where it lies behind the boat, how its
// values are written to and read from a file, and which entries are refused. One geometry function
// works from the stored wire and may lengthen it; the other takes a wire as an argument and leaves
// the geometry unchanged. File values pass from a struct through fixed-width text and back. The
// refusal check expects a wire in metres, so the depth unit must be set before converting.
TEST(NetGeometry, OffsetForDepth) {
  // For wire 100, depth 60 and sweep 20 the horizontal leg is the root of 100² - 60², or 80; nine
  // tenths of it is 72, plus the sweep 92. The lateral offset is held to three quarters of that,
  // 69, on its own side. A wire of 50 counts as 70, giving 0.9 times the root of 70² - 60². With
  // wire equal to depth the distance is depth plus sweep, so 45 for a sweep of 5, and the limit is
  // 33.75.
  struct Case {
    float wire, sweep, lateral, depth;
    float distance, outLateral;
    int letOut;  // -1: the wire stays
  } cases[] = {
      {100, 20, -80, 60, 92, -69, -1},                         // port offset limited, stays on port
      {100, 20, 80, 60, 92, 69, -1},                           // the same to starboard
      {100, 20, 10, 60, 92, 10, -1},                           // a small offset is kept
      {50, 0, 0, 60, float(0.9 * std::sqrt(1300.0)), 0, -1},  // a short wire is taken as depth + 10
      {40, 0, 0, 40, 40, 0, 57},                               // wire equal to the depth is let out
      {40, 5, -100, 40, 45, -33.75f, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.wire << " " << c.depth << " " << c.lateral);
    TNetGeometry g;
    g.WireOut = c.wire;
    g.Sweep = c.sweep;
    g.LateralOffset = c.lateral;
    NetOffset o = g.NetOffsetForDepth(c.depth);
    EXPECT_NEAR(o.Distance, c.distance, 1e-3);
    EXPECT_NEAR(o.Lateral, c.outLateral, 1e-3);
    // The entered offset is kept for the next frame.
    EXPECT_EQ(g.LateralOffset, c.lateral);
    if (c.letOut < 0) {
      EXPECT_FALSE(o.WireLetOut.has_value());
      // A short wire is lengthened for the sum alone; the stored 50 stays.
      EXPECT_EQ(g.WireOut, c.wire);
    } else {
      ASSERT_TRUE(o.WireLetOut.has_value());
      EXPECT_EQ(*o.WireLetOut, c.letOut);
      EXPECT_EQ(g.WireOut, float(c.letOut));
      // The next frame uses the let-out wire.
      EXPECT_NEAR(g.NetOffsetForDepth(c.depth).Distance, c.sweep + 0.9 * std::sqrt(57.0 * 57 - 1600), 1e-3);
    }
  }
}

// A wire no longer than the depth would put zero or a negative number under the root, so such a
// wire, like one that is not a number, gives depth plus sweep. This differs from the function
// above, which takes a short wire as depth + 10.
TEST(NetGeometry, OffsetForWireNeverNaN) {
  struct Case {
    float wire, depth, sweep, lateral;
    float distance, outLateral;
  } cases[] = {
      {100, 60, 20, 0, 92, 0},
      {99.6f, 60, 20, 0, 92, 0},   // the wire is rounded first
      {100, 60, 0, -80, 72, -54},  // limit 0.75 x 72
      {60, 60, 7, 0, 67, 0},       // as long as the depth: depth + sweep
      {30, 60, 7, 0, 67, 0},       // shorter than the depth
      {0, 60, 0, 50, 60, 45},
      {NAN, 60, 5, 0, 65, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.wire << " " << c.depth);
    TNetGeometry g;
    g.Sweep = c.sweep;
    g.LateralOffset = c.lateral;
    // A wire found nowhere in the table, to show that the geometry's own wire is neither used nor
    // changed.
    g.WireOut = 123;
    NetOffset o = g.NetOffsetForWire({c.wire, c.depth});
    EXPECT_FALSE(std::isnan(o.Distance));
    EXPECT_NEAR(o.Distance, c.distance, 1e-3);
    EXPECT_NEAR(o.Lateral, c.outLateral, 1e-3);
    EXPECT_FALSE(o.WireLetOut.has_value());
    EXPECT_EQ(g.WireOut, 123);
    EXPECT_EQ(g.LateralOffset, c.lateral);
  }
}

TEST(NetFile, NameAndNumberForm) {
  // The type is joined straight on, with no separator added, so the path given is the start of the
  // file name.
  EXPECT_EQ(NetFileName("C:\\X\\data", "Midwater Trawl"), "C:\\X\\dataMidwater Trawl.txt");
  EXPECT_EQ(NetFileName("/p/data", "Bottom Trawl"), "/p/dataBottom Trawl.txt");
  const std::pair<double, const char*> numbers[] = {
      {100, " 1.00000000000000E+0002"},
      {0, " 0.00000000000000E+0000"},
      {-2.5, "-2.50000000000000E+0000"},
      {0.125, " 1.25000000000000E-0001"},
      {110, " 1.10000000000000E+0002"},
  };
  for (const auto& [v, text] : numbers) {
    EXPECT_EQ(NetFileNumber(v), text) << v;
    // A sign or blank, one digit, the point, 14 decimals, E, the exponent's sign and its four
    // digits make 23.
    EXPECT_EQ(NetFileNumber(v).size(), 23u);
  }
}

TEST(NetFile, WritesEightLinesAndReadsSevenOrEight) {
  TempPrefix prefix;
  const std::string path = NetFileName(prefix.path() + "/data", "Twinrig");
  NetFileValues v;
  v.WireOut = 400;
  v.Sweep = 100;
  v.NetLength = 60;
  v.Opening = 5;
  v.Spread = 400;
  v.PortOffset = 0;
  // 12.5 has an exact binary form, so it can be compared for equality after the round trip.
  v.StarOffset = 12.5f;
  v.NetWidth = 110;
  ASSERT_TRUE(WriteNetFile(path, v));
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str().substr(0, 25), " 4.00000000000000E+0002\r\n");
  EXPECT_EQ(ss.str().size(), 8u * 25);

  NetFileValues r;
  int count = 0;
  ASSERT_TRUE(ReadNetFile(path, r, &count));
  EXPECT_EQ(count, 8);
  EXPECT_EQ(r.WireOut, 400);
  EXPECT_EQ(r.StarOffset, 12.5f);
  ASSERT_TRUE(r.NetWidth.has_value());
  EXPECT_EQ(*r.NetWidth, 110);

  // Seven lines, leading blanks, plain numbers: no width.
  { std::ofstream(path, std::ios::binary) << "  100\r\n20\r\n30\r\n4\r\n50\r\n6\r\n7\r\n"; }
  // r still holds the width 110 from the read before, so an empty width here shows that a
  // seven-line file clears it.
  ASSERT_TRUE(ReadNetFile(path, r, &count));
  EXPECT_EQ(count, 7);
  EXPECT_EQ(r.WireOut, 100);
  EXPECT_FALSE(r.NetWidth.has_value());

  // A bad line stops the read; what came before it is kept.
  { std::ofstream(path, std::ios::binary) << "250\r\n30\r\nxx\r\n"; }
  // Emptied first, so the 250 and 30 below must come from this file. The count then tells how many
  // lines were good.
  r = {};
  EXPECT_FALSE(ReadNetFile(path, r, &count));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(r.WireOut, 250);
  EXPECT_EQ(r.Sweep, 30);

  EXPECT_FALSE(ReadNetFile(prefix.path() + "/none.txt", r));
}

// Types 0 and 1 need a sweep of at least half the spread, type 2 a quarter, and type -1 has no
// such check, so a sweep of 1 passes against 400. Each limit is tried on both sides: 49 and 50, 99
// and 100, 3000 and 3001.
TEST(NetApply, RefusalTable) {
  struct Case {
    uint8_t unit;
    float wire, spread, sweep;
    int type;
    NetApplyRefusal want;
  } cases[] = {
      {0, 3001, 100, 60, 0, NetApplyRefusal::WireTooLong},
      {0, 3000, 100, 60, 0, NetApplyRefusal::None},
      {1, 1641, 100, 60, 0, NetApplyRefusal::WireTooLong},  // 3001.06 m
      {1, 1640, 100, 60, 0, NetApplyRefusal::None},         // 2999.23 m
      {0, 100, 0, 60, 0, NetApplyRefusal::SpreadZero},
      {0, 100, 100, 0, 0, NetApplyRefusal::SweepZero},
      {0, 100, 100, 40, 0, NetApplyRefusal::SweepUnderHalfSpread},
      {0, 100, 100, 49, 1, NetApplyRefusal::SweepUnderHalfSpread},
      {0, 100, 100, 50, 1, NetApplyRefusal::None},
      {0, 100, 400, 100, 2, NetApplyRefusal::None},
      {0, 100, 400, 99, 2, NetApplyRefusal::SweepUnderQuarterSpread},
      {0, 100, 400, 1, -1, NetApplyRefusal::None},
  };
  const uint8_t old = DepthUnit.load();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.unit) << " wire " << c.wire << " spread " << c.spread << " sweep "
                                    << c.sweep << " type " << c.type);
    // The conversion below reads this global. Spread and sweep go in unconverted, since they are
    // compared with zero and with each other.
    DepthUnit = c.unit;
    EXPECT_EQ(CheckNetApply({DepthUnitToMetres(c.wire), c.spread, c.sweep, c.type}), c.want);
  }
  DepthUnit = old;
  EXPECT_EQ(NetApplyRefusalText(NetApplyRefusal::SpreadZero), "Spread can not be zero length");
  EXPECT_EQ(NetApplyRefusalText(NetApplyRefusal::None), "");
}

}  // namespace
}  // namespace hx::testing
