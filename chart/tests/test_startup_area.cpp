// The start-up and data area on its own: built with a context and a
// recording of what it asks of the rest of the window, with real settings
// files in a temporary prefix and its real message endpoint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QWidget>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chart/Startup.h"
#include "chart/StartupArea.h"
#include "chart/tests/AreaTestApp.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Records.h"
#include "platform/CaseFs.h"
#include "platform/Messages.h"
#include "platform/testsupport/TempPrefix.h"

using namespace hx;
using namespace hx::chart;

namespace {

// What the area asked of the rest of the window, in order.
// It stands in for the context's conversions and "Follow Boat" too.
class RecordingNeeds : public TStartupArea::TNeeds, public TSceneHeights, public TFollowBoat {
 public:
  std::vector<std::string> calls;

  void ResetFrameLoopMemory() override { calls.push_back("reset frame loop"); }
  void SetCamRes(int) override { calls.push_back("camera resolution"); }
  void AddInshoreContourIntervals() override { calls.push_back("inshore intervals"); }
  void ShowToolBars() override { calls.push_back("tool bars"); }
  void LoadBoatModel() override { calls.push_back("boat model"); }
  void MakeHeightSource() override { calls.push_back("height source"); }
  void SetupTerrainMaterials(int) override { calls.push_back("materials"); }
  void ApplyShading(int) override { calls.push_back("shading"); }
  void MakeMarksManager() override { calls.push_back("marks manager"); }
  void LoadSettings() override { calls.push_back("settings"); }
  void SetWireOutMaximum(int) override { calls.push_back("wire out maximum"); }
  void ClearSelection() override { calls.push_back("clear selection"); }
  int32_t CellSizeForLatitude(double) const override { return 5; }
  void LoadPalettes() override { calls.push_back("palettes"); }
  void ApplyVerticalScale() override { calls.push_back("vertical scale"); }
  void SetFollowBoatQuietly(bool) override { calls.push_back("follow boat"); }
  bool FollowingBoat() const override { return false; }
  void ShowInitialDataStatus(int16_t) override { calls.push_back("data status"); }
  void SetPositionFieldsReadOnly(bool) override { calls.push_back("position fields"); }
  void BindHeightSource() override { calls.push_back("bind height source"); }
  void ApplyReliefTexture() override { calls.push_back("relief"); }
  void PaletteBeforeFirstFrame() override { calls.push_back("palette before first frame"); }
  void BuildNetModel() override { calls.push_back("net model"); }
  void LoadMarkGroups() override { calls.push_back("mark groups"); }
  void SaveAllCameraPresets() override { calls.push_back("camera presets"); }
  void PlotterCursorMessage(int64_t w, int64_t l) override {
    calls.push_back("plotter cursor " + std::to_string(w) + " " + std::to_string(l));
  }
  void BoatModelChanged() override { calls.push_back("boat model changed"); }
};

class StartupArea : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    InitialiseRecords(prefix.driveC() + "/Halvorix3D/");
    HalvorixRecord.InshoreMode = 1;
    previousPrompts = SetPrompts(&prompts);
    ctx.Window = &window;
    ctx.Settings = &HalvorixRecord;
    ctx.Heights = &needs;
    ctx.Follow = &needs;
    area = std::make_unique<TStartupArea>(ctx, needs);
  }
  void TearDown() override {
    area.reset();
    SetPrompts(previousPrompts);
  }

  bool app_ = (hx_chart_testing::EnsureWidgetsApp(), true);  // before the widgets below
  hx::testing::TempPrefix prefix;
  hx::testing::ScriptedPrompts prompts;
  IPrompts* previousPrompts = nullptr;
  QWidget window;
  TChartContext ctx;
  RecordingNeeds needs;
  std::unique_ptr<TStartupArea> area;
};

