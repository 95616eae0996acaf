#pragma once
// JPEG reading and writing for the whole suite (textures, map-package
// previews, thumbnails, screenshots, video frames), through libjpeg. Damaged
// data never ends the program: libjpeg's errors come back as a null result.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace hx {

// The most pixels a decoded image may have unless the caller says less: a
// JPEG's header may claim any size however small the file, so an image
// beyond maxPixels is decoded at 1/2, 1/4 or 1/8 of its size, the first that
// fits (libjpeg scales while it decodes), and refused when even 1/8 does not.
constexpr qint64 kJpegMaxPixels = qint64(8192) * 8192;

// Scaling bounds the output only: a progressive or multi-scan JPEG is first
// gathered whole as DCT coefficients at full size (about 2 bytes per sample),
// whatever the scale. Such an image is refused before anything is allocated
// for it when those coefficients take more than this many bytes per pixel of
// maxPixels (a full-size 4:2:0 colour image takes 3, 4:4:4 takes 6).
constexpr qint64 kJpegCoefficientBytesPerPixel = 4;
// libjpeg's memory for one image may exceed the coefficients by this much
// (tables, row buffers), and no more.
constexpr qint64 kJpegMemoryMargin = qint64(64) << 20;
// Each scan of a multi-scan image passes over the whole image: a few bytes
// of header make one. Real encoders write about ten; more is refused.
constexpr int kJpegMaxScans = 100;

// A null image when the file cannot be read, is no JPEG or is too large
// even at 1/8; error gets the reason.
QImage readJpeg(const QString& path, QString* error = nullptr, qint64 maxPixels = kJpegMaxPixels);
QImage decodeJpeg(const QByteArray& data, QString* error = nullptr, qint64 maxPixels = kJpegMaxPixels);
// Any picture file the suite reads from outside (textures, thumbnail
// sources): JPEG data, whatever the file's name, goes through decodeJpeg and
// its bounds; other formats through Qt's readers (Qt's own allocation limit).
QImage readImage(const QString& path, QString* error = nullptr, qint64 maxPixels = kJpegMaxPixels);
// Quality 1..100. False (with the reason) when the file cannot be written.
bool writeJpeg(const QImage& image, const QString& path, int quality = 90, QString* error = nullptr);
// Empty (with the reason) when the image cannot be encoded.
QByteArray encodeJpeg(const QImage& image, int quality = 90, QString* error = nullptr);

} // namespace hx
