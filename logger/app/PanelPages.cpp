// The control panel's pages: plain widgets bound to the settings model. Each
// bound control is named after its member, writes the model when the user
// changes it and is refreshed from the model by RefreshControls.
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/IASciEdit.h"
#include "foundation/FileVersion.h"
#include "foundation/Records.h"
#include "logger/LoggerText.h"
#include "logger/app/CommPorts.h"
#include "logger/app/MainTide.h"
#include "logger/app/SimPanel.h"
#include "logger/ui/dDataInfo.h"
#include "platform/Processes.h"

namespace hx {

using LT = LoggerText;

namespace {

// Text crosses between the settings and Qt as UTF-8: fromStdString decodes it here, and
// toStdString in BindText encodes it again, so non-ASCII text survives the round trip.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// setLayout hands the layout to the box, and the widgets already placed in it become the box's
// children. A layout can therefore be passed here once and needs no delete; the box itself gets
// its owner when the caller adds it to another layout.
QGroupBox* Group(const char* title, QLayout* layout) {
  auto* g = new QGroupBox(title);
  g->setLayout(layout);
  return g;
}

// The page comes back without a parent. The caller must place it, which addTab in BuildPages does,
// and from then on the tab widget owns it.
QWidget* Page(QLayout* layout) {
  auto* w = new QWidget;
  w->setLayout(layout);
  return w;
}

// The name becomes the Qt object name, by which the button can be found with findChild; the
// caption is just what the user reads. Changing a caption is harmless to such lookups, changing a
// name is not.
QPushButton* Button(const char* name, const char* caption) {
  auto* b = new QPushButton(caption);
  b->setObjectName(name);
  return b;
}

}  // namespace

// ----------------------------------------------------------------- binding

void TfrmTideMain::Changed(const std::string& control) {
  // While RefreshControls is copying the model into the controls, a change signal is an echo of
  // the model and not a user's edit, so nothing is written or marked.
  if (refreshing_) return;
  // The control name is the key into the settings table. A bound control whose name has no entry
  // there still updates settings_ in memory but is not stored.
  const SettingDef* d = FindSettingByControl(control);
  if (!d) return;  // an option that is not stored
  // AtOnce settings go to the file now, for this one control; OnSave settings just raise the
  // core's changed mark. A setting with another WriteWhen value passes through here with no
  // effect.
  if (d->when == WriteWhen::AtOnce) core_->SettingsFile().WriteNow(settings_, control);
  else if (d->when == WriteWhen::OnSave) core_->MarkSettingsChanged();
}

// The member pointer m picks the bool inside settings_, so one function serves all the yes/no
// options. The optional after callback carries what else a click must do.
QCheckBox* TfrmTideMain::BindCheck(const char* name, const char* caption, bool LoggerSettings::*m,
                                   std::function<void()> after) {
  auto* c = new QCheckBox(caption);
  c->setObjectName(name);
  const std::string control = name;
  // QCheckBox::clicked is emitted for the user's clicks and not for setChecked, so a refresh
  // cannot come back through this handler. The order matters: the model is written first because
  // Changed may save settings_ at once, and after runs last so that it sees the new value.
  connect(c, &QCheckBox::clicked, this, [this, m, control, after](bool on) {
    settings_.*m = on;
    Changed(control);
    if (after) after();
  });
  // The refresher captures the control and the member pointer but reads settings_ when it runs, so
  // it shows the value of that moment and not the one from the time the page was built.
  refreshers_.push_back([this, c, m] { c->setChecked(settings_.*m); });
  return c;
}

// The setting holds the position in the list, not the text: choosing the third item stores 2.
// Reordering a list or inserting into its middle therefore changes what stored settings mean; new
// items belong at the end unless old values are converted.
QComboBox* TfrmTideMain::BindCombo(const char* name, const std::vector<std::string>& list, int LoggerSettings::*m,
                                   std::function<void()> after) {
  auto* c = new QComboBox;
  c->setObjectName(name);
  for (const std::string& item : list) c->addItem(Q(item));
  const std::string control = name;
  // QComboBox::activated reports a choice made by the user, even when the same item is picked
  // again, and is not emitted by setCurrentIndex. So picking the current item once more still runs
  // Changed and after, while a refresh runs neither.
  connect(c, &QComboBox::activated, this, [this, m, control, after](int index) {
    settings_.*m = index;
    Changed(control);
    if (after) after();
  });
  refreshers_.push_back([this, c, m] { c->setCurrentIndex(settings_.*m); });
  return c;
}

// Numeric settings are validated edits bound to the settings table: its
// bounds with the nearest bound for a number outside them, the logger's
// default for text that is no number. Showing the settings marks no change.
TIASciEdit* TfrmTideMain::BindInt(const char* name, int lo, int hi, int LoggerSettings::*m,
                                  std::function<void()> after) {
  auto* e = new TIASciEdit;
  e->setObjectName(name);
  e->SetSciType(TIASciType::iastInteger);
  // Bounds in the settings table replace the lo and hi of the call. Those arguments count just for
  // a control that has no entry or an unbounded one, so to change the range of a bounded setting,
  // change the table.
  if (const SettingDef* d = FindSettingByControl(name); d && d->bounded) {
    lo = static_cast<int>(d->lo);
    hi = static_cast<int>(d->hi);
  }
  e->SetSciIntMin(lo);
  e->SetSciIntMax(hi);
  // The fallback for text that is no number is read from a freshly constructed LoggerSettings, so
  // the default is kept in one place and follows any change made there.
  e->SetSciIntDefault(LoggerSettings{}.*m);
  e->SetSciReactOutBounds(TIASciReactionOnValueOutOfMinMax::iasrovoommSetNearestBound);
  const std::string control = name;
  // The edit reports number changes through this callback, and the refresher below sets its number
  // too. The refreshing_ check keeps such a refresh from writing back to the model and from
  // running after, which may have side effects of its own.
  e->OnNumberChange = [this, m, control, after](TIASciEdit* sender) {
    if (refreshing_) return;
    settings_.*m = sender->StoredInteger();
    Changed(control);
    if (after) after();
  };
  refreshers_.push_back([e, this, m] { e->SetSciIntegerValue(settings_.*m); });
  return e;
}

// Same pattern as BindInt, but there are no range arguments: without bounds in the settings table
// the edit keeps the range it was constructed with. The decimals argument sets how many digits are
// shown after the point.
TIASciEdit* TfrmTideMain::BindFloat(const char* name, int decimals, double LoggerSettings::*m,
                                    std::function<void()> after) {
  auto* e = new TIASciEdit;
  e->setObjectName(name);
  e->SetSciType(TIASciType::iastFloat);
  if (const SettingDef* d = FindSettingByControl(name); d && d->bounded) {
    e->SetSciFloatMin(d->lo);
    e->SetSciFloatMax(d->hi);
  }
  // Fixed notation with the setting's decimals over the whole range, no padding.
  e->SetSciFloatFixedMin(e->SciFloatMin());
  // The fixed-notation range is copied from the edit's own limits, so this must stay after the
  // block that sets SciFloatMin and SciFloatMax. Copied earlier, it would hold the limits from
  // before the table's bounds were applied.
  e->SetSciFloatFixedMax(e->SciFloatMax());
  e->SetSciNFixedAllDigits(1);
  e->SetSciNFixedPrecitionDigits(static_cast<uint8_t>(decimals));
  e->SetSciFloatDefault(LoggerSettings{}.*m);
  e->SetSciReactOutBounds(TIASciReactionOnValueOutOfMinMax::iasrovoommSetNearestBound);
  const std::string control = name;
  e->OnNumberChange = [this, m, control, after](TIASciEdit* sender) {
    if (refreshing_) return;
    settings_.*m = sender->StoredFloat();
    Changed(control);
    if (after) after();
  };
  refreshers_.push_back([e, this, m] { e->SetSciFloatValue(settings_.*m); });
  return e;
}

// Free text with no check of its content. The model follows each keystroke, so it can briefly hold
// a half-typed value; a field that needs checking does it on editingFinished, as txtSwitchDepth
// does.
QLineEdit* TfrmTideMain::BindText(const char* name, std::string LoggerSettings::*m, std::function<void()> after) {
  auto* e = new QLineEdit;
  e->setObjectName(name);
  const std::string control = name;
  // textEdited is emitted for typing and not for setText, which is why this handler needs no check
  // of refreshing_ before it writes the model.
  connect(e, &QLineEdit::textEdited, this, [this, m, control, after](const QString& text) {
    settings_.*m = text.toStdString();
    Changed(control);
    if (after) after();
  });
  // The text is replaced only if it differs, because setText moves the cursor to the end and
  // clears the undo history. Without the comparison, a refresh during editing would disturb a
  // field whose text is already right.
  refreshers_.push_back([this, e, m] {
    if (e->text().toStdString() != settings_.*m) e->setText(Q(settings_.*m));
  });
  return e;
}

// Creates a bold navy label for a value and registers it in labels_ under its name, so its text
// can be changed later without a member for it. Names must be unique: a second label with the same
// name would take over the entry.
QLabel* TfrmTideMain::ValueLabel(const char* name, const char* text) {
  auto* l = new QLabel(text);
  l->setObjectName(name);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  l->setStyleSheet("color: navy;");
  labels_[name] = l;
  return l;
}

// Runs the refreshers in the order in which the pages registered them. refreshing_ is a plain flag
// and not a counter, and a refresher that called RefreshControls would recurse without end, so
// refreshers must do no more than update their own controls.
void TfrmTideMain::RefreshControls() {
  refreshing_ = true;
  for (auto& r : refreshers_) r();
  refreshing_ = false;
}

void TfrmTideMain::DepthSourceChanged(bool primary) {
  // The two radio buttons are created together in BuildBoatPage, so a null primary button means
  // that page does not exist yet and there is nothing to update.
  if (!radPrimaryDepth_) return;
  // Both buttons stay silent until the function returns. They sit in the same group box and
  // exclude each other: with primary false, unchecking the checked primary button is ignored by
  // Qt, and checking the secondary one then clears it. Either value of primary thus ends with the
  // right button checked.
  QSignalBlocker a(radPrimaryDepth_), b(radSecondaryDepth_);
  radPrimaryDepth_->setChecked(primary);
  radSecondaryDepth_->setChecked(!primary);
}

void TfrmTideMain::SetSupportVisible(bool visible) {
  // The page is looked up by its widget, not by a fixed number, so tabs can be added or moved
  // without touching this.
  pgcNmea_->setTabVisible(pgcNmea_->indexOf(tabSupport_), visible);
}

// ------------------------------------------------------------------ pages

void TfrmTideMain::BuildPages() {
  // sim_ must exist before this runs, because its pages are built here; core_ and ports_ are used
  // just inside callbacks and refreshers. Building does not load the model into the controls:
  // until RefreshControls runs, they show their construction state, such as the first item of a
  // combo box.
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(4, 4, 4, 4);
  pgcMain_ = new QTabWidget;
  pgcMain_->setObjectName("pgcMain");
  pgcNmea_ = new QTabWidget;
  pgcNmea_->setObjectName("pgcNmea");

  // These four pages are kept in members because they are looked up again after building, for
  // example to show the Support tab or to notice that Comms was opened. They are built ahead of
  // the others, so their refreshers also run first; the addTab calls alone decide the order of the
  // tabs.
  tabComms_ = BuildCommsPage();
  tabNetNmea_ = BuildNetPage();
  tabNetFiltering_ = BuildNetFilteringPage();
  tabSupport_ = BuildSupportPage();
  pgcNmea_->addTab(BuildSystemPage(), "System");
  pgcNmea_->addTab(tabComms_, "Comms");
  pgcNmea_->addTab(BuildBoatPage(), "Boat NMEA");
  pgcNmea_->addTab(BuildBoat2Page(), "Boat NMEA 2");
  pgcNmea_->addTab(tabNetNmea_, "Net NMEA");
  pgcNmea_->addTab(BuildFilteringPage(), "Filtering");
  pgcNmea_->addTab(tabNetFiltering_, "Net Filtering");
  pgcNmea_->addTab(BuildTerminalPage(), "Terminal");
  pgcNmea_->addTab(sim_->BuildPresetPage(), "Preset SIMs");
  pgcNmea_->addTab(sim_->BuildSimulationPage(), "Simulation");
  pgcNmea_->addTab(tabSupport_, "Support");
  // Connected after the tabs are added, since adding the first tab already emits currentChanged.
  // The test compares widgets and not indexes, so tabCommsShow runs when the Comms page is opened,
  // wherever its tab stands.
  connect(pgcNmea_, &QTabWidget::currentChanged, this, [this](int index) {
    if (pgcNmea_->widget(index) == tabComms_) tabCommsShow();
  });

  pgcMain_->addTab(pgcNmea_, "NMEA Processing");
  pgcMain_->addTab(BuildTidePage(), "Tide Adjustment");
  pgcMain_->addTab(BuildAboutPage(), "About KVXWakrel");
  top->addWidget(pgcMain_);

  statusBar_ = new QStatusBar;
  statusBar_->setSizeGripEnabled(false);
  // The status bar labels are made by hand because ValueLabel would give them its bold navy look.
  // They are still entered in labels_ below so that they can be found by name like the others.
  auto* panel0 = new QLabel;
  panel0->setObjectName("StatusBarPanel0");
  panel0->setMinimumWidth(300);
  auto* panel1 = new QLabel;
  panel1->setObjectName("StatusBarPanel1");
  panel1->setMinimumWidth(200);
  statusBar_->addWidget(panel0);
  statusBar_->addWidget(panel1);
  labels_["StatusBarPanel0"] = panel0;
  labels_["StatusBarPanel1"] = panel1;
  // The second panel is registered twice: by name in labels_ and by its LoggerText slot in
  // viewLabels_. The first panel has no slot and is reached by name.
  viewLabels_[LT::StatusBarPanel1] = panel1;
  top->addWidget(statusBar_);

  // Alt+T shows or hides the technicians' page.
  auto* altT = new QShortcut(QKeySequence("Alt+T"), this);
  altT->setContext(Qt::WindowShortcut);
  connect(altT, &QShortcut::activated, this, [this] {
    // Toggles the tab from its present state. The jump to the first tab happens both ways: after
    // hiding, the user is not left on the page that went away, and after showing, the Support page
    // still has to be opened by hand.
    SetSupportVisible(!pgcNmea_->isTabVisible(pgcNmea_->indexOf(tabSupport_)));
    pgcNmea_->setCurrentIndex(0);
  });

  // Creates a named repeating timer owned by the form. It sets the interval but does not start the
  // timer, so building the pages triggers no handler.
  auto timer = [this](const char* name, int ms, void (TfrmTideMain::*handler)()) {
    auto* t = new QTimer(this);
    t->setObjectName(name);
    t->setInterval(ms);
    connect(t, &QTimer::timeout, this, handler);
    return t;
  };
  // The intervals are in milliseconds: 60000 is one minute for the tide, 6000 is six seconds for
  // the update and 1000 is one second for tmrCtd.
  tmrTide_ = timer("tmrTide", 60000, &TfrmTideMain::tmrTideTimer);
  tmrUpdate_ = timer("tmrUpdate", 6000, &TfrmTideMain::tmrUpdateTimer);
  tmrCtd_ = timer("tmrCtd", 1000, &TfrmTideMain::tmrCtdTimer);
}

QWidget* TfrmTideMain::BuildSystemPage() {
  auto* status = new QGridLayout;
  // One line of the status grid. With view set, the label is also entered in viewLabels_ under
  // slot; with view false the slot is not read, and LT::Count merely fills the field.
  struct Row {
    const char* caption;
    const char* name;
    const char* text;
    LT slot;
    bool view;
  };
  const Row rows[] = {
      {"KVXWakrel:", "lblLastStatus", "waiting...", LT::lblLastStatus, true},
      {"Latitude:", "lblLastLat", "0.0", LT::lblLastLat, true},
      {"Longitude:", "lblLastLong", "0.0", LT::lblLastLong, true},
      {"Depth:", "lblLastDepth", "0.0", LT::lblLastDepth, true},
      {"Date/Time:", "lblLastDateTime", "00/00/00 00:00:00", LT::lblLastDateTime, true},
      {"Tide:", "LblLastTide", "0.0", LT::Count, false},
      {"Data Status:", "lblLastFlag", "00", LT::lblLastFlag, true},
      {"DB logging:", "lblLastDBLogging", "disabled", LT::Count, false},
      {"Trip logging:", "lblLastTripLogging", "disabled", LT::Count, false},
      {"Comms:", "lblCOMM", "disabled", LT::Count, false},
      {"UDP:", "lblUDP", "disabled", LT::Count, false},
  };
  int r = 0;
  // The caption goes in column 0 and the value in column 1, and r counts the grid rows. All the
  // labels enter labels_ through ValueLabel; those with a slot enter viewLabels_ as well.
  for (const Row& row : rows) {
    status->addWidget(new QLabel(row.caption), r, 0);
    QLabel* l = ValueLabel(row.name, row.text);
    status->addWidget(l, r, 1);
    if (row.view) viewLabels_[row.slot] = l;
    ++r;
  }
  auto* help = Button("btnFlagHelp", "?");
  help->setFixedWidth(28);
  connect(help, &QPushButton::clicked, this, [this] { btnFlagHelpClick(); });
  // Row 6 is the "Data Status" line, counted from 0 in the table above. The number is fixed, so
  // inserting or moving a row before that line means changing it here too.
  status->addWidget(help, 6, 2);

  auto* tools = new QVBoxLayout;
  auto* vkb = Button("btnVKB", "OnScreen Keyboard");
  connect(vkb, &QPushButton::clicked, this, [this] { btnVKBClick(); });
  auto* restore = Button("btnRestore", "Restore Factory Defaults");
  connect(restore, &QPushButton::clicked, this, [this] { btnRestoreClick(); });
  btnAutoDetect_ = Button("btnAutoDetect", "Auto Detect NMEA Settings");
  btnAutoDetect_->setToolTip("Auto detect best settings. Please sure data is incoming before proceeding");
  connect(btnAutoDetect_, &QPushButton::clicked, this, [this] { btnAutoDetectClick(); });
  // The countdown starts empty and hidden, so it takes no room between the buttons until it is
  // shown.
  QLabel* countDown = ValueLabel("lblCountDown", "");
  countDown->hide();
  viewLabels_[LT::lblCountDown] = countDown;
  auto* clear = Button("btnClearMem", "Clear Shared Memory");
  connect(clear, &QPushButton::clicked, this, [this] { btnClearMemClick(); });
  auto* pw = Button("btnPW", "Create access password");
  connect(pw, &QPushButton::clicked, this, [this] { btnPWClick(); });
  btnDeletePW_ = Button("btnDeletePW", "Delete access password");
  connect(btnDeletePW_, &QPushButton::clicked, this, [this] { btnDeletePWClick(); });
  // The list type is spelled out because the elements are a mix of QPushButton and QLabel
  // pointers, from which the compiler cannot deduce one common type.
  for (QWidget* w : std::initializer_list<QWidget*>{vkb, restore, btnAutoDetect_, countDown, clear, pw, btnDeletePW_})
    tools->addWidget(w);
  tools->addStretch();

  auto* logs = new QGridLayout;
  logs->addWidget(BindCheck("chkSimLog", "Record NMEA log", &LoggerSettings::chkSimLog, [this] { chkSimLogClick(); }),
                  0, 0, 1, 2);
  logs->addWidget(new QLabel("Record"), 1, 0);
  logs->addWidget(BindCombo("cbxLogInterval", items::LogInterval, &LoggerSettings::cbxLogInterval), 1, 1);
  logs->addWidget(BindCheck("chkStopDate", "Stop recording on date", &LoggerSettings::chkStopDate), 2, 0);
  // There is no Bind function for dates, so this control repeats the pattern by hand: a handler
  // that writes the model and calls Changed, and a refresher that reads it back.
  dtpStopDate_ = new QDateTimeEdit;
  dtpStopDate_->setObjectName("dtpStopDate");
  dtpStopDate_->setCalendarPopup(true);
  dtpStopDate_->setDisplayFormat("dd/MM/yyyy");
  connect(dtpStopDate_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
    // Unlike the clicked signal of a check box, dateTimeChanged is also emitted when the program
    // sets the value. Without this check, a refresh would store the date it had just displayed.
    if (refreshing_) return;
    settings_.dtpStopDate = FromQDateTime(d);
    Changed("dtpStopDate");
  });
  refreshers_.push_back([this] { dtpStopDate_->setDateTime(ToQDateTime(settings_.dtpStopDate)); });
  logs->addWidget(dtpStopDate_, 2, 1);
  auto* logHelp = Button("btnLogHelp", "?");
  logHelp->setFixedWidth(28);
  connect(logHelp, &QPushButton::clicked, this, [this] { actHelpExecute(); });
  logs->addWidget(logHelp, 0, 2);

