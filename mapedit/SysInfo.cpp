/*
 * Builds and drives a tabbed dialog that reports the state of the services, the graphics card, the
 * database and the shared memory record, and offers a few maintenance actions. Showing the dialog,
 * pressing Refresh, the one-second timer and the service buttons lead to btnRefreshClick, which
 * gathers the values afresh and fills the labels and the two memos. The free functions above the
 * class turn plain values into memo lines, so they need no widgets. The chart window supplies the
 * data module, the ship data link and the camera mode; the first two may be null and are tested
 * before use. A support page stays hidden until the right password is entered, and its handlers
 * write user settings or delete data.
 */
#include "mapedit/SysInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "controls/Colors.h"
#include "controls/Prompt.h"
#include "foundation/FileVersion.h"
#include "foundation/Format.h"
#include "foundation/KVXFunctions.h"
#include "foundation/KVXSystem.h"
#include "foundation/Records.h"
#include "foundation/Service.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "mapedit/ChartWindow.h"
#include "platform/CaseFs.h"
#include "platform/Prefix.h"
#include "platform/Processes.h"
#include "store/Q7TDataModule.h"

namespace hx {
namespace {

// Colours carry red in the lowest byte: 255 is full red, and 32768 is 0x8000, which is 128 in the
// green byte. ToQColor turns them into Qt's form.
constexpr int32_t kGreen = 32768;
constexpr int32_t kRed = 255;
constexpr char kFirebirdService[] = "FirebirdServerDefaultInstance";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Auto-default is switched off because a push button in a QDialog has it on by default; Enter
// typed in the contour size field would otherwise press one of the buttons.
QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

QLabel* Value(QWidget* parent, const char* name, const char* hint = nullptr) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  if (hint) l->setToolTip(QString::fromUtf8(hint));
  return l;
}

// Lines are kept unwrapped, since a wrapped value would break the column that the padded captions
// form. The scroll bars are fixed on, so the text area keeps its size whatever the lines hold.
QPlainTextEdit* Memo(QWidget* parent, const char* name) {
  auto* m = new QPlainTextEdit(parent);
  m->setObjectName(name);
  m->setReadOnly(true);
  m->setLineWrapMode(QPlainTextEdit::NoWrap);
  m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The captions are padded to line up their values.
  m->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return m;
}

void SetMemo(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
  QStringList l;
  for (const auto& s : lines) l << Q(s);
  memo->setPlainText(l.join('\n'));
}

// The logger's executable, as this platform names it and as the older one did.
bool IsLoggerExecutable(const std::string& name) {
  // The name is lowered first, so "KVXWakrel3D.exe" and "kvxwakrel3d" both match. The comparison
  // is with the whole name; a longer name that merely contains it does not count.
  QString n = Q(name).toLower();
  return n == "kvxwakrel3d" || n == "kvxwakrel3d.exe";
}

// Busy cursor for the span of a scope, restored also when the work throws.
struct BusyCursor {
  // Qt keeps override cursors on a stack, so the destructor must take off exactly the one pushed
  // here. Nested scopes then work too.
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Wording for a precision level. From 9 to 15 two levels halve the distance: 20, 10, 5 and 2.5. A
// level outside the list appears as its number, so 12 gives "b12". The leading blanks line the
// caption up with the others in the status memo.
std::string PrecisionText(int32_t level) {
  switch (level) {
    case 0: return "   DB Precision: 0";
    case 9: return "   DB Precision: 20m";
    case 11: return "   DB Precision: 10";
    case 13: return "   DB Precision: 5";
    case 15: return "   DB Precision: 2.5m";
    default: return "  DB Precision: b" + IntToStr(level);
  }
}

// Lines for the Database page. A missing file still gives its age line, as an empty string, so the
// later lines keep their positions. The filesystem calls that take an error code report failure
// through it instead of throwing, which matters when the file disappears between two of them.
std::vector<std::string> DatabaseMemoLines(const std::string& dbPath, const std::string& dataPath, int deepsea,
                                           int inshore, int rough, const std::string& lastError) {
  std::vector<std::string> lines;
  lines.push_back("DB: " + dbPath);
  namespace fs = std::filesystem;
  std::error_code ec;
  // An empty path skips the lookup and counts as a missing file. The file tests use the resolved
  // path, while the memo shows the path as it was given.
  const std::string found = dbPath.empty() ? std::string() : ResolveCase(dbPath);
  const bool exists = !found.empty() && fs::is_regular_file(found, ec);
  uintmax_t size = 0;
  if (exists) {
    const auto t = fs::last_write_time(found, ec);
    if (!ec) {
      // The file clock's epoch is left to the library, so the time is first converted to the
      // system clock, whose seconds count from 1970 in UTC. It is then turned into a date and
      // shifted to local time. The line shows the moment of the last write, not a duration.
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::file_clock::to_sys(t).time_since_epoch())
                            .count();
      lines.push_back("DB Age: " + DateTimeToStr(UTCToLocal(UnixToDateTime(double(secs)))));
    } else {
      lines.push_back("");
    }
    size = fs::file_size(found, ec);
    // On failure file_size returns the largest possible value, which would be shown as an enormous
    // database; it is put back to 0.
    if (ec) size = 0;
  } else {
    lines.push_back("");
  }
  std::string unit = " bytes";
  double shown = double(size);
  // The unit changes above 1000, with 1000 bytes to the KB. A size of 1000 is shown in bytes,
  // while 1,234,567 is divided to 1234.567 and rounded to 1,235 KB.
  if (size > 1000) {
    shown = double(Round(double(size) / 1000.0));
    unit = " KB";
  }
  lines.push_back("DB Size: " + FormatFloat("#,###,###", shown) + unit);
  lines.push_back("");
  lines.push_back("Data Path: " + dataPath);
  lines.push_back("Deepsea tables:" + IntToStr(deepsea));
  lines.push_back("Inshore tables:" + IntToStr(inshore));
  lines.push_back("Roughness tables:" + IntToStr(rough));
  lines.push_back("Last Error:");
  lines.push_back(lastError);
  return lines;
}

// Lines for the Shared Memory page, from one copy of the record. A null pointer means that no
// record could be read and gives a single message line. A zero in the date, latitude and depth
// fields is taken as no value yet, and the caption then stands alone.
std::vector<std::string> StatusMemoLines(const TDataRec* rec) {
  if (!rec) return {"Unable to get wakrel shared memory"};
  const TDataRec& r = *rec;
  std::vector<std::string> lines;
  lines.push_back(" DB update count: " + IntToStr(r.ServiceCounters));
  lines.push_back(" DB clean count: " + IntToStr(r.Channel113));
  // The record is filled by another program, so a date may be out of range and its conversion may
  // throw. The line is then left out and the rest of the memo still appears.
  try {
    lines.push_back(r.LastUpdate != 0 ? " Last DB Update: " + DateTimeToStr(r.LastUpdate) : " Last DB update: ");
  } catch (const std::exception&) {
  }
  try {
    lines.push_back(r.TideTime != 0 ? "Last Tide Update: " + DateTimeToStr(r.TideTime) : "Last Tide update: ");
  } catch (const std::exception&) {
  }
  // The latitude alone decides whether a position is shown. The format gives one to six decimals,
  // so 57.5 stays "57.5".
  lines.push_back(r.Latitude != 0 ? "  Last Location: " + FormatFloat("0.0#####", r.Latitude) + " " +
                                        FormatFloat("0.0#####", r.Longitude)
                                  : "  Last Location: ");
  lines.push_back(PrecisionText(r.ServiceLevel));
  lines.push_back(r.TideActive == 1 ? "    Tide Active: Yes" : "    Tide Active: No");
  lines.push_back(r.Depth != 0 ? "  Last Depth(m): " + FormatFloat("0.0", r.Depth) : "  Last Depth(m): ");
  // Unlike the depth, the tide is printed when it is 0 as well, because 0 is an ordinary tide
  // height.
  lines.push_back("Current Tide(m): " + FormatFloat("0.0", r.TideHeight));
  lines.push_back("   Tide Station: " + r.StationName);
  // The caption is built before the conversion is tried, so a bad GPS date leaves the line in
  // place without a value, where the two dates above lose their line.
  std::string gps = "       GPS Time: ";
  if (r.FixDateTime != 0) {
    try {
      gps += DateTimeToStr(r.FixDateTime);
    } catch (const std::exception&) {
    }
  }
  lines.push_back(gps);
  lines.push_back("Vardelog DB: " + r.DatabasePath);
  lines.push_back("");
  // The bits are tested on the unsigned form, so a negative status keeps its bit pattern; the
  // number printed is the signed one.
  const uint32_t word = uint32_t(r.Status1);
  lines.push_back("KVXWakrel Flag Status " + IntToStr(r.Status1) + (word == 0 ? ": Successful" : ""));
  static const char* const kBits[] = {"Invalid date from GPS.", "Position problem - usually no new position from GPS.",
                                      "No Depth received since last log entry.", "Depth outside predefined range.",
                                      "Suspend logging."};
  // The position in kBits is the bit number, so the order of the texts must not change. A status
  // of 5 has bits 0 and 2 set and adds the GPS date line and the missing depth line. Higher bits
  // show up in the printed number only.
  for (int bit = 0; bit < 5; ++bit)
    if (TShipData::IsBitSet(word, bit)) lines.push_back(kBits[bit]);
  return lines;
}

// Builds the pages, then the bottom row, and makes the connections last. Adding the first page to
// a tab widget already emits currentChanged, so connecting earlier could run the page handlers on
// a half-built dialog. Nothing is read from the system here; that waits for FormShow.
TdlgSysInfo::TdlgSysInfo(IChartWindow& chart, QWidget* parent) : QDialog(parent), chart_(chart) {
  setObjectName("dlgSysInfo");
  setWindowTitle("System Information");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The dialog deletes itself once closed, so it must be created with new, and a pointer to it
  // must not be used after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  // Clock and ChooseColour are replaceable functions, so a caller can supply a fixed time or a
  // colour without a dialog. An empty result from ChooseColour means that the user cancelled.
  Clock = [] { return Now(); };
  ChooseColour = [this](int32_t initial) -> std::optional<int32_t> {
    QColorDialog dlg(ToQColor(initial), this);
    if (ExecModal(dlg) != QDialog::Accepted) return std::nullopt;
    return FromQColor(dlg.selectedColor());
  };

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");

  // System
  auto* system = new QWidget(PageControl1);
  PageControl1->addTab(system, "System");
  lblWarning = new QLabel(
      "Warning VardeLog is running at a different precision to Halvorix. Please reboot your PC to correct.", system);
  lblWarning->setObjectName("lblWarning");
  lblWarning->setWordWrap(true);
  lblWarning->setStyleSheet("color: #ff0000; font-weight: bold;");
  lblWarning->setVisible(false);
  auto* services = new QGroupBox("Services Running", system);
  auto* sg = new QGridLayout(services);
  int row = 0;
  // The row counter is shared by reference: each call takes the next grid row, and the File
  // versions button continues from it. It has to be set back to 0 before the second group box is
  // filled.
  auto addRow = [&](QGridLayout* g, QWidget* owner, const char* caption, QLabel* value) {
    g->addWidget(new QLabel(QString::fromUtf8(caption), owner), row, 0);
    g->addWidget(value, row++, 1);
  };
  lblWakrel = Value(services, "lblWakrel", "Receives input from GPS and Sound");
  lblVardeLog = Value(services, "lblVardeLog", "background service that records incoming data to database");
  lblFireBird = Value(services, "lblFireBird");
  lblPlotter = Value(services, "lblPlotter", "Compatable Plotter Installed on this PC");
  lblSMVersion = Value(services, "lblSMVersion", "Version of memory shared between applications");
  addRow(sg, services, "KVXWakrel:", lblWakrel);
  addRow(sg, services, "VardeLog Service:", lblVardeLog);
  addRow(sg, services, "Firebird Service:", lblFireBird);
  addRow(sg, services, "Supported Plotter:", lblPlotter);
  addRow(sg, services, "Shared Memory:", lblSMVersion);
  btnFileVersions = Button(services, "btnFileVersions", "File versions");
  sg->addWidget(btnFileVersions, row++, 1, Qt::AlignLeft);
  sg->setColumnStretch(1, 1);
  auto* graphics = new QGroupBox("Graphics Card", system);
  auto* gg = new QGridLayout(graphics);
  row = 0;
  lblCameraMode = Value(graphics, "lblCameraMode");
  lblTextures = Value(graphics, "lblTextures");
  lblCard = Value(graphics, "lblCard");
  lblGridSize = Value(graphics, "lblGridSize");
  addRow(gg, graphics, "Camera Mode:", lblCameraMode);
  addRow(gg, graphics, "# Textures Units:", lblTextures);
  addRow(gg, graphics, "Graphics Card:", lblCard);
  addRow(gg, graphics, "Gridsize:", lblGridSize);
  gg->setColumnStretch(1, 1);
  auto* sl = new QVBoxLayout(system);
  sl->addWidget(lblWarning);
  sl->addWidget(services);
  sl->addWidget(graphics);
  sl->addStretch();

  // Database
  auto* database = new QWidget(PageControl1);
  PageControl1->addTab(database, "Database");
  lblServiceRunning = Value(database, "lblServiceRunning");
  mmoLastErr = Memo(database, "mmoLastErr");
  btnStopService = Button(database, "btnStopService", "Stop VardeLog service");
  btnStartService = Button(database, "btnStartService", "Start VardeLog service");
  auto* dl = new QVBoxLayout(database);
  dl->addWidget(lblServiceRunning);
  dl->addWidget(mmoLastErr);
  auto* db = new QHBoxLayout();
  db->addWidget(btnStopService);
  db->addWidget(btnStartService);
  db->addStretch();
  dl->addLayout(db);

  // Shared Memory
  auto* shared = new QWidget(PageControl1);
  PageControl1->addTab(shared, "Shared Memory");
  chkAutoUpdate = new QCheckBox("Auto Update", shared);
  chkAutoUpdate->setObjectName("chkAutoUpdate");
  mmoVardeLog = Memo(shared, "mmoVardeLog");
  btnResetcount = Button(shared, "btnResetcount", "Reset VardeLog counters");
  auto* ml = new QVBoxLayout(shared);
  ml->addWidget(chkAutoUpdate);
  ml->addWidget(mmoVardeLog);
  ml->addWidget(btnResetcount, 0, Qt::AlignLeft);

  // Tech Support
  tabTech = new QWidget(PageControl1);
  tabTech->setObjectName("tabTech");
  // The index is kept because the page is hidden and shown by it. Hiding a tab does not remove it,
  // so the index stays valid.
  techIndex_ = PageControl1->addTab(tabTech, "Tech Support");
  pgcTech = new QTabWidget(tabTech);
  TabSheet1 = new QWidget(pgcTech);
  pgcTech->addTab(TabSheet1, "Advanced Options");
  cbxGS = new QComboBox(TabSheet1);
  cbxGS->setObjectName("cbxGS");
  cbxGS->addItems({"512", "1024"});
  edtContourSize = new QLineEdit(TabSheet1);
  edtContourSize->setObjectName("edtContourSize");
  edtContourSize->setFixedWidth(60);
  lblColour = new QLabel("Contour Colour", TabSheet1);
  lblColour->setObjectName("lblColour");
  btnChangeCol = Button(TabSheet1, "btnChangeCol", "Change Contour Colour");
  auto* al = new QGridLayout(TabSheet1);
  al->addWidget(new QLabel("Halvorix display grid size", TabSheet1), 0, 0);
  al->addWidget(cbxGS, 0, 1);
  al->addWidget(new QLabel("Contour size (default 1)", TabSheet1), 1, 0);
  al->addWidget(edtContourSize, 1, 1);
  al->addWidget(lblColour, 2, 0);
  al->addWidget(btnChangeCol, 2, 1);
  al->setRowStretch(3, 1);
  al->setColumnStretch(2, 1);
  auto* functions = new QWidget(pgcTech);
  pgcTech->addTab(functions, "Data Functions");
  btnDelRough = Button(functions, "btnDelRough", "Delete all roughness and hardness data");
  btnDeleteDepth = Button(functions, "btnDeleteDepth", "Delete all depth data");
  auto* fl = new QVBoxLayout(functions);
  auto* note = new QLabel("Note! These functions should only be used if directed by Tech Support.", functions);
  note->setWordWrap(true);
  fl->addWidget(note);
  fl->addWidget(btnDelRough, 0, Qt::AlignLeft);
  fl->addWidget(btnDeleteDepth, 0, Qt::AlignLeft);
  fl->addStretch();
  auto* info = new QWidget(pgcTech);
  pgcTech->addTab(info, "System Info");
  btnShowTables = Button(info, "btnShowTables", "Show database tables currently open");
  auto* il = new QVBoxLayout(info);
  il->addWidget(btnShowTables, 0, Qt::AlignLeft);
  il->addStretch();
  (new QVBoxLayout(tabTech))->addWidget(pgcTech);
  PageControl1->setTabVisible(techIndex_, false);

  // Outside the pages
  lblLastUpdate = Value(this, "lblLastUpdate", "Last Refresh");
  btnRefresh = Button(this, "btnRefresh", "Refresh");
  btnExit = Button(this, "btnExit", "Exit");
  btnTechSupport = Button(this, "btnTechSupport", "Tech Support");
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(lblLastUpdate);
  bottom->addStretch();
  bottom->addWidget(btnTechSupport);
  bottom->addWidget(btnRefresh);
  bottom->addWidget(btnExit);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PageControl1);
  lay->addLayout(bottom);
  resize(560, 480);

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);

  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
  connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
  connect(btnTechSupport, &QPushButton::clicked, this, [this] { btnTechSupportClick(); });
  // The signals chosen here and below for the check box, the combo box and the contour size field
  // come from the user's actions, not from setChecked, setCurrentIndex or setText. Filling the
  // controls from the stored settings therefore does not write those settings back.
  connect(chkAutoUpdate, &QCheckBox::clicked, this, [this] { chkAutoUpdateClick(); });
  connect(btnFileVersions, &QPushButton::clicked, this, [this] { btnFileVersionsClick(); });
  connect(btnShowTables, &QPushButton::clicked, this, [this] { btnShowTablesClick(); });
  connect(btnResetcount, &QPushButton::clicked, this, [this] { btnResetcountClick(); });
  connect(btnStopService, &QPushButton::clicked, this, [this] { btnStopServiceClick(); });
  connect(btnStartService, &QPushButton::clicked, this, [this] { btnStartServiceClick(); });
  connect(cbxGS, QOverload<int>::of(&QComboBox::activated), this, [this] { cbxGSClick(); });
  connect(btnChangeCol, &QPushButton::clicked, this, [this] { btnChangeColClick(); });
  connect(edtContourSize, &QLineEdit::textEdited, this, [this] { edtContourSizeChange(); });
  connect(btnDelRough, &QPushButton::clicked, this, [this] { btnDelRoughClick(); });
  connect(btnDeleteDepth, &QPushButton::clicked, this, [this] { btnDeleteDepthClick(); });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) {
    if (i == techIndex_) tabTechShow();
  });
  connect(pgcTech, &QTabWidget::currentChanged, this, [this](int i) {
    if (pgcTech->widget(i) == TabSheet1) TabSheet1Show();
  });
}

