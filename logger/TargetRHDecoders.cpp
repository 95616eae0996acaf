// Radar targets (TTM) and seabed roughness/hardness records (Seascan,
// Furuno, JRC, RoxAnn).
#include <cmath>
#include <stdexcept>

#include "logger/LoggerCore.h"
#include "logger/LoggerText.h"

namespace hx {

namespace {

// Infinity and NaN count as unreadable, so the range checks further on need not consider them.
bool Number(std::string_view text, double& v) { return logtext::ParseNumber(text, v) && std::isfinite(v); }

// A value a single can hold.
bool SingleNumber(std::string_view text, float& v) {
  double d;
  // The limit lies just under the largest float, so the narrowing below stays in range.
  if (!Number(text, d) || std::fabs(d) > 3.4e38) return false;
  v = static_cast<float>(d);
  return true;
}

std::string Fixed3(double v) { return logtext::Fixed(v, 3); }

}  // namespace

// Unreadable text gives 0, which DecodeRoughHard takes as no depth. "10" with "F" gives 18.288; a
// unit other than "F" or "f" leaves the number as metres.
float TextToMetres(std::string_view value, std::string_view unit) {
  float v;
  if (!SingleNumber(value, v)) return 0;
  if (unit == "F") return static_cast<float>(v * 1.8288);
  if (unit == "f") return static_cast<float>(v * 0.3048);
  return v;
}

// Leaves value untouched on failure. "0017" gives 15.
bool OctalToInt(std::string_view text, int64_t& value) {
  if (text.empty()) return false;
  int64_t r = 0;
  for (char c : text) {
    if (c < '0' || c > '7') return false;
    r = r * 8 + (c - '0');
    // Checked after each digit, so r is small enough before the next multiplication that the
    // 64-bit sum cannot overflow.
    if (r > INT32_MAX) return false;
  }
  value = r;
  return true;
}

// ------------------------------------------------------------ radar targets

void LoggerCore::DecodeArpaTarget(const std::string& number, const std::string& range, const std::string& bearing,
                                  const std::string& course, const std::string& speed, const std::string& cpa,
                                  const std::string& timeToCpa) {
  MarkHandled();
  int64_t n;
  float r, b, c, s, p, t;
  // The chain stops at the first bad field and leaves the later variables unset, so none of them
  // may be used before the check of good below. The target number has to fit 16 bits.
  const bool good = logtext::ParseInt(number, n) && n >= INT16_MIN && n <= INT16_MAX && SingleNumber(range, r) &&
                    SingleNumber(bearing, b) && SingleNumber(course, c) && SingleNumber(speed, s) &&
                    SingleNumber(cpa, p) && SingleNumber(timeToCpa, t);
  if (!good) {
    SetStatus2Bit(3, true);
    return;
  }
  SetText(LoggerText::lblArpaData, "ID:" + number + " R:" + range + " B:" + bearing + " H:" + course + " S:" + speed +
                                       " CPA:" + cpa + " CPAT:" + timeToCpa);
  // With five targets still unread the sixth is lost.
  Ship().AddTarget(static_cast<int32_t>(n), 1, r, b, c, s, p, t);
  SetStatus2Bit(3, false);
}

// ------------------------------------------------------ roughness/hardness

void LoggerCore::PublishRH(float roughness, float hardness, float depth) {
  // The raw values go to the plain text fields; the scaled ones go to their own fields, the
  // last-value members and the ship's channels. Reaching the end clears status bit 2, which the
  // decoders set for a bad record.
  const LoggerSettings& s = Settings();
  SetText(LoggerText::edtRough, Fixed3(roughness));
  SetText(LoggerText::edtHardness, Fixed3(hardness));
  SetText(LoggerText::edtRoughDepth, Fixed3(depth));
  // The user's offset is added to the raw reading before scaling, not to the scaled result.
  const int32_t rs = ScaleRoughness(s.edtRoughOffset + roughness);
  const int32_t hs = ScaleHardness(s.edtHardOffset + hardness);
  SetText(LoggerText::edtRoughScaled, Fixed3(rs));
  SetText(LoggerText::edtHardScaled, Fixed3(hs));
  lastRoughScaled_ = rs;
  lastHardScaled_ = hs;
  lastRHDepth_ = depth;
  // The channel takes whole numbers, and a half goes to the even neighbour: 12.5 becomes 12. The
  // caller has to keep the depth within 32 bits.
  const int64_t d = logtext::RoundEven(depth);
  Ship().SetChannelValue(chHardness, hs);
  Ship().SetChannelValue(chRoughness, rs);
  Ship().SetChannelValue(chRHDepth, static_cast<int32_t>(d));
  SetStatus2Bit(2, false);
}

void LoggerCore::DecodeRoughHard(const std::string& status, const std::string& depth, const std::string& roughness,
                                 const std::string& hardness, const std::string& unit) {
  // The time is stamped before any check, so a rejected record also counts as a sign of life from
  // the sensor.
  times_.roughHard = Clock().Now();
  MarkHandled();
  try {
    if (status != "01" && status != "02" && status != "A") {
      SetStatus2Bit(2, true);
      return;
    }
    const float d = TextToMetres(depth, unit);
    float r, h;
    if (!SingleNumber(roughness, r)) r = 0;
    if (!SingleNumber(hardness, h)) h = 0;
    // Without a depth nothing is published, and the last values and status bit 2 stay as they
    // were.
    if (d == 0) return;
    // Lands in the catch below, so an oversized depth sets status bit 2 instead of being
    // published.
    if (std::fabs(d) > INT32_MAX) throw std::range_error("depth");
    PublishRH(r, h, d);
  } catch (...) {
    SetStatus2Bit(2, true);
  }
}

void LoggerCore::DecodeJRCHardness(const std::string& kind, const std::string& value) {
  times_.roughHard = Clock().Now();
  MarkHandled();
  // Other kinds are marked as handled and stamped but change neither values nor status.
  if (kind != "BTH") return;
  try {
    std::string_view v(value);
    // Cuts the checksum off, as "12.5*4A" would otherwise not read as a number.
    const size_t star = v.find('*');
    if (star != std::string_view::npos) v = v.substr(0, star);
    float h;
    if (!SingleNumber(v, h)) h = 0;
    SetText(LoggerText::edtHardness, Fixed3(h));
    // This record carries hardness only, so it does not go through PublishRH, which would
    // overwrite roughness and depth too.
    const int32_t hs = ScaleHardness(Settings().edtHardOffset + h);
    SetText(LoggerText::edtHardScaled, Fixed3(hs));
    lastHardScaled_ = hs;
    Ship().SetChannelValue(chHardness, hs);
    SetStatus2Bit(2, false);
  } catch (...) {
    SetStatus2Bit(2, true);
  }
}

void LoggerCore::DecodeRoxAnn(const std::string& line) {
  times_.roughHard = Clock().Now();
  MarkHandled();
  try {
    // Fixed columns: D, depth in four characters, then two groups of four
    // octal digits, each after one separator.
    auto cols = [&line](size_t from, size_t count) {
      // substr throws when it starts past the end, so a short line yields an empty column instead.
      return from < line.size() ? std::string_view(line).substr(from, count) : std::string_view();
    };
    // "D1024 0017 0025" gives 1024 * 1500 / 15360 = 100 m, roughness 15 and hardness 21.
    const float d = static_cast<float>(logtext::NumberOrZero(cols(1, 4)) * 1500.0 / 15360.0);
    int64_t r, h;
    const std::string_view rg = cols(6, 4), hg = cols(11, 4);
    // A group cut short by the end of the line is as bad as a wrong digit.
    if (rg.size() != 4 || hg.size() != 4 || !OctalToInt(rg, r) || !OctalToInt(hg, h)) {
      SetStatus2Bit(2, true);
      return;
    }
    PublishRH(static_cast<float>(r), static_cast<float>(h), d);
    // The depth feeds the depth filter only while RoxAnn is the active sounder, and only after
    // both groups have proved readable.
    if (ActiveSounderTalker() == "RoxAnn") FilterDepth(logtext::ShortestFloat(d), "M", "0");
  } catch (...) {
    SetStatus2Bit(2, true);
  }
}

void LoggerCore::SetRHValues(double roughnessInput, double hardnessInput) {
  // The simulator's records keep the seabed values fresh for the watchdog.
  times_.roughHard = Clock().Now();
  try {
    // Inputs are squared, so 0.5 becomes 250 and the sign is lost; that is why only an upper limit
    // is checked below.
    const double r = roughnessInput * roughnessInput * 1000.0;
    const double h = hardnessInput * hardnessInput * 1000.0;
    if (!std::isfinite(r) || !std::isfinite(h) || r > 3.4e38 || h > 3.4e38) throw std::range_error("RH input");
    PublishRH(static_cast<float>(r), static_cast<float>(h), 0);
    if (ActiveSounderTalker() == "RoxAnn") FilterDepth("0", "M", "0");
  } catch (...) {
    SetStatus2Bit(2, true);
  }
}

}  // namespace hx
