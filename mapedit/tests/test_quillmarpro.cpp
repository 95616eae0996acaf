// The plotter page: heights through the sliders in every depth unit, OK and
// Exit.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "controls/tests/ControlsTestSupport.h"
#include "foundation/Format.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/UnitConversion.h"
#include "mapedit/tests/BlankChart.h"
#include "mapedit/QuillmarproFrm.h"
#include "platform/testsupport/TempPrefix.h"

namespace hx::testing {
namespace {

// Counts plot reloads and notes the change signal. Each reload must be a forced one, which is
// checked here at the call itself.
class PlotChart : public BlankChart {
 public:
  void LoadPlotterPlots(bool force) override {
    ++loads;
    EXPECT_TRUE(force);
  }
  void SetPlotterChanged() override { changed = true; }
  int loads = 0;
  bool changed = false;
};

// Keeps the plotter heights and the data path from leaking between tests. The chart is new for
// each test, so its counters start from zero.
class QuillmarproTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetsApp();
    saved = HalvorixRecord;
    savedDataPath = ConfigRecord.DataPath;
    ConfigRecord.DataPath = prefix.path();  // the profiles go to the test's prefix
  }
  void TearDown() override {
    HalvorixRecord = saved;
    ConfigRecord.DataPath = savedDataPath;
    DepthUnit = 0;
  }
  std::string savedDataPath;
  TempPrefix prefix;
  PlotChart chart;
  THalvorixRecord saved;
};

TEST_F(QuillmarproTest, UntouchedOkStoresWhatWasThereInEveryUnit) {
  // 5 and 800 lie outside the 10 to 500 metres the sliders can reach. An untouched OK must store
  // them as they were, not the slider's nearest value.
  const int heights[] = {10, 11, 50, 123, 200, 499, 500, 800, 5};
  for (uint8_t unit : {0, 1, 2}) {
    for (int h : heights) {
      SCOPED_TRACE(::testing::Message() << "unit " << int(unit) << " height " << h);
      DepthUnit = unit;
      HalvorixRecord.PlotterLineHeight = h;
      // Sliders stand at 510 minus the height. For 800 that is negative, so the mark height falls
      // back to 10 there, while the line height keeps the 800.
      HalvorixRecord.PlotterMarkHeight = 510 - h > 0 ? h : 10;
      HalvorixRecord.PlotterMarkSize = 2;
      TQuillmarproFrm frm(chart);
      frm.show();
      EXPECT_EQ(frm.lblLineHeight->text().toStdString(), FormatFloat("0", MetresToDepthUnit(float(h))));
      frm.btnPlotterOk->click();
      // The default of -1 is none of the tested heights, so a value that was not stored cannot
      // pass for a match.
      EXPECT_EQ(ReadUserInt("PlotterLineHeight", -1, false), h);
      EXPECT_EQ(ReadUserInt("PlotterMarkHeight", -1, false), HalvorixRecord.PlotterMarkHeight);
      EXPECT_EQ(ReadUserInt("PlotterMarkSize", -1, false), 2);
      EXPECT_TRUE(chart.changed);
    }
  }
  // Ten metres in fathoms shows 5 and stays ten metres.
  DepthUnit = 1;
  HalvorixRecord.PlotterLineHeight = 10;
  TQuillmarproFrm frm(chart);
  frm.show();
  // 10 m is 5.47 fathoms and shows as 5. Read back from the label it would be 9.1 m, so the stored
  // metres must not come from the text.
  EXPECT_EQ(frm.lblLineHeight->text(), "5");
  EXPECT_EQ(frm.lblunit1->text(), " Fathoms");
  frm.btnPlotterOk->click();
  EXPECT_EQ(ReadUserInt("PlotterLineHeight", -1, false), 10);
}

TEST_F(QuillmarproTest, SliderExtremesInFeetAndExitPutsHeightsBack) {
  DepthUnit = 2;
  // Read before the page opens, to compare with after Exit.
  const int64_t storedBefore = ReadUserInt("PlotterLineHeight", -1, false);
  HalvorixRecord.PlotterLineHeight = 50;
  HalvorixRecord.PlotterMarkHeight = 200;
  HalvorixRecord.PlotterMarkSize = 1;
  TQuillmarproFrm frm(chart);
  frm.show();
  // The sliders run upside down, at 510 minus the metres: 510 - 50 = 460 and 510 - 200 = 310.
  EXPECT_EQ(frm.tbLineHeight->value(), 460);
  EXPECT_EQ(frm.tbMarkHeight->value(), 310);
  EXPECT_EQ(frm.lblunit2->text(), " Feet");
  EXPECT_EQ(frm.cbxPMSize->currentText(), "Medium");
  const int loadsAtOpen = chart.loads;
  EXPECT_EQ(loadsAtOpen, 2);

  // The slider's minimum is the greatest height: 510 - 10 = 500 m, or 1640 feet. The maximum gives
  // 10 m, or 33 feet. The record changes as the slider moves, before OK.
  frm.tbLineHeight->setValue(frm.tbLineHeight->minimum());  // the top
  EXPECT_EQ(frm.lblLineHeight->text(), "1640");
  EXPECT_EQ(HalvorixRecord.PlotterLineHeight, 500);
  frm.tbMarkHeight->setValue(frm.tbMarkHeight->maximum());  // the bottom
  EXPECT_EQ(frm.lblMarkHeight->text(), "33");
  EXPECT_EQ(HalvorixRecord.PlotterMarkHeight, 10);
  // One reload for each moved slider.
  EXPECT_EQ(chart.loads, loadsAtOpen + 2);
  GrabKept(frm, "plotter_page");

  frm.btnPlotterCancel->click();
  EXPECT_EQ(HalvorixRecord.PlotterLineHeight, 50);
  EXPECT_EQ(HalvorixRecord.PlotterMarkHeight, 200);
  // Exit puts both heights back with a single reload, so the chart shows the old plots again.
  EXPECT_EQ(chart.loads, loadsAtOpen + 3);
  EXPECT_EQ(ReadUserInt("PlotterLineHeight", -1, false), storedBefore);  // nothing stored
  EXPECT_FALSE(chart.changed);
  EXPECT_EQ(frm.result(), QDialog::Rejected);
}

TEST_F(QuillmarproTest, MovedSliderStoresItsMetres) {
  DepthUnit = 1;
  HalvorixRecord.PlotterLineHeight = 50;
  HalvorixRecord.PlotterMarkHeight = 50;
  TQuillmarproFrm frm(chart);
  frm.show();
  // 37 m is 20.23 fathoms. The slider works in metres, so 37 is stored exactly even though the
  // page shows fathoms.
  frm.tbMarkHeight->setValue(510 - 37);
  frm.cbxPMSize->setCurrentIndex(0);
  frm.btnPlotterOk->click();
  EXPECT_EQ(ReadUserInt("PlotterMarkHeight", -1, false), 37);
  EXPECT_EQ(ReadUserInt("PlotterMarkSize", -1, false), 0);
  EXPECT_EQ(HalvorixRecord.PlotterMarkSize, 0);
}

}  // namespace
}  // namespace hx::testing
