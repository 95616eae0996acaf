// The show and close area on its own: built with a context and a recording
// of what it asks of the rest of the window, on a plain window whose close
// event goes to the area as the chart window's does, with real settings
// files in a temporary prefix, a real plotter block in shared memory and a
// real message window standing for the navigation program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "chart/ShowCloseArea.h"
#include "chart/Startup.h"
#include "chart/tests/AreaTestApp.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "mapedit/QuillmarproFrm.h"
#include "mapedit/tests/BlankChart.h"
#include "platform/Messages.h"
#include "platform/testsupport/TempPrefix.h"

using namespace hx;
using namespace hx::chart;

namespace {

// What the area asked of the rest of the window, in order.
class RecordingNeeds : public TShowCloseArea::TNeeds, public TChartMenus {
 public:
  explicit RecordingNeeds(TChartContext& ctx) : ctx_(ctx) {}
  std::vector<std::string> calls;
  QMenu* menu = nullptr;
  std::vector<QLabel*> texts;
  bool recorderTimesOut = false;
  bool saveThrows = false;
  bool markLockAtApply = false;

  QMenu* TopMenu(const QString&) override { return menu; }
  void StopFrameLoop() override { calls.push_back("stop frame loop"); }
  void StartRendering() override { calls.push_back("start rendering"); }
  void SyncRecordData() override { calls.push_back("record data"); }
  void CheckServicesAndLogger() override { calls.push_back("check services"); }
  void StartSupervision() override { calls.push_back("start supervision"); }
  void StopSupervisionTicks() override { calls.push_back("stop supervision ticks"); }
  void ApplyMarkLock() override {
    calls.push_back("mark lock");
    markLockAtApply = ctx_.State.FMarkLock;
  }
  void ShowDataTicks(bool depth, bool wire) override {
    calls.push_back(std::string("ticks ") + (depth ? "1" : "0") + (wire ? "1" : "0"));
  }
  void SetTerrainWireFrame(bool) override { calls.push_back("wire frame"); }
  void StartFrameRateTimer() override { calls.push_back("frame rate"); }
  void ShowPalette() override { calls.push_back("palette"); }
  std::vector<QLabel*> StatusTexts() override { return texts; }
  QRect FitFrameInto(const QRect& client, const QMargins&, const QRect&) const override { return client; }
  void MarkTracksClosing() override { calls.push_back("tracks closing"); }
  void EndRunningTracks(bool unasked) override { calls.push_back(unasked ? "save tracks" : "ask tracks"); }
  void SaveLastCamera() override { calls.push_back("last camera"); }
  bool FinishTrackRecorder(int waitMs) override {
    calls.push_back("finish recorder " + std::to_string(waitMs));
    return recorderTimesOut;
  }
  void WritePlotterMarksAndLines() override { calls.push_back("plotter marks"); }
  void SaveSettings() override {
    calls.push_back("save settings");
    if (saveThrows) throw std::runtime_error("disk full");
  }
  void SavePaletteSettings() override { calls.push_back("save palette"); }
  void FinishRecording() override { calls.push_back("finish movie"); }
  void StopForDestroy() override { calls.push_back("stop for destroy"); }
  void GotoPlotter() override { calls.push_back("goto plotter"); }

  int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

 private:
  TChartContext& ctx_;
};

// A window whose close event goes to the area, as the chart window's does.
class ClosingWindow : public QWidget {
 public:
  std::function<void(QCloseEvent*)> onClose;

