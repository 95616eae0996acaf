#pragma once
// The controlled simulator ("Controlled SIM depth=SD, time=ZDA, pos=GGA"):
// each tick steps the square spiral and feeds the dispatcher a depth, a time
// and a position line, and the seabed values of the quadrant the boat is in.
// The panel owns the timer and the fields; this holds the rest.
#include <array>
#include <string>

#include "logger/SimUtil.h"

namespace hx {

class LoggerCore;

// The texts of the depth, roughness and hardness fields of quadrants 1..4.
struct QuadrantFields {
  std::array<std::string, 4> depth{{"100", "110", "115", "110"}};
  std::array<std::string, 4> roughness{{"2", "2", "0.1", "0.1"}};
  std::array<std::string, 4> hardness{{"2", "0.1", "0.1", "2"}};
};

// The lines of one tick.
std::string VirtualDepthLine(const std::string& depth);
std::string VirtualTimeLine(const std::string& hhmmss);
std::string VirtualPositionLine(double latitude, double longitude);

class VirtualSim {
 public:
  explicit VirtualSim(LoggerCore& core) : core_(core) {}

  // Start and Stop: the spiral back at the start point.
  void Reset(double latitude, double longitude);
  // One tick at the local time of day hhmmss. Returns the quadrant. A
  // seabed field that holds no number fails the tick after its lines went
  // out; `error` then gets the conversion message, once until it changes
  // (empty when there is nothing new to tell).
  int Tick(const QuadrantFields& fields, const std::string& hhmmss, std::string& error);

  const SquareSpiral& Spiral() const { return spiral_; }

 private:
  LoggerCore& core_;
  SquareSpiral spiral_;
  std::string lastError_;
};

// The message of a text that is no number, as the panel's conversions give it.
std::string NotAFloatMessage(const std::string& text);

}  // namespace hx
