#pragma once
// Names the mark lists show: mark types and colours.
#include <cstdint>
#include <string>

namespace hx {

// "Fish", "Danger Sign", ... "Mooring Lines"; "Unknown" for any other type.
std::string MarkTypeName(int32_t markType);

// A colour value (red in the low byte) as the platform names it: "clRed",
// "clNavy", ... for the standard colours, else "$" and eight hex digits.
std::string ColourName(int32_t colour);

}  // namespace hx
