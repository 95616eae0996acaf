#pragma once
// The palettes area of the chart window: the palette tool bar on the left
// (depth range boxes, palette choice and files, smooth or block colours, the
// legend, the automatic range, contour lines and their interval, the relief
// shading level), the day and night colour schemes, the depth and seafloor
// views with the seabed class palettes and their editor, and the "Pal-" keys
// of the profile. The arithmetic that stands alone is chart/PaletteTools.h.
//
// The area reaches the rest of the window only through TNeeds: it asks the
// terrain display to refresh or to wear the strip, it never touches the
// terrain's materials itself.
#include <QColor>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/ChartContext.h"
#include "controls/Prompt.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QObject;
class QPainter;
class QSpinBox;
class QTableWidget;
class QToolButton;
class QWidget;

namespace hx {
class TdlgRHGrid;
}

namespace hx::chart {

class TDepthLegend;

class TPalettesArea {
 public:
  // What the palettes ask of the rest of the window.
  class TNeeds {
   public:
    virtual ~TNeeds() = default;
    // The terrain display.
    virtual void RefreshTerrainTexture() {}      // redraws the terrain's depth or seabed texture
    virtual void RefreshSeabedClassTexture() {}  // rebuilds the seabed class texture from the editor
    virtual void RefreshTerrainRelief() {}       // takes the height source's new relief and redraws
    virtual void MapPaletteStrip() {}            // lays the palette's strip along the terrain's heights
    // The strip on the terrain is the palette's.
    virtual bool TerrainWearsPaletteStrip() const { return false; }
    virtual void SetTerrainContrast(bool /*night*/) {}  // darkens the terrain at night
    // The terrain's vertical scale; applied to terrain and marks when asked.
    virtual void SetVerticalScale(double /*scale*/, bool /*apply*/) {}
    // The boat's disks, the marks, lines and plotter plots drawn again.
    virtual void PlaceBoatDisk() {}
    virtual void RedrawMarksAndPlots() {}
    // The 2D map takes the contour switch and is drawn again.
    virtual void RefreshMapContours() {}
    // The profile box's text (the profile a palette change is saved to).
    virtual std::string ProfileBoxText() const { return {}; }
    // The window's panels that take the scheme's panel colours.
    virtual std::vector<QWidget*> SchemePanels() const { return {}; }
  };

  TPalettesArea(TChartContext& ctx, TNeeds& needs);
  ~TPalettesArea();
  TPalettesArea(const TPalettesArea&) = delete;
  TPalettesArea& operator=(const TPalettesArea&) = delete;

  // The palette tool bar's controls on toolbar (pnlLeftToolbar); the start
  // button goes on the top tool bar.
  void BuildPaletteToolbar(QWidget* toolbar, QWidget* topBar);
  // Where the tool bar has room below its own controls (the cross-section's
  // choices go there).
  int FreeTop() const;

  QWidget* pnlLeftToolbar = nullptr;  // the window's; shown or hidden by btnStart
  QComboBox* minDepth = nullptr;      // shallow end; its Tag is FMinDepthTag
  QComboBox* maxDepth = nullptr;
  QComboBox* cbxPalette = nullptr;
  QComboBox* cbxRHPalettes = nullptr;
  QComboBox* cbxContourInterval = nullptr;
  QComboBox* cbxShading = nullptr;
  TDepthLegend* DepthLegend = nullptr;
  QFrame* shpDepth = nullptr;  // the depth marker beside the legend
  QWidget* pnlRH = nullptr;    // the seafloor class legend
  QToolButton *btnColorSmooth = nullptr, *btnColorFlat = nullptr, *btnContours = nullptr, *btnShading = nullptr;
  QToolButton *btnSun = nullptr, *btnMoon = nullptr, *btnDepth = nullptr, *btnRoughHard = nullptr;
  QToolButton *btnApply = nullptr, *btnAuto = nullptr, *btnDelete = nullptr, *btnPalEditor = nullptr;
  QToolButton* btnStart = nullptr;
  QLabel* lblContouring = nullptr;
  QLabel* lblUnit = nullptr;
  QSpinBox* VEEdit = nullptr;
  QTableWidget* vleSeafloor = nullptr;
  QMenu* popAuto = nullptr;
  QMenu* popDelPal = nullptr;
  QAction *mnuImediatearea = nullptr, *mnuHalfarea1 = nullptr, *mnuFullArea = nullptr;
  QAction* mnuDeleteCustomPalette = nullptr;
  // The menu bar's items of the area (the tools menus make them).
  QAction* mnuPaletteToolbar = nullptr;
  QAction* mnuPalette = nullptr;
  int32_t FMinDepthTag = 0;

