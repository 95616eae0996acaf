/*
 * Offers seven main cameras as buttons on a drawn side view of the boat, each with a neighbour
 * that chooses the camera of the picture-in-picture inset. A main button closes the dialog with
 * its number as the result, while the inset buttons and the check box act on the chart at once and
 * leave the dialog open. Inset settings live in the shared HalvorixRecord and are also written to
 * the user settings; ApplyPinPSettings passes them to the chart together. PrepareFor fits the
 * buttons and the picture to the current camera and net, so it belongs before each showing.
 */
#include "mapedit/CameraFrm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "controls/Prompt.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "mapedit/ChartWindow.h"

namespace hx {
namespace {

// The button places in kPlaces are pixels within this picture, so a new size means moving them by
// hand.
constexpr int kPictureWidth = 420;
constexpr int kPictureHeight = 300;
// The row where sky meets sea. The hull is drawn from 100 to 124, so half of it lies under water.
constexpr int kSurface = 112;

// The main number follows from the array index, but the inset number does not: the third entry is
// main camera 3 with inset 5 beside it. Code that uses sbn must therefore go by the inset's tag
// and not by its place.
struct CameraPlace {
  const char* hint;
  QPoint at;      // main button
  int insetTag;   // the inset button beside it
};
// Main cameras 1..7 in tag order, each with the inset number of its neighbour.
const CameraPlace kPlaces[7] = {
    {"Follow boat camera", {24, 30}, 1},  {"Sky camera", {150, 6}, 2},
    {"Aft view camera", {176, 74}, 5},    {"Forward view camera", {30, 74}, 6},
    {"Behind net camera", {362, 176}, 3}, {"In net camera", {300, 232}, 4},
    {"Front camera", {222, 266}, 7},
};

// The side view of the boat (bow to the left), with or without its trawl.
QPixmap ScenePicture(bool withNet) {
  // Sky and sea together cover all 300 rows, so the pixmap needs no first fill. Later shapes paint
  // over earlier ones, so the background has to come before the hull and net.
  QPixmap pm(kPictureWidth, kPictureHeight);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, kSurface);
  sky.setColorAt(0, QColor(150, 195, 235));
  sky.setColorAt(1, QColor(220, 235, 248));
  p.fillRect(0, 0, kPictureWidth, kSurface, sky);
  QLinearGradient sea(0, kSurface, 0, kPictureHeight);
  sea.setColorAt(0, QColor(40, 120, 175));
  sea.setColorAt(1, QColor(10, 45, 90));
  p.fillRect(0, kSurface, kPictureWidth, kPictureHeight - kSurface, sea);
  QPainterPath bed;
  bed.moveTo(0, 268);
  bed.cubicTo(120, 250, 240, 290, kPictureWidth, 262);
  bed.lineTo(kPictureWidth, kPictureHeight);
  bed.lineTo(0, kPictureHeight);
  bed.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(190, 160, 100));
  p.drawPath(bed);
  // Hull and wheelhouse.
  QPainterPath hull;
  hull.moveTo(64, 100);
  hull.lineTo(180, 100);
  hull.lineTo(172, 124);
  hull.lineTo(84, 124);
  hull.closeSubpath();
  p.setBrush(QColor(170, 30, 30));
  p.drawPath(hull);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(92, 80, 34, 20));
  p.setBrush(QColor(60, 60, 60));
  p.drawRect(QRectF(98, 84, 8, 6));
  p.drawRect(QRectF(110, 84, 8, 6));
  p.setBrush(QColor(90, 90, 90));
  p.drawRect(QRectF(150, 64, 4, 36));
  if (withNet) {
    // Warps from the stern to the doors, the net behind them.
    p.setPen(QPen(QColor(30, 30, 30), 1.5));
    p.drawLine(QPointF(176, 104), QPointF(286, 214));
    p.drawLine(QPointF(178, 106), QPointF(290, 238));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 70, 70));
    p.drawRect(QRectF(284, 208, 8, 12));
    p.drawRect(QRectF(288, 232, 8, 12));
    QPainterPath net;
    net.moveTo(296, 212);
    net.lineTo(392, 226);
    net.lineTo(410, 234);
    net.lineTo(392, 242);
    net.lineTo(296, 246);
    net.closeSubpath();
    p.setBrush(QColor(255, 150, 40, 200));
    p.drawPath(net);
    p.setPen(QPen(QColor(120, 60, 0), 1));
    // Eight mesh lines, from x 304 to 388, which ends them before the net starts to taper at 392.
    for (int x = 304; x < 400; x += 12) p.drawLine(QPointF(x, 214), QPointF(x, 244));
  }
  return pm;
}

