// The chart window's plotter link and radar targets.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QCursor>
#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chart/PlotterLink.h"
#include "chart/View3D.h"
#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/Settings.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "mapedit/QuillmarproFrm.h"
#include "platform/Messages.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/Camera.h"
#include "scenegraph/FreeForm.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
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
    // A failed Lock() leaves held_ false, so the destructor gives back only a mutex this object
    // really took, and an early return from the enclosing scope still releases it.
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
  // The line becomes a child of the object, so it moves with it and its nodes are in the object's
  // own coordinates. The colour is the caller's choice: orange for plotter marks, white for radar
  // targets. It can't be picked, so a click falls to what lies around it.
  auto* l = o.addNew<sg::Lines>("DropLine");
  l->antiAliased = true;
  l->lineColour = colour;
  l->pattern = 52428;
  l->lineWidth = 3;
  l->nodesVisible = false;
  l->addNode({0, 0, 0});
  l->addNode({0, -2000, 0});
  l->pickable = false;
}

}  // namespace

// ---- the plotter's marks and lines into the scene --------------------------------

void TView3Dfrm::LoadPlotterPlots(bool force) {
  // Reading the plotter's plots needs shared memory version 2, while the write methods below
  // accept version 1.
  if (HalvorixRecord.SharedMemoryVersion < 2 || !HalvorixRecord.SharePlotter || !FPlotterUsable || !FShipData) return;
  if (!MarksCube || !LinesCube || !FHeightSource) return;
  // Without force or FPlotterChanged, a block is gone through only when its Header[0] is not zero.
  // That word is cleared under the lock once the block has been read.
  const bool wanted = force || FPlotterChanged;
  // Marks.
  TPlotterMarks* marks = nullptr;
  if (FShipData->GetPlotterMarks(marks)) {
    // This lock ends with the enclosing block, before the lines block is locked, so the two
    // plotter mutexes are never held together here.
    BlockLock lock(FShipData->PlotterMarksBlock());
    if (lock && (wanted || marks->Header[0] != 0)) {
      // Runs from the last child to the first because removeChild shifts the indexes of the
      // children behind the removed one.
      for (int i = MarksCube->childCount() - 1; i >= 0; --i) {
        sg::SceneObject* o = MarksCube->child(i);
        const int n = int(o->tag);
        const bool known = n >= 1 && n <= kPlotterReadMarks;
        // A sprite stays only if its slot still holds the bytes it was built from. Otherwise it is
        // removed and its copy blanked, and the loop below sees the slot as new. With force every
        // sprite goes this way, even when its slot is unchanged.
        if (!force && known &&
            std::memcmp(FPlotterMarkCopies[size_t(n)].Bytes, marks->Entries[n - 1].Bytes, 36) == 0)
          continue;
        if (known) FPlotterMarkCopies[size_t(n)] = {};
        MarksCube->removeChild(o);
      }
      for (int n = 1; n <= kPlotterReadMarks; ++n) {
        const TPlotterMarkEntry& e = marks->Entries[n - 1];
        if (std::memcmp(FPlotterMarkCopies[size_t(n)].Bytes, e.Bytes, 36) == 0) continue;
        const TPlotterMark m = DecodePlotterMark(e);
        // Latitude and longitude both zero mean an empty slot. A mark the plotter has deleted
        // therefore loses its sprite in the loop above and gets no new one here.
        if (m.Lat == 0 && m.Lon == 0) continue;
        // Outside input: remember it so it is not looked at again, draw
        // nothing for a position that cannot be on a chart.
        FPlotterMarkCopies[size_t(n)] = e;
        if (!UsablePlotterPosition(m.Lat, m.Lon)) continue;
        AddPlotterMark(m.Symbol, n, m.Colour, m.Lon, m.Lat);
      }
      marks->Header[0] = 0;
    }
  }
  // Lines.
  TPlotterLines* lines = nullptr;
  if (!FShipData->GetPlotterLines(lines)) return;
  BlockLock lock(FShipData->PlotterLinesBlock());
  if (!lock || !(wanted || lines->Header[0] != 0)) return;
  for (int i = LinesCube->childCount() - 1; i >= 0; --i) {
    sg::SceneObject* o = LinesCube->child(i);
    const int n = int(o->tag);
    const bool known = n >= 1 && n <= kPlotterReadLines;
    // The same scheme as for the marks, but a change counts only if it falls within the first
    // kPlotterLineCopyBytes bytes of the slot.
    if (!force && known &&
        std::memcmp(FPlotterLineCopies[size_t(n)].data(), &lines->Lines[n - 1], kPlotterLineCopyBytes) == 0)
      continue;
    if (known) FPlotterLineCopies[size_t(n)] = {};
    LinesCube->removeChild(o);
  }
  for (int n = 1; n <= kPlotterReadLines; ++n) {
    const TPlotterLine& slot = lines->Lines[n - 1];
    double lat, lon;
    ReadPlotterPoint(slot.Points[0], lat, lon);
    if (lat == 0 && lon == 0) continue;
    if (std::memcmp(FPlotterLineCopies[size_t(n)].data(), &slot, kPlotterLineCopyBytes) == 0) continue;
    std::memcpy(FPlotterLineCopies[size_t(n)].data(), &slot, kPlotterLineCopyBytes);
    // Only the first point is judged here. AddPlotterLine checks both ends of each segment and
    // leaves out the segments it can't use.
    if (!UsablePlotterPosition(lat, lon)) continue;
    AddPlotterLine(n, slot);
  }
  lines->Header[0] = 0;
  // Reached only when the lines block was locked and read. If the lock fails, the flag stays set
  // and the next call tries again.
  FPlotterChanged = false;
}

