/*
 * Runs the dialog that describes the net towed behind the boat and hands the result to the chart
 * window. The constructor only builds the controls; FormShow fills them from the chart and the
 * saved user settings, and on the first showing also from the net file of the chosen type. The net
 * option decides which fields can be edited and whether there is a wire length to enter, while the
 * net type decides which file holds the measures. The edits hold whole numbers in the user's depth
 * unit, whereas Geometry and the net file hold metres. Apply checks the input, passes it to the
 * chart, saves the file and closes; the close event then runs FormClose, which sets the chart's
 * wire control to suit the option.
 */
#include "mapedit/NetFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

#include "controls/IASciEdit.h"
#include "controls/Prompt.h"
#include "controls/Scale.h"
#include "foundation/Format.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/UnitConversion.h"
#include "mapedit/ChartWindow.h"

namespace hx {
namespace {

// These are the list indexes of cbxNetOpt, so the order must match the addItems call in the
// constructor, and the saved NetOption setting uses the same numbers. The chart's own option
// number is one higher, which leaves 0 for no net: kMarport is index 2 here and option 3 there.
enum NetOpt { kVirtual = 0, kTavrin, kMarport, kITI, kPacha, kScanmar, kNetview, kNotus, kEmpty };

// Makes a whole-number edit for 0 to max that is set to answer a value outside this range with the
// nearest bound. Number and text are both set, as other code here reads one or the other.
TIASciEdit* IntEdit(QWidget* parent, const char* name, int32_t max, int32_t value, const char* hint) {
  auto* e = new TIASciEdit(parent);
  e->setObjectName(name);
  e->SetSciType(TIASciType::iastInteger);
  e->SetSciIntMin(0);
  e->SetSciIntMax(max);
  e->SetSciReactOutBounds(TIASciReactionOnValueOutOfMinMax::iasrovoommSetNearestBound);
  e->SetSciNotNumberString("The value is Not a Number");
  e->SetSciOutBoundsString("Out Of Bounds");
  e->SetSciIntegerValue(value);
  e->setText(QString::number(value));
  if (hint) e->setToolTip(hint);
  return e;
}

// NaN and infinity become 0, because lround has no defined result for them. Halves round away from
// zero, so 2.5 gives 3.
int32_t RoundToInt(double v) { return std::isfinite(v) ? int32_t(std::lround(v)) : 0; }

// The drawings below use fixed coordinates made for this size; changing it crops or pads them and
// does not scale them.
constexpr int kPictureW = 240;
constexpr int kPictureH = 110;

// The y given is the text's baseline, not its top. The pen is left black, so the pictures draw
// their labels last.
void Label(QPainter& p, int x, int y, const char* text) {
  p.setPen(Qt::black);
  p.drawText(x, y, QString::fromUtf8(text));
}

// The net from the side: the boat at the surface, the wire down to the door,
// the sweep to the net's mouth, the opening and the net's length.
QPixmap SideView() {
  QPixmap pm(kPictureW, kPictureH);
  pm.fill(QColor(214, 232, 245));
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(0, 96, kPictureW, 14, QColor(150, 120, 80));  // seabed
  p.setPen(QPen(QColor(40, 90, 160), 1));
  p.drawLine(0, 14, kPictureW, 14);  // surface
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(190, 30, 30));
  p.drawPolygon(QPolygon({QPoint(6, 8), QPoint(40, 8), QPoint(34, 16), QPoint(10, 16)}));
  p.setPen(QPen(Qt::black, 1.2));
  p.drawLine(34, 15, 100, 70);  // wire
  p.setBrush(QColor(90, 90, 90));
  p.drawRect(98, 66, 6, 10);     // door
  p.drawLine(104, 71, 150, 62);  // sweep, upper
  p.drawLine(104, 71, 150, 90);  // sweep, lower
  p.setBrush(QColor(255, 200, 120, 160));
  QPainterPath net;
  net.moveTo(150, 60);
  net.cubicTo(190, 62, 210, 70, 228, 74);
  net.lineTo(228, 80);
  net.cubicTo(210, 84, 190, 90, 150, 92);
  net.closeSubpath();
  p.drawPath(net);
  p.setPen(QPen(Qt::darkGreen, 1, Qt::DashLine));
  p.drawLine(150, 58, 150, 94);  // opening
  p.drawLine(150, 100 - 4, 228, 100 - 4);
  Label(p, 52, 42, "Wire");
  Label(p, 112, 58, "Sweep");
  Label(p, 154, 52, "Opening");
  Label(p, 170, 108, "Net length");
  return pm;
}

// The net from above: the two doors, the spread between them, the sweeps and
// the net behind the boat.
QPixmap TopView() {
  QPixmap pm(kPictureW, kPictureH);
  pm.fill(QColor(214, 232, 245));
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(190, 30, 30));
  // The hull is centred on y = 55, and the upper and lower halves of the picture mirror each other
  // about that line: the wires end at 18 and 92, the sweeps at 42 and 68.
  p.drawPolygon(QPolygon({QPoint(8, 55), QPoint(22, 49), QPoint(36, 49), QPoint(36, 61), QPoint(22, 61)}));
  p.setPen(QPen(Qt::black, 1.2));
  p.drawLine(36, 52, 100, 18);  // port wire
  p.drawLine(36, 58, 100, 92);  // starboard wire
  p.setBrush(QColor(90, 90, 90));
  p.drawRect(98, 12, 8, 10);
  p.drawRect(98, 88, 8, 10);
  p.drawLine(106, 17, 160, 42);
  p.drawLine(106, 93, 160, 68);
  p.setBrush(QColor(255, 200, 120, 160));
  QPainterPath net;
  net.moveTo(160, 40);
  net.cubicTo(190, 44, 215, 50, 230, 52);
  net.lineTo(230, 58);
  net.cubicTo(215, 60, 190, 66, 160, 70);
  net.closeSubpath();
  p.drawPath(net);
  p.setPen(QPen(Qt::darkGreen, 1, Qt::DashLine));
  p.drawLine(92, 22, 92, 88);  // spread
  Label(p, 46, 58, "Spread");
  Label(p, 112, 14, "Port");
  Label(p, 108, 106, "Starboard");
  Label(p, 176, 86, "Net");
  return pm;
}

}  // namespace

