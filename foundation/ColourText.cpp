/*
 * Translates colour values to and from text and RGB, and loads and saves text files as lists of
 * lines. Two constant tables serve both directions of the text conversion, fixed colours before
 * system colours, with plain numbers as the fallback. Loading decodes the whole file before
 * splitting it, and saving picks one encoding before it joins the lines. Both file functions
 * resolve the path's letter case first, return false on failure and fill the error text only when
 * the caller passed one.
 */
#include "foundation/ColourText.h"

#include <sys/stat.h>

#include <QFile>
#include <QString>
#include <array>
#include <filesystem>
#include <utility>

#include "foundation/Format.h"
#include "platform/CaseFs.h"
#include "platform/TextCodec.h"
#include "platform/WholeFile.h"

namespace hx {

namespace {

constexpr uint32_t kSystemColourBase = 0xFF000000u;

// Values have blue in the high byte, so clMaroon, a dark red, is 0x000080.
struct NamedColour {
  uint32_t value;
  const char* name;
};

// The last two entries lie outside the 24-bit colours, and ColourToRgb has to treat them apart.
constexpr NamedColour kNamedColours[] = {
    {0x000000, "clBlack"},      {0x000080, "clMaroon"},  {0x008000, "clGreen"},  {0x008080, "clOlive"},
    {0x800000, "clNavy"},       {0x800080, "clPurple"},  {0x808000, "clTeal"},   {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},     {0x0000FF, "clRed"},     {0x00FF00, "clLime"},   {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},       {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"},   {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"}, {0xF0CAA6, "clSkyBlue"}, {0xF0FBFF, "clCream"},  {0xA4A0A0, "clMedGray"},
    {0x1FFFFFFF, "clNone"},     {0x20000000, "clDefault"}};

// System colours by index, with the RGB a light desktop theme gives them.
struct SystemColour {
  // Kept as a field because 25 is not used: the position in the table is not the index, so lookups
  // compare this and never subscript.
  int index;
  const char* name;
  // Red is in the high byte here, the reverse of NamedColour::value, so ColourToRgb returns it
  // without swapping.
  uint32_t rgb;
};

constexpr SystemColour kSystemColours[] = {
    {0, "clScrollBar", 0xC8C8C8},
    {1, "clBackground", 0x000000},
    {2, "clActiveCaption", 0x99B4D1},
    {3, "clInactiveCaption", 0xBFCDDB},
    {4, "clMenu", 0xF0F0F0},
    {5, "clWindow", 0xFFFFFF},
    {6, "clWindowFrame", 0x646464},
    {7, "clMenuText", 0x000000},
    {8, "clWindowText", 0x000000},
    {9, "clCaptionText", 0x000000},
    {10, "clActiveBorder", 0xB4B4B4},
    {11, "clInactiveBorder", 0xF4F7FC},
    {12, "clAppWorkSpace", 0xABABAB},
    {13, "clHighlight", 0x0078D7},
    {14, "clHighlightText", 0xFFFFFF},
    {15, "clBtnFace", 0xF0F0F0},
    {16, "clBtnShadow", 0xA0A0A0},
    {17, "clGrayText", 0x6D6D6D},
    {18, "clBtnText", 0x000000},
    {19, "clInactiveCaptionText", 0x000000},
    {20, "clBtnHighlight", 0xFFFFFF},
    {21, "cl3DDkShadow", 0x696969},
    {22, "cl3DLight", 0xE3E3E3},
    {23, "clInfoText", 0x000000},
    {24, "clInfoBk", 0xFFFFE1},
    {26, "clHotLight", 0x0066CC},
    {27, "clGradientActiveCaption", 0xB9D1EA},
    {28, "clGradientInactiveCaption", 0xD7E4F2},
    {29, "clMenuHighlight", 0x3399FF},
    {30, "clMenuBar", 0xF0F0F0},
};

// Strips spaces and tabs only. The result is a view into the caller's text and must not outlive
// it.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Read-only in the Windows sense: no write permission bit at all.
bool WithoutWriteBits(const std::string& path) {
  // A path that stat cannot reach gives false, so a file that does not exist yet is not taken for
  // read-only. Mode 0444 gives true, 0644 gives false.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

}  // namespace

std::string ColourName(int32_t colour) {
  const uint32_t v = uint32_t(colour);
  for (const auto& c : kNamedColours)
    if (c.value == v) return c.name;
  for (const auto& c : kSystemColours)
    if (kSystemColourBase + uint32_t(c.index) == v) return c.name;
  return Format("$%.8x", {unsigned(v)});
}

// Names are tried before numbers, and colour is left alone when the text is neither.
bool TryTextToColour(std::string_view text, int32_t& colour) {
  const std::string_view t = Trimmed(text);
  for (const auto& c : kNamedColours) {
    if (SameAscii(t, c.name)) {
      colour = int32_t(c.value);
      return true;
    }
  }
  for (const auto& c : kSystemColours) {
    if (SameAscii(t, c.name)) {
      colour = int32_t(kSystemColourBase + uint32_t(c.index));
      return true;
    }
  }
  int64_t v = 0;
  if (!TryStrToInt(t, v)) return false;
  // Takes the signed and the unsigned spelling of 32 bits: -1 and 4294967295 both become
  // 0xFFFFFFFF.
  if (v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
  colour = int32_t(uint32_t(v));
  return true;
}

int32_t ColourFromName(std::string_view name, int32_t fallback) {
  int32_t colour = fallback;
  return TryTextToColour(name, colour) ? colour : fallback;
}

uint32_t ColourToRgb(int32_t colour) {
  const uint32_t v = uint32_t(colour);
  if ((v & 0xFF000000u) == kSystemColourBase) {
    // Only the low byte selects the entry; an index without one, such as 25, paints black.
    for (const auto& c : kSystemColours)
      if (uint32_t(c.index) == (v & 0xFFu)) return c.rgb;
    return 0x000000;
  }
  // Must come before the swap: clDefault has zeros in its low three bytes and would turn out
  // black.
  if (v == 0x1FFFFFFFu || v == 0x20000000u) return 0xFFFFFF;
  // Swaps red and blue and drops the top byte: clSkyBlue 0xF0CAA6 becomes 0xA6CAF0.
  return ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}

int32_t RgbToColour(uint32_t rgb) {
  return int32_t(((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu));
}

// The caller's lines are cleared only after the read has succeeded, so a failure leaves them as
// they were.
bool LoadTextLines(const std::string& path, std::vector<std::string>& lines, std::string* error, const FileCap* cap) {
  QByteArray bytes;
  if (cap) {
    std::string why;
    switch (ReadFileCapped(ResolveCase(path), *cap, bytes, &why)) {
      case CappedRead::Ok: break;
      case CappedRead::CannotOpen:
        if (error) *error = "Cannot open " + path + ": " + why;
        return false;
      case CappedRead::CannotRead:
        if (error) *error = "Cannot read " + path + ": " + why;
        return false;
      case CappedRead::TooLarge:
        if (error) *error = why;
        return false;
    }
  } else {
    QFile f(QString::fromStdString(ResolveCase(path)));
    if (!f.open(QIODevice::ReadOnly)) {
      if (error) *error = "Cannot open " + path + ": " + f.errorString().toStdString();
      return false;
    }
    bytes = f.readAll();
    // readAll cannot report a failure itself; without this check a file read halfway would pass as
    // complete.
    if (f.error() != QFileDevice::NoError) {
      if (error) *error = "Cannot read " + path + ": " + f.errorString().toStdString();
      return false;
    }
  }
  const std::string text = DecodeLegacyText(std::string_view(bytes.constData(), size_t(bytes.size())));
  lines.clear();
  size_t start = 0;
  // An empty file gives no lines, and a final line end adds no empty one: "a\r\n\r\nb\r\n" gives
  // "a", "" and "b".
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    size_t stop = end;
    // Removes one CR at most; the test against start keeps an empty line from looking at the
    // character before it.
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text, start, stop - start);
    start = last ? text.size() : end + 1;
  }
  return true;
}

bool SaveTextLines(const std::string& path, const std::vector<std::string>& lines, std::string* error) {
  const std::string target = ResolveCase(path);
  const std::filesystem::path parent = std::filesystem::path(target).parent_path();
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (WithoutWriteBits(target)) return fail("Cannot write " + path + ": the file is read-only");
  // A bare file name has no parent path, so the folder check is skipped for it.
  if (!parent.empty() && WithoutWriteBits(parent.string()))
    return fail("Cannot write " + path + ": the folder " + parent.string() + " is read-only");

  // One encoding for the whole file, so a reader never meets a mix:
  // Windows-1252 when it holds every line, else UTF-8.
  std::string bytes;
  // The first pass only decides: a single line that Windows-1252 cannot hold switches every line
  // to UTF-8.
  bool single = true;
  for (const auto& line : lines) {
    bool lossless = true;
    Utf8ToCp1252(line, &lossless);
    single = single && lossless;
  }
  for (const auto& line : lines) {
    bytes += single ? Utf8ToCp1252(line) : line;
    bytes += "\r\n";
  }
  std::string why;
  if (!WriteFileWhole(target, bytes, &why)) return fail("Cannot write " + path + ": " + why);
  return true;
}

}  // namespace hx