TdlgSysInfo::~TdlgSysInfo() = default;

bool TdlgSysInfo::TechPageVisible() const { return PageControl1->isTabVisible(techIndex_); }

int32_t TdlgSysInfo::TextColour(const QLabel* label) {
  // Reads back the colour that SetLabelColour put into the palette. The contour colour label
  // relies on this: it holds the current colour, and the colour dialog starts from it.
  return FromQColor(label->palette().color(QPalette::WindowText));
}

void TdlgSysInfo::SetLabelColour(QLabel* label, int32_t colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, ToQColor(colour));
  label->setPalette(p);
}

// Spontaneous events come from the window system, for example when a minimised window is restored,
// and must not start the dialog over. On a program's own show the dialog is centred: for an
// available area of 1920 x 1080 at the origin and a size of 560 x 480 the corner goes to 959 - 279
// = 680 and 539 - 239 = 300.
void TdlgSysInfo::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (e->spontaneous()) return;
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  FormShow();
}

// The timer is stopped first, so no further tick is due while the dialog is going away. The chart
// window is told while the dialog still exists, before the deletion on close.
void TdlgSysInfo::closeEvent(QCloseEvent* e) {
  Timer1->stop();
  chart_.SystemInfoClosed();
  QDialog::closeEvent(e);
}

