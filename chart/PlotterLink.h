#pragma once
// The plotter blocks' entries as the chart reads and writes them, and the
// small pure rules of the marks, bearings and plotter link (texts, checks,
// clipping). Nothing here touches the scene or locks a block.
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QVector3D>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ShipData.h"

namespace hx::chart {

// The blocks' halves: entries 0..63 / slots 0..31 are the plotter's, the rest
// this program's.
inline constexpr int kPlotterOwnMarkFirst = 64;
inline constexpr int kPlotterOwnMarkCount = 32;
inline constexpr int kPlotterReadMarks = 64;
inline constexpr int kPlotterOwnLineFirst = 32;
inline constexpr int kPlotterOwnLineCount = 32;
inline constexpr int kPlotterReadLines = 32;
inline constexpr int kPlotterLinePoints = 100;
inline constexpr int kPlotterLineCopyBytes = 26;  // header and first point

// The plotter link's and radar targets' commands on the marks' menus.
enum class TPlotterCommand {
  GotoPlotter,
  PlotterSetup,
  RemoveAllFromPlotter,
  DisplayOnPlotter,
  DisplayArpaTargets,
  RefreshAllTargets,
  DisplayTargetData,
  ClearTargetData,
  ChangeTargetColour,
  AddSmokeTrail
};

// One 36-byte mark entry, decoded.
struct TPlotterMark {
  double Lat = 0, Lon = 0;
  uint8_t Symbol = 0;
  int32_t Colour = 0;
  std::string Name;  // at most 10 characters
  float Depth = 0;
};
TPlotterMark DecodePlotterMark(const TPlotterMarkEntry& e);
void EncodePlotterMark(TPlotterMarkEntry& e, const TPlotterMark& m);

// A point of a line slot.
void ReadPlotterPoint(const TPlotterPoint& p, double& lat, double& lon);
void WritePlotterPoint(TPlotterPoint& p, double lat, double lon);
uint8_t PlotterLineStyle(const TPlotterLine& l);
int32_t PlotterLineColour(const TPlotterLine& l);
void SetPlotterLineHeader(TPlotterLine& l, uint8_t style, int32_t colour);
// Points of a slot: the line ends before the first point after the first
// whose latitude and longitude are both 0; 100 when there is none.
int PlotterLinePointCount(const TPlotterLine& l);
// The 16-bit stipple of a style (0 solid ... 5); unknown styles are solid.
uint16_t PlotterLinePattern(uint8_t style);

// A position from the plotter that may be drawn: finite, latitude within
// -90..90, longitude within -180..360, and not 0, 0.
bool UsablePlotterPosition(double lat, double lon);

// Symbol, colour and name this program writes for a mark type; false for a
// type that does not go to the plotter (tracks, lines).
bool PlotterSymbolFor(int32_t markType, int32_t markColour, uint8_t& symbol, int32_t& colour, std::string& name);

// A longitude above 180 is written minus 360.
double PlotterLongitude(double lon);

// The plotter settings dialog's caption by plotter kind.
std::string PlotterSetupCaption(int kind);

// The centre of the plotter's chart area from the data block; false when it
// is not a usable centre (latitude outside -89..89, longitude outside
// -180..360, or not finite).
bool PlotterCentre(const TPlotterData& data, double& lat, double& lon);

// The 24 x 24 symbol picture of a plotter mark: white, the symbol drawn in
// the mark's colour; for an image-list plotter (kind 2) the symbol's image
// with its pure-black pixels in the mark's colour (codes above 37 take image 0).
QImage PlotterMarkImage(int kind, uint8_t symbol, int32_t colour, const std::vector<QImage>& imageList);

// Clips the segment a-b to the rectangle (cell coordinates); false when
// nothing of it lies inside. Non-finite ends are refused.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& rect);

// ---- read-outs --------------------------------------------------------------
// Compass bearing from one scene point to another over the horizontal (scene
// x is minus the cell column, z the cell row), 0 <= result < 360.
double SceneBearing(const QVector3D& origin, const QVector3D& target);
// The point-to-point distance text, metres in, by the "BearingMeas" setting.
std::string PointToPointText(bool metric, double metres);
// The mooring line's length in metres: horizontal cells scaled by the cell
// size and cos(latitude), then the depth difference in metres.
double MooringLineLength(double dxCells, double dyCells, double cellSize, double latitude, double depthDifference);

// The caption and image of a drop-key kind (0 fish .. 4 danger sign); the
// mark type it drops. F6 keeps its lower-case "Drop cube".
struct TDropKind {
  int32_t MarkType;
  const char* Caption;
  int ImageIndex;
};
TDropKind DropKindFor(int kind, int key);

// The "Add ..." menu tags: 10..14 fish, 1..5 the others; -1 custom.
int32_t ColourForMenuTag(int tag);

// The radar target's text read-out.
std::string TargetReadout(float speed, float range, float bearing, float heading, float cpa, float cpaTime);

}  // namespace hx::chart