 protected:
  void closeEvent(QCloseEvent* e) override {
    if (onClose) onClose(e);
  }
};

class ShowCloseArea : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    InitialiseRecords(prefix.driveC() + "/Halvorix3D/");
    HalvorixRecord.InshoreMode = 1;
    HalvorixRecord.ProfileName = "Inshore";
    previousPrompts = SetPrompts(&prompts);
    new QVBoxLayout(&window);
    statusRow = new QWidget(&window);
    new QHBoxLayout(statusRow);
    needs.menu = &menu;
    ctx.Window = &window;
    ctx.Face = &face;
    ctx.Settings = &HalvorixRecord;
    ctx.Menus = &needs;
    ctx.Ship = &ship;
    area = std::make_unique<TShowCloseArea>(ctx, needs, statusRow);
    window.onClose = [this](QCloseEvent* e) { area->closeEvent(e); };
    window.resize(1000, 700);
  }
  void TearDown() override {
    window.onClose = nullptr;
    area.reset();
    SetPrompts(previousPrompts);
  }
  static bool Until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents();
      QThread::msleep(2);
    }
    return true;
  }

  bool app_ = (hx_chart_testing::EnsureWidgetsApp(), true);  // before the widgets below
  hx::testing::TempPrefix prefix;
  hx::testing::ScriptedPrompts prompts;
  IPrompts* previousPrompts = nullptr;
  hx::testing::BlankChart face;
  TShipData ship;
  ClosingWindow window;
  QWidget* statusRow = nullptr;
  QMenu menu;
  TChartContext ctx;
  RecordingNeeds needs{ctx};
  std::unique_ptr<TShowCloseArea> area;
};

TEST_F(ShowCloseArea, BuildsExitAndThePlotterButton) {
  ASSERT_EQ(menu.actions().size(), 2);  // a separator, then "Exit"
  EXPECT_EQ(menu.actions().back(), area->ExitEntry());
  EXPECT_EQ(area->ExitEntry()->text().toStdString(), "E&xit");
  ASSERT_NE(area->PlotterButton(), nullptr);
  EXPECT_EQ(statusRow->layout()->indexOf(area->PlotterButton()), 0);
  EXPECT_EQ(area->PlotterButton()->property("ImageIndex").toInt(), 18);  // no plotter known
  area->PlotterButton()->click();
  EXPECT_EQ(needs.calls, std::vector<std::string>{"goto plotter"});
}

// The show reads the marks lock, the data ticks and the information panel
// from the profile into the context and the rows, and starts the frame's
// work; the area is then the process's open window.
TEST_F(ShowCloseArea, ShowTakesTheProfilesSwitchesAndStartsTheWork) {
  WriteUserSetting("MarkLock", "b", true);
  WriteUserSetting("DisplayDepthData", "b", true);
  WriteUserSetting("DisplayInfoPanelSize", "i", int64_t{3});
  WriteUserSetting("DisplayInfoCursor", "b", true);
  WriteUserSetting("DisplayInfoTide", "b", false);
  EXPECT_EQ(TShowCloseArea::OpenWindow(), nullptr);
  area->FormShow();
  EXPECT_EQ(TShowCloseArea::OpenWindow(), area.get());
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(area->WindowShown());
  ASSERT_NE(area->PlotterSettingsWindow(), nullptr);
  EXPECT_FALSE(area->PlotterSettingsWindow()->isVisible());
  EXPECT_TRUE(ctx.State.FMarkLock);
  EXPECT_TRUE(needs.markLockAtApply);  // the panel takes the lock just read
  EXPECT_EQ(ctx.State.FInfoPanelSize, 3);
  EXPECT_EQ(needs.Count("ticks 10"), 1);
  EXPECT_TRUE(ctx.Info.Rows["Depth at Cursor"].Shown);
  EXPECT_TRUE(ctx.Info.Rows["Boat to Cursor Range"].Shown);
  EXPECT_FALSE(ctx.Info.Rows["Tide"].Shown);
  EXPECT_TRUE(ctx.Info.Rows["Latitude"].Shown);
  EXPECT_EQ(ctx.Info.Rows.count("Debug Msg"), 0u);
  for (const char* call : {"record data", "check services", "palette", "start rendering", "start supervision"})
    EXPECT_EQ(needs.Count(call), 1) << call;
  EXPECT_EQ(needs.Count("stop frame loop"), 0);
  area.reset();
  EXPECT_EQ(TShowCloseArea::OpenWindow(), nullptr);
  area = std::make_unique<TShowCloseArea>(ctx, needs, statusRow);
}

