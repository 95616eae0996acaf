// The control panel's tide: the "Current Tide" and "Tide Setup" pages, the
// start and stop of tide adjustment, and ComputeTide, which runs the chosen
// engine for the vessel (every minute and on demand) or for a lookup, and
// publishes the vessel's tide in the ship record.
#include "logger/app/TideCycle.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>
#include <cmath>
#include <exception>

#include "foundation/Format.h"
#include "logger/LoggerText.h"
#include "logger/NmeaRecorder.h"
#include "logger/app/LookupLL.h"
#include "logger/app/MainTide.h"
#include "logger/app/TideGraph.h"
#include "logger/tide/Hydro32.h"
#include "logger/ui/dDataInfo.h"

namespace hx {

using LT = LoggerText;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr char kShortDateLongTime[] = "dd/mm/yyyy hh:nn:ss";
// The layout in which engine 0 is given its time, both for a lookup and for the vessel. Changing
// it for display would also change what the engine has to parse.
constexpr char kEngineTime[] = "dd mm yyyy hh:nn:ss";
// Serves as the first result line of a failed lookup and as the station label of a failed live
// computation, for all three engines.
constexpr char kNoStation[] = "No station found within range";

// A text read as a number; 0 when it is not one.
double NumberOrZero(const std::string& text) {
  double v = 0;
  // The finite test also turns text that parses as infinity or NaN into 0, so neither can enter a
  // height, a position or the cast of the time offset.
  return TryStrToFloat(text, v) && std::isfinite(v) ? v : 0;
}

}  // namespace

// A nautical mile is 1852 m, so 40000 m is 21.6 and reads "40000m or 22nm". If the rounding
// throws, the text shows 0nm instead of failing the caller.
std::string RangeText(int32_t metres) {
  int64_t nm = 0;
  try {
    nm = Round(metres / 1852.0);
  } catch (...) {
  }
  return std::to_string(metres) + "m or " + std::to_string(nm) + "nm";
}

// ------------------------------------------------------------------ pages

QWidget* TfrmTideMain::BuildTidePage() {
  TideCycleState& t = *tide_;
  t.pgcTide = new QTabWidget;
  t.pgcTide->setObjectName("pgcTide");
  t.tabCurrentTide = BuildCurrentTidePage();
  t.tabSetup = BuildTideSetupPage();
  t.pgcTide->addTab(t.tabCurrentTide, "Current Tide");
  t.pgcTide->addTab(t.tabSetup, "Tide Setup");
  // The lookup and the graph fill their pages when first shown.
  for (QWidget** page : {&t.tabLookup, &t.tabGraph}) {
    *page = new QWidget;
    // The empty layout has to exist from the start, because ShowLookupPage and tabGraphShow add
    // their forms to it without a test.
    auto* fill = new QVBoxLayout(*page);
    fill->setContentsMargins(0, 0, 0, 0);
  }
  t.tabLookup->setObjectName("tabLookup");
  t.tabGraph->setObjectName("tabGraph");
  t.pgcTide->addTab(t.tabLookup, "Lookup");
  t.pgcTide->addTab(t.tabGraph, "Graph");
  // Connected after the tabs are added, since adding the first tab already changes the current
  // index. An index of -1 gives a null page, which matches neither branch.
  connect(t.pgcTide, &QTabWidget::currentChanged, this, [this](int index) {
    QWidget* page = tide_->pgcTide->widget(index);
    if (page && page == tide_->tabLookup) tabLookupShow();
    else if (page && page == tide_->tabGraph) tabGraphShow();
  });
  return t.pgcTide;
}

QWidget* TfrmTideMain::BuildCurrentTidePage() {
  TideCycleState& t = *tide_;
  auto* grid = new QGridLayout;
  struct Row {
    const char* caption;
    const char* name;
    const char* text;
  };
  // Caption, label name and initial text. The cycle later addresses the labels by the name in the
  // second column, and SetTideLabel ignores unknown names, so a misspelt one shows up as a value
  // that never changes.
  const Row rows[] = {
      {"Tide Engine:", "lblTideEngine", "Halvorix"},     {"Tide Station:", "lblTideStation", "Tide Station:"},
      {"Station Range:", "lblStationRange", "0"},         {"Boat Latitude:", "lblBoatLat", "0.0"},
      {"Boat Longtitude:", "lblBoatLong", "0.0"},         {"Current Tide:", "lblCurrentTide", "Current Tide:"},
      {"Tide Direction", "lblTideDir", "0"},              {"Tide Speed", "lblTideSpeed", "0"},
      {"Time Used:", "lblTimeUsed", "---"},               {"Last Update:", "lblLastUpdate", "Last Update:"},
  };
  int r = 0;
  for (const Row& row : rows) {
    grid->addWidget(new QLabel(row.caption), r, 0);
    QLabel* l = ValueLabel(row.name, row.text);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(l, r, 1);
    ++r;
  }
  grid->setColumnStretch(1, 1);
  t.grpStatus = new QGroupBox("Tide Status");
  t.grpStatus->setObjectName("grpStatus");
  t.grpStatus->setLayout(grid);
  // Emptied at the start of each computation, so a warning seen here belongs to the latest one.
  QLabel* warning = ValueLabel("lblWarning", "");
  warning->setStyleSheet("color: red;");
  warning->setWordWrap(true);
  auto* page = new QVBoxLayout;
  page->addWidget(t.grpStatus);
  page->addWidget(warning);
  page->addStretch();
  auto* w = new QWidget;
  w->setObjectName("tabCurrentTide");
  w->setLayout(page);
  return w;
}

