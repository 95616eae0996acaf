/*
 * Turns palette text into colour bands, each with a depth and a colour at both ends, and paints
 * them as a strip one pixel high. LoadPalette finds the file by number, LoadPaletteFile reads it,
 * and every line that parses becomes an entry in file order. SpreadDepths can then give the
 * entries new depths. BuildStrip works from the entries, LandTop, Smooth and GreyFill as they
 * stand, so it has to run after they are set.
 */
#include "store/DepthPalette.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>

#include "foundation/Format.h"
#include "foundation/Records.h"
#include "platform/CaseFs.h"
#include "platform/Prefix.h"

namespace hx {

namespace {

// Counting '\r' as blank lets files with CRLF line ends parse like the others.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool RealToZ(std::string_view token, int32_t& z) {
  double v = 0;
  if (!TryStrToFloat(token, v) || !std::isfinite(v)) return false;
  // Keeps huge values away from the integer rounding. The half unit lets through values such as
  // 2147483647.4 that still round into range; the check after rounding decides.
  if (v < double(INT32_MIN) - 0.5 || v > double(INT32_MAX) + 0.5) return false;
  const int64_t r = Round(v);
  if (r < INT32_MIN || r > INT32_MAX) return false;
  z = static_cast<int32_t>(r);
  return true;
}

bool Int(std::string_view token, int32_t& out) {
  int64_t v = 0;
  if (!TryStrToInt(token, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// Blue comes first, the order EntryColour relies on. The casts keep the low 8 bits, so 256 becomes
// 0.
std::array<uint8_t, 3> BGR(int red, int green, int blue) {
  return {static_cast<uint8_t>(blue), static_cast<uint8_t>(green), static_cast<uint8_t>(red)};
}

}  // namespace

// Takes the first eight fields and ignores what follows. "-100 0 0 80 -50 0 0 160" is a band from
// -100 to -50 with blue going from 80 to 160. Too few fields, or one that is not a number, gives
// no line.
std::optional<TPaletteLine> ReadPaletteLine(std::string_view Line) {
  std::string_view tokens[8];
  size_t i = 0, n = 0;
  while (n < 8) {
    while (i < Line.size() && IsBlank(Line[i])) ++i;
    if (i == Line.size()) return std::nullopt;
    const size_t start = i;
    while (i < Line.size() && !IsBlank(Line[i])) ++i;
    tokens[n++] = Line.substr(start, i - start);
  }
  TPaletteLine l{};
  if (!RealToZ(tokens[0], l.Z1) || !Int(tokens[1], l.Red1) || !Int(tokens[2], l.Green1) ||
      !Int(tokens[3], l.Blue1) || !RealToZ(tokens[4], l.Z2) || !Int(tokens[5], l.Red2) || !Int(tokens[6], l.Green2) ||
      !Int(tokens[7], l.Blue2))
    return std::nullopt;
  return l;
}

std::vector<TPaletteLine> ReadPaletteLines(std::string_view Text) {
  std::vector<TPaletteLine> out;
  size_t start = 0;
  // The last line counts with or without a newline; after a final newline one empty line is tried
  // and yields nothing.
  while (start <= Text.size()) {
    size_t end = Text.find('\n', start);
    if (end == std::string_view::npos) end = Text.size();
    if (auto l = ReadPaletteLine(Text.substr(start, end - start))) out.push_back(*l);
    start = end + 1;
  }
  return out;
}

std::string FormatPaletteLine(const TPaletteLine& l) {
  return Format("%d %3d %3d %3d %d %3d %3d %3d",
                {l.Z1, l.Red1, l.Green1, l.Blue1, l.Z2, l.Red2, l.Green2, l.Blue2});
}

// Packs to 0xRRGGBB: the bytes {80, 0, 255} give 0xFF0050.
uint32_t EntryColour(const std::array<uint8_t, 3>& c) {
  return (uint32_t(c[2]) << 16) | (uint32_t(c[1]) << 8) | uint32_t(c[0]);
}

TDepthPalette::TDepthPalette() {
  // A palette that cannot be read is logged and leaves the object without entries, which
  // BuildStrip draws as plain land colour.
  try {
    LoadPalette(0);
  } catch (const EDepthPaletteError& e) {
    WriteBootLog(e.what(), true);
  }
}

TDepthPalette::TDepthPalette(NoLoad) {}

std::string TDepthPalette::PalettePath(int N) {
  return JoinPath(JoinPath(ConfigRecord.DataPath, AppClass.PalettesFolder), "pal" + std::to_string(N) + ".cpt");
}

void TDepthPalette::LoadPalette(int N) { LoadPaletteFile(PalettePath(N)); }

void TDepthPalette::LoadPaletteFile(const std::string& Path) {
  QByteArray bytes;
  std::string why;
  switch (ReadFileCapped(ResolveCase(Path), kPaletteFileCap, bytes, &why)) {
    case CappedRead::Ok: break;
    case CappedRead::CannotOpen: throw EDepthPaletteError("Cannot open the palette " + Path + ": " + why);
    case CappedRead::CannotRead: throw EDepthPaletteError("Cannot read the palette " + Path + ": " + why);
    case CappedRead::TooLarge: throw EDepthPaletteError("Invalid palette " + Path + ": " + why);
  }
  // Cleared only after the read succeeded, so a failed load keeps the current palette.
  Clear();
  for (const TPaletteLine& l : ReadPaletteLines(std::string_view(bytes.constData(), size_t(bytes.size()))))
    AddEntry(l.Z1, l.Z2, l.Red1, l.Green1, l.Blue1, l.Red2, l.Green2, l.Blue2);
}

int TDepthPalette::AddEntry(int32_t Z1, int32_t Z2, int Red1, int Green1, int Blue1, int Red2, int Green2,
                            int Blue2) {
  entries_.push_back({Z1, Z2, BGR(Red1, Green1, Blue1), BGR(Red2, Green2, Blue2)});
  return static_cast<int>(entries_.size()) - 1;
}

// Cuts the range into equal bands from Deep upwards and keeps the colours. With Shallow 0, Deep
// -100 and 4 entries the bands are -100 to -75, -75 to -50, -50 to -25 and -25 to 0; each ends
// where the next begins.
void TDepthPalette::SpreadDepths(int32_t Shallow, int32_t Deep, int32_t landTop) {
  LandTop = landTop;
  const int64_t n = static_cast<int64_t>(entries_.size());
  const int64_t d = std::llabs(int64_t(Deep) - int64_t(Shallow));
  for (int64_t i = 0; i < n; ++i) {
    entries_[size_t(i)].Z1 = static_cast<int32_t>(Deep + d * i / n);
    entries_[size_t(i)].Z2 = static_cast<int32_t>(Deep + d * (i + 1) / n);
  }
}

uint32_t TDepthPalette::BlendColour(int A, int B, uint32_t Colour1, uint32_t Colour2) {
  float f = static_cast<float>(A) / static_cast<float>(B);
  // 0 / 0 counts as 0 and gives Colour1; a positive A over 0 is infinite and is clamped to
  // Colour2.
  if (std::isnan(f)) f = 0;
  f = std::clamp(f, 0.0f, 1.0f);
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const float c1 = static_cast<float>((Colour1 >> shift) & 0xFF);
    const float c2 = static_cast<float>((Colour2 >> shift) & 0xFF);
    const float v = f * c2 + (1.0f - f) * c1;
    out |= static_cast<uint32_t>(std::clamp(std::nearbyint(v), 0.0f, 255.0f)) << shift;
  }
  return out;
}

namespace {

void Put(QImage& img, int x, uint32_t rgb) {
  uchar* p = img.scanLine(0) + 3 * x;
  p[0] = static_cast<uchar>(rgb >> 16);
  p[1] = static_cast<uchar>(rgb >> 8);
  p[2] = static_cast<uchar>(rgb);
}

}  // namespace

void TDepthPalette::BuildStrip() {
  constexpr int W = kStripWidth;
  QImage strip(W, 1, QImage::Format_RGB888);
  const int n = static_cast<int>(entries_.size());
  const uint32_t land = GreyFill ? kPaletteGrey : kPaletteWhite;

  if (n == 0) {
    // Nothing to show: the whole strip in the land colour.
    strip.fill(QColor::fromRgb(land));
    StripStart = StripEnd = 0;
    strip_ = strip;
    return;
  }

  int covered;
  if (n <= W) {
    // Whole pixels per band; the remainder takes the last band's end colour. If W were 10, 3
    // entries would get 3 pixels each and cover 9.
    const int step = W / n;
    for (int i = 0; i < n; ++i) {
      const uint32_t c1 = EntryColour(entries_[size_t(i)].Colour1);
      const uint32_t c2 = EntryColour(entries_[size_t(i)].Colour2);
      for (int p = i * step; p < (i + 1) * step; ++p) Put(strip, p, Smooth ? BlendColour(p - i * step, step, c1, c2) : c1);
    }
    covered = n * step;
    const uint32_t last = EntryColour(entries_.back().Colour2);
    for (int p = covered; p < W; ++p) Put(strip, p, last);
  } else {
    // More bands than pixels: each pixel shows the band it falls in.
    for (int p = 0; p < W; ++p) Put(strip, p, EntryColour(entries_[size_t(int64_t(p) * n / W)].Colour1));
    covered = W;
  }

  StripStart = entries_.front().Z1;
  // Extends the depth scale over the filler pixels. With W 10, 9 covered and bands from -90 to 0,
  // 10 * 90 / 9 = 100 puts the end at 10.
  const double end =
      double(Round(double(W) * (double(entries_.back().Z2) - double(StripStart)) / double(covered))) + StripStart;
  StripEnd = static_cast<int32_t>(std::clamp(end, double(INT32_MIN), double(INT32_MAX)));

  if (LandTop > 0 && StripEnd != StripStart) {
    QImage work(W, 1, QImage::Format_RGB888);
    work.fill(QColor::fromRgb(land));
    // How many times the range up to LandTop exceeds the strip's own. From -100 to 0 with LandTop
    // 100, k is 2: the colours shrink into the left half and land fills the rest.
    const float k = static_cast<float>(int64_t(LandTop) - StripStart) / static_cast<float>(int64_t(StripEnd) - StripStart);
    const uchar* src = strip.constScanLine(0);
    uchar* dst = work.scanLine(0);
    // Only pixels of the strip are written: a palette whose shallow end lies
    // above the land top would otherwise reach past its end.
    auto copy = [&](float target, int p) {
      // Written as a negated test so that NaN is refused too, before the conversion to int.
      if (!(target >= 0.0f && target < float(W))) return;
      const int t = static_cast<int>(target);
      std::copy(src + 3 * p, src + 3 * p + 3, dst + 3 * t);
    };
    for (int p = 0; p < W; ++p) {
      // Both targets are written because rounding alone can leave gaps when k is below 1. With k
      // 0.8, pixels 2 and 3 fall at 2.5 and 3.75; rounding gives 2 and 4, and truncation fills 3.
      const float q = static_cast<float>(p) / k;
      copy(std::nearbyint(q), p);
      copy(std::trunc(q), p);
    }
    const float dLast = std::trunc(static_cast<float>(W - 1) / k);
    const int d = std::isfinite(dLast) ? static_cast<int>(std::clamp(dLast, -1.0f, float(W))) : W;
    if (StripEnd < 0) {
      // The shallowest water colour reaches up to sea level.
      if (StripStart != 0) {
        // The same ratio measured to depth 0, so (W - 1) / k0 is the pixel of sea level. From -100
        // with LandTop 100, k0 is 2 and that is the middle of the strip.
        const float k0 = static_cast<float>(int64_t(LandTop) - StripStart) / static_cast<float>(-int64_t(StripStart));
        float wf = std::nearbyint(static_cast<float>(W - 1) / k0);
        if (StripEnd <= -5) wf -= 1;
        const int w = std::isfinite(wf) ? static_cast<int>(std::clamp(wf, -1.0f, float(W - 1))) : -1;
        for (int p = std::max(d + 1, 0); p <= w; ++p) std::copy(src + 3 * (W - 1), src + 3 * W, dst + 3 * p);
      }
    } else if (k > 10.0f && d >= 0 && d < W - 1) {
      // The shore, in a strip that land dominates.
      Put(work, d, kPaletteWhite);
    }
    strip = work;
  }
  strip_ = strip;
}

void FillGradientRect(QPainter& Canvas, int Left, int Top, uint32_t TopColour, uint32_t BottomColour, int Right,
                      int Bottom) {
  // Right and Bottom are exclusive, so neighbouring rectangles can share an edge value; an empty
  // or reversed one draws nothing.
  if (Right <= Left || Bottom <= Top) return;
  QLinearGradient g(0, Top, 0, Bottom);
  g.setColorAt(0, QColor::fromRgb(TopColour));
  g.setColorAt(1, QColor::fromRgb(BottomColour));
  Canvas.fillRect(QRect(Left, Top, Right - Left, Bottom - Top), QBrush(g));
}

}  // namespace hx
