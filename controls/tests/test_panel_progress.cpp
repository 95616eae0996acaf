// The panel's faces, the progress window's messages (a table, and a worker
// that posts while the UI thread waits for it) and form scaling.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QWindow>
#include <QPushButton>
#include <thread>

#include "controls/KVXPanel.h"
#include "controls/Progress.h"
#include "controls/Scale.h"
#include "controls/tests/ControlsTestSupport.h"

namespace {

using namespace hx;

QColor At(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }

TEST(TKVXPanel, FacesAndShadows) {
  hx::testing::EnsureWidgetsApp();
  QWidget parent;
  parent.resize(200, 100);
  QPalette pp = parent.palette();
  pp.setColor(QPalette::Window, QColor(0, 0, 255));
  parent.setPalette(pp);
  TKVXPanel panel(&parent);
  panel.setGeometry(0, 0, 100, 60);
  panel.SetColor(clWhite);
  panel.SetBevelOuter(TPanelBevel::bvNone);

  QImage plain = hx::testing::GrabKept(panel, "kvxpanel_plain");
  EXPECT_EQ(At(plain, 50, 30), QColor(255, 255, 255));
  EXPECT_EQ(At(plain, 1, 1), QColor(255, 255, 255));

  // Shadow down and to the right (the defaults 5, 5).
  panel.SetPanelType(TPanelType::DropShadow);
  panel.SetCaption("Shadow");
  QImage dr = hx::testing::GrabKept(panel, "kvxpanel_dropshadow");
  EXPECT_EQ(At(dr, 97, 30), QColor(0, 0, 0));     // shadow strip at the right
  EXPECT_EQ(At(dr, 30, 57), QColor(0, 0, 0));     // and at the bottom
  EXPECT_EQ(At(dr, 2, 2), QColor(255, 255, 255)); // face from the top left
  EXPECT_EQ(At(dr, 97, 2), QColor(0, 0, 255));    // parent's colour above the shadow

  // Offsets -5, -5: the shadow goes up and to the left, the face shrinks there.
  panel.SetXOffSet(-5);
  panel.SetYOffSet(-5);
  QImage ul = hx::testing::GrabKept(panel, "kvxpanel_dropshadow_upleft");
  EXPECT_EQ(At(ul, 2, 30), QColor(0, 0, 0));
  EXPECT_EQ(At(ul, 30, 2), QColor(0, 0, 0));
  EXPECT_EQ(At(ul, 97, 57), QColor(255, 255, 255));
  EXPECT_EQ(At(ul, 2, 57), QColor(0, 0, 255));

  // Borders: the bevel in BorderColor.
  panel.SetPanelType(TPanelType::Borders);
  panel.SetBevelOuter(TPanelBevel::bvRaised);
  panel.SetBevelWidth(3);
  panel.SetCaption("Borders");
  QImage b = hx::testing::GrabKept(panel, "kvxpanel_borders");
  EXPECT_EQ(At(b, 1, 30), QColor(255, 0, 0));
  EXPECT_EQ(At(b, 98, 30), QColor(255, 0, 0));
  EXPECT_EQ(At(b, 20, 10), QColor(255, 255, 255));

  // The parent's colour changes: the panel repaints with it.
  panel.SetPanelType(TPanelType::DropShadow);
  panel.SetBevelOuter(TPanelBevel::bvNone);
  pp.setColor(QPalette::Window, QColor(0, 128, 0));
  parent.setPalette(pp);
  QImage g = panel.grab().toImage();
  EXPECT_EQ(At(g, 2, 57), QColor(0, 128, 0));
}

struct Msg {
  int message, w, l;
};
struct Expect {
  const char* label;
  const char* text;
};
struct ProgressCase {
  const char* name;
  std::vector<Msg> messages;
  std::vector<Expect> labels;
  int visible;  // 1 shown, 0 hidden, -1 as before
  int maximum, position;  // -1: not checked
};

TEST(TProgressFrm, MessagesTable) {
  hx::testing::EnsureWidgetsApp();
  const std::vector<ProgressCase> cases = {
      {"1124 gridding", {{1124, 0, 500}}, {{"pbarlbl", "Gridding..."}}, 1, 500, 0},
      {"1124 bar position", {{1124, 0, 500}, {1124, 5, 120}}, {}, 1, 500, 120},
      {"1124 rendering", {{1124, -1, -300}}, {{"pbarlbl", "Rendering..."}}, 1, 300, 50},
      {"1124 extracting empties the counts",
       {{1147, -6, 1234}, {1147, -8, 5}, {1147, -19, 7}, {1147, -18, 8}, {1147, -15, 9}, {1124, 0, -40}},
       {{"pbarlbl", "Extracting..."}, {"lblEtopo", ""}, {"lblLand", ""}, {"lblMarkCt", ""}, {"lblRoughCt", ""},
        {"lblHardCt", ""}},
       1, 40, 0},
      {"1124 hide", {{1124, 0, 500}, {1124, 0, 0}}, {}, 0, -1, -1},
      {"1124 hide negative", {{1124, 0, 500}, {1124, -3, 0}}, {}, 0, -1, -1},
      {"1147 depth points", {{1147, 7, 1234567}}, {{"lblPoints", "1,234,567"}}, -1, -1, -1},
      {"1147 hide", {{1124, 0, 5}, {1147, -1000, 0}}, {}, 0, -1, -1},
      {"1147 position", {{1147, -101, -80}, {1147, -102, 33}}, {{"lblEtopo", "processing..."}}, 1, 80, 33},
      {"1147 counts",
       {{1147, -19, 12}, {1147, -18, 3456}, {1147, -15, 78}, {1147, -8, 1000}, {1147, -6, 2000000}},
       {{"lblMarkCt", "12"}, {"lblRoughness", "Rough Pts:"}, {"lblRoughCt", "3,456"}, {"lblhardness", "Hard Pts:"},
        {"lblHardCt", "78"}, {"lblLand", "1,000"}, {"lblEtopo", "2,000,000"}},
       -1, -1, -1},
      {"1147 rh emptied", {{1147, -18, 1}, {1147, -16, 0}},
       {{"lblRoughness", ""}, {"lblRoughCt", ""}, {"lblhardness", ""}, {"lblHardCt", ""}}, -1, -1, -1},
      {"1147 upgrade stage", {{1147, -9, 3}}, {{"pbarlbl", "Upgrading dabatase..please wait"}, {"lblEtopo", "Stage: 3"}},
       -1, -1, -1},
      {"1147 wide area", {{1147, -7, 0}}, {{"lblPoints", "wide area view"}}, -1, -1, -1},
      {"1147 steps -17", {{1147, -17, 0}}, {{"pbarlbl", "Loading..please wait"}}, -1, -1, -1},
      {"1147 steps -14", {{1147, -14, 0}}, {{"pbarlbl", "Processing roughness/hardness..."}}, -1, -1, -1},
      {"1147 steps -13", {{1147, -13, 0}}, {{"pbarlbl", "Extracting roughness/hardness..."}}, -1, -1, -1},
      {"1147 steps -12", {{1147, -12, 0}}, {{"pbarlbl", "Checking database for updates please wait..."}}, -1, -1, -1},
      {"1147 steps -11", {{1147, -11, 0}}, {{"pbarlbl", "Loading data please wait..."}}, -1, -1, -1},
      {"1147 steps -10", {{1147, -10, 0}}, {{"pbarlbl", "Starting Halvorix..please wait"}}, -1, -1, -1},
      {"1147 steps -5", {{1147, -5, 0}}, {{"pbarlbl", "Gridding......"}}, -1, -1, -1},
      {"1147 steps -4", {{1147, -4, 0}}, {{"pbarlbl", "Gridding......"}}, -1, -1, -1},
      {"1147 steps -3", {{1147, -3, 0}}, {{"pbarlbl", "Extracting...Processing.."}}, -1, -1, -1},
      {"1147 steps -2", {{1147, -2, 0}}, {{"pbarlbl", "Extracting...Loading..."}}, -1, -1, -1},
      {"1147 steps -1", {{1147, -1, 0}}, {{"pbarlbl", "Extracting...Etopo..."}}, -1, -1, -1},
      {"1147 unknown does nothing", {{1147, -20, 5}, {1147, -99, 5}, {1124 + 1, 1, 1}}, {{"pbarlbl", ""}}, 0, 100, 0},
  };
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.name);
    TProgressFrm f(nullptr, 0);
    for (const Msg& m : c.messages) f.Post(m.message, m.w, m.l);
    for (const Expect& e : c.labels) EXPECT_EQ(f.LabelText(e.label), e.text) << e.label;
    if (c.visible >= 0) { EXPECT_EQ(f.isVisible(), c.visible == 1); }
    if (c.maximum >= 0) { EXPECT_EQ(f.ProgressBar1()->maximum(), c.maximum); }
    if (c.position >= 0) { EXPECT_EQ(f.ProgressBar1()->value(), c.position); }
  }
  TProgressFrm f(nullptr, 0);
  f.Post(1147, -100, 42);
  EXPECT_EQ(f.Count(), 42);
  EXPECT_FALSE(f.isVisible());
}

