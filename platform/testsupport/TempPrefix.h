#pragma once
// A machine prefix of its own for one test: a fresh temporary folder that
// HALVORIX_PREFIX points at while the object lives.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace hx::testing {

class TempPrefix {
 public:
  TempPrefix() {
    const char* old = std::getenv("HALVORIX_PREFIX");
    if (old) old_ = old, hadOld_ = true;
    std::string base = (hadOld_ && !old_.empty()) ? old_ : std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(base);
    std::string tmpl = base + "/t-XXXXXX";
    char* made = mkdtemp(tmpl.data());
    path_ = made ? made : base + "/t-fallback";
    setenv("HALVORIX_PREFIX", path_.c_str(), 1);
  }
  ~TempPrefix() {
    if (hadOld_) setenv("HALVORIX_PREFIX", old_.c_str(), 1);
    else unsetenv("HALVORIX_PREFIX");
    std::error_code ec;
    if (!keep_) std::filesystem::remove_all(path_, ec);
  }
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;

  const std::string& path() const { return path_; }
  std::string driveC() const { return path_ + "/drive_c"; }
  void keep() { keep_ = true; }

 private:
  std::string path_;
  std::string old_;
  bool hadOld_ = false;
  bool keep_ = false;
};

}  // namespace hx::testing
