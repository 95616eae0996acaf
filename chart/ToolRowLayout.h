#pragma once
// The chart window's top tool row: a horizontal box that wraps its controls
// onto further rows when the window is too narrow for one, so no caption is
// ever squeezed or cut. It stays a QHBoxLayout, so the window's areas keep
// inserting their controls with insertWidget / indexOf as before.
#include <QHBoxLayout>

namespace hx::chart {

class ToolRowLayout : public QHBoxLayout {
 public:
  explicit ToolRowLayout(QWidget* parent = nullptr) : QHBoxLayout(parent) {}

  void setGeometry(const QRect& r) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  int minimumHeightForWidth(int width) const override { return heightForWidth(width); }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

  // Marks w to wrap together with the control before it in the row.
  static void keepWithPrevious(QWidget* w);

  // The number of rows the controls take at this width (1 when they fit).
  int rowsForWidth(int width) const;

 private:
  // Places the items into rows within r (when apply) and returns the height used.
  int flow(const QRect& r, bool apply, int* rows = nullptr) const;
};

}  // namespace hx::chart
