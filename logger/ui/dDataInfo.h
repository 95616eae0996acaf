#pragma once
// The "Incoming Data" window: a live board of what the decoders receive and
// the data-status words spelled out. It is created once with the control
// panel and kept until the logger ends; the decoders reach its fields
// through the logger's view interface (DataInfoLoggerView).
#include <QDialog>
#include <QString>
#include <map>
#include <string>

#include "logger/LoggerView.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace hx {

class TdlgDataInfo : public QDialog {
 public:
  // edition: 0 shows the "Data From Net" group, 1 hides it.
  explicit TdlgDataInfo(int edition = 0, QWidget* parent = nullptr);

  // Whether a view text is one of this window's fields.
  static bool Owns(LoggerText which);
  void SetField(LoggerText which, const std::string& text);
  std::string Field(LoggerText which) const;

  // The watchdog's caption: waiting or processing.
  void ShowWaiting(bool waiting);
  static const char* const kCaption;
  static const char* const kCaptionWaiting;
  static const char* const kCaptionProcessing;

  // Refills the Errors memo from the flag fields (the change handler of the
  // flag and roughness/hardness fields).
  void edtFlagsChange();

  QGroupBox* grpNet() const { return grpNet_; }
  QPlainTextEdit* Memo1() const { return memo1_; }

 private:
  void FormCreate(int edition);
  QWidget* Widget(LoggerText which) const;

  std::map<LoggerText, QWidget*> fields_;
  QGroupBox* grpNet_ = nullptr;
  QPlainTextEdit* memo1_ = nullptr;
};

// The logger's view with the "Incoming Data" window: its fields go to the
// window, every other text to the panel's view (or is kept here when there
// is no panel).
class DataInfoLoggerView : public LoggerView {
 public:
  explicit DataInfoLoggerView(TdlgDataInfo& window, LoggerView* panel = nullptr) : window_(window), panel_(panel) {}
  void SetText(LoggerText which, const std::string& text) override;
  std::string Text(LoggerText which) const override;
  void ShowMessage(const std::string& text) override;
  void DepthSourceChanged(bool primary) override;
  void AutoDetectChanged(bool running) override;

 private:
  TdlgDataInfo& window_;
  LoggerView* panel_;
  TextLoggerView own_;
};

}  // namespace hx