QWidget* TfrmTideMain::BuildTideSetupPage() {
  TideCycleState& t = *tide_;
  auto button = [](const char* name, const char* caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    return b;
  };

  // Tide Options
  t.chkTideActive = new QCheckBox("Tide Adjustment Active");
  t.chkTideActive->setObjectName("chkTideActive");
  // A click is the user's alone, so code that sets the box through SetTideActiveCheck does not
  // start or stop the tide a second time.
  connect(t.chkTideActive, &QCheckBox::clicked, this, [this] { chkTideActiveClick(); });
  auto* refresh = button("btnRefreshTide", "Refresh Tide");
  connect(refresh, &QPushButton::clicked, this, [this] { btnRefreshTideClick(); });
  t.chkTideCorrectionLogging = new QCheckBox("Create a data log for post process tide correction");
  t.chkTideCorrectionLogging->setObjectName("chkTideCorrectionLogging");
  t.chkTideCorrectionLogging->setHidden(edition_ == 0);
  connect(t.chkTideCorrectionLogging, &QCheckBox::clicked, this, [this] { chkTideCorrectionLoggingClick(); });
  auto* top = new QHBoxLayout;
  top->addWidget(t.chkTideActive);
  top->addWidget(refresh);
  top->addWidget(t.chkTideCorrectionLogging);
  top->addStretch();

  auto* engines = new QHBoxLayout;
  t.rgpTideEngine = new QButtonGroup(this);
  const char* names[] = {"KVX Tide Engine", "Total Tides Tide Engine", "Proudman Tide Engine"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QRadioButton(names[i]);
    b->setObjectName(QString("rgpTideEngine%1").arg(i));
    // The id is the engine number kept in the settings and tested by ComputeTide: 0, 1 or 2. A new
    // engine needs a new number, not a place between the old ones.
    t.rgpTideEngine->addButton(b, i);
    engines->addWidget(b);
  }
  t.rgpTideEngine->button(0)->setChecked(true);
  // Raised by the user's choice and not by setChecked, so showing loaded settings does not write
  // them back.
  connect(t.rgpTideEngine, &QButtonGroup::idClicked, this, [this](int id) {
    settings_.rgpTideEngine = id;
    rgpTideEngineClick(true);
  });
  auto* engineBox = new QGroupBox("Tide Engine");
  engineBox->setObjectName("rgpTideEngine");
  engineBox->setLayout(engines);

  // KVX Tide Options
  auto* kvx = new QGridLayout;
  t.rbnStation1 = new QRadioButton("Use closest station within range");
  t.rbnStation1->setObjectName("rbnStation1");
  t.rbnStation2 = new QRadioButton("Always use station");
  t.rbnStation2->setObjectName("rbnStation2");
  t.rbnStation1->setChecked(true);
  connect(t.rbnStation1, &QRadioButton::clicked, this, [this] { rbnStation1Click(); });
  connect(t.rbnStation2, &QRadioButton::clicked, this, [this] { rbnStation2Click(); });
  t.edtStationToUse = new QLineEdit;
  t.edtStationToUse->setObjectName("edtStationToUse");
  // Read-only for the user, yet also an input: ReadStationSettings takes the fixed station's name
  // from this edit.
  t.edtStationToUse->setReadOnly(true);
  t.btnSet = button("btnSet", "Set...");
  t.btnSet->setEnabled(false);
  connect(t.btnSet, &QPushButton::clicked, this, [this] { btnSetClick(); });
  t.edtStationR = new QLineEdit("0");
  t.edtStationR->setObjectName("edtStationR");
  // Reacts to typing alone. ReadStationSettings refills the edit in each computation that gets
  // that far, and that must not enable the Update button.
  connect(t.edtStationR, &QLineEdit::textEdited, this, [this] { edtStationRChange(); });
  t.btnUpdateSR = button("btnUpdateSR", "Update");
  t.btnUpdateSR->setEnabled(false);
  connect(t.btnUpdateSR, &QPushButton::clicked, this, [this] { btnUpdateSRClick(); });
  kvx->addWidget(t.rbnStation1, 0, 0, 1, 3);
  kvx->addWidget(t.rbnStation2, 1, 0);
  kvx->addWidget(t.edtStationToUse, 1, 1);
  kvx->addWidget(t.btnSet, 1, 2);
  kvx->addWidget(new QLabel("Station Range (m)"), 2, 0);
  kvx->addWidget(t.edtStationR, 2, 1);
  kvx->addWidget(t.btnUpdateSR, 2, 2);
  t.grpHalvorixTide = new QGroupBox("KVX Tide Options");
  t.grpHalvorixTide->setObjectName("grpHalvorixTide");
  t.grpHalvorixTide->setLayout(kvx);

  // Proudman Tide Options
  auto* proudman = new QGridLayout;
  t.edtDatafile = new QLineEdit;
  t.edtDatafile->setObjectName("edtDatafile");
  connect(t.edtDatafile, &QLineEdit::textEdited, this, [this](const QString& text) {
    settings_.edtDatafile = text.toStdString();
    core_->SettingsFile().WriteNow(settings_, "edtDatafile");
  });
  auto* browse = button("btndatafiledir", "...");
  browse->setFixedWidth(28);
  connect(browse, &QPushButton::clicked, this, [this] { btndatafiledirClick(); });
  t.cbxCompute = new QComboBox;
  t.cbxCompute->setObjectName("cbxCompute");
  t.cbxCompute->addItems({"1", "2", "3"});
  // The list shows modes 1 to 3 at indexes 0 to 2. The default index 2 is therefore mode 3, and
  // ComputeProudman adds the 1 back.
  t.cbxCompute->setCurrentIndex(2);
  connect(t.cbxCompute, &QComboBox::activated, this, [this] { cbxComputeChange(); });
  proudman->addWidget(new QLabel("Data file"), 0, 0);
  proudman->addWidget(t.edtDatafile, 0, 1);
  proudman->addWidget(browse, 0, 2);
  proudman->addWidget(new QLabel("Compute mode"), 1, 0);
  proudman->addWidget(t.cbxCompute, 1, 1);
  t.grpProudman = new QGroupBox("Proudman Tide Options");
  t.grpProudman->setObjectName("grpProudman");
  t.grpProudman->setLayout(proudman);

  // Common Options
  auto* common = new QGridLayout;
  t.spnTimeOffset = new QSpinBox;
  t.spnTimeOffset->setObjectName("spnTimeOffset");
  // A spin box is limited to 0 to 99 by default, which would clip negative offsets and those above
  // 99 minutes.
  t.spnTimeOffset->setRange(INT_MIN, INT_MAX);
  connect(t.spnTimeOffset, &QSpinBox::valueChanged, this, [this] {
    // valueChanged also comes from setValue, so without this guard loading the settings would
    // immediately write the offset back.
    if (!refreshing_) spnTimeOffsetChange();
  });
  t.edtDatum = new QLineEdit("0.0");
  t.edtDatum->setObjectName("edtDatum");
  connect(t.edtDatum, &QLineEdit::textEdited, this, [this](const QString& text) {
    // The datum is kept as typed and turned into a number when a height is computed. The settings
    // must hold the new text before edtDatumChange marks them as changed.
    settings_.edtDatum = text.toStdString();
    edtDatumChange();
  });
  common->addWidget(new QLabel("Time Offset (minutes)"), 0, 0);
  common->addWidget(t.spnTimeOffset, 0, 1);
  common->addWidget(new QLabel("(positive to add, negative to subtract)"), 0, 2);
  common->addWidget(new QLabel("Datum (m)"), 1, 0);
  common->addWidget(t.edtDatum, 1, 1);
  common->addWidget(new QLabel("(adds metres to prediction. negative values allowed)"), 1, 2);
  auto* commonBox = new QGroupBox("Common Options");
  commonBox->setLayout(common);

  auto* options = new QVBoxLayout;
  options->addLayout(top);
  options->addWidget(engineBox);
  options->addWidget(t.grpHalvorixTide);
  options->addWidget(t.grpProudman);
  options->addWidget(commonBox);
  auto* tideOptions = new QGroupBox("Tide Options");
  tideOptions->setLayout(options);
  auto* page = new QVBoxLayout;
  page->addWidget(tideOptions);
  page->addStretch();
  auto* w = new QWidget;
  w->setObjectName("TabSheet4");
  w->setLayout(page);

  // The settings model shows in the controls after each load.
  refreshers_.push_back([this] {
    TideCycleState& s = *tide_;
    // An engine number without a button gives null, and the present choice then stays.
    if (QAbstractButton* b = s.rgpTideEngine->button(settings_.rgpTideEngine)) b->setChecked(true);
    s.rbnStation1->setChecked(settings_.rbnStation1);
    s.rbnStation2->setChecked(!settings_.rbnStation1);
    s.btnSet->setEnabled(!settings_.rbnStation1);
    s.edtStationToUse->setText(Q(settings_.edtStationToUse));
    s.edtDatafile->setText(Q(settings_.edtDatafile));
    if (settings_.cbxCompute >= 0 && settings_.cbxCompute < 3) s.cbxCompute->setCurrentIndex(settings_.cbxCompute);
    s.edtDatum->setText(Q(settings_.edtDatum));
    // The stored text is rounded and clamped before the cast, as converting a double beyond the
    // int range is undefined. "30.4" becomes 30, "1e12" becomes INT_MAX, and text that is no
    // number becomes 0.
    s.spnTimeOffset->setValue(static_cast<int>(std::clamp<double>(std::round(NumberOrZero(settings_.spnTimeOffset)),
                                                                  INT_MIN, INT_MAX)));
  });
  return w;
}

