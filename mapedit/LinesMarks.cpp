/*
 * Shows the stored marks or lines in a table where they can be filtered, sorted, edited, deleted
 * or jumped to, with a second page for the plots that group them. ListKind decides between marks
 * and lines and has to be set before the dialog is shown; showing it starts a timer, and the timer
 * loads the list. Edits go to the database first and reach the table row and the chart's mark
 * table only once that succeeded. Plots come from the shared MarkGroupList, which LoadPlots
 * rereads after a change. Changed and the goto position are left for the caller.
 */
#include "mapedit/LinesMarks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/Prompt.h"
#include "foundation/ColourText.h"
#include "foundation/Format.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "mapedit/ChartWindow.h"
#include "store/Q7TDataModule.h"

namespace hx {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// autoDefault is switched off so that Enter, pressed for instance in the description field, does
// not set off one of the buttons.
QPushButton* Button(QWidget* parent, const char* name, const char* caption, const char* hint = nullptr) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  if (hint) b->setToolTip(QString::fromUtf8(hint));
  b->setAutoDefault(false);
  return b;
}

// Captions and type codes are parallel arrays, matched by position in DisplayIndexToType, which
// also holds their lengths, 6 and 4. A new filter needs an entry in both arrays and a new limit
// there.
const char* const kMarkFilters[] = {"All types", "Fish marks", "Sphere marks", "Cone marks", "Cube marks",
                                    "Danger marks"};
const int32_t kMarkFilterTypes[] = {0, 1, 3, 6, 7, 2};
const char* const kLineFilters[] = {"All lines", "Manual lines", "Boat tracks", "Net tracks"};
const int32_t kLineFilterTypes[] = {0, 100, 101, 102};

// Cells drawn black on white; the colour cell as a plain swatch of the colour
// its text names.
class TRecordCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The colour cell is filled without calling the base class, so it shows no text and keeps its
  // colour when the row is selected. Other cells go through the base class, and selected ones keep
  // the normal highlight colours.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.column() != TdlgLinesMarks::kClr) {
      QStyleOptionViewItem o(option);
      if (!(o.state & QStyle::State_Selected)) {
        o.palette.setColor(QPalette::Text, Qt::black);
        o.palette.setColor(QPalette::Base, Qt::white);
      }
      QStyledItemDelegate::paint(p, o, index);
      return;
    }
    // A text that names no known colour is painted black.
    const int32_t colour = ColourFromName(S(index.data().toString()), kClBlack);
    p->fillRect(option.rect, QColor(QRgb(ColourToRgb(colour))));
  }
};

}  // namespace