  auto* cols = new QHBoxLayout;
  cols->addWidget(Group("Current Status", status));
  auto* right = new QVBoxLayout;
  right->addWidget(Group("Setup Tools", tools));
  right->addWidget(Group("NMEA Log Files", logs));
  cols->addLayout(right);
  auto* page = new QVBoxLayout;
  page->addLayout(cols);
  // Off at every start: not part of the settings.
  page->addWidget(BindCheck("chkSetupMode", "Enable KVXWakrel3D setup mode (this option is not saved)",
                            &LoggerSettings::chkSetupMode));
  return Page(page);
}

QWidget* TfrmTideMain::BuildCommsPage() {
  auto* left = new QVBoxLayout;
  left->addWidget(BindCheck("chkProcessComms", "Enable Comms", &LoggerSettings::chkProcessComms,
                            [this] { chkProcessCommsClick(); }));
  // Not bound to a setting: the click goes straight to its handler, and no refresher is
  // registered, so RefreshControls leaves the tick as it is.
  chkEnableLogging_ = new QCheckBox("Enable database logging");
  chkEnableLogging_->setObjectName("chkEnableLogging");
  connect(chkEnableLogging_, &QCheckBox::clicked, this, [this] { chkEnableLoggingClick(); });
  left->addWidget(chkEnableLogging_);
  left->addWidget(BindCheck("chkCheckSum", "Checksum incoming data", &LoggerSettings::chkCheckSum));
  auto* info = Button("btnDisplayInfo", "Display Incoming data");
  connect(info, &QPushButton::clicked, this, [this] { mnuDisplayincomingdataClick(); });
  left->addWidget(info);
  auto* baud = new QVBoxLayout;
  baud->addWidget(BindCombo("rgpBaud", items::Baud, &LoggerSettings::rgpBaud, [this] { rgpBaudClick(); }));
  left->addWidget(Group("I/O Baud Rate", baud));
  auto* check = Button("btnCheckPorts", "Check available ports");
  connect(check, &QPushButton::clicked, this, [this] { RecheckPorts(); });
  left->addWidget(check);
  left->addStretch();

  // Builds one checkable list of comm ports for a bool array in the settings. Ports count from 1
  // and the array from 0, so Comm1 is element 0 and Comm16 would be element 15;
  // CommPorts::kEntries must not exceed the 16 elements of the array.
  auto list = [this](const char* name, std::array<bool, 16> LoggerSettings::*m, bool read) {
    auto* l = new QListWidget;
    l->setObjectName(name);
    for (int n = 1; n <= CommPorts::kEntries; ++n) {
      auto* item = new QListWidgetItem(Q("Comm" + std::to_string(n)), l);
      item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
      item->setCheckState(Qt::Unchecked);
    }
    // itemChanged is emitted for any change to an item, including its flags and tooltip. It is
    // connected after the loop that creates the items, so setting them up does not reach the
    // handler.
    connect(l, &QListWidget::itemChanged, this, [this, l, m, read](QListWidgetItem* item) {
      if (refreshing_) return;
      // Rows count from 0, so row 4 is Comm5, stored in element 4. The tick is written to the
      // settings before the click handler is called with the port number, so the handler finds the
      // new state there.
      const int n = l->row(item) + 1;
      (settings_.*m)[static_cast<size_t>(n - 1)] = item->checkState() == Qt::Checked;
      if (read) clbReadClickCheck(n);
      else clbWriteClickCheck(n);
    });
    refreshers_.push_back([this, l, m] {
      // Check state, flags and tooltip are all set below, and each can emit itemChanged. Blocking
      // the list's signals keeps the refresh from being taken for the user's clicks.
      QSignalBlocker block(l);
      for (int n = 1; n <= CommPorts::kEntries; ++n) {
        QListWidgetItem* item = l->item(n - 1);
        item->setCheckState((settings_.*m)[static_cast<size_t>(n - 1)] ? Qt::Checked : Qt::Unchecked);
        Qt::ItemFlags f = Qt::ItemIsUserCheckable;
        // Availability is asked again at each refresh. A port that is not available is greyed out
        // but keeps its tick, so the user's choice is not lost while a device is unplugged.
        if (ports_->Available(n)) f |= Qt::ItemIsEnabled;
        item->setFlags(f);
        item->setToolTip(Q(ports_->Device(n)));
      }
    });
    return l;
  };
  // The two lists differ in the array they edit and, through the last argument, in the handler
  // told of a click: clbReadClickCheck for true, clbWriteClickCheck for false.
  clbRead_ = list("clbRead", &LoggerSettings::clbRead, true);
  clbWrite_ = list("clbWrite", &LoggerSettings::clbWrite, false);
  auto* readBox = new QVBoxLayout;
  readBox->addWidget(clbRead_);
  auto* writeBox = new QVBoxLayout;
  writeBox->addWidget(clbWrite_);

  auto* udp = new QFormLayout;
  udp->addRow("UDP Port", BindInt("edtudp", 0, 10000, &LoggerSettings::edtudp));
  udp->addRow(BindCheck("chkListenBC", "Listen for UDP NMEA", &LoggerSettings::chkListenBC,
                        [this] { chkListenBCClick(); }));
  udp->addRow(BindCheck("chkBroadcastComm", "Broadcast incoming data from comm ports",
                        &LoggerSettings::chkBroadcastComm));
  udp->addRow(BindCheck("chkUDPOutComm", "Send incoming UDP out comm ports", &LoggerSettings::chkUDPOutComm));

  auto* cols = new QHBoxLayout;
  cols->addLayout(left);
  cols->addWidget(Group("Read input from (Max 5 ports)", readBox));
  cols->addWidget(Group("Send output to (Max 2 ports)", writeBox));
  auto* page = new QVBoxLayout;
  page->addLayout(cols);
  page->addWidget(Group("UDP Broadcasted NMEA", udp));
  return Page(page);
}

