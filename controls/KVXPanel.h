/*
 * Declares a panel widget whose look is held entirely in plain fields that paintEvent reads afresh
 * on each repaint. The setters store a value and request that repaint, so properties may be set in
 * any order. Two event hooks follow the parent widget, because its background colour is part of
 * the picture.
 */
#pragma once
// TKVXPanel: a panel with a plain, drop-shadow or coloured-border face, bevels
// and a caption, painted over its parent's colour.
#include <QWidget>
#include <string>

#include "controls/Colors.h"

namespace hx {

enum class TPanelType { Plain, DropShadow, Borders };
enum class TPanelBevel { bvNone, bvLowered, bvRaised };

class TKVXPanel : public QWidget {
 public:
  explicit TKVXPanel(QWidget* parent = nullptr);

  TPanelType PanelType() const { return panelType_; }
  void SetPanelType(TPanelType v);
  int XOffSet() const { return xOffset_; }
  void SetXOffSet(int v);
  int YOffSet() const { return yOffset_; }
  void SetYOffSet(int v);
  TColor ShadowColor() const { return shadowColor_; }
  void SetShadowColor(TColor v);
  TColor BorderColor() const { return borderColor_; }
  void SetBorderColor(TColor v);

  // The usual panel properties.
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v);
  Qt::Alignment Alignment() const { return alignment_; }
  // Left is tested first, then right; any other value is drawn centred.
  void SetAlignment(Qt::Alignment v);  // left, right or centre
  TPanelBevel BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TPanelBevel v);
  TPanelBevel BevelInner() const { return bevelInner_; }
  void SetBevelInner(TPanelBevel v);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int v);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int v);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor v);

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TPanelType panelType_ = TPanelType::Plain;
  // Used by the DropShadow type only. The sign gives the side: positive puts the shadow at the
  // right or bottom, negative at the left or top.
  int xOffset_ = 5;
  int yOffset_ = 5;
  TColor shadowColor_ = clBlack;
  // Replaces both bevel colours in the Borders type; with both bevels set to bvNone it is not
  // seen.
  TColor borderColor_ = clRed;
  TColor color_ = clBtnFace;
  TColor fontColor_ = clBtnText;
  std::string caption_;
  Qt::Alignment alignment_ = Qt::AlignHCenter;
  TPanelBevel bevelOuter_ = TPanelBevel::bvRaised;
  TPanelBevel bevelInner_ = TPanelBevel::bvNone;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  // The parent that currently carries this panel's event filter, or null; not owned. It must
  // change together with the filter.
  QWidget* watchedParent_ = nullptr;
};

}  // namespace hx
