#pragma once
// Where the trawl net lies behind the boat, the per-type net file, and the
// checks an applied net must pass. No widgets: the net dialog and the chart's
// frame loop share it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hx {

// The measured wire and the net's depth, metres.
struct NetWireInput {
  float Wire = 0;
  float Depth = 0;
};

struct NetOffset {
  float Distance = 0;  // behind the boat, metres
  float Lateral = 0;   // to starboard positive, metres
  // Set when the wire had to be let out (a wire no longer than the depth):
  // the new wire out in whole metres.
  std::optional<int32_t> WireLetOut;
};

class TNetGeometry {
 public:
  float Sweep = 0;          // metres
  float WireOut = 0;        // metres
  float LateralOffset = 0;  // metres; the entered offset, kept as entered

  // For the set wire out. A wire equal to the depth gives depth + sweep and
  // lets the wire out to sqrt(2) x depth (WireOut follows, in metres).
  NetOffset NetOffsetForDepth(float depth);
  // For a measured wire. A wire no longer than the depth gives depth + sweep.
  NetOffset NetOffsetForWire(const NetWireInput& in) const;

 private:
  NetOffset Limited(float distance) const;
};

// Net types of the dialog's list, in order.
inline constexpr const char* kNetTypeNames[] = {"Midwater Trawl", "Bottom Trawl", "Twinrig"};

// The values of a net file, metres. NetWidth is absent in seven-line files.
struct NetFileValues {
  float WireOut = 0, Sweep = 0, NetLength = 0, Opening = 0, Spread = 0, PortOffset = 0, StarOffset = 0;
  std::optional<float> NetWidth;
};

// The data folder's path with the type name and ".txt" appended directly.
std::string NetFileName(const std::string& dataPath, const std::string& netType);
// One value as the file holds it: 23 characters, " 1.00000000000000E+0002".
std::string NetFileNumber(double value);
// False when the file is missing or unreadable. Values read before a bad
// line are kept in `out` and `count` tells how many were read.
bool ReadNetFile(const std::string& path, NetFileValues& out, int* count = nullptr);
bool WriteNetFile(const std::string& path, const NetFileValues& values);

// Why an applied net is refused (the dialog's message and the edit to focus).
enum class NetApplyRefusal { None, WireTooLong, SpreadZero, SweepZero, SweepUnderHalfSpread, SweepUnderQuarterSpread };
struct NetApplyInput {
  float WireMetres = 0;  // the wire edit in metres
  float Spread = 0;      // display unit
  float Sweep = 0;       // display unit
  int NetType = 0;       // 0 midwater, 1 bottom, 2 twin rig, -1 none
};
NetApplyRefusal CheckNetApply(const NetApplyInput& in);
// The message shown for a refusal (empty for None).
std::string NetApplyRefusalText(NetApplyRefusal r);

}  // namespace hx
