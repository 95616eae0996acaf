// The chart window's "Goto Plotter" button and the plotter setup entry, which
// take the installed plotter's look when the window is shown.
#include <QAction>
#include <QBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

#include "chart/View3D.h"
#include "foundation/Records.h"

namespace hx::chart {

namespace {

constexpr int kPlotterImage = 11;  // a plotter of the sibling family (or none known)
constexpr int kOndrixImage = 18;   // a plotter of the other family

}  // namespace

QImage TView3Dfrm::PlotterButtonImage(int index) {
  QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The plotter's case and screen.
  p.setPen(QPen(QColor(40, 40, 40), 1));
  p.setBrush(QColor(70, 70, 70));
  p.drawRoundedRect(QRectF(1.5, 2.5, 21, 19), 3, 3);
  const QRectF screen(4, 5, 16, 12);
  if (index == kOndrixImage) {
    // A sounder's screen: a dark field, a seabed echo and a fish arch.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 90));
    p.drawRect(screen);
    QPainterPath bottom;
    bottom.moveTo(4, 14);
    bottom.cubicTo(8, 11, 12, 16, 20, 12);
    bottom.lineTo(20, 17);
    bottom.lineTo(4, 17);
    bottom.closeSubpath();
    p.setBrush(QColor(220, 120, 0));
    p.drawPath(bottom);
    p.setPen(QPen(QColor(255, 230, 0), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(9, 7, 6, 4), 0, 180 * 16);
  } else {
    // A chart: sea, a coastline and the boat's mark.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 170, 235));
    p.drawRect(screen);
    QPainterPath land;
    land.moveTo(13, 5);
    land.cubicTo(15, 8, 17, 7, 20, 10);
    land.lineTo(20, 5);
    land.closeSubpath();
    p.setBrush(QColor(235, 215, 120));
    p.drawPath(land);
    p.setBrush(QColor(220, 0, 0));
    p.drawPolygon(QPolygonF({QPointF(8, 15), QPointF(10, 9), QPointF(12, 15)}));
  }
  // The keys under the screen.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 200, 200));
  for (int k = 0; k < 3; ++k) p.drawEllipse(QPointF(7.5 + 4.5 * k, 19.2), 1.1, 1.1);
  return img;
}

void TView3Dfrm::BuildPlotterButton() {
  // On the status row, whose right end has room: the top bar is full on
  // most screens already.
  QWidget* row = pnlStatusBar ? pnlStatusBar : pnlTools;
  btnPlotter = new QToolButton(row);
  btnPlotter->setObjectName("btnPlotter");
  btnPlotter->setText("Goto Plotter");
  btnPlotter->setToolTip("Goto Plotter");
  btnPlotter->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnPlotter->setIconSize(QSize(24, 24));
  btnPlotter->setAutoRaise(true);
  connect(btnPlotter, &QToolButton::clicked, this, [this] { Plotter->btnPlotterClick(); });
  if (auto* bar = qobject_cast<QBoxLayout*>(row->layout())) bar->addWidget(btnPlotter);
  ApplyPlotterKind();
}

void TView3Dfrm::ApplyPlotterKind() {
  const int kind = HalvorixRecord.PlotterKind;
  const bool other = kind != 0 && kind != 2;
  const int index = other ? kPlotterImage : kOndrixImage;
  if (btnPlotter) {
    // The same image in every state of the button.
    QIcon icon;
    const QPixmap pm = QPixmap::fromImage(PlotterButtonImage(index));
    for (QIcon::Mode m : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
      for (QIcon::State s : {QIcon::Off, QIcon::On}) icon.addPixmap(pm, m, s);
    btnPlotter->setIcon(icon);
    btnPlotter->setProperty("ImageIndex", index);
  }
  if (mnuPlotter) mnuPlotter->setText(other ? "Plotter Setup..." : "Ondrix Setup...");
}

}  // namespace hx::chart
