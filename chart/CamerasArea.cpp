// The chart window's cameras: presets, camera choice and reset, turning
// north, the roam camera, the compass and position displays, vertical
// exaggeration, the last camera kept from one run to the next and the HUD
// labels placed through the camera's projection.
#include "chart/CamerasArea.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cmath>

#include "chart/CameraRig.h"
#include "chart/ToolRowLayout.h"
#include "controls/Prompt.h"
#include "foundation/Records.h"
#include "mapedit/CameraFrm.h"
#include "platform/CaseFs.h"
#include "platform/gui/KeyState.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"

namespace hx::chart {

namespace {

// The position fields: a key while following asks to stop, the right button
// shows the decimal degrees, a click on the longitude minutes with the left
// Shift held asks for the sea-surface fade.
class PositionFieldFilter : public QObject {
 public:
  explicit PositionFieldFilter(TCamerasArea& a) : QObject(&a), a_(a) {}
  // Watches without consuming: every path returns false, so the field still handles the key or
  // click itself. A key is passed on only when the field is read-only.
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* field = qobject_cast<QLineEdit*>(o);
    if (!field) return false;
    if (e->type() == QEvent::KeyPress) {
      if (field->isReadOnly()) a_.Lat_1KeyDown(field);
    } else if (e->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(e);
      a_.Lat_1MouseDown(field, m->button());
      if (field == a_.Fields.Long_2 && m->button() == Qt::LeftButton) a_.Long_2Click();
    }
    return false;
  }

 private:
  TCamerasArea& a_;
};

}  // namespace

TCamerasArea::TCamerasArea(TChartContext& ctx, TNeeds& needs, QWidget* toolRow, QWidget* placeAfter,
                           const TPositionFields& fields)
    : QObject(ctx.Window), Fields(fields), ctx_(ctx), needs_(needs) {
  setObjectName("CamerasArea");
  BuildControls(toolRow, placeAfter);
}

TCamerasArea::~TCamerasArea() = default;

// Null without a viewer, so a non-null result also tells callers that ctx_.Viewer can be used.
sg::Camera* TCamerasArea::CurrentCamera() const { return ctx_.Viewer ? ctx_.Viewer->camera : nullptr; }

bool TCamerasArea::ViewerTakesFocus() const {
  return ctx_.Viewer && ctx_.Viewer->isVisible() && ctx_.Viewer->isEnabled();
}

// ---- presets and numbering ----------------------------------------------------------

void TCamerasArea::SaveCameraPreset(int slot, const sg::Camera& camera) { StoreCameraPreset(slot, camera); }

void TCamerasArea::SaveAllCameraPresets() {
  // All seven camera pointers of the scene must be set before this runs, since each result is
  // dereferenced.
  for (int n = 1; n <= 7; ++n) SaveCameraPreset(n, *CameraByNumber(n));
}

void TCamerasArea::RestoreCameraPreset(int camera, int slot) {
  // Camera and slot are separate numbers, so one camera can be given another's preset;
  // actResetCamExecute passes the same number for both.
  sg::Camera* c = CameraByNumber(camera);
  if (!c) return;
  ApplyCameraPreset(slot, *c);
  // The camera's distance changed as after any camera input: the boat, its
  // heading arrow and the marks are sized for it again, or a boat enlarged
  // for a far camera would fill the view from the preset's near one.
  ctx_.Requests.Raise(TFrameRequest::Rescale);
}

// Takes the dialog numbering, 1 to 7. Any other number becomes TChartCamera::None and so null.
sg::Camera* TCamerasArea::CameraByNumber(int number) const {
  const TChartScene& p = ctx_.Parts;
  switch (CameraFromDialogNumber(number)) {
    case TChartCamera::Fishing: return p.FishingCamera;
    case TChartCamera::Sky: return p.SkyCamera;
    case TChartCamera::FromBoat: return p.FromBoatCamera;
    case TChartCamera::UnderBoat: return p.UnderBoatCamera;
    case TChartCamera::BehindNet: return p.BehindCamera;
    case TChartCamera::Net: return p.NetCamera;
    case TChartCamera::AtBottom: return p.AtBottomCamera;
    default: return nullptr;
  }
}

