#pragma once
// The palette toolbar's arithmetic and files, apart from the window so that
// it can be tried without a display: palette names and their files, the
// automatic range, shading strengths, contour intervals across depth units,
// the tide read-out and the legend painting.
#include <QColor>
#include <QSize>
#include <cstdint>
#include <string>
#include <vector>

class QPainter;

namespace hx {
class TDepthPalette;
}

namespace hx::chart {

// A palette name that can stand for a file: not empty, no path separator,
// no "..". Anything else counts as missing, so nothing outside the palette
// folders is listed, read or deleted.
bool IsPlainPaletteName(const std::string& name);

// The file of a palette name (trimmed): the suite's palettes by their number
// ("Halvorix #3" is pal2.cpt, "Ondrix Pro" pal7.cpt), otherwise a user
// palette of the "UserPalettes" folder. Empty for a name that is not plain.
std::string PaletteFileFor(const std::string& name);
// The user palette file of a name (for deleting); empty when not plain.
std::string UserPaletteFileFor(const std::string& name);

// The list of the palette box: the suite's eight (the last "Ondrix Pro"
// when that plotter is installed) and then each user palette, by name.
std::vector<std::string> PaletteListNames(uint8_t plotterKind);

// Reads a palette file into the palette (entries only). A file that cannot
// be read, holds no band line or is larger than kPaletteFileCap leaves the
// palette as it was and returns false; *tooLarge then says why for the last.
bool ReadPaletteInto(TDepthPalette& palette, const std::string& path, std::string* tooLarge = nullptr);

// The rounding step of the automatic range for the ends A and B.
float PaletteRangeStep(float A, float B);

// The range the automatic colouring shows, in the boxes' whole numbers.
struct TAutoRange {
  int32_t Low = 0, High = 0;
};
// min and max are the raster's heights (raster units); water the water level
// (raster units); lakeOffset what the boxes add back in lake mode (raster
// units, 0 at sea); heightScale the run mode's depth factor.
TAutoRange AutoRangeFor(float min, float max, bool inshore, double water, double lakeOffset, int heightScale);

// The relief strength of a shading level (0..6) over the base strength.
int32_t ShadingStrength(int index, int32_t base);

// The contour interval's text in a depth unit (0 m, 1 fm, 2 ft) for an
// interval in metres.
std::string ContourIntervalText(double metres, int unit);

// The tide row of the information panel: height in the current unit with
// its suffix, then the stream's speed and direction when they are not 0.
std::string TideReadoutText(float tideMetres, float streamSpeed, float streamDirection, const std::string& suffix);

// How the legend is drawn.
struct TLegendStyle {
  bool Night = false;                           // white labels on dark grey
  QColor ButtonFace = QColor(240, 240, 240);    // the day labels' ground
  double LakeOffset = 0;                        // lake altitude x depth factor
};
// Paints the legend of the palette on a canvas of the size; returns the y
// below the last band (0 when nothing was drawn).
int PaintDepthLegend(QPainter& canvas, QSize size, const TDepthPalette& palette, const TLegendStyle& style);

// The legend's labels in the order they are drawn (top first): the band
// index and its text. For tests and the marker.
struct TLegendLabel {
  int Band = 0;
  std::string Text;
};
std::vector<TLegendLabel> LegendLabels(const TDepthPalette& palette, double lakeOffset);

}  // namespace hx::chart