  bool IsPaletteRangeValid() const;
  int32_t PaletteMinDepth() const;
  int32_t PaletteMaxDepth() const;
  void ApplyPaletteRange();
  void LegendChanged();
  void DepthLegendPaint(QPainter& canvas);
  void AutoPaletteRange(int area);
  void LoadDepthPalette(const std::string& name);
  void ReloadDepthPalette();
  void FillPaletteList();
  void SelectDepthPalette(const std::string& name, bool add);
  void LoadPaletteSettings();
  void SavePaletteSettings();
  void ShowPaletteRecord();
  void SetSmoothPalette(bool smooth);
  void ApplyShadingLevel(int index);
  void RefreshRelief();
  void ApplyNightColours(bool night);
  // The scene's part of the day or night colours (sky, HUD labels, the
  // information panel) again, for objects made since the last switch.
  void ApplySceneColours();
  void ApplyInterfaceColours(bool light);
  void SetContrastLevel(bool night);
  void ApplyContourStyle(bool markDirty);
  void LoadRHPaletteList();
  void AddRHPaletteFiles(const std::string& folder, const std::string& mask);
  void RefreshRHTexture();
  void RefreshRHLegend();
  void UpdateRHButton();
  void SaveProfileSelection();
  // The file of a palette name, or item 0's after the missing-file message.
  std::string ResolvePaletteFile(const std::string& name);
  // Handlers.
  void minDepthChange();
  void maxDepthChange();
  void cbxContourIntervalChange();
  void cbxPaletteClick();
  void cbxRHPalettesClick();
  void popDelPalPopup();
  void btnColorFlatClick();
  void btnColorSmoothClick();
  void btnContoursClick();
  void btnApplyClick();
  void btnSunClick();
  void btnMoonClick();
  void btnDeleteClick();
  void btnPalEditorClick();
  void actPaletteEditorExecute();
  void actRHEditorExecute();
  void btnDepthClick(bool depth);
  void btnShadingClick();
  void cbxShadingClick();
  void cbxShadingChange();
  void Shading1Click();
  void btnStartClick();
  void mnuPaletteToolbarClick();
  void mnuImediateareaClick();
  void mnuHalfarea1Click();
  void mnuFullAreaClick();
  // Kept from the first version of the window: the terrain keeps its range
  // after a raster change (automatic over the immediate area with
  // "AutoColour") and the strip follows.
  void ApplyPaletteStrip();
  void LoadPaletteList();
  void ApplyDayPalette(int palette);
  // The range lists of the run mode, and the first palette before the first
  // frame (the automatic range when the stored one was unusable).
  void RefillRangeLists();
  void PaletteBeforeFirstFrame();
  // Before the first render: the named palette again, only when the palette
  // no longer matches what the terrain wears (the reload at show spreads the
  // stored range as metres, so feet or a lake level part them).
  void PaletteFirstRender();
  bool PaletteMatchesTerrain() const;
  int64_t FDepthPaletteLoads = 0;  // named palettes loaded, for the record
  // State.
  int32_t FShadingBase = 64;
  std::string FPalettePath;  // the palette file last loaded
  bool FRangeReset = false;
  bool FStarting = true;
  int FDayPalette = 0;  // "DayPalette": 1 night, 0 day
  bool DepthView = true;
  // Automatic colouring after every raster change ("AutoColour").
  bool FLegendAuto = false;
  // The contour interval the terrain's tiles were last marked for rebuild
  // with (scene units; -1 before the first legend).
  double FTileContourInterval = -1;
  // The sky's three bands (start and stop colours), day or night.
  std::array<QColor, 6> FSkyBands{};
  // The colours of the scene last applied: night or day.
  bool FNightColours = false;
  // A stored palette value could not be used and was replaced while the
  // window started: the profile is written again before the first frame.
  bool FStoredCorrected = false;
  // The start's own attempt at an automatic range tells no invalid range.
  bool FQuietRange = false;
  // A class colour lookup of the seabed class editor, while one exists.
  std::function<int32_t(int32_t)> FClassColour;
  // The seabed class editor, made hidden with the window (no owner).
  std::shared_ptr<TdlgRHGrid> FRHGrid;
  void CreateRHEditor();

  // ---- asked by FrameLoop
  // The legend's depth marker at a depth in the current unit (hidden
  // outside the legend's range).
  void MarkDepth(double depthInUnit);
  // The seabed class editor's text and value marker for a fix; false
  // without that editor.
  bool RHClassDescription(int32_t roughness, int32_t hardness, std::string& text) const;
  void ShowRHValueMarker(int32_t roughness, int32_t hardness);
  // The 3D view shows the seabed classes.
  bool SeabedClassesShown() const;
  // Automatic colouring follows new depths; the whole terrain is coloured
  // again only when the range moved.
  void AutoRangeAfterRegrid();

  // ---- asked by the input area
  // The button "Click" follows on the top tool row.
  QWidget* StartButton() const;
  // The seabed class's text for a roughness and hardness ("None" without
  // seabed classes).
  std::string SeabedClassDescription(long roughness, long hardness);
  // The depth range from two picks, applied.
  void ApplyPickedDepthRange(const QString& low, const QString& high);

  // ---- asked by ViewModes
  // The Contours button is down.
  bool ContoursShown() const;
  // The seabed class colours of the class editor (0 without one).
  int32_t SeabedClassColour(int32_t classNumber) const;
  int32_t SeabedColourAt(int32_t roughness, int32_t hardness) const;
  // The work before the first frame: the automatic range when one is
  // pending, otherwise the named palette if needed.
  void BeforeFirstRender(bool autoRange);
  // Where "Apply Changes" stands on the left tool bar (empty before it is
  // made): the view modes' controls go below it.
  QRect ApplyButtonGeometry() const;

  // ---- asked by BoatNet
  // The night colours are on (kept in the context's state, which other areas read).
  bool NightScheme() const { return ctx_.State.FNightScheme; }
  // ---- asked by Cameras
  // The exaggeration typed in the scale box, and a call each time it changes
  // (made with receiver's life).
  float ExaggerationSetting() const;
  void OnExaggerationEdited(QObject* receiver, std::function<void()> changed);

 private:
  void RunAuto(int area);
  // A message about the palettes: held until the window is up while it
  // starts, at once afterwards.
  void Tell(const std::string& text, PromptIcon icon = PromptIcon::Information);
  TChartContext& ctx_;
  TNeeds& needs_;
  // The receiver of the controls' signals: gone with the area, so no
  // control reaches it afterwards.
  std::unique_ptr<QObject> link_;
};

}  // namespace hx::chart
