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
#include <QString>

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
class QString;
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
    virtual void RedrawMarks() {}
    // The profile box's text (the profile a palette change is saved to).
    virtual std::string ProfileBoxText() const { return {}; }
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

  // The tool bar's controls, for the tests.
  QComboBox* MinDepthBox() const { return minDepth; }
  QComboBox* MaxDepthBox() const { return maxDepth; }
  QComboBox* PaletteBox() const { return cbxPalette; }
  QComboBox* SeabedPaletteBox() const { return cbxRHPalettes; }
  QComboBox* ContourIntervalBox() const { return cbxContourInterval; }
  QComboBox* ShadingBox() const { return cbxShading; }
  TDepthLegend* Legend() const { return DepthLegend; }
  QFrame* DepthMarker() const { return shpDepth; }
  QWidget* SeabedLegend() const { return pnlRH; }
  QTableWidget* SeabedClassTable() const { return vleSeafloor; }
  QToolButton* SmoothButton() const { return btnColorSmooth; }
  QToolButton* FlatButton() const { return btnColorFlat; }
  QToolButton* ContoursButton() const { return btnContours; }
  QToolButton* ShadingButton() const { return btnShading; }
  QToolButton* SunButton() const { return btnSun; }
  QToolButton* MoonButton() const { return btnMoon; }
  QToolButton* ApplyButton() const { return btnApply; }
  QLabel* ContouringLabel() const { return lblContouring; }
  QLabel* UnitLabel() const { return lblUnit; }
  QSpinBox* ExaggerationBox() const { return VEEdit; }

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
  // Named palettes loaded, for the record.
  int64_t DepthPaletteLoads() const { return FDepthPaletteLoads; }
  // The palette file last loaded.
  const std::string& PalettePath() const { return FPalettePath; }
  // A stored range that could not be used was reset while the window started.
  bool RangeReset() const { return FRangeReset; }
  // The window is still starting (palette messages wait, nothing is saved).
  bool Starting() const { return FStarting; }
  void SetStarting(bool starting) { FStarting = starting; }
  // The night colour scheme is on.
  bool NightScheme() const { return ctx_.State.FNightScheme; }
  // "DayPalette": 1 night, 0 day.
  int DayPalette() const { return FDayPalette; }
  void SetDayPalette(int palette) { FDayPalette = palette; }
  // The terrain shows depths (not seabed classes).
  bool ShowsDepths() const { return DepthView; }
  void SetDepthView(bool depth) { DepthView = depth; }
  // The shallow end's tag (the range last applied).
  int32_t MinDepthTag() const { return FMinDepthTag; }
  void SetMinDepthTag(int32_t tag) { FMinDepthTag = tag; }
  // The sky's three bands (start and stop colours), day or night.
  const std::array<QColor, 6>& SkyBands() const { return FSkyBands; }
  // The seabed class editor, while one was made.
  TdlgRHGrid* RHEditor() const { return FRHGrid.get(); }
  void CreateRHEditor();

  // ---- asked by Startup
  // The Inshore contour intervals in front of the interval list.
  void AddInshoreContourIntervals();
  // The shading list shows a choice (its handlers do not run).
  void ShowShading(int item);
  // The palette list, then the profile's palette settings.
  void LoadPalettesAtStart();

  // ---- asked by TerrainDisplay
  // The seabed class editor, made (hidden) when missing.
  TdlgRHGrid* SeabedClassEditor();
  // A new raster: the start ends, the automatic range (autoRange) or the
  // stored one is taken, and the legend is drawn again.
  void TakeNewRaster(bool autoRange);

  // ---- asked by ToolsMenu
  // The range and contour interval boxes' texts.
  struct TBoxTexts {
    QString Low, High, ContourInterval;
  };
  TBoxTexts BoxTexts() const;
  // The interval box (quietly) and the unit's label take a new unit.
  void ShowContourInterval(const std::string& interval, const std::string& suffix);
  // The range boxes take a range (quietly), applied when valid; the
  // legend's hint names the unit.
  void ShowPaletteRange(int32_t low, int32_t high, const std::string& unitHint);
  // A map package's view through the boxes' own handlers, then "Apply".
  void ApplyPackageView(int32_t low, int32_t high, double contourInterval, int verticalScale);
  // The palette file, name and vertical scale a new map package is made with.
  struct TPackageChoice {
    std::string File, Name;
    int VerticalScale = 1;
  };
  TPackageChoice PackageChoice() const;
  // The palettes' items on the tools' menus; returns the seabed class
  // editor's item.
  QAction* AddToolsMenuItems(QMenu& display, QMenu& tools, QMenu& debug);

  // ---- asked by ShowClose
  // The scale box shows an exaggeration (quietly); the depth palette again
  // with its view; the palette editor's menu caption; the contour style and
  // the range lists; the depth unit label hidden until used.
  void ShowVerticalExaggeration(double value);
  void ShowPalette();
  void NamePaletteEditor(const QString& caption);
  void ApplyContoursAndRangeLists();
  void HideUnitLabel();
  // ---- asked by Settings
  // The depth or seafloor view; "Apply" once the start is over; the seafloor
  // view left when seabed classes are off; the interface colours again; the
  // legend and the unit label take the depth unit; the seabed button.
  void ApplyPalettesOnceStarted();
  void LeaveSeabedViewWhenOff();
  void ReapplyInterfaceColours();
  void ShowDepthUnit(uint8_t unit, const std::string& suffix);
  const QToolButton* SeabedButton() const { return btnRoughHard; }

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

  // ---- asked by BoatNet: NightScheme() above.
  // ---- asked by Cameras
  // The exaggeration typed in the scale box, and a call each time it changes
  // (made with receiver's life).
  float ExaggerationSetting() const;
  void OnExaggerationEdited(QObject* receiver, std::function<void()> changed);

  // ---- asked by the window
  // The seafloor class legend hidden (its view shows it again).
  void HideSeabedLegend();

 private:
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
  int64_t FDepthPaletteLoads = 0;  // named palettes loaded, for the record
  // State.
  int32_t FShadingBase = 64;
  std::string FPalettePath;  // the palette file last loaded
  bool FRangeReset = false;
  bool FStarting = true;
  bool FNightScheme = false;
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
