// The JPEG reader's bounds: a few hundred bytes may claim any size and any
// number of scans, so what the header says is weighed before libjpeg
// allocates for it.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>
// jpeglib.h needs size_t and FILE first
#include <jpeglib.h>

#include "platform/gui/Jpeg.h"
#include "platform/testsupport/Bounded.h"
#include "platform/testsupport/ProgressiveJpeg.h"

namespace hx {
namespace {

using hx::testing::JpegClaimingSize;

// A 16 x 16 JPEG written by libjpeg: progressive with its standard scans,
// baseline, or progressive with one scan per AC coefficient and component
// (190 scans, a valid script no real encoder writes).
enum class Kind { Baseline, Progressive, ManyScans };

QByteArray smallJpeg(Kind kind, QColor colour = QColor(40, 120, 200)) {
  const int side = 16;
  QImage img(side, side, QImage::Format_RGB888);
  img.fill(colour);
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = side;
  cinfo.image_height = side;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  std::vector<jpeg_scan_info> script;
  if (kind == Kind::Progressive) jpeg_simple_progression(&cinfo);
  if (kind == Kind::ManyScans) {
    script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int c = 0; c < 3; ++c)
      for (int k = 1; k < DCTSIZE2; ++k) script.push_back({1, {c, 0, 0, 0}, k, k, 0, 0});
    cinfo.scan_info = script.data();
    cinfo.num_scans = int(script.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = img.scanLine(int(cinfo.next_scanline));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
  std::free(buffer);
  return out;
}

// What a decode run in a child came to, as its exit code.
enum Result : int { kRefusedAsTooLarge = 0, kDecoded = 1, kOtherError = 2, kWrongSize = 3 };

// Runs decode in a child process with a 512 MiB address space, as a boat PC
// under pressure might have free; the child is killed when it has not
// finished in time: a refusal must come within 2 s. A real decode of a large
// image is given 2 GiB (its output alone may take 256 MiB, beside what the
// test process already holds) and longer on a loaded machine.
template <class Decode>
int inLittleMemory(Decode decode, const QString& refusal, QSize size = {}) {
  const bool decodes = refusal.isEmpty();
  const auto limit = decodes ? std::chrono::milliseconds(30000) : std::chrono::milliseconds(2000);
  return testing::RunBounded(
      [&] {
        QString error;
        const QImage img = decode(&error);
        if (!img.isNull()) return img.size() == size || size.isEmpty() ? kDecoded : kWrongSize;
        if (error == refusal) return kRefusedAsTooLarge;
        std::fprintf(stderr, "decode failed: %s\n", qPrintable(error));
        return kOtherError;
      },
      limit, decodes ? rlim_t(2) << 30 : rlim_t(512) << 20);
}

TEST(JpegBounds, ProgressiveImagesClaimingHugeSizesAreRefusedAtOnceInLittleMemory) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray progressive = smallJpeg(Kind::Progressive);
  ASSERT_FALSE(progressive.isEmpty());
  // libjpeg itself refuses sides beyond 65500 as it reads the header.
  const QString ours = QStringLiteral("progressive JPEG image too large (%1 x %1)");
  const QString libjpegs = QStringLiteral("Maximum supported image dimension is 65500 pixels");
  const struct {
    int side;
    qint64 maxPixels;
    QString refusal;
  } cases[] = {{16384, kJpegMaxPixels, ours},        {30000, kJpegMaxPixels, ours},
               {65535, kJpegMaxPixels, libjpegs},    {16384, qint64(2048) * 2048, ours},
               {30000, qint64(2048) * 2048, ours},   {65535, qint64(2048) * 2048, libjpegs}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.side << " with cap " << c.maxPixels);
    const QByteArray data = JpegClaimingSize(progressive, c.side, c.side);
    ASSERT_FALSE(data.isEmpty());
    // Bytes in memory, a ".jpg" file, and a file whose name says another
    // format: every way in meets the same bounds.
    const QString jpg = dir.filePath("huge.jpg"), png = dir.filePath("huge.png");
    for (const QString& path : {jpg, png}) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(data);
    }
    const QString refusal = c.refusal.contains("%1") ? c.refusal.arg(c.side) : c.refusal;
    EXPECT_EQ(inLittleMemory([&](QString* e) { return decodeJpeg(data, e, c.maxPixels); }, refusal), kRefusedAsTooLarge);
    EXPECT_EQ(inLittleMemory([&](QString* e) { return readJpeg(jpg, e, c.maxPixels); }, refusal), kRefusedAsTooLarge);
    EXPECT_EQ(inLittleMemory([&](QString* e) { return readImage(png, e, c.maxPixels); }, refusal), kRefusedAsTooLarge);
  }
}

