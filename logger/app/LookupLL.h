#pragma once
// The station lookup (TfrmLookup) on the control panel's "Lookup" page: the
// tide for any position, date and time, without touching the vessel's tide;
// the stations in range, one of which becomes the "Always use station"
// station; the day graph; and the new-station dialog.
#include <QWidget>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialog;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

namespace hx {

class TfrmTideMain;

class TfrmLookup : public QWidget {
 public:
  explicit TfrmLookup(TfrmTideMain& panel, QWidget* parent = nullptr);
  ~TfrmLookup() override;

  void FormShow();
  void btnLLClick();
  void butGraphClick();
  void btnDefaultClick();
  void Button1Click(int tag);
  void btnNewStationClick();

  // An entry as decimal degrees: a decimal number as it stands, or degrees,
  // a blank and minutes ("-42 30" reads -42.5; a minus sign before the
  // degrees makes the whole value negative). False when it is neither.
  static bool NormaliseLatLongText(const std::string& entry, std::string& decimalText);
  // Degrees and minutes as decimal-degree text with up to 8 decimals.
  static std::string DegMinToDecimalText(double degrees, double minutes, bool negative);
  // A station list line up to and including the first blank of its first
  // run of seven blanks; empty when it has none.
  static std::string StationOfLine(const std::string& line);

  bool LookupSucceeded() const { return success_; }

  // Runs the new-station dialog modally (tests answer it themselves).
  std::function<int(QDialog&)> runDialog;

  QLineEdit* edtBoatLat = nullptr;
  QLineEdit* edtBoatLong = nullptr;
  QLineEdit* edtRange = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QDateEdit* dtDate = nullptr;
  QTimeEdit* dtTime = nullptr;
  QCheckBox* chkLocalDT = nullptr;
  QPushButton* btnLL = nullptr;
  QPushButton* butGraph = nullptr;
  QComboBox* cbxUseStation = nullptr;
  QPushButton* btnDefault = nullptr;
  QPushButton* btnNewStation = nullptr;
  QPlainTextEdit* mnoResults = nullptr;

 private:
  TfrmTideMain& panel_;
  bool success_ = false;
};

}  // namespace hx
