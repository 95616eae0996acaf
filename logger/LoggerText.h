#pragma once
// Small text and number helpers of the logger's hot path: lenient number
// reading that never depends on the locale, trimming, and the shortest
// decimal form the settings file stores.
#include <cstdint>
#include <string>
#include <string_view>

namespace hx::logtext {

// Blanks and control characters off both ends.
std::string_view Trim(std::string_view s);
std::string TrimCopy(std::string_view s);

// A decimal number: blanks around, optional sign, "." or "," as the decimal
// separator, optional exponent. False for anything else.
bool ParseNumber(std::string_view text, double& value);
// The number, or 0 when the text is not one.
double NumberOrZero(std::string_view text);
// A whole number (decimal), blanks around, optional sign.
bool ParseInt(std::string_view text, int64_t& value);

// Shortest decimal text with "." that reads back to the same double:
// 0.001 -> "0.001", 10 -> "10".
std::string ShortestFloat(double value);

// Nearest integer with halves to the even neighbour; 0 for values that are
// not finite or out of range.
int64_t RoundEven(double value);

// Pattern "0.00"-style fixed decimals with halves away from zero on the
// exact binary value.
std::string Fixed(double value, int decimals);

}  // namespace hx::logtext
