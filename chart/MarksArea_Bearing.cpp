// The marks area's range and bearing modes (from the boat or the net, and
// point to point), the drawing of a line node by node, and the hand-over of
// the selected line to the cross-section.
#include "chart/MarksArea.h"

#include <QAction>

#include <cmath>

#include "chart/PlotterLink.h"
#include "foundation/Format.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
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

// Yellow is for the marker measured from the boat or the net; the cyan below is shared by the two
// point to point markers.
const sg::Colour kBearingColour(1.0f, 1.0f, 0.0f, 1.0f);
const sg::Colour kPointColour(0.0f, 1.0f, 1.0f, 1.0f);

// A marker: a dummy holding a downward arrow whose tip is at the marker's
// point, and (for the origin markers) the line back to where the range is
// measured from; the label beside it is a HUD text that hides with it.
sg::Dummy* MakeMarker(sg::SceneObject& root, const QString& name, const QString& arrow, const QString& line,
                      const QString& label, const sg::Colour& colour, sg::BitmapFont* font) {
  auto* cube = root.addNew<sg::Dummy>(name);
  cube->visible = false;
  auto* a = cube->addNew<sg::ArrowLine>(arrow);
  a->height = 4;
  a->tailRadius = 0.15f;
  a->headRadius = 0.5f;
  a->headStack = 1.2f;
  a->setDirection({0, -1, 0});
  a->setUp({0, 0, 1});
  // The arrow is 4 high and points down, so raising it by half of that puts its tip on the dummy's
  // origin, which is the point the marker stands for.
  a->setPosition(0, 2, 0);
  a->material().diffuse = colour;
  a->material().emission = colour;
  a->material().ignoreLighting = true;
  if (!line.isEmpty()) {
    auto* l = cube->addNew<sg::Lines>(line);
    l->lineColour = colour;
    l->lineWidth = 2;
    l->antiAliased = true;
    l->nodesVisible = false;
    // Both nodes are made here because the placing and read-out code writes nodes[1] without
    // adding anything first. With both at the origin the line has no length until then.
    l->addNode({0, 0, 0});
    l->addNode({0, 0, 0});
  }
  if (!label.isEmpty()) {
    auto* t = cube->addNew<sg::HUDText>(label);
    t->font = font;
    t->colour = colour;
  }
  return cube;
}

}  // namespace

// Builds the three markers once: a set BearingCube ends a second call at once. Without a scene
// nothing is built and the pointers stay null, which is why the other methods here test them.
void TMarksArea::BuildBearingObjects() {
  if (BearingCube || !ctx_.Scene) return;
  sg::SceneObject& root = ctx_.Scene->root();
  sg::BitmapFont* font = ctx_.Font;
  BearingCube = MakeMarker(root, "BearingCube", "BearingArrow", "BearingLine", "BearingText", kBearingColour, font);
  // The children are found again by name, so these strings must match the ones given to
  // MakeMarker. A wrong name or type leaves a null pointer, and the read-outs then skip that part.
  BearingLine = dynamic_cast<sg::Lines*>(BearingCube->findChild("BearingLine"));
  BearingText = dynamic_cast<sg::HUDText*>(BearingCube->findChild("BearingText"));
  BearingCubeStart = MakeMarker(root, "BearingCubeStart", "BearingArrowStart", "BearingLineStart", "BearingTextStart",
                                kPointColour, font);
  BearingLineStart = dynamic_cast<sg::Lines*>(BearingCubeStart->findChild("BearingLineStart"));
  BearingTextStart = dynamic_cast<sg::HUDText*>(BearingCubeStart->findChild("BearingTextStart"));
  BearingCubeEnd = MakeMarker(root, "BearingCubeEnd", "BearingArrowEnd", {}, {}, kPointColour, font);
  // The read-out follows the boat (or the net) every frame while the marker shows.
  BearingCube->onProgress = [this](sg::SceneObject& o, double, double) {
    // Hiding the cube is enough to stop the read-out, which is how EndBearingMode does it.
    if (o.visible) UpdateBearingReadout();
  };
  // The end of the line being drawn; also the mouse's helper point.
  if (!root.findChild("GLEndPipe", false)) {
    // AddPipeNodeAt looks this dummy up by its name to move it, so the name must stay the same in
    // both places.
    auto* end = root.addNew<sg::Dummy>("GLEndPipe");
    end->visible = false;
  }
}

