// The start-up windows offscreen: the configuration dialog in each mode and
// its handlers on real files, the splash's progress protocol, the warning.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <filesystem>
#include <fstream>

#include "chart/ConfigDialog.h"
#include "chart/Splash.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "platform/CaseFs.h"
#include "platform/testsupport/TempPrefix.h"

using namespace hx;
using namespace hx::chart;

namespace {

// Makes the one QApplication the widgets need, on the first call only; later tests find the
// instance and leave it alone. It is never deleted, so it lasts until the process ends. argc and
// argv are static because QApplication keeps referring to them after its constructor returns.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "chart_window_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    new QApplication(argc, argv);
    QFont f("Liberation Sans");
    // A size in pixels rather than points keeps the text the same size whatever the screen's DPI.
    f.setPixelSize(11);
    QApplication::setFont(f);
  }
}

// Saves a picture of the widget as a PNG for a person to look at, in HX_SCREENSHOT_DIR or else
// /tmp. The result of save is not checked, so a folder that cannot be written does not fail the
// test.
void Grab(QWidget& w, const std::string& name) {
  const char* dir = std::getenv("HX_SCREENSHOT_DIR");
  w.grab().save(QString::fromStdString(std::string(dir ? dir : "/tmp") + "/" + name + ".png"));
}

class ChartWindowsTest : public ::testing::Test {
 protected:
  // The application has to exist before any widget, so the tests make their dialogs in their own
  // bodies, after this has run. The paths are set after the records are reset and lie under the
  // temporary prefix, so each test reads and writes real files of its own.
  void SetUp() override {
    EnsureApp();
    ResetRecords();
    AppClass = HalvorixAppClass();
    ConfigRecord.DataPath = prefix.driveC() + "/Halvorix3D/data";
    ConfigRecord.DefaultDB = ConfigRecord.DataPath + "/BATHYMETRY.FDB";
    ConfigRecord.ConfigFile = prefix.driveC() + "/Halvorix3D/data/.halvorix.config";
    std::filesystem::create_directories(ConfigRecord.DataPath);
  }
  std::string Data(const std::string& n) { return ConfigRecord.DataPath + "/" + n; }

  hx::testing::TempPrefix prefix;
  hx::testing::ScriptedPrompts prompts;
  // Declared after prompts, so it is destroyed first and never outlives the object it refers to.
  hx::ScopedPrompts use{prompts};
};

// A page that is not in pgcMain gives index -1, which Qt reports as not visible.
bool TabShown(TdlgHalvorixConfig& d, QWidget* tab) { return d.pgcMain->isTabVisible(d.pgcMain->indexOf(tab)); }

}  // namespace

TEST_F(ChartWindowsTest, DialogSetUpForEachMode) {
  struct Case {
    int mode;
    QString memoFirst;
    bool configPage, perfPage, wireframe, runMode, borders;
  };
  for (const auto& c : std::vector<Case>{{cmUserOptions, "User Options", false, false, true, false, true},
                                         {cmTechnician, "Professional Setup Setup", true, true, true, true, true},
                                         {cmProfessional, "Halvorix Pro Setup", true, true, false, false, false}}) {
    SCOPED_TRACE(c.mode);
    TdlgHalvorixConfig d;
    // Choices are made before SetupForMode to show what it resets. The ssGroup choice goes back to
    // 0 in each mode, while the grid choice moves to 1024 only in the technician and professional
    // modes; user options leaves rbn1024 unchecked.
    d.rbn512->setChecked(true);
    d.ssGroup->button(2)->setChecked(true);
    d.SetupForMode(c.mode);
    d.show();
    QApplication::processEvents();
    const QStringList memo = d.mmoInfo->toPlainText().split('\n');
    EXPECT_EQ(memo.first(), c.memoFirst);
    EXPECT_EQ(TabShown(d, d.tabConfig), c.configPage);
    EXPECT_EQ(TabShown(d, d.tabPerm), c.perfPage);
    EXPECT_TRUE(TabShown(d, d.tabDual));
    EXPECT_EQ(d.pgcMain->currentIndex(), 0);
    EXPECT_EQ(d.ssGroup->checkedId(), 0);
    EXPECT_EQ(d.rbn1024->isChecked(), c.mode != cmUserOptions);
    // isVisibleTo asks whether the control would show if its page did. Plain isVisible would be
    // false here in each mode, since the first page is the current one or tabConfig itself is
    // hidden.
    EXPECT_EQ(d.chkWireFrame->isVisibleTo(d.tabConfig), c.wireframe);
    EXPECT_EQ(d.rgpMode->isVisibleTo(d.tabConfig), c.runMode);
    EXPECT_EQ(d.chkBorders->isVisibleTo(d.tabConfig), c.borders);
    if (c.mode == cmUserOptions) {
      EXPECT_EQ(memo, (QStringList{"User Options", "", "Active Database: ",
                                   QString::fromStdString(ConfigRecord.DefaultDB), "Data Path: ",
                                   QString::fromStdString(ConfigRecord.DataPath)}));
    }
    Grab(d, "chart_config_mode" + std::to_string(c.mode));
    if (c.mode == cmTechnician) {
      // Only the current page is painted, so each one is selected and its events processed before
      // its picture is taken.
      d.pgcMain->setCurrentWidget(d.tabConfig);
      QApplication::processEvents();
      Grab(d, "chart_config_startup_page");
      d.pgcMain->setCurrentWidget(d.tabDB);
      QApplication::processEvents();
      Grab(d, "chart_config_database_page");
    }
  }
}

