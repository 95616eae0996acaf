#pragma once
// TScale: scales its owner window (its child widgets' places and sizes and
// their fonts) by a percentage, for small screens.
#include <QObject>
#include <cstdint>

class QWidget;

namespace hx {

class TScale : public QObject {
 public:
  explicit TScale(QWidget* owner);

  int16_t ScaleByPercent() const { return percent_; }
  void SetScaleByPercent(int16_t v) { percent_ = v; }

  // Does nothing without an owner window, at 100 % or below 1 %.
  void ScaleOwner();

 private:
  QWidget* owner_;
  int16_t percent_ = 100;
};

}  // namespace hx
