/*
 * Opens, creates, reads and writes the named shared-memory blocks that carry the boat's live data
 * between processes. Work on the ship record runs inside WithShip and work on the navigation block
 * inside WithNav: connect if needed, take the block's mutex, run a small callback on the mapped
 * record, release. Connections are made lazily and then kept, so an object created before its
 * blocks exist picks them up on a later call. ReadFix and ReadNetData also keep history in the
 * object, so their results depend on the earlier calls made through the same TShipData. The
 * plotter getters hand out raw views without locking. A separate pair of functions keeps a small
 * boot trace file.
 */
#include "foundation/ShipData.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/Format.h"
#include "platform/CaseFs.h"
#include "platform/Prefix.h"
#include "platform/TextCodec.h"
#include "platform/WholeFile.h"

namespace hx {

namespace {

// Local calendar day of the last "shared memory not available" warning,
// shared by every TShipData of the process.
std::atomic<int64_t> g_lastWarningDay {INT64_MIN};

constexpr double kPi = 3.14159265358979323846;

uint8_t* Bytes(TShipRecord& r) { return reinterpret_cast<uint8_t*>(&r); }

// Zeroes the bytes from..to (inclusive) of the record.
void ZeroRange(TShipRecord& r, std::size_t from, std::size_t to) {
  // Both ends are byte offsets and the last byte counts, hence the + 1: 2..13 clears 12 bytes, the
  // six date and time words.
  std::memset(Bytes(r) + from, 0, to - from + 1);
}

// Stores at most maxChars characters of a UTF-8 text as Windows-1252 and
// zero-fills the rest of the field.
template <std::size_t N>
void PutText(char (&field)[N], const std::string& utf8, std::size_t maxChars) {
  // Converted before it is cut, so the limit counts code-page bytes and never splits a multi-byte
  // UTF-8 character.
  std::string bytes = Utf8ToCp1252(utf8);
  if (bytes.size() > maxChars) bytes.resize(maxChars);
  std::memset(field, 0, N);
  // maxChars must not exceed N. With N - 1 a terminating zero always remains; with N a full field
  // has none, which GetText allows for.
  std::memcpy(field, bytes.data(), bytes.size());
}

// The field's text up to its first zero byte (or all of it), as UTF-8.
template <std::size_t N>
std::string GetText(const char (&field)[N]) {
  std::size_t len = 0;
  while (len < N && field[len] != 0) ++len;
  return Cp1252ToUtf8(std::string_view(field, len));
}

// The limits themselves are outside, and a NaN fails the comparisons too. Zero counts as in range
// here; callers test for it separately.
bool InFixRange(double lat, double lon) { return lat > -85 && lat < 85 && lon > -180 && lon < 180; }

// The GPS date and time words as one date-time; false when they do not
// form a valid date and time.
bool FixDateTimeOf(const TShipRecord& r, TDateTime& value) {
  TDateTime d, t;
  if (!TryEncodeDate(r.Year, r.Month, r.Day, d) || !TryEncodeTime(r.Hour, r.Minute, r.Second, 0, t)) return false;
  // In this date-time form the fraction is the time of day even when the day number is negative,
  // so it is moved away from zero: day -1 at 06:00 is -1.25, not -0.75.
  value = d >= 0 ? d + t : d - t;
  return true;
}

// Releases the mutex on every way out of the scope, exceptions included. Create it only after Lock
// has succeeded, or it would release a mutex that was not taken.
class Unlocker {
 public:
  explicit Unlocker(TKVXSharedMemory& m) : m_(m) {}
  ~Unlocker() { m_.Unlock(); }
  Unlocker(const Unlocker&) = delete;
  Unlocker& operator=(const Unlocker&) = delete;

