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
#include "chart/View3D.h"
#include "foundation/Format.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "mapedit/MapFrm.h"
#include "mapedit/NetInfo.h"
#include "mapedit/RHGrid.h"
#include "mapedit/TBMarks.h"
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

// An event filter turns the view's mouse events into the window's press, move, release and
// double-click handlers. A press picks an object or a terrain point and, by edit mode, creates,
// extends or selects something; it also notes the positions later moves are measured from. A move
// refreshes the read-out, then drags the mark, orbits, pans or zooms by the buttons held. The
// release ends the drag and stores a moved mark. The handlers share flags such as FMarkGrabbed,
// FMarkPicked and FDragRefused, so the order in which these are set and cleared matters.
bool IsBearingObject(const sg::SceneObject* o) {
  return o && (o->name == "BearingArrow" || o->name == "BearingText" || o->name == "BearingLine");
}

// The boat model or one of its parts.
bool IsBoat(const sg::SceneObject* o, const sg::SceneObject* boatForm, const sg::SceneObject* boatModel) {
  // Climbs from the picked part to its ancestors, since a pick may return a small piece deep in
  // the model. A null object counts as no boat.
  for (; o; o = o->parent())
    if (o->name == "BoatForm" || (boatForm && o == boatForm) || (boatModel && o == boatModel)) return true;
  return false;
}

// The viewer's mouse events, routed to the window's handlers. While roaming
// the buttons only steer the roam rig (polled by the frame loop).
class ViewerMouse : public QObject {
 public:
  // The window is the filter's parent, so the two go together and the reference stays valid.
  explicit ViewerMouse(TView3Dfrm& w) : QObject(&w), w_(w) {}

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
    // The switch above has let only mouse events through, which is what makes this cast right.
    auto* m = static_cast<QMouseEvent*>(e);
    if (w_.Cameras->FRoaming) {
      // Presses and releases only: the roam rig reads the held buttons.
      if (e->type() == QEvent::MouseButtonRelease)
        w_.FRoamButtons &= ~m->button();
      else if (e->type() != QEvent::MouseMove)
        w_.FRoamButtons |= m->button();
      // False lets the viewer handle the event as well.
      return false;
    }
    const QPoint p = m->position().toPoint();
    switch (e->type()) {
      case QEvent::MouseButtonDblClick:
        // Must come before the press below: it needs the FMarkPicked that the previous press left,
        // and the press handler clears that flag at once.
        w_.GLSceneViewer1DblClick();
        [[fallthrough]];
      case QEvent::MouseButtonPress: {
        // The count before the press, compared with the count after it, tells whether the press
        // opened a menu. If it did, the release must not open a second one.
        const int menus = w_.FMenusOpened;
        if (m->button() == Qt::RightButton) rightAt_ = p;
        w_.GLSceneViewer1MouseDown(m->button(), m->buttons(), m->modifiers(), p.x(), p.y());
        if (m->button() == Qt::RightButton) rightMenu_ = w_.FMenusOpened != menus;
        break;
      }
      case QEvent::MouseMove:
        w_.GLSceneViewer1MouseMove(m->buttons(), m->modifiers(), p.x(), p.y());
        break;
      default:
        w_.GLSceneViewer1MouseUp(p.x(), p.y());
        // A right click may wander a little: a shift of (2, 1) adds up to 3 and still opens the
        // menu, while (3, 1) adds up to 4 and counts as a zoom drag.
        if (m->button() == Qt::RightButton && !rightMenu_ && (p - rightAt_).manhattanLength() < 4)
          w_.Marks->PopupViewMenu(w_.GLSceneViewer1->mapToGlobal(p));
        break;
    }
    return false;
  }

 private:
  TView3Dfrm& w_;
  QPoint rightAt_;
  bool rightMenu_ = false;
};

// A release over the left tool bar puts the view's cursor back.
class ToolbarMouse : public QObject {
 public:
  explicit ToolbarMouse(TView3Dfrm& w) : QObject(&w), w_(w) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) w_.pnlLeftToolbarMouseUp();
    return QObject::eventFilter(watched, e);
  }

 private:
  TView3Dfrm& w_;
};

// The two pointers of the program: a 32 x 32 arrow with the pressed mouse
// button marked, hot spot at the arrow's tip.
QCursor ButtonCursor(bool right) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The first corner, (1, 1), is the tip; the hot spot given to the cursor below must stay on it.
  const QPointF arrow[] = {{1, 1}, {1, 17}, {5, 13}, {8, 20}, {10, 19}, {7, 12}, {12, 12}};
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawPolygon(arrow, 7);
  // The mouse body with the button filled.
  const QRectF body(16, 14, 12, 16);
  p.setBrush(Qt::white);
  p.drawRoundedRect(body, 5, 5);
  p.setBrush(QColor(200, 0, 0));
  p.drawRect(right ? QRectF(22, 14, 6, 6) : QRectF(16, 14, 6, 6));
  p.drawLine(QPointF(22, 14), QPointF(22, 20));
  // The painter has to let go of the pixmap before the cursor is made from it.
  p.end();
  return QCursor(pm, 1, 1);
}

}  // namespace

QCursor TView3Dfrm::ChartCursor(int number) {
  // Made once: the cursors live as long as the program.
  static const QCursor left = ButtonCursor(false), right = ButtonCursor(true);
  // The number -24 asks for the pointer with the left button marked and -25 for the right one;
  // other numbers give the plain arrow.
  if (number == -24) return left;
  if (number == -25) return right;
  return QCursor(Qt::ArrowCursor);
}

