// The setup dialog: stored values survive an untouched OK in every depth
// unit, the heights, the terrain refresh request, the handlers that act at
// once, the logger's buttons against a real message window, and a grab of
// every page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <map>
#include <string>
#include <vector>

#include "controls/IASciEdit.h"
#include "controls/tests/ControlsTestSupport.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Format.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/UnitConversion.h"
#include "mapedit/tests/BlankChart.h"
#include "mapedit/HalvorixOptions.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "platform/testsupport/TempPrefix.h"

namespace hx::testing {
namespace {

// Runs the setup dialog against a fake chart, a temporary data folder and scripted prompts, then
// checks what reached the two settings stores, HalvorixRecord and the chart. SetupTest::Open()
// copies the heights from HalvorixRecord into a new dialog and shows it, so a test prepares the
// global records and DepthUnit first. It then works the widgets, presses OK or Cancel and reads
// the results back through User(), All() and the records. Those globals outlive a test, so the
// fixture resets them at both ends, and the tests that loop over cases reset them again on each
// pass.
class SetupChart : public BlankChart {
 public:
  int32_t BoatHeight() const override { return boatHeight; }
  void SetBoatHeight(int32_t h) override { boatHeight = h; }
  bool GetForcedWrites() override { return forced; }
  void ChangeForcedWrites(bool on) override {
    // Logging each call, instead of just keeping the last state, lets a test tell "never switched"
    // from "switched to the value it already had".
    switches.push_back(on);
    forced = on;
  }
  void ReapplyRHPalette() override { ++paletteApplied; }
  int32_t boatHeight = 0;
  // Starts true so that an opened dialog has to show the box ticked, and the first click has to
  // ask for false.
  bool forced = true;
  std::vector<bool> switches;
  int paletteApplied = 0;
};

// Member order matters here: use is built from prompts, so prompts is declared before it and
// destroyed after it. Dialogs are locals of the test bodies, so they are gone before chart, which
// they are constructed with.
class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs an application object before the first widget is built, so this comes before
    // anything that could open a dialog.
    EnsureWidgetsApp();
    ResetRecords();
    ConfigRecord.DataPath = prefix.path();
    // The slider cases further down show the codes: 0 is metres, 1 fathoms, 2 feet. Heights are
    // stored in metres whichever unit is set.
    DepthUnit = 0;
  }
  void TearDown() override {
    ResetRecords();
    DepthUnit = 0;
  }
  // The dialog as the chart window runs it: heights from memory, then shown.
  std::unique_ptr<TdlgHalvorixOptions> Open() {
    auto d = std::make_unique<TdlgHalvorixOptions>(chart);
    // A height of 0 in the record makes OK refuse, so tests that need an accepted OK put valid
    // heights in HalvorixRecord before calling Open().
    d->SetLineHeight(HalvorixRecord.LineHeight);
    d->SetMarkHeight(HalvorixRecord.MarkHeight);
    d->show();
    return d;
  }
  static std::string User(const std::string& key) { return ReadUserString(key, "<none>", false); }
  static std::string All(const std::string& key) { return ReadAllUsersString(key, "<none>", false); }

  TempPrefix prefix;
  ScriptedPrompts prompts;
  ScopedPrompts use{prompts};
  SetupChart chart;
};

// One setting and what becomes of it. For example, PinPFrameRate goes in as "5", which its list
// does not hold, and an untouched OK leaves "12"; an ordinary value such as "8" comes back as it
// was.
struct Stored {
  // Chooses both the writer used before the dialog opens and the reader used after OK, so a value
  // saved to the wrong store shows up as a mismatch.
  bool allUsers;
  const char* key;
  const char* before;
  const char* after;  // what an untouched OK leaves
};

