/*
 * Builds two small dialogs, one that turns the scene's light while it is open and one that holds
 * the sea-level plane's settings. In the light dialog the slider, the mode buttons, Default and
 * Exit all lead to SetAngle, which moves slider, chart light, number and sun together. The mode
 * sits in the shared HalvorixRecord and is switched at once, so nothing waits for OK; Exit instead
 * replays the mode and angle that FormCreate noted on opening. The signal connections must exist
 * before FormCreate runs, because it relies on a radio button's handler.
 */
#include "mapedit/LightFrm.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <cmath>
#include <numbers>

#include "controls/Prompt.h"
#include "controls/Scale.h"
#include "foundation/Format.h"
#include "foundation/Records.h"
#include "mapedit/ChartWindow.h"

namespace hx {
namespace {

// In pixels from the compass centre. The letter N reaches 82 pixels up from there (176 - 94),
// while the 31 pixel sun begins about 94 pixels out, so the two do not overlap.
constexpr double kSunRadius = 110;

QLabel* Picture(QWidget* parent, const char* name, const QRect& r, const QPixmap& pm) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setGeometry(r);
  l->setPixmap(pm);
  return l;
}

// The transparent fill lets the dialog show around the drawn shape; a new pixmap's pixels are
// otherwise undefined. The callback runs before Drawn returns.
QPixmap Drawn(QSize size, const std::function<void(QPainter&)>& draw) {
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return pm;
}

QLabel* Letter(QWidget* parent, const char* name, const char* text, int x, int y) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setGeometry(x, y, 14, 16);
  l->setAlignment(Qt::AlignCenter);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

}  // namespace