TEST(JpegBounds, ProgressiveImagesWithinTheBoundStillDecode) {
  // At its own size, and claiming sizes whose coefficients fit the bound:
  // a 6000 x 4000 photograph (4:2:0) gathers 69 MiB; 2600 x 1950 gathers
  // 15 MiB and comes out at 1/2 under a preview's 2048 x 2048 cap.
  const QByteArray progressive = smallJpeg(Kind::Progressive, QColor(200, 60, 30));
  QString error;
  const QImage small = decodeJpeg(progressive, &error);
  ASSERT_FALSE(small.isNull()) << error.toStdString();
  EXPECT_EQ(small.size(), QSize(16, 16));
  const QColor got = small.pixelColor(8, 8);
  EXPECT_NEAR(got.red(), 200, 6);
  EXPECT_NEAR(got.green(), 60, 6);
  EXPECT_NEAR(got.blue(), 30, 6);

  EXPECT_EQ(inLittleMemory([&](QString* e) { return decodeJpeg(JpegClaimingSize(progressive, 6000, 4000), e); }, {},
                           QSize(6000, 4000)),
            kDecoded);
  EXPECT_EQ(inLittleMemory([&](QString* e) { return decodeJpeg(JpegClaimingSize(progressive, 2600, 1950), e, qint64(2048) * 2048); },
                           {}, QSize(1300, 975)),
            kDecoded);

  // A baseline image needs no whole-image buffer: it is scaled as before,
  // and refused beyond 1/8.
  const QByteArray baseline = smallJpeg(Kind::Baseline);
  EXPECT_EQ(inLittleMemory([&](QString* e) { return decodeJpeg(JpegClaimingSize(baseline, 16384, 16384), e); }, {},
                           QSize(8192, 8192)),
            kDecoded);
  EXPECT_EQ(inLittleMemory([&](QString* e) { return decodeJpeg(JpegClaimingSize(baseline, 30000, 20000), e, qint64(2048) * 2048); },
                           QStringLiteral("JPEG image too large (30000 x 20000)")),
            kRefusedAsTooLarge);
}

TEST(JpegBounds, ScansBeyondWhatEncodersWriteAreRefused) {
  QString error;
  EXPECT_TRUE(decodeJpeg(smallJpeg(Kind::ManyScans), &error).isNull());
  EXPECT_EQ(error, QStringLiteral("JPEG image has more than %1 scans").arg(kJpegMaxScans));
  EXPECT_FALSE(decodeJpeg(smallJpeg(Kind::Progressive), &error).isNull()) << error.toStdString();
}

TEST(JpegBounds, ReadImageTakesOtherFormatsAndSaysWhyNot) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage img(5, 3, QImage::Format_RGB32);
  img.fill(Qt::green);
  ASSERT_TRUE(img.save(dir.filePath("a.bmp"), "BMP"));
  QString error;
  EXPECT_EQ(readImage(dir.filePath("a.bmp"), &error).size(), QSize(5, 3)) << error.toStdString();
  EXPECT_TRUE(readImage(dir.filePath("none.bmp"), &error).isNull());
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace hx
