// scripts/run.sh end to end in a prefix of its own, without a display: the
// chart starts on the survey playback and leaves pictures of itself whose
// terrain wears the palette's colours and that change around the boat as
// fixes come in; "run.sh stop" ends it. A logger slow to its first position,
// or an earlier run's log, does not leave the chart without the boat.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/testsupport/TempPrefix.h"
#include "store/DepthPalette.h"

namespace {

int RunScript(const QStringList& args, const std::string& prefix, std::string* output = nullptr) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HALVORIX_PREFIX", QString::fromStdString(prefix));
  env.insert("HX_SKIP_BUILD", "1");
  env.insert("HX_BUILD_DIR", HX_BUILD_DIR);
  env.insert("HX_SHOT_INTERVAL_MS", "3000");
  env.remove("DISPLAY");  // the headless way: a virtual display and pictures
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start("bash", QStringList{QString(HX_SOURCE_DIR) + "/scripts/run.sh"} + args);
  p.waitForFinished(240000);
  if (output) *output = p.readAll().toStdString();
  return p.exitCode();
}

// Fraction of the picture's pixels (below the tool bar, right of the left
// one) whose colour is a shade of one of the strip's.
double PaletteShare(const QImage& shot, const QImage& strip) {
  int near = 0, total = 0;
  for (int y = 60; y < shot.height(); y += 9)
    for (int x = 140; x < shot.width(); x += 9) {
      const QRgb c = shot.pixel(x, y);
      ++total;
      const int r = qRed(c), g = qGreen(c), b = qBlue(c), m = std::max({r, g, b});
      if (m < 30) continue;
      for (int i = 0; i < strip.width(); i += 4) {
        const QRgb s = strip.pixel(i, 0);
        const int sr = qRed(s), sg = qGreen(s), sb = qBlue(s), sm = std::max({sr, sg, sb});
        if (sm == 0) continue;
        if (std::abs(r * sm - sr * m) < 40 * sm && std::abs(g * sm - sg * m) < 40 * sm &&
            std::abs(b * sm - sb * m) < 40 * sm) {
          ++near;
          break;
        }
      }
    }
  return total ? double(near) / total : 0;
}

// The pid of a process whose program is exe, 0 when none runs.
pid_t ProcessOf(const std::string& exe) {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    std::string first;
    std::getline(in, first, '\0');
    if (first == exe) return pid_t(std::stoi(name));
  }
  return 0;
}

// When the first line of a log containing text was written (invalid when none).
QDateTime LogTime(const std::string& path, const std::string& text) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (line.find(text) != std::string::npos && line.size() >= 18)
      return QLocale::c().toDateTime(QString::fromStdString(line.substr(0, 18)), "dd-MMM-yy HH:mm:ss");
  return {};
}

// The application QProcess needs, unless the program has one already.
std::unique_ptr<QCoreApplication> AppForTest() {
  static int argc = 1;
  static char name[] = "chart_run_script_tests";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return nullptr;
  return std::make_unique<QCoreApplication>(argc, argv);
}

// Stops what run.sh started in the prefix as the test ends.
struct StopAtEnd {
  std::string prefix;
  ~StopAtEnd() { RunScript({"stop"}, prefix); }
};

}  // namespace

