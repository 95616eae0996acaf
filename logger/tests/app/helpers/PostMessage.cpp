// hxpostmsg CLASS CAPTION MSG WPARAM LPARAM: posts one window message from a
// process of its own; exits 0 when a live window took it, 1 when none did.
#include <QCoreApplication>
#include <cstdlib>

#include "platform/Messages.h"

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  QCoreApplication app(argc, argv);
  const auto msg = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  return hx::PostMessageTo(argv[1], argv[2], msg, std::atoll(argv[4]), std::atoll(argv[5])) ? 0 : 1;
}
