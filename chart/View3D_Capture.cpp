// The chart window's screenshots, AVI movies and frame-rate figures.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QTimer>

#include "chart/Screenshot.h"
#include "chart/View3D.h"
#include "controls/Prompt.h"
#include "foundation/Records.h"
#include "platform/gui/Jpeg.h"
#include "scenegraph/Viewer.h"

namespace hx::chart {

namespace {

// "E" ends a recording wherever the window's focus is.
class RecordingKeyFilter : public QObject {
 public:
  // The window is the parent, so Qt deletes the filter with it and window_ stays valid for the
  // filter's whole life.
  explicit RecordingKeyFilter(TView3Dfrm& w) : QObject(&w), window_(w) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // Outside a recording E passes through untouched; during one it is swallowed, so the focused
    // control never sees it.
    if (e->type() == QEvent::KeyPress && window_.FRecording && static_cast<QKeyEvent*>(e)->key() == Qt::Key_E) {
      window_.StopRecording(true);
      return true;
    }
    return false;
  }

 private:
  TView3Dfrm& window_;
};

// Milliseconds per frame, rounded to a whole number: 1000 / 15 = 66.7 gives 67. Any rate not
// listed runs at the 30 FPS interval, 33.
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

QImage TView3Dfrm::WindowImage() { return GrabChartWindow(*this); }

// Returns false with the reason in error, which may be null. An empty picture is never passed to
// writeJpeg, so that case needs its own text.
bool TView3Dfrm::SaveScreenshot(const std::string& path, std::string* error) {
  // Pending repaints are handled first, so that the picture shows the window's current state.
  QCoreApplication::processEvents();
  const QImage image = WindowImage();
  QString why;
  if (image.isNull() || !writeJpeg(image, QString::fromStdString(path), 90, &why)) {
    if (error) *error = image.isNull() ? std::string("the window has no picture") : why.toStdString();
    return false;
  }
  return true;
}

void TView3Dfrm::mnuScreenShotClick() {
  QCoreApplication::processEvents();
  const QString proposed = QString::fromStdString(AppClass.Title) + ".jpg";
  const QString path = QFileDialog::getSaveFileName(this, QString(), proposed, "JPEG Image File (*.jpg *.jpeg)");
  if (path.isEmpty()) return;  // cancelled: nothing saved
  std::string error;
  if (!SaveScreenshot(path.toStdString(), &error)) ShowError("The screenshot was not saved: " + error);
}

std::string TView3Dfrm::MoviePath() const { return ConfigRecord.DataPath + "/HalvorixMov.avi"; }

void TView3Dfrm::N5FPS1Click(int fps) {
  const std::string path = MoviePath();
  ShowMessage(PromptIcon::Information, "To stop recording press E on your keyboard.", {}, false);
  if (!tmrRecord) return;
  // Must come before the remove below, or a second start would delete the movie being written.
  if (FRecording || !GLSceneViewer1) return;
  QFile::remove(QString::fromStdString(path));
  if (!FMovie) FMovie = std::make_unique<TAviWriter>();
  static const char* kFilterName = "RecordingKeyFilter";
  // The named child marks the set-up as done. A second pass would connect the timer again, and
  // each tick would then add two frames.
  if (!findChild<QObject*>(kFilterName)) {
    auto* filter = new RecordingKeyFilter(*this);
    filter->setObjectName(kFilterName);
    installEventFilter(filter);
    // A key press goes to the focused widget first and reaches the window only if ignored, so the
    // viewer is watched too.
    GLSceneViewer1->installEventFilter(filter);
    connect(tmrRecord, &QTimer::timeout, this, [this] { tmrRecordTimer(); });
  }
  // Frames are grabbed in device pixels, so the movie needs that size: an 800 x 600 view at ratio
  // 2 gives 1600 x 1200.
  const QSize size = GLSceneViewer1->size() * GLSceneViewer1->devicePixelRatio();
  QString error;
  // The flag follows the file: a movie that cannot be made is reported and
  // the timer stays off.
  FRecording = FMovie->Open(QString::fromStdString(path), size.width(), size.height(), fps, &error);
  if (!FRecording) {
    tmrRecord->stop();
    ShowError("The movie could not be recorded: " + error.toStdString());
    return;
  }
  // Kept only after a successful open; Camera Record starts again at this rate.
  FRecordFps = fps;
  tmrRecord->setInterval(RecordIntervalMs(fps));
  tmrRecord->start();
  if (CameraRecord1) CameraRecord1->setChecked(true);
}

void TView3Dfrm::CameraRecord1Click(bool checked) {
  if (checked) {
    if (FRecording || !GLSceneViewer1) return;
    if (!FMovie) FMovie = std::make_unique<TAviWriter>();
    N5FPS1Click(FRecordFps);
    // The click has already ticked the entry; this clears it again if the movie could not be
    // opened.
    if (CameraRecord1) CameraRecord1->setChecked(FRecording);
    return;
  }
  if (!FRecording) return;
  StopRecording(false);
  ShowInformation("Recording Stopped. file called HalvorixMov.avi");
}

void TView3Dfrm::BuildCaptureMenus() {
  // The first action doubles as the sign that the menus exist, so a repeated call adds no
  // duplicates.
  if (mnuScreenShot) return;
  QMenu* display = ToolsMenu->TopMenu("Display");
  display->addSeparator();
  mnuScreenShot = display->addAction("Take Screen Shot", this, [this] { mnuScreenShotClick(); });
  QMenu* movie = display->addMenu("Record AVI movie file");
  for (int fps : {5, 10, 15, 20, 30})
    movie->addAction(QStringLiteral("%1 FPS").arg(fps), this, [this, fps] { N5FPS1Click(fps); });
  CameraRecord1 = display->addAction("Camera Record");
  CameraRecord1->setCheckable(true);
  // triggered comes from the user's click and not from setChecked, so ticking the entry in code
  // does not start or stop a recording.
  connect(CameraRecord1, &QAction::triggered, this, [this](bool on) { CameraRecord1Click(on); });
}

void TView3Dfrm::tmrRecordTimer() {
  if (!FRecording || !FMovie || !GLSceneViewer1) return;
  QString error;
  if (FMovie->AddFrame(GLSceneViewer1->grabFramebuffer(), 85, &error)) return;
  // Asked before StopRecording closes the movie, so the answer belongs to the frame that failed.
  const bool limit = FMovie->LimitReached();
  StopRecording(false);
  if (limit)
    ShowInformation("Recording stopped: the movie reached its largest size. Output to " + MoviePath());
  else
    ShowError("Recording stopped: " + error.toStdString());
}

// The timer and flag go off before the file is closed and any message appears, so no tick can add
// a frame meanwhile. A failed close is reported even when tellUser is false.
void TView3Dfrm::StopRecording(bool tellUser) {
  if (tmrRecord) tmrRecord->stop();
  const bool was = FRecording;
  FRecording = false;
  if (CameraRecord1) CameraRecord1->setChecked(false);
  QString error;
  const bool closed = !FMovie || FMovie->Close(&error);
  if (!closed)
    ShowError("The movie could not be finished: " + error.toStdString());
  else if (was && tellUser)
    ShowInformation("Recording stopped. Output to " + MoviePath());
}

}  // namespace hx::chart
