// The net settings window against a fake chart window: options, refusals,
// applying, cancelling, the per-type net file and the wire let out.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <set>
#include <filesystem>
#include <fstream>

#include "controls/IASciEdit.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "controls/tests/ControlsTestSupport.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/UnitConversion.h"
#include "mapedit/tests/BlankChart.h"
#include "mapedit/NetFrm.h"
#include "platform/testsupport/TempPrefix.h"

namespace hx::testing {
namespace {

// Checks how the net settings window turns its fields into chart calls, stored user settings and a
// net file for each net type. This chart double keeps the state the window reads back, such as
// option, wire spin and in-use flag, and counts the calls that only act. The fixture gives each
// test its own chart, window and data path, and its helpers fill fields and run the handlers as a
// user's input would. Show the window before choosing options, since the first showing loads the
// stored option and defaults.
class FakeChart : public BlankChart {
 public:
  int option = 0, sensor = 0, spin = 0, applies = 0, placements = 0, reloads = 0, redraws = 0, cancelSteps = 0;
  int quietSpinSets = 0;
  bool inUse = false, spinReadOnly = false, useSpread = false, useOpening = false;
  int NetOption() const override { return option; }
  void SetNetOption(int o) override { option = o; }
  void SetNetSensor(int b) override { sensor = b; }
  bool NetInUse() const override { return inUse; }
  void SetNetInUse(bool on) override { inUse = on; }
  void RequestNetModelReload() override { ++reloads; }
  void RequestNetPlacement() override { ++placements; }
  int WireOutSpin() const override { return spin; }
  // Adds 1 for a quiet call and 0 for another, so a test can tell the two kinds apart.
  void SetWireOutSpin(int v, bool quietly) override {
    spin = v;
    quietSpinSets += quietly;
  }
  bool WireOutSpinReadOnly() const override { return spinReadOnly; }
  void SetWireOutSpinReadOnly(bool on) override { spinReadOnly = on; }
  bool UseNetSpread() const override { return useSpread; }
  void SetUseNetSpread(bool on) override { useSpread = on; }
  bool UseNetOpening() const override { return useOpening; }
  void SetUseNetOpening(bool on) override { useOpening = on; }
  void ApplyNetSettings() override { ++applies; }
  // This and the next three share one counter: a cancel that calls each once gives 4. The total
  // does not tell which call is absent when it falls short.
  void ClearPlotterNetPosition() override { ++cancelSteps; }
  void PutNetCubeAtZero() override { ++cancelSteps; }
  void LeaveNetCamera() override { ++cancelSteps; }
  void EndBearingMode() override { ++cancelSteps; }
  void Redraw3D() override { ++redraws; }
};

// DepthUnit and the data path are globals, so they are set to known values here and put back
// afterwards.
class NetFrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetsApp();
    DepthUnit = 0;
    savedDataPath = ConfigRecord.DataPath;
    // "data" is the start of a file name, not a folder: the net type is appended directly, as in
    // "dataTwinrig.txt". The files therefore land in the prefix folder, which must exist.
    ConfigRecord.DataPath = prefix.path() + "/data";
    std::filesystem::create_directories(prefix.path());
    frm = std::make_unique<TNetFrm>(chart);
  }
  void TearDown() override {
    frm.reset();
    DepthUnit = 0;
    ConfigRecord.DataPath = savedDataPath;
  }
  std::string savedDataPath;
  // Setting the text alone is not an accepted entry; Validate makes the field take the number.
  void Set(TIASciEdit* e, int v) {
    e->setText(QString::number(v));
    e->Validate();
  }
  // Items count from 0 while the chart's option counts from 1, leaving 0 for no net: item 0
  // arrives as option 1.
  void ChooseOption(int item) {
    frm->cbxNetOpt->setCurrentIndex(item);
    frm->cbxNetOptClick();
    frm->cbxNetOptChange();
  }
  // Binary mode keeps each CR LF, so sizes can be compared. A file that does not exist gives an
  // empty string, which the tests read as nothing saved.
  std::string FileText(const std::string& type) {
    std::ifstream in(prefix.path() + "/data" + type + ".txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempPrefix prefix;
  ScriptedPrompts prompts;
  ScopedPrompts use{prompts};
  FakeChart chart;
  std::unique_ptr<TNetFrm> frm;
};

TEST_F(NetFrmTest, FirstOpeningTakesStoredOptionAndTypeDefaults) {
  // Written after the window was built in SetUp, so the expected option shows that it is read on
  // opening and not on construction. The unit set next is tested the same way.
  WriteUserSetting("NetOption", "i", int64_t{2});
  DepthUnit = 1;
  frm->show();
  EXPECT_EQ(frm->lblNetStatus->text(), "Cancelled");
  EXPECT_EQ(frm->cbxNetOpt->currentText(), "Marport");
  // Stored item 2 is option 3 for the chart.
  EXPECT_EQ(chart.option, 3);
  EXPECT_EQ(frm->cbxNettype->currentText(), "Midwater Trawl");
  EXPECT_EQ(frm->edtOpening->text(), "20");
  EXPECT_EQ(frm->edtSpread->text(), "100");
  EXPECT_EQ(frm->lblUnit[0]->text(), "(fm)");
  EXPECT_EQ(frm->lblTwin2->text(), "(fm)");
  EXPECT_FALSE(frm->FirstShow);
  EXPECT_FALSE(frm->chkSearchArea->isVisible());
  // Both net pictures are drawn, not blank.
  for (QLabel* picture : {frm->Image1, frm->Image2}) {
    ASSERT_TRUE(picture->isVisible());
    const QImage img = picture->pixmap().toImage();
    ASSERT_FALSE(img.isNull());
    // Every second pixel each way is enough: a blank picture would give one colour, and at least
    // seven are asked for.
    std::set<QRgb> colours;
    for (int y = 0; y < img.height(); y += 2)
      for (int x = 0; x < img.width(); x += 2) colours.insert(img.pixel(x, y));
    EXPECT_GT(colours.size(), 6u) << picture->objectName().toStdString();
  }
  GrabKept(*frm, "net_details");
}

// The steps run on one window and each starts from what the last one left, so their order matters.
// The virtual net copies the chart's wire into the edit; the sensor system zeroes both and locks
// the spin; the last option sends the edit's wire the other way.
TEST_F(NetFrmTest, NetOptionsSetTheWireAndAskForASensor) {
  frm->show();
  chart.spin = 250;
  ChooseOption(0);  // virtual net takes the chart's wire
  EXPECT_EQ(frm->WireEdit->GetSciIntegerValue(), 250);
  EXPECT_TRUE(frm->PortEdit->isEnabled());
  // The default -9 is no item, so a setting that was not stored would show.
  EXPECT_EQ(ReadUserInt("NetOption", -9, false), 0);

  prompts.messages.clear();
  ChooseOption(3);  // ITI without a sensor
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Please select which sensor you are using for position");
  EXPECT_FALSE(frm->SensorChosen);
  EXPECT_TRUE(frm->PortRBtn->isVisible());
  EXPECT_FALSE(frm->WireEdit->isEnabled());
  EXPECT_EQ(frm->WireEdit->text(), "0");
  EXPECT_EQ(chart.spin, 0);
  EXPECT_TRUE(chart.spinReadOnly);

  prompts.messages.clear();
  ChooseOption(4);  // Pacha never asks
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_FALSE(frm->PortRBtn->isVisible());

  Set(frm->WireEdit, 0);
  // Gives the edit a wire that the chart does not have yet, so the 300 found in the spin must come
  // from the edit.
  frm->WireEdit->SetSciIntegerValue(300);
  ChooseOption(1);  // Tavrin: the read-only spin becomes editable and takes the edit's wire
  EXPECT_FALSE(chart.spinReadOnly);
  EXPECT_EQ(chart.spin, 300);
  EXPECT_FALSE(frm->PortEdit->isEnabled());
  EXPECT_TRUE(frm->chkSearchArea->isVisible());
}

// Each refusal gives its own message and leaves the window open, the net out of use and no file
// behind. For a spread of 100 the sweep must reach 50, so 40 fails; type 2 needs a quarter, so 99
// fails against 400. A sweep of 0 is also below half the spread, so the zero check has to come
// before the ratio check.
TEST_F(NetFrmTest, ApplyRefusalsKeepTheDialogOpen) {
  frm->show();
  ChooseOption(0);
  struct Case {
    int wire, spread, sweep, type;
    const char* message;
  } cases[] = {
      {3001, 100, 60, 0, "Wire out is too large. Max range is 3000 metres"},
      {100, 0, 60, 0, "Spread can not be zero length"},
      {100, 100, 0, 0, "Sweep can not be zero length"},
      {100, 100, 40, 0, "Warning net sweep must be at least half distance of net spread"},
      {100, 400, 99, 2, "Warning net sweep must be at least quarter distance of net spread"},
  };
  frm->rbnSpDyn->setChecked(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    prompts.messages.clear();
    frm->cbxNettype->setCurrentIndex(c.type);
    Set(frm->WireEdit, c.wire);
    Set(frm->edtSpread, c.spread);
    Set(frm->SweepEdit, c.sweep);
    frm->applyBtn->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0], c.message);
    EXPECT_TRUE(frm->isVisible());
    EXPECT_FALSE(chart.inUse);
    EXPECT_EQ(chart.applies, 0);
  }
  // The spread and opening choices are stored even when refused.
  EXPECT_TRUE(chart.useSpread);
  EXPECT_TRUE(ReadUserBool("UseNetSpread", false, false));
  // Each default is the opposite of the expected value, so both settings must really have been
  // written.
  EXPECT_FALSE(ReadUserBool("UseNetOpening", true, false));
  EXPECT_TRUE(FileText("Midwater Trawl").empty());
}

