// Files written whole or not at all.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/WholeFile.h"
#include "platform/testsupport/Bounded.h"
#include "platform/testsupport/TempPrefix.h"

namespace fs = std::filesystem;
using namespace hx;

namespace {

// Returns the bytes unchanged, so that line ends compare exactly. A file that cannot be opened
// gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Sorted because directory iteration has no fixed order, which lets a test compare the result with
// a literal list.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A write that fails part-way (the disk full: the process may write no file
// beyond `room` bytes) leaves the old file as it was and nothing beside it;
// the same write with room enough replaces it.
TEST(WholeFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  hx::testing::TempPrefix prefix;
  const std::string folder = prefix.path() + "/w";
  fs::create_directories(folder);
  const std::string path = folder + "/target.txt";
  const std::string old = "old contents\r\n";
  ASSERT_TRUE(WriteFileWhole(path, old));
  const std::string small(60, 's'), big(100000, 'x');
  // The room is smaller than the contents in each case, down to a single missing byte: 59 for 60
  // and 99999 for 100000. The two sizes try both a short write and one of many blocks.
  const struct {
    const std::string& bytes;
    rlim_t room;
  } cases[] = {{small, 0}, {small, 5}, {small, 59}, {big, 0}, {big, 1}, {big, 4096}, {big, 99999}};
  for (const auto& [bytes, room] : cases) {
    const int rc = hx::testing::RunBounded(
        [&] {
          // By default SIGXFSZ ends the process. With it ignored, a write beyond the limit fails
          // with an error that WriteFileWhole can handle.
          std::signal(SIGXFSZ, SIG_IGN);
          const rlimit full{room, room};
          // Set in the child because the hard limit is lowered too, and an ordinary process cannot
          // raise that again. Exit code 2 means the limit was not set, 1 that the write wrongly
          // succeeded, and 3 that it failed without an error text.
          if (setrlimit(RLIMIT_FSIZE, &full) != 0) return 2;
          std::string error;
          if (WriteFileWhole(path, bytes, &error)) return 1;
          return error.empty() ? 3 : 0;
        },
        std::chrono::seconds(5));
    EXPECT_EQ(rc, 0) << bytes.size() << " in " << room;
    EXPECT_EQ(ReadAll(path), old) << bytes.size() << " in " << room;
    // A temporary file left behind by the failed write would show up here as a second name.
    EXPECT_EQ(Names(folder), std::vector<std::string>{"target.txt"}) << bytes.size() << " in " << room;
  }
  ASSERT_TRUE(WriteFileWhole(path, big));
  EXPECT_EQ(ReadAll(path), big);
  // A folder that is not there: refused, nothing made.
  std::string error;
  EXPECT_FALSE(WriteFileWhole(folder + "/none/x.txt", "x", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(folder + "/none"));
}

TEST(WholeFile, PermissionsAreKeptOrOwnerOnly) {
  hx::testing::TempPrefix prefix;
  const std::string kept = prefix.path() + "/kept.txt";
  ASSERT_TRUE(WriteFileWhole(kept, "a"));
  // Group read differs from the owner-only mode, so the check below shows that the rewrite took
  // over the mode of the existing file.
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                  fs::perm_options::replace);
  ASSERT_TRUE(WriteFileWhole(kept, "b"));
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string secret = prefix.path() + "/secret.txt";
  ASSERT_TRUE(WriteFileWhole(secret, "s", nullptr, true));
  EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadAll(secret), "s");
  // An empty file is a file.
  ASSERT_TRUE(WriteFileWhole(prefix.path() + "/empty.txt", ""));
  EXPECT_EQ(fs::file_size(prefix.path() + "/empty.txt"), 0u);
}

TEST(WholeFile, CopiesAreWholeOrAbsent) {
  hx::testing::TempPrefix prefix;
  const std::string from = prefix.path() + "/from.bin", to = prefix.path() + "/to.bin";
  std::string bytes(70000, '\0');
  // The factor 7 is odd, so the bytes run through all 256 values, zero included, before repeating.
  // A copy that stops at a zero byte would be noticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  ASSERT_TRUE(WriteFileWhole(from, bytes));
  const int rc = hx::testing::RunBounded(
      [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        // 1000 of 70000 bytes fit, so the copy breaks off early, and the target must not appear at
        // all.
        const rlimit full{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &full);
        return CopyFileWhole(from, to) ? 1 : 0;
      },
      std::chrono::seconds(5));
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(fs::exists(to));
  ASSERT_TRUE(CopyFileWhole(from, to));
  EXPECT_EQ(ReadAll(to), bytes);
  std::string error;
  EXPECT_FALSE(CopyFileWhole(prefix.path() + "/missing.bin", to, &error));
  // A missing source must not cost the target its earlier contents.
  EXPECT_EQ(ReadAll(to), bytes);
}

}  // namespace