// Puts the dialog into its starting state: first page, support page hidden again, so the password
// is needed after each new show. Clearing lastProcessCheck_ makes the refresh look for the logger
// at once instead of waiting out the minute.
void TdlgSysInfo::FormShow() {
  PageControl1->setCurrentIndex(0);
  PageControl1->setTabVisible(techIndex_, false);
  lastProcessCheck_ = 0;
  btnRefreshClick();
}

void TdlgSysInfo::SetState(QLabel* label, bool running) {
  label->setText(running ? "Running" : "Not Active");
  SetLabelColour(label, running ? kGreen : kRed);
}

void TdlgSysInfo::CheckLogger() {
  const TDateTime now = Clock();
  // Dates count in days, so 1/1440 is one minute. With auto update refreshing about once a second,
  // the process list is still read at most once a minute, and the label keeps its last state in
  // between.
  if (now - lastProcessCheck_ <= 1.0 / 1440) return;
  // Noted before the search, so a search that throws also waits a minute before the next try.
  lastProcessCheck_ = now;
  try {
    // A logger of another prefix is another installation's.
    const std::string ours = PrefixPath();
    bool found = false;
    for (const ProcessEntry& p : ListProcesses())
      if (IsLoggerExecutable(p.ExeName) && ProcessPrefixPath(p.Pid) == ours) found = true;
    SetState(lblWakrel, found);
  } catch (const std::exception&) {
    // The label stays as it was.
  }
}

