/*
 * Turns 64-bit cell keys and positions into table names and row codes, and back. SplitKey is the
 * centre: it takes a key apart and leaves the table number and both names in the object as the
 * current table. CellKey and CellCentre build on that state, so they need a split first, while the
 * variants with an explicit table do not. The free functions at the end go through the shared
 * instance.
 */
#include "store/PeanoDataBase.h"

#include "cellkey/Tessdex.h"

namespace hx {

std::unique_ptr<TPeanoDataBase> PeanoDataBase;

namespace {

std::string Condition(int32_t lo, int32_t hi) {
  return " where pcode >= " + std::to_string(lo) + " and pcode <= " + std::to_string(hi) + " ;";
}

}  // namespace

TPeanoDataBase::TPeanoDataBase(int bits) { SetBits(bits); }

void TPeanoDataBase::SetBits(int bits) {
  Bits = bits;
  Letter = bits == 15 ? "I" : "Y";
}

std::string TPeanoDataBase::DepthTableName(int64_t table) const { return "BATH" + Letter + std::to_string(table); }

std::string TPeanoDataBase::RoughTableName(int64_t table) const {
  return (Letter != "Y" ? "ROUGH" + Letter : std::string("ROUGHD")) + std::to_string(table);
}

int32_t TPeanoDataBase::SplitKey(uint64_t key) {
  // At level 9 the table is key >> 55, from 0 to 511, and the code is the low 32 bits of key >>
  // 23. Bits must lie from 1 to 32 for these shifts to be defined.
  CurrentTable = int64_t(key >> (64 - Bits));
  DepthTable = DepthTableName(CurrentTable);
  RoughTable = RoughTableName(CurrentTable);
  return int32_t(uint32_t(key >> (32 - Bits)));
}

uint64_t TPeanoDataBase::CellKeyIn(int32_t pcode, int64_t table) const {
  // The cast to uint32_t stops sign extension. Without it a code of -1 would fill the upper bits
  // with ones and overwrite the table number.
  return (uint64_t(table) << (64 - Bits)) | (uint64_t(uint32_t(pcode)) << (32 - Bits));
}

uint64_t TPeanoDataBase::CellKey(int32_t pcode) const { return CellKeyIn(pcode, CurrentTable); }

void TPeanoDataBase::CellCentreIn(int32_t pcode, int64_t table, double& x, double& y) const {
  pn2polar_centre(CellKeyIn(pcode, table), &x, &y, CellKeyBits(Bits));
}

void TPeanoDataBase::CellCentre(int32_t pcode, double& x, double& y) const {
  CellCentreIn(pcode, CurrentTable, x, y);
}

int32_t TPeanoDataBase::PositionToDepthCell(double x, double y, std::string& depthTable) {
  uint64_t key = 0;
  polar2pn(x, y, CellKeyBits(Bits), &key);
  const int32_t pcode = SplitKey(key);
  depthTable = DepthTable;
  return pcode;
}

int32_t TPeanoDataBase::PositionToRoughCell(double x, double y, std::string& roughTable) {
  uint64_t key = 0;
  polar2pn(x, y, CellKeyBits(Bits), &key);
  const int32_t pcode = SplitKey(key);
  roughTable = RoughTable;
  return pcode;
}

std::string TPeanoDataBase::BuildSelects(uint64_t key, uint64_t fill) {
  // SplitKey must run first, as it sets the table names used below.
  const int32_t lo = SplitKey(key);
  const int32_t hi = int32_t(uint32_t((key | fill) >> (32 - Bits)));
  const std::string depth = "SELECT PCODE,DEPTH,ICOUNT";
  const std::string rough = "SELECT PCODE,ROUGH,HARD";
  std::string where;
  // The whole table needs no condition. At level 9, key 0 with the low 55 bits as fill gives lo =
  // 0 and hi = 0xFFFFFFFF, which is -1 when signed.
  if (lo == 0 && hi == -1) {
    RoughSelect = rough + "  from " + RoughTable + ";";
    return depth + "  from " + DepthTable + ";";
  }
  // Codes are unsigned bit fields held as signed integers: a range on one
  // side of the sign bit (a covering cell always is, also the last block
  // of a table, up to -1) is one signed interval.
  if ((lo < 0) == (hi < 0)) {
    where = Condition(lo, hi);
    RoughSelect = rough + "  from " + RoughTable + where;
    return depth + "  from " + DepthTable + where;
  }
  // A range that runs from positive codes over the sign bit into the
  // negative ones is two signed intervals.
  where = " where pcode >= " + std::to_string(lo) + " or pcode <= " + std::to_string(hi) + ";";
  RoughSelect = rough + " from " + RoughTable + where;
  return depth + " from " + DepthTable + where;
}

bool PositionToDepthCell(double x, double y, int32_t& pcode, std::string& depthTable) {
  if (!PeanoDataBase) return false;
  pcode = PeanoDataBase->PositionToDepthCell(x, y, depthTable);
  return true;
}

bool PositionToRoughCell(double x, double y, int32_t& pcode, std::string& roughTable) {
  if (!PeanoDataBase) return false;
  pcode = PeanoDataBase->PositionToRoughCell(x, y, roughTable);
  return true;
}

}  // namespace hx
