/*
 * Builds the tabbed setup dialog, fills it from the global records, the stored settings and the
 * chart, and writes the choices back on OK. The showing reads mostly from HalvorixRecord, so that
 * record must be filled first, which ReadSetupSettings does for most of the fields. Heights are
 * held in metres beside their sliders, and a slider position is just a view of them. OK checks the
 * entries, copies them to the records and then stores them for all users or for the current user.
 * Some controls, such as the boat markers, the projection and forced writes, act as soon as they
 * are clicked, and Exit does not take those changes back.
 */
#include "mapedit/HalvorixOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "controls/Colors.h"
#include "controls/IASciEdit.h"
#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/KVXFunctions.h"
#include "foundation/KVXSystem.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/UnitConversion.h"
#include "mapedit/ChartWindow.h"
#include "platform/Messages.h"

namespace hx {
namespace {

constexpr int32_t kAllUsersRed = 0x0000FF;
constexpr int32_t kPersonalBlue = 0xFF0000;

// Entry i belongs to key F(i+2), so the seven entries run from F2 to F8. The values are
// 0x00BBGGRR: 255 is red, 16711680 (0xFF0000) blue, 32768 (0x008000) green and 16777215 white.
constexpr std::array<int32_t, 7> kFKeyColourDefaults = {255, 16711680, 32768, 255, 16711680, 32768, 16777215};
// Positions in the list that FillMarkTypeList makes: F2 and F3 start as Fish (0), F4 and F5 as
// Sphere (1), F6 as Cone (2), F7 as Cube (3) and F8 as Danger (4). Changing the order of that list
// changes what stored numbers mean.
constexpr std::array<int32_t, 7> kFKeyIdxDefaults = {0, 0, 1, 1, 2, 3, 4};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A bar filled with diagonal hatching: how far a line, mark or the boat
// stands off the seabed.
class HatchBar : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QBrush(QColor(90, 90, 90), Qt::BDiagPattern));
  }
};

// A filled shape: a bar (lines), a disc (marks).
class Shape : public QWidget {
 public:
  Shape(QWidget* parent, QColor colour, bool round) : QWidget(parent), colour_(colour), round_(round) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour_);
    if (round_) p.drawEllipse(rect().adjusted(0, 0, -1, -1));
    else p.drawRect(rect());
  }

 private:
  QColor colour_;
  bool round_;
};

// The program's boat picture, drawn once.
QPixmap BoatPicture() {
  // The size equals the 56 by 30 label that BuildBoatPage lays out for it, so the picture shows
  // unscaled and the hatched bar can start right under the label.
  QPixmap pm(56, 30);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath hull;
  hull.moveTo(1, 16);
  hull.lineTo(55, 16);
  hull.lineTo(47, 28);
  hull.lineTo(8, 28);
  hull.closeSubpath();
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(200, 30, 30));
  p.drawPath(hull);
  p.setBrush(Qt::white);
  p.drawRect(12, 6, 20, 10);
  p.setBrush(QColor(40, 60, 140));
  p.drawRect(15, 8, 5, 4);
  p.drawRect(23, 8, 5, 4);
  p.drawLine(38, 16, 38, 1);
  return pm;
}

// The title colour follows the legend under the pages, red for all users and blue for personal. It
// is display alone: which store a value goes to is decided in SaveSettings, so moving a setting
// between stores means changing both places.
QGroupBox* Group(QWidget* parent, const char* title, bool allUsers) {
  auto* g = new QGroupBox(QString::fromUtf8(title), parent);
  g->setStyleSheet(allUsers ? "QGroupBox { color: #ff0000; }" : "QGroupBox { color: #0000ff; }");
  return g;
}

// Hands the widget back with its own type, so that creating, naming and assigning it fit in one
// expression. The object name lets Qt's findChild and style sheets reach the widget.
template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(name);
  return w;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* caption) {
  return Named(new QCheckBox(QString::fromUtf8(caption), parent), name);
}

QRadioButton* Radio(QWidget* parent, const char* name, const char* caption) {
  return Named(new QRadioButton(QString::fromUtf8(caption), parent), name);
}

QComboBox* List(QWidget* parent, const char* name, std::initializer_list<const char*> items, bool editable = false) {
  auto* c = Named(new QComboBox(parent), name);
  c->setEditable(editable);
  for (const char* i : items) c->addItem(QString::fromUtf8(i));
  return c;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = Named(new QPushButton(QString::fromUtf8(caption), parent), name);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit field
  // would then press one of them. With this off, Enter while typing a boat name does not close the
  // dialog.
  b->setAutoDefault(false);
  return b;
}

QLabel* Note(QWidget* parent, const char* text) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setWordWrap(true);
  return l;
}

QSlider* Slider(QWidget* parent, const char* name, Qt::Orientation o, int min, int max, const char* hint = nullptr) {
  auto* s = Named(new QSlider(o, parent), name);
  s->setRange(min, max);
  if (hint) s->setToolTip(hint);
  if (o == Qt::Vertical) {
    // The smallest position at the top, as the heights read top = high.
    s->setInvertedAppearance(true);
    // Goes with the inverted appearance. The smallest value is at the top, so Up has to lower the
    // value for the handle to move up; without this line the keys would move it the wrong way.
    s->setInvertedControls(true);
  }
  return s;
}

// The integer of a text, or an error that names it.
int64_t IntegerOf(const QString& text) {
  // Throws instead of returning a default, so that btnOkClick can show the offending text and
  // leave the dialog open before anything is stored.
  int64_t v = 0;
  if (!TryStrToInt(text.toStdString(), v))
    throw EConvertError("'" + text.toStdString() + "' is not a valid integer value");
  return v;
}

// Unit 1 is fathoms, 2 is feet and any other value counts as metres. The line and mark labels ask
// for the leading blank, the boat label does not.
std::string UnitName(bool leadingBlank) {
  const uint8_t u = DepthUnit;
  const char* name = u == 1 ? "Fathoms" : u == 2 ? "Feet" : "Metres";
  return (leadingBlank ? " " : "") + std::string(name);
}

// Heights stay in metres everywhere else and are converted here for display, rounded to a whole
// number. Neighbouring metres can therefore read the same: 100 m and 101 m are both 55 fathoms.
// Never read a height back from a label.
QString UnitText(int32_t metres) { return Q(FormatFloat("0", MetresToDepthUnit(float(metres)))); }

// A list shows no selection (-1) when the stored number has no item. Falling back to the old value
// then lets OK store that number unchanged instead of -1.
int ListIndex(const QComboBox* list, int32_t fallback) {
  return list->currentIndex() >= 0 ? list->currentIndex() : fallback;
}

}  // namespace

// Copies the stored settings into HalvorixRecord and LakeRecord, with a default for each.
// CameraMode and DBUpdateMode are not among them, because FormShow reads those two straight from
// the store. The keys must match the ones SaveSettings writes.
void ReadSetupSettings() {
  THalvorixRecord& r = HalvorixRecord;
  // InshoreMode must be set before this call, since it picks the defaults of four settings:
  // heights of 50 and scales of 1 inshore, heights of 200 and scales of 3 otherwise.
  const bool inshore = r.InshoreMode != 0;
  r.DisplayIntro = ReadAllUsersBool("DisplayIntro", true, true);
  r.PinPFrameRate = int16_t(ReadAllUsersInt("PinPFrameRate", 4, true));
  r.BackupReminder = int32_t(ReadAllUsersInt("BackupReminder", 7, true));
  r.UseTide = ReadAllUsersInt("UseTide", 1, true) != 0;
  r.StationRange = int32_t(ReadAllUsersInt("StationRange", 40000, true));
  r.Triplogging = ReadAllUsersBool("Triplogging", true, true);
  r.EnableRH = ReadAllUsersBool("EnableRH", false, true);
  r.RHInterpolate = int16_t(ReadAllUsersInt("RHInterpolate", 1, true));
  r.SharePlotter = ReadUserBool("SharePlotter", true, false);
  r.ShowAllML = ReadUserBool("ShowAllML", false, false);
  r.GhostCursor = ReadUserBool("GhostCursor", true, false);
  r.LastCamera = ReadUserBool("LastCamera", false, false);
  r.DisplayCompass = ReadUserBool("DisplayCompass", true, false);
  r.GhostMapView = ReadUserBool("GhostMapView", true, false);
  r.RenderLand = ReadUserBool("RenderLand", true, false);
  r.SmoothLevel = int16_t(ReadUserInt("SmoothLevel", 1, false));
  r.UseEtopoData = ReadUserBool("UseEtopoData", true, false);
  r.AutoColour = ReadUserBool("AutoColour", true, false);
  r.UseUTM = ReadUserInt("UseUTM", 0, false) != 0;
  r.AlwaysUTMZone = int32_t(ReadUserInt("AlwaysUTMZone", 0, false));
  r.LineHeight = int32_t(ReadUserInt("LineHeight", inshore ? 50 : 200, false));
  r.MarkHeight = int32_t(ReadUserInt("MarkHeight", inshore ? 50 : 200, false));
  r.LineScale = int32_t(ReadUserInt("LineScale", inshore ? 1 : 3, false));
  r.MarkScale = int32_t(ReadUserInt("MarkScale", inshore ? 1 : 3, false));
  r.TrackWidth = int32_t(ReadUserInt("TrackWidth", 1, false));
  LakeRecord.SeaHeight = int32_t(ReadUserInt("SeaHeight", 0, false));
  r.Interface = int32_t(ReadUserInt("Interface", 2, false));
  r.VEMode = int32_t(ReadUserInt("VEMode", 2, false));
  r.ShowBoat = int32_t(ReadUserInt("ShowBoat", 1, false));
  r.HVTime = int32_t(ReadUserInt("HVTime", 0, false));
  r.RegridSize = int16_t(ReadUserInt("RegridSize", 1, false));
  r.TrackMetres = int32_t(ReadUserInt("TrackMetres", 50, false));
  for (size_t i = 0; i < 7; ++i) {
    // Index 0 gives "F2Key" for the colour and "F2KeyIdx" for the mark type, index 6 gives "F8Key"
    // and "F8KeyIdx". SaveSettings builds the same names.
    const std::string key = "F" + std::to_string(i + 2) + "Key";
    r.FKeyColour[i] = int32_t(ReadUserInt(key, kFKeyColourDefaults[i], false));
    r.FKeyIdx[i] = int32_t(ReadUserInt(key + "Idx", kFKeyIdxDefaults[i], false));
  }
  r.BearingMeas = int32_t(ReadUserInt("BearingMeas", 0, false));
}

