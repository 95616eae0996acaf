#pragma once
// The roughness/hardness classification editor: the current palette's 30
// classes as coloured boxes on the 380 x 380 class chart (hardness across,
// roughness up) and as rows of bound fields on a details page. The chart
// window creates one hidden at start-up and asks it for colours, class
// numbers and descriptions all the time (the lookups work whether the window
// is shown or not); the user opens it to draw, type, reorder and describe
// classes, and to create, save and undo palettes. The palette itself is a
// TRHPalette (mapedit/RHPalette.h); this window shows and edits it.
#include <QDialog>
#include <QPoint>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "mapedit/RHPalette.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTabWidget;

namespace hx {

class IChartWindow;
class TColorBox;
class TKVTBitmapHDS;

// A question with up to three buttons (the three-button question dialog).
struct TButtonQuestion {
  std::string caption;
  std::string text;
  std::array<std::string, 3> buttons;
  int layout = 0;  // 1: two buttons, the third hidden
};

class TdlgRHGrid : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgRHGrid(IChartWindow* chart, QWidget* parent = nullptr);
  ~TdlgRHGrid() override;

  TRHPalette& Palette() { return palette_; }
  const TRHPalette& Palette() const { return palette_; }

  // ---- what the chart window calls ----------------------------------------
  void SetPaletteFolder(const std::string& folder) { palette_.SetPaletteFolder(folder); }
  bool SelectPalette(const std::string& file);
  // The same, with the message of a refused file handed back rather than
  // shown (the chart's start tells it once its window is up).
  bool SelectPalette(const std::string& file, std::string& message);
  bool LoadPaletteFile(const std::string& file);
  bool SavePaletteFile(const std::string& name);
  void SetHeightSource(TKVTBitmapHDS* source) { FHeightSource = source; }
  // Moves the marker of the latest reading.
  void ShowValueMarker(Roughness r, Hardness h);
  int ClassIndexAt(Hardness h, Roughness r) const { return palette_.ClassIndexAt(h, r); }
  std::string ClassDescription(Roughness r, Hardness h) const { return palette_.ClassDescription(r, h); }
  int32_t ColourAt(Roughness r, Hardness h) const { return palette_.ColourAt(r, h); }
  int32_t ClassColour(int n) const { return palette_.ClassColour(n); }
  void FillLegend(TLegendRows& rows) const { palette_.FillLegend(rows); }
  // Opens the editor: nothing unsaved yet, then shown (not modal).
  void ShowEditor();

  // Repaints the class chart; a bad bound text is told.
  void RedrawChart();
  void UpdateAxisRanges() { palette_.UpdateAxisRanges(); }
  void SetDefaultColours();
  void ShowClasses();

  // ---- the point overlay (drawn over the chart, never into it) -------------
  void ClearPoints();
  void AddPoint(int x, int y);
  void CollectPoints();
  const std::vector<QPoint>& Points() const { return FPoints; }
  int32_t FPointCount = 0;
  bool OverlayShown() const { return overlayShown_; }

  // The current line (class), 1..30.
  int CurrentLine() const;
  // The chart's fill colour (the current line's colour choice).
  int32_t FillColour() const { return fillColour_; }

  // ---- controls ---------------------------------------------------------------
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet2 = nullptr;  // "Map"
  QWidget* TabSheet1 = nullptr;  // "Palette Details"
  QWidget* TabSheet3 = nullptr;  // "Help"
  QLabel* lblPaletteCap = nullptr;
  QLabel* lblRHPalette = nullptr;
  QCheckBox* chkShowPoints = nullptr;
  QWidget* Image1 = nullptr;
  QWidget* Shape1 = nullptr;
  QLineEdit* edtE1Max = nullptr;
  QLineEdit* edtE1Min = nullptr;
  QLineEdit* edtE2Min = nullptr;
  QLineEdit* edtE2Max = nullptr;
  QPushButton* btnMaxY = nullptr;
  QPushButton* btnYMin = nullptr;
  QPushButton* btnMinX = nullptr;
  QPushButton* btnMaxX = nullptr;
  QCheckBox* chkAutoScale = nullptr;
  TColorBox* ColorBoxNoColour = nullptr;
  QLabel* lblPos = nullptr;
  QTableWidget* ValueListEditor1 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QComboBox* cbxLine = nullptr;
  TColorBox* ColorBox32 = nullptr;
  QPushButton* btnClear2 = nullptr;
  QPushButton* btnTop = nullptr;
  QPushButton* btnUp = nullptr;
  QPushButton* btnDown = nullptr;
  std::array<QLineEdit*, 121> Edit{};      // Edit1..Edit120: class n has 4n-3..4n
  std::array<TColorBox*, 31> ColorBox{};   // ColorBox1..ColorBox30
  std::array<QLabel*, 31> ClassLabel{};    // Label1, Label7..Label35
  QGroupBox* rgpScale = nullptr;
  QRadioButton* rbDefaultScale = nullptr;
  QRadioButton* rbRoxannScale = nullptr;
  QPushButton* btnClear = nullptr;
  QComboBox* cbxClear = nullptr;
  QPushButton* btnUpdateGrid = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QWidget* Panel2 = nullptr;
  QPushButton* btnCreateNew = nullptr;
  QPushButton* btnReload = nullptr;
  QPushButton* btnRefresh = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnExit = nullptr;

  // The three-button question; tests replace it. 1..3, or -1 when closed.
  std::function<int(const TButtonQuestion&)> AskButtons;

  // ---- handlers -----------------------------------------------------------------
  void Image1MouseDown(int x, int y);
  void Image1MouseMove(int x, int y, bool leftHeld);
  void Image1MouseUp(int x, int y);
  void chkShowPointsClick();
  void cbxLineChange();
  void ValueListEditor1SelectCell(int row);
  void ColorBox32Click(int32_t colour);
  void ColorBoxNoColourClick(int32_t colour);
  void btnClearClick();
  void btnClear2Click();
  void btnUpClick();
  void btnDownClick();
  void btnTopClick();
  void btnUpdateGridClick();
  void rgpScaleClick(int index);
  void Label1Click(int n);
  void edtE1MaxClick();
  void edtE1MinClick();
  void edtE2MinClick();
  void edtE2MaxClick();
  void edtE1MaxChange();
  void edtE2MaxChange();
  void btnCreateNewClick();
  void btnReloadClick();
  void btnRefreshClick();
  void btnSaveClick();
  void btnExitClick();
  void FormCloseQuery();

  static const char* HelpText();

  // Drag state of the chart.
  QRect FDragRect;
  QPoint FDragAnchor;
  bool FMouseDown = false;
  std::array<double, 4> FDragBounds{};

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void BuildMapPage();
  void BuildDetailsPage();
  void BuildHelpPage();
  void BuildPanel();
  // Every control from the palette.
  void RefreshControls();
  void RefreshList();
  void SelectRow(int row);
  void AfterRedraw(bool ok, const std::string& error);
  void AskLimit(TRHPalette::Axis axis, const char* caption, const char* prompt, QLineEdit* field);
  void Reordered(int row, const std::string& error);

  IChartWindow* chart_;
  TRHPalette palette_;
  TKVTBitmapHDS* FHeightSource = nullptr;
  std::vector<QPoint> FPoints;
  bool overlayShown_ = false;
  int32_t fillColour_ = 0;
  bool refreshing_ = false;
  bool dragging_ = false;
};

}  // namespace hx