// Two sets of stored values: ordinary ones, and values the lists do not hold.
const std::vector<std::vector<Stored>> kStoredSets = {
    {
        {true, "DisplayIntro", "0", "0"},     {true, "PinPFrameRate", "8", "8"},
        {true, "CameraMode", "1", "1"},       {true, "BackupReminder", "14", "14"},
        {true, "UseTide", "0", "0"},          {true, "StationRange", "123000", "123000"},
        {true, "VesselName", "Nordlys", "Nordlys"}, {true, "Triplogging", "0", "0"},
        {true, "EnableRH", "1", "1"},         {true, "DBUpdateMode", "3", "3"},
        {true, "RHInterpolate", "0", "0"},    {false, "SharePlotter", "0", "0"},
        {false, "ShowAllML", "1", "1"},       {false, "GhostCursor", "0", "0"},
        {false, "LastCamera", "1", "1"},      {false, "DisplayCompass", "0", "0"},
        {false, "GhostMapView", "0", "0"},    {false, "RenderLand", "0", "0"},
        {false, "SmoothLevel", "2", "2"},     {false, "UseEtopoData", "0", "0"},
        {false, "AutoColour", "0", "0"},      {false, "UseUTM", "1", "1"},
        {false, "AlwaysUTMZone", "60", "60"}, {false, "LineHeight", "10", "10"},
        {false, "MarkHeight", "37", "37"},    {false, "LineScale", "5", "5"},
        {false, "MarkScale", "8", "8"},       {false, "TrackWidth", "2", "2"},
        {false, "SeaHeight", "250", "250"},   {false, "Interface", "1", "1"},
        {false, "VEMode", "1", "1"},          {false, "ShowBoat", "3", "3"},
        {false, "HVTime", "20", "20"},        {false, "RegridSize", "2", "2"},
        {false, "TrackMetres", "100", "100"}, {false, "F2Key", "65535", "65535"},
        {false, "F8KeyIdx", "2", "2"},        {false, "BearingMeas", "1", "1"},
    },
    {
        {true, "PinPFrameRate", "5", "12"},   {true, "CameraMode", "7", "2"},
        {true, "BackupReminder", "5", "0"},   {true, "UseTide", "9", "1"},
        {true, "DBUpdateMode", "1", "0"},     {false, "Interface", "0", "3"},
        {false, "VEMode", "0", "2"},          {false, "TrackMetres", "40", "80"},
        {false, "MarkHeight", "3800", "3800"}, {false, "LineHeight", "1", "1"},
        {false, "AlwaysUTMZone", "0", "0"},   {false, "ShowBoat", "0", "0"},
        {false, "F3KeyIdx", "4", "4"},        {false, "SmoothLevel", "1", "1"},
    },
};

// Three units times two sets gives six passes. All of them use the same data folder, so keys that
// the second set does not list may still hold what the first set left; only the listed keys are
// compared.
TEST_F(SetupTest, UntouchedOkKeepsTheStoredValuesInEveryUnit) {
  // Metres have to survive a display in another unit. A line height of 10 m is 5.47 fathoms and
  // shows as "5", but 5 fathoms is only 9.1 m, so storing a height worked back from the label
  // would turn 10 into 9.
  for (uint8_t unit : {0, 1, 2}) {
    for (size_t set = 0; set < kStoredSets.size(); ++set) {
      SCOPED_TRACE(::testing::Message() << "unit " << int(unit) << " set " << set);
      ResetRecords();
      ConfigRecord.DataPath = prefix.path();
      DepthUnit = unit;
      for (const Stored& s : kStoredSets[set]) {
        if (s.allUsers) WriteAllUsersSetting(s.key, "s", SettingValue(std::string(s.before)));
        else WriteUserSetting(s.key, "s", SettingValue(std::string(s.before)));
      }
      // Must stand between the writes and Open(): it brings the stored text into the records, and
      // Open() takes the heights from there.
      ReadSetupSettings();
      auto d = Open();
      // Taken before OK so that the height after it can be compared with what was loaded, not with
      // a record the dialog may have rewritten.
      const int32_t line = HalvorixRecord.LineHeight;
      EXPECT_EQ(d->lblLineHeight->text().toStdString(), FormatFloat("0", MetresToDepthUnit(float(line))));
      d->btnOk->click();
      ASSERT_EQ(d->result(), QDialog::Accepted) << prompts.LastMessage();
      for (const Stored& s : kStoredSets[set])
        EXPECT_EQ(s.allUsers ? All(s.key) : User(s.key), s.after) << s.key;
      EXPECT_EQ(d->CurrentLineHeight(), line);
      // Saving an untouched dialog must not tell the caller to redraw, even in the second set,
      // where some stored values are replaced by ones the lists hold.
      EXPECT_FALSE(d->LinesChanged());
      EXPECT_FALSE(d->MarksChanged());
    }
  }
  // What an untouched dialog shows for the odd values.
  EXPECT_TRUE(prompts.messages.empty()) << prompts.LastMessage();
}