TNetFrm::TNetFrm(IChartWindow& chart, QWidget* parent) : QDialog(parent), chart_(chart) {
  setObjectName("NetFrm");
  setWindowTitle("Net Details");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  auto* grid = new QGridLayout();
  int row = 0;
  // Adds one line of caption, field and unit, and moves row on for the next call. The unit label
  // goes out through the pointer so that FormShow can change its text; the caption is returned for
  // the one row that is hidden at times.
  auto addRow = [&](const char* caption, QWidget* field, QLabel** unit) {
    auto* label = new QLabel(caption, this);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    auto* u = new QLabel("(m)", this);
    // Wide enough for "(fm)", so the columns stay in place when FormShow switches the unit.
    u->setMinimumWidth(u->fontMetrics().horizontalAdvance("(fm)") + 6);
    grid->addWidget(u, row, 2);
    if (unit) *unit = u;
    ++row;
    return label;
  };
  cbxNetOpt = new QComboBox(this);
  cbxNetOpt->setObjectName("cbxNetOpt");
  cbxNetOpt->addItems({"Virtual Net", "Tavrin", "Marport", "ITI", "Pacha", "Scanmar", "Netview 3D", "Notus", ""});
  cbxNettype = new QComboBox(this);
  cbxNettype->setObjectName("cbxNettype");
  cbxNettype->setToolTip("Select Nettype");
  // The index in this list matters elsewhere: FillTypeDefaults chooses its numbers by it, and
  // cbxNettypeChange shows the net width for index 2.
  for (const char* t : kNetTypeNames) cbxNettype->addItem(t);
  grid->addWidget(new QLabel("Net option", this), row, 0);
  grid->addWidget(cbxNetOpt, row++, 1);
  grid->addWidget(new QLabel("Net type", this), row, 0);
  grid->addWidget(cbxNettype, row++, 1);

  WireEdit = IntEdit(this, "WireEdit", 20000, 100, "Wire Out");
  SweepEdit = IntEdit(this, "SweepEdit", 10000, 0, nullptr);
  NetLength = IntEdit(this, "NetLength", 10000, 0, nullptr);
  edtOpening = IntEdit(this, "edtOpening", 100, 0, "Fixed Net Opening");
  edtSpread = IntEdit(this, "edtSpread", 1000, 0, "Fixed Spread");
  PortEdit = IntEdit(this, "PortEdit", 3000, 0, "Port offset");
  StarEdit = IntEdit(this, "StarEdit", 3000, 0, "Starboard offset");
  edtNetWidth = IntEdit(this, "edtNetWidth", 500, 110, nullptr);
  addRow("Wire length", WireEdit, &lblUnit[0]);
  addRow("Sweep length", SweepEdit, &lblUnit[1]);
  addRow("Net length", NetLength, &lblUnit[2]);
  addRow("Net opening", edtOpening, &lblUnit[3]);
  addRow("Spread", edtSpread, &lblUnit[4]);
  addRow("Port offset", PortEdit, &lblUnit[5]);
  addRow("Starboard offset", StarEdit, &lblUnit[6]);
  lblTwin = addRow("Net Width", edtNetWidth, &lblTwin2);
  lblTwin->setObjectName("lblTwin");
  lblTwin2->setObjectName("lblTwin2");

  // Radio buttons with the same parent exclude one another, so each pair needs its own group box
  // to be chosen independently of the other.
  auto* opening = new QGroupBox("Net opening", this);
  rbnNOFixed = new QRadioButton("Fixed", opening);
  rbnNODyn = new QRadioButton("Dynamic", opening);
  rbnNOFixed->setChecked(true);
  auto* ol = new QHBoxLayout(opening);
  ol->addWidget(rbnNOFixed);
  ol->addWidget(rbnNODyn);
  pnlSpread = new QGroupBox("Spread", this);
  pnlSpread->setObjectName("pnlSpread");
  rbnSpFixed = new QRadioButton("Fixed spread", pnlSpread);
  rbnSpDyn = new QRadioButton("Dynamic spread", pnlSpread);
  rbnSpFixed->setChecked(true);
  auto* sl = new QHBoxLayout(pnlSpread);
  sl->addWidget(rbnSpFixed);
  sl->addWidget(rbnSpDyn);

  auto* sensors = new QGroupBox("Sensor", this);
  auto* sg = new QGridLayout(sensors);
  // Sensor buttons start hidden and unchecked. cbxNetOptChange shows them for the options that
  // need a sensor, and CheckSensorChosen relies on none being checked until the user picks one.
  auto sensor = [&](const char* name, const char* hint, int r, int c) {
    auto* b = new QRadioButton("Sensor", sensors);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setVisible(false);
    sg->addWidget(b, r, c);
    return b;
  };
  HeadLineRBtn = sensor("HeadLineRBtn", "ITI Head Line", 0, 1);
  PortRBtn = sensor("PortRBtn", "ITI Port", 1, 0);
  StarRBtn = sensor("StarRBtn", "ITI Starboard", 1, 2);
  CodEndRBtn = sensor("CodEndRBtn", "ITI Cod End", 2, 1);

  DisplayDepthBox = new QCheckBox("Display net depth", this);
  DisplayDepthBox->setChecked(true);
  chkSearchArea = new QCheckBox("Display search area", this);
  chkSearchArea->setChecked(true);
  auto* statusRow = new QHBoxLayout();
  statusRow->addWidget(new QLabel("Net Status", this));
  lblNetStatus = new QLabel(this);
  lblNetStatus->setObjectName("lblNetStatus");
  lblNetStatus->setMinimumWidth(lblNetStatus->fontMetrics().horizontalAdvance("Cancelled") + 10);
  statusRow->addWidget(lblNetStatus);
  statusRow->addStretch();

  applyBtn = new QPushButton("Apply Net", this);
  CancelBtn = new QPushButton("Cancel\n Net", this);
  BitBtn1 = new QPushButton("Exit", this);
  // Keeps Enter, typed in one of the edits, from pressing a button and so applying or cancelling
  // the net.
  for (QPushButton* b : {applyBtn, CancelBtn, BitBtn1}) b->setAutoDefault(false);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(applyBtn);
  buttons->addWidget(CancelBtn);
  buttons->addStretch();
  buttons->addWidget(BitBtn1);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(SideView());
  Image1->setFrameShape(QFrame::Panel);
  Image1->setFrameShadow(QFrame::Sunken);
  Image2 = new QLabel(this);
  Image2->setObjectName("Image2");
  Image2->setPixmap(TopView());
  Image2->setFrameShape(QFrame::Panel);
  Image2->setFrameShadow(QFrame::Sunken);
  auto* pictures = new QVBoxLayout();
  pictures->addWidget(Image1);
  pictures->addWidget(Image2);
  pictures->addStretch();

  auto* right = new QVBoxLayout();
  right->addWidget(opening);
  right->addWidget(pnlSpread);
  right->addWidget(sensors);
  right->addWidget(DisplayDepthBox);
  right->addWidget(chkSearchArea);
  right->addLayout(statusRow);
  right->addStretch();
  auto* top = new QHBoxLayout();
  top->addLayout(grid);
  top->addLayout(right);
  top->addLayout(pictures);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addLayout(buttons);

  connect(applyBtn, &QPushButton::clicked, this, [this] { applyBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  // activated fires only when the user picks an entry, not on setCurrentIndex. FormShow can
  // therefore set the lists without writing settings, but has to call cbxNetOptChange itself.
  connect(cbxNetOpt, QOverload<int>::of(&QComboBox::activated), this, [this] {
    cbxNetOptClick();
    cbxNetOptChange();
  });
  connect(cbxNettype, QOverload<int>::of(&QComboBox::activated), this, [this] {
    cbxNettypeClick();
    cbxNettypeChange();
  });
  StarEdit->installEventFilter(this);
  PortEdit->installEventFilter(this);
  WireEdit->installEventFilter(this);

  // Creation: scaled with the main program, shrinking by half as much.
  Scale1 = new TScale(this);
  const int p = chart_.FormScalePercent();
  if (p != 100) {
    // At 130 percent the dialog gets the full 130; at 80 it gets 80 + 20 / 2 = 90, so the text
    // stays readable on a small scale.
    Scale1->SetScaleByPercent(int16_t(p >= 100 ? p : p + (100 - p) / 2));
    Scale1->ScaleOwner();
  }
  // Makes the first FormShow load the net file; later showings keep what the edits hold.
  FirstShow = true;
}

// Watches focus changes of the two offset edits and the wire edit. It handles them on the side and
// returns the base result, so the edits still get their events.
bool TNetFrm::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::FocusIn) {
    if (o == StarEdit) StarEditEnter();
    if (o == PortEdit) PortEditEnter();
  } else if (e->type() == QEvent::FocusOut && o == WireEdit) {
    // Validate runs first because WireEditExit sends the edit's number on to the chart.
    WireEdit->Validate();
    WireEditExit();
  }
  return QDialog::eventFilter(o, e);
}

void TNetFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous shows come from the window system, for example when a minimised window is
  // restored; refilling then would disturb what the user is entering.
  if (!e->spontaneous()) FormShow();
}

void TNetFrm::closeEvent(QCloseEvent* e) {
  FormClose();
  QDialog::closeEvent(e);
}

// Only the opening and the spread have defaults. With no type selected the index is -1 and nothing
// changes.
void TNetFrm::FillTypeDefaults() {
  switch (cbxNettype->currentIndex()) {
    case 0: edtOpening->setText("20"), edtSpread->setText("100"); break;
    case 1: edtOpening->setText("5"), edtSpread->setText("100"); break;
    case 2: edtOpening->setText("5"), edtSpread->setText("400"); break;
    default: break;
  }
}

void TNetFrm::FormShow() {
  if (chart_.NetInUse()) {
    lblNetStatus->setText("Applied");
    lblNetStatus->setStyleSheet("color: #008000;");
  } else {
    lblNetStatus->setText("Cancelled");
    lblNetStatus->setStyleSheet("color: #ff0000;");
  }
  // Option 0 means the chart has no net option, so the index saved last is used and passed back as
  // an option number: a saved 4 selects Pacha and sets option 5.
  if (chart_.NetOption() != 0) {
    cbxNetOpt->setCurrentIndex(chart_.NetOption() - 1);
  } else {
    cbxNetOpt->setCurrentIndex(int(ReadUserInt("NetOption", 0, false)));
    chart_.SetNetOption(cbxNetOpt->currentIndex() + 1);
  }
  // -1 stands for no saved type, in which case NetType supplies the selection. In the other case
  // NetType follows the list, and since it is unsigned an empty selection is stored as 0.
  const int64_t type = ReadUserInt("NetType", -1, false);
  if (type == -1) {
    cbxNettype->setCurrentIndex(NetType);
  } else {
    cbxNettype->setCurrentIndex(int(type));
    NetType = uint8_t(cbxNettype->currentIndex() < 0 ? 0 : cbxNettype->currentIndex());
  }
  (chart_.UseNetOpening() ? rbnNODyn : rbnNOFixed)->setChecked(true);
  (chart_.UseNetSpread() ? rbnSpDyn : rbnSpFixed)->setChecked(true);
  const char* unit = DepthUnit == 1 ? "(fm)" : DepthUnit == 2 ? "(ft)" : "(m)";
  for (QLabel* l : lblUnit) l->setText(unit);
  lblTwin2->setText(unit);
  // An opening of 0 is taken to mean that no measures have been entered yet. The net file is
  // loaded further down, so its values replace these defaults.
  if (edtOpening->GetSciIntegerValue() == 0) FillTypeDefaults();
  cbxNetOptChange();
  if (FirstShow) {
    LoadNetFile();
    FirstShow = false;
  }
}

