// The chart window's plotter link and radar targets.
#include "chart/PlotterArea.h"

#include <QColorDialog>
#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/Settings.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "platform/Messages.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/Camera.h"
#include "scenegraph/FreeForm.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/Trail.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"

namespace hx::chart {

namespace {

constexpr char kPlotterAccessWarning[] = "Warning! Error accessing new shared memory to Plotter. Please notify Support.";

// Holds a plotter block's mutex for a scope; false when it could not be had.
class BlockLock {
 public:
  explicit BlockLock(TKVXSharedMemory& b) : b_(b), held_(b.Lock()) {}
  ~BlockLock() {
    if (held_) b_.Unlock();
  }
  explicit operator bool() const { return held_; }

 private:
  TKVXSharedMemory& b_;
  bool held_;
};

int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The orange dashed line from a plotter mark or a target down to the seabed.
void AddDropLine(sg::SceneObject& o, const sg::Colour& colour) {
  auto* l = o.addNew<sg::Lines>("DropLine");
  l->antiAliased = true;
  l->lineColour = colour;
  // 52428 is 0xCCCC, alternating pairs of set and clear bits, which gives dashes and gaps of equal
  // length.
  l->pattern = 52428;
  l->lineWidth = 3;
  l->nodesVisible = false;
  l->addNode({0, 0, 0});
  l->addNode({0, -2000, 0});
  // Without this a pick could land on the long line instead of the mark or target it hangs from.
  l->pickable = false;
}

}  // namespace

TPlotterArea::TPlotterArea(TChartContext& ctx, TNeeds& needs) : ctx_(ctx), needs_(needs) {}

TPlotterArea::~TPlotterArea() = default;

// The hook, when set, replaces the viewer's own answer. Without a hook and without a viewer the
// mouse counts as outside.
bool TPlotterArea::OverView() const {
  return MouseOverView ? MouseOverView() : (ctx_.Viewer && ctx_.Viewer->underMouse());
}

// ---- the plotter's marks and lines into the scene --------------------------------

void TPlotterArea::LoadPlotterPlots(bool force) {
  const THalvorixRecord& rec = *ctx_.Settings;
  // Reading the plotter's plots needs shared memory version 2 or later, while WritePlotterMarks
  // and WritePlotterLines already work from version 1.
  if (rec.SharedMemoryVersion < 2 || !rec.SharePlotter || !FPlotterUsable || !ctx_.Ship) return;
  if (!MarksCube || !LinesCube || !ctx_.HeightSource) return;
  const bool wanted = force || FPlotterChanged;
  // Marks.
  TPlotterMarks* marks = nullptr;
  if (ctx_.Ship->GetPlotterMarks(marks)) {
    // This lock ends with its block, before the one for the lines is taken, so the two are never
    // held together here. If it can't be had, the marks are left as they are and the lines are
    // still tried.
    BlockLock lock(ctx_.Ship->PlotterMarksBlock());
    if (lock && (wanted || marks->Header[0] != 0)) {
      // Backwards, because removing a child shifts the ones after it.
      for (int i = MarksCube->childCount() - 1; i >= 0; --i) {
        sg::SceneObject* o = MarksCube->child(i);
        const int n = int(o->tag);
        const bool known = n >= 1 && n <= kPlotterReadMarks;
        if (!force && known &&
            std::memcmp(FPlotterMarkCopies[size_t(n)].Bytes, marks->Entries[n - 1].Bytes, 36) == 0)
          continue;
        // Emptying the copy is what lets the loop below build the mark again: it sees a difference
        // from the slot. A slot the plotter has cleared decodes to 0, 0 there and is passed over,
        // so the mark simply disappears.
        if (known) FPlotterMarkCopies[size_t(n)] = {};
        MarksCube->removeChild(o);
      }
      for (int n = 1; n <= kPlotterReadMarks; ++n) {
        const TPlotterMarkEntry& e = marks->Entries[n - 1];
        if (std::memcmp(FPlotterMarkCopies[size_t(n)].Bytes, e.Bytes, 36) == 0) continue;
        const TPlotterMark m = DecodePlotterMark(e);
        if (m.Lat == 0 && m.Lon == 0) continue;
        // Outside input: remember it so it is not looked at again, draw
        // nothing for a position that cannot be on a chart.
        FPlotterMarkCopies[size_t(n)] = e;
        if (!UsablePlotterPosition(m.Lat, m.Lon)) continue;
        AddPlotterMark(m.Symbol, n, m.Colour, m.Lon, m.Lat);
      }
      // Lowered before the mutex is released, so the flag goes down together with the slots that
      // were just read.
      marks->Header[0] = 0;
    }
  }
  // Lines.
  TPlotterLines* lines = nullptr;
  if (!ctx_.Ship->GetPlotterLines(lines)) return;
  BlockLock lock(ctx_.Ship->PlotterLinesBlock());
  // Leaving here without the lock keeps FPlotterChanged as it was, so a pending change is tried
  // again on the next call.
  if (!lock || !(wanted || lines->Header[0] != 0)) return;
  for (int i = LinesCube->childCount() - 1; i >= 0; --i) {
    sg::SceneObject* o = LinesCube->child(i);
    const int n = int(o->tag);
    const bool known = n >= 1 && n <= kPlotterReadLines;
    if (!force && known &&
        std::memcmp(FPlotterLineCopies[size_t(n)].data(), &lines->Lines[n - 1], kPlotterLineCopyBytes) == 0)
      continue;
    if (known) FPlotterLineCopies[size_t(n)] = {};
    LinesCube->removeChild(o);
  }
  for (int n = 1; n <= kPlotterReadLines; ++n) {
    const TPlotterLine& slot = lines->Lines[n - 1];
    double lat, lon;
    // The first point alone decides whether a slot is in use: 0, 0 means empty. WritePlotterLines
    // empties its own slots by the same rule.
    ReadPlotterPoint(slot.Points[0], lat, lon);
    if (lat == 0 && lon == 0) continue;
    if (std::memcmp(FPlotterLineCopies[size_t(n)].data(), &slot, kPlotterLineCopyBytes) == 0) continue;
    // Stored before the position is checked, so a line with an unusable first point is examined
    // once and then skipped until its bytes change.
    std::memcpy(FPlotterLineCopies[size_t(n)].data(), &slot, kPlotterLineCopyBytes);
    if (!UsablePlotterPosition(lat, lon)) continue;
    AddPlotterLine(n, slot);
  }
  lines->Header[0] = 0;
  FPlotterChanged = false;
}

void TPlotterArea::AddPlotterMark(uint8_t symbol, int number, int32_t colour, double longitude, double latitude) {
  const THalvorixRecord& rec = *ctx_.Settings;
  auto sprite = std::make_unique<sg::Sprite>(QString("PlotterMark%1").arg(number));
  sprite->tag = number;
  // A size of 0 or less is taken as 1, so the sprite never vanishes: 0 gives 6 units, 3 gives 18.
  // Half of this is added to the height below because a sprite is placed by its centre, so 18
  // lifts it by 9.
  const float size = std::max(1, rec.PlotterMarkSize) * 6.0f;
  sprite->width = sprite->height = size;
  float x = 0, z = 0;
  ctx_.HeightSource->LatLongToCell(latitude, longitude, x, z);
  // Cells become scene coordinates with x negated, since east is -x in the scene, and the
  // terrain's y scale serves the scene's z. ShowTarget uses the same formula and its inverse, so a
  // change of sign or axis has to be made in all of them.
  const QVector3D at(-x * ctx_.Parts.TerrainRenderer1->scale().x(), 0, z * ctx_.Parts.TerrainRenderer1->scale().y());
  float ground = 0;
  {
    // Held just for the height sample; the rest of the sprite is built without keeping the height
    // source locked.
    TReadGuard read(ctx_.HeightSource->Lock);
    ground = ctx_.Parts.TerrainRenderer1->InterpolatedHeight(at);
  }
  // The symbol stands on its height rather than half in the seabed.
  sprite->setPosition(
      at.x(), ground + float(ctx_.Heights->DepthToSceneHeight(DepthUnitToMetres(float(rec.PlotterMarkHeight)))) + size / 2,
      at.z());
  sg::Material& m = sprite->material();
  m.texture().setImage(PlotterMarkImage(rec.PlotterKind, symbol, colour, FOndrixImages));
  m.texture().enabled = true;
  m.diffuse = sg::Colour(1, 1, 1, 1);
  m.ignoreLighting = true;
  AddDropLine(*sprite, sg::Colour(1.0f, 0.5f, 0.0f, 1.0f));
  MarksCube->addChild(std::move(sprite));
  ++FPlotterMarkBuilds;
}

// Builds one scene line that follows the seabed: each segment is clipped to the raster window,
// sampled along its cells, and each sample is set on the terrain height plus the configured lift.
void TPlotterArea::AddPlotterLine(int number, const TPlotterLine& slot) {
  const THalvorixRecord& rec = *ctx_.Settings;
  auto line = std::make_unique<sg::Lines>(QString("PlotterLine%1").arg(number));
  line->lineWidth = 6;
  line->antiAliased = true;
  line->nodesVisible = false;
  line->lineColour = sg::colourFromWin(unsigned(PlotterLineColour(slot)));
  line->pattern = PlotterLinePattern(PlotterLineStyle(slot));
  line->tag = number;
  const int count = PlotterLinePointCount(slot);
  const float lift = float(ctx_.Heights->DepthToSceneHeight(DepthUnitToMetres(float(rec.PlotterLineHeight))));
  const float sx = ctx_.Parts.TerrainRenderer1->scale().x(), sz = ctx_.Parts.TerrainRenderer1->scale().y();
  // Only the part over the raster is sampled: a line across an ocean makes
  // as many nodes as one across the window.
  const QRectF window(QPointF(ctx_.HeightSource->WindowLeft, ctx_.HeightSource->WindowBottom),
                      QPointF(ctx_.HeightSource->WindowRight, ctx_.HeightSource->WindowTop));
  // Held to the end of the method, because a height is read for every node the loop makes.
  TReadGuard read(ctx_.HeightSource->Lock);
  auto node = [&](const QPoint& c) {
    const QVector3D at(-float(c.x()) * sx, 0, float(c.y()) * sz);
    line->addNode({at.x(), ctx_.Parts.TerrainRenderer1->InterpolatedHeight(at) + lift, at.z()});
  };
  std::vector<QPoint> samples;
  for (int i = 0; i + 1 < count; ++i) {
    double lat1, lon1, lat2, lon2;
    ReadPlotterPoint(slot.Points[i], lat1, lon1);
    ReadPlotterPoint(slot.Points[i + 1], lat2, lon2);
    // One bad end drops that segment only; the other segments are still drawn.
    if (!UsablePlotterPosition(lat1, lon1) || !UsablePlotterPosition(lat2, lon2)) continue;
    float ax, ay, bx, by;
    ctx_.HeightSource->LatLongToCell(lat1, lon1, ax, ay);
    ctx_.HeightSource->LatLongToCell(lat2, lon2, bx, by);
    QPointF a(ax, ay), b(bx, by);
    if (!ClipSegment(a, b, window)) continue;
    // The clipped ends are fractions of a cell and the sampler takes whole ones, so they are
    // rounded: 12.4 becomes 12 and 12.6 becomes 13.
    const QPoint ca(int(std::lround(a.x())), int(std::lround(a.y())));
    const QPoint cb(int(std::lround(b.x())), int(std::lround(b.y())));
    const int steps = scene::GetSegmentPoints(ca, cb, 2, samples);
    // With 3 points there are two segments: for i = 0 the test is 2 >= 3, false, and for i = 1 it
    // is 3 >= 3, true.
    const bool last = i + 2 >= count;
    for (int k = 0; k < steps; ++k) node(samples[size_t(k)]);
    // The end point is added for the last segment, and also when sampling gave nothing, so a very
    // short segment still leaves a node.
    if (steps == 0 || last) node(cb);
  }
  // Added even without nodes, as for a line wholly off the raster. LoadPlotterPlots empties a
  // slot's copy only through the child carrying its number, so without this child a forced load
  // after the raster moved would find the copy equal and never draw the line.
  LinesCube->addChild(std::move(line));
  ++FPlotterLineBuilds;
}

// ---- this program's marks and lines to the plotter --------------------------------

void TPlotterArea::WritePlotterMarks(bool clearOnly) {
  const THalvorixRecord& rec = *ctx_.Settings;
  if (!FPlotterUsable || !rec.SharePlotter || rec.SharedMemoryVersion < 1 || !ctx_.Ship) return;
  TPlotterMarks* marks = nullptr;
  if (!ctx_.Ship->GetPlotterMarks(marks)) return;
  BlockLock lock(ctx_.Ship->PlotterMarksBlock());
  if (!lock) return;
  // All own slots are emptied first, so marks that were deleted or taken off the plotter leave
  // nothing behind when fewer are written than last time.
  for (int i = 0; i < kPlotterOwnMarkCount; ++i) EncodePlotterMark(marks->Entries[kPlotterOwnMarkFirst + i], {});
  if (!clearOnly) {
    int next = 0, left = 0;
    // Records start at index 1 and end at the first MarkType of -1. Types 1 to 10 are marks;
    // WritePlotterLines takes 100 to 103 from the same table.
    for (int i = 1; i < kMarkTableSize && MarkTable[size_t(i)].MarkType != -1; ++i) {
      const TMarkRecord& r = MarkTable[size_t(i)];
      if (r.MarkType < 1 || r.MarkType > 10 || !r.OnPlotter) continue;
      TPlotterMark m;
      // A type without a plotter symbol is skipped before a slot is taken, so the used slots stay
      // next to each other and it does not count as left out.
      if (!PlotterSymbolFor(r.MarkType, r.Colour, m.Symbol, m.Colour, m.Name)) continue;
      if (next >= kPlotterOwnMarkCount) {
        ++left;
        continue;
      }
      m.Lat = r.Lat;
      m.Lon = PlotterLongitude(r.Lon);
      m.Depth = float(r.Height);
      EncodePlotterMark(marks->Entries[kPlotterOwnMarkFirst + next++], m);
    }
    if (left > 0) WriteBootLog("Plotter marks block full: " + std::to_string(left) + " marks not shown on the plotter", true);
  }
  // Raised after an emptying too, and still under the lock, so the flag never stands over
  // half-written slots.
  marks->Header[1] = 1;
}

// Same scheme as WritePlotterMarks, but a line's points come from two tables: the first from its
// MarkTable record, the others from the LineNodeTable entries with the same Key, in table order.
void TPlotterArea::WritePlotterLines(bool clearOnly) {
  const THalvorixRecord& rec = *ctx_.Settings;
  if (!FPlotterUsable || !rec.SharePlotter || rec.SharedMemoryVersion < 1 || !ctx_.Ship) return;
  TPlotterLines* lines = nullptr;
  if (!ctx_.Ship->GetPlotterLines(lines)) return;
  BlockLock lock(ctx_.Ship->PlotterLinesBlock());
  if (!lock) return;
  for (int s = 0; s < kPlotterOwnLineCount; ++s) {
    TPlotterLine& l = lines->Lines[kPlotterOwnLineFirst + s];
    for (auto& p : l.Points) WritePlotterPoint(p, 0, 0);
  }
  if (!clearOnly) {
    int next = 0, leftLines = 0, cutLines = 0;
    for (int i = 1; i < kMarkTableSize && MarkTable[size_t(i)].MarkType != -1; ++i) {
      const TMarkRecord& r = MarkTable[size_t(i)];
      if (r.MarkType < 100 || r.MarkType > 103 || !r.OnPlotter) continue;
      if (next >= kPlotterOwnLineCount) {
        ++leftLines;
        continue;
      }
      TPlotterLine& l = lines->Lines[kPlotterOwnLineFirst + next++];
      SetPlotterLineHeader(l, 1, r.Colour);
      WritePlotterPoint(l.Points[0], r.Lat, PlotterLongitude(r.Lon));
      int point = 1;
      bool cut = false;
      for (int k = 0; k < kLineNodeTableSize && LineNodeTable[size_t(k)].Key != -1; ++k) {
        const TLineNodeEntry& e = LineNodeTable[size_t(k)];
        if (e.Key != r.Key) continue;
        // Tested only when a further node turns up, so a line that fits exactly is not reported as
        // cut. With the limit of 100 named in the log text, the record's own point and 99 nodes
        // fit, and the next node sets cut.
        if (point >= kPlotterLinePoints) {
          cut = true;
          break;
        }
        WritePlotterPoint(l.Points[point++], e.Lat, PlotterLongitude(e.Lon));
      }
      if (cut) ++cutLines;
    }
    if (leftLines > 0 || cutLines > 0)
      WriteBootLog("Plotter lines block full: " + std::to_string(leftLines) + " lines not shown, " +
           std::to_string(cutLines) + " lines cut at 100 points", true);
  }
  lines->Header[1] = 1;
}

// ---- "Goto Plotter" -------------------------------------------------------------------

void TPlotterArea::btnPlotterClick() {
  if (!ctx_.Ship) return;
  double lat = 0, lon = 0;
  bool ok = false;
  TPlotterData* data = nullptr;
  if (ctx_.Ship->GetPlotterData(data)) {
    BlockLock lock(ctx_.Ship->PlotterDataBlock());
    if (lock) ok = PlotterCentre(*data, lat, lon);
  }
  // Reached with no data block, no lock or an unusable centre alike; the first two show both
  // coordinates as 0.
  if (!ok) {
    ShowInformation("Invalid coordinates from Plotter. Lat:" + FormatFloat("", lat) + "  Long:" + FormatFloat("", lon));
    return;
  }
  ctx_.State.FViewLatitude = lat;
  ctx_.State.FViewLongitude = lon;
  needs_.ClearHighlight();
  // Cell size depends on latitude, so it is set for the new place before the raster origin is.
  ctx_.HeightSource->CellSize = ctx_.Heights->CellSizeForLatitude(lat);
  ctx_.HeightSource->SetRasterOrigin(lat, lon);
  // Each step waits for the height source on the event loop, never in a sleep.
  auto step3 = [this] {
    if (ctx_.HeightSource->LoaderState != 2) return false;
    FPlotterChanged = true;
    needs_.UntickFollowBoat();
    if (!ctx_.Window->isMinimized() && ctx_.Viewer) ctx_.Viewer->setFocus();
    if (ctx_.Settings->SharedMemoryVersion > 1) LoadPlotterPlots(true);
    ctx_.Requests.Raise(TFrameRequest::View);
    return true;
  };
  auto step2 = [this, lat, lon, step3] {
    float x = 0, z = 0;
    ctx_.HeightSource->LatLongToCell(lat, lon, x, z);
    if (ctx_.HeightSource->LoaderState == 2) ctx_.HeightSource->LoadRasterAt(x, z);
    // guard_ is the timers' context object: Qt drops a pending call once it is destroyed, so no
    // step runs on an area that is gone.
    QTimer::singleShot(100, &guard_, [step3, this] {
      if (!step3()) QTimer::singleShot(100, &guard_, [step3] { step3(); });
    });
  };
  QTimer::singleShot(100, &guard_, [this, lat, lon, step2] {
    float x = 0, z = 0;
    ctx_.HeightSource->LatLongToCell(lat, lon, x, z);
    // The boat keeps its own height and the sky keeps its own below; only their horizontal place
    // changes.
    const QVector3D at(-x * ctx_.Parts.TerrainRenderer1->scale().x(), ctx_.Parts.BoatCube->position().y(), z * ctx_.Parts.TerrainRenderer1->scale().y());
    ctx_.Parts.BoatCube->setPosition(at);
    if (sg::Dummy* sky = ctx_.Parts.SkyCube) sky->setPosition(at.x(), sky->position().y(), at.z());
    ctx_.Requests.Raise(TFrameRequest::View);
    QTimer::singleShot(100, &guard_, step2);
  });
}

// The hook, when set, stands in for the settings window and gets the same caption.
void TPlotterArea::mnuPlotterClick() {
  const std::string caption = PlotterSetupCaption(ctx_.Settings->PlotterKind);
  if (ShowPlotterSetup) {
    ShowPlotterSetup(caption);
    return;
  }
  needs_.RunPlotterSettings(caption);
}

// The flipped flag lives in the mark's record, so the block it belongs to is written again as a
// whole. The out value line tells which of the two blocks that is.
void TPlotterArea::mnuDisplayOnPlotterClick() {
  bool line = false;
  if (needs_.FlipSelectionOnPlotter(line)) {
    if (line)
      WritePlotterLines(false);
    else
      WritePlotterMarks(false);
  }
  needs_.EnableRemoveAllFromPlotter(true);
}

void TPlotterArea::mnuRemoveAllClick() {
  if (needs_.ClearPlotterFlags())
    WritePlotterLines(false);
  else
    WritePlotterMarks(false);
  needs_.EnableRemoveAllFromPlotter(false);
}

// ---- the plotter's cursor ---------------------------------------------------------------

void TPlotterArea::CursorMessageReceiver(int64_t wParam, int64_t lParam) {
  sg::Sprite* cursor = ctx_.Parts.CursorSprite;
  if (!ctx_.Settings->GhostCursor || !cursor) return;
  const int64_t now = NowMs();
  // Messages less than 100 ms after the last handled one are dropped, including those that would
  // hide the sprite. The two early returns further down leave the time alone, so they do not hold
  // back the next message.
  if (now - FLastCursorMessageMs < 100) return;
  try {
    const bool overView = OverView();
    if ((wParam != 0 || lParam != 0) && !overView) {
      // Degrees arrive as millionths in signed 32 bits. The narrowing restores the sign of a value
      // that was widened without it: 51500000 gives 51.5, and 4293967296 becomes -1000000, which
      // is -1.0.
      const double lat = double(int32_t(wParam)) / 1000000.0, lon = double(int32_t(lParam)) / 1000000.0;
      if (!ctx_.HeightSource) return;
      double centreLat = 0, centreLon = 0;
      ctx_.HeightSource->CellToLatLong(float(ctx_.HeightSource->CentreX), float(ctx_.HeightSource->CentreY), centreLat, centreLon);
      // Positions further from the raster's centre than one grid width are ignored and the sprite
      // stays as it was. A cell size of 10 and a grid of 512 put the limit at 5120.
      if (DistanceBetween(centreLat, centreLon, lat, lon) > double(ctx_.HeightSource->CellSize) * ctx_.HeightSource->GridSize())
        return;
      float x = 0, z = 0;
      ctx_.HeightSource->LatLongToCell(lat, lon, x, z);
      const QVector3D at(-x * ctx_.Parts.TerrainRenderer1->scale().x(), 0, z * ctx_.Parts.TerrainRenderer1->scale().y());
      const float scale = 5 * FCameraScaleFactor;
      // The lift grows with the scale, so the sprite clears the ground at any zoom: a camera
      // factor of 2 gives scale 10 and a lift of 20 sprite heights.
      cursor->setPosition(at.x(), ctx_.Parts.TerrainRenderer1->InterpolatedHeight(at) + 2 * scale * cursor->height,
                          at.z());
      cursor->setScale(scale);
      cursor->visible = true;
    } else {
      cursor->visible = false;
    }
    ctx_.Requests.Raise(TFrameRequest::View);
  } catch (const std::exception& e) {
    // The message comes from another program: a failure is told, never
    // thrown back into the message loop.
    ShowError(std::string("Error in CursorMessageReceiver. ") + e.what(), {}, false);
  } catch (...) {
    ShowError("Error in CursorMessageReceiver. ", {}, false);
  }
  FLastCursorMessageMs = now;
}

// Acts once per visit of the mouse: FCursorInView is lowered at the end, and until it is raised
// again the method returns at once. While the mouse is still over the view it only keeps the ghost
// cursor disallowed.
void TPlotterArea::CheckCursorLeftView() {
  if (!FCursorInView) return;
  if (OverView()) {
    FGhostCursorAllowed = false;
    return;
  }
  FGhostCursorAllowed = true;
  if (ctx_.Settings->GhostCursor) {
    const std::string cls = ctx_.Settings->PlotterKind == 2 ? "VRX Ondrix Main Window" : "Quillmar Pro";
    const WindowHandle w = FindMessageWindow(cls, "");
    // 0, 0 is the pair CursorMessageReceiver treats as a request to hide the cursor.
    PostMessageTo(w, 12345, 0, 0);
  }
  FCursorInView = false;
}

// ---- radar targets ---------------------------------------------------------------------

void TPlotterArea::ReadTargets() {
  // A missing answer counts as unticked, so nothing is read then.
  if (!ctx_.Ship || !needs_.RadarTargetsTicked().value_or(false)) return;
  for (int16_t slot = 1; slot <= 5; ++slot) {
    TTargetSlot t;
    if (ctx_.Ship->ReadTarget(slot, t))
      ShowTarget(t.Number, t.Valid != 0, t.CPATime, t.CPA, t.Speed, t.Bearing, t.Heading, t.Range);
  }
}

// Refreshing is clearing: the next ReadTargets finds no entries and makes the models afresh.
void TPlotterArea::RefreshTargets() { mnuClearallTargetsClick(); }

// Adds or updates one radar target. FTargets holds the last figures by number and the scene object
// is found by name, so the two have to be cleared together, as mnuClearallTargetsClick does.
void TPlotterArea::ShowTarget(int32_t number, bool, float cpaTime, float cpa, float speed, float bearing, float heading,
                            float range) {
  sg::SceneObject* boatModel = ctx_.Parts.BoatModel;
  if (!dcTargets || !boatModel) return;
  const QString name = QString("Target%1").arg(number);
  int entry = -1;
  for (int i = 0; i < int(FTargets.size()); ++i)
    if (FTargets[size_t(i)].InUse && FTargets[size_t(i)].Number == number) entry = i;
  sg::SceneObject* target = nullptr;
  // A new number takes the first free entry. If there is none, the model is still found or made
  // and moved, but the number goes through this branch again at the next update.
  if (entry < 0) {
    for (auto& t : FTargets)
      if (!t.InUse) {
        t = {true, number, range, heading, bearing, speed, cpa, cpaTime};
        break;
      }
    target = dcTargets->findChild(name, false);
    if (!target) {
      auto model = std::make_unique<sg::FreeForm>(name);
      model->materialLibrary = ctx_.Materials;
      model->loadFromFile(QString::fromStdString(ConfigRecord.InstallPath + "/models/target.3ds"));
      model->material().diffuse = sg::colourFromWin(255);
      model->tag = number;
      model->setDirection({0, 0, 1});
      model->setUp({0, 1, 0});
      AddDropLine(*model, sg::Colour(1, 1, 1, 1));
      target = dcTargets->addChild(std::move(model));
    }
  } else {
    FTargets[size_t(entry)] = {true, number, range, heading, bearing, speed, cpa, cpaTime};
    target = dcTargets->findChild(name, false);
    if (!target) return;
    // The readout is refreshed only here, when an already known target reports again, which is why
    // mnuTargetDataClick shows a waiting text first.
    if (target == FShownTarget && hudTarget)
      hudTarget->text = QString::fromStdString(TargetReadout(speed, range, bearing, heading, cpa, cpaTime));
  }
  double boatLat = 0, boatLon = 0;
  const QVector3D boat = ctx_.Parts.BoatCube->absolutePosition();
  // The inverse of the cell-to-scene formula, hence the minus on x: it turns the boat's scene
  // position back into latitude and longitude.
  ctx_.HeightSource->CellToLatLong(-boat.x() / ctx_.Parts.TerrainRenderer1->scale().x(), boat.z() / ctx_.Parts.TerrainRenderer1->scale().y(),
                               boatLat, boatLon);
  double lat = boatLat, lon = boatLon;
  // The bearing is rounded to whole degrees, so 44.6 becomes 45. The range is in nautical miles
  // and is turned into metres: 0.5 gives 926.
  DestinationPoint(int32_t(std::lround(bearing)), lat, lon, boatLat, boatLon, double(range) * 1852.0);
  float x = 0, z = 0;
  ctx_.HeightSource->LatLongToCell(lat, lon, x, z);
  target->setPosition(-x * ctx_.Parts.TerrainRenderer1->scale().x(), 0, z * ctx_.Parts.TerrainRenderer1->scale().y());
  target->setScale(boatModel->scale());
  // Bow along the heading the way the boat's is: north +z, east -x here.
  target->setDirection({0, 0, 1});
  needs_.TurnToHeading(*target, heading);
  ctx_.Requests.Raise(TFrameRequest::View);
}

// Without an answer about the tick, the setting is left unwritten and the targets stay.
void TPlotterArea::mnuTrackingClick() {
  const std::optional<bool> ticked = needs_.RadarTargetsTicked();
  if (!ticked) return;
  WriteUserSetting("DisplayArpa", "b", *ticked);
  if (!*ticked) mnuClearallTargetsClick();
}

void TPlotterArea::mnuClearallTargetsClick() {
  if (hudTarget) hudTarget->text.clear();
  // Smoke trails are children of dcTargets as well and go with the targets they follow. The two
  // target pointers are reset below because the objects they named no longer exist.
  if (dcTargets) dcTargets->deleteChildren();
  FTargets.fill({});
  FSelectedTarget = nullptr;
  FShownTarget = nullptr;
}

void TPlotterArea::mnuChangeColourClick() {
  if (!FSelectedTarget) return;
  int32_t colour = 255;
  const bool chosen = ctx_.Dialogs.ChooseColour ? ctx_.Dialogs.ChooseColour(colour) : [&] {
    const QColor c = QColorDialog::getColor(Qt::red, ctx_.Window);
    if (!c.isValid()) return false;
    // Packed as a Windows colour with red in the low byte: red 255, green 128, blue 0 give 255 +
    // 32768 = 33023. The default of 255 is therefore pure red.
    colour = c.red() | (c.green() << 8) | (c.blue() << 16);
    return true;
  }();
  if (chosen)
    FSelectedTarget->material().diffuse = sg::colourFromWin(unsigned(colour));
  // The selection is dropped after a cancel too, so the next change needs a new pick.
  FSelectedTarget = nullptr;
}

void TPlotterArea::mnuTargetDataClick() {
  FShownTarget = FSelectedTarget;
  if (hudTarget) hudTarget->text = "waiting next update...";
}

void TPlotterArea::mnuClearTargetDataClick() {
  if (hudTarget) hudTarget->text.clear();
  FShownTarget = nullptr;
}

// A smoke trail follows the picked radar target.
void TPlotterArea::mnuTrackTargetClick() {
  sg::SceneObject* target = FSelectedTarget;
  sg::SceneObject* targets = dcTargets;
  if (!target || !targets) return;
  // A target has one trail at most; the trail carries the target's name.
  const QString name = "Trail" + target->name;
  if (targets->findChild(name, false)) return;
  auto* trail = targets->addNew<sg::Trail>(name);
  trail->follow = target;
  trail->timeLimit = 300;
  trail->vertexLimit = 300;
  trail->minDistance = 0.2f;
  trail->facingCamera = true;
  trail->markWidth = 0.2f;
  trail->colour = sg::Colour(1, 1, 1, 1);
  trail->tag = target->tag;
  ctx_.Requests.Raise(TFrameRequest::View);
}

// ---- wiring ----------------------------------------------------------------------------

void TPlotterArea::RunCommand(TPlotterCommand command) {
  switch (command) {
    case TPlotterCommand::GotoPlotter: btnPlotterClick(); break;
    case TPlotterCommand::PlotterSetup: mnuPlotterClick(); break;
    case TPlotterCommand::RemoveAllFromPlotter: mnuRemoveAllClick(); break;
    case TPlotterCommand::DisplayOnPlotter: mnuDisplayOnPlotterClick(); break;
    case TPlotterCommand::DisplayArpaTargets: mnuTrackingClick(); break;
    case TPlotterCommand::RefreshAllTargets: mnuClearallTargetsClick(); break;
    case TPlotterCommand::DisplayTargetData: mnuTargetDataClick(); break;
    case TPlotterCommand::ClearTargetData: mnuClearTargetDataClick(); break;
    case TPlotterCommand::ChangeTargetColour: mnuChangeColourClick(); break;
    case TPlotterCommand::AddSmokeTrail: mnuTrackTargetClick(); break;
  }
}

// Makes the groups once; MarksCube doubles as the sign that it has been done. Until then the
// methods that load plots, scale marks or show targets return early on the null pointers.
void TPlotterArea::MakeSceneGroups() {
  if (MarksCube) return;
  sg::SceneObject& root = ctx_.Scene->root();
  MarksCube = root.addNew<sg::Dummy>("MarksCube");
  LinesCube = root.addNew<sg::Dummy>("LinesCube");
  dcTargets = root.addNew<sg::Dummy>("dcTargets");
  hudTarget = root.addNew<sg::HUDText>("hudTarget");
  hudTarget->font = ctx_.Font;
  hudTarget->x = 10;
  hudTarget->y = 60;
}

// ---- asked by BoatNet

void TPlotterArea::ScaleMarks(float factor) {
  if (!MarksCube) return;
  // A mark size of 0 counts as one half here, so the marks shrink but do not vanish.
  const float c = factor * (ctx_.Settings->PlotterMarkSize != 0 ? float(ctx_.Settings->PlotterMarkSize) : 0.5f);
  for (int i = MarksCube->childCount() - 1; i >= 0; --i) {
    sg::SceneObject* mark = MarksCube->child(i);
    // Only the proportions of the old scale are kept, so repeated calls do not build on each
    // other. For a scale of 1, 1, 1 each part becomes about 0.577, and with factor 2 and mark size
    // 3 the result is about 3.46 on each axis.
    const QVector3D unit = mark->scale().normalized();
    mark->setScale(unit * c);
  }
}

// ---- asked by ShowClose ------------------------------------------------------------------------

void TPlotterArea::WritePlotterMarksAndLines() {
  WritePlotterMarks(false);
  WritePlotterLines(false);
}

}  // namespace hx::chart
