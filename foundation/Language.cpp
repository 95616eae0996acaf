#include "foundation/Language.h"

#include <fstream>
#include <sstream>

#include "platform/CaseFs.h"
#include "platform/Prefix.h"
#include "platform/TextCodec.h"

namespace hx {

TLanguage::TLanguage(const std::string& Folder) {
  FileName_ = ResolveCase(JoinPath(Folder, "language.txt"));
  std::ifstream in(FileName_, std::ios::binary);
  if (!in) {
    std::ofstream create(FileName_, std::ios::binary);  // failures are silent
    return;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::istringstream lines(DecodeLegacyText(ss.str()));
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first = false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    Items_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
}

void TLanguage::Translate(const std::string& Name, std::string& Text) const {
  for (const auto& [name, value] : Items_) {
    if (!SameNameCI(name, Name)) continue;
    Text = value.empty() ? Name : value;
    return;
  }
  Text = Name;
}

std::string TLanguage::Translate(const std::string& Name) const {
  std::string text;
  Translate(Name, text);
  return text;
}

}  // namespace hx