// Takes a fresh reading of everything shown outside the support page. Button clicks and the timer
// share it, so it must stay free of prompts and bearable at one call a second. State 4 is the one
// service state shown as running; other results read as not active.
void TdlgSysInfo::btnRefreshClick() {
  lblLastUpdate->setText(Q(DateTimeToStr(Clock())));
  const bool service = GetServiceState(kLoggingServiceName) == 4;
  SetState(lblVardeLog, service);
  lblServiceRunning->setText(service ? "VardeLog3D service is running" : "VardeLog3D service is not running");
  SetState(lblFireBird, GetServiceState(kFirebirdService) == 4);
  lblPlotter->setText(Q(HalvorixRecord.PlotterText));
  const int32_t v = HalvorixRecord.SharedMemoryVersion;
  lblSMVersion->setText(v >= 0 && v <= 2 ? Q("Old (" + IntToStr(v) + ")")
                        : v == 3         ? QString("Latest (3)")
                                         : Q("Unknown (" + IntToStr(v) + ")"));
  const int32_t camera = chart_.CameraModeInForce();
  lblCameraMode->setText(camera == 1   ? QString("Full")
                         : camera == 2 ? QString("Default")
                         : camera == 3 ? QString("Low")
                                       : Q(IntToStr(camera) + " ?"));
  lblGridSize->setText(QString::number(ConfigRecord.GridSize));
  lblTextures->setText(QString::number(HalvorixRecord.TextureUnits));
  lblCard->setText(Q(HalvorixRecord.GraphicsRenderer));
  CheckLogger();

  DatabaseCounts counts;
  // Without a data module the counts keep their initial values, and the rest of the page is still
  // filled.
  if (TQ7TDataModule* dm = chart_.DataModule()) counts = dm->GetDatabaseCounts();
  SetMemo(mmoLastErr, DatabaseMemoLines(ConfigRecord.DefaultDB, ConfigRecord.DataPath, counts.BathyCount,
                                        counts.BathiCount, counts.RoughCount, chart_.LastErrorText()));

  TDataRec rec;
  TShipData* ship = chart_.ShipDataLink();
  // The record is passed on only after a successful read; with no link, or after a failed read,
  // the memo gets the null pointer and shows its message instead of unset fields.
  const bool read = ship && ship->ReadDataRec(rec);
  SetMemo(mmoVardeLog, StatusMemoLines(read ? &rec : nullptr));
  if (read) {
    // The level expected of this program is 15 in inshore mode and 9 otherwise. A record with
    // level 9 in inshore mode raises the warning, while level 0 does not. When the record cannot
    // be read, the warning stays as it last was.
    const int32_t own = HalvorixRecord.InshoreMode ? 15 : 9;
    lblWarning->setVisible(rec.ServiceLevel != 0 && rec.ServiceLevel != own);
  }
}

