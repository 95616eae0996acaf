#pragma once
// Map packages: one file carrying a finished piece of chart. A version, a
// table of seven section sizes, then the sections back to back: depth
// palette, height grid, roughness/hardness palette, class grid, JPEG preview,
// header text and marks text (the two texts byte-complemented).
#include <QByteArray>
#include <QImage>
#include <QIODevice>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hx {

// Too few bytes, or a size table that does not fit the file.
class EStreamError : public std::runtime_error {
 public:
  explicit EStreamError(const std::string& what) : std::runtime_error(what) {}
};

// A package file that cannot be opened.
class EKelpakFileError : public std::runtime_error {
 public:
  explicit EKelpakFileError(const std::string& what) : std::runtime_error(what) {}
};

// ---- stream routines (little-endian) --------------------------------------
void WriteInt64(QIODevice& Stream, int64_t Value);
void WriteInt16(QIODevice& Stream, int16_t Value);
// "Not enough bytes read from stream" when fewer than 8 bytes come.
int64_t ReadInt64(QIODevice& Stream);
// "<n> too few bytes read from stream" (n missing) when fewer than 2 come.
int16_t ReadInt16(QIODevice& Stream);

// ---- container -------------------------------------------------------------
enum KelpakSection : int {
  ksPalette = 1,
  ksHeights = 2,
  ksRHPalette = 3,
  ksRHGrid = 4,
  ksPreview = 5,
  ksHeader = 6,
  ksMarks = 7,
};

struct TKelpakSizes {
  int16_t Version = 0;
  std::array<int64_t, 7> Sizes{};  // sections 1..7 at 0..6
};
// The sizes last read.
extern TKelpakSizes KelpakSizes;

// Version 2, the seven sizes, then the seven sections.
QByteArray BuildKelpakStream(const QByteArray& Palette, const QByteArray& Heights, const QByteArray& RHPalette,
                             const QByteArray& RHGrid, const QByteArray& Preview, const QByteArray& Header,
                             const QByteArray& Marks);

// Every byte complemented (255 - b); the same call decodes.
std::string InvertBytes(const std::string& Text);
QByteArray InvertBytes(const QByteArray& Bytes);

// A text section: the lines joined with CR LF, trimmed of blanks and control
// characters at both ends, in Windows-1252 when it holds every character
// (else UTF-8), complemented, and ended by one CR LF.
QByteArray EncodeKelpakText(const std::vector<std::string>& Lines);
// The lines back (UTF-8); a section without its final CR LF is taken whole.
std::vector<std::string> DecodeKelpakText(const QByteArray& Section);

// Reads the version and the size table into KelpakSizes; the stream stands
// after the table. A version other than 2 has six sizes (section 7 empty).
// A negative size or a section reaching past the end of the stream raises
// EStreamError.
int16_t ReadKelpakSizes(QIODevice& Stream);

// The bytes of one section (1..7) of a package file. EKelpakFileError when
// the file cannot be opened, EStreamError for a damaged size table.
QByteArray ReadKelpakSection(const std::string& FileName, int Section);

// The header record (texts in UTF-8, cut to their capacities in characters).
struct TKelpakHeader {
  static constexpr size_t TitleCapacity = 60, CommentCapacity = 120, CreatedCapacity = 20, AreaCapacity = 10,
                          PositionTextCapacity = 16, IdCapacity = 32, ReservedCapacity = 64;
  std::string Title;
  std::string Comment;
  std::string Created;  // "yyyy-mm-dd" (a date and time is kept as written)
  int32_t Resolution = 0;
  int32_t Precision = 0;
  int32_t MapId = 0;
  std::string Area;
  std::string LatitudeText;
  std::string LongitudeText;
  double CentreLat = 0;
  double CentreLong = 0;
  std::string PackageId;
  std::string OwnerId;
  int32_t MaxDepth = 0;
  int32_t MinDepth = 0;
  double ContourInterval = 0;
  int32_t VerticalScale = 0;
  int32_t CellSize = 0;
  int32_t SpareValue = 0;
  std::string Reserved;
};
// The header last read.
extern TKelpakHeader KelpakHeader;

// The header's lines as a package stores them: the 19 fields, a line of 64
// blanks and "Dummy".
std::vector<std::string> KelpakHeaderLines(const TKelpakHeader& Header);
// The fields from decoded lines. A missing line among 1..18 or a bad number
// raises EConvertError; line 19 missing or bad gives 1. Lines 10 and 11 take
// "." or "," as the decimal separator.
TKelpakHeader ParseKelpakHeader(const std::vector<std::string>& Lines);
// Reads section 6 of the file, sets KelpakHeader and returns it.
TKelpakHeader ReadKelpakHeader(const std::string& FileName);

// The preview: nothing when the file does not exist; a null image when the
// preview section is empty or is not a JPEG that decodes (error, when
// given, says why; it stays empty for an empty section). Previews are made
// at 200 x 150: one claiming more than kKelpakPreviewMaxPixels is decoded
// scaled down, or refused (null) beyond 8 times that side or, progressive,
// beyond the decoder's bound for that cap (platform/gui/Jpeg.h).
constexpr qint64 kKelpakPreviewMaxPixels = qint64(2048) * 2048;
std::optional<QImage> LoadKelpakThumbnail(const std::string& FileName, QString* error = nullptr);

// False for an empty text or one holding a forbidden character. For file
// names (map titles): " * / : < > ? \ | and control characters, and the
// names "." and ".."; otherwise: " ' + / ; < = > [ \ ] |.
bool HasOnlyValidChars(const std::string& Text, bool ForFileName);

// 32 upper-case hexadecimal digits from a new UUID.
std::string NewKelpakId();

}  // namespace hx
