// The mouse over the chart's 3D view: what a press picks, the range, bearing
// and depth read-out under the cursor with its mirrors on the plotter and the
// 2D map, dragging a mark, and orbit, pan and zoom of the cameras.
#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QBoxLayout>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <cmath>

#include "chart/CameraRig.h"
#include "mapedit/ChartWindow.h"
#include "chart/InputArea.h"
#include "foundation/Format.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "mapedit/MapFrm.h"
#include "mapedit/NetInfo.h"
#include "platform/Messages.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"

namespace hx::chart {

namespace {

// A null object gives false, so the result of a pick that hit nothing can be passed straight in.
bool IsBearingObject(const sg::SceneObject* o) {
  return o && (o->name == "BearingArrow" || o->name == "BearingText" || o->name == "BearingLine");
}

// The boat model or one of its parts (the loaded model is "BoatForm").
bool IsBoat(const sg::SceneObject* o, const sg::SceneObject* boatModel) {
  // Climbs from the hit part through its parents, so a hit on a detail deep inside the loaded
  // model still counts as the boat. A null hit skips the loop and gives false.
  for (; o; o = o->parent())
    if (o->name == "BoatForm" || (boatModel && o == boatModel)) return true;
  return false;
}

// The viewer's mouse events, routed to the window's handlers. While roaming
// the buttons only steer the roam rig (polled by the frame loop).
class ViewerMouse : public QObject {
 public:
  // The parent is the area's guard object, so the filter ends together with the area it refers to.
  // Qt takes a destroyed filter off the watched widget by itself.
  ViewerMouse(TInputArea& w, TInputArea::TNeeds& needs, sg::SceneViewer* viewer, QObject* parent)
      : QObject(parent), w_(w), needs_(needs), viewer_(viewer) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // The view's menu comes with a right click that did not drag (below):
    // a right drag zooms.
    if (e->type() == QEvent::ContextMenu) return true;
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::MouseButtonRelease:
        break;
      default:
        return QObject::eventFilter(watched, e);
    }
    // The cast holds only because the switch above lets nothing but the four mouse event types
    // through. A type added there must also be a QMouseEvent.
    auto* m = static_cast<QMouseEvent*>(e);
    if (needs_.Roaming()) {
      // Presses and releases only: the roam rig reads the held buttons.
      if (e->type() == QEvent::MouseButtonRelease)
        w_.RoamButton(m->button(), false);
      else if (e->type() != QEvent::MouseMove)
        w_.RoamButton(m->button(), true);
      // False passes the event on to the viewer as well. The window's press, move and release
      // handlers are skipped, so roaming picks, places and drags nothing.
      return false;
    }
    const QPoint p = m->position().toPoint();
    switch (e->type()) {
      case QEvent::MouseButtonDblClick:
        // Qt sends a double click in place of the second press, so it is handled as a press too.
        // The double click handler must run first: it reads the mark found by the first press, and
        // GLSceneViewer1MouseDown clears that flag at its start.
        w_.GLSceneViewer1DblClick();
        [[fallthrough]];
      case QEvent::MouseButtonPress: {
        // The count before and after the press tells whether it opened the menu of a mark, the
        // boat or a target. If it did, the release of the right button must not open the view's
        // menu as well.
        const int menus = w_.MenusOpened();
        if (m->button() == Qt::RightButton) rightAt_ = p;
        w_.GLSceneViewer1MouseDown(m->button(), m->buttons(), m->modifiers(), p.x(), p.y());
        if (m->button() == Qt::RightButton) rightMenu_ = w_.MenusOpened() != menus;
        break;
      }
      case QEvent::MouseMove:
        w_.GLSceneViewer1MouseMove(m->buttons(), m->modifiers(), p.x(), p.y());
        break;
      default:
        w_.GLSceneViewer1MouseUp(p.x(), p.y());
        // A right button let go within 3 pixels of its press, across and down added together,
        // counts as a click. Pressed at (100, 100) and let go at (102, 101) gives 3 and opens the
        // menu; (102, 102) gives 4 and was a zoom drag.
        if (m->button() == Qt::RightButton && !rightMenu_ && (p - rightAt_).manhattanLength() < 4)
          needs_.PopupViewMenu(viewer_->mapToGlobal(p));
        break;
    }
    return false;
  }

 private:
  TInputArea& w_;
  TInputArea::TNeeds& needs_;
  sg::SceneViewer* viewer_;
  QPoint rightAt_;
  bool rightMenu_ = false;
};

// A release over the left tool bar puts the view's cursor back.
class ToolbarMouse : public QObject {
 public:
  ToolbarMouse(TInputArea& w, QObject* parent) : QObject(parent), w_(w) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) w_.pnlLeftToolbarMouseUp();
    return QObject::eventFilter(watched, e);
  }

 private:
  TInputArea& w_;
};

// The two pointers of the program: a 32 x 32 arrow with the pressed mouse
// button marked, hot spot at the arrow's tip.
QCursor ButtonCursor(bool right) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF arrow[] = {{1, 1}, {1, 17}, {5, 13}, {8, 20}, {10, 19}, {7, 12}, {12, 12}};
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawPolygon(arrow, 7);
  // The mouse body with the button filled.
  const QRectF body(16, 14, 12, 16);
  p.setBrush(Qt::white);
  p.drawRoundedRect(body, 5, 5);
  p.setBrush(QColor(200, 0, 0));
  // The body spans x 16 to 28, so the buttons are its halves: 16 to 22 on the left and 22 to 28 on
  // the right. The line drawn next at x 22 parts them.
  p.drawRect(right ? QRectF(22, 14, 6, 6) : QRectF(16, 14, 6, 6));
  p.drawLine(QPointF(22, 14), QPointF(22, 20));
  p.end();
  return QCursor(pm, 1, 1);
}

}  // namespace

// The first call must come after the application object exists, because the pointers are drawn
// into pixmaps. Numbers other than -24 and -25 give the plain arrow.
QCursor TInputArea::ChartCursor(int number) {
  // Made once: the cursors live as long as the program.
  static const QCursor left = ButtonCursor(false), right = ButtonCursor(true);
  if (number == -24) return left;
  if (number == -25) return right;
  return QCursor(Qt::ArrowCursor);
}

