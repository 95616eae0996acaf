#pragma once
// The terrain height source of the 3D chart: one square raster of heights
// around the boat (plus roughness, hardness and roughness/hardness class
// rasters of the same size), the point lists they were gridded from and a
// shaded-relief image. The terrain renderer pulls tiles from it; the chart
// window, the cross-section, the net matcher, the 2D map and the point
// editor read heights and convert positions through it.
//
// Raster cell (x, y): x the column (east), y the row counted from the south,
// both from 0; the raster covers cells WindowLeft..WindowRight and
// WindowBottom..WindowTop of a Mercator frame anchored at (OriginX, OriginY).
// Heights are metres times the depth factor above the water, negative below.
//
// Threads: BuildAround/BuildRaster run on whatever thread calls them (the
// loader thread in the program) and never wait for the UI: progress goes to
// ProgressWindow (which must post), errors into LastError. Readers of the
// rasters take Lock's read side; the build's final assembly takes the write
// side. The point lists have their own locks.
#include <QImage>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Records.h"
#include "scenegraph/HeightData.h"
#include "store/ContourLines.h"
#include "store/FbClient.h"
#include "store/Grid.h"

namespace hx {

class IProgressWindow;
class THeightLoadThread;
namespace fb {
class Attachment;
}
class TQ7TDataModule;
class TCellRangeReader;
class TPeanoDataBase;


// A multi-reader/single-writer lock whose writer may take it again (and may
// read under its own write).
class TMultiReadExclusiveWriteSynchronizer {
 public:
  void BeginRead();
  void EndRead();
  void BeginWrite();
  void EndWrite();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int readers_ = 0;
  int writeDepth_ = 0;
  std::thread::id writer_;
};

class TReadGuard {
 public:
  explicit TReadGuard(TMultiReadExclusiveWriteSynchronizer& l) : l_(l) { l_.BeginRead(); }
  ~TReadGuard() { l_.EndRead(); }

 private:
  TMultiReadExclusiveWriteSynchronizer& l_;
};

class TWriteGuard {
 public:
  explicit TWriteGuard(TMultiReadExclusiveWriteSynchronizer& l) : l_(l) { l_.BeginWrite(); }
  ~TWriteGuard() { l_.EndWrite(); }

 private:
  TMultiReadExclusiveWriteSynchronizer& l_;
};

// An N x N raster indexed [x][y] (x the column); rows of RHClasses are
// counted from the top instead.
template <typename T>
class TRaster {
 public:
  void Allocate(int n) {
    n_ = n;
    v_.assign(size_t(n) * size_t(n), T(0));
  }
  bool Allocated() const { return n_ > 0; }
  int Size() const { return n_; }
  T& operator()(int x, int y) { return v_[size_t(x) * size_t(n_) + size_t(y)]; }
  T operator()(int x, int y) const { return v_[size_t(x) * size_t(n_) + size_t(y)]; }
  void Fill(T value) { std::fill(v_.begin(), v_.end(), value); }
  T* Data() { return v_.data(); }

 private:
  int n_ = 0;
  std::vector<T> v_;
};
using TOpenIntArray = TRaster<int16_t>;
using TOpenShortIntArray = TRaster<uint8_t>;

// One regional height-tile file and the area it holds.
struct THeightTileRegion {
  std::string File;         // under the data folder, "/"-separated
  double West = 0, East = 0;  // longitudes 0..360
  double NorthTerm = 0, SouthTerm = 0;  // 90 - latitude of the north and south edges
  int Width = 0, Height = 0;  // samples
  double PerDegree = 1;
  // Read when the database cover area meets it.
  bool Wanted(double coverWest, double coverEast, double coverSouth, double coverNorth) const;
};

class TKVTBitmapHDS : public sg::THeightDataSource {
 public:
  // gridSize 0 takes ConfigRecord.GridSize (512 or 1024).
  explicit TKVTBitmapHDS(int gridSize = 0);
  ~TKVTBitmapHDS() override;

  int GridSize() const { return n_; }

