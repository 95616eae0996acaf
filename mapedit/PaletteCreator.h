#pragma once
// The depth palette creator: the skipper picks up to 30 colours from a colour
// picture, shallowest first, sees them as a legend and saves them as a ".cpt"
// palette in "UserPalettes" of the data folder; the chart window then lists
// and applies it. TPaletteCreator holds the picks and what is drawn and
// written from them; TdlgPalette is the window.
#include <QDialog>
#include <QImage>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPainter;
class QPushButton;

namespace hx {

class IChartWindow;

struct TPickedColour {
  int32_t Index = 0;
  int32_t Colour = 0;  // 0x00BBGGRR
};

class TPaletteCreator {
 public:
  static constexpr int kMaxColours = 30;

  // Entries 1..FPickedCount hold the picks in order; entry 0 repeats entry 1.
  std::array<TPickedColour, 51> FPicked{};
  int32_t FPickedCount = 0;

  // Adds a pick; false (nothing changes) when 30 are picked already.
  bool AddColour(int32_t colour);
  void Clear() { FPickedCount = 0; }

  // Paints the legend into width x height: one band per pick, top down,
  // each height / picks pixels (truncated); continuous bands blend from the
  // previous pick into their own. Nothing without picks.
  void PaintLegend(QPainter& canvas, int width, int height, bool continuous) const;
  // The palette file's lines, deepest band first (k x 1000 down to 1000).
  std::vector<std::string> FileLines() const;

  // The generated colour picture, 240 x 461: hues from red at the top to
  // magenta at the bottom, darker to the left, paler to the right.
  static QImage ColourPicture();
};

class TdlgPalette : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgPalette(IChartWindow* chart, QWidget* parent = nullptr);

  TPaletteCreator Creator;
  int32_t FColourUnderMouse = 0;

  QGroupBox* grpColours = nullptr;
  QWidget* Image1 = nullptr;
  QLabel* imgOver = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QWidget* DepthLegend = nullptr;
  QLabel* Label1 = nullptr;
  QCheckBox* chkCon = nullptr;
  QWidget* Panel1 = nullptr;
  QPushButton* btnSavePal = nullptr;
  QPushButton* btnClearPal = nullptr;
  QPushButton* btnHelp = nullptr;
  QPushButton* btnExitPal = nullptr;

  const QImage& Picture() const { return picture_; }

  void Image1MouseMove(int x, int y);
  void Image1Click();
  void chkConClick();
  void btnClearPalClick();
  void btnExitPalClick();
  void btnHelpClick();
  void btnSavePalClick();

 private:
  void UpdateButtons();

  IChartWindow* chart_;
  QImage picture_;
};

}  // namespace hx
