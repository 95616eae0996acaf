#pragma once
// Reading a small file from outside (palettes, colour files): its size is
// checked against a written-down cap before anything is allocated for it,
// and no more than the cap is ever read, so a huge or endless file is
// refused at once instead of being parsed for seconds.
#include <cstdint>
#include <string>

class QByteArray;

namespace hx {

struct FileCap {
  std::uintmax_t bytes;
  const char* what;  // for the message: "palette", "colour file"
};

enum class CappedRead { Ok, CannotOpen, CannotRead, TooLarge };

// The file's bytes in out when it is within the cap; else why (the system's
// text, or "the file holds N bytes, more than a <what>'s <cap>") in *reason.
CappedRead ReadFileCapped(const std::string& path, const FileCap& cap, QByteArray& out, std::string* reason = nullptr);

}  // namespace hx