// Builds the sprite for one slot of the marks block. The slot number goes into the tag, by which
// LoadPlotterPlots later finds the matching entry and copy. The caller holds the marks block's
// mutex while the raster's read lock is taken here, so code that needs both should take them in
// that order.
void TView3Dfrm::AddPlotterMark(uint8_t symbol, int number, int32_t colour, double longitude, double latitude) {
  auto sprite = std::make_unique<sg::Sprite>(QString("PlotterMark%1").arg(number));
  sprite->tag = number;
  // A stored size of zero or less counts as 1, giving a sprite 6 units wide; a size of 3 gives 18.
  const float size = std::max(1, HalvorixRecord.PlotterMarkSize) * 6.0f;
  sprite->width = sprite->height = size;
  float x = 0, z = 0;
  FHeightSource->LatLongToCell(latitude, longitude, x, z);
  // Cells become scene coordinates by the terrain's scale, with x negated because east is -x in
  // the scene. The terrain's y scale applies to the scene's z. The same conversion is used for
  // lines, the cursor, the boat and the targets.
  const QVector3D at(-x * TerrainRenderer1->scale().x(), 0, z * TerrainRenderer1->scale().y());
  float ground = 0;
  {
    TReadGuard read(FHeightSource->Lock);
    ground = TerrainRenderer1->InterpolatedHeight(at);
  }
  // The symbol stands on its height rather than half in the seabed.
  sprite->setPosition(
      at.x(), ground + float(DepthToSceneHeight(DepthUnitToMetres(float(HalvorixRecord.PlotterMarkHeight)))) + size / 2,
      at.z());
  sg::Material& m = sprite->material();
  m.texture().setImage(PlotterMarkImage(HalvorixRecord.PlotterKind, symbol, colour, FOndrixImages));
  m.texture().enabled = true;
  m.diffuse = sg::Colour(1, 1, 1, 1);
  m.ignoreLighting = true;
  AddDropLine(*sprite, sg::Colour(1.0f, 0.5f, 0.0f, 1.0f));
  MarksCube->addChild(std::move(sprite));
  ++FPlotterMarkBuilds;
}

