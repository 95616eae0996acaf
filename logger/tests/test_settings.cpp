// The settings file "KVXWakrel.ini": defaults, forms, bounds, migration,
// save and restore, and the roughness/hardness scaling.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/Settings.h"
#include "foundation/UserMessage.h"
#include "logger/tests/LoggerTestSupport.h"
#include "platform/IniFile.h"

namespace {

using namespace hx;
using hx::testing::CoreTest;

// Takes settings from text to file and back: a test writes KVXWakrel.ini, loads it into a
// LoggerSettings and compares the fields, or saves and reads the keys again. Most steps make a new
// LoggerSettingsFile or IniFile on the same path, so only the file carries anything from one to
// the next. The tests that use core_ must give it the path with SetSettingsFile before it loads or
// saves. The scaling and preset tests further down work on a bare LoggerSettings, and the panel
// test calls the core's handlers as the controls would.
class SettingsFile : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // WriteFile needs the folder, since an ofstream does not create one.
    std::filesystem::create_directories(ConfigRecord.DataPath);
  }
  std::string Path() const { return ConfigRecord.DataPath + "/KVXWakrel.ini"; }
  // Replaces the whole file. The stream is a temporary, so the text is written and closed when the
  // statement ends, before a load that follows.
  void WriteFile(const std::string& text) { std::ofstream(Path()) << text; }
  // Reads the file anew at each call. An absent key gives no value, which is different from an
  // empty one.
  std::optional<std::string> Key(const char* sec, const char* key) { return IniFile(Path()).Read(sec, key); }
};

TEST_F(SettingsFile, DefaultsWithNoFile) {
  LoggerSettings s;
  // The position source and the port start with other values than the defaults, which shows that
  // loading without a file still sets them. In the same way the fallback 7 at the end differs from
  // the expected 1, so the 1 must have been stored.
  s.cbxPosSource = 0;
  s.edtudp = 1;
  LoggerSettingsFile(Path()).Load(s);
  EXPECT_EQ(s.PosSource(), "RMC");
  EXPECT_EQ(s.PosTalker(), "GP");
  EXPECT_EQ(s.DateTimeSource(), "ZDA");
  EXPECT_EQ(s.HeadingSource(), "RMC");
  EXPECT_EQ(s.COGSource(), "RMC");
  EXPECT_EQ(s.SOGSource(), "RMC");
  EXPECT_EQ(ItemText(items::Depth, s.cbxDepth), "DBT");
  EXPECT_EQ(ItemText(items::SndTalker, s.cbxSndTalker), "SD");
  EXPECT_TRUE(s.chkCheckSum);
  EXPECT_TRUE(s.chkIgnoreRMCCheck);
  EXPECT_EQ(s.DepthAcceptLow, 0);
  EXPECT_EQ(s.DepthAcceptHigh, 30000);
  EXPECT_TRUE(s.chkDepthWindow);
  EXPECT_EQ(s.edtDepthWithin, 50);
  EXPECT_EQ(s.edtDepthLast, 5);
  EXPECT_EQ(s.edtDepthRecover, 10);
  EXPECT_EQ(s.edtRoughMode, 3);
  EXPECT_EQ(s.edtudp, 2000);
  EXPECT_FALSE(s.chkListenBC);
  EXPECT_TRUE(s.chkProcessComms);
  EXPECT_EQ(ItemText(items::Baud, s.rgpBaud), "4800");
  EXPECT_EQ(s.edtArpa, "$RATTM");
  EXPECT_EQ(s.txtSwitchDepth, "3200");
  EXPECT_DOUBLE_EQ(s.edtrmin, 0.001);
  EXPECT_DOUBLE_EQ(s.edtrmax, 10);
  EXPECT_DOUBLE_EQ(s.edthmin, 0.001);
  EXPECT_DOUBLE_EQ(s.edthmax, 10);
  EXPECT_EQ(ItemText(items::NetType, s.NetType), "NMEA TLL");
  EXPECT_EQ(ItemText(items::NetPos, s.cbxNetPos), "N3D");
  EXPECT_EQ(s.edtSimDelay, "100");
  EXPECT_EQ(s.spnTimeOffset, "0");
  EXPECT_EQ(s.edtDatum, "0.0");
  EXPECT_EQ(s.cbxCompute, 2);
  EXPECT_TRUE(s.rbnStation1);
  EXPECT_EQ(s.CommDevice[0], "/dev/ttyS0");
  EXPECT_EQ(s.CommDevice[15], "/dev/ttyS15");
  EXPECT_EQ(s.cbxClean, 1);
  EXPECT_FALSE(s.RoughSeas);
  // The engine migration writes its key; nothing else is written.
  EXPECT_EQ(Key("Tide", "TideEngine"), "0");
  EXPECT_FALSE(Key("NMEA", "PosSource"));
  // The all-users defaults are written back there.
  EXPECT_EQ(ReadAllUsersInt("CleaningLevel", 7, false), 1);
}