TEST_F(ChartWindowsTest, ChoicesAndCancel) {
  TdlgHalvorixConfig d;
  d.SetupForMode(cmTechnician);
  TConfigChoice c = d.Choice();
  EXPECT_FALSE(c.Cancelled);
  EXPECT_EQ(c.GridSize, 1024);
  // -1 means no run mode was picked; the loop below gets the same value from rbnDefault.
  EXPECT_EQ(c.RunModeChoice, -1);
  EXPECT_TRUE(c.UseDefaultDB);
  d.rbn512->setChecked(true);
  d.rbnDebug->setChecked(true);
  d.rbnInshore->setChecked(true);
  d.tqdGroup->button(3)->setChecked(true);
  // The spaces around the path check that Choice trims it.
  d.edtDBPath->setText("  /x/y.fdb  ");
  d.btnClearSH->click();
  c = d.Choice();
  EXPECT_EQ(c.GridSize, 512);
  EXPECT_TRUE(c.DebugRender);
  EXPECT_EQ(c.RunModeChoice, 1);
  EXPECT_EQ(c.TerrainQualityDistance, 3);
  EXPECT_EQ(c.DBPath, "/x/y.fdb");
  EXPECT_TRUE(c.ClearSharedMemory);
  for (auto [rb, want] : std::vector<std::pair<QRadioButton*, int>>{
           {d.rbnClassic, 2}, {d.rbnDeepsea, 0}, {d.rbnDefault, -1}}) {
    // Checking one button releases the one before it, so each pass starts from the previous
    // choice, the first from rbnInshore.
    rb->setChecked(true);
    EXPECT_EQ(d.Choice().RunModeChoice, want);
  }
  d.show();
  d.btnCancel->click();
  EXPECT_TRUE(d.Choice().Cancelled);
  EXPECT_EQ(d.result(), QDialog::Rejected);
}

// The professional mode is used because it starts with both groups hidden. Three clicks change
// nothing visible, and the fourth shows the run mode and wireframe controls together.
TEST_F(ChartWindowsTest, MemoClicksRevealHiddenGroupsFromTheFourth) {
  TdlgHalvorixConfig d;
  d.SetupForMode(cmProfessional);
  for (int i = 1; i <= 3; ++i) d.mmoInfoClick();
  EXPECT_FALSE(d.rgpMode->isVisibleTo(d.tabConfig));
  d.mmoInfoClick();
  EXPECT_TRUE(d.rgpMode->isVisibleTo(d.tabConfig));
  EXPECT_TRUE(d.chkWireFrame->isVisibleTo(d.tabConfig));
  EXPECT_EQ(d.ClickCount(), 4);
}

TEST_F(ChartWindowsTest, DatabaseAndDataFolderSaves) {
  TdlgHalvorixConfig d;
  EXPECT_FALSE(d.edtDBPath->isEnabled());
  // click is used rather than setChecked because only a click emits the clicked signal as a user's
  // press does.
  d.chkUseDefault->click();  // untick
  for (QWidget* w : std::initializer_list<QWidget*>{d.edtDBPath, d.lblRestartdb, d.btnRestartVardeLog,
                                                    d.lblDefaultPath, d.btnDefaultPath})
    EXPECT_TRUE(w->isEnabled());
  d.edtDBPath->setText(" /boats/other.fdb ");
  // Each save button disables itself once it has saved. The database path is stored without its
  // outer spaces, and the data folder without its trailing slash.
  d.btnRestartVardeLog->click();
  EXPECT_FALSE(d.btnRestartVardeLog->isEnabled());
  d.edtDataPath->setText("/boats/data/");
  d.btnDefaultPath->click();
  EXPECT_FALSE(d.btnDefaultPath->isEnabled());
  SettingValue db, data;
  // The values are read back through the settings functions, not from the dialog, to show that
  // they were really stored.
  ReadConfigSetting("DefaultDB", "s", std::string(), false, db);
  ReadConfigSetting("DataPath", "s", std::string(), false, data);
  EXPECT_EQ(AsString(db), "/boats/other.fdb");
  EXPECT_EQ(AsString(data), "/boats/data");
  d.chkUseDefault->click();  // tick again
  EXPECT_FALSE(d.edtDBPath->isEnabled());
  EXPECT_FALSE(d.btnDefaultPath->isEnabled());
}