// ---- creation -------------------------------------------------------------------------

void TInputArea::CreateMouseControls(QWidget* pnlTools, QWidget* pnlLeftToolbar) {
  QWidget* window = ctx_.Window;
  sg::SceneViewer* GLSceneViewer1 = ctx_.Viewer;
  sg::Dummy* BoatCube = ctx_.Parts.BoatCube;
  sg::ArrowLine* GLHeadingVector = ctx_.Parts.GLHeadingVector;
  // The read-out label doubles as the mark that creation is done. A second call returns here and
  // so installs no second set of event filters, which would handle each click twice. A call before
  // the viewer or the window exists does nothing and can be repeated later.
  if (txtMouse || !GLSceneViewer1 || !window) return;
  txtMouse = new QLabel(window);
  txtMouse->setObjectName("txtMouse");
  txtMouse->setMinimumHeight(18);
  // Light on the window's black, whatever the colour scheme does to palettes.
  txtMouse->setStyleSheet("QLabel { color: white; background: black; padding: 1px 6px; }");
  if (auto* box = qobject_cast<QBoxLayout*>(window->layout())) box->addWidget(txtMouse);

  // On the top tool bar, after the palette button.
  btnMouse = new QPushButton("Click", pnlTools ? pnlTools : window);
  btnMouse->setObjectName("btnMouse");
  btnMouse->setToolTip("Click 3D terrain to set depth min/max values");
  if (auto* row = pnlTools ? qobject_cast<QBoxLayout*>(pnlTools->layout()) : nullptr) {
    QWidget* start = needs_.PaletteStartButton();
    // A missing palette button, or one that sits in another layout, gives -1, and "Click" then
    // goes to the front of the row.
    const int after = start ? row->indexOf(start) : -1;
    row->insertWidget(after >= 0 ? after + 1 : 0, btnMouse);
  }
  // The guard object is the receiver, so the connection ends with the area even though the button
  // belongs to a widget that may live longer.
  QObject::connect(btnMouse, &QPushButton::clicked, &guard_, [this] { btnMouseClick(); });

  DriftAngle1 = new QAction("Drift Angle", window);
  DriftAngle1->setObjectName("DriftAngle1");
  DriftAngle1->setCheckable(true);
  // Checked only through a terrain click: the click handler sets it.
  QObject::connect(DriftAngle1, &QAction::triggered, &guard_, [this] {
    // Qt has already flipped a checkable action when it reports the trigger. Flipping it back
    // restores the state before the click, which DriftAngle1Click needs to tell whether a line is
    // being shown. setChecked does not trigger the action again, so this cannot loop.
    DriftAngle1->setChecked(!DriftAngle1->isChecked());
    DriftAngle1Click();
  });
  ctx_.Menus->TopMenu("Display")->addAction(DriftAngle1);
  // Beside the heading arrow and as long, so that the angle between the two
  // reads at a glance; dashed to tell them apart. Clicks go through it.
  if (BoatCube && !FDriftLine) {
    // As a child of the boat's cube the line moves and turns with it. Its two nodes run along its
    // own z axis, and SetDriftLine only turns that axis and makes the line visible.
    FDriftLine = BoatCube->addNew<sg::Lines>("DriftLine");
    const float length = GLHeadingVector ? GLHeadingVector->height : 200.0f;
    FDriftLine->addNode({0, 0, 0});
    FDriftLine->addNode({0, 0, length});
    FDriftLine->setPosition(0, 1, 0);
    FDriftLine->lineColour = sg::Colour(0, 1, 1, 1);
    FDriftLine->lineWidth = 2;
    FDriftLine->pattern = 0xF0F0;
    FDriftLine->nodesVisible = false;
    FDriftLine->pickable = false;
    FDriftLine->visible = false;
  }

  // Without tracking Qt reports moves only while a button is held, and the read-out would not
  // follow a free cursor.
  GLSceneViewer1->setMouseTracking(true);
  GLSceneViewer1->installEventFilter(new ViewerMouse(*this, needs_, GLSceneViewer1, &guard_));
  if (pnlLeftToolbar) pnlLeftToolbar->installEventFilter(new ToolbarMouse(*this, &guard_));
}

void TInputArea::OpenMarkMenu(const QPoint& at) {
  QMenu* ppmMarkOptions = needs_.MarkMenuForSelection();
  if (!ppmMarkOptions) return;
  // Counted only when there is a menu to open. Without one the count stays as it was, and a right
  // click that did not drag still brings up the view's menu on release.
  ++FMenusOpened;
  PopupMenuAt(*ppmMarkOptions, at);
}

void TInputArea::PopupMenuAt(QMenu& menu, const QPoint& at) {
  if (PopupMenu)
    PopupMenu(menu, at);
  else
    menu.popup(at);
}

sg::Camera* TInputArea::CurrentCamera() const { return ctx_.Viewer ? ctx_.Viewer->camera : nullptr; }

void TInputArea::Beep() {
  ++FBeeps;
  QApplication::beep();
}

// ---- picking --------------------------------------------------------------------------

bool TInputArea::PickTerrainPoint(int x, int y, QVector3D& point) const {
  // The ray is tested against the terrain alone, so a mark or the boat in front of it does not get
  // in the way. The point is written only on a hit; after false it still holds what the caller put
  // there.
  sg::Camera* cam = CurrentCamera();
  sg::SceneViewer* GLSceneViewer1 = ctx_.Viewer;
  scene::TGLTerrainRenderer* TerrainRenderer1 = ctx_.Parts.TerrainRenderer1;
  if (!cam || !TerrainRenderer1 || !GLSceneViewer1) return false;
  const sg::Ray ray = cam->pixelToRay(QPointF(x, y), GLSceneViewer1->viewportSize());
  sg::RayHit hit;
  if (!TerrainRenderer1->rayCastIntersect(ray, hit)) return false;
  point = hit.point;
  return true;
}

