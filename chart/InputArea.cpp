// The chart window's keys: polled once per pass of the frame loop so that a
// held key acts smoothly and in step with the frame interval, and seen first
// by the window (key preview) for its key combinations.
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QSpinBox>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "chart/InputArea.h"
#include "controls/Prompt.h"
#include "platform/gui/KeyState.h"
#include "scene/MarksLines.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Viewer.h"

namespace hx::chart {

namespace {

// Key preview: the window sees every key of its own widgets first. A key
// that no widget takes travels up to the window's parents and passes the
// application's filters again at each step; it is handled once.
class KeyPreview : public QObject {
 public:
  KeyPreview(TInputArea& w, QWidget* window, QObject* parent) : QObject(parent), w_(w), window_(window) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(o);
    if (!widget || !window_ || widget->window() != window_) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const Seen seen{e, e->type(), k->key(), k->timestamp(), k->isAutoRepeat()};
    if (seen == last_) return false;
    last_ = seen;
    if (e->type() == QEvent::KeyPress) {
      w_.FormKeyDown(k->key(), k->modifiers());
      if (!k->text().isEmpty()) w_.FormKeyPress(k->text());
    } else if (!k->isAutoRepeat()) {
      w_.FormKeyUp(k->key(), k->modifiers());
    }
    return false;
  }

 private:
  struct Seen {
    const QEvent* event = nullptr;
    QEvent::Type type = QEvent::None;
    int key = 0;
    quint64 time = 0;
    bool repeat = false;
    bool operator==(const Seen&) const = default;
  };
  TInputArea& w_;
  QWidget* window_;
  Seen last_;
};

}  // namespace

TInputArea::TInputArea(TChartContext& ctx, TNeeds& needs) : ctx_(ctx), needs_(needs) {}

TInputArea::~TInputArea() = default;

void TInputArea::ZoomStep(bool zoomIn, float& sceneScale, float& focalLength) {
  if (zoomIn) {
    if (sceneScale != 1 || focalLength >= 50)
      sceneScale += 1;
    else
      focalLength += 2;
  } else if (sceneScale != 1) {
    sceneScale -= 1;
  } else if (focalLength > 22) {
    focalLength -= 2;
  }
}

float TInputArea::ArrowFactor(bool shift, bool skyCamera) {
  const float f = shift ? 6.0f : 0.5f;
  return skyCamera ? f / 10 : f;
}

TInputArea::TSkyPageStep TInputArea::SkyPageStep(bool up, bool down, float distance, float depthOfView,
                                                 float farDepthOfView, float camResDepthOfView) {
  TSkyPageStep r{distance, depthOfView};
  // Both keys look at the distance the pass started from.
  if (up) {
    if (distance > 3) r.Distance *= 0.9f;
    // Close in again, the view needs no more than the resolution gives.
    if (distance <= 512 && r.DepthOfView != camResDepthOfView) r.DepthOfView = camResDepthOfView;
  }
  if (down) {
    if (distance > 512 && farDepthOfView > r.DepthOfView) r.DepthOfView = farDepthOfView;
    if (distance < 900) r.Distance *= 1.1f;
  }
  return r;
}