// ---- creation -------------------------------------------------------------------------

void TView3Dfrm::CreateMouseControls() {
  // The label doubles as the "already made" flag, so a second call adds no second button, action
  // or event filter.
  if (txtMouse || !GLSceneViewer1) return;
  txtMouse = new QLabel(this);
  txtMouse->setObjectName("txtMouse");
  txtMouse->setMinimumHeight(18);
  // Light on the window's black, whatever the colour scheme does to palettes.
  txtMouse->setStyleSheet("QLabel { color: white; background: black; padding: 1px 6px; }");
  if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->addWidget(txtMouse);

  // On the top tool bar, after the palette button.
  btnMouse = new QPushButton("Click", pnlTools ? pnlTools : this);
  btnMouse->setObjectName("btnMouse");
  btnMouse->setToolTip("Click 3D terrain to set depth min/max values");
  if (auto* row = pnlTools ? qobject_cast<QBoxLayout*>(pnlTools->layout()) : nullptr) {
    // A palette button that is missing or not in this row gives -1, and the new button then goes
    // to the front; otherwise it takes the place right after it.
    const int after = Palettes->btnStart ? row->indexOf(Palettes->btnStart) : -1;
    row->insertWidget(after >= 0 ? after + 1 : 0, btnMouse);
  }
  QObject::connect(btnMouse, &QPushButton::clicked, this, [this] { btnMouseClick(); });

  DriftAngle1 = new QAction("Drift Angle", this);
  DriftAngle1->setObjectName("DriftAngle1");
  DriftAngle1->setCheckable(true);
  // Checked only through a terrain click: the click handler sets it.
  QObject::connect(DriftAngle1, &QAction::triggered, this, [this] {
    DriftAngle1->setChecked(!DriftAngle1->isChecked());
    DriftAngle1Click();
  });
  TopMenu("Display")->addAction(DriftAngle1);
  // Beside the heading arrow and as long, so that the angle between the two
  // reads at a glance; dashed to tell them apart. Clicks go through it.
  if (BoatCube && !DriftLine) {
    // A child of the boat, so it moves and turns with it and needs no update of its own.
    DriftLine = BoatCube->addNew<sg::Lines>("DriftLine");
    const float length = GLHeadingVector ? GLHeadingVector->height : 200.0f;
    DriftLine->addNode({0, 0, 0});
    // Drawn along the line's own z axis; SetDriftLine later turns the whole object towards the
    // chosen point.
    DriftLine->addNode({0, 0, length});
    DriftLine->setPosition(0, 1, 0);
    DriftLine->lineColour = sg::Colour(0, 1, 1, 1);
    DriftLine->lineWidth = 2;
    DriftLine->pattern = 0xF0F0;
    DriftLine->nodesVisible = false;
    DriftLine->pickable = false;
    // Stays hidden until a terrain click has given it a direction.
    DriftLine->visible = false;
  }

  // Without tracking Qt sends moves only while a button is held, and the read-out would stand
  // still.
  GLSceneViewer1->setMouseTracking(true);
  GLSceneViewer1->installEventFilter(new ViewerMouse(*this));
  if (pnlLeftToolbar) pnlLeftToolbar->installEventFilter(new ToolbarMouse(*this));
}

void TView3Dfrm::OpenMarkMenu(const QPoint& at) {
  if (!Marks->ppmMarkOptions) return;
  // Counted for both ways of opening, since the event filter compares this number before and after
  // a press.
  ++FMenusOpened;
  if (Marks->mnuDisplayOnPlotter) {
    // The item is brought in line with the selected record at each opening, as the selection may
    // have changed since the last one.
    Marks->mnuDisplayOnPlotter->setChecked(Marks->FSelectedMark.OnPlotter != 0);
    // Tracks, known by the "trk" name, cannot be switched on the plotter from here.
    Marks->mnuDisplayOnPlotter->setEnabled(!(Marks->FSelectedObject && Marks->FSelectedObject->name.startsWith("trk")));
  }
  // When the hook is set it shows the menu in place of Qt's own pop-up.
  if (PopupMenu)
    PopupMenu(*Marks->ppmMarkOptions, at);
  else
    Marks->ppmMarkOptions->popup(at);
}

void TView3Dfrm::Beep() {
  ++FBeeps;
  QApplication::beep();
}

// ---- picking --------------------------------------------------------------------------

bool TView3Dfrm::PickTerrainPoint(int x, int y, QVector3D& point) const {
  // Sends a ray from the camera through the pixel and takes its hit on the terrain. On failure the
  // point is left as the caller had it, so the result has to be checked first.
  sg::Camera* cam = CurrentCamera();
  if (!cam || !TerrainRenderer1 || !GLSceneViewer1) return false;
  const sg::Ray ray = cam->pixelToRay(QPointF(x, y), GLSceneViewer1->viewportSize());
  sg::RayHit hit;
  if (!TerrainRenderer1->rayCastIntersect(ray, hit)) return false;
  point = hit.point;
  return true;
}

sg::SceneObject* TView3Dfrm::PickObject(int x, int y) const {
  if (!GLSceneViewer1 || !GLSceneViewer1->camera || !Scene) return nullptr;
  // The climb from here ends at the first object with a name or a non-zero tag, or just below the
  // scene's root; the root itself is not returned in place of a part.
  sg::SceneObject* o = GLSceneViewer1->pick(QPointF(x, y)).object;
  // The unnamed parts of a composite mark stand for the mark.
  while (o && o->name.isEmpty() && o->tag == 0 && o->parent() && o->parent() != &Scene->root()) o = o->parent();
  return o;
}

