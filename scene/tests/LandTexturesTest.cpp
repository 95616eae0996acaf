// Land textures read from an installation's "textures" folder.
#include "scene/HalvorixTexturing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include <stdexcept>

#include "foundation/Records.h"
#include "platform/gui/Jpeg.h"
#include "platform/testsupport/Bounded.h"
#include "platform/testsupport/ProgressiveJpeg.h"
#include "platform/testsupport/TempPrefix.h"

namespace hx::scene {
namespace {

class LandTexturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    ConfigRecord.InstallPath = prefix.path() + "/Halvorix3D";
    QDir().mkpath(QString::fromStdString(ConfigRecord.InstallPath + "/Textures"));
  }
  void TearDown() override { FreeLandTextures(); }
  // A texture w x h whose every pixel tells its position; red marks the
  // file (its number x 20).
  void Write(const std::string& name, int w, int h, int id) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(id * 20, x * 16, y * 16));
    ASSERT_TRUE(writeJpeg(img, QString::fromStdString(ConfigRecord.InstallPath + "/Textures/" + name), 100));
  }
  void WriteSet1() {
    Write("SAND2A.JPG", 8, 8, 1);
    Write("Grass1A.jpg", 8, 8, 2);
    Write("GRASS1B.jpg", 8, 8, 3);
    Write("rock1c.JPG", 8, 8, 4);
    Write("Snow1D.Jpg", 8, 8, 5);
  }
  hx::testing::TempPrefix prefix;
};

// JPEG is lossy (small images most): colours agree within a few steps.
void ExpectNear(QRgb got, int r, int g, int b) {
  EXPECT_NEAR(qRed(got), r, 14);
  EXPECT_NEAR(qGreen(got), g, 14);
  EXPECT_NEAR(qBlue(got), b, 14);
}

TEST_F(LandTexturesTest, NamesOfAnyCaseAndWrapping) {
  WriteSet1();
  ASSERT_NO_THROW(LoadLandTextureSet(1));
  struct Case {
    QRgb (*lookup)(int, int);
    int id;
    int x, y;  // asked
    int px, py;  // read
  } cases[] = {
      {LandTexturePixelA, 2, 3, 1, 3, 1},
      {LandTexturePixelB, 3, 8 + 3, 8 + 1, 3, 1},   // (width + 3, height + 1) reads (3, 1)
      {LandTexturePixelC, 4, 5 * 8 + 7, 2, 7, 2},
      {LandTexturePixelD, 5, 0, 3 * 8 + 6, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ExpectNear(c.lookup(c.x, c.y), c.id * 20, c.px * 16, c.py * 16);
  }
  EXPECT_FALSE(LandTexture(0).isNull());
}

TEST_F(LandTexturesTest, BandFlags) {
  WriteSet1();
  LoadLandTextureSet(7);  // any number other than 2 is set 1
  LandTexturePixelB(0, 0);
  EXPECT_TRUE(LandTextureBLast());
  LandTexturePixelD(0, 0);
  EXPECT_TRUE(LandTextureDLast());
  LandTexturePixelA(0, 0);
  EXPECT_TRUE(LandTextureBLast());
  LandTexturePixelC(0, 0);
  EXPECT_FALSE(LandTextureBLast());
  EXPECT_FALSE(LandTextureDLast());
}

TEST_F(LandTexturesTest, SecondSetReplacesTheFirst) {
  WriteSet1();
  Write("grass2B.jpg", 4, 4, 6);
  Write("rock2C.jpg", 4, 4, 7);
  Write("rock2D.jpg", 4, 4, 8);
  LoadLandTextureSet(1);
  LoadLandTextureSet(2);
  ExpectNear(LandTexturePixelA(0, 0), 20, 0, 0);  // set 2's A is the sand
  ExpectNear(LandTexturePixelB(5, 0), 120, 16, 0);
  ExpectNear(LandTexturePixelC(0, 0), 140, 0, 0);
  ExpectNear(LandTexturePixelD(0, 0), 160, 0, 0);
}

TEST_F(LandTexturesTest, MissingFileRaisesAndKeepsWhatLoaded) {
  Write("sand2A.jpg", 8, 8, 1);
  Write("grass1A.jpg", 8, 8, 2);
  try {
    LoadLandTextureSet(1);
    FAIL() << "no error for the missing grass1B.jpg";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("grass1B.jpg"), std::string::npos) << e.what();
  }
  ExpectNear(LandTexturePixelA(1, 1), 40, 16, 16);
  // The band whose file failed answers a fixed colour.
  EXPECT_EQ(LandTexturePixelB(1, 1), kMissingLandTexture);
  EXPECT_EQ(LandTexturePixelD(1, 1), kMissingLandTexture);
}

// A texture file claiming a huge progressive image is refused with the
// reason, at once and in little memory; a real progressive one loads.
TEST_F(LandTexturesTest, HugeProgressiveTextureRaisesWithTheReason) {
  WriteSet1();
  const auto writeBytes = [&](const QByteArray& bytes) {
    QFile f(QString::fromStdString(ConfigRecord.InstallPath + "/Textures/rock1c.JPG"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  };
  writeBytes(hx::testing::JpegClaimingSize(hx::testing::ProgressiveJpeg(), 30000, 30000));
  const int rc = hx::testing::RunBounded(
      [] {
        try {
          LoadLandTextureSet(1);
        } catch (const std::runtime_error& e) {
          const std::string what = e.what();
          return what.find("rock1c.JPG") != std::string::npos &&
                         what.find("progressive JPEG image too large (30000 x 30000)") != std::string::npos
                     ? 0
                     : 2;
        }
        return 1;
      },
      std::chrono::seconds(2), rlim_t(512) << 20);
  EXPECT_EQ(rc, 0);
  writeBytes(hx::testing::ProgressiveJpeg());
  LoadLandTextureSet(1);
  ExpectNear(LandTexturePixelC(1, 1), 40, 120, 200);
}

}  // namespace
}  // namespace hx::scene
