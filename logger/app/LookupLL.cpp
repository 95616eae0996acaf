/*
 * Looks up the tide for a position, range and time typed by the user. btnLLClick checks the
 * entries, puts them into the panel's shared tide state, has the panel compute the tide and shows
 * the report and station list found there. The other buttons build on that result: one repeats the
 * lookup and turns to the graph, one saves the selected station as the default, and one opens the
 * new station dialog with the selection filled in.
 */
#include "logger/app/LookupLL.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/KVXSystem.h"
#include "logger/app/MainTide.h"
#include "logger/app/NewStation.h"
#include "logger/app/TideCycle.h"

namespace hx {

namespace {

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  // All-blank text ends here; substr would throw on a start of npos.
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

const char* const kFirstMemo[] = {
    "Enter latitude and longitude to lookup",
    "Use format decimal degress or decimal minutes",
    "e.g. -42.5 or -42 30",
    "Use negative values for South and West locations",
    "e.g. New Zealand -42.0 175.0",
    "Range is the distance a tide station must be within to be considered. ",
    "The closest tide station is then selected.",
};

// The gap that ends the station name in a list line. Shorter runs of blanks count as part of the
// name.
constexpr char kSevenBlanks[] = "       ";

}  // namespace

TfrmLookup::TfrmLookup(TfrmTideMain& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
  setObjectName("frmLookup");
  setWindowTitle("Lookup Latitude Longitude");
  QFont f("Arial");
  f.setPointSize(9);
  setFont(f);
  resize(536, 333);

  auto entry = [](const char* name, const char* text) {
    auto* e = new QLineEdit(text);
    e->setObjectName(name);
    e->setMaximumWidth(110);
    return e;
  };
  auto button = [](const char* name, const char* caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    return b;
  };
  edtBoatLat = entry("edtBoatLat", "0");
  edtBoatLong = entry("edtBoatLong", "0");
  // Stands only until FormShow puts in the range held in the tide state.
  edtRange = entry("edtRange", "40000");
  Button1 = button("Button1", "...");
  Button2 = button("Button2", "...");
  Button3 = button("Button3", "...");
  // The tag, captured by value, tells Button1Click which field to focus: 1 latitude, 2 longitude,
  // 3 range.
  int tag = 1;
  for (QPushButton* b : {Button1, Button2, Button3}) {
    b->setFixedWidth(26);
    connect(b, &QPushButton::clicked, this, [this, tag] { Button1Click(tag); });
    ++tag;
  }
  dtDate = new QDateEdit;
  dtDate->setObjectName("dtDate");
  dtDate->setDisplayFormat("dd/MM/yyyy");
  dtDate->setCalendarPopup(true);
  dtTime = new QTimeEdit;
  dtTime->setObjectName("dtTime");
  dtTime->setDisplayFormat("HH:mm:ss");
  chkLocalDT = new QCheckBox("local time tick, else its GMT time");
  chkLocalDT->setObjectName("chkLocalDT");
  chkLocalDT->setChecked(true);
  btnLL = button("btnLL", "Lookup");
  butGraph = button("butGraph", "Graph");
  connect(btnLL, &QPushButton::clicked, this, [this] { btnLLClick(); });
  connect(butGraph, &QPushButton::clicked, this, [this] { butGraphClick(); });
  cbxUseStation = new QComboBox;
  cbxUseStation->setObjectName("cbxUseStation");
  // Takes the width from the 30 characters set below instead of the longest entry, so long station
  // lines do not widen the window.
  cbxUseStation->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbxUseStation->setMinimumContentsLength(30);
  btnDefault = button("btnDefault", "Set as default station");
  btnNewStation = button("btnNewStation", "Create New Station");
  // Enabled by btnLLClick once a computation has run, as the dialog takes its station from the
  // list.
  btnNewStation->setEnabled(false);
  connect(btnDefault, &QPushButton::clicked, this, [this] { btnDefaultClick(); });
  connect(btnNewStation, &QPushButton::clicked, this, [this] { btnNewStationClick(); });

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(3);
  grid->addWidget(new QLabel("Latitude:"), 0, 0);
  grid->addWidget(edtBoatLat, 0, 1);
  grid->addWidget(Button1, 0, 2);
  grid->addWidget(new QLabel("Longitude:"), 1, 0);
  grid->addWidget(edtBoatLong, 1, 1);
  grid->addWidget(Button2, 1, 2);
  grid->addWidget(new QLabel("Range (m):"), 2, 0);
  grid->addWidget(edtRange, 2, 1);
  grid->addWidget(Button3, 2, 2);
  auto* when = new QVBoxLayout;
  when->addWidget(dtDate);
  when->addWidget(dtTime);
  when->addWidget(chkLocalDT);
  auto* actions = new QHBoxLayout;
  actions->addWidget(btnLL);
  actions->addWidget(butGraph);
  when->addLayout(actions);
  auto* notes = new QVBoxLayout;
  notes->setSpacing(0);
  for (const char* text : {"Lat Long Format", "d.d = decimal degrees", "d m.m = decimal minutes",
                           "Negative values for S & W"}) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    notes->addWidget(l);
  }
  notes->addStretch();
  auto* upper = new QHBoxLayout;
  upper->addLayout(grid);
  upper->addSpacing(8);
  upper->addLayout(when);
  upper->addSpacing(8);
  upper->addLayout(notes);
  upper->addStretch();
  auto* stations = new QHBoxLayout;
  stations->addWidget(new QLabel("Tide Station List"));
  stations->addWidget(cbxUseStation, 1);
  stations->addWidget(btnDefault);
  stations->addWidget(btnNewStation);
  auto* top = new QWidget;
  top->setObjectName("pnlTop");
  auto* topLayout = new QVBoxLayout(top);
  topLayout->setContentsMargins(4, 4, 4, 2);
  topLayout->addLayout(upper);
  topLayout->addLayout(stations);

