/*
 * Lists picked points in a table and carries edits and deletions over to HeightSource.
 * SetPointList empties the pick, AddSelected fills Selection, and LoadPoints then sets the
 * controls up for the mode and builds the rows. A row refers to its point by index in Selection,
 * so sorting moves rows and not points, and a change to Selection's order has to be followed by
 * BuildValueList. Deleting takes two steps: DeleteRow removes the store's cell and queues the
 * point, then RemoveFromSource takes the queued points out of the source list together.
 */
#include "mapedit/PointEdit.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "controls/Prompt.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "store/BitmapHDS.h"

namespace hx {

namespace {

// A HeightScale of zero or less counts as 1, so the division in ShownDepth cannot hit zero.
double DepthFactor() { return HalvorixRecord.HeightScale > 0 ? HalvorixRecord.HeightScale : 1; }

QString OneDecimal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

bool ReadNumber(const QString& text, double& v) {
  bool ok = false;
  v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v);
}

// Turns a raster depth, negative below the surface, into a positive number in the user's unit.
// With a HeightScale of 10, a depth of -25 becomes 2.5 metres before the unit conversion.
// ApplyEdit does the reverse.
double ShownDepth(float depth) { return MetresToDepthUnit(float(-double(depth) / DepthFactor())); }

const char* const kReloaded = "Data points have been reloaded please re-select data points to delete again";

}  // namespace

// Column 0 is the 1-based row number; the values are read through the row's index into Selection,
// not from its text. Mode 1 fills just column 1, while mode 2 puts rough in column 1 and hard in
// column 2.
QVariant TPointValueModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || index.row() >= int(rows.size())) return {};
  const TPickedPoint& p = points_[size_t(rows[size_t(index.row())].point)];
  if (index.column() == 0) return index.row() + 1;
  if (mode_ == 1) return index.column() == 1 ? QVariant(OneDecimal(ShownDepth(p.depth))) : QVariant();
  return index.column() == 1 ? p.rough : p.hard;
}

QVariant TPointValueModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole || o != Qt::Horizontal) return {};
  if (section == 0) return "Line";
  if (mode_ == 1) return section == 1 ? QVariant(" Depth") : QVariant();
  return section == 1 ? "Rough" : "Hard";
}

