// The chart window's cameras: presets, camera choice and reset, turning
// north, the roam camera, the compass and position displays, vertical
// exaggeration, the last camera kept from one run to the next, the window's
// keys and the HUD labels placed through the camera's projection.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "chart/CameraRig.h"
#include "chart/ToolRowLayout.h"
#include "chart/View3D.h"
#include "controls/Prompt.h"
#include "foundation/Records.h"
#include "mapedit/CameraFrm.h"
#include "platform/CaseFs.h"
#include "platform/gui/KeyState.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"

namespace hx::chart {

namespace {

// Key preview: the window sees every key of its own widgets first. A key
// that no widget takes travels up to the window's parents and passes the
// application's filters again at each step; it is handled once.
class KeyPreview : public QObject {
 public:
  explicit KeyPreview(TView3Dfrm& w) : QObject(&w), w_(w) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(o);
    if (!widget || widget->window() != &w_) return false;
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
  TView3Dfrm& w_;
  Seen last_;
};

// The position fields: a key while following asks to stop, the right button
// shows the decimal degrees, a click on the longitude minutes with the left
// Shift held asks for the sea-surface fade.
class PositionFieldFilter : public QObject {
 public:
  explicit PositionFieldFilter(TView3Dfrm& w) : QObject(&w), w_(w) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* field = qobject_cast<QLineEdit*>(o);
    if (!field) return false;
    if (e->type() == QEvent::KeyPress) {
      if (field->isReadOnly()) w_.Lat_1KeyDown(field);
    } else if (e->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(e);
      w_.Lat_1MouseDown(field, m->button());
      if (field == w_.Long_2 && m->button() == Qt::LeftButton) w_.Long_2Click();
    }
    return false;
  }

 private:
  TView3Dfrm& w_;
};

}  // namespace

// ---- presets and numbering ----------------------------------------------------------

void TView3Dfrm::SaveCameraPreset(int slot, const sg::Camera& camera) { StoreCameraPreset(slot, camera); }

void TView3Dfrm::SaveAllCameraPresets() {
  for (int n = 1; n <= 7; ++n) SaveCameraPreset(n, *CameraByNumber(n));
}

void TView3Dfrm::RestoreCameraPreset(int camera, int slot) {
  if (sg::Camera* c = CameraByNumber(camera)) ApplyCameraPreset(slot, *c);
}

sg::Camera* TView3Dfrm::CameraByNumber(int number) const {
  switch (CameraFromDialogNumber(number)) {
    case TChartCamera::Fishing: return FishingCamera;
    case TChartCamera::Sky: return SkyCamera;
    case TChartCamera::FromBoat: return FromBoatCamera;
    case TChartCamera::UnderBoat: return UnderBoatCamera;
    case TChartCamera::BehindNet: return BehindCamera;
    case TChartCamera::Net: return NetCamera;
    case TChartCamera::AtBottom: return AtBottomCamera;
    default: return nullptr;
  }
}

sg::Camera* TView3Dfrm::CameraByPinPNumber(int number) const {
  return CameraByNumber(DialogCameraNumber(CameraFromPinPNumber(number)));
}

int TView3Dfrm::CurrentCameraNumber() const {
  const sg::Camera* cam = CurrentCamera();
  for (int n = 1; n <= 7; ++n)
    if (cam && CameraByNumber(n) == cam) return n;
  return 0;
}

void TView3Dfrm::SetPositionFieldsReadOnly(bool readOnly) {
  for (QLineEdit* e : {Lat_1, Lat_2, Long_1, Long_2, edtNorthing, edtEasting}) e->setReadOnly(readOnly);
}

// ---- HUD labels ------------------------------------------------------------------------

bool TView3Dfrm::SceneToViewer(const QVector3D& world, QPointF& pixel) const {
  const sg::Camera* cam = CurrentCamera();
  if (!cam) return false;
  return cam->pointToPixel(world, GLSceneViewer1->size(), pixel);
}

namespace {

// The scene point of an object, in the viewer's pixels with y up from the
// bottom (the way the labels' offsets are given).
bool ScreenOf(const TView3Dfrm& w, const sg::SceneObject& o, QPointF& p) {
  QVector3D at = o.absolutePosition();
  if (!w.SceneToViewer(at, p)) return false;
  p.setY(w.GLSceneViewer1->height() - p.y());
  return true;
}

}  // namespace

