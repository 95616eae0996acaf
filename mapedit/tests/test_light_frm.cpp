// "Light Direction" against a chart whose light follows the chart's rule, and
// "Sealevel Plane".
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include "controls/Prompt.h"
#include "controls/tests/ControlsTestSupport.h"
#include "foundation/Records.h"
#include "mapedit/LightFrm.h"
#include "mapedit/tests/RecordingChart.h"

namespace hx::testing {
namespace {

// Checks the light form against the global HalvorixRecord, which it reads when built and changes
// as the user works, and against a chart that records the angles it is given. Open writes the
// starting mode and angle to the record and then builds the form, so setting the record afterwards
// would come too late. The angle on screen and the stored one differ by half a turn. The record is
// shared by the whole program, so SetUp saves it and TearDown puts it back.
class LightFrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetsApp();
    saved = HalvorixRecord;
  }
  void TearDown() override { HalvorixRecord = saved; }
  // When called again, the new form is built before the old one is destroyed, because the
  // assignment replaces the pointer last.
  void Open(bool autoLight, int angle) {
    HalvorixRecord.LightAuto = autoLight;
    HalvorixRecord.LightAngle = angle;
    frm = std::make_unique<TfrmLight>(chart);
  }
  // In C++ the remainder of a negative number is negative, so a turn is added before the second %:
  // -90 gives 270. It makes 0 and 360 compare as equal where only the direction counts.
  static int Mod360(int a) { return ((a % 360) + 360) % 360; }
  // The sun's centre relative to the compass centre (132, 176).
  QPoint Sun() const { return frm->imgSun->geometry().topLeft() + QPoint(16, 16) - QPoint(132, 176); }

  // Declared before frm so that the chart outlives the form using it.
  RecordingChart chart;
  THalvorixRecord saved;
  std::unique_ptr<TfrmLight> frm;
};

// The shown angle is (L + 180) mod 360 in both modes: 90 gives 270, and 359 gives 539 - 360 = 179.
// The mode decides only which picture and labels appear.
TEST_F(LightFrmTest, OpensShowingTheStoredAngleLessHalfATurn) {
  struct Case {
    bool autoLight;
    int L;
    int shown;
  };
  const Case cases[] = {{false, 180, 0}, {true, 180, 0},  {false, 90, 270}, {true, 45, 225},
                        {false, 360, 180}, {true, 0, 180}, {false, 1, 181},  {true, 359, 179}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.autoLight ? "boat " : "terrain ") << c.L);
    Open(c.autoLight, c.L);
    EXPECT_EQ(frm->GaugeBar1->value(), c.shown);
    EXPECT_EQ(frm->lblAngle->text().toInt(), c.shown);
    EXPECT_EQ(Mod360(HalvorixRecord.LightAngle), Mod360(c.L));
    EXPECT_EQ(bool(HalvorixRecord.LightAuto), c.autoLight);
    EXPECT_EQ(frm->radBoat->isChecked(), c.autoLight);
    EXPECT_EQ(frm->radTerrain->isChecked(), !c.autoLight);
    // The form isn't shown in this test, so isVisible() would be false throughout; isVisibleTo
    // tells whether the widget would appear along with the form.
    EXPECT_EQ(frm->Shape1->isVisibleTo(frm.get()), !c.autoLight);
    EXPECT_EQ(frm->lblN->isVisibleTo(frm.get()), !c.autoLight);
    EXPECT_EQ(frm->Image1->isVisibleTo(frm.get()), c.autoLight);
    EXPECT_EQ(frm->OpeningMode(), c.autoLight);
  }
}