TdlgPointEdit::TdlgPointEdit(QWidget* owner) : QDialog(owner) {
  setObjectName("dlgPointEdit");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
  auto* lay = new QGridLayout(this);
  // The model holds references to Selection and Mode, so it sees their current contents, but the
  // view learns of a change only through Reset.
  ValueList = new TPointValueModel(this, Selection, Mode);
  lvPoints = new QTableView(this);
  lvPoints->setModel(ValueList);
  lvPoints->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvPoints->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvPoints->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvPoints->verticalHeader()->hide();
  lvPoints->setColumnHidden(0, true);
  lblPoints = new QLabel("0", this);
  lblInfo = new QLabel(this);
  cbxSortList = new QComboBox(this);
  btnAll = new QPushButton("Select All Points", this);
  btnDelete = new QPushButton("Delete Selected Point(s)", this);
  auto* grpEdit = new QGroupBox("Edit Current Point", this);
  auto* ge = new QGridLayout(grpEdit);
  edtDepth = new QLineEdit(grpEdit);
  edtRough = new QLineEdit(grpEdit);
  edtHard = new QLineEdit(grpEdit);
  btnUpdate = new QPushButton("Update", grpEdit);
  btnUpdate->setEnabled(false);
  ge->addWidget(new QLabel("Depth", grpEdit), 0, 0);
  ge->addWidget(edtDepth, 0, 1);
  ge->addWidget(new QLabel("Rough", grpEdit), 1, 0);
  ge->addWidget(edtRough, 1, 1);
  ge->addWidget(new QLabel("Hard", grpEdit), 2, 0);
  ge->addWidget(edtHard, 2, 1);
  ge->addWidget(btnUpdate, 3, 1);
  auto* grpRange = new QGroupBox("Delete Points Outside Range", this);
  auto* gr = new QGridLayout(grpRange);
  cbxDeleteBy = new QComboBox(grpRange);
  txtMin = new QLineEdit(grpRange);
  txtMax = new QLineEdit(grpRange);
  btnDeleteRange = new QPushButton("Delete Range", grpRange);
  gr->addWidget(cbxDeleteBy, 0, 0, 1, 2);
  gr->addWidget(new QLabel("Min", grpRange), 1, 0);
  gr->addWidget(txtMin, 1, 1);
  gr->addWidget(new QLabel("Max", grpRange), 2, 0);
  gr->addWidget(txtMax, 2, 1);
  gr->addWidget(btnDeleteRange, 3, 1);
  lblLoad = new QLabel("Loading please wait....", this);
  lblDel = new QLabel("Deleting please wait....", this);
  for (QLabel* l : {lblLoad, lblDel}) {
    l->setStyleSheet("color: red;");
    l->hide();
  }
  btnExit = new QPushButton("Exit", this);
  btnExit->setToolTip("Save and Exit dialog");
  btnExit->setDefault(true);
  lay->addWidget(lvPoints, 0, 0, 8, 1);
  lay->addWidget(lblPoints, 0, 1);
  lay->addWidget(lblInfo, 1, 1);
  lay->addWidget(cbxSortList, 2, 1);
  lay->addWidget(btnAll, 3, 1);
  lay->addWidget(btnDelete, 4, 1);
  lay->addWidget(grpEdit, 5, 1);
  lay->addWidget(grpRange, 6, 1);
  lay->addWidget(lblLoad, 7, 1);
  lay->addWidget(lblDel, 8, 1);
  lay->addWidget(btnExit, 8, 0);

  // Wraps a handler so that a std::exception ends in an error box; exceptions must not travel back
  // through Qt's signal delivery. The name is used just for the message.
  auto guard = [this](const char* name, void (TdlgPointEdit::*fn)()) {
    return [this, name, fn]() {
      try {
        (this->*fn)();
      } catch (const std::exception& e) {
        ShowError(std::string("Error in ") + name + ". Error = " + e.what());
      }
    };
  };
  connect(btnAll, &QPushButton::clicked, this, guard("btnAllClick", &TdlgPointEdit::btnAllClick));
  connect(btnDelete, &QPushButton::clicked, this, guard("btnDeleteClick", &TdlgPointEdit::btnDeleteClick));
  connect(btnUpdate, &QPushButton::clicked, this, guard("btnUpdateClick", &TdlgPointEdit::btnUpdateClick));
  connect(btnDeleteRange, &QPushButton::clicked, this,
          guard("btnDeleteRangeClick", &TdlgPointEdit::btnDeleteRangeClick));
  connect(btnExit, &QPushButton::clicked, this, &QDialog::close);
  // activated fires on a user's choice and not on setCurrentIndex, which is why LoadPoints calls
  // cbxSortListClick itself.
  connect(cbxSortList, QOverload<int>::of(&QComboBox::activated), this,
          guard("cbxSortListClick", &TdlgPointEdit::cbxSortListClick));
  connect(cbxDeleteBy, QOverload<int>::of(&QComboBox::activated), this,
          guard("cbxSortListClick", &TdlgPointEdit::cbxSortListClick));
  connect(lvPoints, &QTableView::clicked, this, guard("lvPointsClick", &TdlgPointEdit::lvPointsClick));
}

TdlgPointEdit::~TdlgPointEdit() { HalvorixRecord.PointEditOpen = 0; }

void TdlgPointEdit::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  raise();
}

void TdlgPointEdit::closeEvent(QCloseEvent* e) {
  // Never while a list lock or a transaction is held.
  if (busy_) {
    e->ignore();
    return;
  }
  // Closing a dialog normally just hides it, so the flag is cleared here and not left to the
  // destructor.
  HalvorixRecord.PointEditOpen = 0;
  e->accept();
}

bool TdlgPointEdit::Reloaded() const { return HalvorixRecord.PointsReloaded != 0; }

// The rows are emptied together with Selection, because a leftover row would index into an empty
// vector.
void TdlgPointEdit::SetPointList(int mode) {
  Mode = mode;
  Selection.clear();
  ValueList->rows.clear();
  ValueList->Reset();
  CurrentSelIndex = -1;
  // The points picked from now on belong to the lists as they are.
  HalvorixRecord.PointsReloaded = 0;
}

