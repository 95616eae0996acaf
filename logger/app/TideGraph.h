#pragma once
// The tide graph (TfrmTideGraph): one station's predicted tide over one day,
// hour by hour, as a filled curve, with the day chosen from year, month and
// day lists or stepped with "<", ">" and "Today". It lives on the control
// panel's "Graph" page and draws with engine 0's object of the last engine 0
// computation, offering the stations of the last lookup.
#include <QWidget>
#include <string>
#include <vector>

class QAreaSeries;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;

namespace hx {

class TfrmTideMain;

class TfrmTideGraph : public QWidget {
 public:
  explicit TfrmTideGraph(TfrmTideMain& panel, QWidget* parent = nullptr);
  ~TfrmTideGraph() override;

  void FormShow();
  void cboStationChange();
  void cboYearChange();
  void cboMonthChange();
  void cboDayChange();
  void butnextClick();
  void butprevClick();
  void butTodayClick();
  void LoadFromEngine();
  void DrawDay();

  // 29 when the year divides by 4 and either not by 100 or by 400, else 28.
  static int DaysInFebruary(int year);
  // The station name of an engine 0 station list line: its characters up to
  // and including the one after its tenth blank (the whole line with fewer
  // blanks), trimmed.
  static std::string StationOfLine(const std::string& line);

  // Parts, for the panel and the tests.
  QLabel* lblStation = nullptr;
  QComboBox* cboStation = nullptr;
  QComboBox* cboYear = nullptr;
  QComboBox* cboMonth = nullptr;
  QComboBox* cboDay = nullptr;
  QPushButton* butprev = nullptr;
  QPushButton* butnext = nullptr;
  QPushButton* butToday = nullptr;
  QChartView* Chart1 = nullptr;
  QLineSeries* Series1 = nullptr;  // the curve; the filled area hangs from it
  QAreaSeries* Series1Area = nullptr;
  QValueAxis* BottomAxis = nullptr;
  QValueAxis* LeftAxis = nullptr;

  // Window state.
  bool filling = false;
  std::string stationName;
  std::string year;
  int month = 1;
  std::string day;

 private:
  class CrossHairView;
  void FormCreate();
  void FillDays();
  void Today(int& y, int& m, int& d) const;
  void TakeListsAndDraw();
  void Tell(const std::string& text);

  TfrmTideMain& panel_;
};

}  // namespace hx
