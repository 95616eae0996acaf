// scripts/run.sh end to end in a prefix of its own, without a display: the
// chart starts on the survey playback and leaves pictures of itself whose
// terrain wears the palette's colours and that change around the boat as
// fixes come in; "run.sh stop" ends it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <chrono>
#include <filesystem>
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

}  // namespace

TEST(RunScript, HeadlessChartLeavesScreenshotsOfTheSurveysSeabed) {
  static int argc = 1;
  static char name[] = "chart_run_script_tests";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  hx::testing::TempPrefix prefix;
  const std::string data = prefix.driveC() + "/Halvorix3D/data";
  const QString shotPath = QString::fromStdString(data + "/HalvorixChart.png");
  std::string out;
  ASSERT_EQ(RunScript({}, prefix.path(), &out), 0) << out;
  struct Stop {
    std::string prefix;
    ~Stop() { RunScript({"stop"}, prefix); }
  } stop{prefix.path()};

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
