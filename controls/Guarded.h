#pragma once
// Runs a handler of a control from a Qt event so that no exception leaves the
// event: the failure is told to the user as "Error in <where>. Error = ...".
#include <exception>
#include <string>

#include "foundation/UserMessage.h"

namespace hx {

template <class F>
void Guarded(const char* where, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    ShowUserMessage(std::string("Error in ") + where + ". Error = " + e.what());
  } catch (...) {
    ShowUserMessage(std::string("Error in ") + where + ". Error = unknown");
  }
}

}  // namespace hx