 private:
  TKVXSharedMemory& m_;
};

void SetupBlock(TKVXSharedMemory& block, const char* name, int32_t size) {
  block.SetName(name);
  block.SetSize(size);
  block.SetTimeout(kShipDataTimeout);
}

}  // namespace

// ---------------------------------------------------------------- lifecycle

TShipData::TShipData() {
  SetupBlock(ship_, kShipRecordName, kShipRecordSize);
  SetupBlock(plotterData_, kPlotterDataName, kPlotterDataSize);
  SetupBlock(plotterMarks_, kPlotterMarksName, kPlotterMarksSize);
  SetupBlock(plotterLines_, kPlotterLinesName, kPlotterLinesSize);
  SetupBlock(nav_, kNavBlockName, kNavBlockSize);
  // Failed opens are ignored here, because each later operation tries again. The navigation block
  // is only named and sized at this point.
  Connect();
  ConnectPlotterData();
  ConnectPlotterBlocks();
}

// The items hold references, so clearing a view here clears the member itself. Each view is
// unmapped before its block is closed. Pointers handed out by the plotter getters end with this
// object.
TShipData::~TShipData() {
  struct Item {
    TKVXSharedMemory& block;
    void*& view;
  };
  for (Item it : {Item {ship_, shipView_}, Item {plotterData_, plotterDataView_}, Item {plotterMarks_, plotterMarksView_},
                  Item {plotterLines_, plotterLinesView_}, Item {nav_, navView_}}) {
    if (it.view) it.block.UnmapView(it.view);
    it.view = nullptr;
    it.block.Close();
  }
}

// ---------------------------------------------------------------- connecting

bool TShipData::ConnectBlock(TKVXSharedMemory& block, void*& view, bool& connected) {
  // A connection, once made, is taken as good for the life of the object and is not checked again.
  if (connected) return true;
  if (!block.OpenMapping()) return false;
  // If the mapping opens but the view fails, connected stays false and the next call goes through
  // opening and mapping again.
  if (!view) view = block.MapView();
  // A block without a view is no use to anyone: count it as not connected.
  connected = view != nullptr;
  return connected;
}

// Each failed attempt counts, whichever method made it. The 120001st failure sets the counter back
// to 0 and may send the warning, so a program that polls slowly warns late.
bool TShipData::Connect() {
  if (ConnectBlock(ship_, shipView_, shipConnected_)) return true;
  if (++failedOpens_ > kShipRecordWarnAfter) {
    failedOpens_ = 0;
    // With the warning suppressed the day is not marked as used, so another TShipData in the
    // process can still send it.
    if (!SuppressWarning) {
      const int64_t today = static_cast<int64_t>(std::floor(Date()));
      // The exchange stores today and returns the previous day in one step, so when several
      // threads get here together only one of them sees a different day and sends the message.
      if (g_lastWarningDay.exchange(today) != today) SendNetMessage(kShipDataWarning);
    }
  }
  return false;
}

bool TShipData::ConnectPlotterData() { return ConnectBlock(plotterData_, plotterDataView_, plotterDataConnected_); }
bool TShipData::ConnectPlotterMarks() { return ConnectBlock(plotterMarks_, plotterMarksView_, plotterMarksConnected_); }
bool TShipData::ConnectPlotterLines() { return ConnectBlock(plotterLines_, plotterLinesView_, plotterLinesConnected_); }

bool TShipData::ConnectPlotterBlocks() {
  // Both are tried before the results are combined; a direct && would skip the lines whenever the
  // marks are missing.
  bool marks = ConnectPlotterMarks();
  bool lines = ConnectPlotterLines();
  return marks && lines;
}

bool TShipData::ConnectNav() { return ConnectBlock(nav_, navView_, navConnected_); }

// An existing block is preferred, so data another process already keeps there is joined rather
// than replaced. After creating, success is judged by the second connect.
bool TShipData::CreateBlock(TKVXSharedMemory& block, void*& view, bool& connected) {
  if (ConnectBlock(block, view, connected)) return true;
  block.CreateMapping(false);
  connected = false;
  return ConnectBlock(block, view, connected);
}

bool TShipData::CreatePlotterData() { return CreateBlock(plotterData_, plotterDataView_, plotterDataConnected_); }
bool TShipData::CreatePlotterMarks() { return CreateBlock(plotterMarks_, plotterMarksView_, plotterMarksConnected_); }
bool TShipData::CreatePlotterLines() { return CreateBlock(plotterLines_, plotterLinesView_, plotterLinesConnected_); }

// View is left alone on failure. The pointer comes without a lock, so the caller must hold the
// block's mutex while using it.
bool TShipData::GetPlotterData(TPlotterData*& View) {
  if (!ConnectPlotterData()) return false;
  View = static_cast<TPlotterData*>(plotterDataView_);
  return true;
}

bool TShipData::GetPlotterMarks(TPlotterMarks*& View) {
  if (!ConnectPlotterMarks()) return false;
  View = static_cast<TPlotterMarks*>(plotterMarksView_);
  return true;
}

bool TShipData::GetPlotterLines(TPlotterLines*& View) {
  if (!ConnectPlotterLines()) return false;
  View = static_cast<TPlotterLines*>(plotterLinesView_);
  return true;
}

// Runs fn on the ship record under its mutex and returns fn's result. False can therefore mean no
// block, a busy mutex, an exception or a refusal by fn itself, and the caller cannot tell these
// apart.
template <typename Fn>
bool TShipData::WithShip(Fn&& fn) {
  try {
    if (!Connect()) return false;
    if (!ship_.Lock()) return false;
    Unlocker unlock(ship_);
    return fn(*static_cast<TShipRecord*>(shipView_));
  } catch (...) {
    return false;
  }
}

// The same pattern for the navigation block. Failures here do not count towards the daily warning.
template <typename Fn>
bool TShipData::WithNav(Fn&& fn) {
  try {
    if (!ConnectNav()) return false;
    if (!nav_.Lock()) return false;
    Unlocker unlock(nav_);
    return fn(*static_cast<TNavRecord*>(navView_));
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------- readers

bool TShipData::ReadFix(TFixData& F) {
  // Cleared before the lock, so the temperature is 0 unless this call accepts a new position; most
  // other fields keep the caller's earlier values.
  F.WaterTemp = 0;
  return WithShip([&](TShipRecord& r) {
    F.LoggingDisabled = r.LoggingDisabled == 1;
    // For example, a depth of 52.5 with a tide offset of 2.5 and a scale of 2 gives 100.
    const double depth = (static_cast<double>(r.Depth) - TideOffset) * heightScale_;
    // An unchanged minute and second means this fix was already handed out: only the depth and the
    // logging flag are refreshed, and the result is false.
    if (r.Minute == lastMinute_ && r.Second == lastSecond_) {
      F.Depth = depth;
      return false;
    }
    // Remembered before the position is checked, so a fix with a bad position is also used up and
    // not examined again.
    lastMinute_ = r.Minute;
    lastSecond_ = r.Second;
    TDateTime fixTime;
    if (FixDateTimeOf(r, fixTime)) F.FixTime = fixTime;

    const double lat = r.Latitude;
    const double lon = r.Longitude;
    // Bit 1 set in status word 1 rejects the position. ResetDataBlock and InitDataBlock store 2,
    // which is just that bit, so a cleared record gives no fix until a writer replaces the word.
    if ((r.Status1 & 2) == 0 && InFixRange(lat, lon)) {
      F.Lat = lat;
      F.Lon = lon;
      F.WaterTemp = r.WaterTemp;
      ring_[ringIndex_] = {lat, lon};
      // The very first accepted fix has no predecessor to take a bearing from, so the heading also
      // serves as course and the speed is left alone.
      if (ringIndex_ != 0 || ringFull_) {
        F.COG = r.COG;
        F.SOG = r.SOG;
        // A single heading of 0 after a non-zero one, such as 359 then 0, is taken as true north.
        // Two zeros in a row count as no heading, and the course or the bearing from the previous
        // position stands in.
        if (lastHeading_ != 0 || r.Heading != 0) {
          F.Heading = r.Heading;
        } else if (F.COG != 0) {
          F.Heading = F.COG;
        } else {
          const RingPos& prev = ring_[ringIndex_ == 0 ? 14 : ringIndex_ - 1];
          // Longitude difference first gives an angle clockwise from north: a move due east gives
          // 90, due west -90, which the correction below turns into 270.
          F.Heading = static_cast<float>(std::atan2(lon - prev.Lon, lat - prev.Lat) * 180.0 / kPi);
        }
      } else {
        F.Heading = r.Heading;
        F.COG = r.Heading;
      }
      if (F.Heading < 0) F.Heading += 360;
      if (F.COG < 0) F.COG += 360;
      if (F.COG == 0) F.COG = F.Heading;
      // The record's own heading is kept, not the substitute worked out above; otherwise a derived
      // value would pass for a real heading at the next fix.
      lastHeading_ = r.Heading;
      // Slots 0 to 14 are reused in turn. After the first wrap ringFull_ tells that slot 0 has a
      // predecessor, in slot 14.
      if (++ringIndex_ > 14) {
        ringIndex_ = 0;
        ringFull_ = true;
      }
      F.Depth = depth;
      F.Roughness = r.Roughness;
      F.Hardness = r.Hardness;
      F.Status1 = static_cast<int16_t>(r.Status1);
      F.Status2 = static_cast<int16_t>(r.Status2);
      // A coordinate of exactly 0 makes the result false, although the fields are filled and the
      // ring has moved on.
      return F.Lat != 0 && F.Lon != 0;
    }
    F.Depth = depth;
    F.Status1 = static_cast<int16_t>(r.Status1);
    F.Status2 = static_cast<int16_t>(r.Status2);
    return false;
  });
}

// Checks only the coordinate range, not the status bit or whether the fix is new, and leaves
// ReadFix's history untouched.
bool TShipData::ReadPosition(double& Lat, double& Lon, uint16_t& Status1) {
  Status1 = 0;
  bool inRange = false;
  bool ok = WithShip([&](TShipRecord& r) {
    if (!InFixRange(r.Latitude, r.Longitude)) return false;
    inRange = true;
    Lat = r.Latitude;
    Lon = r.Longitude;
    Status1 = r.Status1;
    return Lat != 0 && Lon != 0;
  });
  // Zero the position only when none was copied. An in-range position with one coordinate 0 is
  // still handed out, with a false result.
  if (!inRange) {
    Lat = 0;
    Lon = 0;
  }
  return ok;
}

bool TShipData::ReadTarget(int16_t Slot, TTargetSlot& Target) {
  if (Slot < 1 || Slot > 5) return false;
  bool read = false;
  bool ok = WithShip([&](TShipRecord& r) {
    TTargetSlot& s = r.Targets[Slot - 1];
    // Copied before the flag is cleared, so the caller's copy still shows whether the target was
    // new. Clearing the flag frees the slot for AddTarget.
    Target = s;
    s.NewFlag = 0;
    read = true;
    return Target.NewFlag == 1 && Target.Valid == 1;
  });
  // Without a connection the caller's target is marked invalid; when only the mutex was busy it
  // keeps its old contents.
  if (!read && !shipConnected_) Target.Valid = 0;
  return ok;
}

void TShipData::ResetNetDepthRing() {
  netRingIndex_ = 0;
  // The last slot doubles as the "ring is full" mark, so zeroing it alone is enough: the other
  // four are overwritten before an average is taken again.
  netRing_[4] = 0;
  netRejects_ = 0;
}

bool TShipData::ReadNetData(TNetSensorData& Net, float& AverageDepth, bool ResetRing, bool& Status2Bit4,
                            bool& Status2Bit5) {
  return WithShip([&](TShipRecord& r) {
    if (ResetRing) ResetNetDepthRing();
    const float d = r.NetDepth;
    bool accepted = d > 0 && d < 2500;
    // The comparison with the average starts once five depths have been accepted; until then the
    // range check alone decides, and AverageDepth keeps the caller's value.
    if (accepted && netRing_[4] != 0) {
      double sum = 0;
      for (float v : netRing_) sum += v;
      const float m = static_cast<float>(sum / 5);
      AverageDepth = m;
      // Only jumps to deeper values are refused. With a mean of 102 the limit is 153: 150 passes,
      // 160 does not, and a sudden drop to 20 does.
      accepted = d < 1.5f * m;
      // Ten refusals with no accepted depth between them mean the net really is deeper, so the
      // ring starts over. The tenth value is still refused; the next one in range is taken.
      // Out-of-range depths do not count.
      if (!accepted && ++netRejects_ >= 10) ResetNetDepthRing();
    }
    if (accepted) {
      netRejects_ = 0;
      netRing_[netRingIndex_] = d;
      netRingIndex_ = (netRingIndex_ + 1) % 5;
      Net.NetDepth = d;
    }
    // The method returns true even when the depth was refused, so callers must look at Valid. The
    // other values are copied unfiltered.
    Net.Valid = accepted;
    Net.NetHeight = r.NetHeight;
    Net.NetHeading = r.NetHeading;
    Net.NetSpread = r.NetSpread;
    Net.Spare105 = r.Spare105;
    Net.NetOpening = r.NetOpening;
    Net.WaterTemp = r.WaterTemp;
    Net.Spare109 = r.Spare109;
    Net.NetKind = r.NetSensorKind == 3 ? 6 : 1;
    Net.NetLatitude = r.NetLatitude;
    Net.NetLongitude = r.NetLongitude;
    Net.NetPosition3 = r.NetPosition3;
    Net.NetPosition4 = r.NetPosition4;
    Net.Values = r.NetValues;
    Status2Bit4 = IsBitSet(r.Status2, 4);
    Status2Bit5 = IsBitSet(r.Status2, 5);
    return true;
  });
}

// Everything is copied under one lock, so the fields belong together. If the record cannot be
// reached, Rec keeps its contents.
bool TShipData::ReadDataRec(TDataRec& Rec) {
  return WithShip([&](TShipRecord& r) {
    Rec.TideTime = r.TideTime;
    Rec.LastUpdate = r.LastUpdateTime;
    Rec.Latitude = r.Latitude;
    Rec.Longitude = r.Longitude;
    Rec.ServiceLevel = r.ServiceLevel;
    Rec.LoggerRunning = r.LoggerRunning == 1;
    Rec.TideActive = r.TideActive;
    Rec.ServiceCounters = r.ServiceCounters;
    Rec.Channel113 = r.ServiceCounter2;
    Rec.Depth = r.Depth;
    Rec.TideHeight = static_cast<float>(r.TideHeight);
    Rec.StreamSpeed = r.StreamSpeed;
    Rec.StreamDirection = r.StreamDirection;
    Rec.StationName = GetText(r.StationName);
    Rec.FixDateTime = r.FixDateTime;
    Rec.DatabasePath = GetText(r.DatabasePath);
    Rec.Status1 = r.Status1;
    Rec.Status2 = r.Status2;
    Rec.LoggingDisabled = r.LoggingDisabled;
    return true;
  });
}

// Hands out a private copy that can be used after the mutex is released. The go-to request is not
// cleared by reading.
bool TShipData::ReadNavBlock(TNavRecord& Nav) {
  return WithNav([&](TNavRecord& n) {
    std::memcpy(&Nav, &n, sizeof(TNavRecord));
    return true;
  });
}

bool TShipData::GetChannelValue(int32_t Channel, int32_t& Value) {
  return WithShip([&](TShipRecord& r) {
    switch (Channel) {
      case chHardness: Value = r.Hardness; break;
      case chRHDepth: Value = r.RHDepth; break;
      case chRoughness: Value = r.Roughness; break;
      case 24: Value = r.NetValues.Ch24; break;
      case 25: Value = r.NetValues.Ch25; break;
      case 32: Value = r.NetValues.Ch32; break;
      case 36: Value = r.NetValues.Ch36; break;
      case 38: Value = r.NetValues.Ch38; break;
      case chServiceLevel: Value = r.ServiceLevel; break;
      case chServiceCounters: Value = r.ServiceCounters; break;
      case chRHEnabled: Value = r.RHEnabled; break;
      case chServiceCounter2: Value = r.ServiceCounter2; break;
      default: break;
    }
    return true;
  });
}

// False also when the record cannot be reached, so an absent block reads as logging not suspended.
bool TShipData::IsLoggingSuspended() {
  return WithShip([](TShipRecord& r) { return r.LoggingDisabled == 1; });
}

// ---------------------------------------------------------------- writers

bool TShipData::SetChannelValue(int32_t Channel, int32_t Value) {
  // Values above 32767 wrap to negative: 40000 is stored as -25536, and GetChannelValue returns it
  // that way.
  const auto low16 = static_cast<int16_t>(static_cast<uint16_t>(Value & 0xFFFF));
  return WithShip([&](TShipRecord& r) {
    switch (Channel) {
      case chHardness: r.Hardness = low16; break;
      case chRHDepth: r.RHDepth = Value; break;
      case chRoughness: r.Roughness = low16; break;
      case chLoggingDisabled: r.LoggingDisabled = low16; break;
      case 24: r.NetValues.Ch24 = Value; break;
      case 25: r.NetValues.Ch25 = Value; break;
      case 32: r.NetValues.Ch32 = Value; break;
      case 36: r.NetValues.Ch36 = Value; break;
      case 38: r.NetValues.Ch38 = Value; break;
      case chServiceLevel: r.ServiceLevel = Value; break;
      case chServiceCounters: r.ServiceCounters = Value; break;
      case chRHEnabled: r.RHEnabled = low16; break;
      case chServiceCounter2: r.ServiceCounter2 = Value; break;
      default: break;
    }
    return true;
  });
}

bool TShipData::SetSingle(int32_t Channel, float Value) {
  return WithShip([&](TShipRecord& r) {
    switch (Channel) {
      case chSOG: r.SOG = Value; break;
      case chCOG: r.COG = Value; break;
      case chHeading: r.Heading = Value; break;
      case chWaterTemp: r.WaterTemp = Value; break;
      case chDepth: r.Depth = Value; break;
      case chNetDepth: r.NetDepth = Value; break;
      case chNetHeight: r.NetHeight = Value; break;
      case chNetSpread: r.NetSpread = Value; break;
      case chNetOpening: r.NetOpening = Value; break;
      case chNetHeading: r.NetHeading = Value; break;
      case 19: r.NetValues.Ch19 = Value; break;
      case 20: r.NetValues.Ch20 = Value; break;
      case 21: r.NetValues.Ch21 = Value; break;
      case 22: r.NetValues.Ch22 = Value; break;
      case 23: r.NetValues.Ch23 = Value; break;
      case 28: r.NetValues.Ch28 = Value; break;
      case 29: r.NetValues.Ch29 = Value; break;
      case 30: r.NetValues.Ch30 = Value; break;
      case 31: r.NetValues.Ch31 = Value; break;
      case 33: r.NetValues.Ch33 = Value; break;
      case 34: r.NetValues.Ch34 = Value; break;
      case 35: r.NetValues.Ch35 = Value; break;
      case 37: r.NetValues.Ch37 = Value; break;
      case chValue107: r.Value107 = Value; break;
      default: break;
    }
    return true;
  });
}

// The value is narrowed to a single, which holds about seven significant digits.
bool TShipData::SetFloatChannel(int32_t Channel, double Value) { return SetSingle(Channel, static_cast<float>(Value)); }

bool TShipData::SetIntChannel(int32_t Channel, int32_t Value, const std::string& Text) {
  return WithShip([&](TShipRecord& r) {
    switch (Channel) {
      case chLoggerRunning: r.LoggerRunning = static_cast<int16_t>(Value); break;
      case chTideActive: r.TideActive = static_cast<int16_t>(Value); break;
      case chStationRange: r.StationRange = Value; break;
      // One byte less than the field, so the name always ends in a zero.
      case chStationName: PutText(r.StationName, Text, sizeof r.StationName - 1); break;
      // Only whole numbers can reach the stream fields this way; SetTideStream keeps fractions.
      case chStreamComponent1: r.StreamComponent1 = static_cast<float>(Value); break;
      case chStreamComponent2: r.StreamComponent2 = static_cast<float>(Value); break;
      case chStreamSpeed: r.StreamSpeed = static_cast<float>(Value); break;
      case chStreamDirection: r.StreamDirection = static_cast<float>(Value); break;
      default: break;
    }
    return true;
  });
}

// Each call locks on its own, so between two calls a reader can see a new speed beside an old
// direction.
bool TShipData::SetTideStream(int32_t Channel, float Value) {
  return WithShip([&](TShipRecord& r) {
    switch (Channel) {
      case chStreamComponent1: r.StreamComponent1 = Value; break;
      case chStreamComponent2: r.StreamComponent2 = Value; break;
      case chStreamSpeed: r.StreamSpeed = Value; break;
      case chStreamDirection: r.StreamDirection = Value; break;
      default: break;
    }
    return true;
  });
}

bool TShipData::SetChannelText(int32_t Channel, const std::string& Text) {
  return WithShip([&](TShipRecord& r) {
    // Uses all 40 bytes, so a path that fills the field has no terminating zero; a 45-character
    // path loses its last five.
    if (Channel == chDatabasePath) PutText(r.DatabasePath, Text, sizeof r.DatabasePath);
    return true;
  });
}

bool TShipData::SetTide(double Height) {
  // Taken before the lock, so time spent waiting for the mutex does not shift the stamp.
  const TDateTime now = Now();
  return WithShip([&](TShipRecord& r) {
    r.TideHeight = Height;
    r.TideTime = now;
    return true;
  });
}

bool TShipData::SetLastUpdate() {
  const TDateTime now = Now();
  return WithShip([&](TShipRecord& r) {
    r.LastUpdateTime = now;
    return true;
  });
}

// Both coordinates go in under one lock, so a reader never pairs a new latitude with an old
// longitude. The range is not checked here, and the status word that ReadFix tests is not changed.
bool TShipData::SetPosition(double Latitude, double Longitude) {
  return WithShip([&](TShipRecord& r) {
    r.Latitude = Latitude;
    r.Longitude = Longitude;
    return true;
  });
}

bool TShipData::SetNetPosition(double Latitude, double Longitude) {
  return WithShip([&](TShipRecord& r) {
    r.NetLatitude = Latitude;
    r.NetLongitude = Longitude;
    return true;
  });
}

bool TShipData::SetNetOpening(char TrawlType, float Opening) {
  return WithShip([&](TShipRecord& r) {
    r.NetOpening = Opening;
    r.TrawlType = TrawlType;
    return true;
  });
}

bool TShipData::SetDateTime(int32_t Kind, int32_t A, int32_t B, int32_t C) {
  if (Kind != 0 && Kind != 1) return false;
  return WithShip([&](TShipRecord& r) {
    if (Kind == 0) {
      r.Day = static_cast<int16_t>(A);
      r.Month = static_cast<int16_t>(B);
      r.Year = static_cast<int16_t>(C);
    } else {
      r.Hour = static_cast<int16_t>(A);
      r.Minute = static_cast<int16_t>(B);
      r.Second = static_cast<int16_t>(C);
    }
    TDateTime value;
    // Date and time arrive in separate calls, so this joins the new half with whatever the other
    // half holds. With 1 January 2000 set and the time at zero the result is 36526.0; setting
    // 12:00:00 makes it 36526.5. While the date is still zero the old value stays.
    if (FixDateTimeOf(r, value)) r.FixDateTime = value;
    return true;
  });
}

bool TShipData::AddTarget(int32_t Number, int32_t Valid, float Range, float Bearing, float Course, float Speed,
                          float CPA, float TimeToCPA) {
  return WithShip([&](TShipRecord& r) {
    for (TTargetSlot& s : r.Targets) {
      // A set flag means the target has not been read yet, and it is never overwritten. With all
      // five slots waiting the new target is refused with false.
      if (s.NewFlag != 0) continue;
      s.Number = static_cast<int16_t>(Number);
      s.Valid = static_cast<int16_t>(Valid);
      s.Range = Range;
      s.Bearing = Bearing;
      s.Heading = Course;
      s.Speed = Speed;
      s.CPA = CPA;
      s.CPATime = TimeToCPA;
      s.NewFlag = 1;
      return true;
    }
    return false;
  });
}

// Replaces the whole word, so the caller must supply all its bits and not just the changed one.
bool TShipData::SetStatusWord1(uint16_t Value) {
  return WithShip([&](TShipRecord& r) {
    r.Status1 = Value;
    return true;
  });
}

bool TShipData::SetStatusWord2(uint16_t Value) {
  return WithShip([&](TShipRecord& r) {
    r.Status2 = Value;
    return true;
  });
}

bool TShipData::SetRHEnabled(bool Enabled) { return SetChannelValue(chRHEnabled, Enabled ? 1 : 0); }

// Each channel is a separate lock, so write latitude and longitude before setting the go-to
// request; otherwise the other program may pick up the old position.
bool TShipData::SetNavChannel(int32_t Channel, double Value) {
  return WithNav([&](TNavRecord& n) {
    switch (Channel) {
      case chNavLatitude: n.Latitude = Value; break;
      case chNavLongitude: n.Longitude = Value; break;
      case chNavGotoRequest: n.GotoRequest = static_cast<uint8_t>(Round(Value)); break;
      default: break;
    }
    return true;
  });
}

bool TShipData::ResetDataBlock() {
  return WithShip([](TShipRecord& r) {
    // The end offsets add the size of the last field less one: + 1 for a 16-bit word, + 3 for a
    // 4-byte value, + 7 for a double.
    ZeroRange(r, offsetof(TShipRecord, Year), offsetof(TShipRecord, Second) + 1);        // 2..13
    ZeroRange(r, offsetof(TShipRecord, Latitude), offsetof(TShipRecord, SOG) + 3);       // 14..45
    r.Status1 = 2;
    r.Status2 = 0;
    // Starts after the net sensor kind at 52 and stops before the trawl type at 117, so both
    // survive a reset.
    ZeroRange(r, offsetof(TShipRecord, NetLatitude), offsetof(TShipRecord, NetOpening) + 3);  // 53..116
    ZeroRange(r, offsetof(TShipRecord, Roughness), offsetof(TShipRecord, RHDepth) + 3);       // 118..125
    // Stops after the fix date-time, which keeps the times of the last tide computation and
    // database update.
    ZeroRange(r, offsetof(TShipRecord, TideHeight), offsetof(TShipRecord, FixDateTime) + 7);  // 190..205
    // The new flag is left as it is, so a slot still waiting stays taken until ReadTarget clears
    // it, but it then reads as invalid.
    for (TTargetSlot& s : r.Targets) {
      s.Number = 0;
      s.Valid = 0;
    }
    ZeroRange(r, offsetof(TShipRecord, StreamComponent1), kShipRecordSize - 1);  // 496..511
    return true;
  });
}

// Goes further than ResetDataBlock: the sensor kind, service values, texts and running flags are
// cleared too. The trawl type, net sentence values and stream fields are not written.
bool TShipData::InitDataBlock() {
  return WithShip([](TShipRecord& r) {
    r.Status1 = 2;
    r.StationRange = 20000;
    r.Year = r.Month = r.Day = 0;
    r.Minute = r.Second = 0;  // the hour word keeps what the new block holds
    ZeroRange(r, offsetof(TShipRecord, Latitude), offsetof(TShipRecord, SOG) + 3);  // 14..45
    r.Status2 = 0;
    r.LoggingDisabled = 0;
    ZeroRange(r, offsetof(TShipRecord, NetSensorKind), offsetof(TShipRecord, NetOpening) + 3);  // 52..116
    ZeroRange(r, offsetof(TShipRecord, Roughness), offsetof(TShipRecord, ServiceCounter2) + 3);  // 118..137
    std::memset(r.DatabasePath, 0, sizeof r.DatabasePath);
    r.LoggerRunning = r.TideActive = r.Word182 = r.RHEnabled = 0;
    ZeroRange(r, offsetof(TShipRecord, TideHeight), offsetof(TShipRecord, LastUpdateTime) + 7);  // 190..221
    std::memset(r.StationName, 0, sizeof r.StationName);
    for (TTargetSlot& s : r.Targets) {
      s.Number = 0;
      s.Valid = 0;
    }
    ZeroRange(r, offsetof(TShipRecord, Spare412), offsetof(TShipRecord, Spare420) + 3);  // 412..423
    return true;
  });
}

bool TShipData::ClearPlotterMarks() {
  try {
    if (!ConnectPlotterMarks() || !plotterMarks_.Lock()) return false;
    Unlocker unlock(plotterMarks_);
    auto* m = static_cast<TPlotterMarks*>(plotterMarksView_);
    m->Header[0] = m->Header[1] = 0;
    // Clears five 4-byte pieces in each of the 96 entries; bytes 16 to 31 of an entry keep their
    // contents.
    for (TPlotterMarkEntry& e : m->Entries)
      for (std::size_t at : {0, 4, 8, 12, 32}) std::memset(e.Bytes + at, 0, 4);
    return true;
  } catch (...) {
    return false;
  }
}

bool TShipData::ClearPlotterLines() {
  try {
    if (!ConnectPlotterLines() || !plotterLines_.Lock()) return false;
    Unlocker unlock(plotterLines_);
    auto* l = static_cast<TPlotterLines*>(plotterLinesView_);
    l->Header[0] = l->Header[1] = 0;
    // Only the first 8 of each point's 16 bytes are zeroed, and the 10-byte line headers are not
    // touched.
    for (int line = 32; line < 64; ++line)  // lines 33 to 64; the plotter's own stay
      for (TPlotterPoint& p : l->Lines[line].Points) std::memset(p.Bytes, 0, 8);
    return true;
  } catch (...) {
    return false;
  }
}

// Goes through Connect, so failures here count towards the warning. True does not tell whether the
// block is new or already existed, and its values are not set here; that is InitDataBlock's work.
bool TShipData::CreateDataBlock() {
  if (Connect()) return true;
  ship_.CreateMapping(false);
  shipConnected_ = false;
  return Connect();
}

// ---------------------------------------------------------------- boot trace

std::string BootTracePath() { return ResolveCase(MapWindowsPath("c:\\VardeLog3D_BootLog.txt")); }

void WriteBootTrace(bool Rewrite, const std::string& Text) {
  try {
    // Folders are made only when a trace is started; an appended line relies on the file already
    // being there.
    if (Rewrite) ForceDirectoriesCI(DriveCPath());
    const std::string path = BootTracePath();
    if (!Rewrite && !FileExistsCI(path)) return;
    const std::string line = FormatDateTime("ddddd tt", Now()) + " " + Text + "\r\n";
    // A new trace is written whole; later lines are appended.
    if (Rewrite) {
      WriteFileWhole(path, line);
      return;
    }
    // Binary append keeps the CR LF as written, and closing after each line flushes it from the
    // program's buffer.
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  } catch (...) {
  }
}

}  // namespace hx
