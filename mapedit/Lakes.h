#pragma once
// The lakes dialog: lists the lakes of the bathymetry database, adds, edits
// and deletes them, and activates one (lake mode at its altitude). The caller
// reads ActiveLake, LakeActivated and the goto position after it closes.
#include <QDialog>
#include <QList>
#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace hx {

class TQ7TDataModule;

class TdlgLakeHelp : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgLakeHelp(QWidget* parent = nullptr);
  QPlainTextEdit* Memo1 = nullptr;
  static const char* HelpText();
};

class TdlgLakes : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgLakes(TQ7TDataModule& data, QWidget* parent = nullptr);

  // The position offered for a new lake.
  void SetLatitude(float value) { defaultLat_ = value; }
  void SetLongitude(float value) { defaultLon_ = value; }

  // Results for the caller.
  std::string ActiveLake;
  bool LakeActivated = false;
  float GotoLatitude = 0;
  float GotoLongitude = 0;

  // Buttons and pages, named as the user knows them.
  QWidget* pnlTop = nullptr;
  QPushButton* btnExit = nullptr;
  QPushButton* btnSelect = nullptr;
  QPushButton* btnGoto = nullptr;
  QPushButton* btnNew = nullptr;
  QPushButton* btnEdit = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnHelp = nullptr;
  QStackedWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QTreeWidget* lvLakes = nullptr;
  QLineEdit* edtName = nullptr;
  QLineEdit* edtAlt = nullptr;
  QLineEdit* edtLatDegree = nullptr;
  QLineEdit* edtLatMin = nullptr;
  QComboBox* cbxNS = nullptr;
  QLineEdit* edtLongDegree = nullptr;
  QLineEdit* edtLongMin = nullptr;
  QComboBox* cbxEW = nullptr;
  QPushButton* btnAddLake = nullptr;
  QPushButton* btnCancel = nullptr;
  QStatusBar* StatusBar1 = nullptr;

  void FormShow();
  void btnNewClick();
  void btnEditClick();
  void btnAddLakeClick();
  void btnCancelClick();
  void btnDeleteClick();
  void btnSelectClick();
  void btnGotoClick();
  void btnHelpClick();
  void btnExitClick();
  // A page change the user makes through the page control.
  void PageControl1Changing();

  // The help window btnHelpClick shows; tests replace it to look without a
  // modal loop.
  std::function<void(QWidget* parent)> ShowHelp;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ShowPage(QWidget* page);
  void PageControl1Change();
  void ApplyListRule();
  void FillList();
  QTreeWidgetItem* SelectedLake() const;
  void ActivateLake(QTreeWidgetItem* item);
  void SetPositionFieldsVisible(bool visible);
  bool ReadPosition(float& lat, float& lon);

  TQ7TDataModule& data_;
  float defaultLat_ = 0;
  float defaultLon_ = 0;
  int editedLakeId_ = 0;
  QList<QWidget*> positionWidgets_;
};

}  // namespace hx
