// Window placement round trips, and the LED's states.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <filesystem>
#include <sys/stat.h>

#include "controls/KVXLED.h"
#include "controls/Placement.h"
#include "controls/tests/ControlsTestSupport.h"
#include "foundation/Records.h"
#include "foundation/UserMessage.h"
#include "platform/IniFile.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestFiles.h"

namespace {

using namespace hx;
namespace fs = std::filesystem;

// The fixture keeps data files and the boot log under its own prefix and collects user messages,
// so a test can check all three after placing a window.
class Placement : public ::testing::Test {
 protected:
  void SetUp() override {
    hx::testing::EnsureWidgetsApp();
    ConfigRecord.DataPath = prefix_.path() + "/data";
    fs::create_directories(ConfigRecord.DataPath);
    BootLogPathOverride = prefix_.path() + "/boot.txt";
    // The handler captures this, so TearDown must put the old one back before the fixture goes; a
    // later message would otherwise write to a dead vector.
    old_ = SetUserMessageHandler([this](const std::string& t) { messages_.push_back(t); });
  }
  void TearDown() override {
    SetUserMessageHandler(old_);
    BootLogPathOverride.clear();
  }
  // Splits the log at CR LF and drops the first 20 characters of any longer line, so tests compare
  // only the text after that prefix. A line of 20 characters or fewer is kept whole.
  std::vector<std::string> BootLines() const {
    std::vector<std::string> out;
    std::string text = hx::testing::ReadFileText(prefix_.path() + "/boot.txt");
    size_t pos = 0;
    while (pos < text.size()) {
      size_t e = text.find("\r\n", pos);
      // A last line without CR LF runs to the end of the text; pos then passes the size and the
      // loop ends.
      if (e == std::string::npos) e = text.size();
      const std::string line = text.substr(pos, e - pos);
      out.push_back(line.size() > 20 ? line.substr(20) : line);
      pos = e + 2;
    }
    return out;
  }
  hx::testing::TempPrefix prefix_;
  std::vector<std::string> messages_;
  UserMessageHandler old_;
};

TEST_F(Placement, RoundTripNormalAndMaximised) {
  QWidget w;
  w.setObjectName("View3Dfrm");
  TPlacement p(&w);
  EXPECT_EQ(p.Section(), "View3Dfrm");
  p.SetIniFileName("App3DForms.ini");
  w.setGeometry(100, 120, 300, 200);
  ASSERT_TRUE(p.SavePlacement());
  IniFile ini(ConfigRecord.DataPath + "/App3DForms.ini");
  EXPECT_EQ(ini.Read("View3Dfrm", "PlaceShowCmd"), "1");
  EXPECT_EQ(ini.Read("View3Dfrm", "PlaceNormPosL"), "100");
  // The bottom is stored as top plus height, 120 + 200 = 320, where QRect::bottom() would give
  // 319.
  EXPECT_EQ(ini.Read("View3Dfrm", "PlaceNormPosB"), "320");
  EXPECT_EQ(ini.Keys("View3Dfrm").size(), 10u);

  // This widget has no object name, so the section is set by hand to find what the first one
  // saved.
  QWidget back;
  TPlacement q(&back);
  q.SetIniFileName("App3DForms.ini");
  q.SetSection("View3Dfrm");
  q.RestorePlacement();
  EXPECT_EQ(back.geometry(), QRect(100, 120, 300, 200));
  // The log is read after one save and one restore, and the three lines all belong to the restore:
  // saving logs nothing.
  EXPECT_EQ(BootLines(), (std::vector<std::string>{"Start form placement", "found form placement file",
                                                  "Form placement done"}));

  // Saved maximised: comes back maximised, the normal rectangle kept.
  w.setWindowState(Qt::WindowMaximized);
  ASSERT_TRUE(p.SavePlacement());
  EXPECT_EQ(ini.Read("View3Dfrm", "PlaceShowCmd"), "3");
  EXPECT_EQ(ini.Read("View3Dfrm", "PlaceNormPosL"), "100");
  QWidget max;
  TPlacement m(&max);
  m.SetIniFileName("App3DForms.ini");
  m.SetSection("View3Dfrm");
  m.RestorePlacement();
  EXPECT_TRUE(max.windowState() & Qt::WindowMaximized);
  // Leaving the maximised state uncovers the normal rectangle, which shows that the restore set it
  // as well as the state.
  max.setWindowState(Qt::WindowNoState);
  EXPECT_EQ(max.geometry(), QRect(100, 120, 300, 200));

  // Saved minimised: comes back normal.
  ini.Write("View3Dfrm", "PlaceShowCmd", "2");
  QWidget min;
  TPlacement n(&min);
  n.SetIniFileName("App3DForms.ini");
  n.SetSection("View3Dfrm");
  n.RestorePlacement();
  EXPECT_EQ(min.windowState(), Qt::WindowNoState);
  EXPECT_EQ(min.geometry(), QRect(100, 120, 300, 200));
}

// One TPlacement goes through all the cases in turn, so the boot log and the messages add up from
// step to step.
TEST_F(Placement, MissingFileEmptyNameOffScreenAndReadOnly) {
  QWidget w;
  w.setGeometry(10, 20, 200, 100);
  TPlacement p(&w);
  p.SetSection("MapFrm");
  // No file name: nothing but the first boot-log line.
  p.RestorePlacement();
  // Without a file name there is nothing to write, and that counts as success, not as a failed
  // save.
  EXPECT_TRUE(p.SavePlacement());
  EXPECT_EQ(BootLines(), std::vector<std::string>{"Start form placement"});
  EXPECT_FALSE(fs::exists(ConfigRecord.DataPath + "/HalvorixForms.ini"));

  // No file: the window stays where it is; three lines.
  p.SetIniFileName("HalvorixForms.ini");
  p.RestorePlacement();
  EXPECT_EQ(w.geometry(), QRect(10, 20, 200, 100));
  // One line from the first restore plus three from this one.
  EXPECT_EQ(BootLines().size(), 4u);

  // A rectangle that no screen shows comes onto the primary screen.
  IniFile ini(ConfigRecord.DataPath + "/HalvorixForms.ini");
  ini.Update([](IniDocument& d) {
    d.Set("MapFrm", "PlaceShowCmd", "1");
    d.Set("MapFrm", "PlaceNormPosL", "5000");
    d.Set("MapFrm", "PlaceNormPosT", "4000");
    d.Set("MapFrm", "PlaceNormPosR", "5300");
    d.Set("MapFrm", "PlaceNormPosB", "4250");
    return true;
  });
  p.RestorePlacement();
  const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(a.intersects(w.geometry())) << w.geometry().x() << "," << w.geometry().y();
  // The stored edges give 5300 - 5000 = 300 by 4250 - 4000 = 250; the move onto the screen must
  // keep that size.
  EXPECT_EQ(w.size(), QSize(300, 250));

  // Unreadable values read as 0: an empty rectangle changes nothing.
  ini.Write("MapFrm", "PlaceNormPosR", "abc");
  // The restore before this moved the window, so it first goes back to a known place. With the
  // right edge read as 0 and the left at 5000 the width is negative, hence empty.
  w.setGeometry(10, 20, 200, 100);
  p.RestorePlacement();
  EXPECT_EQ(w.geometry(), QRect(10, 20, 200, 100));

  // A file that cannot be written is told, and the caller goes on.
  ::chmod((ConfigRecord.DataPath + "/HalvorixForms.ini").c_str(), 0444);
  EXPECT_FALSE(p.SavePlacement());
  // Exactly one message also proves that none of the earlier cases told the user anything.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("read-only"), std::string::npos) << messages_[0];
}

// ------------------------------------------------------------------- LED

QColor BodyColour(const TKVXLED& led) { return QColor(led.Image().pixel(10, 10)); }

TEST(TKVXLED, StatusColoursEventsAndRecolouring) {
  hx::testing::EnsureWidgetsApp();
  TKVXLED led;
  EXPECT_EQ(led.size(), QSize(17, 17));
  EXPECT_TRUE(led.GetStatus());
  EXPECT_FALSE(led.GetActive());
  EXPECT_EQ(led.GetInterval(), 1000);
  EXPECT_EQ(BodyColour(led), QColor(0, 255, 0));
  int events = 0;
  led.OnStatusChange = [&events](TkvxCustomLED*) { ++events; };

  // Each step acts on the state the one before it left, and events is the running total, so the
  // steps cannot be reordered or dropped singly.
  struct Step {
    const char* name;
    std::function<void()> act;
    QColor body;
    int events;
  };
  // The last two steps show that the event follows the status and not the picture: the body stays
  // grey while the count goes from 3 to 4.
  const std::vector<Step> steps = {
      {"same status: nothing", [&] { led.SetStatus(true); }, QColor(0, 255, 0), 0},
      {"off", [&] { led.SetStatus(false); }, QColor(255, 0, 0), 1},
      {"ColorOn while off: nothing visible", [&] { led.SetColorOn(clBlue); }, QColor(255, 0, 0), 1},
      {"on shows the new ColorOn", [&] { led.SetStatus(true); }, QColor(0, 0, 255), 2},
      {"ColorOn while on: kept until UpdateColor", [&] { led.SetColorOn(clYellow); }, QColor(0, 0, 255), 2},
      {"UpdateColor", [&] { led.UpdateColor(); }, QColor(255, 255, 0), 2},
      {"grey both ways", [&] { led.SetColorOn(clGray); led.SetColorOff(clGray); led.SetStatus(false); },
       QColor(128, 128, 128), 3},
      {"grey on", [&] { led.SetStatus(true); }, QColor(128, 128, 128), 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    EXPECT_EQ(BodyColour(led), s.body);
    EXPECT_EQ(events, s.events);
  }
  // Rim, highlight and outside stay as drawn.
  EXPECT_EQ(QColor(led.Image().pixel(8, 2)), QColor(128, 128, 128));
  // The body has been recoloured several times by now; a highlight that is still white shows that
  // only the body's pixels were replaced.
  EXPECT_EQ(QColor(led.Image().pixel(5, 5)), QColor(255, 255, 255));
  EXPECT_EQ(qAlpha(led.Image().pixel(0, 0)), 0);
}

TEST(TKVXLED, CentredInALargerControlAndBlinking) {
  hx::testing::EnsureWidgetsApp();
  QWidget parent;
  QPalette pal = parent.palette();
  // A white parent makes the lamp's surroundings easy to tell from its green or red body.
  pal.setColor(QPalette::Window, QColor(255, 255, 255));
  parent.setPalette(pal);
  parent.setAutoFillBackground(true);
  parent.resize(41, 41);
  TKVXLED led(&parent);
  led.setGeometry(0, 0, 41, 41);
  QImage on = hx::testing::GrabKept(parent, "led_on");
  EXPECT_EQ(QColor(on.pixel(20, 20)), QColor(0, 255, 0));     // centre of the lamp: (41 - 17) / 2 + 8
  EXPECT_EQ(QColor(on.pixel(2, 2)), QColor(255, 255, 255));   // background shows around it
  led.SetStatus(false);
  QImage off = hx::testing::GrabKept(parent, "led_off");
  EXPECT_EQ(QColor(off.pixel(20, 20)), QColor(255, 0, 0));
  // Smaller than the lamp: its centre part.
  led.setGeometry(0, 0, 9, 9);
  // The offset is now (9 - 17) / 2 = -4, so pixel 4 of the control is pixel 8 of the lamp, its
  // centre.
  QImage small = led.grab().toImage();
  EXPECT_EQ(QColor(small.pixel(4, 4)), QColor(255, 0, 0));

  int events = 0;
  // Attached only after the SetStatus call above, so the count holds nothing but blinks.
  led.OnStatusChange = [&events](TkvxCustomLED*) { ++events; };
  led.SetInterval(20);
  led.SetActive(true);
  ASSERT_TRUE(hx::testing::WaitUntil([&events] { return events >= 4; }));
  led.SetActive(false);
  const int after = events;
  // 80 ms is four intervals of 20 ms, long enough for a timer that is still running to raise the
  // count.
  hx::testing::Pump(80);
  EXPECT_EQ(events, after);
}

}  // namespace
