#pragma once
// Depth palettes: ordered colour bands in ".cpt" text files (one band a line:
// Z1 R G B Z2 R G B), spread over the chosen depth range and rendered into a
// 512 x 1 strip that serves as the terrain's one-dimensional colour texture
// and that legends and the 2D map draw from.
#include <QImage>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CappedRead.h"

class QPainter;

namespace hx {

// Palette files of both kinds (depth ".cpt", seabed class ".rh"/".rhd"):
// the editors write a few KB; anything much larger is not one.
inline constexpr FileCap kPaletteFileCap{64 * 1024, "palette"};

// A palette file that cannot be opened or read, or is larger than a palette.
class EDepthPaletteError : public std::runtime_error {
 public:
  explicit EDepthPaletteError(const std::string& what) : std::runtime_error(what) {}
};

#pragma pack(push, 1)
// One band: values and colours as three bytes blue, green, red.
struct TDepthPaletteEntry {
  int32_t Z1;
  int32_t Z2;
  std::array<uint8_t, 3> Colour1;
  std::array<uint8_t, 3> Colour2;
};
#pragma pack(pop)
static_assert(sizeof(TDepthPaletteEntry) == 14);

// One line of a palette file.
struct TPaletteLine {
  int32_t Z1;  // rounded, halves to even
  int32_t Red1, Green1, Blue1;
  int32_t Z2;
  int32_t Red2, Green2, Blue2;
};

// The line's eight numbers (Z1 as a real, three integers, Z2 as a real, three
// integers, blank- or tab-separated; anything after them is ignored); nothing
// for a line that does not start with eight numbers (a comment, a GMT B, F or
// N line, a blank or short line).
std::optional<TPaletteLine> ReadPaletteLine(std::string_view Line);
// Every band line of a palette text, in order.
std::vector<TPaletteLine> ReadPaletteLines(std::string_view Text);
// A band line as the palette creator writes it: the components "%3D", the
// eight fields joined by single blanks.
std::string FormatPaletteLine(const TPaletteLine& Line);

// Colours given as red in bits 16..23, green 8..15, blue 0..7.
inline constexpr uint32_t kPaletteGrey = 0x808080;   // 8421504
inline constexpr uint32_t kPaletteWhite = 0xFFFFFF;  // 16777215

class TDepthPalette {
 public:
  static constexpr int kStripWidth = 512;

  // Empty, GreyFill and NegativeDepths off, then the suite's palette 0 (a
  // palette 0 that cannot be read leaves it empty, with a boot-log line).
  TDepthPalette();
  // Empty, without loading anything.
  struct NoLoad {};
  explicit TDepthPalette(NoLoad);

  // The highest land height of the terrain; above 0 the strip gets land.
  int32_t LandTop = 0;
  // Land grey (true) or white (false).
  bool GreyFill = false;
  int32_t StripStart = 0;
  int32_t StripEnd = 0;
  // Blend within each band (true) or paint each band its start colour.
  bool Smooth = true;
  // Kept for the owner, who passes its depth range negated when set.
  bool NegativeDepths = false;

  // 512 x 1, 24 bits (QImage::Format_RGB888), replaced at every build.
  const QImage& Strip() const { return strip_; }

  // The file "pal" + N + ".cpt" of the suite's palettes folder of the data
  // folder; EDepthPaletteError when it cannot be opened.
  void LoadPalette(int N);
  // Any palette file (a user palette); EDepthPaletteError when it cannot be
  // opened. The entries are replaced only when the file was read.
  void LoadPaletteFile(const std::string& Path);
  // The suite's palette file N.
  static std::string PalettePath(int N);

  // Appends a band (each colour component taken modulo 256); its index.
  int AddEntry(int32_t Z1, int32_t Z2, int Red1, int Green1, int Blue1, int Red2, int Green2, int Blue2);
  void Clear() { entries_.clear(); }
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  // A copy of band N.
  TDepthPaletteEntry GetEntry(int N) const { return entries_.at(static_cast<size_t>(N)); }

  // Stores LandTop and spreads the bands evenly from Deep over |Deep - Shallow|.
  void SpreadDepths(int32_t Shallow, int32_t Deep, int32_t LandTop);
  // Renders the strip (and StripStart, StripEnd) from the bands.
  void BuildStrip();
  // The blend inside a band: F = A / B clamped to 0..1, each component
  // F x Colour2 + (1 - F) x Colour1, halves to even. Colours and result are
  // 0xRRGGBB.
  static uint32_t BlendColour(int A, int B, uint32_t Colour1, uint32_t Colour2);
  bool SetGreyFill(bool Value) { return GreyFill = Value; }

 private:
  std::vector<TDepthPaletteEntry> entries_;
  QImage strip_;
};

// A band colour as 0xRRGGBB.
uint32_t EntryColour(const std::array<uint8_t, 3>& BGR);

// Fills (Left, Top) .. (Right, Bottom), right and bottom edges excluded, with
// a vertical gradient from TopColour to BottomColour (0xRRGGBB).
void FillGradientRect(QPainter& Canvas, int Left, int Top, uint32_t TopColour, uint32_t BottomColour, int Right,
                      int Bottom);

}  // namespace hx
