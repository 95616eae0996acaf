// Building the rasters of the height source: the database cells, the raw
// elevation files, the regional height tiles and the global grids become
// point lists, are gridded and written into the rasters.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <set>
#include <unordered_set>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cellkey/Tessdex.h"
#include "foundation/LLFunctions.h"
#include "foundation/Mercator.h"
#include "foundation/ProgressWindow.h"
#include "foundation/Records.h"
#include "platform/CaseFs.h"
#include "scenegraph/HtfFile.h"
#include "store/BitmapHDS.h"
#include "store/CellRangeReader.h"
#include "store/PeanoDataBase.h"
#include "store/Q7TDataModule.h"
#include "store/RawBinFile.h"

namespace hx {

namespace {

// Row budget of one database read, split evenly among the distinct cover cells in ReadDatabase;
// what one cell leaves unused, a later cell's depth rows may take.
constexpr int kRowCapTotal = 10000000;
// Bounds the copying of sea points into LandPoints: the first rows of a cover cell when the
// database is read, the first entries of DepthPoints when the lists are reused.
constexpr int kSeaCopyLimit = 1000000;

int16_t Clamp16(double v) {
  // A NaN is unequal to itself and gives 0. std::clamp would let it through, and casting a NaN to
  // an integer is undefined on the plain path.
  if (!(v == v)) return 0;
#if defined(__SSE2__)
  // Rounded as nearbyint rounds (to the nearest, ties to even), without the
  // library call: a million cells a build.
  return int16_t(_mm_cvtsd_si32(_mm_set_sd(std::clamp(v, -32768.0, 32767.0))));
#else
  // Rounding comes before the cast, which would otherwise truncate towards 0: 2.5 gives 2, 3.5
  // gives 4, -11.6 gives -12, and 40000 is held at 32767.
  return int16_t(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
#endif
}

// The Mercator position in the suite's current longitude mode.
void MercOf(double lat, double lon, float& x, float& y) {
  // Converted in double and narrowed at the end. Beyond 8388608 m a float steps by a whole metre,
  // so the stored x can lie half a metre from the exact one.
  double mx, my;
  LatLongToMerc(mx, my, lat, lon);
  x = float(mx);
  y = float(my);
}

// EqualAreaToMerc with one transcendental call: ln tan(45 + lat/2) is
// atanh(sin lat), and the equal-area y is R sin lat.
inline void EqualAreaToMercFast(double& mx, double& my, double x, double y) {
  // Both projections use the same x, so just the turn may differ: without 0..360 longitudes an x
  // at or beyond half the circumference moves one turn west, as 190 degrees becomes -170.
  mx = x;
  if (!Longitudes0To360 && x >= std::numbers::pi * R) mx -= 2.0 * std::numbers::pi * R;
  // The clamp keeps the sine just inside -1..1: at a pole y / R is exactly 1 or -1 and atanh would
  // be infinite. At 30 degrees y / R is 0.5 and my is 0.549 R.
  my = R * std::atanh(std::clamp(y / R, -1.0 + 1e-15, 1.0 - 1e-15));
}

bool Inshore() { return HalvorixRecord.HeightScale != 1; }

// A scale of zero or less gives 1, so multiplying by the factor can neither wipe out a height nor
// turn its sign.
int DepthFactor() { return HalvorixRecord.HeightScale > 0 ? HalvorixRecord.HeightScale : 1; }

// What the reading threads make of the rows of one piece: a mark per row and
// the points of the rows that give one, in row order.
enum : uint8_t { kOutside = 0, kTaken = 1, kFailed = 2 };
// taken has an entry per row, points just the kTaken rows, so the merge needs a second index:
// marks 1, 0, 1 belong to points[0], none, points[1]. A reading thread fills the piece of its own
// index, so the pieces need no lock.
struct DepthPiece {
  std::vector<uint8_t> taken;
  std::vector<TDepthPoint> points;
  std::string error;  // of the first failed row
};
enum : uint8_t { kRough = 1, kHard = 2 };
// Built like DepthPiece. A row with both values 0 has kind 0 and no point, yet it still counts
// towards the row cap in the merge.
struct RHPiece {
  std::vector<uint8_t> kinds;  // kRough, kHard or both: which values are not 0
  std::vector<TRHPoint> points;
};

}  // namespace

std::string TKVTBitmapHDS::DataFolderPath() const {
  return DataFolder.empty() ? ConfigRecord.DataPath : DataFolder;
}

// Turns the centre cell into a window of n_ by n_ cells, converts its corner cells to degrees, has
// BuildRaster fill the rasters for that box, and publishes the window and centre last. The caller
// must set LoaderState to 2 afterwards, or the raster stays unreadable.
void TKVTBitmapHDS::BuildAround(int32_t x, int32_t y) {
  CellIndexToLatLong(x, y, CentreLat, CentreLon);
  // With n_ an even number the centre is not in the exact middle: for n_ = 512 and cell (0, 0) the
  // columns run from -256 to 255 and the rows from -255 to 256.
  const int top = n_ / 2 + y, left = x - n_ / 2;
  const int bottom = top - n_ + 1, right = left + n_ - 1;
  double north, west, south, east;
  CellIndexToLatLong(left, top, north, west);
  CellIndexToLatLong(right, bottom, south, east);
  TopMicroLat = DegreesToMicro(false, north);
  BottomMicroLat = DegreesToMicro(false, south);
  // Longitudes are stored as 0..360, so a west edge of -10 degrees goes in as 350; left can
  // therefore be larger than right for a window across Greenwich.
  LeftMicroLon = DegreesToMicro(false, west < 0 ? west + 360 : west);
  RightMicroLon = DegreesToMicro(false, east < 0 ? east + 360 : east);
  // Allocated once, by the first build: Allocate zeroes the raster, and the last one must stay
  // readable while a later build is still gathering its sources.
  if (!Heights.Allocated()) Heights.Allocate(n_);
  if (!Roughness.Allocated()) Roughness.Allocate(n_);
  if (!Hardness.Allocated()) Hardness.Allocate(n_);
  if (!RHClasses.Allocated()) RHClasses.Allocate(n_);

  TAreaMarks marks;
  if (!quietBuild_) marks = ReadAreaMarks();
  BuildRaster(TCellRect{0, 0, n_ - 1, n_ - 1}, 2, west, east, south, north);
  if (!quietBuild_) ExtractML(marks);

  // BuildRaster has let go of the write lock, but LoaderState is still 1. RasterReadable therefore
  // stays false until the caller sets 2, so new heights are not paired with the old window.
  TWriteGuard g(Lock);
  WindowLeft = left;
  WindowTop = top;
  WindowRight = right;
  WindowBottom = bottom;
  CentreX = x;
  CentreY = y;
  RegridCount = 0;
}

// ---- database --------------------------------------------------------------

void TKVTBitmapHDS::ReadDatabase(double west, double east, double south, double north) {
  // Remembers the box the lists are about to cover. BuildRaster compares later boxes with it and
  // reuses the lists for one that lies inside.
  LoadWest = west;
  LoadEast = east;
  LoadSouth = south;
  LoadNorth = north;
  DatabaseReloaded = true;
  ForceReload = false;
  // The lists and their counters restart together, because DatabaseCells and RHPointCount are
  // lengths counted from the head of these lists.
  DepthPoints.Clear();
  RHPoints.Clear();
  DatabaseCells = 0;
  LandSamples = 0;
  RoughCount = 0;
  HardCount = 0;
  RHPointCount = 0;
  DatabaseRowsRead = 0;

  double x1, y1, x2, y2;
  LatLongToEqualArea(x1, y1, south, west);
  LatLongToEqualArea(x2, y2, north, east);
  // An east edge left of the west edge means that the box runs over the wrap of x; the row test
  // below then takes two stretches instead of one.
  const bool seam = x2 < x1;
  TCellCover cover = Coverage(x1, y1, x2, y2);
  // Cover cells can reach past the poles, where y = R sin(latitude) has no latitude; the edges are
  // held at the poles before they are converted back.
  cover.lly = std::clamp(cover.lly, -R, R);
  cover.ury = std::clamp(cover.ury, -R, R);
  EqualAreaToLatLong(CoverSouth, CoverWest, cover.llx, cover.lly);
  EqualAreaToLatLong(CoverNorth, CoverEast, cover.urx, cover.ury);
  // Makes west lie below east. 170 and -170 become 170 and 190 here; 350 and 10 are left to the
  // next line, which gives -10 and 10.
  if (CoverWest > 0 && CoverEast < 0) CoverEast += 360;
  if (CoverWest > CoverEast) CoverWest -= 360;

  // The distinct cover cells, in the order k11, k12, k21, k22.
  std::vector<uint64_t> keys;
  // Masking drops the bits below the cover cell, so corners inside the same cell give the same
  // key. Without the search such a cell would be read twice and its points would count double.
  for (uint64_t k : {cover.k11, cover.k12, cover.k21, cover.k22})
    if (std::find(keys.begin(), keys.end(), k & cover.mask) == keys.end()) keys.push_back(k & cover.mask);
  if (cover.count >= 1 && int(keys.size()) > cover.count) keys.resize(size_t(cover.count));

  Post(kProgressBarMessage, 0, -1);
  // One cover cell may use all 10000000 rows, four get 2500000 each. The lower bound of 1 avoids a
  // division by zero.
  const int rowCap = kRowCapTotal / std::max<int>(1, int(keys.size()));
  // Number of the next depth point, running on over the cover cells; the row cap compares it with
  // the shares of the cells so far.
  int64_t pointNo = 1;
  Post(kProgressMessage, 1, 0);

  // A private key converter: splitting a key leaves the table number and names in the object, so
  // the global one is not disturbed. Its settings are copied again before each database read,
  // since the global ones may have changed.
  if (!peano_) peano_ = std::make_unique<TPeanoDataBase>(PeanoDataBase ? PeanoDataBase->Bits : 9);
  if (PeanoDataBase) {
    peano_->Bits = PeanoDataBase->Bits;
    peano_->Letter = PeanoDataBase->Letter;
  }
  // The reader is kept between builds and made anew when the database or the wanted number of
  // readers differs. The old one goes first, so that its attachments are not open beside the new
  // ones.
  if (DataModule && !DataModule->DatabaseName().empty() &&
      (!reader_ || readerPath_ != DataModule->DatabaseName() || readerCount_ != DatabaseReaders)) {
    reader_.reset();
    reader_ = std::make_unique<TCellRangeReader>(DataModule->DatabaseName(), DataModule->Bathydatabase.Options(),
                                                 DatabaseReaders);
    readerPath_ = DataModule->DatabaseName();
    readerCount_ = DatabaseReaders;
  }
  if (!DataModule) reader_.reset();

  // The tables there are, read once per database read on the building
  // thread's own attachment (kept between builds).
  std::set<std::string> tables;
  bool haveTables = false;
  // Table names are compared in capitals. The cast to unsigned char is needed because toupper is
  // undefined for negative char values.
  auto upper = [](std::string u) {
    for (char& c : u) c = char(std::toupper((unsigned char)c));
    return u;
  };
  // The first call fetches the table list and later ones just look names up. Without a data module
  // the set stays empty and the answer is false. A failed fetch throws into the handler of the
  // running cover cell, and the next call tries again.
  auto tableExists = [&](const std::string& name) {
    if (!haveTables && DataModule) {
      if (!probe_ || probe_->Path() != DataModule->DatabaseName()) {
        probe_ = std::make_unique<fb::Attachment>();
        probe_->SetPath(DataModule->DatabaseName());
        probe_->SetOptions(DataModule->Bathydatabase.Options());
      }
      std::vector<std::string> names;
      fb::Result r = probe_->Connected() ? fb::Result{} : probe_->Connect();
      if (r) r = probe_->UserTables(names);
      if (!r) {
        // The attachment is dropped after a failure, so the next call opens a fresh one instead of
        // reusing a broken connection.
        probe_.reset();
        throw std::runtime_error(r.error);
      }
      for (auto& n : names) tables.insert(upper(n));
      haveTables = true;
    }
    return tables.count(upper(name)) > 0;
  };

  const bool lake = LakeRecord.LakeMode != 0;
  // In lake mode depths are turned into heights above the sea by adding the lake surface: with
  // altitude 100 and factor 10, a stored depth of 52 becomes -52 + 1000 = 948.
  const double lakeLift = lake ? double(LakeRecord.LakeAltitude) * DepthFactor() : 0.0;

  for (size_t ci = 0; ci < keys.size(); ++ci) {
    const int i = int(ci) + 1;
    // fill has ones in the bits the mask leaves open, so key is the lowest key of the cover cell
    // and key | fill the highest.
    const uint64_t key = keys[ci], fill = ~cover.mask;
    const int32_t lo = peano_->SplitKey(key);
    // The shift puts the cell code in the low 32 bits and the cast cuts off the Bits table bits
    // above it. With 9 bits the shift is 23 and bits 23 to 54 remain.
    const int32_t hi = int32_t(uint32_t((key | fill) >> (32 - peano_->Bits)));
    const int64_t table = peano_->CurrentTable;
    const std::string depthTable = peano_->DepthTable, roughTable = peano_->RoughTable;
    // Key order: a range over the sign bit reads the positive codes first.
    std::vector<std::pair<int32_t, int32_t>> ranges;
    // Codes are signed, so a cell from 0x40000000 to 0xBFFFFFFF has hi = -1073741825, below lo. It
    // becomes two ranges, 0x40000000 to INT32_MAX and INT32_MIN to hi; a single lo..hi range would
    // be empty.
    if (lo <= hi) ranges = {{lo, hi}};
    else ranges = {{lo, INT32_MAX}, {INT32_MIN, hi}};

    // Handled per cover cell: a failure is added to LastError and the loop goes on with the
    // roughness table and the next cell.
    try {
      if (reader_ && tableExists(depthTable)) {
        HalvorixRecord.PointsReloaded = 1;
        Post(kProgressMessage, -2, 0);
        // Points are collected here and join DepthPoints in one step at the end. A read that fails
        // half way thus adds nothing, and the list is locked just for the insertion.
        std::vector<TDepthPoint> got, sea;
        int64_t rowsThisRange = 0;
        bool stop = false;
        std::string rowError;
        for (auto [a, b] : ranges) {
          if (stop) break;
          // The rows become points on the threads that read them; the
          // pieces then join the list in key order, row by row as one
          // reader would have taken them (the row cap, the sea copies and
          // the progress counts see the same sequence).
          std::vector<DepthPiece> pieces(reader_->Pieces(a, b));
          // The callback writes to pieces[k] and nothing else that is shared. A row whose code
          // cannot be converted is marked kFailed, and the rest of the piece is still used.
          const bool ok = reader_->ReadPieces(depthTable, false, a, b, [&](size_t k, std::vector<TCellRangeReader::Cell>& rows) {
            DepthPiece& p = pieces[k];
            p.taken.assign(rows.size(), kOutside);
            p.points.reserve(rows.size());
            for (size_t j = 0; j < rows.size(); ++j) {
              try {
                double x, y;
                peano_->CellCentreIn(rows[j].pcode, table, x, y);
                // The bounds are strict, so a cell centre exactly on an edge is left out. Over the
                // seam a large x must lie beyond x1 and a small one below x2; asking for both at
                // once would reject all rows.
                const bool inside = y1 < y && y < y2 &&
                                    (seam ? (x > 20000000 ? x > x1 : x < x2) : (x1 < x && x < x2));
                if (!inside) continue;
                double mx, my;
                EqualAreaToMercFast(mx, my, x, y);
                // The table holds depths positive downwards; the sign turns so that the bottom
                // lies below zero, as in the rasters.
                p.points.push_back({float(mx), float(my), float(-double(rows[j].a) + lakeLift)});
                p.taken[j] = kTaken;
              } catch (const std::exception& e) {
                p.taken[j] = kFailed;
                if (p.error.empty()) p.error = e.what();
              }
            }
          });
          if (!ok) throw std::runtime_error(reader_->LastError);
          // Room for the whole range is reserved at once, so the list does not have to move while
          // the pieces are appended.
          size_t total = got.size();
          for (const auto& p : pieces) total += p.points.size();
          got.reserve(total);
          for (auto& p : pieces) {
            size_t next = 0;
            for (size_t j = 0; j < p.taken.size(); ++j) {
              // A cell stops when it has read its own share and the points so far fill the shares
              // of cells 1 to i. With a share of 2500000 and 1000000 points from the first cell,
              // the second goes on until the point number reaches 5000000.
              if (rowsThisRange >= rowCap && pointNo >= int64_t(rowCap) * i) {
                stop = true;
                break;
              }
              ++rowsThisRange;
              if (p.taken[j] != kTaken) {
                // Pieces are merged in key order and hold their own first error, so the message
                // kept is that of the first failed row, whichever thread met it.
                if (p.taken[j] == kFailed && rowError.empty()) rowError = p.error;
                continue;
              }
              const TDepthPoint& point = p.points[next++];
              got.push_back(point);
              // The negated test also takes a height of exactly 0. These copies give the land grid
              // water points beside its land samples.
              if (KeepSeaPoints && rowsThisRange < kSeaCopyLimit && !(point.value > 0)) sea.push_back(point);
              if (pointNo % 20000 == 0) Post(kProgressMessage, 1, int(pointNo));
              ++pointNo;
            }
            // Releases the piece once it is merged, so the rows are not held in both forms until
            // the end of the range.
            p = DepthPiece{};
            if (stop) break;
          }
        }
        Post(kProgressMessage, -3, 0);
        DatabaseRowsRead += rowsThisRange;
        if (!rowError.empty()) LastError += " 1 Untrapped Exception accessing FDB, " + rowError + "\r";
        {
          auto l = DepthPoints.Lock();
          l->insert(l->end(), got.begin(), got.end());
          l.Changed();
        }
        LandPoints.insert(LandPoints.end(), sea.begin(), sea.end());
      }
    } catch (const std::exception& e) {
      LastError += std::string(" 2 Untrapped Exception accessing FDB, ") + e.what() + "\r";
    }

    if (HalvorixRecord.EnableRH) {
      // A handler of its own: when the roughness table cannot be read, the depth points already
      // taken stay.
      try {
        if (reader_ && tableExists(roughTable)) {
          Post(kProgressMessage, -13, 0);
          TRHPoints got;
          int64_t rhNo = 1, rowsThisRange = 0;
          bool stop = false;
          for (auto [a, b] : ranges) {
            if (stop) break;
            std::vector<RHPiece> pieces(reader_->Pieces(a, b));
            const bool ok = reader_->ReadPieces(roughTable, true, a, b, [&](size_t k, std::vector<TCellRangeReader::Cell>& rows) {
              RHPiece& p = pieces[k];
              p.kinds.assign(rows.size(), 0);
              for (size_t j = 0; j < rows.size(); ++j) {
                const TCellRangeReader::Cell& c = rows[j];
                // The two values give separate bits: 5 and 0 give kRough, 5 and 7 give both, 3.
                p.kinds[j] = uint8_t((c.a != 0 ? kRough : 0) | (c.b != 0 ? kHard : 0));
                if (p.kinds[j] == 0) continue;
                double x, y, mx, my;
                peano_->CellCentreIn(c.pcode, table, x, y);
                EqualAreaToMerc(mx, my, x, y);
                p.points.push_back({float(mx), float(my), c.a, c.b});
              }
            });
            if (!ok) throw std::runtime_error(reader_->LastError);
            for (auto& p : pieces) {
              size_t next = 0;
              for (size_t j = 0; j < p.kinds.size(); ++j) {
                if (rowsThisRange >= rowCap && rhNo >= int64_t(rowCap) * i) {
                  stop = true;
                  break;
                }
                ++rowsThisRange;
                ++rhNo;
                // The counts decide whether a grid is made for the kind. A row with both values
                // raises both counts but adds one point, so their sum can exceed RHPointCount.
                if (p.kinds[j] & kRough) ++RoughCount;
                if (p.kinds[j] & kHard) ++HardCount;
                if (p.kinds[j] != 0) got.push_back(p.points[next++]);
              }
              p = RHPiece{};
              if (stop) break;
            }
          }
          Post(kProgressMessage, -14, 0);
          auto l = RHPoints.Lock();
          l->insert(l->end(), got.begin(), got.end());
          RHPointCount += int32_t(got.size());
          l.Changed();
        }
      } catch (const std::exception& e) {
        LastError += std::string(" Exception in rough db reading, ") + e.what() + "\r";
      }
    }
    if (!HalvorixRecord.EnableRH) RoughCount = HardCount = 0;
    Post(kProgressMessage, -15, HardCount);
    Post(kProgressMessage, -18, RoughCount);
    Post(kProgressBarMessage, 1, 10 * i + 10);
    // So far the list holds database cells alone, so its length is their number. File and grid
    // samples are appended later and must not be counted here.
    DatabaseCells = int32_t(DepthPoints.Count());
  }
  {
    // Recounted after the put-back, because the soundings returned to the head count as database
    // cells too.
    auto l = DepthPoints.Lock();
    PutBackUnwritten(*l);
    l.Changed();
    DatabaseCells = int32_t(l->size());
  }
  Post(kProgressMessage, 1, DatabaseCells);
}

// Takes a position to its cell key and back to the cell centre. PutBackUnwritten compares the
// results bit by bit with points from the database, so the arithmetic must stay the same as in
// ReadDatabase.
void TKVTBitmapHDS::DepthCellCentre(TPeanoDataBase& peano, double mx, double my, float& x, float& y) {
  // Keyed as the logging service keys a sounding (longitudes east of 0).
  double ex, ey;
  MercToEqualArea(ex, ey, mx, my);
  if (ex < 0) ex += 2.0 * std::numbers::pi * R;
  std::string table;
  const int32_t pcode = peano.PositionToDepthCell(ex, ey, table);
  double cx, cy, cmx, cmy;
  // CurrentTable belongs to the key just computed, so this must follow PositionToDepthCell.
  peano.CellCentreIn(pcode, peano.CurrentTable, cx, cy);
  // The fast conversion is used since ReadDatabase uses it for depth cells. Another formula could
  // differ in the last bit, and written soundings would then be put back a second time.
  EqualAreaToMercFast(cmx, cmy, cx, cy);
  x = float(cmx);
  y = float(cmy);
}

// The list holds what the database returned: the soundings inserted since
// the database last had them go back to its head, as inserted, unless the
// read returned their cell (the service has written it).
void TKVTBitmapHDS::PutBackUnwritten(std::deque<TDepthPoint>& list) {
  // With no soundings waiting there is nothing the deleted cells could hold back, so their list is
  // emptied.
  if (unwritten_.empty() || !PeanoDataBase) {
    deletedCells_.clear();
    return;
  }
  TPeanoDataBase peano(PeanoDataBase->Bits);
  peano.Letter = PeanoDataBase->Letter;
  // Joins the bit patterns of both floats into one key: positions match when they are bitwise
  // equal, with no tolerance.
  auto pack = [](float x, float y) {
    return (uint64_t(std::bit_cast<uint32_t>(x)) << 32) | std::bit_cast<uint32_t>(y);
  };
  // A point's float position is the sounding's to half a unit in the last
  // place (half a metre in Mercator x): the cell the service keyed from the
  // fix itself is that of one of the box's corners or of its middle.
  constexpr int kProbes = 5;
  // Five keys per sounding in one flat array: probe 3 of sounding 2 is at 2 * 5 + 3 = 13.
  std::vector<uint64_t> cells(unwritten_.size() * kProbes, 0);
  std::unordered_set<uint64_t> wanted;
  // The box starts inside out and grows over the probed centres. It spares a hash lookup for the
  // bulk of the database points, which lie far from the new soundings.
  float xlo = INFINITY, xhi = -INFINITY, ylo = INFINITY, yhi = -INFINITY;
  for (size_t k = 0; k < unwritten_.size(); ++k) {
    const float fx = unwritten_[k].x, fy = unwritten_[k].y;
    const double px = fx, py = fy;
    // Half the distance to the next float: at x = 10000000 floats are 1 apart, so hx is 0.5.
    const double hx = (double(std::nextafter(std::fabs(fx), INFINITY)) - std::fabs(px)) / 2;
    const double hy = (double(std::nextafter(std::fabs(fy), INFINITY)) - std::fabs(py)) / 2;
    const double probes[kProbes][2] = {
        {px, py}, {px - hx, py - hy}, {px + hx, py - hy}, {px - hx, py + hy}, {px + hx, py + hy}};
    for (int q = 0; q < kProbes; ++q) {
      float x, y;
      DepthCellCentre(peano, probes[q][0], probes[q][1], x, y);
      cells[k * kProbes + size_t(q)] = pack(x, y);
      wanted.insert(pack(x, y));
      xlo = std::min(xlo, x);
      xhi = std::max(xhi, x);
      ylo = std::min(ylo, y);
      yhi = std::max(yhi, y);
    }
  }
  // Cells that are settled, either deleted by the user or returned by the read. A sounding with
  // any probe among them is dropped from unwritten_.
  std::unordered_set<uint64_t> had;
  for (auto [x, y] : deletedCells_) had.insert(pack(x, y));
  // Used up here: the soundings of these cells leave unwritten_ below, so a later read has none to
  // bring back.
  deletedCells_.clear();
  for (const TDepthPoint& p : list)
    if (p.x >= xlo && p.x <= xhi && p.y >= ylo && p.y <= yhi && wanted.count(pack(p.x, p.y)))
      had.insert(pack(p.x, p.y));
  TDepthPoints kept;
  for (size_t k = 0; k < unwritten_.size(); ++k) {
    bool inRead = false;
    for (int q = 0; q < kProbes && !inRead; ++q) inRead = had.count(cells[k * kProbes + size_t(q)]) > 0;
    if (!inRead) kept.push_back(unwritten_[k]);
  }
  unwritten_.swap(kept);
  // unwritten_ runs from oldest to newest, so pushing in that order leaves the newest at the head:
  // a, b, c become c, b, a before the database points.
  for (const TDepthPoint& p : unwritten_) list.push_front(p);
}

// ---- the build ------------------------------------------------------------------

void TKVTBitmapHDS::BuildRaster(const TCellRect& rect, int startSize, double west, double east, double south,
                                double north) {
  // Both edges go to 0..360, then west is put below east. 179 and -179 give 179 and 181; -5 and 5
  // give 355 and 5, then -5 and 5.
  if (east < 0) east += 360;
  if (west < 0) west += 360;
  if (west > east) west -= 360;

  KeepSeaPoints = CellSize < 60;
  if (!HalvorixRecord.EnableRH) Post(kProgressMessage, -16, 0);
  LastError.clear();

  // The lists serve again when all four edges lie inside the box last read and no reload was
  // forced.
  const bool reread = ForceReload || west < LoadWest || south < LoadSouth || east > LoadEast || north > LoadNorth;
  // Must come before ReadDatabase, which already puts its sea copies into LandPoints.
  ClearLandPoints();
  if (reread) {
    try {
      ReadDatabase(west, east, south, north);
    } catch (const std::exception& e) {
      LastError += std::string(" 3 Untrapped exception, extracting data") + e.what() + "\r";
    }
  } else {
    Post(kProgressMessage, 1, DatabaseCells);
    DatabaseReloaded = false;
    // Without a read there are no fresh sea copies, so they are taken from the head of the kept
    // list.
    if (KeepSeaPoints) {
      auto l = DepthPoints.Lock();
      const size_t n = std::min<size_t>(l->size(), kSeaCopyLimit);
      for (size_t k = 0; k < n; ++k)
        if (!((*l)[k].value > 0)) LandPoints.push_back((*l)[k]);
    }
  }

  Post(kProgressMessage, -1, 0);
  LandSamples = 0;
  try {
    // Land files come before the global grid because LandSamples decides what the grid gives: its
    // land heights are taken just while no land has been found.
    if (HalvorixRecord.RenderLand) LoadLandFiles(west, east, south, north);
    if (reread) {
      FileSamples = 0;
      ExtraSamples = 0;
      // An area without database cells is filled from the files even when their use is switched
      // off, since the depth grid would otherwise have no points from them either.
      if (HalvorixRecord.UseEtopoData || DatabaseCells == 0) {
        LoadElevationFiles(west, east, south, north);
        TDepthPoints grid;
        if (!Etopo1Path.empty() && FileExistsCI(Etopo1Path))
          ReadEtopo1(grid, ExtraSamples, false, LandSamples == 0, west, east, south, north);
        else
          ReadEtopo2(grid, ExtraSamples, false, west, east, south, north);
        // Appended last, which keeps the order the gridding relies on: DatabaseCells entries at
        // the head, then the raw file samples, then tiles and the global grid.
        auto l = DepthPoints.Lock();
        l->insert(l->end(), grid.begin(), grid.end());
        l.Changed();
      }
    }
  } catch (const std::exception& e) {
    LastError += std::string(" Error fetching Etopo points: ") + e.what() + "\r";
  }
  Post(kProgressMessage, -6, ExtraSamples);
  Post(kProgressMessage, -8, LandSamples);
  Post(kProgressBarMessage, 0, n_);

  // Start size: doubles while twice it stays below the smaller span in minutes.
  const double sLon = (east - west) / 0.01666, sLat = (north - south) / 0.01666;
  while (2.0 * startSize < std::min(sLon, sLat)) startSize *= 2;

  LatLongToMerc(MercWest, MercSouth, south, west);
  LatLongToMerc(MercEast, MercNorth, north, east);
  ManyFileSamples = FileSamples > 100;
  Post(kProgressMessage, -15, HardCount);
  Post(kProgressMessage, -18, RoughCount);

  std::unique_ptr<TGrid> hardGrid, roughGrid, depthGrid, landGrid;
  {
    auto l = RHPoints.Lock();
    // Selector 1 grids hardness and 2 roughness. A kind without values keeps a null grid, and its
    // raster is filled with 0 below.
    if (HardCount > 0) hardGrid = GridRH(1, *l, RHPointCount, rect, 2000.0);
    if (RoughCount > 0) roughGrid = GridRH(2, *l, RHPointCount, rect, 2000.0);
  }
  try {
    auto l = DepthPoints.Lock();
    // GridDepth may change the list it is given. A different length afterwards is reported through
    // Changed(), so that the index synchronised next does not rely on old positions.
    const int before = int(l->size());
    depthGrid = GridDepth(*l, DatabaseCells, startSize, rect, 2000.0);
    if (int(l->size()) != before) l.Changed();
    // The re-grids' index of the new list is made here, not by the first
    // re-grid on the UI thread (once a re-grid has told its squares).
    if (depthBucketMetres_ > 0) depthBuckets_.Sync(*l, l.OtherChanges(), l.HeadInserts(), depthBucketMetres_);
  } catch (const std::exception& e) {
    LastError += std::string(" Error while gridding") + e.what() + "\r";
  }
  // The temporary lock lives until the end of this statement, so the list stays locked for the
  // whole call.
  NoteBuiltPoints(*DepthPoints.Lock());
  try {
    if (LandSamples >= 1) {
      landGrid = GridLand(LandPoints, rect, 2000.0);
      if (landGrid && depthGrid) {
        double threshold;
        if (LakeRecord.LakeMode) threshold = LakeRecord.LakeAltitude * 10.0;
        else if (LakeRecord.SeaHeight > 0) threshold = LakeRecord.SeaHeight * 10.0;
        else threshold = Inshore() ? 5 : 1;
        // Grid nodes count from 1, and just the part both grids have is merged, in case they ended
        // at different sizes.
        const int nx = std::min(landGrid->Cols(), depthGrid->Cols());
        const int ny = std::min(landGrid->Rows(), depthGrid->Rows());
        for (int i = 1; i <= nx; ++i)
          for (int j = 1; j <= ny; ++j) {
            const double land = landGrid->Cell(i, j);
            // Land replaces the depth node where it rounds to above the threshold; lower nodes
            // keep the depth grid's value. With HeightScale 1 the land is in tenths of a metre and
            // the depth grid in metres, so 125 becomes 12.5.
            if (std::nearbyint(land) > threshold) depthGrid->Cell(i, j) = Inshore() ? land : land / 10.0;
          }
      }
    }
  } catch (const std::exception& e) {
    LastError += std::string(" Error while gridding land. ") + e.what() + "\r";
  }
  ClearLandPoints();
  landGrid.reset();
  Post(kProgressMessage, -4, 0);

  try {
    // Waits for draws that hold the read side. The state changes to 1 after the lock is held, so
    // until then readers may go on using the last raster.
    TWriteGuard g(Lock);
    LoaderState = 1;
    if (UnroundedHeights.Size() != n_) UnroundedHeights.Allocate(n_);
    int16_t maxH = -10000, minH = 10000;
    RHClasses.Fill(0);
    // A missing grid reads as 0, and indices past the end fall on the last row or column.
    auto node = [](const TGrid* grid, int i, int j) {
      if (!grid) return 0.0;
      return grid->Cell(std::min(i, grid->Cols()), std::min(j, grid->Rows()));
    };
    // Clears what an earlier build left when this area has no value of the kind.
    if (HardCount < 1) Hardness.Fill(0);
    if (RoughCount < 1) Roughness.Fill(0);
    // The last grid has a node at every cell corner; a smaller one repeats
    // its last row and column.
    const TGrid* depth = depthGrid.get();
    // Direct reading needs n_ + 1 nodes a side, as cell n_ also uses node n_ + 1.
    const bool corners = depth && depth->Cols() > n_ && depth->Rows() > n_;
    for (int x = 1; x <= n_; ++x) {
      const double *west = corners ? depth->Column(x) : nullptr, *east = corners ? depth->Column(x + 1) : nullptr;
      for (int y = 1; y <= n_; ++y) {
        if (HardCount >= 1) Hardness(x - 1, y - 1) = Clamp16(node(hardGrid.get(), x, y));
        if (RoughCount >= 1) Roughness(x - 1, y - 1) = Clamp16(node(roughGrid.get(), x, y));
        // A cell's height is the mean of its four corner nodes, while roughness and hardness take
        // the one node (x, y). Nodes -10, -12, -11 and -12 give -11.25: Heights stores -11 and
        // UnroundedHeights -11.25.
        const double mean = corners ? (west[y] + east[y] + west[y + 1] + east[y + 1]) / 4.0
                                    : (node(depth, x, y) + node(depth, x + 1, y) + node(depth, x, y + 1) +
                                       node(depth, x + 1, y + 1)) /
                                          4.0;
        const int16_t h = Clamp16(mean);
        Heights(x - 1, y - 1) = h;
        // A mean that is not finite takes the clamped height instead, so a NaN gives 0 in both
        // rasters.
        UnroundedHeights(x - 1, y - 1) = std::isfinite(mean) ? float(mean) : float(h);
        maxH = std::max(maxH, h);
        minH = std::min(minH, h);
      }
    }
    MaxHeight = maxH;
    MinHeight = minH;
    // Without database cells no depth has been lifted by the lake altitude, so cells at height 0
    // are raised to the lake surface: altitude 100 with factor 10 gives 1000. Both rasters must
    // get the value, since the relief is drawn from the unrounded one.
    if (LakeRecord.LakeMode && DatabaseCells == 0) {
      const int16_t surface = Clamp16(double(LakeRecord.LakeAltitude) * DepthFactor());
      for (int x = 0; x < n_; ++x)
        for (int y = 0; y < n_; ++y)
          if (Heights(x, y) == 0) UnroundedHeights(x, y) = Heights(x, y) = surface;
    }
    TopHeight = std::max<int32_t>(0, MaxHeight);
    // Drawn under the same write lock, so a reader holding the lock does not find new heights with
    // the old picture.
    MakeNormal();
    MarkDirty();
    BuildWest = west;
    BuildEast = east;
    BuildSouth = south;
    BuildNorth = north;
    LastDatabaseCells = DatabaseCells;
    // From now on RasterReadable also allows reading in state 0, while a later build gathers its
    // sources.
    rasterWritten_ = true;
  } catch (const std::exception& e) {
    LastError += std::string(" Exception building raster, ") + e.what() + "\r";
  }
  Post(kProgressBarMessage, -1, 100);
}

// Records where this build had points to go by, so that re-grids can tell measured ground from
// guessed. It needs the Mercator edges set by BuildRaster, and it starts the count towards
// RebuildDue again.
void TKVTBitmapHDS::NoteBuiltPoints(const TDepthPoints& list) {
  // Rounded up, so a remainder gets a block of its own: 512 cells give 64 blocks a side.
  const int side = (n_ + kBuiltBlockCells - 1) / kBuiltBlockCells;
  builtBlocks_.assign(size_t(side) * size_t(side), 0);
  builtBlocksSide_ = side;
  builtEmpty_ = list.empty();
  const double dx = (MercEast - MercWest) / n_, dy = (MercNorth - MercSouth) / n_;
  // A box without width or height leaves the blocks at 0 and avoids dividing by zero.
  if (dx > 0 && dy > 0)
    for (const TDepthPoint& p : list) {
      // floor keeps -0.3 at -1, where a plain cast would give 0 and count a point outside as
      // inside. The range is tested in double before the cast, so far points cannot overflow an
      // int. Cell (17, 40) sets block (2, 5), index 2 * 64 + 5 = 133 for 64 blocks a side.
      const double i = std::floor((double(p.x) - MercWest) / dx), j = std::floor((double(p.y) - MercSouth) / dy);
      if (i >= 0 && j >= 0 && i < n_ && j < n_)
        builtBlocks_[size_t(int(i) / kBuiltBlockCells) * size_t(side) + size_t(int(j) / kBuiltBlockCells)] = 1;
    }
  rebuildDue_ = false;
  guessedWay_ = 0;
  onGuess_ = false;
}

// ---- source readers ---------------------------------------------------------------------

namespace {

// The raw elevation files of the data folder matching mask that overlap the
// box, read in the mode into points; adds to count.
void ReadRawFiles(const std::string& dataFolder, const char* mask, bool decimetres, int step, int mode, double west,
                  double east, double south, double north, TDepthPoints& out, int32_t& count) {
  const std::string folder = ResolveCase(dataFolder + "/pedata");
  // A data folder without raw files is not an error; no points are added.
  if (!DirectoryExistsCI(folder)) return;
  TRawBinFile rb;
  rb.SetDecimetres(decimetres);
  rb.SetStep(step);
  // The edges go in as north, west, south, east here but as west, east, south, north to ReadArea.
  // All are doubles, so the compiler would not notice a swap.
  rb.FindFiles(mask, folder, north, west, south, east);
  std::vector<TRawBinPoint> points;
  for (const std::string& file : rb.SelectedFiles) {
    points.clear();
    rb.ReadArea(file, points, west, east, south, north, mode, count);
    for (const TRawBinPoint& p : points) out.push_back({p.x, p.y, p.z});
  }
}

}  // namespace

void TKVTBitmapHDS::LoadLandFiles(double west, double east, double south, double north) {
  LandSamples = 0;
  TDepthPoints land;
  ReadRawFiles(DataFolderPath(), "*.pe*", true, HalvorixRecord.MaxResolution ? 5 : 1, TRawBinFile::rmLand, west, east,
               south, north, land, LandSamples);
  // Without land from the raw files the global grid gives the land heights
  // too (as the second grid always did); otherwise only its sea samples,
  // which mark the coast.
  if (!Etopo1Path.empty() && FileExistsCI(Etopo1Path))
    ReadEtopo1(land, LandSamples, true, LandSamples == 0, west, east, south, north);
  else
    ReadEtopo2(land, LandSamples, true, west, east, south, north);
  // Joins the sea copies already in LandPoints, and GridLand takes both together.
  LandPoints.insert(LandPoints.end(), land.begin(), land.end());
}

void TKVTBitmapHDS::LoadElevationFiles(double west, double east, double south, double north) {
  FileSamples = 0;
  TDepthPoints samples;
  ReadRawFiles(DataFolderPath(), "*.pe1*", Inshore(), 1, TRawBinFile::rmSea, west, east, south, north, samples,
               FileSamples);
  // The thinning classes points by position in the list: these must be
  // exactly FileSamples long.
  FileSamples = int32_t(samples.size());
  // Tile samples follow the raw ones and count in ExtraSamples, so the first FileSamples entries
  // stay purely raw samples.
  LoadHeightTiles(samples);
  auto l = DepthPoints.Lock();
  l->insert(l->end(), samples.begin(), samples.end());
  l.Changed();
  ExtraSamples += FileSamples;
}

void TKVTBitmapHDS::LoadHeightTiles(TDepthPoints& list) {
  for (const THeightTileRegion& r : HeightTileRegions)
    if (r.Wanted(CoverWest, CoverEast, CoverSouth, CoverNorth))
      FetchBathyData(DataFolderPath() + "/" + r.File, r, ExtraSamples, list);
}

void TKVTBitmapHDS::FetchBathyData(const std::string& file, const THeightTileRegion& region, int32_t& counter,
                                   TDepthPoints& list) {
  // Tested here as well as in LoadHeightTiles, as the method can also be called on its own.
  if (!region.Wanted(CoverWest, CoverEast, CoverSouth, CoverNorth)) return;
  const std::string path = ResolveCase(file);
  if (!FileExistsCI(path)) return;
  try {
    sg::THeightTileFile htf(path);
    auto lon360 = [](double lon) { return lon < 0 ? lon + 360 : lon; };
    const double spanX = region.East - region.West, spanY = region.SouthTerm - region.NorthTerm;
    // Sample numbers held just outside the grid, so that no cover area or
    // region description makes them overflow.
    auto sample = [](double v, int count) { return int(std::clamp(std::nearbyint(v), -1.0, double(count))); };
    // A position becomes a sample number by its share of the region: 12 degrees in a region from
    // 10 to 20 with 1200 samples gives 0.2 * 1200 = 240.
    const int c0 = sample((lon360(CoverWest) - region.West) / spanX * region.Width, htf.SizeX());
    const int c1 = sample((lon360(CoverEast) - region.West) / spanX * region.Width, htf.SizeX());
    // Rows count from the north, so the latitude is first turned into 90 - latitude, the measure
    // NorthTerm and SouthTerm use.
    const int r0 = sample((90 - CoverNorth - region.NorthTerm) / spanY * region.Height, htf.SizeY());
    const int r1 = sample((90 - CoverSouth - region.NorthTerm) / spanY * region.Height, htf.SizeY());
    const int left = std::min(c0, c1), right = std::max(c0, c1), top = std::min(r0, r1), bottom = std::max(r0, r1);
    const double regionNorth = 90 - region.NorthTerm;
    for (const sg::THeightTileInfo* t : htf.TilesInRect(left, top, right, bottom)) {
      const std::vector<int16_t> data = htf.GetTileData(*t);
      // Only the samples of the cover area: a tile reaches beyond it.
      const int rFirst = std::max(0, top - t->Top), rLast = std::min(t->Height - 1, bottom - t->Top);
      // The limits are in the tile's own columns and stay inside it, which keeps the index into
      // data in range.
      const int cFirst = std::max(0, left - t->Left), cLast = std::min(t->Width - 1, right - t->Left);
      for (int r = rFirst; r <= rLast; ++r)
        for (int c = cFirst; c <= cLast; ++c) {
          int v = data[size_t(r) * t->Width + c];
          // Values below -31999 are not taken as heights and give no point.
          if (v < -31999) continue;
          // Clamped before multiplying: with factor 10 the result stays within 32760 and fits a
          // raster height.
          if (Inshore()) v = std::clamp(v, -3276, 3276) * DepthFactor();
          double lon = region.West + double(t->Left + c) / region.PerDegree;
          const double lat = regionNorth - double(t->Top + r) / region.PerDegree;
          TDepthPoint p;
          MercOf(lat, lon, p.x, p.y);
          p.value = float(v);
          list.push_back(p);
          // Samples of height 0 join the list but are not counted.
          if (v != 0) ++counter;
        }
    }
  } catch (const std::exception& e) {
    // Points of tiles read before the failure stay in the list.
    LastError += std::string("Error in FetchBathyData. ") + e.what() + "\r";
  }
}

namespace {

// One global grid: int16 samples, rows from 90 N, columns from 180 W.
struct GlobalGrid {
  int perRow;
  int perDegree;
  bool bigEndian;
};

// Reads the samples of the box (longitudes -180..180; east < west crosses
// the date line) and hands each to take(lat, lon, value).
template <typename Take>
void ReadGlobalGrid(const std::string& path, const GlobalGrid& g, double west, double east, double south, double north,
                    Take take) {
  std::ifstream in(ResolveCase(path), std::ios::binary);
  if (!in) return;  // a missing grid is skipped
  auto norm = [](double lon) {
    while (lon > 180) lon -= 360;
    while (lon < -180) lon += 360;
    return lon;
  };
  west = norm(west);
  east = norm(east);
  std::vector<std::pair<double, double>> passes;
  // Over the date line the box is read in two passes: 170 to -170 becomes 170 to 179.97 and -180
  // to -170.
  if (east < west) passes = {{west, 179.97}, {-180, east}};
  else passes = {{west, east}};
  const double pd = g.perDegree;
  std::vector<unsigned char> buf;
  for (auto [w, e] : passes) {
    // Rows count from the north pole: a north edge of 60 degrees at 60 samples a degree starts at
    // row 1800.
    const int firstRow = int(std::nearbyint((90 - north) * pd));
    const int firstCol = std::max(0, int(std::nearbyint((w + 180) * pd)));
    int lastCol = firstCol;
    while (double(lastCol) / pd - 180 < e && lastCol < g.perRow) ++lastCol;
    const int cols = lastCol - firstCol;
    // A pass narrower than a sample can have no column; skipping it also avoids reading into an
    // empty buffer.
    if (cols <= 0) continue;
    buf.resize(size_t(cols) * 2);
    for (int row = std::max(0, firstRow); 90 - double(row) / pd > south && row < 180 * g.perDegree; ++row) {
      // A read past the end leaves the stream in a failed state in which seeking does nothing;
      // clearing it lets the second pass work after the first ended early.
      in.clear();
      in.seekg(std::streamoff((int64_t(row) * g.perRow + firstCol) * 2));
      if (!in.read(reinterpret_cast<char*>(buf.data()), std::streamsize(buf.size()))) break;
      const double lat = 90 - double(row) / pd;
      for (int c = 0; c < cols; ++c) {
        const unsigned char* b = &buf[size_t(c) * 2];
        // Put together from single bytes, so the result does not depend on the machine's byte
        // order: FF 9C in a big-endian grid is -100.
        const int16_t v = g.bigEndian ? int16_t((b[0] << 8) | b[1]) : int16_t(b[0] | (b[1] << 8));
        take(lat, double(firstCol + c) / pd - 180, int(v));
      }
    }
  }
}

}  // namespace

void TKVTBitmapHDS::ReadEtopo1(TDepthPoints& list, int32_t& counter, bool scale, bool takeAll, double west,
                               double east, double south, double north) {
  // The grid gives longitudes of -180..180. For a box with a positive west edge, negative ones are
  // moved up a turn, so in a box from 170 to 190 a sample at -175 becomes 185 and lies beside its
  // neighbours.
  const bool lon360 = west > 0;
  ReadGlobalGrid(Etopo1Path, {21600, 60, true}, west, east, south, north, [&](double lat, double lon, int v) {
    // Clamping to 3270 keeps a product with factor 10 at 32700, within a raster height.
    if (Inshore()) v = std::clamp(v, -3270, 3270) * DepthFactor();
    else if (scale) v = std::clamp(v, -3270, 3270) * 10;
    // Without takeAll just samples below zero pass, so land that came from better sources is not
    // mixed with the coarse grid's.
    if (!(takeAll || v < 0)) return;
    TDepthPoint p;
    MercOf(lat, lon360 && lon < 0 ? lon + 360 : lon, p.x, p.y);
    p.value = float(v);
    list.push_back(p);
    ++counter;
  });
}

void TKVTBitmapHDS::ReadEtopo2(TDepthPoints& list, int32_t& counter, bool scale, double west, double east,
                               double south, double north) {
  const bool lon360 = west > 0;
  // Fixed before the pass, because counter can be LandSamples itself: tested per sample, the first
  // point taken would switch land samples off for the rest.
  const bool all = LandSamples == 0;
  ReadGlobalGrid(Etopo2Path, {10800, 30, false}, west, east, south, north, [&](double lat, double lon, int v) {
    // Land samples are tenths of metres in both run modes.
    if (Inshore()) v = std::clamp(v, -3270, 3270) * DepthFactor();
    else if (scale) v = std::clamp(v, -3270, 3270) * 10;
    if (!(all || v < 0)) return;
    TDepthPoint p;
    MercOf(lat, lon360 && lon < 0 ? lon + 360 : lon, p.x, p.y);
    p.value = float(v);
    list.push_back(p);
    ++counter;
  });
}

}  // namespace hx
