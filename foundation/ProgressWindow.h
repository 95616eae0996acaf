#pragma once
// The progress window as long work sees it: messages 1124 and 1147 with a
// code in wParam and a value in lParam (the codes are the progress window's,
// controls/Progress.h). Safe to call from any thread; the call never waits for
// the window.
namespace hx {

class IProgressWindow {
 public:
  virtual ~IProgressWindow() = default;
  virtual void Post(int message, int wParam, int lParam) = 0;
};

constexpr int kProgressBarMessage = 1124;  // bar position, stage, show and hide
constexpr int kProgressMessage = 1147;     // counts and step texts

}  // namespace hx