TfrmLight::TfrmLight(IChartWindow& chart, QWidget* owner) : QDialog(owner), chart_(chart) {
  setObjectName("frmLight");
  setWindowTitle("Light Direction");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  setFixedSize(270, 391);

  radTerrain = new QRadioButton("Terrain", this);
  radTerrain->setObjectName("radTerrain");
  radTerrain->setGeometry(30, 12, 100, 22);
  radBoat = new QRadioButton("Boat", this);
  radBoat->setObjectName("radBoat");
  radBoat->setGeometry(150, 12, 100, 22);
  radBoat->setChecked(true);

  // The 2 pixel pen straddles the ellipse's edge, so the rectangle starts at 1 and is 101 by 125:
  // the stroke then just fills the 103 by 127 picture without being cut off.
  Shape1 = Picture(this, "Shape1", QRect(80, 112, 103, 127), Drawn(QSize(103, 127), [](QPainter& p) {
                     p.setPen(QPen(QColor(40, 40, 40), 2));
                     p.setBrush(QColor(235, 240, 250));
                     p.drawEllipse(QRectF(1, 1, 101, 125));
                   }));
  lblN = Letter(this, "lblN", "N", 125, 94);
  lblS = Letter(this, "lblS", "S", 125, 241);
  lblW = Letter(this, "lblW", "W", 62, 168);
  lblE = Letter(this, "lblE", "E", 187, 168);
  // The boat from above, bow up, with its side lights.
  Image1 = Picture(this, "Image1", QRect(112, 131, 40, 90), Drawn(QSize(40, 90), [](QPainter& p) {
                     QPainterPath hull;
                     hull.moveTo(20, 2);
                     hull.cubicTo(36, 20, 36, 60, 32, 88);
                     hull.lineTo(8, 88);
                     hull.cubicTo(4, 60, 4, 20, 20, 2);
                     p.setPen(QPen(QColor(60, 20, 20), 1.5));
                     p.setBrush(QColor(180, 40, 40));
                     p.drawPath(hull);
                     p.setBrush(Qt::white);
                     p.drawRect(QRectF(12, 34, 16, 20));
                   }));
  Image2 = Picture(this, "Image2", QRect(100, 150, 10, 10), Drawn(QSize(10, 10), [](QPainter& p) {
                     p.setPen(Qt::NoPen);
                     p.setBrush(QColor(220, 0, 0));
                     p.drawEllipse(QRectF(1, 1, 8, 8));
                   }));
  Image3 = Picture(this, "Image3", QRect(154, 150, 10, 10), Drawn(QSize(10, 10), [](QPainter& p) {
                     p.setPen(Qt::NoPen);
                     p.setBrush(QColor(0, 170, 0));
                     p.drawEllipse(QRectF(1, 1, 8, 8));
                   }));
  // Boat mode is the starting look. FormCreate runs no handler when the record is already in that
  // mode, so the compass has to be hidden here.
  Shape1->hide();
  for (QLabel* l : {lblN, lblE, lblS, lblW}) l->hide();
  imgSun = Picture(this, "imgSun", QRect(0, 0, 31, 31), Drawn(QSize(31, 31), [](QPainter& p) {
                     p.setPen(QPen(QColor(240, 150, 0), 2));
                     // Eight rays, 45 degrees apart, run from 9 to 14 pixels off the centre. The
                     // disc of radius 7.5 drawn afterwards leaves a gap before them.
                     for (int i = 0; i < 8; ++i) {
                       const double t = i * std::numbers::pi / 4;
                       p.drawLine(QPointF(15.5 + 9 * std::cos(t), 15.5 + 9 * std::sin(t)),
                                  QPointF(15.5 + 14 * std::cos(t), 15.5 + 14 * std::sin(t)));
                     }
                     p.setPen(Qt::NoPen);
                     p.setBrush(QColor(255, 210, 0));
                     p.drawEllipse(QPointF(15.5, 15.5), 7.5, 7.5);
                   }));

  GaugeBar1 = new QSlider(Qt::Horizontal, this);
  GaugeBar1->setObjectName("GaugeBar1");
  // Both ends mean north: SetAngle turns 360 into 0, so a slider dragged to the right end jumps
  // back to the left.
  GaugeBar1->setRange(0, 360);
  GaugeBar1->setValue(0);
  GaugeBar1->setGeometry(12, 310, 200, 22);
  lblAngle = new QLabel("0", this);
  lblAngle->setObjectName("lblAngle");
  lblAngle->setGeometry(216, 310, 44, 22);
  lblAngle->setAlignment(Qt::AlignCenter);
  QFont big = lblAngle->font();
  big.setPixelSize(15);
  big.setBold(true);
  lblAngle->setFont(big);

  auto* panel = new QFrame(this);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setGeometry(0, 345, 270, 46);
  btnOk = new QPushButton("OK", panel);
  btnOk->setObjectName("btnOk");
  btnOk->setGeometry(8, 9, 78, 28);
  // With autoDefault off on the other two buttons, Enter stays with OK even when one of them has
  // the focus.
  btnOk->setDefault(true);
  btnDefault = new QPushButton("&Default", panel);
  btnDefault->setObjectName("btnDefault");
  btnDefault->setGeometry(96, 9, 78, 28);
  btnDefault->setAutoDefault(false);
  btnCancel = new QPushButton("Exit", panel);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(184, 9, 78, 28);
  btnCancel->setAutoDefault(false);

  Scale1 = new TScale(this);
  Scale1->SetScaleByPercent(100);
  // Scaling comes before FormCreate, since PlaceSun works from the geometry the widgets have at
  // that moment.
  Scale1->ScaleOwner();

  // A radio button's handler runs when it becomes selected, by hand or by code.
  connect(radTerrain, &QRadioButton::toggled, this, [this](bool on) {
    if (on) radTerrainClick();
  });
  connect(radBoat, &QRadioButton::toggled, this, [this](bool on) {
    if (on) radBoatClick();
  });
  connect(GaugeBar1, &QSlider::valueChanged, this, [this] { GaugeBar1Change(); });
  // Nothing is stored here: the chart and the record have followed each change already.
  connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnDefault, &QPushButton::clicked, this, [this] { btnDefaultClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

  FormCreate();
}

// Takes over the stored mode and notes what Exit has to restore. The opening values are noted
// before the dialog can be used, so later changes cannot leak into them.
void TfrmLight::FormCreate() {
  initialising_ = true;
  if (HalvorixRecord.LightAuto) radBoat->setChecked(true);  // as made: no handler runs
  else radTerrain->setChecked(true);                        // runs radTerrainClick
  openingMode_ = HalvorixRecord.LightAuto != 0;
  if (openingMode_) {
    // In boat mode the angle shown is the stored one turned by half a circle and brought back to 0
    // or above: 90 gives -90, then 270; 200 gives 20.
    openingAngle_ = HalvorixRecord.LightAngle - 180;
    if (openingAngle_ < 0) openingAngle_ += 360;
  } else {
    openingAngle_ = HalvorixRecord.LightAngle;
  }
  SetAngle(openingAngle_);
  initialising_ = false;
}

// The one place where an angle takes effect. Expects 0 to 360; 360 counts as 0, and fractions are
// rounded for slider and chart, while the sun is placed from the unrounded value.
void TfrmLight::SetAngle(double angle) {
  if (angle == 360) angle = 0;
  const int rounded = int(Round(angle));
  {
    // Without the blocker, setValue would emit valueChanged and GaugeBar1Change would call
    // SetAngle a second time.
    const QSignalBlocker quiet(GaugeBar1);
    GaugeBar1->setValue(rounded);
  }
  chart_.SetLightDirection(rounded);
  lblAngle->setText(QString::number(GaugeBar1->value()));
  // PlaceSun draws opposite to its argument, so it gets the angle turned by 180 degrees: 90 is
  // passed as 270 and the sun appears in the east.
  PlaceSun(angle >= 180 ? angle - 180 : angle + 180);
}

// The argument points away from the sun: 0 puts it below the centre, 90 to the left, 180 above and
// 270 to the right.
void TfrmLight::PlaceSun(double angle) {
  const double rad = angle * std::numbers::pi / 180;
  const int cx = Shape1->x() + int(Round(Shape1->width() / 2.0));
  const int cy = Shape1->y() + int(Round(Shape1->height() / 2.0));
  // Half the sun's size is taken off because move sets its top left corner. With the constructor's
  // geometry the centre is (132, 176), so an argument of 180 gives left 132 - 0 - 16 = 116 and top
  // 176 - 110 - 16 = 50.
  const int left = cx - int(Round(kSunRadius * std::sin(rad))) - int(Round(imgSun->width() / 2.0));
  const int top = cy + int(Round(kSunRadius * std::cos(rad))) - int(Round(imgSun->height() / 2.0));
  imgSun->move(left, top);
}

void TfrmLight::ShowCompass(bool terrain) {
  Shape1->setVisible(terrain);
  for (QLabel* l : {lblN, lblE, lblS, lblW}) l->setVisible(terrain);
  for (QLabel* l : {Image1, Image2, Image3}) l->setVisible(!terrain);
  // Keeps the sun on top of the other pictures wherever its circle takes it.
  imgSun->raise();
}

void TfrmLight::radBoatClick() {
  // The mode is written before SetAngle calls the chart, so the chart is told the direction with
  // the new mode already in the record. radTerrainClick keeps the same order.
  HalvorixRecord.LightAuto = 1;
  SetAngle(HalvorixRecord.LightAngle);
  ShowCompass(false);
}

void TfrmLight::radTerrainClick() {
  HalvorixRecord.LightAuto = 0;
  SetAngle(HalvorixRecord.LightAngle);
  ShowCompass(true);
}

void TfrmLight::GaugeBar1Change() { SetAngle(GaugeBar1->value()); }

void TfrmLight::btnDefaultClick() {
  radTerrain->setChecked(true);
  // setChecked emits nothing if Terrain was already selected, so the handler is called outright;
  // coming from Boat it runs twice with the same outcome. The angle of 180, sun in the south, has
  // to come last because the handler applies the stored angle.
  radTerrainClick();
  SetAngle(180);
}

void TfrmLight::btnCancelClick() {
  // Held until done returns, so that a reject arriving meanwhile goes to the base class instead of
  // starting the restore again.
  closing_ = true;
  (openingMode_ ? radBoat : radTerrain)->setChecked(true);
  // Follows the mode switch, whose handler may just have applied LightAngle; the opening angle
  // must have the last word.
  SetAngle(openingAngle_);
  done(mrCancel);
  closing_ = false;
}

// Escape and the close box arrive here and are sent through btnCancelClick, so they restore the
// light as well.
void TfrmLight::reject() {
  if (closing_) {
    QDialog::reject();
    return;
  }
  btnCancelClick();
}

// ---- TdlgSealevel -----------------------------------------------------------

TdlgSealevel::TdlgSealevel(QWidget* owner) : QDialog(owner) {
  // Both buttons merely close with a result; box and slider keep what the user left, so Cancel
  // does not reset them. The slider starts at 8 and the box unticked.
  setObjectName("dlgSealevel");
  setWindowTitle("Sealevel Plane");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  setFixedSize(300, 176);
  chkDisplaySealevel = new QCheckBox("Display sealevel plane", this);
  chkDisplaySealevel->setObjectName("chkDisplaySealevel");
  chkDisplaySealevel->setGeometry(16, 12, 260, 22);
  auto* caption = new QLabel("Sealevel plane transparency level", this);
  caption->setGeometry(16, 44, 268, 18);
  tbTransp = new QSlider(Qt::Horizontal, this);
  tbTransp->setObjectName("tbTransp");
  tbTransp->setRange(0, 10);
  tbTransp->setValue(8);
  tbTransp->setPageStep(1);
  tbTransp->setTickPosition(QSlider::TicksBelow);
  tbTransp->setTickInterval(1);
  tbTransp->setGeometry(16, 66, 268, 28);
  auto* left = new QLabel("Transparent", this);
  left->setGeometry(16, 96, 120, 18);
  auto* right = new QLabel("Opaque", this);
  right->setGeometry(164, 96, 120, 18);
  right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Button1 = new QPushButton("Ok", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(60, 132, 80, 28);
  Button1->setDefault(true);
  Button2 = new QPushButton("Cancel", this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(160, 132, 80, 28);
  connect(Button1, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(Button2, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

}  // namespace hx
