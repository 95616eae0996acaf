// The current-mark panel against a recording chart: the lock and its setting,
// text saves, the depth slider, colours per mark type, the plot filter, save
// and delete, and its two colour schemes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>

#include "controls/ButtonComps.h"
#include "controls/KVXPanel.h"
#include "controls/KVXTransBtn.h"
#include "controls/tests/ControlsTestSupport.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "mapedit/TBMarks.h"
#include "mapedit/tests/MarksTestSupport.h"
#include "platform/testsupport/TempPrefix.h"

namespace hx::testing {
namespace {

// Fixture with one selected sphere mark on a recording chart and a panel that works on it. The
// chart only notes the calls, heights and colours it receives, so the tests check what the panel
// asks for. Settings, records and the group list are global and would leak from one test into the
// next, hence the resets on both sides. The panel keeps a pointer to the chart, so the chart is
// declared first and outlives it.
class TBMarksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: Qt needs an application object before the first widget is built, and the
    // records are reset before the values below are put into them.
    EnsureWidgetsApp();
    ResetRecords();
    ConfigRecord.DataPath = prefix.path();
    HalvorixRecord.ProfileName = "Skipper";
    // The group keys have gaps on purpose: a filter that used the list position instead of the key
    // would show up. The plot list holds two fixed entries and then these groups in the same
    // order, so plot index 3 is group 1, "Reef", with key 4.
    MarkGroupList = {{"1", "Main"}, {"4", "Reef"}, {"9", "Wrecks"}};
    chart.plotItems = {"All Plots", "No Plots", "Main", "Reef", "Wrecks"};
    chart.hasSelection = true;
    chart.selected.Key = 12;
    chart.selected.MarkType = mtSphere;
    chart.selected.Colour = 0x00FF00;
    chart.selected.Text = "old text";
    panel = std::make_unique<TdlgTBMarks>(&chart);
  }
  void TearDown() override {
    // The panel goes first, while the records and groups it was built on still hold their values.
    panel.reset();
    ResetRecords();
    MarkGroupList.clear();
  }

  TempPrefix prefix;
  MarksChart chart;
  std::unique_ptr<TdlgTBMarks> panel;
};

// Checks the lock in three stages: the click, the stored setting, and a second panel that knows
// the lock only from that setting. Clicking and restoring differ in one point: only the restore
// makes the text read-only.
TEST_F(TBMarksTest, TheLockDisablesSliderAndColourAndSurvivesARestart) {
  panel->RestoreMarkLock();
  EXPECT_FALSE(panel->MarkLocked());
  EXPECT_TRUE(panel->sldMarkDepth->isEnabled());
  panel->btnMarkLock->Click();
  EXPECT_TRUE(panel->MarkLocked());
  EXPECT_FALSE(panel->sldMarkDepth->isEnabled());
  EXPECT_FALSE(panel->btnColourSelector->isEnabled());
  EXPECT_FALSE(panel->mmoMark->isReadOnly());  // the toggle leaves the text alone
  // The second argument is the opposite of the expected value, so an unwritten setting that falls
  // back to it fails the test. The read after unlocking passes true for the same reason.
  EXPECT_TRUE(ReadUserBool("MarkLock", false, false));

  // The next start restores it, the text read-only as well.
  auto restarted = std::make_unique<TdlgTBMarks>(&chart);
  restarted->RestoreMarkLock();
  EXPECT_TRUE(restarted->MarkLocked());
  EXPECT_FALSE(restarted->sldMarkDepth->isEnabled());
  EXPECT_FALSE(restarted->btnColourSelector->isEnabled());
  EXPECT_TRUE(restarted->mmoMark->isReadOnly());

  // Unlocking must write the setting as well, or the lock would come back at the next start.
  restarted->btnMarkLock->Click();
  EXPECT_FALSE(ReadUserBool("MarkLock", true, false));
  EXPECT_TRUE(restarted->sldMarkDepth->isEnabled());
}

