#pragma once
// Cell keys to cell tables: a key of level L splits into a table number (its
// top L bits) and the row code PCODE (the next 32 bits, signed), which name
// the depth table BATH<letter><n> and the roughness/hardness table
// ROUGH<letter><n> (ROUGHD<n> for the letter "Y").
#include <cstdint>
#include <memory>
#include <string>

namespace hx {

class TPeanoDataBase {
 public:
  // No key split yet.
  static constexpr int64_t kNoTable = 0xEFFFFFFF;

  explicit TPeanoDataBase(int bits);

  // Level and letter: "I" at level 15, else "Y".
  void SetBits(int bits);

  // Sets CurrentTable, DepthTable and RoughTable from key and returns its
  // PCODE. KeyToCell is the same.
  int32_t SplitKey(uint64_t key);
  int32_t KeyToCell(uint64_t key) { return SplitKey(key); }

  // Key of the cell code in the current table / in an explicit table.
  uint64_t CellKey(int32_t pcode) const;
  uint64_t CellKeyIn(int32_t pcode, int64_t table) const;
  // Centre of that cell in equal-area metres (the cell-key range must be set).
  void CellCentre(int32_t pcode, double& x, double& y) const;
  void CellCentreIn(int32_t pcode, int64_t table, double& x, double& y) const;

  // Position in equal-area metres to its cell: PCODE and the table name.
  int32_t PositionToDepthCell(double x, double y, std::string& depthTable);
  int32_t PositionToRoughCell(double x, double y, std::string& roughTable);

  // The queries of all cells whose keys lie between key and key | fill (fill:
  // the free low bits of a covering cell). Returns the depth query and keeps
  // the roughness/hardness query in RoughSelect; the current table becomes
  // key's table.
  std::string BuildSelects(uint64_t key, uint64_t fill);

  // Table names for a table number at this level and letter.
  std::string DepthTableName(int64_t table) const;
  std::string RoughTableName(int64_t table) const;

  int Bits = 9;
  std::string Letter = "Y";
  int64_t CurrentTable = kNoTable;
  std::string DepthTable;
  std::string RoughTable;
  std::string RoughSelect;
};

// The program's one instance: made by the chart window with the run mode's
// level (or by the height source with level 9), freed when the program ends.
extern std::unique_ptr<TPeanoDataBase> PeanoDataBase;

// Through PeanoDataBase; false when it does not exist.
bool PositionToDepthCell(double x, double y, int32_t& pcode, std::string& depthTable);
bool PositionToRoughCell(double x, double y, int32_t& pcode, std::string& roughTable);

}  // namespace hx