void TInputArea::ProcessKeys(double deltaTime, bool& refresh, bool& movedByKeys) {
  sg::SceneViewer* viewer = ctx_.Viewer;
  if (!viewer) return;
  sg::Camera* cam = viewer->camera;
  sg::Camera* SkyCamera = ctx_.Parts.SkyCamera;
  sg::Dummy* SkyCube = ctx_.Parts.SkyCube;
  sg::Dummy* BoatCube = ctx_.Parts.BoatCube;
  TChartState& st = ctx_.State;
  const bool sky = cam && cam == SkyCamera;
  if (needs_.TestRotationRunning() && SkyCamera) SkyCamera->moveAroundTarget(0, 1.5f);

  const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive &&
                      (viewer->hasFocus() || (ctx_.Window && ctx_.Window->isAncestorOf(QApplication::focusWidget())));
  if (active && cam) {
    const bool shift = IsKeyDown(Qt::Key_Shift);
    const float f = ArrowFactor(shift, sky);
    if (needs_.Roaming()) ProcessRoam(deltaTime * (shift ? 40 : 10), refresh);
    for (const auto& [key, in] : {std::pair{int(Qt::Key_Z), true}, std::pair{int(Qt::Key_X), false}}) {
      if (!IsKeyDown(key)) continue;
      ZoomStep(in, cam->sceneScale, cam->focalLength);
      movedByKeys = true;
      ctx_.Requests.Raise(TFrameRequest::Rescale);
    }
    const bool up = IsKeyDown(Qt::Key_PageUp), down = IsKeyDown(Qt::Key_PageDown);
    if (up || down) {
      movedByKeys = true;
      ctx_.Requests.Raise(TFrameRequest::Rescale);
      if (sky) {
        const float d = cam->distanceToTarget();
        const float resolutionDepth = needs_.SkyResolutionDepthOfView();
        const TSkyPageStep step = SkyPageStep(up, down, d, cam->depthOfView, FSkyFarDepthOfView, resolutionDepth);
        if (step.Distance != d && d > 0) cam->adjustDistanceToTarget(step.Distance / d);
        cam->depthOfView = step.DepthOfView;
      } else {
        if (up && st.FNetClearance > 0.5f) st.FNetClearance -= 0.5f;
        if (down && st.FNetClearance < 14000) st.FNetClearance += 0.5f;
        refresh = true;
      }
    }
    struct Arrow {
      int key;
      float a, b;  // multipliers of (x, z) and (z, -x) of the reference direction
    };
    for (const Arrow& k : {Arrow{Qt::Key_Up, 1, 0}, Arrow{Qt::Key_Down, -1, 0}, Arrow{Qt::Key_Left, 0, 1},
                           Arrow{Qt::Key_Right, 0, -1}}) {
      if (!IsKeyDown(k.key)) continue;
      refresh = true;
      movedByKeys = true;
      if (sky && SkyCube) {
        // Forward is away from the camera: minus its offset from the target.
        const QVector3D rel = cam->absolutePosition() - SkyCube->absolutePosition();
        const float dx = -rel.x(), dz = -rel.z();
        SkyCube->setPosition(SkyCube->position() + QVector3D(k.a * dx + k.b * dz, 0, k.a * dz - k.b * dx) * f);
      } else if (BoatCube) {
        const QVector3D dir = BoatCube->direction();
        QVector3D p = BoatCube->position() +
                      QVector3D(k.a * dir.x() + k.b * dir.z(), 0, k.a * dir.z() - k.b * dir.x()) * f;
        p.setY(ctx_.Heights->TerrainHeightAt(p.x(), p.z()));
        BoatCube->setPosition(p);
      }
    }
  }
  // The boat turns by hand also while another program has the focus.
  for (const auto& [key, turn] : {std::pair{int(Qt::Key_F11), -2.0f}, std::pair{int(Qt::Key_F12), 2.0f}}) {
    if (!IsKeyDown(key)) continue;
    movedByKeys = true;
    if (sky) {
      refresh = true;
      continue;
    }
    st.FBoatHeading = std::fmod(st.FBoatHeading + turn + 360.0f, 360.0f);
    if (BoatCube) needs_.TurnBoatTo(st.FBoatHeading);
    st.FCourse = st.FBoatHeading;
  }
}

float TInputArea::RoamSteps(Qt::MouseButtons buttons) {
  const bool left = buttons & Qt::LeftButton, right = buttons & Qt::RightButton;
  if (left && right) return 7;  // eight forward, one back
  if (left) return 1;
  if (right) return -1;
  return 0;
}