// Names without a label are ignored, so a computation may run even when some of the labels it
// writes to do not exist.
void TfrmTideMain::SetTideLabel(const char* name, const std::string& text) {
  auto it = labels_.find(name);
  if (it != labels_.end() && it->second) it->second->setText(Q(text));
}

void TfrmTideMain::ShowTideStatus(bool active) {
  QGroupBox* g = tide_->grpStatus;
  if (!g) return;
  g->setTitle(active ? "Status: Tide Adjustment Active" : "Status: Tide Adjustment Not Active");
  // The selector names the box itself, so the colour goes to this title and not to other group
  // boxes.
  g->setStyleSheet(active ? "QGroupBox#grpStatus::title { color: green; }" : "QGroupBox#grpStatus::title { color: red; }");
}

// The two places may need different words: a stopped tide reads "Disabled" on the panel but "0" in
// the data window.
void TfrmTideMain::ShowLastTide(const std::string& panelText, const std::string& dataWindowText) {
  SetTideLabel("LblLastTide", panelText);
  dataView_->SetText(LT::edtTide, dataWindowText);
}

// Collects the text of a lookup line by line. ComputeTide clears the list at its start, so it
// holds the latest run.
void TfrmTideMain::AddResult(const std::string& line) { tide_->results.push_back(line); }

// -------------------------------------------------------------- settings

void TfrmTideMain::LoadTideSettings() {
  TideCycleState& t = *tide_;
  const int32_t useTide = ReadUseTide();
  ship_.SetIntChannel(chTideActive, useTide);
  // Two readings of one stored number: any value but 0 counts as running, and exactly 1 as wanted.
  // A stored 2 thus shows the tide as started, while ComputeTide stops at the wanted test and
  // reports "Disabled".
  t.running = useTide != 0;
  t.wanted = useTide == 1;
  t.stationRange = ReadStationRange();
  // Lookups start out with the vessel's range but keep a value of their own, which later
  // computations for the vessel do not overwrite.
  t.lookupRange = t.stationRange;
  t.edtStationR->setText(QString::number(t.stationRange));
  // Edit and stored value are equal at this point, so there is nothing to update.
  t.btnUpdateSR->setEnabled(false);
  ship_.SetIntChannel(chStationRange, t.stationRange);
  SetTideLabel("lblStationRange", RangeText(t.stationRange));
}

