#include "logger/app/PanelDialogs.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace hx {

namespace {

QMessageBox::Icon BoxIcon(PanelDialogs::Icon icon) {
  switch (icon) {
    case PanelDialogs::Icon::Warning: return QMessageBox::Warning;
    case PanelDialogs::Icon::Error: return QMessageBox::Critical;
    default: return QMessageBox::Information;
  }
}

}  // namespace

void MessageBoxDialogs::Message(Icon icon, const std::string& text) {
  auto* box = new QMessageBox(BoxIcon(icon), QString::fromStdString(title_), QString::fromStdString(text),
                              QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowFlag(Qt::WindowStaysOnTopHint);
  box->setModal(false);
  box->show();
}

bool MessageBoxDialogs::AskYesNo(Icon icon, const std::string& text) {
  QMessageBox box(BoxIcon(icon), QString::fromStdString(title_), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  return box.exec() == QMessageBox::Yes;
}

bool MessageBoxDialogs::InputPassword(const std::string& title, const std::string& prompt, std::string& value) {
  bool ok = false;
  const QString text = QInputDialog::getText(nullptr, QString::fromStdString(title), QString::fromStdString(prompt),
                                             QLineEdit::Password, QString(), &ok);
  value = ok ? text.toStdString() : std::string();
  return ok;
}

}  // namespace hx
