/*
 * Asks the tide engine for one day's heights at a station, draws them as a curve and keeps the
 * date lists in step with it. Each choice the user makes ends in DrawDay, which takes the station
 * and date from the fields stationName, year, month and day, not from the lists, so a handler has
 * to bring those fields up to date first. The day list depends on month and year, so FillDays runs
 * after a change of month and before a day is picked. The constructor only builds the parts and
 * fills the years and months; FormShow brings the station, the days and the first curve.
 */
#include "logger/app/TideGraph.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/Format.h"
#include "logger/app/MainTide.h"
#include "logger/app/TideCycle.h"

namespace hx {

namespace {

const char* const kMonths[] = {"Janurary", "February", "March",     "April",   "May",      "June",
                               "July",     "August",   "September", "October", "November", "December"};

// Text of blanks only gives an empty string; without that test substr would throw on npos. In "
// ab " the first kept index is 2 and the last 3, so the length is 3 - 2 + 1 = 2.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

// The chart with a cross-hair: from the plot's left edge to the cursor at the
// cursor's height, and from the plot's bottom edge up to the cursor.
class TfrmTideGraph::CrossHairView : public QChartView {
 public:
  explicit CrossHairView(QChart* chart) : QChartView(chart) {
    // Moves have to arrive with no button held, as the cross-hair follows the bare cursor.
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing);
  }

 protected:
  // Keeps the cursor in scene coordinates, the ones drawForeground paints in, and leaves the
  // painting to the next paint event.
  void mouseMoveEvent(QMouseEvent* e) override {
    // Chart1MouseMove: redraw, then the two lines at the cursor.
    cursor_ = mapToScene(e->position().toPoint());
    inside_ = true;
    // The whole viewport, as the old lines cross much of it and have to be wiped too.
    viewport()->update();
    QChartView::mouseMoveEvent(e);
  }
  // Without this the last cross-hair would stay on the chart after the cursor has left.
  void leaveEvent(QEvent* e) override {
    inside_ = false;
    viewport()->update();
    QChartView::leaveEvent(e);
  }
  // Runs after the chart itself is painted, so the lines lie on top of the curve and need no chart
  // items of their own.
  void drawForeground(QPainter* painter, const QRectF& rect) override {
    QChartView::drawForeground(painter, rect);
    if (!inside_ || !chart()) return;
    // plotArea is in the chart's own coordinates and is mapped to the scene to match cursor_.
    const QRectF plot = chart()->mapRectToScene(chart()->plotArea());
    painter->save();
    // Solid navy reads on the red area and on the white wall alike.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(QColor(0, 0, 128), 1));
    // The lines are not clipped to the plot: with the cursor over the axis labels they run out to
    // it.
    painter->drawLine(QPointF(plot.left(), cursor_.y()), cursor_);
    painter->drawLine(QPointF(cursor_.x(), plot.bottom()), cursor_);
    painter->restore();
  }

