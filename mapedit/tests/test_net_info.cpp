// "Trawl Information" and "Cursor Information": every text as the chart
// window's values pass in, the net's offset to the course, night colours and
// the saved placement.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <filesystem>

#include "controls/tests/ControlsTestSupport.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "mapedit/NetInfo.h"
#include "mapedit/tests/RecordingChart.h"
#include "platform/IniFile.h"
#include "platform/testsupport/TempPrefix.h"

namespace hx::testing {
namespace {

std::string Str(const QLabel* l) { return l->text().toStdString(); }

// Each test gets its own window on a recording chart. SetUp swaps values in the global records and
// TearDown puts them back, so a unit or path set by one test does not reach the next.
class NetInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A QApplication has to exist before the first widget is built, so this comes ahead of the
    // window.
    EnsureWidgetsApp();
    saved = HalvorixRecord;
    savedDataPath = ConfigRecord.DataPath;
    // The window's saved placement goes below this path, so the close test finds HalvorixForms.ini
    // in the temporary prefix.
    ConfigRecord.DataPath = prefix.path();
    DepthUnit = 0;
    frm = new TfrmNetInfo(chart);
  }
  void TearDown() override {
    // The close test lets the window free itself. The pointer is null by then, and deleting null
    // does nothing.
    delete frm.data();
    HalvorixRecord = saved;
    ConfigRecord.DataPath = savedDataPath;
    DepthUnit = 0;
  }
  TempPrefix prefix;
  RecordingChart chart;
  THalvorixRecord saved;
  std::string savedDataPath;
  QPointer<TfrmNetInfo> frm;
};

