#pragma once
// TColorButton: a push button drawn by the program, so that its face and
// caption take chosen colours, with a hover colour.
#include <QPushButton>

#include "controls/Colors.h"

namespace hx {

class TColorButton : public QPushButton {
 public:
  explicit TColorButton(const QString& caption = {}, QWidget* parent = nullptr);

  TColor BackColor() const { return backColor_; }
  void SetBackColor(TColor v);
  TColor ForeColor() const { return foreColor_; }
  void SetForeColor(TColor v);
  TColor HoverColor() const { return hoverColor_; }
  void SetHoverColor(TColor v);

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  TColor backColor_ = clBtnFace;
  TColor foreColor_ = clBtnText;
  TColor hoverColor_ = clBtnFace;
  TColor kept_ = clBtnFace;
  bool hovering_ = false;
};

}  // namespace hx