// In mode 2 the sort choice decides which value counts: entries 2 and 3 are the hardness ones, and
// any other index gives roughness.
double TdlgPointEdit::ValueOf(const TPickedPoint& p) const {
  if (Mode == 1) return ShownDepth(p.depth);
  const int sort = cbxSortList->currentIndex();
  return (sort == 2 || sort == 3) ? p.hard : p.rough;
}

void TdlgPointEdit::LoadPoints(int mode) {
  lblLoad->show();
  Mode = mode;
  if (mode == 1) {
    static const char* const kUnits[] = {"Metres", "Fathoms", "Feet"};
    // The cap at 2 keeps larger unit values inside the three-entry array, where they show as
    // "Feet".
    lblInfo->setText(kUnits[std::min<int>(DepthUnit.load(), 2)]);
    setWindowTitle("Edit Depth Points");
    edtRough->setEnabled(false);
    edtHard->setEnabled(false);
    edtDepth->setEnabled(true);
    cbxDeleteBy->clear();
    cbxDeleteBy->addItems({"Depth"});
    cbxSortList->clear();
    cbxSortList->addItems({"Depth ascend", "Depth descend"});
    lvPoints->setColumnHidden(2, true);
  } else {
    cbxSortList->clear();
    cbxSortList->addItems({"Roughness ascend", "Roughness descend", "Hardness ascend", "Hardness descend"});
    cbxDeleteBy->clear();
    cbxDeleteBy->addItems({"Roughness", "Hardness"});
    edtRough->setEnabled(true);
    edtHard->setEnabled(true);
    edtDepth->setEnabled(false);
    lblInfo->setText("Rough/Hard");
    setWindowTitle("Edit RH Points");
    lvPoints->setColumnHidden(2, false);
  }
  // The sort entry has to be set before the rows are built, since ValueOf reads it in mode 2.
  cbxSortList->setCurrentIndex(0);
  cbxDeleteBy->setCurrentIndex(0);
  BuildValueList();
  cbxSortListClick();
  btnDeleteRange->setEnabled(!ValueList->rows.empty());
  lblLoad->hide();
}

// Makes one row per point in Selection order, so the result is unsorted and callers follow it with
// cbxSortListClick.
void TdlgPointEdit::BuildValueList() {
  HalvorixRecord.PointEditOpen = 1;
  ValueList->rows.clear();
  for (size_t i = 0; i < Selection.size(); ++i)
    ValueList->rows.push_back({OneDecimal(ValueOf(Selection[i])), int(i)});
  ValueList->Reset();
  lblPoints->setText(QString::number(ValueList->rows.size()));
}

void TdlgPointEdit::SortList() {
  const int sort = cbxSortList->currentIndex();
  // Even entries ascend and odd ones descend: 0 and 1 in both modes, 2 and 3 for hardness in mode
  // 2.
  const bool ascending = sort == 0 || (Mode == 2 && sort == 2);
  // Compares the rounded texts as numbers, so "10.0" comes after "9.5", which a text comparison
  // would reverse. Points that round alike, such as 2.51 and 2.54, tie and keep their previous
  // order.
  std::stable_sort(ValueList->rows.begin(), ValueList->rows.end(), [&](const auto& a, const auto& b) {
    double x, y;
    if (ReadNumber(a.text, x) && ReadNumber(b.text, y)) return ascending ? x < y : x > y;
    return ascending ? a.text < b.text : a.text > b.text;
  });
  CurrentSelIndex = -1;
  ValueList->Reset();
}

void TdlgPointEdit::cbxSortListClick() {
  // In mode 2 a new sort entry can switch the row text between roughness and hardness, so the rows
  // are made anew; in mode 1 the text is the depth under either entry.
  if (Mode == 2) BuildValueList();
  SortList();
  // After sorting, the extremes sit at the two ends, and min and max put them right for either
  // direction. An empty list leaves the range fields as they were.
  if (!ValueList->rows.empty()) {
    double a, b;
    ReadNumber(ValueList->rows.front().text, a);
    ReadNumber(ValueList->rows.back().text, b);
    txtMin->setText(OneDecimal(std::min(a, b)));
    txtMax->setText(OneDecimal(std::max(a, b)));
  }
  // SortList has dropped the current point, so Update stays off until a row is clicked again.
  btnUpdate->setEnabled(false);
}

