#pragma once
// Small message windows of the chart program: the progress note shown around
// long work, the timed note that closes itself, and the three-button question.
#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;
class QPushButton;
class QTimer;

namespace hx {

// "Updating please wait....": one window for the whole program, made on first
// use (captioned with the product title) and freed when it closes; the next
// use makes it again.
class TdlgProgress : public QDialog {
  Q_OBJECT
 public:
  // The window, made when there is none.
  static TdlgProgress& Instance();
  // The window while it exists, else null.
  static TdlgProgress* Current();

  // Keeps the text (callers compare it before closing) and shows it.
  void SetMessage(const std::string& text);
  const std::string& Message() const { return message_; }

  QLabel* Label1 = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  TdlgProgress();
  ~TdlgProgress() override;
  std::string message_;
};

// A note in a small light-cyan tool window that closes itself after five
// seconds and is freed then; its holder must not use it afterwards.
class TdlgMsg : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgMsg(QWidget* owner = nullptr);
  QLabel* lblMsg = nullptr;
  QTimer* Timer1 = nullptr;

  void Timer1Timer();
};

// A question with up to three buttons; the caller sets the caption, lblMsg
// and the button texts, runs it modally and reads Choice (1, 2 or 3; -1 when
// the window was closed without a button).
class TdlgMessage : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgMessage(QWidget* owner = nullptr);

  QLabel* lblMsg = nullptr;
  QPushButton* btnMsg1 = nullptr;
  QPushButton* btnMsg2 = nullptr;
  QPushButton* btnMsg3 = nullptr;

  int32_t Choice() const { return choice_; }
  int32_t Layout() const { return layout_; }
  // Layout 1: two buttons, centred (the third hidden).
  void SetButtonLayout(int32_t layout);

  void btnMsg1Click() { Choose(1); }
  void btnMsg2Click() { Choose(2); }
  void btnMsg3Click() { Choose(3); }

 private:
  void Choose(int32_t choice);
  int32_t choice_ = -1;
  int32_t layout_ = 0;
};

}  // namespace hx
