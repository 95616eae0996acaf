/*
 * Draws a push button by hand in chosen colours and leaves clicks, focus and the default state to
 * QPushButton. On entering, the hover colour is copied into backColor_, which paintEvent reads,
 * and the former face colour waits in kept_ until the pointer leaves. BackColor() therefore
 * returns the hover colour in the meantime.
 */
#include "controls/ColorButton.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace hx {

TColorButton::TColorButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

void TColorButton::SetBackColor(TColor v) {
  if (backColor_ == v) return;
  backColor_ = v;
  update();
}

void TColorButton::SetForeColor(TColor v) {
  if (foreColor_ == v) return;
  foreColor_ = v;
  update();
}

void TColorButton::SetHoverColor(TColor v) {
  if (hoverColor_ == v) return;
  hoverColor_ = v;
  update();
}

void TColorButton::enterEvent(QEnterEvent* e) {
  QPushButton::enterEvent(e);
  // A second enter without a leave would store the hover colour in kept_ and lose the real face
  // colour.
  if (hovering_) return;
  hovering_ = true;
  kept_ = backColor_;
  SetBackColor(hoverColor_);
  repaint();
}

void TColorButton::leaveEvent(QEvent* e) {
  QPushButton::leaveEvent(e);
  if (!hovering_) return;
  hovering_ = false;
  SetBackColor(kept_);
  repaint();
}

void TColorButton::changeEvent(QEvent* e) {
  QPushButton::changeEvent(e);
  if (e->type() == QEvent::EnabledChange || e->type() == QEvent::FontChange) update();
}

void TColorButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  const bool pressed = isDown(), focused = hasFocus(), disabled = !isEnabled(), isDefault = this->isDefault();
  // drawRect with a one-pixel pen reaches one pixel further right and down, so the rectangle is
  // made smaller to stay inside the widget.
  QRect r = rect().adjusted(0, 0, -1, -1);
  // r shrinks with each frame drawn below; the focus rectangle is measured from the full outline.
  const QRect start = r;
  if (isDefault || focused) {
    p.setPen(pal.color(QPalette::WindowText));
    p.drawRect(r);
    r.adjust(1, 1, -1, -1);
  }
  if (pressed) {
    p.setPen(pal.color(QPalette::Dark));
    p.setBrush(pal.color(QPalette::Button));
    p.drawRect(r);
    r.adjust(1, 1, -1, -1);
    // Shifts the face and the caption together by one pixel, which makes the button look pushed
    // in.
    r.translate(1, 1);
  } else {
    // The push-button frame: light top-left, dark bottom-right.
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    // Drawn after the light lines, so the corners they share come out dark.
    p.setPen(pal.color(QPalette::Shadow));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    r.adjust(1, 1, -1, -1);
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    // Takes the dark inner lines out of r; otherwise the face fill would paint over them.
    r.adjust(0, 0, -1, -1);
  }
  p.fillRect(r, ToQColor(backColor_, &pal));
  p.setFont(font());
  if (disabled) {
    p.setPen(pal.color(QPalette::Light));
    // A light copy one pixel down and right, under the dark text, gives the etched look of a
    // disabled caption.
    p.drawText(r.translated(1, 1), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    p.setPen(pal.color(QPalette::Dark));
    p.drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, text());
  } else {
    p.setPen(ToQColor(foreColor_, &pal));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
  }
  if (isDefault && focused) {
    QStyleOptionFocusRect o;
    o.initFrom(this);
    o.rect = start.adjusted(4, 4, -4, -4);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
  }
}

}  // namespace hx
