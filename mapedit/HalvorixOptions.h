#pragma once
// The setup dialog of the chart program: eleven pages of settings for all
// users (red) and for this user (blue). OK validates the two default heights
// and writes every key in a fixed order; a few controls act at once (display
// style, forced writes, the logger's buttons, the on-screen keyboard).
//
// The caller sets the current line and mark heights, runs the dialog, and
// after OK reads CurrentLineHeight/CurrentMarkHeight, LinesChanged and
// MarksChanged; the run mode chosen is HalvorixRecord.DualMode, the terrain
// refresh request HalvorixRecord.RebuildNeeded (consumed whatever the result).
#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTimer;
class QWidget;

namespace hx {

class IChartWindow;
class TIASciEdit;

// Reads the keys of the setup dialog from the two stores into the settings
// record (the all-users keys are written back when missing), with the
// defaults the program uses when a key is absent. Run mode and lake state
// must be set before.
void ReadSetupSettings();

class TdlgHalvorixOptions : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgHalvorixOptions(IChartWindow& chart, QWidget* parent = nullptr);
  ~TdlgHalvorixOptions() override;

  void SetLineHeight(int32_t metres) { lineHeight_ = metres; }
  void SetMarkHeight(int32_t metres) { markHeight_ = metres; }

  // Results after OK.
  int32_t CurrentLineHeight() const { return lineHeight_; }
  int32_t CurrentMarkHeight() const { return markHeight_; }
  bool LinesChanged() const { return linesChanged_; }
  bool MarksChanged() const { return marksChanged_; }

  // Opens the colour dialog with the panel's colour; nothing when cancelled.
  // Tests replace it.
  std::function<std::optional<int32_t>(int32_t initial)> ChooseColour;

  // Slider positions <-> metres. The top of a height slider is the highest.
  int32_t HeightForPosition(const QSlider* slider) const;
  static int32_t BoatHeightForPosition(int position) { return 1001 - position; }

  QTabWidget* PageControl1 = nullptr;
  // System
  QCheckBox* chkLogging = nullptr;
  QCheckBox* chkLastCamera = nullptr;
  QCheckBox* chkDisplayCompass = nullptr;
  QComboBox* cbxBearing = nullptr;
  QCheckBox* chkGhostCursor = nullptr;
  QCheckBox* chkGhostMapview = nullptr;
  QRadioButton* rbninterface1 = nullptr;
  QRadioButton* rbninterface2 = nullptr;
  QRadioButton* rbninterface3 = nullptr;
  QRadioButton* rbnVEManual = nullptr;
  QRadioButton* rbnVEAuto = nullptr;
  // Boat
  QLineEdit* edtName = nullptr;
  QPushButton* btnOSK = nullptr;
  QComboBox* cbxTrackMetres = nullptr;
  QPushButton* Button1 = nullptr;
  QCheckBox* chkBullseye = nullptr;
  QCheckBox* chkDirection = nullptr;
  QComboBox* cboHVTime = nullptr;
  QRadioButton* radSeaLevel = nullptr;
  QRadioButton* radControlDistance = nullptr;
  QSlider* tbBoatHeight = nullptr;
  QLabel* imgBoat = nullptr;
  QWidget* shpBoatMarker = nullptr;
  QLabel* lblBDistance = nullptr;
  QLabel* lblBHunit = nullptr;
  // Map
  QComboBox* cbxSmoothLvl = nullptr;
  QComboBox* cbxRegrid = nullptr;
  QCheckBox* chkUseEtopoData = nullptr;
  QCheckBox* chkAutoColour = nullptr;
  QCheckBox* chkLandRendering = nullptr;
  TIASciEdit* edtSeaHeight = nullptr;
  QRadioButton* radWGS84 = nullptr;
  QRadioButton* radUTM = nullptr;
  QGroupBox* grpUTMOptions = nullptr;
  QRadioButton* radAutoUTM = nullptr;
  QRadioButton* radManualUTM = nullptr;
  QComboBox* cboUTMZone = nullptr;
  // Seafloor
  QCheckBox* chkRHEnabled = nullptr;
  QComboBox* cbxInterpolate = nullptr;
  // Marks & Lines
  QSlider* tbLineHeight = nullptr;
  QLabel* lblLineHeight = nullptr;
  QLabel* lblUnit1 = nullptr;
  QWidget* shpLine = nullptr;
  QWidget* shpLineMarker = nullptr;
  QSlider* tbrLineScale = nullptr;
  QSlider* tbMarkHeight = nullptr;
  QLabel* lblMarkHeight = nullptr;
  QLabel* lblUnit2 = nullptr;
  QWidget* shpMark = nullptr;
  QWidget* shpMarkMarker = nullptr;
  QSlider* tbrMarkScale = nullptr;
  QSlider* tbrTracklines = nullptr;
  QWidget* shpTrack = nullptr;
  QCheckBox* chkSharePlotter = nullptr;
  QCheckBox* chkShowAllML = nullptr;
  // Database
  QComboBox* cbxBackupReminder = nullptr;
  QCheckBox* chkForceWrites = nullptr;
  QLabel* lblUpdating = nullptr;
  QComboBox* cbxDBMode = nullptr;
  // Performance
  QRadioButton* rbnLowTB = nullptr;
  QRadioButton* rbnMedTB = nullptr;
  QRadioButton* rbnHighTB = nullptr;
  QCheckBox* chkDisplayIntro = nullptr;
  QComboBox* cbxPinPRate = nullptr;
  // Function Keys: F2 .. F8
  std::array<QComboBox*, 7> cbxF{};
  std::array<QPushButton*, 7> pnlF{};
  // KVXWakrel
  QPushButton* btnOpenWakrel = nullptr;
  QPushButton* btnAutoWakrel = nullptr;
  QLabel* lblSeconds = nullptr;
  QTimer* Timer1 = nullptr;
  // Product Mode
  QRadioButton* rbnDeepSea = nullptr;
  QRadioButton* rbnInshore = nullptr;
  // Tide
  QCheckBox* chkAutoTide = nullptr;
  QSlider* tbrRange = nullptr;
  QLabel* lblMetres = nullptr;
  // Bottom panel
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

