#pragma once
// The ship-data link: the named shared-memory blocks through which the
// programs exchange the boat's live data, and TShipData, through which a
// program opens, reads and writes them. The byte layouts below are the
// contract between the processes: packed, little-endian, fixed offsets.
// Texts in the blocks are Windows-1252; date-times are days since 1899-12-30.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/KVXSharedMemory.h"

namespace hx {

static_assert(std::endian::native == std::endian::little, "the blocks are little-endian");

inline constexpr char kShipRecordName[] = "Global\\KVXWAKREL_DATA";
inline constexpr char kPlotterDataName[] = "QZM_Data";
inline constexpr char kPlotterMarksName[] = "QZM_Marks";
inline constexpr char kPlotterLinesName[] = "QZM_Lines";
inline constexpr char kNavBlockName[] = "HALVORIXNAV";

inline constexpr int32_t kShipRecordSize = 512;
inline constexpr int32_t kPlotterDataSize = 211;
inline constexpr int32_t kPlotterMarksSize = 3458;
inline constexpr int32_t kPlotterLinesSize = 103042;
inline constexpr int32_t kNavBlockSize = 137;
// Longest wait for a block's mutex, milliseconds.
inline constexpr int32_t kShipDataTimeout = 5000;

// Failed opens of the ship record after which the daily warning goes out.
inline constexpr int32_t kShipRecordWarnAfter = 120000;
inline constexpr char kShipDataWarning[] =
    "Warning! Wakrel shared memory not available. Please ensure VARDELog3D service is running";

// Channel numbers of the ship record's single values.
enum : int32_t {
  chLoggerRunning = 0,
  chTideActive = 1,
  chStationRange = 2,
  chStationName = 3,
  chSOG = 4,
  chCOG = 5,
  chHeading = 6,
  chWaterTemp = 7,
  chDepth = 8,
  chNetDepth = 9,
  chNetHeight = 10,
  chNetSpread = 11,
  chHardness = 13,
  chRHDepth = 14,
  chRoughness = 15,
  chLoggingDisabled = 16,
  chNetOpening = 17,
  chNetHeading = 18,
  chStreamComponent1 = 39,
  chStreamComponent2 = 40,
  chStreamSpeed = 41,
  chStreamDirection = 42,
  chNavLatitude = 100,
  chNavLongitude = 101,
  chNavGotoRequest = 102,
  chServiceLevel = 103,
  chDatabasePath = 104,
  chServiceCounters = 106,
  chValue107 = 107,
  chRHEnabled = 108,
  chServiceCounter2 = 113,
};

#pragma pack(push, 1)

// A radar target slot of the ship record.
struct TTargetSlot {
  int16_t NewFlag;  // the logger sets 1; the reader clears it
  int16_t Number;
  int16_t Valid;    // 1 = valid
  float Range;
  float Bearing;
  float Heading;
  float Speed;
  float CPA;
  float CPATime;
};
static_assert(sizeof(TTargetSlot) == 30);
static_assert(offsetof(TTargetSlot, Number) == 2 && offsetof(TTargetSlot, Valid) == 4);
static_assert(offsetof(TTargetSlot, Range) == 6 && offsetof(TTargetSlot, CPATime) == 26);

// The net sensor sentence values, offsets 424 to 495 of the ship record, in
// block order; members are named by channel.
struct TNetSensorValues {
  float Ch19, Ch20, Ch21, Ch22, Ch23;  // "$NTDDT"
  float Ch28;                          // "$NTTRL"
  int32_t Ch24, Ch25;                  // "$NTTRL"
  float Ch29, Ch30, Ch31;              // "$NTTRP"
  float Ch33, Ch34, Ch35;              // "$NTTRS"
  int32_t Ch32;                        // "$NTTRP"
  int32_t Ch36;                        // "$NTTRS"
  int32_t Ch38;
  float Ch37;                          // "$NTWGS"
};
static_assert(sizeof(TNetSensorValues) == 72);

// The ship record, "Global\KVXWAKREL_DATA".
struct TShipRecord {
  uint8_t Reserved[2];
  int16_t Year;  // GPS date, four digits
  int16_t Month;
  int16_t Day;
  int16_t Hour;  // GPS time
  int16_t Minute;
  int16_t Second;
  double Latitude;   // degrees, north positive
  double Longitude;  // degrees, east positive
  float Depth;       // ch 8, metres
  float Heading;     // ch 6
  float COG;         // ch 5
  float SOG;         // ch 4, knots
  uint16_t Status1;  // bit 0 date/time, 1 position, 2 no depth, 3 depth range
  uint16_t Status2;  // bit 0 net depth, 1 net height, 2 RH record, 3 target, 4, 5
  int16_t LoggingDisabled;  // ch 16
  uint8_t NetSensorKind;
  double NetLatitude;
  double NetLongitude;
  double NetPosition3;
  double NetPosition4;
  float NetDepth;    // ch 9
  float WaterTemp;   // ch 7
  float NetHeight;   // ch 10
  float NetHeading;  // ch 18
  float NetSpread;   // ch 11
  uint32_t Spare105;
  uint32_t Spare109;
  float NetOpening;  // ch 17
  char TrawlType;    // 'B' or 'M'
  int16_t Roughness;        // ch 15
  int16_t Hardness;         // ch 13
  int32_t RHDepth;          // ch 14
  int32_t ServiceLevel;     // ch 103: cell-key level 9 or 15
  int32_t ServiceCounters;  // ch 106: -1 asks the service to reset them
  int32_t ServiceCounter2;  // ch 113
  char DatabasePath[40];    // ch 104
  int16_t LoggerRunning;    // ch 0
  int16_t TideActive;       // ch 1
  int16_t Word182;
  int16_t RHEnabled;        // ch 108
  int32_t StationRange;     // ch 2, metres
  double TideHeight;        // metres
  double FixDateTime;       // GPS date plus time
  double TideTime;          // local time of the last tide computation
  double LastUpdateTime;    // date-time of the last database update
  char StationName[40];     // ch 3
  TTargetSlot Targets[5];
  uint32_t Spare412;
  float Value107;           // ch 107
  uint32_t Spare420;
  TNetSensorValues NetValues;  // ch 19-38
  float StreamComponent1;   // ch 39
  float StreamComponent2;   // ch 40
  float StreamSpeed;        // ch 41, knots
  float StreamDirection;    // ch 42, degrees
};

static_assert(sizeof(TShipRecord) == kShipRecordSize);
static_assert(offsetof(TShipRecord, Year) == 2);
static_assert(offsetof(TShipRecord, Month) == 4);
static_assert(offsetof(TShipRecord, Day) == 6);
static_assert(offsetof(TShipRecord, Hour) == 8);
static_assert(offsetof(TShipRecord, Minute) == 10);
static_assert(offsetof(TShipRecord, Second) == 12);
static_assert(offsetof(TShipRecord, Latitude) == 14);
static_assert(offsetof(TShipRecord, Longitude) == 22);
static_assert(offsetof(TShipRecord, Depth) == 30);
static_assert(offsetof(TShipRecord, Heading) == 34);
static_assert(offsetof(TShipRecord, COG) == 38);
static_assert(offsetof(TShipRecord, SOG) == 42);
static_assert(offsetof(TShipRecord, Status1) == 46);
static_assert(offsetof(TShipRecord, Status2) == 48);
static_assert(offsetof(TShipRecord, LoggingDisabled) == 50);
static_assert(offsetof(TShipRecord, NetSensorKind) == 52);
static_assert(offsetof(TShipRecord, NetLatitude) == 53);
static_assert(offsetof(TShipRecord, NetLongitude) == 61);
static_assert(offsetof(TShipRecord, NetPosition3) == 69);
static_assert(offsetof(TShipRecord, NetPosition4) == 77);
static_assert(offsetof(TShipRecord, NetDepth) == 85);
static_assert(offsetof(TShipRecord, WaterTemp) == 89);
static_assert(offsetof(TShipRecord, NetHeight) == 93);
static_assert(offsetof(TShipRecord, NetHeading) == 97);
static_assert(offsetof(TShipRecord, NetSpread) == 101);
static_assert(offsetof(TShipRecord, Spare105) == 105);
static_assert(offsetof(TShipRecord, Spare109) == 109);
static_assert(offsetof(TShipRecord, NetOpening) == 113);
static_assert(offsetof(TShipRecord, TrawlType) == 117);
static_assert(offsetof(TShipRecord, Roughness) == 118);
static_assert(offsetof(TShipRecord, Hardness) == 120);
static_assert(offsetof(TShipRecord, RHDepth) == 122);
static_assert(offsetof(TShipRecord, ServiceLevel) == 126);
static_assert(offsetof(TShipRecord, ServiceCounters) == 130);
static_assert(offsetof(TShipRecord, ServiceCounter2) == 134);
static_assert(offsetof(TShipRecord, DatabasePath) == 138);
static_assert(offsetof(TShipRecord, LoggerRunning) == 178);
static_assert(offsetof(TShipRecord, TideActive) == 180);
static_assert(offsetof(TShipRecord, Word182) == 182);
static_assert(offsetof(TShipRecord, RHEnabled) == 184);
static_assert(offsetof(TShipRecord, StationRange) == 186);
static_assert(offsetof(TShipRecord, TideHeight) == 190);
static_assert(offsetof(TShipRecord, FixDateTime) == 198);
static_assert(offsetof(TShipRecord, TideTime) == 206);
static_assert(offsetof(TShipRecord, LastUpdateTime) == 214);
static_assert(offsetof(TShipRecord, StationName) == 222);
static_assert(offsetof(TShipRecord, Targets) == 262);
static_assert(offsetof(TShipRecord, Spare412) == 412);
static_assert(offsetof(TShipRecord, Value107) == 416);
static_assert(offsetof(TShipRecord, Spare420) == 420);
static_assert(offsetof(TShipRecord, NetValues) + offsetof(TNetSensorValues, Ch19) == 424);
static_assert(offsetof(TShipRecord, NetValues) + offsetof(TNetSensorValues, Ch23) == 440);
static_assert(offsetof(TShipRecord, NetValues) + offsetof(TNetSensorValues, Ch28) == 444);
static_assert(offsetof(TShipRecord, NetValues) + offsetof(TNetSensorValues, Ch24) == 448);
static_assert(offsetof(TShipRecord, NetValues) + offsetof(TNetSensorValues, Ch25) == 452);
static_assert(offsetof(TShipRecord, NetValues) + offsetof(TNetSensorValues, Ch29) == 456);
static_assert(offsetof(TShipRecord, NetValues) + offsetof(TNetSensorValues, Ch31) == 464);
static_assert(offsetof(TShipRecord, NetValues) + offsetof(TNetSensorValues, Ch33) == 468);
static_assert(offsetof(TShipRecord, NetValues) + offsetof(TNetSensorValues, Ch34) == 472);
static_assert(offsetof(TShipRecord, NetValues) + offsetof(TNetSensorValues, Ch35) == 476);
static_assert(offsetof(TShipRecord, NetValues) + offsetof(TNetSensorValues, Ch32) == 480);
static_assert(offsetof(TShipRecord, NetValues) + offsetof(TNetSensorValues, Ch36) == 484);
static_assert(offsetof(TShipRecord, NetValues) + offsetof(TNetSensorValues, Ch38) == 488);
static_assert(offsetof(TShipRecord, NetValues) + offsetof(TNetSensorValues, Ch37) == 492);
static_assert(offsetof(TShipRecord, StreamComponent1) == 496);
static_assert(offsetof(TShipRecord, StreamComponent2) == 500);
static_assert(offsetof(TShipRecord, StreamSpeed) == 504);
static_assert(offsetof(TShipRecord, StreamDirection) == 508);

// Plotter blocks; the entries' fields belong to the plotter link.
struct TPlotterData {
  uint8_t Bytes[211];
};
struct TPlotterMarkEntry {
  uint8_t Bytes[36];
};
struct TPlotterMarks {
  uint8_t Header[2];  // byte 0 the plotter's changed flag, byte 1 ours
  TPlotterMarkEntry Entries[96];  // 0..63 and 64..95: two sets
};
struct TPlotterPoint {
  uint8_t Bytes[16];
};
struct TPlotterLine {
  uint8_t Header[10];
  TPlotterPoint Points[100];
};
struct TPlotterLines {
  uint8_t Header[2];
  TPlotterLine Lines[64];
};
static_assert(sizeof(TPlotterData) == kPlotterDataSize);
static_assert(sizeof(TPlotterMarks) == kPlotterMarksSize && offsetof(TPlotterMarks, Entries) == 2);
static_assert(sizeof(TPlotterLine) == 1610 && offsetof(TPlotterLine, Points) == 10);
static_assert(sizeof(TPlotterLines) == kPlotterLinesSize && offsetof(TPlotterLines, Lines) == 2);

// The navigation block "HALVORIXNAV", shared with an outside navigation program.
struct TNavRecord {
  uint8_t Byte0;
  uint8_t GotoRequest;  // ch 102: 1 = a position is waiting
  int32_t Value2;
  int32_t LatDegrees;
  int32_t LonDegrees;
  uint8_t North;  // 1 = north
  uint8_t East;   // 1 = east
  double LatMinutes;
  double LonMinutes;
  double Latitude;   // ch 100, degrees
  double Longitude;  // ch 101, degrees
  double Doubles48[4];
  int32_t Ints80[4];
  char Text96[40];
  uint8_t Byte136;
};
static_assert(sizeof(TNavRecord) == kNavBlockSize);
static_assert(offsetof(TNavRecord, GotoRequest) == 1);
static_assert(offsetof(TNavRecord, Value2) == 2);
static_assert(offsetof(TNavRecord, LatDegrees) == 6);
static_assert(offsetof(TNavRecord, LonDegrees) == 10);
static_assert(offsetof(TNavRecord, North) == 14);
static_assert(offsetof(TNavRecord, East) == 15);
static_assert(offsetof(TNavRecord, LatMinutes) == 16);
static_assert(offsetof(TNavRecord, LonMinutes) == 24);
static_assert(offsetof(TNavRecord, Latitude) == 32);
static_assert(offsetof(TNavRecord, Longitude) == 40);
static_assert(offsetof(TNavRecord, Doubles48) == 48);
static_assert(offsetof(TNavRecord, Ints80) == 80);
static_assert(offsetof(TNavRecord, Text96) == 96);
static_assert(offsetof(TNavRecord, Byte136) == 136);

#pragma pack(pop)

// What ReadFix hands out; fields not reached by a call keep their values.
struct TFixData {
  double Lat = 0;
  double Lon = 0;
  double Depth = 0;  // (depth - TideOffset) x HeightScale
  float Heading = 0;
  float COG = 0;
  float WaterTemp = 0;
  int32_t Roughness = 0;
  int32_t Hardness = 0;
  int16_t Status1 = 0;
  int16_t Status2 = 0;
  TDateTime FixTime = 0;
  float SOG = 0;
  bool LoggingDisabled = false;
};

struct TDataRec {
  TDateTime TideTime = 0;    // last tide computation, local
  TDateTime LastUpdate = 0;  // last database update, 0 when none
  double Latitude = 0;
  double Longitude = 0;
  int32_t ServiceLevel = 0;
  bool LoggerRunning = false;
  int32_t TideActive = 0;
  int32_t ServiceCounters = 0;
  int32_t Channel113 = 0;
  double Depth = 0;
  float TideHeight = 0;
  float StreamSpeed = 0;
  float StreamDirection = 0;
  std::string StationName;  // UTF-8
  TDateTime FixDateTime = 0;
  std::string DatabasePath;  // UTF-8
  int32_t Status1 = 0;
  int32_t Status2 = 0;
  int16_t LoggingDisabled = 0;
};

struct TNetSensorData {
  float NetDepth = 0;  // the last accepted net depth
  float NetHeight = 0;
  float NetHeading = 0;
  float NetSpread = 0;
  uint32_t Spare105 = 0;
  float NetOpening = 0;
  float WaterTemp = 0;
  uint32_t Spare109 = 0;
  uint8_t NetKind = 0;  // 6 when the sensor kind is 3, else 1
  double NetLatitude = 0;
  double NetLongitude = 0;
  double NetPosition3 = 0;
  double NetPosition4 = 0;
  bool Valid = false;  // the net depth of this read was accepted
  TNetSensorValues Values {};
};

// One per owner (and per thread that reads). Every operation connects to its
// block when needed, takes the block's mutex (5000 ms) and releases it before
// it returns; a missing block or a busy mutex is a false result or nothing
// done, never an exception.
class TShipData {
 public:
  // Opens the ship record and the plotter blocks when they exist; the
  // navigation block is opened on first use.
  TShipData();
  ~TShipData();
  TShipData(const TShipData&) = delete;
  TShipData& operator=(const TShipData&) = delete;