sg::Camera* TCamerasArea::CameraByPinPNumber(int number) const {
  // Goes through the camera's identity: picture-in-picture 3 is BehindNet, which is 5 in the
  // dialog numbering. Unknown numbers end at the from-boat camera.
  return CameraByNumber(DialogCameraNumber(CameraFromPinPNumber(number)));
}

// Found by comparing the viewer's camera pointer with each of the seven, so the roam camera and a
// missing viewer both give 0.
int TCamerasArea::CurrentCameraNumber() const {
  const sg::Camera* cam = CurrentCamera();
  for (int n = 1; n <= 7; ++n)
    if (cam && CameraByNumber(n) == cam) return n;
  return 0;
}

void TCamerasArea::SetPositionFieldsReadOnly(bool readOnly) {
  for (QLineEdit* e : {Fields.Lat_1, Fields.Lat_2, Fields.Long_1, Fields.Long_2, Fields.edtNorthing, Fields.edtEasting})
    e->setReadOnly(readOnly);
}

// ---- HUD labels ------------------------------------------------------------------------

bool TCamerasArea::SceneToViewer(const QVector3D& world, QPointF& pixel) const {
  const sg::Camera* cam = CurrentCamera();
  if (!cam) return false;
  return cam->pointToPixel(world, ctx_.Viewer->size(), pixel);
}

bool TCamerasArea::ScreenOf(const sg::SceneObject& o, QPointF& p) const {
  QVector3D at = o.absolutePosition();
  if (!SceneToViewer(at, p)) return false;
  // Turns y over within the viewer: at a height of 600, 100 becomes 500. The label methods turn it
  // back when they set their own y.
  p.setY(ctx_.Viewer->height() - p.y());
  return true;
}

void TCamerasArea::PlaceNetDepthLabel() {
  sg::SceneObject& root = ctx_.Scene->root();
  auto* label = dynamic_cast<sg::HUDText*>(root.findChild("hudNetDepth"));
  if (!label || !ctx_.Parts.NetCube) return;
  QPointF p;
  if (!ScreenOf(*ctx_.Parts.NetCube, p)) return;
  if (CurrentCamera() == ctx_.Parts.BehindCamera) p += QPointF(-1, -0.6);
  const float h = float(ctx_.Viewer->height());
  label->x = float(p.x());
  // With a height of 600 and a projected y of 100, p.y is 500 here and the label lands at 84.
  label->y = h - float(p.y()) - 16;
  // The selected radar target's read-out sits under the target.
  sg::SceneObject* target = nullptr;
  sg::HUDText* readout = needs_.RadarTargetLabel(target);
  if (readout && target && target->visible && ScreenOf(*target, p)) {
    readout->x = float(p.x());
    readout->y = h - float(p.y()) - 36;
  }
}

void TCamerasArea::PlaceLabelAt(const char* labelName, const char* pointName) {
  sg::SceneObject& root = ctx_.Scene->root();
  auto* label = dynamic_cast<sg::HUDText*>(root.findChild(labelName));
  sg::SceneObject* point = root.findChild(pointName);
  // A missing or hidden point leaves the label where it was last put; its visibility is not
  // changed here.
  if (!label || !point || !point->visible) return;
  QPointF p;
  if (!ScreenOf(*point, p)) return;
  if (CurrentCamera() == ctx_.Parts.BehindCamera) p += QPointF(-1, -0.6);
  label->x = float(p.x()) + 16;
  label->y = float(ctx_.Viewer->height() - p.y()) - 45;
}

void TCamerasArea::PlaceBearingLabel() { PlaceLabelAt("BearingText", "BearingCube"); }
void TCamerasArea::PlaceBearingStartLabel() { PlaceLabelAt("BearingTextStart", "BearingCubeStart"); }
void TCamerasArea::PlaceBearingLabels() {
  PlaceBearingLabel();
  PlaceBearingStartLabel();
}

void TCamerasArea::NorthTspClick() {}

// ---- choosing a camera --------------------------------------------------------------------

