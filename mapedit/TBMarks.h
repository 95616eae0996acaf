#pragma once
// The current-mark panel: the small "Marks" window beside the 3D view that
// shows the selected mark, line or track line and edits its text, colour,
// depth and plot, locks marks in place, saves or deletes the object, switches
// the plot filter and calls the on-screen keyboard. It keeps almost no state:
// it edits the chart's selected record and object through the chart window.
#include <QDialog>
#include <cstdint>
#include <functional>

#include "controls/Colors.h"
#include "mapedit/ChartWindow.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTimer;

namespace hx {

class TImageList;
class TKVXPanel;
class TKVXTransparentButton;
class TXQVButton;

// A filled circle: the mark's colour swatch.
class TColourSwatch : public QWidget {
 public:
  explicit TColourSwatch(QWidget* parent = nullptr) : QWidget(parent) {}
  TColor BrushColor() const { return colour_; }
  void SetBrushColor(TColor c) {
    colour_ = c;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  TColor colour_ = clWhite;
};

// What a colour chosen for an object of a mark type changes on it.
TSelectedColours SelectedColoursFor(int32_t markType, int32_t colour);

// The plot filter of an entry of the plot lists: none or the first ("All
// Plots") -2, the second ("No Plots") -1, then the key of each plot of the
// shared group list.
int32_t PlotFilterForIndex(int index);

class TdlgTBMarks : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgTBMarks(IChartWindow* chart, QWidget* parent = nullptr);
  ~TdlgTBMarks() override;

  int32_t EditTarget = 0;  // 0 the selected mark or line, 1 the boat track, 2 the net track
  bool DarkMode = false;

  void SetDarkMode(bool on);
  void SetEditTarget(int32_t target) { EditTarget = target; }
  // At the chart's start-up: the lock from the per-user "MarkLock"; with it
  // on the slider and the colour button are disabled and the text is
  // read-only.
  void RestoreMarkLock();
  // The same with a lock the chart already read.
  void SetMarkLock(bool locked);
  bool MarkLocked() const;

  // The chart fills the text and the slider without counting it as an edit.
  void SetTextQuietly(const QString& text);
  void SetDepthSliderQuietly(int minimum, int maximum, int value);

  // Controls, named as the form names them.
  TKVXPanel* KVXPanel1 = nullptr;
  QComboBox* cbxPlots3 = nullptr;
  QLabel* lblLineMark = nullptr;
  TKVXTransparentButton* btnMarkLock = nullptr;
  QLabel* lblMkLat = nullptr;
  QLabel* lblMkLong = nullptr;
  QLabel* lblMkDepthCap = nullptr;
  QLabel* lblMkDepth = nullptr;
  QLabel* lblMkLengthCap = nullptr;
  QLabel* lblMkLength = nullptr;
  QLabel* lblMkDate = nullptr;
  QLabel* lblDistToBoat = nullptr;
  QLabel* lblBearing = nullptr;
  QLabel* lblMkGroup = nullptr;
  QSlider* sldMarkDepth = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* lblColourMk = nullptr;
  TColourSwatch* shpColour = nullptr;
  TXQVButton* btnColourSelector = nullptr;
  TXQVButton* btnSeaLevel = nullptr;
  TXQVButton* btnKB = nullptr;
  QPlainTextEdit* mmoMark = nullptr;
  TXQVButton* btnSaveMark = nullptr;
  TXQVButton* btnDeleteMark = nullptr;
  QTimer* tmrFocus = nullptr;

  // The colour dialog (the chart's); tests replace it. True with the chosen
  // colour on OK.
  std::function<bool(TColor& colour)> ChooseColour;
  // The on-screen keyboard; tests replace it.
  std::function<void()> OnScreenKeyboard;

  // Handlers.
  void FormShow();
  void btnMarkLockClick();
  void mmoMarkChange();
  void mmoMarkExit();
  void sldMarkDepthChange();
  void sldMarkDepthChanged();
  void btnSaveMarkClick();
  void btnDeleteMarkClick();
  void cbxPlots3Change();
  void btnKBClick();
  void tmrFocusTimer();
  void btnColourSelectorClick();
  void btnSeaLevelClick();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ApplyLock(bool locked);
  void FocusText();
  QList<QLabel*> Labels() const;
  QList<TXQVButton*> Buttons() const;

  IChartWindow* chart_ = nullptr;
  TImageList* lockImages_ = nullptr;
  bool quiet_ = false;
};

}  // namespace hx