TEST_F(NetFrmTest, ApplyVirtualNetSavesTheFileAndHides) {
  DepthUnit = 2;  // feet
  frm->show();
  ChooseOption(0);
  frm->cbxNettype->setCurrentIndex(1);
  Set(frm->WireEdit, 328);
  Set(frm->edtSpread, 100);
  Set(frm->SweepEdit, 60);
  Set(frm->PortEdit, 50);
  Set(frm->StarEdit, 0);
  frm->applyBtn->click();
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_FALSE(frm->isVisible());
  EXPECT_TRUE(chart.inUse);
  EXPECT_EQ(chart.option, 1);
  EXPECT_EQ(chart.placements, 1);
  EXPECT_EQ(chart.spin, 328);
  EXPECT_EQ(chart.applies, 2);  // on apply and on close
  EXPECT_EQ(chart.reloads, 1);
  EXPECT_FALSE(chart.spinReadOnly);
  EXPECT_NEAR(frm->Geometry.WireOut, 328 * 0.3048, 1e-3);
  // Port is negative, so 50 feet to port become -15.24 m.
  EXPECT_NEAR(frm->Geometry.LateralOffset, -50 * 0.3048, 1e-3);
  EXPECT_NEAR(frm->Geometry.Sweep, 60 * 0.3048, 1e-3);
  EXPECT_EQ(frm->NetType, 1);
  const std::string text = FileText("Bottom Trawl");
  // Eight values, each 23 characters and a CR LF.
  ASSERT_EQ(text.size(), 8u * 25);
  NetFileValues v;
  ASSERT_TRUE(ReadNetFile(prefix.path() + "/dataBottom Trawl.txt", v));
  EXPECT_NEAR(v.WireOut, 328 * 0.3048, 1e-3);
  EXPECT_NEAR(v.PortOffset, 50 * 0.3048, 1e-3);
  // The width was not entered here: the window's own 110 is saved even for a type that does not
  // show the field.
  EXPECT_NEAR(*v.NetWidth, 110 * 0.3048, 1e-3);

  // Cancel at the next opening: the net is out of use, the status tells it.
  frm->show();
  EXPECT_EQ(frm->lblNetStatus->text(), "Applied");
  frm->CancelBtn->click();
  EXPECT_FALSE(chart.inUse);
  EXPECT_EQ(chart.option, 0);
  // One call to each of the four cancel steps.
  EXPECT_EQ(chart.cancelSteps, 4);
  EXPECT_TRUE(chart.spinReadOnly);
  frm->show();
  EXPECT_EQ(frm->lblNetStatus->text(), "Cancelled");
}

