// Trawl-net sensors: Simrad ITI, Notus and the standard sentences of other
// monitors, with the net depth and net height windows.
#include <cmath>

#include "logger/LoggerCore.h"
#include "logger/LoggerText.h"

namespace hx {

namespace {

// True also needs a finite value: a text that parses to infinity or not-a-number is refused, so v
// may be used only after a true result.
bool Number(const std::string& text, double& v) { return logtext::ParseNumber(text, v) && std::isfinite(v); }

// The text is parsed in 64 bits and then held against the 32-bit range, so 2147483648 is refused
// instead of wrapping to a negative number. v stays untouched on failure.
bool WholeNumber(const std::string& text, int32_t& v) {
  int64_t w;
  if (!logtext::ParseInt(text, w) || w < INT32_MIN || w > INT32_MAX) return false;
  v = static_cast<int32_t>(w);
  return true;
}

// The negated number as text, its digits kept as they came: a number text
// rebuilt from the value would lose the decimal point of whole minutes,
// which the degree conversion needs.
std::string Negated(const std::string& text) {
  // Works on the trimmed text by swapping the sign character: "3351.000" gives "-3351.000",
  // "-3351.000" gives "3351.000" and "+3351.000" gives "-3351.000".
  const std::string_view t = logtext::Trim(text);
  if (!t.empty() && t[0] == '-') return std::string(t.substr(1));
  if (!t.empty() && t[0] == '+') return "-" + std::string(t.substr(1));
  return "-" + std::string(t);
}

// The ring lengths of the edits: at most 30 slots, 0 or less for none.
int RingLength(int setting) { return setting > 30 ? 30 : setting; }

}  // namespace

// Accepts a value when it lies strictly within the given distance of the mean of the last accepted
// ones. The ring uses slots 1 to last. With last 3, within 5 and 10, 11, 12 stored, the mean is
// 11: 15 passes and takes the next slot, 16 is refused and not stored.
bool ValidationRing::Check(float value, int last, double within, int recover) {
  if (last < 1) return true;  // no ring: nothing to compare with or store
  if (last > 30) last = 30;
  bool accepted = true;
  // Slots fill upwards from 1, so a zero in the highest one means the ring is not full yet; until
  // then every value is accepted and stored.
  if (values[static_cast<size_t>(last)] != 0) {
    double sum = 0;
    for (int i = 1; i <= last; ++i) sum += values[static_cast<size_t>(i)];
    const double mean = sum / last;
    accepted = mean - within < value && value < mean + within;
    if (accepted) {
      // Refusals count only in a row; one accepted value starts the count again.
      rejects = 0;
    } else if (++rejects >= recover) {
      // After enough refusals the readings are taken to have really moved. Emptying the highest
      // slot switches the comparison off, and writing restarts at slot 1, so the old values are
      // overwritten before the ring counts as full again. The value that triggers this is itself
      // still refused.
      writePos = 1;
      values[static_cast<size_t>(last)] = 0;
      rejects = 0;
    }
  }
  if (accepted) {
    // The ring length comes from the settings and may have shrunk since the last call, which would
    // leave the write position beyond it.
    if (writePos < 1 || writePos > last) writePos = 1;
    values[static_cast<size_t>(writePos)] = value;
    if (++writePos > last) writePos = 1;
  }
  return accepted;
}

// ------------------------------------------------------------- Simrad ITI

void LoggerCore::DecodeSimradITI(const std::string& prefix) {
  // The prefix picks the sentence family and field 0 the exact sentence. Each match passes its raw
  // field texts to the filter methods below, which do the parsing, the flags and the display.
  const std::string& id = Field(0);
  auto f = [this](int i) -> const std::string& { return Field(i); };
  if (prefix == "$II") {
    if (id == "$IIGLL") FilterNetPosition(f(1), f(2), f(3), f(4));
    if (id == "$IIMTW") FilterData(fkNetTemp, f(1));
    if (id == "$IIDBS") {
      // One sentence gives one depth: the first filled field wins, metres in field 3 before feet
      // in field 1 before fathoms in field 5.
      if (!f(3).empty()) FilterNetDepth(f(3), "M");
      else if (!f(1).empty()) FilterNetDepth(f(1), "f");
      else if (!f(5).empty()) FilterNetDepth(f(5), "F");
    }
  } else if (prefix == "@II") {
    if (id == "@IIHFB") FilterNetHeight(f(3), f(1), true);
    else if (id == "@IITDS" || id == "@IITS2") SetNetSpread(f(1), f(2));
  } else if (prefix == "$PS") {
    if (id == "$PSIMS1") {
      SetNetSpread(f(7), f(8));
    } else if (id == "$PSIMTH") {
      FilterNetHeight(f(3), f(1), true);
    } else if (id == "$PSIMDE") {
      // Depth and heading are independent here; a sentence may carry either or both.
      if (!f(7).empty()) FilterNetDepth(f(7), "M");
      if (!f(5).empty()) SetNetHeading(f(5));
    }
  }
}

// ------------------------------------------------------------------ Notus

void LoggerCore::DecodeNotus(const std::string& id) {
  auto f = [this](int i) -> const std::string& { return Field(i); };
  TShipData& ship = Ship();
  // Each field on its own: one that is not a number is skipped.
  auto single = [&](int field, int channel, LoggerText shown = LoggerText::Count) {
    // Returns whether the field held a number, so a caller can store it in a second channel too.
    // The default Count stands for no text control.
    double v;
    if (!Number(f(field), v)) return false;
    MarkHandled();
    if (shown != LoggerText::Count) SetText(shown, std::string(logtext::Trim(f(field))));
    ship.SetFloatChannel(channel, v);
    return true;
  };
  auto integer = [&](int field, int channel) {
    int32_t v;
    // Fields for whole-number channels: a fraction or a value beyond 32 bits leaves the channel as
    // it was.
    if (!WholeNumber(f(field), v)) return;
    MarkHandled();
    ship.SetChannelValue(channel, v);
  };
  double v;
  if (id == "$NTDDT") {
    single(1, 19, LoggerText::edtPortDoor);
    single(3, 20, LoggerText::edtInnerPort);
    single(5, 21, LoggerText::edtClump);
    single(7, 22, LoggerText::edtInnerStarb);
    single(9, 23, LoggerText::edtStarbDoor);
  } else if (id == "$NTTRL") {
    // The filters below turn an unreadable text into 0, so the fields are tested here first; a
    // field without a number then leaves its channel alone.
    if (Number(f(1), v)) SetNetSpread(f(1), "M");
    if (Number(f(5), v)) FilterNetDepth(f(5), "M");
    const bool openingIsNumber = Number(f(7), v);
    // An opening that is not a number leaves the opening alone.
    if (Number(f(3), v)) FilterNetHeight(f(3), f(7), openingIsNumber);
    // Stores the opening also when field 3 held no height and FilterNetHeight was therefore not
    // called.
    if (openingIsNumber) single(7, chNetOpening);
    integer(9, 24);
    integer(10, 25);
    single(11, 28);
  } else if (id == "$NTTRP") {
    single(1, 29, LoggerText::edtSpreadPort);
    single(3, 30);
    // A readable field 5 goes to its own channel and to the common net opening, which $NTTRS
    // writes as well; the sentence that came last decides it.
    if (single(5, 31)) single(5, chNetOpening);
    integer(7, 32);
  } else if (id == "$NTTRS") {
    single(1, 33, LoggerText::edtSpreadStarb);
    single(3, 34);
    if (single(5, 35)) single(5, chNetOpening);
    integer(7, 36);
  } else if (id == "$NTMTW") {
    if (Number(f(1), v)) FilterData(fkNetTemp, f(1));
  } else if (id == "$NTWGS") {
    single(1, 37);
  }
}

// ----------------------------------------------------------- net position

void LoggerCore::FilterNetPosition(const std::string& latitude, const std::string& northSouth,
                                   const std::string& longitude, const std::string& eastWest) {
  // Time and flag are set before any check, so they tell that a position sentence arrived, not
  // that it was good.
  times_.netPosition = Clock().Now();
  MarkHandled();
  netFlags_.position = true;
  // Stays true when a hemisphere letter is missing or wrong, so status bit 4 is then set although
  // the texts are still shown.
  bool stuck = true;
  try {
    const bool valid = (northSouth == "S" || northSouth == "N") && (eastWest == "W" || eastWest == "E");
    if (valid) {
      double lat, lon;
      // An unreadable position is a bad one: nothing is written.
      if (!Number(latitude, lat) || !Number(longitude, lon)) throw std::runtime_error("net position");
      // South and west become negative by changing the text, ahead of the degree conversion.
      const std::string latText = northSouth == "S" ? Negated(latitude) : std::string(logtext::Trim(latitude));
      const std::string lonText = eastWest == "W" ? Negated(longitude) : std::string(logtext::Trim(longitude));
      // Compares signed texts, so a change of hemisphere alone counts as movement. The counter
      // stops at 1000 and cannot overflow.
      if (latText == lastNetLatText_ && lonText == lastNetLonText_) {
        if (netPosRepeats_ < 1000) ++netPosRepeats_;
      } else {
        netPosRepeats_ = 0;
      }
      lastNetLatText_ = latText;
      lastNetLonText_ = lonText;
      // The first arrival counts 0, so the seventh identical position in a row, with 6 repeats, is
      // the first to set the bit. The position is still stored.
      stuck = netPosRepeats_ > 5;
      Ship().SetNetPosition(logger::NmeaToDegrees(latText), logger::NmeaToDegrees(lonText));
    }
    SetStatus2Bit(4, stuck);
    SetText(LoggerText::txtNetLat, latitude + " " + northSouth);
    SetText(LoggerText::txtNetLong, longitude + " " + eastWest);
  } catch (...) {
    SetStatus2Bit(4, true);
  }
}

// -------------------------------------------------------------- net depth

void LoggerCore::FilterNetDepth(const std::string& value, const std::string& unit) {
  const LoggerSettings& s = Settings();
  try {
    const int last = RingLength(s.edtNetLast);
    MarkHandled();
    netFlags_.depth = true;
    times_.netDepth = Clock().Now();
    double raw;
    // An unreadable depth counts as 0: the window refuses it when ticked, but without the window 0
    // is stored.
    if (!Number(value, raw)) raw = 0;
    const float depth = ToMetres(unit, raw);
    bool accepted = true;
    if (s.chkNetDepthWindow) {
      accepted = 0 < depth && depth < 3000;
      // The range test comes first so that an impossible depth never enters the ring or its count
      // of refusals.
      if (accepted) accepted = netDepthRing.Check(depth, last, s.edtNetWithin, s.edtNetRecover);
    }
    // A refused depth leaves the last accepted one in the channel, while the text control shows
    // the new reading in metres either way.
    if (accepted) Ship().SetFloatChannel(chNetDepth, depth);
    SetText(LoggerText::txtNetDepth, logtext::Fixed(depth, 2));
    SetStatus2Bit(5, false);
    SetStatus2Bit(0, !accepted);
  } catch (...) {
    SetStatus2Bit(0, true);
  }
}

// ------------------------------------------------------------- net height

void LoggerCore::FilterNetHeight(const std::string& height, const std::string& opening, bool withOpening) {
  const LoggerSettings& s = Settings();
  try {
    // The opening is handled before the height and does not depend on whether the height is
    // accepted.
    if (withOpening) DecodeNetOpening(opening);
    const int last = RingLength(s.edtHeightLast);
    MarkHandled();
    netFlags_.height = true;
    times_.netHeight = Clock().Now();
    double raw;
    if (!Number(height, raw)) raw = 0;
    const float h = static_cast<float>(raw);
    bool accepted = true;
    if (s.chkFilterCNBX) {
      // Unlike a net depth, a height of exactly 0 is within the range.
      accepted = 0 <= h && h < 3000;
      if (accepted) accepted = netHeightRing.Check(h, last, s.edtHeightWithin, s.edtHeightRecover);
    }
    if (accepted) Ship().SetFloatChannel(chNetHeight, h);
    SetStatus2Bit(1, !accepted);
    SetText(LoggerText::txtNetHeight, logtext::Fixed(h, 2));
  } catch (...) {
    SetStatus2Bit(1, true);
  }
}

void LoggerCore::DecodeNetOpening(const std::string& value) {
  // The text is shown as it came. Not a number stores 0; a number outside 0 up to but not
  // including 100 leaves the channel unchanged.
  MarkHandled();
  SetText(LoggerText::txtNetOpening, value);
  double v;
  if (!Number(value, v)) Ship().SetFloatChannel(chNetOpening, 0);
  else if (0 <= v && v < 100) Ship().SetFloatChannel(chNetOpening, v);
}

// ---------------------------------------------------- spread and heading

void LoggerCore::SetNetSpread(const std::string& value, const std::string& unit) {
  // A blank field is no reading: flag, time and channel stay as they were. Other text that is not
  // a number stores 0. The unit is only shown, the value is not converted.
  if (logtext::Trim(value).empty()) return;
  MarkHandled();
  netFlags_.spread = true;
  times_.netSpread = Clock().Now();
  SetText(LoggerText::txtNetSpread, value + " " + unit);
  double v;
  Ship().SetFloatChannel(chNetSpread, Number(value, v) ? v : 0);
}

void LoggerCore::SetNetHeading(const std::string& value) {
  // Blank and unreadable texts are treated as in SetNetSpread.
  if (logtext::Trim(value).empty()) return;
  MarkHandled();
  netFlags_.heading = true;
  SetText(LoggerText::txtNetheading, value);
  times_.netHeading = Clock().Now();
  double v;
  Ship().SetFloatChannel(chNetHeading, Number(value, v) ? v : 0);
}

}  // namespace hx