QWidget* TfrmTideMain::BuildBoatPage() {
  auto* pos = new QFormLayout;
  pos->addRow("LatLong", BindCombo("cbxPosSource", items::PosSource, &LoggerSettings::cbxPosSource));
  pos->addRow("Accept from comm port", BindCombo("cbxFromPort", items::FromPort, &LoggerSettings::cbxFromPort));
  pos->addRow("Position Talker", BindCombo("cbxPosTalker", items::PosTalker, &LoggerSettings::cbxPosTalker));
  pos->addRow("DateTime", BindCombo("cbxDateTime", items::DateTimeSrc, &LoggerSettings::cbxDateTime));
  pos->addRow("Heading", BindCombo("cbxHeading", items::Heading, &LoggerSettings::cbxHeading));
  // COG offers the same list as Heading but has its own setting, so a change to items::Heading
  // affects the stored index of both.
  pos->addRow("COG", BindCombo("cbxCOG", items::Heading, &LoggerSettings::cbxCOG));
  pos->addRow("SOG", BindCombo("cbxSOG", items::SOG, &LoggerSettings::cbxSOG));
  pos->addRow(BindCheck("chkIgnoreRMCCheck", "Ignore RMC warning flag", &LoggerSettings::chkIgnoreRMCCheck));
  TIASciEdit* gpsOffset = BindFloat("edtGPSoffset", 1, &LoggerSettings::edtGPSoffset);
  gpsOffset->setToolTip("positive value for GPS ahead of Sounder");
  pos->addRow("GPS and Sounder offset (m)", gpsOffset);

  auto* depth = new QGridLayout;
  radPrimaryDepth_ = new QRadioButton("Primary Depth data source:");
  radPrimaryDepth_->setObjectName("radPrimaryDepth");
  radSecondaryDepth_ = new QRadioButton("Secondary Depth data source:");
  radSecondaryDepth_->setObjectName("radSecondaryDepth");
  connect(radPrimaryDepth_, &QRadioButton::clicked, this, [this] { core_->SelectDepthSource(true); });
  // Qt has already checked this button by the time the handler runs. The core is asked to switch,
  // and then the buttons are set from what it reports as active, so they show the source in use
  // and not merely the one clicked.
  connect(radSecondaryDepth_, &QRadioButton::clicked, this, [this] {
    core_->SelectDepthSource(false);
    DepthSourceChanged(core_->PrimaryDepthActive());
  });
  // Shared by the depth combos below. Their core handlers work on the settings and not on the
  // widgets, so all controls are read again afterwards to show whatever was changed.
  auto refresh = [this] { RefreshControls(); };
  depth->addWidget(radPrimaryDepth_, 0, 0, 1, 2);
  depth->addWidget(new QLabel("Sounder Talker"), 1, 0);
  // On a choice, BindCombo stores the index and calls Changed; then this callback lets the core
  // react and refreshes the page. The refresh must come last, or it would show the values from
  // before the core's reaction.
  depth->addWidget(BindCombo("cbxSndTalker", items::SndTalker, &LoggerSettings::cbxSndTalker, [this, refresh] {
                     core_->cbxSndTalkerClick();
                     refresh();
                   }),
                   1, 1);
  depth->addWidget(new QLabel("Depth"), 2, 0);
  depth->addWidget(BindCombo("cbxDepth", items::Depth, &LoggerSettings::cbxDepth), 2, 1);
  depth->addWidget(radSecondaryDepth_, 3, 0, 1, 2);
  depth->addWidget(new QLabel("Sounder Talker"), 4, 0);
  depth->addWidget(BindCombo("cbxSndTalker2", items::SndTalker2, &LoggerSettings::cbxSndTalker2, [this, refresh] {
                     core_->cbxSndTalker2Click();
                     refresh();
                   }),
                   4, 1);
  depth->addWidget(new QLabel("Depth"), 5, 0);
  depth->addWidget(BindCombo("cbxDepth2", items::Depth2, &LoggerSettings::cbxDepth2, [this, refresh] {
                     core_->cbxDepth2Click();
                     refresh();
                   }),
                   5, 1);
  auto* sw = new QHBoxLayout;
  sw->addWidget(BindCheck("chkSwitchDepth", "Switch at Depth", &LoggerSettings::chkSwitchDepth));
  // The model receives each keystroke, but the core handles the value on editingFinished, that is
  // on Enter or when the field loses focus. Typing 150 is thus handled once, and not for 1 and 15
  // on the way.
  QLineEdit* switchDepth = BindText("txtSwitchDepth", &LoggerSettings::txtSwitchDepth);
  connect(switchDepth, &QLineEdit::editingFinished, this, [this] {
    core_->txtSwitchDepthChange();
    RefreshControls();
  });
  sw->addWidget(switchDepth);
  depth->addLayout(sw, 6, 0, 1, 2);
  depth->addWidget(BindCheck("chkOldJRC", "Support old JRC echo sounder NMEA output with a leading 'U' character",
                             &LoggerSettings::chkOldJRC),
                   7, 0, 1, 2);

  auto* target = new QFormLayout;
  target->addRow("Target Talker", BindText("edtArpa", &LoggerSettings::edtArpa));
  // ValueLabel files the two target labels under their names; the lines below add them to
  // viewLabels_ by slot. The raw text wraps so that a long sentence does not widen the page.
  QLabel* arpa = ValueLabel("lblArpaData", "");
  QLabel* arpaRaw = ValueLabel("lblArpaDataRaw", "");
  arpaRaw->setWordWrap(true);
  viewLabels_[LT::lblArpaData] = arpa;
  viewLabels_[LT::lblArpaDataRaw] = arpaRaw;
  target->addRow(arpa);
  target->addRow(arpaRaw);

  auto* cols = new QHBoxLayout;
  cols->addWidget(Group("Vessel Position and Motion", pos));
  auto* right = new QVBoxLayout;
  right->addWidget(Group("Depth", depth));
  right->addWidget(Group("Radar Targets", target));
  cols->addLayout(right);
  return Page(cols);
}