  mnoResults = new QPlainTextEdit;
  mnoResults->setObjectName("mnoResults");
  mnoResults->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The engine's report is laid out in columns.
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSize(9);
  mnoResults->setFont(fixed);
  // Station lines are padded with blanks too and line up only in a fixed font.
  cbxUseStation->setFont(fixed);
  mnoResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mnoResults->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QStringList first;
  for (const char* line : kFirstMemo) first << line;
  mnoResults->setPlainText(first.join('\n'));

  // The widgets were made without a parent. Hanging their layouts in this one makes them children
  // of the form or of its top panel, which then delete them.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(top);
  layout->addWidget(mnoResults, 1);
}

TfrmLookup::~TfrmLookup() = default;

// Plain decimal text passes through trimmed but otherwise unchanged; "-42 30" splits at the first
// blank and becomes "-42.5". On false, decimalText is left as it was.
bool TfrmLookup::NormaliseLatLongText(const std::string& entry, std::string& decimalText) {
  const std::string text = Trim(entry);
  double value = 0;
  if (TryStrToFloat(text, value)) {
    // Infinity and NaN are refused even if the conversion accepts them.
    if (!std::isfinite(value)) return false;
    decimalText = text;
    return true;
  }
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return false;
  const std::string degreesText = text.substr(0, blank);
  const std::string minutesText = Trim(text.substr(blank + 1));
  double degrees = 0, minutes = 0;
  if (!TryStrToFloat(degreesText, degrees) || !TryStrToFloat(minutesText, minutes)) return false;
  // Minutes carry no sign of their own.
  if (!std::isfinite(degrees) || !std::isfinite(minutes) || minutes < 0) return false;
  // The sign comes from the text because -0 is not less than 0 as a number: "-0 30" has to give
  // -0.5, not 0.5.
  decimalText = DegMinToDecimalText(degrees, minutes, degreesText[0] == '-');
  return true;
}

// Minutes are added to the size of the degrees and the sign is put on last: -42 and 30 give 42 +
// 0.5, then -42.5. Adding to -42 directly would give -41.5. At most eight decimals are kept, so 42
// and 20 give 42.33333333.
std::string TfrmLookup::DegMinToDecimalText(double degrees, double minutes, bool negative) {
  const double value = std::fabs(degrees) + minutes / 60.0;
  return FormatFloat("0.########", negative ? -value : value);
}

// The name keeps one blank of the gap: "Port A" followed by seven blanks gives "Port A ". A line
// without such a gap gives an empty string.
std::string TfrmLookup::StationOfLine(const std::string& line) {
  const size_t run = line.find(kSevenBlanks);
  return run == std::string::npos ? std::string() : line.substr(0, run + 1);
}

void TfrmLookup::FormShow() {
  // The time comes from the core's clock, not the system's, so the form agrees with the rest of
  // the logger when that clock is replaced.
  const QDateTime now = ToQDateTime(panel_.Core().Clock().Now());
  dtDate->setDate(now.date());
  dtTime->setTime(now.time());
  edtRange->setText(QString::number(panel_.Tide().lookupRange));
  edtBoatLat->selectAll();
  edtBoatLat->setFocus();
}