// ---- commands ------------------------------------------------------------------------

void TMarksArea::actBearingBoatExecute() {
  // Choosing the command while it is already ticked ends the running mode and then starts it
  // afresh; it does not switch the mode off.
  if (actBearingBoat && actBearingBoat->isChecked()) EndBearingMode();
  if (actBearingBoat) actBearingBoat->setChecked(true);
  if (actBearingNet) actBearingNet->setChecked(false);
  if (BearingCube) BearingCube->visible = false;
  ctx_.Window->setCursor(Qt::PointingHandCursor);
  // Mode 5 serves the boat and the net alike. Which of the two the range starts from is held only
  // in the check marks, which UpdateBearingReadout reads.
  if (ctx_.MarksLines) ctx_.MarksLines->SetEditMode(5);
  ctx_.Requests.Raise(TFrameRequest::View);
}

// Works like the boat command but does not hide a marker already placed from the boat. With the
// boat's tick gone, the next read-out measures that marker from the net, if there is a net object.
void TMarksArea::actBearingNetExecute() {
  if (actBearingNet && actBearingNet->isChecked()) EndBearingMode();
  if (actBearingNet) actBearingNet->setChecked(true);
  if (actBearingBoat) actBearingBoat->setChecked(false);
  ctx_.Window->setCursor(Qt::PointingHandCursor);
  if (ctx_.MarksLines) ctx_.MarksLines->SetEditMode(5);
  ctx_.Requests.Raise(TFrameRequest::View);
}

void TMarksArea::mnuPointtoPointClick() {
  // Must come first: it sets the edit mode to 0, restores the cursor and clears the tick, all of
  // which are set anew below.
  EndPointToPointMode();
  if (BearingLineStart && BearingLineStart->nodes.size() > 1) BearingLineStart->nodes[1] = {0, 0, 0};
  ctx_.Window->setCursor(Qt::PointingHandCursor);
  if (BearingCubeStart) BearingCubeStart->visible = false;
  if (BearingCubeEnd) BearingCubeEnd->visible = false;
  if (ctx_.MarksLines) ctx_.MarksLines->SetEditMode(6);
  if (mnuPointtoPoint) mnuPointtoPoint->setChecked(true);
}

void TMarksArea::mnuCancelBearingClick() {
  // Markers of both kinds can be on show at the same time, so both modes are ended.
  EndBearingMode();
  EndPointToPointMode();
}

// Sets the items' state just before the menu opens. Cancel is enabled while the boat or net
// marker, or the point to point start marker, is visible.
void TMarksArea::ppmBearingPopup() {
  if (mnuCancelBearing)
    mnuCancelBearing->setEnabled((BearingCube && BearingCube->visible) ||
                                 (BearingCubeStart && BearingCubeStart->visible));
  if (actBearingNet) actBearingNet->setEnabled(ctx_.State.FNetInUse);
}

// Puts the edit mode back to 0 whatever it was, so a caller that wants a mode afterwards has to
// set it after this call. UpdateBearingReadout also comes here when the range grows too long.
void TMarksArea::EndBearingMode() {
  if (ctx_.MarksLines) ctx_.MarksLines->SetEditMode(0);
  ctx_.Window->unsetCursor();
  if (BearingCube) BearingCube->visible = false;
  if (actBearingBoat) actBearingBoat->setChecked(false);
  if (actBearingNet) actBearingNet->setChecked(false);
  ctx_.Requests.Raise(TFrameRequest::View);
}

void TMarksArea::EndPointToPointMode() {
  if (mnuPointtoPoint) mnuPointtoPoint->setChecked(false);
  if (ctx_.MarksLines) ctx_.MarksLines->SetEditMode(0);
  ctx_.Window->unsetCursor();
  if (BearingCubeStart) BearingCubeStart->visible = false;
  if (BearingCubeEnd) BearingCubeEnd->visible = false;
  ctx_.Requests.Raise(TFrameRequest::View);
}

