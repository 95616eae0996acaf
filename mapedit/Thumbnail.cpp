/*
 * Turns a picture file into a JPEG of a requested size. The source is read and scaled onto a
 * canvas already filled with the background colour, at the place ThumbnailRect works out, so the
 * bands are simply canvas left unpainted. Failures leave as EThumbnailError.
 */
#include "mapedit/Thumbnail.h"

#include <QImage>
#include <QPainter>
#include <cmath>

#include "platform/CaseFs.h"
#include "platform/gui/Jpeg.h"

namespace hx {

namespace {
// libjpeg's own default quality.
constexpr int kDefaultJpegQuality = 75;
}  // namespace

// srcHeight and height must not be 0. A 200 x 100 source in 100 x 100 has ratio 2, above 1, so it
// is drawn 50 high at y 25; a 100 x 200 source is drawn 50 wide at x 25.
QRect ThumbnailRect(int srcWidth, int srcHeight, int width, int height) {
  const double ratio = double(srcWidth) / double(srcHeight);
  // Sizes round to the nearest whole pixel, halves to even; the bands split
  // with the odd pixel going after the picture.
  if (ratio > double(width) / double(height)) {
    const int drawn = int(std::nearbyint(width / ratio));
    return QRect(0, (height - drawn) / 2, width, drawn);
  }
  const int drawn = int(std::nearbyint(ratio * height));
  return QRect((width - drawn) / 2, 0, drawn, height);
}

void MakeThumbnailJpeg(const std::string& sourceFile, const std::string& destinationFile, int width, int height,
                       TColor backgroundColour) {
  if (width <= 0) throw EThumbnailError("Invalid Width");
  if (height <= 0) throw EThumbnailError("Invalid Height");
  QString why;
  const QImage source = readImage(QString::fromStdString(ResolveCase(sourceFile)), &why);
  if (source.isNull() || source.width() <= 0 || source.height() <= 0)
    throw EThumbnailError("Cannot read the picture \"" + sourceFile + "\". " + why.toStdString());
  QImage canvas(width, height, QImage::Format_RGB32);
  canvas.fill(ToQColor(backgroundColour));
  {
    // The block ends the painter before the canvas is written.
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(ThumbnailRect(source.width(), source.height(), width, height), source);
  }
  QString error;
  if (!writeJpeg(canvas, QString::fromStdString(ResolveCase(destinationFile)), kDefaultJpegQuality, &error))
    throw EThumbnailError("Cannot write \"" + destinationFile + "\". " + error.toStdString());
}

}  // namespace hx