// The climb stops at the first ancestor with a name or a tag, or at an object directly under the
// scene's root. The root itself is never climbed to.
sg::SceneObject* TInputArea::PickObject(int x, int y) const {
  sg::SceneViewer* GLSceneViewer1 = ctx_.Viewer;
  sg::Scene* Scene = ctx_.Scene;
  if (!GLSceneViewer1 || !GLSceneViewer1->camera || !Scene) return nullptr;
  sg::SceneObject* o = GLSceneViewer1->pick(QPointF(x, y)).object;
  // The unnamed parts of a composite mark stand for the mark.
  while (o && o->name.isEmpty() && o->tag == 0 && o->parent() && o->parent() != &Scene->root()) o = o->parent();
  return o;
}

QVector3D TInputArea::ScreenToSelectedPlane(int x, int y) const {
  sg::Camera* cam = CurrentCamera();
  sg::SceneViewer* GLSceneViewer1 = ctx_.Viewer;
  sg::SceneObject* FSelectedObject = needs_.SelectedObject();
  if (!FSelectedObject || !cam || !GLSceneViewer1) return {};
  // The plane lies at the selected object's current height, so the point belongs to that selection
  // only and has to be taken again when the selection changes.
  const float h = FSelectedObject->absolutePosition().y();
  const sg::Ray ray = cam->pixelToRay(QPointF(x, y), GLSceneViewer1->viewportSize());
  if (std::fabs(ray.direction.y()) < 1e-6f) return {};
  // How far along the ray the plane lies: from height 50 with direction y -0.5, a plane at -10
  // gives (-10 - 50) / -0.5 = 120. A level ray, or a plane behind the camera, gives the zero
  // vector, which GLSceneViewer1MouseMove reads as no anchor for a drag.
  const float t = (h - ray.origin.y()) / ray.direction.y();
  if (t <= 0) return {};
  return ray.origin + ray.direction * t;
}

QVector3D TInputArea::SkyPanStep(int fromX, int fromY, int toX, int toY) const {
  sg::Camera* cam = CurrentCamera();
  sg::SceneViewer* GLSceneViewer1 = ctx_.Viewer;
  sg::Dummy* SkyCube = ctx_.Parts.SkyCube;
  if (!cam || !GLSceneViewer1) return {};
  // The ground the cursor holds: the seabed where the drag step starts, else
  // the level of the camera's target.
  QVector3D held;
  // Both pixels are cast onto this one level, not onto the terrain twice. Otherwise a slope
  // between them would change the length of the step.
  const float level = PickTerrainPoint(fromX, fromY, held) ? held.y() : (SkyCube ? SkyCube->absolutePosition().y() : 0);
  const QSize viewport = GLSceneViewer1->viewportSize();
  QVector3D from, to;
  if (!RayAtLevel(cam->pixelToRay(QPointF(fromX, fromY), viewport), level, from) ||
      !RayAtLevel(cam->pixelToRay(QPointF(toX, toY), viewport), level, to))
    return {};
  // The camera moves with its target: moving the target by the ground's
  // offset brings the held point under the cursor again.
  const QVector3D step = from - to;
  // If the old pixel meets the level at x 10 and the new one at x 13, the step is -3 in x. The
  // height is left out so that a pan never lifts or lowers the target.
  return QVector3D(step.x(), 0, step.z());
}

bool TInputArea::RayAtLevel(const sg::Ray& ray, float level, QVector3D& point) {
  // Rays near the horizon meet the level far away: no step rather than a leap.
  if (ray.direction.y() > -0.02f || ray.direction.length() == 0) return false;
  // The ray points down by now, so a level at or above its start gives zero or less and is refused
  // below. At the flattest slope allowed, -0.02, a level 100 below is met 5000 direction lengths
  // away.
  const float t = (level - ray.origin.y()) / ray.direction.y();
  if (t <= 0) return false;
  point = ray.origin + ray.direction * t;
  return true;
}

std::string TInputArea::RHDescriptionAt(const QVector3D& point) {
  TKVTBitmapHDS* FHeightSource = ctx_.HeightSource;
  scene::TGLTerrainRenderer* TerrainRenderer1 = ctx_.Parts.TerrainRenderer1;
  if (!FHeightSource || !TerrainRenderer1) return "None";
  // The raster is read at the terrain's local x and y, so the scene point has to go into the
  // terrain's own frame first. Roughness and hardness are then rounded to whole numbers for the
  // class lookup.
  const QVector3D local = TerrainRenderer1->absoluteToLocal(point);
  const long r = std::lround(FHeightSource->InterpolatedRough(local.x(), local.y()));
  const long h = std::lround(FHeightSource->InterpolatedHard(local.x(), local.y()));
  return needs_.SeabedClassDescription(r, h);
}

// ---- texts -------------------------------------------------------------------------------

std::string TInputArea::CursorRangeText(bool metric, double metres) {
  // Exactly 1000 m still reads "1000.00m", while 1500 m reads "1.50km".
  if (metric) return metres > 1000 ? FormatFloat("0.00", metres / 1000) + "km" : FormatFloat("0.00", metres) + "m";
  // 200 m already reads as 200 / 1852, "0.11nm"; just below that the text stays in metres.
  return metres >= 200 ? FormatFloat("0.00", metres / 1852) + "nm" : FormatFloat("0.00", metres) + "m";
}

double TInputArea::FoldBearing(double bearing) {
  // Only one turn is added: -45 becomes 315, and -0.2 becomes 359.8 and then 0 below. Input has to
  // lie within one turn either way, because what is still negative or past 359.5 afterwards ends
  // as 0, whatever its direction.
  if (bearing < 0) bearing += 360;
  // "000" rounds 359.5 and up to 360, which reads as north.
  if (bearing >= 359.5 || bearing < 0) bearing = 0;
  return bearing;
}

std::string TInputArea::CursorReadoutText(const std::string& range, double bearing, const std::string& depth) {
  return "Cursor: Rng " + range + " Brg " + FormatFloat("000", bearing) + " Depth " + depth + " " +
         HalvorixRecord.DepthUnitSuffix;
}

bool TInputArea::SkyZoomAllowed(float f, float distance) {
  // A factor of exactly 1 is refused, as it moves nothing. At 256 or beyond only a step nearer
  // passes, and at 3 or closer only a step away, so the camera can always return into the range.
  // The distance tested is the one before the step.
  return (f > 1 && distance < 256) || (f < 1 && distance > 3);
}

