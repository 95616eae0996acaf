#pragma once
// The texts that explain the two data-status words to the user: the Errors
// memo of the "Incoming Data" window and the "Incoming data status" dialog.
#include <string>
#include <string_view>
#include <vector>

namespace hx {

// Lines of the Errors memo for the texts of the two flag fields, bit by bit;
// the reading stops at the first field that does not hold an integer.
std::vector<std::string> DataFlagLines(std::string_view flags1, std::string_view flags2);

// The status dialog's text for the two words, lines separated by CR LF.
std::string DataStatusText(int value1, int value2);

}  // namespace hx