void TfrmLookup::btnLLClick() {
  TideCycleState& t = panel_.Tide();
  // Cleared before the checks, so each early return below counts as a failed lookup for
  // butGraphClick.
  success_ = false;
  mnoResults->clear();
  std::string lat, lon;
  if (!NormaliseLatLongText(edtBoatLat->text().toStdString(), lat) ||
      !NormaliseLatLongText(edtBoatLong->text().toStdString(), lon))
    return;
  double latValue = 0, lonValue = 0;
  TryStrToFloat(lat, latValue);
  TryStrToFloat(lon, lonValue);
  // Zero stands for a field not filled in, as both start at "0"; a latitude or longitude of
  // exactly 0 is therefore turned down.
  if (latValue == 0 || lonValue == 0) {
    mnoResults->appendPlainText("Please eneter valid lat long");
    return;
  }
  int64_t range = 0;
  // Parsed as 64 bits and checked against the 32-bit limits, because the cast below would
  // otherwise change a larger number without notice.
  if (!TryStrToInt(edtRange->text().toStdString(), range) || range < INT32_MIN || range > INT32_MAX) {
    QApplication::beep();
    panel_.Tell(PromptIcon::Error, "invalid station range.");
    edtRange->setFocus();
    return;
  }
  // ComputeTide is given no position or range, so they have to be in the shared state before the
  // call.
  t.lookupRange = static_cast<int32_t>(range);
  t.lookupLat = lat;
  t.lookupLon = lon;
  const TDateTime day = FromQDateTime(QDateTime(dtDate->date(), QTime(0, 0)));
  // A TDateTime counts in days, so the time of day is added as a fraction: 06:00 is 21600000 ms,
  // which gives 0.25.
  const TDateTime when = day + dtTime->time().msecsSinceStartOfDay() / 86400000.0;
  // The first argument is the reverse of the box: true means the time entered is GMT.
  panel_.SetLookupTime(!chkLocalDT->isChecked(), when);
  success_ = panel_.ComputeTide(true, true);
  QStringList lines;
  for (const std::string& line : t.results) lines << Q(line);
  // The report is shown whether or not the computation succeeded.
  mnoResults->setPlainText(lines.join('\n'));
  // Without new stations the list keeps the entries of the lookup before.
  if (t.stations && !t.stations->empty()) {
    cbxUseStation->clear();
    for (const std::string& line : *t.stations) cbxUseStation->addItem(Q(line));
  }
  btnNewStation->setEnabled(true);
  if (cbxUseStation->count() > 0) cbxUseStation->setCurrentIndex(0);
}

void TfrmLookup::butGraphClick() {
  // Runs a fresh lookup each time, so the graph belongs to the values now in the fields and not to
  // an earlier result.
  btnLLClick();
  TideCycleState& t = panel_.Tide();
  if (success_) {
    if (t.pgcTide && t.tabGraph) t.pgcTide->setCurrentWidget(t.tabGraph);
  } else {
    panel_.Tell(PromptIcon::Warning, "please enter valid latitude and longitude to graph");
  }
}

void TfrmLookup::btnDefaultClick() {
  // An empty list has no current entry, and there is nothing to save.
  if (cbxUseStation->currentIndex() < 0) return;
  TideCycleState& t = panel_.Tide();
  const std::string name = StationOfLine(cbxUseStation->currentText().toStdString());
  t.edtStationToUse->setText(Q(name));
  // The setting is changed before WriteNow, which is handed the settings to write from. The name
  // goes in with the trailing blank that StationOfLine leaves.
  panel_.settings_.edtStationToUse = name;
  panel_.core_->SettingsFile().WriteNow(panel_.settings_, "edtStationToUse");
  if (t.pgcTide) t.pgcTide->setCurrentIndex(0);
}

void TfrmLookup::Button1Click(int tag) {
  // The field gets the focus after the keyboard is called up, so that the typing goes there.
  ShowOnScreenKeyboard();
  if (tag == 1) edtBoatLat->setFocus();
  else if (tag == 2) edtBoatLong->setFocus();
  else edtRange->setFocus();
}

void TfrmLookup::btnNewStationClick() {
  TfrmNewStation dialog(*panel_.dialogs_, this);
  // Here the trailing blank is trimmed off, unlike in btnDefaultClick. Latitude and longitude are
  // copied as typed, not in the decimal form the lookup used.
  dialog.edtStation->setText(Q(Trim(StationOfLine(cbxUseStation->currentText().toStdString()))));
  dialog.edtNewName->setText("Enter new station name here");
  dialog.edtLat->setText(edtBoatLat->text());
  dialog.edtLong->setText(edtBoatLong->text());
  dialog.edtTimeZone->clear();
  // A runDialog that is set takes the place of the modal run. The dialog lives on the stack, so it
  // must be finished with it when it returns.
  if (runDialog) runDialog(dialog);
  else ExecModal(dialog);
}

}  // namespace hx