// The pages come first, then the buttons and the layout, and FormCreate last, because it uses
// widgets of several pages and the dialog's layout. The stored values are put in later, by
// FormShow.
TdlgHalvorixOptions::TdlgHalvorixOptions(IChartWindow& chart, QWidget* parent) : QDialog(parent), chart_(chart) {
  setObjectName("dlgHalvorixOptions");
  setWindowTitle("Halvorix Setup");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint);

  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  PageControl1->setUsesScrollButtons(false);  // every page's tab in sight
  BuildSystemPage();
  BuildBoatPage();
  BuildMapPage();
  BuildSeafloorPage();
  BuildMarksPage();
  BuildDatabasePage();
  BuildPerformancePage();
  BuildFunctionKeysPage();
  BuildLoggerPage();
  BuildProductPage();
  BuildTidePage();
  // With the scroll buttons off, a dialog narrower than its tab bar would cut tabs off. The width
  // can be measured only after the last page is added, and a new page must go above this line.
  PageControl1->setMinimumWidth(PageControl1->tabBar()->sizeHint().width() + 8);

  auto* legendRed = new QLabel("Red all users settings", this);
  legendRed->setStyleSheet("color: #ff0000;");
  auto* legendBlue = new QLabel("Blue personal settings", this);
  legendBlue->setStyleSheet("color: #0000ff;");
  btnOk = Button(this, "btnOk", "OK");
  btnCancel = Button(this, "btnCancel", "Exit");
  auto* bottom = new QHBoxLayout();
  auto* legends = new QVBoxLayout();
  legends->addWidget(legendRed);
  legends->addWidget(legendBlue);
  bottom->addLayout(legends);
  bottom->addStretch();
  bottom->addWidget(btnOk);
  bottom->addWidget(btnCancel);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PageControl1);
  lay->addLayout(bottom);

  Timer1 = new QTimer(this);
  // One tick a second. The timer is not started here but by btnAutoWakrelClick, once the logger
  // has been sent its message.
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  auto* grow = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Home), this);
  connect(grow, &QShortcut::activated, this, [this] {
    // FormCreate fixes the dialog to its layout's size, so that constraint has to go before
    // another height can hold. Each press of Ctrl+Home adds 400 pixels to the present height.
    layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    setFixedHeight(height() + 400);
  });

  // Kept as a replaceable function, so that a caller can supply a colour without a dialog being
  // run. Colours go in and out as 0x00BBGGRR numbers, and an empty result means the user
  // cancelled.
  ChooseColour = [this](int32_t initial) -> std::optional<int32_t> {
    QColorDialog dlg(ToQColor(initial), this);
    if (ExecModal(dlg) != QDialog::Accepted) return std::nullopt;
    return FromQColor(dlg.selectedColor());
  };

  FormCreate();
}

TdlgHalvorixOptions::~TdlgHalvorixOptions() = default;

// None of the controls on this page has a handler. FormShow sets them and SaveSettings reads them,
// so Exit drops what was changed here.
void TdlgHalvorixOptions::BuildSystemPage() {
  auto* page = new QWidget(PageControl1);
  PageControl1->addTab(page, "System");
  auto* trip = Group(page, "Trip Logs", true);
  chkLogging = Check(trip, "chkLogging", "Enable trip logging");
  auto* tl = new QVBoxLayout(trip);
  tl->addWidget(chkLogging);
  tl->addWidget(Note(trip, "Trip logs are encyrpted logs exported via Pelorin for Armadex."));

  auto* general = Group(page, "General Settings", false);
  chkLastCamera = Check(general, "chkLastCamera", "Start application at last camera position");
  chkDisplayCompass = Check(general, "chkDisplayCompass", "Display 3d Compass");
  // The box stays hidden. FormShow still sets it, but SaveSettings writes the record's own value
  // rather than the box's state.
  chkDisplayCompass->setVisible(false);
  cbxBearing = List(general, "cbxBearing", {"NM", "KM"});
  auto* gl = new QGridLayout(general);
  gl->addWidget(chkLastCamera, 0, 0, 1, 2);
  gl->addWidget(Note(general, "Note! does not apply to net cameras."), 1, 0, 1, 2);
  gl->addWidget(cbxBearing, 2, 0);
  gl->addWidget(new QLabel("Default measurement for bearing tool", general), 2, 1);

  auto* ghost = Group(page, "Ghost Cursor (Plotter)", false);
  chkGhostCursor = Check(ghost, "chkGhostCursor", "Show Ghost cursor with Plotter");
  chkGhostMapview = Check(ghost, "chkGhostMapview", "Show Ghost cursor with Mapviewer");
  auto* ghl = new QVBoxLayout(ghost);
  ghl->addWidget(chkGhostCursor);
  ghl->addWidget(chkGhostMapview);

  auto* colours = Group(page, "Interface Colours", false);
  // Radio buttons exclude one another within the same parent, so each set needs its own group box.
  // From top to bottom these three stand for Interface 1, 2 and 3.
  rbninterface1 = Radio(colours, "rbninterface1", "Alternate day and night");
  rbninterface2 = Radio(colours, "rbninterface2", "Always dark");
  rbninterface3 = Radio(colours, "rbninterface3", "Always light");
  auto* cl = new QVBoxLayout(colours);
  for (auto* r : {rbninterface1, rbninterface2, rbninterface3}) cl->addWidget(r);

  auto* ve = Group(page, "Vertical Exaggeration", false);
  rbnVEManual = Radio(ve, "rbnVEManual", "Manual");
  rbnVEAuto = Radio(ve, "rbnVEAuto", "Automatic");
  auto* vl = new QVBoxLayout(ve);
  vl->addWidget(rbnVEManual);
  vl->addWidget(rbnVEAuto);

  auto* grid = new QGridLayout(page);
  grid->addWidget(trip, 0, 0);
  grid->addWidget(general, 0, 1);
  grid->addWidget(ghost, 1, 0);
  grid->addWidget(colours, 1, 1);
  grid->addWidget(ve, 2, 0);
  grid->setRowStretch(3, 1);
}

