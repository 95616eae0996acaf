/*
 * Edits INI text line by line, so comments, blank lines and the order of entries survive a change.
 * IniDocument holds the text as a list of classified lines; lookups scan that list, and edits
 * replace, insert or erase lines in it. IniFile keeps only a path: each read loads and parses the
 * file again, and each change goes through Update, which takes a lock, reloads, lets a callback
 * edit the document and writes the whole file back. LoadFile and SaveFile convert between the
 * file's encoding and the UTF-8 used in memory.
 */
#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/CaseFs.h"
#include "platform/TextCodec.h"
#include "platform/WholeFile.h"

namespace hx {
namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool HasNonAscii(const std::string& s) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and the test
  // would not hold.
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// How long a writer waits for another program's lock, and after how long a
// lock left by a crashed program counts as stale.
constexpr int kLockWaitMs = 10000;
constexpr int kStaleLockMs = 15000;

// A line break would start new lines of its own (new sections and keys), a NUL
// ends the text for many readers, "=" in a key and "]" in a section would be
// read back as something else: such names and values are refused.
std::string Shown(const std::string& text) {
  // Makes the refused characters visible, so the error message stays on one line.
  std::string out;
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\0') out += "\\0";
    else out += c;
  }
  return out;
}

void CheckText(const char* what, const std::string& text, const char* forbidden) {
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\0')
      throw EIniRefused(std::string("The ") + what + " \"" + Shown(text) +
                      "\" holds a line break or NUL character and cannot be stored");
    for (const char* f = forbidden; *f; ++f)
      if (c == *f)
        throw EIniRefused(std::string("The ") + what + " \"" + text + "\" holds \"" + std::string(1, c) +
                        "\" and cannot be stored");
  }
}

}  // namespace

void IniDocument::CheckSection(const std::string& section) { CheckText("section name", section, "]"); }
void IniDocument::CheckKey(const std::string& key) { CheckText("key name", key, "="); }
// "=" is allowed in a value, because reading splits a line at its first "=".
void IniDocument::CheckValue(const std::string& value) { CheckText("value", value, ""); }

// ---------------------------------------------------------------- IniDocument

IniDocument IniDocument::Parse(const std::string& utf8Text) {
  IniDocument doc;
  std::string text = utf8Text;
  // With the byte order mark left in, a header on the first line would not start with "[" and its
  // section would be lost. Serialize does not put the mark back.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string raw = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    if (!raw.empty() && raw.back() == '\r') {
      raw.pop_back();
      // One line ending in CR LF is enough to have Serialize write the whole document that way.
      doc.crlf = true;
    }
    Line line;
    line.text = raw;
    std::string t = Trim(raw);
    if (!t.empty() && t.front() == '[' && t.find(']') != std::string::npos) {
      line.kind = Line::Section;
      // The name runs to the last "]" and what follows is dropped: "[Main] x" gives "Main",
      // "[a]b]" gives "a]b".
      line.section = Trim(t.substr(1, t.rfind(']') - 1));
    } else if (!t.empty() && t.front() != ';' && t.front() != '#' && t.find('=') != std::string::npos) {
      line.kind = Line::Key;
      line.key = Trim(t.substr(0, t.find('=')));
      // A line such as "=5" has no key to look up; it is kept as plain text and written back
      // unchanged.
      if (line.key.empty()) line.kind = Line::Other;
    }
    doc.lines_.push_back(std::move(line));
  }
  return doc;
}

std::string IniDocument::Serialize() const {
  std::string out;
  const char* eol = crlf ? "\r\n" : "\n";
  for (const Line& l : lines_) {
    out += l.text;
    // The last line gets a line end too, even if the text that was parsed had none.
    out += eol;
  }
  return out;
}

// When a section name occurs twice, the first one wins for lookups and edits; Sections still lists
// both.
int IniDocument::FindSection(const std::string& section) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Line::Section && SameNameCI(lines_[i].section, section)) return static_cast<int>(i);
  return -1;
}

// Returns the index one past the section's last line: with headers at 2 and 6 it gives 6, and the
// section's lines are 3 to 5. Callers rule out the -1 of FindSection first.
int IniDocument::SectionEnd(int header) const {
  size_t i = static_cast<size_t>(header) + 1;
  while (i < lines_.size() && lines_[i].kind != Line::Section) ++i;
  return static_cast<int>(i);
}