void TdlgSysInfo::btnExitClick() { close(); }

void TdlgSysInfo::chkAutoUpdateClick() {
  if (chkAutoUpdate->isChecked()) Timer1->start();
  else Timer1->stop();
}

void TdlgSysInfo::Timer1Timer() {
  // Stopped for the length of the refresh, so the next second counts from its end and slow
  // refreshes cannot pile up. An exception is caught here because it must not leave a Qt slot, and
  // because it would skip the restart below.
  Timer1->stop();
  try {
    btnRefreshClick();
  } catch (const std::exception&) {
  }
  Timer1->start();
}

// Shows one message per program, one after the other. Programs that are not installed, or whose
// version cannot be read, are passed over silently.
void TdlgSysInfo::btnFileVersionsClick() {
  struct Entry {
    const char* file;
    // A std::string, not a char pointer, because the first label is put together at run time from
    // the application title.
    std::string label;
  };
  const std::vector<Entry> files = {
      {"halvorix", AppClass.Title + ": "},       {"pelorin", "Pelorin: "},
      {"armadex", "Armadex: "},                  {"vardelog3d", "VardeLog: "},
      {"quillmarpro", "Quillmar Pro: "},         {"KVXWakrel/kvxwakrel3d", "KVXWakrel3D: "},
  };
  for (const Entry& f : files) {
    const std::string path = ResolveCase(ConfigRecord.InstallPath + "/" + f.file);
    if (!FileExistsCI(path)) continue;
    TrsFileVersion v;
    if (!v.ReadFrom(path)) continue;
    ShowInformation(f.label + IntToStr(v.Major) + "." + IntToStr(v.Minor) + "." + IntToStr(v.Release) + "." +
                    IntToStr(v.Build));
  }
}

