/*
 * Plays a boat on a square spiral: each tick moves the spiral one step, then hands the core a
 * depth line, a time line and a position line for processing like NMEA sentences. Roughness and
 * hardness have no line of their own and go straight into the core, just before the position.
 */
#include "logger/VirtualSim.h"

#include "foundation/Format.h"
#include "logger/LoggerCore.h"
#include "logger/LoggerTime.h"

namespace hx {

std::string NotAFloatMessage(const std::string& text) { return "'" + text + "' is not a valid floating point value"; }

std::string VirtualDepthLine(const std::string& depth) { return "$SDDBT,,," + depth + ",M,,F"; }

std::string VirtualTimeLine(const std::string& hhmmss) { return "$GPZDA," + hhmmss + ",23,07,2006,-12,0"; }

std::string VirtualPositionLine(double latitude, double longitude) {
  return "$GPGGA,011944," + logger::LatLongToNmeaText(true, latitude) + "," +
         logger::LatLongToNmeaText(false, longitude) + ",1,7,1.7,0,M,19,M,,";
}

void VirtualSim::Reset(double latitude, double longitude) {
  spiral_.Reset(latitude, longitude);
}

int VirtualSim::Tick(const QuadrantFields& fields, const std::string& hhmmss, std::string& error) {
  error.clear();
  const int quadrant = spiral_.Step();
  // Quadrants count from 1, the field arrays from 0: quadrant 3 reads depth[2], "115" by default.
  const size_t i = static_cast<size_t>(quadrant - 1);
  core_.ProcessSentence(0, VirtualDepthLine(fields.depth[i]), false, true);
  core_.ProcessSentence(0, VirtualTimeLine(hhmmss), false, true);
  double rough = 0, hard = 0;
  std::string bad;
  if (!TryStrToFloat(fields.roughness[i], rough)) bad = fields.roughness[i];
  else if (!TryStrToFloat(fields.hardness[i], hard)) bad = fields.hardness[i];
  if (bad.empty()) {
    core_.SetRHValues(rough, hard);
    core_.ProcessSentence(0, VirtualPositionLine(spiral_.latitude, spiral_.longitude), false, true);
    lastError_.clear();
  } else {
    // The tick stops at the conversion, before the position line.
    const std::string message = NotAFloatMessage(bad);
    // A good tick clears lastError_, so the same bad text is told again if it returns later.
    if (message != lastError_) error = message;
    lastError_ = message;
  }
  return quadrant;
}

}  // namespace hx
