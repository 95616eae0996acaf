#pragma once
// The catalogue of the map packages made on this installation: a small table
// with fixed fields, kept as "KelpakMaps.dat", a self-describing text table of
// our own (see DESIGN-NOTES.md).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hx {

enum class TKelpakFieldType { WideString, String, Integer, DateTime, Float };

struct TKelpakFieldDef {
  const char* Name;
  TKelpakFieldType Type;
  int Size;  // characters of a text field; 0 otherwise
};

// The twenty fields in their order.
const std::vector<TKelpakFieldDef>& KelpakFieldDefs();

// One package. Date-times are days since 1899-12-30; empty when not set.
struct TKelpakRow {
  std::string Title;
  int32_t MapId = 0;
  std::string Latitude;
  std::string Longitude;
  std::string Northing;
  std::string Easting;
  std::string Zone;
  std::string Area;
  std::string SeabedRH;  // "Yes" / "No"
  int32_t Resolution = 0;
  std::string Precision;  // "Deepsea" / "Inshore"
  std::optional<double> Created;
  std::optional<double> LastExport;
  std::string LastCustomer;
  std::string Comment;
  std::string Palette;
  int32_t MaxDepth = 0;
  int32_t MinDepth = 0;
  int32_t VScale = 0;
  double Contour = 0;

  bool operator==(const TKelpakRow&) const = default;
};

// Field i of a row as text; dates and the float go through the caller's
// formats (the file and the window show them differently).
std::string KelpakFieldText(const TKelpakRow& r, size_t i, std::string (*date)(const std::optional<double>&),
                            std::string (*number)(double));

// The dataset: defined (active) or closed, its rows in order.
class TKelpakCatalogue {
 public:
  bool Active() const { return active_; }
  // Opens a closed catalogue (empty); an open one stays as it is.
  void Open() { active_ = true; }
  void Close();
  // Defines the fields and starts empty.
  void CreateDataSet();
  int RecordCount() const { return static_cast<int>(rows_.size()); }
  const std::vector<TKelpakRow>& Rows() const { return rows_; }
  const TKelpakRow& Row(int i) const { return rows_.at(static_cast<size_t>(i)); }
  // Appends a row with its texts cut to their field sizes; false when the
  // dataset is not active.
  bool Append(const TKelpakRow& row);
  // Puts a row in place of row i, its texts cut as Append cuts them; false
  // when there is no such row or the dataset is not active.
  bool Replace(int i, const TKelpakRow& row);
  // Removes row i; false when there is no such row.
  bool Delete(int i);
  void Clear() { rows_.clear(); }

  // The file form, and reading it back (false with an error text for a text
  // that is not such a table).
  std::string Serialize() const;
  bool Parse(const std::string& text, std::string& error);

 private:
  bool active_ = false;
  std::vector<TKelpakRow> rows_;
};

}  // namespace hx