TEST_F(ChartWindowsTest, OptionsPageFiles) {
  TdlgHalvorixConfig d;
  // No placement file: the message, nothing deleted.
  d.btnDeleteLastPos->click();
  EXPECT_EQ(prompts.messages, (std::vector<std::string>{"file " + Data("App3Dforms.ini") + " does not exists"}));
  std::ofstream(Data("App3Dforms.ini")) << "[x]\n";
  d.btnDeleteLastPos->click();
  EXPECT_FALSE(FileExistsCI(Data("App3Dforms.ini")));
  // Still the one message from the missing file: a deletion that succeeds says nothing.
  EXPECT_EQ(prompts.messages.size(), 1u);

  d.chkForce->click();
  // Binary mode keeps the line ends as written, so the CR LF pairs can be compared.
  std::ifstream in(Data("forcetextureunits2.txt"), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text,
            "Forces Halvorix to texture using only two texture units of graphics card\r\n"
            "Delete this file to return to normal mode of operation\r\n");
  // A second dialog shows that the tick comes from the file on disk, not from the first dialog's
  // state.
  TdlgHalvorixConfig again;
  again.pgcMain->setCurrentWidget(again.TabSheet1);
  EXPECT_TRUE(again.chkForce->isChecked());
  // The dialog wrote only the file for two units, so the one for a single unit is made by hand to
  // show that unticking removes both.
  std::ofstream(Data("forcetextureunits1.txt")) << "x";
  again.chkForce->click();  // untick: both files go
  EXPECT_FALSE(FileExistsCI(Data("forcetextureunits1.txt")));
  EXPECT_FALSE(FileExistsCI(Data("forcetextureunits2.txt")));
  again.pgcMain->setCurrentWidget(again.TabSheet1);
  Grab(again, "chart_config_options_page");
}

TEST_F(ChartWindowsTest, SplashProgressProtocol) {
  TSplashfrm s;
  EXPECT_EQ(s.pos(), QPoint(20, 20));
  EXPECT_EQ(s.size(), QSize(494, 350));
  EXPECT_EQ(s.windowTitle(), "HALVORIX 3D");
  s.show();
  QLabel* lbl = s.Label("PbarLbl");
  EXPECT_EQ(lbl->text(), "Now loading...");
  struct Step {
    int w, l;
    bool shown;
    // A negative pos means the bar's value is not checked in that step.
    int max, pos;
    QString label;
  };
  // With a first argument of 0 the second starts a stage: -300 gives a maximum of 300 and
  // "Extracting...", 50 gives a maximum of 50 and "Gridding...". With 1 it is the position, so 120
  // moves the bar to 120 of 300. A stage of 0 hides the bar and its label but leaves their maximum
  // and text as they were.
  for (const auto& st : std::vector<Step>{{0, -300, true, 300, -1, "Extracting..."},
                                          {1, 120, true, 300, 120, "Extracting..."},
                                          {0, 50, true, 50, -2, "Gridding..."},
                                          {0, 0, false, 50, -2, "Gridding..."}}) {
    s.WMProgress(st.w, st.l);
    EXPECT_EQ(s.ProgressBar1()->isVisible(), st.shown);
    EXPECT_EQ(lbl->isVisible(), st.shown);
    EXPECT_EQ(s.ProgressBar1()->maximum(), st.max);
    if (st.pos >= 0) EXPECT_EQ(s.ProgressBar1()->value(), st.pos);
    EXPECT_EQ(lbl->text(), st.label);
  }
  // The last step hid the bar, so a new stage of 100 at position 55 brings it back for the
  // picture.
  s.WMProgress(0, 100);
  s.WMProgress(1, 55);
  s.Label("lblMode")->setText("Zeveriv Avu");
  s.Label("lblDB")->setText("Db: /data/BATHYMETRY.FDB");
  // The first two numbers of the probe become the OpenGL version, 2 and 1 giving "2.1", and the 8
  // becomes the texture unit count.
  s.ShowProbe({2, 1, true, 8, "llvmpipe"}, 1024, "3.0.0");
  EXPECT_EQ(s.Label("lblOpenGL")->text(), "OpenGL: 2.1  GridSize: 1024");
  EXPECT_EQ(s.Label("lblTexUnits")->text(), "Texture Units: 8");
  EXPECT_EQ(s.Label("lblRenderer")->text(), "Renderer: llvmpipe");
  EXPECT_EQ(s.Label("lblVersion")->text(), "Version: 3.0.0");
  Grab(s, "chart_splash");
}

TEST_F(ChartWindowsTest, CardWarning) {
  TdlgCardWarning d;
  d.lblGC->setText("llvmpipe");
  d.lblTS->setText("1");
  EXPECT_EQ(d.windowTitle(), "Graphics Card Warning");
  d.show();
  QApplication::processEvents();
  Grab(d, "chart_card_warning");
}
