// Local re-grids that fold new soundings into the rasters without a full
// build, and the cell edits of the point editor and the manual point dialog.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/UserMessage.h"
#include "platform/gui/GuardedWait.h"
#include "store/BitmapHDS.h"
#include "store/PeanoDataBase.h"
#include "store/Q7TDataModule.h"

namespace hx {

namespace {

constexpr double kRegridC = 2000.0;

// The smallest power of two, at least 2, whose double reaches span.
int WindowSpan(int64_t span) {
  int s = 2;
  while (2 * int64_t(s) < span && s < (1 << 29)) s *= 2;
  return s;
}

int16_t Clamp16(double v) {
  if (!(v == v)) return 0;
  return int16_t(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
}

// Only the points that reach a level's grid are handed to it. A point
// touches the two nodes around it, so with n nodes a side it reaches from
// 2 / (n - 1) of the window's width before the window to n / (n - 1) after
// its start; the reach shrinks level by level. The sums, and their order,
// stay exactly those over the whole list (every point is an anchor here, so
// no thinning depends on the list's length).
template <typename P>
std::deque<P> PointsThatReach(const std::deque<P>& all, const TGridBounds& b, int n) {
  // The margin is far wider than any rounding of the products below.
  const double lo = -2.0 / (n - 1) - 0.01, hi = double(n) / (n - 1) + 0.01;
  const double ix = 1.0 / (b.xmax - b.xmin), iy = 1.0 / (b.ymax - b.ymin);
  std::deque<P> out;
  for (const P& p : all) {
    const double u = (double(p.x) - b.xmin) * ix, v = (double(p.y) - b.ymin) * iy;
    if (u > lo && u < hi && v > lo && v < hi) out.push_back(p);
  }
  return out;
}

// The window driver's levels (..., 5, 9, 17 ... nodes a side, each seeded
// from the one before, up to s + 1 nodes) from a start grid, each over the
// points that reach it (roughness and hardness; the depth window reads its
// list without copies, RefineWindowFrom).
template <typename P, typename Refine>
std::unique_ptr<TGrid> WindowGrid(const std::deque<P>& all, int s, const TGridBounds& b, const TGrid& start,
                                  Refine refine) {
  auto grid = std::make_unique<TGrid>(start);
  int h = start.Cols();
  std::deque<P> pts;
  bool first = true;
  while (h < s + 1) {
    h = 2 * h - 1;
    pts = PointsThatReach(first ? all : pts, b, h);
    first = false;
    grid = refine(grid.get(), h, pts);
  }
  return grid;
}

}  // namespace

int TKVTBitmapHDS::WindowStartSize(int s) { return s >= 4 ? 3 : 2; }

std::unique_ptr<TGrid> TKVTBitmapHDS::WindowDepthGrid(const TDepthPoints& all, int s, const TGridBounds& b,
                                                      const TGrid& start, int smoothLevel, TPointBuckets* buckets,
                                                      const TNodeBox* wanted) {
  // Re-grids run on one thread at a time per source; the buffers stay
  // between them.
  static thread_local TWindowWork work;
  return RefineWindowFrom(start, s + 1, b, all, kRegridC, smoothLevel, work, buckets, wanted);
}

double TKVTBitmapHDS::RegridBucketMetres(int s, int cellSize) { return double(s) * std::max(cellSize, 1) / 4.0; }

TKVTBitmapHDS::TRegridLattice TKVTBitmapHDS::RegridLatticeFor(int px, int py, int s) const {
  TRegridLattice l;
  l.Step = std::max(2, s / 2);
  l.StartSize = 5;
  l.Span = 4 * l.Step;
  auto floorTo = [&](int v) { return (v >= 0 ? v / l.Step : -((l.Step - 1 - v) / l.Step)) * l.Step; };
  l.GridX = floorTo(px) - l.Step;
  l.GridY = floorTo(py) - l.Step;
  // The build's last grid has N + 1 nodes over its Mercator bounds.
  double x0 = MercWest, y0 = MercSouth, dx = (MercEast - MercWest) / n_, dy = (MercNorth - MercSouth) / n_;
  if (!(dx > 0) || !(dy > 0)) {
    CellIndexToMerc(WindowLeft, WindowBottom, x0, y0);
    dx = dy = CellSize;
  }
  l.Bounds = {x0 + dx * l.GridX, x0 + dx * (l.GridX + l.Span), y0 + dy * l.GridY, y0 + dy * (l.GridY + l.Span)};
  return l;
}

TKVTBitmapHDS::TRegridWindow TKVTBitmapHDS::RegridWindowFor(double west, double east, double south,
                                                            double north) const {
  TRegridWindow w;
  int32_t x1, y1, x2, y2;
  LatLongToCellIndex(south, west, x1, y1);
  LatLongToCellIndex(north, east, x2, y2);
  w.Size = std::min(WindowSpan(int64_t(x2) - x1), WindowSpan(int64_t(y2) - y1));
  // div truncates towards zero, as C++ division does
  w.FirstX = int32_t((int64_t(x1) + x2 - w.Size) / 2);
  w.FirstY = int32_t((int64_t(y1) + y2 - w.Size) / 2);
  return w;
}

bool TKVTBitmapHDS::ReGridRaster(double west, double east, double south, double north) {
  return ReGrid(false, west, east, south, north);
}

bool TKVTBitmapHDS::ReGridRHRaster(double west, double east, double south, double north) {
  return ReGrid(true, west, east, south, north);
}

bool TKVTBitmapHDS::ReGrid(bool rh, double west, double east, double south, double north) {
  uint8_t ready = 2;
  if (!LoaderState.compare_exchange_strong(ready, 1)) return false;
  bool result = false;
  {
    // Nothing may wait for the loader while this runs: the state is 1 until
    // it returns.
    NoWaitZone zone;
    try {
      result = ReGridWindow(rh, west, east, south, north);
    } catch (const std::exception& e) {
      const std::string text = std::string(rh ? "ReGridRHRaster Error. " : "ReGridRaster Error. ") + e.what();
      SetLastErrorText(text);
      if (HalvorixRecord.ShowErrors) ShowUserMessage(text);
    }
    LoaderState = 2;
  }
  RunPendingReload();
  return result;
}

bool TKVTBitmapHDS::ReGridWindow(bool rh, double west, double east, double south, double north) {
  const TRegridWindow win = RegridWindowFor(west, east, south, north);
  const int s = win.Size;
  int px, py, w, h;
  int depthSize = 0, ox = 0, oy = 0;  // the depth grid's size and the window's offset in it
  TGridBounds b;
  std::unique_ptr<TGrid> first, second;  // depth; or hardness and roughness
  {
    TReadGuard g(Lock);
    const TOpenIntArray& checked = rh ? Roughness : Heights;
    if (!checked.Allocated()) return false;
    px = win.FirstX - WindowLeft;
    py = win.FirstY - WindowBottom;
    if (px < 0 || py < 0 || px > n_ - 1 || py > n_ - 1) return false;
    // The window of s cells, cut at the raster's far edges. The grids keep
    // the whole window (s + 1 nodes a side for roughness and hardness, one
    // per cell edge, aligned with the cells), so every cell of the cut
    // window has its four nodes.
    w = std::min(s - 1, n_ - 1 - px);
    h = std::min(s - 1, n_ - 1 - py);
    CellIndexToMerc(win.FirstX, win.FirstY, b.xmin, b.ymin);
    b.xmax = b.xmin + double(s) * CellSize;
    b.ymax = b.ymin + double(s) * CellSize;
    const int smooth = HalvorixRecord.SmoothLevel;

    // The window's coarsest levels are the raster under it: node k of n lies
    // on the corner of cells shared by cells k s / (n - 1) - 1 and k s / (n - 1)
    // from the window's first cell, and takes their mean (cells beyond the
    // raster's edge count as its last ones). Gridding those levels from the
    // points alone would spread the boat's own line over the whole window.
    auto cornerMean = [&](const TOpenIntArray& raster, int x, int y) {
      auto at = [&](int i, int j) { return double(raster(std::clamp(i, 0, n_ - 1), std::clamp(j, 0, n_ - 1))); };
      return (at(x - 1, y - 1) + at(x, y - 1) + at(x - 1, y) + at(x, y)) / 4.0;
    };
    const int n0 = WindowStartSize(s);
    auto startOf = [&](const TOpenIntArray& raster) {
      TGrid start(n0, n0);
      for (int a = 0; a < n0; ++a)
        for (int c = 0; c < n0; ++c)
          start.Cell(a + 1, c + 1) = cornerMean(raster, px + a * s / (n0 - 1), py + c * s / (n0 - 1));
      return start;
    };
    if (!rh) {
      // The depth grid lies on the build's own nodes: a point feeds the
      // nodes of the cell it lies in, so a grid whose nodes sit elsewhere
      // puts the same soundings' plateaus on other sides of their lines
      // than the build did (metres apart on a sloping seabed). Its start
      // nodes lie a Step beyond the window to the west and south, where
      // points just outside a grid's first cell would be counted into it.
      const TRegridLattice lattice = RegridLatticeFor(px, py, s);
      TGrid start(lattice.StartSize, lattice.StartSize);
      for (int a = 0; a < lattice.StartSize; ++a)
        for (int c = 0; c < lattice.StartSize; ++c) {
          const int x = lattice.GridX + a * lattice.Step, y = lattice.GridY + c * lattice.Step;
          start.Cell(a + 1, c + 1) = cornerMean(Heights, x, y);
        }
      auto l = DepthPoints.Lock();
      depthBucketMetres_ = RegridBucketMetres(lattice.Span, CellSize);
      depthBuckets_.Sync(*l, l.OtherChanges(), l.HeadInserts(), depthBucketMetres_);
      depthSize = lattice.Span + 1;
      ox = px - lattice.GridX;
      oy = py - lattice.GridY;
      // The blend below reads only the nodes around the window's cells; the
      // rest of the lattice's grid is not made.
      const TNodeBox used{ox + 1, ox + w + 2, oy + 1, oy + h + 2};
      first = WindowDepthGrid(*l, lattice.Span, lattice.Bounds, start, smooth, &depthBuckets_, &used);
    } else {
      const TGrid hardStart = startOf(Hardness), roughStart = startOf(Roughness);
      auto l = RHPoints.Lock();
      auto refine = [&](int selector) {
        return [&b, selector](const TGrid* coarse, int n, TRHPoints& p) {
          return RefineClassGrid(selector, coarse, n, n, b, p, int(p.size()), kRegridC, 1.0);
        };
      };
      first = WindowGrid(*l, s, b, hardStart, refine(1));    // hardness
      second = WindowGrid(*l, s, b, roughStart, refine(2));  // roughness
    }
  }
  // One node per cell edge of the whole grid, so the nodes line up with the cells.
  auto fits = [&](const std::unique_ptr<TGrid>& g, int n) { return g && g->Cols() == n && g->Rows() == n; };
  if (!fits(first, rh ? s + 1 : depthSize) || (rh && !fits(second, s + 1)))
    throw std::runtime_error("the window grid could not be made");

  // The new grid wins at the window's centre; its weight falls evenly to 0
  // at the window's edge, so the cells just inside it meet the untouched
  // ones outside without a step.
  const double K = s / 2;
  // The heights before rounding blend alike, from the relief's own height
  // of the cell.
  auto blend = [&](TOpenIntArray& raster, const TGrid& grid, int gi, int gj, TRaster<float>* unrounded) {
    try {
      for (int r = 1; r <= w + 1; ++r)
        for (int q = 1; q <= h + 1; ++q) {
          const int i = r + gi, j = q + gj;
          const double g = (grid.Cell(i, j) + grid.Cell(i + 1, j) + grid.Cell(i, j + 1) + grid.Cell(i + 1, j + 1)) / 4.0;
          const double m = std::max(std::fabs(r - K - 0.5), std::fabs(q - K - 0.5)) / K;
          int16_t& cell = raster(px + r - 1, py + q - 1);
          float* u = unrounded ? &(*unrounded)(px + r - 1, py + q - 1) : nullptr;
          const double v = u ? ReliefHeight(cell, *u) * m + (1.0 - m) * g : 0.0;
          cell = Clamp16(double(cell) * m + (1.0 - m) * g);
          if (u) *u = std::isfinite(v) ? float(v) : float(cell);
        }
    } catch (...) {
      // a failure ends the blend; what is written stays
    }
  };
  {
    TWriteGuard g(Lock);
    if (!rh) {
      blend(Heights, *first, ox, oy, UnroundedHeights.Size() == n_ ? &UnroundedHeights : nullptr);
      MarkDirty(win.FirstX, win.FirstY, win.FirstX + w, win.FirstY + h);
    } else {
      blend(Hardness, *first, 0, 0, nullptr);
      blend(Roughness, *second, 0, 0, nullptr);
    }
  }
  if (rh) return true;
  NoteRegridOver(px + s / 2, py + s / 2, s);
  // The relief is remade where the re-grids since it was made changed
  // heights.
  if (reliefX0_ > reliefX1_) {
    reliefX0_ = px, reliefX1_ = px + w, reliefY0_ = py, reliefY1_ = py + h;
  } else {
    reliefX0_ = std::min(reliefX0_, px), reliefX1_ = std::max(reliefX1_, px + w);
    reliefY0_ = std::min(reliefY0_, py), reliefY1_ = std::max(reliefY1_, py + h);
  }
  if (++RegridCount > RegridsPerShading) {
    MakeNormalOver(reliefX0_, reliefY0_, reliefX1_, reliefY1_);
    reliefX0_ = 1, reliefX1_ = 0;
    RegridCount = 0;
    return true;
  }
  return false;
}

void TKVTBitmapHDS::NoteRegridOver(int cx, int cy, int s) {
  if (builtBlocks_.empty() || rebuildDue_) return;
  // Known ground: the last build had a depth point within a quarter window
  // of the window's middle (to the block).
  const int reach = std::max(1, s / 4), last = builtBlocksSide_ - 1;
  const int bx0 = std::clamp((cx - reach) / kBuiltBlockCells, 0, last);
  const int bx1 = std::clamp((cx + reach) / kBuiltBlockCells, 0, last);
  const int by0 = std::clamp((cy - reach) / kBuiltBlockCells, 0, last);
  const int by1 = std::clamp((cy + reach) / kBuiltBlockCells, 0, last);
  bool known = false;
  for (int bx = bx0; bx <= bx1 && !known; ++bx)
    for (int by = by0; by <= by1 && !known; ++by) known = builtBlocks_[size_t(bx) * size_t(builtBlocksSide_) + size_t(by)];
  if (known) {
    onGuess_ = false;
    return;
  }
  if (onGuess_) guessedWay_ += std::max(std::abs(cx - guessX_), std::abs(cy - guessY_));
  onGuess_ = true;
  guessX_ = cx;
  guessY_ = cy;
  if (builtEmpty_ || guessedWay_ >= std::max(1, s / 2)) rebuildDue_ = true;
}

// ---- cell edits ----------------------------------------------------------------------

namespace {

// Equal-area coordinates of a Mercator position as the cell keys take them:
// x runs 0 .. 2 pi R, so west of Greenwich lies past 180 degrees.
void KeyedEqualArea(double mx, double my, double& x, double& y) {
  MercToEqualArea(x, y, mx, my);
  if (x < 0) x += 2.0 * std::numbers::pi * R;
}

bool Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

}  // namespace

void TKVTBitmapHDS::StartOrCommitUpdates(bool commit) {
  if (!DataModule) return;
  fb::Transaction& t = DataModule->UpdateTransaction;
  if (commit) {
    if (!t.Active()) return;
    fb::Result r = t.Commit();
    if (!r) {
      DataModule->LastError = r.error;
      t.Rollback();
      ShowUserMessage("Updating Failure -" + r.error);
    }
    return;
  }
  if (t.Active()) return;
  if (!DataModule->Connected() && !DataModule->Connect()) {
    ShowUserMessage("Updating Failure -" + DataModule->LastError);
    return;
  }
  fb::Result r = t.Start();
  if (!r) {
    DataModule->LastError = r.error;
    ShowUserMessage("Updating Failure -" + r.error);
  }
}

bool TKVTBitmapHDS::DeleteDepthCell(double x, double y) {
  try {
    if (!DataModule || !Finite(x, y)) return false;
    double ex, ey;
    KeyedEqualArea(x, y, ex, ey);
    int32_t pcode;
    std::string table;
    if (!PositionToDepthCell(ex, ey, pcode, table)) return false;
    if (DataModule->DeleteDepthCell(pcode, table, false)) {
      // Soundings of the cell not yet written do not bring it back.
      auto l = DepthPoints.Lock();
      if (!unwritten_.empty() && PeanoDataBase) {
        float cx, cy;
        DepthCellCentre(*PeanoDataBase, x, y, cx, cy);
        deletedCells_.emplace_back(cx, cy);
      }
      return true;
    }
    ShowUserMessage("Error deleting - " + DataModule->LastError);
    return false;
  } catch (...) {
    return false;
  }
}

bool TKVTBitmapHDS::DeleteRHCell(int32_t mode, float x, float y) {
  try {
    if (!DataModule || !Finite(x, y)) return false;
    double ex, ey;
    KeyedEqualArea(x, y, ex, ey);
    int32_t pcode;
    std::string table;
    if (!PositionToRoughCell(ex, ey, pcode, table)) return false;
    if (DataModule->ClearRHCell(mode, pcode, table, false)) return true;
    ShowUserMessage("Error deleting - " + DataModule->LastError);
    return false;
  } catch (...) {
    return false;
  }
}

bool TKVTBitmapHDS::UpdateDepthCell(float x, float y, float depth) {
  try {
    if (!DataModule) return false;
    if (!Finite(x, y) || !std::isfinite(depth) || std::fabs(depth) > 32767.0f) {
      ShowUserMessage("Updating Failure -a depth or position that cannot be stored");
      return false;
    }
    double ex, ey;
    KeyedEqualArea(x, y, ex, ey);
    int32_t pcode;
    std::string table;
    if (!PositionToDepthCell(ex, ey, pcode, table)) return false;
    if (DataModule->UpdateDepthCell(table, pcode, int(std::nearbyint(depth)), -10, true)) return true;
    ShowUserMessage("Updating Failure -" + DataModule->LastError);
    return false;
  } catch (...) {
    return false;
  }
}

bool TKVTBitmapHDS::UpdateRHCell(int32_t UMode, int32_t UType, TRoughHard values, int32_t Count, float x, float y) {
  try {
    if (!DataModule) return false;
    if (!Finite(x, y)) {
      ShowUserMessage("Updating Failure -a position that cannot be stored");
      return false;
    }
    double ex, ey;
    KeyedEqualArea(x, y, ex, ey);
    int32_t pcode;
    std::string table;
    if (!PositionToRoughCell(ex, ey, pcode, table)) return false;
    if (DataModule->UpdateRHCell(table, pcode, values.Rough, values.Hard, Count, UMode, UType, true)) return true;
    ShowUserMessage("Updating Failure -" + DataModule->LastError);
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace hx