// Spread and sweep pass the checks, so the missing sensor is the sole obstacle. The file is saved
// and the window closes, but the net is not put in use until a second apply with a sensor chosen.
TEST_F(NetFrmTest, SensorSystemWithoutSensorSavesButStaysOutOfUse) {
  frm->show();
  ChooseOption(5);  // Scanmar
  Set(frm->edtSpread, 100);
  Set(frm->SweepEdit, 60);
  // Cleared so that the count below covers the apply alone and not what choosing the option
  // reported.
  prompts.messages.clear();
  frm->applyBtn->click();
  EXPECT_EQ(prompts.messages.size(), 1u);
  EXPECT_FALSE(chart.inUse);
  EXPECT_FALSE(frm->isVisible());
  EXPECT_FALSE(FileText("Midwater Trawl").empty());

  frm->show();
  ChooseOption(5);
  frm->StarRBtn->setChecked(true);
  frm->applyBtn->click();
  EXPECT_TRUE(chart.inUse);
  EXPECT_EQ(chart.sensor, 4);
}

TEST_F(NetFrmTest, NetFilesPerTypeAndTheWireLetOut) {
  { std::ofstream(prefix.path() + "/dataTwinrig.txt", std::ios::binary) << "400\r\n100\r\n60\r\n5\r\n400\r\n0\r\n12\r\n"; }
  // The file above has the seven-line form: wire 400, sweep 100, length 60, opening 5, spread 400,
  // port 0, starboard 12. It holds no width, so the field keeps 110.
  frm->show();
  frm->cbxNettype->setCurrentIndex(2);
  frm->cbxNettypeClick();
  frm->cbxNettypeChange();
  EXPECT_EQ(ReadUserInt("NetType", -9, false), 2);
  EXPECT_TRUE(frm->edtNetWidth->isVisible());
  EXPECT_EQ(frm->WireEdit->text(), "400");
  EXPECT_EQ(frm->StarEdit->text(), "12");
  EXPECT_EQ(frm->edtNetWidth->GetSciIntegerValue(), 110);

  // No file for the type: its defaults.
  frm->cbxNettype->setCurrentIndex(1);
  frm->cbxNettypeChange();
  EXPECT_FALSE(frm->edtNetWidth->isVisible());
  EXPECT_EQ(frm->edtOpening->text(), "5");
  // The spread falls from Twinrig's 400 to 100, which proves the reload; the opening is 5 in both.
  EXPECT_EQ(frm->edtSpread->text(), "100");

  // Entering one side's offset clears the other.
  frm->StarEditEnter();
  EXPECT_EQ(frm->PortEdit->GetSciIntegerValue(), 0);

  // Wire equal to the depth: let out to 57 m, the chart's spin follows quietly.
  frm->Geometry.WireOut = 40;
  frm->Geometry.Sweep = 0;
  chart.spin = 40;
  NetOffset o = frm->NetOffsetForDepth(40);
  // This call still answers for the wire as it was: depth 40 plus sweep 0. The longer wire counts
  // from the next call on.
  EXPECT_EQ(o.Distance, 40);
  EXPECT_EQ(frm->WireEdit->GetSciIntegerValue(), 57);
  EXPECT_EQ(chart.spin, 57);
  EXPECT_EQ(chart.quietSpinSets, 1);
  EXPECT_EQ(frm->Geometry.WireOut, 57);

  Set(frm->edtSpread, 100);
  // Switching the unit leaves the entered numbers alone and changes how they are read: 100 fathoms
  // are 182.88 m, given as 183, and 50 are 91.44 m, given as 91.
  DepthUnit = 1;
  EXPECT_EQ(frm->GetSpreadMetres(), 183);
  frm->SetWireOut(50);
  EXPECT_EQ(frm->WireEdit->GetSciIntegerValue(), 50);
  EXPECT_EQ(frm->GetWireOutMetres(), 91);
}

}  // namespace
}  // namespace hx::testing
