// The tools and menu bar area on its own: built with a context and a
// recording of what it asks of the rest of the window, on a plain window
// with a tool row, with a real ship record in shared memory and real outside
// programs (shell stand-ins) in a temporary prefix; no chart window, no GL.
#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chart/ToolsMenuArea.h"
#include "chart/tests/AreaTestApp.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "foundation/UnitConversion.h"
#include "platform/testsupport/TempPrefix.h"

using namespace hx;
using namespace hx::chart;

namespace {

// What the area asked of the rest of the window, in order. The palette boxes
// answer with what they were last given, as the palettes' boxes do.
class RecordingNeeds : public TToolsMenuArea::TNeeds {
 public:
  std::vector<std::string> calls;
  TPaletteBoxes boxes{"0", "3000", "10"};
  std::string suffix, hint;

  TPaletteBoxes PaletteBoxes() const override { return boxes; }
  void ShowContourInterval(const std::string& interval, const std::string& unit) override {
    calls.push_back("interval");
    boxes.ContourInterval = QString::fromStdString(interval);
    suffix = unit;
  }
  void ShowPaletteRange(int32_t low, int32_t high, const std::string& unitHint) override {
    calls.push_back("palette range");  // applied: the legend and terrain are redrawn
    boxes.Low = QString::number(low);
    boxes.High = QString::number(high);
    hint = unitHint;
  }
  void ApplyPackageView(int32_t, int32_t, double, int) override { calls.push_back("package view"); }
  void AddPaletteItems(QMenu& display, QMenu& tools, QMenu& debug) override {
    display.addAction("Palette Toolbar");
    tools.addAction("Colour Palette Editor");
    tools.addAction("RH Palette Editor");
    debug.addAction("Shading");
  }
  void KeepNetLengthsInMetres() override { calls.push_back("keep net"); }
  void ShowNetLengthsInUnit(const std::string&) override { calls.push_back("show net"); }
  void ApplyNetLengths() override { calls.push_back("apply net"); }
  void UpdateRangeBearing() override { calls.push_back("range bearing"); }
  void RedrawPlotterPlots() override { calls.push_back("plots"); }
  void ToggleFrameRate() override { calls.push_back("fps"); }
  void SetFollowBoat(bool) override { calls.push_back("follow"); }
};

// A window that counts the closes the tools ask for.
class Window : public QWidget {
 public:
  int closes = 0;

 protected:
  void closeEvent(QCloseEvent* e) override {
    ++closes;
    QWidget::closeEvent(e);
  }
};

class ToolsMenuArea : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    ConfigRecord.DataPath = prefix.path() + "/data";
    ConfigRecord.InstallPath = prefix.path() + "/install";
    std::filesystem::create_directories(ConfigRecord.DataPath);
    std::filesystem::create_directories(ConfigRecord.InstallPath);
    previousPrompts = SetPrompts(&prompts);
    ASSERT_TRUE(logger.CreateDataBlock());
    ASSERT_TRUE(logger.InitDataBlock());
    settings.DepthUnitSuffix = "m";
    new QVBoxLayout(&window);
    row = new QHBoxLayout(&bar);
    row->addWidget(new QLabel("Follow", &bar));
    row->addStretch(1);
    row->addWidget(new QLabel("version", &bar));
    ctx.Window = &window;
    ctx.Settings = &settings;
    ctx.Ship = &ship;
    area = std::make_unique<TToolsMenuArea>(ctx, needs, row);
    area->BuildToolsMenus();
  }
  void TearDown() override {
    area.reset();
    DepthUnit = 0;
    SetPrompts(previousPrompts);
  }
  static std::vector<std::string> Captions(const QList<QAction*>& actions) {
    std::vector<std::string> out;
    for (QAction* a : actions)
      if (!a->isSeparator()) out.push_back(a->text().toStdString());
    return out;
  }
  // An outside program of the install folder that writes its switches.
  void StandIn(const std::string& name, bool executable) {
    const std::string path = ConfigRecord.InstallPath + "/" + name;
    std::ofstream(path) << "#!/bin/sh\nprintf '%s' \"$*\" > '" << record() << "'\n";
    std::filesystem::permissions(path, executable ? std::filesystem::perms::owner_all
                                                  : std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write);
  }
  std::string record() const { return ConfigRecord.DataPath + "/args.txt"; }
  // The information panel's rows set so far, with their texts.
  std::vector<std::pair<std::string, std::string>> InfoRows() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, row] : ctx.Info.Rows) out.emplace_back(name, row.Text);
    return out;
  }
  std::string Recorded() const {
    for (int i = 0; i < 300 && !std::filesystem::exists(record()); ++i) QThread::msleep(10);
    QThread::msleep(50);
    std::ifstream in(record());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  bool app_ = (hx_chart_testing::EnsureWidgetsApp(), true);  // before the widgets below
  hx::testing::TempPrefix prefix;
  hx::testing::ScriptedPrompts prompts;
  IPrompts* previousPrompts = nullptr;
  TShipData logger;  // the logging service's side of the ship record
  TShipData ship;    // the chart's
  THalvorixRecord settings{};
  Window window;
  QWidget bar;
  QHBoxLayout* row = nullptr;
  TChartContext ctx;
  RecordingNeeds needs;
  std::unique_ptr<TToolsMenuArea> area;
};

