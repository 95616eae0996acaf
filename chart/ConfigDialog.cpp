/*
 * Builds the start-up configuration dialog as a set of tab pages and turns the state of its
 * controls into a TConfigChoice. The constructor creates and wires the widgets, SetupForMode then
 * adapts them to the reason for opening, and Choice reads them back once the user is done. Some
 * buttons act at once, writing settings or deleting files in the data folder, and cancelling the
 * dialog does not undo that. Others only set a flag that Choice hands on for the caller to act
 * upon.
 */
#include "chart/ConfigDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <fstream>

#include "controls/Prompt.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "platform/CaseFs.h"
#include "platform/Prefix.h"
#include "platform/WholeFile.h"

namespace hx::chart {

namespace {

// Gives each radio button its list position as its id, so checkedId() on the group is the choice
// itself: picking "800x600" in the screen size list yields 2. The list must not be empty, because
// button(0) is used without a check. The box owns the group and the buttons.
QGroupBox* RadioColumns(QWidget* parent, const char* title, const QStringList& items, QButtonGroup*& group) {
  auto* box = new QGroupBox(title, parent);
  auto* grid = new QGridLayout(box);
  group = new QButtonGroup(box);
  for (int i = 0; i < items.size(); ++i) {
    auto* rb = new QRadioButton(items[i], box);
    group->addButton(rb, i);
    grid->addWidget(rb, 0, i);
  }
  group->button(0)->setChecked(true);
  return box;
}

// The folder comes from ConfigRecord at each call, not from the text being edited in edtDataPath.
std::string DataFile(const std::string& name) { return JoinPath(ConfigRecord.DataPath, name); }

// Tied to a scope because Qt stacks override cursors: each set needs exactly one restore, also
// when the work in between throws.
struct BusyCursor {
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Initial values are set before the signals are connected, so none of the handlers runs during
// construction. Radio buttons that share a parent box exclude each other without a QButtonGroup,
// which is why each set sits in its own group box.
TdlgHalvorixConfig::TdlgHalvorixConfig(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setWindowTitle("Configuration Dialog");
  setObjectName("dlgHalvorixConfig");
  auto* v = new QVBoxLayout(this);
  pgcMain = new QTabWidget(this);
  v->addWidget(pgcMain);

  tabIntro = new QWidget;
  mmoInfo = new QPlainTextEdit(tabIntro);
  mmoInfo->setReadOnly(true);
  mmoInfo->setFont(QFont("Arial"));
  mmoInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Mouse events of a scroll area arrive at its viewport, so a filter on mmoInfo itself would not
  // see the clicks on the text.
  mmoInfo->viewport()->installEventFilter(this);
  (new QVBoxLayout(tabIntro))->addWidget(mmoInfo);
  pgcMain->addTab(tabIntro, "Intro");

  tabConfig = new QWidget;
  auto* cv = new QVBoxLayout(tabConfig);
  grpGrid = new QGroupBox("Gridsize", tabConfig);
  rbn1024 = new QRadioButton("1024x1024", grpGrid);
  rbn512 = new QRadioButton("512x512", grpGrid);
  rbn1024->setChecked(true);
  auto* gh = new QHBoxLayout(grpGrid);
  gh->addWidget(rbn1024);
  gh->addWidget(rbn512);
  cv->addWidget(grpGrid);
  rgpSS = RadioColumns(tabConfig, "Screen Size", {"Last Position", "Full screen", "800x600", "1024x768"}, ssGroup);
  cv->addWidget(rgpSS);
  rgpMode = new QGroupBox("Run mode", tabConfig);
  rbnNormal = new QRadioButton("Normal", rgpMode);
  rbnDebug = new QRadioButton("Debug", rgpMode);
  rbnNormal->setChecked(true);
  auto* mh = new QHBoxLayout(rgpMode);
  mh->addWidget(rbnNormal);
  mh->addWidget(rbnDebug);
  // Stays hidden until SetupForMode is called for cmTechnician or the memo has been clicked four
  // times. Until then the ticked Normal button makes Choice report DebugRender as false.
  rgpMode->hide();
  cv->addWidget(rgpMode);
  chkBorders = new QCheckBox("Window Borders", tabConfig);
  chkBorders->setChecked(true);
  chkWireFrame = new QCheckBox("Wireframe", tabConfig);
  cv->addWidget(chkBorders);
  cv->addWidget(chkWireFrame);
  cv->addStretch();
  pgcMain->addTab(tabConfig, "Startup Config");

  tabDB = new QWidget;
  auto* dv = new QVBoxLayout(tabDB);
  lblActive = new QLabel("Active Halvorix Database", tabDB);
  dv->addWidget(lblActive);
  chkUseDefault = new QCheckBox("Use default. Untick to use Db  below", tabDB);
  chkUseDefault->setChecked(true);
  dv->addWidget(chkUseDefault);
  auto* dbRow = new QHBoxLayout;
  edtDBPath = new QLineEdit("C:\\halvorix3d\\data\\BATHYMETRY.FDB", tabDB);
  // Starts disabled to match the ticked "Use default" box; chkUseDefaultClick keeps the two in
  // step afterwards.
  edtDBPath->setEnabled(false);
  btnBrowseDB = new QPushButton("...", tabDB);
  btnBrowseDB->setEnabled(false);
  dbRow->addWidget(edtDBPath, 1);
  dbRow->addWidget(btnBrowseDB);
  dv->addLayout(dbRow);
  auto* saveDb = new QHBoxLayout;
  lblRestartdb = new QLabel("Save as default database", tabDB);
  btnRestartVardeLog = new QPushButton("Save Db path", tabDB);
  lblRestartdb->setEnabled(false);
  btnRestartVardeLog->setEnabled(false);
  saveDb->addWidget(lblRestartdb);
  saveDb->addWidget(btnRestartVardeLog);
  dv->addLayout(saveDb);
  dv->addWidget(new QLabel("Current Data Directory", tabDB));
  edtDataPath = new QLineEdit(tabDB);
  dv->addWidget(edtDataPath);
  auto* saveData = new QHBoxLayout;
  lblDefaultPath = new QLabel("Save as default datapath", tabDB);
  btnDefaultPath = new QPushButton("Save Data Directory", tabDB);
  btnDefaultPath->setEnabled(false);
  saveData->addWidget(lblDefaultPath);
  saveData->addWidget(btnDefaultPath);
  dv->addLayout(saveData);
  dv->addStretch();
  pgcMain->addTab(tabDB, "Database");

  tabPerm = new QWidget;
  auto* pv = new QVBoxLayout(tabPerm);
  rgpTQD = RadioColumns(tabPerm, "Terrain Quality Distance", {"Default", "High", "Medium", "Low"}, tqdGroup);
  pv->addWidget(rgpTQD);
  pv->addStretch();
  pgcMain->addTab(tabPerm, "Performance");

  TabSheet1 = new QWidget;
  auto* ov = new QVBoxLayout(TabSheet1);
  btnDeleteLastPos = new QPushButton("Delete last screen position", TabSheet1);
  btnDelParams = new QPushButton("Delete setup parameters", TabSheet1);
  btnClearSH = new QPushButton("Clear shared memory", TabSheet1);
  chkForce = new QCheckBox("Force to use two texture units", TabSheet1);
  ov->addWidget(btnDeleteLastPos);
  ov->addWidget(btnDelParams);
  ov->addWidget(btnClearSH);
  ov->addWidget(chkForce);
  ov->addWidget(new QLabel("(Maybe required for onboard graphics chips displaying no colour)", TabSheet1));
  ov->addStretch();
  pgcMain->addTab(TabSheet1, "Options");

  tabDual = new QWidget;
  auto* uv = new QVBoxLayout(tabDual);
  grpPrecision = new QGroupBox("Startup Mode", tabDual);
  auto* ph = new QVBoxLayout(grpPrecision);
  rbnDefault = new QRadioButton("Default", grpPrecision);
  rbnClassic = new QRadioButton("Classic", grpPrecision);
  rbnInshore = new QRadioButton("Inshore", grpPrecision);
  rbnDeepsea = new QRadioButton("Deepsea", grpPrecision);
  rbnDefault->setChecked(true);
  for (auto* rb : {rbnDefault, rbnClassic, rbnInshore, rbnDeepsea}) ph->addWidget(rb);
  uv->addWidget(grpPrecision);
  uv->addStretch();
  pgcMain->addTab(tabDual, "Startup Mode");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnOk = new QPushButton("Proceed", this);
  btnCancel = new QPushButton("Cancel Startup", this);
  btnOk->setDefault(true);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  v->addLayout(buttons);
  resize(520, 380);

  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  // Goes through the handler rather than straight to reject(), since the cancellation must also be
  // recorded in stop_.
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  // clicked is emitted for user action but not for setChecked(), so code that changes this box
  // must call chkUseDefaultClick itself to update the dependent controls.
  connect(chkUseDefault, &QCheckBox::clicked, this, [this] { chkUseDefaultClick(); });
  connect(edtDBPath, &QLineEdit::textChanged, this, [this] { edtDBPathChange(); });
  connect(btnBrowseDB, &QPushButton::clicked, this, [this] {
    const QString f = QFileDialog::getOpenFileName(this, "Load Halvorix Database", edtDBPath->text(),
                                                   "Halvorix Database (*.fdb);;All files (*)");
    // An empty name means the file dialog was cancelled, and the old path stays. Setting the text
    // emits textChanged, just as typing does.
    if (!f.isEmpty()) edtDBPath->setText(f);
  });
  connect(btnRestartVardeLog, &QPushButton::clicked, this, [this] { btnRestartVardeLogClick(); });
  connect(btnDefaultPath, &QPushButton::clicked, this, [this] { btnDefaultPathClick(); });
  connect(btnDeleteLastPos, &QPushButton::clicked, this, [this] { btnDeleteLastPosClick(); });
  connect(btnDelParams, &QPushButton::clicked, this, [this] { btnDelParamsClick(); });
  connect(btnClearSH, &QPushButton::clicked, this, [this] { btnClearSHClick(); });
  connect(chkForce, &QCheckBox::clicked, this, [this] { chkForceClick(); });
  connect(pgcMain, &QTabWidget::currentChanged, this, [this](int i) {
    // Compares the page widget instead of a fixed index, so adding or moving pages does not break
    // it.
    if (pgcMain->widget(i) == TabSheet1) TabSheet1Show();
  });
}

// Only counts the release and passes the event on, so selecting and scrolling in the memo still
// work.
bool TdlgHalvorixConfig::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mmoInfo->viewport() && event->type() == QEvent::MouseButtonRelease) mmoInfoClick();
  return QDialog::eventFilter(watched, event);
}

// An unknown mode gets an empty memo and otherwise the default pages. Changes add up over calls:
// pages hidden for cmUserOptions stay hidden if another mode is set on the same object.
void TdlgHalvorixConfig::SetupForMode(int mode) {
  mmoInfo->clear();
  ssGroup->button(0)->setChecked(true);
  if (mode == cmUserOptions) {
    for (const char* line : {"User Options", ""}) mmoInfo->appendPlainText(line);
    mmoInfo->appendPlainText("Active Database: ");
    mmoInfo->appendPlainText(QString::fromStdString(ConfigRecord.DefaultDB));
    mmoInfo->appendPlainText("Data Path: ");
    mmoInfo->appendPlainText(QString::fromStdString(ConfigRecord.DataPath));
    // Hiding a tab keeps its widgets and their values, so Choice still reports the settings on
    // these pages.
    pgcMain->setTabVisible(pgcMain->indexOf(tabConfig), false);
    pgcMain->setTabVisible(pgcMain->indexOf(tabPerm), false);
  } else if (mode == cmTechnician) {
    mmoInfo->appendPlainText("Professional Setup Setup");
    rbn1024->setChecked(true);
    chkWireFrame->show();
    rgpMode->show();
  } else if (mode == cmProfessional) {
    mmoInfo->appendPlainText("Halvorix Pro Setup");
    rbn1024->setChecked(true);
    chkWireFrame->hide();
    chkBorders->hide();
  }
  pgcMain->setTabVisible(pgcMain->indexOf(tabDual), true);
  pgcMain->setCurrentIndex(0);
}

// Reads the live widgets, so the dialog object must still exist when this is called, even though
// it has closed. Controls that are hidden or disabled are reported like the others.
TConfigChoice TdlgHalvorixConfig::Choice() const {
  TConfigChoice c;
  c.Cancelled = stop_;
  c.ClearSharedMemory = clearSH_;
  c.DebugRender = !rbnNormal->isChecked();
  // The 0 covers the case of neither button being checked; the constructor checks 1024 and the
  // pair is exclusive.
  c.GridSize = rbn512->isChecked() ? 512 : rbn1024->isChecked() ? 1024 : 0;
  c.UseDefaultDB = chkUseDefault->isChecked();
  c.DBPath = edtDBPath->text().trimmed().toStdString();
  c.DataPath = edtDataPath->text().toStdString();
  // The id is the position in the list given to RadioColumns, so "Medium" gives 2. Reordering that
  // list changes the meaning of the number.
  c.TerrainQualityDistance = tqdGroup->checkedId();
  c.ScreenSize = ssGroup->checkedId();
  c.WindowBorders = chkBorders->isChecked();
  c.WireFrame = chkWireFrame->isChecked();
  // These values do not follow the order of the buttons: Default is -1, Classic 2, Inshore 1 and
  // Deepsea 0.
  c.RunModeChoice = rbnDefault->isChecked() ? -1 : rbnClassic->isChecked() ? 2 : rbnInshore->isChecked() ? 1 : 0;
  return c;
}

void TdlgHalvorixConfig::mmoInfoClick() {
  // The first three clicks only count; the fourth and later ones reveal the controls. Showing a
  // control does not bring back a hidden tab page, so on such a page it stays out of sight.
  if (++clickCount_ < 4) return;
  grpPrecision->show();
  grpGrid->show();
  rgpMode->show();
  chkWireFrame->show();
}

void TdlgHalvorixConfig::chkUseDefaultClick() {
  const bool own = !chkUseDefault->isChecked();
  // The list type is spelled out because the elements are pointers to different widget classes,
  // from which no common type would be deduced. Enabling here also revives save buttons that
  // switched themselves off after saving.
  for (QWidget* w : std::initializer_list<QWidget*>{edtDBPath, btnBrowseDB, lblRestartdb, btnRestartVardeLog,
                                                    lblDefaultPath, btnDefaultPath})
    w->setEnabled(own);
}

void TdlgHalvorixConfig::edtDBPathChange() { btnDefaultPath->setEnabled(true); }

void TdlgHalvorixConfig::btnRestartVardeLogClick() {
  BusyCursor busy;
  WriteConfigSetting("DefaultDB", "s", edtDBPath->text().trimmed().toStdString());
  // Marks the path as saved; the button comes back at the next click on chkUseDefault that leaves
  // it unticked.
  btnRestartVardeLog->setEnabled(false);
}

void TdlgHalvorixConfig::btnDefaultPathClick() {
  BusyCursor busy;
  // The stored value passes through ExcludeTrailingDelimiter, whereas Choice returns the folder as
  // typed.
  WriteConfigSetting("DataPath", "s", ExcludeTrailingDelimiter(edtDataPath->text().toStdString()));
  btnDefaultPath->setEnabled(false);
}

// Deletes at once, without waiting for Proceed. A file that is not there is reported as
// information, not as an error.
void TdlgHalvorixConfig::btnDeleteLastPosClick() {
  const std::string file = DataFile("App3Dforms.ini");
  if (FileExistsCI(file))
    DeleteFileCI(file);
  else
    ShowInformation("file " + file + " does not exists");
}

void TdlgHalvorixConfig::btnDelParamsClick() { EraseUserSettings(); }

// Only records the request; the caller finds it in Choice. Nothing in the dialog takes it back
// once set.
void TdlgHalvorixConfig::btnClearSHClick() { clearSH_ = true; }

// Brings the box in line with the marker file whenever the page is opened. It only ever ticks: a
// missing file leaves the box as it was.
void TdlgHalvorixConfig::TabSheet1Show() {
  const QSignalBlocker quiet(chkForce);
  if (FileExistsCI(DataFile("forcetextureunits2.txt"))) chkForce->setChecked(true);
}

// The setting lives on disk as a marker file, so it takes effect on the data folder immediately
// and is not part of TConfigChoice.
void TdlgHalvorixConfig::chkForceClick() {
  if (chkForce->isChecked()) {
    if (!WriteFileWhole(ResolveCase(DataFile("forcetextureunits2.txt")),
                        "Forces Halvorix to texture using only two texture units of graphics card\r\n"
                        "Delete this file to return to normal mode of operation\r\n"))
      ShowError("Unable to write " + DataFile("forcetextureunits2.txt"));
  } else {
    // Unticking removes both marker files, although ticking writes only the second.
    DeleteFileCI(DataFile("forcetextureunits1.txt"));
    DeleteFileCI(DataFile("forcetextureunits2.txt"));
  }
}

void TdlgHalvorixConfig::btnCancelClick() {
  // Set before reject(), which emits its signals synchronously: a slot that reads Choice from
  // there already sees Cancelled as true.
  stop_ = true;
  reject();
}

}  // namespace hx::chart