void TfrmTideMain::StartTideAtLaunch() {
  // The engine choice as loaded, without writing it back.
  rgpTideEngineClick(false);
  LoadTideSettings();
  if (tide_->running) {
    SetTideActiveCheck(true);
    mnuStartTide_->setChecked(true);
    mnuStopTide_->setChecked(false);
    // Shows whether the tide is wanted, which is narrower than the running test that led here.
    ShowTideStatus(tide_->wanted);
    // Gives a first tide at once, without waiting for the next regular computation.
    ComputeTide(false, false);
  } else {
    mnuStopTide_->setChecked(true);
    mnuStartTide_->setChecked(false);
    SetTideActiveCheck(false);
  }
}

void TfrmTideMain::SetLookupTime(bool isUtc, TDateTime t) {
  // The lookup time is held in UTC from here on, and a local time is converted once. ComputeTide
  // and its engines take it without further conversion.
  tide_->lookupTime = isUtc ? t : logger::LocalToUTC(t, core_->Clock());
}

void TfrmTideMain::SetTideActiveCheck(bool on) {
  if (!tide_->chkTideActive) return;
  // The blocker holds back the box's signals for the length of this call, so adjusting the box to
  // match the menu cannot act like a user's change.
  QSignalBlocker block(tide_->chkTideActive);
  tide_->chkTideActive->setChecked(on);
}

void TfrmTideMain::StartTide1Click() {
  TideCycleState& t = *tide_;
  WriteUseTide(1);
  // Must be set before ComputeTide below, which otherwise treats the adjustment as switched off
  // and returns without a tide.
  t.wanted = true;
  ShowTideStatus(true);
  SetTideActiveCheck(true);
  mnuStartTide_->setChecked(true);
  mnuStopTide_->setChecked(false);
  ship_.SetIntChannel(chTideActive, 1);
  t.running = true;
  ComputeTide(false, false);
}

void TfrmTideMain::StopTide1Click() {
  TideCycleState& t = *tide_;
  WriteUseTide(0);
  t.wanted = false;
  SetTideActiveCheck(false);
  mnuStartTide_->setChecked(false);
  mnuStopTide_->setChecked(true);
  // Clears the published height as well as the active flag, so that readers of the ship record do
  // not keep applying the last tide.
  ship_.SetTide(0);
  ship_.SetIntChannel(chTideActive, 0);
  ShowLastTide("Disabled", "0");
  ShowTideStatus(false);
  t.running = false;
}

void TfrmTideMain::chkTideActiveClick() {
  // Qt changes the box before it raises clicked, so this reads the state the user has just chosen.
  if (tide_->chkTideActive->isChecked()) StartTide1Click();
  else StopTide1Click();
}

// Both arguments false means the vessel's case: the position from the ship record, the time from
// the GPS fix, and the result published.
void TfrmTideMain::btnRefreshTideClick() { ComputeTide(false, false); }

void TfrmTideMain::spnTimeOffsetChange() {
  const int minutes = tide_->spnTimeOffset->value();
  settings_.spnTimeOffset = std::to_string(minutes);
  core_->SettingsFile().WriteNow(settings_, "spnTimeOffset");
  // Times are counted in days and a day has 1440 minutes, so 90 minutes is 0.0625. A negative
  // offset gives a negative fraction and moves the time back.
  settings_.TideTimeOffset = minutes / 1440.0;
}

// Enables the option group that belongs to the engine and names it on the status page. With
// byClick false the choice is shown without being written to the settings.
void TfrmTideMain::rgpTideEngineClick(bool byClick) {
  TideCycleState& t = *tide_;
  const int index = settings_.rgpTideEngine;
  if (byClick) core_->SettingsFile().WriteNow(settings_, "rgpTideEngine");
  switch (index) {
    case 0:
      t.grpHalvorixTide->setEnabled(true);
      t.grpProudman->setEnabled(false);
      SetTideLabel("lblTideEngine", "KVX");
      break;
    case 1:
      t.grpHalvorixTide->setEnabled(false);
      t.grpProudman->setEnabled(false);
      SetTideLabel("lblTideEngine", "Total Tide");
      break;
    case 2:
      t.grpHalvorixTide->setEnabled(false);
      t.grpProudman->setEnabled(true);
      SetTideLabel("lblTideEngine", "Proudman");
      break;
    // Any other number leaves groups and label as they are, while ComputeTide handles it like
    // engine 0.
    default:
      break;
  }
}

void TfrmTideMain::rbnStation1Click() {
  tide_->btnSet->setEnabled(false);
  settings_.rbnStation1 = true;
  core_->SettingsFile().WriteNow(settings_, "rbnStation1");
  ComputeTide(false, false);
}

void TfrmTideMain::rbnStation2Click() {
  tide_->btnSet->setEnabled(true);
  // Both station buttons store the same single setting: true for the closest station, false for
  // the fixed one.
  settings_.rbnStation1 = false;
  core_->SettingsFile().WriteNow(settings_, "rbnStation1");
  ComputeTide(false, false);
}

void TfrmTideMain::btnSetClick() {
  Tell(PromptIcon::Information,
       "Use lookup function to select a range of stations. Then select a station from the station list "
       "and click [Set Default]");
  TideCycleState& t = *tide_;
  t.pgcTide->setCurrentWidget(t.tabLookup);
  // Changing the tab normally builds the lookup page through currentChanged. That signal does not
  // come when the tab was already the current one, so the page is built here if it is still
  // absent.
  if (!t.lookup) ShowLookupPage();
  // The page may have been built earlier with an older position, so the vessel's present one is
  // filled in before the lookup runs.
  t.lookup->edtBoatLat->setText(Q(FormatFloat("0.0000", t.vesselLat)));
  t.lookup->edtBoatLong->setText(Q(FormatFloat("0.0000", t.vesselLon)));
  t.lookup->btnLLClick();
}

// ------------------------------------------------------- lookup and graph

void TfrmTideMain::tabLookupShow() { ShowLookupPage(); }

void TfrmTideMain::ShowLookupPage() {
  TideCycleState& t = *tide_;
  if (!t.lookup) {
    t.lookup = new TfrmLookup(*this);
    // The vessel's position is a starting value given once, at creation. Later visits to the tab
    // keep what the user has entered.
    t.lookup->edtBoatLat->setText(Q(FormatFloat("0.0000", t.vesselLat)));
    t.lookup->edtBoatLong->setText(Q(FormatFloat("0.0000", t.vesselLon)));
    t.tabLookup->layout()->addWidget(t.lookup);
  }
  t.lookup->show();
  t.lookup->FormShow();
}

