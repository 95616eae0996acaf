/*
 * Turns a typed or map-supplied position, plus a depth or a roughness/hardness pair, into one new
 * point in the height source. SetLocation fills the position fields, and both add handlers read
 * them back through ReadPosition, so a clicked and a typed position take the same path. Input is
 * checked in full before anything is written; then the position becomes Mercator metres, the
 * store's cell is updated and the point list follows. The global unit and UTM settings decide how
 * the fields are shown and read. HeightSource has to be set for a point to be stored.
 */
#include "mapedit/MakePoint.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "controls/IASciEdit.h"
#include "controls/Prompt.h"
#include "foundation/LLFunctions.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "store/BitmapHDS.h"

namespace hx {

namespace {

// A zero or negative scale counts as 1, so an unset record can't wipe out a depth or flip its
// sign.
double DepthFactor() { return HalvorixRecord.HeightScale > 0 ? HalvorixRecord.HeightScale : 1; }

bool ReadNumber(const QString& text, double& v) {
  bool ok = false;
  v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v);
}

// A fixed zone of 1 or more wins over the computed one. Otherwise -75 gives floor(105 / 6) + 1 =
// 18, and 190 is first brought to -170, zone 2. The clamp is for exactly 180, which would come out
// as 61.
int UtmZoneOf(double longitude) {
  if (HalvorixRecord.AlwaysUTMZone >= 1) return HalvorixRecord.AlwaysUTMZone;
  if (longitude > 180) longitude -= 360;
  return std::clamp(int(std::floor((longitude + 180.0) / 6.0)) + 1, 1, 60);
}

const char* const kCancelled = " Manual point entry cancelled";

}  // namespace