 private:
  QPointF cursor_;
  bool inside_ = false;
};

// Signals are connected before FormCreate fills the lists, which runs no handler because activated
// and textEdited come from user input only. FormCreate is last as it needs the combo boxes to
// exist.
TfrmTideGraph::TfrmTideGraph(TfrmTideMain& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
  setObjectName("frmTideGraph");
  setWindowTitle("Tide Graph");
  QFont f("Arial");
  f.setPointSize(9);
  setFont(f);
  resize(534, 323);

  lblStation = new QLabel("Tide Station");
  lblStation->setObjectName("lblStation");
  cboStation = new QComboBox;
  cboStation->setObjectName("cboStation");
  // Editable, so that a station missing from the list can be typed; NoInsert keeps Enter from
  // adding the typed text to the list.
  cboStation->setEditable(true);
  cboStation->setInsertPolicy(QComboBox::NoInsert);
  cboStation->setMinimumContentsLength(24);
  cboYear = new QComboBox;
  cboYear->setObjectName("cboYear");
  cboMonth = new QComboBox;
  cboMonth->setObjectName("cboMonth");
  cboDay = new QComboBox;
  cboDay->setObjectName("cboDay");
  butprev = new QPushButton("<");
  butprev->setObjectName("butprev");
  butnext = new QPushButton(">");
  butnext->setObjectName("butnext");
  butToday = new QPushButton("Today");
  butToday->setObjectName("butToday");
  for (QPushButton* b : {butprev, butnext}) b->setFixedWidth(28);

  // Only what the user does runs the handlers, as the lists are also set
  // from the code.
  connect(cboStation, &QComboBox::activated, this, [this] { cboStationChange(); });
  // The line edit exists only once the box is editable. Each keystroke draws again with the text
  // as it stands, so the label may report no station until the name is complete.
  connect(cboStation->lineEdit(), &QLineEdit::textEdited, this, [this] { cboStationChange(); });
  connect(cboYear, &QComboBox::activated, this, [this] { cboYearChange(); });
  connect(cboMonth, &QComboBox::activated, this, [this] { cboMonthChange(); });
  connect(cboDay, &QComboBox::activated, this, [this] { cboDayChange(); });
  connect(butprev, &QPushButton::clicked, this, [this] { butprevClick(); });
  connect(butnext, &QPushButton::clicked, this, [this] { butnextClick(); });
  connect(butToday, &QPushButton::clicked, this, [this] { butTodayClick(); });

  // The chart: one red filled area without marks, white back wall, no title
  // or legend, fixed axes.
  auto* chart = new QChart;
  chart->legend()->hide();
  chart->setBackgroundBrush(Qt::white);
  chart->setPlotAreaBackgroundBrush(Qt::white);
  chart->setPlotAreaBackgroundVisible(true);
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  chart->setMargins(QMargins(4, 6, 10, 2));
  chart->setBackgroundRoundness(0);
  Series1 = new QLineSeries;
  Series1->setPointsVisible(false);
  // With no lower series given, the area is filled from the curve down to height 0, where the left
  // axis starts.
  Series1Area = new QAreaSeries(Series1);
  Series1Area->setObjectName("Series1");
  Series1Area->setColor(QColor(255, 0, 0));
  Series1Area->setBorderColor(QColor(160, 0, 0));
  Series1Area->setPointLabelsVisible(false);
  chart->addSeries(Series1Area);
  QFont axisFont("Arial");
  axisFont.setPointSize(7);
  QFont titleFont("Arial");
  titleFont.setPointSize(8);
  BottomAxis = new QValueAxis;
  // A hundred units to the hour, so 2400 is the end of the day. Between labels the scale is
  // decimal: half past one lies at 1350, not at 1330.
  BottomAxis->setRange(0, 2400);
  // Dynamic ticks count from the anchor in fixed intervals, giving a label at each full hour; 900
  // reads "0900". Four minor ticks cut an hour into steps of 20 units, or 12 minutes.
  BottomAxis->setTickType(QValueAxis::TicksDynamic);
  BottomAxis->setTickAnchor(0);
  BottomAxis->setTickInterval(100);
  BottomAxis->setMinorTickCount(4);
  BottomAxis->setLabelFormat("%04.0f");
  BottomAxis->setLabelsAngle(-90);
  BottomAxis->setLabelsFont(axisFont);
  BottomAxis->setTitleText("Time (hrs)");
  BottomAxis->setTitleFont(titleFont);
  LeftAxis = new QValueAxis;
  LeftAxis->setRange(0, 10);
  // Ticks stay on whole metres whatever range DrawDay sets: 0 to 4.4 is labelled from 0.0 to 4.0.
  LeftAxis->setTickType(QValueAxis::TicksDynamic);
  LeftAxis->setTickAnchor(0);
  LeftAxis->setTickInterval(1);
  // Labels fall on whole metres, where "#0.0#" reads "1.0".
  LeftAxis->setLabelFormat("%.1f");
  LeftAxis->setLabelsFont(axisFont);
  LeftAxis->setTitleText("Tide (m)");
  LeftAxis->setTitleFont(titleFont);
  for (QValueAxis* a : {BottomAxis, LeftAxis}) {
    a->setGridLineColor(QColor(210, 210, 210));
    a->setMinorGridLineColor(QColor(238, 238, 238));
  }
  // An axis has to be in the chart before the series can be attached to it. Both are attached, so
  // that the curve is scaled by these ranges.
  chart->addAxis(BottomAxis, Qt::AlignBottom);
  chart->addAxis(LeftAxis, Qt::AlignLeft);
  Series1Area->attachAxis(BottomAxis);
  Series1Area->attachAxis(LeftAxis);
  Chart1 = new CrossHairView(chart);
  Chart1->setObjectName("Chart1");
  Chart1->setInteractive(false);
  Chart1->setDragMode(QGraphicsView::NoDrag);

  auto* top = new QHBoxLayout;
  top->addWidget(lblStation);
  top->addWidget(cboStation, 1);
  top->addWidget(new QLabel("Year"));
  top->addWidget(cboYear);
  top->addWidget(new QLabel("Month"));
  top->addWidget(cboMonth);
  top->addWidget(new QLabel("Day"));
  top->addWidget(cboDay);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(butprev);
  buttons->addWidget(butnext);
  buttons->addWidget(butToday);
  auto* note = new QLabel("Not available for TotalTide stations");
  note->setObjectName("lblNote");
  buttons->addWidget(note);
  buttons->addStretch();
  // Made with this widget as parent, so the parts in the nested rows become its children and are
  // deleted with it.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(top);
  layout->addLayout(buttons);
  layout->addWidget(Chart1, 1);

  FormCreate();
}

TfrmTideGraph::~TfrmTideGraph() = default;

// For example 2024 and 2000 give 29, while 1900 gives 28, as it divides by 100 but not by 400.
int TfrmTideGraph::DaysInFebruary(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0) ? 29 : 28; }