void TfrmTideMain::tabGraphShow() {
  TideCycleState& t = *tide_;
  if (!t.graph) {
    t.graph = new TfrmTideGraph(*this);
    t.tabGraph->layout()->addWidget(t.graph);
  }
  t.graph->show();
  t.graph->FormShow();
}

void TfrmTideMain::ideGraph1Click() {
  TideCycleState& t = *tide_;
  double latitude = 0, longitude = 0;
  uint16_t status = 0;
  ship_.ReadPosition(latitude, longitude, status);
  // A zero in either coordinate is taken as no position here, which is stricter than
  // CheckPosition, where both must be zero.
  if (latitude == 0 || longitude == 0) {
    Tell(PromptIcon::Warning, "No lat Long provided by Wakrel.");
    return;
  }
  // The position is handed over as text, because ComputeTide reads a lookup's coordinates from
  // these strings. A longitude of 190 is first turned into -170.
  t.lookupLat = FormatFloat("0.0#####", latitude);
  if (longitude > 180) longitude -= 360;
  t.lookupLon = FormatFloat("0.0#####", longitude);
  SetLookupTime(false, core_->Clock().Now());
  // Runs as a lookup at the present time, so it fills the results and the station list and
  // publishes no tide for the vessel.
  const bool found = ComputeTide(true, true);
  pgcMain_->setCurrentWidget(t.pgcTide);
  if (!found) {
    Tell(PromptIcon::Warning, "No tide station found or invalid latitude and longitude.");
    return;
  }
  // The graph opens the panel: the panel's access password holds here too.
  if (!CheckPanelAccess()) return;
  // The detour through the lookup tab makes the switch to the graph a real change. The graph's
  // FormShow thus runs with the new data even when its tab was already the current one.
  t.pgcTide->setCurrentWidget(t.tabLookup);
  ShowPanel(true);
  t.pgcTide->setCurrentWidget(t.tabGraph);
}

void TfrmTideMain::edtStationRChange() { tide_->btnUpdateSR->setEnabled(true); }

void TfrmTideMain::btnUpdateSRClick() {
  TideCycleState& t = *tide_;
  int64_t value = 0;
  // Parsed in 64 bits so that the 32-bit limits can be tested before the cast. 3000000000 is
  // refused here instead of wrapping to a negative range.
  if (!TryStrToInt(t.edtStationR->text().toStdString(), value) || value < INT32_MIN || value > INT32_MAX) {
    Tell(PromptIcon::Error, "Invalid value");
    // Offers a usable value without storing it; the user has to press Update again to accept it.
    t.edtStationR->setText("40000");
    return;
  }
  // Just stored, not applied on the spot: ReadStationSettings reads the range again at the next
  // computation.
  WriteStationRange(static_cast<int32_t>(value));
  t.btnUpdateSR->setEnabled(false);
}

void TfrmTideMain::btndatafiledirClick() {
  TideCycleState& t = *tide_;
  std::string file;
  // When this hook is set it replaces the file dialog, and nothing modal is opened here.
  if (t.chooseDataFile) {
    file = t.chooseDataFile();
  } else {
    file = QFileDialog::getOpenFileName(this, "Harmonic data file", t.edtDatafile->text()).toStdString();
  }
  // Cancelling the dialog gives an empty name, which keeps the present data file.
  if (file.empty()) return;
  t.edtDatafile->setText(Q(file));
  // setText does not raise textEdited, so the handler that stores typed paths is not called and
  // the setting is written here.
  settings_.edtDatafile = file;
  core_->SettingsFile().WriteNow(settings_, "edtDatafile");
}

void TfrmTideMain::cbxComputeChange() {
  settings_.cbxCompute = tide_->cbxCompute->currentIndex();
  core_->SettingsFile().WriteNow(settings_, "cbxCompute");
}

// Marks the settings as changed instead of writing them at each keystroke; the caller has already
// stored the text.
void TfrmTideMain::edtDatumChange() { core_->MarkSettingsChanged(); }

// ----------------------------------------------------------- the cycle

bool TfrmTideMain::CheckFixTime() {
  // Chooses the time for the vessel's tide and leaves it in fixTime, without the user's offset.
  // Both outcomes return true: an unusable GPS time leads to a warning and the PC's UTC time, not
  // to an end of the computation.
  TideCycleState& t = *tide_;
  const LoggerClock& clock = core_->Clock();
  // Before the first fix the time is the PC's UTC time.
  TDateTime fix = core_->GPSDateTime();
  if (fix == 0) fix = logger::GetUTCNow(clock);
  const double offset = settings_.TideTimeOffset;
  // Times are in days, so a fix may differ from the PC clock by 3000 days, a little over eight
  // years. That margin dwarfs the hours between UTC and the clock's local time. The finite test
  // also excludes NaN.
  const bool valid = std::isfinite(fix) && std::fabs(fix - clock.Now()) <= 3000.0;
  if (valid) {
    t.fixTime = fix;
    // The offset goes into the text but not into fixTime, because the other two engines add it
    // themselves and would otherwise count it twice.
    const std::string text = FormatDateTime(kEngineTime, fix + offset);
    if (settings_.rgpTideEngine == 0 && t.engine0) {
      t.engine0->SetUseLocalTime(false);
      t.engine0->SetUtcTimeText(text);
    }
    SetTideLabel("lblTimeUsed", "UTC: " + text);
    return true;
  }
  int y = 0, m = 0, d = 0;
  if (std::isfinite(fix)) DecodeDate(fix, y, m, d);
  // The year stays 0 when the fix is not a finite number. The raw value is shown in that case,
  // since no date can be formed from it.
  if (y == 0) SetTideLabel("lblWarning", "Warning! Invalid GPS time using PC-UTC time. GPS Value=" + FloatToStr(fix));
  else SetTideLabel("lblWarning", "Warning! Invalid GPS time. Using PC-UTC time instead.");
  t.fixTime = logger::GetUTCNow(clock);
  SetTideLabel("lblTimeUsed", "PC-UTC: " + FormatDateTime(kShortDateLongTime, t.fixTime + offset));
  return true;
}

