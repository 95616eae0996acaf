#pragma once
// The build a program came from, written into one small generated source at
// build time (cmake/BuildInfo.cmake): the number of commits in the history of
// the checkout it was built from and the date of the last one, as
// "mm-dd-yyyy". "0" and an empty date when the checkout had no history.
namespace hx {

const char* BuildNumberText();
const char* BuildDateText();

}  // namespace hx
