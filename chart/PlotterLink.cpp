/*
 * Converts plotter marks, lines and the chart area between packed bytes and usable values, and
 * supplies the geometry, pictures and texts drawn from them. Decoding and encoding go through one
 * pair of byte-copy helpers, so both directions must agree on the same offsets. Positions are
 * judged separately from decoding: a decoded mark or point may still be unfit to draw until its
 * latitude and longitude have been checked. The functions keep no state between calls, and results
 * come back as return values or through reference arguments.
 */
#include "chart/PlotterLink.h"

#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/Format.h"

namespace hx::chart {

namespace {

// Fields sit at odd offsets such as 17 and 129, so values are copied out byte by byte; a cast
// pointer would be misaligned. Bytes are taken in the machine's own order.
template <typename T>
T Get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
void Put(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// Layout: latitude at 0, longitude at 8, symbol at 16, colour at 17, name at 21 to 31, depth at
// 32. The encoder must keep the same offsets.
TPlotterMark DecodePlotterMark(const TPlotterMarkEntry& e) {
  TPlotterMark m;
  m.Lat = Get<double>(e.Bytes);
  m.Lon = Get<double>(e.Bytes + 8);
  m.Symbol = e.Bytes[16];
  m.Colour = Get<int32_t>(e.Bytes + 17);
  const char* name = reinterpret_cast<const char*>(e.Bytes + 21);
  // The length is bounded by the field, so a name without a terminator does not run on into the
  // depth.
  m.Name.assign(name, strnlen(name, 11));
  m.Depth = Get<float>(e.Bytes + 32);
  return m;
}

void EncodePlotterMark(TPlotterMarkEntry& e, const TPlotterMark& m) {
  // Clearing first matters for the name: at most 10 characters are copied, so byte 31 stays 0 and
  // ends it.
  std::memset(e.Bytes, 0, sizeof e.Bytes);
  Put(e.Bytes, m.Lat);
  Put(e.Bytes + 8, m.Lon);
  e.Bytes[16] = m.Symbol;
  Put(e.Bytes + 17, m.Colour);
  std::memcpy(e.Bytes + 21, m.Name.data(), std::min<size_t>(m.Name.size(), 10));
  Put(e.Bytes + 32, m.Depth);
}

void ReadPlotterPoint(const TPlotterPoint& p, double& lat, double& lon) {
  lat = Get<double>(p.Bytes);
  lon = Get<double>(p.Bytes + 8);
}

void WritePlotterPoint(TPlotterPoint& p, double lat, double lon) {
  Put(p.Bytes, lat);
  Put(p.Bytes + 8, lon);
}

uint8_t PlotterLineStyle(const TPlotterLine& l) { return l.Header[0]; }
int32_t PlotterLineColour(const TPlotterLine& l) { return Get<int32_t>(l.Header + 6); }

void SetPlotterLineHeader(TPlotterLine& l, uint8_t style, int32_t colour) {
  std::memset(l.Header, 0, sizeof l.Header);
  l.Header[0] = style;
  Put(l.Header + 6, colour);
}

// The search starts at the second point, so an all-zero slot still counts as 1. With points 0 to 2
// set and point 3 zero the result is 3.
int PlotterLinePointCount(const TPlotterLine& l) {
  for (int i = 1; i < kPlotterLinePoints; ++i) {
    double lat, lon;
    ReadPlotterPoint(l.Points[i], lat, lon);
    if (lat == 0 && lon == 0) return i;
  }
  return kPlotterLinePoints;
}

uint16_t PlotterLinePattern(uint8_t style) {
  static constexpr uint16_t kPatterns[] = {0xFFFF, 0xCCCC, 0xAAAA, 0xE4E4, 0xEAEA, 0xC08B};
  return style < std::size(kPatterns) ? kPatterns[style] : 0xFFFF;
}

bool UsablePlotterPosition(double lat, double lon) {
  if (!std::isfinite(lat) || !std::isfinite(lon)) return false;
  if (lat == 0 && lon == 0) return false;
  return lat >= -90 && lat <= 90 && lon >= -180 && lon <= 360;
}

// The symbol and colour are preset for the types that keep the mark's own colour; types 1 and 2
// override both. They are overwritten even when the result is false, while the name is then left
// alone.
bool PlotterSymbolFor(int32_t markType, int32_t markColour, uint8_t& symbol, int32_t& colour, std::string& name) {
  symbol = 99;
  colour = markColour;
  switch (markType) {
    case 1: symbol = 254, colour = 16711680, name = "PFish"; return true;
    case 2: symbol = 87, colour = 0, name = "PDanger"; return true;
    case 3: name = "PSphere"; return true;
    case 4: name = "PFrustrum"; return true;
    case 6: name = "PCone"; return true;
    case 7: name = "PCube"; return true;
    case 8: name = "PComment"; return true;
    default: return false;
  }
}

double PlotterLongitude(double lon) { return lon > 180 ? lon - 360 : lon; }

std::string PlotterSetupCaption(int kind) {
  // Kinds 0 and 2 share the caption, as they share the plotter button and menu text.
  if (kind == 0 || kind == 2) return "Ondrix Setup";
  if (kind == 1) return "Quillmar Setup";
  return "Plotter Setup";
}

// Averages two opposite corners, so corner latitudes 10 and 20 give 15. The outputs are set even
// when the result is false.
bool PlotterCentre(const TPlotterData& data, double& lat, double& lon) {
  lat = (Get<double>(data.Bytes + 129) + Get<double>(data.Bytes + 145)) / 2;
  lon = (Get<double>(data.Bytes + 137) + Get<double>(data.Bytes + 153)) / 2;
  if (!std::isfinite(lat) || !std::isfinite(lon)) return false;
  return lat >= -89 && lat <= 89 && lon >= -180 && lon <= 360;
}

QImage PlotterMarkImage(int kind, uint8_t symbol, int32_t colour, const std::vector<QImage>& imageList) {
  // Colours are packed with red in the low byte, so 255 is red and 16711680 is blue.
  const QColor markColour(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  QImage image(24, 24, QImage::Format_RGB888);
  image.fill(Qt::white);
  if (kind == 2) {
    const size_t index = symbol > 37 ? 0 : symbol;
    if (index < imageList.size() && !imageList[index].isNull()) {
      const QImage src = imageList[index].convertToFormat(QImage::Format_RGB888);
      for (int y = 0; y < std::min(24, src.height()); ++y)
        for (int x = 0; x < std::min(24, src.width()); ++x) {
          const QRgb p = src.pixel(x, y);
          // The mask drops the alpha byte, which would otherwise keep black from comparing equal
          // to 0.
          image.setPixel(x, y, (p & 0xFFFFFF) == 0 ? markColour.rgb() : p);
        }
    }
    return image;
  }
  QPainter painter(&image);
  const QStringList families = QFontDatabase::families();
  QFont font(families.contains("QzmFont") ? "QzmFont" : "PlotMark");
  font.setBold(true);
  font.setPixelSize(20);
  painter.setFont(font);
  painter.setPen(markColour);
  painter.drawText(QRect(2, 2, 22, 22), Qt::AlignLeft | Qt::AlignTop, QString(QChar(char16_t(symbol))));
  return image;
}

bool ClipSegment(QPointF& a, QPointF& b, const QRectF& rect) {
  if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y())) return false;
  // Liang-Barsky.
  double t0 = 0, t1 = 1;
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(), rect.bottom() - a.y()};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge: it is either wholly outside it or not limited by it.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // A negative p means the segment enters across this edge, a positive one that it leaves. From
    // (-5,5) to (15,5) in a 0 to 10 square, t0 becomes 0.25 and t1 0.75, giving x from 0 to 10.
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  // Both ends are computed from the original start, which the next line overwrites.
  const QPointF start = a;
  a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
  b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
  return true;
}

double SceneBearing(const QVector3D& origin, const QVector3D& target) {
  const double east = double(origin.x()) - double(target.x());
  const double north = double(target.z()) - double(origin.z());
  if (east == 0 && north == 0) return 0;
  double b = std::atan2(east, north) * 180.0 / kPi;
  if (b < 0) b += 360;
  // A tiny negative angle plus 360 can round to exactly 360.
  if (b >= 360) b = 0;
  return b;
}

std::string PointToPointText(bool metric, double metres) {
  if (metric) return metres > 1000 ? FormatFloat("0.000", metres / 1000) + "km" : FormatFloat("0.0", metres) + "m";
  return metres >= 200 ? FormatFloat("#,###,##0.00", metres / 1852) + " nm" : FormatFloat("#,##0.0", metres) + " m";
}

// For 3 by 4 cells of size 10 at latitude 60, the horizontal part is 50 * 0.5 = 25; a depth
// difference of 60 then gives 65.
double MooringLineLength(double dxCells, double dyCells, double cellSize, double latitude,
                         double depthDifference) {
  const double horizontal = std::hypot(dxCells, dyCells) * cellSize * std::cos(latitude * kPi / 180.0);
  return std::hypot(horizontal, depthDifference);
}

TDropKind DropKindFor(int kind, int key) {
  switch (kind) {
    case 1: return {3, "Drop Sphere", 28};
    case 2: return {6, "Drop Cone", 29};
    case 3: return {7, key == 6 ? "Drop cube" : "Drop Cube", 30};
    case 4: return {2, "Drop Danger Sign", 5};
    default: return {1, "Drop Fish", 0};
  }
}

int32_t ColourForMenuTag(int tag) {
  // Tags from 10 up fold onto 1 up, so 10 and 1 both give 255, and 14 becomes 5, which gives -1.
  switch (tag >= 10 ? tag - 9 : tag) {
    case 1: return 255;
    case 2: return 16711680;
    case 3: return 16777215;
    case 4: return 32768;
    default: return -1;
  }
}

// Values are printed without conversion, so they must already be in the units shown.
std::string TargetReadout(float speed, float range, float bearing, float heading, float cpa, float cpaTime) {
  return "Spd:" + FormatFloat("0.0", speed) + "kt Rng:" + FormatFloat("0.0", range) + "nm Brg:" +
         FormatFloat("0", bearing) + " Hdg:" + FormatFloat("0", heading) + "\n\r CPA:" + FormatFloat("0.0", cpa) +
         "nm CPAT:" + FormatFloat("0.0", cpaTime) + "m";
}

}  // namespace hx::chart
