/*
 * Draws a vertical section of the seabed, either along the towing direction through net and boat
 * or along a selected line, with a crosshair under the mouse. The setters store inputs and most of
 * them call Rebuild, which has VesselSamples or LineSamples lay out points along the section,
 * reads heights and bottom classes there under the height source's read lock, scales them to
 * pixels and has PaintBitmap fill a stored picture. Painting the widget copies that picture and
 * adds the overlay, so mouse moves cost no new sampling. Horizontal positions are in fortieths of
 * a raster cell until Rebuild turns them into pixels.
 */
#include "scene/Xsection.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <exception>

#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "scene/MarksLines.h"
#include "scenegraph/SceneObject.h"
#include "store/BitmapHDS.h"

namespace hx::scene {

namespace {

// Ties go to the even neighbour in the default rounding mode, so 2.5 gives 2 and 3.5 gives 4.
int Round(double v) { return int(std::nearbyint(v)); }

// The low byte is red and the third byte blue: 255 is red, 16711680 (0xFF0000) is blue, 8421504
// (0x808080) is mid grey.
QColor Win(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Our own pictures of the boat and the net, drawn once; white is see-through.
QImage MakeBoat() {
  QImage img(48, 24, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(40, 70, 140));
  QPolygonF hull({{1, 12}, {47, 12}, {40, 22}, {8, 22}});
  p.drawPolygon(hull);
  p.setBrush(QColor(230, 230, 230));
  p.drawRect(QRectF(14, 4, 14, 8));
  p.drawLine(QPointF(32, 12), QPointF(32, 1));
  return img;
}

// The wide mouth is on the left here; PaintBitmap mirrors the picture so that the mouth faces the
// boat on the right.
QImage MakeNet() {
  QImage img(80, 20, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(20, 20, 20), 1));
  p.setBrush(QColor(255, 200, 0, 180));
  p.drawPolygon(QPolygonF({{1, 1}, {60, 6}, {79, 8}, {79, 12}, {60, 14}, {1, 19}}));
  p.setPen(QPen(QColor(60, 60, 60), 1, Qt::DotLine));
  // The dotted mesh lines shorten by x / 12 at both ends, which follows the taper of the outline.
  for (int x = 10; x < 60; x += 10) p.drawLine(QPointF(x, 2 + x / 12.0), QPointF(x, 18 - x / 12.0));
  return img;
}

// Extends the line through a and b to any x. The two points must differ in x, since the slope
// divides by that difference; VesselSamples handles near-vertical directions without it.
int LineYAt(double x, QPoint a, QPoint b) {
  return Round((x - a.x()) * double(b.y() - a.y()) / double(b.x() - a.x()) + a.y());
}

}  // namespace

TXsection::TXsection(QWidget* parent) : QWidget(parent), boat_(MakeBoat()), net_(MakeNet()) {
  // Without tracking, move events arrive only while a button is held and the crosshair would not
  // follow the mouse.
  setMouseTracking(true);
}

TXsection::~TXsection() = default;

// Cell positions are kept as whole fortieths of a cell, so cell 12.5 becomes 500. The height uses
// the factor in force now, so SetHeightScale has to come before this call.
void TXsection::SetPositions(QPointF netCell, QPointF boatCell, float heading, float netHeight) {
  netPoint_ = QPoint(Round(netCell.x() * 40), Round(netCell.y() * 40));
  boatPoint_ = QPoint(Round(boatCell.x() * 40), Round(boatCell.y() * 40));
  // The stored height is 5 units above the net's own. That is the top edge of the net picture,
  // which PaintBitmap draws 5 units tall, so its bottom edge lies at the net's height.
  netHeight_ = float(Round(factor_ * netHeight + 5 * factor_));
  heading_ = float(Round(heading));
  Rebuild();
}

// The pointer is kept and read again at each later rebuild of a line section, so the object must
// stay alive until another one or null is set. Null in line mode brings back the vessel section.
void TXsection::SetSelectedLine(sg::SceneObject* pipe) {
  if (pipe == line_) return;
  line_ = pipe;
  if (lineMode_) Rebuild();
}

void TXsection::SetLineMode(bool on) {
  if (on == lineMode_) return;
  lineMode_ = on;
  // With no line selected the vessel section is shown in both modes, so there is nothing to
  // rebuild.
  if (line_) Rebuild();
}

void TXsection::SetExpanded(bool on) {
  if (on == expanded_) return;
  expanded_ = on;
  if (lineMode_ && line_) Rebuild();
}

// Stores the factor and the matching divisor for horizontal lengths without rebuilding; the
// section on screen keeps its old scaling until the next Rebuild.
void TXsection::SetHeightScale(int factor) {
  factor_ = factor;
  k_ = factor == 1 ? 53.333332f : 80.0f;
}

void TXsection::SetRHColourEvents(TClassColourEvent classColour, TPairColourEvent pairColour) {
  classColour_ = std::move(classColour);
  pairColour_ = std::move(pairColour);
}

// Takes the largest power of ten not above four times the span and returns a tenth of it. A span
// of 60 gives 240, then 100, so the step is 10; a span of 300 gives 100. The result is at least 1,
// which lets the depth axis divide by it.
int TXsection::NiceStep(int a, int b) {
  const double t = std::abs(double(b) - double(a));
  if (t < 1) return 1;
  double d = 1;
  for (double c = 1000000; c >= 1; c /= 10)
    if (c <= 4 * t) {
      d = c;
      break;
    }
  return int(std::ceil(d / 10));
}

bool TXsection::Ready() const { return HeightSource && HeightSource->LoaderState.load() == 2; }

bool TXsection::VesselSamples(std::vector<QPoint>& samples) {
  const double A = LakeRecord.LakeMode ? LakeRecord.LakeAltitude : 0;
  step_ = 40;
  boatRow_ = std::max(Round(lowest_ + range_ - A * factor_), -20);
  const double x1 = netPoint_.x(), y1 = netPoint_.y();
  double x2 = boatPoint_.x(), y2 = boatPoint_.y();
  // Moves the boat sideways, at right angles to its heading, onto the line through the net that
  // runs along the heading. With heading 0, net (0, 0) and boat (400, 1000), theta's share across
  // the heading is -400, so the boat point becomes (0, 1000) and the section follows the tow.
  const double theta = std::atan2(y1 - y2, x1 - x2);
  const double phi = heading_ * M_PI / 180 + theta - 3 * M_PI / 2;
  const double psi = theta - phi;
  double D = std::nearbyint(std::hypot(x1 - x2, y1 - y2));
  x2 += std::nearbyint(-D * std::sin(phi) * std::sin(psi));
  y2 += std::nearbyint(D * std::sin(phi) * std::cos(psi));
  D = std::nearbyint(std::hypot(x1 - x2, y1 - y2));
  if (D <= 0) return false;  // no direction: the previous section stays
  // The advance in x for one sample of 40 units along the section; endX is built from it.
  xStep_ = Round(std::fabs(40 * std::fabs(x1 - x2) / D));
  // The section is two or three times the net-to-boat distance, with a floor of 2000 units, which
  // is 50 cells.
  const double Ls = std::max(netInUse_ ? 2 * D : 3 * D, 2000.0);
  sectionLength_ = float(Ls);
  const int count = Round(Ls / 40);
  const QPoint net(Round(x1), Round(y1)), boat(Round(x2), Round(y2));
  int startX, startY, endY;
  int boatMarker, netMarker;
  // The section runs towards growing x and leaves a fifth of its length beyond the net. For D =
  // 1000 and Ls = 2000 the net is at 400 and the boat at 1400 when the boat has the larger x,
  // otherwise they are at 1600 and 600.
  const bool first = x2 >= x1;
  if (first) {
    startX = Round(x1 - (std::fabs(x1 - x2) / D) * Ls * 0.2);
    boatMarker = Round(0.2 * Ls + D);
    netMarker = Round(0.2 * Ls);
  } else {
    startX = Round(x1 + (0.2 * Ls - Ls) * std::fabs(x1 - x2) / D);
    boatMarker = Round(Ls - D - 0.2 * Ls);
    netMarker = Round(Ls - 0.2 * Ls);
  }
  const int endX = count * xStep_ + startX;
  // When x changes by less than a hundredth of y, the ends are laid out along y instead, because
  // the slope in LineYAt would be huge or a division by zero.
  if (y1 != y2 && std::fabs(x1 - x2) / std::fabs(y1 - y2) < 0.01) {
    if (y2 >= y1) {
      startY = Round(y1 - 0.2 * Ls);
      boatMarker = Round(0.2 * Ls + D);
      netMarker = Round(0.2 * Ls);
    } else {
      startY = Round(y1 + 0.2 * Ls - Ls);
      boatMarker = Round(Ls - D - 0.2 * Ls);
      netMarker = Round(Ls - 0.2 * Ls);
    }
    endY = count * 40 + startY;
  } else {
    startY = LineYAt(startX, net, boat);
    endY = LineYAt(endX, net, boat);
  }
  // These are still distances from the section's start; Rebuild scales them to pixel columns.
  boatColumn_ = boatMarker;
  netColumn_ = netMarker;
  // Rebuild reads count_ + 1 entries of samples, from 0 to count_, so the returned count must
  // match what was filled in.
  count_ = GetSegmentPoints(QPoint(startX, startY), QPoint(endX, endY), 40, samples);
  return true;
}

bool TXsection::LineSamples(std::vector<QPoint>& samples) {
  step_ = 40;
  double Ls = 0;
  std::vector<QPoint> v;
  std::vector<QPoint> nodes;
  // The table ends at the first key of -1 or at its full size.
  for (int i = 0; i < kLineNodeTableSize && LineNodeTable[size_t(i)].Key != -1; ++i) {
    const TLineNodeEntry& n = LineNodeTable[size_t(i)];
    if (n.Key != line_->tag) continue;
    float x, y;
    HeightSource->LatLongToCell(n.Lat, n.Lon, x, y);
    nodes.push_back(QPoint(Round(x * 40), Round(y * 40)));
  }
  // The nodes go in backwards and the line object's own position comes last. Rebuild puts the
  // first sample at the right edge, so that position ends up at the left edge.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) v.push_back(*it);
  v.push_back(QPoint(Round(-line_->position().x() * 40), Round(line_->position().z() * 40)));
  std::vector<int> lengths;
  for (size_t i = 1; i < v.size(); ++i) {
    const int l = Round(std::hypot(double(v[i].x() - v[i - 1].x()), double(v[i].y() - v[i - 1].y())));
    lengths.push_back(l);
    Ls += l;
  }
  if (v.size() < 2) return false;
  // The step grows from 40 until there is no more than about one sample per pixel: a length of
  // 40000 on 500 pixels gives step 80 and 500 intervals.
  const int w = std::max(width(), 1);
  while (Ls / step_ > w) ++step_;
  const int count = Round(Ls / step_);
  samples.assign(1, v[0]);
  size_t seg = 0;
  double segStart = 0;
  for (int q = 1; q <= count; ++q) {
    const double dist = double(q) * step_;
    // Rounding the count up can put the last sample past the end, so it is set on the last vertex.
    // With Ls = 110 and step 40 the count is 3, and the third sample at 120 becomes the end point.
    if (dist >= Ls) {
      samples.push_back(v.back());
      break;
    }
    while (seg < lengths.size() && segStart + lengths[seg] < dist) segStart += lengths[seg++];
    // The distance is below Ls here, so seg is a valid segment; one of zero length yields its
    // start point instead of a division by zero.
    const QPoint a = v[seg], b = v[std::min(seg + 1, v.size() - 1)];
    const double f = lengths[seg] > 0 ? (dist - segStart) / lengths[seg] : 0;
    samples.push_back(QPoint(Round(a.x() + (b.x() - a.x()) * f), Round(a.y() + (b.y() - a.y()) * f)));
  }
  vertices_ = v;
  vertexCount_ = int(v.size());
  segments_ = lengths;
  sectionLength_ = float(Ls);
  count_ = int(samples.size()) - 1;
  return true;
}

void TXsection::Rebuild() {
  if (!HeightSource) return;
  // Never wait for the loader here: the caller may hold the read lock the
  // loader needs to finish. The previous section stays until it is ready.
  if (!Ready()) return;
  try {
    const bool vessel = !lineMode_ || !line_;
    std::vector<QPoint> samples;
    const int savedLowest = lowest_;
    if (vessel) {
      if (!VesselSamples(samples)) return;
    } else {
      if (!LineSamples(samples)) return;
    }
    const int count = count_;
    const double A = LakeRecord.LakeMode ? LakeRecord.LakeAltitude : 0;
    // Starting at the water surface, or at 0 for a line, means the minimum below can only move
    // down, so the section includes that level even where the samples lie higher.
    lowest_ = vessel ? Round(LakeRecord.LakeMode ? A * factor_ : 0) : 0;
    (void)savedLowest;
    // Two points beyond the count + 1 samples are reserved for the bottom corners that close the
    // filled outline.
    profile_.assign(size_t(count) + 3, QPoint());
    classes_.assign(size_t(count) + 1, 0);
    pairs_.assign(size_t(count) + 1, QPoint());
    highest_ = -10000;
    {
      // The lock covers the sampling alone; scaling and painting work on the copied values.
      TReadGuard guard(HeightSource->Lock);
      // Sample 0 goes to the highest index and so to the right edge, which is why marker columns
      // are drawn at w minus the column.
      for (int k = count; k >= 0; --k) {
        const QPoint s = samples[size_t(count - k)];
        const float cx = float(Round(s.x() / 40.0)), cy = float(Round(s.y() / 40.0));
        const int y = Round(MetresToDepthUnit(HeightSource->InterpolatedHeight(cx, cy)));
        profile_[size_t(k)].setY(y);
        classes_[size_t(k)] = HeightSource->RHClassAt(cx, cy);
        pairs_[size_t(k)] = QPoint(Round(HeightSource->InterpolatedRough(cx, cy)),
                                   Round(HeightSource->InterpolatedHard(cx, cy)));
        lowest_ = std::min(lowest_, y);
        highest_ = std::max(highest_, y);
      }
    }
    lowest_ = std::max(lowest_, -5000 * factor_);
    // S is the full span from the surface to the deepest point. R is the part shown, measured
    // upwards from the deepest point, so a smaller R zooms in on the bottom.
    const double S = A * factor_ - lowest_;
    double R;
    if (AutoRange) {
      if (lowest_ + 1 == 0)
        R = S;  // the formula divides by lowest + 1
      else
        R = std::nearbyint(((lowest_ + 1 - (netInUse_ ? netHeight_ : highest_)) - 0.11 * S) * S / (lowest_ + 1));
    } else {
      // Position 0 shows the full span. With a maximum of 99, position 50 and S = 200, R is 100.
      R = std::nearbyint((rangeMax_ + 1 - rangePosition_) * S / (rangeMax_ + 1));
    }
    if (R > S || R == 0) R = S;
    if (R == 0) R = 1;  // a flat section of zero span
    range_ = int(R);
    const int w = width(), h = height();
    const double Ls = sectionLength_ > 0 ? sectionLength_ : 1;
    if (vessel) {
      netRow_ = Round(h * (lowest_ - netHeight_ + R) / R);
      boatColumn_ = Round(w * boatColumn_ / Ls);
      netColumn_ = Round(w * netColumn_ / Ls);
    }
    for (int k = 0; k <= count; ++k) {
      QPoint& p = profile_[size_t(k)];
      p.setX(count > 0 ? Round(double(w) * k / count) : 0);
      // Maps lowest_ + R to row -1 and lowest_ to row h - 1. With lowest -100, R = 100 and h =
      // 200, a height of -50 lands on row 99.
      p.setY(Round(Round(p.y() - lowest_ - R) * double(h) / (-R)) - 1);
    }
    // Mirrors the section so that the boat is drawn to the right of the net. Only the y values are
    // swapped: x must keep rising with the index, since mouseMoveEvent searches the intervals in
    // that order.
    if (vessel && boatColumn_ > netColumn_) {
      for (int i = 0, j = count; i < j; ++i, --j) {
        std::swap(profile_[size_t(i)].ry(), profile_[size_t(j)].ry());
        std::swap(classes_[size_t(i)], classes_[size_t(j)]);
        std::swap(pairs_[size_t(i)], pairs_[size_t(j)]);
      }
      boatColumn_ = w - boatColumn_;
      netColumn_ = w - netColumn_;
    }
    if (!vessel) {
      // From here on segments_ holds pixel widths, the form that painting, the overlay and
      // SegmentMetres expect.
      for (int& s : segments_) s = Round(double(w) * s / Ls);
      // Slope lengths: each sample interval from the right end leftwards adds
      // its hypotenuse to the segment it lies in, split at segment ends.
      slopes_.assign(segments_.size(), 0.0);
      size_t seg = 0;
      // segEnd is a width, not a position: the current segment ends at runX + segEnd, counted from
      // the right edge.
      int segEnd = segments_.empty() ? w : segments_[0];
      int runX = 0;
      for (int k = count; k >= 1 && seg < segments_.size(); --k) {
        const int x0 = w - profile_[size_t(k)].x(), x1 = w - profile_[size_t(k - 1)].x();
        const int pw = x1 - x0;
        if (pw <= 0) continue;
        const double horiz = MetresToDepthUnit(float(Ls * pw * cellSize_ / (double(w) * k_)));
        const double vert = R * std::abs(profile_[size_t(k)].y() - profile_[size_t(k - 1)].y()) / (double(h) * factor_);
        const double hyp = std::hypot(horiz, vert);
        if (x1 > runX + segEnd && seg + 1 < segments_.size()) {
          // The interval is shared in proportion to its pixels. With a segment end at 10 and an
          // interval from 8 to 12, half of the hypotenuse goes to each side.
          const double inside = double(runX + segEnd - x0) / pw;
          slopes_[seg] += hyp * inside;
          runX += segEnd;
          ++seg;
          segEnd = segments_[seg];
          slopes_[seg] += hyp * (1 - inside);
        } else {
          slopes_[seg] += hyp;
        }
      }
      // Pixel rounding can leave the sum below the flat length, which no slope length may be.
      for (size_t i = 0; i < segments_.size(); ++i) slopes_[i] = std::max(slopes_[i], SegmentMetres(segments_[i]));
    }
    profile_[size_t(count) + 1] = QPoint(w, h);
    profile_[size_t(count) + 2] = QPoint(0, h);
    // Painting and the overlay go by this flag rather than the mode, because the mode can change
    // while the loader is busy and the old section is still shown.
    vesselDrawn_ = vessel;
    ++rebuilds_;
    PaintBitmap();
    update();
  } catch (const std::exception& e) {
    qDebug() << e.what();
  }
}

// Turns a pixel width back into a length in the user's depth unit, despite the name, undoing the
// scaling that Rebuild applied to segments_.
double TXsection::SegmentMetres(int pixels) const {
  const int w = std::max(width(), 1);
  return MetresToDepthUnit(float(double(pixels) * sectionLength_ * cellSize_ / (double(w) * k_)));
}

void TXsection::PaintBitmap() {
  if (!HeightSource || !Ready() || profile_.empty()) return;
  try {
    const int w = std::max(width(), 1), h = std::max(height(), 1);
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setFont(font());
    p.setPen(Qt::black);
    p.fillRect(img.rect(), Win(8421504));
    const QColor textBack = dayMode_ ? Qt::white : Win(8421504);
    p.setBackground(textBack);
    p.setBackgroundMode(Qt::OpaqueMode);
    const double R = range_;
    const double Ls = sectionLength_ > 0 ? sectionLength_ : 1;
    const double A = LakeRecord.LakeMode ? LakeRecord.LakeAltitude : 0;
    if (vesselDrawn_) {
      p.drawImage(QPoint(w - boatColumn_, boatRow_), boat_);
      if (netInUse_) {
        const int nx = w - netColumn_;
        // The net is 80 units, or two cells, long and ends at its column; both sides scale with
        // the section, so it shrinks as the section gets longer.
        QRect r(QPoint(nx - Round(80.0 * w / Ls), netRow_), QPoint(nx, netRow_ + Round(5.0 * factor_ * h / R)));
        p.drawImage(r, net_.mirrored(true, false));
      }
      const int b = Round((netInUse_ ? 0.27 : 0.45) * w);
      p.drawLine(w - b, 25, w - 40, 25);
      p.drawLine(w - 40, 20, w - 40, 30);
      p.drawLine(w - b, 30, w - b, 20);
      const int label = int(MetresToDepthUnit(float(Ls * cellSize_ / k_ * (netInUse_ ? 0.27 : 0.45))));
      p.drawText(Round(w - (b / 2.0 + 15)), 30 + p.fontMetrics().ascent(),
                 QString::number(label) + QString::fromStdString(DepthUnit));
      p.drawLine(0, boatRow_, w, boatRow_);
    }
    const int count = int(profile_.size()) - 3;
    p.setPen(Qt::NoPen);
    if (expanded_) {
      QBrush brush(Qt::red);
      for (int k = 0; k <= count; ++k) {
        const QPoint s = profile_[size_t(k)];
        // Each sample fills a band from halfway to its left neighbour to halfway to its right one,
        // so the bands join without gaps.
        const QPoint prev = k > 0 ? (profile_[size_t(k - 1)] + s) / 2 : s;
        const QPoint next = k < count ? (profile_[size_t(k + 1)] + s) / 2 : s;
        // A non-zero class takes precedence over the roughness and hardness pair. If neither
        // callback applies, the colour of the previous sample stays, red at first.
        if (classes_[size_t(k)] != 0 && classColour_)
          brush = QBrush(Win(classColour_(classes_[size_t(k)])));
        else if (pairColour_)
          brush = QBrush(Win(pairColour_(pairs_[size_t(k)].x(), pairs_[size_t(k)].y())));
        p.setBrush(brush);
        p.drawPolygon(QPolygon({prev, s, next, QPoint(next.x(), h), QPoint(prev.x(), h)}));
      }
    } else {
      p.setBrush(Win(255));
      p.drawPolygon(QPolygon(QList<QPoint>(profile_.begin(), profile_.end())));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    if (!vesselDrawn_) {
      int x = 0;
      double slopeSum = 0;
      // Segment 0 is at the right edge, so drawing from the left starts with the last one.
      for (int i = int(segments_.size()) - 1; i >= 0; --i) {
        const int sw = segments_[size_t(i)];
        p.setPen(Qt::black);
        p.drawLine(x, 10, x + sw, 10);
        p.setPen(QPen(Win(16711680), 1, Qt::DashLine));
        p.drawLine(x, 5, x, h);
        p.drawLine(x + sw, 5, x + sw, h);
        p.setPen(Qt::black);
        // From 25 vertices on the labels would crowd each other, so DrawOverlay shows just those
        // of the segment under the mouse.
        if (vertexCount_ < 25) DrawSegmentLabels(p, i, x);
        x += sw;
      }
      // Adding the rounded lengths makes the total agree with the sum of the printed labels.
      for (double s : slopes_) slopeSum += std::nearbyint(s);
      const int total = Round(MetresToDepthUnit(float(Ls * cellSize_ / k_)));
      const QString unit = QString::fromStdString(DepthUnit);
      p.drawText(Round(w - 5 * std::floor(std::log10(std::max(total, 1))) - 40), h - 35 + p.fontMetrics().ascent(),
                 QString::number(total) + unit);
      p.drawText(Round(w - 5 * std::floor(std::log10(std::max(slopeSum, 1.0))) - 45),
                 h - 20 + p.fontMetrics().ascent(), "(" + QString::number(qint64(slopeSum)) + unit + ")");
    }
    // Depth axis.
    const int step = NiceStep(int(A), std::abs(Round(R)));
    const int n = int(R) / step + 1;
    p.drawLine(20, 1, 20, h);
    const int fs = p.fontMetrics().height();
    int y = 0;
    const int dy = Round(std::fabs(double(h) * step / R));
    for (int i = 0; i < n; ++i) {
      // Labels are positive depths at the tick: lowest -100 with R = 60 puts 40 at the top. In
      // lake mode the altitude is added so that depths count from the lake's surface.
      int v = (i * step - lowest_ - int(R)) / factor_;
      if (LakeRecord.LakeMode) v += int(A);
      // The top tick is not a major one, so with six or more ticks its label is drawn separately
      // after the loop.
      const bool major = i % 5 == 0 && i != 0;
      p.drawLine(20, y, 20 + (major ? 10 : 5), y);
      if (major || n < 6)
        p.drawText(32, (i == 0 ? y : y - fs) + p.fontMetrics().ascent(), QString::number(v));
      y += dy;
    }
    if (n >= 6) {
      int v = (-lowest_ - int(R)) / factor_;
      if (LakeRecord.LakeMode) v += int(A);
      // At the strip's top edge, whole: a font taller than the legacy
      // 8-point one would lose the top of its digits above it.
      p.drawText(32, p.fontMetrics().ascent(), QString::number(v));
    }
    if (lowest_ >= 1) qDebug() << "trouble1";
    if (n > 50) qDebug() << "trouble2";
    p.end();
    // The picture is replaced only once it is complete, so an exception during painting leaves the
    // previous one on screen.
    bitmap_ = img;
  } catch (const std::exception& e) {
    qDebug() << e.what();
  }
}

void TXsection::DrawSegmentLabels(QPainter& p, int index, int x) {
  const int sw = segments_[size_t(index)];
  const QString unit = QString::fromStdString(DepthUnit);
  // Roughly centres the text, but keeps it at least 5 pixels inside the segment's left edge: a
  // width of 100 at x = 40 gives 75.
  int lx = std::max(Round(sw / 2.0) - 15, 5) + x;
  if (vertexCount_ >= 25)
    lx = std::min(lx, Round(width() - 10 * std::floor(std::log10(std::max(slopes_[size_t(index)], 1.0))) - 30));
  p.drawText(lx, 15 + p.fontMetrics().ascent(), QString::number(Round(SegmentMetres(sw))) + unit);
  p.drawText(lx - 5, 30 + p.fontMetrics().ascent(),
             "(" + QString::number(Round(slopes_[size_t(index)])) + unit + ")");
}

void TXsection::DrawOverlay(QPainter& p) {
  if (mouseX_ < 0) return;
  p.setPen(Qt::black);
  p.drawLine(0, mouseY_, width(), mouseY_);
  // With hover labels the vertical line starts at row 50, leaving the two text rows clear.
  p.drawLine(mouseX_, vertexCount_ >= 25 && !vesselDrawn_ ? 50 : 0, mouseX_, height());
  if (!vesselDrawn_ && vertexCount_ >= 25) {
    int x = 0;
    for (int i = int(segments_.size()) - 1; i >= 0; --i) {
      if (mouseX_ >= x && mouseX_ < x + segments_[size_t(i)]) {
        DrawSegmentLabels(p, i, x);
        break;
      }
      x += segments_[size_t(i)];
    }
  }
}

void TXsection::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!bitmap_.isNull()) p.drawImage(0, 0, bitmap_);
  DrawOverlay(p);
}

// Sample spacing, rows and columns all depend on the widget's size, so stretching the stored
// picture would not do.
void TXsection::resizeEvent(QResizeEvent*) { Rebuild(); }

void TXsection::mouseMoveEvent(QMouseEvent* e) {
  mouseX_ = e->position().toPoint().x();
  mouseY_ = -1;
  const int count = int(profile_.size()) - 3;
  // An empty profile makes count negative and the loop is skipped, leaving mouseY_ at -1.
  // Otherwise the row is interpolated between the two samples around the mouse, with equal columns
  // handled apart to avoid dividing by zero.
  for (int i = 0; i < count; ++i) {
    const QPoint a = profile_[size_t(i)], b = profile_[size_t(i) + 1];
    if (mouseX_ >= a.x() && mouseX_ <= b.x()) {
      mouseY_ = b.x() == a.x() ? a.y() : Round(a.y() + double(b.y() - a.y()) * (mouseX_ - a.x()) / (b.x() - a.x()));
      break;
    }
  }
  update();
}

void TXsection::leaveEvent(QEvent*) {
  // A negative mouseX_ is what tells DrawOverlay to draw nothing.
  mouseX_ = mouseY_ = -1;
  update();
}

}  // namespace hx::scene