void TInputArea::ProcessRoam(double step, bool& refresh) {
  sg::Camera* GLCameraRoam = ctx_.Parts.GLCameraRoam;
  sg::Dummy* DCRoam = ctx_.Parts.DCRoam;
  if (!GLCameraRoam || !DCRoam) return;
  if ((FRoamButtons & Qt::MiddleButton) || IsKeyDown(Qt::Key_Escape)) {
    FRoamButtons = Qt::NoButton;
    needs_.EndRoaming();
    return;
  }
  if (const float n = RoamSteps(FRoamButtons); n != 0) {
    const float before = DCRoam->position().y();
    DCRoam->setPosition(DCRoam->position() + GLCameraRoam->viewDirection() * float(n * step));
    if (FRoamButtons & Qt::RightButton) FRoamHeight += DCRoam->position().y() - before;
    refresh = true;
  }
  // Mouse look: the mouse's offset from the centre turns the camera, and the
  // mouse goes back to the centre for the next pass.
  QPoint centre;
  if (RoamCentre) {
    centre = RoamCentre();
  } else if (const QScreen* s = ctx_.Window ? ctx_.Window->screen() : nullptr) {
    centre = QPoint(s->size().width() / 2, s->size().height() / 2);
  }
  const QPoint m = QCursor::pos();
  if (m != centre) {
    GLCameraRoam->moveAroundTarget(float(centre.y() - m.y()) * 0.25f, float(centre.x() - m.x()) * 0.25f);
    refresh = true;
  }
  if (RoamCentre)
    QCursor::setPos(centre);
  else
    CentreMouseCursor();
}

void TInputArea::RoamButton(Qt::MouseButton button, bool down) {
  if (down)
    FRoamButtons |= button;
  else
    FRoamButtons &= ~button;
}

void TInputArea::CentreMouseCursor() {
  if (!ctx_.Viewer || ctx_.Viewer->cursor().shape() != Qt::BlankCursor) return;
  if (QScreen* s = ctx_.Window ? ctx_.Window->screen() : nullptr) {
    const QSize size = s->size();
    QCursor::setPos(s, size.width() / 2, size.height() / 2);
  }
}

// ---- keys ----------------------------------------------------------------------------------------

void TInputArea::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (key == Qt::Key_F9 || key == Qt::Key_F10) FTrackKeyReleased = false;
  if (modifiers & Qt::ShiftModifier) FShiftWhileDrawing = true;
  if (key == Qt::Key_F1) needs_.ShowHelp();
}

void TInputArea::FormKeyUp(int, Qt::KeyboardModifiers modifiers) {
  FTrackKeyReleased = true;
  // A line drawn with Shift held ends when Shift is let go.
  scene::TMarksLines* MarksLines = ctx_.MarksLines;
  if (MarksLines && MarksLines->EditMode() == 4 && FShiftWhileDrawing && !(modifiers & Qt::ShiftModifier)) {
    FShiftWhileDrawing = false;
    MarksLines->SetEditMode(0);
    ctx_.Viewer->setCursor(Qt::ArrowCursor);
    if (auto* hud = ctx_.Scene->root().findChild("MouseInfoHUD")) hud->visible = false;
  }
}

void TInputArea::FormKeyPress(const QString& text) {
  if (text.isEmpty()) return;
  const QChar c = text.at(0);
  const QChar letter = c.toUpper();
  auto held = [this](int key) { return needs_.KeyHeld(key); };
  // The key of this press counts as held whether or not the key-state
  // filter has seen it yet.
  auto down = [&](int key, char ch) { return letter == QChar(ch) || held(key); };
  const bool shift = held(Qt::Key_Shift);
  if (needs_.RecordingMovie() && letter == 'E') {
    needs_.StopMovie();
    return;
  }
  if (shift && down(Qt::Key_D, 'D') && down(Qt::Key_B, 'B') && (letter == 'D' || letter == 'B')) {
    FDebugMenuVisible = !FDebugMenuVisible;
    needs_.ShowDebugMenu(FDebugMenuVisible);
    if (FDebugMenuVisible) ShowInformation("Warning! this menu is used at your own risk");
    return;
  }
  // Shift + B with "+", "-" or "r": the boat grows, shrinks or takes its own
  // size again. With Shift held "-" may come as "_" and "+" as "=".
  if (shift && held(Qt::Key_B) && letter != 'B') {
    const int mode = (c == '+' || c == '=') ? 0 : (c == '-' || c == '_') ? 1 : letter == 'R' ? 2 : -1;
    if (mode >= 0) {
      needs_.ScaleBoat(mode);
      return;
    }
  }
  if (c == '-') needs_.StepWireOut(false);
  if (c == '+' || c == '=') needs_.StepWireOut(true);
}

void TInputArea::InstallKeyPreview() { qApp->installEventFilter(new KeyPreview(*this, ctx_.Window, &guard_)); }

}  // namespace hx::chart
