/*
 * Picks a Windows language id for a locale and translates captions through a name=value file.
 * TLanguage reads language.txt once in its constructor, decodes it and keeps the pairs in file
 * order; later lookups only scan that list and never go back to disk. A name that is not found
 * comes back as itself, so a missing or empty file leaves captions as they are.
 */
#include "foundation/Language.h"

#include <QLocale>
#include <QString>

#include <fstream>
#include <sstream>

#include "platform/CaseFs.h"
#include "platform/Prefix.h"
#include "platform/TextCodec.h"
#include "platform/WholeFile.h"

namespace hx {

int LangIdForLocale(const std::string& localeName) {
  const QLocale l(QString::fromStdString(localeName));
  struct Entry {
    QLocale::Language language;
    QLocale::Territory territory;  // AnyTerritory: any
    int id;
  };
  static const Entry kIds[] = {
      {QLocale::English, QLocale::UnitedStates, 1033}, {QLocale::English, QLocale::UnitedKingdom, 2057},
      {QLocale::English, QLocale::Australia, 3081},    {QLocale::English, QLocale::Canada, 4105},
      {QLocale::English, QLocale::Ireland, 6153},      {QLocale::English, QLocale::NewZealand, 5129},
      {QLocale::English, QLocale::AnyTerritory, 2057}, {QLocale::NorwegianBokmal, QLocale::AnyTerritory, 1044},
      {QLocale::NorwegianNynorsk, QLocale::AnyTerritory, 2068}, {QLocale::Danish, QLocale::AnyTerritory, 1030},
      {QLocale::Swedish, QLocale::AnyTerritory, 1053}, {QLocale::Icelandic, QLocale::AnyTerritory, 1039},
      {QLocale::Faroese, QLocale::AnyTerritory, 1080}, {QLocale::Finnish, QLocale::AnyTerritory, 1035},
      {QLocale::German, QLocale::AnyTerritory, 1031},  {QLocale::Dutch, QLocale::AnyTerritory, 1043},
      {QLocale::French, QLocale::AnyTerritory, 1036},  {QLocale::Spanish, QLocale::AnyTerritory, 3082},
      {QLocale::Portuguese, QLocale::AnyTerritory, 2070}, {QLocale::Russian, QLocale::AnyTerritory, 1049},
      {QLocale::Polish, QLocale::AnyTerritory, 1045},  {QLocale::Japanese, QLocale::AnyTerritory, 1041},
  };
  // The first match wins, so rows with a territory must stand before the AnyTerritory row of their
  // language. South African English passes the six specific rows and gets 2057.
  for (const auto& e : kIds)
    if (e.language == l.language() && (e.territory == QLocale::AnyTerritory || e.territory == l.territory()))
      return e.id;
  return 0;
}

int UserDefaultLangId() { return LangIdForLocale(QLocale::system().name().toStdString()); }


TLanguage::TLanguage(const std::string& Folder) {
  FileName_ = ResolveCase(JoinPath(Folder, "language.txt"));
  std::ifstream in(FileName_, std::ios::binary);
  if (!in) {
    // Items_ stays empty on this path, so Translate returns the names themselves.
    WriteFileWhole(FileName_, "");  // failures are silent
    return;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::istringstream lines(DecodeLegacyText(ss.str()));
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    // The mark can only stand at the start of the text. Left in place it would become part of the
    // first name, which would then never match.
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first = false;
    // The file is opened as binary and getline splits at the line feed only, so a CRLF file would
    // otherwise leave a carriage return at the end of every value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only the first "=" divides the line, so "a=b=c" stores "b=c" under "a". Spaces around it are
    // kept as part of name or value.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    Items_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
}

void TLanguage::Translate(const std::string& Name, std::string& Text) const {
  for (const auto& [name, value] : Items_) {
    if (!SameNameCI(name, Name)) continue;
    // An empty value ends the search too; a later line with the same name is not consulted.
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
