// The tide tools of the control panel in this process (offscreen) over a
// harmonics file the test writes: the day graph against the prediction core,
// its day lists and buttons, the station lookup's entries, "Set as default
// station", and the new-station dialog's offset file down to its bytes and
// back through engine 0.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimeEdit>
#include <QValueAxis>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/Format.h"
#include "foundation/Records.h"
#include "logger/app/LookupLL.h"
#include "logger/app/MainTide.h"
#include "logger/app/NewStation.h"
#include "logger/app/TideCycle.h"
#include "logger/app/TideGraph.h"
#include "logger/tests/LoggerTestSupport.h"
#include "logger/tests/app/PanelFixture.h"
#include "logger/tests/tide/TideTestFiles.h"
#include "logger/tide/TideCore.h"
#include "platform/CaseFs.h"

namespace {

using namespace hx;
using hx::testing::Nmea;
namespace fs = std::filesystem;
using tidetest::TestConstituent;
using tidetest::TestStation;

const TestConstituent kM2{"M2", 28.9841042, {10.0f, 200.0f, 30.0f}, {1.02f, 0.98f, 1.01f}};
// Ten blanks: the graph's station list cuts it after the tenth.
const char kLongName[] = "Bay Of Many Small Islands And Some More Words Here Too";

TestStation Harbour(const std::string& name, double lat, double lon, float amplitude, float epoch) {
  TestStation s(name, lat, lon);
  s.datum = 1.5f;
  s.amplitude = {amplitude};
  s.epoch = {epoch};
  return s;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class TideTools : public hx::testing::PanelFixture {
 protected:
  TideTools() : PanelFixture(EncodeDate(2026, 3, 5) + EncodeTime(11, 0, 0, 0)) {}
  void SetUp() override {
    PanelFixture::SetUp();
    harmonics_ = prefix_.path() + "/test.tcd";
    ASSERT_TRUE(tidetest::WriteHarmonics(harmonics_, 2025, {kM2},
                                         {Harbour("Kelp Harbour", -41.30, 174.80, 0.8f, 40.0f),
                                          Harbour("Second Harbour", -41.60, 174.80, 1.1f, 70.0f),
                                          Harbour(kLongName, -41.45, 174.80, 0.6f, 100.0f)}));
    SetEngineHarmonicsFile(harmonics_);
    stationFolder_ = fs::path(ConfigRecord.InstallPath) / "KVXWakrel" / "data";
  }
  void TearDown() override {
    form_.reset();
    SetEngineHarmonicsFile({});
    PanelFixture::TearDown();
  }
  void Make() {
    MainOptions o = Options();
    o.messages = false;
    form_ = std::make_unique<TfrmTideMain>(o);
  }
  TideCycleState& T() { return form_->Tide(); }
  TfrmLookup& Lookup() {
    T().pgcTide->setCurrentWidget(T().tabLookup);
    return *T().lookup;
  }
  TfrmTideGraph& Graph() {
    T().pgcTide->setCurrentWidget(T().tabGraph);
    return *T().graph;
  }
  bool RunLookup(const std::string& lat, const std::string& lon, const std::string& range = "40000") {
    TfrmLookup& l = Lookup();
    l.edtBoatLat->setText(QString::fromStdString(lat));
    l.edtBoatLong->setText(QString::fromStdString(lon));
    l.edtRange->setText(QString::fromStdString(range));
    l.btnLLClick();
    return l.LookupSucceeded();
  }
  double Predict(const std::string& station, TDateTime utc) {
    auto db = tide::TideDatabase::Open(harmonics_);
    db->AddOffsetFiles(stationFolder_.string());
    tide::Predictor p(*db, db->FindByName(station));
    return p.Value(DateTimeToUnix(utc));
  }
  std::vector<QPointF> Points() {
    const QList<QPointF> p = T().graph->Series1->points();
    return std::vector<QPointF>(p.begin(), p.end());
  }
  std::string Memo() { return T().lookup->mnoResults->toPlainText().toStdString(); }
  size_t Messages() const { return dialogs_.messages.size(); }

  std::string harmonics_;
  fs::path stationFolder_;
};

TEST_F(TideTools, GraphShowsTheCoresHourlyHeightsOfTheDay) {
  Make();
  ASSERT_TRUE(RunLookup("-41.31", "174.8"));
  TfrmTideGraph& g = Graph();
  // Today, for the station of the last engine 0 computation.
  EXPECT_EQ(g.cboYear->currentText(), "2026");
  EXPECT_EQ(g.cboMonth->currentText(), "March");
  EXPECT_EQ(g.cboDay->currentText(), "5");
  EXPECT_EQ(g.cboStation->currentText(), "Kelp Harbour");
  EXPECT_EQ(g.lblStation->text(), "Tide Station");
  const std::vector<QPointF> points = Points();
  ASSERT_EQ(points.size(), 25u);
  double highest = -1e9;
  for (int hour = 0; hour <= 24; ++hour) {
    const QPointF& p = points[static_cast<size_t>(hour)];
    EXPECT_EQ(p.x(), hour * 100);
    EXPECT_NEAR(p.y(), Predict("Kelp Harbour", EncodeDate(2026, 3, 5) + hour / 24.0), 0.0006) << hour;
    highest = std::max(highest, p.y());
  }
  EXPECT_DOUBLE_EQ(g.LeftAxis->max(), highest + 1);
  EXPECT_EQ(g.LeftAxis->min(), 0);
  EXPECT_EQ(g.BottomAxis->min(), 0);
  EXPECT_EQ(g.BottomAxis->max(), 2400);

  // Every station in range, once, however often the page is shown; the
  // long name cut after its tenth blank still names its station.
  for (int i = 0; i < 3; ++i) {
    T().pgcTide->setCurrentWidget(T().tabLookup);
    Graph();
  }
  QStringList names;
  for (int i = 0; i < g.cboStation->count(); ++i) names << g.cboStation->itemText(i);
  EXPECT_EQ(names, (QStringList{"Kelp Harbour", "Bay Of Many Small Islands And Some More Words Here T", "Second Harbour"}));
  g.cboStation->setCurrentIndex(1);
  g.cboStationChange();
  ASSERT_EQ(Points().size(), 25u);
  EXPECT_NEAR(Points()[7].y(), Predict(kLongName, EncodeDate(2026, 3, 5) + 7 / 24.0), 0.0006);

  // A name the engine does not know leaves the chart empty.
  g.cboStation->setEditText("Nowhere");
  g.cboStationChange();
  EXPECT_TRUE(Points().empty());
  EXPECT_EQ(g.lblStation->text(), "Tide station could not be found");
}

TEST_F(TideTools, GraphDayListsAndButtonsAtTheEndsOfTheRange) {
  Make();
  ASSERT_TRUE(RunLookup("-41.31", "174.8"));
  TfrmTideGraph& g = Graph();
  ASSERT_EQ(g.cboYear->count(), 52);
  EXPECT_EQ(g.cboYear->itemText(0), "2025");
  EXPECT_EQ(g.cboYear->itemText(51), "2076");
  EXPECT_EQ(g.cboMonth->itemText(0), "Janurary");
  EXPECT_EQ(g.cboMonth->itemText(11), "December");

  const auto show = [&g](const QString& year, int month) {
    g.cboYear->setCurrentText(year);
    g.cboYearChange();
    g.cboMonth->setCurrentIndex(month - 1);
    g.cboMonthChange();
  };
  struct Days {
    const char* year;
    int month, days;
  };
  for (const Days& c : {Days{"2027", 2, 28}, Days{"2028", 2, 29}, Days{"2026", 10, 31}, Days{"2026", 4, 30},
                        Days{"2076", 2, 29}}) {
    show(c.year, c.month);
    EXPECT_EQ(g.cboDay->count(), c.days) << c.year << "-" << c.month;
    EXPECT_EQ(g.day, "1");
  }
  for (int y : {2024, 2027, 2028, 2100, 2000}) EXPECT_EQ(TfrmTideGraph::DaysInFebruary(y), y == 2100 || y % 4 ? 28 : 29);

  // Each step: from year, month, day -> to year, month, day, message.
  struct Step {
    const char* what;
    const char* year;
    int month, day;
    bool next;
    const char* toYear;
    int toMonth;
    const char* toDay;
    int toDays;
    const char* message;
  };
  const Step steps[] = {
      {"> within a month", "2026", 3, 5, true, "2026", 3, "6", 31, nullptr},
      {"> to the next month", "2027", 2, 28, true, "2027", 3, "1", 31, nullptr},
      {"> to the next year", "2026", 12, 31, true, "2027", 1, "1", 31, nullptr},
      {"> on the last day listed", "2076", 12, 31, true, "2076", 1, "1", 31, "End of data search"},
      {"< to a leap day", "2028", 3, 1, false, "2028", 2, "29", 29, nullptr},
      {"< to the year before", "2027", 1, 1, false, "2026", 12, "31", 31, nullptr},
      {"< on the first day listed", "2025", 1, 1, false, "2025", 1, "1", 31, "End of search criteria"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    show(s.year, s.month);
    g.cboDay->setCurrentIndex(s.day - 1);
    g.cboDayChange();
    const size_t before = Messages();
    if (s.next) g.butnextClick();
    else g.butprevClick();
    EXPECT_EQ(g.cboYear->currentText().toStdString(), s.toYear);
    EXPECT_EQ(g.cboMonth->currentIndex() + 1, s.toMonth);
    EXPECT_EQ(g.cboDay->currentText().toStdString(), s.toDay);
    EXPECT_EQ(g.cboDay->count(), s.toDays);
    EXPECT_EQ(g.year, s.toYear);
    EXPECT_EQ(g.month, s.toMonth);
    EXPECT_EQ(g.day, s.toDay);
    if (s.message) {
      ASSERT_EQ(Messages(), before + 1);
      EXPECT_EQ(dialogs_.LastMessage(), s.message);
    } else {
      EXPECT_EQ(Messages(), before);
    }
    // The file holds 2025 to 2027; later days read 0 throughout.
    const int y = std::stoi(s.toYear);
    ASSERT_EQ(Points().size(), 25u);
    if (y > 2027) EXPECT_EQ(Points()[12].y(), 0);
    if (y <= 2027) {
      const TDateTime day = EncodeDate(y, s.toMonth, std::stoi(s.toDay));
      EXPECT_NEAR(Points()[12].y(), Predict("Kelp Harbour", day + 0.5), 0.0006);
    }
  }

  // "Today" from another month.
  show("2027", 6);
  g.butTodayClick();
  EXPECT_EQ(g.cboYear->currentText(), "2026");
  EXPECT_EQ(g.cboMonth->currentText(), "March");
  EXPECT_EQ(g.cboDay->count(), 31);
  EXPECT_EQ(g.cboDay->currentText(), "5");
  ASSERT_EQ(Points().size(), 25u);
  EXPECT_NEAR(Points()[0].y(), Predict("Kelp Harbour", EncodeDate(2026, 3, 5)), 0.0006);
}

TEST_F(TideTools, GraphWithoutEngine0SaysSo) {
  Settings().Write("Tide", "TideEngine", "1");
  Make();
  ASSERT_FALSE(T().engine0);
  TfrmTideGraph& g = Graph();
  EXPECT_EQ(dialogs_.LastMessage(), "No station found");
  EXPECT_EQ(g.lblStation->text(), "Tide station could not be found");
  EXPECT_TRUE(Points().empty());
  EXPECT_EQ(g.cboDay->count(), 31);
}

TEST_F(TideTools, TrayTideGraphOpensTheGraphAtTheVesselsPosition) {
  Make();
  form_->ideGraph1Click();
  EXPECT_EQ(dialogs_.LastMessage(), "No lat Long provided by Wakrel.");
  EXPECT_FALSE(form_->isVisible());

  // Far from every station.
  rec_->Latitude = -10;
  rec_->Longitude = 10;
  form_->ideGraph1Click();
  EXPECT_EQ(dialogs_.LastMessage(), "No tide station found or invalid latitude and longitude.");
  EXPECT_FALSE(form_->isVisible());

  // Near the second harbour.
  rec_->Latitude = -41.59;
  rec_->Longitude = 174.8;
  QAction* item = form_->TrayMenu()->findChild<QAction*>("ideGraph1");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "Tide Graph");
  EXPECT_TRUE(item->isEnabled());
  item->trigger();
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(form_->Pages()->currentWidget(), T().pgcTide);
  EXPECT_EQ(T().pgcTide->currentWidget(), T().tabGraph);
  EXPECT_EQ(T().lookupLat, "-41.59");
  EXPECT_EQ(T().lookupLon, "174.8");
  ASSERT_NE(T().graph, nullptr);
  EXPECT_EQ(T().graph->cboStation->currentText(), "Second Harbour");
  EXPECT_EQ(Points().size(), 25u);
  // The lookup page was made on the way, with the vessel's position of the
  // last live computation (none yet: 0).
  ASSERT_NE(T().lookup, nullptr);
  form_->hide();
}

// The pages as the user sees them; kept as pictures in $HX_GRAB_DIR (else
// <temp>/hx-grabs) for people to look at.
TEST_F(TideTools, GraphAndLookupPagesAreDrawn) {
  Make();
  ASSERT_TRUE(RunLookup("-41 18.6", "174 48"));
  form_->resize(760, 560);
  form_->Pages()->setCurrentWidget(T().pgcTide);
  const char* dir = std::getenv("HX_GRAB_DIR");
  const QString folder = dir && *dir ? QString(dir) : QDir::tempPath() + "/hx-grabs";
  QDir().mkpath(folder);
  form_->show();
  for (QWidget* page : {T().tabLookup, T().tabGraph}) {
    T().pgcTide->setCurrentWidget(page);
    hx::testing::Spin(50);
    const QImage img = form_->grab().toImage();
    ASSERT_FALSE(img.isNull());
    img.save(folder + "/tide_" + page->objectName() + ".png");
    if (page == T().tabGraph) {
      // The filled curve: a good share of the chart is red.
      const QImage chart = T().graph->Chart1->grab().toImage();
      int red = 0;
      for (int y = 0; y < chart.height(); y += 2)
        for (int x = 0; x < chart.width(); x += 2) {
          const QColor c = chart.pixelColor(x, y);
          if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++red;
        }
      EXPECT_GT(red, chart.width() * chart.height() / 4 / 20);

      // The cross-hair: from the plot's left edge to the cursor, and from the
      // bottom edge up to it.
      QChartView* view = T().graph->Chart1;
      const QRectF plot = view->chart()->plotArea();
      const QPoint cursor = view->mapFromScene(plot.center());
      QMouseEvent move(QEvent::MouseMove, QPointF(cursor), view->viewport()->mapToGlobal(QPointF(cursor)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(view->viewport(), &move);
      hx::testing::Spin(20);
      const QImage hair = view->viewport()->grab().toImage();
      const auto dark = [&hair](int x, int y) {
        for (int dx = -1; dx <= 1; ++dx)
          for (int dy = -1; dy <= 1; ++dy) {
            const QColor c = hair.pixelColor(x + dx, y + dy);
            if (c.blue() > 90 && c.red() < 60 && c.green() < 60) return 1;
          }
        return 0;
      };
      const QPoint left = view->mapFromScene(plot.topLeft());
      const QPoint bottom = view->mapFromScene(plot.bottomLeft());
      int across = 0, up = 0, beyond = 0;
      for (int x = left.x() + 2; x < cursor.x() - 2; ++x) across += dark(x, cursor.y());
      for (int y = cursor.y() + 2; y < bottom.y() - 2; ++y) up += dark(cursor.x(), y);
      for (int x = cursor.x() + 4; x < cursor.x() + 80; ++x) beyond += dark(x, cursor.y());
      EXPECT_GT(across, (cursor.x() - left.x()) / 4);
      EXPECT_GT(up, (bottom.y() - cursor.y()) / 4);
      EXPECT_LT(beyond, 5);
      hair.save(folder + "/tide_crosshair.png");
    }
  }
  form_->hide();
  TfrmNewStation dialog(dialogs_);
  dialog.edtStation->setText("Kelp Harbour");
  dialog.edtNewName->setText("Enter new station name here");
  dialog.show();
  hx::testing::Spin(50);
  dialog.grab().toImage().save(folder + "/tide_newstation.png");
  dialog.hide();
}

TEST(LookupText, EntriesReadAsDecimalDegrees) {
  struct Case {
    const char* entry;
    bool valid;
    const char* text;
  };
  const Case cases[] = {
      {"-42.5", true, "-42.5"},   {" 175 ", true, "175"},      {"-42 30", true, "-42.5"},
      {"-0 30", true, "-0.5"},    {"0 30", true, "0.5"},       {"42 30.5", true, "42.50833333"},
      {"42  15", true, "42.25"},  {"abc", false, ""},         {"", false, ""},
      {"42 abc", false, ""},      {"42 -30", false, ""},       {"12.5.3", false, ""},
  };
  for (const Case& c : cases) {
    std::string text = "unchanged";
    EXPECT_EQ(TfrmLookup::NormaliseLatLongText(c.entry, text), c.valid) << c.entry;
    if (c.valid) EXPECT_EQ(text, c.text) << c.entry;
  }
  EXPECT_EQ(TfrmLookup::StationOfLine("Kelp Harbour             1.1 km  Reference"), "Kelp Harbour ");
  // An engine 1 line: name, two blanks, second text.
  EXPECT_EQ(TfrmLookup::StationOfLine("Scripted Port  Standard port"), "");
  EXPECT_EQ(TfrmTideGraph::StationOfLine("  Short line with few blanks  "), "Short line with few blanks");
  EXPECT_EQ(TfrmTideGraph::StationOfLine("a b c d e f g h i j k l"), "a b c d e f g h i j k");
}

TEST_F(TideTools, LookupEntriesMemoMessagesAndFocus) {
  Make();
  form_->show();
  TfrmLookup& l = Lookup();
  EXPECT_TRUE(Memo().rfind("Enter latitude and longitude to lookup\n", 0) == 0);
  EXPECT_FALSE(l.btnNewStation->isEnabled());
  EXPECT_EQ(l.edtRange->text(), "40000");
  EXPECT_EQ(form_->focusWidget(), l.edtBoatLat);
  // "..." (no on-screen keyboard here) focuses its entry.
  for (const auto& [button, entry] : {std::pair{l.Button2, l.edtBoatLong}, std::pair{l.Button3, l.edtRange},
                                      std::pair{l.Button1, l.edtBoatLat}}) {
    button->click();
    EXPECT_EQ(form_->focusWidget(), entry);
  }

  struct Case {
    const char* what;
    const char* lat;
    const char* lon;
    const char* range;
    bool success;
    const char* memoStart;  // null: the memo is empty
    const char* message;
    const char* lookupLat;  // the panel's lookup text afterwards (null: unchanged)
  };
  const Case cases[] = {
      {"degrees and minutes", "-41 18.6", "174 48", "40000", true, "Kelp Harbour\nRange: 40000m or 22nm\nTide: ",
       nullptr, "-41.31"},
      {"minus zero degrees", "-0 30", "174.8", "40000", false, "No station found within range\nRange: \nTide: \nDateTime:",
       nullptr, "-0.5"},
      {"a latitude of 0", "0", "174.8", "40000", false, "Please eneter valid lat long", nullptr, nullptr},
      {"bad text does nothing", "abc", "174.8", "40000", false, nullptr, nullptr, nullptr},
      {"a range with letters", "-41.6", "174.8", "40 km", false, nullptr, "invalid station range.", nullptr},
      {"a small range", "-41.61", "174.8", "100", false, "No station found within range", nullptr, "-41.61"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    T().lookupLat = "before";
    l.edtBoatLat->setFocus();
    const size_t before = Messages();
    EXPECT_EQ(RunLookup(c.lat, c.lon, c.range), c.success);
    if (c.memoStart) EXPECT_EQ(Memo().rfind(c.memoStart, 0), 0u) << Memo();
    else EXPECT_EQ(Memo(), "");
    if (c.message) {
      ASSERT_EQ(Messages(), before + 1);
      EXPECT_EQ(dialogs_.LastMessage(), c.message);
      EXPECT_EQ(form_->focusWidget(), l.edtRange);
    } else {
      EXPECT_EQ(Messages(), before);
    }
    EXPECT_EQ(T().lookupLat, c.lookupLat ? c.lookupLat : "before");
  }
  EXPECT_TRUE(l.btnNewStation->isEnabled());

  // A time given as GMT, and the stations in range, nearest first.
  l.dtDate->setDate(QDate(2026, 3, 6));
  l.dtTime->setTime(QTime(3, 0, 0));
  l.chkLocalDT->setChecked(false);
  ASSERT_TRUE(RunLookup("-41.59", "174.8", "40000"));
  const std::vector<std::string>& r = T().results;
  ASSERT_GE(r.size(), 4u);
  EXPECT_EQ(r[0], "Second Harbour");
  EXPECT_NEAR(std::stod(r[2].substr(6)), Predict("Second Harbour", EncodeDate(2026, 3, 6) + 3 / 24.0), 0.0006);
  EXPECT_EQ(r[3], "GMT DateTime: 06/03/2026 03:00:00");
  ASSERT_EQ(l.cbxUseStation->count(), 3);
  EXPECT_EQ(l.cbxUseStation->currentIndex(), 0);
  EXPECT_TRUE(l.cbxUseStation->itemText(0).startsWith("Second Harbour       "));
  EXPECT_TRUE(l.cbxUseStation->itemText(2).startsWith("Kelp Harbour       "));
  // A lookup that finds nothing keeps the list.
  EXPECT_FALSE(RunLookup("-10", "10"));
  EXPECT_EQ(l.cbxUseStation->count(), 3);

  // "Graph" looks up first and graphs only what it found.
  l.butGraph->click();
  EXPECT_EQ(dialogs_.LastMessage(), "please enter valid latitude and longitude to graph");
  EXPECT_EQ(T().pgcTide->currentWidget(), T().tabLookup);
  l.edtBoatLat->setText("-41.59");
  l.edtBoatLong->setText("174.8");
  l.butGraph->click();
  EXPECT_EQ(T().pgcTide->currentWidget(), T().tabGraph);
  EXPECT_EQ(T().graph->cboStation->currentText(), "Second Harbour");
  EXPECT_EQ(Points().size(), 25u);
  form_->hide();
}

TEST_F(TideTools, SetAsDefaultStationIsUsedByTheNextLiveComputation) {
  Make();
  // A fix close to the second harbour.
  Feed(Nmea("GPRMC,101500,A,4135.4000,S,17448.0000,E,0.0,0.0,050326,,"));
  Feed(Nmea("GPZDA,101500.00,05,03,2026,00,00"));
  form_->btnRefreshTideClick();
  EXPECT_EQ(std::string(rec_->StationName), "Second Harbour");

  TfrmLookup& l = Lookup();
  l.btnDefaultClick();  // nothing listed yet: nothing happens
  EXPECT_EQ(T().edtStationToUse->text(), "");
  ASSERT_TRUE(RunLookup("-41.59", "174.8"));
  l.cbxUseStation->setCurrentIndex(2);
  l.btnDefaultClick();
  EXPECT_EQ(T().edtStationToUse->text(), "Kelp Harbour ");
  EXPECT_EQ(T().pgcTide->currentIndex(), 0);
  EXPECT_EQ(Settings().Read("Tide", "StationToUse").value_or("").rfind("Kelp Harbour", 0), 0u);

  // "Always use station": the live tide is now the chosen station's.
  T().rbnStation2->click();
  EXPECT_EQ(std::string(rec_->StationName), "Kelp Harbour");
  const TDateTime fix = EncodeDate(2026, 3, 5) + EncodeTime(10, 15, 0, 0);
  EXPECT_NEAR(rec_->TideHeight, Predict("Kelp Harbour", fix), 0.0006);

  // "Set..." hands over to the lookup at the vessel's position.
  T().btnSet->click();
  EXPECT_EQ(T().pgcTide->currentWidget(), T().tabLookup);
  EXPECT_EQ(l.edtBoatLat->text(), "-41.5900");
  EXPECT_EQ(l.edtBoatLong->text(), "174.8000");
  EXPECT_TRUE(l.LookupSucceeded());
  EXPECT_EQ(T().results.front(), "Second Harbour");
}

// ------------------------------------------------------------ new station

const char kHead[] =
    "<?xml version=\"1.0\" encoding='ISO-8859-1'?>\r\n<!--\r\nKVX Tide Station Offset\r\n"
    "********* NOT FOR NAVIGATION ********\r\n********* NOT FOR NAVIGATION ********\r\n"
    "********* NOT FOR NAVIGATION ********\r\n-->\r\n<document>\r\n \r\n";
const char kOffsets[] =
    "<offsets>\r\n <max>\r\n  <timeadd value=\"+1.00\" />\r\n  <levelmultiply value=\"1.5\" />\r\n"
    "  <leveladd value=\"+0.25\" />\r\n </max>\r\n <min>\r\n  <timeadd value=\"+0.00\" />\r\n"
    "  <levelmultiply value=\"1.0\" />\r\n  <leveladd value=\"+0.00\" />\r\n </min>\r\n</offsets>\r\n"
    "</subordinatestation>\r\n</document>\r\n";

void Fill(TfrmNewStation& d, const std::string& name, const std::string& zone) {
  d.edtStation->setText("Kelp Harbour");
  d.edtNewName->setText(QString::fromStdString(name));
  d.edtTimeZone->setText(QString::fromStdString(zone));
  d.edtLat->setText("-41.2");
  d.edtLong->setText("174.8");
  d.edtMaxTime->setText(" +1.00 ");
  d.edtMaxMult->setText("1.5");
  d.edtMaxMetre->setText("+0.25");
}

TEST_F(TideTools, NewStationFileBytesWithAndWithoutATimeZone) {
  Make();
  struct Case {
    const char* name;  // UTF-8
    const char* zone;
    std::string fileName;  // as on disk
    std::string head;      // lines 10 to 14
    size_t lines;
  };
  const Case cases[] = {
      {"Kelp Creek", "", "Kelp Creek.xml",
       "<subordinatestation name=\"Kelp Creek\"\r\n\tlatitude=\"-41.2\"\r\n    longitude=\"174.8\"\r\n"
       "reference=\"Kelp Harbour\">\r\n",
       27},
      {"Baie \u00e0 Caf\u00e9", ":NZST", "Baie \u00e0 Caf\u00e9.xml",
       "<subordinatestation name=\"Baie \xe0 Caf\xe9\"\r\n\tlatitude=\"-41.2\"\r\n    longitude=\"174.8\"\r\n"
       "    timezone=\":NZST\"\r\nreference=\"Kelp Harbour\">\r\n",
       28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmNewStation d(dialogs_);
    EXPECT_EQ(d.windowTitle(), "New Tide Station");
    EXPECT_EQ(d.edtMinTime->text(), "+0.00");
    EXPECT_EQ(d.edtMinMult->text(), "1.0");
    EXPECT_EQ(d.edtMinMetre->text(), "+0.00");
    Fill(d, c.name, c.zone);
    d.btnCreateClick();
    const fs::path file = stationFolder_ / c.fileName;
    EXPECT_EQ(d.WrittenPath(), file.string());
    const std::string bytes = ReadAll(file);
    EXPECT_EQ(bytes, std::string(kHead) + c.head + kOffsets);
    size_t crlf = 0;
    for (size_t p = bytes.find("\r\n"); p != std::string::npos; p = bytes.find("\r\n", p + 2)) ++crlf;
    EXPECT_EQ(crlf, c.lines);
    EXPECT_EQ(dialogs_.LastMessage(), "Offset file " + file.string() +
                                          " created. Please restart KVXWakrel or reboot PC then select new tide station.");
  }
  // Only what was written is in the folder: no temporary file is left.
  EXPECT_EQ(ListDirectoryCI(stationFolder_.string()).size(), 2u);
}

TEST_F(TideTools, NewStationRefusesNamesThatAreNoFileNames) {
  Make();
  struct Case {
    const char* name;
    const char* message;  // null: the refusal names the problem
  };
  const Case cases[] = {
      {"", "Enter new station name"},
      {"   ", "Enter new station name"},
      {".", nullptr},
      {"..", nullptr},
      {"../Kelp", nullptr},
      {"Kelp/Creek", nullptr},
      {"Kelp\\Creek", nullptr},
      {"Kelp\tCreek", nullptr},
      {"Kelp\x7f", nullptr},
      {"Kelp \u0085", nullptr},
      {"\u03a9mega Bay", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmNewStation d(dialogs_);
    d.show();
    Fill(d, c.name, "");
    d.edtStation->setFocus();
    const size_t before = Messages();
    d.btnCreateClick();
    ASSERT_EQ(Messages(), before + 1);
    if (c.message) EXPECT_EQ(dialogs_.LastMessage(), c.message);
    else EXPECT_NE(dialogs_.LastMessage().find("station name"), std::string::npos) << dialogs_.LastMessage();
    EXPECT_EQ(d.focusWidget(), d.edtNewName);
    EXPECT_TRUE(d.WrittenPath().empty());
    d.hide();
  }
  // Refused before anything is made on disk.
  EXPECT_FALSE(fs::exists(stationFolder_));
  // A station name of ordinary punctuation is a file name.
  EXPECT_EQ(StationNameProblem("St. Mary's Bay (North)"), "");
}

// A time offset beyond a day (as hours, hours and minutes or minutes) is
// refused with the field named; a day itself is still a station.
TEST_F(TideTools, NewStationRefusesTimeOffsetsBeyondADay) {
  Make();
  const struct {
    const char* max;
    const char* min;
    const char* refused;  // the field named, or null when written
  } cases[] = {
      {"1e308", "+0.00", "Max Tide Time Offset"},     {"+0.00", "99999999999", "Min Tide Time Offset"},
      {"+24.50", "+0.00", "Max Tide Time Offset"},    {"+0.00", "-25:00", "Min Tide Time Offset"},
      {"1441", "+0.00", "Max Tide Time Offset"},      {"-1.5e308", "+0.00", "Max Tide Time Offset"},
      {"+24.00", "-1440", nullptr},                   {"-23:59", "+0.50", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.max) + " / " + c.min);
    TfrmNewStation d(dialogs_);
    d.show();
    Fill(d, "Kelp Point", "");
    d.edtMaxTime->setText(c.max);
    d.edtMinTime->setText(c.min);
    const size_t before = Messages();
    d.btnCreateClick();
    ASSERT_EQ(Messages(), before + 1);
    if (c.refused) {
      EXPECT_EQ(dialogs_.LastMessage(), std::string("\"") + c.refused + "\" must lie between -24.00 and +24.00 hours.");
      EXPECT_EQ(d.focusWidget(), std::string(c.refused).rfind("Max", 0) == 0 ? d.edtMaxTime : d.edtMinTime);
      EXPECT_TRUE(d.WrittenPath().empty());
    } else {
      EXPECT_FALSE(d.WrittenPath().empty());
    }
    d.hide();
  }
}

TEST_F(TideTools, NewStationFromTheLookupIsPredictedByEngine0) {
  Make();
  ASSERT_TRUE(RunLookup("-41.25", "174.8"));
  TfrmLookup& l = Lookup();
  ASSERT_EQ(l.cbxUseStation->currentText().left(12), "Kelp Harbour");
  const std::string name = "Smith & Sons <Jetty> \"Old\"";
  bool shown = false;
  l.runDialog = [&](QDialog& dialog) {
    shown = true;
    auto& d = static_cast<TfrmNewStation&>(dialog);
    EXPECT_EQ(d.edtStation->text(), "Kelp Harbour");
    EXPECT_EQ(d.edtNewName->text(), "Enter new station name here");
    EXPECT_EQ(d.edtLat->text(), "-41.25");
    EXPECT_EQ(d.edtLong->text(), "174.8");
    EXPECT_EQ(d.edtTimeZone->text(), "");
    Fill(d, name, "");
    // The same offsets at high and low water: the reference shifted and
    // scaled; a blank after the reference's name is no part of it.
    d.edtStation->setText("Kelp Harbour ");
    d.edtMinTime->setText("+1.00");
    d.edtMinMult->setText("1.5");
    d.edtMinMetre->setText("+0.25");
    d.btnCreateClick();
    return 0;
  };
  l.btnNewStationClick();
  ASSERT_TRUE(shown);

  // Escaped in the file, the values as typed when read back.
  const fs::path file = stationFolder_ / (name + ".xml");
  const std::string bytes = ReadAll(file);
  EXPECT_NE(bytes.find("name=\"Smith &amp; Sons &lt;Jetty&gt; &quot;Old&quot;\""), std::string::npos);
  EXPECT_NE(bytes.find("reference=\"Kelp Harbour \">"), std::string::npos);
  tide::Station station;
  std::string reference;
  ASSERT_TRUE(tide::ReadOffsetFile(file.string(), station, reference));
  EXPECT_EQ(station.name, name);
  EXPECT_EQ(reference, "Kelp Harbour");
  EXPECT_DOUBLE_EQ(station.latitude, -41.2);
  EXPECT_DOUBLE_EQ(station.maxTimeAdd, 60);
  EXPECT_DOUBLE_EQ(station.maxMultiply, 1.5);
  EXPECT_DOUBLE_EQ(station.maxLevelAdd, 0.25);

  // The next engine 0 computation knows it: its tide is the reference's an
  // hour earlier, times 1.5, plus 0.25 m.
  l.dtDate->setDate(QDate(2026, 3, 6));
  l.dtTime->setTime(QTime(3, 0, 0));
  l.chkLocalDT->setChecked(false);
  ASSERT_TRUE(RunLookup("-41.2", "174.8"));
  ASSERT_GE(T().results.size(), 3u);
  EXPECT_EQ(T().results[0], name);
  const double height = std::stod(T().results[2].substr(6));
  EXPECT_NEAR(height, Predict("Kelp Harbour", EncodeDate(2026, 3, 6) + 2 / 24.0) * 1.5 + 0.25, 0.001);
}

// Harmonics files hold their names in Latin-1, as Debian's does: the names
// are text wherever they are shown, lined up, published or referred to.
TEST_F(TideTools, Latin1StationNamesAreTextInTheListsTheRecordAndNewStations) {
  const std::string pier = "Rincon Point, Pier 22\u00bd", mill = "M\u00fchle Harbour";
  harmonics_ = prefix_.path() + "/latin1.tcd";
  ASSERT_TRUE(tidetest::WriteHarmonics(harmonics_, 2025, {kM2},
                                       {Harbour("Rincon Point, Pier 22\xbd", -41.30, 174.80, 0.8f, 40.0f),
                                        Harbour("M\xfchle Harbour", -41.45, 174.80, 0.6f, 100.0f),
                                        Harbour("Second Harbour", -41.60, 174.80, 1.1f, 70.0f)}));
  SetEngineHarmonicsFile(harmonics_);
  Make();
  ASSERT_TRUE(RunLookup("-41.31", "174.8"));
  EXPECT_EQ(T().results.front(), pier);
  TfrmLookup& l = Lookup();
  ASSERT_EQ(l.cbxUseStation->count(), 3);
  const std::string names[] = {pier, mill, "Second Harbour"};
  const QRegularExpression number("\\d+\\.\\d km");
  const qsizetype distance = l.cbxUseStation->itemText(0).indexOf(number);
  ASSERT_GT(distance, 0);
  for (int i = 0; i < 3; ++i) {
    const QString line = l.cbxUseStation->itemText(i);
    EXPECT_TRUE(line.startsWith(QString::fromStdString(names[i]) + "       ")) << line.toStdString();
    // The distance column lines up in characters, whatever a name's bytes.
    EXPECT_EQ(line.indexOf(number), distance) << line.toStdString();
  }
  EXPECT_EQ(TfrmLookup::StationOfLine(l.cbxUseStation->itemText(1).toStdString()).rfind(mill, 0), 0u);

  // The live tide: the label shows the name, the ship record keeps it in Windows-1252.
  Feed(Nmea("GPRMC,101500,A,4118.6000,S,17448.0000,E,0.0,0.0,050326,,"));
  Feed(Nmea("GPZDA,101500.00,05,03,2026,00,00"));
  form_->btnRefreshTideClick();
  EXPECT_EQ(form_->LabelText("lblTideStation"), pier);
  EXPECT_EQ(std::string(rec_->StationName), "Rincon Point, Pier 22\xbd");

  // A station made on it refers to it by name, and its own name reads back as typed.
  TfrmNewStation d(dialogs_);
  Fill(d, "Kr\u00e4mer Jetty", "");
  d.edtStation->setText(QString::fromStdString(mill));
  d.btnCreateClick();
  tide::Station station;
  std::string reference;
  ASSERT_TRUE(tide::ReadOffsetFile((stationFolder_ / "Kr\u00e4mer Jetty.xml").string(), station, reference));
  EXPECT_EQ(station.name, "Kr\u00e4mer Jetty");
  EXPECT_EQ(reference, mill);
  auto db = tide::TideDatabase::Open(harmonics_);
  ASSERT_GE(db->AddSubordinate(std::move(station), reference), 0);
  EXPECT_GE(db->FindByName("Kr\u00e4mer Jetty"), 0);
  EXPECT_EQ(db->FindByName(pier), 0);
}

TEST_F(TideTools, NewStationWriteFailuresAreReportedAndLeaveNoFile) {
  Make();
  {
    // The station folder cannot be made: a file stands where a folder must.
    const std::string saved = ConfigRecord.InstallPath;
    const fs::path blocker = fs::path(prefix_.path()) / "blocker";
    std::ofstream(blocker) << "x";
    ConfigRecord.InstallPath = blocker.string();
    TfrmNewStation d(dialogs_);
    Fill(d, "Kelp Creek", "");
    d.btnCreateClick();
    EXPECT_EQ(dialogs_.LastMessage(), "Unable to create directory " + blocker.string() +
                                          "/KVXWakrel/data Please create this folder manually and try again");
    ConfigRecord.InstallPath = saved;
  }
  // The file cannot be written: a folder has the file's name.
  fs::create_directories(stationFolder_ / "Kelp Creek.xml");
  TfrmNewStation d(dialogs_);
  Fill(d, "Kelp Creek", "");
  d.btnCreateClick();
  EXPECT_EQ(dialogs_.LastMessage().rfind("Cannot create file \"" + (stationFolder_ / "Kelp Creek.xml").string() + "\". ", 0),
            0u)
      << dialogs_.LastMessage();
  EXPECT_TRUE(d.WrittenPath().empty());
  EXPECT_TRUE(fs::is_directory(stationFolder_ / "Kelp Creek.xml"));
  EXPECT_EQ(ListDirectoryCI(stationFolder_.string()).size(), 0u);
  EXPECT_EQ(ListDirectoryCI(stationFolder_.string(), false, true).size(), 1u);

  // An existing file of another case is replaced, not doubled.
  std::ofstream(stationFolder_ / "KELP BAY.xml") << "old";
  TfrmNewStation again(dialogs_);
  Fill(again, "Kelp Bay", "");
  again.btnCreateClick();
  EXPECT_EQ(again.WrittenPath(), (stationFolder_ / "KELP BAY.xml").string());
  EXPECT_EQ(ReadAll(stationFolder_ / "KELP BAY.xml").rfind("<?xml", 0), 0u);
  EXPECT_EQ(ListDirectoryCI(stationFolder_.string()).size(), 1u);
}

}  // namespace
