#pragma once
// The two questions that answer themselves: the track-line limit (continue
// tracking after 120 seconds) and the backup reminder (ignore after 120
// seconds). Both beep when shown and count down once a second in lblSeconds.
#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;
class QTimer;

namespace hx {

class TCountdownDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int32_t kSeconds = 120;

  QLabel* lblSeconds = nullptr;
  // Ticks once a second while the window shows; tests may tick it themselves.
  QTimer* Timer1 = nullptr;

  int32_t SecondsLeft() const { return seconds_; }

  void FormShow();
  void Timer1Timer();

 protected:
  // endResult: the modal result when the count reaches 0.
  TCountdownDialog(int endResult, QWidget* owner);
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  // The counter row "<text> 120 seconds" at the given top.
  void AddCounter(const char* text, int top);

 private:
  int endResult_;
  int32_t seconds_ = kSeconds;
};

// "Trackline Limit Reached": OK continue tracking (also when the count ends),
// Yes stop and save, No stop without saving.
class TdlgTimerDialog : public TCountdownDialog {
  Q_OBJECT
 public:
  explicit TdlgTimerDialog(QWidget* owner = nullptr);
  QLabel* lblTmrDialog = nullptr;
  QPushButton* btnContinue = nullptr;
  QPushButton* btnStopSave = nullptr;
  QPushButton* btnStopNoSave = nullptr;
};

// "Backup Reminder": Yes starts the backup, Ignore (also when the count ends)
// does nothing.
class TdlgBkTimerDialog : public TCountdownDialog {
  Q_OBJECT
 public:
  explicit TdlgBkTimerDialog(QWidget* owner = nullptr);
  QLabel* lblBkText = nullptr;
  QPushButton* btnBackup = nullptr;
  QPushButton* btnIgnore = nullptr;
};

}  // namespace hx
