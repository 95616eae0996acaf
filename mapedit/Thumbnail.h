#pragma once
// The map-package preview: a picture letterboxed into a JPEG of a fixed size.
#include <QRect>
#include <stdexcept>
#include <string>

#include "controls/Colors.h"

namespace hx {

class EThumbnailError : public std::runtime_error {
 public:
  explicit EThumbnailError(const std::string& what) : std::runtime_error(what) {}
};

// Where a source of srcWidth x srcHeight is drawn in a width x height picture:
// as large as fits with its proportions kept, centred, the rest left as bands.
QRect ThumbnailRect(int srcWidth, int srcHeight, int width, int height);

// Reads the picture (a bitmap; any format Qt reads), draws it into a width x
// height picture filled with the background colour (ThumbnailRect) and writes
// that as a JPEG of the codec's default quality, replacing the destination.
// EThumbnailError "Invalid Width" or "Invalid Height" (width first) for a size
// that is not positive, and for a source that cannot be read or a destination
// that cannot be written; nothing is written then.
void MakeThumbnailJpeg(const std::string& sourceFile, const std::string& destinationFile, int width, int height,
                       TColor backgroundColour);

}  // namespace hx