TEST_F(SettingsFile, DepthAcceptanceAndDepthLastRules) {
  struct Case {
    const char* text;
    int low, high, depthLast;
  };
  // The upper limit is kept at least 500 above the lower one: 100 and 300 become 100 and 600. A
  // DepthLast of 0 or 31 is refused and gives 5, while 7 and 12 are taken. Section and key names
  // match in either case.
  const Case cases[] = {
      {"[Filtering]\nDepthAcceptOver=100\nDepthAcceptUnder=300\n", 100, 600, 5},
      {"[Filtering]\nDepthLast=0\n", 0, 30000, 5},
      {"[Filtering]\nDepthLast=31\n", 0, 30000, 5},
      {"[Filtering]\nDepthLast=12\n", 0, 30000, 12},
      {"[filtering]\ndepthlast=7\nDepthAcceptOver=-50\n", -50, 30000, 7},
      {"[Filtering]\nDepthAcceptOver=2000\n", 0, 30000, 5},  // outside the edit's bounds
  };
  for (const auto& c : cases) {
    WriteFile(c.text);
    LoggerSettings s;
    LoggerSettingsFile(Path()).Load(s);
    EXPECT_EQ(s.DepthAcceptLow, c.low) << c.text;
    EXPECT_EQ(s.DepthAcceptHigh, c.high) << c.text;
    // The edit gets the corrected limit too, so the panel and the filter agree.
    EXPECT_EQ(s.edtDepthUnder, c.high) << c.text;
    EXPECT_EQ(s.edtDepthLast, c.depthLast) << c.text;
  }
}

// A refused value ends in one of two ways. Port 20000 and heading item 99 leave the field as it
// was before the load, here 1234 and 4, while text in place of an integer gives the default. A
// decimal comma is accepted, and blanks around a value are dropped.
TEST_F(SettingsFile, ValueFormsAndRefusedValues) {
  WriteFile(
      "[COMM]\nUDPPort=20000\nBaud=3\nCommsEnabled=0\nCOMMINPUT2=1\nCOMMDEVICE2=/dev/ttyUSB0\n"
      "[NMEA]\nCheckRMC=yes\nGPSOffset=12,5\nVDHeading=99\nSwitchDepth= 250 \n"
      "[Filtering]\nChkDepthWindow=2\nAvgDepth=abc\nRoughMin=0.5\n"
      "[System]\nStopLogDate=45000.25\n");
  LoggerSettings s;
  s.edtudp = 1234;  // the edit keeps its value for a refused number
  s.cbxHeading = 4;
  LoggerSettingsFile(Path()).Load(s);
  EXPECT_EQ(s.edtudp, 1234);
  EXPECT_EQ(s.rgpBaud, 3);
  EXPECT_FALSE(s.chkProcessComms);
  EXPECT_TRUE(s.clbRead[2]);
  EXPECT_FALSE(s.clbRead[1]);
  EXPECT_EQ(s.CommDevice[2], "/dev/ttyUSB0");
  EXPECT_TRUE(s.chkIgnoreRMCCheck);  // not an integer: default
  EXPECT_DOUBLE_EQ(s.edtGPSoffset, 12.5);
  EXPECT_EQ(s.cbxHeading, 4);  // no such item
  EXPECT_EQ(s.txtSwitchDepth, "250");
  EXPECT_TRUE(s.chkDepthWindow);
  EXPECT_EQ(s.edtRoughMode, 3);  // unreadable: default
  // The limits are held in thousandths for the scaling, so 0.5 becomes 500.
  EXPECT_EQ(s.rmin, 500);
  EXPECT_DOUBLE_EQ(s.dtpStopDate, 45000.25);
}