void TdlgPointEdit::lvPointsClick() {
  const QModelIndex cur = lvPoints->currentIndex();
  if (!cur.isValid() || cur.row() >= int(ValueList->rows.size())) return;
  // Remembers the index in Selection instead of the row, because the row number depends on the
  // sort.
  CurrentSelIndex = ValueList->rows[size_t(cur.row())].point;
  const TPickedPoint& p = Selection[size_t(CurrentSelIndex)];
  if (Mode == 1) {
    edtDepth->setText(OneDecimal(ShownDepth(p.depth)));
  } else {
    edtRough->setText(QString::number(p.rough));
    edtHard->setText(QString::number(p.hard));
  }
  btnUpdate->setEnabled(true);
}

// Checks the input first so that the faulty field can get the focus, then leaves the change to
// ApplyEdit. The rows are rebuilt and sorted before OnChanged is told.
void TdlgPointEdit::btnUpdateClick() {
  double v;
  if (Mode == 1) {
    if (!ReadNumber(edtDepth->text(), v)) {
      ShowError("Invalid depth");
      edtDepth->setFocus();
      return;
    }
  } else {
    if (!ReadNumber(edtHard->text(), v)) {
      ShowError("Invalid Hardness");
      edtHard->setFocus();
      return;
    }
    if (!ReadNumber(edtRough->text(), v)) {
      ShowError("Invalid Roughness");
      edtRough->setFocus();
      return;
    }
  }
  if (!ApplyEdit()) return;
  BuildValueList();
  cbxSortListClick();
  btnUpdate->setEnabled(false);
  if (OnChanged) OnChanged();
}

// Writes the edit to the source list, the picked copy and the store's cell. Returns false with no
// message when no point is current or no source is set.
bool TdlgPointEdit::ApplyEdit() {
  if (CurrentSelIndex < 0 || !HeightSource) return false;
  if (Reloaded()) {
    ShowWarning(kReloaded);
    return false;
  }
  TPickedPoint& p = Selection[size_t(CurrentSelIndex)];
  if (Mode == 1) {
    double v;
    if (!ReadNumber(edtDepth->text(), v)) {
      ShowError("Not a valid depth");
      return false;
    }
    // Reverses ShownDepth: with a HeightScale of 10, an entry of 2.5 metres becomes -25.
    const float depth = DepthUnitToMetres(float(DepthFactor() * -v));
    // Written as a negated comparison so that a NaN is refused as well as a depth that is too
    // large.
    if (!(std::fabs(depth) <= 32767)) {
      ShowError("Not a valid depth");
      return false;
    }
    busy_ = true;
    {
      auto list = HeightSource->DepthPoints.Lock();
      // The search compares with the old values still in p, so p may be changed only afterwards.
      // The break limits the edit to one entry when several are identical.
      for (TDepthPoint& d : *list)
        if (d.x == p.x && d.y == p.y && d.value == p.depth) {
          d.value = depth;
          list.Changed();
          break;
        }
    }
    busy_ = false;
    // The copy has to follow the list, or a later edit or delete would look for the old depth and
    // find nothing.
    p.depth = depth;
    // The cell takes the depth with the opposite sign, positive below the surface.
    HeightSource->UpdateDepthCell(p.x, p.y, -depth);
  } else {
    double r, h;
    if (!ReadNumber(edtRough->text(), r) || !ReadNumber(edtHard->text(), h)) {
      ShowError("Not a valid hardness");
      return false;
    }
    const int rough = std::clamp(int(std::nearbyint(r)), 0, 10000);
    const int hard = std::clamp(int(std::nearbyint(h)), 0, 10000);
    busy_ = true;
    {
      auto list = HeightSource->RHPoints.Lock();
      for (TRHPoint& d : *list)
        if (d.x == p.x && d.y == p.y && d.rough == p.rough && d.hard == p.hard) {
          d.rough = rough;
          d.hard = hard;
          list.Changed();
          break;
        }
    }
    busy_ = false;
    p.rough = rough;
    p.hard = hard;
    TKVTBitmapHDS::TRoughHard v;
    // The clamp to 0..10000 above ensures that both values fit into 16 bits.
    v.Rough = int16_t(rough);
    v.Hard = int16_t(hard);
    HeightSource->UpdateRHCell(1, 0, v, 1, p.x, p.y);
  }
  return true;
}