QWidget* TfrmTideMain::BuildBoat2Page() {
  auto* rh = new QGridLayout;
  // Used by both the input type and the talker combo. The core reacts first, the settings are then
  // marked as changed, which also covers values other than the clicked one, and the refresh shows
  // the result.
  auto brand = [this] {
    core_->RoughnessBrandChanged();
    core_->MarkSettingsChanged();
    RefreshControls();
  };
  rh->addWidget(new QLabel("Input Type"), 0, 0);
  rh->addWidget(BindCombo("cbxRoughnessBrand", items::RoughnessBrand, &LoggerSettings::cbxRoughnessBrand, brand), 0, 1);
  rh->addWidget(new QLabel("Talker"), 1, 0);
  rh->addWidget(BindCombo("cbxRoughness", items::Roughness, &LoggerSettings::cbxRoughness, brand), 1, 1);
  auto* help = Button("btnHelpRH", "?");
  help->setFixedWidth(28);
  connect(help, &QPushButton::clicked, this, [this] { btnHelpRHClick(); });
  rh->addWidget(help, 0, 2);
  // Called after an edit of any of the six roughness and hardness values. ApplyRHRange gets the
  // whole settings object, so one changed limit is applied together with the other five. While the
  // core is loading, the callback neither applies the range nor marks the settings as changed.
  auto range = [this] {
    if (core_->Loading()) return;
    ApplyRHRange(settings_);
    core_->MarkSettingsChanged();
  };
  // Describes one numeric row: its caption, the control name that is looked up in the settings
  // table, the decimals and the member it edits. A new value needs one more line in the table
  // below.
  struct Edit {
    const char* caption;
    const char* name;
    int decimals;
    double LoggerSettings::*m;
  };
  const Edit edits[] = {
      {"Roughness Offset", "edtRoughOffset", 3, &LoggerSettings::edtRoughOffset},
      {"Roughness min value", "edtrmin", 3, &LoggerSettings::edtrmin},
      {"Roughness max value", "edtrmax", 3, &LoggerSettings::edtrmax},
      {"Hardness Offset", "edtHardOffset", 3, &LoggerSettings::edtHardOffset},
      {"Hardness min value", "edthmin", 3, &LoggerSettings::edthmin},
      {"Hardness max value", "edthmax", 3, &LoggerSettings::edthmax},
  };
  // Rows 0 and 1 hold the two combos, so the edits start at row 2 and the last of the six lands in
  // row 7.
  int row = 2;
  for (const Edit& e : edits) {
    rh->addWidget(new QLabel(e.caption), row, 0);
    rh->addWidget(BindFloat(e.name, e.decimals, e.m, range), row, 1);
    ++row;
  }
  auto* page = new QVBoxLayout;
  page->addWidget(Group("Roughness and Hardness", rh));
  page->addStretch();
  return Page(page);
}

