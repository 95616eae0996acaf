/*
 * A button that draws its own frame, picture and caption and tracks the mouse itself. Up to four
 * image lists feed BuildImages, which caches one picture per state, and DrawImage picks from that
 * cache. Three flags drive the mouse handling: captured_ spans press to release, armed_ says the
 * press began inside, and pressed_ is the look at this moment. Painting reads these flags, and
 * Release turns them into a click.
 */
#include "controls/KVXTransBtn.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

#include "controls/Guarded.h"
#include "controls/ImageList.h"

namespace hx {

namespace {

// A 3D frame on r (right and bottom exclusive), width w.
void Frame3D(QPainter& p, QRect r, const QColor& tl, const QColor& br, int w) {
  for (int i = 0; i < w; ++i) {
    // Stops once nothing is left inside, so a frame wider than a tiny button does no harm.
    if (r.width() <= 0 || r.height() <= 0) return;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), tl);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), tl);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), br);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), br);
    r.adjust(1, 1, -1, -1);
  }
}

// Turns exclusive right and bottom edges into Qt's inclusive ones: R(1, 1, 40, 40) covers pixels 1
// to 39 both ways.
QRect R(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }

}  // namespace

QImage MakeGrayBitmap(const QImage& image) {
  QImage img = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      // Weighted brightness with weights that add up to 100, so the result stays within 0 to 255.
      // Pure green gives 59 * 255 / 100 = 150. Alpha is kept.
      const int g = (30 * qRed(c) + 59 * qGreen(c) + 11 * qBlue(c)) / 100;
      img.setPixel(x, y, qRgba(g, g, g, qAlpha(c)));
    }
  }
  return img;
}

// Makes an etched picture on an opaque button-coloured ground: the silhouette once in the light
// colour, shifted one pixel right and down, then in the dark colour on top.
QImage MakeDisabledBitmap(const QImage& image, const QPalette& pal) {
  const QImage src = image.convertToFormat(QImage::Format_ARGB32);
  QImage out(src.size(), QImage::Format_ARGB32);
  out.fill(pal.color(QPalette::Button));
  if (src.isNull()) return out;
  // The top left pixel counts as background. Pixels of that exact value, white ones and fully
  // transparent ones stay out of the silhouette.
  const QRgb t = src.pixel(0, 0);
  auto inSilhouette = [&](int x, int y) {
    const QRgb c = src.pixel(x, y);
    if (qAlpha(c) == 0) return false;
    return (c & 0xFFFFFF) != 0xFFFFFF && c != t;
  };
  const QRgb hi = pal.color(QPalette::Light).rgb(), sh = pal.color(QPalette::Dark).rgb();
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x)
      if (inSilhouette(x, y) && x + 1 < out.width() && y + 1 < out.height()) out.setPixel(x + 1, y + 1, hi);
  // This needs its own pass after the light one; in a single loop, light pixels would overwrite
  // dark ones already set to their lower right.
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x)
      if (inSilhouette(x, y)) out.setPixel(x, y, sh);
  return out;
}

TKVXTransparentButton::TKVXTransparentButton(QWidget* owner) : QWidget(owner) {
  hiFont_ = font();
  setGeometry(0, 0, 40, 40);
  setMouseTracking(true);
}

TKVXTransparentButton::~TKVXTransparentButton() {
  // The registered callbacks capture this button, so they must not outlive it.
  for (Source& s : lists_)
    if (s.list) {
      s.list->UnregisterChanges(s.changeLink);
      s.list->UnregisterChanges(s.goneLink);
    }
}

// ---------------------------------------------------------------- images

void TKVXTransparentButton::SetList(int slot, TImageList* v) {
  Source& s = lists_[static_cast<size_t>(slot)];
  // The old list's links go first, or its changes would still rebuild this button. Each slot holds
  // its own pair of links, even when two slots share a list.
  if (s.list) {
    s.list->UnregisterChanges(s.changeLink);
    s.list->UnregisterChanges(s.goneLink);
  }
  s.list = v;
  if (v) {
    s.changeLink = v->RegisterChanges([this] { BuildImages(); });
    // A list that goes is forgotten; the internal images stay until the next
    // rebuild.
    s.goneLink = v->RegisterDestroyed([this, slot] { lists_[static_cast<size_t>(slot)] = Source{}; });
  }
  BuildImages();
}

