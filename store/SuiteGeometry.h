#pragma once
// The suite's cell geometry for converting old per-cell marks: cell centres
// from the cell-key library, map conversions from the coordinate helpers.
#include "store/Q7TDataModule.h"

namespace hx::store {

// Sets the process-wide cell-key range and returns the geometry.
OldMarkGeometry SuiteOldMarkGeometry();

// The key of cell code pcode in table number table at a level (15 or 9).
uint64_t CellKeyOf(int level, int64_t table, int32_t pcode);

}  // namespace hx::store
