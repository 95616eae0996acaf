/*
 * Streams JPEG frames into an AVI container whose header is written first with zeros where the
 * totals belong. Open lays that header down, and frames then go straight to the end of the file
 * while an index entry for each collects in memory. AddFrame encodes a picture and RepeatLastFrame
 * reuses the kept bytes, and both end in AddJpegFrame, which alone grows the movie. Close appends
 * the index after the last frame and then seeks back to fill in the zeros, so frames can only be
 * added between Open and Close.
 */
#include "platform/gui/AviWriter.h"

#include <QImage>
#include <QtEndian>

#include "platform/gui/Jpeg.h"

namespace hx {

namespace {

// Fixed places in the header this writer lays out (see WriteHeader).
constexpr qint64 kRiffSizePos = 4;
// Counted in bytes from the start of the file: the avih data begins at 32, so its fifth field, the
// frame count, is at 32 + 4 * 4 = 48. A field added to WriteHeader shifts every position after it.
constexpr qint64 kAvihMaxBytesPos = 36;
constexpr qint64 kAvihFramesPos = 48;
constexpr qint64 kAvihBufferPos = 60;
constexpr qint64 kStrhLengthPos = 140;
constexpr qint64 kStrhBufferPos = 144;
constexpr qint64 kMoviSizePos = 216;
constexpr qint64 kMoviFourccPos = 220;
// Goes into each index entry; kHasIndex has the same value but belongs to the avih flags.
constexpr uint32_t kKeyFrame = 0x10;
constexpr uint32_t kHasIndex = 0x10;

void put32(QByteArray& b, uint32_t v) {
  char c[4];
  qToLittleEndian<quint32>(v, c);
  b.append(c, 4);
}
void put16(QByteArray& b, uint16_t v) {
  char c[2];
  qToLittleEndian<quint16>(v, c);
  b.append(c, 2);
}
void fourcc(QByteArray& b, const char* f) { b.append(f, 4); }

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

}  // namespace

TAviWriter::~TAviWriter() { Close(); }

bool TAviWriter::Open(const QString& path, int width, int height, int fps, QString* error) {
  if (file_.isOpen()) Close();
  // The upper bound keeps the header arithmetic in range: 16384 * 16384 * 3 = 805306368 fits 32
  // bits, and each side fits the 16-bit frame rectangle.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    setError(error, QStringLiteral("invalid movie size %1 x %2").arg(width).arg(height));
    return false;
  }
  if (fps < 1 || fps > 120) {
    setError(error, QStringLiteral("invalid frame rate %1").arg(fps));
    return false;
  }
  // State of an earlier movie is dropped here, but sizeLimit_ is not, so a limit set before Open
  // still holds.
  width_ = width;
  height_ = height;
  fps_ = fps;
  maxFrameBytes_ = 0;
  limitReached_ = false;
  index_.clear();
  lastJpeg_.clear();
  file_.setFileName(path);
  if (!file_.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
    setError(error, file_.errorString());
    return false;
  }
  if (!WriteHeader(error)) {
    file_.close();
    QFile::remove(path);
    return false;
  }
  return true;
}

bool TAviWriter::WriteHeader(QString* error) {
  QByteArray h;
  h.reserve(224);
  fourcc(h, "RIFF");
  put32(h, 0);  // patched on close
  fourcc(h, "AVI ");
  fourcc(h, "LIST");
  put32(h, 192);
  fourcc(h, "hdrl");
  fourcc(h, "avih");
  put32(h, 56);
  // Whole microseconds only: 30 fps gives 33333. The stream header below carries the exact rate as
  // 30 / 1.
  put32(h, uint32_t(1000000 / fps_));  // microseconds per frame
  put32(h, 0);                          // max bytes per second, patched
  put32(h, 0);                          // padding granularity
  put32(h, kHasIndex);
  put32(h, 0);  // total frames, patched
  put32(h, 0);  // initial frames
  put32(h, 1);  // streams
  put32(h, 0);  // suggested buffer, patched
  put32(h, uint32_t(width_));
  put32(h, uint32_t(height_));
  for (int i = 0; i < 4; ++i) put32(h, 0);
  fourcc(h, "LIST");
  put32(h, 124);
  fourcc(h, "strl");
  fourcc(h, "strh");
  put32(h, 56);
  fourcc(h, "vids");
  fourcc(h, "MJPG");
  put32(h, 0);   // flags
  put16(h, 0);   // priority
  put16(h, 0);   // language
  put32(h, 0);   // initial frames
  put32(h, 1);   // scale
  put32(h, uint32_t(fps_));  // rate: fps = rate / scale
  put32(h, 0);   // start
  put32(h, 0);   // length in frames, patched
  put32(h, 0);   // suggested buffer, patched
  put32(h, 0xFFFFFFFFu);  // quality: default
  put32(h, 0);   // sample size: varies
  put16(h, 0);
  put16(h, 0);
  put16(h, uint16_t(width_));
  put16(h, uint16_t(height_));
  fourcc(h, "strf");
  put32(h, 40);
  put32(h, 40);  // BITMAPINFOHEADER
  put32(h, uint32_t(width_));
  put32(h, uint32_t(height_));
  put16(h, 1);
  put16(h, 24);
  fourcc(h, "MJPG");
  put32(h, uint32_t(width_) * uint32_t(height_) * 3u);
  put32(h, 0);
  put32(h, 0);
  put32(h, 0);
  put32(h, 0);
  fourcc(h, "LIST");
  put32(h, 0);  // movi size, patched
  fourcc(h, "movi");
  Q_ASSERT(h.size() == 224);
  if (file_.write(h) != h.size()) {
    setError(error, file_.errorString());
    return false;
  }
  moviListPos_ = kMoviSizePos;
  return true;
}