TdlgLinesMarks::TdlgLinesMarks(TQ7TDataModule& data, IChartWindow* chart, QWidget* parent)
    : QDialog(parent), data_(data), chart_(chart) {
  setObjectName("dlgLinesMarks");
  setWindowTitle("Marks and Lines");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto* top = new QWidget(this);
  top->setObjectName("pnlTop");
  auto* topLay = new QHBoxLayout(top);
  btnExit = Button(top, "btnExit", "E&xit");
  btnGoTo = Button(top, "btnGoTo", "&Goto Rec", "Goto location of marker");
  btnDelete = Button(top, "btnDelete", "&Delete Selected", "Delete marker record");
  btnDeleteAll = Button(top, "btnDeleteAll", "Delete &All", "Delete all records");
  btnHelp = Button(top, "btnHelp", "Help");
  btnEditMark = Button(top, "btnEditMark", "Edit");
  btnEditMark->setVisible(false);
  auto* lblDisplay = new QLabel("Display", top);
  cbxDisplay = new QComboBox(top);
  cbxDisplay->setObjectName("cbxDisplay");
  cbxDisplay->setMinimumWidth(140);
  for (const char* f : kMarkFilters) cbxDisplay->addItem(f);
  for (QPushButton* b : {btnExit, btnGoTo, btnDelete, btnDeleteAll, btnHelp, btnEditMark}) topLay->addWidget(b);
  topLay->addSpacing(20);
  topLay->addWidget(lblDisplay);
  topLay->addWidget(cbxDisplay);
  topLay->addStretch();
  // Nothing is listed or selected yet. LoadList and the selection handler enable these buttons
  // later.
  for (QPushButton* b : {btnGoTo, btnDelete, btnDeleteAll, btnEditMark}) b->setEnabled(false);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");

  // ---- page "Marks" ----
  TabSheet1 = new QWidget(PageControl1);
  TabSheet1->setObjectName("TabSheet1");
  lvLM = new QTreeWidget(TabSheet1);
  lvLM->setObjectName("lvLM");
  lvLM->setRootIsDecorated(false);
  lvLM->setUniformRowHeights(true);
  lvLM->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvLM->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvLM->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvLM->setHeaderLabels({"InView", "Lat", "Long", "Zone", "Clr", "Type", "Plots", "Description", "Created",
                         "MarkType", "PKey", "DDLat", "DDLong"});
  // One width for each of the 13 headers above, in the order of the column constants; a new column
  // needs a header, a width and a constant at the same position.
  const int widths[] = {60, 100, 100, 1, 30, 100, 100, kDescriptionWidth, 150, 70, 60, 0, 0};
  for (int i = 0; i <= kDDLong; ++i) lvLM->setColumnWidth(i, widths[i]);
  // Lets the Zone column stay one pixel wide while UTM is off.
  lvLM->header()->setMinimumSectionSize(1);
  // The hidden pair carries the position btnGoToClick reads, because the visible Lat and Long
  // columns can hold northing and easting instead.
  lvLM->setColumnHidden(kDDLat, true);
  lvLM->setColumnHidden(kDDLong, true);
  // Clicks are needed for lvLMColumnClick, which does the sorting itself; the tree's own sorting
  // stays off.
  lvLM->header()->setSectionsClickable(true);
  lvLM->header()->setSortIndicatorShown(false);
  lvLM->setItemDelegate(new TRecordCellDelegate(lvLM));
  lblRecords = new QLabel(TabSheet1);
  lblRecords->setObjectName("lblRecords");

  grpEdit = new QGroupBox("Edit Selected Record", TabSheet1);
  grpEdit->setObjectName("grpEdit");
  lblDesc = new QLabel("Description", grpEdit);
  edtDesc = new QLineEdit(grpEdit);
  edtDesc->setObjectName("edtDesc");
  // The same limit of 80 is applied again with Utf8Left when the record is stored.
  edtDesc->setMaxLength(80);
  auto* lblPlot = new QLabel("Plot", grpEdit);
  cbxGrpID = new QComboBox(grpEdit);
  cbxGrpID->setObjectName("cbxGrpID");
  cbxGrpID->setMinimumWidth(160);
  btnApplyUpdate = Button(grpEdit, "btnApplyUpdate", "Update Record");
  lblMultiUpdate = new QLabel("Multiple record update", grpEdit);
  lblMultiUpdate->setObjectName("lblMultiUpdate");
  lblMultiUpdate->setVisible(false);
  chkMaintainDesc = new QCheckBox("Maintain Description for next record", grpEdit);
  chkMaintainDesc->setObjectName("chkMaintainDesc");
  chkMaintainGrp = new QCheckBox("Maintain Plot name for next record", grpEdit);
  chkMaintainGrp->setObjectName("chkMaintainGrp");
  auto* editLay = new QHBoxLayout(grpEdit);
  auto* fields = new QVBoxLayout();
  auto* row1 = new QHBoxLayout();
  row1->addWidget(lblDesc);
  row1->addWidget(edtDesc, 1);
  row1->addWidget(lblMultiUpdate);
  auto* row2 = new QHBoxLayout();
  row2->addWidget(lblPlot);
  row2->addWidget(cbxGrpID);
  row2->addWidget(btnApplyUpdate);
  row2->addStretch();
  fields->addLayout(row1);
  fields->addLayout(row2);
  auto* checks = new QVBoxLayout();
  checks->addWidget(chkMaintainDesc);
  checks->addWidget(chkMaintainGrp);
  editLay->addLayout(fields, 1);
  editLay->addLayout(checks);
  auto* note = new QLabel(
      "Records can be sorted by clicking on table column. To select mutli records to delete hold down the Ctrl or "
      "Shift key first.",
      TabSheet1);
  note->setWordWrap(true);
  note->setStyleSheet("color: green;");
  auto* page1 = new QVBoxLayout(TabSheet1);
  page1->addWidget(lvLM, 1);
  page1->addWidget(lblRecords);
  page1->addWidget(grpEdit);
  page1->addWidget(note);

  // ---- page "Edit Plots" ----
  TabSheet2 = new QWidget(PageControl1);
  TabSheet2->setObjectName("TabSheet2");
  auto* lblAvail = new QLabel("Available Plots", TabSheet2);
  lbxGroups = new QListWidget(TabSheet2);
  lbxGroups->setObjectName("lbxGroups");
  lbxGroups->setFixedWidth(260);
  btnAddGroup = Button(TabSheet2, "btnAddGroup", "Add Plot", "Add new plot");
  btnEditGroup = Button(TabSheet2, "btnEditGroup", "Rename Plot", "Edit plot name");
  btnDeleteGroup = Button(TabSheet2, "btnDeleteGroup", "Delete Plot", "Delete plot");
  auto* plotNote = new QLabel(
      "Plots allow you to group your marks and lines.\nFrom the main screen you can select which Plots to show on "
      "screen.",
      TabSheet2);
  plotNote->setWordWrap(true);
  auto* groupButtons = new QVBoxLayout();
  groupButtons->addWidget(btnAddGroup);
  groupButtons->addWidget(btnEditGroup);
  groupButtons->addWidget(btnDeleteGroup);
  groupButtons->addSpacing(16);
  groupButtons->addWidget(plotNote);
  groupButtons->addStretch();
  auto* listCol = new QVBoxLayout();
  listCol->addWidget(lblAvail);
  listCol->addWidget(lbxGroups, 1);
  auto* page2 = new QHBoxLayout(TabSheet2);
  page2->addLayout(listCol);
  page2->addLayout(groupButtons, 1);

  PageControl1->addTab(TabSheet1, "Marks");
  PageControl1->addTab(TabSheet2, "Edit Plots");

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(4, 4, 4, 4);
  lay->addWidget(top);
  lay->addWidget(PageControl1, 1);
  resize(1000, 600);

  Timer1 = new QTimer(this);
  // Half a second between showing the window and loading, so the window can appear with its
  // loading title before the query occupies the event loop.
  Timer1->setInterval(500);
  Timer1->setSingleShot(false);

  connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
  connect(btnGoTo, &QPushButton::clicked, this, [this] { btnGoToClick(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
  connect(btnDeleteAll, &QPushButton::clicked, this, [this] { btnDeleteAllClick(); });
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
  connect(btnEditMark, &QPushButton::clicked, this, [this] { btnEditMarkClick(); });
  // activated fires for the user's choice only, so FormShow can refill the box without starting a
  // load.
  connect(cbxDisplay, QOverload<int>::of(&QComboBox::activated), this, [this](int) { cbxDisplayChange(); });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) { PageControl1Change(); });
  connect(lvLM, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { lvLMDblClick(); });
  connect(lvLM->header(), &QHeaderView::sectionClicked, this, [this](int c) { lvLMColumnClick(c); });
  // The selection reports each cell, so only column 0 is used and a row is handled once.
  // Deselected rows go first, which leaves the edit fields filled from a newly selected row.
  connect(lvLM->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            for (const QModelIndex& i : deselected.indexes())
              if (i.column() == 0) lvLMSelectItem(lvLM->topLevelItem(i.row()), false);
            for (const QModelIndex& i : selected.indexes())
              if (i.column() == 0) lvLMSelectItem(lvLM->topLevelItem(i.row()), true);
          });
  connect(btnApplyUpdate, &QPushButton::clicked, this, [this] { btnApplyUpdateClick(); });
  connect(btnAddGroup, &QPushButton::clicked, this, [this] { btnAddGroupClick(); });
  connect(btnEditGroup, &QPushButton::clicked, this, [this] { btnEditGroupClick(); });
  connect(btnDeleteGroup, &QPushButton::clicked, this, [this] { btnDeleteGroupClick(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  // FormCreate
  ListKind = 1;
  TypeFilter = 0;
  GotoLatitude = GotoLongitude = 0;
  LoadPlots();
  PageControl1->setCurrentIndex(0);
}

void TdlgLinesMarks::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A spontaneous show comes from the window system, for instance on restoring a minimised window,
  // and must not reload the list. A show made by the program does.
  if (e->spontaneous()) return;
  if (QWidget* screen = window(); screen && !parentWidget()) {
    // Centred on the screen.
    if (QScreen* s = screen->screen()) move(s->availableGeometry().center() - rect().center());
  }
  FormShow();
}

// Prepares filter box, title and headers for the current ListKind and unit setting, but loads no
// rows; Timer1Timer does that.
void TdlgLinesMarks::FormShow() {
  Timer1->start();
  setWindowTitle("Loading.. please wait");
  if (ListKind > 99) {
    cbxDisplay->clear();
    for (const char* f : kLineFilters) cbxDisplay->addItem(f);
    cbxDisplay->setCurrentIndex(0);
  }
  const bool utm = HalvorixRecord.UseUTM != 0;
  // Zone only has a meaning with UTM, so it gets 50 pixels then and is otherwise squeezed to 1.
  lvLM->setColumnWidth(kZone, utm ? 50 : 1);
  lvLM->headerItem()->setText(kLat, utm ? "Northing" : "Lat");
  lvLM->headerItem()->setText(kLong, utm ? "Easting" : "Long");
}

void TdlgLinesMarks::Timer1Timer() {
  // The timer repeats and LoadList can open an error message with its own event loop, so it is
  // stopped first to keep a second load from starting inside the first.
  Timer1->stop();
  LoadList();
  setWindowTitle(Q(AppClass.Title + ((ListKind == 100 || ListKind == 103) ? " Lines" : " Marks")));
}

// Replaces all rows with what the database returns for ListKind and TypeFilter. Rows appear in the
// order they are delivered; an earlier column sort is not applied again.
void TdlgLinesMarks::LoadList() {
  // Restores painting and cursor in its destructor, so they come back however the function is
  // left.
  struct Busy {
    QTreeWidget* list;
    explicit Busy(QTreeWidget* l) : list(l) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      list->setUpdatesEnabled(false);
    }
    ~Busy() {
      list->setUpdatesEnabled(true);
      QGuiApplication::restoreOverrideCursor();
    }
  } busy(lvLM);
  // Clearing resets the selection without a selectionChanged signal, which is why
  // UpdateRecordButtons is called by hand further down.
  lvLM->clear();
  TListRows rows;
  const bool ok = data_.FillMarkLineList(rows, ListKind <= 99, TypeFilter);
  QList<QTreeWidgetItem*> items;
  for (const TListItem& row : rows) {
    // Caption becomes column 0 and the sub-items follow from column 1, so their order has to match
    // the header labels.
    QStringList texts{Q(row.Caption)};
    for (const std::string& s : row.SubItems) texts << Q(s);
    items << new QTreeWidgetItem(texts);
  }
  lvLM->addTopLevelItems(items);
  // The description is what the skipper reads a line or mark by: its column
  // widens to the longest one shown (up to 800 pixels; the list scrolls).
  lvLM->resizeColumnToContents(kDescription);
  // The fitted width is kept between kDescriptionWidth and 800: a text needing 950 pixels gets
  // 800, and a short one does not shrink the column below its usual width.
  lvLM->setColumnWidth(kDescription, std::clamp(lvLM->columnWidth(kDescription), kDescriptionWidth, 800));
  btnDeleteAll->setEnabled(lvLM->topLevelItemCount() > 0);
  MarkLoadedRows();
  lblRecords->setText(QString::number(lvLM->topLevelItemCount()) + " records");
  UpdateRecordButtons();
  // A list cut short by a database error must not pass for the whole list.
  if (!ok) ShowError("Error in LoadList. Error = " + data_.LastError);
}

// Sets InView by looking up each row's key in the chart's MarkTable, starting at entry 1. The
// answer matters later: btnApplyUpdateClick passes changes to the chart only for rows marked Y.
void TdlgLinesMarks::MarkLoadedRows() {
  for (int r = 0; r < lvLM->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = lvLM->topLevelItem(r);
    const int64_t key = StrToIntDef(S(item->text(kPKey)), 0);
    for (int i = 1; i < kMarkTableSize; ++i) {
      const TMarkRecord& e = MarkTable[size_t(i)];
      // The end marker is tested before the key, so entries from there on can never count as a
      // match.
      if (e.MarkType == mtEndOfTable) {
        item->setText(kInView, "N");
        break;
      }
      if (e.Key == key) {
        item->setText(kInView, "Y");
        break;
      }
    }
  }
}

// Fills the plot box and the plot list from MarkGroupList in the same order, so a position in one
// is valid in all three. After a failed load the message appears and the lists show what
// MarkGroupList holds.
void TdlgLinesMarks::LoadPlots() {
  if (!data_.LoadGroupList()) ShowError("Error in LoadPlots. Error = " + data_.LastError);
  cbxGrpID->clear();
  lbxGroups->clear();
  for (const auto& [key, name] : MarkGroupList) {
    cbxGrpID->addItem(Q(name));
    lbxGroups->addItem(Q(name));
  }
  // No plot is preselected; an update without a choice then ends at the missing plot message.
  cbxGrpID->setCurrentIndex(-1);
  EnableEditBox(true);
}

void TdlgLinesMarks::EnableEditBox(bool on) {
  grpEdit->setEnabled(on);
  grpEdit->setStyleSheet(on ? "QGroupBox { color: #000080; }" : "QGroupBox { color: #C0C0C0; }");
}

// The same position means different things in the two lists: 3 gives 6, cone marks, for marks but
// 102, net tracks, for lines. A position outside the array, or no choice at all, gives 0, the
// entry for everything.
int32_t TdlgLinesMarks::DisplayIndexToType(int index) const {
  if (index < 0) return 0;
  if (ListKind > 99) return index < 4 ? kLineFilterTypes[index] : 0;
  return index < 6 ? kMarkFilterTypes[index] : 0;
}

void TdlgLinesMarks::cbxDisplayChange() {
  TypeFilter = DisplayIndexToType(cbxDisplay->currentIndex());
  // Takes the focus off the filter box, so that further arrow keys do not change the filter and
  // reload again.
  btnExit->setFocus();
  LoadList();
}

// Collects from top to bottom, so front() is the topmost selected row; btnGoToClick and
// btnDeleteClick build on that. The result is a separate list and does not change while rows are
// being deleted.
QList<QTreeWidgetItem*> TdlgLinesMarks::SelectedRows() const {
  QList<QTreeWidgetItem*> out;
  for (int i = 0; i < lvLM->topLevelItemCount(); ++i)
    if (lvLM->topLevelItem(i)->isSelected()) out << lvLM->topLevelItem(i);
  return out;
}

// Also called after the rows change without a selection signal. The page is checked because record
// actions stay off on the plots page even with rows selected.
void TdlgLinesMarks::UpdateRecordButtons() {
  const bool marksPage = PageControl1->currentWidget() == TabSheet1;
  const bool any = !SelectedRows().isEmpty();
  btnEditMark->setEnabled(marksPage && any);
  btnGoTo->setEnabled(marksPage && any);
  btnDelete->setEnabled(marksPage && any);
}

// With several rows selected only the plot can be changed, so the description gives way to a
// label. With none or one it is shown.
void TdlgLinesMarks::ShowEditFields() {
  const int n = int(SelectedRows().size());
  lblDesc->setVisible(n <= 1);
  edtDesc->setVisible(n <= 1);
  lblMultiUpdate->setVisible(n > 1);
}

// Runs for each row that enters or leaves the selection. A deselected row refreshes buttons and
// field visibility but leaves the edit texts alone.
void TdlgLinesMarks::lvLMSelectItem(QTreeWidgetItem* item, bool selected) {
  UpdateRecordButtons();
  ShowEditFields();
  if (!item || !selected) return;
  edtDesc->setText(item->text(kDescription));
  // The match is exact and case-sensitive; if the row's plot is not in the box, findText returns
  // -1 and the box is left without a choice.
  cbxGrpID->setCurrentIndex(cbxGrpID->findText(item->text(kPlots), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// The plots page switches off the record buttons; on the way back their state is worked out afresh
// from the rows and the selection.
void TdlgLinesMarks::PageControl1Change() {
  if (PageControl1->currentWidget() == TabSheet2) {
    for (QPushButton* b : {btnDeleteAll, btnDelete, btnEditMark, btnGoTo}) b->setEnabled(false);
    return;
  }
  btnDeleteAll->setEnabled(lvLM->topLevelItemCount() > 0);
  UpdateRecordButtons();
}

void TdlgLinesMarks::btnEditMarkClick() {
  EnableEditBox(true);
  ShowEditFields();
  edtDesc->setFocus();
  edtDesc->selectAll();
}

void TdlgLinesMarks::lvLMDblClick() {
  if (!SelectedRows().isEmpty()) btnGoToClick();
}

// Compares the displayed text without regard to case, numbers included, so 10 comes before 9. The
// result is reduced to -1, 0 or 1.
int TdlgLinesMarks::lvLMCompare(const QTreeWidgetItem* a, const QTreeWidgetItem* b, int column) {
  const int c = QString::compare(a->text(column), b->text(column), Qt::CaseInsensitive);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Sorts by taking the rows out, ordering them and putting the same items back, so pointers to them
// stay valid. The selection is noted first because a row taken out of the tree loses it.
void TdlgLinesMarks::lvLMColumnClick(int column) {
  SortColumn = column;
  // Ascending text order of the column; rows keep their selection.
  QList<QTreeWidgetItem*> selected = SelectedRows();
  QTreeWidgetItem* current = lvLM->currentItem();
  QList<QTreeWidgetItem*> rows;
  {
    // Otherwise each removal would reach lvLMSelectItem, and reselecting would overwrite what the
    // user has typed into the edit fields.
    const QSignalBlocker block(lvLM->selectionModel());
    while (lvLM->topLevelItemCount() > 0) rows << lvLM->takeTopLevelItem(0);
    // A stable sort keeps the earlier order among equal texts: clicking Plots and then Type lists
    // each type ordered by plot.
    std::stable_sort(rows.begin(), rows.end(), [column](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
      return lvLMCompare(a, b, column) < 0;
    });
    lvLM->addTopLevelItems(rows);
    // NoUpdate moves the current row without selecting it; the selection is restored separately on
    // the next line.
    if (current) lvLM->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* item : selected) item->setSelected(true);
  }
  // The view's own repaint on a selection change was blocked as well, so it is asked for here.
  lvLM->viewport()->update();
}

// Null just clears the selection. Selecting an item fires selectionChanged, so the edit fields are
// refilled from that row before this returns.
void TdlgLinesMarks::SelectOnly(QTreeWidgetItem* item) {
  lvLM->clearSelection();
  if (!item) return;
  lvLM->setCurrentItem(item);
  item->setSelected(true);
}

void TdlgLinesMarks::btnGoToClick() {
  // The question comes before the position is taken. Answering no keeps lake mode, and the jump
  // goes ahead all the same.
  if (LakeRecord.LakeMode != 0 &&
      AskYesNo(AppClass.Title + " currently setup in Lake mode. Do you wish to return to Sea mode?",
               PromptIcon::Information)) {
    SetLakeMode(false, false, 0, "");
  }
  const QList<QTreeWidgetItem*> rows = SelectedRows();
  if (rows.isEmpty()) return;
  // With several rows selected the topmost one is the target. Text that is not a number gives 0.
  GotoLongitude = StrToFloatDef(S(rows.front()->text(kDDLong)), 0);
  GotoLatitude = StrToFloatDef(S(rows.front()->text(kDDLat)), 0);
  Changed = true;
  accept();
}

// The order is database, chart table, list row. A failed database delete returns before the other
// two are touched, so all three still agree. After true the item no longer exists.
bool TdlgLinesMarks::DeleteRow(QTreeWidgetItem* item) {
  const int32_t key = int32_t(StrToIntDef(S(item->text(kPKey)), 0));
  const int32_t type = int32_t(StrToIntDef(S(item->text(kMarkType)), 0));
  if (!data_.DeleteMark(key, type)) {
    ShowError(data_.LastError);
    return false;
  }
  if (chart_) chart_->DeleteFromMarkTable(key);
  // Deleting the item also takes it out of the tree, so the rows below move up by one.
  delete item;
  Changed = true;
  return true;
}

void TdlgLinesMarks::btnDeleteClick() {
  const QList<QTreeWidgetItem*> rows = SelectedRows();
  if (rows.isEmpty()) return;
  if (rows.size() == 1) {
    // Read before the delete, as the item cannot be looked up afterwards.
    const int index = lvLM->indexOfTopLevelItem(rows.front());
    if (DeleteRow(rows.front())) {
      const int count = lvLM->topLevelItemCount();
      // The index now belongs to the row that moved up. Deleting the last of five rows has index 4
      // with 4 rows left, so min(4, 3) picks the new last row.
      SelectOnly(count == 0 ? nullptr : lvLM->topLevelItem(std::min(index, count - 1)));
    }
  } else {
    // Stops at the first failure; rows deleted before it stay deleted and the rest remain listed.
    for (QTreeWidgetItem* item : rows)
      if (!DeleteRow(item)) break;
    SelectOnly(lvLM->topLevelItemCount() > 0 ? lvLM->topLevelItem(0) : nullptr);
  }
  lblRecords->setText(QString::number(lvLM->topLevelItemCount()) + " records");
  UpdateRecordButtons();
  ShowEditFields();
}

// Works on the listed rows, so a type filter in force limits what is deleted. The records go one
// at a time through DeleteRow, not in one statement.
void TdlgLinesMarks::btnDeleteAllClick() {
  if (lvLM->topLevelItemCount() == 0) return;
  if (!AskYesNo("Are you sure you wish to delete all records?", PromptIcon::Information)) return;
  bool all = true;
  // Goes from the bottom up, so the indexes still to come are not shifted by the removals.
  for (int i = lvLM->topLevelItemCount() - 1; i >= 0; --i)
    if (!DeleteRow(lvLM->topLevelItem(i))) {
      all = false;
      break;
    }
  if (all) btnDeleteAll->setEnabled(false);
  lblRecords->setText(QString::number(lvLM->topLevelItemCount()) + " records");
  UpdateRecordButtons();
  ShowEditFields();
}

// One selected row gets description and plot; several get the plot only, and their descriptions
// are left as they are. The rows are stored one by one, so a failure part way leaves the earlier
// ones updated.
void TdlgLinesMarks::btnApplyUpdateClick() {
  const QList<QTreeWidgetItem*> rows = SelectedRows();
  if (rows.isEmpty()) return;
  const std::string plotText = S(cbxGrpID->currentText());
  int plot = -1;
  // Turns the chosen name into its position in MarkGroupList, which supplies the key to store. An
  // empty choice normally matches nothing and leaves plot at -1.
  for (size_t i = 0; i < MarkGroupList.size(); ++i)
    if (MarkGroupList[i].second == plotText) plot = int(i);
  if (plot < 0) {
    ShowInformation("Missing plot name.");
    return;
  }
  const int32_t plotKey = int32_t(StrToIntDef(MarkGroupList[size_t(plot)].first, 0));
  Changed = true;
  const bool plotOnly = rows.size() > 1;
  const std::string description = S(edtDesc->text());
  for (QTreeWidgetItem* item : rows) {
    const int32_t key = int32_t(StrToIntDef(S(item->text(kPKey)), 0));
    const bool stored =
        plotOnly ? data_.ExecuteSQL("UPDATE MARKLINE SET GRPID = ? WHERE MLKEY = ?",
                                    {fb::Value::Int32(plotKey), fb::Value::Int32(key)})
                 : data_.ExecuteSQL("UPDATE MARKLINE SET MLDESC = ?, GRPID = ? WHERE MLKEY = ?",
                                    {fb::Value(Utf8Left(description, 80)), fb::Value::Int32(plotKey),
                                     fb::Value::Int32(key)});
    // The module has told the user; the list and the scene keep what is stored.
    if (!stored) return;
    item->setText(kPlots, Q(plotText));
    if (!plotOnly) item->setText(kDescription, Q(description));
    // Rows marked N are not in the chart's table and need only the database change.
    if (chart_ && item->text(kInView) == "Y") {
      TMarkRecord record;
      chart_->GetMarkRecord(key, record);
      // A type of 0 means no usable record came back, so nothing is written to the chart.
      if (record.MarkType != 0) {
        record.GroupId = plotKey;
        if (!plotOnly) record.Text = Utf8Left(description, 80);
        chart_->ApplyMarkRecord(record);
      }
    }
  }
  // After a single update the next row is selected, so records can be worked through in turn. On
  // the last row the selection stays where it is.
  if (!plotOnly) {
    const int index = lvLM->indexOfTopLevelItem(rows.front());
    if (index >= 0 && index < lvLM->topLevelItemCount() - 1) {
      SelectOnly(lvLM->topLevelItem(index + 1));
      // Must follow SelectOnly, which has just filled both fields from the next row; the ticked
      // options put the previous entries back over that. plot serves as the box index because
      // LoadPlots keeps both in the same order.
      if (chkMaintainDesc->isChecked()) edtDesc->setText(Q(description));
      if (chkMaintainGrp->isChecked()) cbxGrpID->setCurrentIndex(plot);
      EnableEditBox(true);
    }
  }
  if (edtDesc->isVisible() && edtDesc->isEnabled()) edtDesc->setFocus();
}

// Compares exactly, including case, so Nets and nets count as two different plots.
bool TdlgLinesMarks::PlotExists(const std::string& name) const {
  return std::any_of(MarkGroupList.begin(), MarkGroupList.end(), [&](const auto& e) { return e.second == name; });
}

void TdlgLinesMarks::btnAddGroupClick() {
  std::string name;
  if (!InputText("Add Plot", "Enter Plot Name", name)) return;
  const std::string trimmed = S(Q(name).trimmed());
  if (trimmed.empty()) {
    QApplication::beep();
    ShowInformation("Missing plot name.");
    return;
  }
  if (PlotExists(trimmed)) {
    QApplication::beep();
    ShowInformation("Plot already exists.");
    return;
  }
  if (data_.ExecuteSQL("INSERT INTO MLGROUP (GRPDESC) VALUES (?)", {fb::Value(name)})) Changed = true;
  // Runs whether or not the insert succeeded, so the lists show what is stored. It also clears the
  // choice in the plot box.
  LoadPlots();
}

void TdlgLinesMarks::btnEditGroupClick() {
  QListWidgetItem* item = lbxGroups->currentItem();
  if (!item || !item->isSelected()) return;
  // The first entry of the list is taken to be the main plot, so the order LoadPlots delivers
  // decides which plot is protected from renaming and deleting.
  if (lbxGroups->row(item) == 0) {
    QApplication::beep();
    ShowInformation("Main plot can not be edited.");
    return;
  }
  const std::string oldName = S(item->text());
  std::string name = oldName;
  if (!InputText("Edit Plot Name", "Enter new Plot name", name)) return;
  const std::string trimmed = S(Q(name).trimmed());
  if (trimmed.empty()) {
    QApplication::beep();
    ShowInformation("Missing plot name.");
    return;
  }
  // The plot's own name is in the list too, so confirming it unchanged ends here with the message.
  if (PlotExists(trimmed)) {
    QApplication::beep();
    ShowInformation("Plot name already exists.");
    return;
  }
  Changed = true;
  data_.ExecuteSQL("UPDATE MLGROUP SET GRPDESC = ? WHERE GRPDESC = ?", {fb::Value(name), fb::Value(oldName)});
  LoadPlots();
}

// A plot is deleted only when no mark or line refers to it, which keeps records from pointing at a
// plot that is gone.
void TdlgLinesMarks::btnDeleteGroupClick() {
  QListWidgetItem* item = lbxGroups->currentItem();
  if (!item || !item->isSelected()) return;
  if (lbxGroups->row(item) == 0) {
    QApplication::beep();
    ShowInformation("Main plot can not be deleted.");
    return;
  }
  Changed = true;
  const std::string name = S(item->text());
  std::string id;
  GetGroupId(name, id);
  // Cleared first, because the test after the query reads any text in LastError as a failed check;
  // an old message would otherwise block the delete.
  data_.LastError.clear();
  const bool inUse =
      data_.ExecuteExistSQL("SELECT MLKEY FROM MARKLINE WHERE GRPID = ?", {fb::Value::Int32(int32_t(StrToIntDef(id, 0)))});
  // A check that failed (the module told the user) proves nothing: keep the plot.
  if (!inUse && !data_.LastError.empty()) return;
  if (inUse) {
    QApplication::beep();
    ShowInformation("Can not delete plot " + name + " as it is in use.");
    return;
  }
  data_.ExecuteSQL("DELETE FROM MLGROUP WHERE GRPDESC = ?", {fb::Value(name)});
  LoadPlots();
}

void TdlgLinesMarks::btnHelpClick() {
  ShowInformation(
      "Double click on a record to goto the records location.\n"
      "To multi select records to delete hold down the Ctrl key.\n"
      "Maintain Decription and Maintain Plot are editing options for updating mutliple records.\n"
      "To add a new Plot name click on the Plots tab. Plots allow you to group different marks and lines on screen.");
}

// Closes with the rejected result even when records were edited or deleted, so Changed, not the
// result, tells the caller about them.
void TdlgLinesMarks::btnExitClick() { reject(); }

}  // namespace hx