void TInputArea::MouseZoom(float f, float& sceneScale, float& focalLength) {
  // Zooming in uses up the focal length first and then the scene scale; zooming out takes the
  // scale back first. From scale 1 and focal length 49, a factor of 1.1 gives 53.9, and the next
  // such step leaves the focal length alone and makes the scale 1.1.
  if (f > 1) {
    if (sceneScale != 1 || focalLength >= 50)
      sceneScale *= f;
    else
      focalLength *= f;
  } else if (sceneScale > 1) {
    sceneScale *= f;
  } else if (focalLength > 22) {
    focalLength *= f;
  }
}

// ---- button press ----------------------------------------------------------------------

void TInputArea::GLSceneViewer1DblClick() {
  // The press before it picked a mark: its panel opens and stays for the pick
  // this double click makes.
  if (!FMarkPicked || !needs_.SelectedObject()) return;
  needs_.ShowSelectedMarkDetails(true);
  // Used up by the press that follows within the same double click. That press creates no mark and
  // would otherwise call ShowMarksPanel(false), hiding the panel just opened.
  FPanelShownByDblClick = true;
  // The text takes the focus once the clicks are over.
  needs_.FocusMarksPanelText();
}

void TInputArea::GLSceneViewer1MouseDown(Qt::MouseButton, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                         int x, int y) {
  sg::SceneViewer* GLSceneViewer1 = ctx_.Viewer;
  scene::TMarksLines* MarksLines = ctx_.MarksLines;
  TKVTBitmapHDS* FHeightSource = ctx_.HeightSource;
  QWidget* window = ctx_.Window;
  if (!GLSceneViewer1 || !GLSceneViewer1->isEnabled() || !GLSceneViewer1->camera || !MarksLines) return;
  if (GLSceneViewer1->cursor().shape() == Qt::BlankCursor) return;
  if (!FHeightSource || FHeightSource->LoaderState.load() != 2) return;
  // The buttons held decide, not the one that went down: pressing the left while the right is
  // still down makes both true.
  const bool left = buttons & Qt::LeftButton, right = buttons & Qt::RightButton, middle = buttons & Qt::MiddleButton;
  const QPoint global = GLSceneViewer1->mapToGlobal(QPoint(x, y));

  FLastMouseX = x;
  FLastMouseY = y;
  // Cleared on each accepted press, so a double click sees only what its own first press picked.
  FMarkPicked = false;
  // Orbit, pan and zoom need the focus. Without it GLSceneViewer1MouseMove sets the last position
  // to the current one before it works out a step, and each step comes out as zero.
  if (!window->isMinimized()) GLSceneViewer1->setFocus();

  // What lies under the cursor before the terrain is clicked.
  const int32_t mode = MarksLines->EditMode();
  // DragMarkStep sets mode 2 once a mark has moved, and that mode skips this check. In mode 0 the
  // boat and the targets take the click for themselves and nothing is placed behind them. In the
  // other modes an existing mark or the bearing marker refuses it.
  if (mode != 2) {
    sg::SceneObject* under = nullptr;
    try {
      under = PickObject(x, y);
    } catch (...) {
      return;
    }
    if (mode == 0) {
      if (IsBoat(under, ctx_.Parts.BoatModel)) {
        needs_.ClearHighlight();
        needs_.SetMarkGrabbed(false);
        needs_.ShowMarksPanel(false);
        // Any button clears the highlight and ends the press here; only the right one opens the
        // menu. The count must go up as well, or the release would open the view's menu on top.
        if (QMenu* popScaleBoat = needs_.BoatScaleMenu(); right && popScaleBoat) {
          ++FMenusOpened;
          PopupMenuAt(*popScaleBoat, global);
        }
        return;
      }
      if (under && under->name.startsWith("Target")) {
        needs_.SelectTarget(under);
        if (QMenu* PopTarget = needs_.TargetMenu(); right && PopTarget) {
          ++FMenusOpened;
          PopupMenuAt(*PopTarget, global);
        }
        return;
      }
    } else if (under && (IsBearingObject(under) || under->name.startsWith("mk"))) {
      // A placing mode does not place onto a mark or the bearing marker.
      Beep();
      return;
    }
  }

  bool created = false;
  QVector3D at;
  if (PickTerrainPoint(x, y, at)) {
    // The request is cleared only on a hit, so a click that misses the terrain leaves it waiting
    // for the next one. Checking the action here does not trigger it, so DriftAngle1Click does not
    // run and hide the new line.
    if (FDriftRequest) {
      if (DriftAngle1) DriftAngle1->setChecked(true);
      SetDriftLine(at);
      FDriftRequest = false;
    }
    created = needs_.PlaceAtClick(x, y, at, modifiers & Qt::ShiftModifier);
  }
  // The mode is read again, since the placing above may have changed it.
  if (MarksLines->EditMode() == 0) window->unsetCursor();

  // What the click picked, now that a new object may lie under it.
  sg::SceneObject* picked = nullptr;
  try {
    picked = PickObject(x, y);
    const int32_t now = MarksLines->EditMode();
    if (picked) {
      const QString& name = picked->name;
      if (name == "BoatTrackLine" || name == "frtBoatStart")
        needs_.ShowTrackDetails(0);
      else if (name == "NetTrackLine" || name == "frtNetStart")
        needs_.ShowTrackDetails(1);
      else if (IsBearingObject(picked) && now != 5 && ctx_.Face)
        ctx_.Face->EndBearingMode();
    }
    // Mode 5 ends with this click whatever it hit. The local copy still held 5 in the test above,
    // so hitting a bearing object in that mode does not also end the bearing mode.
    if (now == 5) MarksLines->SetEditMode(0);
  } catch (...) {
    return;
  }
  // The second pick can miss an object just made, or hit something untagged instead. The newest
  // object is then taken as the one picked.
  if (created && (!picked || picked->tag == 0)) picked = MarksLines->LastObject();

  if (picked) {
    const bool track = picked->name.startsWith("trk");
    // The tag links a scene object to its entry in the marks list. Objects without an entry are
    // dropped here, so the earlier selection stays. Tracks can be selected but not grabbed.
    if (MarksLines->IndexOfMark(int32_t(picked->tag)) == -1) {
      picked = nullptr;
      needs_.SetMarkGrabbed(false);
    } else {
      needs_.SetMarkGrabbed(!track);
      if (!FPanelShownByDblClick) needs_.ShowMarksPanel(created);
      FPanelShownByDblClick = false;
      FMarkPicked = true;
    }
  }
  if (picked) {
    if (picked != needs_.SelectedObject()) needs_.SelectObject(picked);
    // The depth slider runs from the seabed under the mark to 100 above the water.
    TDepthSlider& s = FMarkDepthSlider;
    // Depths are negative under water, so d is positive there: a seabed at -40 gives d 40 and a
    // minimum of -40. With a lake altitude of 0 the maximum is 100 and the slider steps by 1; with
    // 200 it is 300 and the step is 10.
    const int d = int(std::lround(-ctx_.Heights->TerrainDepthAt(picked->absolutePosition())));
    if (s.Max < -d) s.Max = 1 - d;
    s.Min = -d;
    s.Max = LakeRecord.LakeAltitude + 100;
    s.Value = int(std::lround(ctx_.Heights->SceneHeightToDepth(picked->absolutePosition().y())));
    s.Increment = s.Max < 101 ? 1 : 10;
    ApplyMarkDepthSlider();
    needs_.ShowSelectedMarkDetails(created);
  }
  // Taken after the selection has changed, because the plane lies at the selected object's height.
  // The first drag step measures from this point.
  if (needs_.SelectedObject()) FDragAnchor = ScreenToSelectedPlane(x, y);

  // The hand shows only when a left drag would move the mark, which takes a grabbed mark and the
  // lock off. Otherwise the drag turns the camera.
  if (left)
    GLSceneViewer1->setCursor(!needs_.MarkGrabbed() || MarksPanelLocked() ? ChartCursor(-24) : Qt::PointingHandCursor);
  if (right) {
    GLSceneViewer1->setCursor(ChartCursor(-25));
    if (needs_.SelectedObject() && picked) OpenMarkMenu(global);
  }
  // Set last so that it replaces the button pointers above when the press starts a pan.
  if (middle || (right && (modifiers & Qt::ControlModifier))) GLSceneViewer1->setCursor(Qt::SizeAllCursor);
}