// Builds one line object from a plotter slot: each segment is converted to cells, clipped to the
// raster window, sampled, and laid over the seabed at a fixed lift. Every sample takes its own
// ground height, so the line follows the relief between the plotter's points.
void TView3Dfrm::AddPlotterLine(int number, const TPlotterLine& slot) {
  auto line = std::make_unique<sg::Lines>(QString("PlotterLine%1").arg(number));
  line->lineWidth = 6;
  line->antiAliased = true;
  line->nodesVisible = false;
  line->lineColour = sg::colourFromWin(unsigned(PlotterLineColour(slot)));
  line->pattern = PlotterLinePattern(PlotterLineStyle(slot));
  line->tag = number;
  const int count = PlotterLinePointCount(slot);
  const float lift = float(DepthToSceneHeight(DepthUnitToMetres(float(HalvorixRecord.PlotterLineHeight))));
  const float sx = TerrainRenderer1->scale().x(), sz = TerrainRenderer1->scale().y();
  // Only the part over the raster is sampled: a line across an ocean makes
  // as many nodes as one across the window.
  const QRectF window(QPointF(FHeightSource->WindowLeft, FHeightSource->WindowBottom),
                      QPointF(FHeightSource->WindowRight, FHeightSource->WindowTop));
  // Held to the end of the method, so all heights of the line are read from the same raster
  // contents.
  TReadGuard read(FHeightSource->Lock);
  auto node = [&](const QPoint& c) {
    const QVector3D at(-float(c.x()) * sx, 0, float(c.y()) * sz);
    line->addNode({at.x(), TerrainRenderer1->InterpolatedHeight(at) + lift, at.z()});
  };
  std::vector<QPoint> samples;
  // A slot with n points has n - 1 segments; with fewer than two points the loop doesn't run.
  for (int i = 0; i + 1 < count; ++i) {
    double lat1, lon1, lat2, lon2;
    ReadPlotterPoint(slot.Points[i], lat1, lon1);
    ReadPlotterPoint(slot.Points[i + 1], lat2, lon2);
    if (!UsablePlotterPosition(lat1, lon1) || !UsablePlotterPosition(lat2, lon2)) continue;
    float ax, ay, bx, by;
    FHeightSource->LatLongToCell(lat1, lon1, ax, ay);
    FHeightSource->LatLongToCell(lat2, lon2, bx, by);
    QPointF a(ax, ay), b(bx, by);
    // ClipSegment moves a and b to the part inside the window, so the rounding below works on the
    // clipped ends. A segment wholly outside adds no nodes.
    if (!ClipSegment(a, b, window)) continue;
    const QPoint ca(int(std::lround(a.x())), int(std::lround(a.y())));
    const QPoint cb(int(std::lround(b.x())), int(std::lround(b.y())));
    const int steps = scene::GetSegmentPoints(ca, cb, 2, samples);
    const bool last = i + 2 >= count;
    for (int k = 0; k < steps; ++k) node(samples[size_t(k)]);
    // The end node is added for the last segment, or when sampling gave no steps. With 3 points
    // the segments are i = 0 and i = 1, and i = 1 is the last since 1 + 2 >= 3.
    if (steps == 0 || last) node(cb);
  }
  // The line is added even if it got no nodes. A forced reload blanks a slot's copy only through
  // its child, so without this child a line outside the raster would still match its copy after
  // the raster moved, and would not be drawn.
  LinesCube->addChild(std::move(line));
  ++FPlotterLineBuilds;
}

// ---- this program's marks and lines to the plotter --------------------------------

