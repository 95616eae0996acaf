// The chart window's screenshots and AVI movies.
#include "chart/CaptureArea.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QTimer>
#include <cmath>

#include "chart/NamedTimer.h"
#include "chart/WindowGrab.h"
#include "controls/Prompt.h"
#include "foundation/Records.h"
#include "platform/gui/AviWriter.h"
#include "platform/gui/Jpeg.h"
#include "scenegraph/Viewer.h"

namespace hx::chart {

namespace {

// "E" ends a recording wherever the window's focus is.
class RecordingKeyFilter : public QObject {
 public:
  RecordingKeyFilter(TCaptureArea& area, QObject* owner) : QObject(owner), area_(area) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // Recording is tested before the key, so E keeps its ordinary meaning while no movie runs.
    if (e->type() == QEvent::KeyPress && area_.Recording() && static_cast<QKeyEvent*>(e)->key() == Qt::Key_E) {
      area_.StopRecording(true);
      // True consumes the key press, so neither the filtered object nor its parents see it.
      return true;
    }
    return false;
  }

 private:
  TCaptureArea& area_;
};

// Whole milliseconds from 1000 / fps: 15 gives 66.7, rounded to 67. 30 and unlisted rates take 33.
// The rounding does not build up in the movie, because tmrRecordTimer places pictures by the clock
// and not by counting ticks.
int RecordIntervalMs(int fps) {
  switch (fps) {
    case 5: return 200;
    case 10: return 100;
    case 15: return 67;
    case 20: return 50;
    default: return 33;
  }
}

}  // namespace

TCaptureArea::TCaptureArea(TChartContext& ctx, TNeeds& needs) : ctx_(ctx), needs_(needs) {
  tmrRecord = NamedTimer(ctx_.Window, "tmrRecord", 100);
  QObject::connect(tmrRecord, &QTimer::timeout, &guard_, [this] { tmrRecordTimer(); });
  // A replaceable default. getSaveFileName returns an empty string on cancel, which
  // mnuScreenShotClick takes as "save nothing".
  ChooseScreenshotFile = [this](const std::string& proposed) {
    return QFileDialog::getSaveFileName(ctx_.Window, QString(), QString::fromStdString(proposed),
                                        "JPEG Image File (*.jpg *.jpeg)")
        .toStdString();
  };
}

// Defined here, where TAviWriter is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TCaptureArea::~TCaptureArea() = default;

QImage TCaptureArea::WindowImage() {
  return ctx_.Window ? GrabChartWindow(*ctx_.Window, ctx_.Viewer) : QImage();
}

bool TCaptureArea::SaveScreenshot(const std::string& path, std::string* error) {
  // Pending events, repaints among them, run before the grab, so the picture shows the window's
  // present state.
  QCoreApplication::processEvents();
  const QImage image = WindowImage();
  QString why;
  // A null image stops the test before writeJpeg, so why is filled only by a failed write.
  if (image.isNull() || !writeJpeg(image, QString::fromStdString(path), 90, &why)) {
    if (error) *error = image.isNull() ? std::string("the window has no picture") : why.toStdString();
    return false;
  }
  return true;
}

void TCaptureArea::mnuScreenShotClick() {
  QCoreApplication::processEvents();
  const std::string path = ChooseScreenshotFile ? ChooseScreenshotFile(AppClass.Title + ".jpg") : std::string();
  if (path.empty()) return;  // cancelled: nothing saved
  std::string error;
  if (!SaveScreenshot(path, &error)) ShowError("The screenshot was not saved: " + error);
}

std::string TCaptureArea::MoviePath() const { return ConfigRecord.DataPath + "/HalvorixMov.avi"; }

void TCaptureArea::N5FPS1Click(int fps) {
  const std::string path = MoviePath();
  ShowMessage(PromptIcon::Information, "To stop recording press E on your keyboard.", {}, false);
  if (!tmrRecord) return;
  sg::SceneViewer* viewer = ctx_.Viewer;
  // This must come before the file is removed: a second click during a recording would otherwise
  // delete the movie being written.
  if (ctx_.State.FRecordingMovie || !viewer) return;
  // The path is fixed, so each new recording replaces the last movie.
  QFile::remove(QString::fromStdString(path));
  if (!FMovie) FMovie = std::make_unique<TAviWriter>();
  static const char* kFilterName = "RecordingKeyFilter";
  // The filter is made at the first recording and found by name afterwards. A second one would be
  // installed with every recording.
  if (!guard_.findChild<QObject*>(kFilterName)) {
    auto* filter = new RecordingKeyFilter(*this, &guard_);
    filter->setObjectName(kFilterName);
    if (ctx_.Window) ctx_.Window->installEventFilter(filter);
    viewer->installEventFilter(filter);
  }
  // The movie is sized in device pixels: a view of 800 x 600 at a ratio of 1.5 gives 1200 x 900.
  const QSize size = viewer->size() * viewer->devicePixelRatio();
  QString error;
  // The flag follows the file: a movie that cannot be made is reported and
  // the timer stays off.
  ctx_.State.FRecordingMovie = FMovie->Open(QString::fromStdString(path), size.width(), size.height(), fps, &error);
  if (!ctx_.State.FRecordingMovie) {
    tmrRecord->stop();
    ShowError("The movie could not be recorded: " + error.toStdString());
    return;
  }
  // Kept only once the file is open, so a failed start leaves "Camera Record" at its earlier rate.
  FRecordFps = fps;
  // Negative means no picture yet; the first tick sets the movie's time zero.
  FFirstPictureAt = -1;
  tmrRecord->setInterval(RecordIntervalMs(fps));
  tmrRecord->start();
  if (CameraRecord1) CameraRecord1->setChecked(true);
}