void TdlgHalvorixOptions::BuildBoatPage() {
  auto* page = new QWidget(PageControl1);
  PageControl1->addTab(page, "Boat");
  auto* id = Group(page, "Boat ID", true);
  edtName = Named(new QLineEdit(id), "edtName");
  // The same limit of 40 is applied again when SaveSettings stores the name.
  edtName->setMaxLength(40);
  btnOSK = Button(id, "btnOSK", "On-Screen Keyboard");
  auto* il = new QGridLayout(id);
  il->addWidget(new QLabel("Boat Name", id), 0, 0);
  il->addWidget(edtName, 0, 1);
  il->addWidget(btnOSK, 1, 1, Qt::AlignLeft);

  auto* tracking = Group(page, "Boat Tracking", true);
  cbxTrackMetres = List(tracking, "cbxTrackMetres", {"20", "30", "50", "80", "100"}, true);
  Button1 = Button(tracking, "Button1", "?");
  Button1->setFixedWidth(28);
  auto* trl = new QHBoxLayout(tracking);
  trl->addWidget(cbxTrackMetres);
  trl->addWidget(new QLabel("metres between tracks", tracking));
  trl->addWidget(Button1);
  trl->addStretch();

  auto* markers = Group(page, "Boat Markers", false);
  chkBullseye = Check(markers, "chkBullseye", "Display bullseye");
  chkDirection = Check(markers, "chkDirection", "Direction vector");
  cboHVTime = List(markers, "cboHVTime", {"1", "2", "3", "5", "10", "20", "50"}, true);
  auto* ml = new QGridLayout(markers);
  ml->addWidget(chkBullseye, 0, 0, 1, 2);
  ml->addWidget(chkDirection, 1, 0, 1, 2);
  ml->addWidget(cboHVTime, 2, 0);
  ml->addWidget(new QLabel("minutes ahead of boat", markers), 2, 1);

  auto* distance = Group(page, "Boat Distance off Bottom", false);
  radSeaLevel = Radio(distance, "radSeaLevel", "Boat always at sea level");
  radSeaLevel->setChecked(true);
  radControlDistance = Radio(distance, "radControlDistance", "Control boat distance off bottom");
  auto* canvas = new QWidget(distance);
  // The children of this canvas are placed by pixel, not by a layout, and tbBoatHeightChange
  // calculates with the same pixels. The fixed size keeps the two in step.
  canvas->setFixedSize(220, 140);
  // Position 1 is at the top and means the greatest height. FormCreate puts a height h at position
  // 1001 - h, so 1000 m is position 1 and 1 m is position 1000. Changing the range means changing
  // that sum and the 1000 in tbBoatHeightChange.
  tbBoatHeight = Slider(canvas, "tbBoatHeight", Qt::Vertical, 1, 1000);
  tbBoatHeight->setGeometry(6, 4, 24, 128);
  tbBoatHeight->setValue(1000);
  auto* seabed = new QLabel(canvas);
  // The seabed begins at y = 110, which is where tbBoatHeightChange ends the hatched bar. Move
  // both together.
  seabed->setGeometry(34, 110, 130, 26);
  seabed->setStyleSheet("background-color: #8b6b3d; border-top: 3px solid #5a4020;");
  shpBoatMarker = Named(new HatchBar(canvas), "shpBoatMarker");
  imgBoat = Named(new QLabel(canvas), "imgBoat");
  imgBoat->setGeometry(60, 8, 56, 30);
  lblBDistance = Named(new QLabel("1", canvas), "lblBDistance");
  lblBDistance->setGeometry(150, 20, 60, 18);
  lblBDistance->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblBHunit = Named(new QLabel("Metres", canvas), "lblBHunit");
  lblBHunit->setGeometry(150, 38, 60, 18);
  lblBHunit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* dl = new QVBoxLayout(distance);
  dl->addWidget(radSeaLevel);
  dl->addWidget(radControlDistance);
  dl->addWidget(canvas);

  auto* grid = new QGridLayout(page);
  grid->addWidget(id, 0, 0);
  grid->addWidget(tracking, 1, 0);
  grid->addWidget(markers, 2, 0);
  grid->addWidget(distance, 0, 1, 3, 1);
  grid->setRowStretch(3, 1);

  connect(btnOSK, &QPushButton::clicked, this, [this] { btnOSKClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // Both boxes share a handler because together they make up the single number ShowBoat.
  connect(chkBullseye, &QCheckBox::clicked, this, [this] { chkBullseyeClick(); });
  connect(chkDirection, &QCheckBox::clicked, this, [this] { chkBullseyeClick(); });
  // textEdited fires for typing but not for text set by the program, so filling the field in
  // FormShow brings up no warning. Picking an item from the list goes to cboHVTimeClick instead,
  // which never warns.
  connect(cboHVTime->lineEdit(), &QLineEdit::textEdited, this, [this] { cboHVTimeChange(); });
  connect(cboHVTime, QOverload<int>::of(&QComboBox::activated), this, [this] { cboHVTimeClick(); });
  // Typed numbers stay as typed, without completion from the items.
  cboHVTime->setCompleter(nullptr);
  cbxTrackMetres->setCompleter(nullptr);
  // The filter sits on the line edits inside the two lists, as those receive the key presses.
  // eventFilter compares against these same two objects.
  cboHVTime->lineEdit()->installEventFilter(this);
  cbxTrackMetres->lineEdit()->installEventFilter(this);
  connect(radSeaLevel, &QRadioButton::clicked, this, [this] { radSeaLevelClick(); });
  connect(radControlDistance, &QRadioButton::clicked, this, [this] { radSeaLevelClick(); });
  // Only a real move of the slider gets here, because the settings made by FormCreate are blocked
  // or come before this connection. The metres must be worked out before the display is refreshed,
  // as the display reads them.
  connect(tbBoatHeight, &QSlider::valueChanged, this, [this] {
    boatMetres_ = BoatHeightForPosition(tbBoatHeight->value());
    tbBoatHeightChange();
  });
}

void TdlgHalvorixOptions::BuildMapPage() {
  auto* page = new QWidget(PageControl1);
  PageControl1->addTab(page, "Map");
  auto* smoothing = Group(page, "Terrain Smoothing", false);
  cbxSmoothLvl = List(smoothing, "cbxSmoothLvl", {"Low", "Normal"});
  (new QVBoxLayout(smoothing))->addWidget(cbxSmoothLvl);

  auto* gridding = Group(page, "Dynamic Gridding", false);
  cbxRegrid = List(gridding, "cbxRegrid", {"Small", "Normal", "Large"});
  auto* gl = new QVBoxLayout(gridding);
  gl->addWidget(cbxRegrid);
  gl->addWidget(Note(gridding, "Large = 1/16, Normal = 1/32, Small = 1/64 of viewable terrain."));

  auto* predicted = Group(page, "Predicted Bathymetry Data", false);
  chkUseEtopoData = Check(predicted, "chkUseEtopoData", "Enable predicted bathymetry background data. (Default On)");
  (new QVBoxLayout(predicted))->addWidget(chkUseEtopoData);

  auto* reset = Group(page, "Palette Colours Reset", false);
  chkAutoColour =
      Check(reset, "chkAutoColour", "Automatically adjust colour palette when a new map size or location is chosen");
  (new QVBoxLayout(reset))->addWidget(chkAutoColour);

  auto* land = Group(page, "Land Detail", false);
  chkLandRendering = Check(land, "chkLandRendering", "Enable land rendering. Default On");
  edtSeaHeight = Named(new TIASciEdit(land), "edtSeaHeight");
  edtSeaHeight->SetSciType(TIASciType::iastInteger);
  // The height is kept within 0 to 32700, and a value outside goes to the nearest bound, so 40000
  // becomes 32700.
  edtSeaHeight->SetSciIntMin(0);
  edtSeaHeight->SetSciIntMax(32700);
  edtSeaHeight->SetSciReactOutBounds(TIASciReactionOnValueOutOfMinMax::iasrovoommSetNearestBound);
  edtSeaHeight->setFixedWidth(70);
  auto* ll = new QGridLayout(land);
  ll->addWidget(chkLandRendering, 0, 0, 1, 3);
  ll->addWidget(new QLabel("Display land over", land), 1, 0);
  ll->addWidget(edtSeaHeight, 1, 1);
  ll->addWidget(new QLabel("metres above sealevel (sea mode only)", land), 1, 2);
  ll->setColumnStretch(3, 1);

  auto* projection = Group(page, "Projection", false);
  radWGS84 = Radio(projection, "radWGS84", "WGS84");
  radWGS84->setChecked(true);
  radUTM = Radio(projection, "radUTM", "UTM");
  grpUTMOptions = Named(new QGroupBox("UTM Options", projection), "grpUTMOptions");
  radAutoUTM = Radio(grpUTMOptions, "radAutoUTM", "Auto UTM Zone");
  radManualUTM = Radio(grpUTMOptions, "radManualUTM", "Manual UTM Zone");
  cboUTMZone = Named(new QComboBox(grpUTMOptions), "cboUTMZone");
  // Item i is zone i + 1, which the index sums here and in FormCreate rely on. Index 31 is
  // therefore zone 32, the choice shown until a stored zone replaces it.
  for (int z = 1; z <= 60; ++z) cboUTMZone->addItem(QString::number(z));
  cboUTMZone->setCurrentIndex(31);  // "32"
  auto* ul = new QGridLayout(grpUTMOptions);
  ul->addWidget(radAutoUTM, 0, 0, 1, 2);
  ul->addWidget(radManualUTM, 1, 0);
  ul->addWidget(cboUTMZone, 1, 1);
  for (QWidget* w : std::initializer_list<QWidget*>{grpUTMOptions, radAutoUTM, radManualUTM, cboUTMZone})
    w->setEnabled(false);
  auto* pl = new QGridLayout(projection);
  pl->addWidget(radWGS84, 0, 0);
  pl->addWidget(radUTM, 1, 0);
  pl->addWidget(grpUTMOptions, 0, 1, 3, 1);

  auto* grid = new QGridLayout(page);
  grid->addWidget(smoothing, 0, 0);
  grid->addWidget(gridding, 0, 1);
  grid->addWidget(predicted, 1, 0, 1, 2);
  grid->addWidget(reset, 2, 0, 1, 2);
  grid->addWidget(land, 3, 0, 1, 2);
  grid->addWidget(projection, 4, 0, 1, 2);
  grid->setRowStretch(5, 1);

  // The clicked signal comes from the user and not from setChecked, so showing the stored
  // projection in FormCreate does not run these handlers and leaves the record alone.
  connect(radWGS84, &QRadioButton::clicked, this, [this] { radUTMClick(); });
  connect(radUTM, &QRadioButton::clicked, this, [this] { radUTMClick(); });
  connect(radAutoUTM, &QRadioButton::clicked, this, [this] { radAutoUTMClick(); });
  connect(radManualUTM, &QRadioButton::clicked, this, [this] { radAutoUTMClick(); });
  connect(cboUTMZone, QOverload<int>::of(&QComboBox::activated), this, [this] { radAutoUTMClick(); });
  connect(chkLandRendering, &QCheckBox::clicked, this, [this] { chkLandRenderingClick(); });
}

void TdlgHalvorixOptions::BuildSeafloorPage() {
  auto* page = new QWidget(PageControl1);
  PageControl1->addTab(page, "Seafloor");
  auto* rh = Group(page, "Roughness Hardness Settings", true);
  chkRHEnabled = Check(rh, "chkRHEnabled", "Enable Roughness Hardness mapping");
  cbxInterpolate = List(rh, "cbxInterpolate", {"Track line", "Full area"});
  auto* l = new QGridLayout(rh);
  l->addWidget(chkRHEnabled, 0, 0, 1, 2);
  l->addWidget(cbxInterpolate, 1, 0);
  l->addWidget(new QLabel("Display Style", rh), 1, 1);
  auto* v = new QVBoxLayout(page);
  v->addWidget(rh);
  v->addStretch();
  // The display style is recorded and stored the moment it is picked, whereas the enabling box
  // above it waits for OK.
  connect(cbxInterpolate, QOverload<int>::of(&QComboBox::activated), this, [this] { cbxInterpolateClick(); });
}

void TdlgHalvorixOptions::BuildMarksPage() {
  auto* page = new QWidget(PageControl1);
  PageControl1->addTab(page, "Marks && Lines");
  // One height group: the slider (top = high), its value and unit, the
  // shape standing on the hatched bar over the seabed, and a thickness slider.
  auto heightGroup = [&](const char* title, const char* slider, QSlider*& tb, QLabel*& value, const char* valueName,
                         QLabel*& unit, const char* unitName, QWidget*& shape, const char* shapeName, QWidget*& marker,
                         const char* markerName, QSlider*& scale, const char* scaleName, const char* scaleHint,
                         const char* scaleCaption, bool round) {
    // Makes one complete height group and hands its widgets back through the reference parameters,
    // which are the dialog's members. Lines and marks thus share one set of pixel positions, and
    // HeightDisplay can serve both.
    auto* g = Group(page, title, false);
    g->setFixedSize(200, 212);
    // 500 is the starting maximum; FormShow raises it to 800 when depths are shown in feet. Code
    // that turns a position into a height must ask the slider for its maximum instead of assuming
    // 500.
    tb = Slider(g, slider, Qt::Vertical, 1, 500, "Default height off seabed");
    tb->setGeometry(8, 20, 24, 110);
    value = Named(new QLabel("0", g), valueName);
    value->setGeometry(130, 22, 60, 18);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    unit = Named(new QLabel(" Metres", g), unitName);
    unit->setGeometry(130, 40, 60, 18);
    unit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* seabed = new QLabel(g);
    // The centre is at x = 90 (40 plus half of 100) and the top at y = 120. HeightDisplay uses
    // both numbers, so this geometry cannot change alone.
    seabed->setGeometry(40, 120, 100, 22);
    seabed->setStyleSheet("background-color: #8b6b3d; border-top: 3px solid #5a4020;");
    marker = Named(new HatchBar(g), markerName);
    shape = Named(new Shape(g, round ? QColor(Qt::red) : QColor(Qt::blue), round), shapeName);
    scale = Slider(g, scaleName, Qt::Horizontal, 1, 8, scaleHint);
    scale->setGeometry(8, 160, 120, 24);
    auto* caption = new QLabel(QString::fromUtf8(scaleCaption), g);
    caption->setGeometry(10, 186, 180, 18);
    return g;
  };
  auto* lines = heightGroup("Standard Lines", "tbLineHeight", tbLineHeight, lblLineHeight, "lblLineHeight", lblUnit1,
                            "lblUnit1", shpLine, "shpLine", shpLineMarker, "shpLineMarker", tbrLineScale,
                            "tbrLineScale", "Line width", "line thickness", false);
  auto* marks = heightGroup("Marks", "tbMarkHeight", tbMarkHeight, lblMarkHeight, "lblMarkHeight", lblUnit2,
                            "lblUnit2", shpMark, "shpMark", shpMarkMarker, "shpMarkMarker", tbrMarkScale,
                            "tbrMarkScale", nullptr, "Mark thickness", true);
  auto* tracks = Group(page, "Track Lines", false);
  tbrTracklines = Slider(tracks, "tbrTracklines", Qt::Horizontal, 1, 8);
  shpTrack = Named(new Shape(tracks, QColor(200, 0, 200), false), "shpTrack");
  shpTrack->setFixedWidth(80);
  auto* tl = new QGridLayout(tracks);
  tl->addWidget(tbrTracklines, 0, 0);
  tl->addWidget(shpTrack, 0, 1, Qt::AlignVCenter);
  tl->addWidget(new QLabel("Trackline thickness", tracks), 1, 0, 1, 2);

  auto* plotter = Group(page, "Marks && Lines Plotter Defaults", false);
  chkSharePlotter = Check(plotter, "chkSharePlotter", "Share marks and lines with Plotter");
  chkShowAllML = Check(plotter, "chkShowAllML", "Default show all marks and lines on plotter");
  auto* pl = new QVBoxLayout(plotter);
  pl->addWidget(chkSharePlotter);
  pl->addWidget(chkShowAllML);

  auto* grid = new QGridLayout(page);
  grid->addWidget(lines, 0, 0);
  grid->addWidget(marks, 0, 1);
  grid->addWidget(tracks, 1, 0);
  grid->addWidget(plotter, 1, 1);
  grid->setRowStretch(2, 1);

  // As with the boat, the metres follow the slider first and the display reads them afterwards.
  // Where FormShow sets the slider its signals are blocked, which is what lets a height beyond the
  // slider's range survive.
  connect(tbLineHeight, &QSlider::valueChanged, this, [this] {
    lineMetres_ = HeightForPosition(tbLineHeight);
    tbLineHeightChange();
  });
  connect(tbMarkHeight, &QSlider::valueChanged, this, [this] {
    markMetres_ = HeightForPosition(tbMarkHeight);
    tbMarkHeightChange();
  });
  // One handler is enough for the three sliders, since ThicknessChange resizes all the sample
  // shapes anyway.
  for (QSlider* s : {tbrLineScale, tbrMarkScale, tbrTracklines})
    connect(s, &QSlider::valueChanged, this, [this] { ThicknessChange(); });
}

void TdlgHalvorixOptions::BuildDatabasePage() {
  auto* page = new QWidget(PageControl1);
  PageControl1->addTab(page, "Database");
  auto* backup = Group(page, "Database Backup", true);
  // The item order matches the table of days in SaveSettings (0, 7, 14, 30) and the choices in
  // FormShow. A new item has to be added in all three places.
  cbxBackupReminder = List(backup, "cbxBackupReminder",
                           {"Never", "7 days after last backup", "14 days after last backup", "1 month after last backup"});
  auto* bl = new QHBoxLayout(backup);
  bl->addWidget(new QLabel("Remind me to backup", backup));
  bl->addWidget(cbxBackupReminder);
  bl->addStretch();

  auto* perf = Group(page, "Database Performance && Reliabilty", true);
  chkForceWrites = Check(perf, "chkForceWrites", "Enable forced writes.");
  lblUpdating = Named(new QLabel("Updating please wait...", perf), "lblUpdating");
  lblUpdating->setStyleSheet("color: #ff0000; font-weight: bold;");
  // Shown by chkForceWritesClick while the change is running and hidden again afterwards.
  lblUpdating->setVisible(false);
  auto* fl = new QVBoxLayout(perf);
  auto* row = new QHBoxLayout();
  row->addWidget(chkForceWrites);
  row->addWidget(lblUpdating);
  row->addStretch();
  fl->addLayout(row);
  fl->addWidget(Note(perf,
                     "Forced writes make the database write each change to disk at once. This reduces the risk of "
                     "database corruption when the power is cut, but slows down map imports."));

  auto* mode = Group(page, "Database Update Mode", true);
  cbxDBMode = List(mode, "cbxDBMode", {"Update & insert. Default", "Insert new data only", "Replace old data"});
  // Starts with nothing selected. If the stored mode is not one FormShow knows, the list stays
  // empty and SaveSettings leaves the stored mode untouched.
  cbxDBMode->setCurrentIndex(-1);
  auto* ml = new QHBoxLayout(mode);
  ml->addWidget(new QLabel("DB update mode", mode));
  ml->addWidget(cbxDBMode);
  ml->addStretch();

  auto* v = new QVBoxLayout(page);
  v->addWidget(backup);
  v->addWidget(perf);
  v->addWidget(mode);
  v->addStretch();
  connect(chkForceWrites, &QCheckBox::clicked, this, [this] { chkForceWritesClick(); });
}

void TdlgHalvorixOptions::BuildPerformancePage() {
  auto* page = new QWidget(PageControl1);
  PageControl1->addTab(page, "Performance");
  // Low, Medium and High are stored as CameraMode 3, 2 and 1, so a higher detail has the lower
  // number.
  auto* detail = Group(page, "Terrain Detail Distance", true);
  rbnLowTB = Radio(detail, "rbnLowTB", "Low - Suits older PC's and graphic cards. Best detail is shown immediately "
                                       "around boat.");
  rbnMedTB = Radio(detail, "rbnMedTB", "Medium - Very good detail and performance. Defaut setting.");
  rbnHighTB = Radio(detail, "rbnHighTB", "High - Full detail but requires a fast PC and high end graphics card.");
  auto* dl = new QVBoxLayout(detail);
  for (auto* r : {rbnLowTB, rbnMedTB, rbnHighTB}) dl->addWidget(r);

  auto* misc = Group(page, "Miscellaneous", true);
  chkDisplayIntro = Check(misc, "chkDisplayIntro", "Display sealevel intro on startup");
  // The items stand for a PinPFrameRate of 12, 8 and 4. The number falls as the rate rises, and
  // FormShow shows any number other than 4 and 8 as Low.
  cbxPinPRate = List(misc, "cbxPinPRate", {"Low", "Medium", "High"});
  auto* ml = new QGridLayout(misc);
  ml->addWidget(chkDisplayIntro, 0, 0, 1, 2);
  ml->addWidget(cbxPinPRate, 1, 0);
  ml->addWidget(new QLabel("Picture in Picture update rate", misc), 1, 1);
  ml->setColumnStretch(1, 1);

  auto* v = new QVBoxLayout(page);
  v->addWidget(detail);
  v->addWidget(misc);
  v->addWidget(Note(page, "Some settings will take effect next time you restart the application."));
  v->addWidget(Note(page, "Note! A low contour interval slows the display."));
  v->addStretch();
}

void TdlgHalvorixOptions::BuildFunctionKeysPage() {
  auto* page = new QWidget(PageControl1);
  PageControl1->addTab(page, "Function Keys");
  auto* keys = Group(page, "Assign Function Keys", false);
  auto* grid = new QGridLayout(keys);
  for (int i = 0; i < 7; ++i) {
    const std::string n = std::to_string(i + 2);
    grid->addWidget(new QLabel(Q("F" + n), keys), i, 0);
    // The lists are still empty here. FormCreate fills them, which must happen before FormShow
    // selects an item, because an empty list cannot take a selection.
    cbxF[size_t(i)] = Named(new QComboBox(keys), ("cbxF" + n).c_str());
    grid->addWidget(cbxF[size_t(i)], i, 1);
    pnlF[size_t(i)] = Button(keys, ("pnlF" + n).c_str(), "Change Colour");
    pnlF[size_t(i)]->setMinimumWidth(110);
    grid->addWidget(pnlF[size_t(i)], i, 2);
    // The index is captured by value, so each button keeps its own key after the loop has moved
    // on.
    connect(pnlF[size_t(i)], &QPushButton::clicked, this, [this, i] { pnlFClick(i); });
  }
  // The rows continue below the seven assignable keys. These keys are fixed, so they get a line of
  // text each and no controls.
  int row = 7;
  for (const char* fixed : {"F9 - Start/Stop boat tracking", "F10 - Start/Stop net tracking",
                            "F11 - Turn boat left in fishing camera mode",
                            "F12 - Turn boat right in fishing camera mode"})
    grid->addWidget(new QLabel(fixed, keys), row++, 0, 1, 3);
  grid->setColumnStretch(3, 1);
  auto* v = new QVBoxLayout(page);
  v->addWidget(keys);
  v->addStretch();
}

void TdlgHalvorixOptions::BuildLoggerPage() {
  auto* page = new QWidget(PageControl1);
  PageControl1->addTab(page, "KVXWakrel");
  auto* g = Group(page, "KVXWakrel", false);
  btnOpenWakrel = Button(g, "btnOpenWakrel", "Open KVXWakrel");
  btnAutoWakrel = Button(g, "btnAutoWakrel", "Auto Detect NMEA");
  lblSeconds = Named(new QLabel(g), "lblSeconds");
  lblSeconds->setVisible(false);
  auto* l = new QGridLayout(g);
  l->addWidget(btnOpenWakrel, 0, 0);
  l->addWidget(btnAutoWakrel, 1, 0);
  l->addWidget(lblSeconds, 1, 1);
  l->setColumnStretch(2, 1);
  auto* v = new QVBoxLayout(page);
  v->addWidget(g);
  v->addStretch();
  // Both buttons post a message to the separate logger program's window, and they report when that
  // window cannot be reached.
  connect(btnOpenWakrel, &QPushButton::clicked, this, [this] { btnOpenWakrelClick(); });
  connect(btnAutoWakrel, &QPushButton::clicked, this, [this] { btnAutoWakrelClick(); });
}

void TdlgHalvorixOptions::BuildProductPage() {
  auto* page = new QWidget(PageControl1);
  PageControl1->addTab(page, "Product Mode");
  auto* g = Group(page, "Halvorix Mode", true);
  // FormShow picks the button from DualMode, with 0 for DeepSea and any other value for Inshore,
  // and btnOkClick turns it back into 0 or 1.
  rbnDeepSea = Radio(g, "rbnDeepSea", "DeepSea");
  rbnDeepSea->setChecked(true);
  rbnInshore = Radio(g, "rbnInshore", "Inshore");
  auto* l = new QVBoxLayout(g);
  l->addWidget(rbnDeepSea);
  l->addWidget(rbnInshore);
  l->addWidget(Note(g, "Data is stored in the database at one of two precisions: Deepsea at 20 m spacing, Inshore at "
                       "2.47 m spacing. Data stored at one precision cannot be viewed by the program running in the "
                       "other mode."));
  auto* v = new QVBoxLayout(page);
  v->addWidget(g);
  v->addStretch();
}

void TdlgHalvorixOptions::BuildTidePage() {
  auto* page = new QWidget(PageControl1);
  PageControl1->addTab(page, "Tide");
  auto* g = Group(page, "Tide Adjustment", true);
  chkAutoTide = Check(g, "chkAutoTide", "Adjust incoming depths for tide");
  // The range is in metres, from 10000 to 500000. An arrow key moves it by 1000 and a page step by
  // 10000, as single metres would make the keys useless over such a span.
  tbrRange = Slider(g, "tbrRange", Qt::Horizontal, 10000, 500000);
  tbrRange->setSingleStep(1000);
  tbrRange->setPageStep(10000);
  lblMetres = Named(new QLabel(g), "lblMetres");
  auto* l = new QGridLayout(g);
  l->addWidget(chkAutoTide, 0, 0, 1, 3);
  l->addWidget(new QLabel("Station Range:", g), 1, 0);
  l->addWidget(tbrRange, 1, 1);
  l->addWidget(lblMetres, 1, 2);
  l->setColumnStretch(1, 1);
  l->addWidget(Note(g, "Note! Halvorix finds the nearest tide station within range of your current position"), 2, 0,
               1, 3);
  l->addWidget(Note(g, "Allow one minute for setting to take affect"), 3, 0, 1, 3);
  auto* v = new QVBoxLayout(page);
  v->addWidget(g);
  v->addStretch();
  connect(chkAutoTide, &QCheckBox::clicked, this, [this] { chkAutoTideClick(); });
  connect(tbrRange, &QSlider::valueChanged, this, [this] { tbrRangeChange(); });
}

// Does the work that is needed once per dialog: the mark lists, the boat picture, the boat height
// and the projection. Unlike the values FormShow sets, these are not read again when the dialog is
// shown a second time.
void TdlgHalvorixOptions::FormCreate() {
  for (QComboBox* list : cbxF) FillMarkTypeList(list);
  imgBoat->setPixmap(BoatPicture());
  const int32_t boat = chart_.BoatHeight();
  // A height of 0 means the boat is drawn at sea level. The slider then keeps its preset position,
  // and the metres are derived from it so that choosing the other button has a value to start
  // with.
  if (boat != 0) {
    radControlDistance->setChecked(true);
    boatMetres_ = boat;
    // Without the blocker the slider's handler would replace the chart's height by one worked out
    // from the position. A height of 1500 gives 1001 - 1500 = -499, which the slider clamps to 1,
    // yet boatMetres_ still holds 1500.
    QSignalBlocker b(tbBoatHeight);
    tbBoatHeight->setValue(1001 - boat);
  } else {
    radSeaLevel->setChecked(true);
    boatMetres_ = BoatHeightForPosition(tbBoatHeight->value());
  }
  radSeaLevelClick();
  if (HalvorixRecord.UseUTM) radUTM->setChecked(true);
  else radWGS84->setChecked(true);
  {
    // Showing the stored zone changes nothing in memory.
    QSignalBlocker b1(radAutoUTM), b2(radManualUTM), b3(cboUTMZone);
    if (HalvorixRecord.AlwaysUTMZone == 0) {
      radAutoUTM->setChecked(true);
    } else {
      radManualUTM->setChecked(true);
      const int z = HalvorixRecord.AlwaysUTMZone;
      // A stored zone outside 1 to 60 has no item, so the list stays on its preset and the record
      // keeps its number until the user clicks.
      if (z >= 1 && z <= 60) cboUTMZone->setCurrentIndex(z - 1);
    }
  }
  const bool utm = radUTM->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{grpUTMOptions, radAutoUTM, radManualUTM, cboUTMZone})
    w->setEnabled(utm);
  // Ties the dialog to the size its layout asks for, so the user cannot resize it. The Ctrl+Home
  // shortcut lifts this again.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TdlgHalvorixOptions::FillMarkTypeList(QComboBox* list) {
  // The position of an item is what FKeyIdx stores, and FormShow accepts 0 to 4. Append new kinds
  // at the end and widen that check, or stored keys will change their meaning.
  list->clear();
  list->addItems({"Fish", "Sphere", "Cone", "Cube", "Danger"});
}

int32_t TdlgHalvorixOptions::HeightForPosition(const QSlider* slider) const {
  // Turns the slider upside down, as position 1 is at the top. With a maximum of 500, position 1
  // gives 500 m, position 301 gives 200 m and position 500 gives 1 m. The same sum turns a height
  // back into a position.
  return slider->maximum() + 1 - slider->value();
}

void TdlgHalvorixOptions::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous events come from the window system, for example when a minimised window is
  // restored. Refilling the controls then would throw away what the user had already entered.
  if (e->spontaneous()) return;
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  FormShow();
}

