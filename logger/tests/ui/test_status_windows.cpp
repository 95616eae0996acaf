// The "Incoming Data" window and the "Incoming data status" dialog: their
// texts for given status words, and the window fed by the logger core.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "controls/tests/ControlsTestSupport.h"
#include "logger/StatusTexts.h"
#include "logger/tests/LoggerTestSupport.h"
#include "logger/ui/dDataInfo.h"
#include "logger/ui/dStatus.h"

namespace {

using namespace hx;

void EnsureApp() {
  static int argc = 1;
  static char name[] = "loggerui_tests";
  static char* argv[] = {name, nullptr};
  // Kept to the end of the process: destroying it after Qt's own statics
  // are gone crashes at exit.
  if (!QApplication::instance()) new QApplication(argc, argv);
}

class StatusDialog : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApp(); }
};

std::string Memo(const QPlainTextEdit* m) { return m->toPlainText().toStdString(); }

TEST_F(StatusDialog, TextsForGivenWords) {
  struct Case {
    int v1, v2;
    std::string text;  // as the memo shows it
  };
  const Case cases[] = {
      {0, 48, "Data Status Value1: 0\nData Status Value2: 48\nNo errors"},
      {6, 0,
       "Data Status Value1: 6\nData Status Value2: 0\n\nPosition problem - usually no new position from GPS.\n"
       "No depth received since last log entry."},
      {16, 0, "Data Status Value1: 16\nData Status Value2: 0\n"},
      {0, 1, "Data Status Value1: 0\nData Status Value2: 1\nNo errors\nBad net depth"},
      {15, 15,
       "Data Status Value1: 15\nData Status Value2: 15\n\nInvalid or No datetime from vessel GPS.\n"
       "Position problem - usually no new position from GPS.\nNo depth received since last log entry.\n"
       "Depth outside predefined range.\nBad net depth\nBad net height\nBad roughness hardness record\n"
       "Bad target record"},
      {0x109, 0x10C,
       "Data Status Value1: 265\nData Status Value2: 268\n\nInvalid or No datetime from vessel GPS.\n"
       "Depth outside predefined range.\nBad roughness hardness record\nBad target record"},
  };
  for (const auto& c : cases) {
    TdlgStatus dlg;
    dlg.SetValue1(c.v1);
    dlg.SetValue2(c.v2);
    dlg.show();  // the memo is filled when the dialog is shown
    EXPECT_EQ(Memo(dlg.mmoData()), c.text) << c.v1 << " " << c.v2;
    std::string crlf = c.text;
    for (size_t p = 0; (p = crlf.find('\n', p)) != std::string::npos; p += 2) crlf.replace(p, 1, "\r\n");
    EXPECT_EQ(DataStatusText(c.v1, c.v2), crlf);
  }
}

TEST_F(StatusDialog, FormAndExit) {
  TdlgStatus dlg;
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Incoming data status");
  EXPECT_EQ(dlg.btnExit()->text().toStdString(), "Exit");
  EXPECT_TRUE(dlg.mmoData()->isReadOnly());
  dlg.SetValue2(2);
  dlg.show();
  EXPECT_EQ(Memo(dlg.mmoData()), "Data Status Value1: 0\nData Status Value2: 2\nNo errors\nBad net height");
  EXPECT_TRUE(dlg.isVisible());
  dlg.btnExit()->click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

// --------------------------------------------------------- Incoming Data

class DataWindow : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApp(); }
};