  // ---- fields --------------------------------------------------------
  int32_t RegridsPerShading = 1;
  bool DatabaseReloaded = true;
  int32_t OriginX = 0, OriginY = 0;
  double CoverWest = 0, CoverEast = 0, CoverSouth = 0, CoverNorth = 0;
  double LoadWest = 0, LoadEast = 0, LoadSouth = 0, LoadNorth = 0;
  int32_t Shading = 64;
  // The strength at 100 %; how many times the seabed's own slope the relief
  // draws at most at that strength (the range floor of MakeNormal); the
  // steepest slope the relief ever draws.
  static constexpr double kBaseShading = 64, kMostRelief = 4, kSteepestRelief = 0.5;
  TDepthPoints LandPoints;  // only the build touches it
  bool KeepSeaPoints = false;
  int32_t TopHeight = 0;
  std::atomic<bool> RasterChanged{false};
  int32_t CentreX = 0, CentreY = 0;
  int32_t BoatX = 0, BoatY = 0;
  bool ForceReload = true;
  TQ7TDataModule* DataModule = nullptr;  // not owned
  bool Lon0To360 = false;
  bool ManyFileSamples = false;
  std::string Etopo2Path, Etopo1Path;
  // The data folder of the raw elevation files and regional tiles; empty
  // takes ConfigRecord.DataPath.
  std::string DataFolder;

  TOpenIntArray Heights;
  // The heights as the build and the re-grids made them, before rounding to
  // raster units (allocated by the first build). Only the relief is drawn
  // from them: from the rounded ones every 0.1 m step of a gentle slope
  // showed as a terrace. The relief takes a cell at most half a unit from
  // its raster height.
  TRaster<float> UnroundedHeights;
  // The height the relief takes for a cell of raster height h and unrounded
  // height u (h itself for a u that is not a number).
  static float ReliefHeight(int16_t h, float u) {
    const float d = u - float(h);
    return float(h) + (d >= -0.5f ? (d <= 0.5f ? d : 0.5f) : (d < -0.5f ? -0.5f : 0.0f));
  }
  TOpenShortIntArray RHClasses;  // [row from the top][column]
  TOpenIntArray Roughness, Hardness;
  int32_t CellSize = 40;

  // New soundings go to the head of these lists and count as database
  // cells (InsertDepthPoint, InsertRHPoint).
  TPointList<TDepthPoint> DepthPoints;
  TPointList<TRHPoint> RHPoints;

  QImage ShadedRelief;
  double BuildWest = 0, BuildEast = 0, BuildSouth = 0, BuildNorth = 0;
  double MercWest = 0, MercEast = 0, MercSouth = 0, MercNorth = 0;
  int32_t WindowLeft = 0, WindowTop = 0, WindowRight = 0, WindowBottom = 0;
  TMultiReadExclusiveWriteSynchronizer Lock;

  // Counted entries at the head of DepthPoints (database cells plus
  // soundings inserted since); changed under DepthPoints' lock.
  int32_t DatabaseCells = 0;
  int32_t LastDatabaseCells = 0;
  int32_t LandSamples = 0;
  // Points with a roughness, with a hardness (a grid is made only when
  // there is one).
  int32_t RoughCount = 0, HardCount = 0;
  // Counted entries at the head of RHPoints (rows read plus inserted): the
  // gridding's limit. New points come in only through InsertRHPoint.
  int32_t RHPointCount = 0;
  int32_t ExtraSamples = 0;
  int32_t FileSamples = 0;
  int32_t RegridCount = 0;
  int16_t MaxHeight = 0, MinHeight = 0;
  // 0 building, 1 writing the raster, 2 ready.
  std::atomic<uint8_t> LoaderState{2};
  // The raster may be read: the source is ready, or a build is still reading
  // its sources and the last raster stands as it was. Not while one is
  // written, nor before the first.
  bool RasterReadable() const { return LoaderState == 2 || (LoaderState == 0 && rasterWritten_); }
  // A draw holds the read lock: the raster is not written under it.
  void BeginDraw() override { Lock.BeginRead(); }
  void EndDraw() override { Lock.EndRead(); }

  std::function<void(void* sender)> OnBeforeChange, OnHeightChanged, OnContoursReady;
  TContourLines Contours;
  std::atomic<bool> ContoursDone{false};
  IProgressWindow* ProgressWindow = nullptr;  // must be safe to post from any thread
  std::string LastError;
  int32_t TopMicroLat = 0, LeftMicroLon = 0, BottomMicroLat = 0, RightMicroLon = 0;
  int32_t ThinSize = 0;
  double CentreLat = 0, CentreLon = 0;

  // The regional tiles; the two of the installation by default.
  std::vector<THeightTileRegion> HeightTileRegions;

  // The name the map windows use for the depth counter at the head of the list.
  int32_t DepthPointCount() const { return DatabaseCells; }

  // ---- point lists -----------------------------------------------------
  void InsertDepthPoint(const TDepthPoint& p);
  void InsertRHPoint(const TRHPoint& p);
  void ClearDepthPoints();
  void ClearRHPoints();
  void ClearLandPoints();