// Puts the present settings into every page each time the program shows the dialog. Signals are
// blocked where a handler would write back or repeat work, and the display methods are then called
// by hand.
void TdlgHalvorixOptions::FormShow() {
  opening_ = true;
  struct Clear {
    // The destructor drops the flag on every way out, including an exception from one of the
    // reads. A flag left standing would keep chkLandRenderingClick from asking for a rebuild.
    bool& flag;
    ~Clear() { flag = false; }
  } clear{opening_};
  const THalvorixRecord& r = HalvorixRecord;

  if (r.LanguageId == 1033)
    for (QPushButton* p : pnlF) p->setText("Change Color");
  if (r.DualMode == 0) rbnDeepSea->setChecked(true);
  else rbnInshore->setChecked(true);
  {
    QSignalBlocker b1(tbLineHeight), b2(tbMarkHeight);
    // The maximum has to be settled before the positions below are set, because they are counted
    // down from it.
    const int max = DepthUnit == 2 ? 800 : 500;
    tbLineHeight->setMaximum(max);
    tbMarkHeight->setMaximum(max);
  }
  lblUnit1->setText(Q(UnitName(true)));
  lblUnit2->setText(Q(UnitName(true)));
  lblBHunit->setText(Q(UnitName(false)));
  chkRHEnabled->setChecked(r.EnableRH);
  chkLastCamera->setChecked(r.LastCamera);
  chkDisplayCompass->setChecked(r.DisplayCompass);
  chkDisplayIntro->setChecked(r.DisplayIntro);
  // Reverses the numbers stored by SaveSettings: 4 is High, 8 is Medium and anything else shows as
  // Low.
  cbxPinPRate->setCurrentIndex(r.PinPFrameRate == 4 ? 2 : r.PinPFrameRate == 8 ? 1 : 0);

  // The heights: an untouched slider keeps the height it was given.
  lineMetres_ = lineHeight_;
  markMetres_ = markHeight_;
  {
    // The metres were set just above and must not be recalculated from the sliders. A height of
    // 1200 m with a maximum of 500 asks for position -699 and ends up at 1, while lineMetres_
    // still shows and saves 1200.
    QSignalBlocker b1(tbLineHeight), b2(tbMarkHeight);
    tbLineHeight->setValue(tbLineHeight->maximum() + 1 - lineHeight_);
    tbMarkHeight->setValue(tbMarkHeight->maximum() + 1 - markHeight_);
  }
  // Blocked sliders announce nothing, so the labels and shapes are brought up to date here.
  tbLineHeightChange();
  tbMarkHeightChange();

  edtSeaHeight->SetSciIntegerValue(LakeRecord.SeaHeight);
  edtSeaHeight->setText(QString::number(LakeRecord.SeaHeight));
  // Levels 1 and 2 are items 0 and 1. Any other level leaves the list empty, and SaveSettings then
  // keeps the level as it is.
  cbxSmoothLvl->setCurrentIndex(r.SmoothLevel - 1 >= 0 && r.SmoothLevel - 1 < 2 ? r.SmoothLevel - 1 : -1);
  {
    // With the signals blocked, the sample shapes are redrawn once by the call below instead of
    // once for each slider.
    QSignalBlocker b1(tbrMarkScale), b2(tbrLineScale), b3(tbrTracklines);
    tbrMarkScale->setValue(r.MarkScale);
    tbrLineScale->setValue(r.LineScale);
    tbrTracklines->setValue(r.TrackWidth);
  }
  ThicknessChange();
  {
    QSignalBlocker b(cboHVTime);
    // Sets the text and not an item, so a number that is missing from the list, such as 7, is
    // shown too.
    cboHVTime->setEditText(QString::number(r.HVTime));
  }
  // The stored mode is read directly, as HalvorixRecord has no part in it here. Modes other than 1
  // and 3 show as Medium.
  const int64_t camera = ReadAllUsersInt("CameraMode", 2, true);
  (camera == 3 ? rbnLowTB : camera == 1 ? rbnHighTB : rbnMedTB)->setChecked(true);
  // ShowBoat is a sum of 1 for the bullseye and 2 for the direction vector, so 3 ticks both boxes
  // and 0 neither.
  chkBullseye->setChecked(r.ShowBoat == 1 || r.ShowBoat == 3);
  chkDirection->setChecked(r.ShowBoat == 2 || r.ShowBoat == 3);
  cboHVTime->setEnabled(chkDirection->isChecked());
  {
    QSignalBlocker b(cbxTrackMetres);
    const int i = cbxTrackMetres->findText(QString::number(r.TrackMetres), Qt::MatchExactly);
    cbxTrackMetres->setCurrentIndex(i >= 0 ? i : 3);
  }
  // A number of days without an item of its own shows as "Never", and OK then stores it as 0.
  cbxBackupReminder->setCurrentIndex(r.BackupReminder == 7    ? 1
                                     : r.BackupReminder == 14 ? 2
                                     : r.BackupReminder == 30 ? 3
                                                              : 0);
  cbxBearing->setCurrentIndex(r.BearingMeas >= 0 && r.BearingMeas < 2 ? r.BearingMeas : -1);
  cbxInterpolate->setCurrentIndex(r.RHInterpolate >= 0 && r.RHInterpolate < 2 ? r.RHInterpolate : -1);
  chkGhostCursor->setChecked(r.GhostCursor);
  chkGhostMapview->setChecked(r.GhostMapView);
  chkUseEtopoData->setChecked(r.UseEtopoData);
  chkAutoColour->setChecked(r.AutoColour);
  chkLandRendering->setChecked(r.RenderLand);
  ReadTideAndTripLogging();
  std::string name;
  GetVesselName(name);
  edtName->setText(Q(name));
  {
    QSignalBlocker b(tbrRange);
    tbrRange->setValue(r.StationRange);
  }
  tbrRangeChange();
  (r.Interface == 1 ? rbninterface1 : r.Interface == 2 ? rbninterface2 : rbninterface3)->setChecked(true);
  {
    // VEMode other than 1 or 2 selects neither button.
    rbnVEManual->setAutoExclusive(false);
    // While two buttons are auto-exclusive, Qt will not let the checked one be unchecked without
    // another taking its place. The rule is lifted for the two calls below and then restored.
    rbnVEAuto->setAutoExclusive(false);
    rbnVEManual->setChecked(r.VEMode == 1);
    rbnVEAuto->setChecked(r.VEMode == 2);
    rbnVEManual->setAutoExclusive(true);
    rbnVEAuto->setAutoExclusive(true);
  }
  PageControl1->setCurrentIndex(0);
  tbBoatHeightChange();
  {
    QSignalBlocker b(chkForceWrites);
    // The box shows what the chart reports as being in force, not a stored wish. The change itself
    // is made by chkForceWritesClick.
    chkForceWrites->setChecked(chart_.GetForcedWrites());
  }
  for (int i = 0; i < 7; ++i) {
    SetPanelColour(i, r.FKeyColour[size_t(i)]);
    const int idx = r.FKeyIdx[size_t(i)];
    cbxF[size_t(i)]->setCurrentIndex(idx >= 0 && idx < 5 ? idx : -1);
  }
  cbxRegrid->setCurrentIndex(r.RegridSize >= 0 && r.RegridSize < 3 ? r.RegridSize : -1);
  chkSharePlotter->setChecked(r.SharePlotter);
  chkShowAllML->setChecked(r.ShowAllML);
  // Modes 0 and 1 share the first item, so a stored 1 comes back from OK as 0. Modes 2 and 3 are
  // the second and third items; any other mode leaves the selection alone.
  const int64_t dbMode = ReadAllUsersInt("DBUpdateMode", 0, true);
  if (dbMode == 0 || dbMode == 1) cbxDBMode->setCurrentIndex(0);
  else if (dbMode == 2) cbxDBMode->setCurrentIndex(1);
  else if (dbMode == 3) cbxDBMode->setCurrentIndex(2);
}