// Brings the chart's wire control and WireEdit to one value. If the chart's control was locked, it
// is unlocked and takes the dialog's number; if it was already open, it may have been changed
// there, so the dialog takes its number instead.
void TNetFrm::WireExchange() {
  if (chart_.WireOutSpinReadOnly()) {
    chart_.SetWireOutSpinReadOnly(false);
    chart_.SetWireOutSpin(WireEdit->GetSciIntegerValue());
  } else {
    WireEdit->SetSciIntegerValue(chart_.WireOutSpin());
  }
}

void TNetFrm::SetSensorButtonsVisible(bool on) {
  for (QRadioButton* b : {PortRBtn, StarRBtn, HeadLineRBtn, CodEndRBtn}) b->setVisible(on);
}

void TNetFrm::cbxNetOptChange() {
  const int item = cbxNetOpt->currentIndex();
  chkSearchArea->setVisible(item == kTavrin);
  // For options without a wire length to enter: zeroes the wire in the dialog and the chart and
  // locks both. The read-only mark also tells a later WireExchange which side to copy from, so
  // going from ITI back to Marport starts with the dialog's 0.
  auto fixedWire = [&] {
    chart_.SetWireOutSpinReadOnly(true);
    PortEdit->setEnabled(false);
    StarEdit->setEnabled(false);
    WireEdit->SetSciIntegerValue(0);
    WireEdit->setText("0");
    chart_.SetWireOutSpin(0);
    WireEdit->setEnabled(false);
  };
  switch (item) {
    case kVirtual:
    case kMarport:
    case kNotus:
    case kTavrin:
      WireExchange();
      PortEdit->setEnabled(item != kTavrin);
      StarEdit->setEnabled(item != kTavrin);
      WireEdit->setEnabled(true);
      SetSensorButtonsVisible(false);
      break;
    case kITI:
    case kScanmar:
    case kNetview:
      // The buttons are shown before CheckSensorChosen runs, as its message asks the user to
      // choose one of them.
      SetSensorButtonsVisible(true);
      fixedWire();
      CheckSensorChosen();
      break;
    case kPacha:
      SetSensorButtonsVisible(false);
      fixedWire();
      break;
    // The blank last entry and an empty selection leave the fields as the previous option set
    // them.
    default: break;
  }
}