TEST_F(SettingsFile, TotalTideMigration) {
  WriteFile("[Tide]\nTotalTide=1\n");
  LoggerSettings s;
  LoggerSettingsFile(Path()).Load(s);
  EXPECT_EQ(s.rgpTideEngine, 1);
  EXPECT_EQ(Key("Tide", "TideEngine"), "1");
  EXPECT_FALSE(Key("Tide", "TotalTide"));
  // The same LoggerSettings is loaded again, so its engine must go from 1 to 2. The engine key is
  // present this time, and the old key is neither used nor removed.
  WriteFile("[Tide]\nTideEngine=2\nTotalTide=1\n");
  LoggerSettingsFile(Path()).Load(s);
  EXPECT_EQ(s.rgpTideEngine, 2);
  EXPECT_EQ(Key("Tide", "TotalTide"), "1");  // only read when the engine is missing
}

TEST_F(SettingsFile, NetTypeOutOfRangeIsNmeaTll) {
  // The valid types are 0 to 8; a number on either side falls back to 0 and not to the nearest
  // type.
  for (auto [text, want] : {std::pair{"8", 8}, {"9", 0}, {"-1", 0}, {"3", 3}}) {
    WriteFile(std::string("[NET]\nNetType=") + text + "\n");
    LoggerSettings s;
    LoggerSettingsFile(Path()).Load(s);
    EXPECT_EQ(s.NetType, want) << text;
  }
}

TEST_F(SettingsFile, SaveWritesTheOnSaveKeysAndReloads) {
  // A comment and a foreign section, to show that saving changes its own keys and keeps the rest
  // of the file.
  WriteFile("; kept\n[Other]\nForeign=1\n");
  LoggerSettings s;
  s.edtArpa = "$XXTTM";
  s.edtGPSoffset = -2.5;
  s.edthmax = 8;
  s.cbxPosSource = 0;
  s.chkListenBC = true;
  s.edtDepthOver = 100;
  s.edtDepthUnder = 200;
  s.chkStopDate = true;  // written at once, not on save
  ASSERT_TRUE(LoggerSettingsFile(Path()).Save(s));
  // Save corrects the settings passed to it as well: 200 is less than 100 + 500, so 600 is stored
  // and left in the field.
  EXPECT_EQ(s.edtDepthUnder, 600);
  EXPECT_EQ(Key("NMEA", "TargetNMEA"), "$XXTTM");
  EXPECT_EQ(Key("NMEA", "GPSOffset"), "-2.5");
  EXPECT_EQ(Key("Filtering", "HardMax"), "8");
  EXPECT_EQ(Key("Filtering", "HardMin"), "0.001");
  // The key is spelled this way in the file, and changing it would lose the values users have
  // saved.
  EXPECT_EQ(Key("Filtering", "HeighWithIn"), "10");
  EXPECT_EQ(Key("COMM", "UDPEnabled"), "1");
  EXPECT_EQ(Key("Tide", "TideDatum"), "0.0");
  EXPECT_FALSE(Key("System", "StopLoggingOnDate"));
  EXPECT_EQ(Key("Other", "Foreign"), "1");
  // WriteNow is called with the name of the control, not of the key.
  LoggerSettingsFile(Path()).WriteNow(s, "chkStopDate");
  EXPECT_EQ(Key("System", "StopLoggingOnDate"), "1");
  // One control stands for a whole row of keys, numbered by input.
  LoggerSettingsFile(Path()).WriteNow(s, "clbRead");
  EXPECT_EQ(Key("COMM", "COMMINPUT15"), "0");
  LoggerSettings t;
  LoggerSettingsFile(Path()).Load(t);
  EXPECT_EQ(t.edtArpa, "$XXTTM");
  EXPECT_DOUBLE_EQ(t.edtGPSoffset, -2.5);
  EXPECT_EQ(t.PosSource(), "GLL");
  EXPECT_TRUE(t.chkStopDate);
  EXPECT_EQ(t.DepthAcceptHigh, 600);
  std::ifstream in(Path());
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "; kept");
}

// A text with a line break (pasted, or a file name on Linux) cannot go into
// the file: it is told and left out, the other settings are saved.
TEST_F(SettingsFile, ATextWithALineBreakIsToldAndLeftOut) {
  std::vector<std::string> told;
  // The handler holds a reference to the local list, so the old one is put back before the checks,
  // where an ASSERT could leave the test.
  auto old = SetUserMessageHandler([&told](const std::string& t) { told.push_back(t); });
  LoggerSettings s;
  // Written as it stands, this text would open a COMM section with a port line of its own.
  s.edtArpa = "$RATTM\n[COMM]\nUDPPort=1";
  s.edtGPSoffset = 3;
  // The result is false because one value was left out, although the others are in the file.
  EXPECT_FALSE(LoggerSettingsFile(Path()).Save(s));
  SetUserMessageHandler(old);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("line break"), std::string::npos) << told[0];
  EXPECT_EQ(Key("NMEA", "GPSOffset"), "3");
  EXPECT_EQ(Key("COMM", "UDPPort"), "2000");
  const std::string text = [this] {
    std::ifstream in(Path());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_EQ(text.find("UDPPort=1\n"), std::string::npos);
}

