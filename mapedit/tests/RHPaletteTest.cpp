// The roughness/hardness palette without windows: its ".rh" files on disk,
// the lookups against the class chart, and the editing operations.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/ColourText.h"
#include "foundation/Format.h"
#include "mapedit/RHPalette.h"
#include "platform/testsupport/Bounded.h"
#include "platform/testsupport/TempPrefix.h"

#ifndef HX_SOURCE_DIR
// Taken when the build has not defined the source folder, so that the file still compiles. The
// path of the shipped palette is built from it.
#define HX_SOURCE_DIR ""
#endif

namespace hx::testing {
namespace {

using Axis = TRHPalette::Axis;

// Opened in binary so that CRLF pairs arrive unchanged. A file that cannot be opened gives an
// empty string, not an error.
std::string Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// An existing file is replaced, which ReaderTable relies on when it writes case.rh again for the
// next case.
void Put(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// The last line is ended as well, as in a file the palette writes.
std::string CrLf(std::initializer_list<std::string> lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// The text must end in CRLF, since a line is cut where the next pair is found. The final pair adds
// no empty entry: "a\r\nb\r\n" gives two lines.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find("\r\n", start);
    out.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// A class from bounds.
void SetClass(TRHPalette& p, int n, double r0, double r1, double h0, double h1, int32_t colour,
              const std::string& desc = {}) {
  // Goes through SetClassBounds, which writes the bounds as field texts with three decimals, and
  // through SetDescription, so leaving out the description clears an earlier one.
  p.SetClassBounds(n, {r0, r1, h0, h1}, colour);
  p.SetDescription(n, desc);
}

class RHPaletteFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = prefix.path() + "/data/RHPalettes";
    palette.SetPaletteFolder(folder);
    // The file carries a line with the date of the last update. Fixing the date makes two saves
    // comparable byte for byte.
    palette.UpdateDateOverride = "17/12/2026";
  }
  std::string File(const std::string& name) const { return folder + "/" + name; }

  TempPrefix prefix;
  std::string folder;
  TRHPalette palette;
};

TEST_F(RHPaletteFiles, SetPaletteFolderMakesTheFolderWithItsParents) {
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(RHPaletteFiles, WrittenFileHasItsSeventyLinesAndReadsBackToTheSameBytes) {
  palette.FillDefaultGrid(0);
  palette.SetDescription(2, "Sand, fine \"wet\"");
  palette.SetDescription(4, "Grus p\xC3\xA5 fjell");  // Windows-1252 holds it
  palette.SetDescription(5, "");
  palette.SetNoClassColour(0xF0CAA6);  // clSkyBlue
  palette.SetClassFieldColour(3, 0x123456, true);
  // Set after the grid was filled. Redrawing does not rescale the bounds, so class 1 still starts
  // at 0.000 in the file.
  palette.SetLimit(Axis::RoughMin, 12.345);
  ASSERT_TRUE(palette.RedrawChart());
  std::string error;
  ASSERT_TRUE(palette.SavePaletteFile("Reef", &error)) << error;
  EXPECT_EQ(palette.FSavedFile, "Reef.rh");
  EXPECT_EQ(palette.PaletteLabel, "Reef.rh");

  const std::string bytes = Bytes(File("Reef.rh"));
  const auto lines = Lines(bytes);
  // Nine header lines, thirty class lines, the separator and thirty descriptions.
  ASSERT_EQ(lines.size(), 70u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  EXPECT_EQ(lines[0], "3");
  EXPECT_EQ(lines[1], "30");
  EXPECT_EQ(lines[2], "0");
  // The two maxima come before the two minima: roughness maximum, hardness maximum, roughness
  // minimum, hardness minimum.
  EXPECT_EQ(lines[3], " 1.00000000000000E+0004");
  EXPECT_EQ(lines[4], " 1.00000000000000E+0004");
  EXPECT_EQ(lines[5], " 1.23500000000000E+0001");  // held to two decimals
  EXPECT_EQ(lines[6], " 0.00000000000000E+0000");
  EXPECT_EQ(lines[7], "Last Update ddmmyyyy:17/12/2026");
  EXPECT_EQ(lines[8], "clSkyBlue");
  // Classes are written from 30 down to 1, so class n is at index 39 - n: class 30 at 9, class 3
  // at 36, class 1 at 38.
  EXPECT_EQ(lines[9], "30,8333.333,10000.000,8000.000,10000.000,$0000A0FF");
  EXPECT_EQ(lines[36], "3,3333.333,5000.000,0.000,2000.000,$00123456");
  EXPECT_EQ(lines[38], "1,0.000,1666.667,0.000,2000.000,$00005F00");
  EXPECT_EQ(lines[39], "*DESC*,*DESC*,*DESC*");
  // Descriptions run upwards after the separator at index 39, so class n is at 39 + n and class 30
  // ends the file at 69.
  EXPECT_EQ(lines[40], "D1,1,\"Rough / some Seagrass\"");
  // A quote inside a quoted field is doubled, and the comma needs the quotes around it to stay
  // part of the field.
  EXPECT_EQ(lines[41], "D2,2,\"Sand, fine \"\"wet\"\"\"");
  // In memory descriptions are UTF-8, where this letter takes two bytes; the file holds its single
  // Windows-1252 byte.
  EXPECT_EQ(lines[43], "D4,4,\"Grus p\xE5 fjell\"");
  EXPECT_EQ(lines[44], "D5,5,\"\"");
  EXPECT_EQ(lines[69], "D30,30,\"Silt\"");

  TRHPalette other;
  other.SetPaletteFolder(folder);
  // The second palette needs the same fixed date, or the byte comparison of the copy would fail on
  // the date line alone.
  other.UpdateDateOverride = "17/12/2026";
  std::string message;
  ASSERT_TRUE(other.SelectPalette("Reef.rh", &message)) << message;
  EXPECT_EQ(message, "");
  EXPECT_EQ(other.Fields(2).Description, "Sand, fine \"wet\"");
  EXPECT_EQ(other.Fields(4).Description, "Grus p\xC3\xA5 fjell");
  EXPECT_EQ(other.Fields(5).Description, "");
  EXPECT_DOUBLE_EQ(other.Limit(Axis::RoughMin), 12.35);
  ASSERT_TRUE(other.SavePaletteFile("Copy", &error)) << error;
  // Reading and writing again must change nothing: bounds keep their text, colours their names and
  // limits their digits.
  EXPECT_EQ(Bytes(File("Copy.rh")), bytes);

  // The summary: class lines in file order, descriptions, the no-class colour.
  const auto& s = other.Summary();
  // Thirty classes, thirty descriptions and the no-class colour.
  ASSERT_EQ(s.size(), 61u);
  EXPECT_EQ(s[0], "30=$0000A0FF");
  EXPECT_EQ(s[29], "1=$00005F00");
  EXPECT_EQ(s[30], "D1=Rough / some Seagrass");
  EXPECT_EQ(s[31], "D2=Sand, fine \"wet\"");
  EXPECT_EQ(s[60], "clSkyBlue");
}

TEST_F(RHPaletteFiles, DescriptionsBeyondTheCodePageAreKeptInUtf8) {
  palette.SetDescription(6, "\xD0\x98\xD0\xBB");  // Cyrillic: no Windows-1252 form
  // Class 7's text would fit Windows-1252 and class 6's does not. They share one file, so the
  // choice of encoding must suit both when it is read back.
  palette.SetDescription(7, "Grus p\xC3\xA5 fjell");
  ASSERT_TRUE(palette.SavePaletteFile("Cyr"));
  TRHPalette other;
  other.SetPaletteFolder(folder);
  ASSERT_TRUE(other.SelectPalette("Cyr.rh"));
  EXPECT_EQ(other.Fields(6).Description, "\xD0\x98\xD0\xBB");
  EXPECT_EQ(other.Fields(7).Description, "Grus p\xC3\xA5 fjell");
}

TEST_F(RHPaletteFiles, SavingOverAFileThatCannotBeWrittenKeepsItAndSaysWhy) {
  ASSERT_TRUE(palette.SavePaletteFile("Locked"));
  const std::string before = Bytes(File("Locked.rh"));
  // The folder stays writable, so replacing the file by renaming would still succeed on POSIX
  // systems. The refusal must therefore come from looking at the file's own permission.
  std::filesystem::permissions(File("Locked.rh"), std::filesystem::perms::owner_read);
  // Changes the palette, so that an overwrite would show up as different bytes.
  palette.FillDefaultGrid(1);
  std::string error;
  EXPECT_FALSE(palette.SavePaletteFile("Locked", &error));
  EXPECT_NE(error.find("read-only"), std::string::npos) << error;
  EXPECT_EQ(Bytes(File("Locked.rh")), before);
}

// A palette with classes 1 and 2 in use, loaded from a file, to see what a
// later read keeps and replaces.
constexpr const char* kBase =
    "3\r\n30\r\n0\r\n10000\r\n10000\r\n0\r\n0\r\nLast Update ddmmyyyy:01/01/2020\r\nclRed\r\n"
    "2,100,200,100,200,clLime\r\n1,0,100,0,100,clBlue\r\n*DESC*,*DESC*,*DESC*\r\n"
    "D1,1,\"Base one\"\r\nD2,2,\"Base two\"\r\n";

// Each case is read on top of the same base palette, which makes visible both what a good file
// leaves in place and that a bad one leaves the base whole.
TEST_F(RHPaletteFiles, ReaderTable) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    std::string message;  // what the user is told
    std::function<void(const TRHPalette&)> check;
  };
  const std::string head = "3\r\n30\r\n0\r\n10000\r\n10000\r\n0\r\n0\r\nLast Update ddmmyyyy:01/01/2020\r\n";
  const std::vector<Case> cases = {
      {"version 1: no minimum lines",
       CrLf({"1", "30", "1", "2.07", "1.5", "Last Update ddmmyyyy:01/01/2020", "clAqua", "1,0.5,1.0,0.2,0.9,clBlue",
             "*DESC*,*DESC*,*DESC*", "D1,1,\"Shell\""}),
       true, "",
       [](const TRHPalette& p) {
         // The older layout has the two maxima directly followed by the date line, so both minima
         // come out as 0.
         EXPECT_EQ(p.ScaleIndex(), TRHPalette::kRoxannScale);
         EXPECT_DOUBLE_EQ(p.Limit(Axis::RoughMax), 2.07);
         EXPECT_DOUBLE_EQ(p.Limit(Axis::HardMax), 1.5);
         EXPECT_DOUBLE_EQ(p.Limit(Axis::RoughMin), 0);
         EXPECT_DOUBLE_EQ(p.Limit(Axis::HardMin), 0);
         // Palette colours hold blue in the high byte and red in the low one, so aqua is 0xFFFF00.
         EXPECT_EQ(p.NoClassColour(), 0xFFFF00);
         // The text of a bound is kept as it stood in the file next to its parsed number.
         EXPECT_EQ(p.Class(1).RoughMaxText, "1.0");
         EXPECT_DOUBLE_EQ(p.Class(1).HardMax, 0.9);
         EXPECT_EQ(p.Summary(), (std::vector<std::string>{"1=clBlue", "D1=Shell", "clAqua"}));
       }},
      {"missing lines keep the classes the file lacks and the colour",
       CrLf({"3", "30", "0", "5000"}), true, "",
       [](const TRHPalette& p) {
         EXPECT_DOUBLE_EQ(p.Limit(Axis::RoughMax), 5000);
         // The file stops after the roughness maximum, so this limit has no line of its own.
         EXPECT_DOUBLE_EQ(p.Limit(Axis::HardMax), 10000);
         EXPECT_EQ(p.NoClassColour(), 0x0000FF);  // the base's clRed
         EXPECT_EQ(p.Class(2).RoughMinText, "100");
         EXPECT_EQ(p.Fields(1).Description, "Base one");
         // The summary lists what this file supplied, so the base's classes do not appear in it
         // although they are still in use.
         EXPECT_EQ(p.Summary(), (std::vector<std::string>{"clRed"}));
       }},
      {"unreadable scale, limits and colour take their defaults",
       CrLf({"3", "30", "x", "big", "", "-5", "20000", "Last", "nocolour"}), true, "",
       [](const TRHPalette& p) {
         EXPECT_EQ(p.ScaleIndex(), 0);
         // Neither "big" nor an empty line is a number, and both maxima fall back to the full
         // range.
         EXPECT_DOUBLE_EQ(p.Limit(Axis::RoughMax), 10000);
         EXPECT_DOUBLE_EQ(p.Limit(Axis::HardMax), 10000);
         EXPECT_DOUBLE_EQ(p.Limit(Axis::RoughMin), 0);      // -5 clamped
         EXPECT_DOUBLE_EQ(p.Limit(Axis::HardMin), 10000);   // 20000 clamped
         EXPECT_EQ(p.NoClassColour(), 0x0000FF);
       }},
      {"colour forms", head + CrLf({"clRed", "3,0,1,0,1,clSkyBlue", "4,0,1,0,1,$00123456", "5,0,1,0,1,255",
                                    "6,0,1,0,1,0x00ABCDEF", "7, 0 , 1 ,0,1,clmaroon"}),
       true, "",
       [](const TRHPalette& p) {
         // Colours may be a name in either case, $ or 0x hexadecimal, or decimal.
         EXPECT_EQ(p.Fields(3).Colour, 0xF0CAA6);
         EXPECT_EQ(p.Fields(4).Colour, 0x123456);
         EXPECT_EQ(p.Fields(5).Colour, 255);
         EXPECT_EQ(p.Fields(6).Colour, 0xABCDEF);
         EXPECT_EQ(p.Fields(7).Colour, 0x000080);
         EXPECT_EQ(p.Fields(7).Bound[0], "0");  // blanks end fields
         EXPECT_EQ(p.Summary()[0], "3=clSkyBlue");
         // The summary names a colour where it can: the file said 255, which is clRed. Index 2 is
         // the third class line, since the order of the file is kept.
         EXPECT_EQ(p.Summary()[2], "5=clRed");
       }},
      {"a bad class colour stops the read", head + CrLf({"clRed", "3,0,1,0,1,clBlue", "4,0,1,0,1,reddish"}), false,
       "Invalid palette file. Error='reddish' is not a valid integer value", {}},
      {"a bad version stops the read", CrLf({"three", "30"}), false,
       "Invalid palette file. Error='three' is not a valid integer value", {}},
      {"an empty file has no version", "", false, "Invalid palette file. Error='' is not a valid integer value", {}},
      {"a short class line stops the read", head + CrLf({"clRed", "3,0,1,0,1,clBlue", "4,0,1,0"}), false,
       "Invalid palette file. Error=line 11 has 4 fields where a class line needs six", {}},
      {"a short description line stops the read", head + CrLf({"clRed", "*DESC*,*DESC*,*DESC*", "D1,1"}), false,
       "Invalid palette file. Error=line 11 has 2 fields where a description line needs three", {}},
      {"class and description numbers outside 1..30 are ignored",
       head + CrLf({"clRed", "0,0,1,0,1,clBlue", "31,0,1,0,1,clBlue", "x,0,1,0,1,clBlue", "", "*DESC*,*DESC*,*DESC*",
                    "D0,0,\"zero\"", "D31,31,\"big\"", "E1,1,\"e\"", "D2,two,\"Second\""}),
       true, "",
       [](const TRHPalette& p) {
         // D0, D31 and E1 do not name a class from 1 to 30, so their lines change nothing and the
         // base's text remains.
         EXPECT_EQ(p.Fields(1).Description, "Base one");
         // The class comes from the D2 in the first field. The second field is just the key shown
         // with it, so "two" is accepted there.
         EXPECT_EQ(p.Fields(2).Description, "Second");
         EXPECT_EQ(p.Fields(2).Key, "two");
         EXPECT_EQ(p.Summary(), (std::vector<std::string>{"D2=Second", "clRed"}));
       }},
      {"quoted commas, doubled quotes and blanks", head + CrLf({"clRed", "*DESC*,*DESC*,*DESC*",
                                                                "D1,1,\"Sand, fine \"\"wet\"\"\"",
                                                                "  D2 , 2 ,Fine sand", "D3,3,\"\"", "D4,4,\"open"}),
       true, "",
       [](const TRHPalette& p) {
         EXPECT_EQ(p.Fields(1).Description, "Sand, fine \"wet\"");
         // Without quotes a blank ends the field, so "Fine sand" is cut to its first word.
         EXPECT_EQ(p.Fields(2).Description, "Fine");
         EXPECT_EQ(p.Fields(3).Description, "");
         // A quote that is not closed runs to the end of the line.
         EXPECT_EQ(p.Fields(4).Description, "open");
       }},
      {"Windows-1252 descriptions", head + CrLf({"clRed", "*DESC*,*DESC*,*DESC*", "D1,1,\"Grus p\xE5 fjell\""}),
       true, "", [](const TRHPalette& p) { EXPECT_EQ(p.Fields(1).Description, "Grus p\xC3\xA5 fjell"); }},
      {"UTF-8 descriptions", head + CrLf({"clRed", "*DESC*,*DESC*,*DESC*", "D1,1,\"\xD0\x98\xD0\xBB \xC3\xA6\""}),
       true, "", [](const TRHPalette& p) { EXPECT_EQ(p.Fields(1).Description, "\xD0\x98\xD0\xBB \xC3\xA6"); }},
      {"LF line ends", "3\n30\n0\n10000\n10000\n0\n0\nLast\nclGreen\n3,1,2,3,4,clRed\n", true, "",
       [](const TRHPalette& p) {
         EXPECT_EQ(p.NoClassColour(), 0x008000);
         EXPECT_EQ(p.Fields(3).Bound[3], "4");
       }},
      {"a bound that is no number is told at the redraw", head + CrLf({"clRed", "3,abc,2,3,4,clRed"}), true,
       "Please ensure all boxes have a valid value or first box in line is empty to ignore.", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new palette for each case keeps one case's classes and colours out of the next.
    TRHPalette p;
    p.SetPaletteFolder(folder);
    Put(File("base.rh"), kBase);
    ASSERT_TRUE(p.SelectPalette("base.rh"));
    Put(File("case.rh"), c.bytes);
    std::string message;
    EXPECT_EQ(p.SelectPalette("case.rh", &message), c.ok);
    // A read can succeed and still have something to tell: the bound that is no number loads, and
    // the message comes from the redraw.
    EXPECT_EQ(message, c.message);
    if (c.ok) {
      EXPECT_EQ(p.FPaletteFile, "case.rh");
      EXPECT_EQ(p.FPaletteName, "case");
      EXPECT_EQ(p.PaletteLabel, "case.rh");
      // Cases without a check of their own hold an empty function, and calling one would throw.
      if (c.check) c.check(p);
    } else {
      // The previous palette stays whole.
      EXPECT_EQ(p.FPaletteFile, "base.rh");
      EXPECT_EQ(p.PaletteLabel, "base.rh");
      // Some failing files hold a good line for class 3 before the bad one. It must not show, so
      // nothing is taken over until the whole file has been read.
      EXPECT_EQ(p.Fields(3).Bound[0], "");
      EXPECT_EQ(p.Fields(1).Description, "Base one");
      EXPECT_EQ(p.NoClassColour(), 0x0000FF);
      EXPECT_EQ(p.Summary().back(), "clRed");
      // The lookup must still answer from the base, where class 2 covers 100 to 200 on both axes.
      EXPECT_EQ(p.ClassIndexAt(Hardness(150), Roughness(150)), 2);
    }
  }
}

TEST_F(RHPaletteFiles, TheShippedDefaultPaletteReadsWhole) {
  const std::string shipped = std::string(HX_SOURCE_DIR) + "/data/rhpalettes/Halvorix.rhd";
  ASSERT_TRUE(std::filesystem::exists(shipped));
  // Palettes are selected by name from the palette folder, and selecting can rewrite a file, so a
  // copy is used and the source tree stays untouched.
  std::filesystem::copy_file(shipped, File("Halvorix.rhd"));
  std::string message;
  ASSERT_TRUE(palette.SelectPalette("Halvorix.rhd", &message)) << message;
  EXPECT_EQ(message, "");
  EXPECT_EQ(palette.FPaletteName, "Halvorix");
  EXPECT_EQ(palette.Summary().size(), 61u);
  for (int n = 1; n <= 30; ++n) EXPECT_FALSE(palette.Class(n).RoughMinText.empty()) << n;
  // The two ends of the grid: class 1 lies at the low corner of both axes and class 30 at the high
  // one.
  EXPECT_EQ(palette.ClassIndexAt(Hardness(500), Roughness(500)), 1);
  EXPECT_EQ(palette.ClassIndexAt(Hardness(9999), Roughness(9999)), 30);
  EXPECT_EQ(palette.ClassDescription(Roughness(9999), Hardness(9999)), "Silt");
  // Written again it is the same file: the editor's own form.
  ASSERT_TRUE(palette.SavePaletteFile("Again"));
  // The date line is part of the comparison, so the date fixed in SetUp must equal the one in the
  // shipped file. Changing either breaks this check.
  EXPECT_EQ(Bytes(File("Again.rh")), Bytes(shipped));
}

TEST_F(RHPaletteFiles, MissingAndEmptyNames) {
  // Starts with a text to show that an empty name clears the message instead of leaving it alone.
  std::string message = "x";
  EXPECT_FALSE(palette.LoadPaletteFile("", &message));
  EXPECT_EQ(message, "");
  EXPECT_FALSE(palette.SelectPalette("Nowhere.rh", &message));
  EXPECT_EQ(message, "Missing RH palette Nowhere.rh");
}

TEST_F(RHPaletteFiles, SystemColoursAreConvertedAndOnlyTheFileReadIsRewritten) {
  const std::string text =
      "3\r\n30\r\n0\r\n10000\r\n10000\r\n0\r\n0\r\nLast Update ddmmyyyy:01/01/2020\r\nclBtnFace\r\n"
      "1,0,100,0,100,clBtnFace\r\n2,100,200,100,200,clInfoBk\r\n";
  // Two copies of the same bytes, so that a write to either can be told from the original text.
  Put(File("Reef.rh"), text);
  Put(File("Reef.rh.bak"), text);

  ASSERT_TRUE(palette.SelectPalette("Reef.rh.bak"));
  // The file named a system colour. The class ends up with the plain colour it resolves to, found
  // here by converting to RGB and back.
  EXPECT_EQ(palette.Fields(1).Colour, RgbToColour(ColourToRgb(int32_t(0xFF00000F))));
  EXPECT_EQ(palette.Summary()[0], "1=$00F0F0F0");
  // The name written would be "Reef.rh.rh": not the file read, so nothing is written.
  EXPECT_EQ(Bytes(File("Reef.rh.bak")), text);
  EXPECT_FALSE(std::filesystem::exists(File("Reef.rh.rh")));
  EXPECT_EQ(Bytes(File("Reef.rh")), text);

  ASSERT_TRUE(palette.SelectPalette("Reef.rh"));
  // Selecting this file saved it again, because the name built for saving is the file just read.
  // The eleven lines have grown to the full seventy.
  const auto lines = Lines(Bytes(File("Reef.rh")));
  ASSERT_EQ(lines.size(), 70u);
  EXPECT_EQ(lines[8], "clBtnFace");  // the no-class colour may be a system colour
  // The bounds keep the short texts of the original; just the colour of the class has been
  // converted.
  EXPECT_EQ(lines[38], "1,0,100,0,100,$00F0F0F0");
  EXPECT_EQ(lines[37], "2,100,200,100,200,$00E1FFFF");
}

// A NUL ends the text being split: it is no field, and the split ends.
TEST(RHPaletteSplit, TextEndsAtANul) {
  using V = std::vector<std::string>;
  // The lengths are given explicitly because a string built from a literal alone would stop at its
  // first NUL. In the last case the comma has already begun a second field, so an empty one is
  // kept; four NULs begin none.
  const struct {
    std::string text;
    V fields;
  } cases[] = {
      {std::string("1,2\0,3", 6), V{"1", "2"}},
      {std::string("\0\0\0\0", 4), V{}},
      {std::string("D1,1,\"Sh\0ell\"", 14), V{"D1", "1", "Sh"}},
      {std::string("4,\0", 3), V{"4", ""}},
  };
  for (const auto& c : cases) {
    // The comparison is made inside the bounded run and comes back as a number: 0 for equal, 1 for
    // different.
    const int rc = RunBounded([&] { return TRHPalette::SplitCommaText(c.text) == c.fields ? 0 : 1; },
                              hx::testing::kPromptly, rlim_t(1) << 30);
    // The distance from the start of the array is the index of the case.
    EXPECT_EQ(rc, 0) << "case " << &c - cases;
  }
}

// Damaged palettes (a NUL, a zero-filled tail as after a power cut, a file
// far beyond a palette's size) are refused at once with a message, and the
// palette read before stays.
TEST_F(RHPaletteFiles, DamagedFilesAreRefusedAndThePaletteReadBeforeStays) {
  palette.FillDefaultGrid(0);
  palette.SetDescription(1, "Shell");
  ASSERT_TRUE(palette.SavePaletteFile("Good"));
  // Selected after saving, so that there is a palette read from a file whose name and summary must
  // outlast the bad reads.
  ASSERT_TRUE(palette.SelectPalette("Good.rh"));
  const std::string good = Bytes(File("Good.rh"));
  const std::vector<std::string> summary = palette.Summary();

  std::string nulInClass = good;
  // The match starts at the CRLF, so four further on is the comma after 30. Searching for "30,"
  // with the line end in front avoids other places where these digits occur.
  nulInClass[good.find("\r\n30,") + 4] = '\0';
  std::string zeroTail = good;
  // Everything from the middle on becomes NUL, while the header and the first class lines stay
  // readable.
  std::fill(zeroTail.begin() + std::ptrdiff_t(good.size() / 2), zeroTail.end(), '\0');
  std::string nulInDescription = good;
  nulInDescription[good.find("Shell") + 2] = '\0';
  const struct {
    const char* name;
    std::string bytes;
    std::string why;
  } cases[] = {
      {"a NUL in a class line", nulInClass, "holds NUL bytes"},
      {"a zero-filled tail", zeroTail, "holds NUL bytes"},
      {"zeros only", std::string(4096, '\0'), "holds NUL bytes"},
      {"a NUL in a description", nulInDescription, "holds NUL bytes"},
      {"far beyond a palette's size", good + std::string(200000, '\n'), "more than a palette's"},
  };
  for (const auto& c : cases) {
    Put(File("Bad.rh"), c.bytes);
    // The code tells which expectation failed: 1 the file was accepted, 2 the message was wrong, 3
    // the earlier palette was changed.
    const int rc = RunBounded(
        [&] {
          std::string message;
          if (palette.SelectPalette("Bad.rh", &message)) return 1;
          if (message.rfind("Invalid palette file. Error=", 0) != 0 || message.find(c.why) == std::string::npos)
            return 2;
          return palette.FPaletteFile == "Good.rh" && palette.Summary() == summary ? 0 : 3;
        },
        hx::testing::kPromptly, rlim_t(1) << 30);
    EXPECT_EQ(rc, 0) << c.name;
  }
}

// ---------------------------------------------------------------------------

class RHPaletteLookups : public ::testing::Test {
 protected:
  TRHPalette p;
};

// The chart against rectangles worked out here: classes painted 30 down to 1,
// halves to even, right and bottom edges outside.
TEST_F(RHPaletteLookups, EveryChartPixelMatchesTheClassRectangles) {
  // Set to a grey that no class uses, so that pixels outside the boxes can be told from painted
  // ones.
  p.SetNoClassColour(0x404040);
  SetClass(p, 3, 1000, 5000, 2000, 6000, 0x0000FF);
  SetClass(p, 7, 3000, 9000, 4000, 9500, 0x00FF00);
  SetClass(p, 12, 0, 10000, 0, 1289.47, 0xFF0000);     // an edge at 49.9998 pixels
  SetClass(p, 20, 7500, 20000, -100, 500, 0x00FFFF);  // beyond the axes
  SetClass(p, 25, 6000, 4000, 0, 10000, 0xFFFFFF);    // min above max: nothing
  // The limits change after the bounds were set. Without LimitChanged the bounds are not rescaled,
  // so the same boxes land on other pixels.
  p.SetLimit(Axis::RoughMin, 500);
  p.SetLimit(Axis::HardMax, 9800);
  ASSERT_TRUE(p.RedrawChart());

  struct Rect {
    int left, top, right, bottom;
    uint32_t rgb;
  };
  std::vector<Rect> rects;  // in lookup order: 1 first
  for (int n = 1; n <= 30; ++n) {
    const auto& c = p.Class(n);
    // An empty first bound marks a class as unused, the same rule the error message about the
    // boxes describes.
    if (c.RoughMinText.empty()) continue;
    // Rows count down from the top, so the scaled value is taken from 380. Class 3's roughness of
    // 1000 gives 500 / 9500 * 380 = 20, row 360, and 5000 gives row 200. nearbyint rounds halves
    // to even in the default mode.
    auto rr = [&](double v) { return 380 - int(std::nearbyint((v - 500) / 9500 * 380)); };
    auto hh = [&](double v) { return int(std::nearbyint(v / 9800 * 380)); };
    // The roughness maximum gives the top and the minimum the bottom. Class 25 has them reversed,
    // so its top lies below its bottom and no pixel matches.
    rects.push_back({hh(c.HardMin), rr(c.RoughMax), hh(c.HardMax), rr(c.RoughMin), ColourToRgb(c.Colour)});
  }
  const QImage& chart = p.Chart();
  ASSERT_EQ(chart.size(), QSize(380, 380));
  int differ = 0;
  for (int y = 0; y < 380; ++y)
    for (int x = 0; x < 380; ++x) {
      uint32_t want = 0x404040;
      for (const auto& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
          want = r.rgb;
          break;
        }
      // Counts each wrong pixel but reports just the first four, since a shifted edge would
      // otherwise print hundreds of lines.
      if ((chart.pixel(x, y) & 0xFFFFFFu) != want && ++differ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << chart.pixel(x, y) << " not " << want;
    }
  EXPECT_EQ(differ, 0);
  // 1289.47 / 9800 * 380 is just under 50 and rounds to it. The right edge is outside the box, so
  // column 49 is the last one painted.
  EXPECT_EQ(chart.pixel(49, 0) & 0xFFFFFFu, 0x0000FFu);  // class 12 ends before column 50
  EXPECT_EQ(chart.pixel(50, 0) & 0xFFFFFFu, 0x404040u);
}

TEST_F(RHPaletteLookups, OverlapsEdgesAndValuesBeyondTheLimits) {
  SetClass(p, 3, 2000, 6000, 2000, 6000, 0x0000FF, "Three");
  SetClass(p, 7, 4000, 8000, 4000, 8000, 0x00FF00, "Seven");
  SetClass(p, 9, 9000, 10000, 0, 1000, 0xFF0000, "Top left");
  SetClass(p, 10, 6000, 7000, 9000, 10000, 0x00FFFF, "Right");
  SetClass(p, 11, 7000, 7500, 9000, 10000, 0xFF00FF, "Right above");
  ASSERT_TRUE(p.RedrawChart());
  // On a box's edge the class lookup is inclusive while the chart leaves a
  // box's right and bottom pixel to its neighbour: colours are checked inside.
  struct Case {
    int r, h, cls;
    bool edge;
  } cases[] = {
      {5000, 5000, 3, false},   // the overlap: the lower number
      {7000, 7000, 7, false},   {3000, 3000, 3, false},  {1000, 1000, 0, false},
      {6000, 6000, 3, true},    // on both edges: the lower number
      {8000, 8000, 7, true},    // inclusive
      {7000, 9500, 10, true},   // common edge of 10 and 11
      {20000, -50, 9, false},   // above the roughness maximum, below the hardness minimum: onto class 9
      {-10, 20000, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.h));
    // Readings are held to the axes before the lookup: (20000, -50) becomes (10000, 0), which lies
    // in class 9.
    EXPECT_EQ(p.ClassIndexAt(Hardness(c.h), Roughness(c.r)), c.cls);
    EXPECT_EQ(p.ClassDescription(Roughness(c.r), Hardness(c.h)), c.cls ? p.Class(c.cls).Description : "");
    // Where no class matches, the expected colour is 0, since this palette's no-class colour was
    // not set.
    if (!c.edge) EXPECT_EQ(p.ColourAt(Roughness(c.r), Hardness(c.h)), c.cls ? p.Class(c.cls).Colour : 0);
  }
  // 0 and 31 lie just outside the class numbers and give 0 instead of reading beyond the table.
  EXPECT_EQ(p.ClassColour(0), 0);
  EXPECT_EQ(p.ClassColour(31), 0);
  EXPECT_EQ(p.ClassColour(7), 0x00FF00);
  // Pixels of values outside the axes are the chart's edges.
  EXPECT_EQ(p.ValueToPixel(Roughness(20000), Hardness(-50)).x, 0);
  EXPECT_EQ(p.ValueToPixel(Roughness(20000), Hardness(-50)).y, 0);
  // The axis ends fall on pixel 380 of a chart that runs from 0 to 379, so they are held to the
  // last one.
  EXPECT_EQ(p.ValueToPixel(Roughness(-1), Hardness(10000)).x, 379);
  EXPECT_EQ(p.ValueToPixel(Roughness(-1), Hardness(10000)).y, 379);

  // Starts with a stale row to show that FillLegend replaces the list and does not add to it.
  TLegendRows rows{{"old", "row"}};
  p.FillLegend(rows);
  EXPECT_EQ(rows, (TLegendRows{{"3", "Three"}, {"7", "Seven"}, {"9", "Top left"}, {"10", "Right"},
                               {"11", "Right above"}}));
}

TEST_F(RHPaletteLookups, NoClassInUse) {
  p.SetNoClassColour(0x00FFFF);
  ASSERT_TRUE(p.RedrawChart());
  EXPECT_EQ(p.ClassIndexAt(Hardness(100), Roughness(100)), 0);
  EXPECT_EQ(p.ColourAt(Roughness(100), Hardness(100)), 0x00FFFF);
  // More rows than there are classes, so leftovers would show if the list were overwritten in
  // place.
  TLegendRows rows(40, {"k", "v"});
  p.FillLegend(rows);
  EXPECT_TRUE(rows.empty());
  const QImage& c = p.Chart();
  EXPECT_EQ(c.pixel(0, 0), c.pixel(379, 379));
}

TEST_F(RHPaletteLookups, RoxannScaleTransformsTheRawValues) {
  EXPECT_NEAR(double(TRHPalette::Roxann(10000)), 2.02361, 1e-5);
  // Readings of zero and below give exactly 0, so a negative raw value cannot reach the transform.
  EXPECT_EQ(TRHPalette::Roxann(0), 0.0L);
  EXPECT_EQ(TRHPalette::Roxann(-5), 0.0L);
  p.SetScaleIndex(TRHPalette::kRoxannScale);
  p.SetLimit(Axis::RoughMax, 2.07);
  p.SetLimit(Axis::HardMax, 2.07);
  p.UpdateAxisRanges();
  SetClass(p, 1, 0, 1.0, 0, 1.0, 0x0000FF, "Soft");
  SetClass(p, 2, 1.0, 2.07, 1.0, 2.07, 0x00FF00, "Hard");
  ASSERT_TRUE(p.RedrawChart());
  // raw 2442 -> about 1.0000; raw 10000 -> 2.0236
  EXPECT_EQ(p.ClassIndexAt(Hardness(2000), Roughness(2000)), 1);
  EXPECT_EQ(p.ClassIndexAt(Hardness(10000), Roughness(10000)), 2);
  EXPECT_EQ(p.ClassIndexAt(Hardness(60000), Roughness(60000)), 2);  // clamped to 2.07
  EXPECT_EQ(p.ColourAt(Roughness(10000), Hardness(10000)), 0x00FF00);
  const TChartPixel top = p.ValueToPixel(Roughness(10000), Hardness(10000));
  // The conversion cuts off the fraction: the column is 371.48, so 371, and the row 380 - 371.48 =
  // 8.52, so 8.
  EXPECT_EQ(top.x, int(2.0236149 / 2.07 * 380));
  EXPECT_EQ(top.y, int(380 - 2.0236149 / 2.07 * 380));
  EXPECT_EQ(p.ValueToPixel(Roughness(5000), Hardness(0)).x, 0);
  EXPECT_EQ(p.ValueToPixel(Roughness(0), Hardness(5000)).y, 379);
  // The marker: rounded, clamped.
  const TChartPixel m = p.MarkerPixel(Roughness(10000), Hardness(10000));
  EXPECT_EQ(m.x, int(std::nearbyint(2.0236149 / 2.07 * 380)));
  // The marker rounds where ValueToPixel cuts off, so the same reading gives row 9 here instead of
  // 8.
  EXPECT_EQ(m.y, int(std::nearbyint(380 - 2.0236149 / 2.07 * 380)));
}

// A bound that is the double nearest to a transformed reading: the class
// lookup answers as the extended value compares, on either side.
TEST_F(RHPaletteLookups, RoxannBoundsNextToATransformedValue) {
  p.SetScaleIndex(TRHPalette::kRoxannScale);
  p.SetLimit(Axis::RoughMax, 2.07);
  p.SetLimit(Axis::HardMax, 2.07);
  int checked = 0, sides[3] = {0, 0, 0};
  for (int raw = 1; raw < 400 && checked < 6; ++raw) {
    const long double t = TRHPalette::Roxann(raw);
    const double d = double(t);
    // A value that fits a double exactly has no side to test. The loop depends on long double
    // being wider than double; where the two are the same, none of the readings would pass this
    // line.
    if (static_cast<long double>(d) == t) continue;
    ++checked;
    // Class 1 ends at d, class 2 starts at d.
    p.SetClassBounds(1, {0, 0, 0, 2.07}, 0x0000FF);
    p.SetClassBounds(2, {0, 0, 0, 2.07}, 0x00FF00);
    p.SetBoundText(1, TRHPalette::kRoughMax, FormatFloat("0.000", 0));
    ASSERT_TRUE(p.RedrawChart());
    // Put the exact double into the class table through a text that reads back to it.
    char text[64];
    // Seventeen significant digits bring back the same double when read. SetClassBounds would not
    // do, as it writes three decimals.
    std::snprintf(text, sizeof text, "%.17g", d);
    p.SetBoundText(1, TRHPalette::kRoughMax, text);
    p.SetBoundText(2, TRHPalette::kRoughMin, text);
    p.SetBoundText(2, TRHPalette::kRoughMax, "2.07");
    ASSERT_TRUE(p.RedrawChart());
    ASSERT_EQ(p.Class(1).RoughMax, d);
    // Both classes include d itself, and on a tie the lower number wins. A reading rounded to
    // double before the comparison would equal d and give class 1 each time, so the cases wanting
    // class 2 show that the extended value is used.
    const int want = t <= static_cast<long double>(d) ? 1 : 2;
    ++sides[want];
    EXPECT_EQ(p.ClassIndexAt(Hardness(5000), Roughness(raw)), want) << raw;
  }
  EXPECT_EQ(checked, 6);
  // Rounding to double goes up for some readings and down for others; both must have occurred, or
  // half of the comparison would be untested.
  EXPECT_GT(sides[1], 0);  // readings just below a bound and just above one
  EXPECT_GT(sides[2], 0);
}

TEST_F(RHPaletteLookups, DefaultScaleMarkerAndPixelConversions) {
  struct Case {
    int r, h, x, y;
  } cases[] = {{0, 0, 0, 379}, {10000, 10000, 379, 0}, {5000, 5000, 190, 190}, {20000, -3, 0, 0}, {2500, 1250, 48, 285}};
  for (const auto& c : cases) {
    // (2500, 1250) gives column 1250 / 10000 * 380 = 47.5, rounded to 48, and row 380 - 95 = 285.
    // Values at an axis end are held to 379.
    const TChartPixel m = p.MarkerPixel(Roughness(c.r), Hardness(c.h));
    EXPECT_EQ(m.x, c.x) << c.r << "," << c.h;
    EXPECT_EQ(m.y, c.y) << c.r << "," << c.h;
  }
  EXPECT_FLOAT_EQ(p.PixelToRough(380), 0);
  EXPECT_FLOAT_EQ(p.PixelToRough(0), 10000);
  // A column stands for its right edge, (x + 1) / 380: 379 gives the full 10000 and 189 gives
  // 5000. Rows count from the bottom edge instead, so row 380 is roughness 0.
  EXPECT_FLOAT_EQ(p.PixelToHard(379), 10000);
  EXPECT_FLOAT_EQ(p.PixelToHard(189), 5000);
}

// ---------------------------------------------------------------------------

class RHPaletteEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    // Four separate roughness bands of 500 at the low end of hardness, so a lookup shows which row
    // holds a band after a move.
    for (int n = 1; n <= 4; ++n) SetClass(p, n, n * 1000, n * 1000 + 500, 0, 1000, TRHPalette::DefaultColour(n),
                                          "Class " + std::to_string(n));
    ASSERT_TRUE(p.RedrawChart());
  }
  std::vector<std::string> Order() const {
    std::vector<std::string> out;
    for (int n = 1; n <= 4; ++n) out.push_back(p.Fields(n).Description);
    return out;
  }
  TRHPalette p;
};

TEST_F(RHPaletteEditing, ReorderingMovesWholeClasses) {
  // A move returns the row where the class now is, which the editor can use as its new current
  // line.
  EXPECT_EQ(p.MoveTop(4), 1);
  EXPECT_EQ(Order(), (std::vector<std::string>{"Class 4", "Class 1", "Class 2", "Class 3"}));
  EXPECT_EQ(p.Fields(1).Bound[0], "4000.000");
  EXPECT_EQ(p.Fields(1).Colour, TRHPalette::DefaultColour(4));
  EXPECT_EQ(p.Fields(1).Key, "1");  // keys stay with their rows
  // Moving redraws as well: the band from 4000 to 4500 is already found under its new number.
  EXPECT_EQ(p.ClassIndexAt(Hardness(500), Roughness(4200)), 1);
  EXPECT_EQ(p.MoveDown(1), 2);
  EXPECT_EQ(Order(), (std::vector<std::string>{"Class 1", "Class 4", "Class 2", "Class 3"}));
  EXPECT_EQ(p.MoveUp(3), 2);
  EXPECT_EQ(Order(), (std::vector<std::string>{"Class 1", "Class 2", "Class 4", "Class 3"}));
  // Nothing moves past the ends.
  EXPECT_EQ(p.MoveUp(1), 1);
  EXPECT_EQ(p.MoveTop(1), 1);
  EXPECT_EQ(p.MoveDown(30), 30);
  EXPECT_EQ(Order(), (std::vector<std::string>{"Class 1", "Class 2", "Class 4", "Class 3"}));
}

TEST_F(RHPaletteEditing, ClearLineAndMovesKeepTypedValuesOfOtherRows) {
  p.SetBoundText(2, TRHPalette::kRoughMax, "2999");  // typed, not redrawn
  p.SetDescription(3, "Typed");
  ASSERT_TRUE(p.ClearLine(1));
  EXPECT_EQ(p.Fields(2).Bound[1], "2999");
  EXPECT_EQ(p.Fields(3).Description, "Typed");
  EXPECT_EQ(p.Fields(1).Bound[0], "");
  EXPECT_EQ(p.Fields(1).Description, "");
  EXPECT_EQ(p.Fields(1).Colour, TRHPalette::DefaultColour(1));  // the colour stays
  EXPECT_EQ(p.ClassIndexAt(Hardness(500), Roughness(1200)), 0);
  EXPECT_EQ(p.ClassIndexAt(Hardness(500), Roughness(2900)), 2);

  p.SetBoundText(4, TRHPalette::kRoughMin, "3900");
  EXPECT_EQ(p.MoveUp(4), 3);
  EXPECT_EQ(p.Fields(3).Bound[0], "3900");

  p.SetBoundText(2, TRHPalette::kHardMax, "lots");
  std::string error;
  // Moving has to read the bounds first, so one bad text anywhere refuses the move with -1 and
  // leaves the typed text where it was.
  EXPECT_EQ(p.MoveTop(2, &error), -1);
  EXPECT_EQ(error, "Please ensure all boxes have a valid value or first box in line is empty to ignore.");
  EXPECT_EQ(p.Fields(2).Bound[3], "lots");
}

TEST_F(RHPaletteEditing, SelectingAClassTakesTheHighestStrictlyContainingOne) {
  SetClass(p, 5, 0, 5000, 0, 5000, 0x0000FF);
  SetClass(p, 9, 2000, 8000, 2000, 8000, 0x00FF00);
  ASSERT_TRUE(p.RedrawChart());
  EXPECT_EQ(p.SelectClassAt(3000, 3000), 9);   // the overlap selects 9 ...
  EXPECT_EQ(p.ColourAt(Roughness(3000), Hardness(3000)), 0x0000FF);  // ... but shows 5
  EXPECT_EQ(p.SelectClassAt(1000, 1000), 5);
  // 8000 lies on class 9's edge, which does not count as inside, and beyond class 5, which ends at
  // 5000.
  EXPECT_EQ(p.SelectClassAt(8000, 5000), 0);   // on 9's edge only
  // No redraw follows, so the refusal shows that selecting parses the field texts itself. Its
  // message names the bad text, unlike the one a redraw gives. -1 means bad text and 0 means no
  // class.
  p.SetBoundText(9, TRHPalette::kHardMax, "x");
  std::string error;
  EXPECT_EQ(p.SelectClassAt(3000, 3000, &error), -1);
  EXPECT_EQ(error, "'x' is not a valid floating point value");
}

TEST_F(RHPaletteEditing, RescalingFollowsTheLimitsOnlyWithAutoScale) {
  SetClass(p, 5, 2000, 4000, 0, 10000, 0x0000FF);
  ASSERT_TRUE(p.RedrawChart());
  p.SetLimit(Axis::RoughMax, 5000);
  // SetLimit alone leaves the bounds. LimitChanged maps them from the earlier range to the new
  // one: 10000 to 5000 halves 2000 and 4000, and the untouched hardness axis keeps its 10000.
  ASSERT_TRUE(p.LimitChanged());
  EXPECT_EQ(p.Fields(5).Bound[0], "1000.000");
  EXPECT_EQ(p.Fields(5).Bound[1], "2000.000");
  EXPECT_EQ(p.Fields(5).Bound[3], "10000.000");

  // Unticked: the bounds stay and so does the baseline (0..5000).
  p.AutoScale = false;
  p.SetLimit(Axis::RoughMax, 2500);
  ASSERT_TRUE(p.LimitChanged());
  EXPECT_EQ(p.Fields(5).Bound[1], "2000.000");
  p.AutoScale = true;
  p.SetLimit(Axis::RoughMax, 10000);
  ASSERT_TRUE(p.LimitChanged());
  // The factor is 10000 / 5000 = 2, which gives 4000. Measured from the 2500 set while scaling was
  // off it would have been 8000.
  EXPECT_EQ(p.Fields(5).Bound[1], "4000.000");  // mapped from 0..5000
  EXPECT_TRUE(p.Modified);
}

TEST_F(RHPaletteEditing, LimitEntries) {
  struct Case {
    Axis axis;
    const char* text;
    bool ok;
    double held;
    const char* message;
  } cases[] = {
      {Axis::RoughMin, "10000", false, 0, "Value must be less than max value"},
      {Axis::RoughMax, "20000", true, 10000, ""},
      {Axis::HardMax, "abc", false, 0, "Invalid value. Please try again"},
      {Axis::HardMax, "0.004", false, 0, "Value must be greater than min value"},  // rounds to the minimum 0
      {Axis::HardMin, "9999.999", false, 0, "Value must be less than max value"},  // rounds to the maximum
      {Axis::HardMin, "12.345", true, 12.35, ""},
      {Axis::RoughMax, " 2.07 ", true, 2.07, ""},
  };
  for (const auto& c : cases) {
    double held = -1;
    std::string message;
    // An entry is trimmed, held to the range and rounded to two decimals before it is compared
    // with the opposite limit. So 20000 is accepted as 10000, while 0.004 becomes 0 and is refused
    // as a maximum.
    EXPECT_EQ(p.CheckLimitEntry(c.axis, c.text, held, message), c.ok) << c.text;
    EXPECT_EQ(message, c.message) << c.text;
    // The value is compared for accepted entries; for refused ones the message is what counts.
    if (c.ok) EXPECT_DOUBLE_EQ(held, c.held) << c.text;
  }
}

TEST_F(RHPaletteEditing, DefaultGrids) {
  struct Case {
    int type;  // 0, 1, 2 = hard only
    double roughMax, hardMax;
    int n;
    std::array<const char*, 4> bounds;
  } cases[] = {
      {0, 10000, 10000, 1, {"0.000", "1666.667", "0.000", "2000.000"}},
      {0, 10000, 10000, 6, {"8333.333", "10000.000", "0.000", "2000.000"}},
      {0, 10000, 10000, 7, {"0.000", "1666.667", "2000.000", "4000.000"}},
      {0, 10000, 10000, 30, {"8333.333", "10000.000", "8000.000", "10000.000"}},
      {1, 2.07, 2.07, 1, {"0.000", "0.069", "0.000", "2.070"}},
      {1, 2.07, 2.07, 30, {"2.001", "2.070", "0.000", "2.070"}},
      {2, 10000, 3000, 2, {"0.000", "10000.000", "100.000", "200.000"}},
  };
  for (const auto& c : cases) {
    TRHPalette q;
    q.SetLimit(Axis::RoughMax, c.roughMax);
    q.SetLimit(Axis::HardMax, c.hardMax);
    // Set above 0 to show that the grids divide the range from 0 to the maximum and ignore the
    // minimum.
    q.SetLimit(Axis::RoughMin, 500);  // lower bounds start at 0 all the same
    if (c.type == 2) q.FillHardOnlyGrid();
    else q.FillDefaultGrid(c.type);
    // In the two-way grid roughness runs fastest: class 6 ends the first row of six, and class 7
    // starts again at roughness 0 with hardness 2000 to 4000. The hardness-only grid cuts 3000
    // into 30 strips of 100, so class 2 has 100 to 200.
    for (int b = 0; b < 4; ++b) EXPECT_EQ(q.Fields(c.n).Bound[size_t(b)], c.bounds[size_t(b)]) << c.type << "/" << c.n;
  }
}

}  // namespace
}  // namespace hx::testing
