/*
 * Tests the depth palette along the path its data takes: a text line is parsed into a band, a file
 * becomes a list of entries, the depths are spread over the bands, and the strip of 512 x 1 pixels
 * is painted from them. The tests that write palette files or read the boot log share a fixture
 * with a temporary data folder; the others build their bands in memory through the NoLoad
 * constructor. Depths and colours are read when BuildStrip runs, so each test sets them first and
 * rebuilds after a change. The last two tests cover the gradient painter and the palettes kept in
 * the source tree.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <climits>
#include <filesystem>
#include <string>

#include "foundation/Records.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestFiles.h"
#include "store/DepthPalette.h"

#ifndef HX_SOURCE_DIR
// The build has to define this as the root of the source tree for the test of the shipped
// palettes; the fallback only lets the file compile.
#define HX_SOURCE_DIR ""
#endif

namespace hx {
namespace {

namespace fs = std::filesystem;

// The alpha byte is masked off so that a pixel compares directly with the 0xRRGGBB values of
// EntryColour and BlendColour. Row 0 is the strip's only row.
uint32_t Pixel(const QImage& strip, int x) { return strip.pixel(x, 0) & 0xFFFFFF; }

class DepthPaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before the paths are set, so that it cannot undo them.
    ResetRecords();
    ConfigRecord.DataPath = prefix_.path() + "/data";
    AppClass.PalettesFolder = "HalvorixPalettes";
    BootLogPathOverride = prefix_.path() + "/BootLog.txt";
    fs::create_directories(ConfigRecord.DataPath + "/HalvorixPalettes");
  }
  void TearDown() override { ResetRecords(); }
  void WritePalette(int n, const std::string& text) {
    testing::WriteFileText(ConfigRecord.DataPath + "/HalvorixPalettes/pal" + std::to_string(n) + ".cpt", text);
  }
  testing::TempPrefix prefix_;
};

TEST(PaletteLine, EightNumbersOrNothing) {
  struct Case {
    const char* line;
    bool ok;
    TPaletteLine want;
  };
  // Depths may be fractions and round with halves to even: -2.5 gives -2, 3.5 gives 4, 0.5 gives
  // 0. Colours must be whole numbers. Text after the eighth number is ignored, but fewer than
  // eight numbers, or a depth too large for an integer such as 1e30, reject the whole line.
  const Case cases[] = {
      {"100 255 0 0 200 0 0 255", true, {100, 255, 0, 0, 200, 0, 0, 255}},
      {"  -2.5\t10 20 30\t3.5 40 50 60   trailing words", true, {-2, 10, 20, 30, 4, 40, 50, 60}},
      {"1000   0   0 128 0 255 255 255\r", true, {1000, 0, 0, 128, 0, 255, 255, 255}},
      {"0.5 1 2 3 1.5 4 5 6", true, {0, 1, 2, 3, 2, 4, 5, 6}},
      {"# a comment 1 2 3 4 5 6 7 8", false, {}},
      {"B 0 0 0", false, {}},
      {"F 255 255 255", false, {}},
      {"N 128 128 128", false, {}},
      {"", false, {}},
      {"   ", false, {}},
      {"0 0 0 255 100", false, {}},
      {"0 0 0 2.5 100 0 0 0", false, {}},  // a colour must be an integer
      {"0 0/0/255 100 0/255/0", false, {}},
      {"1e30 0 0 0 2 0 0 0", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto l = ReadPaletteLine(c.line);
    // Must be an ASSERT: a line wrongly rejected would otherwise be dereferenced below as an empty
    // optional.
    ASSERT_EQ(l.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(l->Z1, c.want.Z1);
    EXPECT_EQ(l->Red1, c.want.Red1);
    EXPECT_EQ(l->Green1, c.want.Green1);
    EXPECT_EQ(l->Blue1, c.want.Blue1);
    EXPECT_EQ(l->Z2, c.want.Z2);
    EXPECT_EQ(l->Red2, c.want.Red2);
    EXPECT_EQ(l->Green2, c.want.Green2);
    EXPECT_EQ(l->Blue2, c.want.Blue2);
  }
  // Colours are padded to three places and depths are written as they are, so 40 becomes " 40"
  // while 3000 and 2000 keep their four digits.
  EXPECT_EQ(FormatPaletteLine({3000, 0, 40, 220, 2000, 255, 7, 0}), "3000   0  40 220 2000 255   7   0");
}

TEST_F(DepthPaletteTest, LoadsAGmtStyleFileSkippingWhatIsNotABand) {
  WritePalette(3,
               "# GMT colour table\r\n"
               "# COLOR_MODEL = RGB\r\n"
               "\r\n"
               "100 255 0 0 200 0 0 255\r\n"
               "0 0 0 255 100\r\n"  // short: skipped, not filled from the next line
               "200\t0 0 255\t300\t0 255 0 ; trailing\n"
               "300 256 -1 511 400 0 0 0\n"  // components modulo 256
               "B 0 0 0\nF 255 255 255\nN 128 128 128\n"
               "400 1 2 3 500 4 5 6");  // no line end at the end
  // NoLoad skips the load of palette 0 that the default constructor does, so the entries counted
  // below come from palette 3 alone.
  TDepthPalette p{TDepthPalette::NoLoad{}};
  p.LoadPalette(3);
  ASSERT_EQ(p.Count(), 4);
  const TDepthPaletteEntry e0 = p.GetEntry(0);
  EXPECT_EQ(e0.Z1, 100);
  EXPECT_EQ(e0.Z2, 200);
  EXPECT_EQ(EntryColour(e0.Colour1), 0xFF0000u);  // red
  EXPECT_EQ(EntryColour(e0.Colour2), 0x0000FFu);  // blue
  EXPECT_EQ(e0.Colour1[0], 0);                   // stored blue, green, red
  EXPECT_EQ(e0.Colour1[2], 255);
  EXPECT_EQ(p.GetEntry(1).Z1, 200);
  EXPECT_EQ(EntryColour(p.GetEntry(1).Colour2), 0x00FF00u);
  // The start colour 256 -1 511 wraps to 0, 255, 255.
  EXPECT_EQ(EntryColour(p.GetEntry(2).Colour1), 0x00FFFFu);
  EXPECT_EQ(p.GetEntry(3).Z2, 500);

  // Loading replaces the entries; a missing file raises and keeps them.
  WritePalette(4, "1 1 1 1 2 2 2 2\n");
  p.LoadPalette(4);
  EXPECT_EQ(p.Count(), 1);
  // Palette 9 was never written. The count stays 1, so a load may not drop the old entries before
  // the new file has been opened.
  EXPECT_THROW(p.LoadPalette(9), EDepthPaletteError);
  EXPECT_EQ(p.Count(), 1);
}

// Band lines, padded with a comment line to exactly `size` bytes.
std::string BandsOfSize(std::uintmax_t size) {
  std::string text;
  // The 64 bytes of headroom exceed the longest band line written here (about 30 bytes), so the
  // text stays short of the size and the unsigned subtraction below cannot wrap.
  for (int i = 0; text.size() + 64 < size; ++i) text += std::to_string(i) + " 0 0 255 " + std::to_string(i + 1) + " 0 0 64\n";
  // The 2 stands for the '#' and the line end, which makes the total exactly the size asked for.
  // The size must be at least 2.
  text += "#" + std::string(size - text.size() - 2, 'x') + "\n";
  return text;
}

// A palette file is read only within its cap: one beyond is refused at once
// with the reason and the palette keeps its bands (a 24 MB file of a million
// bands took seconds to parse).
TEST_F(DepthPaletteTest, FilesBeyondThePaletteCapAreRefusedAndTheBandsStay) {
  WritePalette(1, "1 1 1 1 2 2 2 2\n");
  TDepthPalette p{TDepthPalette::NoLoad{}};
  p.LoadPalette(1);
  ASSERT_EQ(p.Count(), 1);
  const std::uintmax_t cap = kPaletteFileCap.bytes;
  // The first two sizes differ by one byte to pin the limit as inclusive. The expected message
  // spells out 65536, so a change of the cap needs a change there too.
  const struct {
    std::uintmax_t size;
    bool read;
  } cases[] = {{cap, true}, {cap + 1, false}, {24u << 20, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string text = BandsOfSize(c.size);
    ASSERT_EQ(text.size(), c.size);
    WritePalette(2, text);
    if (c.read) {
      // The file that is read goes into a palette of its own, so that p still holds its single
      // band for the refusals that follow.
      TDepthPalette q{TDepthPalette::NoLoad{}};
      q.LoadPalette(2);
      EXPECT_GT(q.Count(), 1000);
      continue;
    }
    try {
      p.LoadPalette(2);
      ADD_FAILURE() << "read";
    } catch (const EDepthPaletteError& e) {
      EXPECT_EQ(std::string(e.what()), "Invalid palette " + TDepthPalette::PalettePath(2) + ": the file holds " +
                                           std::to_string(c.size) + " bytes, more than a palette's 65536");
    }
    EXPECT_EQ(p.Count(), 1);
  }
}

TEST_F(DepthPaletteTest, CreationLoadsPaletteZeroOrStaysEmpty) {
  {
    // Nothing has written pal0.cpt yet. The constructor does not throw as LoadPalette does; it
    // leaves the palette empty and names the file in the boot log.
    TDepthPalette p;
    EXPECT_EQ(p.Count(), 0);
    EXPECT_FALSE(p.GreyFill);
    EXPECT_FALSE(p.NegativeDepths);
    EXPECT_NE(testing::ReadFileText(BootLogPathOverride).find("pal0.cpt"), std::string::npos);
  }
  WritePalette(0, "0 0 0 0 1 1 1 1\n1 1 1 1 2 2 2 2\n");
  TDepthPalette p;
  EXPECT_EQ(p.Count(), 2);
}

TEST(DepthPaletteSpread, EvenlyFromTheDeepEnd) {
  TDepthPalette p{TDepthPalette::NoLoad{}};
  // Nineteen bands over the 190 from -200 to -10 give 10 each; the zero depths are placeholders
  // that SpreadDepths overwrites.
  for (int i = 0; i < 19; ++i) p.AddEntry(0, 0, 0, 0, 0, 0, 0, 0);
  p.SpreadDepths(-10, -200, 0);
  EXPECT_EQ(p.GetEntry(0).Z1, -200);
  EXPECT_EQ(p.GetEntry(0).Z2, -190);
  EXPECT_EQ(p.GetEntry(18).Z1, -20);
  EXPECT_EQ(p.GetEntry(18).Z2, -10);
  EXPECT_EQ(p.LandTop, 0);
  // Uneven division truncates; the order of the two ends does not matter.
  TDepthPalette q{TDepthPalette::NoLoad{}};
  for (int i = 0; i < 3; ++i) q.AddEntry(0, 0, 0, 0, 0, 0, 0, 0);
  // The bands start at the second argument and rise by the distance between the two. The step
  // keeps its fraction and only the bounds are cut: 100 + 33.33 gives 133, and the last band ends
  // at 200, where a step cut to 33 would end at 199.
  q.SpreadDepths(0, 100, 7);
  EXPECT_EQ(q.GetEntry(0).Z1, 100);
  EXPECT_EQ(q.GetEntry(0).Z2, 133);
  EXPECT_EQ(q.GetEntry(2).Z2, 200);
  EXPECT_EQ(q.LandTop, 7);
}

TEST(DepthPaletteBlend, EndsHalvesAndClamping) {
  struct Case {
    int a, b;
    uint32_t c1, c2, want;
  };
  // The fraction a / b is held within 0 and 1, so 30/17 gives the second colour and -3/17 the
  // first. With b = 0 nothing may be divided: a positive a gives the second colour, a = 0 the
  // first.
  const Case cases[] = {
      {0, 17, 0x102030, 0xF0E0D0, 0x102030},
      {17, 17, 0x102030, 0xF0E0D0, 0xF0E0D0},
      {1, 2, 0x000000, 0xFF0100, 0x800000},  // 127.5 -> 128, 0.5 -> 0 (halves to even)
      {1, 2, 0x000000, 0x030000, 0x020000},  // 1.5 -> 2
      {30, 17, 0x000000, 0xFFFFFF, 0xFFFFFF},
      {-3, 17, 0x123456, 0xFFFFFF, 0x123456},
      {5, 0, 0x000000, 0xFFFFFF, 0xFFFFFF},
      {0, 0, 0x123456, 0xFFFFFF, 0x123456},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TDepthPalette::BlendColour(c.a, c.b, c.c1, c.c2), c.want) << c.a << "/" << c.b;
}

// n bands, band i from colour (i, 0, 255 - i) to (i, 255, 255 - i).
TDepthPalette Bands(int n, int deep = -300, int shallow = 0) {
  TDepthPalette p{TDepthPalette::NoLoad{}};
  // Steps of 8 keep up to 32 bands within a byte (31 x 8 = 248). Green runs from 0 to 255 inside
  // each band, so a band's end never equals the next one's start and a shift by one band shows.
  for (int i = 0; i < n; ++i) p.AddEntry(0, 0, i * 8, 0, 255 - i * 8, i * 8, 255, 255 - i * 8);
  p.SpreadDepths(shallow, deep, 0);
  return p;
}

TEST(DepthPaletteStrip, ThirtyBandsLeaveTwoPixelsOfTheLastEndColour) {
  TDepthPalette p = Bands(30);
  p.BuildStrip();
  const QImage& s = p.Strip();
  ASSERT_EQ(s.size(), QSize(512, 1));
  EXPECT_EQ(s.format(), QImage::Format_RGB888);
  const uint32_t lastEnd = EntryColour(p.GetEntry(29).Colour2);
  // 512 / 30 gives 17 whole pixels a band, 510 in all; the two left over repeat the last end
  // colour.
  EXPECT_EQ(Pixel(s, 510), lastEnd);
  EXPECT_EQ(Pixel(s, 511), lastEnd);
  // Band i starts at pixel 17 i with its start colour and blends toward its end.
  for (int i : {0, 7, 29}) {
    const uint32_t c1 = EntryColour(p.GetEntry(i).Colour1), c2 = EntryColour(p.GetEntry(i).Colour2);
    EXPECT_EQ(Pixel(s, 17 * i), c1);
    EXPECT_EQ(Pixel(s, 17 * i + 16), TDepthPalette::BlendColour(16, 17, c1, c2));
  }
  EXPECT_EQ(p.StripStart, -300);
  EXPECT_EQ(p.StripEnd, 1);  // 512 x 300 / 510 = 301.18 above the deep end
}

TEST(DepthPaletteStrip, EightBandsFillEveryPixelAndSmoothOffPaintsStartColours) {
  TDepthPalette p = Bands(8, -200, -10);
  p.BuildStrip();
  EXPECT_EQ(Pixel(p.Strip(), 0), EntryColour(p.GetEntry(0).Colour1));
  // Eight bands of 64 pixels leave no remainder, so the last pixel is 63/64 of the way and not the
  // end colour itself.
  EXPECT_EQ(Pixel(p.Strip(), 511), TDepthPalette::BlendColour(63, 64, EntryColour(p.GetEntry(7).Colour1),
                                                              EntryColour(p.GetEntry(7).Colour2)));
  EXPECT_EQ(p.StripStart, -200);
  EXPECT_EQ(p.StripEnd, -10);

  p.Smooth = false;
  p.BuildStrip();
  for (int x = 0; x < 512; ++x) ASSERT_EQ(Pixel(p.Strip(), x), EntryColour(p.GetEntry(x / 64).Colour1)) << x;
}

TEST(DepthPaletteStrip, EmptyAndOversizedPalettes) {
  TDepthPalette empty{TDepthPalette::NoLoad{}};
  empty.SetGreyFill(true);
  empty.BuildStrip();
  EXPECT_EQ(Pixel(empty.Strip(), 0), kPaletteGrey);
  EXPECT_EQ(Pixel(empty.Strip(), 511), kPaletteGrey);

  TDepthPalette many{TDepthPalette::NoLoad{}};
  // Two bands share each pixel. Red is i / 4, so only bands 1020 to 1023 reach the 255 expected in
  // the last pixel.
  for (int i = 0; i < 1024; ++i) many.AddEntry(i, i + 1, i / 4, 0, 0, 0, 0, 0);
  many.BuildStrip();
  EXPECT_EQ(Pixel(many.Strip(), 0), 0x000000u);
  EXPECT_EQ(Pixel(many.Strip(), 511), uint32_t(255) << 16);
  EXPECT_EQ(many.StripStart, 0);
  EXPECT_EQ(many.StripEnd, 1024);

  // Values at the ends of the integer range, with land: a strip all the same.
  TDepthPalette wide{TDepthPalette::NoLoad{}};
  // The span of 4294967295 does not fit in 32 bits. Thirty bands also leave two spare pixels,
  // which would carry the strip's end past INT32_MAX, so the end has to be held there.
  for (int i = 0; i < 30; ++i) wide.AddEntry(INT32_MIN, INT32_MAX, 10, 20, 30, 40, 50, 60);
  wide.LandTop = 100;
  wide.BuildStrip();
  EXPECT_EQ(wide.Strip().size(), QSize(512, 1));
  EXPECT_EQ(wide.StripStart, INT32_MIN);
  EXPECT_EQ(wide.StripEnd, INT32_MAX);
}

TEST(DepthPaletteStrip, NoLandLeavesTheStripUnsqueezed) {
  TDepthPalette a = Bands(8, -200, -10), b = Bands(8, -200, -10);
  a.BuildStrip();
  // A land top of 0 means no land, even though the palette ends at -10: no room is made for the 10
  // up to sea level. Spreading the same depths again changes nothing.
  b.SpreadDepths(-10, -200, 0);
  b.BuildStrip();
  EXPECT_EQ(a.Strip(), b.Strip());
}

TEST(DepthPaletteStrip, LandSqueezeBelowSeaLevel) {
  // -200 .. -10 with land up to 50: the water part shrinks to 512 x 190 / 250.
  for (bool grey : {true, false}) {
    TDepthPalette plain = Bands(8, -200, -10);
    // With flat bands a pixel of rounding in the squeeze still hits the same colour, so the band
    // middles can be compared exactly.
    plain.Smooth = false;
    plain.BuildStrip();
    TDepthPalette p = Bands(8, -200, -10);
    p.Smooth = false;
    p.SetGreyFill(grey);
    p.SpreadDepths(-10, -200, 50);
    p.BuildStrip();
    // K is the whole range over the water's range, about 1.316, and a pixel moves from x to x / K:
    // the middle of band 0 goes from 32 to 24, that of band 7 from 480 to 364.
    const float k = 250.0f / 190.0f;
    // The middle of each band lands where its values now lie.
    for (int i = 0; i < 8; ++i) {
      const int x = static_cast<int>((64 * i + 32) / k);
      EXPECT_EQ(Pixel(p.Strip(), x), EntryColour(p.GetEntry(i).Colour1)) << i;
    }
    // d = 388; the shallowest water colour reaches sea level (pixel 408:
    // 511 / 1.25 rounded, one less as the palette ends 5 or more below 0).
    const uint32_t shallowest = Pixel(plain.Strip(), 511);
    for (int x = 389; x <= 408; ++x) EXPECT_EQ(Pixel(p.Strip(), x), shallowest) << x;
    const uint32_t land = grey ? kPaletteGrey : kPaletteWhite;
    for (int x = 409; x < 512; ++x) ASSERT_EQ(Pixel(p.Strip(), x), land) << x;
  }
}

TEST(DepthPaletteStrip, LandSqueezeAboveSeaLevelMarksTheShore) {
  // -10 .. 10 with land up to 300: K = 15.5, d = 32 (511 / K truncated; the
  // last pixels rounded reach 33).
  TDepthPalette plain = Bands(8, -10, 10);
  plain.BuildStrip();
  TDepthPalette p = Bands(8, -10, 10);
  // Grey land sets the white shore pixel apart; with white land the two would have the same
  // colour.
  p.SetGreyFill(true);
  p.SpreadDepths(10, -10, 300);
  p.BuildStrip();
  EXPECT_EQ(p.StripEnd, 10);
  EXPECT_EQ(Pixel(p.Strip(), 0), Pixel(plain.Strip(), 15));  // the last of pixels 0..15 written there
  EXPECT_EQ(Pixel(p.Strip(), 32), kPaletteWhite);
  EXPECT_EQ(Pixel(p.Strip(), 33), Pixel(plain.Strip(), 511));
  for (int x = 34; x < 512; ++x) ASSERT_EQ(Pixel(p.Strip(), x), kPaletteGrey) << x;
}

TEST(DepthPaletteStrip, AShallowEndAboveTheLandTopStaysInsideTheStrip) {
  // -200 .. 100 with land up to 50: the strip is stretched, not squeezed.
  TDepthPalette plain = Bands(8, -200, 100);
  plain.BuildStrip();
  TDepthPalette p = Bands(8, -200, 100);
  p.SpreadDepths(100, -200, 50);
  p.BuildStrip();
  ASSERT_EQ(p.Strip().size(), QSize(512, 1));
  // K is below 1 here, so dividing by it would carry pixel 511 to about 613, past the strip's end.
  const float k = 250.0f / 300.0f;
  // Pixel x shows the value of the unsqueezed pixel x K.
  for (int x : {0, 100, 300, 511}) {
    const int src = static_cast<int>(std::floor(x * k));
    const uint32_t got = Pixel(p.Strip(), x);
    // Either neighbour is accepted, as the position x K may be cut or rounded: 100 x 0.833 = 83.3
    // allows 83 or 84.
    EXPECT_TRUE(got == Pixel(plain.Strip(), src) || got == Pixel(plain.Strip(), src + 1)) << x;
  }
}

TEST(DepthPaletteGradient, FillsTheRectangleFromTopToBottomColour) {
  QImage img(20, 40, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    // The inner block ends the painter before the image's pixels are read.
    QPainter painter(&img);
    FillGradientRect(painter, 2, 5, 0xFF0000, 0x0000FF, 12, 35);
  }
  auto near = [](QRgb got, int r, int g, int b) {
    // Over 30 rows a channel changes by 8.5 a row, so a tolerance of 10 allows about one row of
    // offset.
    return std::abs(qRed(got) - r) <= 10 && std::abs(qGreen(got) - g) <= 10 && std::abs(qBlue(got) - b) <= 10;
  };
  EXPECT_TRUE(near(img.pixel(5, 5), 255, 0, 0));
  EXPECT_TRUE(near(img.pixel(11, 34), 0, 0, 255));
  EXPECT_TRUE(near(img.pixel(5, 20), 128, 0, 128));
  EXPECT_EQ(img.pixel(5, 20), img.pixel(11, 20));  // vertical only
  // One point just outside each edge: left 2 and top 5 are painted, while right 12 and bottom 35
  // are not.
  for (auto [x, y] : {std::pair{1, 20}, {12, 20}, {5, 4}, {5, 35}}) EXPECT_EQ(img.pixel(x, y), qRgb(255, 255, 255));
}

TEST(ShippedPalettes, EightPalettesOfBandsFromDeepToShallow) {
  for (int n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    const std::string path = std::string(HX_SOURCE_DIR) + "/data/palettes/pal" + std::to_string(n) + ".cpt";
    ASSERT_TRUE(fs::exists(path)) << path;
    TDepthPalette p{TDepthPalette::NoLoad{}};
    p.LoadPaletteFile(path);
    ASSERT_GE(p.Count(), 6);
    ASSERT_LE(p.Count(), 30);
    for (int i = 0; i < p.Count(); ++i) {
      // Depths fall by 1000 a band and end at 0: with 8 bands the first runs from 8000 to 7000 and
      // the last from 1000 to 0.
      EXPECT_EQ(p.GetEntry(i).Z1, (p.Count() - i) * 1000);
      EXPECT_EQ(p.GetEntry(i).Z2, (p.Count() - i - 1) * 1000);
      if (i) {
        // Each band starts in the colour the one before ended in, so the blended strip has no jump
        // between bands.
        EXPECT_EQ(p.GetEntry(i).Colour1, p.GetEntry(i - 1).Colour2);
      }
    }
    p.BuildStrip();
    EXPECT_FALSE(p.Strip().isNull());
  }
}

}  // namespace
}  // namespace hx
