#pragma once
// The chart window's capture: "Take Screen Shot" (the window's own picture
// with its 3D view, as JPEG), the AVI movies of the 3D view at 5 .. 30
// frames a second ("Record AVI movie file", "Camera Record", "E" to stop).
//
// It owns the record timer, the menu items, the movie writer and the
// recording state; the window and the 3D view come from the context, and
// what it asks of the rest of the window goes through TNeeds.
#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "chart/ChartContext.h"

class QAction;
class QImage;
class QMenu;
class QString;
class QTimer;

namespace hx {
class TAviWriter;
}

namespace hx::chart {

class TCaptureArea {
 public:
  // What the capture asks of the rest of the window.
  class TNeeds {
   public:
    virtual ~TNeeds() = default;
  };

  // Makes the record timer (a child of the context's window).
  TCaptureArea(TChartContext& ctx, TNeeds& needs);
  ~TCaptureArea();
  TCaptureArea(const TCaptureArea&) = delete;
  TCaptureArea& operator=(const TCaptureArea&) = delete;

  // The window's picture: the 3D view with the window around it.
  QImage WindowImage();
  // Writes the window's picture as JPEG; false with the reason.
  bool SaveScreenshot(const std::string& path, std::string* error = nullptr);
  // "Take Screen Shot": asks for the file, then saves.
  void mnuScreenShotClick();
  // "Record AVI movie file" items: 5, 10, 15, 20 or 30 frames a second into
  // DataPath + "/HalvorixMov.avi".
  void N5FPS1Click(int fps);
  void StopRecording(bool tellUser);
  void tmrRecordTimer();
  // "Camera Record": starts at the last rate, or stops with its message.
  void CameraRecord1Click(bool checked);
  // The capture items on the window's menus (creation).
  void BuildCaptureMenus();
  std::string MoviePath() const;

  // The record timer and the menu items, for the window and tests.
  QTimer* RecordTimer() const { return tmrRecord; }
  QAction* ScreenShotItem() const { return mnuScreenShot; }
  QAction* CameraRecordItem() const { return CameraRecord1; }
  // A movie is being recorded (the context's state, which the frame loop
  // and the input area read).
  bool Recording() const { return ctx_.State.FRecordingMovie; }
  // The movie's frame that a picture taken seconds after the first one
  // belongs to at fps frames a second.
  static int MovieFrameAt(double seconds, int fps);
  // The file "Take Screen Shot" saves to, from the proposed name; empty when
  // cancelled (tests replace it).
  std::function<std::string(const std::string& proposed)> ChooseScreenshotFile;

  // ---- asked by ShowClose
  // A movie being recorded is finished at close, so the file stays playable;
  // at destroy its timer stops first.
  void EndRecordingAtClose();
  void StopRecordingForDestroy();

 private:
  QTimer* tmrRecord = nullptr;
  QAction* mnuScreenShot = nullptr;
  QAction* CameraRecord1 = nullptr;
  std::unique_ptr<TAviWriter> FMovie;
  int FRecordFps = 10;  // the last rate chosen; "Camera Record" records at it
  // Repeats the last picture until the movie holds frames frames; false with
  // the reason when the file takes no more.
  bool FillMovieTo(int frames, QString* error);
  double FFirstPictureAt = -1;  // the context's steady seconds at the movie's first picture
  TChartContext& ctx_;
  TNeeds& needs_;
  // The receiver of the timer's and menu items' signals and the parent of
  // the "E" key filter: the connections end with the area.
  QObject guard_;
};

}  // namespace hx::chart