void TView3Dfrm::PlaceNetDepthLabel() {
  sg::SceneObject& root = Scene->root();
  auto* label = dynamic_cast<sg::HUDText*>(root.findChild("hudNetDepth"));
  if (!label || !NetCube) return;
  QPointF p;
  if (!ScreenOf(*this, *NetCube, p)) return;
  if (CurrentCamera() == BehindCamera) p += QPointF(-1, -0.6);
  const float h = float(GLSceneViewer1->height());
  label->x = float(p.x());
  label->y = h - float(p.y()) - 16;
  // The selected radar target's read-out sits under the target.
  if (hudTarget && FShownTarget && FShownTarget->visible && ScreenOf(*this, *FShownTarget, p)) {
    hudTarget->x = float(p.x());
    hudTarget->y = h - float(p.y()) - 36;
  }
}

namespace {

void PlaceLabelAt(TView3Dfrm& w, const char* labelName, const char* pointName) {
  sg::SceneObject& root = w.Scene->root();
  auto* label = dynamic_cast<sg::HUDText*>(root.findChild(labelName));
  sg::SceneObject* point = root.findChild(pointName);
  if (!label || !point || !point->visible) return;
  QPointF p;
  if (!ScreenOf(w, *point, p)) return;
  if (w.CurrentCamera() == w.BehindCamera) p += QPointF(-1, -0.6);
  label->x = float(p.x()) + 16;
  label->y = float(w.GLSceneViewer1->height() - p.y()) - 45;
}

}  // namespace

void TView3Dfrm::PlaceBearingLabel() { PlaceLabelAt(*this, "BearingText", "BearingCube"); }
void TView3Dfrm::PlaceBearingStartLabel() { PlaceLabelAt(*this, "BearingTextStart", "BearingCubeStart"); }

void TView3Dfrm::ShowMouseInfoLabel(int x, int y, const std::string& text) {
  auto* label = dynamic_cast<sg::HUDText*>(Scene->root().findChild("MouseInfoHUD"));
  if (!label) return;
  label->x = float(x + 16);
  label->y = float(y - 45);
  label->text = QString::fromStdString(text);
  label->visible = true;
}

void TView3Dfrm::NorthTspClick() {}

void TView3Dfrm::KeepSkyOnBoat() {
  if (FKeepSkyOnBoat) SkyCube->setPosition(BoatCube->position());
}

// ---- choosing a camera --------------------------------------------------------------------

void TView3Dfrm::SelectCamera(int number) {
  sg::Camera* cam = CameraByNumber(number);
  if (!cam) return;
  if (number == 3 || number == 4 || number == 7) BoatCube->setScale({FBoatScale[0], FBoatScale[1], FBoatScale[2]});
  if (number == 1) {
    // The follow camera looks the way the boat heads, from its nearest place.
    FishCameraCube->setDirection(BoatCube->direction());
    FFollowDistance = 0;
  } else if (number == 2) {
    SkyCube->setPosition(BoatCube->position());
  }
  if (sg::SceneObject* guide = BoatCube->findChild("Lines1")) guide->visible = number != 4;
  GLSceneViewer1->camera = cam;
  FCameraChanged = true;
}

void TView3Dfrm::btnCamerasClick() {
  const int current = CurrentCameraNumber();
  bool chosen = false;
  int result = 0;
  try {
    if (RunCameraDialog) result = RunCameraDialog(current, FNetInUse, chosen);
    if (chosen) SelectCamera(result);
  } catch (const std::exception& e) {
    ShowError(std::string("Error in btnCamerasClick. Error = ") + e.what());
  }
  ApplyCompassDisplay();
  FRescaleRequest = true;
  if (HalvorixRecord.VEMode == 2) VEEditChange();
  if (!isMinimized() && GLSceneViewer1->isVisible() && GLSceneViewer1->isEnabled()) GLSceneViewer1->setFocus();
}

void TView3Dfrm::actResetCamExecute() {
  // What the dialog's "Reset Current Cam" does on a dialog never shown:
  // every camera back to its preset, the current one chosen again.
  const int current = CurrentCameraNumber();
  for (int n = 1; n <= 7; ++n) RestoreCameraPreset(n, n);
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
  FCameraChanged = true;
  ApplyCompassDisplay();
  FRescaleRequest = true;
  if (!isMinimized() && GLSceneViewer1->isVisible() && GLSceneViewer1->isEnabled()) GLSceneViewer1->setFocus();
}

