#pragma once
// Names the mark lists show: mark types and colours.
#include <cstdint>
#include <string>

#include "foundation/ColourText.h"  // ColourName

namespace hx {

// "Fish", "Danger Sign", ... "Mooring Lines"; "Unknown" for any other type.
std::string MarkTypeName(int32_t markType);

}  // namespace hx