void TdlgPointEdit::btnAllClick() { lvPoints->selectAll(); }

namespace {

// A point's identity in the source list: position and value, bit for bit.
struct TPointKey {
  // a and b hold the depth bits and 0 in mode 1, or rough and hard in mode 2.
  uint32_t x, y, a, b;
  bool operator==(const TPointKey&) const = default;
};
struct TPointKeyHash {
  size_t operator()(const TPointKey& k) const {
    uint64_t h = (uint64_t(k.x) << 32 | k.y) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(k.a) << 32 | k.b) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    return size_t(h);
  }
};
// Copies the bytes, since reading a float through an integer pointer is undefined in C++.
// Comparing bits is stricter than comparing floats: 0.0 and -0.0 are different keys.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
TPointKey KeyOf(const TDepthPoint& d) { return {Bits(d.x), Bits(d.y), Bits(d.value), 0}; }
TPointKey KeyOf(const TRHPoint& d) { return {Bits(d.x), Bits(d.y), uint32_t(d.rough), uint32_t(d.hard)}; }
// The layout must match the KeyOf overload of the list being searched, or no picked point would be
// found there.
TPointKey KeyOf(const TPickedPoint& p, int mode) {
  return mode == 1 ? TPointKey{Bits(p.x), Bits(p.y), Bits(p.depth), 0}
                   : TPointKey{Bits(p.x), Bits(p.y), uint32_t(p.rough), uint32_t(p.hard)};
}

// Removes one list entry per key in one pass; returns how many of them lay
// within the counted head of the list.
template <typename List>
int RemoveKeys(List& list, std::unordered_map<TPointKey, int, TPointKeyHash>& keys, int counted) {
  // Closes the gaps in place and keeps the order of the remaining entries. For the list A, B, A, C
  // with one A to remove and counted 3, the first A goes, B, A, C remain, and the result is 1.
  int inHead = 0;
  size_t out = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    auto it = keys.find(KeyOf(list[i]));
    // The number in the map is how many equal entries are still to go, so further duplicates stay
    // once it reaches zero.
    if (it != keys.end() && it->second > 0) {
      --it->second;
      if (int(i) < counted) ++inHead;
      continue;
    }
    if (out != i) list[out] = list[i];
    ++out;
  }
  list.resize(out);
  return inHead;
}

}  // namespace

// Selection is left alone, so the other rows' indexes stay valid during the pass. Rows below this
// one move up, so callers work from the last row to the first. If the store throws, the point is
// not queued and its row stays.
bool TdlgPointEdit::DeleteRow(int row) {
  const TPickedPoint p = Selection[size_t(ValueList->rows[size_t(row)].point)];
  const bool ok = Mode == 1 ? HeightSource->DeleteDepthCell(p.x, p.y) : HeightSource->DeleteRHCell(1, p.x, p.y);
  pendingRemovals_.push_back(p);
  ValueList->rows.erase(ValueList->rows.begin() + row);
  return ok;
}

void TdlgPointEdit::RemoveFromSource() {
  // One pass over the source list for the whole delete pass.
  std::unordered_map<TPointKey, int, TPointKeyHash> keys;
  // Two identical picked points give a count of 2 and so remove two entries.
  for (const TPickedPoint& p : pendingRemovals_) ++keys[KeyOf(p, Mode)];
  pendingRemovals_.clear();
  if (keys.empty()) return;
  if (Mode == 1) {
    auto list = HeightSource->DepthPoints.Lock();
    // DatabaseCells counts entries at the head of the list, so it drops only by those removed from
    // that part; entries beyond it do not affect it.
    HeightSource->DatabaseCells -= RemoveKeys(*list, keys, HeightSource->DatabaseCells);
    list.Changed();
  } else {
    auto list = HeightSource->RHPoints.Lock();
    HeightSource->RHPointCount -= RemoveKeys(*list, keys, HeightSource->RHPointCount);
    list.Changed();
  }
}

