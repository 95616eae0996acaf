#pragma once
// TKVXLED: a small round status lamp in ColorOn or ColorOff, which can blink
// by itself. The 17 x 17 artwork is our own: a green body (recoloured to the
// current colour), a grey rim and a white highlight, shown through a round
// mask.
#include <QImage>
#include <QWidget>
#include <functional>

#include "controls/Colors.h"

class QTimer;

namespace hx {

class TkvxCustomLED : public QWidget {
 public:
  explicit TkvxCustomLED(QWidget* owner = nullptr);
  ~TkvxCustomLED() override;

  // Recolours the lamp in the control's current colour.
  void UpdateColor();
  TColor Color() const { return color_; }
  const QImage& Image() const { return image_; }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  // Both artwork bitmaps, for anyone who draws a lamp elsewhere.
  static const QImage& TemplateImage();
  static const QImage& MaskImage();

  std::function<void(TkvxCustomLED* sender)> OnStatusChange;

 protected:
  void RecolourImage();
  void TimerTick();
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

  QImage image_;
  QTimer* timer_ = nullptr;
  TColor color_ = clLime;
  TColor colorOn_ = clLime;
  TColor colorOff_ = clRed;
  bool active_ = false;
  bool status_ = false;
  bool autoSize_ = false;
};

class TKVXLED : public TkvxCustomLED {
 public:
  explicit TKVXLED(QWidget* owner = nullptr);

  TColor ColorOn() const { return colorOn_; }
  void SetColorOn(TColor v);
  TColor ColorOff() const { return colorOff_; }
  void SetColorOff(TColor v);
  int GetInterval() const;
  void SetInterval(int ms);
  bool GetActive() const { return active_; }
  void SetActive(bool v);
  bool GetStatus() const { return status_; }
  void SetStatus(bool v);
};

}  // namespace hx