// The menu bar is the window layout's; each top menu is made once, in the
// order first asked for, and the other areas' items join them by caption.
TEST_F(ToolsMenuArea, MenuBarAndTopMenusByCaption) {
  ASSERT_NE(ctx.Menus->Bar(), nullptr);
  EXPECT_EQ(window.layout()->menuBar(), ctx.Menus->Bar());
  EXPECT_EQ(Captions(ctx.Menus->Bar()->actions()),
            (std::vector<std::string>{"System", "Display", "Tools", "Help", "Debug"}));
  EXPECT_FALSE(ctx.Menus->TopMenu("Debug")->menuAction()->isVisible());
  EXPECT_EQ(ctx.Menus->TopMenu("Display"), ctx.Menus->TopMenu("Display"));
  ctx.Menus->TopMenu("Marks");
  EXPECT_EQ(ctx.Menus->Bar()->actions().size(), 6);
  EXPECT_EQ(Captions(ctx.Menus->TopMenu("Display")->actions()),
            (std::vector<std::string>{"Refresh Terrain", "Palette Toolbar"}));
  EXPECT_EQ(Captions(ctx.Menus->TopMenu("Tools")->actions()),
            (std::vector<std::string>{"Colour Palette Editor", "RH Palette Editor", "Kelpak Maps", "Pelorin",
                                      "On-Screen Keyboard"}));
  EXPECT_EQ(Captions(ctx.Menus->TopMenu("Help")->actions()),
            (std::vector<std::string>{"Help", "View error log", "View boot log", "About"}));
  // The navigation program's button goes before the stretch and the version.
  ASSERT_EQ(row->count(), 4);
  EXPECT_EQ(row->itemAt(1)->widget(), area->NavProgramButton());
  // "Toggle FPS" of the debug menu asks for the frame-rate figures.
  for (QAction* a : ctx.Menus->TopMenu("Debug")->actions())
    if (a->text() == "Toggle FPS") a->trigger();
  EXPECT_EQ(needs.calls, std::vector<std::string>{"fps"});
}

