/*
 * Paints a panel in layers: the parent's colour, an optional shadow, the face, the outer bevel,
 * the border, the inner bevel and last the caption. One rectangle is passed through the layers and
 * shrinks with each frame, so their order decides where the next one lands. The setters only store
 * a value and ask for a repaint. An event filter on the parent keeps the background in step with
 * the parent's palette.
 */
#include "controls/KVXPanel.h"

#include <QEvent>
#include <QPainter>
#include <cstdlib>

namespace hx {

namespace {

// A 3D frame of width w: top-left in one colour, bottom-right in the other;
// the rectangle shrinks by w.
void Frame3D(QPainter& p, QRect& r, const QColor& topLeft, const QColor& bottomRight, int w) {
  // The bottom and right edges are drawn last and so own the shared corners. With w = 2 a 100 x 40
  // rectangle leaves 96 x 36 for the next layer.
  for (int i = 0; i < w; ++i) {
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    r.adjust(1, 1, -1, -1);
  }
}

}  // namespace

TKVXPanel::TKVXPanel(QWidget* parent) : QWidget(parent) {
  // Qt no longer clears the background with this attribute, so paintEvent has to cover the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (parent) {
    watchedParent_ = parent;
    parent->installEventFilter(this);
  }
}

// There is no test for an equal value: each call schedules a repaint, and Qt merges several
// pending ones.
#define HX_PANEL_SETTER(Name, Type, member) \
  void TKVXPanel::Name(Type v) {            \
    member = v;                             \
    update();                               \
  }
HX_PANEL_SETTER(SetPanelType, TPanelType, panelType_)
HX_PANEL_SETTER(SetXOffSet, int, xOffset_)
HX_PANEL_SETTER(SetYOffSet, int, yOffset_)
HX_PANEL_SETTER(SetShadowColor, TColor, shadowColor_)
HX_PANEL_SETTER(SetBorderColor, TColor, borderColor_)
HX_PANEL_SETTER(SetColor, TColor, color_)
HX_PANEL_SETTER(SetFontColor, TColor, fontColor_)
HX_PANEL_SETTER(SetAlignment, Qt::Alignment, alignment_)
HX_PANEL_SETTER(SetBevelOuter, TPanelBevel, bevelOuter_)
HX_PANEL_SETTER(SetBevelInner, TPanelBevel, bevelInner_)
HX_PANEL_SETTER(SetBevelWidth, int, bevelWidth_)
HX_PANEL_SETTER(SetBorderWidth, int, borderWidth_)
#undef HX_PANEL_SETTER

void TKVXPanel::SetCaption(const std::string& v) {
  caption_ = v;
  update();
}

void TKVXPanel::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ParentChange) {
    // The filter moves from the old parent to the new one; left behind, it would react to a widget
    // the panel no longer sits on.
    if (watchedParent_) watchedParent_->removeEventFilter(this);
    watchedParent_ = parentWidget();
    if (watchedParent_) watchedParent_->installEventFilter(this);
    update();
  } else if (e->type() == QEvent::PaletteChange) {
    update();
  }
}

// A change of the parent's colour repaints the panel.
bool TKVXPanel::eventFilter(QObject* watched, QEvent* e) {
  if (watched == watchedParent_ && e->type() == QEvent::PaletteChange) update();
  // The event is only observed; the base class result lets it go on to the parent.
  return QWidget::eventFilter(watched, e);
}

void TKVXPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  const QColor parentColour =
      parentWidget() ? parentWidget()->palette().color(parentWidget()->backgroundRole()) : pal.color(QPalette::Window);
  const QColor face = ToQColor(color_, &pal);
  QRect r = rect();
  // The parent's colour.
  p.fillRect(r, parentColour);
  // The face.
  if (panelType_ == TPanelType::DropShadow) {
    // With offsets 5, 5 on a 100 x 50 panel the shadow starts at (5, 5) and is cut off at the
    // widget's edge, while the face is 95 x 45 at the origin. The top right and bottom left
    // corners keep the parent's colour. A negative offset moves the face instead, leaving the
    // shadow at the left or top.
    p.fillRect(r.translated(xOffset_, yOffset_), ToQColor(shadowColor_, &pal));
    const int ax = std::abs(xOffset_), ay = std::abs(yOffset_);
    QRect f = r;
    if (xOffset_ < 0) f.setLeft(f.left() + ax);
    else f.setRight(f.right() - ax);
    if (yOffset_ < 0) f.setTop(f.top() + ay);
    else f.setBottom(f.bottom() - ay);
    p.fillRect(f, face);
    r = f;
  } else {
    p.fillRect(r, face);
  }
  // Outer bevel, border, inner bevel.
  auto bevel = [&](TPanelBevel b) {
    if (b == TPanelBevel::bvNone) return;
    QColor hi = pal.color(QPalette::Light), sh = pal.color(QPalette::Dark);
    // Both edges get the same colour here, so raised and lowered look alike in this type.
    if (panelType_ == TPanelType::Borders) hi = sh = ToQColor(borderColor_, &pal);
    if (b == TPanelBevel::bvLowered) std::swap(hi, sh);
    Frame3D(p, r, hi, sh, bevelWidth_);
  };
  bevel(bevelOuter_);
  // Drawn in the face colour, the border shows only as a gap that pushes the inner bevel inwards.
  Frame3D(p, r, face, face, borderWidth_);
  bevel(bevelInner_);
  // Caption, vertically centred on the height of "W".
  if (!caption_.empty()) {
    p.setPen(ToQColor(fontColor_, &pal));
    p.setFont(font());
    const QFontMetrics fm(font());
    const int h = fm.boundingRect("W").height();
    // The caption is placed in the whole widget, not in the shrunken face: height 40 and a text
    // height of 10 put it at y = 15.
    const QRect inner = rect();
    QRect tr(inner.left() + 1, (inner.height() - h) / 2, inner.width() - 2, h);
    int a = Qt::AlignVCenter | Qt::TextExpandTabs;
    if (alignment_ & Qt::AlignLeft) a |= Qt::AlignLeft;
    else if (alignment_ & Qt::AlignRight) a |= Qt::AlignRight;
    else a |= Qt::AlignHCenter;
    p.drawText(tr, static_cast<int>(a), QString::fromStdString(caption_));
  }
}

}  // namespace hx