// ---- what a terrain click does in the bearing modes -------------------------------------

void TMarksArea::PlaceBearingPoint(const QVector3D& point) {
  if (!BearingCube || !ctx_.Parts.BoatCube) return;
  const QVector3D boat = ctx_.Parts.BoatCube->absolutePosition();
  // The marker takes the click's x and z but the boat's height, so the line between them runs
  // level unless the seabed test below lifts the marker.
  BearingCube->setPosition(point.x(), boat.y(), point.z());
  // The line is a child of the marker, so its far end is an offset from it. With the boat at (10,
  // 0, 5) and the marker at (4, 0, 5) the node is (6, 0, 0). The read-out works it out again once
  // the marker's height is final.
  if (BearingLine) BearingLine->nodes[1] = boat - BearingCube->position();
  // Never below the seabed.
  if (std::lround(ctx_.Heights->SceneHeightToDepth(BearingCube->position().y())) < std::lround(ctx_.Heights->TerrainDepthAt(point)))
    BearingCube->setPosition(point.x(), ctx_.Heights->TerrainHeightAt(point.x(), point.z()) + 1, point.z());
  // Has to be set before the read-out, which may hide the marker again through EndBearingMode when
  // the point is out of range.
  BearingCube->visible = true;
  needs_.PlaceBearingLabel();
  UpdateBearingReadout();
  ctx_.Requests.Raise(TFrameRequest::View);
}

void TMarksArea::PlacePointToPointStart(const QVector3D& point) {
  if (!BearingCubeStart) return;
  // The marker starts one unit of depth off the clicked point. The test below compares whole
  // depths, which fall as one goes down: against a seabed at -20.6, a marker at -21.4 rounds to
  // the same -21 and stays, while one at -21.6 rounds to -22 and is put one scene unit above the
  // terrain.
  QVector3D at(point.x(), point.y() + float(ctx_.Heights->DepthToSceneHeight(1)), point.z());
  if (std::lround(ctx_.Heights->SceneHeightToDepth(at.y())) < std::lround(ctx_.Heights->TerrainDepthAt(point)))
    at.setY(ctx_.Heights->TerrainHeightAt(point.x(), point.z()) + 1);
  BearingCubeStart->setPosition(at);
  // Takes away the line of an earlier pair until the new end is known.
  if (BearingLineStart) BearingLineStart->nodes[1] = {0, 0, 0};
  BearingCubeStart->visible = true;
  // Steps on from mode 6, set by mnuPointtoPointClick, to 7; PlacePointToPointEnd brings it back
  // to 0.
  if (ctx_.MarksLines) ctx_.MarksLines->SetEditMode(7);
  needs_.PlaceBearingStartLabel();
  // A prompt in place of the range, which UpdatePointToPointReadout writes over once the end is
  // placed.
  if (BearingTextStart) BearingTextStart->text = "Select end point";
  ctx_.Requests.Raise(TFrameRequest::View);
}

void TMarksArea::PlacePointToPointEnd(const QVector3D& point) {
  if (!BearingCubeStart || !BearingCubeEnd) return;
  QVector3D at(point.x(), point.y() + float(ctx_.Heights->DepthToSceneHeight(1)), point.z());
  if (std::lround(ctx_.Heights->SceneHeightToDepth(at.y())) < std::lround(ctx_.Heights->TerrainDepthAt(point)))
    at.setY(ctx_.Heights->TerrainHeightAt(point.x(), point.z()) + 1);
  BearingCubeEnd->setPosition(at);
  // The line hangs on the start marker, so the end is given as an offset from the start.
  if (BearingLineStart) BearingLineStart->nodes[1] = at - BearingCubeStart->position();
  // Reads the positions of both markers, so it can run only after the end has been placed.
  UpdatePointToPointReadout();
  // Only the edit mode and the cursor are reset. The markers, their line and the menu's tick stay
  // until EndPointToPointMode clears them.
  if (ctx_.MarksLines) ctx_.MarksLines->SetEditMode(0);
  ctx_.Window->unsetCursor();
  BearingCubeEnd->visible = true;
  ctx_.Requests.Raise(TFrameRequest::View);
}

// ---- read-outs --------------------------------------------------------------------------

