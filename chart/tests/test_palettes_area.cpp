// The palettes area alone: its tool bar built offscreen on a plain widget,
// a real depth palette read from the suite's palette files in a temporary
// prefix, a real height source, and a recording stand-in for the rest of the
// window (no chart window, no GL).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <memory>

#include "chart/PalettesArea.h"
#include "chart/tests/AreaTestApp.h"
#include "chart/Startup.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "platform/testsupport/TempPrefix.h"
#include "scene/GLKVXMenu.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/Scene.h"
#include "scenegraph/SceneObject.h"
#include "scenegraph/SkyDome.h"
#include "scenegraph/Text.h"
#include "store/BitmapHDS.h"
#include "store/DepthPalette.h"

using namespace hx;
using namespace hx::chart;

namespace {

// What the area asked of the rest of the window.
class TRecordingNeeds : public TPalettesArea::TNeeds, public TSceneHeights, public TChartMap {
 public:
  int TerrainRefreshes = 0, SeabedRefreshes = 0, ReliefRefreshes = 0, StripMaps = 0;
  int BoatPlacements = 0, MarkRedraws = 0, MapRefreshes = 0, CheckBoxRecolours = 0;
  std::vector<bool> Contrast;  // night per request
  double VerticalScale = 0;
  int VerticalScaleApplied = 0;
  float Ground = -7;  // the terrain's height under the boat

  void RefreshTerrainTexture() override { ++TerrainRefreshes; }
  void RefreshSeabedClassTexture() override { ++SeabedRefreshes; }
  void RefreshTerrainRelief() override { ++ReliefRefreshes; }
  void MapPaletteStrip() override { ++StripMaps; }
  bool TerrainWearsPaletteStrip() const override { return true; }
  void SetTerrainContrast(bool night) override { Contrast.push_back(night); }
  void SetVerticalScale(double scale, bool apply) override {
    VerticalScale = scale;
    if (apply) ++VerticalScaleApplied;
  }
  float TerrainHeightAt(float, float) const override { return Ground; }
  void PlaceBoatDisk() override { ++BoatPlacements; }
  void RedrawMarks() override { ++MarkRedraws; }
  void RefreshMapView(unsigned) override { ++MapRefreshes; }
  std::string ProfileBoxText() const override { return "Trawl"; }
};

class PalettesArea : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { hx_chart_testing::EnsureWidgetsApp(); }
  void SetUp() override {
    ResetRecords();
    const std::string install = prefix.driveC() + "/Halvorix3D";
    const std::string data = install + "/data";
    std::filesystem::create_directories(data + "/HalvorixPalettes");
    for (int i = 0; i < 8; ++i) {
      const std::string name = "/pal" + std::to_string(i) + ".cpt";
      std::filesystem::copy_file(std::string(HX_SOURCE_DIR) + "/data/palettes" + name,
                                 data + "/HalvorixPalettes" + name);
    }
    InitialiseRecords(install + "/");
    HalvorixRecord.Interface = 0;
    HalvorixRecord.HeightScale = 1;

    palette = std::make_unique<TDepthPalette>();
    palette->NegativeDepths = true;
    terrain = std::make_unique<scene::TGLTerrainRenderer>();
    boat = std::make_unique<sg::Dummy>();
    ctx.Window = &window;
    ctx.Settings = &HalvorixRecord;
    ctx.Heights = &needs;
    ctx.Map = &needs;
    ctx.Calls.RecolourCheckBoxes = [this] { ++needs.CheckBoxRecolours; };
    ctx.DepthPalette = palette.get();
    ctx.Parts.TerrainRenderer1 = terrain.get();
    ctx.Parts.BoatCube = boat.get();

    toolbar = new QWidget(&window);
    topBar = new QWidget(&window);
    new QHBoxLayout(topBar);
    area = std::make_unique<TPalettesArea>(ctx, needs);
    area->BuildPaletteToolbar(toolbar, topBar);
    area->RefillRangeLists();
    area->LoadPaletteList();
    area->LoadPaletteSettings();
    area->SetStarting(false);
  }
  void TearDown() override { area.reset(); }

  // A raster whose seabed lies between 150 and 410 metres.
  void Relief() {
    heights = std::make_unique<TKVTBitmapHDS>(64);
    TKVTBitmapHDS& s = *heights;
    for (int x = 0; x < s.GridSize(); ++x)
      for (int y = 0; y < s.GridSize(); ++y) s.Heights(x, y) = int16_t(-150 - (260 * ((x + y) % 64)) / 63);
    s.MinHeight = -410;
    s.MaxHeight = -150;
    ctx.HeightSource = heights.get();
  }
  void Range(const char* low, const char* high) {
    area->MinDepthBox()->setEditText(low);
    area->MaxDepthBox()->setEditText(high);
  }

