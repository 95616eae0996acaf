#pragma once
// The control panel's access password, kept in "wakrel.sys" in the data
// folder. The file exists exactly while a password is set. Its first line
// holds the lower-cased password as a salted PBKDF2-SHA-256 hash, never the
// password itself; a file with no lines stands for the empty password. A file
// of an older installation that holds the password in clear text is still
// accepted, and rewritten as a hash when that password is entered.
#include <string>

namespace hx {

enum class PanelAccess { Granted, GrantedBySupportCode, Refused };

class PanelPassword {
 public:
  static constexpr int kIterations = 120000;
  static constexpr char kScheme[] = "pbkdf2-sha256";

  // An empty path means <data folder>/wakrel.sys, resolved at each use.
  explicit PanelPassword(std::string path = {});
  std::string Path() const;

  bool Exists() const;
  // Whether the entry (any case) is the stored password. False when the
  // file cannot be read.
  bool Matches(const std::string& entry) const;
  // The gate: the stored password, else today's support code (as given).
  PanelAccess Check(const std::string& entry, const std::string& supportCode) const;
  // Writes the file anew with the lower-cased password's hash. Nothing is
  // written for an empty password; false then and on a write failure.
  bool Store(const std::string& password);
  // True when the file existed and is gone.
  bool Delete();

  // The stored line for a lower-cased password with a given salt.
  static std::string HashLine(const std::string& lowered, const std::string& salt, int iterations = kIterations);
  static std::string Lower(const std::string& text);

 private:
  bool ReadFirstLine(std::string& line, bool& hasLine) const;
  std::string path_;
};

}  // namespace hx
