#pragma once
// Cuts a byte stream (a serial port's chunks, or one UDP datagram) into NMEA
// lines. A line ends at LF; a CR before it belongs to the ending. A line that
// grows beyond kMaxLine bytes is dropped whole, and the assembler holds no
// more than that while it waits for the LF that ends it.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace hx {

class LineAssembler {
 public:
  static constexpr size_t kMaxLine = 4096;
  using Sink = std::function<void(const std::string& line)>;

  // Appends bytes; every complete, non-empty line goes to sink in order.
  void Feed(std::string_view bytes, const Sink& sink);
  // Ends the pending line as if an LF followed (the end of a datagram).
  void Flush(const Sink& sink);
  // Forgets the pending bytes (a port closed).
  void Reset();
  size_t Pending() const { return pending_.size(); }
  // Lines dropped for their length so far.
  size_t Dropped() const { return dropped_; }

 private:
  void Emit(const Sink& sink);

  std::string pending_;
  bool overlong_ = false;
  size_t dropped_ = 0;
};

}  // namespace hx