void TView3Dfrm::btnNorthClick() {
  sg::Camera* cam = CurrentCamera();
  if (!cam || !cam->target) return;
  const QVector3D v = TerrainRenderer1->absoluteToLocal(cam->absolutePosition()) -
                      TerrainRenderer1->absoluteToLocal(cam->target->absolutePosition());
  const float heading = NorthTurn(v.x(), v.y());
  // East is -X in the scene: a clockwise turn on the map is a negative turn
  // about the scene's up axis.
  cam->moveAroundTarget(0, -heading);
  FCameraChanged = true;
}

void TView3Dfrm::RoamCamera1Click() {
  mnuRoamCamera->setVisible(true);
  ShowInformation("look in tools menu");
}

void TView3Dfrm::mnuRoamCameraClick() {
  if (mnuRoamCamera->isChecked())
    ShowInformation("Use mouse buttons to control movement. Press ESC or middle mouse button to escape Roam Camera");
  SetRoamCamera(mnuRoamCamera->isChecked());
}

void TView3Dfrm::SetRoamCamera(bool on) {
  FRoaming = on;
  if (on) {
    const QVector3D boat = BoatCube->absolutePosition();
    DCRoam->setPosition(boat.x(), 20, boat.z());
    DCRoam->setDirection(BoatCube->absoluteDirection());
    GLSceneViewer1->camera = GLCameraRoam;
    GLSceneViewer1->setCursor(Qt::BlankCursor);
    const QSignalBlocker quiet(mnuRoamCamera);
    mnuRoamCamera->setChecked(true);
    if (GLSceneViewer1->isVisible() && GLSceneViewer1->isEnabled()) GLSceneViewer1->setFocus();
  } else {
    GLSceneViewer1->setCursor(Qt::ArrowCursor);
    GLSceneViewer1->camera = SkyCamera;
    const QSignalBlocker quiet(mnuRoamCamera);
    mnuRoamCamera->setChecked(false);
  }
  FCameraChanged = true;
}

// ---- displays ------------------------------------------------------------------------------

void TView3Dfrm::ApplyCompassDisplay() {
  const int show = HalvorixRecord.ShowBoat;
  const bool disks = show == 1 || show == 3;
  const bool arrow = show == 2 || show == 3;
  GLDisk1->visible = disks;
  GLDisk2->visible = disks;
  GLHeadingVector->visible = arrow && CurrentCamera() != AtBottomCamera;
}

void TView3Dfrm::ApplyUTMDisplay() {
  const bool utm = HalvorixRecord.UseUTM != 0;
  FInfoCaptions["Latitude"] = utm ? "Northing" : "Latitude";
  FInfoCaptions["Longitude"] = utm ? "Easting" : "Longitude";
  FInfoCaptions["Latitude at Cursor"] = utm ? "Northing at Cursor" : "Latitude at Cursor";
  FInfoCaptions["Longitude at Cursor"] = utm ? "Easting at Cursor" : "Longitude at Cursor";
  for (QWidget* w : std::initializer_list<QWidget*>{edtNorthing, edtEasting, cboNS, cboZone}) w->setVisible(utm);
  for (QWidget* w : std::initializer_list<QWidget*>{Lat_1, Lat_2, cbxN, Long_1, Long_2, cbxE}) w->setVisible(!utm);
  // The zone rows show with UTM where their position rows show.
  FInfoRows["UTM Zone"].Shown = utm && InfoRowShown("Latitude");
  FInfoRows["UTM Zone at Cursor"].Shown = utm && InfoRowShown("Latitude at Cursor");
}

// ---- vertical exaggeration ---------------------------------------------------------------------

void TView3Dfrm::SetVerticalExaggeration(float value) {
  if (std::fabs(FVerticalExaggeration - value) <= 0.1f) return;
  if (MarksLines && (MarksLines->EditMode() == 3 || MarksLines->EditMode() == 4)) return;
  FVerticalExaggeration = value == 0 ? 0.1f : value;
  // The terrain's vertical scale is the exaggeration while it follows the camera.
  FVerticalScale = FVerticalExaggeration;
  ApplyVerticalScale();
}

float TView3Dfrm::ExaggerationForCamera(const sg::Camera& camera) const {
  const float e = float(Palettes->VEEdit->value());
  return ExaggerationForElevation(e, camera.position().y(), camera.distanceToTarget());
}

