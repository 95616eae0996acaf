// "Camera Selection" and "Picture in Picture Setup" against a recording chart:
// camera choice and reset, the net cameras, the inset buttons and corners,
// and the setup's OK and Cancel.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "controls/Prompt.h"
#include "controls/tests/ControlsTestSupport.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "mapedit/CameraFrm.h"
#include "mapedit/tests/RecordingChart.h"
#include "platform/testsupport/TempPrefix.h"

namespace hx::testing {
namespace {

class CameraFrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetsApp();
    saved = HalvorixRecord;
    savedDataPath = ConfigRecord.DataPath;
    ConfigRecord.DataPath = prefix.path();
    HalvorixRecord.PinPDisplay = 0;
    HalvorixRecord.PinPCam = 5;
    HalvorixRecord.PinPSize = 256;
    HalvorixRecord.PinPOnRight = 0;
    HalvorixRecord.PinPFrameRate = 8;
    HalvorixRecord.PinPCounter = 0;
  }
  void TearDown() override {
    HalvorixRecord = saved;
    ConfigRecord.DataPath = savedDataPath;
  }
  // Clicks a button once the dialog's modal run has started.
  static void ClickSoon(QAbstractButton* b) {
    QTimer::singleShot(0, b, [b] { b->click(); });
  }
  TempPrefix prefix;
  RecordingChart chart;
  THalvorixRecord saved;
  std::string savedDataPath;
};

TEST_F(CameraFrmTest, CreationShowsTheStoredInsetWithoutApplyingIt) {
  HalvorixRecord.PinPCam = 3;
  HalvorixRecord.PinPDisplay = 1;
  TCameraFrm frm(chart);
  EXPECT_EQ(frm.windowTitle().toStdString(), "Camera Selection");
  EXPECT_FALSE(frm.CameraChosen);
  EXPECT_TRUE(frm.sbn[2]->isChecked());
  EXPECT_FALSE(frm.sbn[4]->isChecked());
  EXPECT_TRUE(frm.chkPinP->isChecked());
  EXPECT_EQ(frm.PressedCamera(), 0);
  EXPECT_TRUE(frm.btnExit->isDefault());
  // Nothing was applied or written while the dialog was made.
  EXPECT_EQ(chart.redraws, 0);
  EXPECT_TRUE(chart.viewerCameras.empty());
  EXPECT_EQ(ReadUserInt("PinPCam", -1, false), -1);

  const char* hints[] = {"Follow boat camera",  "Sky camera",        "Aft view camera", "Forward view camera",
                         "Behind net camera",   "In net camera",     "Front camera"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(frm.SpeedButton[i]->toolTip().toStdString(), hints[i]);
    EXPECT_EQ(frm.sbn[i]->toolTip().toStdString(), "Picture in Picture Camera");
  }
}

TEST_F(CameraFrmTest, NetCamerasOnlyWithANetInUse) {
  for (bool net : {false, true}) {
    SCOPED_TRACE(net);
    TCameraFrm frm(chart);
    frm.PrepareFor(2, net);
    frm.show();
    EXPECT_EQ(frm.NetImage->isVisible(), net);
    EXPECT_EQ(frm.NoNetImage->isVisible(), !net);
    EXPECT_EQ(frm.sbn[2]->isVisible(), net);  // beside "Behind net camera"
    EXPECT_EQ(frm.sbn[3]->isVisible(), net);  // beside "In net camera"
    EXPECT_EQ(frm.SpeedButton[4]->isEnabled(), net);
    EXPECT_EQ(frm.SpeedButton[5]->isEnabled(), net);
    for (int i : {0, 1, 2, 3, 6}) EXPECT_TRUE(frm.SpeedButton[i]->isEnabled());
    EXPECT_EQ(frm.PressedCamera(), 2);
    GrabKept(frm, net ? "camera_selection_net" : "camera_selection_no_net");
  }
}

