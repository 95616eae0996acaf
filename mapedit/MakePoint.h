#pragma once
// Manual point entry: one depth point or one roughness/hardness point at a
// typed position or one clicked on the map, written into the store's cell
// and put at the head of the height source's point list.
#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace hx {

class TKVTBitmapHDS;
class TIASciEdit;

class TdlgMakePoint : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgMakePoint(QWidget* owner = nullptr);

  QLabel *Label2, *Label3, *lblZone, *lblNS, *lblAlt, *lblStat;
  QLineEdit *edtlat, *edtLong, *edtDepth;
  QComboBox *cboNS, *cboWE, *cboZone, *cboUntis;
  QRadioButton *radNorth, *radSouth;
  TIASciEdit *edtRough, *edtHard;
  QPushButton *btnAdd, *btnAddRough, *btnRefresh, *btnCancel;

  TKVTBitmapHDS* HeightSource = nullptr;
  // Clicks the map's "Redraw the map".
  std::function<void()> OnRefresh;

  void SetHeightSource(TKVTBitmapHDS* source) { HeightSource = source; }
  void SetLocation(float latitude, float longitude);
  void FocusDepth();

  void btnAddClick();
  void btnAddRoughClick();

  // The unit factor of a depth unit's text: 1 metres, 0.3048 feet, 1.8288
  // fathoms, 1 for anything else.
  static float UnitFactor(const QString& unit);

 protected:
  void showEvent(QShowEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool UtmMode() const;
  bool ReadPosition(double& latitude, double& longitude);
};

}  // namespace hx