void TKVXTransparentButton::SetIndex(int slot, int v) {
  if (index_[static_cast<size_t>(slot)] == v) return;
  index_[static_cast<size_t>(slot)] = v;
  BuildImages();
}

void TKVXTransparentButton::SetActiveImage(TImageList* v) { SetList(0, v); }
void TKVXTransparentButton::SetDisabledImage(TImageList* v) { SetList(1, v); }
void TKVXTransparentButton::SetDownImage(TImageList* v) { SetList(2, v); }
void TKVXTransparentButton::SetGrayImage(TImageList* v) { SetList(3, v); }
void TKVXTransparentButton::SetActiveIndex(int v) { SetIndex(0, v); }
void TKVXTransparentButton::SetDisabledIndex(int v) { SetIndex(1, v); }
void TKVXTransparentButton::SetDownIndex(int v) { SetIndex(2, v); }
void TKVXTransparentButton::SetGrayIndex(int v) { SetIndex(3, v); }

void TKVXTransparentButton::BuildImages() {
  // The cache holds either nothing or exactly four pictures, in the order DrawImage expects:
  // normal, disabled, down, grey. Without a valid normal picture the other three slots are not
  // used at all.
  internal_.clear();
  TImageList* active = lists_[0].list;
  if (active && index_[0] >= 0 && index_[0] < active->Count()) {
    internalSize_ = QSize(active->Width(), active->Height());
    const QImage a = active->Image(index_[0]);
    auto from = [&](int slot, const QImage& fallback) {
      TImageList* l = lists_[static_cast<size_t>(slot)].list;
      const int i = index_[static_cast<size_t>(slot)];
      // A slot with no list or an index out of range falls back to a picture derived from the
      // normal one. Pictures from other lists are scaled to the normal list's size, so the layout
      // needs only one size.
      return l && i >= 0 && i < l->Count() ? l->Image(i).scaled(internalSize_) : fallback;
    };
    internal_.push_back(a);
    internal_.push_back(from(1, MakeDisabledBitmap(a, palette())));
    internal_.push_back(from(2, a));
    internal_.push_back(from(3, MakeGrayBitmap(a)));
  }
  update();
}

// -------------------------------------------------------------- setters

#define HX_BTN_SETTER(Name, Type, member) \
  void TKVXTransparentButton::Name(Type v) { \
    if (member == v) return;              \
    member = v;                           \
    update();                             \
  }
// Unlike SetCaption these need no further work: an equal value is ignored, any other is stored and
// a repaint requested.
HX_BTN_SETTER(SetAutoGray, bool, autoGray_)
HX_BTN_SETTER(SetBorderWidth, int, borderWidth_)
HX_BTN_SETTER(SetFrameStyle, TJvFrameStyle, frameStyle_)
HX_BTN_SETTER(SetShowPressed, bool, showPressed_)
HX_BTN_SETTER(SetSpacing, int, spacing_)
HX_BTN_SETTER(SetTextAlign, TJvTextAlign, textAlign_)
HX_BTN_SETTER(SetTransparent, bool, transparent_)
HX_BTN_SETTER(SetWordWrap, bool, wordWrap_)
HX_BTN_SETTER(SetColor, TColor, color_)
HX_BTN_SETTER(SetFontColor, TColor, fontColor_)
#undef HX_BTN_SETTER

void TKVXTransparentButton::SetCaption(const std::string& v) {
  if (caption_ == v) return;
  caption_ = v;
  // The caption's accelerator ("&Marks": Alt+M) clicks the button.
  delete mnemonic_;
  mnemonic_ = nullptr;
  // The sequence is empty when the caption has no "&" mark, and mnemonic_ then stays null.
  const QKeySequence seq = QKeySequence::mnemonic(QString::fromStdString(v));
  if (!seq.isEmpty()) {
    mnemonic_ = new QShortcut(seq, this);
    mnemonic_->setContext(Qt::WindowShortcut);
    QObject::connect(mnemonic_, &QShortcut::activated, this, [this] {
      if (isEnabled()) Click();
    });
  }
  update();
}