QWidget* TfrmTideMain::BuildNetPage() {
  auto* type = new QVBoxLayout;
  netType_ = new QButtonGroup(this);
  for (int i = 0; i < static_cast<int>(items::NetType.size()); ++i) {
    auto* b = new QRadioButton(Q(items::NetType[static_cast<size_t>(i)]));
    b->setObjectName(Q("rbnNetType" + std::to_string(i)));
    // The button's id is its index in items::NetType, and that same number is what
    // settings_.NetType is compared with. As with the combos, reordering the list would change the
    // meaning of stored values.
    netType_->addButton(b, i);
    type->addWidget(b);
  }
  // The id goes to the core, which deals with the choice; the handler itself neither writes the
  // setting nor calls Changed. The refresh then shows the other controls as the core left them.
  connect(netType_, &QButtonGroup::idClicked, this, [this](int id) {
    core_->NetTypeClick(id);
    RefreshControls();
  });
  refreshers_.push_back([this] {
    // button() returns null for an id outside the list, so a stored number with no matching type
    // leaves the present selection alone and does not crash.
    if (QAbstractButton* b = netType_->button(settings_.NetType)) b->setChecked(true);
  });

  auto* sentences = new QFormLayout;
  sentences->addRow("Position Talker",
                    BindCombo("cbxNetPosTalker", items::NetTalker, &LoggerSettings::cbxNetPosTalker));
  sentences->addRow("Height Talker",
                    BindCombo("cbxNetHeightTalker", items::NetTalker, &LoggerSettings::cbxNetHeightTalker));
  sentences->addRow("Depth Talker",
                    BindCombo("cbxNetDepthTalker", items::NetDepthTalker, &LoggerSettings::cbxNetDepthTalker));
  sentences->addRow("Net Position", BindCombo("cbxNetPos", items::NetPos, &LoggerSettings::cbxNetPos));
  sentences->addRow("Net Spread", BindCombo("cbxNetSpread", items::NetSpread, &LoggerSettings::cbxNetSpread));
  sentences->addRow("Net Heading", BindCombo("cbxNetHeading", items::NetHeading, &LoggerSettings::cbxNetHeading));
  sentences->addRow("Net Temp", BindCombo("cbxNetTemp", items::NetTemp, &LoggerSettings::cbxNetTemp));
  sentences->addRow("Net Height/Opening",
                    BindCombo("cbxNetHeight", items::NetHeight, &LoggerSettings::cbxNetHeight));
  sentences->addRow("Net Depth", BindCombo("cbxNetDepth", items::NetDepth, &LoggerSettings::cbxNetDepth));
  sentences->addRow("Wire Out", BindCombo("cbxNetWireOut", items::NetWireOut, &LoggerSettings::cbxNetWireOut));
  sentences->addRow("Catch Sensor",
                    BindCombo("cbxCatchSensor", items::CatchSensor, &LoggerSettings::cbxCatchSensor));
  auto* cn22 = Button("btnCN22", "Setup CN22/24 default");
  // The preset buttons let the core fill in the settings, and the refresh brings the combos into
  // line. Without it they would go on showing the old choices.
  connect(cn22, &QPushButton::clicked, this, [this] {
    core_->btnCN22Click();
    RefreshControls();
  });
  auto* cnbx = Button("btnCNBX", "Setup CNBX default");
  connect(cnbx, &QPushButton::clicked, this, [this] {
    core_->btnCNBXClick();
    RefreshControls();
  });
  sentences->addRow(cn22, cnbx);

  auto* cnbxBox = new QFormLayout;
  auto* lblCNBX = new QLabel("CNBX comm port");
  lblCNBX->setObjectName("lblCNBX");
  QComboBox* cnbxComm = BindCombo("cbxCNBXComm", items::CNBXComm, &LoggerSettings::cbxCNBXComm);
  cnbxBox->addRow(BindCheck("chkOutputCNBX", "Output net parameters to CNBX", &LoggerSettings::chkOutputCNBX));
  cnbxBox->addRow(lblCNBX, cnbxComm);
  refreshers_.push_back([this, lblCNBX, cnbxComm] {
    lblCNBX->setEnabled(settings_.chkOutputCNBX);
    cnbxComm->setEnabled(settings_.chkOutputCNBX);
  });

  auto* cols = new QHBoxLayout;
  cols->addWidget(Group("Net Monitor Type", type));
  auto* right = new QVBoxLayout;
  right->addWidget(Group("Net Sentences", sentences));
  right->addWidget(Group("CNBX", cnbxBox));
  cols->addLayout(right);
  return Page(cols);
}