void TView3Dfrm::VEEditChange() {
  if (HalvorixRecord.VEMode != 2) return;
  sg::Camera* cam = CurrentCamera();
  if (!cam) return;
  // The sky camera's elevation decides whether the exaggeration follows.
  const float e = float(Palettes->VEEdit->value());
  SetVerticalExaggeration(SkyCamera->position().y() >= 0
                              ? ExaggerationForElevation(e, cam->position().y(), cam->distanceToTarget())
                              : e);
}

// ---- last camera -----------------------------------------------------------------------------

void TView3Dfrm::SaveLastCamera() {
  try {
    sg::Camera* cam = CurrentCamera();
    if (!cam) return;
    TLastCamera last;
    const int n = CurrentCameraNumber();
    last.Number = LastCameraFileNumber(n ? CameraFromDialogNumber(n) : TChartCamera::None);
    last.Values = LastCameraValues(*cam);
    WriteLastCameraFile(ConfigRecord.DataPath + "/lastcamera.txt", last);
  } catch (...) {
  }
}

void TView3Dfrm::LoadLastCamera() {
  const std::string path = ConfigRecord.DataPath + "/lastcamera.txt";
  if (!FileExistsCI(path)) return;
  TLastCamera last;
  if (!ReadLastCameraFile(path, last) || !last.NumberRead) return;
  const TChartCamera which = CameraFromLastCameraFileNumber(last.Number);
  sg::Camera* cam = nullptr;
  switch (which) {
    case TChartCamera::Fishing: cam = FishingCamera; break;
    case TChartCamera::FromBoat: cam = FromBoatCamera; break;
    case TChartCamera::UnderBoat: cam = UnderBoatCamera; break;
    case TChartCamera::AtBottom: cam = AtBottomCamera; break;
    case TChartCamera::BehindNet:
    case TChartCamera::Net:
      // The net may not be out: the sky camera, where it is.
      GLSceneViewer1->camera = SkyCamera;
      return;
    default: cam = SkyCamera; break;
  }
  GLSceneViewer1->camera = cam;
  const auto& v = last.Values;
  const int n = last.ValuesRead;
  QVector3D p = cam->position();
  if (n >= 1) p.setX(v[0]);
  if (n >= 2) p.setY(v[1]);
  if (n >= 3) p.setZ(v[2]);
  cam->setPosition(p);
  if (n >= 6) cam->setDirection(QVector3D(v[3], v[4], v[5]));
  if (n >= 7) cam->sceneScale = v[6];
  if (n >= 8) cam->focalLength = v[7];
  FCameraChanged = true;
}

void TView3Dfrm::tmrRenderTimer() {
  tmrRender->stop();
  try {
    if (HalvorixRecord.LastCamera)
      LoadLastCamera();
    else
      GLSceneViewer1->camera = SkyCamera;
    if (HalvorixRecord.CloseRequest.empty()) GLSceneViewer1->show();
    GLSceneViewer1->setEnabled(true);
    if (GLSceneViewer1->isEnabled() && GLSceneViewer1->isVisible()) GLSceneViewer1->setFocus();
  } catch (...) {
  }
}

// ---- keys ----------------------------------------------------------------------------------------

void TView3Dfrm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (key == Qt::Key_F9 || key == Qt::Key_F10) FTrackKeyReleased = false;
  if (modifiers & Qt::ShiftModifier) FShiftWhileDrawing = true;
  if (key == Qt::Key_F1) Help2Click();
}

void TView3Dfrm::FormKeyUp(int, Qt::KeyboardModifiers modifiers) {
  FTrackKeyReleased = true;
  // A line drawn with Shift held ends when Shift is let go.
  if (MarksLines && MarksLines->EditMode() == 4 && FShiftWhileDrawing && !(modifiers & Qt::ShiftModifier)) {
    FShiftWhileDrawing = false;
    MarksLines->SetEditMode(0);
    GLSceneViewer1->setCursor(Qt::ArrowCursor);
    if (auto* hud = Scene->root().findChild("MouseInfoHUD")) hud->visible = false;
  }
}

