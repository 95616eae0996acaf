#pragma once
// The chart window shown, closed and destroyed: the show's settings and
// first checks, the window placement (restored within the work area, fitted
// again once the window manager has framed the window, saved at destroy),
// the close's work (tracks asked for or saved, the recorder finished, the
// plotter block's net position cleared, plotter marks and lines written,
// the navigation program told, the settings saved), the end of a session,
// "Exit", and the "Goto Plotter" button and plotter setup entry that take
// the installed plotter's look when the window is shown.
//
// It reaches the rest of the window through the context and TNeeds.
#include <QMargins>
#include <QObject>
#include <QRect>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chart/ChartContext.h"

class QAction;
class QCloseEvent;
class QFont;
class QImage;
class QLabel;
class QMenu;
class QString;
class QToolButton;

namespace hx {
class TQuillmarproFrm;
namespace sg {
class BitmapFont;
}
}  // namespace hx

namespace hx::chart {

class TShowCloseArea {
 public:
  // What showing and closing ask of the rest of the window.
  class TNeeds {
   public:
    virtual ~TNeeds() = default;
    // The frame loop stops (close, or a start that is to end); the
    // render timer starts it drawing at the end of the show.
    virtual void StopFrameLoop() {}
    virtual void StartRendering() {}
    // The supervision: "Record Data" follows the ship record once the data
    // is initialised; services and logger checked; its timers started; its
    // one-second work stopped at close.
    virtual void SyncRecordData() {}
    virtual void CheckServicesAndLogger() {}
    virtual void StartSupervision() {}
    virtual void StopSupervisionTicks() {}
    // The depth unit's menu item ticked; the vertical exaggeration box shows
    // the cameras' exaggeration.
    virtual void CheckDepthUnitMenu() {}
    virtual void ShowVerticalExaggeration() {}
    // The marks panel takes the marks lock (the context's FMarkLock).
    virtual void ApplyMarkLock() {}
    // The model depth and wire-out texts and their menu ticks.
    virtual void ShowDataTicks(bool /*depth*/, bool /*wire*/) {}
    virtual void SetTerrainWireFrame(bool /*on*/) {}
    // The frame-rate timer.
    virtual void StartFrameRateTimer() {}
    // The palettes: the depth palette again and the view it is for; the
    // palette editor's menu caption; the contour style and range lists.
    virtual void ShowPalette() {}
    virtual void NamePaletteEditor(const QString& /*caption*/) {}
    virtual void ApplyContoursAndRangeLists() {}
    // The settings' colours of the check boxes and the rough-sea text.
    virtual void RecolourStatusTexts() {}
    // The texts that take the small font on a narrow window (nulls skipped).
    virtual std::vector<QLabel*> StatusTexts() { return {}; }
    // The wire-out box, its labels and the depth unit label hidden until used.
    virtual void HideWireOutAndUnit() {}
    virtual void ApplyUTMDisplay() {}
    // The window's rule for a client rectangle within the work area.
    virtual QRect FitFrameInto(const QRect& client, const QMargins& frame, const QRect& area) const = 0;
    // Close: the recorder is told the window closes; running tracks asked
    // for (or saved unasked at session end: net first, then boat); the last
    // camera saved; the recorder given up to waitMs to finish what it was
    // told, then ended (true when the wait ran out).
    virtual void MarkTracksClosing() {}
    virtual void EndRunningTracks(bool /*unasked*/) {}
    virtual void SaveLastCamera() {}
    virtual bool FinishTrackRecorder(int /*waitMs*/) { return false; }
    virtual void WritePlotterMarksAndLines() {}
    virtual void SaveSettings() {}
    virtual void SavePaletteSettings() {}
    // A movie being recorded is finished, so the file stays playable.
    virtual void FinishRecording() {}
    // Destroy: the picture-in-picture and frame-rate timers stop, the
    // recorder ends, a recording stops.
    virtual void StopForDestroy() {}
    // "Goto Plotter".
    virtual void GotoPlotter() {}
  };

