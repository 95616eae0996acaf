/*
 * Paints a caption button by hand and turns raw mouse events into its callbacks. The setters store
 * a value and ask for a repaint; the paint event hands over to PaintFace, which picks a layout
 * from the pressed look, the setting text and the number of caption lines. A press sets isDown_
 * and pressedLook_, and a release, dragging out or leaving clears them. SetAction, SetRaiseColor
 * and SetHide all act on the widget's visibility, so the order in which they are called matters.
 */
#include "controls/ButtonComps.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "controls/Guarded.h"

namespace hx {

TXQVButton::TXQVButton(QWidget* parent) : QWidget(parent) {
  resize(89, 23);
  font_ = QFont("Liberation Sans");
  font_.setPointSize(8);
  font_.setBold(true);
  labelFont_ = QFont("Liberation Sans");
  labelFont_.setPointSize(8);
  // A negative duration counts as "not chosen", so the application-wide hint time of HintTime.cpp
  // can still be applied to this button.
  setToolTipDuration(-1);
}

void TXQVButton::SetCaption(const std::string& v) {
  caption_ = v;
  // PaintFace chooses the label layout by settingVal_ alone, so a leftover value would still paint
  // its box under an empty caption.
  if (v.empty()) settingVal_.clear();
  update();
}

void TXQVButton::SetColor(TColor v) {
  color_ = v;
  repaint();
}

void TXQVButton::SetRaiseColor(TColor v) {
  raiseColor_ = v;
  // The parent check keeps a button without a parent from popping up as a window of its own.
  if (!isVisible() && parentWidget()) setVisible(true);
  update();
}

void TXQVButton::SetAction(int32_t v) {
  action_ = v;
  // 0 gives hidden but enabled, -1 gives visible but disabled, and 5 gives visible and enabled.
  setVisible(v != 0);
  setEnabled(v != -1);
  update();
}

void TXQVButton::SetSettingVal(const std::string& v) {
  settingVal_ = v;
  update();
}

void TXQVButton::SetHide(bool v) {
  hide_ = v;
  if (v) {
    // This empties the setting text too, so after SetHide(false) the face stays blank until both
    // are set again.
    SetCaption("");
    setVisible(false);
  } else {
    setVisible(true);
  }
}

void TXQVButton::SetFontColor(TColor v) {
  fontColor_ = v;
  update();
}

void TXQVButton::SetCaptionFont(const QFont& f) {
  font_ = f;
  update();
}

std::vector<std::string> TXQVButton::CaptionLines() const {
  const QFontMetrics fm(font_);
  const QString c = QString::fromStdString(caption_);
  // Five pixels stay free on each side: at the initial width of 89 a caption wider than 79 is
  // split at its first blank, "Set All Values" into "Set" and "All Values". Without a blank it
  // stays one line, however wide.
  if (fm.horizontalAdvance(c) > width() - 10) {
    const qsizetype blank = c.indexOf(' ');
    if (blank >= 0) return {c.left(blank).toStdString(), c.mid(blank + 1).toStdString()};
  }
  return {caption_};
}

void TXQVButton::PaintFace(QPainter& p, bool pressed) {
  const int w = width(), h = height();
  const QColor face = ToQColor(color_, &palette()), raise = ToQColor(raiseColor_, &palette());
  // Inclusive pixel ranges: columns 1 .. w-2, rows 1 .. h-2.
  p.fillRect(QRect(1, 1, w - 2, h - 2), face);
  if (pressed) {
    p.fillRect(QRect(1, 1, w - 2, 1), Qt::black);
  } else {
    p.fillRect(QRect(1, 1, 2, h - 2), raise);
    p.fillRect(QRect(1, 1, w - 2, 2), raise);
    p.fillRect(QRect(w - 2, 1, 2, h - 2), Qt::black);
    p.fillRect(QRect(2, h - 2, w - 2, 2), Qt::black);
  }
  p.setFont(font_);
  p.setPen(ToQColor(fontColor_, &palette()));
  const QFontMetrics fm(font_);
  const int th = fm.height();
  const std::vector<std::string> lines = CaptionLines();
  // Centres one line with its top at y; the ascent is added because drawText takes the baseline.
  // With w = 89 and a text 40 wide, x is 44 - 20 = 24, or 26 when pressed. Half of extra moves the
  // text left.
  auto drawAt = [&](const std::string& s, int y, int extra) {
    const QString q = QString::fromStdString(s);
    const int x = w / 2 - (fm.horizontalAdvance(q) + extra) / 2 + (pressed ? 2 : 0);
    p.drawText(x, y + fm.ascent(), q);
  };
  // The pressed look is tested first, so the setting label is not painted while the button is
  // held.
  if (pressed) {
    if (lines.size() == 2) {
      drawAt(lines[0], h / 3 - th / 2 + 2, 0);
      drawAt(lines[1], 2 * (h / 3) - th / 2, 0);
    } else {
      drawAt(caption_, h / 2 - th / 2, fm.horizontalAdvance("--"));
    }
  } else if (!settingVal_.empty()) {
    if (lines.size() == 2) {
      drawAt(lines[0], h / 4 - th / 2, 0);
      drawAt(lines[1], 2 * (h / 4) - th / 2, 0);
    } else {
      drawAt(caption_, h / 3 - th / 2, 0);
    }
    // The setting label: a silver rounded box at the bottom.
    p.setFont(labelFont_);
    const QFontMetrics lm(labelFont_);
    const QString t = QString::fromStdString("  " + settingVal_ + "  ");
    const int lw = lm.horizontalAdvance(t), lh = lm.height();
    // The box keeps 6 pixels to the bottom edge, and the blanks around the text give it side
    // margins.
    const int x = w / 2 - lw / 2, y = h - lh - 6;
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, lw, lh), 3, 3);
    p.fillPath(path, QColor(192, 192, 192));
    p.setPen(Qt::black);
    p.drawText(x, y + lm.ascent(), t);
  } else if (lines.size() == 2) {
    drawAt(lines[0], h / 3 - th / 2, 0);
    drawAt(lines[1], 2 * (h / 3) - th / 2, 0);
  } else {
    drawAt(caption_, h / 2 - th / 2, 0);
  }
  p.setPen(Qt::black);
  // Without this an earlier brush could fill the rectangle and cover the face.
  p.setBrush(Qt::NoBrush);
  // A one-pixel pen draws one pixel past the given size, hence w - 1 and h - 1.
  p.drawRect(0, 0, w - 1, h - 1);
}

void TXQVButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintFace(p, pressedLook_);
}

void TXQVButton::mousePressEvent(QMouseEvent* e) {
  isDown_ = true;
  if (e->button() == Qt::LeftButton && isEnabled()) {
    if (OnMouseDown) OnMouseDown(this);
    pressedLook_ = true;
    repaint();
  }
}

void TXQVButton::mouseReleaseEvent(QMouseEvent* e) {
  isDown_ = false;
  const bool inside = rect().contains(e->position().toPoint());
  if (e->button() == Qt::LeftButton && isEnabled()) {
    // OnMouseUp also hears a release outside the button. The raised face is painted before OnClick
    // runs, so a slow handler does not leave the button looking pressed.
    if (OnMouseUp) OnMouseUp(this);
    pressedLook_ = false;
    if (inside) repaint();
    if (inside && OnClick) Guarded("Click", [this] { OnClick(this); });
  }
  pressedLook_ = false;
}

void TXQVButton::mouseMoveEvent(QMouseEvent* e) {
  // Qt keeps sending moves to the pressed widget after the pointer has left it. Clearing isDown_
  // makes this happen once per press, and moving back in does not restore the pressed look.
  if (isDown_ && !rect().contains(e->position().toPoint())) {
    isDown_ = false;
    pressedLook_ = false;
    repaint();
  }
}

void TXQVButton::leaveEvent(QEvent*) {
  isDown_ = false;
  pressedLook_ = false;
  repaint();
  if (OnMouseLeave) OnMouseLeave(this);
}

}  // namespace hx
