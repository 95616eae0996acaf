/*
 * Builds cell keys from table and cell numbers and bundles the map conversions as callbacks, which
 * reorder the arguments because the helpers take their outputs first.
 */
#include "store/SuiteGeometry.h"

#include "cellkey/Tessdex.h"
#include "foundation/Mercator.h"

namespace hx::store {

uint64_t CellKeyOf(int level, int64_t table, int32_t pcode) {
  // At level 15 the table fills bits 49 to 63 and the code bits 17 to 48; the uint32_t cast keeps
  // a negative code's sign out of the table bits.
  return (uint64_t(table) << (64 - level)) | (uint64_t(uint32_t(pcode)) << (32 - level));
}

OldMarkGeometry SuiteOldMarkGeometry() {
  SetSuiteCellRange();
  OldMarkGeometry g;
  g.CellCentreIn = [](int level, int64_t table, int32_t pcode, double& x, double& y) {
    if (table < 0 || table >= (int64_t(1) << level)) return false;
    pn2polar_centre(CellKeyOf(level, table, pcode), &x, &y, CellKeyBits(level));
    return true;
  };
  g.EqualAreaToLatLong = [](double x, double y, double& lat, double& lon) { EqualAreaToLatLong(lat, lon, x, y); };
  g.EqualAreaToMerc = [](double x, double y, double& mx, double& my) { EqualAreaToMerc(mx, my, x, y); };
  g.MercToLatLong = [](double mx, double my, double& lat, double& lon) { MercToLatLong(lat, lon, mx, my); };
  return g;
}

}  // namespace hx::store