TEST_F(DataWindow, FormAndEdition) {
  TdlgDataInfo w0(0);
  EXPECT_EQ(w0.windowTitle().toStdString(), "Incoming Data");
  EXPECT_EQ(w0.size(), QSize(535, 620));
  EXPECT_TRUE(w0.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(w0.grpNet()->isHidden());
  EXPECT_EQ(w0.grpNet()->title().toStdString(), "Data From Net");
  for (QLineEdit* e : w0.findChildren<QLineEdit*>()) EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
  ASSERT_NE(w0.findChild<QLineEdit*>("edtInnerPort"), nullptr);
  w0.ShowWaiting(true);
  EXPECT_EQ(w0.windowTitle().toStdString(), "Incoming Data. Status = Waiting");
  w0.ShowWaiting(false);
  EXPECT_EQ(w0.windowTitle().toStdString(), "Incoming Data. Status = Processing");

  TdlgDataInfo w1(1);
  EXPECT_TRUE(w1.grpNet()->isHidden());
}

TEST_F(DataWindow, ErrorsMemoForGivenFlags) {
  struct Case {
    std::string flags1, flags2;
    std::string memo;
  };
  const Case cases[] = {
      {"16", "0", "Suspend data recording"},
      {"3", "0", "Datetime problem from GPS\nPosition problem - usually no new position from GPS"},
      {"127", "63",
       "Datetime problem from GPS\nPosition problem - usually no new position from GPS\n"
       "No depth received since last log entry\nDepth outside predefined window\nSuspend data recording\n"
       "Invalid net depth\nInvalid net height\nBad or missing net depth\nBad or missing net height\n"
       "Bad roughness hardness data\nBad target\nBad or missing net position\nNo net depth"},
      {"0", "48", "Bad or missing net position\nNo net depth"},
      {"8", "x", "Depth outside predefined window"},
      {"abc", "1", ""},
      {"", "4", ""},
  };
  for (const auto& c : cases) {
    TdlgDataInfo w;
    w.SetField(LoggerText::edtFlags2, c.flags2);
    w.SetField(LoggerText::edtFlags, c.flags1);
    EXPECT_EQ(Memo(w.Memo1()), c.memo) << c.flags1 << " " << c.flags2;
    EXPECT_EQ(w.Field(LoggerText::edtFlags), c.flags1);
  }
}

TEST_F(DataWindow, ClearingTheSeabedFieldsRefreshesTheMemo) {
  TdlgDataInfo w;
  w.SetField(LoggerText::edtFlags, "4");
  w.SetField(LoggerText::edtRough, "1.000");
  w.Memo1()->setPlainText("stale");
  w.SetField(LoggerText::edtRough, "");
  EXPECT_EQ(Memo(w.Memo1()), "No depth received since last log entry");
  w.Memo1()->setPlainText("stale");
  w.SetField(LoggerText::edtHardScaled, "12.000");
  EXPECT_EQ(Memo(w.Memo1()), "No depth received since last log entry");
  // A field that is not a flag leaves the memo alone.
  w.Memo1()->setPlainText("stale");
  w.SetField(LoggerText::txtDepth, "12.00");
  EXPECT_EQ(Memo(w.Memo1()), "stale");
}

TEST_F(DataWindow, OwnsTheWindowFieldsOnly) {
  EXPECT_TRUE(TdlgDataInfo::Owns(LoggerText::txtNetTemp));
  EXPECT_TRUE(TdlgDataInfo::Owns(LoggerText::lblTalkers));
  EXPECT_TRUE(TdlgDataInfo::Owns(LoggerText::lblWarning));
  EXPECT_TRUE(TdlgDataInfo::Owns(LoggerText::edtTide));
  EXPECT_FALSE(TdlgDataInfo::Owns(LoggerText::lblLastFlag));
  EXPECT_FALSE(TdlgDataInfo::Owns(LoggerText::lblArpaData));
  EXPECT_FALSE(TdlgDataInfo::Owns(LoggerText::lblCountDown));
  TdlgDataInfo w;
  for (int i = 0; i < static_cast<int>(LoggerText::Count); ++i) {
    const auto t = static_cast<LoggerText>(i);
    if (!TdlgDataInfo::Owns(t)) continue;
    w.SetField(t, "x" + std::to_string(i));
    EXPECT_EQ(w.Field(t), "x" + std::to_string(i)) << i;
  }
}

// The core over a real ship record, its texts shown in the window.
class FedWindow : public hx::testing::CoreTest {
 protected:
  void SetUp() override {
    EnsureApp();
    CoreTest::SetUp();
    window = std::make_unique<TdlgDataInfo>(0);
    view = std::make_unique<DataInfoLoggerView>(*window, &view_);
    core = std::make_unique<LoggerCore>(settings_, *ship_, *view, clock_);
  }
  void TearDown() override {
    core.reset();
    view.reset();
    window.reset();
    CoreTest::TearDown();
  }
  void In(const std::string& line) { core->ProcessSentence(0, line, false, false); }
  std::string F(LoggerText t) const { return window->Field(t); }

  std::unique_ptr<TdlgDataInfo> window;
  std::unique_ptr<DataInfoLoggerView> view;
  std::unique_ptr<LoggerCore> core;
};

// The position sentences' tick flips beside the position, in a column of
// its own that leaves the fields their width.
TEST_F(FedWindow, PositionTickFlipsBesideTheLongitude) {
  window->show();
  QApplication::processEvents();
  auto* tick = window->findChild<QLabel*>("lblLLProgress");
  auto* lon = window->findChild<QLineEdit*>("txtLong");
  auto* lat = window->findChild<QLineEdit*>("txtLat");
  ASSERT_NE(tick, nullptr);
  ASSERT_NE(lon, nullptr);
  In(hx::testing::Nmea("GPRMC,101500,A,5830.000,N,00500.000,W,5.0,90.0,170326,,"));
  const std::string first = F(LoggerText::lblLLProgress);
  EXPECT_FALSE(first.empty());
  In(hx::testing::Nmea("GPRMC,101501,A,5830.001,N,00500.000,W,5.0,90.0,170326,,"));
  EXPECT_NE(F(LoggerText::lblLLProgress), first);
  QApplication::processEvents();
  hx::testing::GrabKept(*window, "logger_incoming_data");
  const QRect t(tick->mapTo(window.get(), QPoint(0, 0)), tick->size());
  const QRect l(lon->mapTo(window.get(), QPoint(0, 0)), lon->size());
  EXPECT_FALSE(t.intersects(l));
  EXPECT_EQ(lat->width(), lon->width());
  EXPECT_FALSE(tick->toolTip().isEmpty());
}

TEST_F(FedWindow, DecodersWriteIntoTheWindow) {
  core->NetTypeClick(0);
  In(hx::testing::Nmea("IIGLL,5830.000,N,00500.000,W"));
  EXPECT_EQ(F(LoggerText::txtNetLat), "5830.000 N");
  EXPECT_EQ(F(LoggerText::txtNetLong), "00500.000 W");
  In(hx::testing::Nmea("IIHFB,12.0,M,8.5,M"));
  EXPECT_EQ(F(LoggerText::txtNetHeight), "8.50");
  EXPECT_EQ(F(LoggerText::txtNetOpening), "12.0");
  // Panel texts go to the panel's view.
  EXPECT_EQ(Text(LoggerText::lblLastFlag), "F1:6 F2:0");
  EXPECT_EQ(F(LoggerText::edtFlags), "6");
  EXPECT_EQ(Memo(window->Memo1()),
            "Position problem - usually no new position from GPS\nNo depth received since last log entry");

  // A bad net position shows in the flags and the Errors memo.
  In(hx::testing::Nmea("IIGLL,5830.000,X,00500.000,W"));
  EXPECT_EQ(F(LoggerText::edtFlags2), "16");
  EXPECT_EQ(Memo(window->Memo1()),
            "Position problem - usually no new position from GPS\nNo depth received since last log entry\n"
            "Bad or missing net position");

  settings_.cbxRoughnessBrand = ItemIndex(items::RoughnessBrand, "RoxAnn");
  core->RoughnessBrandChanged();
  In("D1536 0017 0100");
  EXPECT_EQ(F(LoggerText::edtRough), "15.000");
  EXPECT_EQ(F(LoggerText::edtRoughDepth), "150.000");
  EXPECT_EQ(F(LoggerText::edtHardScaled), "156.000");
  In(hx::testing::Nmea("RATTM,01,2.5,45.0,T,12.0,90.0,T,0.5,10.0,N,TGT,T,,A"));
  EXPECT_EQ(Text(LoggerText::lblArpaData), "ID:01 R:2.5 B:45.0 H:90.0 S:12.0 CPA:0.5 CPAT:10.0");
}

}  // namespace
