/*
 * Turns the set bits of two status words into readable lines by looking up each bit number in a
 * table. DataFlagLines starts from field texts and yields only the lines, while DataStatusText
 * starts from integers and also prints the raw values. Both go through AddBits, word 1 before word
 * 2.
 */
#include "logger/StatusTexts.h"

#include "logger/LoggerText.h"

namespace hx {

namespace {

// The index is the bit number, so a new text belongs at the end; inserting one shifts the meaning
// of those after it.
constexpr const char* kFlags1[] = {
    "Datetime problem from GPS",       "Position problem - usually no new position from GPS",
    "No depth received since last log entry", "Depth outside predefined window",
    "Suspend data recording",          "Invalid net depth",
    "Invalid net height"};
constexpr const char* kFlags2[] = {"Bad or missing net depth",    "Bad or missing net height",
                                   "Bad roughness hardness data", "Bad target",
                                   "Bad or missing net position", "No net depth"};
constexpr const char* kStatus1[] = {"Invalid or No datetime from vessel GPS.",
                                    "Position problem - usually no new position from GPS.",
                                    "No depth received since last log entry.", "Depth outside predefined range."};
constexpr const char* kStatus2[] = {"Bad net depth", "Bad net height", "Bad roughness hardness record",
                                    "Bad target record"};

// Bits beyond the end of the table are ignored. With kFlags1 a word of 9 (bits 0 and 3) gives the
// datetime and the depth window lines.
template <size_t N>
void AddBits(std::vector<std::string>& lines, int64_t word, const char* const (&texts)[N]) {
  for (size_t bit = 0; bit < N; ++bit)
    if ((word >> bit) & 1) lines.emplace_back(texts[bit]);
}

}  // namespace

std::vector<std::string> DataFlagLines(std::string_view flags1, std::string_view flags2) {
  std::vector<std::string> lines;
  int64_t w;
  if (!logtext::ParseInt(flags1, w)) return lines;
  AddBits(lines, w, kFlags1);
  // Lines already gathered from the first word are kept when the second is no integer.
  if (!logtext::ParseInt(flags2, w)) return lines;
  AddBits(lines, w, kFlags2);
  return lines;
}

std::string DataStatusText(int value1, int value2) {
  std::string t = "Data Status Value1: " + std::to_string(value1) + "\r\n" + "Data Status Value2: " +
                  std::to_string(value2) + "\r\n";
  if (value1 == 0) t += "No errors";
  std::vector<std::string> lines;
  AddBits(lines, value1 & 0xFF, kStatus1);
  AddBits(lines, value2 & 0xFF, kStatus2);
  for (const auto& l : lines) t += "\r\n" + l;
  return t;
}

}  // namespace hx