// Saving is kept apart from cbxNetOptChange because FormShow calls that one too, and merely
// opening the dialog should not write the setting.
void TNetFrm::cbxNetOptClick() { WriteUserSetting("NetOption", "i", int64_t{cbxNetOpt->currentIndex()}); }

void TNetFrm::cbxNettypeChange() {
  const int item = cbxNettype->currentIndex();
  const bool twin = item == 2 || item < 0;
  lblTwin->setVisible(twin);
  lblTwin2->setVisible(twin);
  edtNetWidth->setVisible(twin);
  // Each type has its own file, so changing the type replaces the measures. If the file can't be
  // read in full, the type's default opening and spread are put in.
  if (!LoadNetFile()) FillTypeDefaults();
}

void TNetFrm::cbxNettypeClick() { WriteUserSetting("NetType", "i", int64_t{cbxNettype->currentIndex()}); }

// The net is offset to one side at a time, so entering one offset edit zeroes the other. Moving
// the focus there is enough; nothing has to be typed.
void TNetFrm::StarEditEnter() { PortEdit->SetSciIntegerValue(0), PortEdit->setText("0"); }
void TNetFrm::PortEditEnter() { StarEdit->SetSciIntegerValue(0), StarEdit->setText("0"); }
void TNetFrm::WireEditExit() { chart_.SetWireOutSpin(WireEdit->GetSciIntegerValue()); }