// A unit change keeps the depth range and contour interval in metres, hands
// them to the palettes in the new unit (the legend and terrain refresh
// there), redraws the plotter's plots, ticks its item and asks for the view;
// a round trip gives the range back.
TEST_F(ToolsMenuArea, DepthUnitChangeAsksThePalettesToRefresh) {
  struct Case {
    void (TToolsMenuArea::*click)();
    uint8_t unit;
    const char *suffix, *hint, *high, *interval;
  } cases[] = {
      {&TToolsMenuArea::Feet1Click, 2, "ft", "Feet", "9842", "33"},
      {&TToolsMenuArea::MetersClick, 0, "m", "Metres", "3000", "10.06"},  // 33 ft
      {&TToolsMenuArea::Fathoms1Click, 1, "fm", "Fathoms", "1640", "5.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    needs.calls.clear();
    ctx.Requests.Take(TFrameRequest::View);
    (area.get()->*c.click)();
    EXPECT_EQ(DepthUnit, c.unit);
    EXPECT_EQ(settings.DepthUnitSuffix, c.suffix);
    EXPECT_EQ(needs.suffix, c.suffix);
    EXPECT_EQ(needs.hint, c.hint);
    EXPECT_EQ(needs.boxes.High.toStdString(), c.high);
    EXPECT_EQ(needs.boxes.Low.toStdString(), "0");
    EXPECT_EQ(needs.boxes.ContourInterval.toStdString(), c.interval);
    EXPECT_EQ(PaletteRecord.DepthHigh, needs.boxes.High.toInt());
    // The net dialog's lengths are held in metres before the unit changes.
    EXPECT_EQ(needs.calls, (std::vector<std::string>{"keep net", "interval", "show net", "range bearing",
                                                      "palette range", "plots"}));
    QAction* item = c.unit == 1 ? area->FathomsItem() : c.unit == 2 ? area->FeetItem() : area->MetersItem();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(ctx.Requests.Raised(TFrameRequest::View));
  }
  // Not a number: the interval counts as 10 (metres here); the net in use
  // takes its lengths.
  area->MetersClick();
  needs.boxes.ContourInterval = "abc";
  ctx.State.FNetInUse = true;
  needs.calls.clear();
  area->Feet1Click();
  EXPECT_EQ(needs.boxes.ContourInterval.toStdString(), "33");
  EXPECT_EQ(needs.calls.back(), "apply net");
}

// The tide row and the height the frame loop adds come from the ship record.
TEST_F(ToolsMenuArea, TideReadoutFromTheShipRecord) {
  ASSERT_TRUE(logger.SetIntChannel(chTideActive, 1));
  ASSERT_TRUE(logger.SetTide(1.2));
  ASSERT_TRUE(logger.SetTideStream(chStreamSpeed, 0.8f));
  ASSERT_TRUE(logger.SetTideStream(chStreamDirection, 45));
  area->ShowTideReadout();
  ASSERT_EQ(InfoRows().size(), 1u);
  EXPECT_EQ(InfoRows()[0], (std::pair<std::string, std::string>{"Tide", "1.2m 0.8kt 45\u00BA"}));
  EXPECT_FLOAT_EQ(ctx.State.FTideHeight, 1.2f);
  ASSERT_TRUE(logger.SetIntChannel(chTideActive, 0));
  area->ShowTideReadout();
  EXPECT_EQ(InfoRows().back(), (std::pair<std::string, std::string>{"Tide", ""}));
  EXPECT_EQ(ctx.State.FTideHeight, 0);
}

// Restore closes the window only once its program runs; a program that
// cannot start says so and leaves the chart open.
TEST_F(ToolsMenuArea, RestoreClosesTheWindowOnlyOnceItsProgramRuns) {
  area->mnuRestoreClick();  // missing: not even the question
  EXPECT_TRUE(prompts.questions.empty());
  StandIn("dastrune", false);
  prompts.answers = {true};
  area->mnuRestoreClick();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Could not start " + ConfigRecord.InstallPath + "/dastrune");
  EXPECT_EQ(window.closes, 0);
  StandIn("dastrune", true);
  prompts.answers = {true};
  area->mnuRestoreClick();
  EXPECT_EQ(Recorded(), "/r");
  EXPECT_EQ(window.closes, 1);
}

}  // namespace

// The logs go to the desktop's viewer through its opener; an opener that
// ends saying it found no viewer for the file, or no opener at all, is told
// to the user. The opener is a shell stand-in first on the search path.
TEST_F(ToolsMenuArea, LogsWithoutAViewerSaySo) {
  const std::string bin = prefix.path() + "/bin";
  std::filesystem::create_directories(bin);
  const std::string log = ConfigRecord.DataPath + "/BootLog.txt";
  std::ofstream(log) << "Start\r\n";
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  struct Case {
    const char* opener;  // script body, or null for no opener at all
    bool told;
  } cases[] = {
      {"exit 3", true},  // the opener's "no viewer for this kind of file"
      {"exit 0", false},
      {nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opener ? c.opener : "no opener");
    std::filesystem::remove(bin + "/xdg-open");
    if (c.opener) {
      std::ofstream(bin + "/xdg-open") << "#!/bin/sh\n" << c.opener << "\n";
      std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    }
    ::setenv("PATH", bin.c_str(), 1);  // neither xdg-open nor gio but the stand-in
    prompts.messages.clear();
    area->mnuViewbootlogClick();
    ::setenv("PATH", savedPath.c_str(), 1);
    // A silent opener is given half a second to speak.
    for (int i = 0; i < (c.told ? 300 : 50) && prompts.messages.empty(); ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(10);
    }
    if (c.told) {
      ASSERT_EQ(prompts.messages.size(), 1u);
      EXPECT_EQ(prompts.messages[0], "No program to show " + log + " was found.");
    } else {
      EXPECT_TRUE(prompts.messages.empty());
    }
  }
}
