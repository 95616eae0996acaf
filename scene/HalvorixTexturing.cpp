/*
 * Keeps five land images in one shared array and answers pixel lookups that repeat them endlessly
 * in both directions. LoadLandTextureSet fills the array, and the B, C and D lookups also update
 * two flags that callers read afterwards, so the order of lookups matters.
 */
#include "scene/HalvorixTexturing.h"

#include <array>
#include <stdexcept>
#include <string>

#include "foundation/Records.h"
#include "platform/CaseFs.h"
#include "platform/gui/Jpeg.h"

namespace hx::scene {

namespace {

// The index order is shared by the file lists in LoadLandTextureSet and the numbers passed to
// Pixel.
std::array<QImage, 5> textures;  // sand, A, B, C, D
bool bLast = false;
bool dLast = false;

QRgb Pixel(int index, int X, int Y) {
  const QImage& img = textures[size_t(index)];
  if (img.isNull()) return kMissingLandTexture;
  const int x = X % img.width(), y = Y % img.height();
  // The remainder keeps the sign of X in C++, so for a width of 256, X = -1 gives -1 and is moved
  // to 255.
  return img.pixel(x < 0 ? x + img.width() : x, y < 0 ? y + img.height() : y);
}

}  // namespace

void FreeLandTextures() {
  for (QImage& t : textures) t = QImage();
}

void LoadLandTextureSet(int SetNumber) {
  FreeLandTextures();
  static const char* const set1[5] = {"sand2A.jpg", "grass1A.jpg", "grass1B.jpg", "rock1C.jpg", "snow1D.jpg"};
  static const char* const set2[5] = {"sand2A.jpg", "sand2A.jpg", "grass2B.jpg", "rock2C.jpg", "rock2D.jpg"};
  const char* const* names = SetNumber == 2 ? set2 : set1;
  for (size_t i = 0; i < textures.size(); ++i) {
    const std::string path = ResolveCase(ConfigRecord.InstallPath + "/textures/" + names[i]);
    QString error;
    QImage img = readJpeg(QString::fromStdString(path), &error);
    if (img.isNull()) throw std::runtime_error("Cannot read texture " + path + ": " + error.toStdString());
    textures[i] = img.convertToFormat(QImage::Format_RGB32);
  }
}

QRgb LandTexturePixelA(int X, int Y) { return Pixel(1, X, Y); }

QRgb LandTexturePixelB(int X, int Y) {
  bLast = true;
  return Pixel(2, X, Y);
}

QRgb LandTexturePixelC(int X, int Y) {
  bLast = false;
  dLast = false;
  return Pixel(3, X, Y);
}

QRgb LandTexturePixelD(int X, int Y) {
  dLast = true;
  return Pixel(4, X, Y);
}

bool LandTextureBLast() { return bLast; }
bool LandTextureDLast() { return dLast; }

// An index outside 0..4 throws std::out_of_range.
const QImage& LandTexture(int index) { return textures.at(size_t(index)); }

}  // namespace hx::scene
