/*
 * Fills two small read-out dialogs: one for the trawl net's position and sensor values, one for
 * the point under the cursor. Free functions turn numbers into text, and the value setters store
 * their argument and, except for the course, rewrite a label at once. The net's drift off the
 * course is worked out separately: UpdateCOGOffset derives it from the stored bearing, course and
 * range, so call it after setting those.
 */
#include "mapedit/NetInfo.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>
#include <numbers>

#include "controls/Placement.h"
#include "foundation/Format.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "mapedit/ChartWindow.h"

namespace hx {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string Depth(float metres) {
  std::string text;
  DepthToText(false, text, metres);
  return text;
}

std::string DepthUnitSuffixText() {
  switch (DepthUnit.load()) {
    case 1: return "fm";
    case 2: return "ft";
    default: return "m";
  }
}

// Drawn bow up at Image1's exact 44 x 70 size; the net picture hangs below it, mouth towards the
// boat.
QPixmap BoatPicture() {
  QPixmap pm(44, 70);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath hull;
  hull.moveTo(22, 2);
  hull.cubicTo(40, 18, 40, 48, 36, 68);
  hull.lineTo(8, 68);
  hull.cubicTo(4, 48, 4, 18, 22, 2);
  p.setPen(QPen(QColor(60, 20, 20), 1.5));
  p.setBrush(QColor(180, 40, 40));
  p.drawPath(hull);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(14, 26, 16, 18));
  return pm;
}

QPixmap NetPicture() {
  QPixmap pm(42, 93);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath net;
  net.moveTo(2, 4);
  net.lineTo(40, 4);
  net.lineTo(28, 70);
  net.lineTo(24, 90);
  net.lineTo(18, 90);
  net.lineTo(14, 70);
  net.closeSubpath();
  p.setPen(QPen(QColor(140, 70, 0), 1));
  p.setBrush(QColor(255, 150, 40));
  p.drawPath(net);
  // Mesh lines shrink with the taper: half-width 16.5 at y = 14, down to 1.5 at y = 74.
  for (int y = 14; y < 80; y += 10) p.drawLine(QPointF(21 - (80 - y) / 4.0, y), QPointF(21 + (80 - y) / 4.0, y));
  p.setPen(QPen(Qt::black, 2));
  p.drawLine(QPointF(2, 4), QPointF(40, 4));
  return pm;
}

}  // namespace

// fmod keeps the dividend's sign, so one fold of 360 is enough: bearing 5 on course 90 gives -265,
// then 95. Positive means clockwise from dead astern; exactly -180 becomes 180.
double NetCourseOffset(double bearing, double course) {
  double o = std::fmod(bearing - (course + 180.0), 360.0);
  if (o > 180) o -= 360;
  else if (o <= -180) o += 360;
  return o;
}

std::string NetPositionText(double degrees, bool isLatitude) {
  const float a = float(std::fabs(degrees));
  int64_t whole = int64_t(std::floor(a));
  std::string minutes = FormatFloat("00.00", (double(a) - double(whole)) * 60.0);
  // The test is on the rounded text, because 59.997 minutes prints as 60.00: 57.99995 degrees
  // becomes 58 00.00.
  if (minutes == "60.00") {
    ++whole;
    minutes = "00.00";
  }
  const char* hemisphere = isLatitude ? (degrees > 0 ? " N" : " S") : (degrees > 0 ? " E" : " W");
  return IntToStr(whole) + " " + minutes + hemisphere;
}

// Exact limits differ: 1000 m still reads in metres when bearingMeas is 1, while 200 m otherwise
// already reads 0.11nm.
std::string NetRangeText(double metres, int bearingMeas) {
  if (bearingMeas == 1)
    return metres > 1000 ? FormatFloat("0.00", metres / 1000) + "km" : FormatFloat("0.00", metres) + "m";
  return metres >= 200 ? FormatFloat("0.00", metres / 1852) + "nm" : FormatFloat("0.00", metres) + "m";
}

// ---- TfrmNetInfo ------------------------------------------------------------

