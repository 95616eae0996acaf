/*
 * Gathers bytes in pending_ across Feed calls until an LF arrives, then Emit delivers or drops the
 * line and clears the state for the next one.
 */
#include "logger/LineAssembler.h"

namespace hx {

// pending_ holds at most kMaxLine bytes of text plus the CR of a CR LF ending.
void LineAssembler::Emit(const Sink& sink) {
  if (!overlong_ && !pending_.empty() && pending_.back() == '\r') pending_.pop_back();
  if (overlong_ || pending_.size() > kMaxLine) {
    ++dropped_;
  } else if (!pending_.empty() && sink) {
    sink(pending_);
  }
  pending_.clear();
  overlong_ = false;
}

void LineAssembler::Feed(std::string_view bytes, const Sink& sink) {
  while (!bytes.empty()) {
    const size_t lf = bytes.find('\n');
    const std::string_view part = bytes.substr(0, lf);
    if (!overlong_) {
      // The extra byte leaves room for a CR: 4096 bytes plus CR pass, while 4097 bytes of text are
      // kept until Emit drops them.
      if (pending_.size() + part.size() > kMaxLine + 1) {
        overlong_ = true;
        pending_.clear();
      } else {
        pending_.append(part);
      }
    }
    if (lf == std::string_view::npos) return;
    Emit(sink);
    bytes.remove_prefix(lf + 1);
  }
}

void LineAssembler::Flush(const Sink& sink) {
  // An overlong line has an empty pending_, yet must still reach Emit to be counted.
  if (pending_.empty() && !overlong_) return;
  Emit(sink);
}

void LineAssembler::Reset() {
  pending_.clear();
  overlong_ = false;
}

}  // namespace hx