  hx::testing::TempPrefix prefix;
  hx::testing::ScriptedPrompts prompts;
  ScopedPrompts usePrompts{prompts};
  QWidget window;
  QWidget* toolbar = nullptr;
  QWidget* topBar = nullptr;
  std::unique_ptr<TDepthPalette> palette;
  std::unique_ptr<scene::TGLTerrainRenderer> terrain;
  std::unique_ptr<sg::Dummy> boat;
  std::unique_ptr<TKVTBitmapHDS> heights;
  TChartContext ctx;
  TRecordingNeeds needs;
  std::unique_ptr<TPalettesArea> area;
};

}  // namespace

TEST_F(PalettesArea, NightThenDaySwitchesSchemeAndContrastAndRefreshesTheTerrain) {
  Range("0", "100");
  const QColor dayButton = area->ApplyButton()->palette().color(QPalette::Button);

  area->btnMoonClick();
  EXPECT_TRUE(area->NightScheme());
  EXPECT_TRUE(area->MoonButton()->isChecked());
  EXPECT_FALSE(area->SunButton()->isChecked());
  ASSERT_FALSE(needs.Contrast.empty());
  EXPECT_TRUE(needs.Contrast.back());
  EXPECT_EQ(ReadUserInt("DayPalette", -1, false), 1);
  EXPECT_EQ(area->ApplyButton()->palette().color(QPalette::Button), QColor(0x3F, 0x3F, 0x3F));
  EXPECT_EQ(area->SkyBands()[5], QColor(Qt::black));
  const int afterNight = needs.TerrainRefreshes;
  EXPECT_GE(afterNight, 1);
  EXPECT_GE(needs.MarkRedraws, 1);
  EXPECT_EQ(ReadUserBool("Pal-DayTime", true, false), false);

  area->btnSunClick();
  EXPECT_FALSE(area->NightScheme());
  EXPECT_TRUE(area->SunButton()->isChecked());
  EXPECT_FALSE(area->MoonButton()->isChecked());
  EXPECT_FALSE(needs.Contrast.back());
  EXPECT_EQ(ReadUserInt("DayPalette", -1, false), 0);
  EXPECT_EQ(area->ApplyButton()->palette().color(QPalette::Button), dayButton);
  EXPECT_GT(needs.TerrainRefreshes, afterNight);
  EXPECT_EQ(ReadUserBool("Pal-DayTime", false, false), true);
  // The boat was put back on the terrain after each apply.
  EXPECT_FLOAT_EQ(boat->position().y(), needs.Ground);
  EXPECT_GE(needs.BoatPlacements, 2);
}

// Night and day reach the scene: the information panel's text is white on
// its grey back at night and black by day, the labels with it, and the sky's
// three bands take the scheme's colours (horizon light, zenith dark at night).
TEST_F(PalettesArea, NightAndDayColourThePanelTheLabelsAndTheSky) {
  sg::Scene world;
  auto* panel = world.root().addNew<scene::TGLKVXMenu>("hudDisplayInfo");
  auto* sky = world.root().addNew<sg::SkyDome>("SkyDome1");
  sky->bands = {{0, 10}, {10, 35}, {35, 90}};
  auto* netDepth = world.root().addNew<sg::HUDText>("hudNetDepth");
  ctx.Scene = &world;
  ctx.Parts.SkyDome1 = sky;
  Range("0", "100");
  const sg::Colour white(1, 1, 1, 1), black(0, 0, 0, 1);
  auto near = [](const sg::Colour& a, const sg::Colour& b) { return (a - b).length() < 1e-3f; };
  struct Case {
    bool night;
    sg::Colour text, back, horizon, zenith;
  } cases[] = {
      {true, white, sg::Colour(0.753f, 0.753f, 0.753f, 0.2f), sg::Colour(0.5f, 0.5f, 0.5f, 1), black},
      {false, black, sg::Colour(1, 1, 1, 0.2f), white, sg::Colour(0.196f, 0.6f, 0.8f, 1)},
      {true, white, sg::Colour(0.753f, 0.753f, 0.753f, 0.2f), sg::Colour(0.5f, 0.5f, 0.5f, 1), black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.night ? "night" : "day");
    if (c.night)
      area->btnMoonClick();
    else
      area->btnSunClick();
    EXPECT_TRUE(near(panel->InactiveColor, c.text));
    EXPECT_TRUE(near(panel->BackColor, c.back));
    EXPECT_TRUE(near(netDepth->colour, c.text));
    EXPECT_TRUE(near(sky->bands[0].startColour, c.horizon));
    EXPECT_TRUE(near(sky->bands[2].stopColour, c.zenith));
    EXPECT_TRUE(near(sky->colourAt(22.5f), c.night ? sg::Colour(0.2f, 0.2f, 0.2f, 1)
                                                   : sg::Colour(0.8745f, 0.9235f, 0.9235f, 1)));
  }
  ctx.Scene = nullptr;
  ctx.Parts.SkyDome1 = nullptr;
}

