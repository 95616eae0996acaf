#pragma once
// The 2D map view: the chart's raster from straight above, with the sounded
// points, roughness/hardness points, contours, marks and the boat symbol, and
// the mouse tools that move the boat, pick points, measure and zoom.
//
// Frames: paint-box pixels (x right, y down); map-image pixels (the raster,
// N square, image row r is raster row N - r - 1, north up); Mercator metres
// (x east, y north). Projection maps the paint box onto the geographic
// window shown; ViewWindow is that window in image pixels.
#include <QImage>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QToolBar;
class QToolButton;
class QFrame;

namespace hx {

class IChartWindow;
class TKVTBitmapHDS;
class TContourLines;
class TMerc;
class TPlacement;
class TdlgMakePoint;
class TdlgPointEdit;
struct TPickedPoint;

// The boat symbol: a five-point hull around (X, Y), heading 0 up, clockwise,
// and the camera's view line.
class TBoat {
 public:
  TBoat(int32_t length, int32_t width);

  int32_t Length, Width;
  QPoint Hull[5];
  bool Drawn = false;
  int32_t X = 100, Y = 100;
  int32_t Heading = 0;
  int32_t ViewHeading = 0;

  // The hull turned to Heading and moved to (X, Y), as drawn.
  QPolygon HullPolygon() const;
  // The far end of the view line.
  QPoint ViewLineEnd() const;
  // Draws with not-xor (drawing twice leaves the image as it was).
  void Draw(QImage& canvas);
};

// The paint box: paints and forwards the mouse to its map.
class TMapPaintBox : public QWidget {
 public:
  explicit TMapPaintBox(class TMapFrm* map);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;

 private:
  TMapFrm* map_;
};

struct TViewHistoryEntry {
  QRect ViewWindow;  // image pixels: left, top, right, bottom as x1, y1, x2, y2
  double West = 0, East = 0, South = 0, North = 0;
};

struct TMercPoint {
  float x = 0, y = 0;
};

class TMapFrm : public QWidget {
  Q_OBJECT
 public:
  explicit TMapFrm(IChartWindow& chart, QWidget* parent = nullptr);
  ~TMapFrm() override;

  // ---- controls ------------------------------------------------------------
  TMapPaintBox* PaintBox1 = nullptr;
  QLabel* imgCursor = nullptr;
  QFrame* pnlStatus = nullptr;
  QLabel *pnl1 = nullptr, *pnl2 = nullptr;
  QFrame* pnlStatus2 = nullptr;
  QLabel* pnl3 = nullptr;
  QWidget* pnlTop = nullptr;
  QToolBar *ToolBar1 = nullptr, *ToolBar2 = nullptr;
  QWidget* pnlOtherPalettes = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* lbl2 = nullptr;
  QToolButton *btnBoat, *btnEditPoints, *btnRuler, *btnZoom, *btnUnzoom, *btnAdd, *btnHide, *btnReDraw,
      *btnShowDepth, *btnShowRH, *btnShowPoints, *btnShowMarks, *btnSIM, *btnForward;
  QToolButton *btnRedraw2, *btnShowDepth2, *btnShowRH2, *btnShowPoints2, *btnShowMarks2, *btnSecondPal;
  std::unique_ptr<TPlacement> Placement1;

  // ---- state -----------------------------------------------------------------
  int32_t NewSoundingsCalls = 0;
  QPoint DownPoint;
  QPoint RubberEnd;
  bool Dragging = false;
  bool ShowDepthPoints = false;
  bool ShowMarks = false;
  QRect SelectionRect;  // empty when none
  // Image pixels; right and bottom are exclusive edges.
  int32_t VWLeft = 0, VWTop = 0, VWRight = 0, VWBottom = 0;
  std::vector<TMercPoint> RulerPoints;
  bool RulerHasPoints = false;  // the list exists
  std::vector<TViewHistoryEntry> ViewHistory;
  int32_t HistoryIndex = -1;
  double RulerTotal = 0;
  double RulerPrevLat = 0, RulerPrevLon = 0;
  bool RulerHasPrev = false;  // a point on the equator or zero meridian counts
  float CursorMercX = 0, CursorMercY = 0;
  bool Docked = false;
  int16_t ShownPalette = 0;
  bool DarkMode = false;
  int32_t DisplayMode = 0;
  std::unique_ptr<TMerc> Projection;
  TBoat Boat{30, 10};
  TContourLines* ContourLines = nullptr;
  TKVTBitmapHDS* HeightSource = nullptr;
  bool ShowContours = true;
  bool RedrawRequested = false;
  bool ShowRHPoints = false;
  bool RefreshPending = false;
  int Cursor = 0;  // 0 default, 1 boat, 2 pen, 3 dividers, 4 zoom