  // ---- coordinates -----------------------------------------------------
  void SetRasterOrigin(double latitude, double longitude);
  void LatLongToCell(double latitude, double longitude, float& x, float& y) const;
  void LatLongToCellIndex(double latitude, double longitude, int32_t& x, int32_t& y) const;
  void MercToCell(double mx, double my, float& x, float& y) const;
  void MercToCellIndex(double mx, double my, int32_t& x, int32_t& y) const;
  void CellToMerc(float x, float y, double& mx, double& my) const;
  void CellIndexToMerc(int32_t x, int32_t y, double& mx, double& my) const;
  void CellToLatLong(float x, float y, double& latitude, double& longitude) const;
  void CellIndexToLatLong(int32_t x, int32_t y, double& latitude, double& longitude) const;

  // ---- sampling and ranges ---------------------------------------------
  // The height and classes between grid points, read under the read lock
  // (the window's thread reads them while a build runs).
  float InterpolatedHeight(float x, float y) override;
  float InterpolatedRough(float x, float y);
  float InterpolatedHard(float x, float y);
  uint8_t RHClassAt(float x, float y);
  void GetHeightRange(float& min, float& max);
  void GetViewHeightRange(float& min, float& max);
  void GetNearHeightRange(float& min, float& max);
  void GetViewRect(int& left, int& top, int& right, int& bottom);

  // ---- shaded relief -----------------------------------------------------
  void SetShading(int32_t value) { Shading = value; }
  void RefreshShading() { MakeNormal(); }
  void MakeNormal();
  // Remakes the relief over raster cells x0 .. x1 by y0 .. y1 (from the
  // window's corner) and the two cells around them, the only pixels a
  // change of those heights reaches, when the picture is the last one made
  // and its slope scale still holds; otherwise the whole picture.
  void MakeNormalOver(int x0, int y0, int x1, int y1);
  bool SetRasterChanged(bool flag) { return RasterChanged = flag; }

  // ---- building ----------------------------------------------------------
  // Builds the rasters centred at cell (x, y), synchronously on the calling
  // thread. LoaderState is left at 1 (the caller sets 2).
  void BuildAround(int32_t x, int32_t y);
  // rect is (0, 0, N-1, N-1) and startSize 2 in every call.
  void BuildRaster(const TCellRect& rect, int startSize, double west, double east, double south, double north);
  // ---- loader thread, following the boat, reloads (BitmapHDSLoader.cpp) ----
  // Builds the rasters around cell (x, y) on a new loader thread and
  // returns when it is done; the calling (UI) thread waits in the guarded
  // wait, serving posted events but no user input. False, without a build,
  // when the source is not ready (a build or re-grid runs) or the caller may
  // not wait (from an event a wait serves, in a no-wait zone).
  bool LoadRasterAt(float x, float y);
  // The frame loop's boat cell: reloads once the boat leaves the middle
  // third of the raster, and only from state 2.
  void FollowPosition(float x, float y);
  // Rebuilds around (CentreX, CentreY) with the hourglass. Asked for where it
  // cannot run now (during a re-grid, from an event a wait serves), it runs
  // as soon as the running work ends; false then.
  bool ReloadAndWait();
  // Builds the same area again where the caller may wait, without the
  // hourglass; the boat cell stays where it was. A quiet one (upkeep the
  // skipper did not ask for) shows no progress window and neither reads the
  // mark table again nor reports it changed (the area's marks are those
  // already shown, and a selection stays). False when it cannot start now.
  bool RebuildInPlace(bool quiet);
  // The marks and lines of the raster's area as the database gives them (at
  // most 2000), and the error that ended the read, if any.
  struct TAreaMarks {
    std::vector<TMarkRecord> rows;
    std::string error;
  };
  // Reads them on the loader thread while the raster is still the old one:
  // a read held up by another program (a page it changed and has not handed
  // over) then keeps only the loader waiting, not the window's frames, which
  // stop while the raster is written.
  TAreaMarks ReadAreaMarks();
  // Fills the global mark table with them (on the loader thread, after every
  // build).
  void ExtractML(const TAreaMarks& marks);
  // The loader of the build in progress (owned; null when none runs).
  std::unique_ptr<THeightLoadThread> LoaderThread;
  // The pause after a reload of FollowPosition, in milliseconds.
  int ReloadPauseMs = 200;
  // A reload asked for while it could not run.
  std::atomic<bool> ReloadPending{false};
  // Shows the hourglass while LoadRasterAt waits.
  bool BusyWhileLoading = false;
  // Keeps a failure on the loader thread for the UI thread to show.
  void RecordLoaderError(const std::string& text);

