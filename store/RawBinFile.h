#pragma once
// Raw elevation grids: headerless files of equally spaced signed samples on a
// latitude/longitude grid whose name describes them (corner, cell size,
// extent, units, sign, byte order, no-data code; the extension gives the grid
// kind and the sample width). TRawBinFile finds the grids that overlap an
// area and reads their samples inside it as points in Mercator metres.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace hx {

// A name that does not describe a grid.
class ERawBinError : public std::runtime_error {
 public:
  explicit ERawBinError(const std::string& what) : std::runtime_error(what) {}
};

struct TRawBinHeader {
  double North = 0;
  double West = 0;
  double South = 0;
  double East = 0;
  int32_t CellSize = 0;  // arc-seconds
  int32_t Width = 0;     // degrees
  int32_t Height = 0;    // degrees
  int32_t Columns = 0;
  int32_t Rows = 0;
  int32_t GridKind = 0;
  int32_t NoData = 0;
  int32_t SampleWidth = 0;  // bytes: 1, 2 or 4
  int32_t Coverage = 2;     // 0 sea, 1 land, 2 both
  bool LittleEndian = false;
  bool Metres = false;
  bool Heights = false;
  bool Valid = false;
};

// One point read: x, y in Mercator metres, z in metres or tenths of metres
// (12 bytes, the layout of the suite's depth point record).
struct TRawBinPoint {
  float x;
  float y;
  float z;
};
static_assert(sizeof(TRawBinPoint) == 12);

class TRawBinFile {
 public:
  // ReadArea modes.
  enum : int32_t { rmSea = 0, rmLand = 1, rmAll = 2 };

  TRawBinFile();
  ~TRawBinFile();
  TRawBinFile(const TRawBinFile&) = delete;
  TRawBinFile& operator=(const TRawBinFile&) = delete;

  // Output in tenths of metres (true, the default) or metres.
  bool Decimetres = true;
  // Every Step-th row and column is read (1 at creation; values below 1
  // read as 1).
  int32_t Step = 1;
  // Full names of the files the last FindFiles listed, and of those that
  // overlap its area.
  std::vector<std::string> FoundFiles;
  std::vector<std::string> SelectedFiles;

  bool SetDecimetres(bool Value) { return Decimetres = Value; }
  void SetStep(int32_t Value) { Step = Value; }

  // Parses a file name (a path is allowed: only the name counts). Throws
  // ERawBinError "Unexpected error in [GetHeaderInfo] : ..." for a name that
  // does not follow the pattern, has cell size 0, gives no rows or columns,
  // or has a sample width other than 1, 2 or 4.
  static TRawBinHeader GetHeaderInfo(const std::string& FileName);

  // Lists the ordinary files of Folder (not its subfolders) whose names match
  // Mask (wildcards * and ?, without regard to case) into FoundFiles, and
  // those whose area overlaps the rectangle into SelectedFiles. A name that
  // cannot be parsed is left out with one boot-log line.
  void FindFiles(const std::string& Mask, const std::string& Folder, double North, double West, double South,
                 double East);

  // Appends the samples of the file that lie inside the rectangle to Points
  // and adds the samples it counts to Count. Mode 0 sea, 1 land, any other
  // all. A missing file adds nothing; a malformed name throws ERawBinError;
  // a file shorter than its name says yields the samples it holds.
  void ReadArea(const std::string& FileName, std::vector<TRawBinPoint>& Points, double West, double East,
                double South, double North, int32_t Mode, int32_t& Count);

  // The overlap test of FindFiles (longitudes in either range).
  static bool Overlaps(const TRawBinHeader& h, double North, double West, double South, double East);
};

// The height source keeps one instance while it builds; destroying it clears
// this pointer.
extern TRawBinFile* RawBinFileInstance;

}  // namespace hx