// Decides whether there is a position to work with. Zero for both coordinates means none, while a
// single zero is accepted, as on the equator. A lookup reports into the results; the vessel's case
// also stores the position and shows it.
bool TfrmTideMain::CheckPosition(bool lookup, double latitude, double longitude) {
  TideCycleState& t = *tide_;
  if (lookup) {
    if (latitude == 0 && longitude == 0) {
      AddResult("No lat/long entered.");
      return false;
    }
    return true;
  }
  t.vesselLat = static_cast<float>(latitude);
  t.vesselLon = static_cast<float>(longitude);
  SetTideLabel("lblBoatLat", logger::LatLongToText(true, t.vesselLat));
  SetTideLabel("lblBoatLong", logger::LatLongToText(false, t.vesselLon));
  if (latitude == 0 && longitude == 0) {
    // The labels written just above are blanked again, so the page does not show 0/0 as if it were
    // the vessel's place.
    t.vesselLat = t.vesselLon = 0;
    SetTideLabel("lblTideStation", "No lat/Long provided by Wakrel.");
    SetTideLabel("lblBoatLat", "");
    SetTideLabel("lblBoatLong", "");
    return false;
  }
  return true;
}

// Reads the stored range anew for each computation, so a change takes effect without a restart,
// and shows it in the edit and the ship record. Returns the range that applies to the caller: the
// lookup's own or the vessel's.
int32_t TfrmTideMain::ReadStationSettings(bool lookup, std::string& station) {
  TideCycleState& t = *tide_;
  t.stationRange = ReadStationRange();
  t.edtStationR->setText(QString::number(t.stationRange));
  t.btnUpdateSR->setEnabled(false);
  ship_.SetIntChannel(chStationRange, t.stationRange);
  station.clear();
  // A station name is passed on in one case alone: engine 0, a fixed station chosen, and no
  // lookup. Otherwise the name stays empty.
  if (settings_.rgpTideEngine == 0 && !settings_.rbnStation1 && !lookup)
    station = t.edtStationToUse->text().toStdString();
  return lookup ? t.lookupRange : t.stationRange;
}

