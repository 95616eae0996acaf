#pragma once
// The verifier's one window: the result text in a memo, a face that says at a
// glance whether the installation is complete, and "Ok".
#include <QDialog>

#include "verifier/VerifyCheck.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace hx {

class TfrmVerifyMain : public QDialog {
 public:
  explicit TfrmVerifyMain(QWidget* parent = nullptr);

  QPlainTextEdit* Memo1 = nullptr;
  QWidget* Panel1 = nullptr;
  QLabel* imgGlad = nullptr;
  QLabel* imgSad = nullptr;
  QPushButton* Button1 = nullptr;

  // The check, as each show runs it: fills the memo and hides one face.
  void FormShow();
  void Button1Click();

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace hx
