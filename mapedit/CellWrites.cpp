/*
 * Writes one depth or one roughness/hardness reading into the database cell under a Mercator
 * position. The position becomes equal-area coordinates, these give a cell code and a table name,
 * and the data module updates that cell. A source without a data module gives a silent false; the
 * later failures are shown to the user before false is returned.
 */
#include "mapedit/CellWrites.h"

#include <cmath>
#include <string>

#include "controls/Prompt.h"
#include "foundation/Mercator.h"
#include "store/BitmapHDS.h"
#include "store/PeanoDataBase.h"
#include "store/Q7TDataModule.h"

namespace hx {

namespace {
void Fail(const std::string& error) { ShowError("Updating Failure -" + error); }
}  // namespace

bool WriteDepthCell(TKVTBitmapHDS& source, float x, float y, float depth) {
  if (!source.DataModule) return false;
  // A cell holds 16 bits; a deeper (or higher) value would wrap.
  const double rounded = std::nearbyint(double(depth));
  // The negated test also refuses a NaN depth, since a comparison with NaN is false.
  if (!(std::abs(rounded) <= 32767)) {
    Fail(" the depth does not fit a cell");
    return false;
  }
  double ex, ey;
  MercToEqualArea(ex, ey, x, y);
  int32_t pcode;
  std::string table;
  if (!PositionToDepthCell(ex, ey, pcode, table)) {
    Fail(" no cell at this position");
    return false;
  }
  if (!source.DataModule->UpdateDepthCell(table, pcode, int(rounded), 1, true)) {
    Fail(source.DataModule->LastError);
    return false;
  }
  return true;
}

bool WriteRHCell(TKVTBitmapHDS& source, int uMode, int rough, int hard, float x, float y) {
  if (!source.DataModule) return false;
  double ex, ey;
  MercToEqualArea(ex, ey, x, y);
  int32_t pcode;
  std::string table;
  if (!PositionToRoughCell(ex, ey, pcode, table)) {
    Fail(" no cell at this position");
    return false;
  }
  if (!source.DataModule->UpdateRHCell(table, pcode, rough, hard, 1, uMode, 0, true)) {
    Fail(source.DataModule->LastError);
    return false;
  }
  return true;
}

}  // namespace hx