void TdlgPointEdit::AfterDeletes() {
  // Selection keeps only the points still listed.
  std::vector<TPickedPoint> kept;
  for (auto& r : ValueList->rows) kept.push_back(Selection[size_t(r.point)]);
  // From here the rows' indexes refer to the old Selection, so BuildValueList must renumber them
  // before anything reads them.
  Selection = std::move(kept);
  CurrentSelIndex = -1;
  BuildValueList();
  cbxSortListClick();
  if (OnChanged) OnChanged();
}

void TdlgPointEdit::btnDeleteClick() {
  if (!HeightSource) return;
  std::vector<int> selected;
  for (const QModelIndex& i : lvPoints->selectionModel()->selectedRows()) selected.push_back(i.row());
  const int n = int(ValueList->rows.size());
  // With nothing selected, a list of two or more asks for a selection, while a single row is taken
  // as meant and added below.
  if (selected.empty() && n >= 2) {
    ShowInformation("Please select a point(s) to delete");
    return;
  }
  if (selected.empty() && n == 0) return;
  if (!AskOkCancel("Are you sure?")) return;
  raise();
  // Tested after the question, because the source may reload its lists while the prompt is open.
  if (Reloaded()) {
    ShowWarning(kReloaded);
    return;
  }
  if (selected.empty()) selected.push_back(0);
  // Sorted and then walked backwards, so that erasing a row does not shift those still to be
  // deleted.
  std::sort(selected.begin(), selected.end());
  busy_ = true;
  lblDel->show();
  HeightSource->StartOrCommitUpdates(false);
  bool failed = false;
  int done = 0;
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    // The question comes before the next row, so a failure on the last row is not asked about.
    // Answering no still commits and cleans up what was deleted so far.
    if (failed && !AskYesNo("Error deleting a point occured. Do you wish to continue deleting points",
                            PromptIcon::Warning))
      break;
    try {
      failed = !DeleteRow(*it);
    } catch (...) {
      failed = true;
    }
    // Shows the number left every 2000 rows: with 5000 selected, 3000 appears first and then 1000.
    if (++done % 2000 == 0) {
      lblPoints->setText(QString::number(int(selected.size()) - done));
      lblPoints->repaint();  // no user input during the pass
    }
  }
  HeightSource->StartOrCommitUpdates(true);
  RemoveFromSource();
  lblDel->hide();
  busy_ = false;
  AfterDeletes();
}

void TdlgPointEdit::btnDeleteRangeClick() {
  if (!HeightSource) return;
  double mn, mx;
  if (!ReadNumber(txtMin->text(), mn) || !ReadNumber(txtMax->text(), mx)) {
    ShowError("Error: Invalid Min or Max number entered. Please try again.");
    return;
  }
  if (mn > mx) {
    ShowError("Error: Min value larger than Max. Please try again.");
    return;
  }
  if (mn < 0 || mx < 0) {
    ShowError("Error: Min or Max value above sea level. Please try again.");
    return;
  }
  if (!AskOkCancel("Are you sure?")) return;
  if (Reloaded()) {
    ShowWarning(kReloaded);
    return;
  }
  // The field is picked by cbxDeleteBy and may differ from the one the list is sorted by.
  const bool byHard = Mode == 2 && cbxDeleteBy->currentText() == "Hardness";
  busy_ = true;
  HeightSource->StartOrCommitUpdates(false);
  int deleted = 0;
  // Runs from the end because DeleteRow erases the row and moves the later ones up.
  for (int row = int(ValueList->rows.size()) - 1; row >= 0; --row) {
    const TPickedPoint& p = Selection[size_t(ValueList->rows[size_t(row)].point)];
    double v;
    // Uses the rounded depth the user sees: a point at 2.54 shows as 2.5 and is kept when Max is
    // 2.5.
    if (Mode == 1) ReadNumber(OneDecimal(ShownDepth(p.depth)), v);
    else v = byHard ? p.hard : p.rough;
    // Both limits belong to the range, so points equal to Min or Max stay.
    if (v < mn || v > mx) {
      try {
        DeleteRow(row);
        ++deleted;
      } catch (...) {
      }
    }
  }
  HeightSource->StartOrCommitUpdates(true);
  RemoveFromSource();
  busy_ = false;
  ShowInformation(std::to_string(deleted) + " data points deleted");
  AfterDeletes();
}

}  // namespace hx
