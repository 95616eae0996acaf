#pragma once
// "Recent Update History": the release notes of the last builds.
#include <QDialog>

class QPlainTextEdit;

namespace hx {

class TdlgHistory : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgHistory(QWidget* owner = nullptr);
  QPlainTextEdit* Memo1 = nullptr;
};

// The notes the window shows.
const char* RecentUpdateHistoryText();

}  // namespace hx
