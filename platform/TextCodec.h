#pragma once
// Windows-1252 on disk and in shared memory, UTF-8 in the programs.
#include <string>
#include <string_view>

namespace hx {

// Every byte maps to a character (the five undefined bytes map to U+FFFD).
std::string Cp1252ToUtf8(std::string_view bytes);

// Characters that Windows-1252 cannot hold become '?'; *lossless (when given)
// tells whether every character made it. Invalid UTF-8 bytes count as lost.
std::string Utf8ToCp1252(std::string_view utf8, bool* lossless = nullptr);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Text read from a file that may be in either form: UTF-8 when it is valid
// UTF-8, else Windows-1252.
std::string DecodeLegacyText(std::string_view bytes);

}  // namespace hx