// Follows one text edit through both ways of saving: the chart's timer after a pause, and the exit
// handler at once. The two must not save the same edit twice.
TEST_F(TBMarksTest, TypingSavesOnceAfterAPauseAndLeavingSavesOnlyAChange) {
  // Lets the chart fetch the panel's text when it saves; the check of the selected mark's text
  // below depends on it.
  chart.panelText = [this] { return panel->mmoMark->toPlainText().toStdString(); };
  panel->show();
  panel->SetTextQuietly("old text");  // filling is no edit
  EXPECT_EQ(chart.timerStarts, 0);
  panel->mmoMark->setFocus();
  // Eight characters with the spaces, so eight timer starts and still no save.
  QTest::keyClicks(panel->mmoMark, " and new");
  EXPECT_EQ(chart.timerStarts, 8);  // every keystroke restarts the chart's timer
  EXPECT_EQ(chart.saves, 0);
  ASSERT_TRUE(WaitUntil([&] { return chart.saves > 0; }));
  // Keeps events running after the first save, so that a second one from the same typing would be
  // counted.
  Pump(150);
  EXPECT_EQ(chart.saves, 1);

  EXPECT_EQ(chart.selected.Text, "old text and new");
  // Leaving without a change saves nothing; leaving with one stops the timer
  // and saves at once.
  panel->mmoMarkExit();
  EXPECT_EQ(chart.saves, 1);
  QTest::keyClicks(panel->mmoMark, "!");
  // Runs before the restarted timer can fire, so the second save comes from the exit handler
  // alone.
  panel->mmoMarkExit();
  EXPECT_EQ(chart.saves, 2);
  Pump(150);
  EXPECT_EQ(chart.saves, 2);  // the stopped timer saves nothing more
}

// The title label decides what a slider move means: each title sends the new height, but only
// "Mark Details" and "Line Details" switch the edit mode to 2 and store the moved object.
TEST_F(TBMarksTest, TheSliderMovesMarksAndOnlyMarksEnterTheMoveMode) {
  struct Case {
    const char* title;
    int expectMode;
    bool stored;
  };
  const Case cases[] = {{"Mark Details", 2, true}, {"Line Details", 2, true}, {"Trackline Details", 0, false}};
  // The lake altitude is part of the height formula; a value other than zero proves that it is
  // added.
  LakeRecord.LakeAltitude = 20;
  for (const Case& c : cases) {
    chart.calls.clear();
    chart.heights.clear();
    chart.editMode = 0;
    panel->lblLineMark->setText(c.title);
    // Each round starts again from 250, because a QSlider reports only a real change: setting 200
    // on a slider already at 200 would send no height. The quiet call itself must send none
    // either.
    panel->SetDepthSliderQuietly(0, 300, 250);
    EXPECT_TRUE(chart.heights.empty()) << c.title;
    panel->sldMarkDepth->setValue(200);
    // An assertion that stops the test, since the next line reads the first element.
    ASSERT_EQ(chart.heights.size(), 1u) << c.title;
    // (200 - 300) * 2 + (20 + 100) * 2 with the fake's scale of 2.
    EXPECT_FLOAT_EQ(chart.heights[0], 40.0f) << c.title;
    EXPECT_EQ(chart.Count("UpdateMarkDepth"), 1) << c.title;
    EXPECT_EQ(chart.editMode, c.expectMode) << c.title;
    panel->sldMarkDepthChanged();
    EXPECT_EQ(chart.Count("StoreMovedMark"), c.stored ? 1 : 0) << c.title;
  }
  // "Level" puts the slider at minimum plus maximum.
  panel->SetDepthSliderQuietly(-100, 300, 0);
  // With a range of -100 to 300 the sum is 200, which differs from the start value 0 and from both
  // ends.
  panel->btnSeaLevelClick();
  EXPECT_EQ(panel->sldMarkDepth->value(), 200);
  // Without a selected object the slider moves nothing.
  chart.hasSelection = false;
  chart.heights.clear();
  // The slider stands at 200, so 10 is a real change and the empty list is due to the missing
  // selection.
  panel->sldMarkDepth->setValue(10);
  EXPECT_TRUE(chart.heights.empty());
}

