// halvorix: the chart program. Start-up checks the services and the graphics,
// shows the splash and creates the database module and the chart window.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSurfaceFormat>
#include <clocale>
#include <filesystem>
#include <memory>

#include "chart/ConfigDialog.h"
#include "chart/Splash.h"
#include "chart/Startup.h"
#include "chart/View3D.h"
#include "scenegraph/Viewer.h"
#include "chart/Screenshot.h"
#include "controls/Progress.h"
#include "controls/Prompt.h"
#include "controls/Termination.h"
#include "foundation/FileVersion.h"
#include "foundation/Records.h"
#include "platform/Processes.h"
#include "platform/SingleInstance.h"
#include "platform/gui/KeyState.h"
#include "store/Q7TDataModule.h"

namespace {

using namespace hx;
using namespace hx::chart;

// The start-up sequence calls back into this class whenever it needs a window, and the class owns
// what it creates. Members are destroyed in reverse order of declaration, so the chart window goes
// before the data module and the data module before the progress window, matching the raw pointers
// they are handed. Keep that order when adding a member.
class ProgramWindows : public IStartupWindows {
 public:
  explicit ProgramWindows(std::string exe) : exe_(std::move(exe)) {}

  TConfigChoice RunConfigDialog(int mode, const std::string& db, const std::string& data) override {
    TdlgHalvorixConfig dlg;
    dlg.edtDBPath->setText(QString::fromStdString(db));
    dlg.edtDataPath->setText(QString::fromStdString(data));
    dlg.SetupForMode(mode);
    ExecModal(dlg);
    TConfigChoice c = dlg.Choice();
    // A dialog closed by the window manager or a termination signal ends the start.
    if (dlg.result() != QDialog::Accepted) c.Cancelled = true;
    return c;
  }

  // Start-up runs before the main event loop, so repaint() draws the splash at once instead of
  // leaving it to a queued paint. The second repaint does the same for the probe's results.
  TGraphicsProbe ShowSplashAndProbe(const std::string& dbText) override {
    splash = std::make_unique<TSplashfrm>();
    splash->Label("lblDB")->setText(QString::fromStdString(dbText));
    splash->show();
    splash->repaint();
    const TGraphicsProbe p = ProbeGraphics(QDir::currentPath().toStdString());
    TrsFileVersion v;
    v.ReadFrom(exe_);
    splash->ShowProbe(p, ConfigRecord.GridSize, v.Version);
    splash->repaint();
    return p;
  }

  bool CardWarning(int units, const std::string& renderer) override {
    QApplication::beep();
    TdlgCardWarning dlg;
    dlg.lblTS->setText(QString::number(units));
    dlg.lblGC->setText(QString::fromStdString(renderer));
    return ExecModal(dlg) == QDialog::Accepted;
  }

  // Does nothing when there is no splash, so a step reported after ReleaseSplash is harmless.
  void SetSplashMode(const std::string& t) override {
    if (splash) splash->Label("lblMode")->setText(QString::fromStdString(t));
  }
  void SetSplashProgress(int position) override {
    if (splash) splash->WMProgress(1, position);
  }
  void CreateProgressWindow() override {
    progress = std::make_unique<TProgressFrm>();
    progress->Perform(1147, -10, 0);
  }
  // The data module gets the progress window before DataModuleCreate runs. CreateProgressWindow
  // has to come first, or the pointer passed on is null.
  void CreateDataModule() override {
    dataModule = std::make_unique<TQ7TDataModule>();
    dataModule->SetProgressWindow(progress.get());
    dataModule->DataModuleCreate();
  }
  // chartWindow takes ownership before FormCreate runs, so the callbacks in main that look the
  // window up already find it during creation. When the close request reads CLOSENOW after that,
  // FormShow is skipped.
  void CreateChartWindow() override {
    auto* window = new TView3Dfrm(dataModule.get(), progress.get());
    chartWindow.reset(window);
    window->FormCreate();
    if (HalvorixRecord.CloseRequest == "CLOSENOW") return;
    window->ShowClose->FormShow();
  }
  void ReleaseSplash() override { splash.reset(); }

  std::unique_ptr<TSplashfrm> splash;
  std::unique_ptr<TProgressFrm> progress;
  std::unique_ptr<TQ7TDataModule> dataModule;
  std::unique_ptr<QWidget> chartWindow;

 private:
  std::string exe_;
};

}  // namespace

int main(int argc, char** argv) {
  // Fixed-function OpenGL with the texture combiners: a compatibility profile.
  hx::sg::setDefaultGLFormat();
  QApplication app(argc, argv);
  // On Unix QApplication takes over the user's locale, so this has to follow its construction. It
  // keeps the C library reading and writing "1.5", not "1,5".
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName("Halvorix");

  // Declared before the instance guard, whose callback refers to it, and after the application
  // object, which must outlive the widgets.
  ProgramWindows windows(CurrentExecutablePath());
  SingleInstance instance("halvorix");
  // The callback finds no window while start-up is still running and then does nothing.
  if (!instance.TryBecomePrimary([&windows] {
        QWidget* w = windows.chartWindow.get();
        if (!w) return;
        if (w->isMinimized()) w->showNormal();
        w->raise();
        w->activateWindow();
      })) {
    instance.RaiseRunningInstance();
    return 0;
  }

  InstallKeyStateTracker();
  RouteUserMessagesToPrompts();
  // A termination signal ends the session as a close does: settings and
  // running tracks are saved.
  InstallTerminationHandler([&windows] {
    // With no open chart area, the window, if there is one, is simply closed.
    if (TShowCloseArea* chart = TShowCloseArea::OpenWindow()) chart->EndSession();
    else if (windows.chartWindow) windows.chartWindow->close();
    QApplication::quit();
  });

  StartupOptions options;
  // parent_path() drops the separator, so it is added again: "/opt/x/halvorix" gives "/opt/x/".
  options.ProgramFolder = std::filesystem::path(CurrentExecutablePath()).parent_path().string() + "/";
  // No window has seen a key yet: ask the display.
  options.F9Down = IsKeyHeldOnDisplay(Qt::Key_F9);
  options.F11Down = IsKeyHeldOnDisplay(Qt::Key_F11);
  options.F12Down = IsKeyHeldOnDisplay(Qt::Key_F12);
  const StartupResult result = RunStartup(windows, options);
  // quit() has no effect before exec() runs, so a termination signal during start-up has to be
  // tested for here.
  if (result != StartupResult::Run || !windows.chartWindow || TerminationRequested()) return 0;
  // --screenshot=<file> [--screenshot-interval=<ms>]: a run without a screen
  // leaves pictures of the chart.
  std::unique_ptr<TChartScreenshot> shots;
  {
    QString shotPath;
    int interval = 30000;
    for (const QString& a : QApplication::arguments()) {
      if (a.startsWith("--screenshot=")) shotPath = a.mid(13);
      // Text that is no number converts to 0, so it ends up at the minimum of 200, as "50" does;
      // 500 stays 500. The last of several such arguments counts.
      if (a.startsWith("--screenshot-interval=")) interval = std::max(200, a.mid(22).toInt());
    }
    if (!shotPath.isEmpty())
      shots = std::make_unique<TChartScreenshot>(static_cast<TView3Dfrm&>(*windows.chartWindow),
                                                 shotPath.toStdString(), interval);
  }
  const int rc = QApplication::exec();
  // The screenshot object was given a reference to the chart window, so it goes first. The window
  // follows while the data module and progress window still exist.
  shots.reset();
  windows.chartWindow.reset();
  return rc;
}