TEST_F(SettingsFile, CoreLoadSaveAndRestore) {
  core_->SetSettingsFile(Path());
  WriteFile("[NMEA]\nRoughEnable=1\nPosSource=0\n");
  core_->LoadSettings();
  // Loading also publishes the roughness switch in the ship record, without a sentence having come
  // in.
  EXPECT_EQ(+rec_->RHEnabled, 1);
  EXPECT_EQ(settings_.PosSource(), "GLL");
  EXPECT_FALSE(core_->SettingsChanged());
  core_->MarkSettingsChanged();
  settings_.cbxPosSource = 1;
  core_->SaveSettings();
  // Saving clears the changed mark, as loading does.
  EXPECT_FALSE(core_->SettingsChanged());
  EXPECT_EQ(Key("NMEA", "PosSource"), "1");
  // The restored defaults replace the fields in memory and reach the ship record at once.
  EXPECT_TRUE(core_->RestoreFactoryDefaults());
  EXPECT_EQ(settings_.PosSource(), "RMC");
  EXPECT_EQ(+rec_->RHEnabled, 0);
}

TEST_F(SettingsFile, KeyTableOwnersAreTheControls) {
  const SettingDef* d = FindSettingByControl("edtDepthUnder");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->key, "DepthAcceptUnder");
  EXPECT_STREQ(d->section, "Filtering");
  EXPECT_EQ(d->when, WriteWhen::OnSave);
  EXPECT_TRUE(d->bounded);
  EXPECT_EQ(d->hi, 32700);
  // Keys are found whatever their case.
  EXPECT_EQ(FindSettingByKey("heighwithin")->control, "edtHeightWithin");
  EXPECT_EQ(FindSettingByKey("ChecksumData")->when, WriteWhen::AtOnce);
  // The section is a plain character pointer; making one side a std::string compares the text and
  // not the addresses.
  EXPECT_EQ(FindSettingByKey("COMMDEVICE3")->section, std::string("COMM"));
}

TEST(Scaling, RoughnessAndHardness) {
  LoggerSettings s;
  s.edthmin = 0.001;
  s.edthmax = 10;
  s.edtrmin = 0.5;
  s.edtrmax = 2;
  // The scaling works from the range computed here, so it must be called again after an edit of a
  // limit.
  ApplyRHRange(s);
  EXPECT_EQ(ScaleHardness(s, 0), 0);
  EXPECT_EQ(ScaleHardness(s, -1), 0);
  EXPECT_EQ(ScaleHardness(s, 0.001), 1);
  EXPECT_EQ(ScaleHardness(s, 0.001f), 1);
  EXPECT_EQ(ScaleHardness(s, 10), 10000);
  EXPECT_EQ(ScaleHardness(s, 20), 10000);
  // The middle of the range: (5.0005 - 0.001) / (10 - 0.001) = 0.5, which gives 5000. Results run
  // from 1 to 10000; a value at the minimum is lifted to 1, because 0 stands for no reading.
  EXPECT_EQ(ScaleHardness(s, 5.0005), 5000);
  EXPECT_EQ(ScaleRoughness(s, 0.5), 1);
  EXPECT_EQ(ScaleRoughness(s, 0.2), 1);  // below the minimum
  EXPECT_EQ(ScaleRoughness(s, 1.25), 5000);
  s.edtrmax = 0.5;
  ApplyRHRange(s);
  EXPECT_EQ(ScaleRoughness(s, 0.7), 0);  // no range
}