std::optional<std::string> IniDocument::Get(const std::string& section, const std::string& key) const {
  int h = FindSection(section);
  if (h < 0) return std::nullopt;
  int end = SectionEnd(h);
  for (int i = h + 1; i < end; ++i) {
    const Line& l = lines_[i];
    // "a = b=c" gives "b=c". A key with nothing after "=" gives an empty text, which differs from
    // the nullopt of a missing key.
    if (l.kind == Line::Key && SameNameCI(l.key, key)) return Trim(l.text.substr(l.text.find('=') + 1));
  }
  return std::nullopt;
}

void IniDocument::AddSection(const std::string& section) {
  CheckSection(section);
  if (FindSection(section) >= 0) return;
  // Sets the new header off with a blank line, unless the document is empty or already ends in
  // one.
  if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Line{});
  Line h;
  h.kind = Line::Section;
  h.section = section;
  h.text = "[" + section + "]";
  lines_.push_back(std::move(h));
}

void IniDocument::Set(const std::string& section, const std::string& key, const std::string& value) {
  // All three checks come before AddSection, so a refused key or value does not leave an empty new
  // section behind.
  CheckSection(section);
  CheckKey(key);
  CheckValue(value);
  AddSection(section);
  int h = FindSection(section);
  int end = SectionEnd(h);
  // A new key goes behind the section's last key, or right below the header if there is none, so
  // trailing blank lines and comments stay after it. With the header at 0, keys at 1 and 2 and a
  // blank line at 3, it is inserted at 3.
  int lastKey = h;
  for (int i = h + 1; i < end; ++i) {
    Line& l = lines_[i];
    if (l.kind != Line::Key) continue;
    lastKey = i;
    if (SameNameCI(l.key, key)) {
      // The line is rebuilt, so blanks around "=" go: "Size = 4" set to 5 becomes "Size=5".
      l.text = l.key + "=" + value;  // the stored spelling of the key stays
      return;
    }
  }
  Line k;
  k.kind = Line::Key;
  k.key = key;
  k.text = key + "=" + value;
  lines_.insert(lines_.begin() + lastKey + 1, std::move(k));
}

bool IniDocument::DeleteKey(const std::string& section, const std::string& key) {
  int h = FindSection(section);
  if (h < 0) return false;
  int end = SectionEnd(h);
  for (int i = h + 1; i < end; ++i) {
    if (lines_[i].kind == Line::Key && SameNameCI(lines_[i].key, key)) {
      // Only the first match goes; a second line with the same key would then be the one Get
      // finds.
      lines_.erase(lines_.begin() + i);
      return true;
    }
  }
  return false;
}

bool IniDocument::EraseSection(const std::string& section) {
  int h = FindSection(section);
  if (h < 0) return false;
  int end = SectionEnd(h);
  // Comments and blank lines up to the next header go with the section.
  lines_.erase(lines_.begin() + h, lines_.begin() + end);
  return true;
}

bool IniDocument::HasSection(const std::string& section) const { return FindSection(section) >= 0; }

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> out;
  for (const Line& l : lines_)
    if (l.kind == Line::Section) out.push_back(l.section);
  return out;
}

std::vector<std::string> IniDocument::Keys(const std::string& section) const {
  std::vector<std::string> out;
  for (auto& kv : Values(section)) out.push_back(kv.first);
  return out;
}

std::vector<std::pair<std::string, std::string>> IniDocument::Values(const std::string& section) const {
  // Holds pairs in file order, with a repeated key listed each time it occurs.
  std::vector<std::pair<std::string, std::string>> out;
  int h = FindSection(section);
  if (h < 0) return out;
  int end = SectionEnd(h);
  for (int i = h + 1; i < end; ++i) {
    const Line& l = lines_[i];
    if (l.kind == Line::Key) out.emplace_back(l.key, Trim(l.text.substr(l.text.find('=') + 1)));
  }
  return out;
}

// -------------------------------------------------------------------- IniFile

namespace {

struct Loaded {
  IniDocument doc;
  bool exists = false;
  bool utf8 = false;  // the file holds UTF-8 beyond ASCII: keep it that way
};

Loaded LoadFile(const std::string& path) {
  Loaded r;
  QFile f(QString::fromStdString(path));
  // A missing file is not an error: it reads as an empty document, so lookups find nothing and the
  // first write creates the file.
  if (!f.exists()) return r;
  if (!f.open(QIODevice::ReadOnly)) {
    throw EIniError("Cannot open " + path + ": " + f.errorString().toStdString());
  }
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    throw EIniError("Cannot read " + path + ": " + f.errorString().toStdString());
  }
  std::string raw(bytes.constData(), static_cast<size_t>(bytes.size()));
  r.exists = true;
  // A plain ASCII file is not marked, since its bytes are the same in both encodings; SaveFile
  // then chooses by the new content.
  r.utf8 = HasNonAscii(raw) && IsValidUtf8(raw);
  r.doc = IniDocument::Parse(DecodeLegacyText(raw));
  return r;
}