  // ---- re-grids and cell edits (BitmapHDSEdits.cpp) ----------------------
  // Folds the points of DepthPoints into the depth raster over a
  // power-of-two window around the box (degrees); true when the shaded
  // relief was rebuilt. Only from state 2 (2 -> 1 -> 2).
  bool ReGridRaster(double west, double east, double south, double north);
  // The same for roughness and hardness from RHPoints; true once the blend ran.
  bool ReGridRHRaster(double west, double east, double south, double north);
  // True once depth re-grids since the last build have folded soundings in
  // over ground that build had no depth point near (it is the build's guess
  // from far away, which a window only bends around the boat) for half a
  // window's length of the boat's way, or at the first such re-grid when
  // the build had no depth point at all. The frame loop then rebuilds the
  // same area from the lists as they stand; every build clears it.
  bool RebuildDue() const { return rebuildDue_; }
  // The window of a re-grid box: Size cells from (FirstX, FirstY).
  struct TRegridWindow {
    int Size = 2;
    int32_t FirstX = 0, FirstY = 0;
  };
  TRegridWindow RegridWindowFor(double west, double east, double south, double north) const;
  // Where the depth grid of a window of s cells from raster cell (px, py)
  // lies: on the last build's own nodes (its node i lies on the west edge
  // of raster cell i), first node (GridX, GridY), Span cells a side, its
  // start level every Step nodes (StartSize a side), so that every level
  // has its nodes where the build's level of the same spacing had them. It
  // reaches a Step beyond the window to the west and south.
  struct TRegridLattice {
    int GridX = 0, GridY = 0;  // raster cells
    int Step = 2, StartSize = 5, Span = 8;
    TGridBounds Bounds;
  };
  TRegridLattice RegridLatticeFor(int px, int py, int s) const;
  // The depth grid of a window of s cells (s + 1 nodes a side over b, every
  // point an anchor, c = 2000) refined from start (any size, the raster
  // under the window): what RegridDepthWindow makes of the list from that
  // start, with each level fed only the points that reach it. With buckets
  // (in step with all) the points come from the buckets in reach instead of
  // a pass over the list. With wanted, only those nodes are made (see
  // RefineWindowFrom).
  static std::unique_ptr<TGrid> WindowDepthGrid(const TDepthPoints& all, int s, const TGridBounds& b,
                                                const TGrid& start, int smoothLevel,
                                                TPointBuckets* buckets = nullptr, const TNodeBox* wanted = nullptr);
  // The side of the squares a depth grid of s cells of cellSize metres
  // buckets the points by (its first level reaches 1.4 to 1.75 s cells:
  // 5 to 14 squares across).
  static double RegridBucketMetres(int s, int cellSize);
  static int WindowStartSize(int s);

  // Cell edits (positions in Mercator metres). Deletes stay in the module's
  // update transaction (StartOrCommitUpdates); updates commit.
  // commit: commits the open update transaction; else starts one when none is open.
  void StartOrCommitUpdates(bool commit);
  bool DeleteDepthCell(double x, double y);
  // mode 1 deletes the cell, 2 clears its roughness, 3 its hardness.
  bool DeleteRHCell(int32_t mode, float x, float y);
  // depth as stored: positive down, in run-mode units; rounded.
  bool UpdateDepthCell(float x, float y, float depth);
  struct TRoughHard {
    int16_t Rough = 0;
    int16_t Hard = 0;
  };
  bool UpdateRHCell(int32_t UMode, int32_t UType, TRoughHard values, int32_t Count, float x, float y);

  // The drivers with this source's counters and settings.
  std::unique_ptr<TGrid> GridDepth(TDepthPoints& points, int fixedCount, int startSize, const TCellRect& rect, double c);
  std::unique_ptr<TGrid> GridRH(int selector, const TRHPoints& points, int limit, const TCellRect& rect, double c);
  std::unique_ptr<TGrid> GridLand(TDepthPoints& points, const TCellRect& rect, double c);
  std::unique_ptr<TGrid> RegridDepthWindow(TDepthPoints& points, int fixedCount, const TCellRect& rect, double c,
                                           const TGridBounds& b);
  std::unique_ptr<TGrid> RegridRHWindow(int selector, const TRHPoints& points, int limit, const TCellRect& rect,
                                        double c, const TGridBounds& b);

  // Source readers (see BuildRaster); each adds points to a list and counts.
  void LoadLandFiles(double west, double east, double south, double north);
  void LoadElevationFiles(double west, double east, double south, double north);
  void LoadHeightTiles(TDepthPoints& list);
  void FetchBathyData(const std::string& file, const THeightTileRegion& region, int32_t& counter, TDepthPoints& list);
  void ReadEtopo1(TDepthPoints& list, int32_t& counter, bool scale, bool takeAll, double west, double east,
                  double south, double north);
  void ReadEtopo2(TDepthPoints& list, int32_t& counter, bool scale, double west, double east, double south,
                  double north);

