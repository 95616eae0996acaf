/*
 * Packs seven byte sections into one map package stream and reads them back one section at a time.
 * A header read goes through ReadKelpakSection, which reads the size table, seeks over the earlier
 * sections and returns the bytes; DecodeKelpakText turns them into lines and ParseKelpakHeader
 * into fields. The preview takes the same first step and then goes to the JPEG decoder.
 * KelpakSizes and KelpakHeader are shared state: reading a size table replaces the first, and a
 * header read that succeeds replaces the second. Small helpers check names and make ids.
 */
#include "store/Kelpak.h"

#include <QFile>
#include <QUuid>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>

#include "foundation/Format.h"
#include "platform/CaseFs.h"
#include "platform/gui/Jpeg.h"
#include "platform/TextCodec.h"

namespace hx {

TKelpakSizes KelpakSizes;
TKelpakHeader KelpakHeader;

// ---- stream routines ---------------------------------------------------------

void WriteInt64(QIODevice& Stream, int64_t Value) {
  char b[8];
  // The low byte goes first whatever the byte order of the machine. The cast to unsigned makes the
  // shift work on the plain bit pattern: 58 gives 3A and seven zero bytes, -1 gives eight FF
  // bytes.
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(static_cast<uint64_t>(Value) >> (8 * i));
  if (Stream.write(b, 8) != 8) throw EStreamError("Stream write error");
}

void WriteInt16(QIODevice& Stream, int16_t Value) {
  char b[2] = {static_cast<char>(Value & 0xFF), static_cast<char>((static_cast<uint16_t>(Value) >> 8) & 0xFF)};
  if (Stream.write(b, 2) != 2) throw EStreamError("Stream write error");
}

int64_t ReadInt64(QIODevice& Stream) {
  unsigned char b[8];
  if (Stream.read(reinterpret_cast<char*>(b), 8) != 8) throw EStreamError("Not enough bytes read from stream");
  uint64_t v = 0;
  // Runs from the last byte down so that byte 7 ends in the top bits, the reverse of WriteInt64.
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
  return static_cast<int64_t>(v);
}

int16_t ReadInt16(QIODevice& Stream) {
  unsigned char b[2];
  const qint64 got = Stream.read(reinterpret_cast<char*>(b), 2);
  // A device error makes read return -1; counting that as 0 bytes keeps the message at 2 missing,
  // not 3.
  if (got != 2) throw EStreamError(std::to_string(2 - std::max<qint64>(got, 0)) + " too few bytes read from stream");
  return static_cast<int16_t>(b[0] | (b[1] << 8));
}

// ---- container ---------------------------------------------------------------

QByteArray BuildKelpakStream(const QByteArray& Palette, const QByteArray& Heights, const QByteArray& RHPalette,
                             const QByteArray& RHGrid, const QByteArray& Preview, const QByteArray& Header,
                             const QByteArray& Marks) {
  const QByteArray* parts[7] = {&Palette, &Heights, &RHPalette, &RHGrid, &Preview, &Header, &Marks};
  QByteArray out;
  // 58 is the length of the table: 2 bytes of version and 7 sizes of 8 bytes.
  qint64 total = 58;
  for (const QByteArray* p : parts) total += p->size();
  out.reserve(total);
  auto put = [&out](uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.append(static_cast<char>(v >> (8 * i)));
  };
  put(2, 2);
  // All the sizes stand before the first section because a reader finds a section by adding up the
  // sizes ahead of it. An empty section still needs its zero entry.
  for (const QByteArray* p : parts) put(static_cast<uint64_t>(p->size()), 8);
  for (const QByteArray* p : parts) out.append(*p);
  return out;
}

std::string InvertBytes(const std::string& Text) {
  std::string out(Text);
  for (char& c : out) c = static_cast<char>(~static_cast<unsigned char>(c));
  return out;
}

QByteArray InvertBytes(const QByteArray& Bytes) {
  QByteArray out(Bytes);
  for (char& c : out) c = static_cast<char>(~static_cast<unsigned char>(c));
  return out;
}

QByteArray EncodeKelpakText(const std::vector<std::string>& Lines) {
  std::string text;
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (i) text += "\r\n";
    text += Lines[i];
  }
  // The trim compares unsigned bytes. Where char is signed, the bytes of a UTF-8 character would
  // be negative and would be cut off as if they were blanks.
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  text = text.substr(b, e - b);
  bool lossless = true;
  // One character outside Windows-1252 switches the whole text to UTF-8. The section stores no
  // mark of which encoding was used.
  const std::string cp = Utf8ToCp1252(text, &lossless);
  const std::string inverted = InvertBytes(lossless ? cp : text);
  QByteArray out(inverted.data(), static_cast<qsizetype>(inverted.size()));
  // Added after the inversion, so this CR LF stays plain, while those between the lines are
  // complemented to F2 F5. DecodeKelpakText relies on this when it chops the ending before it
  // inverts.
  out.append("\r\n");
  return out;
}