// Leaves its answer in SensorChosen, which ApplySettings reads right after the call. Options that
// use no sensor count as chosen.
void TNetFrm::CheckSensorChosen() {
  const int item = cbxNetOpt->currentIndex();
  if ((item == kITI || item == kScanmar || item == kNetview) && !PortRBtn->isChecked() && !StarRBtn->isChecked() &&
      !HeadLineRBtn->isChecked() && !CodEndRBtn->isChecked()) {
    ShowInformation("Please select which sensor you are using for position", " ");
    SensorChosen = false;
    return;
  }
  SensorChosen = true;
}

void TNetFrm::applyBtnClick() {
  // The spread and opening modes are passed on and saved before the check, so they stay changed
  // even when the rest is refused.
  chart_.SetUseNetSpread(rbnSpDyn->isChecked());
  chart_.SetUseNetOpening(rbnNODyn->isChecked());
  WriteUserSetting("UseNetSpread", "b", rbnSpDyn->isChecked());
  WriteUserSetting("UseNetOpening", "b", rbnNODyn->isChecked());
  NetApplyInput in;
  in.WireMetres = DepthUnitToMetres(float(WireEdit->GetSciIntegerValue()));
  in.Spread = float(edtSpread->GetSciIntegerValue());
  in.Sweep = float(SweepEdit->GetSciIntegerValue());
  in.NetType = cbxNettype->currentIndex();
  const NetApplyRefusal refusal = CheckNetApply(in);
  if (refusal != NetApplyRefusal::None) {
    QApplication::beep();
    // Refusals other than a wire that is too long or a spread of zero lead to the sweep edit.
    TIASciEdit* focus = SweepEdit;
    if (refusal == NetApplyRefusal::WireTooLong) {
      ShowInformation(NetApplyRefusalText(refusal));
      focus = WireEdit;
    } else {
      ShowWarning(NetApplyRefusalText(refusal));
      if (refusal == NetApplyRefusal::SpreadZero) focus = edtSpread;
    }
    // The wire edit is disabled for some options and could not take the focus then.
    if (focus->isEnabled() && focus->isVisible()) focus->setFocus();
    return;
  }
  // The order matters: close runs FormClose, which reads the chart's net option that ApplySettings
  // has just set.
  ApplySettings();
  SaveNetFile();
  close();
}