// A start whose database is missing asks to make one; No ends the start
// with the reason before anything is built on the data, and the program is
// asked to close.
TEST_F(StartupArea, AMissingDatabaseRefusedEndsTheStartWithTheReason) {
  ConfigRecord.DefaultDB = prefix.path() + "/data/missing.fdb";
  prompts.answers = {false};
  area->InitialiseData();
  EXPECT_EQ(needs.calls,
            (std::vector<std::string>{"reset frame loop", "camera resolution", "inshore intervals", "tool bars",
                                      "boat model"}));
  ASSERT_EQ(prompts.questions.size(), 1u);
  EXPECT_NE(prompts.questions[0].find("No database found"), std::string::npos);
  EXPECT_EQ(prompts.LastMessage().rfind("Couldnt establish connection to database.", 0), 0u) << prompts.LastMessage();
  EXPECT_EQ(HalvorixRecord.CloseRequest, "CLOSENOW");
  EXPECT_FALSE(area->DataInitialised());
  // The hourglass is put away before the question and stays away.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Other programs reach the window through its endpoint: the plotter's
// cursor and the model editor's boat change go to their areas (a new boat
// saves the camera presets for it); anything else is not the window's.
TEST_F(StartupArea, TheEndpointHandsOtherProgramsMessagesOn) {
  area->OpenEndpoint();
  ASSERT_TRUE(area->MessageEndpointOpen());
  ASSERT_TRUE(PostMessageTo("TView3Dfrm", AppClass.Title, 12346, 5, 6));
  ASSERT_TRUE(PostMessageTo("TView3Dfrm", AppClass.Title, 1104, 0, 0));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (needs.calls.size() < 3 && std::chrono::steady_clock::now() < until) QApplication::processEvents();
  EXPECT_EQ(needs.calls, (std::vector<std::string>{"plotter cursor 5 6", "boat model changed", "camera presets"}));
  EXPECT_EQ(area->HandleWindowMessage(4242, 0, 0), 0);
  area->CloseEndpoint();
  EXPECT_FALSE(area->MessageEndpointOpen());
}

// Notices met while the window is made: logged at once, nothing shown until
// the window has been shown and the event loop has control again, then one
// box that does not wait, each text once and the gravest icon; told after
// the creation, a notice is an ordinary message.
TEST_F(StartupArea, NoticesOfTheStartWaitForTheWindowAndThenWaitForNoOne) {
  ASSERT_EQ(ctx.Notices, &area->Notices());
  area->Notices().Tell("Missing palette file a.cpt. Switching to default");
  area->Notices().Tell("Invalid palette file. Error=bad", PromptIcon::Warning);
  area->Notices().Tell("Missing palette file a.cpt. Switching to default");
  area->Notices().CreationDone();
  QApplication::processEvents();
  EXPECT_TRUE(prompts.asked.empty()) << "the window is not up";
  const std::string boot = [] {
    std::ifstream in(ResolveCase(ConfigRecord.DataPath + "/bootlog.txt"));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  EXPECT_NE(boot.find("Start notice: Invalid palette file. Error=bad"), std::string::npos);
  window.show();
  EXPECT_TRUE(prompts.asked.empty()) << "not inside the show";
  QApplication::processEvents();
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_FALSE(prompts.asked[0].wait);
  EXPECT_EQ(prompts.asked[0].icon, PromptIcon::Warning);
  EXPECT_EQ(prompts.asked[0].text,
            "Missing palette file a.cpt. Switching to default\n\nInvalid palette file. Error=bad");
  window.hide();
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(prompts.asked.size(), 1u) << "told once";
  area->Notices().Tell("Missing palette file b.cpt. Switching to default");
  ASSERT_EQ(prompts.asked.size(), 2u);
  EXPECT_TRUE(prompts.asked[1].wait);
}

// Switching marks off clears the selection; on, it is left alone.
TEST_F(StartupArea, MarksOffClearsTheSelection) {
  area->SetMarksEnabled(true);
  EXPECT_TRUE(ctx.State.FMarksEnabled);
  EXPECT_TRUE(needs.calls.empty());
  area->SetMarksEnabled(false);
  EXPECT_FALSE(ctx.State.FMarksEnabled);
  EXPECT_EQ(needs.calls, (std::vector<std::string>{"clear selection"}));
}

}  // namespace