// A small camera, or for the inset buttons a picture inside a picture.
QIcon ButtonIcon(bool inset) {
  QPixmap pm(20, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (inset) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(250, 250, 250));
    // The half-pixel offsets centre the one-pixel pen on whole pixels, which keeps the frame sharp
    // under antialiasing.
    p.drawRect(QRectF(1.5, 1.5, 16, 12));
    p.setBrush(QColor(255, 190, 0));
    p.drawRect(QRectF(9.5, 7.5, 7, 5));
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    p.drawRoundedRect(QRectF(1, 4, 14, 10), 2, 2);
    QPolygonF lens;
    lens << QPointF(15, 7) << QPointF(19, 4) << QPointF(19, 14) << QPointF(15, 11);
    p.drawPolygon(lens);
    p.setBrush(QColor(120, 200, 255));
    p.drawEllipse(QPointF(8, 9), 3, 3);
  }
  return QIcon(pm);
}

QToolButton* FlatButton(QWidget* parent, const QString& name, const QString& hint, bool inset) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  // Checkable, so that the exclusive groups can hold the current choice; the style sheet's red
  // border shows it.
  b->setCheckable(true);
  b->setAutoRaise(true);
  b->setIcon(ButtonIcon(inset));
  b->setIconSize(QSize(20, 16));
  b->setStyleSheet("QToolButton { background: rgba(255,255,255,150); border: 1px solid rgba(0,0,0,90);"
                   " border-radius: 3px; }"
                   "QToolButton:checked { background: rgb(255,230,120); border: 2px solid rgb(200,0,0); }"
                   "QToolButton:disabled { background: rgba(160,160,160,120); }");
  return b;
}

}  // namespace

// ---- TfrmPinP ---------------------------------------------------------------

