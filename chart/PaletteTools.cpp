// The palette toolbar's arithmetic, files and legend painting.
#include "chart/PaletteTools.h"

#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "foundation/Format.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "platform/CaseFs.h"
#include "store/DepthPalette.h"

namespace hx::chart {

namespace {

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool EndsWithCI(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (std::tolower((unsigned char)s[s.size() - tail.size() + i]) != std::tolower((unsigned char)tail[i]))
      return false;
  return true;
}

}  // namespace

bool IsPlainPaletteName(const std::string& name) {
  const std::string n = Trim(name);
  if (n.empty()) return false;
  if (n.find('/') != std::string::npos || n.find('\\') != std::string::npos) return false;
  return n.find("..") == std::string::npos;
}

std::string PaletteFileFor(const std::string& name) {
  const std::string n = Trim(name);
  if (!IsPlainPaletteName(n)) return {};
  const std::string folder = ConfigRecord.DataPath + "/" + AppClass.PalettesFolder;
  const std::string& prefix = AppClass.PaletteNamePrefix;
  if (!prefix.empty() && n.find(prefix) != std::string::npos) {
    const char last = n.back();
    if (last < '1' || last > '9') return {};
    return folder + "/pal" + std::to_string(last - '1') + ".cpt";
  }
  if (n == "Ondrix Pro") return folder + "/pal7.cpt";
  return UserPaletteFileFor(n);
}

std::string UserPaletteFileFor(const std::string& name) {
  const std::string n = Trim(name);
  if (!IsPlainPaletteName(n)) return {};
  return ConfigRecord.DataPath + "/UserPalettes/" + n + ".cpt";
}

std::vector<std::string> PaletteListNames(uint8_t plotterKind) {
  std::vector<std::string> names{AppClass.DefaultPaletteName};
  for (int k = 2; k <= 7; ++k) names.push_back(AppClass.PaletteNamePrefix + std::to_string(k));
  names.push_back(plotterKind == 2 ? "Ondrix Pro" : AppClass.PaletteNamePrefix + "8");
  for (const std::string& f : ListDirectoryCI(ConfigRecord.DataPath + "/UserPalettes")) {
    if (!EndsWithCI(f, ".cpt")) continue;
    const std::string n = f.substr(0, f.size() - 4);
    if (IsPlainPaletteName(n)) names.push_back(n);
  }
  return names;
}

bool ReadPaletteInto(TDepthPalette& palette, const std::string& path, std::string* tooLarge) {
  if (tooLarge) tooLarge->clear();
  if (path.empty()) return false;
  QByteArray bytes;
  std::string why;
  const CappedRead read = ReadFileCapped(ResolveCase(path), kPaletteFileCap, bytes, &why);
  if (read == CappedRead::TooLarge && tooLarge) *tooLarge = why;
  if (read != CappedRead::Ok) return false;
  const auto lines = ReadPaletteLines(std::string_view(bytes.constData(), size_t(bytes.size())));
  if (lines.empty()) return false;
  palette.Clear();
  for (const TPaletteLine& l : lines) palette.AddEntry(l.Z1, l.Z2, l.Red1, l.Green1, l.Blue1, l.Red2, l.Green2, l.Blue2);
  return true;
}

float PaletteRangeStep(float A, float B) {
  const double d = std::fabs(double(A) - double(B));
  if (d < 1) return 1;
  double p = 1000000;
  while (p > d) p /= 10;
  return float(p / 10);
}

TAutoRange AutoRangeFor(float min, float max, bool inshore, double water, double lakeOffset, int heightScale) {
  double mn = min, mx = max;
  if (mx > water) mx = water;
  if (mn >= water) mn = water - 100;
  if (inshore) {
    if (mx - mn < 10) mn = mx - 10;
  } else if (mx == mn) {
    mn = mx - 1;
  }
  const double deep = MetresToDepthUnit(float(-mn));
  const double shallow = MetresToDepthUnit(float(-mx));
  const double step = PaletteRangeStep(float(deep), float(shallow));
  const double q = shallow / step;
  // A quotient a rounding error away from a whole number counts as whole.
  const double whole = std::nearbyint(q);
  const double lo = (std::fabs(q - whole) < 1e-6 ? whole : std::floor(q)) * step;
  double hi = lo;
  for (int k = 1; hi <= deep; ++k) hi = k * step + lo;
  const double scale = heightScale > 0 ? heightScale : 1;
  TAutoRange r;
  r.Low = int32_t(Round((lo + lakeOffset) / scale));
  r.High = int32_t(Round((hi + lakeOffset) / scale));
  // Rounded to the nearest whole number the ends may cut the data off (3.8 to
  // 4.0 m became 4 to 5 m, all one colour): the shallow end is at most the
  // shallowest height, rounded down, the deep end at least the deepest,
  // rounded up (a rounding error away from a whole number counts as whole).
  auto down = [](double v) { return std::floor(v + 1e-6 * std::max(1.0, std::fabs(v))); };
  auto up = [](double v) { return std::ceil(v - 1e-6 * std::max(1.0, std::fabs(v))); };
  r.Low = int32_t(std::min<double>(r.Low, down((shallow + lakeOffset) / scale)));
  r.High = int32_t(std::max<double>(r.High, up((deep + lakeOffset) / scale)));
  return r;
}

int32_t ShadingStrength(int index, int32_t base) {
  switch (index) {
    case 0: return int32_t(Round(base * 1 / 100.0));
    case 1: return int32_t(Round(base * 10 / 100.0));
    case 2: return int32_t(Round(base * 20 / 100.0));
    case 3: return int32_t(Round(base * 50 / 100.0));
    case 5: return 128;
    case 6: return 192;
    default: return base;
  }
}

std::string ContourIntervalText(double metres, int unit) {
  switch (unit) {
    case 1: return FormatFloat("0.00", metres * 0.546807);
    case 2: return metres >= 1 ? std::to_string(Round(metres * 3.2808)) : std::string("1");
    default: return FormatFloat("0.00", metres);
  }
}

std::string TideReadoutText(float tideMetres, float streamSpeed, float streamDirection, const std::string& suffix) {
  std::string t = Format("%.1f", {double(MetresToDepthUnit(tideMetres))}) + suffix;
  if (streamSpeed != 0) t += " " + FormatFloat("0.0", streamSpeed) + "kt";
  if (streamDirection != 0) t += " " + FormatFloat("0", streamDirection) + "\u00BA";
  return t;
}

std::vector<TLegendLabel> LegendLabels(const TDepthPalette& palette, double lakeOffset) {
  std::vector<TLegendLabel> out;
  const int n = palette.Count();
  if (n == 0) return out;
  const int every = n / 10 + 1;
  for (int i = n - 1; i > 0; --i) {
    if (i % every != 0) continue;
    double v = palette.GetEntry(i).Z1;
    if (palette.NegativeDepths) v = -v;
    std::string t;
    HeightToScaledText(int32_t(std::lround(lakeOffset + v)), t);
    out.push_back({i, Format("%.1f", {double(MetresToDepthUnit(float(std::atof(t.c_str()))))})});
  }
  return out;
}

int PaintDepthLegend(QPainter& canvas, QSize size, const TDepthPalette& palette, const TLegendStyle& style) {
  const int n = palette.Count();
  if (n == 0) return 0;
  const int rowH = (size.height() - 2) / n;
  if (rowH <= 0) return 0;
  QFont font = canvas.font();
  if (font.pixelSize() > rowH - 1 || (font.pixelSize() <= 0 && QFontMetrics(font).height() > rowH - 1))
    font.setPixelSize(std::max(1, rowH - 1));
  canvas.setFont(font);
  canvas.setPen(Qt::white);
  canvas.setBrush(Qt::NoBrush);
  canvas.drawRect(QRect(QPoint(1, 0), QPoint(19, n * rowH)));
  canvas.drawLine(size.width() - rowH - 6, 19, size.width() - rowH - 4, 19);

  const auto labels = LegendLabels(palette, style.LakeOffset);
  size_t nextLabel = 0;
  int y = 1;
  const QColor ground = style.Night ? QColor(0x3F, 0x3F, 0x3F) : style.ButtonFace;
  const QColor ink = style.Night ? Qt::white : Qt::black;
  for (int i = n - 1; i >= 0; --i) {
    const TDepthPaletteEntry e = palette.GetEntry(i);
    if (palette.Smooth) {
      FillGradientRect(canvas, 2, y, EntryColour(e.Colour2), EntryColour(e.Colour1), 20, y + rowH);
    } else {
      canvas.fillRect(QRect(2, y, 18, rowH), QColor::fromRgb(EntryColour(e.Colour1)));
    }
    canvas.setPen(Qt::white);
    canvas.drawLine(22, y + rowH - 1, 24, y + rowH - 1);
    if (nextLabel < labels.size() && labels[nextLabel].Band == i) {
      const QString text = QString::fromStdString(labels[nextLabel].Text);
      const QFontMetrics fm(canvas.font());
      QRect r = fm.boundingRect(text);
      r.moveTo(24, y + rowH - r.height() / 2);
      r.setWidth(r.width() + 2);
      canvas.fillRect(r, ground);
      canvas.setPen(ink);
      canvas.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
      ++nextLabel;
    }
    y += rowH;
  }
  return y;
}

}  // namespace hx::chart
