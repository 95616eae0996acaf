#pragma once
// Writes of single cells the map's dialogs make (positions in Mercator
// metres), through the height source's data module. Failures are told to the
// user as "Updating Failure -" with the module's error text.
namespace hx {

class TKVTBitmapHDS;

// depth: positive down, in run-mode units (metres times the depth factor).
bool WriteDepthCell(TKVTBitmapHDS& source, float x, float y, float depth);
// uMode 0 adds a reading, 1 replaces the cell's values.
bool WriteRHCell(TKVTBitmapHDS& source, int uMode, int rough, int hard, float x, float y);

}  // namespace hx
