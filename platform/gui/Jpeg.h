#pragma once
// JPEG reading and writing for the whole suite (textures, map-package
// previews, thumbnails, screenshots, video frames), through libjpeg. Damaged
// data never ends the program: libjpeg's errors come back as a null result.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace hx {

// A null image when the file cannot be read or is no JPEG; error gets the reason.
QImage readJpeg(const QString& path, QString* error = nullptr);
QImage decodeJpeg(const QByteArray& data, QString* error = nullptr);
// Quality 1..100. False (with the reason) when the file cannot be written.
bool writeJpeg(const QImage& image, const QString& path, int quality = 90, QString* error = nullptr);
// Empty (with the reason) when the image cannot be encoded.
QByteArray encodeJpeg(const QImage& image, int quality = 90, QString* error = nullptr);

} // namespace hx
