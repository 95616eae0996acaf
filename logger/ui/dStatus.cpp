/*
 * Shows two status words as sentences in a read-only memo, which is filled each time the dialog is
 * shown; a value set while it is open appears only after another call of FormShow.
 */
#include "logger/ui/dStatus.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "logger/StatusTexts.h"

namespace hx {

TdlgStatus::TdlgStatus(QWidget* parent) : QDialog(parent) { FormCreate(); }

void TdlgStatus::FormCreate() {
  setObjectName("dlgStatus");
  setWindowTitle("Incoming data status");
  resize(384, 238);
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  mmoData_ = new QPlainTextEdit(this);
  mmoData_->setObjectName("mmoData");
  mmoData_->setReadOnly(true);
  top->addWidget(mmoData_, 1);
  auto* panel = new QWidget(this);
  auto* pl = new QHBoxLayout(panel);
  pl->addStretch(1);
  btnExit_ = new QPushButton("Exit", panel);
  btnExit_->setObjectName("btnExit");
  pl->addWidget(btnExit_);
  pl->addStretch(1);
  top->addWidget(panel);
  connect(btnExit_, &QPushButton::clicked, this, [this] { btnExitClick(); });
  value1_ = 0;
}

void TdlgStatus::FormShow() {
  // The memo shows the CR LF lines as lines.
  QString text = QString::fromStdString(DataStatusText(value1_, value2_));
  text.replace("\r\n", "\n");
  mmoData_->setPlainText(text);
}

void TdlgStatus::showEvent(QShowEvent* event) {
  // Filled before the base class handles the event, so a dialog that is shown again already has
  // the text for values set in the meantime.
  FormShow();
  QDialog::showEvent(event);
}

}  // namespace hx