TEST_F(CameraFrmTest, ChoosingResettingAndLeaving) {
  {  // A camera button closes the dialog with its number.
    TCameraFrm frm(chart);
    frm.PrepareFor(1, true);
    ClickSoon(frm.SpeedButton[5]);
    EXPECT_EQ(ExecModal(frm), 6);
    EXPECT_TRUE(frm.CameraChosen);
    EXPECT_EQ(frm.PressedCamera(), 6);
  }
  {  // Exit: nothing chosen, no camera number.
    TCameraFrm frm(chart);
    frm.PrepareFor(3, true);
    ClickSoon(frm.btnExit);
    EXPECT_EQ(ExecModal(frm), mrNone);
    EXPECT_FALSE(frm.CameraChosen);
  }
  EXPECT_TRUE(chart.restored.empty());
  {  // Reset with the sky camera in use restores all seven and keeps the sky.
    TCameraFrm frm(chart);
    frm.PrepareFor(2, false);
    ClickSoon(frm.ResetBtn);
    EXPECT_EQ(ExecModal(frm), 2);
    EXPECT_TRUE(frm.CameraChosen);
    const std::vector<std::pair<int, int>> all = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
    EXPECT_EQ(chart.restored, all);
  }
  {  // The chart's "Reset Camera": never shown, the current camera pressed.
    chart.restored.clear();
    TCameraFrm frm(chart);
    frm.PrepareFor(4, false);
    frm.ResetBtnClick();
    EXPECT_EQ(frm.result(), 4);
    EXPECT_EQ(chart.restored.size(), 7u);
  }
  {  // With no camera pressed the cameras are reset and the dialog stays.
    chart.restored.clear();
    TCameraFrm frm(chart);
    frm.show();
    frm.ResetBtn->click();
    EXPECT_EQ(chart.restored.size(), 7u);
    EXPECT_TRUE(frm.isVisible());
    EXPECT_TRUE(frm.CameraChosen);
  }
}

TEST_F(CameraFrmTest, InsetButtonsSwitchTheInsetCameraOn) {
  // Inset number of the button beside each main camera button 1..7.
  const int beside[] = {1, 2, 5, 6, 3, 4, 7};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i + 1);
    HalvorixRecord.PinPDisplay = 0;
    chart = RecordingChart();
    TCameraFrm frm(chart);
    frm.PrepareFor(1, true);
    QToolButton* inset = frm.sbn[beside[i] - 1];
    // It lies just right of its camera button.
    EXPECT_NEAR(inset->x(), frm.SpeedButton[i]->geometry().right(), 6);
    EXPECT_NEAR(inset->y(), frm.SpeedButton[i]->y(), 4);
    inset->click();
    EXPECT_EQ(HalvorixRecord.PinPCam, beside[i]);
    EXPECT_EQ(ReadUserInt("PinPCam", -1, false), beside[i]);
    ASSERT_FALSE(chart.viewerCameras.empty());
    EXPECT_EQ(chart.viewerCameras.back(), beside[i]);
    EXPECT_TRUE(frm.chkPinP->isChecked());
    EXPECT_TRUE(HalvorixRecord.PinPDisplay);
    EXPECT_TRUE(chart.pinpShown);
    EXPECT_TRUE(ReadUserBool("PinPDisplay", false, false));
    // The next frames render the inset.
    ASSERT_GE(chart.redraws, 2);
    for (int c : chart.countersAtRedraw) EXPECT_EQ(c, 8);
    EXPECT_FALSE(frm.CameraChosen);
  }
  // Turning the box off hides the inset and stores it.
  TCameraFrm frm(chart);
  frm.chkPinP->click();
  EXPECT_FALSE(frm.chkPinP->isChecked());
  EXPECT_FALSE(chart.pinpShown);
  EXPECT_FALSE(HalvorixRecord.PinPDisplay);
  EXPECT_FALSE(ReadUserBool("PinPDisplay", true, false));
}

