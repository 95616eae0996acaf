#pragma once
// Colours as the suite's files write them, and the small colour files beside
// boat models. A colour value is 32-bit 0x00BBGGRR (red in the low byte); the
// system colours are 0xFF000000 plus their index.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CappedRead.h"

namespace hx {

// The standard colour names of the suite's files.
inline constexpr int32_t kClBlack = 0x000000;
inline constexpr int32_t kClRed = 0x0000FF;
inline constexpr int32_t kClBlue = 0xFF0000;
inline constexpr int32_t kClGray = 0x808080;
inline constexpr int32_t kClSilver = 0xC0C0C0;

// A colour as text: its name ("clRed", "clSkyBlue", "clBtnFace", ...) when it
// has one, else "$" and eight upper-case hexadecimal digits ("$00123456").
std::string ColourName(int32_t colour);

// Reads a colour name (any letter case), "$" or "0x" hexadecimal, or a
// decimal integer; blanks around are allowed. False for anything else, and
// for numbers outside 32 bits.
bool TryTextToColour(std::string_view text, int32_t& colour);
// The colour a text names (as TryTextToColour reads it); fallback for a text
// that names none.
int32_t ColourFromName(std::string_view name, int32_t fallback = kClBlack);

// The colour to paint: 0xRRGGBB. System colours take the usual values of a
// light desktop theme; clNone and clDefault read as white.
uint32_t ColourToRgb(int32_t colour);
// The colour value of a 0xRRGGBB.
int32_t RgbToColour(uint32_t rgb);

// The lines of a text file whose lines end in CR LF or LF; a last line
// without an end counts. False (with the reason in *error) when the file
// cannot be read, or, with a cap, is larger than it (platform/CappedRead.h:
// the reason is then the cap's text alone).
bool LoadTextLines(const std::string& path, std::vector<std::string>& lines, std::string* error = nullptr,
                   const FileCap* cap = nullptr);

// Boat colour files (".col"): five colour lines, kept lines after them.
inline constexpr FileCap kColourFileCap{16 * 1024, "colour file"};

// Writes the lines, each ended by CR LF, in Windows-1252 when it holds every
// line, else in UTF-8, replacing the file at once (the old
// content stays when anything fails). A file or folder without any write
// permission bit counts as read-only, even for root. False (with the reason in
// *error) when the file cannot be written.
bool SaveTextLines(const std::string& path, const std::vector<std::string>& lines, std::string* error = nullptr);

}  // namespace hx