void TCamerasArea::SelectCamera(int number) {
  sg::Camera* cam = CameraByNumber(number);
  if (!cam) return;
  TChartScene& parts = ctx_.Parts;
  const auto& scale = ctx_.State.FBoatScale;
  // The boat's stored scale is put back for the from-boat, under-boat and at-bottom cameras, so a
  // size enlarged for a far view does not carry over into them.
  if (number == 3 || number == 4 || number == 7) parts.BoatCube->setScale({scale[0], scale[1], scale[2]});
  if (number == 1) {
    // The follow camera looks the way the boat heads, from its nearest place.
    parts.FishCameraCube->setDirection(parts.BoatCube->direction());
    ctx_.State.FFollowDistance = 0;
  } else if (number == 2) {
    parts.SkyCube->setPosition(parts.BoatCube->position());
  }
  if (sg::SceneObject* guide = parts.BoatCube->findChild("Lines1")) guide->visible = number != 4;
  ctx_.Viewer->camera = cam;
  ctx_.Requests.Raise(TFrameRequest::Camera);
}

void TCamerasArea::btnCamerasClick() {
  const int current = CurrentCameraNumber();
  bool chosen = false;
  int result = 0;
  try {
    if (RunCameraDialog) result = RunCameraDialog(current, ctx_.State.FNetInUse, chosen);
    if (chosen) SelectCamera(result);
  } catch (const std::exception& e) {
    ShowError(std::string("Error in btnCamerasClick. Error = ") + e.what());
  }
  // Stands outside the try block, so the displays are refreshed after a failed dialog too.
  ApplyCompassDisplay();
  ctx_.Requests.Raise(TFrameRequest::Rescale);
  if (ctx_.Settings->VEMode == 2) VEEditChange();
  if (!ctx_.Window->isMinimized() && ViewerTakesFocus()) ctx_.Viewer->setFocus();
}

void TCamerasArea::actResetCamExecute() {
  // What the dialog's "Reset Current Cam" does on a dialog never shown:
  // every camera back to its preset, the current one chosen again.
  const int current = CurrentCameraNumber();
  for (int n = 1; n <= 7; ++n) RestoreCameraPreset(n, n);
  // Choosing the camera again repeats SelectCamera's side work, such as the boat's scale and the
  // sky cube's place, which the presets do not hold.
  switch (current) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
      SelectCamera(current);
      break;
    default:
      break;  // the net cameras stay as they are
  }
  ctx_.Requests.Raise(TFrameRequest::Camera);
  ApplyCompassDisplay();
  ctx_.Requests.Raise(TFrameRequest::Rescale);
  if (!ctx_.Window->isMinimized() && ViewerTakesFocus()) ctx_.Viewer->setFocus();
}

void TCamerasArea::btnNorthClick() {
  sg::Camera* cam = CurrentCamera();
  if (!cam || !cam->target) return;
  scene::TGLTerrainRenderer* terrain = ctx_.Parts.TerrainRenderer1;
  // Both points go through the terrain's own frame, where x is east and y north as NorthTurn
  // expects; subtracting them cancels the terrain's origin. Height plays no part in the turn.
  const QVector3D v =
      terrain->absoluteToLocal(cam->absolutePosition()) - terrain->absoluteToLocal(cam->target->absolutePosition());
  // The result is the bearing the camera looks along now, 270 for one standing east of its target,
  // so turning back by it ends at north.
  const float heading = NorthTurn(v.x(), v.y());
  // East is -X in the scene: a clockwise turn on the map is a negative turn
  // about the scene's up axis.
  cam->moveAroundTarget(0, -heading);
  ctx_.Requests.Raise(TFrameRequest::Camera);
}

void TCamerasArea::RoamCamera1Click() {
  mnuRoamCamera->setVisible(true);
  ShowInformation("look in tools menu");
}

void TCamerasArea::mnuRoamCameraClick() {
  // Qt toggles a checkable action before it emits triggered, so isChecked is already the new
  // state.
  if (mnuRoamCamera->isChecked())
    ShowInformation("Use mouse buttons to control movement. Press ESC or middle mouse button to escape Roam Camera");
  SetRoamCamera(mnuRoamCamera->isChecked());
}

