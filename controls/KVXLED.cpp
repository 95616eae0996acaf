/*
 * Draws a round lamp from two bitmaps built once in code and recoloured per widget. Whatever
 * changes the look ends in RecolourImage, which rebuilds image_ from the template, the mask and
 * color_; paintEvent only copies that image. A timer flips the status while blinking is on, and
 * SetStatus picks the on or off colour before the rebuild.
 */
#include "controls/KVXLED.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

#include "controls/Guarded.h"

namespace hx {

namespace {

constexpr int kSize = 17;

// Our lamp: on black, a disc of about 13 pixels with a grey rim, a pure green
// body and a small white highlight towards the upper left.
QImage MakeTemplate() {
  QImage img(kSize, kSize, QImage::Format_RGB32);
  img.fill(Qt::black);
  const double c = 8.0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Distance from the centre pixel (8, 8): (13, 8) is 5 away and green, (14, 8) is 6 away and
      // grey, (15, 8) is 7 away and stays black.
      const double d = std::hypot(x - c, y - c);
      if (d <= 6.6) img.setPixel(x, y, d > 5.4 ? qRgb(128, 128, 128) : qRgb(0, 255, 0));
    }
  }
  // White is not pure green, so the highlight survives every recolouring.
  for (auto [x, y] : {std::pair{5, 5}, {6, 5}, {5, 6}, {6, 6}, {7, 5}, {5, 7}}) img.setPixel(x, y, qRgb(255, 255, 255));
  return img;
}

// Black inside the lamp's disc, white outside.
QImage MakeMask() {
  QImage img(kSize, kSize, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (std::hypot(x - 8.0, y - 8.0) <= 6.6) img.setPixel(x, y, qRgb(0, 0, 0));
  return img;
}

}  // namespace

const QImage& TkvxCustomLED::TemplateImage() {
  static const QImage img = MakeTemplate();
  return img;
}

const QImage& TkvxCustomLED::MaskImage() {
  static const QImage img = MakeMask();
  return img;
}

TkvxCustomLED::TkvxCustomLED(QWidget* owner) : QWidget(owner) {
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, [this] { Guarded("TimerTick", [this] { TimerTick(); }); });
  color_ = clLime;
  resize(kSize, kSize);
  colorOn_ = clLime;
  colorOff_ = clRed;
  // The lamp starts lit but not blinking; color_ has to match colorOn_ here because status_ is
  // true.
  active_ = false;
  status_ = true;
  RecolourImage();
}

TkvxCustomLED::~TkvxCustomLED() { timer_->stop(); }

void TkvxCustomLED::UpdateColor() { RecolourImage(); }

// The image becomes the template with every pure green pixel in the current
// colour; outside the mask's disc it is transparent.
void TkvxCustomLED::RecolourImage() {
  const QImage& t = TemplateImage();
  const QImage& m = MaskImage();
  QImage img(t.size(), QImage::Format_ARGB32);
  // The colour is resolved against the widget's palette, which is why changeEvent rebuilds the
  // image when the palette changes.
  const QRgb now = ToQColor(color_, &palette()).rgb();
  for (int y = 0; y < t.height(); ++y) {
    for (int x = 0; x < t.width(); ++x) {
      if (qRed(m.pixel(x, y)) != 0) {
        img.setPixel(x, y, qRgba(0, 0, 0, 0));
        continue;
      }
      const QRgb p = t.pixel(x, y);
      // The alpha byte is masked off before comparing, since an RGB32 pixel reads back as
      // 0xFFrrggbb.
      img.setPixel(x, y, (p & 0xFFFFFF) == 0x00FF00 ? (now | 0xFF000000u) : p);
    }
  }
  image_ = img;
  update();
}

void TkvxCustomLED::TimerTick() {
  // SetStatus belongs to the derived class, so a plain TkvxCustomLED ignores the tick.
  if (auto* led = dynamic_cast<TKVXLED*>(this)) led->SetStatus(!status_);
}

void TkvxCustomLED::SetAutoSize(bool v) {
  autoSize_ = v;
  if (v) resize(image_.size());
}

void TkvxCustomLED::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The nested resize brings another resize event; the size comparison ends that chain once the
  // widget fits the image.
  if (autoSize_ && size() != image_.size()) resize(image_.size());
}

void TkvxCustomLED::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::PaletteChange) RecolourImage();
}

void TkvxCustomLED::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage((width() - image_.width()) / 2, (height() - image_.height()) / 2, image_);
}

// ------------------------------------------------------------------ TKVXLED

TKVXLED::TKVXLED(QWidget* owner) : TkvxCustomLED(owner) {}

void TKVXLED::SetColorOn(TColor v) {
  colorOn_ = v;
  if (status_) color_ = v;  // the lamp keeps its look until UpdateColor
}

void TKVXLED::SetColorOff(TColor v) {
  colorOff_ = v;
  if (!status_) color_ = v;
}

int TKVXLED::GetInterval() const { return timer_->interval(); }

void TKVXLED::SetInterval(int ms) {
  // An unchanged interval is skipped so that a running timer is left undisturbed.
  if (timer_->interval() != ms) timer_->setInterval(ms);
}

void TKVXLED::SetActive(bool v) {
  active_ = v;
  if (v) timer_->start();
  else timer_->stop();
}

void TKVXLED::SetStatus(bool v) {
  if (v == status_) return;
  status_ = v;
  color_ = v ? colorOn_ : colorOff_;
  // The handler runs before the rebuild: it sees the new status and colour, but Image() still
  // returns the old picture.
  if (OnStatusChange) OnStatusChange(this);
  RecolourImage();
}

}  // namespace hx