// The UI thread waits for a worker that posts 10,000 messages: none of the
// posts waits for the UI thread, and once the queue is served the window
// shows the last state.
TEST(TProgressFrm, AWorkerPostsWhileTheUiThreadWaitsForIt) {
  hx::testing::EnsureWidgetsApp();
  TProgressFrm f(nullptr, 0);
  f.Post(1124, 0, 10000);
  std::thread worker([&f] {
    for (int i = 1; i <= 10000; ++i) {
      f.Post(1124, 1, i);
      if (i % 1000 == 0) f.Post(1147, 1, i);
    }
    f.Post(1147, -3, 0);
  });
  worker.join();
  EXPECT_EQ(f.ProgressBar1()->value(), 0);  // nothing applied behind the UI thread's back
  ASSERT_TRUE(hx::testing::WaitUntil([&f] { return f.LabelText("pbarlbl") == "Extracting...Processing.."; }));
  EXPECT_EQ(f.ProgressBar1()->value(), 10000);
  EXPECT_EQ(f.LabelText("lblPoints"), "10,000");
}

// A show queued by a worker and a hide the UI thread posts after it: the
// hide is applied last, so the window does not stay up.
TEST(TProgressFrm, AHideIsNeverOvertakenByAnEarlierShowOfAnotherThread) {
  hx::testing::EnsureWidgetsApp();
  TProgressFrm f(nullptr, 0);
  std::thread worker([&f] {
    f.Post(1124, 0, -100);  // extracting
    f.Post(1124, -1, 100);  // rendering
  });
  worker.join();
  f.Post(1124, 0, 0);
  hx::testing::Pump(100);
  EXPECT_FALSE(f.isVisible());
  // With nothing queued a post from the UI thread applies at once.
  f.Post(1124, -1, 100);
  EXPECT_TRUE(f.isVisible());
  f.Post(1147, -1000, 0);
  EXPECT_FALSE(f.isVisible());
}

