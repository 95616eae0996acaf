/*
 * Passes finished cells to the module's update procedures, connecting on demand. Writes return
 * false on failure, and the caller ends a batch with Commit, so accepted cells are final only
 * after that succeeds.
 */
#include "service/StoreCellWriter.h"

#include "store/Q7TDataModule.h"

namespace hx {

StoreCellWriter::StoreCellWriter(TQ7TDataModule& Module, int32_t Level) : module_(Module), peano_(Level) {
  peano_.Letter = Module.TableLetter;
}

bool StoreCellWriter::EnsureConnected() { return module_.Connected() || module_.Connect(); }

// Update mode 3 replaces the stored cell: the procedures take that as a
// negative count.
int32_t StoreCellWriter::CountFor(int32_t count) const { return module_.UpdateMode == 3 ? -1 : count; }

bool StoreCellWriter::WriteDepth(uint64_t Key, int16_t Depth, int32_t Count) {
  if (!EnsureConnected()) return false;
  // The key is split before the table name is read from peano_; keep this order.
  const int32_t pcode = peano_.SplitKey(Key);
  return module_.UpdateDepthCell(peano_.DepthTable, pcode, Depth, CountFor(Count), false);
}

bool StoreCellWriter::WriteRH(uint64_t Key, int16_t Roughness, int16_t Hardness, int32_t Count) {
  if (!EnsureConnected()) return false;
  const int32_t pcode = peano_.SplitKey(Key);
  return module_.UpdateRHCell(peano_.RoughTable, pcode, Roughness, Hardness, CountFor(Count), module_.UpdateMode, 0,
                              false);
}

bool StoreCellWriter::Commit() {
  // With no open transaction there is nothing to commit, which counts as success.
  if (!module_.UpdateTransaction.Active()) return true;
  fb::Result r = module_.UpdateTransaction.Commit();
  if (r) return true;
  // Stored before the rollback, so LastError() tells why the commit failed.
  module_.LastError = r.error;
  module_.UpdateTransaction.Rollback();
  return false;
}

std::string StoreCellWriter::LastError() const { return module_.LastError; }

}  // namespace hx