// Each space counts, also those inside the name, and they need not be adjacent; tabs do not count.
// For "Nelson", twelve blanks and more text, the tenth blank is at index 15, the first 17
// characters are taken and trimming leaves "Nelson".
std::string TfrmTideGraph::StationOfLine(const std::string& line) {
  int blanks = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ' && ++blanks == 10) return Trim(line.substr(0, i + 2));
  }
  return Trim(line);
}

// Uses the core's clock and not the system's, so a clock injected into the panel also sets the
// date here.
void TfrmTideGraph::Today(int& y, int& m, int& d) const { DecodeDate(panel_.Core().Clock().Now(), y, m, d); }

void TfrmTideGraph::Tell(const std::string& text) { panel_.Tell(PromptIcon::Information, text); }

void TfrmTideGraph::FormCreate() {
  filling = true;
  int y = 0, m = 0, d = 0;
  Today(y, m, d);
  year = std::to_string(y);
  // Starts one year back, so entry 1 is the current year: 2025 gives 2024 to 2075. LoadFromEngine
  // and butTodayClick select entry 1 by that position, so a change of the first year has to be
  // made there too.
  for (int i = y - 1; i <= y + 50; ++i) cboYear->addItem(QString::number(i));
  for (const char* name : kMonths) cboMonth->addItem(name);
  filling = false;
}

// cboMonthChange fills the days but goes back to day 1, so today's day is selected after it and
// drawn again. The day is held to the length of the list.
void TfrmTideGraph::FormShow() {
  LoadFromEngine();
  cboMonthChange();
  int y = 0, m = 0, d = 0;
  Today(y, m, d);
  cboDay->setCurrentIndex(std::min(d, cboDay->count()) - 1);
  day = cboDay->currentText().toStdString();
  DrawDay();
}

void TfrmTideGraph::LoadFromEngine() {
  filling = true;
  TideCycleState& t = panel_.Tide();
  if (!t.engine0) {
    Tell("No station found");
    // Has to be cleared on this way out as well, or cboMonthChange would go on skipping FillDays.
    filling = false;
    return;
  }
  stationName = t.engine0->StationNameText();
  int y = 0, m = 0, d = 0;
  Today(y, m, d);
  year = std::to_string(y);
  month = m;
  day = std::to_string(d);
  // Every station of the last lookup, once.
  cboStation->clear();
  if (t.stations) {
    for (const std::string& line : *t.stations) {
      const std::string name = StationOfLine(line);
      // MatchFixedString ignores case, so names that differ only in case make one entry, spelled
      // as the first was.
      if (!name.empty() && cboStation->findText(QString::fromStdString(name), Qt::MatchFixedString) < 0)
        cboStation->addItem(QString::fromStdString(name));
    }
  }
  // Comes after the list is filled, as clearing and adding entries also change the edit text.
  cboStation->setEditText(QString::fromStdString(stationName));
  cboYear->setCurrentIndex(1);
  cboMonth->setCurrentIndex(month - 1 >= 0 ? month - 1 : 1);
  filling = false;
}

// Works from the lists, not from the fields month and year, so both lists have to be set before
// the call. Clearing drops the chosen day, so callers select one afterwards.
void TfrmTideGraph::FillDays() {
  const int m = cboMonth->currentIndex() + 1;
  int y = 0;
  y = cboYear->currentText().toInt();
  const int days = m == 2 ? DaysInFebruary(y) : m == 4 || m == 6 || m == 9 || m == 11 ? 30 : 31;
  cboDay->clear();
  for (int i = 1; i <= days; ++i) cboDay->addItem(QString::number(i));
}

void TfrmTideGraph::cboMonthChange() {
  month = cboMonth->currentIndex() + 1;
  if (!filling) {
    FillDays();
    cboDay->setCurrentIndex(0);
    day = "1";
  }
  DrawDay();
}

// The year field is set before cboMonthChange, which already draws with it. Going through the
// month handler also gives February its length in the new year; the day returns to 1.
void TfrmTideGraph::cboYearChange() {
  year = cboYear->currentText().toStdString();
  cboMonthChange();
  cboDay->setCurrentIndex(0);
  day = cboDay->currentText().toStdString();
  DrawDay();
}