bool TfrmTideMain::ComputeTide(bool useGivenTime, bool lookup) {
  TideCycleState& t = *tide_;
  // Message boxes run the event loop, so a timer or a click can call this again while a
  // computation is under way. Such a call gives up at once instead of replacing the engine in use.
  if (t.busy || terminated_ || destroyed_) return false;
  t.busy = true;
  // Clears the busy flag on each way out, exceptions included. A path that missed it would block
  // all later computations.
  struct Idle {
    bool& busy;
    ~Idle() { busy = false; }
  } idle{t.busy};
  const LoggerClock& clock = core_->Clock();
  SetTideLabel("lblWarning", "");
  t.results.clear();
  // The station list belongs to the last lookup; live computations keep it.
  if (lookup) t.stations.reset();

  // Position.
  double latitude = 0, longitude = 0;
  if (lookup) {
    latitude = NumberOrZero(t.lookupLat);
    longitude = NumberOrZero(t.lookupLon);
  } else {
    uint16_t status = 0;
    // An unreadable or out-of-range position becomes 0/0, which CheckPosition treats as no
    // position. The limits are written as negated comparisons so that NaN fails them too.
    if (!ship_.ReadPosition(latitude, longitude, status) || !(latitude > -85 && latitude < 85) ||
        !(longitude > -180 && longitude < 180))
      latitude = longitude = 0;
  }
  // The vessel's longitude is below 180 by now, so this serves lookups: 190 becomes -170.
  if (longitude > 180) longitude -= 360;

  const int engine = settings_.rgpTideEngine;
  const auto notWanted = [&] {
    ShowTideStatus(false);
    SetTideLabel("lblTideStation", "Tide adjustment not active.");
    SetTideLabel("LblLastTide", "Disabled");
  };

  if (engine == 1 || engine == 2) {
    SetTideLabel("lblCurrentTide", "");
    SetTideLabel("lblTideStation", "");
    // For these two engines a lookup needs the adjustment switched on as well; engine 0 below asks
    // for it in the vessel's case alone.
    if (!t.wanted) {
      notWanted();
      return false;
    }
    ShowTideStatus(true);
    // A given time makes the GPS fix unnecessary, so neither fixTime nor its label is touched.
    if (!useGivenTime && !CheckFixTime()) return false;
    if (!CheckPosition(lookup, latitude, longitude)) return false;
    std::string station;
    const int32_t range = ReadStationSettings(lookup, station);
    return engine == 1 ? ComputeTotalTide(lookup, latitude, longitude, range) : ComputeProudman(lookup, latitude, longitude);
  }

  // Engine 0 (and any other index).
  SetTideLabel("lblTideDir", "");
  SetTideLabel("lblTideSpeed", "");
  // A lookup leaves the vessel's tide and station on the page as they are.
  if (!lookup) {
    SetTideLabel("lblCurrentTide", "");
    SetTideLabel("lblTideStation", "");
    if (!t.wanted) {
      notWanted();
      return false;
    }
    ShowTideStatus(true);
  }
  bool result = false;
  try {
    // The engine is made anew for each computation. Dropping the old one first means that a
    // failing constructor leaves a null pointer and not the engine of the previous run.
    t.engine0.reset();
    try {
      t.engine0 = std::make_unique<TKVX_Tide>(clock);
    } catch (const std::exception& e) {
      // Without an engine (a harmonics file missing or refused) there is no
      // station: say so and why, in the warning label and, once for each
      // reason, in the logger's log; the cycle goes on and takes the file
      // again once it is mended.
      std::string why = e.what();
      const std::string prefix = "Tide engine not installed. ";
      // Removes the general prefix so that the label gives the specific reason. A message that is
      // nothing but the prefix is kept whole, as the label would otherwise be empty.
      if (why.rfind(prefix, 0) == 0 && why.size() > prefix.size()) why.erase(0, prefix.size());
      SetTideLabel("lblWarning", why);
      if (why != t.engineError) WriteWakrelLog("Tide: no station, " + why, true);
      t.engineError = why;
      if (lookup) {
        // The same four slots as a successful lookup: station, range, tide and time, in that
        // order.
        for (const char* line : {kNoStation, "Range: ", "Tide: ", "DateTime:"}) AddResult(line);
      } else {
        SetTideLabel("lblTideStation", kNoStation);
        SetTideLabel("lblCurrentTide", "");
        SetTideLabel("lblLastUpdate", FormatDateTime(kShortDateLongTime, clock.Now()) + " Local Time");
      }
      // Passed on to the outer handler, which publishes a tide of 0 in the vessel's case and tells
      // the user if the settings ask for it.
      throw;
    }
    // Forgetting the reason after a success means the same failure is logged again if it returns.
    t.engineError.clear();
    t.engine0->SetLocalTime(clock.Now());
    if (useGivenTime) {
      t.engine0->SetUseLocalTime(false);
      // A given time is used as it stands, without the user's time offset, which CheckFixTime
      // applies to the GPS time alone.
      t.engine0->SetUtcTimeText(FormatDateTime(kEngineTime, t.lookupTime));
    } else if (!CheckFixTime()) {
      return false;
    }
    if (!CheckPosition(lookup, latitude, longitude)) return false;
    std::string station;
    const int32_t range = ReadStationSettings(lookup, station);
    if (t.engine0->FindStationTide(latitude, longitude, static_cast<int64_t>(range), station)) {
      const float datum = static_cast<float>(NumberOrZero(t.edtDatum->text().toStdString()));
      // The datum is written back into the engine before the height and the report are read from
      // it, and the published height includes it.
      t.engine0->SetHeight(t.engine0->Height() + datum);
      const double height = t.engine0->Height();
      result = true;
      if (lookup) {
        AddResult(t.engine0->StationNameText());
        AddResult("Range: " + RangeText(range));
        AddResult("Tide: " + FloatToStr(height) + " m");
        AddResult("GMT DateTime: " + FormatDateTime(kShortDateLongTime, t.lookupTime));
        std::string report = t.engine0->GetReportText();
        size_t from = 0;
        // Splits the report at its line ends. "a\r\nb\r\n" gives "a" and "b": a final line end
        // adds no empty line, while empty lines in between are kept.
        while (from < report.size()) {
          const size_t end = report.find("\r\n", from);
          AddResult(report.substr(from, end == std::string::npos ? std::string::npos : end - from));
          from = end == std::string::npos ? report.size() : end + 2;
        }
        // Held after the run, because the engine object itself is replaced at the next
        // computation.
        t.stations = t.engine0->GetStationList();
      } else {
        // Tells the watchdog that a tide is out; starting a file simulation clears this mark to
        // ask for a fresh one.
        watchdog_->tidePublishedOnce = true;
        ship_.SetTide(height);
        ship_.SetIntChannel(chStationName, 0, t.engine0->StationNameText());
        SetTideLabel("lblTideStation", t.engine0->StationNameText());
        SetTideLabel("lblStationRange", RangeText(range));
        SetTideLabel("lblCurrentTide", FloatToStr(height));
        ShowLastTide(FormatFloat("0.0", height), FormatFloat("0.0", height));
        SetTideLabel("lblLastUpdate", FormatDateTime(kShortDateLongTime, clock.Now()) + " Local Time");
      }
    } else {
      if (lookup) {
        for (const char* line : {kNoStation, "Range: ", "Tide: ", "DateTime:"}) AddResult(line);
      } else {
        // Without a station the vessel's tide is published as 0, so that an old height is not
        // applied at a new place.
        ship_.SetTide(0);
        SetTideLabel("lblTideStation", kNoStation);
        SetTideLabel("lblStationRange", RangeText(range));
        SetTideLabel("lblCurrentTide", "");
        SetTideLabel("lblLastUpdate", FormatDateTime(kShortDateLongTime, clock.Now()) + " Local Time");
        ShowLastTide("0", "0");
      }
    }
  } catch (const std::exception& e) {
    // The message is optional, but the reset below is not: a failed computation for the vessel
    // leaves a tide of 0 whether or not the user is told. A failed lookup leaves the ship record's
    // tide alone.
    if (settings_.chkDisplayExceptions)
      Tell(PromptIcon::Error, std::string("Error in GetTide. ") + e.what());
    if (!lookup) {
      ship_.SetTide(0);
      ShowLastTide("0", "0");
    }
    result = false;
  }
  return result;
}