  // The database stage of a build for a box in degrees (west < east, as
  // BuildRaster has them): the cover cells' depth and roughness/hardness
  // rows into the point lists.
  void ReadDatabase(double west, double east, double south, double north);
  // How many rows the last database read took from the tables (tests,
  // statistics).
  int64_t DatabaseRowsRead = 0;
  // Attachments the database stage reads on side by side (the building
  // thread's own and pool threads'); below 1 the range reader's default.
  // Set before a build: a change makes the reader anew.
  int DatabaseReaders = 0;

 protected:
  void StartPreparingData(sg::THeightData* tile) override;

 private:
  void Post(int message, int w, int l);
  bool CanStartBuild() const;
  void ShowLoaderErrors();
  void RunPendingReload();
  fb::Attachment& MarkAttachment();
  bool ReGrid(bool rh, double west, double east, double south, double north);
  // The relief's slope scale for the heights as they stand, and the picture
  // drawn over columns x0 .. x1 and rows y0 .. y1 with it.
  double ReliefScale();
  void DrawRelief(QImage& img, double scale, int x0, int x1, int y0, int y1);
  // The scale and picture (its cache key) the relief was last made with,
  // and the cells re-grids changed since (x0 > x1: none).
  double reliefScale_ = -1;
  qint64 reliefKey_ = 0;
  int reliefX0_ = 1, reliefX1_ = 0, reliefY0_ = 1, reliefY1_ = 0;
  bool ReGridWindow(bool rh, double west, double east, double south, double north);
  // Set by RebuildInPlace(true) for its build: no progress window, no mark
  // table (the loader thread reads it while the caller waits).
  bool quietBuild_ = false;
  // A build has written the raster (set under the write lock).
  std::atomic<bool> rasterWritten_{false};
  friend class THeightLoadThread;
  // Which blocks of kBuiltBlockCells cells a side held depth points when the
  // last build gridded its list (empty before the first build), whether it
  // had none, and the boat's way over the other blocks since (re-grids).
  static constexpr int kBuiltBlockCells = 8;
  std::vector<uint8_t> builtBlocks_;
  int builtBlocksSide_ = 0;
  bool builtEmpty_ = false;
  std::atomic<bool> rebuildDue_{false};
  int guessedWay_ = 0;
  bool onGuess_ = false;
  int guessX_ = 0, guessY_ = 0;
  void NoteBuiltPoints(const TDepthPoints& list);
  // Soundings inserted since the database last had them, oldest first (only
  // under DepthPoints' lock): the logging service writes its cells late (a
  // dozen at a time, or at its stop), so a read of the database puts back
  // those whose cells it did not return. At most kMaxUnwritten, the oldest
  // dropped first.
  static constexpr size_t kMaxUnwritten = 200000;
  TDepthPoints unwritten_;
  // Cells deleted since (their centres, as PutBackUnwritten compares them):
  // their soundings do not come back.
  std::vector<std::pair<float, float>> deletedCells_;
  void PutBackUnwritten(std::deque<TDepthPoint>& list);
  // The Mercator position a database read gives the depth cell a position
  // lies in (the same floats), keyed by peano.
  static void DepthCellCentre(TPeanoDataBase& peano, double mx, double my, float& x, float& y);
  void NoteRegridOver(int cx, int cy, int s);
  std::string DataFolderPath() const;
  TGridContext Context();
  void RangeOver(const TOpenIntArray& r, int x0, int x1, int y0, int y1, float& min, float& max);
  float Interpolated(const TOpenIntArray& r, float x, float y) const;

  int n_;
  // The room of the full builds' grids, kept from one build to the next.
  TGridStore gridStore_;
  // Where the depth points lie, for the re-grids, and the squares the last
  // re-grid wanted (0: none yet); only under DepthPoints' lock.
  TPointBuckets depthBuckets_;
  double depthBucketMetres_ = 0;
  std::unique_ptr<TCellRangeReader> reader_;
  std::string readerPath_;
  int readerCount_ = 0;
  std::unique_ptr<fb::Attachment> probe_;
  std::unique_ptr<TPeanoDataBase> peano_;
  // The loader's own attachment for the marks (used on the loader thread only).
  std::unique_ptr<fb::Attachment> markAttachment_;
  std::mutex loaderErrorsMutex_;
  std::vector<std::string> loaderErrors_;
};

}  // namespace hx