TfrmNetInfo::TfrmNetInfo(IChartWindow& chart, QWidget* owner) : QDialog(owner), chart_(chart) {
  setObjectName("frmNetInfo");
  // The dialog deletes itself once closed, so it must live on the heap and no pointer to it may be
  // used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Trawl Information");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  setFixedSize(362, 370);
  setAutoFillBackground(true);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(53, 20, 44, 70);
  Image1->setPixmap(BoatPicture());
  shpLine = new QFrame(this);
  shpLine->setObjectName("shpLine");
  shpLine->setGeometry(74, 89, 1, 201);
  shpLine->setAutoFillBackground(true);
  imgNet = new QLabel(this);
  imgNet->setObjectName("imgNet");
  imgNet->setGeometry(54, 189, 42, 93);
  imgNet->setScaledContents(true);
  imgNet->setPixmap(NetPicture());

  grpTrawl = new QGroupBox("Trawl Details", this);
  grpTrawl->setObjectName("grpTrawl");
  grpTrawl->setGeometry(136, 6, 220, 358);
  grpTrawl->setAutoFillBackground(true);
  // A row without a value pointer is a bold heading; the others store their new value label
  // through it.
  struct Row {
    const char* caption;
    QLabel** value;
    const char* name;
    const char* first;
  };
  const Row rows[] = {
      {"Lat", &lblLat, "lblLat", "0 00.00 S"},
      {"Long", &lblLong, "lblLong", "0 00.00 W"},
      {"Range", &lblRange, "lblRange", "0.00m"},
      {"Bearing", &lblBearing, "lblBearing", "0.0"},
      {"Net Depth", &lblDepth, "lblDepth", "0.0m"},
      {"Net Height", &lblNetHeight, "lblNetHeight", "0.0m"},
      {"Heading", &lblHeading, "lblHeading", "0.0"},
      {"Spread", &lblSpread, "lblSpread", "0.0m"},
      {"Opening", &lblOpening, "lblOpening", "0.0m"},
      {"Temperature", &lblTemperature, "lblTemperature", "0.0"},
      {"WireOut", &lblWireOut, "lblWireOut", "0.0m"},
      {"Offset to COG", nullptr, nullptr, nullptr},
      {"Degrees", &lblDegrees, "lblDegrees", "0.0"},
      {"Meters", &lblMeters, "lblMeters", "0"},
      {"Depth at Net Position", nullptr, nullptr, nullptr},
      {"Halvorix Model", &lblModelDepth, "lblModelDepth", "0.0m"},
      {"Sensor(Hght+Dpt)", &lblSensorDepth, "lblSensorDepth", "0.0m"},
  };
  // Seventeen rows of 19 pixels end at 344 in a box 358 high, so one more row would not fit.
  int y = 22;
  for (const Row& r : rows) {
    auto* c = new QLabel(r.caption, grpTrawl);
    if (!r.value) {
      c->setGeometry(8, y, 204, 18);
      QFont f = c->font();
      f.setBold(true);
      c->setFont(f);
    } else {
      c->setGeometry(r.value == &lblDegrees || r.value == &lblMeters || r.value == &lblModelDepth ||
                             r.value == &lblSensorDepth
                         ? 18
                         : 8,
                     y, 110, 18);
      auto* v = new QLabel(r.first, grpTrawl);
      v->setObjectName(r.name);
      v->setGeometry(112, y, 100, 18);
      v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      *r.value = v;
      // Spread is the one row whose caption is kept as well, in lblSpreadInfo.
      if (r.value == &lblSpread) {
        c->setObjectName("lblSpreadInfo");
        lblSpreadInfo = c;
      }
    }
    y += 19;
  }

  Placement1 = new TPlacement(this);
  Placement1->SetIniFileName("HalvorixForms.ini");
  Placement1->SetSection("frmNetInfo");

  // Taken while the net sits dead astern; UpdateCOGOffset measures each move from here, so shifts
  // do not add up.
  netHome_ = imgNet->x();
  // Has to follow the rows, since it colours the labels that exist when it runs.
  SetDarkMode(false);

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
}

void TfrmNetInfo::SetNetLatitude(double v) {
  netLat_ = v;
  lblLat->setText(Q(NetPositionText(v, true)));
}

void TfrmNetInfo::SetNetLongitude(double v) {
  netLong_ = v;
  lblLong->setText(Q(NetPositionText(v, false)));
}

// Picks the unit from the global record on each call, so a changed setting shows at the next
// range.
void TfrmNetInfo::SetRange(double metres) {
  range_ = metres;
  lblRange->setText(Q(NetRangeText(metres, HalvorixRecord.BearingMeas)));
}

void TfrmNetInfo::SetBearing(double degrees) {
  bearing_ = degrees;
  lblBearing->setText(Q(FormatFloat("0.0", degrees)));
}

// Has no label of its own; the new course shows only after UpdateCOGOffset.
void TfrmNetInfo::SetCOG(double degrees) { cog_ = degrees; }

void TfrmNetInfo::SetNetDepth(double metres) {
  netDepth_ = metres;
  lblDepth->setText(Q(Depth(float(metres))));
}

void TfrmNetInfo::SetNetHeight(float metres) {
  netHeight_ = metres;
  lblNetHeight->setText(Q(Depth(metres)));
}

void TfrmNetInfo::SetHeading(float degrees) {
  heading_ = degrees;
  lblHeading->setText(Q(FormatFloat("0.0", degrees)));
}

// Printed in metres with a fixed suffix, without the DepthToText step that the depths and net
// height go through.
void TfrmNetInfo::SetSpread(float metres) {
  spread_ = metres;
  lblSpread->setText(Q(FormatFloat("0.0", metres) + "m"));
}

