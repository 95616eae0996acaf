// The depth palette creator: picks from the colour picture, the legend's
// pixels, the palette file it writes and the questions around saving.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "controls/testsupport/ScriptedPrompts.h"
#include "controls/tests/ControlsTestSupport.h"
#include "foundation/ColourText.h"
#include "foundation/Records.h"
#include "mapedit/PaletteCreator.h"
#include "mapedit/tests/RHTestSupport.h"
#include "platform/testsupport/TempPrefix.h"

namespace hx::testing {
namespace {

// Palette colours keep red in the low byte and blue in the high one, the reverse of QRgb, so the
// expected pixels below look swapped: kRed is 0x0000FF here but 0xFFFF0000 in an image.
constexpr int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
// A fill that none of the test palettes contains, so rows the legend leaves alone can be
// recognised.
constexpr QRgb kUnpainted = 0xFF123456;

QImage Legend(const TPaletteCreator& c, bool continuous) {
  QImage img(49, 459, QImage::Format_RGB32);
  img.fill(kUnpainted);
  QPainter p(&img);
  c.PaintLegend(p, 49, 459, continuous);
  return img;
}

// Sums the differences of the three channels and ignores alpha, so a tolerance of 12 is shared
// between red, green and blue.
int Diff(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

TEST(PaletteCreatorModel, LegendBands) {
  struct Row {
    int y;
    QRgb want;
    int tolerance;
  };
  struct Case {
    const char* name;
    std::vector<int32_t> picks;
    bool continuous;
    std::vector<Row> rows;
  };
  // The 459 rows are split evenly: three picks give bands of 153, seven give 65 with 4 rows over.
  // In continuous mode a later band blends from the previous pick to its own, so row 229, at (229
  // - 153) / 153 or about half-way down band 1, is an even mix of red and green.
  const std::vector<Case> cases = {
      {"one pick, continuous", {kRed}, true, {{0, 0xFFFF0000, 0}, {229, 0xFFFF0000, 0}, {458, 0xFFFF0000, 0}}},
      {"one pick, stepped", {kRed}, false, {{0, 0xFFFF0000, 0}, {458, 0xFFFF0000, 0}}},
      {"three picks, continuous: the top band plain, then blends",
       {kRed, kGreen, kBlue},
       true,
       {{0, 0xFFFF0000, 0}, {152, 0xFFFF0000, 0},  // band 0: 0..152
        {153, 0xFFFF0000, 12}, {229, 0xFF808000, 12}, {305, 0xFF00FF00, 12},
        {306, 0xFF00FF00, 12}, {458, 0xFF0000FF, 12}}},
      {"three picks, stepped", {kRed, kGreen, kBlue}, false,
       {{100, 0xFFFF0000, 0}, {153, 0xFF00FF00, 0}, {305, 0xFF00FF00, 0}, {306, 0xFF0000FF, 0}, {458, 0xFF0000FF, 0}}},
      {"seven picks: bands of 65, the last 4 rows unpainted",
       {kRed, kGreen, kBlue, kRed, kGreen, kBlue, kRed},
       false,
       {{64, 0xFFFF0000, 0}, {65, 0xFF00FF00, 0}, {454, 0xFFFF0000, 0}, {455, kUnpainted, 0}, {458, kUnpainted, 0}}},
      {"no picks: nothing", {}, true, {{0, kUnpainted, 0}, {458, kUnpainted, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPaletteCreator creator;
    for (int32_t p : c.picks) ASSERT_TRUE(creator.AddColour(p));
    const QImage img = Legend(creator, c.continuous);
    // The left edge, middle and right edge are sampled, so a band that does not span the full
    // width fails.
    for (const auto& r : c.rows)
      for (int x : {0, 24, 48})
        EXPECT_LE(Diff(img.pixel(x, r.y), r.want), r.tolerance)
            << "row " << r.y << " is " << std::hex << img.pixel(x, r.y) << " not " << r.want;
  }
}

TEST(PaletteCreatorModel, FileLinesAndTheThirtyPickLimit) {
  TPaletteCreator c;
  ASSERT_TRUE(c.AddColour(kRed));
  ASSERT_TRUE(c.AddColour(kBlue));
  // Lines run from the deepest pick upwards. Pick number n sits at n * 1000 and each line joins it
  // to the pick before, as depth, red, green, blue twice over. The first pick has none before it,
  // so its own colour is repeated at 0.
  EXPECT_EQ(c.FileLines(), (std::vector<std::string>{"2000   0   0 255 1000 255   0   0",
                                                      "1000 255   0   0 0 255   0   0"}));
  c.Clear();
  // All three bytes differ here, which shows up a swapped channel: 0x30, 0x20, 0x10 from the low
  // byte up are written as 48, 32, 16. The line starting at 1000 also shows that Clear set the
  // count back.
  ASSERT_TRUE(c.AddColour(0x102030));
  EXPECT_EQ(c.FileLines(), (std::vector<std::string>{"1000  48  32  16 0  48  32  16"}));
  // One pick is already in, so these 29 fill the list to its limit of 30.
  for (int i = 2; i <= 30; ++i) ASSERT_TRUE(c.AddColour(i));
  EXPECT_FALSE(c.AddColour(kGreen));
  EXPECT_EQ(c.FPickedCount, 30);
  // Picks are stored from index 1, so the thirtieth is at index 30 and the refused green has not
  // replaced it.
  EXPECT_EQ(c.FPicked[30].Colour, 30);
  EXPECT_EQ(c.FileLines().front().substr(0, 6), "30000 ");
}

TEST(PaletteCreatorModel, ColourPictureRunsThroughTheHues) {
  const QImage img = TPaletteCreator::ColourPicture();
  ASSERT_EQ(img.size(), QSize(240, 461));
  // The middle column carries the pure hue. The 460 steps between first and last row cover 300
  // degrees, so row 276 is at 276 / 460 * 300 = 180.
  EXPECT_LE(Diff(img.pixel(120, 0), qRgb(255, 0, 0)), 6);
  EXPECT_LE(Diff(img.pixel(120, 460), qRgb(255, 0, 255)), 6);
  EXPECT_LE(Diff(img.pixel(120, 276), qRgb(0, 255, 255)), 6);  // cyan at 180 of 300 degrees
  EXPECT_EQ(img.pixel(0, 200) & 0xFFFFFFu, 0u);                   // black at the left
  EXPECT_EQ(img.pixel(239, 200) & 0xFFFFFFu, 0xFFFFFFu);          // white at the right
}

class PaletteCreatorDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application object must exist before any widget is built, and the data path is set
    // before the dialog is created.
    EnsureWidgetsApp();
    ResetRecords();
    ConfigRecord.DataPath = prefix.path() + "/data";
    dlg = std::make_unique<TdlgPalette>(&chart);
    dlg->show();
  }
  // Moves first and then clicks, so the dialog sees the pointer arrive before the press, as with a
  // real mouse.
  void Pick(int x, int y) {
    QTest::mouseMove(dlg->Image1, QPoint(x, y));
    QTest::mouseClick(dlg->Image1, Qt::LeftButton, {}, QPoint(x, y));
  }
  std::string Folder() const { return prefix.path() + "/data/UserPalettes"; }
  static std::string Bytes(const std::string& path) {
    // Binary mode keeps the CR and LF bytes as written, which the line-ending checks depend on.
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  TempPrefix prefix;
  ScriptedPrompts prompts;
  ScopedPrompts use{prompts};
  PaletteChart chart;
  // Declared last and so destroyed first, while the chart it points to and the prompts are still
  // there.
  std::unique_ptr<TdlgPalette> dlg;
};

TEST_F(PaletteCreatorDialog, PicksFromThePictureAndSavesANewPalette) {
  EXPECT_FALSE(dlg->btnSavePal->isEnabled());
  EXPECT_FALSE(dlg->btnClearPal->isEnabled());
  Pick(120, 0);    // red
  Pick(120, 460);  // magenta
  EXPECT_EQ(dlg->Creator.FPickedCount, 2);
  EXPECT_EQ(dlg->Creator.FPicked[1].Colour, RgbToColour(dlg->Picture().pixel(120, 0) & 0xFFFFFF));
  // Slot 0 repeats the first pick, which gives the top of the palette a colour to start from.
  EXPECT_EQ(dlg->Creator.FPicked[0].Colour, dlg->Creator.FPicked[1].Colour);
  EXPECT_TRUE(dlg->btnSavePal->isEnabled());
  EXPECT_TRUE(dlg->btnClearPal->isEnabled());
  GrabKept(*dlg, "depth-palette-creator");

  prompts.entries = {" Deep Reef "};  // blanks are part of the name
  dlg->btnSavePal->click();
  EXPECT_EQ(prompts.prompts, (std::vector<std::string>{"Color Palette Creator|Please enter new palette name"}));
  const std::string file = Folder() + "/ Deep Reef .cpt";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(Bytes(file).substr(0, 5), "2000 ");
  // The first line break must be the one directly before 1000, where the second line starts.
  EXPECT_EQ(Bytes(file).find("\r\n1000 "), Bytes(file).find("\r\n"));
  // The name keeps its blanks, hence the doubled spaces; the last word tells the chart that the
  // palette was not there before.
  EXPECT_EQ(chart.calls, (std::vector<std::string>{"SelectDepthPalette  Deep Reef  new"}));
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->Creator.FPickedCount, 0);
}

TEST_F(PaletteCreatorDialog, AnExistingNameIsAskedAbout) {
  std::filesystem::create_directories(Folder());
  { std::ofstream(Folder() + "/Reef.cpt") << "old\r\n"; }
  Pick(120, 0);
  prompts.entries = {"Reef"};
  prompts.answers = {false};
  dlg->btnSavePal->click();
  EXPECT_EQ(prompts.LastQuestion(),
            "ERROR: The color palette name you entered has already been used. Would you to save over the existing "
            "color palette?");
  // A refusal must leave everything as it was: the file, the open dialog and the pick, which the
  // second save then uses without picking again.
  EXPECT_EQ(Bytes(Folder() + "/Reef.cpt"), "old\r\n");
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->Creator.FPickedCount, 1);
  EXPECT_TRUE(chart.calls.empty());

  prompts.entries = {"Reef"};
  prompts.answers = {true};
  dlg->btnSavePal->click();
  // One pick gives a single line starting at 1000, so the old text has been replaced and not added
  // to.
  EXPECT_EQ(Bytes(Folder() + "/Reef.cpt").substr(0, 5), "1000 ");
  EXPECT_EQ(chart.calls, (std::vector<std::string>{"SelectDepthPalette Reef old"}));
}

TEST_F(PaletteCreatorDialog, NamesThatAreRefused) {
  // With a pick in place the save button is enabled, so each refusal below comes from the name
  // alone.
  Pick(120, 0);
  struct Case {
    // Cancelling and entering only blanks end in the same message. Either slash is refused, since
    // it would let the name lead out of the palette folder.
    std::vector<std::string> entries;  // none: cancelled
    const char* message;
  } cases[] = {
      {{}, "ERROR: Please enter a color palette name"},
      {{"   "}, "ERROR: Please enter a color palette name"},
      {{"../../etc/x"}, "ERROR: A color palette name cannot contain \"/\" or \"\\\""},
      {{"a\\b"}, "ERROR: A color palette name cannot contain \"/\" or \"\\\""},
  };
  for (const auto& c : cases) {
    prompts.entries.assign(c.entries.begin(), c.entries.end());
    dlg->btnSavePal->click();
    EXPECT_EQ(prompts.LastMessage(), c.message);
  }
  // The folder itself may have been created, but it must hold no file.
  EXPECT_FALSE(std::filesystem::exists(Folder()) && !std::filesystem::is_empty(Folder()));
  EXPECT_TRUE(chart.calls.empty());
  EXPECT_TRUE(dlg->isVisible());
}

TEST_F(PaletteCreatorDialog, TheThirtyFirstPickIsRefusedAndClearEmpties) {
  // Rows 0 to 435 in steps of 15 give exactly 30 picks, none of which may raise a message.
  for (int i = 0; i < 30; ++i) Pick(120, i * 15);
  EXPECT_TRUE(prompts.messages.empty());
  Pick(120, 455);
  EXPECT_EQ(prompts.LastMessage(), "ERROR: Limit of 30 colors reached");
  EXPECT_EQ(dlg->Creator.FPickedCount, 30);
  EXPECT_TRUE(dlg->btnSavePal->isEnabled());
  EXPECT_TRUE(dlg->btnClearPal->isEnabled());
  GrabKept(*dlg, "depth-palette-creator-30");
  // The box starts checked, so one click switches the continuous legend off.
  dlg->chkCon->click();
  EXPECT_FALSE(dlg->chkCon->isChecked());
  dlg->btnClearPal->click();
  EXPECT_EQ(dlg->Creator.FPickedCount, 0);
  EXPECT_FALSE(dlg->btnSavePal->isEnabled());
  dlg->btnHelp->click();
  EXPECT_EQ(prompts.LastMessage(),
            "To create a new palette click on the colour palette to start adding different colours from top to "
            "bottom(deepest color). Finally click [Save]");
}

}  // namespace
}  // namespace hx::testing
