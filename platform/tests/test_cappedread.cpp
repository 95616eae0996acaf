// Small files from outside read within a cap.
#include <gtest/gtest.h>

#include <QByteArray>
#include <fstream>

#include "platform/CappedRead.h"
#include "platform/testsupport/Bounded.h"
#include "platform/testsupport/TempPrefix.h"

using namespace hx;

namespace {

TEST(CappedRead, FilesUpToTheCapAreReadAndLargerOnesRefusedAtOnce) {
  hx::testing::TempPrefix prefix;
  // The name is used in the refusal's text, "more than a palette's 100". Sizes 100 and 101 sit on
  // either side of the cap, which is itself allowed.
  const FileCap cap{100, "palette"};
  const std::string path = prefix.path() + "/p.cpt";
  const struct {
    std::string file;
    size_t size;  // written first when the file is ours
    CappedRead result;
    std::string reason;
  } cases[] = {
      {path, 0, CappedRead::Ok, ""},
      {path, 100, CappedRead::Ok, ""},
      {path, 101, CappedRead::TooLarge, "the file holds 101 bytes, more than a palette's 100"},
      // A device without a size meets the cap as it is read.
      {"/dev/zero", 0, CappedRead::TooLarge, "the file holds more bytes than a palette's 100"},
      {prefix.path() + "/missing.cpt", 0, CappedRead::CannotOpen, "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + std::to_string(c.size));
    // Only the test's own file is rewritten, cut to exactly c.size bytes; the device and the
    // missing file are left alone.
    if (c.file == path) std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(c.size, 'x');
    // Run with a time limit, so a read of the endless device that ignored the cap would fail the
    // test instead of hanging it.
    const int rc = hx::testing::RunBounded(
        [&] {
          // Starts non-empty to show that a refused read clears the buffer.
          QByteArray bytes("stale");
          std::string reason;
          // Exit code 1 means a wrong result, 2 wrong bytes, 3 leftover bytes or a wrong reason.
          if (ReadFileCapped(c.file, cap, bytes, &reason) != c.result) return 1;
          if (c.result == CappedRead::Ok) return bytes == QByteArray(int(c.size), 'x') ? 0 : 2;
          return bytes.isEmpty() && reason == c.reason ? 0 : 3;
        },
        hx::testing::kPromptly);
    EXPECT_EQ(rc, 0);
  }
}

}  // namespace