// Tests the colour rules first as a plain function over the mark types, then through the button
// with the fixture's sphere mark.
TEST_F(TBMarksTest, ColoursPerMarkType) {
  // Red sits in the lowest byte and blue in the third; the three parts differ so that a swapped
  // order fails.
  const int32_t colour = 0x00FF8040;  // red 0x40, green 0x80, blue 0xFF
  // Turns byte values into the 0 to 1 range with full alpha: 0x80 becomes 128 / 255, about 0.502.
  auto v = [](int r, int g, int b) { return TColourVector{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; };
  const TColourVector chosen = v(0x40, 0x80, 0xFF);
  struct Case {
    int32_t type;
    TSelectedColours::Kind kind;
    TColourVector emission, ambient, rememberedEmission, rememberedAmbient;
  };
  // The last one is a filler for line-only types, whose loop round ends before the material fields
  // are compared.
  const TColourVector g1{0.1f, 0.1f, 0.1f, 1}, g2{0.2f, 0.2f, 0.2f, 1}, black{0, 0, 0, 1}, none{};
  const Case cases[] = {
      {mtBoatTrack, TSelectedColours::LineOnly, none, none, none, none},
      {mtNetTrack, TSelectedColours::LineOnly, none, none, none, none},
      {mtMooringLines, TSelectedColours::LineOnly, none, none, none, none},
      {mtFish, TSelectedColours::Material, chosen, g1, chosen, g1},
      {mtDanger, TSelectedColours::Material, chosen, g1, chosen, g1},
      // A quarter of 0x40, 0x80, 0xFF is 16, 32 and 63.75, which rounds to 64.
      {mtSphere, TSelectedColours::Material, v(16, 32, 64), g2, black, g2},
      {mtLine, TSelectedColours::Material, v(16, 32, 64), g2, black, g2},
  };
  for (const Case& c : cases) {
    const TSelectedColours s = SelectedColoursFor(c.type, colour);
    EXPECT_EQ(s.What, c.kind) << c.type;
    EXPECT_EQ(s.RememberedDiffuse, chosen) << c.type;
    if (c.kind == TSelectedColours::LineOnly) {
      EXPECT_EQ(s.Line, chosen) << c.type;
      continue;
    }
    EXPECT_EQ(s.Diffuse, chosen) << c.type;
    EXPECT_EQ(s.Emission, c.emission) << c.type;
    EXPECT_EQ(s.Ambient, c.ambient) << c.type;
    EXPECT_EQ(s.RememberedEmission, c.rememberedEmission) << c.type;
    EXPECT_EQ(s.RememberedAmbient, c.rememberedAmbient) << c.type;
  }

  // Through the button: highlight, colours, save.
  panel->ChooseColour = [&](TColor& c) {
    c = colour;
    return true;
  };
  panel->btnColourSelectorClick();
  EXPECT_EQ(panel->shpColour->BrushColor(), colour);
  // Comparing the whole list fixes the order too: highlight first, save last, nothing else in
  // between.
  EXPECT_EQ(chart.calls, (std::vector<std::string>{"HighlightSelection", "SaveSelectedMark"}));
  ASSERT_EQ(chart.colours.size(), 1u);
  EXPECT_EQ(chart.colours[0].Emission, v(16, 32, 64));

  // A record without a colour only changes the swatch until the next save.
  chart.calls.clear();
  chart.colours.clear();
  // The value -1 marks a record without a colour.
  chart.selected.Colour = -1;
  panel->ChooseColour = [](TColor& c) {
    c = 0x0000FF;
    return true;
  };
  panel->btnColourSelectorClick();
  EXPECT_EQ(panel->shpColour->BrushColor(), 0x0000FF);
  EXPECT_TRUE(chart.calls.empty());
  EXPECT_TRUE(chart.colours.empty());
  // A cancelled dialog changes nothing.
  panel->ChooseColour = [](TColor&) { return false; };
  panel->btnColourSelectorClick();
  EXPECT_EQ(panel->shpColour->BrushColor(), 0x0000FF);
}

TEST_F(TBMarksTest, ThePlotFilterFollowsThePlotList) {
  // Index 0 gives -2 for all plots and 1 gives -1 for none; from 2 on, the key of group index - 2
  // counts, so 4 gives the key 9. Indexes outside the list, here -1 and 5, fall back to -2.
  const std::pair<int, int32_t> cases[] = {{-1, -2}, {0, -2}, {1, -1}, {2, 1}, {3, 4}, {4, 9}, {5, -2}};
  for (const auto& [index, filter] : cases) EXPECT_EQ(PlotFilterForIndex(index), filter) << index;

  // Set before the panel is shown, because showing it fills the box and picks the chart's current
  // entry.
  chart.plotIndex = 3;
  panel->show();
  ASSERT_EQ(panel->cbxPlots3->count(), 5);
  EXPECT_EQ(panel->cbxPlots3->currentIndex(), 3);
  EXPECT_EQ(panel->cbxPlots3->currentText(), "Reef");
  panel->cbxPlots3->setCurrentIndex(4);
  // The handler is called by hand. The exact call list below also shows that neither showing the
  // panel nor setting the index in code refreshes the map.
  panel->cbxPlots3Change();
  EXPECT_EQ(chart.plotIndex, 4);
  EXPECT_EQ(chart.plotFilter, 9);
  EXPECT_EQ(chart.calls, (std::vector<std::string>{"RefreshMarks", "InvalidateMapIfVisible"}));
  panel->cbxPlots3->setCurrentIndex(1);
  panel->cbxPlots3Change();
  EXPECT_EQ(chart.plotFilter, -1);
}

// The edit target chooses between saving the mark and applying a track style; whichever it is, the
// panel closes, so each round shows it again.
TEST_F(TBMarksTest, SaveAndDeleteActOnTheirTargetAndClose) {
  const std::pair<int, const char*> cases[] = {
      {0, "SaveSelectedMark"}, {1, "ApplyBoatTrackStyle"}, {2, "ApplyNetTrackStyle"}};
  for (const auto& [target, call] : cases) {
    chart.calls.clear();
    panel->show();
    panel->SetEditTarget(target);
    // A text save is pending here, to prove that the button stops it and no late second save
    // follows.
    chart.saveTimer.start();
    panel->btnSaveMarkClick();
    EXPECT_EQ(chart.calls, std::vector<std::string>{call}) << target;
    EXPECT_FALSE(chart.saveTimer.isActive()) << target;
    EXPECT_FALSE(panel->isVisible()) << target;
  }
  chart.calls.clear();
  panel->show();
  panel->btnDeleteMarkClick();
  EXPECT_EQ(chart.calls, std::vector<std::string>{"ClickMarkDelete"});
  EXPECT_FALSE(panel->isVisible());

  // The keyboard button puts the focus in the text first.
  int keyboards = 0;
  // Counts the requests instead of opening a keyboard.
  panel->OnScreenKeyboard = [&] { ++keyboards; };
  panel->show();
  panel->activateWindow();
  panel->btnKBClick();
  EXPECT_EQ(keyboards, 1);
}

// Fills each label with typical text, so that the grabbed pictures show a realistic panel in both
// schemes.
TEST_F(TBMarksTest, NightAndDayColours) {
  panel->lblMkLat->setText("S 41 30.0000");
  panel->lblMkLong->setText("E 174 15.5000");
  panel->lblMkDepth->setText("35");
  panel->lblMkDate->setText("17-Dec-26");
  panel->lblMkGroup->setText("Plot: Reef");
  panel->lblLineMark->setText("Mark Details");
  panel->SetTextQuietly("Big school of hoki");
  panel->SetDepthSliderQuietly(0, 300, 200);
  panel->shpColour->SetBrushColor(0x0000FF);
  panel->show();
  struct Case {
    bool dark;
    TColor panelColour;
    QColor label, title;
    const char* grab;
  };
  // At night the title is cyan and stands out from the white labels; by day both are black.
  const Case cases[] = {{true, clDarkGrey, Qt::white, QColor(0, 255, 255), "tb_marks_night"},
                        {false, clBtnFace, Qt::black, Qt::black, "tb_marks_day"}};
  for (const Case& c : cases) {
    panel->SetDarkMode(c.dark);
    EXPECT_EQ(panel->DarkMode, c.dark);
    EXPECT_EQ(panel->KVXPanel1->Color(), c.panelColour);
    EXPECT_EQ(panel->btnSaveMark->Color(), c.panelColour);
    EXPECT_EQ(panel->btnSaveMark->FontColor(), c.dark ? clWhite : clBlack);
    EXPECT_EQ(panel->lblMkLat->palette().color(QPalette::WindowText), c.label);
    EXPECT_EQ(panel->lblLineMark->palette().color(QPalette::WindowText), c.title);
    const QImage img = GrabKept(*panel, c.grab);
    // The size must be the same in both schemes: changing colours may not move the layout.
    EXPECT_EQ(img.size(), QSize(228, 415));
  }
  // Editions other than 0 and 4 keep the dark green.
  AppClass.Edition = 3;
  // Day mode is asked for, yet this edition gives dark green with white text instead of the button
  // face with black.
  panel->SetDarkMode(false);
  EXPECT_EQ(panel->KVXPanel1->Color(), clDarkGreen);
  EXPECT_EQ(panel->btnSaveMark->FontColor(), clWhite);
}

}  // namespace
}  // namespace hx::testing