void TCamerasArea::SetRoamCamera(bool on) {
  FRoaming = on;
  sg::SceneViewer* viewer = ctx_.Viewer;
  if (on) {
    const QVector3D boat = ctx_.Parts.BoatCube->absolutePosition();
    // The height is a fixed 20 whatever the boat's own y; only x and z are taken from the boat.
    ctx_.Parts.DCRoam->setPosition(boat.x(), 20, boat.z());
    ctx_.Parts.DCRoam->setDirection(ctx_.Parts.BoatCube->absoluteDirection());
    viewer->camera = ctx_.Parts.GLCameraRoam;
    viewer->setCursor(Qt::BlankCursor);
    // The menu entry is brought in line for calls that did not come from it, with its signals held
    // back so that nothing listening reacts to the change.
    const QSignalBlocker quiet(mnuRoamCamera);
    mnuRoamCamera->setChecked(true);
    if (ViewerTakesFocus()) viewer->setFocus();
  } else {
    viewer->setCursor(Qt::ArrowCursor);
    viewer->camera = ctx_.Parts.SkyCamera;
    const QSignalBlocker quiet(mnuRoamCamera);
    mnuRoamCamera->setChecked(false);
  }
  ctx_.Requests.Raise(TFrameRequest::Camera);
}

// ---- displays ------------------------------------------------------------------------------

void TCamerasArea::ApplyCompassDisplay() {
  // 1 shows the disks, 2 the heading arrow, 3 both and any other value neither.
  const int show = ctx_.Settings->ShowBoat;
  const bool disks = show == 1 || show == 3;
  const bool arrow = show == 2 || show == 3;
  ctx_.Parts.GLDisk1->visible = disks;
  ctx_.Parts.GLDisk2->visible = disks;
  // The arrow also depends on the current camera, so this method has to run again after a camera
  // change.
  ctx_.Parts.GLHeadingVector->visible = arrow && CurrentCamera() != ctx_.Parts.AtBottomCamera;
}

void TCamerasArea::ApplyUTMDisplay() {
  const bool utm = ctx_.Settings->UseUTM != 0;
  needs_.NamePositionRows(utm);
  const TPositionFields& f = Fields;
  for (QWidget* w : std::initializer_list<QWidget*>{f.edtNorthing, f.edtEasting, f.cboNS, f.cboZone})
    w->setVisible(utm);
  for (QWidget* w : std::initializer_list<QWidget*>{f.Lat_1, f.Lat_2, f.cbxN, f.Long_1, f.Long_2, f.cbxE})
    w->setVisible(!utm);
}

// ---- vertical exaggeration ---------------------------------------------------------------------

void TCamerasArea::SetVerticalExaggeration(float value) {
  // Steps of 0.1 or less are dropped, so small camera movements do not rescale the terrain: 3
  // stays 3 when 3.05 is asked for.
  if (std::fabs(FVerticalExaggeration - value) <= 0.1f) return;
  // Nothing is stored while a mark shape is being drawn, so a later call still sees the difference
  // and can apply it.
  if (needs_.DrawingMarkShape()) return;
  // A scale of zero would flatten the terrain altogether. ExaggerationForElevation returns zero
  // when the camera's height equals its distance to the target.
  FVerticalExaggeration = value == 0 ? 0.1f : value;
  // The terrain's vertical scale is the exaggeration while it follows the camera.
  needs_.SetTerrainVerticalScale(FVerticalExaggeration);
}

float TCamerasArea::ExaggerationForCamera(const sg::Camera& camera) const {
  const float e = needs_.ExaggerationSetting();
  return ExaggerationForElevation(e, camera.position().y(), camera.distanceToTarget());
}

void TCamerasArea::VEEditChange() {
  if (ctx_.Settings->VEMode != 2) return;
  sg::Camera* cam = CurrentCamera();
  if (!cam) return;
  // The sky camera's elevation decides whether the exaggeration follows.
  const float e = needs_.ExaggerationSetting();
  // The sky camera's height is only tested; the current camera's height and distance go into the
  // formula. A setting of 4 with height 50 and distance 100 gives 2.
  SetVerticalExaggeration(ctx_.Parts.SkyCamera->position().y() >= 0
                              ? ExaggerationForElevation(e, cam->position().y(), cam->distanceToTarget())
                              : e);
}

// ---- last camera -----------------------------------------------------------------------------