QWidget* TfrmTideMain::BuildFilteringPage() {
  auto* gps = new QVBoxLayout;
  gps->addWidget(BindCheck("chkDistanceTravelled", "Ignore GPS position if 1km beyond last known good position",
                           &LoggerSettings::chkDistanceTravelled));

  auto* depth = new QGridLayout;
  depth->addWidget(new QLabel("Accept depths greater than"), 0, 0);
  depth->addWidget(BindInt("edtDepthOver", -32700, 1000, &LoggerSettings::edtDepthOver), 0, 1);
  depth->addWidget(new QLabel("Accept depths less than"), 1, 0);
  TIASciEdit* under = BindInt("edtDepthUnder", 0, 32700, &LoggerSettings::edtDepthUnder);
  // Runs when the user leaves the field or presses Enter. Validate comes first so that the core
  // works with a checked number and not with the raw text; the refresh then shows any value the
  // core adjusted.
  connect(under, &QLineEdit::editingFinished, this, [this, under] {
    under->Validate();
    core_->edtDepthUnderExit();
    RefreshControls();
  });
  depth->addWidget(under, 1, 1);
  auto* help = Button("btnHelpDepth", "?");
  help->setToolTip("help on depth range");
  help->setFixedWidth(28);
  connect(help, &QPushButton::clicked, this, [this] { actHelp2Execute(); });
  depth->addWidget(help, 0, 2);
  depth->addWidget(new QLabel("Depth offset"), 2, 0);
  depth->addWidget(BindFloat("edtDepthOffset", 2, &LoggerSettings::edtDepthOffset), 2, 1);
  depth->addWidget(new QLabel("Cleaning Level"), 3, 0);
  depth->addWidget(BindCombo("cbxClean", items::Clean, &LoggerSettings::cbxClean, [this] { core_->cbxCleanClick(); }),
                   3, 1);

  auto* window = new QGridLayout;
  // The three edits are created before they are placed because the refresher at the end of this
  // group has to capture them. On the page, the labels and edits read as one sentence: depth
  // within so many meters of the last so many points, recover after so many.
  TIASciEdit* within = BindInt("edtDepthWithin", 0, 2000, &LoggerSettings::edtDepthWithin);
  TIASciEdit* last = BindInt("edtDepthLast", 0, 30, &LoggerSettings::edtDepthLast);
  TIASciEdit* recover = BindInt("edtDepthRecover", 0, 100, &LoggerSettings::edtDepthRecover);
  // Clicking the box refreshes all controls, which is what runs the refresher below and enables or
  // greys out the three edits at once.
  window->addWidget(BindCheck("chkDepthWindow", "Enable depth validation", &LoggerSettings::chkDepthWindow,
                              [this] { RefreshControls(); }),
                    0, 0, 1, 2);
  window->addWidget(new QLabel("Depth within"), 1, 0);
  window->addWidget(within, 1, 1);
  window->addWidget(new QLabel("meters of the last  "), 2, 0);
  window->addWidget(last, 2, 1);
  window->addWidget(new QLabel("points. recover after"), 3, 0);
  window->addWidget(recover, 3, 1);
  window->addWidget(new QLabel("Rough Sea Mode. Average depth over last"), 4, 0);
  // This edit is not in the refresher's list, so it can be used whether or not depth validation is
  // enabled.
  window->addWidget(BindInt("edtRoughMode", 2, 10, &LoggerSettings::edtRoughMode), 4, 1);
  window->addWidget(new QLabel("depth readings"), 4, 2);
  refreshers_.push_back([this, within, last, recover] {
    for (QWidget* w : std::initializer_list<QWidget*>{within, last, recover}) w->setEnabled(settings_.chkDepthWindow);
  });

  auto* page = new QVBoxLayout;
  page->addWidget(Group("GPS", gps));
  page->addWidget(Group("Depth Acceptance", depth));
  page->addWidget(Group("Depth Validation", window));
  page->addStretch();
  return Page(page);
}