// The window shows without taking the keyboard from the window the user
// works in, and keeps out of the way of a modal dialog: hidden while one is
// up, back when it closes unless a message hid it meanwhile.
TEST(TProgressFrm, NeverTakesTheFocusNorCoversAModalDialog) {
  hx::testing::EnsureWidgetsApp();
  QWidget main;
  main.resize(400, 300);
  main.show();
  main.activateWindow();
  ASSERT_TRUE(hx::testing::WaitUntil([&] { return QApplication::activeWindow() == &main; }));
  TProgressFrm f(nullptr, 0);
  f.Post(1124, -1, 100);
  hx::testing::Pump(50);
  EXPECT_TRUE(f.isVisible());
  // The offscreen platform hands the focus to every window it shows; a
  // window system is told not to give it to this one.
  ASSERT_NE(f.windowHandle(), nullptr);
  EXPECT_TRUE(f.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(f.testAttribute(Qt::WA_ShowWithoutActivating));
  if (QGuiApplication::platformName() != "offscreen") {
    EXPECT_EQ(QApplication::activeWindow(), &main);
    EXPECT_FALSE(f.isActiveWindow());
  }

  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> whileModal;  // 1124 messages posted while the dialog is up
    bool afterClose;
  };
  const Case cases[] = {
      {"a build goes on under the dialog", {}, true},
      {"a build ends under the dialog", {{0, 0}}, false},
      {"a build starts under the dialog", {{0, 0}, {0, -50}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.Post(1124, -1, 100);
    QDialog dialog(&main);
    dialog.setModal(true);
    dialog.resize(200, 100);
    dialog.show();
    hx::testing::Pump(20);
    EXPECT_FALSE(f.isVisible());
    for (auto [w, l] : c.whileModal) {
      f.Post(1124, w, l);
      EXPECT_FALSE(f.isVisible());
    }
    dialog.hide();
    hx::testing::Pump(20);
    EXPECT_EQ(f.isVisible(), c.afterClose);
  }
}

TEST(TProgressFrm, DayNightAndVariantColoursAndGrabs) {
  hx::testing::EnsureWidgetsApp();
  TProgressFrm f(nullptr, 0);
  f.Post(1124, 0, 100);
  f.Post(1124, 1, 40);
  f.Post(1147, 5, 123456);
  f.Post(1147, -6, 7890);
  f.Post(1147, -11, 0);
  QImage day = hx::testing::GrabKept(f, "progress_day");
  EXPECT_EQ(f.Label("lblPoints")->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(f.Label("lblDP")->palette().color(QPalette::WindowText), QColor(0, 0, 0));
  EXPECT_EQ(At(day, 320, 112), QApplication::palette().color(QPalette::Button));
  f.SetDarkMode(true);
  QImage night = hx::testing::GrabKept(f, "progress_night");
  EXPECT_EQ(At(night, 320, 112), QColor(63, 63, 63));
  EXPECT_EQ(f.Label("lblPoints")->palette().color(QPalette::WindowText), QColor(0, 255, 255));
  EXPECT_EQ(f.Label("lblDP")->palette().color(QPalette::WindowText), QColor(255, 255, 255));

  TProgressFrm t(nullptr, 1);
  t.SetDarkMode(false);
  t.Post(1147, -10, 0);
  QImage green = hx::testing::GrabKept(t, "progress_variant");
  EXPECT_EQ(At(green, 320, 112), QColor(0, 64, 0));
}

TEST(TScale, ScalesTheOwnerFormAndItsControls) {
  hx::testing::EnsureWidgetsApp();
  QWidget form;
  form.resize(400, 200);
  auto* b = new QPushButton("OK", &form);
  b->setGeometry(100, 50, 80, 30);
  QFont f = b->font();
  f.setPixelSize(20);
  b->setFont(f);
  TScale scale(&form);
  EXPECT_EQ(scale.ScaleByPercent(), 100);
  scale.ScaleOwner();  // 100 %: nothing
  EXPECT_EQ(b->geometry(), QRect(100, 50, 80, 30));
  for (int16_t none : {int16_t(0), int16_t(-5)}) {
    scale.SetScaleByPercent(none);
    scale.ScaleOwner();
    EXPECT_EQ(b->geometry(), QRect(100, 50, 80, 30));
  }
  scale.SetScaleByPercent(80);
  scale.ScaleOwner();
  EXPECT_EQ(b->geometry(), QRect(80, 40, 64, 24));
  EXPECT_EQ(b->font().pixelSize(), 16);
  EXPECT_EQ(form.size(), QSize(320, 160));
  // A control that is not a window is no owner.
  QWidget child(&form);
  child.setGeometry(0, 0, 10, 10);
  TScale inner(&child);
  inner.SetScaleByPercent(50);
  inner.ScaleOwner();
  EXPECT_EQ(child.size(), QSize(10, 10));
}

}  // namespace
