#pragma once
// Motion-JPEG AVI movies: one video stream of JPEG frames of a fixed size at
// a fixed rate. The file is playable once Close() has run (the header counts
// and the index are written then); Close() also runs on destruction, so a
// recording that ends with its window still leaves a complete movie.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

class QImage;

namespace hx {

class TAviWriter {
 public:
  // A movie stops taking frames before its file reaches 1 GiB: older players
  // and the RIFF offsets of a single-segment AVI go no further.
  static constexpr qint64 kSizeLimit = qint64(1) << 30;

  TAviWriter() = default;
  TAviWriter(const TAviWriter&) = delete;
  TAviWriter& operator=(const TAviWriter&) = delete;
  ~TAviWriter();

  // Creates (replaces) the file. Width and height must be positive and even
  // need not be; fps 1..120. False with the reason when it cannot.
  bool Open(const QString& path, int width, int height, int fps, QString* error = nullptr);
  // One frame already encoded as JPEG (of the movie's size). False when the
  // file cannot take it; LimitReached() tells when the size limit was the cause.
  bool AddJpegFrame(const QByteArray& jpeg, QString* error = nullptr);
  // One picture: scaled to the movie's size when it differs, then encoded.
  bool AddFrame(const QImage& image, int quality = 85, QString* error = nullptr);
  // The last frame written once more: a picture shown for longer than one
  // frame's time at the movie's rate. False as AddJpegFrame, or with no
  // frame written yet.
  bool RepeatLastFrame(QString* error = nullptr);
  // Writes the index and the final counts; the file is then complete.
  bool Close(QString* error = nullptr);

  bool IsOpen() const { return file_.isOpen(); }
  bool LimitReached() const { return limitReached_; }
  int Frames() const { return int(index_.size()); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Fps() const { return fps_; }
  qint64 Bytes() const { return file_.isOpen() ? file_.pos() : 0; }
  QString FileName() const { return file_.fileName(); }
  // A lower limit, for tests of what happens at the limit.
  void SetSizeLimit(qint64 bytes) { sizeLimit_ = bytes; }

 private:
  struct IndexEntry {
    uint32_t Offset;
    uint32_t Size;
  };
  bool WriteHeader(QString* error);
  bool Patch(qint64 pos, uint32_t value);

  QFile file_;
  int width_ = 0, height_ = 0, fps_ = 0;
  qint64 moviListPos_ = 0;  // where the movi list's size field is
  uint32_t maxFrameBytes_ = 0;
  bool limitReached_ = false;
  qint64 sizeLimit_ = kSizeLimit;
  std::vector<IndexEntry> index_;
  QByteArray lastJpeg_;
};

}  // namespace hx
