#pragma once
// INI-style text files shared between programs: "[Section]" lines and
// "Key=Value" lines. Sections and keys are compared without regard to case,
// the order of lines and anything not touched is kept, values are stored raw
// (paths hold "\" and must come back as written). Every operation is one
// open-access-close cycle; a change is read-modify-write under a lock file
// with an atomic replace, so several programs can share a file and no write is
// lost. Text is UTF-8 in the program; on disk Windows-1252 when it can hold
// the text, else UTF-8 (reading accepts both).
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace hx {

class EIniError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A section, key or value that the file cannot hold (see IniDocument::Set).
class EIniRefused : public EIniError {
 public:
  using EIniError::EIniError;
};

// The parsed contents of one file; used inside IniFile::Update for changes
// that must happen together.
class IniDocument {
 public:
  static IniDocument Parse(const std::string& utf8Text);
  std::string Serialize() const;

  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  // Set and AddSection throw EIniError, changing nothing, for a section,
  // key or value holding a line break or NUL, a key holding "=" or a section
  // holding "]".
  void Set(const std::string& section, const std::string& key, const std::string& value);
  bool DeleteKey(const std::string& section, const std::string& key);
  bool EraseSection(const std::string& section);
  void AddSection(const std::string& section);  // no-op when present
  bool HasSection(const std::string& section) const;
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(const std::string& section) const;
  std::vector<std::pair<std::string, std::string>> Values(const std::string& section) const;

  static void CheckSection(const std::string& section);
  static void CheckKey(const std::string& key);
  static void CheckValue(const std::string& value);

  bool crlf = false;  // line ends of the file as read; kept on write

 private:
  struct Line {
    std::string text;     // the raw line (without its end)
    std::string section;  // for a section line: its name
    std::string key;      // for a key line: its name (trimmed)
    enum Kind { Other, Section, Key } kind = Other;
  };
  std::vector<Line> lines_;
  int FindSection(const std::string& section) const;  // index of its header or -1
  int SectionEnd(int header) const;                   // one past its last line
};

class IniFile {
 public:
  explicit IniFile(std::string path);
  const std::string& Path() const { return path_; }

  // Reads never create the file. A missing file or key reads as nothing;
  // a file that exists but cannot be read throws EIniError.
  std::optional<std::string> Read(const std::string& section, const std::string& key) const;
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  bool SectionExists(const std::string& section) const;
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(const std::string& section) const;
  std::vector<std::pair<std::string, std::string>> Values(const std::string& section) const;
  IniDocument Load() const;  // whole file; empty when missing

  // Changes create the file (and its folder) when needed; failures throw
  // EIniError with the reason.
  void Write(const std::string& section, const std::string& key, const std::string& value);
  void DeleteKey(const std::string& section, const std::string& key);
  void EraseSection(const std::string& section);
  // Applies several changes in one locked cycle; the file is written only
  // when fn returns true.
  void Update(const std::function<bool(IniDocument&)>& fn);

 private:
  std::string path_;
};

}  // namespace hx