// The sounder's depth marker passes under the range boxes: at either end of
// the range it would otherwise hide their numbers.
TEST_F(PalettesArea, TheDepthMarkerPassesUnderTheRangeBoxes) {
  QWidget* column = area->DepthMarker()->parentWidget();
  ASSERT_EQ(area->MinDepthBox()->parentWidget(), column);
  ASSERT_EQ(area->MaxDepthBox()->parentWidget(), column);
  const QObjectList& stack = column->children();  // bottom to top
  EXPECT_LT(stack.indexOf(area->DepthMarker()), stack.indexOf(area->MinDepthBox()));
  EXPECT_LT(stack.indexOf(area->DepthMarker()), stack.indexOf(area->MaxDepthBox()));
}

TEST_F(PalettesArea, InvalidRangeIsRefusedAndLeavesPaletteAndTerrainAlone) {
  Range("0", "100");
  area->btnApplyClick();
  ASSERT_TRUE(prompts.messages.empty());
  const int refreshes = needs.TerrainRefreshes;
  float last = palette->StripEnd;

  const struct {
    const char *low, *high;
  } cases[] = {{"100", "50"}, {"60", "60"}, {"0", ""}, {"0", "-"}};
  for (const auto& c : cases) {
    prompts.messages.clear();
    Range(c.low, c.high);
    EXPECT_FALSE(area->IsPaletteRangeValid()) << c.low << ".." << c.high;
    // (Typing applies each valid step of the way; the refused apply must
    // change nothing from here.)
    const float first = palette->StripStart;
    last = palette->StripEnd;
    area->btnApplyClick();
    ASSERT_FALSE(prompts.messages.empty()) << c.low << ".." << c.high;
    EXPECT_EQ(prompts.messages.back(), "Warning! Invalid palette range. Please adjust before applying.");
    EXPECT_EQ(needs.TerrainRefreshes, refreshes) << c.low << ".." << c.high;
    EXPECT_FLOAT_EQ(palette->StripStart, first);
    EXPECT_FLOAT_EQ(palette->StripEnd, last);
  }

  // A good range again is taken and spread over the palette.
  prompts.messages.clear();
  Range("20", "300");
  area->btnApplyClick();
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_EQ(needs.TerrainRefreshes, refreshes + 1);
  EXPECT_NE(palette->StripEnd, last);
  EXPECT_EQ(PaletteRecord.DepthLow, 20);
  EXPECT_EQ(PaletteRecord.DepthHigh, 300);
}

TEST_F(PalettesArea, AutomaticRangeCoversTheSeabedAndIsSaved) {
  Relief();
  Range("0", "20");
  area->mnuFullAreaClick();
  bool okLow = false, okHigh = false;
  const int low = area->MinDepthBox()->currentText().toInt(&okLow);
  const int high = area->MaxDepthBox()->currentText().toInt(&okHigh);
  ASSERT_TRUE(okLow && okHigh) << area->MinDepthBox()->currentText().toStdString() << ".."
                               << area->MaxDepthBox()->currentText().toStdString();
  // The boxes take the seabed's depths, rounded outwards.
  EXPECT_LE(low, 150);
  EXPECT_GT(low, 0);
  EXPECT_GE(high, 410);
  EXPECT_LT(high, 600);
  EXPECT_EQ(area->MinDepthTag(), low);
  EXPECT_TRUE(area->IsPaletteRangeValid());
  // Applied to the palette and the terrain, the boat back on the ground,
  // and kept as the profile's range.
  EXPECT_GE(needs.TerrainRefreshes, 1);
  EXPECT_GE(needs.StripMaps, 1);
  EXPECT_FLOAT_EQ(boat->position().y(), needs.Ground);
  EXPECT_EQ(PaletteRecord.DepthLow, low);
  EXPECT_EQ(PaletteRecord.DepthHigh, high);
  EXPECT_EQ(ReadUserInt("Pal-DHigh", -1, false), high);
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(PalettesArea, ShadingLevelReachesTheHeightSourceAndAsksForNewRelief) {
  Relief();
  area->ShadingBox()->setCurrentIndex(6);
  area->cbxShadingClick();
  EXPECT_EQ(needs.ReliefRefreshes, 1);
  EXPECT_EQ(area->ShadingButton()->toolTip(), "Shading: 200%");
  EXPECT_FALSE(area->ShadingBox()->isVisible());
}

// The number boxes take what is typed: a digit that begins one of the list's
// numbers is not completed to it ("3" stays "3", not "300").
TEST_F(PalettesArea, NumberBoxesTakeWhatIsTyped) {
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  for (QComboBox* box : {area->MinDepthBox(), area->MaxDepthBox(), area->ContourIntervalBox()}) {
    SCOPED_TRACE(box->objectName().toStdString());
    ASSERT_GT(box->count(), 0);
    for (const char* typed : {"3", "2", "25", "7"}) {
      box->lineEdit()->clear();
      box->lineEdit()->setFocus();
      QTest::keyClicks(box->lineEdit(), typed);
      EXPECT_EQ(box->currentText().toStdString(), typed);
      EXPECT_EQ(box->lineEdit()->selectedText().toStdString(), "");
    }
  }
}