void TCamerasArea::SaveLastCamera() {
  // Saving is best effort: the write's result is ignored and exceptions end here, so the caller
  // goes on either way.
  try {
    sg::Camera* cam = CurrentCamera();
    if (!cam) return;
    TLastCamera last;
    const int n = CurrentCameraNumber();
    // Number 0, as for the roam camera, becomes None, which the file numbering writes as 1, the
    // sky camera.
    last.Number = LastCameraFileNumber(n ? CameraFromDialogNumber(n) : TChartCamera::None);
    last.Values = LastCameraValues(*cam);
    WriteLastCameraFile(ConfigRecord.DataPath + "/lastcamera.txt", last);
  } catch (...) {
  }
}

void TCamerasArea::LoadLastCamera() {
  const std::string path = ConfigRecord.DataPath + "/lastcamera.txt";
  if (!FileExistsCI(path)) return;
  TLastCamera last;
  // Without a readable number nothing is changed, not even the viewer's camera.
  if (!ReadLastCameraFile(path, last) || !last.NumberRead) return;
  const TChartCamera which = CameraFromLastCameraFileNumber(last.Number);
  const TChartScene& parts = ctx_.Parts;
  sg::Camera* cam = nullptr;
  switch (which) {
    case TChartCamera::Fishing: cam = parts.FishingCamera; break;
    case TChartCamera::FromBoat: cam = parts.FromBoatCamera; break;
    case TChartCamera::UnderBoat: cam = parts.UnderBoatCamera; break;
    case TChartCamera::AtBottom: cam = parts.AtBottomCamera; break;
    case TChartCamera::BehindNet:
    case TChartCamera::Net:
      // The net may not be out: the sky camera, where it is.
      ctx_.Viewer->camera = parts.SkyCamera;
      return;
    default: cam = parts.SkyCamera; break;
  }
  ctx_.Viewer->camera = cam;
  const auto& v = last.Values;
  const int n = last.ValuesRead;
  // Starting from the present position lets a file cut short after x change x alone.
  QVector3D p = cam->position();
  if (n >= 1) p.setX(v[0]);
  if (n >= 2) p.setY(v[1]);
  if (n >= 3) p.setZ(v[2]);
  cam->setPosition(p);
  // The direction is taken whole or not at all, since a mix of old and new components would point
  // along neither.
  if (n >= 6) cam->setDirection(QVector3D(v[3], v[4], v[5]));
  if (n >= 7) cam->sceneScale = v[6];
  if (n >= 8) cam->focalLength = v[7];
  ctx_.Requests.Raise(TFrameRequest::Camera);
}

void TCamerasArea::tmrRenderTimer() {
  // The timer would otherwise fire every 100 ms. Stopping it first makes this run once per start,
  // even if a later step throws.
  tmrRender->stop();
  try {
    if (ctx_.Settings->LastCamera)
      LoadLastCamera();
    else
      ctx_.Viewer->camera = ctx_.Parts.SkyCamera;
    // A pending close request keeps the viewer from being shown here. Showing and enabling must
    // come before ViewerTakesFocus, which tests for both.
    if (ctx_.Settings->CloseRequest.empty()) ctx_.Viewer->show();
    ctx_.Viewer->setEnabled(true);
    if (ViewerTakesFocus()) ctx_.Viewer->setFocus();
  } catch (...) {
  }
}

// ---- controls ------------------------------------------------------------------------------------