// ---- mouse move ------------------------------------------------------------------------

void TInputArea::CursorReadout(int x, int y, const QVector3D& at, Qt::MouseButtons buttons) {
  // The caller has already found a terrain hit and checked the height source and the renderer,
  // which are used here without a test.
  TKVTBitmapHDS* FHeightSource = ctx_.HeightSource;
  scene::TGLTerrainRenderer* TerrainRenderer1 = ctx_.Parts.TerrainRenderer1;
  sg::Dummy* BoatCube = ctx_.Parts.BoatCube;
  // The terrain's local y lies along the scene's z, so its y scale divides z, and scene x runs
  // against the raster's columns, hence the minus signs below. With both scales 10, a point at x
  // -250, z 300 is cell (25, 30).
  const float sx = TerrainRenderer1->scale().x(), sz = TerrainRenderer1->scale().y();
  const QVector3D boat = BoatCube ? BoatCube->absolutePosition() : QVector3D();
  // Bearing from the boat to the cursor over the horizontal.
  const QVector3D flat(boat.x() - at.x(), 0, boat.z() - at.z());
  // The vector runs from the cursor to the boat, and the line read-out further down builds its
  // vector in the same sense. The two must stay alike for their bearings to agree.
  const double bearing = FoldBearing(VectorBearing(flat));
  double bLat, bLon, cLat, cLon;
  FHeightSource->CellToLatLong(-boat.x() / sx, boat.z() / sz, bLat, bLon);
  FHeightSource->CellToLatLong(-at.x() / sx, at.z() / sz, cLat, cLon);
  const double range = DistanceBetween(bLat, bLon, cLat, cLon);

  // Negative under water and positive on land. The texts turn the sign, so -42 reads as 42 before
  // the unit is converted.
  double depth = ctx_.Heights->TerrainDepthAt(at);
  const std::string seabed = depth > 0 ? std::string("Land") : RHDescriptionAt(at);
  if (LakeRecord.LakeMode) depth -= LakeRecord.LakeAltitude;
  const bool metric = ctx_.Settings->BearingMeas != 0;
  const std::string rangeText = CursorRangeText(metric, range);
  const std::string depthText = FormatFloat("000", MetresToDepthUnit(float(-depth)));
  const std::string text = CursorReadoutText(rangeText, bearing, depthText);
  // Most small moves leave the text unchanged. Comparing first saves a needless repaint and keeps
  // the counter to real changes.
  if (txtMouse && txtMouse->text().toStdString() != text) {
    txtMouse->setText(QString::fromStdString(text));
    ++FCursorTextAssignments;
  }

  const bool utm = ctx_.Settings->UseUTM != 0;
  if (ctx_.Info.InfoRowShown("Latitude at Cursor")) {
    std::string t;
    PositionToText(true, utm, ctx_.Settings->AlwaysUTMZone, cLat, cLon, true, t);
    ctx_.Info.SetInfoRow("Latitude at Cursor", t);
    PositionToText(false, utm, ctx_.Settings->AlwaysUTMZone, cLat, cLon, true, t);
    ctx_.Info.SetInfoRow("Longitude at Cursor", t);
    if (utm) {
      GetUtmZoneText(t);
      ctx_.Info.SetInfoRow("UTM Zone at Cursor", t);
    }
  }
  // This one row's visibility also decides for the bearing and range rows, just as the latitude
  // row above decides for longitude and UTM zone.
  if (ctx_.Info.InfoRowShown("Depth at Cursor")) {
    ctx_.Info.SetInfoRow("Depth at Cursor", depthText + " " + ctx_.Settings->DepthUnitSuffix);
    ctx_.Info.SetInfoRow("Boat to Cursor Bearing", FormatFloat("000", bearing));
    ctx_.Info.SetInfoRow("Boat to Cursor Range", rangeText);
  }
  if (ctx_.Info.InfoRowShown("RH at Cursor")) ctx_.Info.SetInfoRow("RH at Cursor", seabed);

  if (frmMouseInfo) {
    // The window takes plain numbers, and the range is in nautical miles whatever unit the
    // read-out uses: 926 m is passed as 0.5.
    frmMouseInfo->SetRange(float(range / 1852));
    frmMouseInfo->SetBearing(float(bearing));
    frmMouseInfo->SetDepth(float(depth));
    std::string t;
    LatLongToText(true, t, cLat);
    frmMouseInfo->lblLat->setText(QString::fromStdString(t));
    LatLongToText(false, t, cLon);
    frmMouseInfo->lblLong->setText(QString::fromStdString(t));
  }

  // The plotter and the 2D map follow the cursor while no drag runs.
  if (!(buttons & (Qt::MiddleButton | Qt::LeftButton)) && (ctx_.Settings->GhostCursor || ctx_.Settings->GhostMapView)) {
    // Brings longitudes above 180 into the signed form for the map and the plotter: 190 becomes
    // -170.
    const double lon = cLon > 180 ? cLon - 360 : cLon;
    if (sg::Sprite* MapViewCursor = ctx_.Parts.MapViewCursor) MapViewCursor->visible = false;
    if (ctx_.Settings->GhostMapView && MapWindow)
      if (TMapFrm* map = MapWindow()) map->ShowCursorAt(float(cLat), float(lon));
    if (ctx_.Settings->GhostCursor) {
      const std::string cls = ctx_.Settings->PlotterKind == 2 ? "VRX Ondrix Main Window" : "Quillmar Pro";
      // The window is looked up on each move, so a plotter started or closed in between is
      // noticed, and without one nothing is sent. The position goes out in millionths of a degree:
      // 45.5 is sent as 45500000.
      const WindowHandle plotter = FindMessageWindow(cls, "");
      // Posted: a plotter that hangs never holds up the mouse.
      if (plotter && PostMessageTo(plotter, 12345, std::lround(float(cLat * 1000000.0)),
                                   std::lround(float(lon * 1000000.0))))
        needs_.GhostCursorSent();
    }
  }

  if (scene::TMarksLines* MarksLines = ctx_.MarksLines; MarksLines && MarksLines->EditMode() == 4)
    if (auto* pipe = dynamic_cast<sg::Pipe*>(needs_.LineBeingDrawn()); pipe && !pipe->nodes.empty()) {
      // Nodes are kept in the pipe's own frame, so the last one is turned into a scene point
      // before it can be compared with the cursor.
      const QVector3D last = pipe->localToAbsolute(pipe->nodes.back());
      double nLat, nLon;
      FHeightSource->CellToLatLong(-last.x() / sx, last.z() / sz, nLat, nLon);
      std::string distance;
      DistanceText(metric, distance, nLat, nLon, cLat, cLon);
      const double b = FoldBearing(VectorBearing(QVector3D(last.x() - at.x(), 0, last.z() - at.z())));
      ShowMouseInfoLabel(x, y, "Rng " + distance + " Brg " + FormatFloat("000", b));
    }
}