std::vector<std::string> DecodeKelpakText(const QByteArray& Section) {
  QByteArray body = Section;
  if (body.endsWith("\r\n")) body.chop(2);
  const QByteArray plain = InvertBytes(body);
  const std::string text = DecodeLegacyText(std::string_view(plain.constData(), static_cast<size_t>(plain.size())));
  std::vector<std::string> lines;
  size_t start = 0;
  // Empty lines inside the text are kept, since the header is read by line number: "a", CR LF, CR
  // LF, "b" gives three lines. A line end at the very end adds no further line.
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    size_t end = nl;
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = nl + 1;
  }
  return lines;
}

int16_t ReadKelpakSizes(QIODevice& Stream) {
  TKelpakSizes s;
  s.Version = ReadInt16(Stream);
  for (int i = 0; i < 6; ++i) s.Sizes[i] = ReadInt64(Stream);
  // The table is 58 bytes long in version 2 and 50 in others, so this choice decides where section
  // 1 begins.
  s.Sizes[6] = s.Version == 2 ? ReadInt64(Stream) : 0;
  KelpakSizes = s;
  // A damaged table must not make a reader allocate or seek what it claims.
  const int64_t available = Stream.size() - Stream.pos();
  int64_t used = 0;
  for (int i = 0; i < 7; ++i) {
    // used never exceeds available here, so the subtraction cannot go negative, and no sum of
    // unchecked sizes is formed that could overflow. With 100 bytes available, sizes 60 and 50
    // fail at the second, as 50 > 40.
    if (s.Sizes[i] < 0 || s.Sizes[i] > available - used)
      throw EStreamError("Section " + std::to_string(i + 1) + " of the map package does not fit the file");
    used += s.Sizes[i];
  }
  return s.Version;
}

QByteArray ReadKelpakSection(const std::string& FileName, int Section) {
  if (Section < 1 || Section > 7) throw EStreamError("No section " + std::to_string(Section) + " in a map package");
  const std::string path = ResolveCase(FileName);
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly))
    throw EKelpakFileError("Cannot open file \"" + FileName + "\". " + f.errorString().toStdString());
  ReadKelpakSizes(f);
  int64_t skip = 0;
  for (int i = 0; i < Section - 1; ++i) skip += KelpakSizes.Sizes[i];
  // The stream stands just after the table, so the skip counts from there: section 3 lies behind
  // Sizes[0] + Sizes[1] bytes.
  if (!f.seek(f.pos() + skip)) throw EStreamError("Seek error in map package \"" + FileName + "\"");
  const int64_t size = KelpakSizes.Sizes[Section - 1];
  QByteArray bytes = f.read(size);
  if (bytes.size() != size) throw EStreamError("Not enough bytes read from stream");
  return bytes;
}

// ---- header ------------------------------------------------------------------

std::vector<std::string> KelpakHeaderLines(const TKelpakHeader& h) {
  // The order is the file format: ParseKelpakHeader picks each field by its line number. The
  // closing "Dummy" keeps the line of blanks from being trimmed away by EncodeKelpakText.
  return {h.Title,
          h.Comment,
          h.Created,
          IntToStr(h.Resolution),
          IntToStr(h.Precision),
          IntToStr(h.MapId),
          h.Area,
          h.LatitudeText,
          h.LongitudeText,
          FloatToStr(h.CentreLat),
          FloatToStr(h.CentreLong),
          h.PackageId,
          h.OwnerId,
          IntToStr(h.MaxDepth),
          IntToStr(h.MinDepth),
          FloatToStr(h.ContourInterval),
          IntToStr(h.VerticalScale),
          IntToStr(h.CellSize),
          IntToStr(h.SpareValue),
          std::string(64, ' '),
          "Dummy"};
}