// A start that is to end closes the window at once, without the show's work
// and without anything to save.
TEST_F(ShowCloseArea, AStartThatIsToEndClosesAtOnce) {
  HalvorixRecord.CloseRequest = "GRAPHICCARDPROBLEM";
  area->FormShow();
  EXPECT_TRUE(area->CloseDone());
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(area->WindowShown());
  EXPECT_EQ(needs.Count("save settings"), 0);
  EXPECT_EQ(needs.Count("start rendering"), 0);
  EXPECT_GE(needs.Count("stop frame loop"), 1);
  HalvorixRecord.CloseRequest.clear();
}

// The close: the frame loop and the one-second work stop, the tracks are
// asked for, the recorder finishes, the plotter block's net position is
// cleared, the navigation program is told to quit, and the settings are
// saved; once only.
TEST_F(ShowCloseArea, CloseStoresWhatItMustOnceAndTellsTheNavigationProgram) {
  TShipData plotter;
  ASSERT_TRUE(plotter.CreatePlotterData());
  TPlotterData* block = nullptr;
  ASSERT_TRUE(plotter.GetPlotterData(block));
  std::memset(block->Bytes, 0xAB, sizeof block->Bytes);
  std::vector<uint32_t> navMessages;
  MessageWindow nav("TApplication", "Navigator", [&](uint32_t msg, int64_t, int64_t) {
    navMessages.push_back(msg);
    return int64_t{0};
  });
  ASSERT_TRUE(nav.Open());
  area->FormShow();
  ctx.State.FNetInUse = true;
  needs.calls.clear();

  window.close();
  EXPECT_EQ(needs.calls, (std::vector<std::string>{"stop frame loop", "stop supervision ticks", "tracks closing",
                                                   "ask tracks", "last camera", "finish recorder 30000",
                                                   "plotter marks", "save settings", "save palette",
                                                   "stop frame loop", "finish movie"}));
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(area->CloseDone());
  EXPECT_FALSE(area->TrackCloseTimedOut());
  for (int i = 0; i < 211; ++i) EXPECT_EQ(block->Bytes[i], (i >= 65 && i < 81) ? 0 : 0xAB) << i;
  EXPECT_TRUE(Until([&] { return !navMessages.empty(); }));
  EXPECT_EQ(navMessages, (std::vector<uint32_t>{18}));  // quit

  needs.calls.clear();
  area->FormClose();
  EXPECT_TRUE(needs.calls.empty());
  // The destroy saves the placement of the shown window and lets go of it.
  area->FormDestroy();
  EXPECT_EQ(needs.calls, std::vector<std::string>{"stop for destroy"});
  EXPECT_EQ(TShowCloseArea::OpenWindow(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(ConfigRecord.DataPath + "/" + TShowCloseArea::PlacementFileName()));
}

// At session end the running tracks are saved unasked; a recorder that does
// not finish in time is noted; a failing save is told and ends the close.
TEST_F(ShowCloseArea, SessionEndSavesTracksUnaskedAndAFailingCloseIsTold) {
  needs.recorderTimesOut = true;
  needs.saveThrows = true;
  area->EndSession();
  EXPECT_TRUE(area->SessionEnding());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(needs.Count("save tracks"), 1);
  EXPECT_EQ(needs.Count("ask tracks"), 0);
  EXPECT_TRUE(area->TrackCloseTimedOut());
  EXPECT_EQ(needs.Count("save palette"), 0);  // never shown, and the save failed before
  EXPECT_EQ(prompts.messages, (std::vector<std::string>{"Error in form close error=disk full"}));
  EXPECT_EQ(needs.Count("finish movie"), 1);
  // The window never shown keeps no placement.
  area->FormDestroy();
  EXPECT_FALSE(std::filesystem::exists(ConfigRecord.DataPath + "/" + TShowCloseArea::PlacementFileName()));
}

// On a window 800 pixels wide or less the status texts take the small font.
TEST_F(ShowCloseArea, ANarrowWindowGetsTheSmallStatusFont) {
  for (const int width : {800, 1000}) {
    SCOPED_TRACE(width);
    QLabel text("Rough Sea Mode: Off");
    needs.texts = {&text};
    window.resize(width, 600);
    area->SetWindowShown(false);
    area->FormShow();
    EXPECT_EQ(text.font().pixelSize() == 10, width <= 800);
    window.hide();
  }
}

}  // namespace