TEST_F(SetupTest, ShownValuesAndKeyOrder) {
  // A nautical mile is 1852 m, so 40000 m is 21.6 and the label rounds it to 22.
  HalvorixRecord.StationRange = 40000;
  // 40 is not in the list, so the box shows 80. OK then stores what is shown, as the check on
  // TrackMetres below confirms.
  HalvorixRecord.TrackMetres = 40;
  HalvorixRecord.ShowBoat = 3;
  HalvorixRecord.AlwaysUTMZone = 60;
  HalvorixRecord.UseUTM = 1;
  // No button stands for 4, and the dialog falls back to rbninterface3 and stores 3. VEMode 0
  // below differs: neither of the two buttons checked is ticked, yet OK stores 2.
  HalvorixRecord.Interface = 4;
  HalvorixRecord.VEMode = 0;
  HalvorixRecord.LineHeight = 200;
  HalvorixRecord.MarkHeight = 200;
  // This value gives the spelling "Change Color". The function key test does not set it and
  // expects "Change Colour".
  HalvorixRecord.LanguageId = 1033;
  DepthUnit = 2;
  auto d = Open();
  EXPECT_EQ(d->lblMetres->text(), "22nm or 40000 metres");
  EXPECT_EQ(d->cbxTrackMetres->currentText(), "80");
  EXPECT_TRUE(d->chkBullseye->isChecked());
  EXPECT_TRUE(d->chkDirection->isChecked());
  EXPECT_TRUE(d->cboHVTime->isEnabled());
  EXPECT_TRUE(d->radManualUTM->isChecked());
  EXPECT_EQ(d->cboUTMZone->currentText(), "60");
  EXPECT_TRUE(d->grpUTMOptions->isEnabled());
  EXPECT_TRUE(d->rbninterface3->isChecked());
  EXPECT_FALSE(d->rbnVEManual->isChecked());
  EXPECT_FALSE(d->rbnVEAuto->isChecked());
  EXPECT_EQ(d->pnlF[0]->text(), "Change Color");
  EXPECT_EQ(d->lblUnit1->text(), " Feet");
  EXPECT_EQ(d->lblBHunit->text(), "Feet");
  // The slider's range depends on the unit: 800 steps in feet. A test that wants the lowest
  // position therefore has to ask the opened dialog for its maximum.
  EXPECT_EQ(d->tbLineHeight->maximum(), 800);
  EXPECT_EQ(d->lblLineHeight->text(), "656");
  EXPECT_EQ(d->PageControl1->currentIndex(), 0);
  EXPECT_EQ(d->windowTitle(), "Halvorix Setup");
  d->btnOk->click();
  ASSERT_EQ(d->result(), QDialog::Accepted);
  // The per-user keys went into the fresh profile in the table's order.
  std::string profile;
  // Fills in the path of the per-user profile, so the file can be opened directly and its key
  // order seen, which User() cannot show.
  GetProfileFileName(profile);
  const std::vector<std::string> keys = IniFile(profile).Keys("DATA");
  // Pins both the set of keys and their order. Adding, dropping or moving a per-user setting in
  // the dialog means changing this list as well.
  const std::vector<std::string> expected = {
      "SharePlotter", "ShowAllML",  "GhostCursor",  "LastCamera", "DisplayCompass", "GhostMapView", "RenderLand",
      "SmoothLevel",  "UseEtopoData", "AutoColour", "UseUTM",     "AlwaysUTMZone",  "LineHeight",   "MarkHeight",
      "LineScale",    "MarkScale",  "TrackWidth",   "SeaHeight",  "Interface",      "VEMode",       "BoatHeight",
      "ShowBoat",     "HVTime",     "RegridSize",   "TrackMetres", "F2Key",         "F3Key",        "F4Key",
      "F5Key",        "F6Key",      "F7Key",        "F8Key",      "F2KeyIdx",       "F3KeyIdx",     "F4KeyIdx",
      "F5KeyIdx",     "F6KeyIdx",   "F7KeyIdx",     "F8KeyIdx",   "BearingMeas"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(User("TrackMetres"), "80");
  EXPECT_EQ(User("Interface"), "3");
  EXPECT_EQ(User("VEMode"), "2");
  EXPECT_EQ(User("AlwaysUTMZone"), "60");
  EXPECT_EQ(User("BoatHeight"), "0");
  EXPECT_EQ(All("Vesselname"), "Unknown");
  EXPECT_EQ(chart.paletteApplied, 1);
}

// A slider moved to a position stores the metres that position stands for.
TEST_F(SetupTest, HeightSlidersStoreTheirMetres) {
  // The sliders run upside down: the maximum is the lowest height and position 1 the highest. The
  // expected numbers fit 501 minus the position in metres and fathoms, so 491 gives 10 m, and 801
  // minus the position in feet, so 1 gives 800 m, shown as 2625.
  struct Case {
    uint8_t unit;
    bool mark;
    int position;  // -1: the lowest
    const char* shown;
    int metres;
  } cases[] = {
      {2, true, -1, "3", 1},     // feet, lowest mark: 1 m, not the 0 m of a rounded "1" foot
      {2, false, -1, "3", 1},    // feet, lowest line
      {1, false, -1, "1", 1},    // fathoms, lowest line
      {1, true, 491, "5", 10},   // fathoms: 10 m shows 5 and stays 10 m
      {0, false, 1, "500", 500}, // metres, top
      {2, true, 1, "2625", 800}, // feet, top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "unit " << int(c.unit) << (c.mark ? " mark" : " line"));
    ResetRecords();
    ConfigRecord.DataPath = prefix.path();
    DepthUnit = c.unit;
    // None of the cases expects 200 m, so a slider move that had no effect could not pass by luck.
    HalvorixRecord.LineHeight = 200;
    HalvorixRecord.MarkHeight = 200;
    auto d = Open();
    QSlider* s = c.mark ? d->tbMarkHeight : d->tbLineHeight;
    // The maximum is known only once the dialog has set itself up for the unit, which is why the
    // table holds -1 for it.
    s->setValue(c.position < 0 ? s->maximum() : c.position);
    EXPECT_EQ((c.mark ? d->lblMarkHeight : d->lblLineHeight)->text(), c.shown);
    d->btnOk->click();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(User(c.mark ? "MarkHeight" : "LineHeight"), std::to_string(c.metres));
    EXPECT_EQ(c.mark ? d->CurrentMarkHeight() : d->CurrentLineHeight(), c.metres);
  }
}

// The first OK is refused with one message and puts the bad height back to 200 m; the second, with
// nothing edited in between, goes through. So the reset value must itself be acceptable.
TEST_F(SetupTest, HeightOutsideTheRangeIsRefusedAndReset) {
  struct Case {
    bool mark;
    int height;
    const char* message;
  } cases[] = {{false, 0, "Invalid line height. Range 1 - 2000"},
               {false, 3801, "Invalid line height. Range 1 - 2000"},
               {true, -5, "Invalid mark height. Range 1 - 2000"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    ResetRecords();
    ConfigRecord.DataPath = prefix.path() + "/case" + std::to_string(n++);  // a fresh profile each
    DepthUnit = 1;
    // Just one of the two heights is bad in each case, so the message and the reset can be pinned
    // to that one.
    HalvorixRecord.LineHeight = c.mark ? 100 : c.height;
    HalvorixRecord.MarkHeight = c.mark ? c.height : 100;
    auto d = Open();
    // Counted after opening, so the check below measures only what the click on OK adds.
    const size_t shown = prompts.messages.size();
    d->btnOk->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(d->result(), QDialog::Accepted);
    ASSERT_EQ(prompts.messages.size(), shown + 1);
    EXPECT_EQ(prompts.LastMessage(), c.message);
    EXPECT_EQ(c.mark ? HalvorixRecord.MarkHeight : HalvorixRecord.LineHeight, 200);
    EXPECT_EQ((c.mark ? d->lblMarkHeight : d->lblLineHeight)->text(), "109");  // 200 m in fathoms
    // Looks at the line height even when the mark height is the bad one: a refusal must come
    // before the other, valid height is written.
    EXPECT_EQ(User("LineHeight"), "<none>");  // nothing stored
    d->btnOk->click();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(User(c.mark ? "MarkHeight" : "LineHeight"), "200");
  }
}

TEST_F(SetupTest, TerrainRefreshRequest) {
  // The request depends on the direction of a change and on the mode. Switching RH off raises it
  // but switching it on does not, and a new sea height counts only while LakeMode is 0.
  struct Case {
    const char* name;
    std::function<void()> before;                    // state before opening
    std::function<void(TdlgHalvorixOptions&)> edit;  // what the user does
    bool raised;
  } cases[] = {
      {"nothing changed", [] {}, [](TdlgHalvorixOptions&) {}, false},
      {"RH switched off", [] { HalvorixRecord.EnableRH = 1; },
       [](TdlgHalvorixOptions& d) { d.chkRHEnabled->click(); }, true},
      {"RH switched on", [] { HalvorixRecord.EnableRH = 0; },
       [](TdlgHalvorixOptions& d) { d.chkRHEnabled->click(); }, false},
      {"smoothing changed", [] { HalvorixRecord.SmoothLevel = 1; },
       [](TdlgHalvorixOptions& d) { d.cbxSmoothLvl->setCurrentIndex(1); }, true},
      {"sea height at sea", [] { LakeRecord.LakeMode = 0; },
       [](TdlgHalvorixOptions& d) { d.edtSeaHeight->setText("40"); }, true},
      {"sea height on a lake", [] { LakeRecord.LakeMode = 1; },
       [](TdlgHalvorixOptions& d) { d.edtSeaHeight->setText("40"); }, false},
      {"land rendering clicked", [] {}, [](TdlgHalvorixOptions& d) { d.chkLandRendering->click(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRecords();
    ConfigRecord.DataPath = prefix.path();
    HalvorixRecord.LineHeight = HalvorixRecord.MarkHeight = 50;
    // The smoothing case selects list index 1 and expects a change, so an index in that list is
    // not the level itself. The shared starting values are set ahead of before(), which may
    // override them.
    HalvorixRecord.SmoothLevel = 1;
    HalvorixRecord.RenderLand = 1;
    c.before();
    auto d = Open();
    // Filling the controls on opening must not pass for an edit. If it did, the cases that expect
    // no request would fail after OK.
    EXPECT_EQ(HalvorixRecord.RebuildNeeded, 0);  // opening raises nothing
    c.edit(*d);
    d->btnOk->click();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    // Tests only for non-zero, so the value used to raise the request is left open.
    EXPECT_EQ(HalvorixRecord.RebuildNeeded != 0, c.raised);
  }
}

TEST_F(SetupTest, ResultsForTheCaller) {
  HalvorixRecord.LineHeight = HalvorixRecord.MarkHeight = 50;
  HalvorixRecord.LineScale = 1;
  HalvorixRecord.MarkScale = 1;
  HalvorixRecord.TrackWidth = 1;
  HalvorixRecord.DualMode = 0;
  // The boat slider is also inverted, and its numbers fit 1001 minus the height: 300 sits at
  // position 701, and moving to 901 gives 100.
  chart.boatHeight = 300;
  auto d = Open();
  EXPECT_TRUE(d->radControlDistance->isChecked());
  EXPECT_TRUE(d->tbBoatHeight->isEnabled());
  EXPECT_EQ(d->tbBoatHeight->value(), 701);
  EXPECT_EQ(d->lblBDistance->text(), "300");
  EXPECT_TRUE(d->rbnDeepSea->isChecked());
  d->tbrMarkScale->setValue(4);
  d->rbnInshore->click();
  d->tbBoatHeight->setValue(901);
  EXPECT_EQ(d->lblBDistance->text(), "100");
  d->btnOk->click();
  ASSERT_EQ(d->result(), QDialog::Accepted);
  EXPECT_TRUE(d->MarksChanged());
  // The mark scale was the only scale moved, so the two answers to the caller have to be separate.
  // The second half moves the track lines and expects the other one.
  EXPECT_FALSE(d->LinesChanged());
  EXPECT_EQ(HalvorixRecord.DualMode, 1);
  EXPECT_EQ(All("DualMode"), "1");
  EXPECT_EQ(chart.boatHeight, 100);
  EXPECT_EQ(User("BoatHeight"), "100");
  EXPECT_EQ(User("MarkScale"), "4");

  // Back to sea level.
  auto again = Open();
  // This second dialog opens on what the first OK left behind: a boat height of 100 in the chart.
  // Choosing sea level has to bring that to 0 in the chart and in the store.
  again->radSeaLevel->click();
  EXPECT_FALSE(again->tbBoatHeight->isEnabled());
  again->tbrTracklines->setValue(3);
  again->btnOk->click();
  EXPECT_TRUE(again->LinesChanged());
  EXPECT_EQ(chart.boatHeight, 0);
  EXPECT_EQ(User("BoatHeight"), "0");
}

TEST_F(SetupTest, ExitKeepsOnlyWhatActedAtOnce) {
  HalvorixRecord.LineHeight = HalvorixRecord.MarkHeight = 50;
  HalvorixRecord.RHInterpolate = 1;
  HalvorixRecord.ShowBoat = 3;
  auto d = Open();
  d->PageControl1->setCurrentIndex(3);
  d->cbxInterpolate->setCurrentIndex(0);
  // Qt emits activated only when a user picks an entry, not when code sets the index. Without this
  // line the handler that stores the choice at once would not run.
  emit d->cbxInterpolate->activated(0);
  EXPECT_EQ(All("RHInterpolate"), "0");
  d->chkBullseye->click();
  d->chkDirection->click();
  // The two boxes share this one value: 3 has both ticked, and clearing both gives 0, which also
  // disables the time list. It changes in memory on the click, while the store waits for OK.
  EXPECT_EQ(HalvorixRecord.ShowBoat, 0);
  EXPECT_FALSE(d->cboHVTime->isEnabled());
  d->radUTM->click();
  EXPECT_EQ(HalvorixRecord.UseUTM, 1);
  d->radManualUTM->click();
  d->cboUTMZone->setCurrentIndex(6);
  emit d->cboUTMZone->activated(6);
  // Zones start at 1 and list indexes at 0, so index 6 is zone 7.
  EXPECT_EQ(HalvorixRecord.AlwaysUTMZone, 7);
  d->tbrLineScale->setValue(6);
  d->btnCancel->click();
  EXPECT_EQ(d->result(), QDialog::Rejected);
  EXPECT_EQ(User("LineScale"), "<none>");
  EXPECT_EQ(User("ShowBoat"), "<none>");
  // Cancel does not roll back. Handlers that write to the record at once keep their effect, while
  // the line scale, moved but not confirmed, never reaches the store.
  EXPECT_EQ(HalvorixRecord.RHInterpolate, 0);
  EXPECT_EQ(HalvorixRecord.AlwaysUTMZone, 7);
}

TEST_F(SetupTest, EditableListsAndBadEntries) {
  HalvorixRecord.LineHeight = HalvorixRecord.MarkHeight = 50;
  HalvorixRecord.HVTime = 5;
  // ShowBoat 0 would disable the time list, as the Exit test shows, and the typing below needs it
  // enabled.
  HalvorixRecord.ShowBoat = 2;
  auto d = Open();
  d->PageControl1->setCurrentIndex(1);
  // Only digits, "-" and backspace get through.
  d->cboHVTime->lineEdit()->selectAll();
  QTest::keyClicks(d->cboHVTime->lineEdit(), "1a2.x");
  EXPECT_EQ(d->cboHVTime->currentText(), "12");
  EXPECT_EQ(HalvorixRecord.HVTime, 12);
  QTest::keyClick(d->cboHVTime->lineEdit(), Qt::Key_Backspace);
  // The first backspace leaves "1", which is taken over at once. The second leaves empty text,
  // which is no integer, so the message appears and the record stays at 1.
  QTest::keyClick(d->cboHVTime->lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(prompts.LastMessage(), "Invalid value entered");
  EXPECT_EQ(HalvorixRecord.HVTime, 1);  // kept from the last integer

  // A track distance that is no number keeps the dialog open and stores nothing.
  d->cbxTrackMetres->setEditText("-");
  d->btnOk->click();
  EXPECT_NE(d->result(), QDialog::Accepted);
  EXPECT_EQ(prompts.LastMessage(), "Invalid parameter. Error '-' is not a valid integer value");
  // The bad track distance has to be found before anything is written, or a refused OK would leave
  // half the settings saved.
  EXPECT_EQ(User("LineHeight"), "<none>");
  // Below 10 stores 50.
  d->cbxTrackMetres->setEditText("5");
  d->btnOk->click();
  ASSERT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(User("TrackMetres"), "50");

  d->Button1Click();
  EXPECT_EQ(prompts.LastMessage(),
            "Each track line has a limit of 2000 points. Therefore metres per track x 2000 will be the maximum "
            "length of your trackline. ");
}

TEST_F(SetupTest, FunctionKeysAndForcedWrites) {
  HalvorixRecord.LineHeight = HalvorixRecord.MarkHeight = 50;
  // Nothing is stored yet, so the colours and names checked next are the defaults. Index 0 in
  // these arrays belongs to F2: panel 1 is saved as F3Key and list 4 as F6KeyIdx.
  ReadSetupSettings();
  auto d = Open();
  EXPECT_EQ(d->PanelColour(0), 255);
  EXPECT_EQ(d->PanelColour(6), 16777215);
  EXPECT_EQ(d->cbxF[2]->currentText(), "Sphere");
  EXPECT_EQ(d->cbxF[6]->currentText(), "Danger");
  EXPECT_EQ(d->pnlF[0]->text(), "Change Colour");
  std::vector<int32_t> offered;
  // Replaces the colour picker: the first call returns a colour, the later ones cancel. Recording
  // the argument shows that the picker starts from the panel's current colour, and panel 2 must
  // keep its own after the cancel.
  d->ChooseColour = [&](int32_t initial) -> std::optional<int32_t> {
    offered.push_back(initial);
    if (offered.size() == 1) return 0x00123456;
    return std::nullopt;  // cancelled
  };
  d->pnlF[1]->click();
  d->pnlF[2]->click();
  EXPECT_EQ(offered, (std::vector<int32_t>{16711680, 32768}));
  EXPECT_EQ(d->PanelColour(1), 0x00123456);
  EXPECT_EQ(d->PanelColour(2), 32768);
  d->cbxF[4]->setCurrentIndex(3);

  // Opening showed the database's state without switching it.
  EXPECT_TRUE(d->chkForceWrites->isChecked());
  // Ticking the box while the dialog fills itself must not count as a click, or merely opening the
  // setup would switch the database.
  EXPECT_TRUE(chart.switches.empty());
  d->chkForceWrites->click();
  EXPECT_EQ(chart.switches, std::vector<bool>{false});
  EXPECT_FALSE(d->lblUpdating->isVisible());
  EXPECT_EQ(prompts.LastMessage(),
            "Change completed. It is recommended you now reboot this PC or at least restart Halvorix.");

  d->btnOk->click();
  ASSERT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(User("F3Key"), std::to_string(0x00123456));
  EXPECT_EQ(User("F4Key"), "32768");
  EXPECT_EQ(User("F6KeyIdx"), "3");
  EXPECT_EQ(HalvorixRecord.FKeyIdx[4], 3);
}

// The logger's buttons post to its real message window.
TEST_F(SetupTest, LoggerButtonsPostToTheLoggerWindow) {
  HalvorixRecord.LineHeight = HalvorixRecord.MarkHeight = 50;
  auto d = Open();
  d->PageControl1->setCurrentIndex(8);

  // No logger: nothing is sent and nothing counts down.
  d->btnOpenWakrel->click();
  EXPECT_EQ(prompts.LastMessage(), "KVXWakrel not running");
  d->btnAutoWakrel->click();
  // One message from the open button and two from autodetect. The assertion also guards the index
  // two from the end just below.
  ASSERT_GE(prompts.messages.size(), 3u);
  EXPECT_EQ(prompts.messages[prompts.messages.size() - 2],
            "Please ensure your GPS and Sounder are turned on before proceeding. NMEA autodetect function runs in the "
            "background and takes approx 30 seconds to complete.");
  EXPECT_EQ(prompts.LastMessage(), "KVXWakrel not running");
  EXPECT_FALSE(d->Timer1->isActive());
  EXPECT_FALSE(d->lblSeconds->isVisible());

  struct Received {
    uint32_t msg;
    int64_t w, l;
  };
  std::vector<Received> got;
  // Opened under the class and caption that the dialog looks for. The callback writes into got,
  // which is declared first and so outlives the window.
  MessageWindow logger(kLoggerPanelClass, kLoggerPanelCaption, [&](uint32_t m, int64_t w, int64_t l) {
    got.push_back({m, w, l});
    return int64_t{0};
  });
  ASSERT_TRUE(logger.Open());
  const size_t shown = prompts.messages.size();
  d->btnOpenWakrel->click();
  // The message is posted, not delivered within the click, so the test waits until it has arrived.
  ASSERT_TRUE(WaitUntil([&] { return got.size() == 1; }));
  EXPECT_EQ(got[0].msg, 1135u);
  EXPECT_EQ(got[0].w, 1);
  EXPECT_EQ(got[0].l, 1);
  EXPECT_EQ(prompts.messages.size(), shown);

  d->btnAutoWakrel->click();
  ASSERT_TRUE(WaitUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(got[1].msg, 1136u);
  EXPECT_EQ(got[1].w, 1);
  EXPECT_EQ(got[1].l, 1);
  EXPECT_TRUE(d->lblSeconds->isVisible());
  EXPECT_TRUE(d->Timer1->isActive());
  EXPECT_EQ(d->Timer1->interval(), 1000);
  d->Timer1->stop();  // the ticks are driven here, one a call
  // Restarting gives a full second before a real tick could interfere, and keeps the timer active
  // so that the final check proves the countdown stopped it.
  d->Timer1->start();
  d->Timer1Timer();
  EXPECT_EQ(d->lblSeconds->text(), "30 seconds");
  // The first tick showed 30, so 29 more bring it to 1. The next one shows 0, hides the label and
  // stops the timer: 31 ticks in all.
  for (int i = 0; i < 29; ++i) d->Timer1Timer();
  EXPECT_EQ(d->lblSeconds->text(), "1 seconds");
  EXPECT_TRUE(d->lblSeconds->isVisible());
  d->Timer1Timer();
  EXPECT_EQ(d->lblSeconds->text(), "0 seconds");
  EXPECT_FALSE(d->lblSeconds->isVisible());
  EXPECT_FALSE(d->Timer1->isActive());
}

TEST_F(SetupTest, GrabOfEveryPage) {
  // Comes before the heights are set, because reading the settings fills the same record and could
  // replace them.
  ReadSetupSettings();
  HalvorixRecord.LineHeight = 120;
  HalvorixRecord.MarkHeight = 300;
  chart.boatHeight = 250;
  auto d = Open();
  for (int i = 0; i < d->PageControl1->count(); ++i) {
    d->PageControl1->setCurrentIndex(i);
    QImage img = GrabKept(*d, "setup_page_" + std::to_string(i));
    EXPECT_GT(img.width(), 400);
    EXPECT_GT(img.height(), 300);
  }
  EXPECT_EQ(d->PageControl1->count(), 11);
  // Qt takes a single & in a tab title as a shortcut mark, so the doubled one is what displays as
  // one.
  EXPECT_EQ(d->PageControl1->tabText(4), "Marks && Lines");
  const int h = d->height();
  QApplication::setActiveWindow(d.get());
  QTest::keyClick(d.get(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(d->height(), h + 400);
}

}  // namespace
}  // namespace hx::testing