void TdlgHalvorixOptions::ReadTideAndTripLogging() {
  // A failed read means tide adjustment on.
  bool tide = true;
  try {
    // Reads the store again rather than trusting the record, then puts the result into the record,
    // the box and the range slider so that all three agree.
    tide = ReadAllUsersInt("UseTide", 1, true) != 0;
  } catch (const std::exception&) {
    tide = true;
  }
  HalvorixRecord.UseTide = tide;
  chkAutoTide->setChecked(tide);
  tbrRange->setEnabled(chkAutoTide->isChecked());
  chkLogging->setChecked(ReadAllUsersBool("Triplogging", true, true));
}

// ---- displays -----------------------------------------------------------------

void TdlgHalvorixOptions::HeightDisplay(QSlider* slider, QLabel* label, QWidget* shape, QWidget* marker,
                                        int32_t metres) {
  label->setText(UnitText(metres));
  const int pos = slider->value();
  const int y = int(std::trunc(40.0 / slider->maximum() * pos)) + slider->y() + 10;
  shape->move(90 - shape->width() / 2, y);
  const int top = y + shape->height();
  // The bar is 12 pixels wide and centred under the shape. The lower bound of 0 avoids a negative
  // height when a shape already reaches the seabed.
  marker->setGeometry(90 - 6, top, 12, std::max(0, 120 - top));
  shape->raise();
}

