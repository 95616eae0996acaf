#pragma once
// The depth legend of the palette toolbar: a plain paint box whose drawing
// the palettes area does (DepthLegendPaint).
#include <QPainter>
#include <QWidget>
#include <functional>

namespace hx::chart {

class TDepthLegend : public QWidget {
 public:
  explicit TDepthLegend(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }
  std::function<void(QPainter&)> OnPaint;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (OnPaint) OnPaint(p);
  }
};

}  // namespace hx::chart
