// The settings and profiles area on its own: built with a context and a
// recording of what it asks of the rest of the window, on a plain window
// with a plain profile box, with real profile files in a temporary prefix.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chart/SettingsArea.h"
#include "chart/SettingsTable.h"
#include "chart/Startup.h"
#include "chart/tests/AreaTestApp.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/UnitConversion.h"
#include "platform/IniFile.h"
#include "platform/testsupport/TempPrefix.h"
#include "scenegraph/Camera.h"

using namespace hx;
using namespace hx::chart;

namespace {

// What the area asked of the rest of the window, in order, and the other
// areas' values the profile fills.
class RecordingNeeds : public TSettingsArea::TNeeds, public TChartMenus {
 public:
  RecordingNeeds() { arpa.setCheckable(true); }
  std::vector<std::string> calls;
  int32_t boatTrack = 0, netTrack = 0, badFixLimit = 4;
  std::array<std::pair<int32_t, int32_t>, 7> dropKeys{};
  QAction arpa{"Display Arpa Targets"};
  QMenu* menu = nullptr;
  std::vector<std::pair<double, double>> positions;
  std::string unitSuffix;
  bool depthView = false;

  TProfileValues ProfileValues() override {
    TProfileValues v;
    v.DropKeys = &dropKeys;
    v.BoatTrackColour = &boatTrack;
    v.NetTrackColour = &netTrack;
    v.BadFixLimit = &badFixLimit;
    v.DisplayArpa = &arpa;
    return v;
  }
  QMenu* TopMenu(const QString&) override { return menu; }
  void UpdateSeabedButton() override { calls.push_back("seabed button"); }
  void SetDepthView(bool depth) override { depthView = depth; }
  void LoadPaletteSettings() override { calls.push_back("load palette"); }
  void SavePaletteSettings() override { calls.push_back("save palette"); }
  void SaveProfileSelection() override { calls.push_back("save selection"); }
  void ApplyPalettes() override { calls.push_back("apply palettes"); }
  void LeaveSeabedViewWhenOff() override { calls.push_back("leave seabed view"); }
  void ReapplyInterfaceColours() override { calls.push_back("interface colours"); }
  void ShowDepthUnit(uint8_t, const std::string& suffix) override { unitSuffix = suffix; }
  void ReapplyVerticalScale() override { calls.push_back("vertical scale"); }
  void ApplyLightDirection(int angle) override { calls.push_back("light " + std::to_string(angle)); }
  void UpdateRegridStep() override { calls.push_back("regrid step"); }
  void RefreshTerrain() override { calls.push_back("refresh terrain"); }
  void MapFollowsSeabedSwitch() override { calls.push_back("map layer"); }
  void ShowPosition(double latitude, double longitude) override { positions.emplace_back(latitude, longitude); }
  void UpdateDropCaptions() override { calls.push_back("drop captions"); }
  std::pair<int, int> ServicePolls() const override { return {1, 1}; }

  int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }
};

class SettingsArea : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    InitialiseRecords(prefix.driveC() + "/Halvorix3D/");
    HalvorixRecord.InshoreMode = 1;
    HalvorixRecord.ProfileName = "Inshore";
    DepthUnit = 0;
    previousPrompts = SetPrompts(&prompts);
    new QVBoxLayout(&window);
    tools = new QWidget(&window);
    profileBox = new QComboBox(tools);
    profileBox->setEditable(true);
    needs.menu = &menu;
    ctx.Window = &window;
    ctx.Settings = &HalvorixRecord;
    ctx.Menus = &needs;
    ctx.Parts.SkyCamera = &sky;
    ctx.Parts.NetCamera = &net;
    area = std::make_unique<TSettingsArea>(ctx, needs, tools, profileBox);
  }
  void TearDown() override {
    area.reset();
    SetPrompts(previousPrompts);
    DepthUnit = 0;
  }
  static void Write(const std::string& profile, const std::vector<std::pair<std::string, std::string>>& keys) {
    IniFile f(ProfileFilePath(profile));
    for (const auto& [k, v] : keys) f.Write("DATA", k, v);
  }
  static std::optional<std::string> Key(const std::string& profile, const std::string& key) {
    return IniFile(ProfileFilePath(profile)).Read("DATA", key);
  }
  // Chooses a listed profile in the box as the skipper does.
  void Choose(const std::string& name) {
    area->cbxSavedSettingsDropDown();
    const int i = profileBox->findText(QString::fromStdString(name));
    ASSERT_GE(i, 0) << name;
    profileBox->setCurrentIndex(i);
    area->cbxSavedSettingsChange();
  }

  bool app_ = (hx_chart_testing::EnsureWidgetsApp(), true);  // before the widgets below
  hx::testing::TempPrefix prefix;
  hx::testing::ScriptedPrompts prompts;
  IPrompts* previousPrompts = nullptr;
  QWidget window;
  QWidget* tools = nullptr;
  QComboBox* profileBox = nullptr;
  QMenu menu;
  sg::Camera sky, net;
  TChartContext ctx;
  RecordingNeeds needs;
  std::unique_ptr<TSettingsArea> area;
  TNetSettings& net_ = ctx.State.FNetSettings;  // the net's settings the profile fills
};