namespace {

// Counts characters by their first bytes, skipping UTF-8 continuation bytes (10xxxxxx), and cuts
// just before character n + 1. A character is thus never split: "aéb" cut to 2 gives the three
// bytes of "aé".
std::string Utf8Cut(const std::string& text, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == n) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

// n counts from 1, as the header's lines are numbered; 0 must not be passed.
const std::string& Line(const std::vector<std::string>& lines, size_t n) {
  if (n > lines.size()) throw EConvertError("The map package header has no line " + std::to_string(n));
  return lines[n - 1];
}

int32_t IntLine(const std::vector<std::string>& lines, size_t n) {
  const std::string& t = Line(lines, n);
  int64_t v = 0;
  // Parsed in 64 bits first, so that a number beyond 32 bits is refused instead of wrapping in the
  // cast.
  if (!TryStrToInt(t, v) || v < INT32_MIN || v > INT32_MAX)
    throw EConvertError("'" + t + "' is not a valid integer value");
  return static_cast<int32_t>(v);
}

double FloatLine(const std::vector<std::string>& lines, size_t n) {
  const std::string& t = Line(lines, n);
  double v = 0;
  if (!TryStrToFloat(t, v)) throw EConvertError("'" + t + "' is not a valid floating point value");
  return v;
}

}  // namespace

TKelpakHeader ParseKelpakHeader(const std::vector<std::string>& L) {
  TKelpakHeader h;
  h.Title = Utf8Cut(Line(L, 1), TKelpakHeader::TitleCapacity);
  h.Comment = Utf8Cut(Line(L, 2), TKelpakHeader::CommentCapacity);
  h.Created = Utf8Cut(Line(L, 3), TKelpakHeader::CreatedCapacity);
  h.Resolution = IntLine(L, 4);
  h.Precision = IntLine(L, 5);
  h.MapId = IntLine(L, 6);
  h.Area = Utf8Cut(Line(L, 7), TKelpakHeader::AreaCapacity);
  h.LatitudeText = Utf8Cut(Line(L, 8), TKelpakHeader::PositionTextCapacity);
  h.LongitudeText = Utf8Cut(Line(L, 9), TKelpakHeader::PositionTextCapacity);
  // Either decimal separator; the program's own stays ".".
  h.CentreLat = FloatLine(L, 10);
  h.CentreLong = FloatLine(L, 11);
  h.PackageId = Utf8Cut(Line(L, 12), TKelpakHeader::IdCapacity);
  h.OwnerId = Utf8Cut(Line(L, 13), TKelpakHeader::IdCapacity);
  h.MaxDepth = IntLine(L, 14);
  h.MinDepth = IntLine(L, 15);
  h.ContourInterval = FloatLine(L, 16);
  h.VerticalScale = IntLine(L, 17);
  h.CellSize = IntLine(L, 18);
  h.SpareValue = 1;
  if (L.size() >= 19) {
    int64_t v = 0;
    if (TryStrToInt(L[18], v) && v >= INT32_MIN && v <= INT32_MAX) h.SpareValue = static_cast<int32_t>(v);
  }
  if (L.size() >= 20) h.Reserved = Utf8Cut(L[19], TKelpakHeader::ReservedCapacity);
  return h;
}

TKelpakHeader ReadKelpakHeader(const std::string& FileName) {
  // The global is assigned last, so a header that fails to read or parse leaves the previous one
  // in place.
  KelpakHeader = ParseKelpakHeader(DecodeKelpakText(ReadKelpakSection(FileName, ksHeader)));
  return KelpakHeader;
}

std::optional<QImage> LoadKelpakThumbnail(const std::string& FileName, QString* error) {
  if (!FileExistsCI(FileName)) return std::nullopt;
  const QByteArray jpeg = ReadKelpakSection(FileName, ksPreview);
  if (jpeg.isEmpty()) return QImage();
  return hx::decodeJpeg(jpeg, error, kKelpakPreviewMaxPixels);
}

// ---- names and ids -------------------------------------------------------------

bool HasOnlyValidChars(const std::string& Text, bool ForFileName) {
  if (Text.empty()) return false;
  static const std::string kFileName = "\"*/:<>?\\|";
  static const std::string kOther = "\"'+/;<=>[\\]|";
  const std::string& forbidden = ForFileName ? kFileName : kOther;
  for (char ch : Text) {
    if (forbidden.find(ch) != std::string::npos) return false;
    // Taken as unsigned so that UTF-8 bytes from 0x80 up do not fall below 0x20 and get refused as
    // control characters.
    const unsigned char u = static_cast<unsigned char>(ch);
    if (ForFileName && (u < 0x20 || u == 0x7F)) return false;
  }
  if (ForFileName && (Text == "." || Text == "..")) return false;
  return true;
}

std::string NewKelpakId() {
  QUuid id = QUuid::createUuid();
  std::string text = id.isNull() ? std::string("190F42AD5CEC42538AC6963197C63DA2")
                                 : id.toString(QUuid::WithBraces).toUpper().toStdString();
  std::string out;
  for (char c : text) {
    if (c != '-' && c != '{' && c != '}') out += c;
  }
  return out.substr(0, 32);
}

}  // namespace hx
