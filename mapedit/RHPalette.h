#pragma once
// The roughness/hardness palette: up to 30 numbered classes, each a box in the
// hardness x roughness plane with a colour and a description, the 380 x 380
// class chart that the colour lookup reads, the ".rh" file and the summary
// that map packages keep. No widgets: the classification editor shows and
// edits one of these, and the chart window, the 2D map and the cross-section
// ask it for colours and class numbers.
//
// Two layers of state, as the editor has them: the fields (what the editor
// shows: bound texts, colours, keys, descriptions, scale, axis limits) and the
// class table, copied from the fields at every chart redraw. The lookups read
// the class table and the chart only, so typing into a field changes nothing
// until the chart is redrawn.
#include <QImage>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hx {

// Raw sounder values. Two types, so that a swapped call does not compile.
struct Roughness {
  constexpr explicit Roughness(int32_t v) : value(v) {}
  int32_t value;
};
struct Hardness {
  constexpr explicit Hardness(int32_t v) : value(v) {}
  int32_t value;
};

// One class of the class table.
struct TsGridPos {
  std::string RoughMinText;  // empty: the class is not in use
  std::string RoughMaxText;
  std::string HardMinText;
  std::string HardMaxText;
  double RoughMin = 0;
  double RoughMax = 0;
  double HardMin = 0;
  double HardMax = 0;
  std::string Description;
  int32_t Colour = 0;  // 0x00BBGGRR, or a system colour
};

// What the editor shows for one class.
struct TRHClassFields {
  std::array<std::string, 4> Bound;  // roughness min, roughness max, hardness min, hardness max
  int32_t Colour = 0;
  std::string Key;  // the description list's key, normally the class number
  std::string Description;
};

// Rows of a key/value list (the chart window's legend).
using TLegendRows = std::vector<std::pair<std::string, std::string>>;

struct TChartPixel {
  int x = 0;
  int y = 0;
};

class TRHPalette {
 public:
  static constexpr int kClasses = 30;
  static constexpr int kChartSize = 380;  // W = H
  static constexpr double kLimitMax = 10000;

  enum Scale { kDefaultScale = 0, kRoxannScale = 1 };
  enum Bound { kRoughMin = 0, kRoughMax = 1, kHardMin = 2, kHardMax = 3 };
  enum class Axis { RoughMax, RoughMin, HardMin, HardMax };

  // Default colours, no classes in use, limits 0..10000, the chart one colour.
  TRHPalette();

  // The Roxann transform of a raw value: sqrt(v / 10000 x 4095 / 1000) in
  // extended precision; 0 for values up to 0.
  static long double Roxann(int32_t raw);
  // A limit as the axis fields hold it: clamped to 0..10000, two decimals.
  static double HoldLimit(double value);

  // ---- fields ----------------------------------------------------------
  int ScaleIndex() const { return scale_; }
  void SetScaleIndex(int index);  // marks the palette changed
  double Limit(Axis a) const;
  // Sets a limit (held); true when the shown value changed. Nothing else
  // happens: ApplyLimit is what the editor's limit entry runs.
  bool SetLimit(Axis a, double value);
  int32_t NoClassColour() const { return noClassColour_; }
  void SetNoClassColour(int32_t colour) { noClassColour_ = colour; }
  const TRHClassFields& Fields(int n) const { return fields_.at(size_t(n)); }
  // Program or user changes of a bound text; the palette counts as changed
  // when the text really changes.
  void SetBoundText(int n, int bound, const std::string& text);
  // A class colour; byUser marks the palette changed.
  void SetClassFieldColour(int n, int32_t colour, bool byUser);
  // A description edited in the list: the field and the class table's entry.
  void SetDescription(int n, const std::string& text);
  void SetKey(int n, const std::string& key) { fields_.at(size_t(n)).Key = key; }
  // Empties every bound text and description (a new palette).
  void ClearAllFields();
  bool AutoScale = true;

  // The unsaved-changes flag (the editor's Save button).
  bool Modified = false;

  // ---- the class table and chart ---------------------------------------
  const TsGridPos& Class(int n) const { return classes_.at(size_t(n)); }
  const QImage& Chart() const { return chart_; }
  void UpdateAxisRanges();
  // Repaints the chart from the fields (classes 30 down to 1) and copies the
  // fields into the class table. False, with *error, when a bound text of a
  // class is not a number; what was painted stays.
  bool RedrawChart(std::string* error = nullptr);
  bool CollectClasses(std::string* error = nullptr);
  // Class table into the fields.
  void ShowClasses();
  void SetDefaultColours();
  static int32_t DefaultColour(int n);
  static const char* DefaultDescription(int n);

  // Derived axis fields.
  double FRoughMax = 10000, FRoughMin = 0, FRoughRange = 10000;
  double FHardMax = 10000, FHardMin = 0, FHardRange = 10000;
  // The limits the class bounds were last scaled to.
  double FScaledHardMin = 0, FScaledRoughMin = 0, FScaledHardMax = 10000, FScaledRoughMax = 10000;