void TNetFrm::ApplySettings() {
  const int item = cbxNetOpt->currentIndex();
  // With nothing selected the index is -1, which gives option 0, the chart's value for no net.
  chart_.SetNetOption(item + 1);
  Geometry.Sweep = DepthUnitToMetres(float(SweepEdit->GetSciIntegerValue()));
  NetType = uint8_t(cbxNettype->currentIndex() < 0 ? 0 : cbxNettype->currentIndex());
  switch (item) {
    case kVirtual:
    case kMarport:
    case kNotus: {
      Geometry.WireOut = DepthUnitToMetres(float(WireEdit->GetSciIntegerValue()));
      const int32_t star = StarEdit->GetSciIntegerValue();
      const int32_t port = PortEdit->GetSciIntegerValue();
      // Starboard counts as positive and port as negative: 10 m to port gives -10. If both edits
      // hold a number, as they can after loading a file, starboard wins.
      Geometry.LateralOffset = star > 0   ? DepthUnitToMetres(float(star))
                               : port > 0 ? -DepthUnitToMetres(float(port))
                                          : 0.0f;
      chart_.ApplyNetSettings();
      chart_.SetWireOutSpin(WireEdit->GetSciIntegerValue());
      break;
    }
    case kTavrin:
      Geometry.WireOut = DepthUnitToMetres(float(WireEdit->GetSciIntegerValue()));
      chart_.ApplyNetSettings();
      chart_.SetWireOutSpin(WireEdit->GetSciIntegerValue());
      chart_.SetNetSensor(4);
      break;
    case kPacha: chart_.SetNetSensor(6); break;
    case kITI:
    case kScanmar:
    case kNetview:
      CheckSensorChosen();
      // Leaves before the redraw and before the net is marked as in use.
      if (!SensorChosen) return;
      // CheckSensorChosen has made sure that one of the four is checked, so the last value can
      // only mean the cod end.
      chart_.SetNetSensor(HeadLineRBtn->isChecked() ? 1 : PortRBtn->isChecked() ? 2 : StarRBtn->isChecked() ? 4 : 8);
      chart_.SetWireOutSpin(0);
      break;
    default: break;
  }
  chart_.Redraw3D();
  if (item == kVirtual) chart_.RequestNetPlacement();
  chart_.SetNetInUse(true);
}

void TNetFrm::CancelBtnClick() {
  chart_.ClearPlotterNetPosition();
  // Set before the close, so FormClose finds option 0 and locks the chart's wire control. The next
  // FormShow then falls back to the saved option.
  chart_.SetNetOption(0);
  chart_.SetNetInUse(false);
  chart_.PutNetCubeAtZero();
  chart_.LeaveNetCamera();
  chart_.EndBearingMode();
  close();
}

void TNetFrm::BitBtn1Click() { close(); }

void TNetFrm::FormClose() {
  chart_.RequestNetModelReload();
  chart_.ApplyNetSettings();
  const int opt = chart_.NetOption();
  // Options 1 to 3 are Virtual Net, Tavrin and Marport, one above their list indexes. The chart's
  // wire control stays open for these and is read-only for the rest, 0 included.
  chart_.SetWireOutSpinReadOnly(!(opt >= 1 && opt <= 3));
}