TEST_F(LightFrmTest, TheSunStandsTowardsTheShownAngle) {
  Open(false, 180);
  EXPECT_EQ(frm->imgSun->geometry().topLeft(), QPoint(116, 50));  // shown 0: at the top
  struct Case {
    int angle;
    QPoint centre;
  };
  // The sun moves clockwise from the top on a circle of radius 110, and y grows downwards. At 45
  // both offsets are 110 * 0.7071 = 77.8, rounded to 78.
  const Case cases[] = {{0, {0, -110}}, {90, {110, 0}},   {180, {0, 110}},   {270, {-110, 0}},
                        {45, {78, -78}}, {135, {78, 78}}, {225, {-78, 78}},  {315, {-78, -78}},
                        {360, {0, -110}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    frm->GaugeBar1->setValue(c.angle);
    EXPECT_EQ(Sun(), c.centre);
  }
}

TEST_F(LightFrmTest, TheSliderTurnsTheLightAtOnce) {
  Open(false, 180);
  struct Case {
    int position;
    int label;
    int L;
  };
  // Position 360 jumps back to 0, so the slider and label stay in 0 to 359. The stored angle
  // instead runs from 1 to 360: 357 gives 537 - 360 = 177, while 180 gives 360, not 0.
  const Case cases[] = {{360, 0, 180}, {357, 357, 177}, {358, 358, 178}, {359, 359, 179}, {1, 1, 181}, {180, 180, 360}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    frm->GaugeBar1->setValue(c.position);
    EXPECT_EQ(frm->GaugeBar1->value(), c.label);
    EXPECT_EQ(frm->lblAngle->text().toInt(), c.label);
    EXPECT_EQ(HalvorixRecord.LightAngle, c.L);
    // The chart receives the shown angle, not the stored one.
    EXPECT_EQ(chart.lightAngles.back(), c.label);
  }
}

TEST_F(LightFrmTest, ExitPutsModeAndAngleBackOkKeepsThem) {
  for (bool autoLight : {false, true}) {
    SCOPED_TRACE(autoLight);
    Open(autoLight, 200);
    // Change both, then leave by Exit.
    (autoLight ? frm->radTerrain : frm->radBoat)->click();
    frm->GaugeBar1->setValue(100);
    // 100 + 180. The form opened at 20, so this is a real change for Exit to undo.
    EXPECT_EQ(HalvorixRecord.LightAngle, 280);
    // ExecModal blocks until the form closes, so the click is queued first and runs once the modal
    // loop is processing events.
    QTimer::singleShot(0, frm.get(), [this] { frm->btnCancel->click(); });
    EXPECT_EQ(ExecModal(*frm), mrCancel);
    // Compared by direction, so a restored angle may differ by a full turn.
    EXPECT_EQ(Mod360(HalvorixRecord.LightAngle), 200);
    EXPECT_EQ(bool(HalvorixRecord.LightAuto), autoLight);
    EXPECT_EQ(frm->radBoat->isChecked(), autoLight);

    // The window's close box leaves the same way.
    Open(autoLight, 200);
    frm->GaugeBar1->setValue(10);
    frm->show();
    frm->close();
    EXPECT_EQ(Mod360(HalvorixRecord.LightAngle), 200);

    // OK keeps the change.
    Open(autoLight, 200);
    (autoLight ? frm->radTerrain : frm->radBoat)->click();
    frm->GaugeBar1->setValue(100);
    QTimer::singleShot(0, frm.get(), [this] { frm->btnOk->click(); });
    EXPECT_EQ(ExecModal(*frm), mrOk);
    EXPECT_EQ(HalvorixRecord.LightAngle, 280);
    EXPECT_EQ(bool(HalvorixRecord.LightAuto), !autoLight);
  }
}

// Starts from both modes, so Default has to switch the mode in one pass and keep it in the other.
// Position 180 is stored as 360.
TEST_F(LightFrmTest, DefaultEndsInTerrainModeAt180) {
  for (bool autoLight : {false, true}) {
    SCOPED_TRACE(autoLight);
    Open(autoLight, 77);
    frm->btnDefault->click();
    EXPECT_TRUE(frm->radTerrain->isChecked());
    EXPECT_FALSE(HalvorixRecord.LightAuto);
    EXPECT_EQ(frm->GaugeBar1->value(), 180);
    EXPECT_EQ(HalvorixRecord.LightAngle, 360);
    EXPECT_TRUE(frm->lblN->isVisibleTo(frm.get()));
  }
  frm->show();
  GrabKept(*frm, "light_terrain");
  // Goes on with the form from the last pass, which Default left in terrain mode.
  frm->radBoat->click();
  frm->GaugeBar1->setValue(60);
  GrabKept(*frm, "light_boat");
}

TEST_F(LightFrmTest, SealevelOffersElevenStepsAndTwoAnswers) {
  TdlgSealevel dlg;
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Sealevel Plane");
  EXPECT_EQ(dlg.tbTransp->minimum(), 0);
  EXPECT_EQ(dlg.tbTransp->maximum(), 10);
  EXPECT_EQ(dlg.tbTransp->value(), 8);
  EXPECT_EQ(dlg.chkDisplaySealevel->text().toStdString(), "Display sealevel plane");
  dlg.chkDisplaySealevel->setChecked(true);
  // Moved away from the opening value of 8, so the last check can tell a kept setting from a reset
  // one.
  dlg.tbTransp->setValue(3);
  dlg.show();
  GrabKept(dlg, "sealevel");
  for (auto [button, result] : {std::pair{dlg.Button1, int(mrOk)}, std::pair{dlg.Button2, int(mrCancel)}}) {
    // A plain copy, because C++17 doesn't let a lambda capture a structured binding.
    QPushButton* b = button;
    QTimer::singleShot(0, b, [b] { b->click(); });
    EXPECT_EQ(ExecModal(dlg), result);
  }
  // The same dialog has run twice by now, and neither OK nor Cancel has reset its controls.
  EXPECT_TRUE(dlg.chkDisplaySealevel->isChecked());
  EXPECT_EQ(dlg.tbTransp->value(), 3);
}

}  // namespace
}  // namespace hx::testing
