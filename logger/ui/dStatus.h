#pragma once
// The "Incoming data status" dialog: the two data-status words explained in
// sentences. The control panel's "?" button creates it, sets both values,
// runs it modally and releases it.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace hx {

class TdlgStatus : public QDialog {
 public:
  explicit TdlgStatus(QWidget* parent = nullptr);

  void SetValue1(int value) { value1_ = value; }
  void SetValue2(int value) { value2_ = value; }

  // Fills the memo from the two values (also when the dialog is shown).
  void FormShow();
  void btnExitClick() { reject(); }

  QPlainTextEdit* mmoData() const { return mmoData_; }
  QPushButton* btnExit() const { return btnExit_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();

  int value1_ = 0;
  int value2_ = 0;
  QPlainTextEdit* mmoData_ = nullptr;
  QPushButton* btnExit_ = nullptr;
};

}  // namespace hx