bool TAviWriter::AddJpegFrame(const QByteArray& jpeg, QString* error) {
  if (!file_.isOpen()) {
    setError(error, QStringLiteral("no movie is open"));
    return false;
  }
  if (jpeg.isEmpty()) {
    setError(error, QStringLiteral("empty frame"));
    return false;
  }
  // RIFF chunks start on even offsets. The pad byte is written but not counted in the chunk's size
  // field or in the index.
  const qint64 pad = jpeg.size() & 1;
  const qint64 pos = file_.pos();
  // Room must stay for this frame and the index with its entry.
  const qint64 after = pos + 8 + jpeg.size() + pad + 8 + 16 * qint64(index_.size() + 1);
  // A first frame of 1001 bytes needs 224 + 8 + 1001 + 1 + 8 + 16 = 1258. A refusal writes nothing
  // and leaves the movie open, with room for Close to add the index.
  if (after > sizeLimit_) {
    limitReached_ = true;
    setError(error, QStringLiteral("the movie has reached its size limit"));
    return false;
  }
  QByteArray chunk;
  chunk.reserve(int(8 + jpeg.size() + pad));
  fourcc(chunk, "00dc");
  put32(chunk, uint32_t(jpeg.size()));
  chunk.append(jpeg);
  if (pad) chunk.append('\0');
  if (file_.write(chunk) != chunk.size()) {
    setError(error, file_.errorString());
    // Back to the last whole frame, so that Close() leaves a playable file.
    file_.resize(pos);
    file_.seek(pos);
    return false;
  }
  // Offsets count from the "movi" tag, not from the file start: the first frame, at 224, gets 4.
  // Only a frame written whole gets here, so the index never names a partial one.
  index_.push_back({uint32_t(pos - kMoviFourccPos), uint32_t(jpeg.size())});
  maxFrameBytes_ = std::max(maxFrameBytes_, uint32_t(jpeg.size()));
  lastJpeg_ = jpeg;
  return true;
}

bool TAviWriter::RepeatLastFrame(QString* error) {
  if (lastJpeg_.isEmpty()) {
    setError(error, QStringLiteral("no frame to repeat"));
    return false;
  }
  // The copy keeps the argument apart from lastJpeg_, which AddJpegFrame assigns.
  const QByteArray jpeg = lastJpeg_;
  return AddJpegFrame(jpeg, error);
}

bool TAviWriter::AddFrame(const QImage& image, int quality, QString* error) {
  if (!file_.isOpen()) {
    setError(error, QStringLiteral("no movie is open"));
    return false;
  }
  if (image.isNull()) {
    setError(error, QStringLiteral("empty frame"));
    return false;
  }
  const QImage sized = image.width() == width_ && image.height() == height_
                           ? image
                           : image.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QByteArray jpeg = encodeJpeg(sized, quality, error);
  if (jpeg.isEmpty()) return false;
  return AddJpegFrame(jpeg, error);
}

// Moves the file position, which AddJpegFrame uses as the place of the next frame, so it may run
// only once the frames and the index are written.
bool TAviWriter::Patch(qint64 pos, uint32_t value) {
  char c[4];
  qToLittleEndian<quint32>(value, c);
  return file_.seek(pos) && file_.write(c, 4) == 4;
}

bool TAviWriter::Close(QString* error) {
  if (!file_.isOpen()) return true;
  // Taken before the index is appended, because the movi list ends here while the RIFF size also
  // covers the index.
  const qint64 moviEnd = file_.size();
  file_.seek(moviEnd);
  QByteArray idx;
  idx.reserve(int(8 + 16 * index_.size()));
  fourcc(idx, "idx1");
  put32(idx, uint32_t(16 * index_.size()));
  for (const IndexEntry& e : index_) {
    fourcc(idx, "00dc");
    put32(idx, kKeyFrame);
    put32(idx, e.Offset);
    put32(idx, e.Size);
  }
  bool ok = file_.write(idx) == idx.size();
  const qint64 end = file_.pos();
  const uint32_t frames = uint32_t(index_.size());
  const uint32_t buffer = maxFrameBytes_ + 8;
  // With one 1001-byte frame moviEnd is 1234 and end is 1258, so the RIFF size becomes 1250 and
  // the movi size 1014. After a failure the remaining patches are skipped.
  ok = ok && Patch(kRiffSizePos, uint32_t(end - 8));
  ok = ok && Patch(moviListPos_, uint32_t(moviEnd - moviListPos_ - 4));
  ok = ok && Patch(kAvihMaxBytesPos, buffer * uint32_t(fps_));
  ok = ok && Patch(kAvihFramesPos, frames);
  ok = ok && Patch(kAvihBufferPos, buffer);
  ok = ok && Patch(kStrhLengthPos, frames);
  ok = ok && Patch(kStrhBufferPos, buffer);
  if (!ok) setError(error, file_.errorString());
  // flush stands first so that it runs even when an earlier step failed.
  ok = file_.flush() && ok;
  file_.close();
  index_.clear();
  lastJpeg_.clear();
  return ok;
}

}  // namespace hx