TEST_F(SettingsArea, BuildsTheStatusRowAndTheMenuEntries) {
  ASSERT_NE(area->StatusRow(), nullptr);
  EXPECT_EQ(window.layout()->indexOf(area->StatusRow()), 0);
  EXPECT_EQ(area->LakeText()->text().toStdString(), "Rough Sea Mode: Off");
  std::vector<std::string> items;
  for (QAction* a : menu.actions())
    if (!a->isSeparator()) items.push_back(a->text().toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"Halvorix Setup...", "System information...", "Rough Seas",
                                             "Dynamic Depth Rendering", "Dynamic RH Rendering"}));
  EXPECT_TRUE(area->SeaEntry()->isChecked());
  EXPECT_FALSE(area->LakeEntry()->isChecked());
}

// The first load takes every key of the profile into the other areas'
// values; a switch to another profile takes its keys but keeps the start
// position and the net lengths, and asks the palettes for their keys.
TEST_F(SettingsArea, AProfileSwitchTakesTheNewProfileButKeepsPositionAndNetLengths) {
  Write("Inshore", {{"NetLength", "55"}, {"Sweepsize", "25"}, {"Latitude", "37.8"}, {"Longitude", "-122.4"},
                    {"Portsensor", "1"}, {"F4Key", "12345"}, {"BadLLMax", "9"}, {"LineScale", "2"},
                    {"DisplayArpa", "1"}, {"BoatHeight", "6"}});
  Write("beta", {{"NetLength", "44"}, {"Latitude", "10"}, {"Codendsensor", "1"}, {"LineScale", "4"},
                 {"Units", "1"}, {"BoatTrackColour", "65280"}, {"DisplayArpa", "0"}});
  area->LoadSettings();
  EXPECT_TRUE(area->ProfileOpened());
  EXPECT_TRUE(area->ProfileWritable());
  EXPECT_EQ(net_.NetLength, 55);
  EXPECT_EQ(net_.Sweep, 25);
  EXPECT_EQ(net_.SensorPosition, 2);
  EXPECT_EQ(needs.dropKeys[2].first, 12345);
  EXPECT_EQ(needs.badFixLimit, 9);
  EXPECT_EQ(ctx.State.FBoatHeight, 6);
  EXPECT_TRUE(needs.arpa.isChecked());
  EXPECT_EQ(HalvorixRecord.LineScale, 2);
  EXPECT_DOUBLE_EQ(ctx.State.FCentreLat, 37.8);
  EXPECT_DOUBLE_EQ(ctx.State.FCentreLon, -122.4);
  EXPECT_EQ(needs.positions, (std::vector<std::pair<double, double>>{{37.8, -122.4}}));
  EXPECT_EQ(needs.unitSuffix, "m");
  EXPECT_TRUE(needs.depthView);
  EXPECT_EQ(profileBox->currentText().toStdString(), "Inshore");

  needs.calls.clear();
  Choose("beta");
  EXPECT_EQ(HalvorixRecord.ProfileName, "beta");
  EXPECT_EQ(needs.calls, (std::vector<std::string>{"load palette", "vertical scale", "seabed button",
                                                   "drop captions", "leave seabed view", "apply palettes"}));
  EXPECT_EQ(net_.NetLength, 55);         // first load only
  EXPECT_TRUE(needs.arpa.isChecked());    // first load only
  EXPECT_DOUBLE_EQ(ctx.State.FCentreLat, 37.8);
  EXPECT_EQ(needs.positions.size(), 1u);  // the position fields stay
  EXPECT_EQ(net_.SensorPosition, 8);            // every sensor key is read again
  EXPECT_EQ(HalvorixRecord.LineScale, 4);
  EXPECT_EQ(needs.boatTrack, 65280);
  EXPECT_EQ(int(DepthUnit), 1);
  EXPECT_EQ(needs.unitSuffix, "fm");
  EXPECT_TRUE(prompts.messages.empty());
}

