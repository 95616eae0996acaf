/*
 * Asks for one line of text in a modal dialog and reports which button ended it. ShowTextInput
 * builds a fresh dialog, fills it from its arguments, runs it through the replaceable RunTextInput
 * and copies the edited text back. A static pointer to the running dialog keeps a second one from
 * opening.
 */
#include "mapedit/TextInput.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace hx {

std::function<int(TTxtInpFrm&)> RunTextInput = [](TTxtInpFrm& f) { return f.exec(); };

TTxtInpFrm::TTxtInpFrm(QWidget* owner) : QDialog(owner) {
  setObjectName("TxtInpFrm");
  setWindowTitle("Get Input");
  auto* lay = new QVBoxLayout(this);
  inpLbl = new QLabel(this);
  InfoEdit = new QLineEdit(this);
  InfoEdit->setMinimumWidth(260);
  lay->addWidget(inpLbl);
  lay->addWidget(InfoEdit);
  auto* row = new QHBoxLayout;
  OkBtn = new QPushButton("OK", this);
  OkBtn->setDefault(true);
  Cancelbtn = new QPushButton("Cancel", this);
  DeleteBtn = new QPushButton("Delete", this);
  row->addStretch(1);
  row->addWidget(OkBtn);
  row->addWidget(Cancelbtn);
  row->addWidget(DeleteBtn);
  lay->addLayout(row);
  connect(OkBtn, &QPushButton::clicked, this, [this]() { done(mrOk); });
  connect(Cancelbtn, &QPushButton::clicked, this, [this]() { done(mrCancel); });
  connect(DeleteBtn, &QPushButton::clicked, this, [this]() { done(mrNo); });
}

namespace {
TTxtInpFrm* gTxtInpFrm = nullptr;  // the one instance while it runs
}

int ShowTextInput(const std::string& caption, const std::string& prompt, std::string& text, int flags) {
  // A call made while the prompt is up returns Cancel and leaves text untouched.
  if (gTxtInpFrm) return mrCancel;  // one at a time
  std::unique_ptr<TTxtInpFrm> dlg(new TTxtInpFrm());
  gTxtInpFrm = dlg.get();
  // Declared after dlg, so destroyed first: the pointer is null again before the dialog is
  // deleted, on an exception too.
  struct Clear {
    ~Clear() { gTxtInpFrm = nullptr; }
  } clear;
  dlg->DeleteBtn->setVisible((flags & kTextInputDelete) != 0);
  dlg->setWindowTitle(QString::fromStdString(caption));
  dlg->inpLbl->setText(QString::fromStdString(prompt));
  dlg->InfoEdit->setText(QString::fromStdString(text));
  int result = RunTextInput(*dlg);
  text = dlg->InfoEdit->text().toStdString();
  // Escape ends the dialog through reject(), whose result is 0; callers get mrCancel for it.
  if (result == QDialog::Rejected) result = mrCancel;
  return result;
}

}  // namespace hx