bool TfrmTideMain::ComputeTotalTide(bool lookup, double latitude, double longitude, int32_t range) {
  TideCycleState& t = *tide_;
  const LoggerClock& clock = core_->Clock();
  SetTideLabel("lblTideDir", "");
  SetTideLabel("lblTideSpeed", "");
  // Unlike engine 0, this one is created once and kept for later computations. An exception on the
  // way is swallowed here, and the test of Started below turns it into a warning.
  if (!t.engine1) {
    try {
      t.engine1 = t.engine1Factory ? std::make_unique<TTotalTide>(t.engine1Factory) : std::make_unique<TTotalTide>();
      t.engine1->SetActive(true);
    } catch (...) {
    }
  }
  if (!t.engine1 || !t.engine1->Started()) {
    SetTideLabel("lblWarning", "Warning! Could not start TotalTide");
    return false;
  }
  t.engine1->SetRange(range);
  std::string station;
  // The user's offset applies to the vessel's time and not to a lookup, whose time was chosen
  // explicitly.
  const TDateTime when = lookup ? t.lookupTime : t.fixTime + settings_.TideTimeOffset;
  double height = t.engine1->GetTide(station, latitude, longitude, when);
  // No tidal port is no station; a real height of -1.00 m is a height.
  if (!t.engine1->Found()) {
    if (lookup) {
      for (const char* line : {kNoStation, "Range: ", "Tide: ", "DateTime:"}) AddResult(line);
    } else {
      ship_.SetTide(0);
      SetTideLabel("lblTideStation", kNoStation);
      SetTideLabel("lblStationRange", RangeText(range));
      SetTideLabel("lblCurrentTide", "");
      SetTideLabel("lblLastUpdate", FormatDateTime(kShortDateLongTime, clock.Now()) + " Local Time");
      ShowLastTide("0", "0");
    }
    return false;
  }
  // Added after the Found test, so the datum cannot turn a missing station into a seemingly valid
  // height.
  height += static_cast<float>(NumberOrZero(t.edtDatum->text().toStdString()));
  if (lookup) {
    AddResult(station);
    AddResult("Range: " + RangeText(range));
    AddResult("Tide: " + FormatFloat("0.00", height) + " m");
    AddResult("GMT DateTime: " + FormatDateTime(kShortDateLongTime, t.lookupTime));
    t.stations = t.engine1->GetStationList();
  } else {
    watchdog_->tidePublishedOnce = true;
    ship_.SetTide(height);
    ship_.SetIntChannel(chStationName, 0, station);
    SetTideLabel("lblTideStation", station);
    SetTideLabel("lblStationRange", RangeText(range));
    SetTideLabel("lblCurrentTide", FormatFloat("0.00", height));
    ShowLastTide(FormatFloat("0.0", height), FormatFloat("0.0", height));
    SetTideLabel("lblLastUpdate", FormatDateTime(kShortDateLongTime, clock.Now()) + " Local Time");
    SetTideLabel("lblTimeUsed", "GMT " + FormatDateTime(kShortDateLongTime, t.fixTime));
  }
  return true;
}

bool TfrmTideMain::ComputeProudman(bool lookup, double latitude, double longitude) {
  TideCycleState& t = *tide_;
  const LoggerClock& clock = core_->Clock();
  // ComputeTide calls this before its own try block, so whatever is thrown here has to be caught
  // here.
  try {
    const TDateTime when = lookup ? t.lookupTime : t.fixTime + settings_.TideTimeOffset;
    // Turns the list index into the mode number: index 0 is mode 1. With nothing selected the
    // index is -1 and mode 3 is used, the same as the default choice.
    const int mode = t.cbxCompute->currentIndex() >= 0 ? t.cbxCompute->currentIndex() + 1 : 3;
    const ProudmanResult r = RunProudman(t.edtDatafile->text().toStdString(), mode, latitude, longitude, when);
    // The three possible failures are tested in the order in which they arise: library, harmonics
    // file, then the result code. The first two return with a warning and leave the published tide
    // as it was.
    if (!r.loaded) {
      SetTideLabel("lblWarning", std::string("Unable to load ") + tide::kHydro32File);
      return false;
    }
    if (!r.harmonicsSet) {
      SetTideLabel("lblWarning", "Unable to set harmonics file");
      return false;
    }
    const double height = r.height + NumberOrZero(t.edtDatum->text().toStdString());
    // Any code but 0 is a failure. The height formed above is then ignored, and a tide of 0 is
    // published for the vessel.
    if (r.code != 0) {
      SetTideLabel("lblWarning", ProudmanCodeText(r.code));
      if (lookup) {
        for (const char* line : {kNoStation, "Range: ", "Tide: ", "DateTime:"}) AddResult(line);
      } else {
        ship_.SetTide(0);
        SetTideLabel("lblTideStation", kNoStation);
        SetTideLabel("lblStationRange", "N/A Proudman");
        for (const char* name : {"lblCurrentTide", "lblTideDir", "lblTideSpeed"}) SetTideLabel(name, "");
        SetTideLabel("lblLastUpdate", FormatDateTime(kShortDateLongTime, clock.Now()) + " Local Time");
        ShowLastTide("0", "0");
      }
      return false;
    }
    if (lookup) {
      // An empty line takes the place of the station name, which this engine does not supply;
      // there is no range line either.
      AddResult("");
      AddResult("Tide: " + FormatFloat("0.00", height) + " m");
      AddResult("GMT DateTime: " + FormatDateTime(kShortDateLongTime, t.lookupTime));
      t.stations.reset();
      return true;
    }
    watchdog_->tidePublishedOnce = true;
    ship_.SetTide(height);
    ship_.SetIntChannel(chStationName, 0, "Unknown");
    SetTideLabel("lblTideStation", "Unknown");
    SetTideLabel("lblStationRange", "N/A");
    SetTideLabel("lblCurrentTide", FormatFloat("0.00", height));
    ShowLastTide(FormatFloat("0.0", height), FormatFloat("0.0", height));
    SetTideLabel("lblLastUpdate", FormatDateTime(kShortDateLongTime, clock.Now()) + " Local Time");
    SetTideLabel("lblTimeUsed", "GMT " + FormatDateTime(kShortDateLongTime, t.fixTime));
    // The vessel's tidal stream.
    ship_.SetTideStream(chStreamComponent1, static_cast<float>(r.stream1));
    ship_.SetTideStream(chStreamComponent2, static_cast<float>(r.stream2));
    ship_.SetTideStream(chStreamSpeed, static_cast<float>(r.speed));
    SetTideLabel("lblTideSpeed", FormatFloat("0.0", r.speed) + "kt");
    ship_.SetTideStream(chStreamDirection, static_cast<float>(r.direction));
    SetTideLabel("lblTideDir", FormatFloat("0", r.direction) + "\u00BA");
    return true;
  } catch (const std::exception& e) {
    SetTideLabel("lblWarning", std::string("Error in LookuptideProudman error=") + e.what());
    return false;
  }
}

}  // namespace hx