void SaveFile(const std::string& path, const IniDocument& doc, bool keepUtf8) {
  std::string text = doc.Serialize();
  std::string bytes;
  bool lossless = true;
  // The file is written as Windows-1252 unless it was UTF-8 before or holds a character that code
  // page lacks. An "é" added to an ASCII file is stored as one byte, while a Cyrillic letter turns
  // the whole file into UTF-8 and the next load keeps it so.
  std::string cp = Utf8ToCp1252(text, &lossless);
  bytes = (keepUtf8 || !lossless) ? text : cp;

  std::string why;
  if (!WriteFileWhole(path, bytes, &why)) throw EIniError("Cannot write " + path + ": " + why);
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

// Reads take no lock. The path is resolved on each call, so a file created later under another
// spelling is still found.
IniDocument IniFile::Load() const { return LoadFile(ResolveCase(path_)).doc; }

std::optional<std::string> IniFile::Read(const std::string& section, const std::string& key) const {
  return Load().Get(section, key);
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  auto v = Read(section, key);
  // The default stands in only for a missing key; a key stored with an empty value gives the empty
  // text.
  return v ? *v : def;
}

bool IniFile::SectionExists(const std::string& section) const { return Load().HasSection(section); }
std::vector<std::string> IniFile::Sections() const { return Load().Sections(); }
std::vector<std::string> IniFile::Keys(const std::string& section) const { return Load().Keys(section); }
std::vector<std::pair<std::string, std::string>> IniFile::Values(const std::string& section) const {
  return Load().Values(section);
}

void IniFile::Update(const std::function<bool(IniDocument&)>& fn) {
  std::string path = ResolveCase(path_);
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::string made = ForceDirectoriesCI(parent.string());
    if (made.empty()) throw EIniError("Cannot create the folder " + parent.string());
    // Rebuilt from the folder as it is spelled on disk, so that the lock and the file end up in
    // the same place.
    path = made + "/" + std::filesystem::path(path).filename().string();
  }
  // A file without any write permission is read-only, as on Windows, even for
  // a user (root) whom the system would let through.
  struct stat st {};
  // A failing stat passes, as the file may not exist yet. Mode 0444 is refused below, 0644 is not.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw EIniError("Cannot write " + path + ": it is a folder");
    if ((st.st_mode & 0222) == 0) throw EIniError("Cannot write " + path + ": the file is read-only");
  }

  // The lock file lies beside the INI file, so the folder must be writable. It is held until this
  // function returns or throws.
  QLockFile lock(QString::fromStdString(path + ".lock"));
  lock.setStaleLockTime(kStaleLockMs);
  if (!lock.tryLock(kLockWaitMs)) {
    throw EIniError("Cannot lock " + path + (lock.error() == QLockFile::LockFailedError
                                                 ? ": another program holds it"
                                                 : ": the folder cannot be written"));
  }
  // Loaded only once the lock is held: with an earlier copy, a change that another program saved
  // in the meantime would be overwritten.
  Loaded cur = LoadFile(path);
  // False from the callback means nothing changed, and the file is left untouched; so it is when
  // the callback throws.
  if (!fn(cur.doc)) return;
  SaveFile(path, cur.doc, cur.utf8);
}

void IniFile::Write(const std::string& section, const std::string& key, const std::string& value) {
  // A missing key compares unequal even to an empty value, so writing an empty text still creates
  // the key.
  Update([&](IniDocument& d) {
    // A value the file already holds is not written again: each write is
    // flushed to the disk, and windows save their whole state often.
    if (d.Get(section, key) == value) return false;
    d.Set(section, key, value);
    return true;
  });
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
  // DeleteKey returns false when there was no such key, which spares the rewrite.
  Update([&](IniDocument& d) { return d.DeleteKey(section, key); });
}

void IniFile::EraseSection(const std::string& section) {
  Update([&](IniDocument& d) { return d.EraseSection(section); });
}

}  // namespace hx