void TdlgSysInfo::btnShowTablesClick() {
  BusyCursor busy;
  try {
    if (TQ7TDataModule* dm = chart_.DataModule()) dm->ShowOpenQueries();
  } catch (const std::exception&) {
  }
}

// Goes through the ship data link; without one the click does nothing.
void TdlgSysInfo::btnResetcountClick() {
  if (TShipData* ship = chart_.ShipDataLink()) ship->SetChannelValue(106, -1);
}

void TdlgSysInfo::btnStopServiceClick() {
  if (!AskYesNo("Warning the Vardelog service is responsible for recording you depth data to the database. Only stop "
                "this service if directed by Tech Support. Do you wish to proceed?",
                PromptIcon::Warning))
    return;
  // The refresh that follows asks for the service state again, so the labels show what the service
  // has reached and not merely what was requested.
  SetLoggingServiceRunning(false, ServicePolls, ServicePollMs);
  btnRefreshClick();
}

void TdlgSysInfo::btnStartServiceClick() {
  SetLoggingServiceRunning(true, ServicePolls, ServicePollMs);
  btnRefreshClick();
}

// GetSupportCode fills the code to compare with, and an empty code matches no entry. The
// comparison is exact, including case. A wrong entry also hides a page that was already open,
// while cancelling the input leaves the page as it was, so an open one is simply brought to the
// front.
void TdlgSysInfo::btnTechSupportClick() {
  std::string entry;
  if (InputText("Input Box", "Enter support password", entry)) {
    std::string code;
    GetSupportCode(code);
    const bool right = !code.empty() && entry == code;
    PageControl1->setTabVisible(techIndex_, right);
    if (!right) ShowInformation("Invalid Password");
  }
  if (TechPageVisible()) PageControl1->setCurrentIndex(techIndex_);
  else ShowInformation("Invalid password");
}