  bool Connect();
  bool ConnectPlotterData();
  bool ConnectPlotterMarks();
  bool ConnectPlotterLines();
  bool ConnectPlotterBlocks();  // marks and lines
  bool ConnectNav();

  // Create the plotter block when it cannot be opened; true when connected.
  bool CreatePlotterData();
  bool CreatePlotterMarks();
  bool CreatePlotterLines();

  // The mapped views and their blocks, for the plotter link (which locks
  // the block around each access).
  bool GetPlotterData(TPlotterData*& View);
  bool GetPlotterMarks(TPlotterMarks*& View);
  bool GetPlotterLines(TPlotterLines*& View);
  TKVXSharedMemory& PlotterDataBlock() { return plotterData_; }
  TKVXSharedMemory& PlotterMarksBlock() { return plotterMarks_; }
  TKVXSharedMemory& PlotterLinesBlock() { return plotterLines_; }

  // --- readers
  // True for a new valid fix with a non-zero position.
  bool ReadFix(TFixData& Fix);
  bool ReadPosition(double& Lat, double& Lon, uint16_t& Status1);
  // Slot 1..5. Copies the slot and clears its new flag; true when the flag
  // was 1 and the target valid.
  bool ReadTarget(int16_t Slot, TTargetSlot& Target);
  bool ReadNetData(TNetSensorData& Net, float& AverageDepth, bool ResetRing, bool& Status2Bit4,
                   bool& Status2Bit5);
  bool ReadDataRec(TDataRec& Rec);
  bool ReadNavBlock(TNavRecord& Nav);
  // Integer channels 13, 14, 15, 24, 25, 32, 36, 38, 103, 106, 108, 113;
  // other channels leave Value alone and still return true.
  bool GetChannelValue(int32_t Channel, int32_t& Value);
  bool IsLoggingSuspended();

