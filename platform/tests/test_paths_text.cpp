/*
 * Compares path mapping, lookup without regard to case and text conversion with fixed expected
 * values, all inside the test process. Tests that depend on the prefix or create files open a
 * temporary prefix first; joining paths and converting text need none. The lookup tests build a
 * small tree whose spelling differs from the one asked for, so the returned path shows which parts
 * came from the disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/CaseFs.h"
#include "platform/Prefix.h"
#include "platform/TextCodec.h"
#include "platform/testsupport/TempPrefix.h"

namespace fs = std::filesystem;
using namespace hx;

TEST(Prefix, MapsWindowsPathsOntoThePrefix) {
  hx::testing::TempPrefix p;
  // The drive letter is lowered and backslashes turn into slashes. A trailing delimiter stays,
  // except for a bare root: "C:\" gives "drive_c" without one. A path without a drive is not put
  // under the prefix.
  struct {
    const char* in;
    std::string out;
  } cases[] = {
      {"C:\\Halvorix3D", p.path() + "/drive_c/Halvorix3D"},
      {"c:\\Halvorix3D\\data\\", p.path() + "/drive_c/Halvorix3D/data/"},
      {"C:\\", p.path() + "/drive_c"},
      {"C:/Ondrix95/Exe/SharedMem2.txt", p.path() + "/drive_c/Ondrix95/Exe/SharedMem2.txt"},
      {"D:\\maps", p.path() + "/drive_d/maps"},
      {"profiles\\Inshore.profile", "profiles/Inshore.profile"},
      {"", ""},
  };
  for (auto& c : cases) EXPECT_EQ(MapWindowsPath(c.in), c.out) << c.in;
  EXPECT_EQ(DriveCPath(), p.path() + "/drive_c");
}

TEST(Prefix, DefaultsToHomeAndHashesThePath) {
  hx::testing::TempPrefix p;
  EXPECT_EQ(PrefixPath(), p.path());
  // The trailing slash must go, or one folder would have two spellings and therefore two hashes.
  setenv("HALVORIX_PREFIX", (p.path() + "/sub/").c_str(), 1);
  EXPECT_EQ(PrefixPath(), p.path() + "/sub");
  unsetenv("HALVORIX_PREFIX");
  std::string home = getenv("HOME") ? getenv("HOME") : "/tmp";
  EXPECT_EQ(PrefixPath(), fs::path(home + "/.halvorix3d").lexically_normal().string());
  // Puts the temporary prefix back, so that the hash below and the rest of the program do not work
  // on the user's own folder.
  setenv("HALVORIX_PREFIX", p.path().c_str(), 1);
  // FNV-1a 64 reference values.
  EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(PrefixHash().size(), 16u);
}

TEST(Prefix, JoinPath) {
  // A leading delimiter in the second part does not make it absolute; the two parts are joined
  // with a single slash.
  EXPECT_EQ(JoinPath("/a/data", "\\profiles\\x.profile"), "/a/data/profiles/x.profile");
  EXPECT_EQ(JoinPath("/a/data/", "bathymetry.fdb"), "/a/data/bathymetry.fdb");
  EXPECT_EQ(JoinPath("/", "x"), "/x");
  EXPECT_EQ(JoinPath("", "x\\y"), "x/y");
  EXPECT_EQ(ExcludeTrailingDelimiter("C:\\x\\"), "C:\\x");
  // The root is nothing but its delimiter, so it is kept.
  EXPECT_EQ(ExcludeTrailingDelimiter("/"), "/");
}

TEST(CaseFs, ExistingEntriesWinWhateverTheCase) {
  hx::testing::TempPrefix p;
  fs::create_directories(p.path() + "/data/Profiles");
  std::ofstream(p.path() + "/data/BootLog.txt") << "x";
  EXPECT_EQ(ResolveCase(p.path() + "/DATA/bootlog.txt"), p.path() + "/data/BootLog.txt");
  // The folder takes its spelling from the disk, while the missing file keeps the caller's.
  EXPECT_EQ(ResolveCase(p.path() + "/data/profiles/Inshore.profile"), p.path() + "/data/Profiles/Inshore.profile");
  // A missing entry keeps the caller's spelling, below the first missing part too.
  EXPECT_EQ(ResolveCase(p.path() + "/data/RHPalettes/A.rh"), p.path() + "/data/RHPalettes/A.rh");
  EXPECT_TRUE(FileExistsCI(p.path() + "/data/BOOTLOG.TXT"));
  // The folder exists, but it is not a file, so each check answers for its own kind.
  EXPECT_FALSE(FileExistsCI(p.path() + "/data/profiles"));
  EXPECT_TRUE(DirectoryExistsCI(p.path() + "/data/profiles"));
  // Existing parts are reused as "data/Profiles" instead of being created a second time in another
  // case; only "new" is made.
  EXPECT_EQ(ForceDirectoriesCI(p.path() + "/Data/profiles/new"), p.path() + "/data/Profiles/new");
  EXPECT_TRUE(DeleteFileCI(p.path() + "/data/bootlog.TXT"));
  EXPECT_FALSE(fs::exists(p.path() + "/data/BootLog.txt"));
  // Case folding must reach beyond ASCII, since names with Nordic letters occur.
  EXPECT_TRUE(SameNameCI("Ærøy", "ærØy"));
}

TEST(TextCodec, Windows1252RoundTrip) {
  // The last row has eight Cyrillic letters in sixteen UTF-8 bytes and gives eight question marks:
  // one for each character, not for each byte. The literal after \x80 is split because the hex
  // escape would otherwise swallow the 5.
  struct {
    std::string utf8;
    std::string cp;
    bool lossless;
  } cases[] = {
      {"Bodø", "Bod\xF8", true},
      {"€5 – “x”", "\x80" "5 \x96 \x93x\x94", true},
      {"ÆØÅ", "\xC6\xD8\xC5", true},
      {"Мурманск", "????????", false},
  };
  for (auto& c : cases) {
    bool ok = false;
    EXPECT_EQ(Utf8ToCp1252(c.utf8, &ok), c.cp);
    EXPECT_EQ(ok, c.lossless);
    // A lossy conversion cannot be reversed, so the way back is tried only for lossless rows.
    if (c.lossless) {
      EXPECT_EQ(Cp1252ToUtf8(c.cp), c.utf8);
    }
  }
  // Byte 0x81 has no character in Windows-1252 and becomes U+FFFD, the replacement character.
  EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xEF\xBF\xBD");
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
  // A lone 0xF8 is not valid UTF-8, so the text is read as Windows-1252; the next line is valid
  // UTF-8 and passes unchanged.
  EXPECT_EQ(DecodeLegacyText("Bod\xF8"), "Bodø");
  EXPECT_EQ(DecodeLegacyText("Bodø"), "Bodø");
}