// Meets the cursor's ray with the horizontal plane through the selected object. From a camera at
// height 100 with a ray falling 0.5 per unit, a plane at 20 is met at t = (20 - 100) / -0.5 = 160.
// A null vector means no usable point: no selection, a level ray, or a plane behind the camera.
// The drag code tests its anchor for that value.
QVector3D TView3Dfrm::ScreenToSelectedPlane(int x, int y) const {
  sg::Camera* cam = CurrentCamera();
  if (!Marks->FSelectedObject || !cam || !GLSceneViewer1) return {};
  const float h = Marks->FSelectedObject->absolutePosition().y();
  const sg::Ray ray = cam->pixelToRay(QPointF(x, y), GLSceneViewer1->viewportSize());
  if (std::fabs(ray.direction.y()) < 1e-6f) return {};
  const float t = (h - ray.origin.y()) / ray.direction.y();
  if (t <= 0) return {};
  return ray.origin + ray.direction * t;
}

QVector3D TView3Dfrm::SkyPanStep(int fromX, int fromY, int toX, int toY) const {
  sg::Camera* cam = CurrentCamera();
  if (!cam || !GLSceneViewer1) return {};
  // The ground the cursor holds: the seabed where the drag step starts, else
  // the level of the camera's target.
  QVector3D held;
  // When the step starts off the terrain, the sky target's height stands in, or 0 without a
  // target.
  const float level = PickTerrainPoint(fromX, fromY, held) ? held.y() : (SkyCube ? SkyCube->absolutePosition().y() : 0);
  const QSize viewport = GLSceneViewer1->viewportSize();
  QVector3D from, to;
  // Both ends must meet the same level; otherwise this step is dropped and the next one starts
  // afresh from the new mouse position.
  if (!RayAtLevel(cam->pixelToRay(QPointF(fromX, fromY), viewport), level, from) ||
      !RayAtLevel(cam->pixelToRay(QPointF(toX, toY), viewport), level, to))
    return {};
  // The camera moves with its target: moving the target by the ground's
  // offset brings the held point under the cursor again.
  const QVector3D step = from - to;
  // If the held point slides from x = 10 to x = 12, the target moves by -2. The height is kept
  // out, so a pan neither raises nor lowers the target.
  return QVector3D(step.x(), 0, step.z());
}

bool TView3Dfrm::RayAtLevel(const sg::Ray& ray, float level, QVector3D& point) {
  // Rays near the horizon meet the level far away: no step rather than a leap.
  if (ray.direction.y() > -0.02f || ray.direction.length() == 0) return false;
  const float t = (level - ray.origin.y()) / ray.direction.y();
  // A level at or above the camera lies behind a falling ray and gives no point.
  if (t <= 0) return false;
  point = ray.origin + ray.direction * t;
  return true;
}

std::string TView3Dfrm::RHDescriptionAt(const QVector3D& point) {
  if (!FHeightSource || !TerrainRenderer1) return "None";
  // The grid is made on first need, then tested again because the making may have left none.
  if (!Palettes->FRHGrid) Palettes->CreateRHEditor();
  if (!Palettes->FRHGrid) return "None";
  // The raster is addressed in the terrain's own frame, where x and y are the two ground axes. Its
  // values are rounded to whole classes before the look-up.
  const QVector3D local = TerrainRenderer1->absoluteToLocal(point);
  const long r = std::lround(FHeightSource->InterpolatedRough(local.x(), local.y()));
  const long h = std::lround(FHeightSource->InterpolatedHard(local.x(), local.y()));
  return Palettes->FRHGrid->ClassDescription(Roughness(int32_t(r)), Hardness(int32_t(h)));
}

// ---- texts -------------------------------------------------------------------------------

std::string TView3Dfrm::CursorRangeText(bool metric, double metres) {
  // Metric: 1000 still reads "1000.00m", 1500 becomes "1.50km". Otherwise the change to nautical
  // miles comes at 200 metres: 199 reads "199.00m", 200 reads "0.11nm".
  if (metric) return metres > 1000 ? FormatFloat("0.00", metres / 1000) + "km" : FormatFloat("0.00", metres) + "m";
  return metres >= 200 ? FormatFloat("0.00", metres / 1852) + "nm" : FormatFloat("0.00", metres) + "m";
}

// Brings a bearing into 0 up to 359.5: -90 becomes 270, 359.6 becomes 0, and -0.2 first becomes
// 359.8 and then 0. One turn at most is added, so a value below -360 ends as 0.
double TView3Dfrm::FoldBearing(double bearing) {
  if (bearing < 0) bearing += 360;
  // "000" rounds 359.5 and up to 360, which reads as north.
  if (bearing >= 359.5 || bearing < 0) bearing = 0;
  return bearing;
}

std::string TView3Dfrm::CursorReadoutText(const std::string& range, double bearing, const std::string& depth) {
  return "Cursor: Rng " + range + " Brg " + FormatFloat("000", bearing) + " Depth " + depth + " " +
         HalvorixRecord.DepthUnitSuffix;
}

// The limits are tested on the distance before the step. Beyond either one only the way back is
// open, and a factor of exactly 1 is refused as it changes nothing.
bool TView3Dfrm::SkyZoomAllowed(float f, float distance) {
  return (f > 1 && distance < 256) || (f < 1 && distance > 3);
}