  // --- writers (one lock per call)
  // Integer channels of GetChannelValue plus 16; 16-bit fields keep the low
  // 16 bits. Other channels write nothing and return true.
  bool SetChannelValue(int32_t Channel, int32_t Value);
  // Channels 4-11, 17-23, 28-31, 33-35, 37, 107 as singles.
  bool SetFloatChannel(int32_t Channel, double Value);
  // Channels 0, 1 (16-bit), 2 (32-bit), 3 (Text, at most 39 characters),
  // 39-42 (Value as a single).
  bool SetIntChannel(int32_t Channel, int32_t Value, const std::string& Text = {});
  // Channels 39-42.
  bool SetTideStream(int32_t Channel, float Value);
  // Channel 104 only: the first 40 characters of Text, zero-padded.
  bool SetChannelText(int32_t Channel, const std::string& Text);
  // Tide height, and now as the local time of its computation.
  bool SetTide(double Height);
  // Now, as the local time the logging service last wrote cells to the
  // database (what "Last DB Update" shows).
  bool SetLastUpdate();
  bool SetPosition(double Latitude, double Longitude);
  bool SetNetPosition(double Latitude, double Longitude);
  bool SetNetOpening(char TrawlType, float Opening);
  // Kind 0: day A, month B, year C; kind 1: hour A, minute B, second C. The
  // fix date-time follows when the six parts make a valid date and time.
  bool SetDateTime(int32_t Kind, int32_t A, int32_t B, int32_t C);
  // Into the first slot whose new flag is 0; dropped when there is none.
  bool AddTarget(int32_t Number, int32_t Valid, float Range, float Bearing, float Course, float Speed, float CPA,
                 float TimeToCPA);
  bool SetStatusWord1(uint16_t Value);
  bool SetStatusWord2(uint16_t Value);
  bool SetRHEnabled(bool Enabled);
  // Channels 100, 101 (degrees) and 102 (rounded into the go-to byte).
  bool SetNavChannel(int32_t Channel, double Value);