TEST(Presets, NetAndSounderPresets) {
  // One object goes through all the presets, so a choice that a preset leaves alone keeps its
  // earlier value.
  LoggerSettings s;
  ApplyNetPreset(s, 8);
  EXPECT_EQ(ItemText(items::NetTalker, s.cbxNetPosTalker), "01");
  EXPECT_EQ(ItemText(items::NetSpread, s.cbxNetSpread), "DST");
  EXPECT_EQ(ItemText(items::NetDepth, s.cbxNetDepth), "TED");
  ApplyNetPreset(s, 7);
  EXPECT_EQ(ItemText(items::NetPos, s.cbxNetPos), "GLL");  // "-": unchanged
  EXPECT_EQ(ItemText(items::NetWireOut, s.cbxNetWireOut), "DDT");
  ApplyNetPreset(s, 2);
  EXPECT_EQ(ItemText(items::NetDepthTalker, s.cbxNetDepthTalker), "SM");

  s.cbxRoughnessBrand = ItemIndex(items::RoughnessBrand, "Seascan");
  s.cbxRoughness = 2;
  ApplyRoughnessBrand(s);
  EXPECT_EQ(s.RoughnessTalker(), "PSAP");
  s.cbxRoughnessBrand = ItemIndex(items::RoughnessBrand, "RoxAnn");
  // The same entry as before Seascan, which ended as PSAP; the brand decides the result.
  s.cbxRoughness = 2;
  ApplyRoughnessBrand(s);
  EXPECT_EQ(s.RoughnessTalker(), "PFEC");
  EXPECT_DOUBLE_EQ(s.edthmax, 4095);
  // The brand recomputes the range itself: 4095 in thousandths.
  EXPECT_EQ(s.hmax, 4095000);

  s.cbxSndTalker = ItemIndex(items::SndTalker, "Seascan");
  ApplySndTalker(s);
  EXPECT_EQ(ItemText(items::Depth, s.cbxDepth), "PSAP");
  s.cbxSndTalker = 0;
  ApplySndTalker(s);
  EXPECT_EQ(ItemText(items::Depth, s.cbxDepth), "DBT");

  s.cbxSndTalker2 = ItemIndex(items::SndTalker2, "None");
  // Choosing None for the second talker sets the second depth sentence to None as well; the panel
  // test below goes the other way.
  EXPECT_TRUE(ApplySecondaryNone(s, true));
  EXPECT_EQ(ItemText(items::Depth2, s.cbxDepth2), "None");
}

}  // namespace

namespace {

using namespace hx;

// The steps of this test share one core, and the check of the changed mark depends on their order:
// it must still be clear when the valid switch depth is entered.
class PanelHandlers : public hx::testing::CoreTest {};

TEST_F(PanelHandlers, ValidationAndSourceHandlers) {
  core_->SetSettingsFile(ConfigRecord.DataPath + "/KVXWakrel.ini");
  settings_.edtDepthOver = 100;
  settings_.edtDepthUnder = 300;
  core_->edtDepthUnderExit();
  EXPECT_EQ(view_.lastMessage, "Validation error: This value must at least 500m more than the minimum depth");
  EXPECT_EQ(settings_.edtDepthUnder, 600);
  EXPECT_EQ(settings_.DepthAcceptHigh, 600);

  settings_.txtSwitchDepth = "12x";
  core_->txtSwitchDepthChange();
  EXPECT_EQ(view_.lastMessage, "The number entered was not valid. Please try again.");
  // A refused entry is replaced by 3200 and does not count as a change.
  EXPECT_EQ(settings_.txtSwitchDepth, "3200");
  EXPECT_FALSE(core_->SettingsChanged());
  settings_.txtSwitchDepth = "150";
  core_->txtSwitchDepthChange();
  EXPECT_TRUE(core_->SettingsChanged());

  settings_.cbxSndTalker2 = ItemIndex(items::SndTalker2, "GP");
  // Starts from the second source, so that choosing None below has to switch back to the first.
  core_->SelectDepthSource(false);
  settings_.cbxDepth2 = ItemIndex(items::Depth2, "None");
  core_->cbxDepth2Click();
  EXPECT_EQ(ItemText(items::SndTalker2, settings_.cbxSndTalker2), "None");
  EXPECT_TRUE(core_->PrimaryDepthActive());

  // The type is written to the file at once and its preset applied, with no save in between.
  core_->NetTypeClick(8);
  EXPECT_EQ(IniFile(ConfigRecord.DataPath + "/KVXWakrel.ini").Read("NET", "NetType"), "8");
  EXPECT_EQ(ItemText(items::NetSpread, settings_.cbxNetSpread), "DST");
  // Replaces the TED that preset 8 has just chosen.
  core_->btnCN22Click();
  EXPECT_EQ(ItemText(items::NetDepth, settings_.cbxNetDepth), "DBS");

  settings_.cbxClean = 2;
  core_->cbxCleanClick();
  // The fallback 0 differs from the chosen level, so the 2 was stored by the click.
  EXPECT_EQ(ReadAllUsersInt("CleaningLevel", 0, false), 2);
}

}  // namespace