void TCamerasArea::BuildControls(QWidget* toolRow, QWidget* placeAfter) {
  // Without a tool row, or with another kind of layout, the buttons are still created and
  // connected but not placed here.
  auto* tools = toolRow ? qobject_cast<QHBoxLayout*>(toolRow->layout()) : nullptr;
  btnCameras = new QPushButton("Cameras", toolRow);
  btnCameras->setObjectName("btnCameras");
  btnResetCamera = new QPushButton("Reset Camera", toolRow);
  btnResetCamera->setObjectName("btnResetCamera");
  btnNorth = new QPushButton("Point North", toolRow);
  btnNorth->setObjectName("btnNorth");
  btnAcceptPos = new QPushButton("Goto Location", toolRow);
  btnAcceptPos->setObjectName("btnAcceptPos");
  if (tools) {
    // indexOf gives -1 for a widget it does not find, so the buttons then start at 0, the front of
    // the row.
    int at = tools->indexOf(placeAfter) + 1;
    for (QWidget* b : {btnCameras, btnResetCamera, btnNorth}) tools->insertWidget(at++, b);
    // Looked up only after the three buttons are in, because they may have moved the index of
    // cboNS.
    tools->insertWidget(tools->indexOf(Fields.cboNS) + 1, btnAcceptPos);
    ToolRowLayout::keepWithPrevious(btnAcceptPos);  // wraps with the position fields
  }
  connect(btnCameras, &QPushButton::clicked, this, [this] { btnCamerasClick(); });
  connect(btnResetCamera, &QPushButton::clicked, this, [this] { actResetCamExecute(); });
  connect(btnNorth, &QPushButton::clicked, this, [this] { btnNorthClick(); });
  connect(btnAcceptPos, &QPushButton::clicked, this, [this] { btnAcceptposClick(true); });

  ppmDemoGoTo = new QMenu(ctx_.Window);
  ppmDemoGoTo->setObjectName("ppmDemoGoTo");
  ppmDemoGoTo->addAction("Norway Fjord", this, [this] { mnuNorwayFjordClick(); });
  ppmDemoGoTo->addAction("Torry Channel NZ", this, [this] { mnuTorryChannelClick(); });
  ppmDemoGoTo->addAction("Reef in NZ", this, [this] { mnuReefNZClick(); });
  mnuUserDefined1 = ppmDemoGoTo->addAction("User Defined 1", this, [this] { mnuUserDefined1Click(0); });
  mnuUserDefined2 = ppmDemoGoTo->addAction("User Defined 2", this, [this] { mnuUserDefined1Click(1); });
  btnAcceptPos->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(btnAcceptPos, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    ppmDemoGoToPopup();
    ppmDemoGoTo->popup(btnAcceptPos->mapToGlobal(at));
  });
  // A menu closed without a choice must not leave the button dead.
  connect(ppmDemoGoTo, &QMenu::aboutToHide, this, [this] {
    // Queued, so the flag is set from the event loop once the menu's handling of the click has
    // returned, not in the middle of it.
    QMetaObject::invokeMethod(this, [this] { FGoToArmed = true; }, Qt::QueuedConnection);
  });

  mnuRoamCamera = new QAction("Roam Camera", ctx_.Window);
  mnuRoamCamera->setObjectName("mnuRoamCamera");
  mnuRoamCamera->setCheckable(true);
  mnuRoamCamera->setVisible(false);
  // triggered follows a user's choice and not setChecked, so SetRoamCamera can tick the entry
  // without being called again.
  connect(mnuRoamCamera, &QAction::triggered, this, [this] { mnuRoamCameraClick(); });

  // The position fields: keys while following, the right click's decimal degrees.
  auto* fields = new PositionFieldFilter(*this);
  // The northing and easting fields are not watched. One filter serves all four fields, and its
  // parent, this object, deletes it.
  for (QLineEdit* f : {Fields.Lat_1, Fields.Lat_2, Fields.Long_1, Fields.Long_2})
    if (f) f->installEventFilter(fields);
  tmrRender = new QTimer(ctx_.Window);
  tmrRender->setObjectName("tmrRender");
  tmrRender->setInterval(100);
  connect(tmrRender, &QTimer::timeout, this, [this] { tmrRenderTimer(); });
  if (Fields.chkFollow) connect(Fields.chkFollow, &QCheckBox::clicked, this, [this] { chkFollowClick(); });

  // The dialog lives on the stack for one modal run. CameraChosen is passed out beside the number,
  // so that btnCamerasClick can tell a choice from a dialog closed without one.
  RunCameraDialog = [this](int current, bool netShown, bool& chosen) {
    TCameraFrm frm(*ctx_.Face, ctx_.Window);
    frm.PrepareFor(current, netShown);
    const int result = ExecModal(frm);
    chosen = frm.CameraChosen;
    return result;
  };

  // Held keys come from the program's key-state filter.
  InstallKeyStateTracker();
  KeyHeld = [](int key) { return IsKeyDown(key); };
}

// Goes through the button, so it runs the same connected handler as a user's click and does
// nothing while the button is disabled.
void TCamerasArea::ClickAcceptPos() { btnAcceptPos->click(); }

}  // namespace hx::chart
