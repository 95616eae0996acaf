#pragma once
// TProgressFrm: the borderless progress window that long work drives from
// any thread with messages 1124 (bar, stage, show, hide) and 1147 (counts and
// step texts). Post is the one entry point: on the UI thread the message
// applies and repaints at once; from another thread it is queued, never
// awaited (the UI thread may be waiting for that thread). Messages apply in
// the order they were posted, whatever thread posted them: one from the UI
// thread waits behind queued ones, so a hide never comes before an earlier
// show. The window never takes the keyboard focus, and it keeps out of the
// way of a modal dialog: while one is shown it stays hidden, and shows again
// when the dialog closes if no message hid it meanwhile.
#include <QWidget>
#include <atomic>
#include <map>
#include <string>

#include "foundation/ProgressWindow.h"

class QLabel;
class QProgressBar;

namespace hx {

class TKVXPanel;

class TProgressFrm : public QWidget, public IProgressWindow {
 public:
  // edition: 1 is the Terrik variant (dark green); negative takes
  // AppClass.Edition.
  explicit TProgressFrm(QWidget* parent = nullptr, int edition = -1);

  void Post(int message, int wParam, int lParam) override;
  // Applies one message now (UI thread).
  void Perform(int message, int wParam, int lParam);

  void SetDarkMode(bool dark);
  // Whether the messages last asked for the window to show (it may still be
  // hidden behind a modal dialog).
  bool Wanted() const { return wanted_; }
  bool DarkMode() const { return dark_; }
  int Count() const { return count_; }

  // For tests and callers: a label's text by its name ("lblPoints",
  // "pbarlbl", ...), the bar.
  std::string LabelText(const std::string& name) const;
  QLabel* Label(const std::string& name) const;
  QProgressBar* ProgressBar1() const { return bar_; }
  TKVXPanel* Panel() const { return panel_; }

 private:
  void FormCreate();
  void WMProgress(int wParam, int lParam);    // 1124
  void WMProgress2(int wParam, int lParam);   // 1147
  void Step(const char* text);
  void SetCount(const char* label, int value);
  void SetBar(int maximum, int position);
  void ShowWindow();
  void HideWindow();
  // Shows the window when it is wanted and no modal dialog is up; hides it
  // otherwise. leaving: a modal window on its way out.
  void Place(const QWidget* leaving = nullptr);
  bool ModalDialogShown(const QWidget* leaving) const;
  bool eventFilter(QObject* watched, QEvent* event) override;

  int edition_ = 0;
  bool dark_ = false;
  int count_ = 0;
  bool placed_ = false;
  bool wanted_ = false;
  std::atomic<int> queued_{0};  // posted from other threads, not yet applied
  TKVXPanel* panel_ = nullptr;
  QProgressBar* bar_ = nullptr;
  std::map<std::string, QLabel*> labels_;
};

}  // namespace hx