TfrmPinP::TfrmPinP(QWidget* owner) : QDialog(owner) {
  setObjectName("frmPinP");
  setWindowTitle("Picture in Picture Setup");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  setFixedSize(300, 184);
  // Radio buttons with the same parent exclude each other, so the index methods need to look at
  // the second one only. The first starts checked, so there is a choice from the beginning.
  auto group = [this](const char* title, const char* name, const char* a, const char* b, int top,
                      std::array<QRadioButton*, 2>& items) {
    auto* g = new QGroupBox(title, this);
    g->setObjectName(name);
    g->setGeometry(10, top, 280, 56);
    auto* row = new QHBoxLayout(g);
    items[0] = new QRadioButton(a, g);
    items[1] = new QRadioButton(b, g);
    row->addWidget(items[0]);
    row->addWidget(items[1]);
    items[0]->setChecked(true);
    return g;
  };
  rgpPinPPosition = group("Picture in Picture Position", "rgpPinPPosition", "Left Top", "Bottom Right", 8, Position);
  rgpPiniPSize = group("Picture in Picture Size", "rgpPiniPSize", "256 pixels", "512 pixels", 70, Size);
  Button1 = new QPushButton("Ok", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(60, 142, 80, 28);
  Button1->setDefault(true);
  Button2 = new QPushButton("Cancel", this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(160, 142, 80, 28);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

int TfrmPinP::PositionIndex() const { return Position[1]->isChecked() ? 1 : 0; }
// An index other than 1 selects the first button. The wanted button is checked, not the other one
// unchecked, because an exclusive group does not let its checked button be cleared that way.
void TfrmPinP::SetPositionIndex(int index) { Position[index == 1 ? 1 : 0]->setChecked(true); }
int TfrmPinP::SizeIndex() const { return Size[1]->isChecked() ? 1 : 0; }
void TfrmPinP::SetSizeIndex(int index) { Size[index == 1 ? 1 : 0]->setChecked(true); }
void TfrmPinP::Button1Click() { done(mrOk); }
void TfrmPinP::Button2Click() { done(mrCancel); }

// ---- TCameraFrm -------------------------------------------------------------

TCameraFrm::TCameraFrm(IChartWindow& chart, QWidget* owner) : QDialog(owner), chart_(chart) {
  setObjectName("CameraFrm");
  setWindowTitle("Camera Selection");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  setFixedSize(kPictureWidth + 150, kPictureHeight);

  // The pictures are made before the buttons because later siblings stack on top; the other way
  // round they would cover the buttons.
  NetImage = new QLabel(this);
  NetImage->setObjectName("NetImage");
  NetImage->setGeometry(0, 0, kPictureWidth, kPictureHeight);
  NetImage->setPixmap(ScenePicture(true));
  NoNetImage = new QLabel(this);
  NoNetImage->setObjectName("NoNetImage");
  NoNetImage->setGeometry(0, 0, kPictureWidth, kPictureHeight);
  NoNetImage->setPixmap(ScenePicture(false));
  NoNetImage->hide();

  cameras_ = new QButtonGroup(this);
  cameras_->setExclusive(true);
  insets_ = new QButtonGroup(this);
  insets_->setExclusive(true);
  // Main buttons are stored by loop index and insets by tag: at i = 2 the main button is camera 3
  // in SpeedButton[2], while its neighbour has tag 5 and goes to sbn[4]. The tags in kPlaces use
  // each number from 1 to 7 once, so no slot of sbn stays unset.
  for (int i = 0; i < 7; ++i) {
    const CameraPlace& place = kPlaces[i];
    QToolButton* b = FlatButton(this, QString("SpeedButton%1").arg(i + 1), place.hint, false);
    b->setGeometry(place.at.x(), place.at.y(), 30, 24);
    cameras_->addButton(b, i + 1);
    SpeedButton[i] = b;
    const int tag = place.insetTag;
    QToolButton* s = FlatButton(this, QString("sbn%1").arg(tag), "Picture in Picture Camera", true);
    s->setGeometry(place.at.x() + 32, place.at.y() + 2, 26, 20);
    insets_->addButton(s, tag);
    sbn[tag - 1] = s;
  }
  // Inset 5 is pressed first and stays so unless FormCreate finds a valid camera in the record.
  sbn[4]->setChecked(true);
  for (int i = 0; i < 7; ++i) {
    // Qt sends clicked for a user's click but not for setChecked, so the handlers can press their
    // own button without being called again.
    connect(SpeedButton[i], &QToolButton::clicked, this, [this, i] { ButtonClick(i + 1); });
    connect(sbn[i], &QToolButton::clicked, this, [this, i] { sbn1Click(i + 1); });
  }

  const int x = kPictureWidth + 12;
  ResetBtn = new QPushButton("Reset Current Cam", this);
  ResetBtn->setObjectName("ResetBtn");
  ResetBtn->setToolTip("Press this button to reset all cameras to their default positions");
  ResetBtn->setGeometry(x, 16, 126, 30);
  btnPinP = new QPushButton("PinP Settings...", this);
  btnPinP->setObjectName("btnPinP");
  btnPinP->setGeometry(x, 56, 126, 30);
  chkPinP = new QCheckBox("Enabled PinP", this);
  chkPinP->setObjectName("chkPinP");
  chkPinP->setToolTip("enable picture in picture");
  chkPinP->setGeometry(x + 4, 96, 122, 22);
  btnExit = new QPushButton("Exit", this);
  btnExit->setObjectName("btnExit");
  btnExit->setGeometry(x, kPictureHeight - 46, 126, 30);
  btnExit->setDefault(true);
  connect(ResetBtn, &QPushButton::clicked, this, [this] { ResetBtnClick(); });
  connect(btnPinP, &QPushButton::clicked, this, [this] { btnPinPClick(); });
  connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
  // Runs for every change of the box, by hand or by the inset buttons.
  connect(chkPinP, &QCheckBox::toggled, this, [this] { chkPinPClick(); });

  // Stored as a function, so another way to run the setup can take the place of the modal loop; it
  // must return mrOk for the choices to be kept.
  RunPinPSetup = [](TfrmPinP& frm) { return ExecModal(frm); };
  FormCreate();
}

void TCameraFrm::FormCreate() {
  CameraChosen = false;
  const int cam = HalvorixRecord.PinPCam;
  // A stored number outside 1 to 7 would index past sbn, so it is ignored.
  if (cam >= 1 && cam <= 7) sbn[cam - 1]->setChecked(true);
  // The box is already connected, so without the blocker this first setting could run
  // chkPinPClick, which writes settings and redraws the chart while the dialog is still being
  // built.
  const QSignalBlocker quiet(chkPinP);
  chkPinP->setChecked(HalvorixRecord.PinPDisplay != 0);
}

void TCameraFrm::PrepareFor(int currentCamera, bool netInUse) {
  // With a number outside 1 to 7 the button pressed before stays pressed.
  if (currentCamera >= 1 && currentCamera <= 7) SpeedButton[currentCamera - 1]->setChecked(true);
  NetImage->setVisible(netInUse);
  NoNetImage->setVisible(!netInUse);
  // The net views exist only with a net: insets 3 and 4 are sbn[2] and sbn[3], and main cameras 5
  // and 6 are SpeedButton[4] and SpeedButton[5]. Insets are hidden, main buttons only greyed.
  sbn[2]->setVisible(netInUse);
  sbn[3]->setVisible(netInUse);
  SpeedButton[4]->setEnabled(netInUse);
  SpeedButton[5]->setEnabled(netInUse);
  // Signals are not blocked here: if the record has changed since the box was last set,
  // chkPinPClick runs and brings the chart into line.
  chkPinP->setChecked(HalvorixRecord.PinPDisplay != 0);
}

// A group with no pressed button reports -1; turning that into 0 lets ResetBtnClick use the result
// as a condition.
int TCameraFrm::PressedCamera() const {
  const int id = cameras_->checkedId();
  return id > 0 ? id : 0;
}

// The camera number is itself the dialog's result. CameraChosen is set before done, so it is
// already true when the modal loop returns.
void TCameraFrm::ButtonClick(int camera) {
  CameraChosen = true;
  SpeedButton[camera - 1]->setChecked(true);
  done(camera);
}

void TCameraFrm::ResetBtnClick() {
  CameraChosen = true;
  // Each of the seven cameras gets the preset of its own number, not just the pressed one.
  for (int camera = 1; camera <= 7; ++camera) chart_.RestoreCameraPreset(camera, camera);
  // With no camera pressed the result stays none and the dialog stays open.
  if (const int pressed = PressedCamera()) done(pressed);
}

void TCameraFrm::btnExitClick() { done(mrNone); }  // no camera chosen

void TCameraFrm::btnPinPClick() {
  TfrmPinP frm(this);
  // A size other than 256 is shown as 512, so a stored 300 becomes 512 once the user confirms.
  frm.SetSizeIndex(HalvorixRecord.PinPSize == 256 ? 0 : 1);
  frm.SetPositionIndex(HalvorixRecord.PinPOnRight ? 1 : 0);
  // The choices live in the setup dialog until here, so leaving it in another way changes neither
  // the record nor the settings.
  if (RunPinPSetup(frm) != mrOk) return;
  HalvorixRecord.PinPSize = frm.SizeIndex() == 1 ? 512 : 256;
  WriteUserSetting("PinPSize", "i", int64_t(HalvorixRecord.PinPSize));
  HalvorixRecord.PinPOnRight = frm.PositionIndex() == 1;
  WriteUserSetting("PinPOnRight", "b", HalvorixRecord.PinPOnRight != 0);
  ApplyPinPSettings();
}

// Reached by the user's click and also when setChecked in sbn1Click or PrepareFor changes the
// state.
void TCameraFrm::chkPinPClick() {
  HalvorixRecord.PinPDisplay = chkPinP->isChecked();
  chart_.ShowPinP(HalvorixRecord.PinPDisplay != 0);
  ApplyPinPSettings();
}

void TCameraFrm::sbn1Click(int insetCamera) {
  sbn[insetCamera - 1]->setChecked(true);
  // The record must have the new camera before the box is checked below: that can run
  // ApplyPinPSettings, which sends PinPCam to the chart and would bring back the old camera.
  HalvorixRecord.PinPCam = int16_t(insetCamera);
  WriteUserSetting("PinPCam", "i", int64_t(insetCamera));
  chart_.SetPinPViewerCamera(insetCamera);
  chkPinP->setChecked(true);  // switches the inset on when it was off
  // If the box was on already, checking it sent no signal and so no refresh; this call covers that
  // case.
  RefreshInset();
}

void TCameraFrm::RefreshInset() {
  // The next frame renders the inset; twice, so that a frame already under
  // way does not swallow it.
  for (int i = 0; i < 2; ++i) {
    HalvorixRecord.PinPCounter = HalvorixRecord.PinPFrameRate;
    chart_.Redraw3D();
    // Lets the first redraw run before the counter is raised again. Other waiting events are
    // handled here too, so callers make the refresh their last step.
    if (i == 0) QCoreApplication::processEvents();
  }
}

void TCameraFrm::ApplyPinPSettings() {
  const int s = HalvorixRecord.PinPSize;
  // The point passed lies half the inset's size from two edges: with size 256 in a viewer of 1600
  // by 900 it is 1472, 772 on the right and 128, 128 on the left. It is worked out from the
  // viewer's size at this moment, so a resized viewer needs another call.
  if (HalvorixRecord.PinPOnRight)
    chart_.PlacePinP(s, chart_.ViewerWidth() - s / 2, chart_.ViewerHeight() - s / 2);
  else
    chart_.PlacePinP(s, s / 2, s / 2);
  chart_.SetPinPViewerCamera(HalvorixRecord.PinPCam);
  WriteUserSetting("PinPCam", "i", int64_t(HalvorixRecord.PinPCam));
  // Read from the box again, because a call from btnPinPClick comes without a toggle; what is
  // saved then matches what the user sees.
  HalvorixRecord.PinPDisplay = chkPinP->isChecked();
  chart_.ShowPinP(HalvorixRecord.PinPDisplay != 0);
  WriteUserSetting("PinPDisplay", "b", HalvorixRecord.PinPDisplay != 0);
  if (HalvorixRecord.PinPDisplay) RefreshInset();
}

}  // namespace hx