void TMarksArea::ScenePointToLatLong(const QVector3D& p, double& lat, double& lon) const {
  // Callers use the results without a check, so they are given a value even when there is no
  // height source or terrain.
  lat = lon = 0;
  if (!ctx_.HeightSource || !ctx_.Parts.TerrainRenderer1) return;
  // The terrain's second axis lies along the scene's z, hence scale.y() for z, and x runs the
  // other way. With a scale of 2 on both axes, x = -100 and z = 60 become cell (50, 30).
  const QVector3D scale = ctx_.Parts.TerrainRenderer1->scale();
  ctx_.HeightSource->CellToLatLong(-p.x() / scale.x(), p.z() / scale.y(), lat, lon);
}

// Works out line, range and bearing from the present positions, as the boat or net may have moved
// since the last frame. Returns the level distance in scene units, or 0 if the marker, the boat or
// the height source is missing.
float TMarksArea::UpdateBearingReadout() {
  if (!BearingCube || !ctx_.Parts.BoatCube || !ctx_.HeightSource) return 0;
  // The net is used only when the boat's action exists and is unticked and there is a net object;
  // otherwise the boat is the origin.
  const bool fromBoat = !actBearingBoat || actBearingBoat->isChecked() || !ctx_.Parts.NetCube;
  const QVector3D origin = (fromBoat ? ctx_.Parts.BoatCube : ctx_.Parts.NetCube)->absolutePosition();
  const QVector3D marker = BearingCube->absolutePosition();
  if (BearingLine) BearingLine->nodes[1] = origin - marker;
  const float distance = std::hypot(origin.x() - marker.x(), origin.z() - marker.z());
  double oLat, oLon, mLat, mLon;
  ScenePointToLatLong(origin, oLat, oLon);
  ScenePointToLatLong(marker, mLat, mLon);
  const double range = DistanceBetween(oLat, oLon, mLat, mLon);
  // The limit is cell size times grid size: with cells of 10 and a grid of 1000, a range above
  // 10000 ends the mode and hides the marker. The text is then left as it was, but the distance is
  // still returned.
  if (range > double(ctx_.HeightSource->CellSize) * ctx_.HeightSource->GridSize()) {
    EndBearingMode();
    return distance;
  }
  std::string text;
  DistanceText(ctx_.Settings->BearingMeas != 0, text, oLat, oLon, mLat, mLon);
  if (BearingText)
    BearingText->text =
        QString::fromStdString("Range: " + text + "\nBearing: " + FormatFloat("0", SceneBearing(origin, marker)));
  return distance;
}

void TMarksArea::UpdatePointToPointReadout() {
  if (!BearingCubeStart || !BearingCubeEnd || !ctx_.Parts.TerrainRenderer1) return;
  // Each axis is divided by its own scale to count in cells: with a scale of 2, an offset of 6 in
  // x and 8 in z is 3 and 4 cells, so 5 cells in a straight line.
  const QVector3D a = BearingCubeStart->absolutePosition(), b = BearingCubeEnd->absolutePosition();
  // Over the ground: the vertical exaggeration plays no part.
  const double cells = std::hypot((b.x() - a.x()) / ctx_.Parts.TerrainRenderer1->scale().x(),
                                   (b.z() - a.z()) / ctx_.Parts.TerrainRenderer1->scale().y());
  double lat, lon;
  // The latitude of the start point alone sets the correction for the whole length.
  ScenePointToLatLong(a, lat, lon);
  const double metres = ScaleByCosLat(float(CellsToMetres(cells)), float(lat));
  FPointToPointMetres = metres;
  if (BearingTextStart)
    BearingTextStart->text =
        QString::fromStdString("Range: " + PointToPointText(ctx_.Settings->BearingMeas != 0, metres) +
                               "  \nBearing: " + FormatFloat("0", SceneBearing(a, b)));
  // Placed again now that the text has changed.
  needs_.PlaceBearingStartLabel();
}

// ---- drawing a line node by node ---------------------------------------------------------

