/*
 * Keeps a palette in three layers: the editable texts and colours in fields_, the converted table
 * in classes_, and the packed list active_ that class lookups scan. Loading or editing fills
 * fields_; RedrawChart then paints the chart image from them and, through CollectClasses and
 * IndexClasses, brings the other two layers up to date. TakeFields does the same without the
 * painting. Class lookups read active_, while colour lookups map a reading to a pixel of the
 * painted chart, so edits to the bounds reach neither until one of these steps has run. The axis
 * limits likewise act on lookups and painting only after UpdateAxisRanges has copied them into the
 * working ranges.
 */
#include "mapedit/RHPalette.h"

#include <QDate>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "foundation/ColourText.h"
#include "foundation/Format.h"
#include "platform/CaseFs.h"
#include "store/DepthPalette.h"

namespace hx {
namespace {

constexpr double kW = TRHPalette::kChartSize;
constexpr double kH = TRHPalette::kChartSize;
constexpr const char* kBadBoxes =
    "Please ensure all boxes have a valid value or first box in line is empty to ignore.";
constexpr const char* kDescMarker = "*DESC*,*DESC*,*DESC*";

// Red sits in the lowest byte, the reverse of QRgb: Rgb(0, 95, 0) is 95 * 256 = 24320. Values
// bound for the chart image therefore go through ColourToRgb, and pixels read back go through
// RgbToColour.
int32_t Rgb(int r, int g, int b) { return int32_t(uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16)); }

// Strips control characters as well as spaces. The cast to uint8_t matters: with a signed char,
// bytes from 0x80 up would compare as negative and be cut off too.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && uint8_t(s[a]) <= ' ') ++a;
  while (b > a && uint8_t(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

// A bound text as a number; an empty text is no number.
bool BoundValue(const std::string& text, double& v) {
  const std::string t = Trim(text);
  return !t.empty() && TryStrToFloat(t, v);
}

std::string NotFloat(const std::string& text) { return "'" + text + "' is not a valid floating point value"; }
std::string NotInteger(const std::string& text) { return "'" + text + "' is not a valid integer value"; }

// A decimal class number "1" .. "30" (digits only).
int ClassNumber(const std::string& text) {
  // Two digits at most, so the sum below cannot overflow. "07" gives 7; "0", "31" and "x" give 0,
  // which callers take as "no class".
  if (text.empty() || text.size() > 2) return 0;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v >= 1 && v <= TRHPalette::kClasses ? v : 0;
}

// A field written so the reader gets it back: as it stands when it holds no
// separator, else between double quotes with inner quotes doubled.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}
std::string FileField(const std::string& s) {
  // An empty text counts as plain and is written as nothing between two commas; SplitCommaText
  // reads that back as an empty field, so unused bounds keep their place in the line.
  const bool plain = std::none_of(s.begin(), s.end(), [](char c) { return uint8_t(c) <= ' ' || c == ',' || c == '"'; });
  return plain ? s : Quoted(s);
}

// Truncates a pixel coordinate of 0..379 held in extended precision, through a
// double (a direct conversion changes the x87 rounding mode twice, slowly);
// a double rounded up onto the next integer is taken back.
int TruncPixel(long double v) {
  // A value a hair below 42 can become exactly 42.0 as a double; the cast then gives 42, which is
  // greater than v, and the step back restores 41.
  int i = int(double(v));
  if (static_cast<long double>(i) > v) --i;
  return i;
}

// Rounds a chart coordinate (halves to even) without ever overflowing.
int ChartRound(double v) { return int(std::nearbyint(std::clamp(v, -1e6, 1e6))); }

std::string FileNameWithoutExtension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of('/');
  // A dot that belongs to a folder is no extension: "a.b/c" comes back whole, while "a/c.rh" gives
  // "a/c".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

}  // namespace

// ---------------------------------------------------------------------------

TRHPalette::TRHPalette() : chart_(kChartSize, kChartSize, QImage::Format_RGB32) {
  // Both layers start with the same descriptions and colours. The bound texts start empty, so no
  // class counts as active until bounds are set and collected.
  for (int n = 1; n <= kClasses; ++n) {
    fields_[size_t(n)].Key = std::to_string(n);
    fields_[size_t(n)].Description = DefaultDescription(n);
    classes_[size_t(n)].Description = fields_[size_t(n)].Description;
  }
  SetDefaultColours();
  for (int n = 1; n <= kClasses; ++n) classes_[size_t(n)].Colour = fields_[size_t(n)].Colour;
  chart_.fill(QColor::fromRgb(ColourToRgb(noClassColour_)));
}

namespace {
long double RoxannOf(int32_t raw) {
  // A raw reading of 10000 gives the square root of 4.095, about 2.024. The table and the direct
  // path share this function, so a reading gets the same value on either side of the table's end.
  return std::sqrt(static_cast<long double>(raw) / 10000.0L * 4095.0L / 1000.0L);
}
// Readings of the sounders lie well inside this range: a table of the very
// same values spares the chart's per-cell lookups their square roots.
constexpr int32_t kRoxannTable = 16384;
const std::vector<long double>& RoxannTable() {
  // Built once, on the first call, and shared by all palettes from then on.
  static const std::vector<long double> table = [] {
    std::vector<long double> t(kRoxannTable);
    for (int32_t v = 0; v < kRoxannTable; ++v) t[size_t(v)] = v == 0 ? 0.0L : RoxannOf(v);
    return t;
  }();
  return table;
}
}  // namespace

long double TRHPalette::Roxann(int32_t raw) {
  // Zero and negative readings stop here, so the square root never sees a negative number and the
  // table index is never below 0.
  if (raw <= 0) return 0.0L;
  if (raw < kRoxannTable) return RoxannTable()[size_t(raw)];
  return RoxannOf(raw);
}

double TRHPalette::HoldLimit(double value) {
  // NaN must be replaced first, since clamp would let it through. The result has at most two
  // decimals, for example 12.35 from 12.346 when that lies within the limit.
  if (std::isnan(value)) value = 0;
  value = std::clamp(value, 0.0, kLimitMax);
  return std::round(value * 100.0) / 100.0;
}

int32_t TRHPalette::DefaultColour(int n) {
  // Six shades each of green, red, purple, yellow and orange. The groups match the hardness
  // columns of FillDefaultGrid(0), where classes 1 to 6 share the first column, 7 to 12 the
  // second, and so on.
  static const int32_t colours[kClasses] = {
      Rgb(0, 95, 0),     Rgb(0, 127, 0),    Rgb(0, 159, 0),    Rgb(0, 191, 0),    Rgb(0, 223, 0),
      Rgb(0, 255, 0),    Rgb(159, 0, 0),    Rgb(178, 0, 0),    Rgb(197, 0, 0),    Rgb(217, 0, 0),
      Rgb(236, 0, 0),    Rgb(255, 0, 0),    Rgb(95, 0, 95),    Rgb(127, 0, 127),  Rgb(159, 0, 159),
      Rgb(191, 0, 191),  Rgb(223, 0, 223),  Rgb(255, 0, 255),  Rgb(191, 159, 0),  Rgb(204, 178, 0),
      Rgb(217, 197, 0),  Rgb(229, 217, 0),  Rgb(242, 236, 0),  Rgb(255, 255, 0),  Rgb(191, 64, 0),
      Rgb(204, 83, 0),   Rgb(217, 102, 0),  Rgb(229, 122, 0),  Rgb(242, 141, 0),  Rgb(255, 160, 0)};
  return n >= 1 && n <= kClasses ? colours[n - 1] : 0;
}

const char* TRHPalette::DefaultDescription(int n) {
  switch (n) {
    case 1: return "Rough / some Seagrass";
    case 3: return "Dense weed on Sand";
    case 6: return "Weed on rock";
    case 7: return "Course Gravel";
    case 9: return "Boulders";
    case 11: return "Flat Rock";
    case 12: return "Bedrock";
    case 14: return "Fine Gravel";
    case 15: return "Gravel";
    case 18: return "Coral";
    case 19: return "Fine Sand";
    case 21: return "Medium Sand";
    case 22: return "Coarse Sand";
    case 24: return "Hardpacked Sand";
    case 25: return "Cohesive Sand";
    case 27: return "Mud";
    case 30: return "Silt";
    default: return "";
  }
}

// ---- fields ----------------------------------------------------------------

void TRHPalette::SetScaleIndex(int index) {
  // An unknown index falls back to the default scale. The chart needs no repaint, because the
  // bounds are drawn in axis units either way; the scale only changes how readings are converted
  // in the lookups.
  const int v = index == kRoxannScale ? kRoxannScale : kDefaultScale;
  if (v != scale_) Modified = true;
  scale_ = v;
}

double TRHPalette::Limit(Axis a) const {
  switch (a) {
    case Axis::RoughMax: return roughMax_;
    case Axis::RoughMin: return roughMin_;
    case Axis::HardMin: return hardMin_;
    case Axis::HardMax: return hardMax_;
  }
  return 0;
}

bool TRHPalette::SetLimit(Axis a, double value) {
  double* field = nullptr;
  switch (a) {
    case Axis::RoughMax: field = &roughMax_; break;
    case Axis::RoughMin: field = &roughMin_; break;
    case Axis::HardMin: field = &hardMin_; break;
    case Axis::HardMax: field = &hardMax_; break;
  }
  // Only the stored limit changes here. The working ranges used by painting and lookups keep their
  // old values until UpdateAxisRanges runs, which LimitChanged does.
  const double held = HoldLimit(value);
  // Compared as two-decimal text, so a difference too small to be shown does not count as a
  // change.
  const bool changed = FormatFloat("0.00", held) != FormatFloat("0.00", *field);
  *field = held;
  return changed;
}

void TRHPalette::SetBoundText(int n, int bound, const std::string& text) {
  // A class or bound number out of range throws through at(). The flag is raised only when the
  // text differs, so writing the same values back, as ShowClasses often does, leaves the palette
  // unmodified.
  std::string& t = fields_.at(size_t(n)).Bound.at(size_t(bound));
  if (t != text) Modified = true;
  t = text;
}

void TRHPalette::SetClassFieldColour(int n, int32_t colour, bool byUser) {
  fields_.at(size_t(n)).Colour = colour;
  // SetClassBounds passes false; there the bound texts raise the flag themselves if they differ.
  if (byUser) Modified = true;
}

void TRHPalette::SetDescription(int n, const std::string& text) {
  // Written to both layers, so ClassDescription and the legend show the new text without waiting
  // for a redraw.
  fields_.at(size_t(n)).Description = text;
  classes_.at(size_t(n)).Description = text;
}

void TRHPalette::ClearAllFields() {
  // Clears the fields only and leaves the colours. The class table keeps answering lookups with
  // the old bounds until the fields are collected.
  for (int n = 1; n <= kClasses; ++n) {
    for (int b = 0; b < 4; ++b) SetBoundText(n, b, "");
    fields_[size_t(n)].Description.clear();
  }
}

// ---- class table and chart --------------------------------------------------

void TRHPalette::UpdateAxisRanges() {
  FRoughMax = roughMax_;
  FRoughMin = roughMin_;
  FRoughRange = roughMax_ - roughMin_;
  FHardMax = hardMax_;
  FHardMin = hardMin_;
  FHardRange = hardMax_ - hardMin_;
}

void TRHPalette::SetDefaultColours() {
  for (int n = 1; n <= kClasses; ++n) fields_[size_t(n)].Colour = DefaultColour(n);
}

bool TRHPalette::ConvertBounds(const TRHClassFields& f, TsGridPos& c, std::string* error) const {
  double v[4];
  // All four bounds are read before any is stored, so a refused line leaves c untouched.
  for (int b = 0; b < 4; ++b) {
    if (!BoundValue(f.Bound[size_t(b)], v[b])) {
      if (error) *error = kBadBoxes;
      return false;
    }
  }
  c.RoughMin = v[0];
  c.RoughMax = v[1];
  c.HardMin = v[2];
  c.HardMax = v[3];
  return true;
}

void TRHPalette::Paint(int n, const TRHClassFields& f, const double v[4]) {
  (void)n;
  // Written as "not greater than" so that a NaN range is refused along with a zero or negative
  // one, before the divisions below.
  if (!(FRoughRange > 0) || !(FHardRange > 0)) return;
  // Rows count downwards while roughness grows upwards, hence the subtraction from the height. On
  // an axis of 0 to 10, a class from 2 to 4 gives bottom = 380 - 76 = 304 and top = 380 - 152 =
  // 228, so rows 228 to 303 are filled.
  const int bottom = int(kH) - ChartRound((v[0] - FRoughMin) / FRoughRange * kH);
  const int top = int(kH) - ChartRound((v[1] - FRoughMin) / FRoughRange * kH);
  const int left = ChartRound((v[2] - FHardMin) / FHardRange * kW);
  const int right = ChartRound((v[3] - FHardMin) / FHardRange * kW);
  // The right and bottom edges are exclusive, so two classes that share a bound meet without a gap
  // or an overlap. Cutting to the image here also keeps the fill below inside each scan line.
  const int x0 = std::max(left, 0), x1 = std::min(right, kChartSize);
  const int y0 = std::max(top, 0), y1 = std::min(bottom, kChartSize);
  if (x1 <= x0 || y1 <= y0) return;
  const QRgb rgb = 0xFF000000u | ColourToRgb(f.Colour);
  for (int y = y0; y < y1; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(chart_.scanLine(y));
    std::fill(line + x0, line + x1, rgb);
  }
}

bool TRHPalette::RedrawChart(std::string* error) {
  UpdateAxisRanges();
  chart_.fill(QColor::fromRgb(ColourToRgb(noClassColour_)));
  // Painted from 30 down to 1, so where classes overlap the lowest number lies on top.
  // ClassIndexAt also gives the lowest number, and the two orders must stay in step.
  for (int n = kClasses; n >= 1; --n) {
    const TRHClassFields& f = fields_[size_t(n)];
    // An empty first box means the line is unused. The test is on the raw text: a box holding only
    // blanks is not empty, and ConvertBounds refuses it.
    if (f.Bound[kRoughMin].empty()) continue;
    TsGridPos c;
    if (!ConvertBounds(f, c, error)) return false;
    const double v[4] = {c.RoughMin, c.RoughMax, c.HardMin, c.HardMax};
    Paint(n, f, v);
  }
  // The table is taken over only after every used line has converted; a bad text returns earlier
  // and leaves the class table as it was.
  return CollectClasses(error);
}

bool TRHPalette::CollectClasses(std::string* error) {
  // Every text first, so a bad one leaves the table as it was.
  for (int n = 1; n <= kClasses; ++n) {
    // Unlike the drawing loop, this also checks lines whose first box is empty: a blank box
    // passes, but a text that is no number refuses the whole table.
    for (const auto& t : fields_[size_t(n)].Bound) {
      double v = 0;
      if (!Trim(t).empty() && !BoundValue(t, v)) {
        if (error) *error = kBadBoxes;
        return false;
      }
    }
  }
  for (int n = 1; n <= kClasses; ++n) {
    const TRHClassFields& f = fields_[size_t(n)];
    TsGridPos& c = classes_[size_t(n)];
    c.RoughMinText = f.Bound[kRoughMin];
    c.RoughMaxText = f.Bound[kRoughMax];
    c.HardMinText = f.Bound[kHardMin];
    c.HardMaxText = f.Bound[kHardMax];
    c.Colour = f.Colour;
    c.Description = f.Description;
    double v = 0;
    // An empty text leaves the previous number standing. For an unused line that has no effect,
    // because IndexClasses skips a class whose rough minimum text is empty.
    if (BoundValue(c.RoughMinText, v)) c.RoughMin = v;
    if (BoundValue(c.RoughMaxText, v)) c.RoughMax = v;
    if (BoundValue(c.HardMinText, v)) c.HardMin = v;
    if (BoundValue(c.HardMaxText, v)) c.HardMax = v;
  }
  IndexClasses();
  return true;
}

void TRHPalette::IndexClasses() {
  // Packs the used classes together in ascending order, which is what makes the lowest number win
  // in ClassIndexAt. It must run after every change to classes_, or lookups go on using the old
  // bounds.
  activeCount_ = 0;
  for (int n = 1; n <= kClasses; ++n) {
    const TsGridPos& c = classes_[size_t(n)];
    if (c.RoughMinText.empty()) continue;
    active_[size_t(activeCount_++)] = {c.RoughMin, c.RoughMax, c.HardMin, c.HardMax, n};
  }
}

bool TRHPalette::TakeFields(std::string* error) { return CollectClasses(error); }

void TRHPalette::ShowClasses() {
  // The way back from CollectClasses: the table overwrites the fields. Key is not copied, as it
  // exists only in the fields and stays with the line when classes move.
  for (int n = 1; n <= kClasses; ++n) {
    const TsGridPos& c = classes_[size_t(n)];
    SetBoundText(n, kRoughMin, c.RoughMinText);
    SetBoundText(n, kRoughMax, c.RoughMaxText);
    SetBoundText(n, kHardMin, c.HardMinText);
    SetBoundText(n, kHardMax, c.HardMaxText);
    fields_[size_t(n)].Colour = c.Colour;
    fields_[size_t(n)].Description = c.Description;
  }
}

// ---- lookups -----------------------------------------------------------------

int TRHPalette::ClassIndexAt(Hardness h, Roughness r) const {
  if (scale_ == kRoxannScale) {
    // The transformed values keep their extended precision: each is compared
    // with the (double) bounds through the doubles just below and above it,
    // which give the same answers as the extended value itself.
    long double hv = Roxann(h.value), rv = Roxann(r.value);
    // A reading beyond an axis is held at its end, so it gets the class that touches that edge
    // rather than none.
    if (hv < FHardMin) hv = FHardMin;
    if (hv > FHardMax) hv = FHardMax;
    if (rv < FRoughMin) rv = FRoughMin;
    if (rv > FRoughMax) rv = FRoughMax;
    // (The values are at least 0, so a neighbour is one step of the bits.)
    auto below = [](long double v) {  // bound <= v  <=>  bound <= below(v)
      const double d = double(v);
      // This branch needs v < d, and v is at least 0, so d is above 0 and subtracting one from its
      // bits cannot wrap around.
      return v >= d ? d : std::bit_cast<double>(std::bit_cast<uint64_t>(d) - 1);
    };
    auto above = [](long double v) {  // v <= bound  <=>  above(v) <= bound
      const double d = double(v);
      return v <= d ? d : std::bit_cast<double>(std::bit_cast<uint64_t>(d) + 1);
    };
    const double rLow = below(rv), rHigh = above(rv), hLow = below(hv), hHigh = above(hv);
    for (int i = 0; i < activeCount_; ++i) {
      const TActiveClass& c = active_[size_t(i)];
      if ((c.RoughMin <= rLow) & (rHigh <= c.RoughMax) & (c.HardMin <= hLow) & (hHigh <= c.HardMax)) return c.n;
    }
    return 0;
  }
  // Raw values are integers: a double holds them exactly.
  double hv = h.value, rv = r.value;
  // The same hold at the axis ends: with a hardness maximum of 10, a reading of 12 is looked up as
  // 10.
  if (hv < FHardMin) hv = FHardMin;
  if (hv > FHardMax) hv = FHardMax;
  if (rv < FRoughMin) rv = FRoughMin;
  if (rv > FRoughMax) rv = FRoughMax;
  for (int i = 0; i < activeCount_; ++i) {
    const TActiveClass& c = active_[size_t(i)];
    // One branch per class rather than four.
    if ((c.RoughMin <= rv) & (rv <= c.RoughMax) & (c.HardMin <= hv) & (hv <= c.HardMax)) return c.n;
  }
  return 0;
}

std::string TRHPalette::ClassDescription(Roughness r, Hardness h) const {
  const int n = ClassIndexAt(h, r);
  return n > 0 ? classes_[size_t(n)].Description : std::string();
}

TChartPixel TRHPalette::ValueToPixel(Roughness r, Hardness h) const {
  // When no position can be worked out, the bottom left pixel is given, so callers always get a
  // pixel inside the chart.
  const TChartPixel failed{0, kChartSize - 1};
  long double x, y;
  if (scale_ == kRoxannScale) {
    // A reading of zero or less goes straight to the left column, or for roughness to the bottom
    // row, without touching the range; only positive readings need the division and its zero
    // check.
    if (h.value <= 0) {
      x = 0;
    } else {
      if (FHardRange == 0) return failed;
      x = (Roxann(h.value) - FHardMin) / FHardRange * kW;
    }
    if (r.value <= 0) {
      y = kH - 1;
    } else {
      if (FRoughRange == 0) return failed;
      y = kH - (Roxann(r.value) - FRoughMin) / FRoughRange * kH;
    }
  } else {
    double xd = 0, dy = 0;
    // A reading below the minimum keeps its 0 and so lands on the left or bottom edge. For
    // roughness, dy = 0 gives row 380, which the clamp below brings to 379.
    if (h.value >= FHardMin) {
      if (FHardRange == 0) return failed;
      xd = (h.value - FHardMin) / FHardRange * kW;
    }
    if (r.value >= FRoughMin) {
      if (FRoughRange == 0) return failed;
      dy = (r.value - FRoughMin) / FRoughRange * kH;
    }
    double yd = kH - dy;
    if (std::isnan(xd) || std::isnan(yd)) return failed;
    xd = std::clamp(xd, 0.0, kW - 1);
    yd = std::clamp(yd, 0.0, kH - 1);
    return {int(xd), int(yd)};
  }
  if (std::isnan(x) || std::isnan(y)) return failed;
  x = std::clamp<long double>(x, 0, kW - 1);
  y = std::clamp<long double>(y, 0, kH - 1);
  return {TruncPixel(x), TruncPixel(y)};
}

int32_t TRHPalette::PixelColour(const TChartPixel& p) const {
  // A pixel outside the chart gives colour 0 instead of reading past the image.
  if (p.x < 0 || p.y < 0 || p.x >= chart_.width() || p.y >= chart_.height()) return 0;
  const QRgb rgb = reinterpret_cast<const QRgb*>(chart_.constScanLine(p.y))[p.x];
  return RgbToColour(rgb & 0xFFFFFFu);
}

// Reads the painted chart, so the answer is that of the last redraw, with the no-class colour in
// the gaps. ClassColour reads the field instead and follows a colour edit at once.
int32_t TRHPalette::ColourAt(Roughness r, Hardness h) const { return PixelColour(ValueToPixel(r, h)); }

int32_t TRHPalette::ClassColour(int n) const {
  if (n < 1 || n > kClasses) return 0;
  return fields_[size_t(n)].Colour;
}

void TRHPalette::FillLegend(TLegendRows& rows) const {
  while (rows.size() < size_t(kClasses)) rows.emplace_back();
  // Rows are packed, so a row index is not a class number: with only classes 2 and 5 in use they
  // fill rows 0 and 1, and Key tells them apart. The final resize drops what is left over,
  // including rows the caller passed in.
  size_t k = 0;
  for (int n = 1; n <= kClasses; ++n) {
    const TsGridPos& c = classes_[size_t(n)];
    if (c.RoughMinText.empty()) continue;
    rows[k] = {fields_[size_t(n)].Key, c.Description};
    ++k;
  }
  rows.resize(k);
}

// ---- editing ------------------------------------------------------------------

float TRHPalette::PixelToRough(int row) const {
  // Row 0 gives the maximum, and row 380, one past the last, the minimum. On an axis of 0 to 10,
  // row 228 gives 152 / 380 * 10 = 4, the inverse of the mapping in Paint.
  return float((kH - row) / kH * FRoughRange + FRoughMin);
}

float TRHPalette::PixelToHard(int column) const {
  // The right edge of the column is taken, so column 379 reaches the maximum exactly; column 0
  // lies 1/380 of the range above the minimum.
  return float((column + 1) / kW * FHardRange + FHardMin);
}

int TRHPalette::SelectClassAt(float hardness, float roughness, std::string* error) const {
  // Works on the field texts, so bounds not yet collected already count. The scan starts at 30, so
  // in an overlap the highest number is returned, where ClassIndexAt gives the lowest. The result
  // is 0 for no class and -1 for a text that is no number.
  for (int n = kClasses; n >= 1; --n) {
    const TRHClassFields& f = fields_[size_t(n)];
    if (f.Bound[kRoughMin].empty()) continue;
    float v[4];
    for (int b = 0; b < 4; ++b) {
      double d = 0;
      if (!TryStrToFloat(f.Bound[size_t(b)], d)) {
        if (error) *error = NotFloat(f.Bound[size_t(b)]);
        return -1;
      }
      v[b] = float(d);
    }
    // Strict comparisons: a point exactly on a bound selects nothing.
    if (v[0] < roughness && roughness < v[1] && v[2] < hardness && hardness < v[3]) return n;
  }
  return 0;
}

std::string TRHPalette::FormatBound(double value) { return FormatFloat("0.000", value); }

void TRHPalette::SetClassBounds(int n, const std::array<double, 4>& bounds, int32_t colour) {
  // The order is rough minimum, rough maximum, hard minimum, hard maximum, as in the Bound array
  // and in the class lines of the file.
  for (int b = 0; b < 4; ++b) SetBoundText(n, b, FormatBound(bounds[size_t(b)]));
  SetClassFieldColour(n, colour, false);
}

bool TRHPalette::ClearLine(int n, std::string* error) {
  if (n < 1 || n > kClasses) return false;
  // The fields are collected first, because ShowClasses below overwrites them all from the table;
  // without this, edits pending in other lines would be lost.
  if (!TakeFields(error)) return false;
  TsGridPos& c = classes_[size_t(n)];
  c.RoughMinText.clear();
  c.RoughMaxText.clear();
  c.HardMinText.clear();
  c.HardMaxText.clear();
  c.Description.clear();
  // The colour is kept; only the bounds and the description are emptied, which makes the line
  // unused.
  c.RoughMin = c.RoughMax = c.HardMin = c.HardMax = 0;
  IndexClasses();
  ShowClasses();
  return RedrawChart(error);
}

int TRHPalette::MoveUp(int row, std::string* error) {
  // The first line cannot go higher, so the row comes back unchanged. Otherwise the result is the
  // row the class now has, or -1 when a bad text stopped the move before anything changed.
  if (row <= 1 || row > kClasses) return row;
  if (!TakeFields(error)) return -1;
  // The whole record moves, with bounds, colour and description, so the class takes on a new
  // number: moving up from row 5 makes it class 4, and the old class 4 becomes 5.
  std::swap(classes_[size_t(row - 1)], classes_[size_t(row)]);
  IndexClasses();
  ShowClasses();
  RedrawChart(error);
  return row - 1;
}

int TRHPalette::MoveDown(int row, std::string* error) {
  if (row >= kClasses || row < 1) return row;
  if (!TakeFields(error)) return -1;
  std::swap(classes_[size_t(row)], classes_[size_t(row + 1)]);
  IndexClasses();
  ShowClasses();
  RedrawChart(error);
  return row + 1;
}

int TRHPalette::MoveTop(int row, std::string* error) {
  if (row <= 1 || row > kClasses) return row;
  if (!TakeFields(error)) return -1;
  const TsGridPos aside = classes_[size_t(row)];
  // Runs downwards so that each record is copied before it is overwritten. From row 4: 3 goes to
  // 4, 2 to 3, 1 to 2, and the record set aside becomes 1.
  for (int k = row - 1; k >= 1; --k) classes_[size_t(k + 1)] = classes_[size_t(k)];
  classes_[1] = aside;
  IndexClasses();
  ShowClasses();
  RedrawChart(error);
  return 1;
}

void TRHPalette::RescaleClasses() {
  if (!AutoScale) return;
  // The FScaled values are the limits the present bounds were made for. Each bound keeps its
  // relative place between them: if the axis goes from 0 to 10 to 0 to 20, a bound of 2.5 becomes
  // 20 * 0.25 = 5.000.
  const double roughBase = FScaledRoughMax - FScaledRoughMin;
  const double hardBase = FScaledHardMax - FScaledHardMin;
  // An old range of zero gives no relative place and would divide by zero, so the bounds stay as
  // they are and only the base below is renewed.
  if (roughBase != 0 && hardBase != 0) {
    for (int n = 1; n <= kClasses; ++n) {
      TsGridPos& c = classes_[size_t(n)];
      if (c.RoughMinText.empty()) continue;
      auto rough = [&](double v) {
        return FormatBound((roughMax_ - roughMin_) * ((v - FScaledRoughMin) / roughBase) + roughMin_);
      };
      auto hard = [&](double v) {
        return FormatBound((hardMax_ - hardMin_) * ((v - FScaledHardMin) / hardBase) + hardMin_);
      };
      // Only the texts are written. The numbers follow when the redraw collects the fields, so
      // they end up rounded to the three decimals shown.
      c.RoughMinText = rough(c.RoughMin);
      c.RoughMaxText = rough(c.RoughMax);
      c.HardMinText = hard(c.HardMin);
      c.HardMaxText = hard(c.HardMax);
    }
  }
  // The new limits become the base for the next rescale; skipping this would stretch the bounds
  // from the wrong starting point next time.
  FScaledRoughMin = roughMin_;
  FScaledRoughMax = roughMax_;
  FScaledHardMin = hardMin_;
  FScaledHardMax = hardMax_;
  ShowClasses();
}

bool TRHPalette::LimitChanged(std::string* error) {
  // To be called after SetLimit. The order counts: the rescale writes new texts into the fields,
  // and the redraw then paints and collects them against the new ranges.
  UpdateAxisRanges();
  Modified = true;
  RescaleClasses();
  return RedrawChart(error);
}

bool TRHPalette::CheckLimitEntry(Axis a, const std::string& text, double& held, std::string& message) const {
  double v = 0;
  if (!TryStrToFloat(text, v) || !std::isfinite(v)) {
    message = "Invalid value. Please try again";
    return false;
  }
  // The comparison uses the rounded value that would be stored, not the typed one: with a minimum
  // of 10, an entry of 10.004 is held as 10.00 and refused. Nothing in the palette changes here;
  // the caller passes held on.
  held = HoldLimit(v);
  bool ok = false;
  switch (a) {
    case Axis::RoughMax: ok = held > roughMin_; break;
    case Axis::RoughMin: ok = held < roughMax_; break;
    case Axis::HardMin: ok = held < hardMax_; break;
    case Axis::HardMax: ok = held > hardMin_; break;
  }
  if (!ok)
    message = (a == Axis::RoughMax || a == Axis::HardMax) ? "Value must be greater than min value"
                                                          : "Value must be less than max value";
  return ok;
}

void TRHPalette::FillDefaultGrid(int type) {
  const float R = float(roughMax_);
  const float M = float(hardMax_);
  for (int k = 1; k <= kClasses; ++k) {
    float r0, r1, h0, h1;
    if (type == 0) {
      const float rs = R / 6.0f, hs = M / 5.0f;
      // Class numbers climb the roughness steps first and then move to the next hardness column.
      // Class 8 has c = 1 and j = 1, so with maxima of 6 and 5 it covers roughness 1 to 2 and
      // hardness 1 to 2.
      const int c = (k - 1) / 6, j = (k - 1) % 6;
      r0 = float(j) * rs;
      r1 = r0 + rs;
      h0 = float(c) * hs;
      h1 = h0 + hs;
    } else {
      // Any other type gives 30 bands of roughness, each across the full hardness. Both layouts
      // start at 0 and use only the maxima, and they fill only the texts, so a redraw must follow.
      const float rs = R / 30.0f;
      r0 = float(k - 1) * rs;
      r1 = r0 + rs;
      h0 = 0;
      h1 = M;
    }
    SetBoundText(k, kRoughMin, FormatBound(r0));
    SetBoundText(k, kRoughMax, FormatBound(r1));
    SetBoundText(k, kHardMin, FormatBound(h0));
    SetBoundText(k, kHardMax, FormatBound(h1));
  }
}

void TRHPalette::FillHardOnlyGrid() {
  const float R = float(roughMax_);
  const float M = float(hardMax_);
  // Thirty bands of hardness over the full roughness: with a hardness maximum of 30, class 4
  // covers 3 to 4.
  const float hs = M / 30.0f;
  for (int k = 1; k <= kClasses; ++k) {
    const float h0 = float(k - 1) * hs;
    SetBoundText(k, kRoughMin, FormatBound(0));
    SetBoundText(k, kRoughMax, FormatBound(R));
    SetBoundText(k, kHardMin, FormatBound(h0));
    SetBoundText(k, kHardMax, FormatBound(h0 + hs));
  }
}

TChartPixel TRHPalette::MarkerPixel(Roughness r, Hardness h) const {
  long double x, y;
  if (scale_ == kRoxannScale) {
    const long double th = Roxann(h.value), tr = Roxann(r.value);
    x = (th - FHardMin) / FHardRange * kW;
    y = kH - (tr < FRoughMin ? 0 : (tr - FRoughMin) / FRoughRange * kH);
  } else {
    x = h.value < FHardMin ? 0 : (h.value - FHardMin) / FHardRange * kW;
    y = kH - (r.value < FRoughMin ? 0 : (r.value - FRoughMin) / FRoughRange * kH);
  }
  // A zero range can give 0 / 0, which is NaN, and the marker then gets a position outside the
  // chart. An infinite result passes this test and is held at the edge by the clamp.
  if (std::isnan(x) || std::isnan(y)) return {-1, -1};
  x = std::clamp<long double>(x, 0, kW - 1);
  y = std::clamp<long double>(y, 0, kH - 1);
  // Rounds to the nearest pixel, whereas ValueToPixel truncates, so the marker may sit one pixel
  // away from the one the colour is read from.
  return {int(std::nearbyint(double(x))), int(std::nearbyint(double(y)))};
}

// ---- files ----------------------------------------------------------------------

void TRHPalette::SetPaletteFolder(const std::string& folder) {
  FPaletteFolder = folder;
  // The folder is created if need be; an empty name is only stored.
  if (!folder.empty()) ForceDirectoriesCI(folder);
}

std::string TRHPalette::FileReal(double value) {
  char buf[64];
  // A fixed layout with a sign column, 14 decimals and a four-digit exponent: 12.5 becomes "
  // 1.25000000000000E+0001", with a blank in place of a plus sign.
  std::snprintf(buf, sizeof buf, "%.14E", std::fabs(value));
  // buf: d.dddddddddddddddE+xx
  std::string s(buf);
  const size_t e = s.find('E');
  const std::string mantissa = s.substr(0, e);
  const char expSign = s[e + 1];
  const int exponent = std::atoi(s.c_str() + e + 2);
  char exp[16];
  std::snprintf(exp, sizeof exp, "%04d", exponent);
  return std::string(1, value < 0 ? '-' : ' ') + mantissa + "E" + expSign + exp;
}

std::vector<std::string> TRHPalette::SplitCommaText(const std::string& text) {
  std::vector<std::string> out;
  // The text ends at a NUL: a NUL is neither a field nor a blank, and a scan
  // that stepped over neither would never end.
  const std::string line = text.substr(0, text.find('\0'));
  const size_t n = line.size();
  // Blanks separate fields just as commas do, so a text with spaces must be quoted to stay in one
  // piece. That is why FileField quotes any text holding a blank.
  auto blank = [&](size_t i) { return i < n && uint8_t(line[i]) >= 1 && uint8_t(line[i]) <= ' '; };
  size_t i = 0;
  while (blank(i)) ++i;
  while (i < n) {
    std::string field;
    if (line[i] == '"') {
      ++i;
      for (;;) {
        const size_t q = line.find('"', i);
        // A missing closing quote is tolerated: the rest of the line becomes the field and the
        // scan ends.
        if (q == std::string::npos) {
          field.append(line, i, std::string::npos);
          i = n;
          break;
        }
        field.append(line, i, q - i);
        i = q + 1;
        // Two quotes in a row stand for one inside the field, the reverse of Quoted, and the field
        // goes on after them.
        if (i < n && line[i] == '"') {
          field += '"';
          ++i;
          continue;
        }
        break;
      }
    } else {
      const size_t start = i;
      while (i < n && uint8_t(line[i]) > ' ' && line[i] != ',') ++i;
      field = line.substr(start, i - start);
    }
    out.push_back(field);
    while (blank(i)) ++i;
    if (i < n && line[i] == ',') {
      // A comma at the very end announces one more, empty field: "1,2," gives three fields.
      if (i + 1 == n) out.emplace_back();
      do {
        ++i;
      } while (blank(i));
    }
  }
  return out;
}

bool TRHPalette::SavePaletteFile(const std::string& name, std::string* error) {
  // The name comes without its extension. What is written comes from the fields, not from the
  // class table, so edits not yet collected are saved as well.
  FSavedFile = name + ".rh";
  PaletteLabel = FSavedFile;
  std::vector<std::string> lines;
  // Nine heading lines, 30 class lines, the marker and 30 description lines make 70.
  lines.reserve(70);
  lines.push_back("3");
  lines.push_back(std::to_string(kClasses));
  lines.push_back(std::to_string(scale_));
  // The loader finds the heading by line position, so this order is fixed: both maxima first, then
  // both minima, roughness before hardness.
  lines.push_back(FileReal(roughMax_));
  lines.push_back(FileReal(hardMax_));
  lines.push_back(FileReal(roughMin_));
  lines.push_back(FileReal(hardMin_));
  const std::string date = UpdateDateOverride.empty()
                               ? QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")).toStdString()
                               : UpdateDateOverride;
  lines.push_back("Last Update ddmmyyyy:" + date);
  lines.push_back(ColourName(noClassColour_));
  // The loader takes the class from the number at the start of each line, so the descending order
  // has no effect on reading.
  for (int n = kClasses; n >= 1; --n) {
    const TRHClassFields& f = fields_[size_t(n)];
    std::string l = std::to_string(n);
    for (const auto& b : f.Bound) l += "," + FileField(b);
    l += "," + ColourName(f.Colour);
    lines.push_back(l);
  }
  lines.push_back(kDescMarker);
  for (int n = 1; n <= kClasses; ++n) {
    const TRHClassFields& f = fields_[size_t(n)];
    lines.push_back("D" + std::to_string(n) + "," + FileField(f.Key) + "," + Quoted(f.Description));
  }
  const std::string path = FPaletteFolder + "/" + FSavedFile;
  return SaveTextLines(path, lines, error);
}

bool TRHPalette::LoadPaletteFile(const std::string& file, std::string* message) {
  auto fail = [&](const std::string& text) {
    if (message) *message = text;
    return false;
  };
  // An empty message with a false result means that no file name was given. The message can also
  // be filled when the load succeeds, so callers must check both.
  if (message) message->clear();
  if (file.empty()) return false;
  const std::string path = FPaletteFolder + "/" + file;
  if (!FileExistsCI(path)) return fail("Missing RH palette " + file);
  auto invalid = [&](const std::string& why) { return fail("Invalid palette file. Error=" + why); };
  std::vector<std::string> lines;
  std::string readError;
  if (!LoadTextLines(path, lines, &readError, &kPaletteFileCap)) return invalid(readError);
  // A NUL never stands in a palette: such a file was cut by a power failure
  // (a zero-filled tail) or is no text at all.
  for (size_t k = 0; k < lines.size(); ++k)
    if (lines[k].find('\0') != std::string::npos)
      return invalid("line " + std::to_string(k + 1) + " holds NUL bytes (a damaged file)");
  // A line past the end reads as empty, so a short heading falls back to the defaults below
  // instead of reading out of bounds.
  auto line = [&](size_t i) { return i < lines.size() ? lines[i] : std::string(); };

  // Read into a copy: a file that fails leaves this palette whole.
  TRHPalette next(*this);
  next.FPaletteSummary.clear();
  int64_t version = 0;
  if (!TryStrToInt(line(0), version)) return invalid(NotInteger(line(0)));
  int64_t scale = 0;
  next.scale_ = TryStrToInt(line(2), scale) && scale == kRoxannScale ? kRoxannScale : kDefaultScale;
  auto real = [&](size_t i, double def) {
    double v = 0;
    return TryStrToFloat(line(i), v) && std::isfinite(v) ? v : def;
  };
  // A missing or unreadable maximum becomes the largest limit allowed, and a minimum becomes 0.
  next.roughMax_ = HoldLimit(real(3, kLimitMax));
  next.hardMax_ = HoldLimit(real(4, kLimitMax));
  size_t i = 5;
  // Version 1 has no minima, so its update line is at index 5 and its class lines start at 7. In
  // other versions they stand at 7 and 9.
  if (version == 1) {
    next.roughMin_ = 0;
    next.hardMin_ = 0;
  } else {
    next.roughMin_ = HoldLimit(real(5, 0));
    next.hardMin_ = HoldLimit(real(6, 0));
    i = 7;
  }
  next.UpdateAxisRanges();
  // The bounds in the file belong to the file's own limits, so these become the base for later
  // rescaling.
  next.FScaledRoughMin = next.roughMin_;
  next.FScaledRoughMax = next.roughMax_;
  next.FScaledHardMin = next.hardMin_;
  next.FScaledHardMax = next.hardMax_;
  ++i;  // the update line
  int32_t colour = 0;
  if (TryTextToColour(line(i), colour)) next.noClassColour_ = colour;
  ++i;

  bool rewrite = false;
  bool descriptions = false;
  std::vector<std::string> descSummary;
  for (; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.empty()) continue;
    if (l == kDescMarker) {
      descriptions = true;
      continue;
    }
    const std::vector<std::string> f = SplitCommaText(l);
    if (!descriptions) {
      // A class line that is too short refuses the whole file, while a full one whose number is
      // not 1 to 30 is merely skipped.
      if (f.size() < 6)
        return invalid("line " + std::to_string(i + 1) + " has " + std::to_string(f.size()) +
                       " fields where a class line needs six");
      const int n = ClassNumber(f[0]);
      if (n == 0) continue;
      if (!TryTextToColour(f[5], colour)) return invalid(NotInteger(f[5]));
      // A top byte of FF marks a system colour, whose look depends on the machine. It is resolved
      // to plain RGB here, and the file is marked to be written back.
      if ((uint32_t(colour) & 0xFF000000u) == 0xFF000000u) {
        colour = RgbToColour(ColourToRgb(colour));
        rewrite = true;
      }
      TRHClassFields& cf = next.fields_[size_t(n)];
      for (int b = 0; b < 4; ++b) cf.Bound[size_t(b)] = f[size_t(b + 1)];
      cf.Colour = colour;
      next.FPaletteSummary.push_back(std::to_string(n) + "=" + ColourName(colour));
    } else {
      if (f.size() < 3)
        return invalid("line " + std::to_string(i + 1) + " has " + std::to_string(f.size()) +
                       " fields where a description line needs three");
      if (f[0].size() < 2 || f[0][0] != 'D') continue;
      const int n = ClassNumber(f[0].substr(1));
      if (n == 0) continue;
      next.fields_[size_t(n)].Key = f[1];
      next.fields_[size_t(n)].Description = f[2];
      next.FPaletteSummary.push_back("D" + std::to_string(n) + "=" + f[2]);
    }
  }
  next.FPaletteSummary.push_back(ColourName(next.noClassColour_));
  next.PaletteLabel = file;
  *this = std::move(next);

  std::string redrawError;
  // The new palette is already in place at this point. A bad bound text only fills the message,
  // and the load still counts as done, so the user can correct the field.
  if (!RedrawChart(&redrawError) && message) *message = redrawError;

  // System colours were turned into RGB: write the file back, but only when
  // the name we write is the file that was read.
  if (rewrite) {
    const std::string name = FileNameWithoutExtension(file);
    const std::string target = FPaletteFolder + "/" + name + ".rh";
    // Names are compared after resolving their case on disk, so "Bay.RH" and "Bay.rh" can be the
    // same file. A palette read from "bay.txt" is not written back, as that would create a second
    // file, "bay.rh".
    if (ResolveCase(target) == ResolveCase(path)) {
      std::string saveError;
      if (!SavePaletteFile(name, &saveError) && message)
        *message = (message->empty() ? "" : *message + "\n") + "Error in SavePaletteFile. Error = " + saveError;
    }
  }
  return true;
}

bool TRHPalette::SelectPalette(const std::string& file, std::string* message) {
  const std::string previous = FPaletteFile;
  // Set before loading because the loader works on a copy of this object and then moves it back,
  // so the new name travels with it. A refused file gets the previous name restored.
  FPaletteFile = file;
  if (!LoadPaletteFile(file, message)) {
    FPaletteFile = previous;
    return false;
  }
  // Cut at the first dot, not the last: "north.v2.rh" gives "north".
  FPaletteName = file.substr(0, file.find('.'));
  FReturnFile.clear();
  // Must come after the load, as the loaded copy carries over the flag of the palette it replaces.
  Modified = false;
  return true;
}

}  // namespace hx