void TdlgHalvorixOptions::tbLineHeightChange() {
  HeightDisplay(tbLineHeight, lblLineHeight, shpLine, shpLineMarker, lineMetres_);
}

void TdlgHalvorixOptions::tbMarkHeightChange() {
  HeightDisplay(tbMarkHeight, lblMarkHeight, shpMark, shpMarkMarker, markMetres_);
}

void TdlgHalvorixOptions::tbBoatHeightChange() {
  lblBDistance->setText(UnitText(boatMetres_));
  // The 1000 positions are spread over 80 pixels, starting at y = 8. Position 501 gives 40 + 8 =
  // 48, the 30 pixel boat ends at 78 and the bar fills the 32 pixels down to 110. At position 1000
  // the boat ends at 118, so the bar has no height.
  const int top = int(std::trunc(80.0 / 1000 * tbBoatHeight->value())) + 8;
  imgBoat->move(imgBoat->x(), top);
  const int barTop = top + imgBoat->height();
  shpBoatMarker->setGeometry(imgBoat->x() + imgBoat->width() / 2 - 6, barTop, 12, std::max(0, 110 - barTop));
  imgBoat->raise();
}

void TdlgHalvorixOptions::ThicknessChange() {
  // A line scale of 3 makes the sample 6 pixels thick, and a mark scale of 3 makes a disc of 2 * 3
  // + 10 = 16 pixels.
  shpLine->resize(60, 2 * tbrLineScale->value());
  const int mark = 2 * tbrMarkScale->value() + 10;
  shpMark->resize(mark, mark);
  shpTrack->setFixedHeight(2 * tbrTracklines->value() + 2);
  // The new sizes move the centre of each shape and the point where its bar begins, so both groups
  // are placed again.
  tbLineHeightChange();
  tbMarkHeightChange();
}