void TfrmNetInfo::SetOpening(float metres) {
  opening_ = metres;
  lblOpening->setText(Q(FormatFloat("0.0", metres) + "m"));
}

void TfrmNetInfo::SetTemperature(float degrees) {
  temperature_ = degrees;
  lblTemperature->setText(Q(FormatFloat("0.0", degrees)));
}

void TfrmNetInfo::SetWireOut(float metres) {
  wireOut_ = metres;
  lblWireOut->setText(Q(FormatFloat("0.0", metres) + "m"));
}

void TfrmNetInfo::SetModelDepth(float metres) {
  modelDepth_ = metres;
  lblModelDepth->setText(Q(Depth(metres)));
}

void TfrmNetInfo::SetSensorDepth(float metres) {
  sensorDepth_ = metres;
  lblSensorDepth->setText(Q(Depth(metres)));
}

// With an offset of 30 degrees and a range of 200 m the lateral distance is 100 m. Both labels
// drop the sign, so only the picture tells the side.
void TfrmNetInfo::UpdateCOGOffset() {
  // From the stored bearing, not the label's rounded text.
  const double offset = NetCourseOffset(bearing_, cog_);
  const double lateral = std::sin(offset * std::numbers::pi / 180) * range_;
  // Moves the net left for positive offsets, 50 pixels per 30 degrees from the home position: 54
  // goes to 4 at 30 degrees and 29 at 15.
  imgNet->move(netHome_ - int(Round((netHome_ - 4) / 30.0 * offset)), imgNet->y());
  lblDegrees->setText(Q(FormatFloat("0.0", std::fabs(offset))));
  lblMeters->setText(Q(FormatFloat("0", std::fabs(lateral))));
}

void TfrmNetInfo::SetDarkMode(bool on) {
  dark_ = on;
  // The light background comes from the Button role, which this method never changes, so switching
  // back from dark restores it.
  const QColor back = on ? QColor(63, 63, 63) : palette().color(QPalette::Button);
  const QColor fore = on ? QColor(Qt::white) : QColor(Qt::black);
  for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(grpTrawl)}) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::WindowText, fore);
    w->setPalette(pal);
  }
  // The course line is a filled frame, so its colour goes in the Window role rather than
  // WindowText.
  QPalette line = shpLine->palette();
  line.setColor(QPalette::Window, fore);
  shpLine->setPalette(line);
  for (QLabel* l : grpTrawl->findChildren<QLabel*>()) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, fore);
    l->setPalette(pal);
  }
}

// Stopping the repeating timer makes it fire once: about a second after creation the focus goes to
// the chart.
void TfrmNetInfo::Timer1Timer() {
  Timer1->stop();
  chart_.FocusChartWindow();
}

void TfrmNetInfo::closeEvent(QCloseEvent* e) {
  chart_.TrawlInfoClosed();
  Placement1->SavePlacement();
  QDialog::closeEvent(e);  // freed after the close
}

// ---- TfrmMouseInfo ----------------------------------------------------------

TfrmMouseInfo::TfrmMouseInfo(QWidget* owner) : QDialog(owner) {
  // Unlike the trawl dialog, this one sets no delete-on-close flag, so closing hides it and it can
  // be shown again.
  setObjectName("frmMouseInfo");
  setWindowTitle("Cursor Information");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  setFixedSize(243, 150);
  // The three arrays are matched by index and must stay in step; values stay blank until set.
  const char* captions[] = {"Range:", "Bearing:", "Depth:", "Lat:", "Long:"};
  QLabel** values[] = {&lblRange, &lblbearing, &lblDepth, &lblLat, &lblLong};
  const char* names[] = {"lblRange", "lblbearing", "lblDepth", "lblLat", "lblLong"};
  QFont big = font();
  big.setPixelSize(19);
  big.setBold(true);
  for (int i = 0; i < 5; ++i) {
    auto* c = new QLabel(captions[i], this);
    c->setGeometry(4, 6 + 28 * i, 72, 26);
    c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* v = new QLabel(this);
    v->setObjectName(names[i]);
    v->setGeometry(82, 6 + 28 * i, 158, 26);
    v->setFont(big);
    *values[i] = v;
  }
}

void TfrmMouseInfo::SetRange(float nm) {
  range_ = nm;
  lblRange->setText(Q(FormatFloat("0.00", nm) + "nm"));
}

void TfrmMouseInfo::SetBearing(float degrees) {
  bearing_ = degrees;
  lblbearing->setText(Q(FormatFloat("000", degrees)) + QChar(0x00BA));
}

// Flips the sign for display only: a height of -85 reads 085m in metres, while Depth() returns
// -85.
void TfrmMouseInfo::SetDepth(float height) {
  depth_ = height;
  lblDepth->setText(Q(FormatFloat("000", MetresToDepthUnit(-height)) + DepthUnitSuffixText()));
}

}  // namespace hx
