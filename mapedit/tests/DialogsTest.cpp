// Manual points into a real database and the height source's lists, the
// text prompt, and pictures of the map in its two modes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

#include "controls/IASciEdit.h"
#include "controls/tests/ControlsTestSupport.h"
#include "mapedit/MakePoint.h"
#include "mapedit/MapFrm.h"
#include "mapedit/TextInput.h"
#include "mapedit/tests/MapTestSupport.h"

namespace hx::testing {
namespace {

// Gives each test a height source with a loaded raster at 0, 0 and a dialog connected to it.
// Message boxes are captured in prompts, so a refusal can be checked as text.
class MakePointTest : public MapDbTest {
 protected:
  void SetUp() override {
    EnsureWidgetsApp();
    MapDbTest::SetUp();
    ConfigRecord.DataPath = prefix.path();
    hds->LoadRasterAt(0, 0);
    // A fatal check in SetUp keeps the test body from running on a raster that is not ready.
    ASSERT_EQ(hds->LoaderState.load(), 2);
  }
  std::unique_ptr<TdlgMakePoint> Dialog() {
    auto d = std::make_unique<TdlgMakePoint>();
    // The unique_ptr owns the dialog; deletion on close would free it a second time.
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    d->SetHeightSource(hds.get());
    return d;
  }
  ScriptedPrompts prompts;
  // Declared after prompts because it refers to it, and so it is also destroyed first.
  ScopedPrompts usePrompts{prompts};
};

// Enters one depth per case and checks the pending point and the stored cell. The stored value is
// the depth in metres times HeightScale, as a whole number: 12.5 m inshore gives 125, 10 fathoms
// (18.288 m) gives 18 and 20 feet (6.096 m) gives 6. The pending value is the lake altitude minus
// that, so 5 m in a lake at 120 gives 115.
TEST_F(MakePointTest, DepthPointsInBothRunModesAndUnits) {
  struct Case {
    int inshore;
    const char* text;
    const char* unit;
    int lakeAltitude;
    float z;       // pending point
    int stored;    // the cell's depth
  };
  const Case cases[] = {
      {1, "12.5", "Meters", 0, -125, 125},
      {0, "10", "Fathoms", 0, -18, 18},
      {0, "-3", "Meters", 0, 3, -3},
      {1, "-3", "Meters", 0, 30, -30},
      {0, "5", "Meters", 120, 115, 5},
      {0, "20", "Feet", 0, -6, 6},
  };
  double lat = 63.0005;
  for (const Case& c : cases) {
    lat += 0.0011;  // a fresh cell each time
    HalvorixRecord.InshoreMode = uint8_t(c.inshore);
    HalvorixRecord.HeightScale = c.inshore ? 10 : 1;
    LakeRecord.LakeMode = c.lakeAltitude ? 1 : 0;
    LakeRecord.LakeAltitude = c.lakeAltitude;
    auto d = Dialog();
    d->SetLocation(float(lat), 8.0f);
    EXPECT_EQ(d->cboNS->currentText(), "North");
    EXPECT_EQ(d->cboWE->currentText(), "East");
    d->edtDepth->setText(c.text);
    d->cboUntis->setCurrentText(c.unit);
    const int before = hds->DatabaseCells;
    d->btnAdd->click();
    EXPECT_EQ(d->lblStat->text(), "Depth point added.") << c.text;
    EXPECT_EQ(hds->DatabaseCells, before + 1);
    {
      auto l = hds->DepthPoints.Lock();
      // The new point is expected at the front of the list, not at its end.
      EXPECT_EQ(l->front().value, c.z) << c.text << " " << c.unit;
      double mx, my;
      // SetLocation is given a float, so the expected position passes through the same rounding
      // before it is compared.
      LatLongToMerc(mx, my, double(float(lat)), 8.0);
      EXPECT_NEAR(l->front().x, mx, 1);
      EXPECT_NEAR(l->front().y, my, 1);
    }
    EXPECT_EQ(StoredDepth(double(float(lat)), 8.0), c.stored) << c.text << " " << c.unit;
  }
  // The record is global; left in lake mode it would shift the depths of later tests.
  LakeRecord = TLakeRecord{};
  // The streamed front() is evaluated only when the check fails, which means the list is not
  // empty.
  EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
}

TEST_F(MakePointTest, BadInputIsRefusedBeforeAnyWrite) {
  auto d = Dialog();
  struct Case {
    const char* lat;
    const char* lon;
    const char* depth;
    const char* message;
  };
  const Case cases[] = {
      {"63.0", "8.0", "", "Invalid depth value. Manual point entry cancelled"},
      {"", "8.0", "5", "Latitude value enter is not a valid number. Manual point entry cancelled"},
      {"63.0", "x", "5", "Latitude value enter is not a valid number. Manual point entry cancelled"},
      {"90", "8.0", "5", "The position is outside -90..90, -180..180. Manual point entry cancelled"},
      {"63", "180.5", "5", "The position is outside -90..90, -180..180. Manual point entry cancelled"},
      {"63.0", "8.0", "40000", "Invalid depth value. Manual point entry cancelled"},
  };
  const int before = hds->DatabaseCells;
  for (const Case& c : cases) {
    // Cleared for each case, so the count of one below belongs to this input alone.
    prompts.messages.clear();
    d->edtlat->setText(c.lat);
    d->edtLong->setText(c.lon);
    d->edtDepth->setText(c.depth);
    d->btnAdd->click();
    // Fatal, because the next line indexes the first message.
    ASSERT_EQ(prompts.messages.size(), 1u) << c.lat << " " << c.depth;
    EXPECT_EQ(prompts.messages[0], c.message);
  }
  // Checked after all the cases: no refused input may have added a cell, and the position most
  // cases use still has no stored depth, read as -1.
  EXPECT_EQ(hds->DatabaseCells, before);
  EXPECT_EQ(StoredDepth(63.0, 8.0), -1);
  // Keys: letters never reach the position boxes; "-" only the depth.
  d->show();
  d->edtlat->clear();
  d->edtDepth->clear();
  // Real key events are needed here, since setText does not go through key handling. "6a3.-5"
  // loses the letter and the minus and leaves "63.5"; in the depth box "-1b2.5" loses only the
  // letter.
  QTest::keyClicks(d->edtlat, "6a3.-5");
  QTest::keyClicks(d->edtDepth, "-1b2.5");
  EXPECT_EQ(d->edtlat->text(), "63.5");
  EXPECT_EQ(d->edtDepth->text(), "-12.5");
  d->close();
}

TEST_F(MakePointTest, RoughHardPointAndUtmRoundTrip) {
  // Set before the dialog is made, because its labels and hidden boxes are checked straight after
  // construction.
  HalvorixRecord.UseUTM = 1;
  auto d = Dialog();
  EXPECT_EQ(d->Label2->text(), "Northing");
  EXPECT_TRUE(d->cboNS->isHidden());
  d->SetLocation(63.01f, 8.02f);
  // Zones are 6 degrees wide from 180 west: (8.02 + 180) / 6 is 31.3, which falls in the 32nd
  // zone.
  EXPECT_EQ(d->cboZone->currentText(), "32");
  EXPECT_TRUE(d->radNorth->isChecked());
  d->edtRough->setText("1200");
  d->edtHard->setText("300");
  const int before = hds->RHPointCount;
  d->btnAddRough->click();
  EXPECT_EQ(d->lblStat->text(), "Rough/Hard point added.");
  EXPECT_EQ(hds->RHPointCount, before + 1);
  auto l = hds->RHPoints.Lock();
  double mx, my;
  LatLongToMerc(mx, my, double(63.01f), double(8.02f));
  // Northing and easting to two decimals come back within a metre (Mercator
  // metres are longer up here by 1/cos(63)).
  EXPECT_NEAR(l->front().x, mx, 2.3);
  // One metre on the ground is about 2.2 Mercator metres at this latitude, which the tolerance of
  // 2.3 just covers.
  EXPECT_NEAR(l->front().y, my, 2.3);
  EXPECT_EQ(l->front().rough, 1200);
  EXPECT_EQ(l->front().hard, 300);
  // The hardness still holds 300, so only the empty roughness can cause the refusal.
  d->edtRough->setText("");
  prompts.messages.clear();
  d->btnAddRough->click();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Invalid roughness value. Manual point entry cancelled");
  // Global as well: later dialogs would otherwise open with UTM fields.
  HalvorixRecord.UseUTM = 0;
}

// Ends the prompt in each of its four ways. Flags 3 lacks the bit of value 4, so Delete stays
// hidden; 4 and 7 contain it. Closing without a button must come back as 2, like Cancel.
TEST(TextInputTest, ResultsTextAndDeleteButton) {
  EnsureWidgetsApp();
  struct Case {
    int flags;
    const char* press;
    int result;
    bool deleteShown;
  };
  for (Case c : {Case{3, "ok", 1, false}, Case{4, "cancel", 2, true}, Case{7, "delete", 7, true},
                 Case{0, "close", 2, false}}) {
    bool shown = false;
    std::string title, prompt;
    // Stands in for exec(), so nothing blocks and no window opens. The captures refer to variables
    // of this loop pass.
    RunTextInput = [&](TTxtInpFrm& f) {
      // isVisibleTo tells whether the button would show if the dialog did; isVisible would be
      // false here in every case.
      shown = f.DeleteBtn->isVisibleTo(&f);
      title = f.windowTitle().toStdString();
      prompt = f.inpLbl->text().toStdString();
      f.InfoEdit->setText("Trawl 2");
      const std::string p = c.press;
      // The click runs done() at once, so result() already holds the button's code when it is
      // read.
      if (p == "ok") return f.OkBtn->click(), f.result();
      if (p == "cancel") return f.Cancelbtn->click(), f.result();
      if (p == "delete") return f.DeleteBtn->click(), f.result();
      f.reject();
      return f.result();
    };
    std::string text = "Profile";
    EXPECT_EQ(ShowTextInput("Save Profile File", "Name:", text, c.flags), c.result) << c.press;
    // The edited text comes back for Cancel and close too, so callers must look at the result
    // before using it.
    EXPECT_EQ(text, "Trawl 2");
    EXPECT_EQ(shown, c.deleteShown);
    EXPECT_EQ(title, "Save Profile File");
    EXPECT_EQ(prompt, "Name:");
  }
  // Puts exec() back; the lambda from the loop refers to variables that no longer exist.
  RunTextInput = [](TTxtInpFrm& f) { return f.exec(); };
}

// Seeds a database and has the fake chart render layers 0 and 1 before a map window is made. The
// global mark table is emptied so that marks from other tests cannot appear in the pictures.
class MapPictureTest : public MapDbTest {
 protected:
  void SetUp() override {
    EnsureWidgetsApp();
    MapDbTest::SetUp();
    ConfigRecord.DataPath = prefix.path();
    SeedAndBuild();
    chart.RenderMapLayer(0, false);
    chart.RenderMapLayer(1, false);
    for (int i = 0; i < kMarkTableSize; ++i) MarkTable[size_t(i)] = TMarkRecord{};
  }
  ScriptedPrompts prompts;
  ScopedPrompts usePrompts{prompts};
  FakeChart chart{source};
};

// Shows one floating and one docked map on the same chart and height source, checks layout and
// texts, and saves both as PNG files in the working directory. The pictures are for looking at;
// nothing compares their pixels.
TEST_F(MapPictureTest, FloatingAndDockedWindows) {
  TMapFrm map(chart);
  map.SetHeightSource(hds.get());
  map.resize(530, 620);
  map.show();
  map.RefreshLayout();
  map.SetHeightSource(hds.get());
  map.ResetZoom();
  map.SetBoatPosition(63.0, 8.0);
  map.SetBoatHeading(45);
  map.SetCameraHeading(90);
  double lat, lon;
  // The mark's position is derived from a pixel, so it lies inside the visible map whatever area
  // the raster covers.
  map.PixelToLatLong(100, 120, lat, lon);
  MarkTable[1] = TMarkRecord{};
  MarkTable[1].MarkType = mtDanger;
  MarkTable[1].Lat = lat;
  MarkTable[1].Lon = lon;
  // Marks are read up to this entry, so it must follow the last one in use.
  MarkTable[2].MarkType = mtEndOfTable;
  map.btnShowPoints->setChecked(true);
  map.btnShowMarks->setChecked(true);
  map.ApplyShowButtons();
  double mx, my;
  map.PixelToMerc(300, 200, mx, my);
  hds->DepthPoints.Append({float(mx), float(my), -300});
  // Called directly rather than through a mouse event; it fills the status text checked below.
  map.Paintbox1MouseMove(false, 300, 200);
  QCoreApplication::processEvents();
  EXPECT_EQ(map.PaintBox1->width(), map.width());
  const QImage floating = map.grab().toImage();
  EXPECT_FALSE(map.pnl1->text().isEmpty());
  floating.save("mapedit-floating.png");

  TMapFrm docked(chart);
  docked.SetDocked(true);
  docked.SetDarkMode(true);
  docked.resize(300, 740);
  docked.SetHeightSource(hds.get());
  docked.show();
  docked.RefreshLayout();
  docked.SetHeightSource(hds.get());
  docked.SetBoatPosition(63.0, 8.0);
  docked.btnSecondPal->click();
  // The docked map reports its height to the chart, here the 740 it was resized to.
  EXPECT_EQ(chart.leftPanel, 740);
  EXPECT_EQ(docked.DisplayMode, 20);
  docked.UpdateSecondPalette(0);
  EXPECT_EQ(docked.lbl2->text(), "R/H Disabled");
  EXPECT_TRUE(docked.ToolBar2->isVisibleTo(&docked));
  EXPECT_EQ(docked.PaintBox1->width(), docked.PaintBox1->height());
  QCoreApplication::processEvents();
  docked.grab().toImage().save("mapedit-docked.png");
  // The floating window does nothing with the second palette.
  map.UpdateSecondPalette(1);
  EXPECT_TRUE(map.pnlOtherPalettes->isHidden());
}

}  // namespace
}  // namespace hx::testing