TEST_F(CameraFrmTest, InsetCornerArithmetic) {
  struct Case {
    int size;
    bool right;
    int w, h;
    int cx, cy;
  };
  const Case cases[] = {
      {512, true, 1000, 700, 744, 444}, {256, true, 1000, 700, 872, 572}, {512, false, 1000, 700, 256, 256},
      {256, false, 1000, 700, 128, 128}, {256, true, 801, 601, 673, 473},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << (c.right ? " right " : " left ") << c.w << "x" << c.h);
    HalvorixRecord.PinPSize = int16_t(c.size);
    HalvorixRecord.PinPOnRight = c.right;
    chart.viewerWidth = c.w;
    chart.viewerHeight = c.h;
    TCameraFrm frm(chart);
    frm.ApplyPinPSettings();
    EXPECT_EQ(chart.pinpSize, c.size);
    EXPECT_EQ(chart.pinpCentre, std::make_pair(c.cx, c.cy));
  }
}

TEST_F(CameraFrmTest, PictureInPictureSetupOkAndCancel) {
  HalvorixRecord.PinPSize = 256;
  HalvorixRecord.PinPOnRight = 0;
  {  // Cancel changes nothing and writes nothing.
    TCameraFrm frm(chart);
    frm.RunPinPSetup = [](TfrmPinP& setup) {
      EXPECT_EQ(setup.SizeIndex(), 0);
      EXPECT_EQ(setup.PositionIndex(), 0);
      setup.SetSizeIndex(1);
      setup.SetPositionIndex(1);
      setup.Button2->click();
      return setup.result();
    };
    frm.btnPinP->click();
    EXPECT_EQ(HalvorixRecord.PinPSize, 256);
    EXPECT_FALSE(HalvorixRecord.PinPOnRight);
    EXPECT_EQ(ReadUserInt("PinPSize", -1, false), -1);
    EXPECT_EQ(chart.pinpSize, 0);
  }
  {  // OK writes both keys even when nothing changed.
    TCameraFrm frm(chart);
    frm.RunPinPSetup = [](TfrmPinP& setup) {
      setup.Button1->click();
      return setup.result();
    };
    frm.btnPinP->click();
    EXPECT_EQ(ReadUserInt("PinPSize", -1, false), 256);
    EXPECT_FALSE(ReadUserBool("PinPOnRight", true, false));
    EXPECT_EQ(chart.pinpSize, 256);
    EXPECT_EQ(chart.pinpCentre, std::make_pair(128, 128));
  }
  {  // The real modal setup: 512 at the bottom right.
    TCameraFrm frm(chart);
    QTimer::singleShot(0, &frm, [&frm] {
      auto* setup = frm.findChild<TfrmPinP*>();
      ASSERT_NE(setup, nullptr);
      EXPECT_EQ(setup->windowTitle().toStdString(), "Picture in Picture Setup");
      setup->Size[1]->click();
      setup->Position[1]->click();
      GrabKept(*setup, "pinp_setup");
      setup->Button1->click();
    });
    frm.btnPinP->click();
    EXPECT_EQ(HalvorixRecord.PinPSize, 512);
    EXPECT_TRUE(HalvorixRecord.PinPOnRight);
    EXPECT_EQ(ReadUserInt("PinPSize", -1, false), 512);
    EXPECT_TRUE(ReadUserBool("PinPOnRight", false, false));
    EXPECT_EQ(chart.pinpCentre, std::make_pair(744, 444));
  }
  {  // Opened again, the setup shows what is stored.
    TCameraFrm frm(chart);
    frm.RunPinPSetup = [](TfrmPinP& setup) {
      EXPECT_EQ(setup.SizeIndex(), 1);
      EXPECT_EQ(setup.PositionIndex(), 1);
      return int(mrCancel);
    };
    frm.btnPinP->click();
  }
}

}  // namespace
}  // namespace hx::testing