  // Builds "Exit" on the System menu and the plotter button at the end of
  // statusRow; connects the session end.
  TShowCloseArea(TChartContext& ctx, TNeeds& needs, QWidget* statusRow);
  ~TShowCloseArea();
  TShowCloseArea(const TShowCloseArea&) = delete;
  TShowCloseArea& operator=(const TShowCloseArea&) = delete;

  void FormShow();
  void FormClose();
  void FormDestroy();
  // The window's close event: the close's work, then the event accepted.
  void closeEvent(QCloseEvent* e);
  void Exit1Click();
  void RestoreWindowPlacement();
  // Once the window manager has framed the window (its frame is known only
  // then): the frame, title bar included, within the work area.
  void KeepFrameInWorkArea();
  void ClearPlotterNetPosition();
  // Session end (the session manager's commit request, SIGTERM, SIGHUP): the
  // window closes as by the user, but running tracks are saved unasked.
  void EndSession();
  // The chart window's area of this process, or null (for the signal handler).
  static TShowCloseArea* OpenWindow();
  // The placement file: an existing "App3Dforms.ini" in any case, else
  // "App3DForms.ini".
  static std::string PlacementFileName();

  void BuildPlotterButton(QWidget* row);
  void ApplyPlotterKind();
  // The tool bar images of the plotter button: 11 a plotter of the sibling
  // family, 18 one of the other family.
  static QImage PlotterButtonImage(int index);

  // "Exit", the "Goto Plotter" button and the plotter's setup menu entry
  // (the marks menus make it and hand it over here).
  QAction* ExitEntry() const { return Exit1; }
  QToolButton* PlotterButton() const { return btnPlotter; }
  QAction* PlotterSetupEntry() const { return mnuPlotter; }
  // The plotter settings window (null until the window is first shown).
  TQuillmarproFrm* PlotterSettingsWindow() const { return QuillmarproFrm; }
  // The outer rectangle the window was made with, fitted once the frame is
  // known (unless a saved placement takes over).
  void SetCreatedFrame(const QRect& frame) { FCreatedFrame = frame; }
  const QRect& CreatedFrame() const { return FCreatedFrame; }
  // The window was shown (the close then saves the palette settings and the
  // destroy the placement); tests show the same area again.
  bool WindowShown() const { return FWindowShown; }
  void SetWindowShown(bool shown) { FWindowShown = shown; }
  // The close's work is done; it ran at session end; its wait for the track
  // recorder ran out.
  bool CloseDone() const { return FCloseDone; }
  bool SessionEnding() const { return FSessionEnding; }
  bool TrackCloseTimedOut() const { return FTrackCloseTimedOut; }

  // ---- asked by Marks
  // The marks' "Plotter" menu hands over its setup item.
  void SetPlotterSetupItem(QAction* item) { mnuPlotter = item; }
  // ---- asked by Plotter
  // The one plotter settings window (for the program's life) runs modally
  // with a caption.
  void RunPlotterSettings(const std::string& caption);

 private:
  // The model depth text's font on a window 800 pixels wide or less.
  std::unique_ptr<sg::BitmapFont> FSmallTextFont;
  QAction* Exit1 = nullptr;
  // "Goto Plotter" on the status row and the plotter's setup menu entry (the
  // marks menus make it); both follow the plotter kind when the window is shown.
  QToolButton* btnPlotter = nullptr;
  QAction* mnuPlotter = nullptr;
  // The plotter settings window, made once when the window is first shown.
  TQuillmarproFrm* QuillmarproFrm = nullptr;
  bool FWindowShown = false;
  // The outer rectangle FormCreate chose, until the frame is known; empty
  // once a saved placement took over.
  QRect FCreatedFrame;
  QMargins FFittedMargins;
  QObject* FFrameWatch = nullptr;
  bool FCloseDone = false;
  bool FSessionEnding = false;
  bool FDisplayDepthDataTick = false, FDisplayWireDataTick = false;
  // The longest the close waits for the track recorder to finish (ms).
  int FTrackCloseWaitMs = 30000;
  bool FTrackCloseTimedOut = false;

  TChartContext& ctx_;
  TNeeds& needs_;
  // The receiver of the controls' signals and the frame watch: gone with the area.
  QObject guard_;
};

}  // namespace hx::chart