  // ---- lookups (raw values) --------------------------------------------
  int ClassIndexAt(Hardness h, Roughness r) const;
  std::string ClassDescription(Roughness r, Hardness h) const;
  int32_t ColourAt(Roughness r, Hardness h) const;
  int32_t ClassColour(int n) const;
  // Chart pixel of a value pair in either scale (the colour lookup's point).
  TChartPixel ValueToPixel(Roughness r, Hardness h) const;
  // Writes the classes in use into rows (class order), exactly as many rows.
  void FillLegend(TLegendRows& rows) const;

  // ---- editing ----------------------------------------------------------
  float PixelToRough(int row) const;
  float PixelToHard(int column) const;
  // The highest class whose box strictly contains the pair (the fields); 0
  // for none, -1 (with *error) when a bound text is not a number.
  int SelectClassAt(float hardness, float roughness, std::string* error = nullptr) const;
  // Class n's fields := bounds ("0.000"), its colour := colour.
  void SetClassBounds(int n, const std::array<double, 4>& bounds, int32_t colour);
  // Each first takes the fields as they stand into the class table; false
  // (with *error) when a text is not a number. Reorders return the new row.
  bool ClearLine(int n, std::string* error = nullptr);
  int MoveUp(int row, std::string* error = nullptr);
  int MoveDown(int row, std::string* error = nullptr);
  int MoveTop(int row, std::string* error = nullptr);
  // Maps the class bounds from the scaled limits to the current ones (only
  // with AutoScale).
  void RescaleClasses();
  // Runs what a changed axis field runs: ranges, changed flag, rescale,
  // redraw. False with *error when the redraw found a bad text.
  bool LimitChanged(std::string* error = nullptr);
  // Checks a typed limit: the held value, or the message to show.
  bool CheckLimitEntry(Axis a, const std::string& text, double& held, std::string& message) const;
  // Default grids into the fields: 0 roughness and hardness, 1 roughness only.
  void FillDefaultGrid(int type);
  void FillHardOnlyGrid();
  static std::string FormatBound(double value);
  // The marker's chart pixel for a reading (rounded, clamped to 0..379).
  TChartPixel MarkerPixel(Roughness r, Hardness h) const;

  // ---- files -------------------------------------------------------------
  const std::string& PaletteFolder() const { return FPaletteFolder; }
  // Remembers the folder and creates it with any missing parents.
  void SetPaletteFolder(const std::string& folder);
  // Writes <folder>/<name>.rh (a temporary file, then a rename; the old file
  // stays when anything fails). False with *error.
  bool SavePaletteFile(const std::string& name, std::string* error = nullptr);
  // Reads <folder>/<file>. False with *message (empty for an empty name)
  // when the file is missing or unreadable; the palette is then left whole.
  bool LoadPaletteFile(const std::string& file, std::string* message = nullptr);
  // Loads the file and makes it the current one; the palette counts as
  // unchanged afterwards.
  bool SelectPalette(const std::string& file, std::string* message = nullptr);
  // The lines of the palette summary (map packages).
  const std::vector<std::string>& Summary() const { return FPaletteSummary; }
  // A line of the file as the reader splits it (comma-text rules); the text
  // ends at a NUL.
  static std::vector<std::string> SplitCommaText(const std::string& text);
  // The 23-character real form of the file's limit lines.
  static std::string FileReal(double value);

  std::string FPaletteName;  // without extension
  std::string FSavedFile;    // <name>.rh of the last save
  std::string FPaletteFile;  // file last selected, re-read by Undo
  // What the editor's palette label shows: the file read or saved last.
  std::string PaletteLabel;
  // The file a palette begun anew returns to when it is discarded.
  std::string FReturnFile;
  // The date written into the update line; today when not set (tests).
  std::string UpdateDateOverride;

 private:
  bool ConvertBounds(const TRHClassFields& f, TsGridPos& c, std::string* error) const;
  void Paint(int n, const TRHClassFields& f, const double v[4]);
  bool TakeFields(std::string* error);
  int32_t PixelColour(const TChartPixel& p) const;
  // The classes in use, in class order, for the lookups.
  void IndexClasses();

  struct TActiveClass {
    double RoughMin, RoughMax, HardMin, HardMax;
    int n;
  };
  std::array<TActiveClass, kClasses> active_{};
  int activeCount_ = 0;

  int scale_ = kDefaultScale;
  double roughMax_ = 10000, roughMin_ = 0, hardMin_ = 0, hardMax_ = 10000;
  int32_t noClassColour_ = 0;
  std::array<TRHClassFields, kClasses + 1> fields_;  // 1..30
  std::array<TsGridPos, kClasses + 1> classes_;      // 1..30
  std::string FPaletteFolder;
  std::vector<std::string> FPaletteSummary;
  QImage chart_;
};

}  // namespace hx
