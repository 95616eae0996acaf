/*
 * Keeps a catalogue of maps as rows in memory and stores it as a tab-separated text file, beside a
 * small counter file for map ids. Serialize writes a magic line, one line per field, an empty line
 * and one line per row; Parse matches the columns by name and takes over the rows only when the
 * whole text is good. Fields are addressed by their position in KelpakFieldDefs. CreateDataSet or
 * a successful Parse must come before Append and Replace, which refuse rows until then. The
 * module's methods tie this to a folder and report failures through LastError and Show.
 */
#include "store/KelpakCatalogue.h"

#include <QFile>
#include <QString>
#include <cstdio>
#include <filesystem>

#include "foundation/DateTime.h"
#include "foundation/Format.h"
#include "platform/CaseFs.h"
#include "platform/Prefix.h"
#include "store/Q7TDataModule.h"
#include "platform/WholeFile.h"

namespace hx {

namespace {

using FT = TKelpakFieldType;

constexpr const char* kMagic = "HXTABLE 1";
// Stands for a null value in a row. Escape never produces it, because it doubles every backslash,
// so a text that really is \N is stored as \\N and stays distinct.
constexpr const char* kNull = "\\N";

const char* TypeName(FT t) {
  switch (t) {
    case FT::WideString: return "WIDESTRING";
    case FT::String: return "STRING";
    case FT::Integer: return "INTEGER";
    case FT::DateTime: return "DATETIME";
    case FT::Float: return "FLOAT";
  }
  return "";
}

// A size of 0 in the field table means no limit.
std::string Cut(const std::string& text, int size) { return size > 0 ? Utf8Left(text, static_cast<size_t>(size)) : text; }

// Tabs separate values and line ends separate rows, so neither may appear raw inside a value. The
// backslash is escaped too, or Unescape could not tell a real one from a code.
std::string Escape(const std::string& v) {
  std::string out;
  for (char c : v) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

bool Unescape(const std::string& v, std::string& out) {
  out.clear();
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\') {
      out += v[i];
      continue;
    }
    // Steps onto the character after the backslash. A backslash at the end of the value has none,
    // and the value is refused, as it is for an unknown code.
    if (++i == v.size()) return false;
    switch (v[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return false;
    }
  }
  return true;
}

std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t p = line.find(sep, start);
    // A separator at the end yields a last empty part, and an empty line yields one empty part.
    // Empty values thus keep their place, and Parse can compare the number of values with the
    // number of columns.
    parts.push_back(line.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return parts;
}

std::string DateTimeText(double v) { return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", v); }

bool ParseDateTimeText(const std::string& t, double& v) {
  int y, m, d, h, n, s, ms;
  char tail;
  // The extra %c catches trailing characters: exactly 7 conversions means that the text ended
  // after the milliseconds, while anything behind them makes it 8 and the text is refused.
  if (std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d%c", &y, &m, &d, &h, &n, &s, &ms, &tail) != 7) return false;
  double date, time;
  if (!TryEncodeDate(y, m, d, date) || !TryEncodeTime(h, n, s, ms, time)) return false;
  // In a negative date value the fraction still counts forward within the day, so the time moves
  // the value away from zero: date -1 at 06:00 is -1.25, not -0.75.
  v = date + (date < 0 ? -time : time);
  return true;
}

// The row's field i as text (null as kNull).
std::string FieldText(const TKelpakRow& r, size_t i) {
  return KelpakFieldText(
      r, i, [](const std::optional<double>& v) { return v ? DateTimeText(*v) : std::string(kNull); },
      [](double v) {
        char buf[40];
        // 17 significant digits are enough for a double to come back unchanged when read.
        std::snprintf(buf, sizeof buf, "%.17g", v);
        return std::string(buf);
      });
}

// Gives write access to field i when it is a text, else null. The numbers are positions in
// KelpakFieldDefs and must match it, as must those in IntField, SetField and KelpakFieldText; a
// field inserted in the middle shifts them all.
std::string* TextField(TKelpakRow& r, size_t i) {
  switch (i) {
    case 0: return &r.Title;
    case 2: return &r.Latitude;
    case 3: return &r.Longitude;
    case 4: return &r.Northing;
    case 5: return &r.Easting;
    case 6: return &r.Zone;
    case 7: return &r.Area;
    case 8: return &r.SeabedRH;
    case 10: return &r.Precision;
    case 13: return &r.LastCustomer;
    case 14: return &r.Comment;
    case 15: return &r.Palette;
  }
  return nullptr;
}

int32_t* IntField(TKelpakRow& r, size_t i) {
  switch (i) {
    case 1: return &r.MapId;
    case 9: return &r.Resolution;
    case 16: return &r.MaxDepth;
    case 17: return &r.MinDepth;
    case 18: return &r.VScale;
  }
  return nullptr;
}

// Sets field i from its file text; false when the text does not fit the type.
bool SetField(TKelpakRow& r, size_t i, const std::string& raw) {
  const TKelpakFieldDef& def = KelpakFieldDefs()[i];
  // Tested on the raw text, before unescaping: Unescape knows no code N and would refuse the null
  // mark.
  const bool isNull = raw == kNull;
  std::string v;
  if (!isNull && !Unescape(raw, v)) return false;
  if (std::string* t = TextField(r, i)) {
    *t = isNull ? std::string() : Cut(v, def.Size);
    return true;
  }
  if (int32_t* n = IntField(r, i)) {
    int64_t x = 0;
    // Null and empty both become 0, since the integer fields have no null state.
    if (isNull || v.empty()) return *n = 0, true;
    if (!TryStrToInt(v, x) || x < INT32_MIN || x > INT32_MAX) return false;
    *n = static_cast<int32_t>(x);
    return true;
  }
  if (i == 11 || i == 12) {
    // The dates are the fields that keep null apart from a value, as an empty optional.
    std::optional<double>& d = i == 11 ? r.Created : r.LastExport;
    d.reset();
    if (isNull || v.empty()) return true;
    double x;
    if (!ParseDateTimeText(v, x)) return false;
    d = x;
    return true;
  }
  if (i == 19) {
    r.Contour = 0;
    if (isNull || v.empty()) return true;
    return TryStrToFloat(v, r.Contour);
  }
  return false;
}

}  // namespace

// Dates and floating point numbers are turned into text by the caller's two functions, so the same
// field order can serve different notations. The file's own notation is the one passed by
// FieldText. An index past the last field gives an empty text.
std::string KelpakFieldText(const TKelpakRow& r, size_t i, std::string (*date)(const std::optional<double>&),
                            std::string (*number)(double)) {
  switch (i) {
    case 0: return r.Title;
    case 1: return IntToStr(r.MapId);
    case 2: return r.Latitude;
    case 3: return r.Longitude;
    case 4: return r.Northing;
    case 5: return r.Easting;
    case 6: return r.Zone;
    case 7: return r.Area;
    case 8: return r.SeabedRH;
    case 9: return IntToStr(r.Resolution);
    case 10: return r.Precision;
    case 11: return date(r.Created);
    case 12: return date(r.LastExport);
    case 13: return r.LastCustomer;
    case 14: return r.Comment;
    case 15: return r.Palette;
    case 16: return IntToStr(r.MaxDepth);
    case 17: return IntToStr(r.MinDepth);
    case 18: return IntToStr(r.VScale);
    case 19: return number(r.Contour);
  }
  return {};
}

const std::vector<TKelpakFieldDef>& KelpakFieldDefs() {
  static const std::vector<TKelpakFieldDef> defs = {
      {"TITLE", FT::WideString, 60},  {"MAP_ID", FT::Integer, 0},      {"LATITUDE", FT::String, 16},
      {"LONGITUDE", FT::String, 16},  {"NORTHING", FT::String, 16},    {"EASTING", FT::String, 16},
      {"ZONE", FT::String, 4},        {"AREA", FT::String, 10},        {"SEABED_RH", FT::String, 8},
      {"RESOLUTION", FT::Integer, 0}, {"PRECISION", FT::String, 10},   {"CREATED", FT::DateTime, 0},
      {"LAST_EXPORT", FT::DateTime, 0}, {"LAST_CUSTOMER", FT::WideString, 40}, {"COMMENT", FT::WideString, 120},
      {"PALETTE", FT::String, 20},    {"MAX_DEPTH", FT::Integer, 0},   {"MIN_DEPTH", FT::Integer, 0},
      {"VSCALE", FT::Integer, 0},     {"CONTOUR", FT::Float, 0},
  };
  return defs;
}

void TKelpakCatalogue::Close() {
  active_ = false;
  rows_.clear();
}

void TKelpakCatalogue::CreateDataSet() {
  rows_.clear();
  active_ = true;
}

// Cuts the texts to the same limits that SetField applies on loading, so a row in memory does not
// hold more than it would after being saved and read back. It works on a copy and leaves the
// caller's row as it was.
bool TKelpakCatalogue::Append(const TKelpakRow& row) {
  if (!active_) return false;
  TKelpakRow r = row;
  const auto& defs = KelpakFieldDefs();
  for (size_t i = 0; i < defs.size(); ++i) {
    if (std::string* t = TextField(r, i)) *t = Cut(*t, defs[i].Size);
  }
  rows_.push_back(std::move(r));
  return true;
}

bool TKelpakCatalogue::Replace(int i, const TKelpakRow& row) {
  if (!active_ || i < 0 || i >= RecordCount()) return false;
  TKelpakRow r = row;
  const auto& defs = KelpakFieldDefs();
  for (size_t k = 0; k < defs.size(); ++k) {
    if (std::string* t = TextField(r, k)) *t = Cut(*t, defs[k].Size);
  }
  rows_[static_cast<size_t>(i)] = std::move(r);
  return true;
}

bool TKelpakCatalogue::Delete(int i) {
  if (i < 0 || i >= RecordCount()) return false;
  rows_.erase(rows_.begin() + i);
  return true;
}

std::string TKelpakCatalogue::Serialize() const {
  const auto& defs = KelpakFieldDefs();
  std::string out = std::string(kMagic) + "\n";
  for (const auto& d : defs) out += std::string(d.Name) + "\t" + TypeName(d.Type) + "\t" + std::to_string(d.Size) + "\n";
  out += "\n";
  for (const TKelpakRow& r : rows_) {
    for (size_t i = 0; i < defs.size(); ++i) {
      if (i) out += "\t";
      const std::string v = FieldText(r, i);
      // A null date is written as the bare mark. Passed through Escape it would gain a second
      // backslash and no longer read as null.
      out += (v == kNull && (i == 11 || i == 12)) ? v : Escape(v);
    }
    out += "\n";
  }
  return out;
}

bool TKelpakCatalogue::Parse(const std::string& text, std::string& error) {
  std::vector<std::string> lines = Split(text, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();  // after the last line end
  for (auto& l : lines) {
    // Accepts files with CR LF line ends. A CR that belongs to a value is stored as \r, so this
    // removes only line ends.
    if (!l.empty() && l.back() == '\r') l.pop_back();
  }
  if (lines.empty() || lines[0] != kMagic) {
    error = "not a table file";
    return false;
  }
  const auto& defs = KelpakFieldDefs();
  // The file's columns, each mapped onto one of ours (or none).
  std::vector<int> column;
  size_t i = 1;
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    // Only the name is used. The type and size written by Serialize must be present but are not
    // compared; the limits of KelpakFieldDefs apply.
    const auto parts = Split(lines[i], '\t');
    if (parts.size() != 3) {
      error = "bad field line " + std::to_string(i + 1);
      return false;
    }
    int found = -1;
    for (size_t k = 0; k < defs.size(); ++k) {
      if (SameNameCI(parts[0], defs[k].Name)) found = static_cast<int>(k);
    }
    // A column with an unknown name is kept as -1, so that its values are still counted in each
    // row and then passed over. A field the file does not have keeps the default of TKelpakRow.
    column.push_back(found);
  }
  // The loop stopped at the end of the text and not at the empty line that closes the field list.
  if (i == lines.size()) {
    error = "no end of the field list";
    return false;
  }
  std::vector<TKelpakRow> rows;
  // i stands on the empty line, so the first row is one further. The messages add 1 because lines
  // are counted from 1 for the user.
  for (++i; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const auto parts = Split(lines[i], '\t');
    if (parts.size() != column.size()) {
      error = "row on line " + std::to_string(i + 1) + " has " + std::to_string(parts.size()) + " values, not " +
              std::to_string(column.size());
      return false;
    }
    TKelpakRow r;
    for (size_t k = 0; k < parts.size(); ++k) {
      if (column[k] >= 0 && !SetField(r, static_cast<size_t>(column[k]), parts[k])) {
        error = "bad value of " + std::string(defs[static_cast<size_t>(column[k])].Name) + " on line " +
                std::to_string(i + 1);
        return false;
      }
    }
    rows.push_back(std::move(r));
  }
  // Taken over only now, so each failure above leaves the catalogue as it was.
  rows_ = std::move(rows);
  active_ = true;
  return true;
}

// ---- the module's catalogue operations ------------------------------------------

namespace {
constexpr const char* kCatalogueName = "KelpakMaps.dat";
constexpr const char* kCounterName = "KelpakSystem.dat";

bool ReadWhole(const std::string& path, std::string& out) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray b = f.readAll();
  // readAll returns what it got before an error, so the error state has to be checked, or a part
  // of a file would pass for the whole.
  if (f.error() != QFileDevice::NoError) return false;
  out.assign(b.constData(), static_cast<size_t>(b.size()));
  return true;
}

bool WriteWhole(const std::string& path, const std::string& bytes, std::string* error = nullptr) {
  return WriteFileWhole(path, bytes, error);
}

// First line of a text file as an integer.
bool ReadCounter(const std::string& path, int64_t& value, std::string& rest) {
  std::string text;
  if (!ReadWhole(path, text)) return false;
  const size_t nl = text.find('\n');
  // Without a line end nl is npos, and substr then takes the whole text as the first line. The
  // remainder goes to rest so that a writer can put it back.
  std::string first = text.substr(0, nl);
  if (!first.empty() && first.back() == '\r') first.pop_back();
  rest = nl == std::string::npos ? std::string() : text.substr(nl + 1);
  return TryStrToInt(first, value) && value >= INT32_MIN && value <= INT32_MAX;
}
}  // namespace

void TQ7TDataModule::DefineKelpakFields() {
  cdsKelpakFiles.Close();
  cdsKelpakFiles.CreateDataSet();
}

bool TQ7TDataModule::LoadKelpakCatalogue(const std::string& Folder) {
  const std::string path = ResolveCase(JoinPath(Folder, kCatalogueName));
  // No file is no failure: the catalogue stays as it is, and if nothing has opened it yet,
  // DefineKelpakFields must do so before rows can be added.
  if (!FileExistsCI(path)) return true;
  std::string text, error;
  if (!ReadWhole(path, text)) {
    LastError = "Cannot read " + path;
    Show(LastError);
    return false;
  }
  if (cdsKelpakFiles.Parse(text, error)) {
    kelpakCatalogueKeptAside_.clear();
    return true;
  }
  // A catalogue of another form (a Windows installation's) is kept aside,
  // never overwritten; a new catalogue starts empty.
  std::string aside = path + ".unread";
  // Finds the first free name, trying .unread, then .unread1, .unread2 and so on, so that a file
  // set aside earlier is not replaced.
  for (int n = 1; std::filesystem::exists(aside); ++n) aside = path + ".unread" + std::to_string(n);
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  DefineKelpakFields();
  if (ec) {
    // The unreadable file still has the catalogue's name. Remembering its path makes
    // SaveKelpakMaps refuse to write there, until a later load parses.
    kelpakCatalogueKeptAside_ = path;
    LastError = "The map catalogue " + path + " cannot be read (" + error + ") and cannot be moved aside: " +
                ec.message();
  } else {
    LastError = "The map catalogue " + path + " cannot be read (" + error + "); it is kept as " + aside +
                " and a new catalogue is started.";
  }
  Show(LastError);
  return false;
}

bool TQ7TDataModule::SaveKelpakMaps(const std::string& Folder) {
  const std::string folder = ForceDirectoriesCI(Folder);
  if (folder.empty()) {
    LastError = "Cannot create the folder " + Folder;
    Show(LastError);
    return false;
  }
  const std::string path = ResolveCase(JoinPath(folder, kCatalogueName));
  // Checked before anything is written, since the save would replace the one copy of a file that
  // could be neither read nor moved.
  if (!kelpakCatalogueKeptAside_.empty() && SameNameCI(kelpakCatalogueKeptAside_, path)) {
    LastError = "The map catalogue " + path + " is not saved: the file there could not be read and is kept.";
    Show(LastError);
    return false;
  }
  std::string error;
  if (!WriteWhole(path, cdsKelpakFiles.Serialize(), &error)) {
    LastError = "Cannot save the map catalogue " + path + ": " + error;
    Show(LastError);
    return false;
  }
  return true;
}

// Only reads the next id; it does not use it up. IncrementNextMapId has to follow once the id is
// taken, or the next call returns the same number. A missing counter file is created here,
// starting at 1.
int32_t TQ7TDataModule::ReadNextMapId(const std::string& Folder) {
  const std::string path = ResolveCase(JoinPath(Folder, kCounterName));
  if (!FileExistsCI(path)) {
    WriteWhole(path, "1\r\n");
    return 1;
  }
  int64_t v = 1;
  std::string rest;
  return ReadCounter(path, v, rest) ? static_cast<int32_t>(v) : 1;
}

void TQ7TDataModule::IncrementNextMapId(const std::string& Folder) {
  const std::string path = ResolveCase(JoinPath(Folder, kCounterName));
  if (!FileExistsCI(path)) return;
  int64_t v = 0;
  std::string rest;
  // A counter that is not a number is left alone, and so is one at INT32_MAX, whose successor
  // ReadCounter would refuse.
  if (!ReadCounter(path, v, rest) || v >= INT32_MAX) return;
  // Replaces just the first line: "41" followed by other lines becomes "42" followed by the same
  // lines.
  WriteWhole(path, std::to_string(v + 1) + "\r\n" + rest);
}

}  // namespace hx