void TView3Dfrm::FormKeyPress(const QString& text) {
  if (text.isEmpty()) return;
  const QChar c = text.at(0);
  const QChar letter = c.toUpper();
  auto held = [this](int key) { return KeyHeld && KeyHeld(key); };
  // The key of this press counts as held whether or not the key-state
  // filter has seen it yet.
  auto down = [&](int key, char ch) { return letter == QChar(ch) || held(key); };
  const bool shift = held(Qt::Key_Shift);
  if (FRecording && letter == 'E') {
    StopRecording(true);
    return;
  }
  if (shift && down(Qt::Key_D, 'D') && down(Qt::Key_B, 'B') && (letter == 'D' || letter == 'B')) {
    FDebugMenuVisible = !FDebugMenuVisible;
    if (MainMenu1) TopMenu("Debug")->menuAction()->setVisible(FDebugMenuVisible);
    if (FDebugMenuVisible) ShowInformation("Warning! this menu is used at your own risk");
    return;
  }
  // Shift + B with "+", "-" or "r": the boat grows, shrinks or takes its own
  // size again. With Shift held "-" may come as "_" and "+" as "=".
  if (shift && held(Qt::Key_B) && letter != 'B') {
    const int mode = (c == '+' || c == '=') ? 0 : (c == '-' || c == '_') ? 1 : letter == 'R' ? 2 : -1;
    if (mode >= 0) {
      ScaleBoat(mode);
      return;
    }
  }
  if (!spnWireOut->isReadOnly()) {
    if (c == '-') spnWireOut->setValue(std::max(spnWireOut->minimum(), spnWireOut->value() - spnWireOut->singleStep()));
    if (c == '+' || c == '=')
      spnWireOut->setValue(std::min(spnWireOut->maximum(), spnWireOut->value() + spnWireOut->singleStep()));
  }
}

// ---- controls ------------------------------------------------------------------------------------

void TView3Dfrm::BuildCameraControls() {
  auto* tools = qobject_cast<QHBoxLayout*>(pnlTools->layout());
  btnCameras = new QPushButton("Cameras", pnlTools);
  btnCameras->setObjectName("btnCameras");
  btnResetCamera = new QPushButton("Reset Camera", pnlTools);
  btnResetCamera->setObjectName("btnResetCamera");
  btnNorth = new QPushButton("Point North", pnlTools);
  btnNorth->setObjectName("btnNorth");
  btnAcceptPos = new QPushButton("Goto Location", pnlTools);
  btnAcceptPos->setObjectName("btnAcceptPos");
  if (tools) {
    int at = tools->indexOf(chkRecordData) + 1;
    for (QWidget* b : {btnCameras, btnResetCamera, btnNorth}) tools->insertWidget(at++, b);
    tools->insertWidget(tools->indexOf(cboNS) + 1, btnAcceptPos);
    ToolRowLayout::keepWithPrevious(btnAcceptPos);  // wraps with the position fields
  }
  connect(btnCameras, &QPushButton::clicked, this, [this] { btnCamerasClick(); });
  connect(btnResetCamera, &QPushButton::clicked, this, [this] { actResetCamExecute(); });
  connect(btnNorth, &QPushButton::clicked, this, [this] { btnNorthClick(); });
  connect(btnAcceptPos, &QPushButton::clicked, this, [this] { btnAcceptposClick(true); });

  ppmDemoGoTo = new QMenu(this);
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
    QMetaObject::invokeMethod(this, [this] { FGoToArmed = true; }, Qt::QueuedConnection);
  });

  mnuRoamCamera = new QAction("Roam Camera", this);
  mnuRoamCamera->setObjectName("mnuRoamCamera");
  mnuRoamCamera->setCheckable(true);
  mnuRoamCamera->setVisible(false);
  connect(mnuRoamCamera, &QAction::triggered, this, [this] { mnuRoamCameraClick(); });

  // The palette toolbar's scale box also drives the exaggeration that
  // follows the camera.
  if (Palettes->VEEdit) connect(Palettes->VEEdit, &QSpinBox::valueChanged, this, [this] { VEEditChange(); });

  // The position fields: keys while following, the right click's decimal degrees.
  auto* fields = new PositionFieldFilter(*this);
  for (QLineEdit* f : {Lat_1, Lat_2, Long_1, Long_2}) f->installEventFilter(fields);
  connect(tmrRender, &QTimer::timeout, this, [this] { tmrRenderTimer(); });
  connect(chkFollow, &QCheckBox::clicked, this, [this] { chkFollowClick(); });

  RunCameraDialog = [this](int current, bool netShown, bool& chosen) {
    TCameraFrm frm(*this, this);
    frm.PrepareFor(current, netShown);
    const int result = ExecModal(frm);
    chosen = frm.CameraChosen;
    return result;
  };

  // Held keys come from the program's key-state filter.
  InstallKeyStateTracker();
  qApp->installEventFilter(new KeyPreview(*this));
  KeyHeld = [](int key) { return IsKeyDown(key); };
}

}  // namespace hx::chart
