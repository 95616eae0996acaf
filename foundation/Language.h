#pragma once
// The user-interface text table: "language.txt" in a folder, one name=value
// line per text; a caption is replaced by the value stored for its name.
#include <string>
#include <utility>
#include <vector>

namespace hx {

// The Windows language id of the user's default language, from the system
// locale (1033 US English, 2057 British English, 1044 Norwegian, ...); 0
// when it has none here. LangIdForLocale takes a locale name ("en_US").
int UserDefaultLangId();
int LangIdForLocale(const std::string& localeName);

class TLanguage {
 public:
  // Loads Folder/language.txt once; writes an empty one when it is missing.
  explicit TLanguage(const std::string& Folder);

  // The text stored for Name (names without regard to case, the first line
  // of a name counts); Name itself when there is none or it is empty.
  void Translate(const std::string& Name, std::string& Text) const;
  std::string Translate(const std::string& Name) const;

  const std::string& FileName() const { return FileName_; }

 private:
  std::string FileName_;
  std::vector<std::pair<std::string, std::string>> Items_;
};

}  // namespace hx