void TInputArea::ShowMouseInfoLabel(int x, int y, const std::string& text) {
  auto* label = dynamic_cast<sg::HUDText*>(ctx_.Scene->root().findChild("MouseInfoHUD"));
  if (!label) return;
  label->x = float(x + 16);
  label->y = float(y - 45);
  label->text = QString::fromStdString(text);
  label->visible = true;
}

void TInputArea::GLSceneViewer1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y) {
  sg::SceneViewer* GLSceneViewer1 = ctx_.Viewer;
  TKVTBitmapHDS* FHeightSource = ctx_.HeightSource;
  scene::TGLTerrainRenderer* TerrainRenderer1 = ctx_.Parts.TerrainRenderer1;
  sg::Dummy* BoatCube = ctx_.Parts.BoatCube;
  sg::Dummy* SkyCube = ctx_.Parts.SkyCube;
  TChartState& st = ctx_.State;
  sg::Camera* cam = CurrentCamera();
  if (!cam || GLSceneViewer1->cursor().shape() == Qt::BlankCursor) return;
  if (sg::Sprite* CursorSprite = ctx_.Parts.CursorSprite) CursorSprite->visible = false;
  // Without the focus (another control of the window has it) the moves only
  // follow the mouse.
  if (!GLSceneViewer1->hasFocus() && ctx_.Window->window()->focusWidget() != GLSceneViewer1) {
    FLastMouseX = x;
    FLastMouseY = y;
  }
  if (FHeightSource && TerrainRenderer1 && FHeightSource->LoaderState.load() == 2 && GLSceneViewer1->isEnabled()) {
    QVector3D at;
    if (!PickTerrainPoint(x, y, at)) {
      // Off the terrain the read-out is emptied once; later moves find it empty and neither assign
      // nor count again.
      if (txtMouse && !txtMouse->text().isEmpty()) {
        txtMouse->clear();
        ++FCursorTextAssignments;
      }
    } else {
      const float sx = TerrainRenderer1->scale().x(), sz = TerrainRenderer1->scale().y();
      const QVector3D boat = BoatCube ? BoatCube->absolutePosition() : QVector3D();
      double bLat, bLon, cLat, cLon;
      FHeightSource->CellToLatLong(-boat.x() / sx, boat.z() / sz, bLat, bLon);
      FHeightSource->CellToLatLong(-at.x() / sx, at.z() / sz, cLat, cLon);
      // Beyond the raster's reach the terrain hit is meaningless.
      if (DistanceBetween(bLat, bLon, cLat, cLon) > double(FHeightSource->CellSize) * FHeightSource->GridSize()) return;
      CursorReadout(x, y, at, buttons);
    }
  }

  // Taken as a drag until the branch without buttons below takes it back. The net's depth label is
  // placed again at the end only if the flag is still set.
  st.FMouseDragging = true;
  if (!FDragRefused) {
    const bool sky = cam == ctx_.Parts.SkyCamera;
    if (buttons & Qt::LeftButton) {
      scene::TMarksLines* MarksLines = ctx_.MarksLines;
      const int32_t mode = MarksLines ? MarksLines->EditMode() : 0;
      // In modes 3 and 4 clicks do the placing, so a left drag moves neither a mark nor the
      // camera.
      if (mode == 3 || mode == 4) return;
      const QVector3D plane = ScreenToSelectedPlane(x, y);
      if (needs_.MarkGrabbed() && needs_.SelectedObject() && !FDragAnchor.isNull() && !MarksPanelLocked() &&
          mode != 4) {
        DragMarkStep(plane);
      } else {
        cam->moveAroundTarget(float(FLastMouseY - y), float(FLastMouseX - x));
        FLastMouseX = x;
        FLastMouseY = y;
        if (ctx_.Settings->VEMode == 2) needs_.CameraMovedInVEMode();
        st.FOrbiting = true;
        ctx_.Requests.Raise(TFrameRequest::Camera);
      }
      // Each step starts where the last one ended. With the anchor at x 10 and the cursor's plane
      // point at x 12, the mark moves by 2, and the next step counts from 12.
      FDragAnchor = plane;
    } else if ((buttons & Qt::MiddleButton) || ((modifiers & Qt::ControlModifier) && buttons != Qt::NoButton)) {
      const float dY = float(FLastMouseY - y), dX = float(x - FLastMouseX);
      if (sky && SkyCube) {
        SkyCube->setPosition(SkyCube->position() + SkyPanStep(FLastMouseX, FLastMouseY, x, y));
      } else if (BoatCube) {
        // Up and down on the screen go along the boat's direction, sideways across it. With
        // direction (0, 0, 1), a drag of 10 pixels up and 3 right moves the cube by (-3, 0, 10).
        const QVector3D d = BoatCube->direction();
        BoatCube->setPosition(BoatCube->position() +
                              QVector3D(dY * d.x() - dX * d.z(), 0, dY * d.z() + dX * d.x()));
      }
      FLastMouseX = x;
      FLastMouseY = y;
      ctx_.Requests.Raise(TFrameRequest::Camera);
    } else if (buttons & Qt::RightButton) {
      if (sky) {
        // 50 pixels down give 1.1 here but 0.9 for the other cameras, where the difference is
        // taken the other way round. Both zoom out: this factor grows a distance, the other
        // shrinks a scale or focal length.
        const float f = float(y - FLastMouseY) / 500 + 1;
        if (SkyZoomAllowed(f, cam->distanceToTarget())) cam->adjustDistanceToTarget(f);
      } else {
        MouseZoom(float(FLastMouseY - y) / 500 + 1, cam->sceneScale, cam->focalLength);
      }
      FLastMouseX = x;
      FLastMouseY = y;
      ctx_.Requests.Raise(TFrameRequest::Rescale);
      ctx_.Requests.Raise(TFrameRequest::Camera);
    } else {
      st.FMouseDragging = false;
      // The attribute is set only while the viewer has a cursor of its own, such as the one a
      // press put there. The first move with no button held removes it.
      if (GLSceneViewer1->testAttribute(Qt::WA_SetCursor)) GLSceneViewer1->unsetCursor();
      // The end of an orbit is raised once, on the first move without a button, and not at the
      // release itself.
      if (st.FOrbiting) {
        ctx_.Requests.Raise(TFrameRequest::OrbitEnded);
        st.FOrbiting = false;
      }
    }
  }
  if (st.FMouseDragging) needs_.PlaceNetDepthLabel();
}