void TKVXTransparentButton::SetDown(bool v) {
  if (down_ == v) return;
  // All three flags move together, so a held-down button looks pressed with no mouse involved. No
  // click is raised.
  down_ = armed_ = pressed_ = v;
  repaint();
}

void TKVXTransparentButton::SetHiFont(const QFont& f) {
  hiFont_ = f;
  repaint();
}

void TKVXTransparentButton::Click() {
  if (OnClick) Guarded("Click", [this] { OnClick(this); });
}

// -------------------------------------------------------------- painting

void TKVXTransparentButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintFrame(p);
  PaintButton(p);
}

// Works in two stages: first the background, with an extra offset frame for fsRegular and
// fsIndent, then the edge for the pressed or released state. The second stage draws over the
// first.
void TKVXTransparentButton::PaintFrame(QPainter& p) {
  const QPalette& pal = palette();
  const QColor face = pal.color(QPalette::Button), hi = pal.color(QPalette::Light), sh = pal.color(QPalette::Dark),
               dk = pal.color(QPalette::Shadow), black(0, 0, 0);
  const QColor fill = ToQColor(color_, &pal);
  const int w = width(), h = height(), bw = borderWidth_;
  switch (frameStyle_) {
    case TJvFrameStyle::fsRegular:
      // This frame starts one pixel in from the top left. When transparent it is borderWidth_
      // thick and the middle is left unpainted; otherwise the fill covers the area and one pixel
      // is enough.
      if (transparent_) Frame3D(p, R(1, 1, w, h), black, black, bw);
      else {
        p.fillRect(R(1, 1, w, h), fill);
        Frame3D(p, R(1, 1, w, h), black, black, 1);
      }
      break;
    case TJvFrameStyle::fsIndent:
      if (transparent_) Frame3D(p, R(0, 0, w - 1, h - 1), sh, sh, bw);
      else {
        p.fillRect(R(0, 0, w - 1, h - 1), fill);
        Frame3D(p, R(0, 0, w - 1, h - 1), sh, sh, 1);
      }
      Frame3D(p, R(1, 1, w, h), hi, hi, bw);
      break;
    default:
      if (!transparent_) p.fillRect(rect(), fill);
      break;
  }
  const QRect all = R(0, 0, w, h);
  if (pressed_ && frameStyle_ != TJvFrameStyle::fsNone) {
    switch (frameStyle_) {
      case TJvFrameStyle::fsRegular:
      case TJvFrameStyle::fsIndent:
        if (showPressed_) {
          Frame3D(p, all, black, hi, bw);
          // The second ring sits directly inside the first: with a border width of 1 on a 40 x 40
          // button, the rings lie on pixels 0 and 39, then 1 and 38.
          Frame3D(p, all.adjusted(bw, bw, -bw, -bw), sh, face, bw);
        }
        break;
      case TJvFrameStyle::fsExplorer:
        // This style shows an edge only under the mouse or while held down.
        if (mouseInside_ || down_) {
          if (showPressed_) Frame3D(p, all, sh, hi, bw);
          else Frame3D(p, all, hi, sh, bw);
        }
        break;
      case TJvFrameStyle::fsLight:
        if (showPressed_) Frame3D(p, all, sh, hi, 1);
        break;
      case TJvFrameStyle::fsDark:
        if (showPressed_) Frame3D(p, all, dk, face, 1);
        break;
      case TJvFrameStyle::fsMono:
        if (showPressed_) Frame3D(p, all, dk, hi, 1);
        break;
      default: break;
    }
    return;
  }
  // Reached with pressed_ set only for fsNone, which has no edge in either state.
  if (pressed_) return;
  switch (frameStyle_) {
    case TJvFrameStyle::fsRegular:
      Frame3D(p, all, hi, black, bw);
      Frame3D(p, all.adjusted(bw, bw, -bw, -bw), face, sh, bw);
      break;
    case TJvFrameStyle::fsIndent: Frame3D(p, all, sh, hi, bw); break;
    case TJvFrameStyle::fsExplorer:
      if (mouseInside_) Frame3D(p, all, hi, sh, bw);
      break;
    case TJvFrameStyle::fsLight: Frame3D(p, all, hi, sh, 1); break;
    case TJvFrameStyle::fsDark: Frame3D(p, all, face, dk, 1); break;
    case TJvFrameStyle::fsMono: Frame3D(p, all, hi, dk, 1); break;
    default: break;
  }
}