TEST_F(NetInfoTest, RangeInBothUnits) {
  struct Case {
    double metres;
    int meas;
    const char* text;
  };
  // The unit is chosen from the raw metres, not from the rounded text. With BearingMeas 0, 199.999
  // is still below 200 and prints as 200.00m, while 200 itself becomes 200 / 1852 = 0.11nm. With
  // BearingMeas 1, 1000 stays in metres and 1000.001 already turns to km.
  const Case cases[] = {
      {199, 0, "199.00m"},  {199.999, 0, "200.00m"}, {200, 0, "0.11nm"},   {1852, 0, "1.00nm"},
      {1000, 1, "1000.00m"}, {1001, 1, "1.00km"},    {1000.001, 1, "1.00km"}, {200, 1, "200.00m"},
      {0, 0, "0.00m"},       {0, 1, "0.00m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.metres << " unit " << c.meas);
    HalvorixRecord.BearingMeas = c.meas;
    frm->SetRange(c.metres);
    EXPECT_EQ(Str(frm->lblRange), c.text);
    // The getter returns the metres as given, untouched by the rounding and unit of the label.
    EXPECT_EQ(frm->Range(), c.metres);
  }
}

TEST_F(NetInfoTest, LatitudesAndLongitudesNearAMinutesRounding) {
  struct Case {
    double degrees;
    bool lat;
    const char* text;
  };
  // Minutes are rounded to two decimals and a full 60 is carried into the degrees: 5.99999 has
  // 59.9994 minutes, which would print as 60.00, so the text is 6 00.00. 5.9999 has 59.994 and
  // stays at 5 59.99. Zero counts as S and W, since the N and E texts need a value above zero.
  const Case cases[] = {
      {57.7, true, "57 42.00 N"},       {-0.5, true, "0 30.00 S"},       {0, true, "0 00.00 S"},
      {0, false, "0 00.00 W"},          {10.5, false, "10 30.00 E"},     {-3.25, false, "3 15.00 W"},
      {5.99999, true, "6 00.00 N"},     {-5.99999, true, "6 00.00 S"},   {5.9999, true, "5 59.99 N"},
      {62.999999, false, "63 00.00 E"}, {-179.99995, false, "180 00.00 W"}, {0.0001, true, "0 00.01 N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    if (c.lat) {
      frm->SetNetLatitude(c.degrees);
      EXPECT_EQ(Str(frm->lblLat), c.text);
    } else {
      frm->SetNetLongitude(c.degrees);
      EXPECT_EQ(Str(frm->lblLong), c.text);
    }
  }
}

TEST_F(NetInfoTest, OffsetToTheCourseOnBothSidesOfNorth) {
  struct Case {
    double course, bearing, range;
    double offset;       // signed, degrees
    const char* degrees;
    const char* metres;
    int netLeft;
  };
  // The offset is the bearing less the astern direction (course + 180), brought into the half
  // circle on either side. Course 350 has 170 astern, so bearing 160 gives -10. The metres are
  // range times the sine: 500 * sin 10 = 86.8, shown as 87. The picture moves 5/3 pixel per degree
  // against the sign: 54 + 16.7 = 71.
  const Case cases[] = {
      {90, 270, 500, 0, "0.0", "0", 54},
      {350, 160, 500, -10, "10.0", "87", 71},
      {170, 10, 300, 20, "20.0", "103", 21},    // astern is 350: the net lies to starboard
      {190, 350, 300, -20, "20.0", "103", 87},  // astern is 10: the net lies to port
      {0, 180, 100, 0, "0.0", "0", 54},
      {0, 359, 100, 179, "179.0", "2", 54 - 298},
      {10, 200, 1000, 10, "10.0", "174", 37},
      // From the stored bearing: the label shows 270.0, the net is 0.04 degrees off.
      {90, 269.96, 100000, -0.04, "0.0", "70", 54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "course " << c.course << " bearing " << c.bearing);
    EXPECT_NEAR(NetCourseOffset(c.bearing, c.course), c.offset, 1e-9);
    frm->SetCOG(c.course);
    frm->SetBearing(c.bearing);
    frm->SetRange(c.range);
    // The offset needs course, bearing and range together, so it is worked out after the three
    // setters have run.
    frm->UpdateCOGOffset();
    // Both labels are unsigned: -10 and 10 read alike, and the side shows in the picture's
    // position alone.
    EXPECT_EQ(Str(frm->lblDegrees), c.degrees);
    EXPECT_EQ(Str(frm->lblMeters), c.metres);
    EXPECT_EQ(frm->imgNet->x(), c.netLeft);
  }
  // The home position is still 54 after the picture has been moved about, so offsets do not add up
  // from one update to the next.
  EXPECT_EQ(frm->NetHome(), 54);
}

TEST_F(NetInfoTest, SensorTextsInEachDepthUnit) {
  struct Case {
    uint8_t unit;
    const char* depth;
    const char* height;
  };
  // 100 m is 100 / 1.8288 = 54.7 fathoms or 328.1 feet, and 12.5 m is 6.8 fathoms or 41.0 feet.
  const Case cases[] = {{0, "100.0m", "12.5m"}, {1, "54.7fm", "6.8fm"}, {2, "328.1ft", "41.0ft"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.unit));
    // The unit is changed first and the values are then set again, so each text is built under the
    // unit being tested.
    DepthUnit = c.unit;
    frm->SetNetDepth(100);
    frm->SetNetHeight(12.5f);
    frm->SetModelDepth(100);
    frm->SetSensorDepth(12.5f);
    EXPECT_EQ(Str(frm->lblDepth), c.depth);
    EXPECT_EQ(Str(frm->lblNetHeight), c.height);
    EXPECT_EQ(Str(frm->lblModelDepth), c.depth);
    EXPECT_EQ(Str(frm->lblSensorDepth), c.height);
  }
  DepthUnit = 0;
  frm->SetHeading(123.45f);
  frm->SetSpread(45.25f);
  frm->SetOpening(6.04f);
  frm->SetTemperature(-1.25f);
  frm->SetWireOut(850);
  frm->SetBearing(7.95);
  // 123.45f is stored slightly below 123.45 and so rounds down to 123.4. 45.25 and -1.25 are exact
  // in binary, and their halves go away from zero, to 45.3 and -1.3.
  EXPECT_EQ(Str(frm->lblHeading), "123.4");
  EXPECT_EQ(Str(frm->lblSpread), "45.3m");
  EXPECT_EQ(Str(frm->lblOpening), "6.0m");
  EXPECT_EQ(Str(frm->lblTemperature), "-1.3");
  EXPECT_EQ(Str(frm->lblWireOut), "850.0m");
  EXPECT_EQ(Str(frm->lblBearing), "8.0");
  EXPECT_EQ(frm->windowTitle().toStdString(), "Trawl Information");
  EXPECT_EQ(frm->grpTrawl->title().toStdString(), "Trawl Details");
  EXPECT_EQ(Str(frm->lblSpreadInfo), "Spread");
}

