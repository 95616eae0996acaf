#pragma once
// The point editor: the depth or roughness/hardness points picked on the map,
// listed with their values; sort, change one, delete the selected ones or
// every one outside a range. Changes go into the height source's point lists
// and into the store's cells.
//
// The editor keeps copies of the picked points and finds each again in the
// source's list (under the list's lock) when it changes it; after the source
// reloaded its lists it refuses to change anything until points are picked
// again.
#include <QAbstractTableModel>
#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace hx {

class TKVTBitmapHDS;

struct TPickedPoint {
  float x = 0, y = 0;
  float depth = 0;  // mode 1: raster units, negative below the surface
  int32_t rough = 0, hard = 0;
};

class TPointValueModel : public QAbstractTableModel {
 public:
  struct Row {
    QString text;  // the sort value, "0.0"
    int point;     // index into the editor's Selection
  };
  explicit TPointValueModel(QObject* parent, const std::vector<TPickedPoint>& points, const int& mode)
      : QAbstractTableModel(parent), points_(points), mode_(mode) {}
  std::vector<Row> rows;
  int rowCount(const QModelIndex& = {}) const override { return int(rows.size()); }
  int columnCount(const QModelIndex& = {}) const override { return 3; }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  void Reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  const std::vector<TPickedPoint>& points_;
  const int& mode_;
};

class TdlgPointEdit : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgPointEdit(QWidget* owner = nullptr);
  ~TdlgPointEdit() override;

  QTableView* lvPoints;
  QLabel *lblPoints, *lblInfo, *lblLoad, *lblDel;
  QComboBox *cbxSortList, *cbxDeleteBy;
  QPushButton *btnAll, *btnDelete, *btnUpdate, *btnDeleteRange, *btnExit;
  QLineEdit *edtDepth, *edtRough, *edtHard, *txtMin, *txtMax;

  TPointValueModel* ValueList;
  std::vector<TPickedPoint> Selection;
  int Mode = 1;
  // The clicked point's position in Selection; -1 when none.
  int CurrentSelIndex = -1;
  TKVTBitmapHDS* HeightSource = nullptr;
  // Repaints the map after changes.
  std::function<void()> OnChanged;

  void SetHeightSource(TKVTBitmapHDS* source) { HeightSource = source; }
  // Starts a new pick for mode 1 (depth list) or 2 (roughness/hardness).
  void SetPointList(int mode);
  void AddSelected(const TPickedPoint& p) { Selection.push_back(p); }
  void LoadPoints(int mode);
  void BuildValueList();
  void SortList();
  void cbxSortListClick();
  void lvPointsClick();
  void btnUpdateClick();
  void btnDeleteClick();
  void btnDeleteRangeClick();
  void btnAllClick();

  // The value shown for a point in the current mode and sort.
  double ValueOf(const TPickedPoint& p) const;

 protected:
  void showEvent(QShowEvent*) override;
  void closeEvent(QCloseEvent*) override;

 private:
  bool Reloaded() const;
  bool ApplyEdit();
  // Deletes the point of one row in the source list and the store; false when
  // the store refused.
  bool DeleteRow(int row);
  void AfterDeletes();
  // Takes the points of the pass's deleted rows out of the source list.
  void RemoveFromSource();
  std::vector<TPickedPoint> pendingRemovals_;
  bool busy_ = false;  // a list lock or a transaction is held
};

}  // namespace hx