  // Clears the volatile values of the ship record; status word 1 := 2.
  bool ResetDataBlock();
  bool ClearPlotterMarks();
  bool ClearPlotterLines();
  void ResetNetDepthRing();

  // --- the logging service's side
  // Creates the ship record when it cannot be opened; true when it is open.
  bool CreateDataBlock();
  // The values of a new block: all zero but status word 1 = 2 and the
  // station range 20000.
  bool InitDataBlock();

  // --- state
  void SetHeightScale(int32_t Value) { heightScale_ = Value; }
  int32_t HeightScale() const { return heightScale_; }
  float LastHeading() const { return lastHeading_; }
  int32_t FailedOpens() const { return failedOpens_; }
  bool IsConnected() const { return shipConnected_; }
  static bool IsBitSet(uint32_t Word, int Bit) { return Bit >= 0 && Bit < 32 && ((Word >> Bit) & 1u) != 0; }

  float TideOffset = 0;          // subtracted from the depth before scaling
  bool SuppressWarning = false;  // no daily warning pop-up

 private:
  struct RingPos {
    double Lat = 0;
    double Lon = 0;
  };
  template <typename Fn>
  bool WithShip(Fn&& fn);
  template <typename Fn>
  bool WithNav(Fn&& fn);
  bool ConnectBlock(TKVXSharedMemory& block, void*& view, bool& connected);
  bool CreateBlock(TKVXSharedMemory& block, void*& view, bool& connected);
  bool SetSingle(int32_t Channel, float Value);