bool TMarksArea::AddPipeNode(int x, int y) {
  if (!ctx_.MarksLines) return false;
  bool hit = false;
  QVector3D point;
  ctx_.MarksLines->ScreenToScene(x, y, hit, point);
  // A click that misses the scene adds nothing, and false tells the caller so.
  if (!hit) return false;
  return AddPipeNodeAt(point);
}

// Turns one point into two things: a run of pipe nodes that follows the seabed from the last node,
// and a single stored node at the point itself. Returns false when no line is being drawn or an
// exception was caught.
bool TMarksArea::AddPipeNodeAt(const QVector3D& point) {
  try {
    auto* pipe = dynamic_cast<sg::Pipe*>(FLineObject);
    if (!pipe || !ctx_.MarksLines || !ctx_.Parts.TerrainRenderer1 || !ctx_.HeightSource) return false;
    // The line's height above the seabed. In water shallower than 50 a setting over 50 is replaced
    // by 20, or by 5 inshore: at depth -30 a height of 60 would reach +30, while 20 gives -10 and
    // 5 gives -25.
    double clearance = ctx_.Heights->DepthToSceneHeight(ctx_.Settings->LineHeight);
    if (ctx_.Heights->SceneHeightToDepth(point.y()) > -50 && ctx_.Settings->LineHeight > 50)
      clearance = ctx_.Heights->DepthToSceneHeight(ctx_.Settings->InshoreMode ? 5 : 20);
    if (sg::SceneObject* end = ctx_.Scene->root().findChild("GLEndPipe", false))
      end->setPosition(point.x(), point.y() + float(clearance), point.z());
    double lat, lon;
    ScenePointToLatLong(point, lat, lon);
    // Done before the storing below, which takes the height and type from FSelectedMark.
    SetSelectedObject(pipe);
    // An empty pipe has no last node, so its own origin serves as the start of the first stretch.
    const QVector3D last = pipe->localToAbsolute(pipe->nodes.empty() ? QVector3D() : pipe->nodes.back());
    std::vector<QVector3D> samples;
    const int count = scene::GetSegmentSamples(last, point, samples);
    {
      // Held while the terrain heights are read. The block ends before the node is stored, so the
      // lock is not kept through those calls.
      TReadGuard read(ctx_.HeightSource->Lock);
      // Entry 0 is left out and entry count is used, so samples must hold count + 1 points: a
      // count of 4 adds entries 1 to 4.
      for (int i = 1; i <= count; ++i) {
        QVector3D s = samples[size_t(i)];
        // The height is set in scene coordinates, so it must come before the change to the pipe's
        // own.
        s.setY(ctx_.Parts.TerrainRenderer1->InterpolatedHeight(s) + float(clearance));
        pipe->addNode(pipe->absoluteToLocal(s));
      }
    }
    const int32_t key = int32_t(pipe->tag);
    // Only the given point is stored, under the key kept in the pipe's tag; the samples in between
    // exist just in the drawn pipe.
    ctx_.MarksLines->AddLineNode(key, FSelectedMark.Height, FSelectedMark.MarkType, 0, lat, lon);
    ctx_.MarksLines->AddToNodeTable(key, 0, lat, lon);
    ctx_.Requests.Raise(TFrameRequest::View);
    return true;
  } catch (const std::exception& e) {
    // Nodes already added to the pipe before the exception are not taken out again.
    FLastError = std::string("Unexpected error occured in AddPipeNode. Error=") + e.what();
    return false;
  }
}

// ---- the net camera and the cross-section ---------------------------------------------------

void TMarksArea::LeaveNetCamera() {
  if (!ctx_.Viewer) return;
  const sg::Camera* camera = ctx_.Viewer->camera;
  // Acts only when the view is through one of these two cameras; with another camera the view is
  // left alone.
  if (camera == ctx_.Parts.NetCamera || camera == ctx_.Parts.BehindCamera) needs_.SelectCamera(2);
}

// Null when nothing is selected or the selection is not a pipe, and UpdateSectionLine passes that
// null on to its listener.
sg::SceneObject* TMarksArea::SectionLine() const { return dynamic_cast<sg::Pipe*>(FSelectedObject); }

void TMarksArea::UpdateSectionLine() {
  if (OnSectionLineChanged) OnSectionLineChanged(SectionLine());
}

}  // namespace hx::chart