void TdlgHalvorixOptions::tbrRangeChange() {
  const int range = tbrRange->value();
  // A nautical mile is 1852 metres: a range of 40000 is 21.6 miles and reads "22nm or 40000
  // metres". The miles are rounded, the stored value is the metres.
  lblMetres->setText(Q(IntToStr(Round(range / 1852.0)) + "nm or " + IntToStr(range) + " metres"));
}

void TdlgHalvorixOptions::SetPanelColour(int index, int32_t colour) {
  // Holds the colour until OK. SaveSettings stores from this array and not from the button, whose
  // colour is just for show.
  fkeyColour_[size_t(index)] = colour;
  const QColor c = ToQColor(colour);
  // The caption is white on dark colours and black on light ones, by Qt's grey value. Pure red has
  // a grey of 87 and gets white text; white has 255 and gets black.
  const bool dark = qGray(c.rgb()) < 128;
  pnlF[size_t(index)]->setStyleSheet(QString("QPushButton { background-color: %1; color: %2; border: 1px solid #606060; "
                                             "padding: 3px 8px; }")
                                         .arg(c.name(), dark ? "white" : "black"));
}

// ---- handlers that act at once ----------------------------------------------------

void TdlgHalvorixOptions::radSeaLevelClick() {
  // The distance controls make sense only while the boat's height is controlled. boatMetres_ keeps
  // its value when sea level is chosen, so switching back brings the old height up again.
  const bool on = radControlDistance->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{lblBDistance, tbBoatHeight, lblBHunit}) w->setEnabled(on);
}

void TdlgHalvorixOptions::chkAutoTideClick() { tbrRange->setEnabled(chkAutoTide->isChecked()); }

void TdlgHalvorixOptions::chkBullseyeClick() {
  // Adds 1 for the bullseye and 2 for the direction vector. The record changes at once, whatever
  // button closes the dialog later, but the value is not stored until OK.
  HalvorixRecord.ShowBoat = (chkBullseye->isChecked() ? 1 : 0) + (chkDirection->isChecked() ? 2 : 0);
  cboHVTime->setEnabled(chkDirection->isChecked());
  // Takes over the minutes that stand in the field through the silent variant, so ticking a box
  // never brings up a warning about them.
  cboHVTimeClick();
}

// Runs on every keystroke. A number that fits 32 bits goes into the record at once; a lone "-" or
// 3000000000 brings up the warning and leaves the last good value in place.
void TdlgHalvorixOptions::cboHVTimeChange() {
  int64_t v = 0;
  if (TryStrToInt(cboHVTime->currentText().toStdString(), v) && v >= INT32_MIN && v <= INT32_MAX) {
    HalvorixRecord.HVTime = int32_t(v);
    return;
  }
  ShowWarning("Invalid value entered");
}

void TdlgHalvorixOptions::cboHVTimeClick() {
  // Does the same as cboHVTimeChange but says nothing about a text that is not a number, since
  // here the user has not been typing.
  int64_t v = 0;
  if (TryStrToInt(cboHVTime->currentText().toStdString(), v) && v >= INT32_MIN && v <= INT32_MAX)
    HalvorixRecord.HVTime = int32_t(v);
}

bool TdlgHalvorixOptions::eventFilter(QObject* o, QEvent* e) {
  // The two editable lists take digits, "-" and backspace only.
  if (e->type() == QEvent::KeyPress &&
      (o == cboHVTime->lineEdit() || o == cbxTrackMetres->lineEdit())) {
    auto* k = static_cast<QKeyEvent*>(e);
    const QString t = k->text().toUpper();
    // Backspace and keys without a printable character go through, so arrows, Enter and shortcuts
    // keep working.
    if (k->key() == Qt::Key_Backspace || t.isEmpty() || !t.at(0).isPrint()) return false;
    if (t == "-" || (t.size() == 1 && t.at(0) >= '0' && t.at(0) <= '9')) return false;
    // Returning true swallows the key. Pasted text does not come as single characters and passes
    // by this filter, which is why btnOkClick still checks the track distance.
    return true;
  }
  return QDialog::eventFilter(o, e);
}

void TdlgHalvorixOptions::Button1Click() {
  ShowInformation(
      "Each track line has a limit of 2000 points. Therefore metres per track x 2000 will be the maximum length of "
      "your trackline. ");
}

void TdlgHalvorixOptions::radUTMClick() {
  const bool utm = radUTM->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{grpUTMOptions, radAutoUTM, radManualUTM, cboUTMZone})
    w->setEnabled(utm);
  // The choice is in force for the running program at once, while the stored setting waits for OK.
  // FormCreate repeats the enabling above for the first display.
  HalvorixRecord.UseUTM = utm;
}

void TdlgHalvorixOptions::radAutoUTMClick() {
  // Zone 0 stands for automatic. With the manual button checked the item's text is the zone, so
  // "33" stores 33; picking a zone while automatic is checked leaves 0.
  HalvorixRecord.AlwaysUTMZone = radAutoUTM->isChecked() ? 0 : int32_t(StrToIntDef(cboUTMZone->currentText().toStdString(), 0));
}

void TdlgHalvorixOptions::chkLandRenderingClick() {
  // Asks for a rebuild of the map, but not while FormShow is filling the controls.
  if (!opening_) HalvorixRecord.RebuildNeeded = 1;
}

void TdlgHalvorixOptions::cbxInterpolateClick() {
  const int item = cbxInterpolate->currentIndex();
  // Without a selected item there is nothing to store, and -1 must not reach the record.
  if (item < 0) return;
  HalvorixRecord.RHInterpolate = int16_t(item);
  // The choice is stored as a boolean: false for "Track line" (item 0) and true for "Full area"
  // (item 1). SaveSettings writes it the same way.
  WriteAllUsersSetting("RHInterpolate", "b", SettingValue(item != 0));
}

void TdlgHalvorixOptions::chkForceWritesClick() {
  lblUpdating->setVisible(true);
  // The change below runs before control returns to the event loop, so the label would not be
  // painted without this call. User input is held back so that a second click cannot start another
  // change in the middle of this one.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  chart_.ChangeForcedWrites(chkForceWrites->isChecked());
  lblUpdating->setVisible(false);
  ShowInformation("Change completed. It is recommended you now reboot this PC or at least restart Halvorix.");
}

bool TdlgHalvorixOptions::PostToLogger(uint32_t msg) {
  // Finds the logger by its window class and caption. The message is posted and not waited for, so
  // true means it was delivered to the queue, not that the logger has acted. A window that is
  // missing and a post that fails give the same notice.
  const WindowHandle logger = FindWindowByName(kLoggerPanelClass, kLoggerPanelCaption);
  if (logger.IsNull() || !PostMessageTo(logger, msg, 1, 1)) {
    ShowInformation("KVXWakrel not running");
    return false;
  }
  return true;
}

void TdlgHalvorixOptions::btnOpenWakrelClick() { PostToLogger(kMsgLoggerShowPanel); }

void TdlgHalvorixOptions::btnAutoWakrelClick() {
  ShowInformation(
      "Please ensure your GPS and Sounder are turned on before proceeding. NMEA autodetect function runs in the "
      "background and takes approx 30 seconds to complete.");
  // The countdown must not start when there is no logger to do the detecting; PostToLogger has
  // already told the user.
  if (!PostToLogger(kMsgLoggerAutoDetect)) return;
  lblSeconds->setVisible(true);
  // Counts the 30 seconds named in the message. Nothing comes back from the logger, so this shows
  // an estimate and not real progress. Pressing the button again starts the count afresh.
  countdown_ = 30;
  Timer1->start();
}

void TdlgHalvorixOptions::Timer1Timer() {
  // Shows the number before lowering it, so the first tick reads "30 seconds". The tick that shows
  // 0 takes the count to -1, which stops the timer and hides the label.
  lblSeconds->setText(QString::number(countdown_) + " seconds");
  --countdown_;
  if (countdown_ < 0) {
    Timer1->stop();
    lblSeconds->setVisible(false);
  }
}

void TdlgHalvorixOptions::btnOSKClick() { ShowOnScreenKeyboard(uintptr_t(winId())); }

void TdlgHalvorixOptions::pnlFClick(int index) {
  if (!ChooseColour) return;
  // A cancelled choice leaves the key's colour as it was. A new one is shown on the button and
  // stored by OK.
  if (auto c = ChooseColour(fkeyColour_[size_t(index)])) SetPanelColour(index, *c);
}

// ---- OK, storing, Exit -------------------------------------------------------------