// ---- dragging a mark --------------------------------------------------------------------

void TInputArea::DragMarkStep(const QVector3D& planePoint) {
  TKVTBitmapHDS* FHeightSource = ctx_.HeightSource;
  sg::SceneObject* o = needs_.SelectedObject();
  const QVector3D kept = o->position();
  // The mark moves by the cursor's offset on the plane and not to the cursor itself, so it does
  // not jump when it was grabbed off its centre. The caller has made sure that something is
  // selected.
  QVector3D end = kept + (planePoint - FDragAnchor);
  int left = 0, top = 0, right = 0, bottom = 0;
  FHeightSource->GetViewRect(left, top, right, bottom);
  // Scene x runs against the raster's columns: the window's left is its largest x.
  if (!(end.x() < float(left) && end.x() > float(right) && end.z() < float(top) && end.z() > float(bottom))) {
    RejectMarkMove(kept);
    return;
  }
  long seabed;
  {
    // The read lock covers only the terrain lookup and is let go before anything else is called.
    TReadGuard g(FHeightSource->Lock);
    seabed = std::lround(ctx_.Heights->TerrainDepthAt(end));
  }
  const float ceiling = float(ctx_.Heights->DepthToSceneHeight(LakeRecord.LakeAltitude + 100));
  if (end.y() > ceiling) end.setY(ceiling);
  // Both depths are whole numbers here, so a mark resting on the seabed can still move: -40.4 over
  // a seabed at -40.3 compares as -40 with -40 and passes. One at -41 is refused.
  if (std::lround(ctx_.Heights->SceneHeightToDepth(end.y())) < seabed) {
    RejectMarkMove(kept);
    return;
  }
  o->setPosition(end);
  // Mode 2 records that the mark has really moved. EndMarkDrag stores the mark only in this mode,
  // so a click without a drag from mode 0 stores nothing.
  if (scene::TMarksLines* MarksLines = ctx_.MarksLines; MarksLines && MarksLines->EditMode() == 0)
    MarksLines->SetEditMode(2);
  double lat, lon;
  const scene::TGLTerrainRenderer* TerrainRenderer1 = ctx_.Parts.TerrainRenderer1;
  FHeightSource->CellToLatLong(-end.x() / TerrainRenderer1->scale().x(), end.z() / TerrainRenderer1->scale().y(), lat,
                               lon);
  const bool utm = ctx_.Settings->UseUTM != 0;
  std::string latText, lonText;
  PositionToText(true, utm, 0, lat, lon, true, latText);
  PositionToText(false, utm, 0, lat, lon, true, lonText);
  needs_.ShowDraggedMarkPosition(latText, lonText);  // the panel's position follows the drag
  ctx_.Requests.Raise(TFrameRequest::View);
}

