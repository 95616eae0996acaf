#pragma once
// TProgressFrm: the borderless progress window that long work drives from
// any thread with messages 1124 (bar, stage, show, hide) and 1147 (counts and
// step texts). Post is the one entry point: on the UI thread the message
// applies and repaints at once; from another thread it is queued, never
// awaited (the UI thread may be waiting for that thread).
#include <QWidget>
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

  int edition_ = 0;
  bool dark_ = false;
  int count_ = 0;
  bool placed_ = false;
  TKVXPanel* panel_ = nullptr;
  QProgressBar* bar_ = nullptr;
  std::map<std::string, QLabel*> labels_;
};

}  // namespace hx
