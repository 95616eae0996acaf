#pragma once
// TXQVButton: a painted caption button with a raised face, an optional
// setting label at the bottom and a configuration number (Action) that shows,
// hides or disables it.
#include <QFont>
#include <QWidget>
#include <functional>
#include <string>

#include "controls/Colors.h"

namespace hx {

class TXQVButton : public QWidget {
 public:
  explicit TXQVButton(QWidget* parent = nullptr);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v);  // empty also empties SettingVal
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  TColor RaiseColor() const { return raiseColor_; }
  void SetRaiseColor(TColor v);  // also shows a hidden button
  int32_t Action() const { return action_; }
  void SetAction(int32_t v);  // 0 hides, -1 disables, else shown and enabled
  const std::string& SettingVal() const { return settingVal_; }
  void SetSettingVal(const std::string& v);
  bool Hide() const { return hide_; }
  void SetHide(bool v);  // true clears the caption and hides
  bool IsDown() const { return isDown_; }
  void SetIsDown(bool v) { isDown_ = v; }
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor v);
  const QFont& CaptionFont() const { return font_; }
  void SetCaptionFont(const QFont& f);

  std::function<void(TXQVButton*)> OnClick;
  std::function<void(TXQVButton*)> OnMouseDown;
  std::function<void(TXQVButton*)> OnMouseUp;
  std::function<void(TXQVButton*)> OnMouseLeave;

  // The caption's lines as painted (one or two).
  std::vector<std::string> CaptionLines() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void PaintFace(QPainter& p, bool pressedLook);

  std::string caption_;
  TColor color_ = 4144959;
  TColor raiseColor_ = 12632256;
  TColor fontColor_ = clWhite;
  int32_t action_ = 0;
  std::string settingVal_;
  bool hide_ = false;
  bool isDown_ = false;
  bool pressedLook_ = false;
  QFont font_;
  QFont labelFont_;
};

}  // namespace hx