void TCaptureArea::CameraRecord1Click(bool checked) {
  if (checked) {
    if (ctx_.State.FRecordingMovie || !ctx_.Viewer) return;
    if (!FMovie) FMovie = std::make_unique<TAviWriter>();
    N5FPS1Click(FRecordFps);
    // The click has already ticked the item. N5FPS1Click may have returned without starting, so
    // the tick is set again from the real state.
    if (CameraRecord1) CameraRecord1->setChecked(ctx_.State.FRecordingMovie);
    return;
  }
  if (!ctx_.State.FRecordingMovie) return;
  StopRecording(false);
  ShowInformation("Recording Stopped. file called HalvorixMov.avi");
}

void TCaptureArea::BuildCaptureMenus() {
  // A second call adds nothing.
  if (mnuScreenShot) return;
  QMenu* display = ctx_.Menus->TopMenu("Display");
  display->addSeparator();
  mnuScreenShot = display->addAction("Take Screen Shot", &guard_, [this] { mnuScreenShotClick(); });
  QMenu* movie = display->addMenu("Record AVI movie file");
  for (int fps : {5, 10, 15, 20, 30})
    movie->addAction(QStringLiteral("%1 FPS").arg(fps), &guard_, [this, fps] { N5FPS1Click(fps); });
  CameraRecord1 = display->addAction("Camera Record");
  CameraRecord1->setCheckable(true);
  // Connected to triggered, which setChecked does not emit, so starting and stopping can set the
  // tick without coming back into CameraRecord1Click.
  QObject::connect(CameraRecord1, &QAction::triggered, &guard_, [this](bool on) { CameraRecord1Click(on); });
}

// Frames count from 0: at 10 fps, 0.25 s is 2.5 and gives frame 2. A product of 2.9999999 becomes
// 3.0000009 and gives 3, not 2.
int TCaptureArea::MovieFrameAt(double seconds, int fps) {
  // A hair over, so that a picture taken on its frame's time is not put in
  // the frame before by rounding.
  return seconds <= 0 ? 0 : int(std::floor(seconds * fps + 1e-6));
}

// An empty movie has no picture to repeat, so it is left as it is and the answer is true.
bool TCaptureArea::FillMovieTo(int frames, QString* error) {
  while (FMovie->Frames() > 0 && FMovie->Frames() < frames)
    if (!FMovie->RepeatLastFrame(error)) return false;
  return true;
}

void TCaptureArea::tmrRecordTimer() {
  if (!ctx_.State.FRecordingMovie || !FMovie || !ctx_.Viewer) return;
  // The ticks come late whenever a frame takes longer to draw than the
  // rate's interval. The movie keeps real time: each picture goes into the
  // frame of the time it was taken, the frames it was late for repeat the
  // picture before it, and a picture whose frame is already written is left
  // out.
  const double now = ctx_.Clock.Seconds();
  if (FFirstPictureAt < 0) FFirstPictureAt = now;
  const int frame = MovieFrameAt(now - FFirstPictureAt, FMovie->Fps());
  // At 10 fps a tick at 0.25 s belongs to frame 2; with three frames written (0 to 2) it is
  // dropped.
  if (FMovie->Frames() > frame) return;
  QString error;
  // With two frames written, a tick at 0.52 s belongs to frame 5: three repeats bring the count to
  // 5, then the new picture becomes frame 5.
  if (FillMovieTo(frame, &error) && FMovie->AddFrame(ctx_.Viewer->grabFramebuffer(), 85, &error)) return;
  // Read before StopRecording closes the writer.
  const bool limit = FMovie->LimitReached();
  StopRecording(false);
  if (limit)
    ShowInformation("Recording stopped: the movie reached its largest size. Output to " + MoviePath());
  else
    ShowError("Recording stopped: " + error.toStdString());
}

// Works without a running recording too, then without a success message. A failed close is
// reported whatever tellUser says.
void TCaptureArea::StopRecording(bool tellUser) {
  if (tmrRecord) tmrRecord->stop();
  // Remembered before the flag is cleared, since the steps below depend on it. The plus one turns
  // a frame index into a count: stopping at 1.25 s at 10 fps is frame 12, so 13 frames.
  const bool was = ctx_.State.FRecordingMovie;
  ctx_.State.FRecordingMovie = false;
  if (CameraRecord1) CameraRecord1->setChecked(false);
  QString error;
  // The last picture stays on until the recording stops.
  if (was && FMovie && FMovie->IsOpen() && FFirstPictureAt >= 0)
    FillMovieTo(MovieFrameAt(ctx_.Clock.Seconds() - FFirstPictureAt, FMovie->Fps()) + 1, &error);
  FFirstPictureAt = -1;
  // Without a writer there is nothing to close, which counts as closed.
  const bool closed = !FMovie || FMovie->Close(&error);
  if (!closed)
    ShowError("The movie could not be finished: " + error.toStdString());
  else if (was && tellUser)
    ShowInformation("Recording stopped. Output to " + MoviePath());
}

// ---- asked by ShowClose ------------------------------------------------------------------------

void TCaptureArea::EndRecordingAtClose() {
  if (Recording()) StopRecording(false);
}

// Does nothing if EndRecordingAtClose ran before, because StopRecording clears the flag.
void TCaptureArea::StopRecordingForDestroy() {
  if (Recording()) {
    tmrRecord->stop();
    StopRecording(false);
  }
}

}  // namespace hx::chart
