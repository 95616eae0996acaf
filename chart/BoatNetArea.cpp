// The chart window's boat and net models and where the net goes each frame.
#include <QCheckBox>
#include <QMatrix4x4>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSignalBlocker>
#include <QLabel>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

#include "chart/BoatNetArea.h"

#include <QSpinBox>
#include <QTimer>

#include "chart/BoatNetGeometry.h"
#include "controls/Prompt.h"
#include "controls/IASciEdit.h"
#include "foundation/Format.h"
#include "mapedit/NetFrm.h"
#include "mapedit/NetGeometry.h"
#include "mapedit/NetInfo.h"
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
#include "scenegraph/Text.h"
#include "store/BitmapHDS.h"

namespace hx::chart {

namespace {

// Both an empty string and a directory count as missing here, because isFile is true only for a
// regular file or a link to one. LoadBoatModel relies on this before it falls back to the trawler.
bool FileExists(const std::string& path) { return !path.empty() && QFileInfo(QString::fromStdString(path)).isFile(); }

// Only the last suffix is replaced, since completeBaseName keeps everything up to the final dot:
// "/b/trawler.v2.obj" with ".col" gives "/b/trawler.v2.col". The directory stays the same, so the
// result lies beside the model.
std::string WithExtension(const std::string& path, const char* ext) {
  const QFileInfo fi(QString::fromStdString(path));
  return (fi.path() + "/" + fi.completeBaseName() + ext).toStdString();
}

// Turns a size or offset meant for the space around a scaled parent into the child's own units,
// axis by axis: 6 under a parent scale of 2 becomes 3. An axis whose scale is 0 passes through
// undivided instead of becoming infinite.
QVector3D Divided(const QVector3D& v, const QVector3D& by) {
  auto d = [](float a, float b) { return b != 0 ? a / b : a; };
  return {d(v.x(), by.x()), d(v.y(), by.y()), d(v.z(), by.z())};
}

// Normal has no case of its own and comes out black, as does any value not listed. SetNetColour
// depends on that, because black emission leaves the net to the scene's lighting.
sg::Colour NetColourValue(TBoatNetArea::TNetColour c) {
  switch (c) {
    case TBoatNetArea::TNetColour::Red: return {1, 0, 0, 1};
    case TBoatNetArea::TNetColour::Blue: return {0, 0, 1, 1};
    case TBoatNetArea::TNetColour::Magenta: return {1, 0, 1, 1};
    case TBoatNetArea::TNetColour::Orange: return {1, 0.25f, 0, 1};
    case TBoatNetArea::TNetColour::Green: return {0, 0.5f, 0, 1};
    default: return {0, 0, 0, 1};
  }
}

}  // namespace

// The spin box and the timer are made by the caller and only their pointers are kept, so both must
// stay alive for as long as this object uses them.
TBoatNetArea::TBoatNetArea(TChartContext& ctx, TNeeds& needs, QSpinBox* wireOut, QTimer* saveWireTimer)
    : ctx_(ctx), needs_(needs) {
  spnWireOut = wireOut;
  tmrSaveWireLenght = saveWireTimer;
}

TBoatNetArea::~TBoatNetArea() = default;

// ---- boat -------------------------------------------------------------------

void TBoatNetArea::LoadBoatModel() { LoadBoatModel(ctx_.Settings->BoatModelPath); }

// Swaps the boat in stages: find a file, try it apart from the scene, replace the form, then
// colour, place and scale it. Each early return comes before the old mesh is cleared, so the boat
// on screen survives a missing or unreadable file.
void TBoatNetArea::LoadBoatModel(const std::string& requested) {
  if (!ctx_.Parts.BoatCube) return;
  std::string path = ResolveCase(requested);
  if (!FileExists(path)) {
    path = ResolveCase(ConfigRecord.InstallPath + "/boats/fishingboats/trawler.obj");
    // Without a file the current model stays.
    if (!FileExists(path)) return;
  }
  // The setting takes the resolved path, which may be the fallback trawler, before the load is
  // tried. FBoatModelLoaded changes only after the trial load has succeeded.
  ctx_.Settings->BoatModelPath = path;
  if (!MLBoats) MLBoats = std::make_unique<sg::MaterialLibrary>();
  if (!BoatForm) {
    BoatForm = ctx_.Parts.BoatCube->addNew<sg::FreeForm>("BoatForm");
    BoatForm->materialLibrary = MLBoats.get();
  }
  // A file that does not load keeps the boat that was there.
  sg::MaterialLibrary fresh;
  // The probe loads into its own library so that a bad file cannot touch MLBoats. Since fresh is
  // declared before probe, it is destroyed after it, and the probe's library pointer stays valid
  // for the probe's whole life.
  sg::FreeForm probe("probe");
  probe.materialLibrary = &fresh;
  QString error;
  if (!probe.loadFromFile(QString::fromStdString(path), &error)) {
    FBoatLoadError = error;
    return;
  }
  FBoatLoadError.clear();
  // MLBoats outlives each boat, so the last boat's materials go before the new file is loaded.
  // Otherwise a left-over "mat1" could be found and painted by the colour loop below.
  for (sg::LibMaterial* m : MLBoats->materials()) MLBoats->remove(m->name);
  BoatForm->clear();
  BoatForm->loadFromFile(QString::fromStdString(path));
  FBoatModelLoaded = path;
  // The stand-in hull goes once a model is there.
  for (const char* name : {"BoatHull", "BoatBow"})
    if (sg::SceneObject* o = ctx_.Parts.BoatCube->findChild(name)) o->visible = false;
  ctx_.Parts.BoatModel = BoatForm;

  // Colours of "mat1" .. "mat5".
  const std::string colourFile = WithExtension(path, ".col");
  bool haveColours = false;
  std::string colourError;
  const auto fromFile = ReadBoatColourFile(colourFile, &haveColours, &colourError);
  // A colour file that is there but refused paints the boat in the defaults.
  if (!haveColours && FileExistsCI(colourFile))
    WriteBootLog("Boat colour file " + colourFile + " not read: " + colourError, true);
  const auto defaults = DefaultBoatColours();
  FBoatColourFile = haveColours ? colourFile.substr(0, std::min<size_t>(colourFile.size(), 255)) : std::string();
  for (int i = 0; i < 5; ++i) {
    sg::LibMaterial* m = MLBoats->find(QStringLiteral("mat%1").arg(i + 1));
    if (!m) continue;
    // Entries from the file are optional, and one without a value leaves that material as the
    // model defined it. The defaults are used only as a whole set, when no colour file was read,
    // and never fill single gaps.
    std::optional<int32_t> colour = haveColours ? fromFile[size_t(i)] : std::optional<int32_t>(defaults[size_t(i)]);
    if (!colour) continue;
    m->material.diffuse = sg::colourFromWin(unsigned(*colour));
    m->material.emission = sg::colourFromWin(unsigned(DarkenColour(*colour, 75)));
  }

  // Placement: the file beside the model, else by the model's name.
  TBoatPlacement placement = DefaultBoatPlacement(path);
  ApplyBoatPlacementFile(WithExtension(path, ".bcfg"), placement);
  // FBoatBaseScale keeps this model's own scale as the reference ScaleBoat works from, while
  // FBoatScale is the current one that the user's scaling changes. Both start out equal for a new
  // model.
  FBoatBaseScale = {placement.Scale.x(), placement.Scale.y(), placement.Scale.z()};
  ctx_.State.FBoatScale = FBoatBaseScale;
  const QVector3D cube = ctx_.Parts.BoatCube->scale();
  BoatForm->resetRotations();
  BoatForm->setDirection(placement.Direction);
  BoatForm->setUp(placement.Up);
  // BoatForm and the two camera targets are divided by the cube's scale because the cube
  // multiplies its children's positions. Without the division a cube scaled by 2 would put them
  // twice as far out as the placement says.
  BoatForm->setPosition(Divided(placement.Position, cube));
  ctx_.Parts.DCFromBoat->setPosition(Divided(placement.FromBoatTarget, cube));
  ctx_.Parts.DCUnderBoat->setPosition(Divided(placement.UnderBoatTarget, cube));
  // The front camera stands ahead of this model's bow, at its own scale.
  {
    // The scale has to be set before localMatrix is taken, or the bow would be measured at the
    // previous size. The direction, up vector and position set above enter the same matrix.
    BoatForm->setScale(Divided(placement.Scale, cube));
    const QMatrix4x4 m = BoatForm->localMatrix();
    const QVector3D a = BoatForm->boxMin(), b = BoatForm->boxMax();
    // Finds the foremost z of the model by mapping all eight corners of its bounding box, as a
    // turned model may have any corner in front. The bits of i choose the corner: 5 is binary 101
    // and takes the largest x, smallest y and largest z. The start value lies far behind any real
    // corner.
    float bow = -1e9f;
    for (int i = 0; i < 8; ++i)
      bow = std::max(bow, m.map(QVector3D(i & 1 ? b.x() : a.x(), i & 2 ? b.y() : a.y(), i & 4 ? b.z() : a.z())).z());
    ctx_.Parts.AtBottomCamera->setPosition(FrontCameraPosition(bow));
  }
  ScaleBoat(3);  // the model's own scale, under the view's factor
  BoatForm->structureChanged();
  // "Reset" returns to the cameras as placed for this boat.
  needs_.SaveCameraPresets();
}

// Gives the enlargement for boat, net and marks from the distance between the sky camera and its
// target, and 1 for every other camera. The separate null test on SkyCamera matters when no camera
// exists: both pointers are then null and the first comparison alone would let them through.
float TBoatNetArea::CameraScaleFactor() const {
  if (ctx_.CurrentCamera() != ctx_.Parts.SkyCamera || !ctx_.Parts.SkyCamera || !ctx_.Parts.SkyCamera->target)
    return 1;
  return SkyCameraScaleFactor(
      (ctx_.Parts.SkyCamera->absolutePosition() - ctx_.Parts.SkyCamera->target->absolutePosition()).length());
}

// Applies one camera factor to everything that should keep its apparent size: boat, heading
// vector, net in use, marks and plotter marks. The factor is multiplied onto stored sizes, not
// onto the current ones, so repeated calls do not build up.
void TBoatNetArea::RescaleToCamera() {
  const float a = CameraScaleFactor();
  if (BoatForm && ctx_.Parts.BoatCube) {
    // The model hangs under BoatCube: its own scale is what remains after the cube's.
    const QVector3D want = QVector3D(ctx_.State.FBoatScale[0], ctx_.State.FBoatScale[1], ctx_.State.FBoatScale[2]) * a;
    const QVector3D cube = ctx_.Parts.BoatCube->scale();
    auto d = [](float v, float by) { return by != 0 ? v / by : v; };
    BoatForm->setScale(QVector3D(d(want.x(), cube.x()), d(want.y(), cube.y()), d(want.z(), cube.z())));
  }
  if (ctx_.Parts.GLHeadingVector) {
    ctx_.Parts.GLHeadingVector->setScale(QVector3D(0.3f * a, ctx_.Parts.GLHeadingVector->scale().y(), 1));
    // The z scale was just set to 1, so z comes out as half the vector's height, 5 for a height of
    // 10. Placing it before scaling would use the old z scale.
    ctx_.Parts.GLHeadingVector->setPosition(
        ctx_.Parts.GLHeadingVector->position().x(), ctx_.Parts.GLHeadingVector->position().y(),
        ctx_.Parts.GLHeadingVector->height * 0.5f * ctx_.Parts.GLHeadingVector->scale().z());
  }
  if (ctx_.State.FNetInUse) ApplyNetSettings();
  needs_.ScaleMarks(a);
  needs_.ScalePlotterMarks(a);
}

// FBoatScale is stored without the camera factor, which goes only into the form's scale. It is
// updated even when no boat is loaded yet. The division cancels the scale BoatForm inherits from
// BoatCube.
void TBoatNetArea::ScaleBoat(int mode) {
  ctx_.State.FBoatScale = ScaledBoat(mode, ctx_.State.FBoatScale, FBoatBaseScale);
  if (!BoatForm || !ctx_.Parts.BoatCube) return;
  const float f = CameraScaleFactor();
  BoatForm->setScale(
      Divided(QVector3D(ctx_.State.FBoatScale[0], ctx_.State.FBoatScale[1], ctx_.State.FBoatScale[2]) * f,
              ctx_.Parts.BoatCube->scale()));
}

// The path is stored first and LoadBoatModel then overwrites it with the resolved or fallback one.
// If neither file exists, the setting keeps what GetBoatModelPath returned and the old boat stays.
void TBoatNetArea::BoatChangedMessage() {
  std::string path;
  GetBoatModelPath(false, false, path);
  ctx_.Settings->BoatModelPath = path;
  LoadBoatModel(path);
}

// The program is started detached, so it keeps running when this application closes. A missing
// file and a failed start end in the same message.
void TBoatNetArea::actHullbrushExecute() {
  const std::string program = ResolveCase(ConfigRecord.InstallPath + "/keelcraft");
  if (!FileExists(program) || !QProcess::startDetached(QString::fromStdString(program), {})) {
    ShowMessage(PromptIcon::Information, "Missing Keelcraft.");
  }
}

// ---- net --------------------------------------------------------------------

void TBoatNetArea::BuildNetModel() {
  BuildNetModel(ctx_.State.FNetSettings.NetType, ctx_.State.FNetSettings.NetLength, ctx_.State.FNetSettings.Opening);
}

// The first call creates the net, doors and cables under NetCube; every call then fits them to the
// rig for the given type, length and opening. Doors get no final place here: ShapeNet and
// AttachCablesToDoors do that each frame.
void TBoatNetArea::BuildNetModel(int netType, float netLength, float opening) {
  if (!ctx_.Parts.NetCube) return;
  if (!Netform) {
    GLMaterialLibrary2 = std::make_unique<sg::MaterialLibrary>();
    Netform = ctx_.Parts.NetCube->addNew<sg::FreeForm>("Netform");
    Netform->materialLibrary = GLMaterialLibrary2.get();
    Netform->drawAsLines = true;
    Netform->autoCentre = true;
    Netform->setPosition(0, -0.3f, -0.495f);
    Netform->setScale(0.022f);
    const sg::Colour doorColour(0.557f, 0.137f, 0.137f, 1);
    StarBoard_Door = ctx_.Parts.NetCube->addNew<sg::Plane>("StarBoard_Door");
    StarBoard_Door->setPosition(-2, 0, 6);
    StarBoard_Door->setScale({0.1f, 0.3f, 4});
    Port_door = ctx_.Parts.NetCube->addNew<sg::Plane>("Port_door");
    Port_door->setPosition(2, 0, 6);
    Port_door->setScale({0.1f, 0.3f, 2.5f});
    for (sg::Plane* door : {StarBoard_Door, Port_door}) {
      door->setDirection({1, 0, 0});
      door->material().emission = doorColour;
      door->material().diffuse = doorColour;
    }
    sg::Lines** cables[] = {&StarboardCable, &StarboardCableLower, &PortCable, &PortCableLower};
    const char* names[] = {"StarboardCable", "StarboardCableLower", "PortCable", "PortCableLower"};
    // Each cable is given two nodes at once because later code writes them by index: node 0 comes
    // from the rig in this method and node 1 from the door in AttachCablesToDoors.
    for (int i = 0; i < 4; ++i) {
      *cables[i] = ctx_.Parts.NetCube->addNew<sg::Lines>(names[i]);
      (*cables[i])->lineColour = {0, 0, 0, 1};
      (*cables[i])->nodesVisible = false;
      (*cables[i])->nodes = {QVector3D(), QVector3D()};
    }
    ctx_.Settings->UseNetModels = 1;
    // The net's objects take their visibility; the cube itself stays shown
    // so that its cameras and children draw once the net is out.
    ctx_.Parts.NetCube->visible = true;
    // ShowNet returns at once when the state does not change, so the flag must first say true for
    // the call after it to really hide the new objects.
    FNetShown = true;
    ShowNet(false);
    BuildNetControls();
  }
  // The cell size turns metres into scene units. Without a height source it is 1 and metres pass
  // through unchanged.
  const float c = ctx_.HeightSource ? float(ctx_.HeightSource->CellSize) : 1.0f;
  const float f = ctx_.CurrentCamera() == ctx_.Parts.SkyCamera ? CameraScaleFactor() : 1.0f;
  float twinWidth = 0;
  if (TNetFrm* dialog = ctx_.NetDialog; dialog && dialog->edtNetWidth)
    twinWidth = DepthUnitToMetres(float(dialog->edtNetWidth->GetSciIntegerValue()));
  const TNetRig rig = NetRigFor(netType, netLength, opening, c, f, twinWidth);
  // UseNetModels works as a request to read the model file and is cleared once that has been
  // tried. A call that only changes the opening therefore just rescales the mesh already there,
  // which matters because UpdateInfoHUD can call this on every frame.
  const bool loadModel = ctx_.Settings->UseNetModels != 0;
  if (loadModel) {
    // A missing model leaves the mesh empty: doors and wires still show.
    Netform->clear();
    Netform->loadFromFile(QString::fromStdString(ResolveCase(ConfigRecord.InstallPath + "/" + rig.ModelFile)));
    for (sg::LibMaterial* m : GLMaterialLibrary2->materials()) m->texture().mode = sg::TextureMode::Modulate;
    ctx_.Settings->UseNetModels = 0;
  }
  Netform->setScale(rig.Scale);
  Netform->setPosition(Netform->position().x(), 0, rig.ModelZ);
  sg::Lines* cables[] = {StarboardCable, StarboardCableLower, PortCable, PortCableLower};
  for (int i = 0; i < 4; ++i) cables[i]->nodes[0] = rig.WireNodes[size_t(i)];
  // FNetShown is checked too, so that rebuilding a hidden net does not bring its lower wires into
  // view.
  const bool lower = rig.LowerWires && FNetShown;
  StarboardCableLower->visible = lower;
  PortCableLower->visible = lower;
  Netform->structureChanged();
  // A newly loaded mesh brings materials of its own, so the current colour is put on again after
  // each build.
  SetNetColour(FNetColour);
}

// Acts only on a change of state, so anything that alters these objects' visibility directly would
// not be corrected by a repeated call. The lower wires appear only for the midwater trawl, and the
// depth label only when its display setting is on.
void TBoatNetArea::ShowNet(bool show) {
  if (!ctx_.Parts.NetCube || show == FNetShown) return;
  FNetShown = show;
  for (sg::SceneObject* o : std::initializer_list<sg::SceneObject*>{Netform, StarBoard_Door, Port_door,
                                                                    StarboardCable, PortCable})
    if (o) o->visible = show;
  const bool lower = show && ctx_.State.FNetSettings.NetType == kMidwaterTrawl;
  if (StarboardCableLower) StarboardCableLower->visible = lower;
  if (PortCableLower) PortCableLower->visible = lower;
  if (hudNetDepth) hudNetDepth->visible = show && ctx_.State.FNetSettings.DisplayNetDepth;
}

// The colour is remembered even before the net exists, and BuildNetModel applies it later. Warning
// colours go into emission and so show whatever the light; Normal has black emission and a grey
// ambient of 0.2, leaving the shading to the lights.
void TBoatNetArea::SetNetColour(TNetColour colour) {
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

// Places the doors sideways and lengthwise from a spread and sweep already divided by the cell
// size; k is the cosine of a latitude. Door heights are left alone, as clampAndRig sets them from
// the seabed afterwards. The doors are created together, so testing one covers both.
void TBoatNetArea::ShapeNet(float spread, float sweep, float k) {
  if (!Port_door) return;
  const float c = ctx_.HeightSource ? float(ctx_.HeightSource->CellSize) : 1.0f;
  const TDoorPlacement d = ShapeNetDoors(spread, sweep, ctx_.State.FNetSettings.NetType, c, k, CameraScaleFactor());
  // If the placement had to lengthen the sweep, the setting takes over that length in metres, and
  // the next frame and the wire calculations start from it.
  if (d.SweepLengthened) ctx_.State.FNetSettings.Sweep = d.SweepMetres;
  Port_door->setPosition(d.Port.x(), Port_door->position().y(), d.Port.z());
  StarBoard_Door->setPosition(d.Starboard.x(), StarBoard_Door->position().y(), d.Starboard.z());
}

// Cables hold copies of the door positions, so this must run after each move of the doors or the
// wires end where the doors used to be. Doors and cables are both children of NetCube, which is
// why local positions fit without conversion.
void TBoatNetArea::AttachCablesToDoors() {
  if (!StarboardCable) return;
  StarboardCable->nodes[1] = StarBoard_Door->position();
  StarboardCableLower->nodes[1] = StarBoard_Door->position();
  PortCable->nodes[1] = Port_door->position();
  PortCableLower->nodes[1] = Port_door->position();
}

// Places the net by one of three routes: from a sensor for systems 2 and 4 to 7, along the wire
// path for 1, 3 and 8, or parked behind the boat. The first two return once they have placed it; a
// sensor without a usable position runs on to the parked case.
void TBoatNetArea::UpdateInfoHUD() {
  if (!ctx_.Parts.NetCube || !ctx_.Parts.BoatCube) return;
  float s = ctx_.State.FNetSettings.Opening;
  const float rad = ctx_.State.FBoatHeading * float(M_PI) / 180.0f;
  // Scene x runs against the chart's columns, hence the minus sign: heading 0 gives (0, 0, 1) and
  // heading 90 gives (-1, 0, 0).
  const QVector3D heading(-std::sin(rad), 0, std::cos(rad));
  ctx_.Parts.NetCube->setDirection(heading);
  if (ctx_.Parts.FishCameraCube) ctx_.Parts.FishCameraCube->setDirection(ctx_.Parts.BoatCube->direction());
  const int system = NetOption();
  // The cell size is held at 1 or more because it is a divisor throughout this method.
  const float c = ctx_.HeightSource ? float(std::max<int32_t>(1, ctx_.HeightSource->CellSize)) : 1.0f;
  const QVector3D boat = ctx_.Parts.BoatCube->position();
  const bool following = ctx_.Follow->FollowingBoat();
  TNetFrm* const netDialog = ctx_.NetDialog;
  const bool heightsReady = ctx_.HeightSource && ctx_.HeightSource->LoaderState == 2 && ctx_.Parts.TerrainRenderer1;
  auto seabed = [&](float x, float z) {
    return ctx_.Parts.TerrainRenderer1 ? ctx_.Parts.TerrainRenderer1->InterpolatedHeight({x, 0, z}) : 0;
  };
  auto depthText = [](float metres) {
    std::string text;
    DepthToText(false, text, metres);
    return text;
  };
  auto metresText = [](float v) { return FormatFloat("0.0m", v); };
  // Net on the seabed rather than in it, the doors on it, the wires to them,
  // and the follow camera framing boat and net.
  auto clampAndRig = [&](float spread, float k) {
    // Spread and sweep arrive in metres and are divided into cells here. The opening s is captured
    // by reference, so a measured opening taken up later in the frame is the one used below.
    ShapeNet(spread / c, ctx_.State.FNetSettings.Sweep / c, k);
    if (heightsReady) {
      TReadGuard read(ctx_.HeightSource->Lock);
      const QVector3D n = ctx_.Parts.NetCube->position();
      const float ground = seabed(n.x(), n.z());
      // The net's lower edge is taken as one opening below the cube. With an opening of 20 and a
      // cell size of 10 that is 2 units: over ground at -5, a cube at -4 reaches down to -6 and is
      // raised to -3.
      if (ground > n.y() - s / c) {
        ctx_.Parts.NetCube->setPosition(n.x(), ground + s / c, n.z());
        if (Netform) Netform->setPosition(Netform->position().x(), 0, Netform->position().z());
      }
      for (sg::Plane* door : {Port_door, StarBoard_Door}) {
        const QVector3D a = door->absolutePosition();
        // Half the door's height stands it on the seabed, and subtracting the cube's y makes the
        // result local to NetCube. The cube must already have been lifted. The limit of 0 keeps a
        // door from hanging below the cube's level when the seabed is deeper.
        const float y = seabed(a.x(), a.z()) + door->scale().y() / 2 - ctx_.Parts.NetCube->position().y();
        door->setPosition(door->position().x(), std::max(0.0f, y), door->position().z());
      }
    }
    AttachCablesToDoors();
    QVector3D target = boat;
    PlaceFollowCamera(boat, ctx_.Parts.NetCube->position(), ctx_.Parts.FishingCamera, target);
    if (ctx_.Parts.FishCameraCube) ctx_.Parts.FishCameraCube->setPosition(target);
  };
  auto netLatLong = [&](double& lat, double& lon) {
    lat = lon = 0;
    if (ctx_.HeightSource)
      ctx_.HeightSource->CellToLatLong(-ctx_.Parts.NetCube->position().x(), ctx_.Parts.NetCube->position().z(), lat,
                                       lon);
  };
  auto placeNetDepthLabel = [&](const std::string& text) {
    if (!hudNetDepth) return;
    hudNetDepth->text = QString::fromStdString(text);
    hudNetDepth->visible = FNetShown && ctx_.State.FNetSettings.DisplayNetDepth;
  };

  bool stale = false, noDepth = false;
  const bool sensorSystem = system == 2 || (system >= 4 && system <= 7);
  // A sensor system that is not in use or not following the boat matches neither this branch nor
  // the next. It reaches the parked case with stale still false, which hides the net.
  if (sensorSystem && ctx_.State.FNetInUse && following) {
    float average = 0;
    const bool read = ctx_.Ship && ctx_.Ship->ReadNetData(FNetSensorData, average, false, stale, noDepth);
    if (read && !stale) {
      TNetSensorData& net = FNetSensorData;
      // A measured opening rebuilds the net to it.
      if (UseNetOpening() && system == 4 && net.NetOpening != s) {
        // An opening of 0 is not taken as a measurement and gives way to the setting. Only the
        // model gets the rounded figure: 17.6 builds the net for 18, while the seabed clearance
        // still uses 17.6.
        s = net.NetOpening != 0 ? net.NetOpening : ctx_.State.FNetSettings.Opening;
        BuildNetModel(ctx_.State.FNetSettings.NetType, ctx_.State.FNetSettings.NetLength, float(std::lround(s)));
      }
      // Read-outs.
      double k = std::cos(net.NetLatitude * M_PI / 180);
      float spread = net.NetSpread;
      if (system == 2 && spread < 25)
        spread = netDialog ? float(netDialog->GetSpreadMetres()) : ctx_.State.FNetSettings.Spread;
      ctx_.Info.SetInfoRow("Net Spread", metresText(spread));
      ctx_.Info.SetInfoRow("Net Opening", metresText(net.NetOpening));
      if (ctx_.Info.InfoRowShown("Net Temperature"))
        ctx_.Info.SetInfoRow("Net Temperature", FormatFloat("0.0", net.WaterTemp));
      ShowTrawlValues(net, spread);
      placeNetDepthLabel(depthText(net.NetDepth));
      // Where the net is.
      std::optional<QPointF> at;
      if (system == 2) {
        k = std::cos(ctx_.State.FCentreLat * M_PI / 180);
        QPointF merc;
        if (MatchedNetPosition(net, merc)) at = merc;
      } else {
        TNetSensorInput in;
        in.Sensor = ctx_.State.FNetSettings.SensorPosition;
        LatLongToMerc(in.Merc.rx(), in.Merc.ry(), net.NetLatitude, net.NetLongitude);
        in.Dx = heading.x();
        in.Dz = heading.z();
        in.K = float(k);
        in.Spread = net.NetSpread != 0 ? net.NetSpread : ctx_.State.FNetSettings.Spread;
        in.Sweep = ctx_.State.FNetSettings.Sweep;
        in.NetLength = ctx_.State.FNetSettings.NetLength;
        in.NetType = ctx_.State.FNetSettings.NetType;
        TSensorRefusal why = TSensorRefusal::None;
        // A latitude or longitude of exactly 0 counts as no fix. NetPositionFromSensor is then not
        // called and why stays None, so the missing fix does not raise the message about net
        // parameters.
        at = net.NetLatitude != 0 && net.NetLongitude != 0 ? NetPositionFromSensor(in, &why) : std::nullopt;
        if ((why == TSensorRefusal::NoSweep || why == TSensorRefusal::NoNetLength) && ctx_.Requests.Raised(TFrameRequest::Camera))
          ShowInformation(" no net parameters (sweep size) setup. See File|net parameters");
        // Clears a warning colour left by an earlier frame before the range test below may set
        // blue or magenta for this one.
        if (at && FNetColour != TNetColour::Normal) SetNetColour(TNetColour::Normal);
      }
      if (at && ctx_.HeightSource) {
        // Within the display range at the reported depth, else astern.
        ShowNet(true);
        float cx = 0, cy = 0;
        ctx_.HeightSource->MercToCell(at->x(), at->y(), cx, cy);
        // The point is given the boat's own y so that d is the purely horizontal distance, in
        // cells. It is compared with the grid size, doubled in inshore mode.
        const QVector3D p(-cx, boat.y(), cy);
        const float d = (p - boat).length();
        const float range = float(ConfigRecord.GridSize) * (ctx_.Settings->InshoreMode ? 2 : 1);
        if (d <= range) {
          if (noDepth) SetNetColour(TNetColour::Blue);
          ctx_.Parts.NetCube->setPosition(p.x(), float(ctx_.Heights->DepthToSceneHeight(-net.NetDepth)), p.z());
          FNetDistance = d;
        } else {
          // FNetDistance still holds the distance of the last position that was in range, so a net
          // that jumps out of range trails the boat by that much.
          const QVector3D back = boat - ctx_.Parts.BoatCube->direction().normalized() * FNetDistance;
          ctx_.Parts.NetCube->setPosition(back.x(), seabed(back.x(), back.z()) + s / c, back.z());
          if (!noDepth)
            ctx_.Parts.NetCube->setPosition(back.x(), float(ctx_.Heights->DepthToSceneHeight(-net.NetDepth)), back.z());
          SetNetColour(TNetColour::Magenta);
        }
        // The opening in horizontal units replaces its vertical size.
        ctx_.Parts.NetCube->setPosition(ctx_.Parts.NetCube->position() +
                                        QVector3D(0, s / c - float(ctx_.Heights->DepthToSceneHeight(s)), 0));
        // Shaped to the spread and kept above the seabed.
        clampAndRig(UseNetSpread() && system == 4 ? net.NetSpread : ctx_.State.FNetSettings.Spread, float(k));
        // The position is read back from the scene, so what is published is where the net was
        // drawn, even if it was put astern. The depth beside it remains the reported one.
        double lat = 0, lon = 0;
        netLatLong(lat, lon);
        PublishedNet().Publish({lat, lon, net.NetDepth});
        // The cod-end position, for checking a sensor's reading.
        if (GLITINet) GLITINet->visible = ShowITISphereChecked();
        if (GLITINet && GLITINet->visible) {
          ctx_.State.FNetSettings.SensorPosition = 8;
          TNetSensorInput in;
          in.Sensor = 8;
          LatLongToMerc(in.Merc.rx(), in.Merc.ry(), net.NetLatitude, net.NetLongitude);
          in.Dx = heading.x();
          in.Dz = heading.z();
          in.K = float(std::cos(net.NetLatitude * M_PI / 180));
          in.NetLength = ctx_.State.FNetSettings.NetLength;
          if (const auto cod = NetPositionFromSensor(in)) {
            float ix = 0, iy = 0;
            ctx_.HeightSource->MercToCell(cod->x(), cod->y(), ix, iy);
            // At the net's own depth: the scene height already carries the
            // run mode's depth factor.
            const float y = float(ctx_.Heights->DepthToSceneHeight(-net.NetDepth));
            GLITINet->setPosition(-ix, y + s / c - float(ctx_.Heights->DepthToSceneHeight(s)), iy);
          }
        }
        // The plotter shows the matched position; a sensor's own goes to
        // the trawl window.
        double shownLat = net.NetLatitude, shownLon = net.NetLongitude;
        const bool written = system == 2 ? WritePlotterNetPosition(lat, lon) : WritePlotterNetPosition(0, 0);
        if (system == 2) shownLat = lat, shownLon = lon;
        // If the plotter did not take the position, the trawl window shows the published net
        // position in place of the sensor's or the matched one.
        if (!written) {
          const TNetSnapshot published = PublishedNet().Read();
          shownLat = published.Latitude;
          shownLon = published.Longitude;
        }
        if (frmNetInfo) {
          frmNetInfo->SetNetLatitude(shownLat);
          frmNetInfo->SetNetLongitude(shownLon);
        }
      }
      // Net depth and height rows.
      const std::string unit = " " + ctx_.Settings->DepthUnitSuffix;
      if (ctx_.Info.InfoRowShown("Net Depth"))
        ctx_.Info.SetInfoRow("Net Depth",
                          noDepth ? "No reading" : FormatFloat("0.0", MetresToDepthUnit(net.NetDepth)) + unit);
      if (ctx_.Info.InfoRowShown("Net Height"))
        ctx_.Info.SetInfoRow("Net Height",
                          noDepth ? "No reading" : FormatFloat("0.0", MetresToDepthUnit(net.NetHeight)) + unit);
      // Without a position control runs on to the parked net, which also blanks the depth and
      // height rows just written.
      if (at) return;
    } else {
      // The parked case below then shows the net in red if the reading is stale and hides it
      // otherwise.
      SetNetColour(TNetColour::Red);
    }
  } else if ((system == 1 || system == 3 || system == 8) && ctx_.State.FNetInUse) {
    // The wire path: the net trails astern by the wire, sweep and depth.
    const double k = std::cos(needs_.LastFixLatitude() * M_PI / 180);
    ShowNet(true);
    // This refers to the member, so the estimated depth, height and position written below remain
    // in FNetSensorData after the frame.
    TNetSensorData& net = FNetSensorData;
    if (ctx_.Ship) {
      float average = 0;
      ctx_.Ship->ReadNetData(net, average, false, stale, noDepth);
    }
    // Notus reports the wire and the catch sensors.
    const TNetSensorValues& v = net.Values;
    // Zero stands for no reported wire. Systems 1 and 3 never change it and so always use the spin
    // box.
    int wire = 0;
    if (system == 8) {
      if (ctx_.State.FNetSettings.NetType == kTwinRig) {
        wire = int(std::lround(v.Ch21));
        ctx_.Info.SetInfoRow("Catch Sensors", std::string(v.Ch32 == 1 ? "Port:On " : "Port:Off ") +
                                        (v.Ch36 == 1 ? "Strb:On" : "Strb:Off"));
      } else {
        // The first channel that is not 0 wins, in this order: readings of 0, 0, 412.4 and 410
        // give a wire of 412.
        for (float w : {v.Ch19, v.Ch23, v.Ch20, v.Ch22})
          if (w != 0) {
            wire = int(std::lround(w));
            break;
          }
        ctx_.Info.SetInfoRow("Catch Sensors", std::string(v.Ch24 == 1 ? "Snr1:On " : "Snr1:Off ") +
                                        (v.Ch25 == 1 ? "Snr2:On" : "Snr2:Off"));
      }
      if (UseNetOpening() && net.NetOpening != s) {
        s = net.NetOpening != 0 ? net.NetOpening : ctx_.State.FNetSettings.Opening;
        BuildNetModel(ctx_.State.FNetSettings.NetType, ctx_.State.FNetSettings.NetLength, float(std::lround(s)));
      }
    }
    // The wire out the sensor reports, else the spin box's.
    if (wire != 0) {
      // The spin box has to be set first, because the label below takes its text from it.
      SetWireOutSpin(wire, true);
      if (HUDWire)
        HUDWire->text =
            QString("W:%1 %2").arg(spnWireOut->text(), QString::fromStdString(ctx_.Settings->DepthUnitSuffix));
      ctx_.Info.SetInfoRow("Net Wire Out", metresText(float(wire)));
    } else {
      ctx_.Info.SetInfoRow("Net Wire Out", metresText(spnWireOut ? float(spnWireOut->value()) : 0));
    }
    // Before placing: the virtual net keeps its height over the
    // seabed where it was.
    float depth = net.NetDepth;
    // A reported depth counts only if it is valid and the chart follows the boat. Otherwise it is
    // estimated: with a seabed at 120 m, an opening of 20 and a clearance of 5 the height is 25
    // and the net hangs at 95 m. A seabed at 15 m would give -10, which becomes 0.
    if (!(net.Valid && following) && heightsReady) {
      TReadGuard read(ctx_.HeightSource->Lock);
      const float height = s + ctx_.State.FNetClearance;
      // Over a seabed shallower than the net's height it stays in the water.
      depth = std::max(0.0f, float(-ctx_.Heights->TerrainDepthAt(ctx_.Parts.NetCube->position())) - height);
      net.NetDepth = depth;
      if (system != 3) net.NetHeight = height;
    }
    // How far astern and to the side.
    NetOffset off;
    if (netDialog) {
      if (system == 8 && wire != 0) {
        float w = float(wire);
        // A wire no longer than the depth leaves no length to run astern, so it is replaced by the
        // rounded depth plus 10: a wire of 80 at a depth of 95.3 is reckoned as 105.
        if (w <= net.NetDepth) w = float(std::lround(net.NetDepth) + 10);
        off = netDialog->NetOffsetForWire({w, net.NetDepth});
      } else {
        off = netDialog->NetOffsetForDepth(std::max(0.0f, depth));
      }
    } else {
      // Settings from before the dialog was opened this run.
      TNetGeometry geometry;
      geometry.Sweep = ctx_.State.FNetSettings.Sweep;
      geometry.WireOut = spnWireOut ? DepthUnitToMetres(float(spnWireOut->value())) : 0;
      off = geometry.NetOffsetForDepth(std::max(0.0f, depth));
    }
    // Facing the boat, or the boat's heading when it turned hard.
    float a = 0;
    if (FResetNetHeading) {
      FResetNetHeading = false;
      ctx_.Parts.NetCube->setDirection(heading);
    } else {
      // Pointing from the net's last place to the boat lets it follow round a gentle turn instead
      // of swinging with the heading. The height difference is dropped, and a net exactly under
      // the boat keeps its old direction, as a zero vector has none.
      QVector3D towards = boat - ctx_.Parts.NetCube->position();
      towards.setY(0);
      if (towards.lengthSquared() > 0) ctx_.Parts.NetCube->setDirection(towards.normalized());
      a = QVector3D::dotProduct(ctx_.Parts.BoatCube->direction().normalized(),
                                ctx_.Parts.NetCube->direction().normalized());
      // a is the cosine of the angle between boat and net, so 0.75 allows about 41 degrees before
      // the net is swung to the boat's heading.
      if (a < 0.75f) ctx_.Parts.NetCube->setDirection(heading);
    }
    // Along the wire path behind the boat.
    const QVector3D dir = ctx_.Parts.NetCube->direction();
    const QPointF p = WirePathPosition(boat.x(), boat.z(), dir.x(), dir.z(), off.Distance, off.Lateral, float(k), c);
    // Only x and z change here; y keeps its old value until the depth is applied further down.
    ctx_.Parts.NetCube->setPosition(float(p.x()), ctx_.Parts.NetCube->position().y(), float(p.y()));
    double lat = 0, lon = 0;
    netLatLong(lat, lon);
    net.NetLatitude = lat;
    net.NetLongitude = lon;
    // While following, the net takes the boat's heading.
    if (a >= 0 && following) ctx_.Parts.NetCube->setDirection(heading);
    // Spread: a twin rig adds both sides; a small reading falls back to the setting.
    float spread = system == 8 && ctx_.State.FNetSettings.NetType == kTwinRig ? v.Ch29 + v.Ch33 : net.NetSpread;
    // This value is for the read-outs only, as the doors are shaped from the setting below. Twin
    // rig sides of 14 and 16 add up to 30 and stand; 10 and 12 give 22 and are replaced.
    if (spread < 25) spread = netDialog ? float(netDialog->GetSpreadMetres()) : ctx_.State.FNetSettings.Spread;
    // Depth label and read-outs.
    placeNetDepthLabel(FormatFloat("0", MetresToDepthUnit(net.NetDepth)));
    ctx_.Info.SetInfoRow("Net Spread", metresText(spread));
    ctx_.Info.SetInfoRow("Net Opening", metresText(net.NetOpening));
    ShowTrawlValues(net, spread);
    // At the net's depth, shaped, and published.
    ctx_.Parts.NetCube->setPosition(ctx_.Parts.NetCube->position().x(), float(ctx_.Heights->DepthToSceneHeight(-net.NetDepth)),
                                    ctx_.Parts.NetCube->position().z());
    clampAndRig(ctx_.State.FNetSettings.Spread, float(k));
    netLatLong(lat, lon);
    PublishedNet().Publish({lat, lon, net.NetDepth});
    if (frmNetInfo) {
      frmNetInfo->SetNetLatitude(lat);
      frmNetInfo->SetNetLongitude(lon);
    }
    if (ctx_.Info.InfoRowShown("Net Depth")) ctx_.Info.SetInfoRow("Net Depth", depthText(net.NetDepth));
    if (ctx_.Info.InfoRowShown("Net Height")) ctx_.Info.SetInfoRow("Net Height", depthText(net.NetHeight));
    return;
  }
  // No net to place: parked behind the boat, shown only while a sensor says
  // its position is stale.
  if (ctx_.Info.InfoRowShown("Net Depth")) ctx_.Info.SetInfoRow("Net Depth", "");
  if (ctx_.Info.InfoRowShown("Net Height")) ctx_.Info.SetInfoRow("Net Height", "");
  const QVector3D back = boat - ctx_.Parts.BoatCube->direction().normalized() * 25;
  ctx_.Parts.NetCube->setPosition(back);
  QVector3D target = boat;
  // The boat is passed as the net's position too, so the camera frames the boat alone.
  PlaceFollowCamera(boat, boat, ctx_.Parts.FishingCamera, target);
  if (ctx_.Parts.FishCameraCube) ctx_.Parts.FishCameraCube->setPosition(target);
  ShowNet(stale);
}

// ---- asked by Startup --------------------------------------------------------------------

void TBoatNetArea::SetWireOutMaximum(int value) { spnWireOut->setMaximum(value); }

// ---- asked by ToolsMenu ------------------------------------------------------------------

// The net dialog's wire out and doors, in metres while the unit changes.
// The window's own metres are taken where they match what the dialog
// shows, so that switching back and forth does not drift by rounding.
void TBoatNetArea::KeepNetLengthsInMetres() {
  TNetFrm* net = ctx_.NetDialog;
  if (!net) return;
  // Must run while the old unit is still in force. With a unit of 1.8288 m, a kept 18.3 m shows as
  // 10; if the field still says 10, then 18.3 is returned and not 18.288. A kept value of 0 means
  // nothing is known and the shown number is converted.
  auto metresOf = [](TIASciEdit* edit, float kept) {
    const int32_t shownNow = edit->GetSciIntegerValue();
    if (kept != 0 && int32_t(Round(MetresToDepthUnit(kept))) == shownNow) return kept;
    return DepthUnitToMetres(float(shownNow));
  };
  TNetSettings& s = ctx_.State.FNetSettings;
  const float wireKept = net->Geometry.WireOut, offset = net->Geometry.LateralOffset;
  wireMetres_ = int32_t(Round(MetresToDepthUnit(wireKept))) == spnWireOut->value()
                    ? wireKept
                    : DepthUnitToMetres(float(spnWireOut->value()));
  // The sign of the lateral offset tells the side: -4 offers 4 m as the port door's kept value and
  // 0 for starboard, whose shown number is then converted.
  portMetres_ = metresOf(net->PortEdit, offset < 0 ? -offset : 0);
  starMetres_ = metresOf(net->StarEdit, offset > 0 ? offset : 0);
  netLength_ = s.NetLength = metresOf(net->NetLength, s.NetLength);
  sweep_ = s.Sweep = metresOf(net->SweepEdit, s.Sweep);
  spread_ = s.Spread = metresOf(net->edtSpread, s.Spread);
  opening_ = s.Opening = metresOf(net->edtOpening, s.Opening);
}

// Second step of a unit change. KeepNetLengthsInMetres must have filled the metre fields under the
// old unit, and the new unit must be in force by now, since every number shown here is converted
// with it.
void TBoatNetArea::ShowNetLengthsInUnit(const std::string& suffix) {
  // The wire-out box's maximum first, which the old one would clip;
  // quietly, as a clipped value is no wire out the skipper chose.
  {
    const QSignalBlocker quiet(spnWireOut);
    spnWireOut->setMaximum(int(Round(MetresToDepthUnit(3000))));
  }
  TNetFrm* net = ctx_.NetDialog;
  if (!net) return;
  auto shown = [](float metres) { return int32_t(Round(MetresToDepthUnit(metres))); };
  const QString label = QString::fromStdString("(" + suffix + ")");
  for (QLabel* l : net->lblUnit)
    if (l) l->setText(label);
  if (net->lblTwin2) net->lblTwin2->setText(label);
  {
    // The number changes but the length does not, so the signal is held back and nothing connected
    // to it takes this for a new wire out.
    const QSignalBlocker quiet(spnWireOut);
    spnWireOut->setValue(shown(wireMetres_));
  }
  const std::pair<TIASciEdit*, float> lengths[] = {
      {net->WireEdit, wireMetres_}, {net->NetLength, netLength_}, {net->SweepEdit, sweep_},
      {net->edtSpread, spread_},     {net->edtOpening, opening_},  {net->PortEdit, portMetres_},
      {net->StarEdit, starMetres_}};
  for (const auto& [edit, metres] : lengths) {
    edit->SetSciIntegerValue(shown(metres));
    edit->setText(QString::number(shown(metres)));
  }
}

void TBoatNetArea::ApplyNetLengths() {
  // The net in use takes the converted wire out and lengths at once.
  TNetFrm* net = ctx_.NetDialog;
  if (!net) return;
  // The spin box's number is passed as it stands, in the display unit, so the box must already
  // show the converted value.
  net->SetWireOut(float(spnWireOut->value()));
  net->ApplySettings();
  ApplyNetSettings();
}

// ---- asked by ShowClose ------------------------------------------------------------------------

void TBoatNetArea::ShowWireDataTick(bool wire) {
  // The menu tick follows the choice alone, while the wire label also needs a net in use.
  if (mnuDisplayWireout) mnuDisplayWireout->setChecked(wire);
  if (HUDWire) HUDWire->visible = ctx_.State.FNetInUse && wire;
}

void TBoatNetArea::HideWireOut() {
  const std::initializer_list<QWidget*> hidden = {lblWireOut, spnWireOut, lblWireUnit};
  for (QWidget* w : hidden)
    if (w) w->hide();
}

// ---- asked by Settings -------------------------------------------------------------------------

void TBoatNetArea::RehangNetFromBoat() {
  sg::Dummy* BoatCube = ctx_.Parts.BoatCube;
  sg::Dummy* NetCube = ctx_.Parts.NetCube;
  sg::Camera* FishingCamera = ctx_.Parts.FishingCamera;
  // The net in use hangs again from the boat where it now is.
  if (ctx_.State.FNetInUse && ctx_.NetDialog) ApplyNetSettings();
  if (BoatCube && FishingCamera) {
    const QVector3D boat = BoatCube->position();
    QVector3D target = boat;
    PlaceFollowCamera(boat, NetCube ? NetCube->position() : boat, FishingCamera, target);
    if (ctx_.Parts.FishCameraCube) ctx_.Parts.FishCameraCube->setPosition(target);
  }
}

// ---- asked by the input area ----------------------------------------------------------------

void TBoatNetArea::StepWireOut(bool more) {
  QSpinBox* s = spnWireOut;
  // The read-only test is needed because setValue works on a read-only spin box; that flag stops
  // only typing and stepping by the user. A step past the end stops at the limit: 495 plus 10 with
  // a maximum of 500 gives 500.
  if (!s || s->isReadOnly()) return;
  if (more)
    s->setValue(std::min(s->maximum(), s->value() + s->singleStep()));
  else
    s->setValue(std::max(s->minimum(), s->value() - s->singleStep()));
}

}  // namespace hx::chart