TdlgMakePoint::TdlgMakePoint(QWidget* owner) : QDialog(owner) {
  setObjectName("dlgMakePoint");
  setWindowTitle("Manual Point Entry");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
  // The dialog deletes itself when closed, so a holder of its pointer has to watch for its
  // destruction.
  setAttribute(Qt::WA_DeleteOnClose);

  auto* lay = new QVBoxLayout(this);
  for (const char* step : {"Step 1. Click on mapview to select a lat long location.",
                           "Step 2. Enter point value and click [Add point]."}) {
    auto* l = new QLabel(step, this);
    l->setStyleSheet("color: blue; font-weight: bold;");
    lay->addWidget(l);
  }
  auto* pos = new QGridLayout;
  Label2 = new QLabel("Latitude (decimal degrees)", this);
  edtlat = new QLineEdit(this);
  edtlat->setObjectName("edtlat");
  cboNS = new QComboBox(this);
  cboNS->addItems({"North", "South"});
  Label3 = new QLabel("Longitude (decimal degrees)", this);
  edtLong = new QLineEdit(this);
  edtLong->setObjectName("edtLong");
  cboWE = new QComboBox(this);
  cboWE->addItems({"West", "East"});
  lblZone = new QLabel("Zone", this);
  cboZone = new QComboBox(this);
  // The item index is the zone less one; SetLocation and ReadPosition both rely on that offset.
  for (int z = 1; z <= 60; ++z) cboZone->addItem(QString::number(z));
  lblNS = new QLabel("North / South", this);
  radNorth = new QRadioButton("N", this);
  radSouth = new QRadioButton("S", this);
  radNorth->setChecked(true);
  pos->addWidget(Label2, 0, 0);
  pos->addWidget(edtlat, 1, 0);
  pos->addWidget(cboNS, 1, 1);
  pos->addWidget(Label3, 2, 0);
  pos->addWidget(edtLong, 3, 0);
  pos->addWidget(cboWE, 3, 1);
  pos->addWidget(lblZone, 4, 0);
  pos->addWidget(cboZone, 4, 1);
  pos->addWidget(lblNS, 5, 0);
  auto* ns = new QHBoxLayout;
  ns->addWidget(radNorth);
  ns->addWidget(radSouth);
  pos->addLayout(ns, 5, 1);
  lay->addLayout(pos);

  auto* grpDepth = new QGroupBox("Depth Point", this);
  auto* gd = new QGridLayout(grpDepth);
  edtDepth = new QLineEdit(grpDepth);
  edtDepth->setObjectName("edtDepth");
  cboUntis = new QComboBox(grpDepth);
  // The box can be typed into, so any text may reach UnitFactor.
  cboUntis->setEditable(true);
  cboUntis->addItems({"Meters", "Feet", "Fathoms"});
  cboUntis->setCurrentText("Meters");
  btnAdd = new QPushButton("Add point", grpDepth);
  lblAlt = new QLabel("Altitude : 0", grpDepth);
  lblAlt->setStyleSheet("color: red;");
  gd->addWidget(edtDepth, 0, 0);
  gd->addWidget(cboUntis, 0, 1);
  gd->addWidget(btnAdd, 0, 2);
  gd->addWidget(new QLabel("Note! Enter negative depth to add land", grpDepth), 1, 0, 1, 2);
  gd->addWidget(lblAlt, 1, 2);
  lay->addWidget(grpDepth);

  auto* grpRH = new QGroupBox("Roughness Hardness Point", this);
  auto* gr = new QGridLayout(grpRH);
  edtRough = new TIASciEdit(grpRH);
  edtHard = new TIASciEdit(grpRH);
  for (TIASciEdit* e : {edtRough, edtHard}) {
    e->SetSciType(TIASciType::iastInteger);
    e->SetSciIntMin(0);
    e->SetSciIntMax(10000);
    e->SetSciIntDefault(0);
  }
  btnAddRough = new QPushButton("Add point", grpRH);
  gr->addWidget(new QLabel("Roughness", grpRH), 0, 0);
  gr->addWidget(edtRough, 0, 1);
  gr->addWidget(new QLabel("Hardness", grpRH), 1, 0);
  gr->addWidget(edtHard, 1, 1);
  gr->addWidget(btnAddRough, 1, 2);
  gr->addWidget(new QLabel("Scale 1-10000 (min-max)", grpRH), 2, 0, 1, 2);
  lay->addWidget(grpRH);

  auto* bottom = new QHBoxLayout;
  lblStat = new QLabel("Status", this);
  btnRefresh = new QPushButton("Refresh", this);
  btnRefresh->setToolTip("Refresh map view");
  btnCancel = new QPushButton("Exit", this);
  btnCancel->setToolTip("Close dialog");
  bottom->addWidget(lblStat, 1);
  bottom->addWidget(btnRefresh);
  bottom->addWidget(btnCancel);
  lay->addLayout(bottom);

  for (QLineEdit* e : {edtlat, edtLong, edtDepth}) e->installEventFilter(this);
  // Exceptions must not travel out of a slot into Qt's event loop, so each add handler is wrapped
  // and its failure shown under the handler's name.
  auto guard = [this](const char* name, void (TdlgMakePoint::*fn)()) {
    return [this, name, fn]() {
      try {
        (this->*fn)();
      } catch (const std::exception& e) {
        ShowError(std::string("Error in ") + name + ". Error = " + e.what());
      }
    };
  };
  connect(btnAdd, &QPushButton::clicked, this, guard("btnAddClick", &TdlgMakePoint::btnAddClick));
  connect(btnAddRough, &QPushButton::clicked, this, guard("btnAddRoughClick", &TdlgMakePoint::btnAddRoughClick));
  connect(btnRefresh, &QPushButton::clicked, this, [this]() {
    // An empty std::function throws when called, hence the test.
    if (OnRefresh) OnRefresh();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);

  // FormCreate: the degrees or the UTM form of the position.
  const bool utm = UtmMode();
  if (utm) {
    Label2->setText("Northing");
    Label3->setText("Easting");
  } else {
    cboZone->setCurrentIndex(31);
  }
  cboNS->setVisible(!utm);
  cboWE->setVisible(!utm);
  for (QWidget* w : {static_cast<QWidget*>(lblZone), static_cast<QWidget*>(cboZone), static_cast<QWidget*>(lblNS),
                     static_cast<QWidget*>(radNorth), static_cast<QWidget*>(radSouth)})
    w->setVisible(utm);
}

bool TdlgMakePoint::UtmMode() const { return HalvorixRecord.UseUTM != 0; }

// Swallows printable keys that can't belong to a number. The minus passes only for the depth,
// since the hemisphere controls carry the sign of a position. Backspace and Ctrl combinations give
// no printable text and pass through, so pasted text isn't filtered here and is left to
// ReadNumber.
bool TdlgMakePoint::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    const QString t = k->text();
    if (!t.isEmpty() && t[0].isPrint()) {
      const QChar c = t[0];
      const bool depth = watched == edtDepth;
      if (!(c.isDigit() || c == '.' || (depth && c == '-'))) return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TdlgMakePoint::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  lblAlt->show();
  if (LakeRecord.LakeMode) lblAlt->setText("Altitude: " + QString::number(LakeRecord.LakeAltitude));
}

void TdlgMakePoint::FocusDepth() {
  if (edtDepth->isEnabled() && edtDepth->isVisible()) edtDepth->setFocus();
}

// In degrees the fields take the magnitude and the boxes the sign: -12.5 shows as 12.500000 with
// South. Zero counts as North and East. In UTM the zone is derived from the longitude, and the
// sign of the latitude picks the radio button.
void TdlgMakePoint::SetLocation(float latitude, float longitude) {
  char buf[64];
  if (UtmMode()) {
    std::string n, e;
    const int zone = UtmZoneOf(longitude);
    LatLongToUtmText(true, zone, n, latitude, longitude);
    LatLongToUtmText(false, zone, e, latitude, longitude);
    edtlat->setText(QString::fromStdString(n));
    edtLong->setText(QString::fromStdString(e));
    cboZone->setCurrentIndex(zone - 1);
    radSouth->setChecked(latitude < 0);
    radNorth->setChecked(latitude >= 0);
  } else {
    std::snprintf(buf, sizeof buf, "%.6f", std::fabs(double(latitude)));
    edtlat->setText(buf);
    std::snprintf(buf, sizeof buf, "%.6f", std::fabs(double(longitude)));
    edtLong->setText(buf);
    cboNS->setCurrentText(latitude < 0 ? "South" : "North");
    cboWE->setCurrentText(longitude < 0 ? "West" : "East");
  }
}

// The outputs may be used only after true. A failure has already been shown to the user, so
// callers just return. In degrees, 33.5 with South gives -33.5; a latitude of exactly 90 is
// refused, while a longitude of exactly 180 passes.
bool TdlgMakePoint::ReadPosition(double& latitude, double& longitude) {
  const std::string bad = std::string("Latitude value enter is not a valid number.") + kCancelled;
  if (UtmMode()) {
    double northing, easting;
    if (!ReadNumber(edtlat->text(), northing) || !ReadNumber(edtLong->text(), easting)) {
      ShowError(bad);
      return false;
    }
    std::string la, lo;
    const int zone = cboZone->currentIndex() + 1;
    // The conversion answers in text, so its result is parsed again, which also catches an answer
    // that is no number. The hemisphere goes in as an argument, so no sign is applied afterwards.
    UtmToDegreesText(true, radSouth->isChecked(), zone, northing, easting, la);
    UtmToDegreesText(false, radSouth->isChecked(), zone, northing, easting, lo);
    if (!ReadNumber(QString::fromStdString(la), latitude) || !ReadNumber(QString::fromStdString(lo), longitude)) {
      ShowError(bad);
      return false;
    }
  } else {
    if (!ReadNumber(edtlat->text(), latitude) || !ReadNumber(edtLong->text(), longitude)) {
      ShowError(bad);
      return false;
    }
    if (cboNS->currentText() == "South") latitude = -latitude;
    if (cboWE->currentText() == "West") longitude = -longitude;
  }
  // Mercator has no pole and a longitude past 180 is no position.
  if (!(std::fabs(latitude) < 90) || !(std::fabs(longitude) <= 180)) {
    ShowError(std::string("The position is outside -90..90, -180..180.") + kCancelled);
    return false;
  }
  return true;
}

// The match is exact and case-sensitive: "feet" typed in small letters counts as metres.
float TdlgMakePoint::UnitFactor(const QString& unit) {
  if (unit == "Fathoms") return 1.8288f;
  if (unit == "Feet") return 0.3048f;
  return 1.0f;
}

// Position and value are checked before the first write, so refused input leaves both the cell and
// the list untouched.
void TdlgMakePoint::btnAddClick() {
  double lat, lon;
  if (!ReadPosition(lat, lon)) return;
  double value;
  if (!ReadNumber(edtDepth->text(), value)) {
    ShowError(std::string("Invalid depth value.") + kCancelled);
    edtDepth->setFocus();
    return;
  }
  // Metres times the height scale: 100 Feet at a scale of 10 gives 100 * 0.3048 * 10 = 304.8. The
  // limit below applies to this scaled value, so at that scale the deepest entry is about 3276.7
  // metres.
  const float depth = float(value) * UnitFactor(cboUntis->currentText()) * float(DepthFactor());
  // A cell holds 16 bits.
  if (!(std::fabs(std::nearbyint(double(depth))) <= 32767)) {
    ShowError(std::string("Invalid depth value.") + kCancelled);
    edtDepth->setFocus();
    return;
  }
  double mx, my;
  LatLongToMerc(mx, my, lat, lon);
  if (HeightSource) {
    HeightSource->UpdateDepthCell(float(mx), float(my), depth);  // tells its own failures
    try {
      const double altitude = LakeRecord.LakeMode ? double(LakeRecord.LakeAltitude) : 0.0;
      // Depth counts downwards and z upwards, hence the minus, and the fraction is cut towards
      // zero. A scaled depth of 304.8 under a lake altitude of 50 at scale 10 gives 500 - 304 =
      // 196; outside lake mode it gives -304.
      const float z = float(altitude * DepthFactor() + std::trunc(-double(depth)));
      auto list = HeightSource->DepthPoints.Lock();
      // The map draws the leading entries of this list as stored soundings and the later ones as
      // crosses, so the new point goes to the front and DatabaseCells is raised with it.
      list->push_front({float(mx), float(my), z});
      list.Changed();
      ++HeightSource->DatabaseCells;
    } catch (const std::exception& e) {
      ShowError(std::string("[MakeAPoint] ") + e.what());
    }
  }
  lblStat->setText("Depth point added.");
  edtDepth->setFocus();
}

// Follows the same order as btnAddClick: position, values, cell, list. toInt refuses empty text
// and fractions, so 12.5 is reported as invalid rather than rounded.
void TdlgMakePoint::btnAddRoughClick() {
  double lat, lon;
  if (!ReadPosition(lat, lon)) return;
  bool ok = false;
  const int rough = edtRough->text().trimmed().toInt(&ok);
  if (!ok) {
    ShowError(std::string("Invalid roughness value.") + kCancelled);
    edtRough->setFocus();
    return;
  }
  const int hard = edtHard->text().trimmed().toInt(&ok);
  if (!ok) {
    ShowError(std::string("Invalid hardness value.") + kCancelled);
    edtHard->setFocus();
    return;
  }
  double mx, my;
  LatLongToMerc(mx, my, lat, lon);
  if (HeightSource) {
    TKVTBitmapHDS::TRoughHard v;
    // Clamped before narrowing: 40000 would wrap to a negative number in 16 bits, but is stored as
    // 10000.
    v.Rough = int16_t(std::clamp(rough, 0, 10000));
    v.Hard = int16_t(std::clamp(hard, 0, 10000));
    HeightSource->UpdateRHCell(0, 0, v, 1, float(mx), float(my));  // tells its own failures
    try {
      HeightSource->InsertRHPoint({float(mx), float(my), rough, hard});
    } catch (const std::exception& e) {
      ShowError(std::string("[MakeAPoint] ") + e.what());
    }
  }
  lblStat->setText("Rough/Hard point added.");
  edtRough->setFocus();
}

}  // namespace hx