void TdlgSysInfo::tabTechShow() {
  // No signal leaves the combo box while the stored size is put in. A stored value other than 1024
  // selects the first entry, 512.
  QSignalBlocker b(cbxGS);
  cbxGS->setCurrentIndex(ReadUserInt("GridSize", 1024, false) == 1024 ? 1 : 0);
  // The inner tab widget reports changes of page only. When the options sheet is already its
  // current page no signal comes, so the sheet is filled from here.
  if (pgcTech->currentWidget() == TabSheet1) TabSheet1Show();
}

void TdlgSysInfo::cbxGSClick() {
  // Writes the user setting and nothing else; ConfigRecord.GridSize, which the System page
  // displays, is not changed here.
  WriteUserSetting("GridSize", "i", SettingValue(int64_t{cbxGS->currentIndex() == 1 ? 1024 : 512}));
}

void TdlgSysInfo::TabSheet1Show() {
  edtContourSize->setText(QString::number(ReadUserInt("ContourSize", 1, false)));
  SetLabelColour(lblColour, int32_t(ReadUserInt("ContourColour", 0, false)));
}

void TdlgSysInfo::btnChangeColClick() {
  if (!ChooseColour) return;
  // The choice goes to the user setting, the shared record and the label before the chart window
  // is asked to apply the style, so the new colour is in place by then. A cancelled dialog changes
  // nothing.
  const auto c = ChooseColour(TextColour(lblColour));
  if (!c) return;
  WriteUserSetting("ContourColour", "i", SettingValue(int64_t{*c}));
  HalvorixRecord.ContourColour = *c;
  SetLabelColour(lblColour, *c);
  chart_.ApplyContourStyle(true);
}