// What the close saves goes into the current profile and comes back when the
// profile is chosen again; the other profile keeps its own.
TEST_F(SettingsArea, SavedSettingsComeBackThroughAProfileSwitch) {
  Write("Inshore", {{"Headlinesensor", "1"}, {"Itemindex", "0"}});
  Write("beta", {{"NetLength", "44"}});
  area->LoadSettings();
  Choose("beta");
  net_.NetLength = 91.4f;
  net_.Sweep = 33;
  net_.SensorPosition = 2 | 8;
  net_.NetOption = 2;
  net_.NetType = 1;
  net_.DisplayNetDepth = false;
  DepthUnit = 2;
  ctx.State.FCentreLat = 57.123456;
  ctx.State.FCentreLon = -0.5;
  area->SaveSettings();
  EXPECT_EQ(Key("beta", "NetLength"), "91");
  EXPECT_EQ(Key("beta", "Latitude"), "57.12346");
  EXPECT_EQ(Key("Inshore", "Itemindex"), "0");

  Choose("Inshore");
  EXPECT_EQ(net_.NetOption, 0);
  EXPECT_EQ(net_.SensorPosition, 1);
  EXPECT_EQ(int(DepthUnit), 0);
  net_.SensorPosition = 0;
  Choose("beta");
  EXPECT_EQ(net_.SensorPosition, 2 | 8);
  EXPECT_EQ(net_.NetOption, 2);
  EXPECT_EQ(net_.NetType, 1);
  EXPECT_FALSE(net_.DisplayNetDepth);
  EXPECT_EQ(int(DepthUnit), 2);
  EXPECT_EQ(needs.unitSuffix, "ft");
  // A first load of the profile takes the saved position and net lengths.
  area->LoadSettings();
  EXPECT_EQ(net_.NetLength, 91);
  EXPECT_EQ(net_.Sweep, 33);
  EXPECT_NEAR(ctx.State.FCentreLat, 57.12346, 1e-9);
  EXPECT_NEAR(ctx.State.FCentreLon, -0.5, 1e-9);
}

// A profile that cannot be read gives the fixed values; a switch to it keeps
// the position the window shows. A typed path is refused.
TEST_F(SettingsArea, AnUnreadableProfileGivesTheFixedValuesAndATypedPathIsRefused) {
  Write("Inshore", {{"Latitude", "37.8"}, {"Longitude", "-122.4"}, {"NetLength", "55"}});
  area->LoadSettings();
  std::filesystem::create_directories(ProfileFilePath("broken"));  // a folder where the file should be
  profileBox->addItem("broken");
  profileBox->setCurrentIndex(profileBox->count() - 1);
  area->cbxSavedSettingsChange();
  EXPECT_FALSE(area->ProfileOpened());
  EXPECT_EQ(net_.NetLength, 80);
  EXPECT_EQ(needs.boatTrack, 255);
  EXPECT_DOUBLE_EQ(ctx.State.FCentreLat, 37.8);
  EXPECT_DOUBLE_EQ(ctx.State.FCentreLon, -122.4);
  EXPECT_EQ(HalvorixRecord.AutoColour, 1);

  needs.calls.clear();
  profileBox->setEditText("../AllUsers");
  area->cbxSavedSettingsChange();
  EXPECT_EQ(prompts.messages, (std::vector<std::string>{"Invalid profile name"}));
  EXPECT_EQ(HalvorixRecord.ProfileName, "broken");
  EXPECT_EQ(profileBox->currentText().toStdString(), "broken");
  EXPECT_TRUE(needs.calls.empty());
}

// The camera resolution sets each camera's depth of view from the table; the
// light turns with the boat when it follows the heading.
TEST_F(SettingsArea, CameraResolutionAndTheLightDirection) {
  for (int res : {1, 3}) {
    area->SetCameraDepths(1, {100, 200, 300});  // the sky camera's row
    area->SetCamRes(res);
    EXPECT_EQ(HalvorixRecord.CamRes, res);
    EXPECT_EQ(sky.depthOfView, res == 1 ? 100 : 300);
    EXPECT_EQ(net.depthOfView, 2048);
    EXPECT_EQ(area->CameraDepth(6).Resolution, res);
  }
  HalvorixRecord.LightAuto = 0;
  area->SetLightDirection(200);
  EXPECT_EQ(HalvorixRecord.LightAngle, 20);
  HalvorixRecord.LightAuto = 1;
  ctx.State.FBoatHeading = 350.4f;
  area->SetLightDirection(90);
  EXPECT_EQ(HalvorixRecord.LightAngle, 270);
  EXPECT_EQ(needs.calls, (std::vector<std::string>{"light 20", "light 260"}));
}

}  // namespace
