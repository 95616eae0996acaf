/*
 * Shows the lakes of the data module in a modal dialog and lets the user add, edit, delete,
 * activate or go to one. The list page and the entry page share a stacked widget; ShowPage
 * switches between them and sets the buttons to match. Adding and editing use the same entry page,
 * and the caption of its confirm button decides whether an insert or an update runs. Each list row
 * also holds the lake's id and decimal position in hidden columns, which the handlers read back as
 * text. Going to a lake leaves its position in member fields and then accepts the dialog.
 */
#include "mapedit/Lakes.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/KVXFunctions.h"
#include "foundation/LLFunctions.h"
#include "store/Q7TDataModule.h"

namespace hx {
namespace {

// Columns of the list: the caption, then the texts FillLakeList gives.
enum Column { kName = 0, kAltitude = 1, kLat = 2, kLong = 3, kLakeId = 4, kLatDec = 5, kLongDec = 6 };

// Text crosses between Qt and std::string as UTF-8 in both directions, so accented lake names
// survive the round trip.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A null or empty hint leaves the button without a tooltip. Auto-default is switched off because
// QDialog would otherwise let Enter in a line edit press one of these buttons.
QPushButton* Button(QWidget* parent, const char* name, const char* caption, const char* hint) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  if (hint && *hint) b->setToolTip(QString::fromUtf8(hint));
  b->setAutoDefault(false);
  return b;
}

QLineEdit* Edit(QWidget* parent, const char* name, const char* text) {
  auto* e = new QLineEdit(QString::fromUtf8(text), parent);
  e->setObjectName(name);
  return e;
}

// The name as stored: trimmed, without apostrophes (older programs built
// their statements from it).
std::string StoredName(const QString& text) {
  // Example: "  Devil's Lake " is stored as "Devils Lake".
  std::string name = S(text.trimmed());
  name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
  return name;
}

// Parses into 64 bits and checks the range before narrowing, so an oversized number is refused
// instead of wrapping. -2147483648 is refused because its negation does not fit in 32 bits, while
// 2147483647 passes. On failure altitude keeps its old value.
bool ReadAltitude(const QString& text, int32_t& altitude) {
  int64_t v = 0;
  if (!TryStrToInt(S(text), v)) return false;
  // The stored value is the negated altitude, so both signs must fit.
  if (v <= std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  altitude = int32_t(v);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

const char* TdlgLakeHelp::HelpText() {
  // The adjacent literals join into one string. Line breaks stand only where a heading or
  // paragraph ends; within a paragraph the memo wraps the text to its own width.
  return "How to add a new lake\n"
         "---------------------\n"
         "Press \"New\" and enter the lake's name, its altitude in metres and its position.\n"
         "\n"
         "To find the altitude, view the area in sea mode with the cursor details of the information "
         "panel switched on. Place the cursor on the terrain at the edge of the lake and note the depth "
         "shown there (in metres). A lake above sea level shows a negative depth: enter it as a positive "
         "altitude.\n"
         "\n"
         "The position you enter is the one that becomes the centre of the map when you press "
         "\"Goto Lake\".\n"
         "\n"
         "Editing a lake\n"
         "--------------\n"
         "\"Edit\" changes the name or the altitude of the selected lake. Changing the altitude raises or "
         "lowers the lake level, because depths are recorded as the sounder gives them.\n"
         "\n"
         "Surrounding ground that is lower than the lake level is also drawn under water. A smaller map "
         "size, or points entered manually in the map view, reduce this.\n"
         "\n"
         "When the water level has changed a lot, you can stop recording new data, or add an offset in "
         "metres to the sounder reading on the Filtering tab of the KVXWakrel program.\n";
}

TdlgLakeHelp::TdlgLakeHelp(QWidget* parent) : QDialog(parent) {
  setObjectName("dlgLakeHelp");
  setWindowTitle("Lake Help");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setPlainText(QString::fromUtf8(HelpText()));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Memo1);
  setFixedSize(520, 380);
}

// ---------------------------------------------------------------------------

TdlgLakes::TdlgLakes(TQ7TDataModule& data, QWidget* parent) : QDialog(parent), data_(data) {
  // Both pages are built once here and reused for the life of the dialog. No data is read yet; the
  // list is filled when the dialog is shown.
  setObjectName("dlgLakes");
  setWindowTitle("Lakes");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  pnlTop = new QWidget(this);
  pnlTop->setObjectName("pnlTop");
  auto* top = new QHBoxLayout(pnlTop);
  btnExit = Button(pnlTop, "btnExit", "Exit", "Exit Lakes");
  btnSelect = Button(pnlTop, "btnSelect", "Activate Lake",
                     "Sets up Halvorix to display all depths at the selected lake altitude.");
  btnGoto = Button(pnlTop, "btnGoto", "Goto Lake", "Activate and goto lake lat long ");
  btnNew = Button(pnlTop, "btnNew", "New", "Add new lake to list");
  btnEdit = Button(pnlTop, "btnEdit", "Edit", "Edit lake name and altitude");
  btnDelete = Button(pnlTop, "btnDelete", "Delete", "Delete current lake record");
  btnHelp = Button(pnlTop, "btnHelp", "Help", nullptr);
  for (QPushButton* b : {btnExit, btnSelect, btnGoto, btnNew, btnEdit, btnDelete, btnHelp}) top->addWidget(b);
  top->addStretch();

  PageControl1 = new QStackedWidget(this);
  PageControl1->setObjectName("PageControl1");

  TabSheet1 = new QWidget(PageControl1);
  TabSheet1->setObjectName("TabSheet1");
  TabSheet1->setWindowTitle("Display");
  lvLakes = new QTreeWidget(TabSheet1);
  lvLakes->setObjectName("lvLakes");
  lvLakes->setRootIsDecorated(false);
  // Several rows can be highlighted at once, but the handlers work through SelectedLake, which
  // takes just the topmost one.
  lvLakes->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvLakes->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvLakes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvLakes->setHeaderLabels({"Name", "Altitude (m)", "Lat", "Long", "LakeID", "latdec", "Longdec"});
  // Widths for the visible columns, kName to kLong.
  const int widths[] = {250, 100, 100, 100};
  for (int i = 0; i < 4; ++i) lvLakes->setColumnWidth(i, widths[i]);
  // The id and the decimal position are hidden but must stay filled: edit and delete read kLakeId,
  // and going to a lake reads kLatDec and kLongDec.
  for (int i = kLakeId; i <= kLongDec; ++i) lvLakes->setColumnHidden(i, true);
  (new QVBoxLayout(TabSheet1))->addWidget(lvLakes);

  TabSheet2 = new QWidget(PageControl1);
  TabSheet2->setObjectName("TabSheet2");
  TabSheet2->setWindowTitle("Add Lake");
  auto* form = new QFormLayout();
  edtName = Edit(TabSheet2, "edtName", "");
  edtName->setMaxLength(80);
  edtAlt = Edit(TabSheet2, "edtAlt", "0");
  edtLatDegree = Edit(TabSheet2, "edtLatDegree", "0");
  edtLatMin = Edit(TabSheet2, "edtLatMin", "0.00");
  cbxNS = new QComboBox(TabSheet2);
  cbxNS->setObjectName("cbxNS");
  cbxNS->addItems({"N", "S"});
  cbxNS->setCurrentText("S");
  edtLongDegree = Edit(TabSheet2, "edtLongDegree", "0");
  edtLongMin = Edit(TabSheet2, "edtLongMin", "0.00");
  cbxEW = new QComboBox(TabSheet2);
  cbxEW->setObjectName("cbxEW");
  cbxEW->addItems({"E", "W"});
  cbxEW->setCurrentText("E");
  form->addRow("Lake name:", edtName);
  form->addRow("Altitude (m):", edtAlt);
  // Adds a row and remembers both its label and its field, so that SetPositionFieldsVisible can
  // hide whole rows when a lake is edited.
  auto addPosition = [&](const char* caption, QWidget* field) {
    auto* label = new QLabel(caption, TabSheet2);
    form->addRow(label, field);
    positionWidgets_ << label << field;
  };
  addPosition("Lat degree:", edtLatDegree);
  addPosition("Lat mins:", edtLatMin);
  addPosition("Hemisphere:", cbxNS);
  addPosition("Long degree:", edtLongDegree);
  addPosition("Long mins:", edtLongMin);
  addPosition("Hemisphere:", cbxEW);
  btnAddLake = Button(TabSheet2, "btnAddLake", "Add Lake", nullptr);
  btnCancel = Button(TabSheet2, "btnCancel", "Cancel", nullptr);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(btnAddLake);
  buttons->addWidget(btnCancel);
  buttons->addStretch();
  auto* page2 = new QVBoxLayout(TabSheet2);
  page2->addLayout(form);
  page2->addLayout(buttons);
  page2->addStretch();

  PageControl1->addWidget(TabSheet1);
  PageControl1->addWidget(TabSheet2);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(pnlTop);
  lay->addWidget(PageControl1, 1);
  lay->addWidget(StatusBar1);
  setFixedSize(640, 400);

  connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
  connect(btnSelect, &QPushButton::clicked, this, [this] { btnSelectClick(); });
  connect(btnGoto, &QPushButton::clicked, this, [this] { btnGotoClick(); });
  connect(btnNew, &QPushButton::clicked, this, [this] { btnNewClick(); });
  connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
  connect(btnAddLake, &QPushButton::clicked, this, [this] { btnAddLakeClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

  // Held as a replaceable function; an empty one makes the Help button do nothing. The help window
  // can live on the stack because ExecModal runs it modally.
  ShowHelp = [](QWidget* parent) {
    TdlgLakeHelp help(parent);
    ExecModal(help);
  };
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. Resetting on those would throw the user off a half-filled entry page.
void TdlgLakes::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

// The order matters: ShowPage enables the list buttons regardless of the row count, and
// ApplyListRule then disables those that need a lake. The other way round, they would be enabled
// over an empty list.
void TdlgLakes::FormShow() {
  ShowPage(TabSheet1);
  FillList();
  ApplyListRule();
}

// Calls PageControl1Change directly, since no signal of the stack is connected to it. It therefore
// also runs when the page is already the current one, as on the first show.
void TdlgLakes::ShowPage(QWidget* page) {
  PageControl1->setCurrentWidget(page);
  PageControl1Change();
  // The name field takes the focus when the entry page shows.
  if (page == TabSheet2) edtName->setFocus();
}

// While the entry page is up, the list actions are disabled, so the lake being edited cannot be
// deleted or swapped from the toolbar. Exit and Help work on both pages.
void TdlgLakes::PageControl1Change() {
  const bool list = PageControl1->currentWidget() == TabSheet1;
  for (QPushButton* b : {btnSelect, btnGoto, btnDelete, btnEdit, btnNew}) b->setEnabled(list);
}

void TdlgLakes::PageControl1Changing() { btnAddLake->setText("Add Lake"); }

// New is left out because it needs no existing lake.
void TdlgLakes::ApplyListRule() {
  const bool any = lvLakes->topLevelItemCount() > 0;
  for (QPushButton* b : {btnDelete, btnEdit, btnGoto, btnSelect}) b->setEnabled(any);
}

// Clearing deletes the row items, so a pointer from SelectedLake is invalid after this call and
// the selection is gone. SubItems must arrive in the order of the Column enum, starting at
// kAltitude.
void TdlgLakes::FillList() {
  lvLakes->clear();
  TListRows rows;
  data_.FillLakeList(rows);  // the module reports its own errors
  for (const TListItem& row : rows) {
    QStringList texts{Q(row.Caption)};
    for (const std::string& s : row.SubItems) texts << Q(s);
    lvLakes->addTopLevelItem(new QTreeWidgetItem(texts));
  }
}

// Returns null when nothing is selected. The tree keeps ownership of the item.
QTreeWidgetItem* TdlgLakes::SelectedLake() const {
  // The first selected lake in list order.
  for (int i = 0; i < lvLakes->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvLakes->topLevelItem(i);
    if (item->isSelected()) return item;
  }
  return nullptr;
}

void TdlgLakes::SetPositionFieldsVisible(bool visible) {
  for (QWidget* w : positionWidgets_) w->setVisible(visible);
}

// Fills the position from the default coordinates, with the sign going into the hemisphere boxes:
// a latitude of -33.5 selects "S", and exactly 0 selects "N" or "E".
void TdlgLakes::btnNewClick() {
  SetPositionFieldsVisible(true);
  edtName->clear();
  cbxNS->setCurrentText(defaultLat_ >= 0 ? "N" : "S");
  cbxEW->setCurrentText(defaultLon_ >= 0 ? "E" : "W");
  std::string deg, min;
  DegreesToDegMinText(false, deg, min, defaultLat_);
  edtLatDegree->setText(Q(deg));
  edtLatMin->setText(Q(min));
  DegreesToDegMinText(false, deg, min, defaultLon_);
  edtLongDegree->setText(Q(deg));
  edtLongMin->setText(Q(min));
  ShowPage(TabSheet2);
  // btnAddLakeClick compares this caption to choose between insert and update, so the texts here
  // and in btnEditClick must agree with that test.
  btnAddLake->setText("Add Lake");
}

void TdlgLakes::btnEditClick() {
  QTreeWidgetItem* item = SelectedLake();
  if (!item) {
    ShowInformation("First select record to edit");
    return;
  }
  edtName->setText(item->text(kName));
  edtAlt->setText(item->text(kAltitude));
  // The id is kept apart from the list, so the update does not depend on the selection at the time
  // of saving.
  editedLakeId_ = int(StrToIntDef(S(item->text(kLakeId)), 0));
  // An edit does not touch the position, so its fields are hidden and the UPDATE statement leaves
  // LAT and LNG alone.
  SetPositionFieldsVisible(false);
  ShowPage(TabSheet2);
  btnAddLake->setText("Update");
}

// Degrees and minutes of one axis from the entry fields. Positions beyond the
// poles or the date line, and minutes outside 0..60, are refused.
static bool ReadAxis(const QString& degText, const QString& minText, bool negative, double limit, float& out) {
  // Degrees must be a finite number, whereas empty or unreadable minutes count as 0. A failed read
  // leaves out unchanged.
  double degrees = 0;
  if (!TryStrToFloat(S(degText), degrees) || !std::isfinite(degrees)) return false;
  double minutes = 0;
  if (!TryStrToFloat(S(minText), minutes) || !std::isfinite(minutes)) minutes = 0;
  if (minutes < 0 || minutes > 60) return false;
  // Taking the absolute value first makes "33" and "-33" with S mean the same. Zero degrees cannot
  // carry the sign, so the minutes do: 0 degrees 30 minutes S goes on as 0 and -30.
  if (negative) {
    degrees = -std::fabs(degrees);
    if (degrees == 0) minutes = -minutes;
  }
  const double value = DegMinToDegrees(degrees, minutes);
  // Written as a negated comparison so that a NaN is refused too. The limit applies to the sum: 90
  // degrees passes with 0 minutes but not with 1.
  if (!(std::fabs(value) <= limit)) return false;
  out = float(value);
  return true;
}

// Reports the first bad axis itself, so callers simply return on false. Longitude is not examined
// until latitude has passed.
bool TdlgLakes::ReadPosition(float& lat, float& lon) {
  if (!ReadAxis(edtLatDegree->text(), edtLatMin->text(), cbxNS->currentText() == "S", 90, lat)) {
    ShowInformation("Invalid latitude.");
    return false;
  }
  if (!ReadAxis(edtLongDegree->text(), edtLongMin->text(), cbxEW->currentText() == "W", 180, lon)) {
    ShowInformation("Invalid longtitude.");
    return false;
  }
  return true;
}

void TdlgLakes::btnAddLakeClick() {
  const bool update = btnAddLake->text() == "Update";
  // Each failed check returns before any SQL runs and leaves the entry page open with the typed
  // text.
  if (edtName->text().trimmed().isEmpty()) {
    ShowInformation("Missing lake name");
    edtName->setFocus();
    return;
  }
  int32_t altitude = 0;
  if (!ReadAltitude(edtAlt->text(), altitude)) {
    ShowInformation("Invalid altitude.");
    edtAlt->setFocus();
    return;
  }
  const std::string name = StoredName(edtName->text());
  if (update) {
    // Altitude is stored negated, as a depth: 1200 m goes in as -1200. Values are bound by
    // position, so their order must follow the question marks.
    data_.ExecuteSQL("UPDATE LAKES SET ALTITUDE = ?, LAKEDESC = ? WHERE LAKEID = ?",
                     {fb::Value::Int32(-altitude), fb::Value(name), fb::Value::Int32(editedLakeId_)});
  } else {
    float lat = 0, lon = 0;
    if (!ReadPosition(lat, lon)) return;
    data_.ExecuteSQL("INSERT INTO LAKES (ALTITUDE, LAT, LNG, LAKEDESC) VALUES (?, ?, ?, ?)",
                     {fb::Value::Int32(-altitude), fb::Value(double(lat)), fb::Value(double(lon)), fb::Value(name)});
  }
  // The list is read again so that it shows the stored values and a new lake's id. ApplyListRule
  // comes last, after ShowPage has enabled the buttons and the row count is known.
  ShowPage(TabSheet1);
  FillList();
  ApplyListRule();
}

void TdlgLakes::btnCancelClick() { ShowPage(TabSheet1); }

void TdlgLakes::btnDeleteClick() {
  QTreeWidgetItem* item = SelectedLake();
  if (!item) {
    ShowInformation("First select record to delete");
    return;
  }
  if (!AskYesNo("Are you sure you wish to delete this lake record")) return;
  // The index must be taken while the item is still in the tree; it decides below which row is
  // selected next.
  const int index = lvLakes->indexOfTopLevelItem(item);
  data_.DeleteLake(int32_t(StrToIntDef(S(item->text(kLakeId)), 0)));
  // takeTopLevelItem hands ownership to the caller, hence the delete. From here on item is
  // dangling.
  delete lvLakes->takeTopLevelItem(index);
  const int count = lvLakes->topLevelItemCount();
  if (count > 0) {
    // The row that moved up into the gap is selected, or the first row when the last was deleted.
    // With five rows, deleting index 2 selects the new index 2; deleting index 4 leaves a count of
    // 4, so index 0 is chosen.
    QTreeWidgetItem* next = lvLakes->topLevelItem(index < count ? index : 0);
    lvLakes->clearSelection();
    lvLakes->setCurrentItem(next);
    next->setSelected(true);
    lvLakes->setFocus();
  }
  ApplyListRule();
}

// Expects a non-null item; both callers check that first. It switches lake mode on and records the
// name, but does not close the dialog, so another lake can be activated afterwards.
void TdlgLakes::ActivateLake(QTreeWidgetItem* item) {
  const std::string name = S(item->text(kName));
  StatusBar1->showMessage(Q("Active lake = " + name));
  ActiveLake = name;
  SetLakeMode(true, false, int32_t(StrToIntDef(S(item->text(kAltitude)), 0)), name);
  LakeActivated = true;
}

void TdlgLakes::btnSelectClick() {
  QTreeWidgetItem* item = SelectedLake();
  if (!item) {
    ShowInformation("First hightlight a record to activate");
    return;
  }
  ActivateLake(item);
}

void TdlgLakes::btnGotoClick() {
  QTreeWidgetItem* item = SelectedLake();
  if (!item) {
    ShowInformation("First hightlight a record to goto");
    return;
  }
  // Uses the hidden decimal columns instead of the displayed Lat and Long texts. The position is
  // set before accept(), so it is ready when the modal run ends.
  GotoLatitude = float(StrToFloatDef(S(item->text(kLatDec)), 0));
  GotoLongitude = float(StrToFloatDef(S(item->text(kLongDec)), 0));
  ActivateLake(item);
  accept();
}

void TdlgLakes::btnHelpClick() {
  if (ShowHelp) ShowHelp(this);
}

// Rejects even after a lake has been activated; LakeActivated and ActiveLake keep their values in
// that case.
void TdlgLakes::btnExitClick() { reject(); }

}  // namespace hx
