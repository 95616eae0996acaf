// Movies are checked with Debian's ffprobe and ffmpeg: what they read is
// what a player sees.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/gui/AviWriter.h"

namespace hx {
namespace {

// frames starts at -1, a count no movie can have, so a probe that printed nothing cannot pass for
// a movie with zero frames.
struct Probe {
  QString codec;
  int width = 0, height = 0;
  QString rate;
  int frames = -1;
};

// Asks ffprobe about the first video stream and parses its key=value lines. With -count_frames
// ffprobe reads the stream through to fill nb_read_frames, so the count comes from frames really
// present, not from a number in the file's header.
Probe probe(const QString& path) {
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                      "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of", "default=nw=1", path});
  p.waitForFinished(60000);
  Probe r;
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    // The split leaves an empty piece after the last line break; it has no "=" and is skipped
    // here.
    const int eq = line.indexOf('=');
    if (eq < 0) continue;
    const QByteArray key = line.left(eq), value = line.mid(eq + 1).trimmed();
    if (key == "codec_name") r.codec = QString::fromUtf8(value);
    if (key == "width") r.width = value.toInt();
    if (key == "height") r.height = value.toInt();
    if (key == "r_frame_rate") r.rate = QString::fromUtf8(value);
    if (key == "nb_read_frames") r.frames = value.toInt();
  }
  return r;
}

// ffmpeg decoding every frame to nowhere: its error output, empty when clean.
QString decodeErrors(const QString& path) {
  QProcess p;
  p.start("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
  p.waitForFinished(60000);
  QString out = QString::fromUtf8(p.readAllStandardError());
  // A failing exit is added to the text, so a run that fails without printing anything still gives
  // a non-empty result and breaks the comparison with QString().
  if (p.exitCode() != 0) out += QStringLiteral(" (exit %1)").arg(p.exitCode());
  return out;
}

// Draws a picture that depends only on its size and index. The hue moves 37 degrees per index and
// wraps at 360, so index 10 gives hue 10; the black bar moves 7 pixels per index and wraps at the
// width, so index 50 in a 160 pixel picture starts at 350 % 160 = 30.
QImage frame(int w, int h, int i) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
  QPainter p(&img);
  p.fillRect(i * 7 % w, h / 3, w / 5, h / 3, Qt::black);
  return img;
}

class AviWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QProcess check;
    check.start("ffprobe", {"-version"});
    // waitForFinished is also false when the program cannot be started, so a missing ffprobe skips
    // the test instead of failing it. GTEST_SKIP returns from SetUp and the test body is not run.
    if (!check.waitForFinished(10000) || check.exitCode() != 0) GTEST_SKIP() << "ffprobe missing (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(dir.isValid());
  }
  // GoogleTest builds a new fixture object for each test, so each gets an empty folder of its own,
  // removed with its movies when the fixture goes.
  QTemporaryDir dir;
};

