#pragma once
// TKVXTransparentButton: the image button of the tool bars. It draws an image
// from an image list and an optional caption over its parent (transparent)
// or its own colour, in one of seven frame styles, with hover, pressed,
// latched (Down), disabled and grey looks. The disabled and grey images are
// made from the active one when no list gives them.
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "controls/Colors.h"

class QShortcut;

namespace hx {

class TImageList;

enum class TJvFrameStyle { fsRegular, fsIndent, fsExplorer, fsNone, fsLight, fsDark, fsMono };
enum class TJvTextAlign { ttaTopLeft, ttaTop, ttaTopRight, ttaRight, ttaBottomRight, ttaBottom, ttaBottomLeft, ttaLeft, ttaCenter };

// Every pixel grey: g = (30 red + 59 green + 11 blue) / 100.
QImage MakeGrayBitmap(const QImage& image);
// The silhouette (anything but white and the top-left colour) embossed on
// the button face: highlight one pixel down and right, shadow in place.
QImage MakeDisabledBitmap(const QImage& image, const QPalette& palette);

class TKVXTransparentButton : public QWidget {
 public:
  explicit TKVXTransparentButton(QWidget* owner = nullptr);
  ~TKVXTransparentButton() override;

  TImageList* ActiveImage() const { return lists_[0].list; }
  void SetActiveImage(TImageList* v);
  int ActiveIndex() const { return index_[0]; }
  void SetActiveIndex(int v);
  TImageList* DisabledImage() const { return lists_[1].list; }
  void SetDisabledImage(TImageList* v);
  int DisabledIndex() const { return index_[1]; }
  void SetDisabledIndex(int v);
  TImageList* DownImage() const { return lists_[2].list; }
  void SetDownImage(TImageList* v);
  int DownIndex() const { return index_[2]; }
  void SetDownIndex(int v);
  TImageList* GrayImage() const { return lists_[3].list; }
  void SetGrayImage(TImageList* v);
  int GrayIndex() const { return index_[3]; }
  void SetGrayIndex(int v);

  bool AutoGray() const { return autoGray_; }
  void SetAutoGray(bool v);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int v);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v);
  bool Down() const { return down_; }
  void SetDown(bool v);
  TJvFrameStyle FrameStyle() const { return frameStyle_; }
  void SetFrameStyle(TJvFrameStyle v);
  const QFont& HiFont() const { return hiFont_; }
  void SetHiFont(const QFont& f);
  QMenu* PopUpMenu() const { return popup_; }
  void SetPopUpMenu(QMenu* m) { popup_ = m; }
  bool ShowPressed() const { return showPressed_; }
  void SetShowPressed(bool v);
  int Spacing() const { return spacing_; }
  void SetSpacing(int v);
  TJvTextAlign TextAlign() const { return textAlign_; }
  void SetTextAlign(TJvTextAlign v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor v);

  std::function<void(TKVXTransparentButton*)> OnClick;
  std::function<void(TKVXTransparentButton*)> OnMouseEnter;
  std::function<void(TKVXTransparentButton*)> OnMouseExit;

  // Looks, for tests.
  bool Pressed() const { return pressed_; }
  bool MouseInside() const { return mouseInside_; }
  // The internal list: active, disabled, down, grey (empty without an image).
  const std::vector<QImage>& InternalImages() const { return internal_; }
  bool InsideButton(int x, int y) const { return x >= 0 && y >= 0 && x < width() && y < height(); }
  void Click();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void changeEvent(QEvent* e) override;

  virtual void PaintButton(QPainter& p);
  virtual void PaintFrame(QPainter& p);
  virtual void DrawCaption(const QRect& imageRect, QPainter& p);
  virtual void DrawImage(const QRect& imageRect, QPainter& p);

 private:
  struct Source {
    TImageList* list = nullptr;
    int changeLink = 0;
    int goneLink = 0;
  };
  void SetList(int slot, TImageList* v);
  void SetIndex(int slot, int v);
  void BuildImages();
  void Release(Qt::MouseButton b, const QPoint& pos);

  std::array<Source, 4> lists_;
  std::array<int, 4> index_{-1, -1, -1, -1};
  std::vector<QImage> internal_;
  QSize internalSize_;
  bool autoGray_ = true;
  int borderWidth_ = 1;
  std::string caption_;
  bool down_ = false;
  TJvFrameStyle frameStyle_ = TJvFrameStyle::fsExplorer;
  QFont hiFont_;
  QPointer<QMenu> popup_;
  bool showPressed_ = true;
  int spacing_ = 2;
  TJvTextAlign textAlign_ = TJvTextAlign::ttaCenter;
  bool transparent_ = true;
  bool wordWrap_ = false;
  TColor color_ = clBtnFace;
  TColor fontColor_ = clBtnText;
  bool pressed_ = false, armed_ = false, captured_ = false, mouseInside_ = false;
  QShortcut* mnemonic_ = nullptr;
};

}  // namespace hx
