// Depth units and their texts.
#include <gtest/gtest.h>

#include <string>

#include "foundation/UnitConversion.h"

namespace {

using namespace hx;

// DepthUnit is global state that the conversion and text functions read, so it goes back to 0 on
// both sides of each test; otherwise the last unit of a case table would leak into later tests.
class Units : public ::testing::Test {
 protected:
  void SetUp() override { DepthUnit = 0; }
  void TearDown() override { DepthUnit = 0; }
};

TEST_F(Units, ConversionFactors) {
  struct Case {
    std::uint8_t unit;
    float to, back;
  };
  const Case cases[] = {{0, 1.0f, 1.0f}, {1, 0.546807f, 1.8288f}, {2, 3.2808f, 0.3048f}};
  for (const Case& c : cases) {
    DepthUnit = c.unit;
    EXPECT_FLOAT_EQ(MetresToDepthUnit(10.0f), 10.0f * c.to) << int(c.unit);
    EXPECT_FLOAT_EQ(DepthUnitToMetres(10.0f), 10.0f * c.back) << int(c.unit);
    // The two factors are rounded separately: in unit 2, 100 becomes 328.08 and returns as about
    // 99.9988, hence the tolerance.
    EXPECT_NEAR(DepthUnitToMetres(MetresToDepthUnit(100.0f)), 100.0f, 0.01f);
  }
}

TEST_F(Units, DepthTexts) {
  struct Case {
    std::uint8_t unit;
    bool rounded;
    float metres;
    const char* text;
  };
  // Whole-number ties go to the even digit (2.5 gives 2, 3.5 gives 4), while the one-decimal tie
  // 0.25 goes up to 0.3.
  const Case cases[] = {
      {0, false, 10.0f, "10.0m"}, {1, false, 10.0f, "5.5fm"}, {2, false, 10.0f, "32.8ft"},
      {0, true, 10.0f, "10m"},    {1, true, 10.0f, "5fm"},    {2, true, 10.0f, "33ft"},
      {0, true, 2.5f, "2m"},      {0, true, 3.5f, "4m"},      {0, false, 0.25f, "0.3m"},
      {0, false, -4.75f, "-4.8m"},
  };
  for (const Case& c : cases) {
    DepthUnit = c.unit;
    std::string t;
    DepthToText(c.rounded, t, c.metres);
    EXPECT_EQ(t, c.text) << int(c.unit) << " " << c.rounded << " " << c.metres;
  }
}

TEST_F(Units, CosineAndNauticalMiles) {
  // The angle is in degrees: cos 60 is 0.5.
  EXPECT_NEAR(ScaleByCosLat(100.0f, 60.0f), 50.0f, 1e-4f);
  EXPECT_NEAR(ScaleByCosLat(100.0f, 0.0f), 100.0f, 1e-4f);
  EXPECT_NEAR(NauticalMilesToMetres(1.0f), 1852.0f, 1e-3f);
  EXPECT_NEAR(NauticalMilesToMetres(2.5f), 4630.0f, 1e-3f);
}

}  // namespace
