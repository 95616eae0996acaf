// The information panel's layout, its options dialog and the "DisplayInfo"
// keys on a real profile (offscreen widgets).
#include "scene/InfoPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <fstream>
#include <sstream>

#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "platform/testsupport/TempPrefix.h"
#include "scene/GLKVXMenu.h"
#include "scenegraph/Text.h"

namespace hx::scene {
namespace {

// Qt allows one application object per process and keeps references to argc and argv for its whole
// life, so all of them are static. The first call builds the application and later calls return
// the same one.
QApplication& App() {
  static int argc = 1;
  static char name[] = "scene_panel_tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// GoogleTest builds a new fixture for each test, so each starts with its own prefix and its own
// two fonts. Loops within one test share them, and with them the stored profile.
class InfoPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // The records outlive a single test, so they are reset first and the values this fixture needs
    // are set afterwards; a reset placed later could undo them.
    ResetRecords();
    ConfigRecord.DataPath = prefix.path() + "/data";
    HalvorixRecord.InshoreMode = 1;
    HalvorixRecord.ProfileName = "Skipper";
    QDir().mkpath(QString::fromStdString(ConfigRecord.DataPath + "/profiles"));
  }
  // Returns the whole profile as text. A file that cannot be opened yields an empty string, so a
  // search for a key then fails in the calling test.
  std::string Profile() const {
    std::ifstream f(ConfigRecord.DataPath + "/profiles/Skipper.profile");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The panel as the chart window sets it up.
  void WindowValues(TGLKVXMenu& p) {
    p.SetFont(&text);
    p.SetFontTitle(&title);
    p.SetSpacing(8);
    p.SetTitleWidth(148);
    // Some rows are visible from construction. Clearing them all lets a test count only the rows
    // it turns on itself.
    for (auto& r : p.Rows) r.Visible = false;
  }
  hx::testing::TempPrefix prefix;
  sg::BitmapFont text{QFont("Arial", 10)};
  sg::BitmapFont title{QFont("Arial", 8)};
};

TEST_F(InfoPanelTest, RowsAndPropertiesAtConstruction) {
  TGLKVXMenu p;
  EXPECT_TRUE(p.IsVisible);
  EXPECT_EQ(p.ScreenWidth, 1024);
  EXPECT_EQ(p.MarginVert(), 16);
  EXPECT_EQ(p.Spacing(), 16);
  EXPECT_EQ(p.Selected(), -1);
  EXPECT_FLOAT_EQ(p.BackColor.w(), 0.1f);
  EXPECT_EQ(p.Rows[0].Caption, "Debug Msg");
  EXPECT_EQ(p.Rows[17].Caption, "Hard / Rough Value");
  EXPECT_EQ(p.Rows[26].Caption, "RH at Cursor");
  const int shown[] = {1, 2, 4, 5, 6, 7, 10};
  // Together with the loop over the listed rows, a total of seven proves that no other row is on.
  int visible = 0;
  for (const auto& r : p.Rows) visible += r.Visible;
  EXPECT_EQ(visible, 7);
  for (int i : shown) EXPECT_TRUE(p.Rows[i].Visible) << i;
  // Setters notify only a change; negative title sizes are 0.
  const int before = p.Changes();
  p.SetSpacing(16);
  p.SetMarginVert(16);
  EXPECT_EQ(p.Changes(), before);
  // The -5 is held as 0. Changes may then rise by only one in total, which the title height of 12
  // accounts for, so the width must have been 0 already.
  p.SetTitleWidth(-5);
  EXPECT_EQ(p.TitleWidth(), 0);
  p.SetTitleHeight(12);
  EXPECT_EQ(p.Changes(), before + 1);
  // Selected stays within the items and tells its change.
  int told = 0;
  p.OnSelectedChanged = [&](TGLKVXMenu&) { ++told; };
  // With no items the selection stays at -1 and tells nothing. Of three items, 7 is clamped to 2,
  // and cutting the list to one item moves it to 0: two notifications in all.
  p.SetSelected(3);
  EXPECT_EQ(p.Selected(), -1);
  p.SetItems({"a", "b", "c"});
  p.SetSelected(7);
  EXPECT_EQ(p.Selected(), 2);
  p.SetItems({"a"});
  EXPECT_EQ(p.Selected(), 0);
  EXPECT_EQ(told, 2);
}

TEST_F(InfoPanelTest, Layout) {
  // Row heights are taken from the fonts at run time, because they depend on the fonts installed.
  // One row adds a caption height plus a value height.
  const int th = title.charHeight(), vh = text.charHeight();
  struct Case {
    const char* what;
    int rows;
    int titleWidth, titleHeight;
    QString value;
    // Expected size. With the margin of 16 and the spacing of 8 the empty height is 80 - 16 = 64;
    // a title picture of 30 adds itself and one spacing, 38.
    int width, height;
  } cases[] = {
      // Nothing shown, no title: 5 x margin - 2 x spacing high, title-wide.
      {"empty", 0, 148, 0, "", 148, 64},
      {"ten rows", 10, 148, 0, "1", 148, 64 + 10 * (th + vh)},
      {"eleven rows add 20", 11, 148, 0, "1", 148, 64 + 11 * (th + vh) + 20},
      {"a title picture", 1, 148, 30, "1", 148, 64 + th + vh + 30 + 8},
      {"large panel is 20 wider", 2, 190, 0, "1", 210, 64 + 2 * (th + vh)},
      {"a wide value widens it", 1, 148, 0, QString(40, QChar('W')), text.textWidth(QString(40, QChar('W'))),
       64 + th + vh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TGLKVXMenu p;
    WindowValues(p);
    p.SetTitleWidth(c.titleWidth);
    p.SetTitleHeight(c.titleHeight);
    for (int i = 0; i < c.rows; ++i) {
      p.Rows[i].Visible = true;
      p.Rows[i].Value = c.value;
    }
    // The layout is given by its centre: a 148 by 64 panel in a window 1280 wide has it at x =
    // 1280 - 74 + 1 = 1207 and y = 32, so its top edge is at 0.
    const TKVXMenuLayout l = p.Layout(1280);
    EXPECT_EQ(l.Width, c.width);
    EXPECT_EQ(l.Height, c.height);
    // Hugging the top-right corner.
    EXPECT_EQ(l.CentreX, 1280 - c.width / 2 + 1);
    EXPECT_EQ(l.CentreY, c.height / 2);
  }
}

TEST_F(InfoPanelTest, KeysWrittenBackAndShared) {
  // A profile without the keys: the window's reading writes the defaults back.
  TGLKVXMenu p;
  InitInfoPanel(p, false, 1280, &title, &text, false);
  const std::string stored = Profile();
  EXPECT_NE(stored.find("DisplayInfoNetCatchSensor"), std::string::npos) << stored;
  EXPECT_NE(stored.find("DisplayInfoPanelSize"), std::string::npos);
  // The fallback passed here and on the next line is the opposite of the expected value, so the
  // check passes only if the value really came from the settings.
  EXPECT_FALSE(ReadUserBool("DisplayInfoNetCatchSensor", true, false));
  EXPECT_TRUE(ReadUserBool("DisplayInfoLL", false, false));
  EXPECT_TRUE(p.IsVisible);
  EXPECT_EQ(p.TitleWidth(), 155);  // small on a wide window
  EXPECT_EQ(text.font().pointSize(), 10);
  EXPECT_FALSE(p.Rows[25].Visible);
  EXPECT_TRUE(p.Rows[1].Visible);
  EXPECT_FALSE(p.Rows[3].Visible);
  // The dialog shows the same state.
  TdlgInfoPanel dlg;
  dlg.FormShow();
  EXPECT_FALSE(dlg.chkCatchSensor->isChecked());
  EXPECT_TRUE(dlg.chkDisplayLL->isChecked());
  EXPECT_TRUE(dlg.rgpInfoPanel[1]->isChecked());
}

TEST_F(InfoPanelTest, ApplyStoresEveryBoxAndHideHidesThePanel) {
  TdlgInfoPanel dlg;
  // Loads the stored state into the boxes, so it has to run before the ticks below or it would
  // overwrite them.
  dlg.FormShow();
  dlg.rgpInfoPanel[0]->setChecked(true);  // "Hide"
  dlg.chkNetSpread->setChecked(true);
  dlg.chkDisplayTide->setChecked(false);
  dlg.chkCursorPosition->setChecked(true);
  dlg.chkCatchSensor->setChecked(true);
  // click() runs the connected slots before it returns, so the result and the stored keys can be
  // checked at once.
  dlg.btnCloseIP->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(ReadUserInt("DisplayInfoPanelSize", 1, false), 0);
  EXPECT_TRUE(ReadUserBool("DisplayInfoNetSpread", false, false));
  EXPECT_FALSE(ReadUserBool("DisplayInfoTide", true, false));
  EXPECT_TRUE(ReadUserBool("DisplayInfoNetCatchSensor", false, false));
  // Every key of the dialog went into the profile.
  const std::string stored = Profile();
  for (const char* key :
       {"DisplayInfoLL", "DisplayInfoSDepth", "DisplayInfoMDepth", "DisplayInfoBoatHeading", "DisplayInfoCamHeading",
        "DisplayInfoCursor", "DisplayRHInfoCursor", "DisplayInfoCursorPos", "DisplayInfoSOG", "DisplayInfoCOG",
        "DisplayInfoRH", "DisplayInfoRHDesc", "DisplayInfoNetDepth", "DisplayInfoNetHeight", "DisplayInfoNetTemp",
        "DisplayInfoNetOpening", "DisplayInfoNetWireout"})
    EXPECT_NE(stored.find(key), std::string::npos) << key;
  // The next show of the window hides the panel; UTM display shows row 21.
  TGLKVXMenu p;
  InitInfoPanel(p, true, 1280, &title, &text, true);
  EXPECT_FALSE(p.IsVisible);
  // At construction row 15 is off and row 6 is on, so both results come from the stored keys. The
  // rows are set up even while the panel itself is hidden.
  EXPECT_TRUE(p.Rows[15].Visible);
  EXPECT_FALSE(p.Rows[6].Visible);
  EXPECT_TRUE(p.Rows[19].Visible && p.Rows[20].Visible && p.Rows[21].Visible);
  EXPECT_TRUE(p.Rows[0].Visible);  // render mode 1
}

// Size 1 depends on the window width: up to 1270 it takes the smaller fonts and a title of 148,
// from 1271 the larger ones and 155. Size 0 sets the same measures as size 2 but hides the panel.
TEST_F(InfoPanelTest, PanelSizes) {
  struct Case {
    int size, windowWidth;
    bool visible;
    int titleWidth, captionPt, valuePt;
  } cases[] = {{0, 1280, false, 190, 10, 20},
               {1, 1270, true, 148, 6, 8},
               {1, 1271, true, 155, 8, 10},
               {2, 1024, true, 190, 10, 20}};
  for (const Case& c : cases) {
    TGLKVXMenu p;
    // The fonts belong to the fixture, so each case starts from the point sizes the one before
    // left and shows that the call really replaces them.
    SetInfoPanelSize(p, c.size, c.windowWidth, &title, &text);
    EXPECT_EQ(p.IsVisible, c.visible) << c.size;
    EXPECT_EQ(p.TitleWidth(), c.titleWidth) << c.size;
    EXPECT_EQ(title.font().pointSize(), c.captionPt) << c.size;
    EXPECT_EQ(text.font().pointSize(), c.valuePt) << c.size;
  }
}

TEST_F(InfoPanelTest, TicksApplyWithoutApplyButOnlyApplyStores) {
  // The rejected pass must come first. Both passes share one profile, so a key stored by Apply
  // would still read true in the pass that expects false.
  for (bool apply : {false, true}) {
    SCOPED_TRACE(apply);
    TGLKVXMenu p;
    // Queued before the dialog exists: the call further down blocks in the dialog's own event
    // loop, and that loop fires this timer. The callback has to close the dialog, or the call
    // would not return.
    QTimer::singleShot(0, [apply] {
      auto* dlg = qobject_cast<TdlgInfoPanel*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      // The shot a person looks at.
      const QString dir = qEnvironmentVariable("HX_GRAB_DIR", QDir::tempPath() + "/hx-grabs");
      QDir().mkpath(dir);
      dlg->grab().save(dir + "/InfoPanelOptions.png");
      dlg->chkNetDepth->setChecked(true);
      dlg->chkSOG->setChecked(true);
      if (apply)
        dlg->btnCloseIP->click();
      else
        dlg->reject();
    });
    RunInfoPanelOptions(p, false, 1280, &title, &text, nullptr);
    // Rows 12 and 8 are off in a new panel, so finding them on after a rejected dialog shows that
    // the ticks themselves reached the panel.
    EXPECT_TRUE(p.Rows[12].Visible);
    EXPECT_TRUE(p.Rows[8].Visible);
    EXPECT_EQ(ReadUserBool("DisplayInfoNetDepth", false, false), apply);
  }
}

}  // namespace
}  // namespace hx::scene