  // The colour a function-key panel shows (F2 is 0).
  int32_t PanelColour(int index) const { return fkeyColour_[size_t(index)]; }

  void FormShow();
  void btnOkClick();
  void btnCancelClick();
  void SaveSettings();
  void ReadTideAndTripLogging();
  void FillMarkTypeList(QComboBox* list);

  void tbLineHeightChange();
  void tbMarkHeightChange();
  void tbBoatHeightChange();
  void ThicknessChange();
  void tbrRangeChange();
  void radSeaLevelClick();
  void chkAutoTideClick();
  void chkBullseyeClick();
  void cboHVTimeChange();
  void cboHVTimeClick();
  void Button1Click();
  void radUTMClick();
  void radAutoUTMClick();
  void chkLandRenderingClick();
  void cbxInterpolateClick();
  void chkForceWritesClick();
  void btnOpenWakrelClick();
  void btnAutoWakrelClick();
  void Timer1Timer();
  void btnOSKClick();
  void pnlFClick(int index);

  int Countdown() const { return countdown_; }

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void BuildSystemPage();
  void BuildBoatPage();
  void BuildMapPage();
  void BuildSeafloorPage();
  void BuildMarksPage();
  void BuildDatabasePage();
  void BuildPerformancePage();
  void BuildFunctionKeysPage();
  void BuildLoggerPage();
  void BuildProductPage();
  void BuildTidePage();
  void FormCreate();
  void HeightDisplay(QSlider* slider, QLabel* label, QWidget* shape, QWidget* marker, int32_t metres);
  void SetPanelColour(int index, int32_t colour);
  bool PostToLogger(uint32_t msg);

  IChartWindow& chart_;
  int32_t lineHeight_ = 0;
  int32_t markHeight_ = 0;
  // The metres the height sliders stand for (the stored value while the
  // slider is untouched).
  int32_t lineMetres_ = 0;
  int32_t markMetres_ = 0;
  int32_t boatMetres_ = 0;
  int32_t trackMetres_ = 50;
  bool linesChanged_ = false;
  bool marksChanged_ = false;
  bool opening_ = false;
  int countdown_ = 0;
  std::array<int32_t, 7> fkeyColour_{};
};

}  // namespace hx
