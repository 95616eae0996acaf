// The chart window's boat and net models and the net display.
#include <QCheckBox>
#include <QFileInfo>
#include <QProcess>
#include <QSpinBox>
#include <cmath>

#include "chart/BoatNetGeometry.h"
#include "chart/View3D.h"
#include "controls/Prompt.h"
#include "mapedit/NetGeometry.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "platform/CaseFs.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/Camera.h"
#include "scenegraph/FreeForm.h"
#include "scenegraph/Material.h"
#include "scenegraph/Shapes.h"
#include "store/BitmapHDS.h"

namespace hx::chart {

namespace {

// An empty path and a directory both count as missing, since isFile() is true just for a file or a
// link to one.
bool FileExists(const std::string& path) { return !path.empty() && QFileInfo(QString::fromStdString(path)).isFile(); }

// Cuts off the last suffix alone, so "boats/my.trawler.obj" with ".col" gives
// "boats/my.trawler.col". This is how the colour and placement files beside a model are found.
std::string WithExtension(const std::string& path, const char* ext) {
  const QFileInfo fi(QString::fromStdString(path));
  return (fi.path() + "/" + fi.completeBaseName() + ext).toStdString();
}

// Divides component by component, and a zero divisor leaves the component as it is. It cancels a
// parent's scale in advance: under a cube scaled by 2, a wanted offset of 10 is stored as 5 and
// shows as 10 again.
QVector3D Divided(const QVector3D& v, const QVector3D& by) {
  auto d = [](float a, float b) { return b != 0 ? a / b : a; };
  return {d(v.x(), by.x()), d(v.y(), by.y()), d(v.z(), by.z())};
}

// Normal has no case of its own and gets the default, opaque black. SetNetColour uses that as "no
// glow" and adds a grey ambient for it.
sg::Colour NetColourValue(TView3Dfrm::TNetColour c) {
  switch (c) {
    case TView3Dfrm::TNetColour::Red: return {1, 0, 0, 1};
    case TView3Dfrm::TNetColour::Blue: return {0, 0, 1, 1};
    case TView3Dfrm::TNetColour::Magenta: return {1, 0, 1, 1};
    case TView3Dfrm::TNetColour::Orange: return {1, 0.25f, 0, 1};
    case TView3Dfrm::TNetColour::Green: return {0, 0.5f, 0, 1};
    default: return {0, 0, 0, 1};
  }
}

}  // namespace

// ---- boat -------------------------------------------------------------------

void TView3Dfrm::LoadBoatModel() { LoadBoatModel(HalvorixRecord.BoatModelPath); }

// Tries the requested file, then the trawler under the install path. The record takes the path
// chosen here, fallback included, before the load is tried, while FBoatModelLoaded changes after a
// successful load. The cameras and their targets must exist by then, as they are used without a
// check.
void TView3Dfrm::LoadBoatModel(const std::string& requested) {
  if (!BoatCube) return;
  std::string path = ResolveCase(requested);
  if (!FileExists(path)) {
    path = ResolveCase(ConfigRecord.InstallPath + "/boats/fishingboats/trawler.obj");
    // Without a file the current model stays.
    if (!FileExists(path)) return;
  }
  HalvorixRecord.BoatModelPath = path;
  if (!MLBoats) MLBoats = std::make_unique<sg::MaterialLibrary>();
  if (!BoatForm) {
    BoatForm = BoatCube->addNew<sg::FreeForm>("BoatForm");
    BoatForm->materialLibrary = MLBoats.get();
  }
  // A file that does not load keeps the boat that was there.
  sg::MaterialLibrary fresh;
  // The file is loaded twice. The trial run uses a throwaway form with its own material library,
  // so neither BoatForm nor MLBoats has been touched when a bad file makes the method return.
  sg::FreeForm probe("probe");
  probe.materialLibrary = &fresh;
  QString error;
  if (!probe.loadFromFile(QString::fromStdString(path), &error)) {
    FBoatLoadError = error;
    return;
  }
  FBoatLoadError.clear();
  // The previous model's materials go before the reload, so the search for "mat1" to "mat5" below
  // cannot hit a leftover.
  for (sg::LibMaterial* m : MLBoats->materials()) MLBoats->remove(m->name);
  BoatForm->clear();
  BoatForm->loadFromFile(QString::fromStdString(path));
  FBoatModelLoaded = path;
  // The stand-in hull goes once a model is there.
  for (const char* name : {"BoatHull", "BoatBow"})
    if (sg::SceneObject* o = BoatCube->findChild(name)) o->visible = false;
  BoatModel = BoatForm;

  // Colours of "mat1" .. "mat5".
  const std::string colourFile = WithExtension(path, ".col");
  bool haveColours = false;
  const auto fromFile = ReadBoatColourFile(colourFile, &haveColours);
  const auto defaults = DefaultBoatColours();
  // An empty string records that the default colours are in use. The name is cut to 255 characters
  // for keeping only, as the file has already been read under its full name.
  FBoatColourFile = haveColours ? colourFile.substr(0, std::min<size_t>(colourFile.size(), 255)) : std::string();
  for (int i = 0; i < 5; ++i) {
    sg::LibMaterial* m = MLBoats->find(QStringLiteral("mat%1").arg(i + 1));
    if (!m) continue;
    // The two colour sources are not mixed. Once a colour file has been read, an entry without a
    // value leaves that material as the model file set it and does not fall back to the default.
    std::optional<int32_t> colour = haveColours ? fromFile[size_t(i)] : std::optional<int32_t>(defaults[size_t(i)]);
    if (!colour) continue;
    m->material.diffuse = sg::colourFromWin(unsigned(*colour));
    m->material.emission = sg::colourFromWin(unsigned(DarkenColour(*colour, 75)));
  }

  // Placement: the file beside the model, else by the model's name.
  TBoatPlacement placement = DefaultBoatPlacement(path);
  // The placement already holds the defaults for this model, and the file beside it is applied
  // over them.
  ApplyBoatPlacementFile(WithExtension(path, ".bcfg"), placement);
  FBoatBaseScale = {placement.Scale.x(), placement.Scale.y(), placement.Scale.z()};
  FBoatScale = FBoatBaseScale;
  const QVector3D cube = BoatCube->scale();
  BoatForm->resetRotations();
  BoatForm->setDirection(placement.Direction);
  BoatForm->setUp(placement.Up);
  BoatForm->setPosition(Divided(placement.Position, cube));
  // Both camera targets have to move before the presets are saved at the end of this method,
  // otherwise a reset would bring back cameras placed for the previous boat.
  DCFromBoat->setPosition(Divided(placement.FromBoatTarget, cube));
  DCUnderBoat->setPosition(Divided(placement.UnderBoatTarget, cube));
  ScaleBoat(3);  // the model's own scale, under the view's factor
  BoatForm->structureChanged();
  // "Reset" returns to the cameras as placed for this boat.
  SaveCameraPreset(1, *FishingCamera);
  SaveCameraPreset(2, *SkyCamera);
  SaveCameraPreset(3, *FromBoatCamera);
  SaveCameraPreset(4, *UnderBoatCamera);
  SaveCameraPreset(5, *BehindCamera);
  SaveCameraPreset(6, *NetCamera);
  SaveCameraPreset(7, *AtBottomCamera);
}

// The factor differs from 1 for the sky camera alone, where it follows the distance between camera
// and target. A missing camera or target also gives 1, so callers can multiply by it without a
// check.
float TView3Dfrm::CameraScaleFactor() const {
  if (CurrentCamera() != SkyCamera || !SkyCamera || !SkyCamera->target) return 1;
  return SkyCameraScaleFactor((SkyCamera->absolutePosition() - SkyCamera->target->absolutePosition()).length());
}

// FBoatScale holds neither the view factor nor the cube's scale, so repeated calls do not pile
// them up. With FBoatScale 2, factor 1.5 and cube scale 0.5 the form gets 2 * 1.5 / 0.5 = 6 and
// shows at 3. The keys send mode 0 for plus, 1 for minus and 2 for "R".
void TView3Dfrm::ScaleBoat(int mode) {
  FBoatScale = ScaledBoat(mode, FBoatScale, FBoatBaseScale);
  if (!BoatForm || !BoatCube) return;
  const float f = CameraScaleFactor();
  BoatForm->setScale(Divided(QVector3D(FBoatScale[0], FBoatScale[1], FBoatScale[2]) * f, BoatCube->scale()));
}

// The path is recorded before the load. LoadBoatModel then replaces it with the resolved or
// fallback path, and it stays as given if neither file exists.
void TView3Dfrm::BoatChangedMessage() {
  std::string path;
  GetBoatModelPath(false, false, path);
  HalvorixRecord.BoatModelPath = path;
  LoadBoatModel(path);
}

// The same message covers a program that is absent and one that does not start. Being detached, it
// keeps running after the chart closes.
void TView3Dfrm::actHullbrushExecute() {
  const std::string program = ResolveCase(ConfigRecord.InstallPath + "/keelcraft");
  if (!FileExists(program) || !QProcess::startDetached(QString::fromStdString(program), {})) {
    ShowMessage(PromptIcon::Information, "Missing Keelcraft.");
  }
}

// ---- net --------------------------------------------------------------------

void TView3Dfrm::BuildNetModel() {
  BuildNetModel(FNetSettings.NetType, FNetSettings.NetLength, FNetSettings.Opening);
}

// The first call creates the mesh, doors and wires, and later calls refit them to the given type
// and size. The mesh file is read again only when UseNetModels is non-zero, so a change of model
// file needs that flag set before the call.
void TView3Dfrm::BuildNetModel(int netType, float netLength, float opening) {
  if (!NetCube) return;
  if (!Netform) {
    GLMaterialLibrary2 = std::make_unique<sg::MaterialLibrary>();
    Netform = NetCube->addNew<sg::FreeForm>("Netform");
    Netform->materialLibrary = GLMaterialLibrary2.get();
    Netform->drawAsLines = true;
    Netform->autoCentre = true;
    // Of this placement only x outlasts the call: y, z and the scale are replaced from the rig
    // below.
    Netform->setPosition(0, -0.3f, -0.495f);
    Netform->setScale(0.022f);
    const sg::Colour doorColour(0.557f, 0.137f, 0.137f, 1);
    StarBoard_Door = NetCube->addNew<sg::Plane>("StarBoard_Door");
    StarBoard_Door->setPosition(-2, 0, 6);
    StarBoard_Door->setScale({0.1f, 0.3f, 4});
    Port_door = NetCube->addNew<sg::Plane>("Port_door");
    Port_door->setPosition(2, 0, 6);
    Port_door->setScale({0.1f, 0.3f, 2.5f});
    for (sg::Plane* door : {StarBoard_Door, Port_door}) {
      door->setDirection({1, 0, 0});
      door->material().emission = doorColour;
      door->material().diffuse = doorColour;
    }
    sg::Lines** cables[] = {&StarboardCable, &StarboardCableLower, &PortCable, &PortCableLower};
    const char* names[] = {"StarboardCable", "StarboardCableLower", "PortCable", "PortCableLower"};
    for (int i = 0; i < 4; ++i) {
      *cables[i] = NetCube->addNew<sg::Lines>(names[i]);
      (*cables[i])->lineColour = {0, 0, 0, 1};
      (*cables[i])->nodesVisible = false;
      (*cables[i])->nodes = {QVector3D(), QVector3D()};
    }
    // A new form has no mesh yet, so the load further down is requested here. That load clears the
    // flag again.
    HalvorixRecord.UseNetModels = 1;
  }
  const float c = FHeightSource ? float(FHeightSource->CellSize) : 1.0f;
  const float f = CurrentCamera() == SkyCamera ? CameraScaleFactor() : 1.0f;
  const TNetRig rig = NetRigFor(netType, netLength, opening, c, f);
  const bool loadModel = HalvorixRecord.UseNetModels != 0;
  if (loadModel) {
    // A missing model leaves the mesh empty: doors and wires still show.
    Netform->clear();
    Netform->loadFromFile(QString::fromStdString(ResolveCase(ConfigRecord.InstallPath + "/" + rig.ModelFile)));
    for (sg::LibMaterial* m : GLMaterialLibrary2->materials()) m->texture().mode = sg::TextureMode::Modulate;
    HalvorixRecord.UseNetModels = 0;
  }
  Netform->setScale(rig.Scale);
  Netform->setPosition(Netform->position().x(), 0, rig.ModelZ);
  sg::Lines* cables[] = {StarboardCable, StarboardCableLower, PortCable, PortCableLower};
  // Node 0 is the end fixed by the rig, and WireNodes must follow the order of this array. Node 1
  // is the door end, which AttachCablesToDoors fills in.
  for (int i = 0; i < 4; ++i) cables[i]->nodes[0] = rig.WireNodes[size_t(i)];
  // FNetShown is part of the test so that refitting a hidden net does not make its lower wires
  // appear.
  const bool lower = rig.LowerWires && FNetShown;
  StarboardCableLower->visible = lower;
  PortCableLower->visible = lower;
  Netform->structureChanged();
  // A reload brings in materials with the file's own colours, so the current net colour is put on
  // again.
  SetNetColour(FNetColour);
}

// Does nothing when the state is unchanged, which lets UpdateInfoHUD call it on each pass. The
// lower wires are set apart from the rest because they belong to the midwater trawl only.
void TView3Dfrm::ShowNet(bool show) {
  if (!NetCube || show == FNetShown) return;
  FNetShown = show;
  NetCube->visible = show;
  for (sg::SceneObject* o : std::initializer_list<sg::SceneObject*>{Netform, StarBoard_Door, Port_door,
                                                                    StarboardCable, PortCable})
    if (o) o->visible = show;
  const bool lower = show && FNetSettings.NetType == kMidwaterTrawl;
  if (StarboardCableLower) StarboardCableLower->visible = lower;
  if (PortCableLower) PortCableLower->visible = lower;
}

// The colour is remembered even before the net exists, and BuildNetModel applies it later. A
// warning colour goes into emission as well as ambient, so it shows whatever the lighting.
void TView3Dfrm::SetNetColour(TNetColour colour) {
  FNetColour = colour;
  if (!Netform) return;
  const sg::Colour e = NetColourValue(colour);
  const sg::Colour a = colour == TNetColour::Normal ? sg::Colour(0.2f, 0.2f, 0.2f, 1) : e;
  Netform->material().emission = e;
  Netform->material().ambient = a;
  if (GLMaterialLibrary2)
    for (sg::LibMaterial* m : GLMaterialLibrary2->materials()) {
      m->material.emission = e;
      m->material.ambient = a;
    }
}

// Spread and sweep come in terrain cells, not metres: 100 m with a cell size of 5 is passed as 20.
// FNetSettings.Sweep is in metres, hence the separate SweepMetres when the sweep had to be
// lengthened. The doors keep their height here, which clampAndRig sets afterwards.
void TView3Dfrm::ShapeNet(float spread, float sweep, float k) {
  if (!Port_door) return;
  const float c = FHeightSource ? float(FHeightSource->CellSize) : 1.0f;
  const TDoorPlacement d = ShapeNetDoors(spread, sweep, FNetSettings.NetType, c, k, CameraScaleFactor());
  if (d.SweepLengthened) FNetSettings.Sweep = d.SweepMetres;
  Port_door->setPosition(d.Port.x(), Port_door->position().y(), d.Port.z());
  StarBoard_Door->setPosition(d.Starboard.x(), StarBoard_Door->position().y(), d.Starboard.z());
}

// Doors and wires are all children of NetCube, so a door's local position serves as a wire end
// without conversion. One null check is enough because BuildNetModel creates them together. Call
// it after the doors have moved, or the wires end at their old places.
void TView3Dfrm::AttachCablesToDoors() {
  if (!StarboardCable) return;
  StarboardCable->nodes[1] = StarBoard_Door->position();
  StarboardCableLower->nodes[1] = StarBoard_Door->position();
  PortCable->nodes[1] = Port_door->position();
  PortCableLower->nodes[1] = Port_door->position();
}

// Places the net in one of three ways: from a reported position, from the wire out, or parked
// astern. The first two return once the net is placed, so the parking step at the end runs only
// when neither did.
void TView3Dfrm::UpdateInfoHUD() {
  if (!NetCube || !BoatCube) return;
  const float rad = FBoatHeading * float(M_PI) / 180.0f;
  // East is -X in the scene: heading 0 gives (0, 0, 1) and heading 90 gives (-1, 0, 0).
  const QVector3D heading(-std::sin(rad), 0, std::cos(rad));
  NetCube->setDirection(heading);
  if (FishCameraCube) FishCameraCube->setDirection(BoatCube->direction());
  const int system = FNetSettings.NetOption + 1;
  // The cell size is held at 1 or more because the lengths below are divided by it.
  const float c = FHeightSource ? float(std::max<int32_t>(1, FHeightSource->CellSize)) : 1.0f;
  const float s = FNetSettings.Opening;
  const QVector3D boat = BoatCube->position();
  auto seabed = [&](float x, float z) { return TerrainRenderer1 ? TerrainRenderer1->InterpolatedHeight({x, 0, z}) : 0; };
  // The order matters: the doors are spread first, then the net is lifted clear of the seabed,
  // then the door heights are worked out from the net's final height, and the wires are tied on
  // last.
  auto clampAndRig = [&](float k) {
    ShapeNet(FNetSettings.Spread / c, FNetSettings.Sweep / c, k);
    if (FHeightSource && FHeightSource->LoaderState == 2) {
      QVector3D n = NetCube->position();
      const float ground = seabed(n.x(), n.z());
      // Keeps the net at least its opening above the ground. With an opening of 10 m and cells of
      // 5 m that is 2 units: over ground at 4, a net at 5 is raised to 6.
      if (ground > n.y() - s / c) NetCube->setPosition(n.x(), ground + s / c, n.z());
      for (sg::Plane* door : {Port_door, StarBoard_Door}) {
        const QVector3D a = door->absolutePosition();
        // Turns the seabed height into a height relative to the net and adds half the door, so the
        // door stands on the bottom. With seabed 11, net 10 and door height 0.3 the result is
        // 1.15. A negative result becomes 0, the net's own level.
        const float y = seabed(a.x(), a.z()) + door->scale().y() / 2 - NetCube->position().y();
        door->setPosition(door->position().x(), std::max(0.0f, y), door->position().z());
      }
    }
    AttachCablesToDoors();
    FishCameraCube->setPosition((boat + NetCube->position()) / 2);
  };
  auto publish = [&](float depth) {
    double lat = 0, lon = 0;
    if (FHeightSource) FHeightSource->CellToLatLong(-NetCube->position().x(), NetCube->position().z(), lat, lon);
    PublishedNet().Publish({lat, lon, depth});
    std::string text;
    DepthToText(false, text, depth);
    if (InfoRowShown("Net Depth")) SetInfoRow("Net Depth", text);
  };

  TNetSensorData net;
  bool stale = false, noDepth = false;
  const bool sensorSystem = system == 2 || (system >= 4 && system <= 7);
  if (sensorSystem && FNetInUse && chkFollow && chkFollow->isChecked() && FShipData) {
    float average = 0;
    const bool read = FShipData->ReadNetData(net, average, false, stale, noDepth);
    if (read && !stale && system != 2) {
      // A reported position.
      const double k = std::cos(net.NetLatitude * M_PI / 180);
      TNetSensorInput in;
      in.Sensor = FNetSettings.SensorPosition;
      LatLongToMerc(in.Merc.rx(), in.Merc.ry(), net.NetLatitude, net.NetLongitude);
      in.Dx = heading.x();
      in.Dz = heading.z();
      // Mercator stretches distances by 1 / cos(latitude), and k carries that correction. At 60
      // degrees k is 0.5, so 100 m on the ground spans 200 m on the projection.
      in.K = float(k);
      in.Spread = net.NetSpread != 0 ? net.NetSpread : FNetSettings.Spread;
      in.Sweep = FNetSettings.Sweep;
      in.NetLength = FNetSettings.NetLength;
      in.NetType = FNetSettings.NetType;
      // A zero latitude or longitude counts as no position. The code then falls through to the
      // parking step, which hides the net because stale is false here.
      const auto at = net.NetLatitude != 0 && net.NetLongitude != 0 ? NetPositionFromSensor(in) : std::nullopt;
      if (at && FHeightSource) {
        ShowNet(true);
        if (FNetColour != TNetColour::Normal) SetNetColour(TNetColour::Normal);
        float cx = 0, cy = 0;
        FHeightSource->MercToCell(at->x(), at->y(), cx, cy);
        // The point takes the boat's height, so the distance checked against the range is purely
        // horizontal.
        const QVector3D p(-cx, boat.y(), cy);
        const float d = (p - boat).length();
        const float range = float(ConfigRecord.GridSize) * (HalvorixRecord.InshoreMode ? 2 : 1);
        if (d <= range) {
          if (noDepth) SetNetColour(TNetColour::Blue);
          NetCube->setPosition(p.x(), float(DepthToSceneHeight(-net.NetDepth)), p.z());
          FNetDistance = d;
        } else {
          // A position out of range is not used. The net goes straight astern at the last distance
          // that was in range, and magenta marks it as assumed.
          const QVector3D back = boat - BoatCube->direction().normalized() * FNetDistance;
          NetCube->setPosition(back.x(), seabed(back.x(), back.z()) + s / c, back.z());
          if (!noDepth) NetCube->setPosition(back.x(), float(DepthToSceneHeight(-net.NetDepth)), back.z());
          SetNetColour(TNetColour::Magenta);
        }
        // Applies to both placements above and comes before clampAndRig, so that the seabed check
        // sees the corrected height.
        NetCube->setPosition(NetCube->position() + QVector3D(0, s / c - float(DepthToSceneHeight(s)), 0));
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1fm", double(net.NetSpread));
        SetInfoRow("Net Spread", buf);
        std::snprintf(buf, sizeof buf, "%.1fm", double(net.NetOpening));
        SetInfoRow("Net Opening", buf);
        clampAndRig(float(k));
        publish(net.NetDepth);
        return;
      }
    } else if (!read || stale) {
      SetNetColour(TNetColour::Red);
    }
  } else if ((system == 1 || system == 3 || system == 8) && FNetInUse) {
    // The wire path: the net trails astern by the wire, sweep and depth.
    const double k = std::cos(FLastFixLatitude * M_PI / 180);
    ShowNet(true);
    if (FShipData) {
      float average = 0;
      FShipData->ReadNetData(net, average, false, stale, noDepth);
    }
    TNetGeometry geometry;
    geometry.Sweep = FNetSettings.Sweep;
    geometry.WireOut = spnWireOut ? float(spnWireOut->value()) : 0;
    float depth = net.NetDepth;
    // Without a valid followed reading the depth is estimated from the seabed under the net's
    // place from the previous pass. If TerrainDepthAt gives -200, the opening is 6 and the
    // clearance 4, the depth is 200 - 10 = 190.
    if (!(net.Valid && chkFollow && chkFollow->isChecked()) && FHeightSource && FHeightSource->LoaderState == 2) {
      const float height = s + FNetClearance;
      depth = float(-TerrainDepthAt(NetCube->position())) - height;
      if (system != 3) net.NetHeight = height;
    }
    const NetOffset off = geometry.NetOffsetForDepth(std::max(0.0f, depth));
    if (FResetNetHeading) {
      FResetNetHeading = false;
      NetCube->setDirection(heading);
    } else {
      // The net points at the boat from where it last was, so it swings in behind during a turn.
      // Height is dropped to keep the direction level, and a net directly under the boat keeps its
      // old direction.
      QVector3D towards = boat - NetCube->position();
      towards.setY(0);
      if (towards.lengthSquared() > 0) NetCube->setDirection(towards.normalized());
      // A dot product below 0.75 means more than about 41 degrees between boat and net, and the
      // net then snaps to the boat's heading.
      if (QVector3D::dotProduct(BoatCube->direction().normalized(), NetCube->direction()) < 0.75f)
        NetCube->setDirection(heading);
    }
    const QVector3D dir = NetCube->direction();
    const QPointF p = WirePathPosition(boat.x(), boat.z(), dir.x(), dir.z(), off.Distance, off.Lateral, float(k), c);
    NetCube->setPosition(float(p.x()), float(DepthToSceneHeight(-depth)), float(p.y()));
    clampAndRig(float(k));
    publish(depth);
    return;
  }
  // No net to place: parked out of sight behind the boat.
  if (InfoRowShown("Net Depth")) SetInfoRow("Net Depth", "");
  if (InfoRowShown("Net Height")) SetInfoRow("Net Height", "");
  const QVector3D back = boat - BoatCube->direction().normalized() * 25;
  NetCube->setPosition(back);
  if (FishCameraCube) FishCameraCube->setPosition(boat);
  // Old sensor data keeps the net in view, already coloured red above. In the other cases that end
  // here it is hidden.
  ShowNet(stale);
}

}  // namespace hx::chart
