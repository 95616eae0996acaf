// The file finder on a real tree with names in mixed case and a link loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

#include "controls/FindFile.h"
#include "platform/testsupport/TempPrefix.h"

namespace {

using namespace hx;
namespace fs = std::filesystem;

// The fixture holds one finder tree per test. gtest builds a new object for every test, so a mode
// or link changed in one test does not reach the next. TempPrefix supplies the base path, and all
// expected names are given relative to root_.
class FindFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = prefix_.path() + "/data";
    fs::create_directories(root_ + "/Profiles/Old");
    fs::create_directories(root_ + "/.hidden");
    // The folders are made first because ofstream creates files but no directories. The names
    // differ in case on purpose, and two paths carry a leading dot.
    for (const char* f : {"/Profiles/Skipper.profile", "/Profiles/MATE.PROFILE", "/Profiles/notes.txt",
                          "/Profiles/Old/Winter.Profile", "/Profiles/.secret.profile", "/.hidden/x.profile",
                          "/readme", "/AllUsers.profile"})
      std::ofstream(root_ + f) << "x";
    ::chmod((root_ + "/Profiles/MATE.PROFILE").c_str(), 0444);
    // A link back up: following it would never end.
    fs::create_directory_symlink(root_, root_ + "/Profiles/Old/loop");
  }
  // Runs the finder once and returns what it reported, relative to root_. OnFound refers to the
  // local set, so it serves this call only, and other callers of Execute must install their own.
  // Without folders an OnNewFolder from an earlier call stays in place and goes on filling that
  // caller's vector, which must still exist.
  std::set<std::string> Run(TFindFile& f, std::vector<std::string>* folders = nullptr) {
    std::set<std::string> found;
    f.OnFound = [&found, this](TFindFile*, const std::string& folder, TSearchRec& r) {
      found.insert(folder.substr(root_.size()) + "/" + r.Name);
    };
    if (folders)
      f.OnNewFolder = [folders, this](TFindFile*, const std::string& folder, bool&) {
        folders->push_back(folder.substr(root_.size()));
      };
    f.Execute();
    return found;
  }
  hx::testing::TempPrefix prefix_;
  std::string root_;
};

TEST_F(FindFileTest, MaskWithoutRegardToCaseOneFolder) {
  TFindFile f;
  f.SetFilename("*.profile");
  f.SetSubfolders(false);
  f.SetLocation(root_ + "/profiles/");  // another case, a trailing separator
  EXPECT_EQ(f.Location(), root_ + "/profiles");
  // The reported folder has the case found on disk, "/Profiles", although the location was set as
  // "/profiles". The dotted name matches the mask but is left out, and Winter.Profile lies one
  // folder too deep.
  EXPECT_EQ(Run(f), (std::set<std::string>{"/Profiles/MATE.PROFILE", "/Profiles/Skipper.profile"}));
}

TEST_F(FindFileTest, SubfoldersAttributesAndTheLinkLoop) {
  TFindFile f;
  f.SetLocation(root_);
  f.SetFilename("*.profile");
  std::vector<std::string> folders;
  EXPECT_EQ(Run(f, &folders), (std::set<std::string>{"/AllUsers.profile", "/Profiles/MATE.PROFILE",
                                                      "/Profiles/Skipper.profile", "/Profiles/Old/Winter.Profile"}));
  // A vector, so the order counts: a folder is announced before those below it, and the start
  // folder comes first as "". Neither ".hidden" nor the link is announced.
  EXPECT_EQ(folders, (std::vector<std::string>{"", "/Profiles", "/Profiles/Old"}));

  // Read-only files only.
  f.SetAttributes(ffReadonly);
  EXPECT_EQ(Run(f), std::set<std::string>{"/Profiles/MATE.PROFILE"});

  // Folders (the link is reported, never entered).
  f.SetFilename("*.*");
  f.SetAttributes(ffDirectory);
  EXPECT_EQ(Run(f), (std::set<std::string>{"/Profiles", "/Profiles/Old", "/Profiles/Old/loop"}));

  // A name without a dot takes ".*": "readme" and "readme.txt" alike.
  f.SetAttributes(ffNormal | ffArchive);
  f.SetFilename("README");
  EXPECT_EQ(Run(f), std::set<std::string>{"/readme"});

  // A folder skipped by the new-folder handler is skipped with all below it.
  f.SetFilename("*.profile");
  f.OnNewFolder = nullptr;
  std::set<std::string> found;
  f.OnFound = [&found, this](TFindFile*, const std::string& folder, TSearchRec& r) {
    found.insert(folder.substr(root_.size()) + "/" + r.Name);
  };
  // Only "/Profiles" itself ends this way, "/Profiles/Old" does not. Winter.Profile can therefore
  // be missing only if the whole branch is dropped.
  f.OnNewFolder = [](TFindFile*, const std::string& folder, bool& ignore) { ignore = folder.ends_with("Profiles"); };
  f.Execute();
  EXPECT_EQ(found, std::set<std::string>{"/AllUsers.profile"});
}

TEST_F(FindFileTest, BadNamesAndFoldersAndTrailingSeparators) {
  TFindFile f;
  EXPECT_EQ(f.Filename(), "*.*");
  EXPECT_TRUE(f.Subfolders());
  try {
    f.SetFilename("profiles/*.profile");
    FAIL();
  } catch (const EFindFileError& e) {
    EXPECT_STREQ(e.what(), "profiles/*.profile\n\rInvalid filename specified");
  }
  try {
    f.SetLocation(root_ + "/missing/");
    FAIL();
  } catch (const EFindFileError& e) {
    // The message names the folder without its last separator, so the name is trimmed before the
    // folder is looked up.
    EXPECT_EQ(std::string(e.what()), root_ + "/missing\n\rdirectory does not exists");
  }
  struct Row {
    const char *in, *out;
  };
  // A separator that is itself the root stays, since "C:" or an empty string would mean another
  // place: "C:\" is kept, while "C:\data\" becomes "C:\data".
  for (Row r : {Row{"C:\\", "C:\\"}, Row{"C:\\data\\", "C:\\data"}, Row{"\\", "\\"}, Row{"/", "/"},
                Row{"/data/", "/data"}, Row{"", ""}, Row{"data", "data"}})
    EXPECT_EQ(RemoveTrailingBackslash(r.in), r.out) << r.in;
  EXPECT_TRUE(TFindFile::MatchesMask("Skipper.PROFILE", "*.profile"));
  EXPECT_TRUE(TFindFile::MatchesMask("a1.txt", "A?.TXT"));
  // The question mark stands for one character: "a1.txt" fits and "a12.txt" has one too many.
  EXPECT_FALSE(TFindFile::MatchesMask("a12.txt", "a?.txt"));
}

}  // namespace
