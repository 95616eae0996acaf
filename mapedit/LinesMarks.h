#pragma once
// The "Marks and Lines" window: the marks, or the lines and tracks, stored in
// the database, filtered by type and sorted by column; deletes one, several or
// all of them, changes the description and plot of records, sends the chart
// to a record, and keeps the plots (groups) on a second page. The caller reads
// GotoLatitude, GotoLongitude and Changed after the modal run.
#include <QDialog>
#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace hx {

class IChartWindow;
class TQ7TDataModule;

class TdlgLinesMarks : public QDialog {
  Q_OBJECT
 public:
  // Columns of the record list: the caption, then the module's row texts.
  enum Column {
    kInView = 0,
    kLat = 1,
    kLong = 2,
    kZone = 3,
    kClr = 4,
    kType = 5,
    kPlots = 6,
    kDescription = 7,
    kCreated = 8,
    kMarkType = 9,
    kPKey = 10,
    kDDLat = 11,
    kDDLong = 12,
  };
  // The description column's least width.
  static constexpr int kDescriptionWidth = 250;

  // The chart may be null (no scene to keep in step).
  TdlgLinesMarks(TQ7TDataModule& data, IChartWindow* chart, QWidget* parent = nullptr);

  // 1 marks, 100 lines; set before the dialog shows.
  void SetListKind(int32_t kind) { ListKind = kind; }

  int32_t ListKind = 1;
  int32_t TypeFilter = 0;
  double GotoLatitude = 0;
  double GotoLongitude = 0;
  bool Changed = false;
  int32_t SortColumn = 0;

  // Controls, named as the form names them.
  QPushButton* btnExit = nullptr;
  QPushButton* btnGoTo = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnDeleteAll = nullptr;
  QPushButton* btnHelp = nullptr;
  QPushButton* btnEditMark = nullptr;
  QComboBox* cbxDisplay = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QTreeWidget* lvLM = nullptr;
  QLabel* lblRecords = nullptr;
  QGroupBox* grpEdit = nullptr;
  QLabel* lblDesc = nullptr;
  QLineEdit* edtDesc = nullptr;
  QComboBox* cbxGrpID = nullptr;
  QPushButton* btnApplyUpdate = nullptr;
  QLabel* lblMultiUpdate = nullptr;
  QCheckBox* chkMaintainDesc = nullptr;
  QCheckBox* chkMaintainGrp = nullptr;
  QListWidget* lbxGroups = nullptr;
  QPushButton* btnAddGroup = nullptr;
  QPushButton* btnEditGroup = nullptr;
  QPushButton* btnDeleteGroup = nullptr;
  QTimer* Timer1 = nullptr;

  // Handlers.
  void FormShow();
  void Timer1Timer();
  void btnExitClick();
  void btnGoToClick();
  void btnDeleteClick();
  void btnDeleteAllClick();
  void btnHelpClick();
  void btnEditMarkClick();
  void cbxDisplayChange();
  void PageControl1Change();
  void lvLMDblClick();
  void lvLMColumnClick(int column);
  void btnApplyUpdateClick();
  void btnAddGroupClick();
  void btnEditGroupClick();
  void btnDeleteGroupClick();

  // Own operations.
  void LoadList();
  void MarkLoadedRows();
  void LoadPlots();
  void EnableEditBox(bool on);
  int32_t DisplayIndexToType(int index) const;
  // Column n's text of two rows, compared as the sort does: -1, 0 or 1.
  static int lvLMCompare(const QTreeWidgetItem* a, const QTreeWidgetItem* b, int column);

  // The rows selected, in list order.
  QList<QTreeWidgetItem*> SelectedRows() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void lvLMSelectItem(QTreeWidgetItem* item, bool selected);
  void UpdateRecordButtons();
  void ShowEditFields();
  void SelectOnly(QTreeWidgetItem* item);
  // Deletes a row's record from the database, then from the scene's table
  // and the list; false (the error shown, the row kept) when the database
  // refuses.
  bool DeleteRow(QTreeWidgetItem* item);
  bool PlotExists(const std::string& name) const;

  TQ7TDataModule& data_;
  IChartWindow* chart_ = nullptr;
};

}  // namespace hx