void TfrmTideGraph::cboStationChange() {
  stationName = cboStation->currentText().toStdString();
  DrawDay();
}

void TfrmTideGraph::cboDayChange() {
  day = cboDay->currentText().toStdString();
  DrawDay();
}

// Moving a list from code runs no handler, so the step buttons finish here to carry the new
// positions into the fields.
void TfrmTideGraph::TakeListsAndDraw() {
  year = cboYear->currentText().toStdString();
  month = cboMonth->currentIndex() + 1;
  day = cboDay->currentText().toStdString();
  DrawDay();
}

void TfrmTideGraph::butnextClick() {
  if (cboDay->currentIndex() == cboDay->count() - 1) {
    cboDay->setCurrentIndex(0);
    if (cboMonth->currentIndex() == cboMonth->count() - 1) {
      // The day list needs no refill here, as December and January both have 31 days.
      cboMonth->setCurrentIndex(0);
      if (cboYear->currentIndex() == cboYear->count() - 1) Tell("End of data search");
      else cboYear->setCurrentIndex(cboYear->currentIndex() + 1);
    } else {
      cboMonth->setCurrentIndex(cboMonth->currentIndex() + 1);
      // After the month has moved, as it reads the new month to fill the days, and leaves day 1
      // selected.
      cboMonthChange();
    }
  } else {
    cboDay->setCurrentIndex(cboDay->currentIndex() + 1);
  }
  TakeListsAndDraw();
}

// Index -1, no selection, serves as the sign of having stepped past the start of a list. From 1
// March 2024 the day goes to -1, the month to February, the list gets 29 days and the last one is
// chosen.
void TfrmTideGraph::butprevClick() {
  cboDay->setCurrentIndex(cboDay->currentIndex() - 1);
  if (cboDay->currentIndex() < 0) {
    cboMonth->setCurrentIndex(cboMonth->currentIndex() - 1);
    if (cboMonth->currentIndex() >= 0) {
      cboMonthChange();
      cboDay->setCurrentIndex(cboDay->count() - 1);
    } else {
      cboMonth->setCurrentIndex(cboMonth->count() - 1);
      // Called before the year steps back, which does no harm as December has 31 days in any year.
      cboMonthChange();
      cboDay->setCurrentIndex(cboDay->count() - 1);
      cboYear->setCurrentIndex(cboYear->currentIndex() - 1);
      if (cboYear->currentIndex() < 0) {
        Tell("End of search criteria");
        cboMonth->setCurrentIndex(0);
        cboYear->setCurrentIndex(0);
        // January of the first year, whose days the list must then hold.
        FillDays();
        cboDay->setCurrentIndex(0);
      }
    }
  }
  TakeListsAndDraw();
}

void TfrmTideGraph::butTodayClick() {
  int y = 0, m = 0, d = 0;
  Today(y, m, d);
  year = std::to_string(y);
  month = m;
  day = std::to_string(d);
  cboYear->setCurrentIndex(1);
  cboMonth->setCurrentIndex(m - 1);
  // Before the day is chosen: coming from a 30-day month, the list would have no entry for the
  // 31st.
  FillDays();
  cboDay->setCurrentIndex(d - 1);
  DrawDay();
}

void TfrmTideGraph::DrawDay() {
  // The month has two digits and the day is not padded, as in "1/06/2025".
  const std::string dayText = day + "/" + FormatFloat("00", month) + "/" + year;
  std::vector<std::string> heights;
  TideCycleState& t = panel_.Tide();
  if (t.engine0) heights = t.engine0->DayCurve(dayText, stationName);
  // Cleared before the test for heights, so that a station without data does not keep the previous
  // curve.
  Series1->clear();
  if (heights.empty()) {
    lblStation->setText("Tide station could not be found");
    return;
  }
  lblStation->setText("Tide Station");
  QList<QPointF> points;
  double highest = 0;
  // The index is the hour: entry 13 is drawn at 1300. At most 25 heights are used, from 0 to 24
  // hours, and one that is no finite number counts as 0.
  for (size_t i = 0; i < heights.size() && i <= 24; ++i) {
    double h = 0;
    if (!TryStrToFloat(heights[i], h) || !std::isfinite(h)) h = 0;
    points.append(QPointF(static_cast<double>(i) * 100, h));
    // Starts from the first height and not from 0, so a day with negative heights only keeps a
    // negative maximum. With 3.4 the axis ends at 4.4; with -1.5 the sum is -0.5 and it ends at 1.
    highest = i == 0 ? h : std::max(highest, h);
  }
  Series1->replace(points);
  // A day wholly below the datum would leave no range to show.
  LeftAxis->setRange(0, highest + 1 > 0 ? highest + 1 : 1);
}

}  // namespace hx