// Net height and net depth have the same form: a check box, three limits and a refresher that
// enables the limits while the box is ticked. The lambda builds it from control names and member
// pointers, and a fix made in it reaches both groups.
QWidget* TfrmTideMain::BuildNetFilteringPage() {
  auto windowGroup = [this](const char* check, const char* caption, bool LoggerSettings::*flag, const char* withinName,
                            const char* withinCaption, int withinMax, int LoggerSettings::*withinM,
                            const char* lastName, int LoggerSettings::*lastM, const char* recoverName,
                            int LoggerSettings::*recoverM) {
    auto* g = new QGridLayout;
    TIASciEdit* within = BindInt(withinName, 0, withinMax, withinM);
    TIASciEdit* last = BindInt(lastName, 0, 30, lastM);
    TIASciEdit* recover = BindInt(recoverName, 0, 100, recoverM);
    g->addWidget(BindCheck(check, caption, flag, [this] { RefreshControls(); }), 0, 0, 1, 2);
    g->addWidget(new QLabel(withinCaption), 1, 0);
    g->addWidget(within, 1, 1);
    g->addWidget(new QLabel("meters of the last  "), 2, 0);
    g->addWidget(last, 2, 1);
    g->addWidget(new QLabel("points. recover after"), 3, 0);
    g->addWidget(recover, 3, 1);
    // flag and the three edits are captured by value, since the lambda's parameters are gone by
    // the time the refresher runs. Each group thus tests its own flag and leaves the other group's
    // edits alone.
    refreshers_.push_back([this, flag, within, last, recover] {
      for (QWidget* w : std::initializer_list<QWidget*>{within, last, recover}) w->setEnabled(settings_.*flag);
    });
    return g;
  };
  auto* page = new QVBoxLayout;
  page->addWidget(Group("Net Height", windowGroup("chkFilterCNBX", "Filter net height (Tavrin Only)",
                                                  &LoggerSettings::chkFilterCNBX, "edtHeightWithin", "Height within",
                                                  3000, &LoggerSettings::edtHeightWithin, "edtHeightLast",
                                                  &LoggerSettings::edtHeightLast, "edtHeightRecover",
                                                  &LoggerSettings::edtHeightRecover)));
  // Differs from the height group in its names, its settings and the largest "within" value, 30000
  // against 3000. As in BindInt, these limits give way to bounds in the settings table.
  page->addWidget(Group("Net Depth", windowGroup("chkNetDepthWindow", "Net depth window",
                                                 &LoggerSettings::chkNetDepthWindow, "edtNetWithin", "Depth within",
                                                 30000, &LoggerSettings::edtNetWithin, "edtNetLast",
                                                 &LoggerSettings::edtNetLast, "edtNetRecover",
                                                 &LoggerSettings::edtNetRecover)));
  page->addStretch();
  return Page(page);
}