void TdlgHalvorixOptions::btnOkClick() {
  THalvorixRecord& r = HalvorixRecord;
  try {
    r.LineHeight = lineMetres_;
    // The limit of 3800 lies above what the slider can reach, because an untouched slider passes
    // on the height it was given. A height outside the range is put to 200 and the dialog stays
    // open, so the user sees the new value before pressing OK again.
    if (r.LineHeight < 1 || r.LineHeight > 3800) {
      QApplication::beep();
      ShowWarning("Invalid line height. Range 1 - 2000");
      tbLineHeight->setFocus();
      r.LineHeight = 200;
      lineMetres_ = 200;
      {
        QSignalBlocker b(tbLineHeight);
        // With a maximum of 500 the position is 301. The blocker keeps the handler from running,
        // so the display is refreshed by hand below.
        tbLineHeight->setValue(tbLineHeight->maximum() + 1 - 200);
      }
      tbLineHeightChange();
      return;
    }
    r.MarkHeight = markMetres_;
    if (r.MarkHeight < 1 || r.MarkHeight > 3800) {
      QApplication::beep();
      ShowWarning("Invalid mark height. Range 1 - 2000");
      tbMarkHeight->setFocus();
      r.MarkHeight = 200;
      markMetres_ = 200;
      {
        QSignalBlocker b(tbMarkHeight);
        tbMarkHeight->setValue(tbMarkHeight->maximum() + 1 - 200);
      }
      tbMarkHeightChange();
      return;
    }
    // The comparison has to come before the record is overwritten, or the change would go
    // unnoticed. Line width and track width share one flag; marks have their own.
    if (tbrLineScale->value() != r.LineScale) {
      linesChanged_ = true;
      r.LineScale = tbrLineScale->value();
    }
    r.RegridSize = int16_t(ListIndex(cbxRegrid, r.RegridSize));
    if (tbrTracklines->value() != r.TrackWidth) {
      linesChanged_ = true;
      r.TrackWidth = tbrTracklines->value();
    }
    if (tbrMarkScale->value() != r.MarkScale) {
      marksChanged_ = true;
      r.MarkScale = tbrMarkScale->value();
    }
    r.DualMode = rbnDeepSea->isChecked() ? 0 : 1;
    // 0 tells the chart to draw the boat at sea level, the same convention FormCreate reads.
    chart_.SetBoatHeight(radSeaLevel->isChecked() ? 0 : boatMetres_);
    // Read before anything is stored, so that a bad entry keeps the dialog
    // open rather than storing half of the keys.
    const int64_t track = IntegerOf(cbxTrackMetres->currentText());
    // Distances under 10 or beyond 32 bits become 50: "5" gives 50, "25" stays 25. A text that is
    // no integer throws and ends in the message below, with the dialog still open.
    trackMetres_ = track < 10 || track > INT32_MAX ? 50 : int32_t(track);
  } catch (const std::exception& e) {
    QApplication::beep();
    ShowError(std::string("Invalid parameter. Error ") + e.what());
    return;
  }
  SaveSettings();
  done(QDialog::Accepted);
}

// Copies the remaining controls to the records and writes every setting, first those for all users
// and then the personal ones. btnOkClick must have run its checks first, because the heights,
// scales and track distance are taken from what it left behind.
void TdlgHalvorixOptions::SaveSettings() {
  THalvorixRecord& r = HalvorixRecord;
  // The boolean helpers set the record field and the store together. The integer helpers write the
  // store alone, so the record has to be assigned separately beside each call.
  auto allB = [](const char* key, uint8_t& field, bool v) {
    field = v;
    WriteAllUsersSetting(key, "b", SettingValue(v));
  };
  auto allI = [](const char* key, int64_t v) { WriteAllUsersSetting(key, "i", SettingValue(v)); };
  auto userB = [](const char* key, uint8_t& field, bool v) {
    field = v;
    WriteUserSetting(key, "b", SettingValue(v));
  };
  auto userI = [](const char* key, int64_t v) { WriteUserSetting(key, "i", SettingValue(v)); };
  try {
    allB("DisplayIntro", r.DisplayIntro, chkDisplayIntro->isChecked());
    // The counterpart of the choice in FormShow: High is 4, Medium 8 and Low, or no selection, 12.
    r.PinPFrameRate = int16_t(cbxPinPRate->currentIndex() == 2 ? 4 : cbxPinPRate->currentIndex() == 1 ? 8 : 12);
    allI("PinPFrameRate", r.PinPFrameRate);
    allI("CameraMode", rbnLowTB->isChecked() ? 3 : rbnHighTB->isChecked() ? 1 : 2);
    static constexpr int kReminder[] = {0, 7, 14, 30};
    // An empty list (-1) is clamped to 0, which means no reminder, and so cannot index outside the
    // table.
    r.BackupReminder = kReminder[std::clamp(cbxBackupReminder->currentIndex(), 0, 3)];
    allI("BackupReminder", r.BackupReminder);
    allI("DualMode", r.DualMode);
    r.UseTide = chkAutoTide->isChecked();
    allI("UseTide", r.UseTide ? 1 : 0);
    r.StationRange = tbrRange->value();
    allI("StationRange", r.StationRange);
    WriteAllUsersSetting("Vesselname", "s", SettingValue(edtName->text().left(40).toStdString()));
    allB("Triplogging", r.Triplogging, chkLogging->isChecked());
    // The old state must be taken before the next line overwrites it. Switching the mapping off
    // asks for a rebuild; switching it on does not.
    const bool rhWas = r.EnableRH;
    allB("EnableRH", r.EnableRH, chkRHEnabled->isChecked());
    if (rhWas && !r.EnableRH) r.RebuildNeeded = 1;
    if (cbxDBMode->currentIndex() >= 0) {
      // Items 0, 1 and 2 are stored as modes 0, 2 and 3, so the item's index must not be stored
      // directly.
      static constexpr int kMode[] = {0, 2, 3};
      allI("DBUpdateMode", kMode[cbxDBMode->currentIndex()]);
    }
    r.RHInterpolate = int16_t(ListIndex(cbxInterpolate, r.RHInterpolate));
    WriteAllUsersSetting("RHInterpolate", "b", SettingValue(r.RHInterpolate != 0));

    userB("SharePlotter", r.SharePlotter, chkSharePlotter->isChecked());
    userB("ShowAllML", r.ShowAllML, chkShowAllML->isChecked());
    userB("GhostCursor", r.GhostCursor, chkGhostCursor->isChecked());
    userB("LastCamera", r.LastCamera, chkLastCamera->isChecked());
    WriteUserSetting("DisplayCompass", "b", SettingValue(r.DisplayCompass != 0));
    userB("GhostMapView", r.GhostMapView, chkGhostMapview->isChecked());
    userB("RenderLand", r.RenderLand, chkLandRendering->isChecked());
    // The list counts from 0 and the level from 1, so "Normal" is stored as 2. Without a selection
    // the old level stays, and then no rebuild is asked for.
    const int16_t smooth = int16_t(cbxSmoothLvl->currentIndex() >= 0 ? cbxSmoothLvl->currentIndex() + 1 : r.SmoothLevel);
    if (smooth != r.SmoothLevel) r.RebuildNeeded = 1;
    r.SmoothLevel = smooth;
    userI("SmoothLevel", r.SmoothLevel);
    userB("UseEtopoData", r.UseEtopoData, chkUseEtopoData->isChecked());
    userB("AutoColour", r.AutoColour, chkAutoColour->isChecked());
    WriteUserSetting("UseUTM", "i", SettingValue(int64_t{r.UseUTM ? 1 : 0}));
    userI("AlwaysUTMZone", r.AlwaysUTMZone);
    // Makes the saved height the starting point the next time FormShow runs; otherwise a second
    // showing would go back to the height given at first.
    lineHeight_ = r.LineHeight;
    userI("LineHeight", r.LineHeight);
    markHeight_ = r.MarkHeight;
    userI("MarkHeight", r.MarkHeight);
    userI("LineScale", r.LineScale);
    userI("MarkScale", r.MarkScale);
    userI("TrackWidth", r.TrackWidth);
    const int32_t sea = edtSeaHeight->GetSciIntegerValue();
    // A new land height asks for a rebuild except in lake mode. The test needs the old value, so
    // it stands before the assignment.
    if (sea != LakeRecord.SeaHeight && !LakeRecord.LakeMode) r.RebuildNeeded = 1;
    LakeRecord.SeaHeight = sea;
    userI("SeaHeight", sea);
    chart_.ReapplyRHPalette();
    r.Interface = rbninterface1->isChecked() ? 1 : rbninterface2->isChecked() ? 2 : 3;
    userI("Interface", r.Interface);
    // When neither button is checked, which FormShow allows for an unknown mode, OK settles on
    // automatic.
    r.VEMode = rbnVEManual->isChecked() ? 1 : 2;
    userI("VEMode", r.VEMode);
    // Stores the same value that btnOkClick gave the chart, with 0 for sea level.
    userI("BoatHeight", radSeaLevel->isChecked() ? 0 : boatMetres_);
    userI("ShowBoat", r.ShowBoat);
    userI("HVTime", r.HVTime);
    userI("RegridSize", r.RegridSize);
    r.TrackMetres = trackMetres_;
    userI("TrackMetres", r.TrackMetres);
    for (size_t i = 0; i < 7; ++i) {
      // Takes over the colours that SetPanelColour has been holding since the dialog was shown.
      r.FKeyColour[i] = fkeyColour_[i];
      userI(("F" + std::to_string(i + 2) + "Key").c_str(), r.FKeyColour[i]);
    }
    for (size_t i = 0; i < 7; ++i) {
      // A key whose list shows nothing keeps its old number.
      r.FKeyIdx[i] = ListIndex(cbxF[i], r.FKeyIdx[i]);
      userI(("F" + std::to_string(i + 2) + "KeyIdx").c_str(), r.FKeyIdx[i]);
    }
    r.BearingMeas = ListIndex(cbxBearing, r.BearingMeas);
    userI("BearingMeas", r.BearingMeas);
  } catch (const std::exception& e) {
    // The first write that throws ends the storing: what was written before stays written, the
    // rest is skipped. btnOkClick closes the dialog all the same once the message is dismissed.
    ShowError(std::string("Error updating parameters in ini file ") + e.what());
  }
}

// Leaves without storing, but does not restore what the immediate handlers have already changed:
// the boat markers and their minutes, the projection and zone, the display style and forced
// writes.
void TdlgHalvorixOptions::btnCancelClick() { done(QDialog::Rejected); }

}  // namespace hx