  // Rebuilds the height source around its centre and waits (the redraw tool).
  std::function<void()> ReloadSource;
  // Runs as the floating map is shown, after its saved placement is put
  // back: the owner moves it where it may stand (the chart keeps it off its
  // bars and on the screen).
  std::function<void()> KeepPlaceClear;
  // The points the edit tool picked last (indexes into the source's depth
  // list for mode 1, roughness/hardness list for mode 2), handed to the point
  // editor.
  int PickedMode = 0;
  std::vector<int> PickedIndexes;
  // Hides the point editor when another tool is chosen.
  void HidePointEditor();
  TdlgPointEdit* PointEditor() const { return pointEdit_; }
  // The rectangle of the last zoom in paint-box pixels.
  QRect LastZoomRect;

  // ---- operations the chart window calls ----------------------------------------
  void SetHeightSource(TKVTBitmapHDS* source);
  void SetBoatPosition(double latitude, double longitude);
  void SetBoatHeading(float heading);
  void SetCameraHeading(float heading);
  void SetContourLines(TContourLines* lines);
  void ResetZoom();
  void RebuildMapImage();
  void DrawNewSoundings();
  void ShowCursorAt(float latitude, float longitude);
  void InvalidateMap();
  void RefreshLayout();
  void SetDocked(bool on);
  void UpdateSecondPalette(int changed);
  void SetDarkMode(bool on);
  void SetDisplayMode(int32_t mode) { DisplayMode = mode; }

  // ---- frames -------------------------------------------------------------------
  void PixelToLatLong(int x, int y, double& latitude, double& longitude) const;
  void LatLongToPixel(double latitude, double longitude, int& x, int& y) const;
  // Mercator to paint-box pixels through the paint box's corners.
  QPoint MercToPixel(double mx, double my) const;
  // The same conversion with the corners worked out once, for loops.
  struct TPixelMap {
    double x0 = 0, y0 = 0, sx = 1, sy = 1;
    QPoint operator()(double mx, double my) const {
      return {int(std::nearbyint((mx - x0) * sx)), int(std::nearbyint((y0 - my) * sy))};
    }
  };
  TPixelMap PixelMap() const;
  static void FillSquare(QImage& img, QPoint centre, int tick, QRgb colour);
  void PixelToMerc(int x, int y, double& mx, double& my) const;
  // Image pixel (column, row) under a paint-box pixel.
  QPoint PixelToImage(int x, int y) const;
  // Tick of the point symbols: 2 while at most 600 image pixels are shown.
  int Tick() const { return VWRight - VWLeft <= 600 ? 2 : 1; }

  // ---- painting ---------------------------------------------------------------
  // Composes the map (without the boat) into an image of the paint box's size.
  QImage ComposeMap();
  // The map as shown: the composed image, the rubber band, the dragged
  // rectangle and the boat.
  QImage Frame();
  const QString& MapLabel() const { return mapLabel_; }

  // ---- tools -----------------------------------------------------------------
  void btnBoatClick();
  void btnEditPointsClick();
  void btnRulerClick();
  void btnZoomClick();
  void btnUnzoomClick();
  void btnForwardClick();
  void btnReDrawClick();
  void btnShowDepthClick();
  void btnShowRHClick();
  void btnAddClick();
  void btnSecondPalClick();
  void ApplyShowButtons();
  void ClearRuler();
  void TrimViewHistory(int from);
  void ShowPosition(double latitude, double longitude);

  void Paintbox1MouseDown(Qt::MouseButton button, bool doubleClick, int x, int y);
  void Paintbox1MouseMove(bool buttonHeld, int x, int y);
  void Paintbox1MouseUp(int x, int y);
  void PaintBox1DblClick();

  TdlgMakePoint* MakePointDialog() const { return makePoint_; }

 signals:
  // The layout was refreshed (the paint box refitted, the map to be drawn
  // again).
  void LayoutRefreshed();

 protected:
  void closeEvent(QCloseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  friend class TMapPaintBox;
  void FitPaintBox();
  void SetCursorIndex(int c);
  int ToolCursor() const;
  void PickPoints(int x, int y);
  void ZoomTo(int x, int y);
  void DrawDepthSquares(QImage& img);
  void DrawMarks(QImage& img);

  IChartWindow& chart_;
  QImage composed_;
  bool composedValid_ = false;
  QString mapLabel_;
  bool created_ = false;
  TdlgMakePoint* makePoint_ = nullptr;
  TdlgPointEdit* pointEdit_ = nullptr;
};

// The glyph of a mark type on the map (16 x 16).
QImage MarkGlyph(int markType);

}  // namespace hx