// Places the picture on the side opposite the text, then hands its rectangle to the caption. With
// height 40, a picture 16 high and spacing 2, bottom text puts the picture at y = 2 and top text
// at y = 22. With no picture the rectangle has zero size but still positions the caption.
void TKVXTransparentButton::PaintButton(QPainter& p) {
  const int iw = internal_.empty() ? 0 : internalSize_.width();
  const int ih = internal_.empty() ? 0 : internalSize_.height();
  int top = (height() - ih) / 2;
  switch (textAlign_) {
    case TJvTextAlign::ttaBottomRight:
    case TJvTextAlign::ttaBottom:
    case TJvTextAlign::ttaBottomLeft: top = spacing_; break;
    case TJvTextAlign::ttaTopLeft:
    case TJvTextAlign::ttaTop:
    case TJvTextAlign::ttaTopRight: top = height() - ih - spacing_; break;
    default: break;
  }
  int left = (width() - iw) / 2;
  if (textAlign_ == TJvTextAlign::ttaLeft) left = width() - iw - spacing_;
  else if (textAlign_ == TJvTextAlign::ttaRight) left = spacing_;
  const QRect r(left, top, iw, ih);
  if (!internal_.empty()) DrawImage(r, p);
  if (!caption_.empty()) DrawCaption(r, p);
}

void TKVXTransparentButton::DrawImage(const QRect& r, QPainter& p) {
  // The order sets the priority: disabled beats pressed, and pressed beats the grey picture. The
  // caller has made sure that the cache is not empty.
  int i = 0;
  if (!isEnabled()) i = 1;
  else if (pressed_) i = 2;
  else if (frameStyle_ == TJvFrameStyle::fsExplorer && autoGray_ && !mouseInside_) i = 3;
  const QPoint at = r.topLeft() + (pressed_ && showPressed_ ? QPoint(1, 1) : QPoint(0, 0));
  p.drawImage(at, internal_[static_cast<size_t>(i)]);
}

void TKVXTransparentButton::DrawCaption(const QRect& r, QPainter& p) {
  const QFont f = mouseInside_ ? hiFont_ : font();
  p.setFont(f);
  const QString text = QString::fromStdString(caption_);
  const int flags = Qt::TextShowMnemonic | (wordWrap_ ? Qt::TextWordWrap : Qt::TextSingleLine);
  // Measured with the flags used for drawing, so wrapping and the hidden "&" count the same. The
  // widget's width is the limit for wrapping.
  const QRect m = QFontMetrics(f).boundingRect(QRect(0, 0, width(), height()), flags, text);
  const int tw = m.width(), th = m.height(), w = width(), h = height(), s = spacing_;
  QPoint at;
  // Top and bottom captions are placed from the picture's rectangle, side and centre ones from the
  // widget alone. With the picture at y = 22, a text 12 high and spacing 2, a top caption lands at
  // 22 - 12 - 2 = 8.
  switch (textAlign_) {
    case TJvTextAlign::ttaTopLeft: at = {s, r.top() - th - s}; break;
    case TJvTextAlign::ttaTop: at = {w / 2 - tw / 2, r.top() - th - s}; break;
    case TJvTextAlign::ttaTopRight: at = {w - tw - s, r.top() - th - s}; break;
    case TJvTextAlign::ttaRight: at = {w - tw - s, h / 2 - th / 2}; break;
    case TJvTextAlign::ttaBottomRight: at = {w - tw - s, r.top() + r.height() + s}; break;
    case TJvTextAlign::ttaBottom: at = {w / 2 - tw / 2, r.top() + r.height() + s}; break;
    case TJvTextAlign::ttaBottomLeft: at = {s, r.top() + r.height() + s}; break;
    case TJvTextAlign::ttaLeft: at = {s, h / 2 - th / 2}; break;
    case TJvTextAlign::ttaCenter: at = {w / 2 - tw / 2, h / 2 - th / 2}; break;
  }
  // The same one-pixel shift as in DrawImage, so picture and caption move together.
  if (pressed_ && showPressed_) at += QPoint(1, 1);
  QRect tr(at, QSize(tw, th));
  const int drawFlags = flags | Qt::AlignCenter | Qt::TextDontClip;
  if (isEnabled()) {
    p.setPen(ToQColor(fontColor_, &palette()));
    p.drawText(tr, drawFlags, text);
  } else {
    // The light copy goes first, one pixel right and down, and the dark text over it gives the
    // etched look.
    p.setPen(palette().color(QPalette::Light));
    p.drawText(tr.translated(1, 1), drawFlags, text);
    p.setPen(palette().color(QPalette::Dark));
    p.drawText(tr, drawFlags, text);
  }
}