QWidget* TfrmTideMain::BuildTerminalPage() {
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Display Input"));
  // The list is made on the spot by a lambda that is called at once. It yields Comm1 to Comm16, so
  // the stored index is one less than the port number: index 0 is Comm1 and index 15 is Comm16.
  top->addWidget(BindCombo("rgpDisplay",
                           [] {
                             std::vector<std::string> v;
                             for (int n = 1; n <= 16; ++n) v.push_back("Comm" + std::to_string(n));
                             return v;
                           }(),
                           &LoggerSettings::rgpDisplay, [this] { rgpDisplayClick(); }));
  btnSIMData_ = Button("btnSIMData", "Display SIM data");
  // This button and the UDP one stay down when pressed. They have no click handler here; what
  // matters is their checked state, which the members give access to.
  btnSIMData_->setCheckable(true);
  btnUDP_ = Button("btnUDP", "Display UDP data");
  btnUDP_->setCheckable(true);
  btnPause_ = Button("btnPause", "Pause");
  connect(btnPause_, &QPushButton::clicked, this, [this] { btnPauseClick(); });
  top->addWidget(btnSIMData_);
  top->addWidget(btnUDP_);
  top->addWidget(btnPause_);
  top->addStretch();
  terminal_ = new QPlainTextEdit;
  terminal_->setObjectName("AdTerminal1");
  terminal_->setReadOnly(true);
  terminal_->setMaximumBlockCount(21);
  terminal_->setStyleSheet("background: black; color: white; font-family: monospace;");
  auto* page = new QVBoxLayout;
  page->addLayout(top);
  page->addWidget(terminal_);
  return Page(page);
}

QWidget* TfrmTideMain::BuildSupportPage() {
  auto* page = new QVBoxLayout;
  page->addWidget(BindCheck("chkMissedData", "Record NMEA not processed", &LoggerSettings::chkMissedData));
  page->addWidget(BindCheck("chkDisplayExceptions", "Display hidden exceptions", &LoggerSettings::chkDisplayExceptions));
  auto* force = new QHBoxLayout;
  force->addWidget(BindCheck("chkForceDepth", "Override depth recieved from port", &LoggerSettings::chkForceDepth));
  // Bound as plain text, so there is no range or number check on entry; whatever is typed reaches
  // the setting as it stands.
  force->addWidget(BindText("edtDepth", &LoggerSettings::edtDepth));
  page->addLayout(force);
  page->addWidget(BindCheck("chkCarMode", "Car mode GPGGA", &LoggerSettings::chkCarMode));
  page->addWidget(BindCheck("chkForceNeg", "Force Negative height", &LoggerSettings::chkForceNeg));
  page->addWidget(sim_->BuildSupportGroups());
  page->addStretch();
  return Page(page);
}

QWidget* TfrmTideMain::BuildAboutPage() {
  auto* page = new QVBoxLayout;
  TrsFileVersion v;
  std::string version;
  if (v.ReadFrom(CurrentExecutablePath()))
    version = std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." + std::to_string(v.Release) + "." +
              std::to_string(v.Build);
  // The joined string is a temporary that lives until the end of this statement. That is long
  // enough, because QLabel makes its own copy of the text inside ValueLabel.
  page->addWidget(ValueLabel("lblVersion", ("Version " + version).c_str()));
  page->addWidget(ValueLabel("lblDataFolder", "Data Folder: "));
  for (const char* line : {"What is KVXWakrel?",
                           "* Software multiplexor. Can combine up to seven inputs and output to two comm ports. ",
                           "* Broadcast and receive NMEA via UDP network.",
                           "* Filter incoming NMEA data and place into shared memory for shared usage.",
                           "* Tide adjustment so depths can be recorded at chart datum in 3D application."})
    page->addWidget(new QLabel(line));
  page->addStretch();
  return Page(page);
}

}  // namespace hx