void TInputArea::RejectMarkMove(const QVector3D& kept) {
  Beep();
  // The position goes back before the drag is ended, because EndMarkDrag works out the slider and
  // stores the mark from where it stands then. Steps accepted earlier in the same drag are kept.
  if (sg::SceneObject* selected = needs_.SelectedObject()) selected->setPosition(kept);
  EndMarkDrag();
  // Must come after EndMarkDrag, which clears this flag. While it is set, moves with the button
  // still down change neither the mark nor the camera.
  FDragRefused = true;
}

void TInputArea::EndMarkDrag() {
  ctx_.State.FMouseDragging = false;
  FDragRefused = false;
  sg::SceneObject* selected = needs_.SelectedObject();
  // The flags above are reset in any case. Without a grabbed mark, as after an orbit or a refused
  // drag already ended, the slider and the stored mark are left alone.
  if (!needs_.MarkGrabbed() || !selected) return;
  needs_.SetMarkGrabbed(false);
  TDepthSlider& s = FMarkDepthSlider;
  const QVector3D at = selected->absolutePosition();
  s.Min = -100;
  s.Max = int(std::lround(-ctx_.Heights->TerrainDepthAt(at)));
  // The value counts up from the seabed, which stands at -100. A seabed at -40 and a mark at -10
  // give a maximum of 40 and a value of 40 - 10 - 100 = -70, which is 30 above the minimum.
  s.Value = s.Max - int(std::lround(-ctx_.Heights->SceneHeightToDepth(at.y()))) - 100;
  s.Increment = s.Max <= 100 ? 1 : 10;
  ApplyMarkDepthSlider();
  if (scene::TMarksLines* MarksLines = ctx_.MarksLines; MarksLines && MarksLines->EditMode() == 2 && ctx_.Face)
    ctx_.Face->StoreMovedMark();
  ctx_.Calls.UpdateRangeBearingToBoat();
}

// ---- release ------------------------------------------------------------------------------

void TInputArea::GLSceneViewer1MouseUp(int x, int y) {
  if (!CurrentCamera()) return;
  ctx_.Requests.Raise(TFrameRequest::Rescale);
  ctx_.State.FMouseDragging = false;
  FDragRefused = false;
  EndMarkDrag();
  QVector3D at;
  // A release that misses the terrain does not count, and the pick mode stays on. A first pick is
  // kept until the second arrives, even if "Click" is pressed again in between.
  if (!FDepthPickMode || !PickTerrainPoint(x, y, at)) return;
  FDepthPicks.push_back(std::to_string(std::lround(-ctx_.Heights->TerrainDepthAt(at))));
  if (FDepthPicks.size() < 2) return;
  // The two picks may come in either order: 55 and then 20 give 20 as the low end and 55 as the
  // high end.
  const double a = std::stod(FDepthPicks[0]), b = std::stod(FDepthPicks[1]);
  FDepthPicks.clear();
  FDepthPickMode = false;
  needs_.ApplyPickedDepthRange(QString::fromStdString(FormatFloat("#", MetresToDepthUnit(float(std::min(a, b))))),
                               QString::fromStdString(FormatFloat("#", MetresToDepthUnit(float(std::max(a, b))))));
}

// ---- small handlers -----------------------------------------------------------------------

void TInputArea::panMouseClick() {
  // Made on first use as a child of the window. Until then CursorReadout finds no window and skips
  // its values.
  if (!frmMouseInfo) {
    frmMouseInfo = new TfrmMouseInfo(ctx_.Window);
    frmMouseInfo->setWindowTitle("Cursor Information");
  }
  frmMouseInfo->show();
}

void TInputArea::DriftAngle1Click() {
  // The check state means that a line is shown. Choosing the action then hides it; choosing it
  // otherwise only asks for a point, and the next press that hits the terrain draws the line and
  // sets the check.
  if (DriftAngle1 && DriftAngle1->isChecked()) {
    DriftAngle1->setChecked(false);
    if (FDriftLine) FDriftLine->visible = false;
  } else {
    FDriftRequest = true;
  }
}

void TInputArea::SetDriftLine(const QVector3D& point) {
  sg::Dummy* BoatCube = ctx_.Parts.BoatCube;
  if (!FDriftLine || !BoatCube) return;
  // The way from the boat to the point over the horizontal, in the boat's
  // own frame: the line then keeps its angle to the heading as the boat turns.
  const QVector3D boat = BoatCube->absolutePosition();
  // Only the direction is turned into the boat's frame; the boat's position was already taken off
  // by the subtraction.
  QVector3D way = BoatCube->absoluteMatrix().inverted().mapVector(QVector3D(point.x() - boat.x(), 0, point.z() - boat.z()));
  // A pitched or rolled boat gives the flat vector a height in its own frame. Dropping it keeps
  // the line in the boat's own level plane.
  way.setY(0);
  if (way.lengthSquared() < 1e-12f) return;  // a click on the boat gives no direction
  FDriftLine->setDirection(way.normalized());
  FDriftLine->setUp({0, 1, 0});
  FDriftLine->visible = true;
  ctx_.Requests.Raise(TFrameRequest::View);
}

// ---- the marks panel's lock and depth slider ------------------------------------------------

bool TInputArea::MarksPanelLocked() const { return ctx_.State.FMarkLock; }

void TInputArea::ApplyMarkDepthSlider() {
  const TDepthSlider& s = FMarkDepthSlider;
  needs_.ShowMarkDepthSlider(s.Min, s.Max, s.Value, s.Increment);
}

void TInputArea::pnlLeftToolbarMouseUp() {
  sg::SceneViewer* GLSceneViewer1 = ctx_.Viewer;
  // The hidden cursor of roam mode is left as it is. Showing it again would also make the press
  // and move handlers take input, since they tell roaming by the blank cursor.
  if (GLSceneViewer1 && GLSceneViewer1->testAttribute(Qt::WA_SetCursor) &&
      GLSceneViewer1->cursor().shape() != Qt::BlankCursor)
    GLSceneViewer1->unsetCursor();
}

}  // namespace hx::chart
