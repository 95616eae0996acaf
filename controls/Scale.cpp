/*
 * Resizes a window from its current geometry and fonts, so repeated ScaleOwner calls compound: 50
 * % twice gives 25 %.
 */
#include "controls/Scale.h"

#include <QFont>
#include <QWidget>
#include <cmath>

namespace hx {

namespace {

// Rounds to nearest, halves away from zero: 33 at 75 % is 24.75, so 25.
int Scaled(int v, int percent) { return static_cast<int>(std::lround(static_cast<double>(v) * percent / 100.0)); }

void ScaleFont(QWidget* w, int percent) {
  QFont f = w->font();
  // A font sized in points reports pixelSize -1 and takes the second branch.
  if (f.pixelSize() > 0) f.setPixelSize(std::max(1, Scaled(f.pixelSize(), percent)));
  else if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * percent / 100.0);
  w->setFont(f);
}

}  // namespace

TScale::TScale(QWidget* owner) : QObject(owner), owner_(owner) {}

void TScale::ScaleOwner() {
  if (!owner_ || !owner_->isWindow() || percent_ == 100 || percent_ < 1) return;
  const int p = percent_;
  // A variable-pitch font scales evenly.
  QFont of = owner_->font();
  of.setFixedPitch(false);
  owner_->setFont(of);
  // Children first (their places are relative to their parents), each once.
  for (QWidget* c : owner_->findChildren<QWidget*>()) {
    if (c->isWindow()) continue;
    const QRect g = c->geometry();
    c->setGeometry(Scaled(g.x(), p), Scaled(g.y(), p), Scaled(g.width(), p), Scaled(g.height(), p));
    // Only fonts set on the child itself; inherited ones follow the owner's, scaled below.
    if (c->testAttribute(Qt::WA_SetFont)) ScaleFont(c, p);
  }
  ScaleFont(owner_, p);
  owner_->resize(Scaled(owner_->width(), p), Scaled(owner_->height(), p));
}

}  // namespace hx