// ----------------------------------------------------------------- mouse

void TKVXTransparentButton::mousePressEvent(QMouseEvent* e) {
  // While one press is open, a second mouse button is ignored until Release clears captured_.
  if (!isEnabled() || captured_) return;
  captured_ = true;
  const QPoint pos = e->position().toPoint();
  if (InsideButton(pos.x(), pos.y())) {
    armed_ = pressed_ = true;
    repaint();
  }
  if (popup_) {
    // exec returns only when the menu has closed. Should a release reach the button in the
    // meantime, captured_ is already false and the Release below does nothing.
    popup_->exec(mapToGlobal(QPoint(0, height())));
    // The menu took the release: finish the press as if released here.
    Release(e->button(), pos);
  }
}

// Qt sends the second press of a quick pair as a double click, so without this every other fast
// click would be lost.
void TKVXTransparentButton::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void TKVXTransparentButton::Release(Qt::MouseButton, const QPoint& pos) {
  if (!captured_) return;
  captured_ = false;
  // Decided before the flags are cleared below: a click needs a press that began inside and a
  // release inside.
  const bool click = armed_ && InsideButton(pos.x(), pos.y());
  // A held-down button still clicks but keeps its pressed look, so the flags stay as they are.
  if (down_) {
    if (click) Click();
    return;
  }
  armed_ = pressed_ = false;
  repaint();
  // Comes last, so the handler runs with the button already drawn as released.
  if (click) Click();
}

void TKVXTransparentButton::mouseReleaseEvent(QMouseEvent* e) {
  if (!isEnabled()) return;
  Release(e->button(), e->position().toPoint());
}

void TKVXTransparentButton::mouseMoveEvent(QMouseEvent* e) {
  // armed_ stays set while the mouse is dragged out, and only pressed_ follows the pointer;
  // dragging back in presses the button again. A held-down button does not react.
  if (!armed_ || down_) return;
  const QPoint pos = e->position().toPoint();
  const bool in = InsideButton(pos.x(), pos.y());
  if (in != pressed_) {
    pressed_ = in;
    repaint();
  }
}

void TKVXTransparentButton::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  if (!isEnabled()) return;
  mouseInside_ = true;
  if (OnMouseEnter) OnMouseEnter(this);
  // Hovering can change the edge, the grey picture and the caption font, hence a full repaint.
  update();
}

void TKVXTransparentButton::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  if (!isEnabled()) return;
  mouseInside_ = false;
  if (OnMouseExit) OnMouseExit(this);
  update();
}

void TKVXTransparentButton::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::EnabledChange && !isEnabled()) {
    // A disabled button ignores release, enter and leave events, so an open press or hover would
    // otherwise still be set when it is enabled again.
    pressed_ = armed_ = captured_ = mouseInside_ = false;
    repaint();
  }
}

}  // namespace hx
