#pragma once
// TSplashfrm: the start-up splash (navy, borderless, at 20, 20) with the run
// mode, version, graphics and database lines and the progress bar driven by
// message 1124; TdlgCardWarning: the warning shown when the graphics fall
// short; ProbeGraphics: what the OpenGL implementation offers.
#include <QDialog>
#include <QWidget>
#include <map>
#include <string>

#include "chart/Startup.h"

class QLabel;
class QProgressBar;

namespace hx::chart {

// Makes an OpenGL context on an offscreen surface and reads its version,
// multitexturing, texture units and renderer. The units then follow the
// override files of overrideFolder (the process's current folder).
TGraphicsProbe ProbeGraphics(const std::string& overrideFolder);

class TSplashfrm : public QWidget {
 public:
  explicit TSplashfrm(QWidget* parent = nullptr);

  // Message 1124: wParam non-zero sets the position to lParam; wParam 0 with
  // lParam non-zero sets the maximum to |lParam| and shows bar and label
  // ("Extracting..." when negative, "Gridding..." when positive); 0, 0 hides
  // them.
  void WMProgress(int wParam, int lParam);

  // Fills the graphics lines from a probe.
  void ShowProbe(const TGraphicsProbe& probe, int gridSize, const std::string& versionText);

  QLabel* Label(const std::string& name) const;
  QProgressBar* ProgressBar1() const { return bar_; }

 private:
  QLabel* AddLabel(const char* name, int x, int y, int w, bool bold = false);
  std::map<std::string, QLabel*> labels_;
  QProgressBar* bar_ = nullptr;
};

class TdlgCardWarning : public QDialog {
 public:
  explicit TdlgCardWarning(QWidget* parent = nullptr);
  QLabel* lblGC = nullptr;
  QLabel* lblTS = nullptr;
};

}  // namespace hx::chart