  TKVXSharedMemory ship_;
  TKVXSharedMemory plotterData_;
  TKVXSharedMemory plotterMarks_;
  TKVXSharedMemory plotterLines_;
  TKVXSharedMemory nav_;
  void* shipView_ = nullptr;
  void* plotterDataView_ = nullptr;
  void* plotterMarksView_ = nullptr;
  void* plotterLinesView_ = nullptr;
  void* navView_ = nullptr;
  int32_t failedOpens_ = 0;
  float lastHeading_ = 0;
  int16_t lastMinute_ = 0;
  int16_t lastSecond_ = 0;
  bool ringFull_ = false;
  std::array<RingPos, 15> ring_ {};
  int32_t ringIndex_ = 0;
  int32_t heightScale_ = 1;
  std::array<float, 5> netRing_ {};
  int32_t netRingIndex_ = 0;
  int32_t netRejects_ = 0;
  bool shipConnected_ = false;
  bool plotterDataConnected_ = false;
  bool plotterMarksConnected_ = false;
  bool plotterLinesConnected_ = false;
  bool navConnected_ = false;
};

// The logging service's boot trace, "c:\VardeLog3D_BootLog.txt" on the
// prefix's drive C. Rewrite starts the file afresh; otherwise the line is
// appended to an existing file (and lost when there is none). The line is
// the local short date, the long time, the text, CR LF. Errors are swallowed.
void WriteBootTrace(bool Rewrite, const std::string& Text);
std::string BootTracePath();

}  // namespace hx