// Runs at each edit of the text. An empty or non-numeric text returns at once, so a half-typed
// entry does no harm to the stored size. The sizes 1 to 5 are stored; 7 is not, and the style is
// applied again with the size held before.
void TdlgSysInfo::edtContourSizeChange() {
  int64_t v = 0;
  if (!TryStrToInt(edtContourSize->text().toStdString(), v)) return;
  if (v >= 1 && v <= 5) {
    WriteUserSetting("ContourSize", "i", SettingValue(v));
    HalvorixRecord.ContourSize = int32_t(v);
  }
  chart_.ApplyContourStyle(true);
}

// The question comes before the busy cursor, so the user answers it with the normal pointer. The
// cursor then lasts until the deletion returns or throws.
void TdlgSysInfo::btnDelRoughClick() {
  if (!AskYesNo("Warning! this function will delete all your roughness and hardness points. Ok to proceed?",
                PromptIcon::Warning))
    return;
  BusyCursor busy;
  if (TQ7TDataModule* dm = chart_.DataModule()) dm->DeleteAllRHData();
}

// Same order as for the roughness data: confirm first, then the busy cursor, then the deletion.
// Without a data module nothing is deleted.
void TdlgSysInfo::btnDeleteDepthClick() {
  if (!AskYesNo("Warning! this function will delete all your depth points. Ok to proceed?", PromptIcon::Warning))
    return;
  BusyCursor busy;
  if (TQ7TDataModule* dm = chart_.DataModule()) dm->DeleteAllDepthData();
}

}  // namespace hx