void TView3Dfrm::WritePlotterMarks(bool clearOnly) {
  if (!FPlotterUsable || !HalvorixRecord.SharePlotter || HalvorixRecord.SharedMemoryVersion < 1 || !FShipData) return;
  TPlotterMarks* marks = nullptr;
  if (!FShipData->GetPlotterMarks(marks)) return;
  BlockLock lock(FShipData->PlotterMarksBlock());
  if (!lock) return;
  // Blanks this program's whole range first, since the marks are then packed from its start.
  // Without this, entries from a longer earlier list would remain behind the new ones.
  for (int i = 0; i < kPlotterOwnMarkCount; ++i) EncodePlotterMark(marks->Entries[kPlotterOwnMarkFirst + i], {});
  if (!clearOnly) {
    int next = 0, left = 0;
    // The table is used from index 1 and ends at the first MarkType of -1. Types 1 to 10 are
    // written here; WritePlotterLines takes 100 to 103.
    for (int i = 1; i < kMarkTableSize && MarkTable[size_t(i)].MarkType != -1; ++i) {
      const TMarkRecord& r = MarkTable[size_t(i)];
      if (r.MarkType < 1 || r.MarkType > 10 || !r.OnPlotter) continue;
      TPlotterMark m;
      if (!PlotterSymbolFor(r.MarkType, r.Colour, m.Symbol, m.Colour, m.Name)) continue;
      // Comes after the symbol test, so the log counts only marks that would have been shown had
      // there been room.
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
  // Set after a clear as well as after a full write, and while the mutex is still held, so the
  // flag and the entries change together for anyone who takes the lock.
  marks->Header[1] = 1;
}

// Rewrites this program's range of the lines block from MarkTable and LineNodeTable. With
// clearOnly it just zeroes the points. Nothing is written if sharing is off or the block can't be
// locked.
void TView3Dfrm::WritePlotterLines(bool clearOnly) {
  if (!FPlotterUsable || !HalvorixRecord.SharePlotter || HalvorixRecord.SharedMemoryVersion < 1 || !FShipData) return;
  TPlotterLines* lines = nullptr;
  if (!FShipData->GetPlotterLines(lines)) return;
  BlockLock lock(FShipData->PlotterLinesBlock());
  if (!lock) return;
  for (int s = 0; s < kPlotterOwnLineCount; ++s) {
    TPlotterLine& l = lines->Lines[kPlotterOwnLineFirst + s];
    // Zeroing every point also marks the unused tail of a shorter line: a line with three nodes in
    // the table fills points 0 to 3 and the rest stay 0, 0.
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
      // The first point comes from the mark record itself, and the nodes with the same Key follow
      // in table order. A line therefore has room for kPlotterLinePoints - 1 nodes.
      WritePlotterPoint(l.Points[0], r.Lat, PlotterLongitude(r.Lon));
      int point = 1;
      bool cut = false;
      for (int k = 0; k < kLineNodeTableSize && LineNodeTable[size_t(k)].Key != -1; ++k) {
        const TLineNodeEntry& e = LineNodeTable[size_t(k)];
        if (e.Key != r.Key) continue;
        if (point >= kPlotterLinePoints) {
          cut = true;
          break;
        }
        WritePlotterPoint(l.Points[point++], e.Lat, PlotterLongitude(e.Lon));
      }
      if (cut) ++cutLines;
    }
    // The text names 100 points literally, so it has to be kept in step with kPlotterLinePoints.
    if (leftLines > 0 || cutLines > 0)
      WriteBootLog("Plotter lines block full: " + std::to_string(leftLines) + " lines not shown, " +
           std::to_string(cutLines) + " lines cut at 100 points", true);
  }
  lines->Header[1] = 1;
}

// ---- "Goto Plotter" -------------------------------------------------------------------

void TView3Dfrm::btnPlotterClick() {
  if (!FShipData) return;
  double lat = 0, lon = 0;
  bool ok = false;
  TPlotterData* data = nullptr;
  if (FShipData->GetPlotterData(data)) {
    // The lock covers only the reading of the centre. It is released before the message below,
    // which would otherwise hold the plotter's mutex until the user closed it.
    BlockLock lock(FShipData->PlotterDataBlock());
    if (lock) ok = PlotterCentre(*data, lat, lon);
  }
  if (!ok) {
    ShowInformation("Invalid coordinates from Plotter. Lat:" + FormatFloat("", lat) + "  Long:" + FormatFloat("", lon));
    return;
  }
  FViewLatitude = lat;
  FViewLongitude = lon;
  Marks->ClearHighlight();
  FHeightSource->CellSize = CellSizeForLatitude(lat);
  FHeightSource->SetRasterOrigin(lat, lon);
  // Each step waits for the height source on the event loop, never in a sleep.
  auto step3 = [this] {
    if (FHeightSource->LoaderState != 2) return false;
    FPlotterChanged = true;
    chkFollow->setChecked(false);
    if (!isMinimized() && GLSceneViewer1) GLSceneViewer1->setFocus();
    if (HalvorixRecord.SharedMemoryVersion > 1) LoadPlotterPlots(true);
    FViewChanged = true;
    return true;
  };
  auto step2 = [this, lat, lon, step3] {
    float x = 0, z = 0;
    FHeightSource->LatLongToCell(lat, lon, x, z);
    if (FHeightSource->LoaderState == 2) FHeightSource->LoadRasterAt(x, z);
    QTimer::singleShot(100, this, [step3, this] {
      if (!step3()) QTimer::singleShot(100, this, [step3] { step3(); });
    });
  };
  // The steps run one after another: the boat is moved after about 100 ms, the raster is loaded at
  // 200, the plots are rebuilt at 300, with one more try at 400. The lambdas copy lat and lon
  // because this method has returned by then, and passing this as context drops a pending step if
  // the window is destroyed.
  QTimer::singleShot(100, this, [this, lat, lon, step2] {
    float x = 0, z = 0;
    FHeightSource->LatLongToCell(lat, lon, x, z);
    const QVector3D at(-x * TerrainRenderer1->scale().x(), BoatCube->position().y(), z * TerrainRenderer1->scale().y());
    BoatCube->setPosition(at);
    if (SkyCube) SkyCube->setPosition(at.x(), SkyCube->position().y(), at.z());
    FViewChanged = true;
    QTimer::singleShot(100, this, step2);
  });
}

// A ShowPlotterSetup callback, when set, takes the place of the dialog. The dialog's title is set
// at each opening because PlotterKind may have changed since it was created.
void TView3Dfrm::mnuPlotterClick() {
  const std::string caption = PlotterSetupCaption(HalvorixRecord.PlotterKind);
  if (ShowPlotterSetup) {
    ShowPlotterSetup(caption);
    return;
  }
  // One plotter settings window for the program's life.
  if (!QuillmarproFrm) QuillmarproFrm = new TQuillmarproFrm(*this, this);
  QuillmarproFrm->setWindowTitle(QString::fromStdString(caption));
  ExecModal(*QuillmarproFrm);
}

void TView3Dfrm::mnuDisplayOnPlotterClick() {
  // The new state is the opposite of the menu item's check, or of the selected mark's flag when
  // there is no menu item.
  const bool on = Marks->mnuDisplayOnPlotter ? !Marks->mnuDisplayOnPlotter->isChecked() : !Marks->FSelectedMark.OnPlotter;
  if (Marks->mnuDisplayOnPlotter) Marks->mnuDisplayOnPlotter->setChecked(on);
  if (Marks->FSelectedObject && MarksLines) {
    Marks->FSelectedMark.OnPlotter = on ? 1 : 0;
    const int32_t key = int32_t(Marks->FSelectedObject->tag);
    MarksLines->SetShowOnPlotter(key, on);
    // The block is written only after the flag update succeeds, because the write methods rebuild
    // their range from the OnPlotter flags in MarkTable.
    if (MarksLines->UpdatePlotterFlag(key, on)) {
      if (Marks->FSelectedMark.MarkType >= 100)
        WritePlotterLines(false);
      else
        WritePlotterMarks(false);
    }
  }
  if (Marks->mnuRemoveAll) Marks->mnuRemoveAll->setEnabled(true);
}

void TView3Dfrm::mnuRemoveAllClick() {
  // The flags go first: the write that follows blanks its range and puts back whatever is still
  // flagged.
  if (MarksLines) MarksLines->ClearPlotterFlags();
  if (Marks->FSelectedMark.MarkType >= 100)
    WritePlotterLines(false);
  else
    WritePlotterMarks(false);
  if (Marks->mnuRemoveAll) Marks->mnuRemoveAll->setEnabled(false);
}

// ---- the plotter's cursor ---------------------------------------------------------------

void TView3Dfrm::CursorMessageReceiver(int64_t wParam, int64_t lParam) {
  if (!HalvorixRecord.GhostCursor || !CursorSprite) return;
  const int64_t now = NowMs();
  // Messages within 100 ms of the last handled one are dropped.
  if (now - FLastCursorMessageMs < 100) return;
  try {
    const bool overView = MouseOverView ? MouseOverView() : (GLSceneViewer1 && GLSceneViewer1->underMouse());
    // Both parameters zero mean that there is no cursor to show. The sprite is also hidden while
    // the mouse is over this view.
    if ((wParam != 0 || lParam != 0) && !overView) {
      // The position arrives in millionths of a degree as signed 32-bit values. The cast restores
      // the sign when a value was widened without it: 4293717296 becomes -1250000, which is -1.25
      // degrees.
      const double lat = double(int32_t(wParam)) / 1000000.0, lon = double(int32_t(lParam)) / 1000000.0;
      if (!FHeightSource) return;
      double centreLat = 0, centreLon = 0;
      FHeightSource->CellToLatLong(float(FHeightSource->CentreX), float(FHeightSource->CentreY), centreLat, centreLon);
      // The limit is a full raster width from the centre, so the corners, about 0.71 of a width
      // away, are within it. A position further off leaves the sprite as it was.
      if (DistanceBetween(centreLat, centreLon, lat, lon) > double(FHeightSource->CellSize) * FHeightSource->GridSize())
        return;
      float x = 0, z = 0;
      FHeightSource->LatLongToCell(lat, lon, x, z);
      const QVector3D at(-x * TerrainRenderer1->scale().x(), 0, z * TerrainRenderer1->scale().y());
      const float scale = 5 * FCameraScaleFactor;
      CursorSprite->setPosition(at.x(), TerrainRenderer1->InterpolatedHeight(at) + 2 * scale * CursorSprite->height,
                                at.z());
      CursorSprite->setScale(scale);
      CursorSprite->visible = true;
    } else {
      CursorSprite->visible = false;
    }
    FViewChanged = true;
  } catch (const std::exception& e) {
    // The message comes from another program: a failure is told, never
    // thrown back into the message loop.
    ShowError(std::string("Error in CursorMessageReceiver. ") + e.what(), {}, false);
  } catch (...) {
    ShowError("Error in CursorMessageReceiver. ", {}, false);
  }
  // Also reached after a caught exception, so a message that keeps failing raises at most one
  // error per 100 ms.
  FLastCursorMessageMs = now;
}

// Tells the plotter once that the mouse has left the view. FCursorInView is cleared at the end, so
// later calls do nothing until it is set again.
void TView3Dfrm::CheckCursorLeftView() {
  if (!FCursorInView) return;
  const bool overView = MouseOverView ? MouseOverView() : (GLSceneViewer1 && GLSceneViewer1->underMouse());
  if (overView) {
    FGhostCursorAllowed = false;
    return;
  }
  FGhostCursorAllowed = true;
  if (HalvorixRecord.GhostCursor) {
    const std::string cls = HalvorixRecord.PlotterKind == 2 ? "VRX Ondrix Main Window" : "Quillmar Pro";
    const WindowHandle w = FindMessageWindow(cls, "");
    PostMessageTo(w, 12345, 0, 0);
  }
  FCursorInView = false;
}

// ---- radar targets ---------------------------------------------------------------------

void TView3Dfrm::ReadTargets() {
  if (!FShipData || !Marks->mnuTracking || !Marks->mnuTracking->isChecked()) return;
  for (int16_t slot = 1; slot <= 5; ++slot) {
    TTargetSlot t;
    if (FShipData->ReadTarget(slot, t))
      ShowTarget(t.Number, t.Valid != 0, t.CPATime, t.CPA, t.Speed, t.Bearing, t.Heading, t.Range);
  }
}

// Refreshing is just clearing: ReadTargets builds the targets again from the shared slots while
// tracking is checked.
void TView3Dfrm::RefreshTargets() { mnuClearallTargetsClick(); }

void TView3Dfrm::ShowTarget(int32_t number, bool, float cpaTime, float cpa, float speed, float bearing, float heading,
                            float range) {
  if (!dcTargets || !BoatModel) return;
  const QString name = QString("Target%1").arg(number);
  int entry = -1;
  for (int i = 0; i < int(FTargets.size()); ++i)
    if (FTargets[size_t(i)].InUse && FTargets[size_t(i)].Number == number) entry = i;
  sg::SceneObject* target = nullptr;
  if (entry < 0) {
    for (auto& t : FTargets)
      if (!t.InUse) {
        t = {true, number, range, heading, bearing, speed, cpa, cpaTime};
        break;
      }
    // When FTargets is full, a new number gets no entry and comes through here at each reading.
    // Looking for the model by name keeps it from being loaded a second time.
    target = dcTargets->findChild(name, false);
    if (!target) {
      auto model = std::make_unique<sg::FreeForm>(name);
      model->materialLibrary = GLMaterialLibrary1.get();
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
    if (target == FShownTarget && hudTarget)
      hudTarget->text = QString::fromStdString(TargetReadout(speed, range, bearing, heading, cpa, cpaTime));
  }
  double boatLat = 0, boatLon = 0;
  const QVector3D boat = BoatCube->absolutePosition();
  // The inverse of the cell-to-scene conversion, giving the boat's latitude and longitude as the
  // start for range and bearing.
  FHeightSource->CellToLatLong(-boat.x() / TerrainRenderer1->scale().x(), boat.z() / TerrainRenderer1->scale().y(),
                               boatLat, boatLon);
  double lat = boatLat, lon = boatLon;
  // The range is in nautical miles and becomes metres: 2.5 gives 4630. The bearing is rounded to
  // whole degrees, so 44.6 is used as 45.
  DestinationPoint(int32_t(std::lround(bearing)), lat, lon, boatLat, boatLon, double(range) * 1852.0);
  float x = 0, z = 0;
  FHeightSource->LatLongToCell(lat, lon, x, z);
  target->setPosition(-x * TerrainRenderer1->scale().x(), 0, z * TerrainRenderer1->scale().y());
  target->setScale(BoatModel->scale());
  // Bow along the heading the way the boat's is: north +z, east -x here.
  target->setDirection({0, 0, 1});
  SetHeadingDirection(*target, heading);
  FViewChanged = true;
}

void TView3Dfrm::mnuTrackingClick() {
  if (!Marks->mnuTracking) return;
  WriteUserSetting("DisplayArpa", "b", Marks->mnuTracking->isChecked());
  // ReadTargets stops at once when tracking is off, so targets left in the scene would stay frozen
  // at their last position.
  if (!Marks->mnuTracking->isChecked()) mnuClearallTargetsClick();
}

void TView3Dfrm::mnuClearallTargetsClick() {
  if (hudTarget) hudTarget->text.clear();
  if (dcTargets) dcTargets->deleteChildren();
  // The table must be emptied along with the models. An entry left in use would make ShowTarget
  // look for a model that is gone and return without creating it again.
  FTargets.fill({});
  // Both pointers refer to children of dcTargets that have just been deleted, so they must not
  // outlive them.
  FSelectedTarget = nullptr;
  FShownTarget = nullptr;
}

void TView3Dfrm::mnuChangeColourClick() {
  if (!FSelectedTarget) return;
  int32_t colour = 255;
  if (ChooseColour ? ChooseColour(colour) : [&] {
        const QColor c = QColorDialog::getColor(Qt::red, this);
        if (!c.isValid()) return false;
        // Packs the colour with red in the lowest byte, as colourFromWin expects: red 255, green
        // 128, blue 0 gives 33023.
        colour = c.red() | (c.green() << 8) | (c.blue() << 16);
        return true;
      }())
    FSelectedTarget->material().diffuse = sg::colourFromWin(unsigned(colour));
  FSelectedTarget = nullptr;
}

void TView3Dfrm::mnuTargetDataClick() {
  // ShowTarget replaces the waiting text when the next reading for this target arrives, since it
  // compares its model with FShownTarget.
  FShownTarget = FSelectedTarget;
  if (hudTarget) hudTarget->text = "waiting next update...";
}

void TView3Dfrm::mnuClearTargetDataClick() {
  if (hudTarget) hudTarget->text.clear();
  // Without this, the next reading of the target would fill the readout again.
  FShownTarget = nullptr;
}


}  // namespace hx::chart