// Asks Geometry for the net's offset at a depth. If the answer includes a new wire length, that
// length is shown in the dialog and the chart before the offset is returned.
NetOffset TNetFrm::NetOffsetForDepth(float depth) {
  NetOffset o = Geometry.NetOffsetForDepth(depth);
  if (o.WireLetOut) {
    const int32_t shown = RoundToInt(MetresToDepthUnit(float(*o.WireLetOut)));
    WireEdit->SetSciIntegerValue(shown);
    if (chart_.WireOutSpin() != shown) chart_.SetWireOutSpin(shown, true);
    // Read back from the edit so that the geometry uses the whole number on display: with fathoms,
    // 100 m shows as 55 and becomes about 100.6 m.
    Geometry.WireOut = DepthUnitToMetres(float(WireEdit->GetSciIntegerValue()));
  }
  return o;
}

// Takes the length in the depth unit. Geometry keeps the fraction, while the edit shows the
// rounded number.
void TNetFrm::SetWireOut(float value) {
  Geometry.WireOut = DepthUnitToMetres(value);
  WireEdit->SetSciIntegerValue(RoundToInt(value));
}

int32_t TNetFrm::GetSpreadMetres() {
  // Reads the text and not the edit's number, so it also sees the defaults that FillTypeDefaults
  // writes as text. Text that is no number counts as 0.
  return RoundToInt(DepthUnitToMetres(float(StrToFloatDef(edtSpread->text().toStdString(), 0))));
}

int32_t TNetFrm::GetWireOutMetres() { return RoundToInt(DepthUnitToMetres(float(WireEdit->GetSciIntegerValue()))); }

std::string TNetFrm::NetFilePath() const {
  // An empty path means no type is selected; loading and saving both stop on it.
  if (cbxNettype->currentIndex() < 0) return {};
  return NetFileName(ConfigRecord.DataPath, cbxNettype->currentText().toStdString());
}

bool TNetFrm::LoadNetFile() {
  const std::string path = NetFilePath();
  if (path.empty()) return false;
  NetFileValues v;
  int count = 0;
  const bool ok = ReadNetFile(path, v, &count);
  // Both arrays must keep the same order, as count says how many values were read from the front:
  // a count of 3 fills wire, sweep and net length and leaves the other four edits alone.
  const float values[] = {v.WireOut, v.Sweep, v.NetLength, v.Opening, v.Spread, v.PortOffset, v.StarOffset};
  TIASciEdit* edits[] = {WireEdit, SweepEdit, NetLength, edtOpening, edtSpread, PortEdit, StarEdit};
  // Edits filled before a bad line keep their new values.
  for (int i = 0; i < 7 && i < count; ++i) {
    const int32_t shown = RoundToInt(MetresToDepthUnit(values[i]));
    edits[i]->SetSciIntegerValue(shown);
    edits[i]->setText(QString::number(shown));
  }
  if (!ok) return false;
  // The width is optional in the file. A missing one, or one that rounds to 0, becomes 110, the
  // number the constructor also starts with.
  int32_t width = v.NetWidth ? RoundToInt(MetresToDepthUnit(*v.NetWidth)) : 0;
  if (width == 0) width = 110;
  edtNetWidth->SetSciIntegerValue(width);
  edtNetWidth->setText(QString::number(width));
  return true;
}

void TNetFrm::SaveNetFile() {
  const std::string path = NetFilePath();
  if (path.empty()) return;
  // Saved in metres, so a file stays valid when the user changes the depth unit; LoadNetFile
  // converts to whichever unit is set then.
  auto m = [](TIASciEdit* e) { return DepthUnitToMetres(float(e->GetSciIntegerValue())); };
  NetFileValues v;
  v.WireOut = m(WireEdit);
  v.Sweep = m(SweepEdit);
  v.NetLength = m(NetLength);
  v.Opening = m(edtOpening);
  v.Spread = m(edtSpread);
  v.PortOffset = m(PortEdit);
  v.StarOffset = m(StarEdit);
  v.NetWidth = m(edtNetWidth);
  WriteNetFile(path, v);  // a failed save is silent
}

}  // namespace hx