TEST_F(NetInfoTest, NightColoursTurnEveryLabelWhite) {
  HalvorixRecord.BearingMeas = 0;
  frm->SetNetLatitude(57.7);
  frm->SetNetLongitude(-4.2);
  frm->SetRange(640);
  frm->SetCOG(350);
  frm->SetBearing(160);
  frm->UpdateCOGOffset();
  frm->SetNetDepth(212);
  frm->SetNetHeight(8.5f);
  frm->SetHeading(172);
  frm->SetSpread(95);
  frm->SetOpening(7.5f);
  frm->SetTemperature(6.3f);
  frm->SetWireOut(720);
  frm->SetModelDepth(220);
  frm->SetSensorDepth(220.5f);
  frm->show();
  GrabKept(*frm, "trawl_info_day");
  const QList<QLabel*> labels = frm->grpTrawl->findChildren<QLabel*>();
  // Without a lower bound, an empty list would let the colour loop below pass without checking a
  // label.
  ASSERT_GE(labels.size(), 30);
  // Night, day and night again shows that the colours also come back, and leaves the night look
  // for the last grab.
  for (bool dark : {true, false, true}) {
    SCOPED_TRACE(dark);
    frm->SetDarkMode(dark);
    EXPECT_EQ(frm->DarkMode(), dark);
    const QColor fore = dark ? QColor(Qt::white) : QColor(Qt::black);
    for (QLabel* l : labels) EXPECT_EQ(l->palette().color(QPalette::WindowText), fore) << Str(l);
    EXPECT_EQ(frm->shpLine->palette().color(QPalette::Window), fore);
    EXPECT_EQ(frm->grpTrawl->palette().color(QPalette::WindowText), fore);
    if (dark) {
      EXPECT_EQ(frm->palette().color(QPalette::Window), QColor(63, 63, 63));
      EXPECT_EQ(frm->grpTrawl->palette().color(QPalette::Window), QColor(63, 63, 63));
    } else {
      EXPECT_EQ(frm->palette().color(QPalette::Window), frm->palette().color(QPalette::Button));
    }
  }
  GrabKept(*frm, "trawl_info_night");
}

TEST_F(NetInfoTest, GivesTheFocusBackAndSavesItsPlaceWhenClosed) {
  EXPECT_EQ(frm->Timer1->interval(), 1000);
  EXPECT_TRUE(frm->Timer1->isActive());
  // The tick is called directly, so the test need not wait out the second. One tick hands the
  // focus back and stops the timer.
  frm->Timer1Timer();
  EXPECT_FALSE(frm->Timer1->isActive());
  EXPECT_EQ(chart.focusBack, 1);

  frm->show();
  frm->move(140, 90);
  frm->close();
  EXPECT_EQ(chart.trawlClosed, 1);
  // The window is freed some time after close returns, so the test waits for the pointer to clear.
  EXPECT_TRUE(WaitUntil([&] { return frm.isNull(); }));  // freed
  const std::string ini = prefix.path() + "/HalvorixForms.ini";
  ASSERT_TRUE(std::filesystem::exists(ini));
  const IniFile file(ini);
  EXPECT_TRUE(file.Read("frmNetInfo", "PlaceNormPosL").has_value());
  EXPECT_TRUE(file.Read("frmNetInfo", "PlaceNormPosB").has_value());
}

TEST_F(NetInfoTest, CursorTexts) {
  TfrmMouseInfo mouse;
  EXPECT_EQ(mouse.windowTitle().toStdString(), "Cursor Information");
  struct Case {
    uint8_t unit;
    float height;
    const char* depth;
  };
  // The sign is turned round: a height of -45.6 is a depth of 46, and 3.2 above the surface reads
  // -003. The number is padded to three digits but not cut, so 1234 keeps all four.
  const Case cases[] = {{0, -45.6f, "046m"}, {1, -45.6f, "025fm"}, {2, -45.6f, "150ft"},
                        {0, 3.2f, "-003m"},  {0, -1234.4f, "1234m"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.unit) << " " << c.height);
    DepthUnit = c.unit;
    mouse.SetDepth(c.height);
    EXPECT_EQ(Str(mouse.lblDepth), c.depth);
    EXPECT_EQ(mouse.Depth(), c.height);
  }
  DepthUnit = 0;
  mouse.SetBearing(7.4f);
  EXPECT_EQ(mouse.lblbearing->text(), QString::fromUtf8("007\u00ba"));
  // Rounding is not wrapped back to north: 359.6 reads 360, not 000.
  mouse.SetBearing(359.6f);
  EXPECT_EQ(mouse.lblbearing->text(), QString::fromUtf8("360\u00ba"));
  mouse.SetRange(1.234f);
  EXPECT_EQ(Str(mouse.lblRange), "1.23nm");
  mouse.SetRange(0.006f);
  EXPECT_EQ(Str(mouse.lblRange), "0.01nm");
  mouse.lblLat->setText("N 57 42.0000");
  mouse.lblLong->setText("W 4 12.0000");
  mouse.SetRange(2.5f);
  mouse.SetBearing(123);
  mouse.SetDepth(-45.6f);
  mouse.show();
  GrabKept(mouse, "cursor_info");
  // Closing only hides it.
  QPointer<TfrmMouseInfo> watch(&mouse);
  mouse.close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(watch.isNull());
  EXPECT_FALSE(mouse.isVisible());
}

}  // namespace
}  // namespace hx::testing