TEST_F(AviWriterTest, EveryRateGivesAnMjpegStreamOfTheSizeRateAndFrameCount) {
  struct Case {
    int fps, width, height, frames;
  };
  // Besides the rates, the cases cover an odd width and height (321 x 199), which do not divide
  // into whole JPEG blocks, and movies both shorter and longer than a second: 3 frames at 15 per
  // second, 31 at 30.
  const Case cases[] = {{5, 320, 200, 7}, {10, 321, 199, 12}, {15, 640, 400, 3}, {20, 160, 120, 25}, {30, 200, 150, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    const QString path = dir.filePath(QStringLiteral("m%1.avi").arg(c.fps));
    TAviWriter avi;
    QString error;
    ASSERT_TRUE(avi.Open(path, c.width, c.height, c.fps, &error)) << error.toStdString();
    for (int i = 0; i < c.frames; ++i) ASSERT_TRUE(avi.AddFrame(frame(c.width, c.height, i), 85, &error)) << error.toStdString();
    // Close has to come before the probe, since the file is judged as a finished movie.
    ASSERT_TRUE(avi.Close(&error)) << error.toStdString();
    const Probe p = probe(path);
    EXPECT_EQ(p.codec, "mjpeg");
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    // ffprobe writes the rate as a fraction, so 5 frames per second reads "5/1".
    EXPECT_EQ(p.rate, QStringLiteral("%1/1").arg(c.fps));
    EXPECT_EQ(p.frames, c.frames);
    EXPECT_EQ(decodeErrors(path), QString());
  }
}

TEST_F(AviWriterTest, FramesOfAnotherSizeAreScaledToTheMovieSize) {
  const QString path = dir.filePath("scaled.avi");
  TAviWriter avi;
  ASSERT_TRUE(avi.Open(path, 200, 100, 10));
  ASSERT_TRUE(avi.AddFrame(frame(200, 100, 0)));
  // The new picture is 4:3 and the movie 2:1. Only the movie's size and frame count are checked,
  // not how the picture is fitted into it.
  ASSERT_TRUE(avi.AddFrame(frame(640, 480, 1)));  // the window grew meanwhile
  ASSERT_TRUE(avi.Close());
  const Probe p = probe(path);
  EXPECT_EQ(p.width, 200);
  EXPECT_EQ(p.height, 100);
  EXPECT_EQ(p.frames, 2);
  EXPECT_EQ(decodeErrors(path), QString());
}

// A picture shown for three frames' time is written three times; nothing to
// repeat before the first frame, nor after the movie is closed.
TEST_F(AviWriterTest, ALastFrameRepeatedCountsAsFramesOfItsOwn) {
  const QString path = dir.filePath("repeated.avi");
  TAviWriter avi;
  QString error;
  ASSERT_TRUE(avi.Open(path, 160, 120, 10));
  // The refusal must leave the movie open and usable: the AddFrame that follows still has to
  // succeed.
  EXPECT_FALSE(avi.RepeatLastFrame(&error));
  EXPECT_FALSE(error.isEmpty());
  ASSERT_TRUE(avi.AddFrame(frame(160, 120, 0)));
  ASSERT_TRUE(avi.RepeatLastFrame());
  ASSERT_TRUE(avi.RepeatLastFrame());
  ASSERT_TRUE(avi.AddFrame(frame(160, 120, 1)));
  // One added, two repeated and one added make 4; ffprobe must find the same number in the file.
  EXPECT_EQ(avi.Frames(), 4);
  ASSERT_TRUE(avi.Close());
  EXPECT_FALSE(avi.RepeatLastFrame());
  const Probe p = probe(path);
  EXPECT_EQ(p.frames, 4);
  EXPECT_EQ(p.rate, "10/1");
  EXPECT_EQ(decodeErrors(path), QString());
}

TEST_F(AviWriterTest, DestroyedWhileRecordingLeavesAPlayableFile) {
  const QString path = dir.filePath("dropped.avi");
  {
    // There is no Close in this block, so the destructor at its end is what has to complete the
    // file before it is probed.
    TAviWriter avi;
    ASSERT_TRUE(avi.Open(path, 160, 96, 15));
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(avi.AddFrame(frame(160, 96, i)));
  }
  EXPECT_EQ(probe(path).frames, 9);
  EXPECT_EQ(decodeErrors(path), QString());
}

TEST_F(AviWriterTest, StopsBeforeTheSizeLimitAndTheMovieStaysPlayable) {
  const QString path = dir.filePath("limit.avi");
  TAviWriter avi;
  // The limit is set before Open and comes to 61440 bytes.
  avi.SetSizeLimit(60 * 1024);
  ASSERT_TRUE(avi.Open(path, 320, 200, 10));
  // Counts accepted frames only, as the refused one ends the loop before the increment. The bound
  // of 1000 stops the loop if the limit never takes effect, and the LimitReached check then fails.
  int added = 0;
  QString error;
  while (added < 1000 && avi.AddFrame(frame(320, 200, added), 95, &error)) ++added;
  EXPECT_TRUE(avi.LimitReached());
  EXPECT_FALSE(error.isEmpty());
  ASSERT_GT(added, 0);
  ASSERT_TRUE(avi.Close());
  // Measured after Close, so whatever closing adds to the file has to fit within the limit too.
  EXPECT_LE(QFile(path).size(), 60 * 1024);
  // The refused frame must leave no trace: the movie holds exactly the frames for which AddFrame
  // returned true.
  EXPECT_EQ(probe(path).frames, added);
  EXPECT_EQ(decodeErrors(path), QString());
}

TEST_F(AviWriterTest, BadArgumentsAndUnwritablePlacesAreRefusedWithAReason) {
  TAviWriter avi;
  QString error;
  EXPECT_FALSE(avi.Open(dir.filePath("a.avi"), 0, 100, 10, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(avi.Open(dir.filePath("a.avi"), 100, 100, 0, &error));
  // The text from the earlier refusals would otherwise still be there and satisfy the next isEmpty
  // check.
  error.clear();
  EXPECT_FALSE(avi.Open(dir.filePath("no/such/folder/a.avi"), 100, 100, 10, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(avi.IsOpen());
  EXPECT_FALSE(avi.AddFrame(frame(10, 10, 0), 85, &error));
  EXPECT_TRUE(avi.Close());  // nothing open: nothing to do
}

}  // namespace
}  // namespace hx