TEST(RunScript, HeadlessChartLeavesScreenshotsOfTheSurveysSeabed) {
  const auto app = AppForTest();
  hx::testing::TempPrefix prefix;
  const std::string data = prefix.driveC() + "/Halvorix3D/data";
  const QString shotPath = QString::fromStdString(data + "/HalvorixChart.png");
  std::string out;
  ASSERT_EQ(RunScript({}, prefix.path(), &out), 0) << out;
  const StopAtEnd stop{prefix.path()};

  // The first picture, once the terrain shows seabed around the boat.
  QImage first;
  QDateTime firstTime;
  for (int i = 0; i < 900 && first.isNull(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QFileInfo f(shotPath);
    if (f.exists() && f.size() > 0) {
      first.load(shotPath);
      firstTime = f.lastModified();
    }
  }
  ASSERT_FALSE(first.isNull()) << "no picture of the chart in " << data;

  hx::TDepthPalette palette(hx::TDepthPalette::NoLoad{});
  palette.LoadPaletteFile(data + "/HalvorixPalettes/pal0.cpt");
  palette.SpreadDepths(0, 1000, 0);
  palette.BuildStrip();
  const QImage strip = palette.Strip().convertToFormat(QImage::Format_RGB32);
  EXPECT_GT(PaletteShare(first, strip), 0.4);

  // A later picture, a few fixes on: the view around the boat has changed.
  QImage second;
  for (int i = 0; i < 300 && second.isNull(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QFileInfo f(shotPath);
    if (f.lastModified() > firstTime.addMSecs(2000)) second.load(shotPath);
  }
  ASSERT_FALSE(second.isNull()) << "the picture was not renewed";
  ASSERT_EQ(first.size(), second.size());
  const QRect view(140, 60, first.width() - 140, first.height() - 60);
  const QPoint centre = view.center();
  int changed = 0, total = 0;
  for (int y = centre.y() - 150; y < centre.y() + 150; y += 3)
    for (int x = centre.x() - 150; x < centre.x() + 150; x += 3) {
      ++total;
      const QRgb a = first.pixel(x, y), b = second.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 30)
        ++changed;
    }
  EXPECT_GT(changed, total / 50) << changed << " of " << total;
  const char* keep = std::getenv("HX_TEST_SHOTS");
  if (keep) {
    first.save(QString(keep) + "/run_first.png");
    second.save(QString(keep) + "/run_second.png");
  }
}

// The logger is held after its start, before its first position: the chart
// starts only once the ship record holds one, so it follows the boat and its
// picture of the seabed appears.
TEST(RunScript, TheChartStartsOnceTheLoggerHasPublishedAPosition) {
  const auto app = AppForTest();
  hx::testing::TempPrefix prefix;
  const std::string data = prefix.driveC() + "/Halvorix3D/data";
  const std::string logger = prefix.driveC() + "/Halvorix3D/KVXWakrel/kvxwakrel3d";
  std::atomic<bool> held{false}, done{false};
  std::thread holder([&] {
    for (int i = 0; i < 24000 && !done; ++i) {
      // Held once it has started (it made its windows and opened the ship
      // record), before its first position.
      const pid_t pid = ProcessOf(logger);
      if (pid && LogTime(data + "/WakrelLog.txt", "Starting KVXWakrel").isValid()) {
        kill(pid, SIGSTOP);
        held = true;
        std::this_thread::sleep_for(std::chrono::seconds(15));
        kill(pid, SIGCONT);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::string out;
  const int code = RunScript({}, prefix.path(), &out);
  done = true;
  holder.join();
  const StopAtEnd stop{prefix.path()};
  ASSERT_EQ(code, 0) << out;
  ASSERT_TRUE(held);

  // When the chart read the ship record for its start position.
  QDateTime chartReads;
  for (int i = 0; i < 300 && !chartReads.isValid(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    chartReads = LogTime(data + "/bootlog.txt", "Create shared memory");
  }
  QDateTime firstFix;
  for (int i = 0; i < 300 && !firstFix.isValid(); ++i) {
    firstFix = LogTime(data + "/WakrelLog.txt", "FilterVesselPosition started");
    if (!firstFix.isValid()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(firstFix.isValid());
  ASSERT_TRUE(chartReads.isValid());
  EXPECT_LE(firstFix, chartReads) << "first position " << firstFix.toString().toStdString() << ", chart read "
                                  << chartReads.toString().toStdString();
  const QString shotPath = QString::fromStdString(data + "/HalvorixChart.png");
  bool shot = false;
  for (int i = 0; i < 450 && !shot; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    shot = QFileInfo(shotPath).exists();
  }
  EXPECT_TRUE(shot) << "no picture of the seabed around the boat in " << data;
}

// A start after an earlier run: the logger begins its log anew, so the lines
// of the old one say nothing of where its first position will be. The chart
// still waits for that position, and no longer than it takes.
TEST(RunScript, AfterAnEarlierRunTheChartStartsOnTheNewLogsFirstPosition) {
  const auto app = AppForTest();
  hx::testing::TempPrefix prefix;
  const std::string data = prefix.driveC() + "/Halvorix3D/data";
  std::filesystem::create_directories(data);
  {
    // An hour of an earlier run's log.
    std::ofstream old(data + "/WakrelLog.txt", std::ios::binary);
    for (int i = 0; i < 3600; ++i)
      old << "17-Dec-26 10:00:00  TfrmTideMain.FilterVesselPosition started. Should update shared memory soon.\r\n";
  }
  std::string out;
  const int code = RunScript({}, prefix.path(), &out);
  const StopAtEnd stop{prefix.path()};
  ASSERT_EQ(code, 0) << out;
  EXPECT_EQ(out.find("has published no position yet"), std::string::npos) << out;
  QDateTime chartReads;
  for (int i = 0; i < 300 && !chartReads.isValid(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    chartReads = LogTime(data + "/bootlog.txt", "Create shared memory");
  }
  const QDateTime firstFix = LogTime(data + "/WakrelLog.txt", "FilterVesselPosition started");
  ASSERT_TRUE(firstFix.isValid());
  ASSERT_TRUE(chartReads.isValid());
  EXPECT_LE(firstFix, chartReads);
  // That position is the new log's (it begins with the start), not the old.
  std::ifstream log(data + "/WakrelLog.txt");
  std::string first;
  std::getline(log, first);
  EXPECT_NE(first.find("Starting KVXWakrel"), std::string::npos) << first;
}