// Zooming in lengthens the lens first and scales the scene once the lens has reached 50; zooming
// out undoes the scale first and then shortens the lens down to 22. At focal length 49 a factor of
// 1.1 gives 53.9, and the next such step raises the scale from 1 to 1.1. The limits are tested
// before the step, so a value may end slightly past them.
void TView3Dfrm::MouseZoom(float f, float& sceneScale, float& focalLength) {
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

void TView3Dfrm::GLSceneViewer1DblClick() {
  // The press before it picked a mark: its panel opens and stays for the pick
  // this double click makes.
  if (!FMarkPicked || !Marks->FSelectedObject) return;
  Marks->ShowSelectedMarkDetails(true);
  // Tells the press that follows in the same double click to leave the panel open; that press
  // clears the flag again when it picks a mark.
  FPanelShownByDblClick = true;
  // The text takes the focus once the clicks are over.
  if (Marks->dlgTBMarks) Marks->dlgTBMarks->tmrFocus->start();
}

void TView3Dfrm::GLSceneViewer1MouseDown(Qt::MouseButton, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                         int x, int y) {
  if (!GLSceneViewer1 || !GLSceneViewer1->isEnabled() || !GLSceneViewer1->camera || !MarksLines) return;
  if (GLSceneViewer1->cursor().shape() == Qt::BlankCursor) return;
  // Until the loader reaches state 2 a press does nothing, as picking and depths need the height
  // raster.
  if (!FHeightSource || FHeightSource->LoaderState.load() != 2) return;
  const bool left = buttons & Qt::LeftButton, right = buttons & Qt::RightButton, middle = buttons & Qt::MiddleButton;
  const QPoint global = GLSceneViewer1->mapToGlobal(QPoint(x, y));

  // The first move measures its step from here; without it the camera would jump from the last
  // drag's end.
  FLastMouseX = x;
  FLastMouseY = y;
  FMarkPicked = false;
  if (!isMinimized()) GLSceneViewer1->setFocus();

  // What lies under the cursor before the terrain is clicked.
  const int32_t mode = MarksLines->EditMode();
  // Mode 2 means a mark has been dragged and not yet stored, so the checks for boat, target and
  // placing are passed over.
  if (mode != 2) {
    sg::SceneObject* under = nullptr;
    try {
      under = PickObject(x, y);
    } catch (...) {
      return;
    }
    if (mode == 0) {
      // The form pointer is only compared by address in IsBoat and never used as a scene object,
      // so the cast does no more than make the types match.
      if (IsBoat(under, reinterpret_cast<const sg::SceneObject*>(BoatNet->BoatForm), BoatModel)) {
        Marks->ClearHighlight();
        Marks->FMarkGrabbed = false;
        Marks->ShowMarksPanel(false);
        if (right && BoatNet->popScaleBoat) {
          ++FMenusOpened;
          PopupMenu ? PopupMenu(*BoatNet->popScaleBoat, global) : BoatNet->popScaleBoat->popup(global);
        }
        return;
      }
      if (under && under->name.startsWith("Target")) {
        // Kept for the target menu's commands, which run after this press is over. The early
        // return leaves the marks' selection as it is.
        FSelectedTarget = under;
        if (right && Marks->PopTarget) {
          ++FMenusOpened;
          PopupMenu ? PopupMenu(*Marks->PopTarget, global) : Marks->PopTarget->popup(global);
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
    // The request is good for one terrain click, in whatever edit mode; a click that misses the
    // terrain leaves it waiting.
    if (FDriftRequest) {
      if (DriftAngle1) DriftAngle1->setChecked(true);
      SetDriftLine(at);
      FDriftRequest = false;
    }
    switch (mode) {
      case 1: {
        TMarkRecord record;
        MarksLines->CreateMark(x, y, false, {}, record);
        Marks->FSelectedMark = record;
        created = true;
        Marks->FKeepNewColours = true;
        break;
      }
      case 3: {
        Marks->ClearHighlight();
        sg::Pipe* pipe = nullptr;
        TMarkRecord record;
        MarksLines->CreateLine(x, y, pipe, record);
        Marks->FSelectedMark = record;
        Marks->FLineObject = pipe;
        if (pipe) {
          const sg::Material& m = pipe->material();
          // The line's own colours are noted now, before the selection further down highlights it,
          // so that clearing the highlight can give them back.
          Marks->FSelectedColour = {m.emission.x(), m.emission.y(), m.emission.z(), m.emission.w()};
          Marks->FSelectedAmbient = {m.ambient.x(), m.ambient.y(), m.ambient.z(), m.ambient.w()};
          Marks->FSelectedDiffuse = {m.diffuse.x(), m.diffuse.y(), m.diffuse.z(), m.diffuse.w()};
        }
        Marks->FKeepNewColours = true;
        if (auto* hud = Scene->root().findChild("MouseInfoHUD")) hud->visible = true;
        break;
      }
      case 4:
        if (Marks->FLineObject) {
          // A point placed without Shift ends the line: the mode returns to 0 and the line counts
          // as created. With Shift, or when the point is refused, mode 4 goes on and the next
          // click adds another point.
          if (Marks->AddPipeNode(x, y) && !(modifiers & Qt::ShiftModifier)) {
            MarksLines->SetEditMode(0);
            if (auto* hud = Scene->root().findChild("MouseInfoHUD")) hud->visible = false;
          }
          created = MarksLines->EditMode() == 0;
          // Dropping the selection makes the finished line differ from it below, so the line is
          // selected and highlighted anew.
          Marks->SetSelectedObject(nullptr);
          WritePlotterLines(false);
        }
        break;
      case 5:
        Marks->PlaceBearingPoint(at);
        break;
      case 6:
        Marks->PlacePointToPointStart(at);
        break;
      case 7:
        Marks->PlacePointToPointEnd(at);
        break;
      default:
        break;
    }
  }
  // The mode is read again, because the cases above may have ended it.
  if (MarksLines->EditMode() == 0) unsetCursor();

  // What the click picked, now that a new object may lie under it.
  sg::SceneObject* picked = nullptr;
  try {
    picked = PickObject(x, y);
    const int32_t now = MarksLines->EditMode();
    if (picked) {
      const QString& name = picked->name;
      if (name == "BoatTrackLine" || name == "frtBoatStart")
        ShowTrackDetails(0);
      else if (name == "NetTrackLine" || name == "frtNetStart")
        ShowTrackDetails(1);
      else if (IsBearingObject(picked) && now != 5)
        Marks->EndBearingMode();
    }
    // The bearing mode lasts for one click. It ends only after the test above, which would
    // otherwise take the marker just placed for a click on an old one and remove the bearing.
    if (now == 5) MarksLines->SetEditMode(0);
  } catch (...) {
    return;
  }
  // The new object may be missed by the pick, being small or behind something; the last one made
  // is then taken.
  if (created && (!picked || picked->tag == 0)) picked = MarksLines->LastObject();

  if (picked) {
    const bool track = picked->name.startsWith("trk");
    // Selectable things carry a key known to the marks list. Terrain, grid and other scenery fail
    // here and only end the grab.
    if (MarksLines->IndexOfMark(int32_t(picked->tag)) == -1) {
      picked = nullptr;
      Marks->FMarkGrabbed = false;
    } else {
      // Tracks can be selected but not dragged.
      Marks->FMarkGrabbed = !track;
      // The panel opens for a new object and closes for an existing one, unless a double click has
      // just opened it.
      if (!FPanelShownByDblClick) Marks->ShowMarksPanel(created);
      FPanelShownByDblClick = false;
      FMarkPicked = true;
    }
  }
  if (picked) {
    if (picked != Marks->FSelectedObject) {
      // The old highlight goes before the selection changes, since it is the old object that needs
      // its colours back.
      Marks->ClearHighlight();
      Marks->SetSelectedObject(picked);
      Marks->UpdateRangeBearingToBoat();
      Marks->HighlightSelection();
    }
    // The depth slider runs from the seabed under the mark to 100 above the water.
    TDepthSlider& s = FMarkDepthSlider;
    const int d = int(std::lround(-TerrainDepthAt(picked->absolutePosition())));
    if (s.Max < -d) s.Max = 1 - d;
    // Over a seabed 40 below the surface d is 40 and the slider starts at -40; with a lake
    // altitude of 0 it ends at 100.
    s.Min = -d;
    s.Max = LakeRecord.LakeAltitude + 100;
    s.Value = int(std::lround(SceneHeightToDepth(picked->absolutePosition().y())));
    // An end of 100 gives steps of 1, an end of 101 or more gives steps of 10.
    s.Increment = s.Max < 101 ? 1 : 10;
    ApplyMarkDepthSlider();
    Marks->ShowSelectedMarkDetails(created);
  }
  // The first move shifts the mark by the way from this point, not to the cursor, so a mark
  // gripped off its centre does not jump.
  if (Marks->FSelectedObject) FDragAnchor = ScreenToSelectedPlane(x, y);

  // The hand appears only when a drag can follow: a mark is held and the panel's lock is off.
  if (left) GLSceneViewer1->setCursor(!Marks->FMarkGrabbed || MarksPanelLocked() ? ChartCursor(-24) : Qt::PointingHandCursor);
  if (right) {
    GLSceneViewer1->setCursor(ChartCursor(-25));
    if (Marks->FSelectedObject && picked) OpenMarkMenu(global);
  }
  // Set last so that it wins over the button pointers; these are the combinations that pan in the
  // move handler.
  if (middle || (right && (modifiers & Qt::ControlModifier))) GLSceneViewer1->setCursor(Qt::SizeAllCursor);
}

// ---- mouse move ------------------------------------------------------------------------

void TView3Dfrm::CursorReadout(int x, int y, const QVector3D& at, Qt::MouseButtons buttons) {
  // The terrain's own y axis lies along the scene's z, hence the y scale for z.
  const float sx = TerrainRenderer1->scale().x(), sz = TerrainRenderer1->scale().y();
  const QVector3D boat = BoatCube ? BoatCube->absolutePosition() : QVector3D();
  // Bearing from the boat to the cursor over the horizontal.
  const QVector3D flat(boat.x() - at.x(), 0, boat.z() - at.z());
  const double bearing = FoldBearing(VectorBearing(flat));
  double bLat, bLon, cLat, cLon;
  FHeightSource->CellToLatLong(-boat.x() / sx, boat.z() / sz, bLat, bLon);
  // Scene x runs against the raster's columns: at a scale of 5, x = -500 is column 100.
  FHeightSource->CellToLatLong(-at.x() / sx, at.z() / sz, cLat, cLon);
  const double range = DistanceBetween(bLat, bLon, cLat, cLon);

  double depth = TerrainDepthAt(at);
  // Judged before the lake altitude comes off below; a depth above 0 is dry land and has no seabed
  // class.
  const std::string seabed = depth > 0 ? std::string("Land") : RHDescriptionAt(at);
  if (LakeRecord.LakeMode) depth -= LakeRecord.LakeAltitude;
  const bool metric = HalvorixRecord.BearingMeas != 0;
  const std::string rangeText = CursorRangeText(metric, range);
  // Depths below the surface are negative in the scene, so the sign is turned: -12.4 goes in as
  // 12.4.
  const std::string depthText = FormatFloat("000", MetresToDepthUnit(float(-depth)));
  const std::string text = CursorReadoutText(rangeText, bearing, depthText);
  // Many moves give the same text; the label is touched only when it changes.
  if (txtMouse && txtMouse->text().toStdString() != text) {
    txtMouse->setText(QString::fromStdString(text));
    ++FCursorTextAssignments;
  }

  const bool utm = HalvorixRecord.UseUTM != 0;
  // One row's presence decides for its whole group, so that texts nobody sees are not made.
  if (InfoRowShown("Latitude at Cursor")) {
    std::string t;
    PositionToText(true, utm, HalvorixRecord.AlwaysUTMZone, cLat, cLon, true, t);
    SetInfoRow("Latitude at Cursor", t);
    PositionToText(false, utm, HalvorixRecord.AlwaysUTMZone, cLat, cLon, true, t);
    SetInfoRow("Longitude at Cursor", t);
    if (utm) {
      GetUtmZoneText(t);
      SetInfoRow("UTM Zone at Cursor", t);
    }
  }
  if (InfoRowShown("Depth at Cursor")) {
    SetInfoRow("Depth at Cursor", depthText + " " + HalvorixRecord.DepthUnitSuffix);
    SetInfoRow("Boat to Cursor Bearing", FormatFloat("000", bearing));
    SetInfoRow("Boat to Cursor Range", rangeText);
  }
  if (InfoRowShown("RH at Cursor")) SetInfoRow("RH at Cursor", seabed);

  if (frmMouseInfo) {
    // The small window takes its range in nautical miles, whatever the unit of the read-out.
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
  if (!(buttons & (Qt::MiddleButton | Qt::LeftButton)) && (HalvorixRecord.GhostCursor || HalvorixRecord.GhostMapView)) {
    // The mirrors want longitudes from -180 to 180: 190 becomes -170.
    const double lon = cLon > 180 ? cLon - 360 : cLon;
    if (MapViewCursor) MapViewCursor->visible = false;
    if (HalvorixRecord.GhostMapView && MapWindow)
      if (TMapFrm* map = MapWindow()) map->ShowCursorAt(float(cLat), float(lon));
    if (HalvorixRecord.GhostCursor) {
      const std::string cls = HalvorixRecord.PlotterKind == 2 ? "VRX Ondrix Main Window" : "Quillmar Pro";
      // No window of that class means nothing is sent. The position travels as whole millionths of
      // a degree, so 60.5 goes out as 60500000.
      const WindowHandle plotter = FindMessageWindow(cls, "");
      // Posted: a plotter that hangs never holds up the mouse.
      if (plotter && PostMessageTo(plotter, 12345, std::lround(float(cLat * 1000000.0)),
                                   std::lround(float(lon * 1000000.0))))
        FCursorInView = true;
    }
  }

  if (MarksLines && MarksLines->EditMode() == 4)
    if (auto* pipe = dynamic_cast<sg::Pipe*>(Marks->FLineObject); pipe && !pipe->nodes.empty()) {
      // The nodes are kept in the line's own frame and must be turned into scene coordinates
      // before they can be compared with the cursor's point.
      const QVector3D last = pipe->localToAbsolute(pipe->nodes.back());
      double nLat, nLon;
      FHeightSource->CellToLatLong(-last.x() / sx, last.z() / sz, nLat, nLon);
      std::string distance;
      DistanceText(metric, distance, nLat, nLon, cLat, cLon);
      const double b = FoldBearing(VectorBearing(QVector3D(last.x() - at.x(), 0, last.z() - at.z())));
      Cameras->ShowMouseInfoLabel(x, y, "Rng " + distance + " Brg " + FormatFloat("000", b));
    }
}

void TView3Dfrm::GLSceneViewer1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y) {
  sg::Camera* cam = CurrentCamera();
  if (!cam || GLSceneViewer1->cursor().shape() == Qt::BlankCursor) return;
  if (CursorSprite) CursorSprite->visible = false;
  // Without the focus (another control of the window has it) the moves only
  // follow the mouse.
  if (!GLSceneViewer1->hasFocus() && window()->focusWidget() != GLSceneViewer1) {
    // With the last position equal to the current one, the steps worked out below come to zero and
    // the camera stays put.
    FLastMouseX = x;
    FLastMouseY = y;
  }
  if (FHeightSource && TerrainRenderer1 && FHeightSource->LoaderState.load() == 2 && GLSceneViewer1->isEnabled()) {
    QVector3D at;
    if (!PickTerrainPoint(x, y, at)) {
      // Off the terrain the old text would be wrong, so it is cleared once and not at every move.
      if (txtMouse && !txtMouse->text().isEmpty()) {
        txtMouse->clear();
        ++FCursorTextAssignments;
      }
    } else {
      const float sx = TerrainRenderer1->scale().x(), sz = TerrainRenderer1->scale().y();
      const QVector3D boat = BoatCube ? BoatCube->absolutePosition() : QVector3D();
      // These positions serve the range check below, which leaves the whole handler when it fails,
      // so such a move makes no drag step either. A cell size of 5 and a grid of 1000 set the
      // limit at 5000.
      double bLat, bLon, cLat, cLon;
      FHeightSource->CellToLatLong(-boat.x() / sx, boat.z() / sz, bLat, bLon);
      FHeightSource->CellToLatLong(-at.x() / sx, at.z() / sz, cLat, cLon);
      // Beyond the raster's reach the terrain hit is meaningless.
      if (DistanceBetween(bLat, bLon, cLat, cLon) > double(FHeightSource->CellSize) * FHeightSource->GridSize()) return;
      CursorReadout(x, y, at, buttons);
    }
  }

  // Assumed true here and taken back in the last branch, when no button turns out to be held.
  FMouseDragging = true;
  // After a refused mark move the rest of the drag is ignored until the release; otherwise the
  // same motion would start turning the camera.
  if (!FDragRefused) {
    const bool sky = cam == SkyCamera;
    if (buttons & Qt::LeftButton) {
      const int32_t mode = MarksLines ? MarksLines->EditMode() : 0;
      // While a line is being laid the left button places its points, so holding it must not orbit
      // the view.
      if (mode == 3 || mode == 4) return;
      const QVector3D plane = ScreenToSelectedPlane(x, y);
      if (Marks->FMarkGrabbed && Marks->FSelectedObject && !FDragAnchor.isNull() && !MarksPanelLocked() && mode != 4) {
        DragMarkStep(plane);
      } else {
        cam->moveAroundTarget(float(FLastMouseY - y), float(FLastMouseX - x));
        FLastMouseX = x;
        FLastMouseY = y;
        if (HalvorixRecord.VEMode == 2) Cameras->VEEditChange();
        FOrbiting = true;
        FCameraChanged = true;
      }
      // Each step is measured from the one before, so the anchor follows the cursor.
      FDragAnchor = plane;
    } else if ((buttons & Qt::MiddleButton) || ((modifiers & Qt::ControlModifier) && buttons != Qt::NoButton)) {
      const float dY = float(FLastMouseY - y), dX = float(x - FLastMouseX);
      // With the sky camera its target moves; with the others the boat's position does, and the
      // step follows the boat's heading.
      if (sky && SkyCube) {
        SkyCube->setPosition(SkyCube->position() + SkyPanStep(FLastMouseX, FLastMouseY, x, y));
      } else if (BoatCube) {
        const QVector3D d = BoatCube->direction();
        // With the boat facing (0, 0, 1), a mouse step of 10 up and 3 to the right moves it by
        // (-3, 0, 10).
        BoatCube->setPosition(BoatCube->position() +
                              QVector3D(dY * d.x() - dX * d.z(), 0, dY * d.z() + dX * d.x()));
      }
      FLastMouseX = x;
      FLastMouseY = y;
      FCameraChanged = true;
    } else if (buttons & Qt::RightButton) {
      if (sky) {
        // The two cameras zoom in opposite senses: 50 pixels down give a factor of 1.1 here, while
        // the other branch needs 50 pixels up for it.
        const float f = float(y - FLastMouseY) / 500 + 1;
        if (SkyZoomAllowed(f, cam->distanceToTarget())) cam->adjustDistanceToTarget(f);
      } else {
        MouseZoom(float(FLastMouseY - y) / 500 + 1, cam->sceneScale, cam->focalLength);
      }
      FLastMouseX = x;
      FLastMouseY = y;
      FRescaleRequest = true;
      FCameraChanged = true;
    } else {
      FMouseDragging = false;
      if (GLSceneViewer1->testAttribute(Qt::WA_SetCursor)) GLSceneViewer1->unsetCursor();
      // The end of an orbit is noticed at the first move without buttons, and reported once.
      if (FOrbiting) {
        FViewSettled = true;
        FOrbiting = false;
      }
    }
  }
  if (FMouseDragging) Cameras->PlaceNetDepthLabel();
}

// ---- dragging a mark --------------------------------------------------------------------

void TView3Dfrm::DragMarkStep(const QVector3D& planePoint) {
  sg::SceneObject* o = Marks->FSelectedObject;
  const QVector3D kept = o->position();
  // Both points lie on the same horizontal plane, so the drag changes the place and keeps the
  // height.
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
    // The raster is locked for this one look-up and freed before a refusal beeps or stores
    // anything.
    TReadGuard g(FHeightSource->Lock);
    seabed = std::lround(TerrainDepthAt(end));
  }
  const float ceiling = float(DepthToSceneHeight(LakeRecord.LakeAltitude + 100));
  // Too high is corrected quietly, while a place below the seabed is refused.
  if (end.y() > ceiling) end.setY(ceiling);
  // Compared in whole units: over a seabed at -40 a mark at -40 passes and one at -41 is refused.
  if (std::lround(SceneHeightToDepth(end.y())) < seabed) {
    RejectMarkMove(kept);
    return;
  }
  o->setPosition(end);
  // Mode 2 records that the mark really moved. EndMarkDrag stores the mark only in this mode, so a
  // plain click writes nothing.
  if (MarksLines && MarksLines->EditMode() == 0) MarksLines->SetEditMode(2);
  double lat, lon;
  FHeightSource->CellToLatLong(-end.x() / TerrainRenderer1->scale().x(), end.z() / TerrainRenderer1->scale().y(), lat,
                               lon);
  const bool utm = HalvorixRecord.UseUTM != 0;
  PositionToText(true, utm, 0, lat, lon, true, Marks->FMarksPanel.Lat);
  PositionToText(false, utm, 0, lat, lon, true, Marks->FMarksPanel.Long);
  Marks->SyncMarksPanel();  // the panel's position follows the drag
  FViewChanged = true;
}

void TView3Dfrm::RejectMarkMove(const QVector3D& kept) {
  Beep();
  if (Marks->FSelectedObject) Marks->FSelectedObject->setPosition(kept);
  EndMarkDrag();
  // Must come after EndMarkDrag, which clears this flag. The steps accepted before the refusal
  // have been stored by then.
  FDragRefused = true;
}

void TView3Dfrm::EndMarkDrag() {
  FMouseDragging = false;
  FDragRefused = false;
  // Ends the method when no mark is held, so the release that follows a refused move does not
  // store it twice.
  if (!Marks->FMarkGrabbed || !Marks->FSelectedObject) return;
  Marks->FMarkGrabbed = false;
  TDepthSlider& s = FMarkDepthSlider;
  const QVector3D at = Marks->FSelectedObject->absolutePosition();
  s.Min = -100;
  s.Max = int(std::lround(-TerrainDepthAt(at)));
  s.Value = s.Max - int(std::lround(-SceneHeightToDepth(at.y()))) - 100;
  s.Increment = s.Max <= 100 ? 1 : 10;
  ApplyMarkDepthSlider();
  if (MarksLines && MarksLines->EditMode() == 2) Marks->StoreMovedMark();
  Marks->UpdateRangeBearingToBoat();
}

// ---- release ------------------------------------------------------------------------------

void TView3Dfrm::GLSceneViewer1MouseUp(int x, int y) {
  if (!CurrentCamera()) return;
  FRescaleRequest = true;
  FMouseDragging = false;
  FDragRefused = false;
  EndMarkDrag();
  QVector3D at;
  if (!FDepthPickMode || !PickTerrainPoint(x, y, at)) return;
  FDepthPicks.push_back(std::to_string(std::lround(-TerrainDepthAt(at))));
  // The first depth waits here for a second click.
  if (FDepthPicks.size() < 2) return;
  // The clicks may come in either order: 30 and then 12 still gives 12 as the smaller limit and 30
  // as the larger.
  const double a = std::stod(FDepthPicks[0]), b = std::stod(FDepthPicks[1]);
  if (Palettes->minDepth) Palettes->minDepth->setCurrentText(QString::fromStdString(FormatFloat("#", MetresToDepthUnit(float(std::min(a, b))))));
  if (Palettes->maxDepth) Palettes->maxDepth->setCurrentText(QString::fromStdString(FormatFloat("#", MetresToDepthUnit(float(std::max(a, b))))));
  FDepthPicks.clear();
  FDepthPickMode = false;
  // Applied once both boxes hold their new values, so the palette is not worked out from one new
  // and one old limit.
  Palettes->btnApplyClick();
}

// ---- small handlers -----------------------------------------------------------------------

void TView3Dfrm::panMouseClick() {
  // Made once and then shown again; from then on CursorReadout keeps it filled.
  if (!frmMouseInfo) {
    frmMouseInfo = new TfrmMouseInfo(this);
    frmMouseInfo->setWindowTitle("Cursor Information");
  }
  frmMouseInfo->show();
}

void TView3Dfrm::DriftAngle1Click() {
  // The menu handler has undone the click's own toggle, so this is the state before the click. An
  // item that is on goes off at once; one that is off only leaves a request, which the next
  // terrain press fulfils.
  if (DriftAngle1 && DriftAngle1->isChecked()) {
    DriftAngle1->setChecked(false);
    if (DriftLine) DriftLine->visible = false;
  } else {
    FDriftRequest = true;
  }
}

void TView3Dfrm::SetDriftLine(const QVector3D& point) {
  if (!DriftLine || !BoatCube) return;
  // The way from the boat to the point over the horizontal, in the boat's
  // own frame: the line then keeps its angle to the heading as the boat turns.
  const QVector3D boat = BoatCube->absolutePosition();
  // A vector, unlike a point, is mapped without the matrix's shift, so only the boat's turn and
  // scale act on it.
  QVector3D way = BoatCube->absoluteMatrix().inverted().mapVector(QVector3D(point.x() - boat.x(), 0, point.z() - boat.z()));
  // A boat that rolls or pitches would tilt the mapped way; the line is kept level in the boat's
  // frame.
  way.setY(0);
  if (way.lengthSquared() < 1e-12f) return;  // a click on the boat gives no direction
  DriftLine->setDirection(way.normalized());
  DriftLine->setUp({0, 1, 0});
  DriftLine->visible = true;
  FViewChanged = true;
}

// ---- the marks panel's lock and depth slider ------------------------------------------------

bool TView3Dfrm::MarksPanelLocked() const { return Marks->dlgTBMarks ? Marks->dlgTBMarks->MarkLocked() : FMarkLock; }

void TView3Dfrm::ApplyMarkDepthSlider() {
  TdlgTBMarks* panel = Marks->MarksPanel();
  if (!panel) return;
  const TDepthSlider& s = FMarkDepthSlider;
  panel->SetDepthSliderQuietly(s.Min, s.Max, s.Value);
  panel->sldMarkDepth->setSingleStep(s.Increment);
  // A page is ten steps: an increment of 10 moves the slider by 100.
  panel->sldMarkDepth->setPageStep(s.Increment * 10);
}

void TView3Dfrm::pnlLeftToolbarMouseUp() {
  // A blank cursor is left alone, because the mouse handlers read it as a sign to ignore presses
  // and moves.
  if (GLSceneViewer1 && GLSceneViewer1->testAttribute(Qt::WA_SetCursor) &&
      GLSceneViewer1->cursor().shape() != Qt::BlankCursor)
    GLSceneViewer1->unsetCursor();
}

}  // namespace hx::chart
