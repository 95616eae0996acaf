/*
 * Builds the widgets of three sets of simulator controls and turns their clicks into calls on two
 * engines: a playback object for NMEA text files and a virtual simulator driven by a timer.
 * Choices flow from the widgets through SyncOptions into the playback's option fields. Output
 * comes back through the nested Host, which sends sentences to the main form's ports and hands
 * progress and state to this panel. The pages may be built in any order, so code shared between
 * them tests widget pointers for null. Timer and playback must stop before the panel goes, because
 * their callbacks point into it.
 */
#include "logger/app/SimPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "foundation/DateTime.h"
#include "foundation/Format.h"
#include "logger/LoggerText.h"
#include "logger/app/CommPorts.h"
#include "logger/app/MainTide.h"
#include "controls/Prompt.h"
#include "platform/Processes.h"

namespace hx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The button starts without a parent. It gets its owner when the layout holding it is set on a
// widget, so a button left out of a layout would leak.
QPushButton* Button(const char* name, const char* caption) {
  auto* b = new QPushButton(caption);
  b->setObjectName(name);
  return b;
}

QLineEdit* Edit(const char* name, const char* text) {
  auto* e = new QLineEdit(text);
  e->setObjectName(name);
  return e;
}

// Setting the layout makes the box the parent of the widgets already in it, which settles their
// ownership.
QGroupBox* Group(const char* title, QLayout* layout) {
  auto* g = new QGroupBox(title);
  g->setLayout(layout);
  return g;
}

QWidget* Page(QLayout* layout) {
  auto* w = new QWidget;
  w->setLayout(layout);
  return w;
}

// The position in this list is the value: SyncOptions casts the combo box index to
// SimPlayback::Times, and Simulate picks index 2 to repeat forever. Reordering the texts would
// change what is played.
const std::vector<std::string> kPlayTimes = {"Play once", "Play twice", "Repeat forever"};
// The index of a text becomes its radio button's id and then the playback's output number, so the
// order is part of the contract with the playback.
const std::vector<std::string> kSimControl = {
    "Process and dont send NMEA to output (comm port)", "Process and send NMEA to output",
    "Dont process but send NMEA to output", "Process and Broadcast UDP SIM"};
// SyncOptions hands the chosen index to the playback as its routing number. New entries belong at
// the end, so that the existing numbers keep their meaning.
const std::vector<std::string> kOutputGP = {"Output GP & SD to same port",
                                            "Output GP to first port, SD second",
                                            "Output SD to first port, GP second",
                                            "Output GP only",
                                            "Output SD only",
                                            "Output Roughness to first port, rest second",
                                            "Roughness Only"};
// Ready-made texts for an editable combo box. btnAddClick takes the text exactly as it stands, so
// the patterns below "Formats Only" are there to be read or edited rather than sent unchanged.
const std::vector<std::string> kVSIM = {"$SDDBT,,,100.1,M,,F",
                                        "$GPGGA,011944,4109.137,S,17423.385,E,1,7,1.7,0,M,19,M,,",
                                        "$SDMTW,+11.60,C",
                                        "$IITDS,196.0,M",
                                        "$IITLL,99,4131.05,S,17433.19,E,LABEL,,T,",
                                        "$IIMTW,+11.60,C",
                                        "$IIDBS,,,0221.0,M,,",
                                        "$IIGLL,4131.47,S,17433.75,E",
                                        "",
                                        "",
                                        "Formats Only",
                                        "$SDDPT,xxx.x,*CS (Depth in Meters)",
                                        "$SDDBT,xxx.x,f,xxx.x,M,xxx.x,F*CS (Depth in Fathoms, Meters & Feet)",
                                        "$SDMTW,xxx.x,C*CS (Water Temperature)   "};

}  // namespace

// What the playback does to the panel, the ports and the ship record.
class SimPanel::Host : public CoreSimHost {
 public:
  // Keeps references to both objects, so panel and form must outlive the host. They do: the panel
  // owns the host, and the form owns the panel.
  Host(SimPanel& panel, TfrmTideMain& form)
      : CoreSimHost(*form.core_, &form.core_->Recorder()), panel_(panel), form_(form) {}

  void SendToOutputs(const std::string& line, int selector) override { form_.SendString(line, selector); }
  void Broadcast(const std::string& line) override { form_.ports_->Broadcast(line); }
  void StopBroadcasting() override { form_.ports_->StopBroadcasting(); }
  // Lines reach the terminal only while the display button is down and the pause button's caption
  // still reads "Pause". The caption itself serves as the state, so changing that text elsewhere
  // would silence the terminal.
  void ShowLine(const std::string& line) override {
    if (form_.btnSIMData_ && form_.btnSIMData_->isChecked() && form_.btnPause_->text() == "Pause")
      form_.TerminalWrite(QByteArray::fromStdString(line));
  }
  void ShowProgress(bool preset, int pass, int line, int total) override { panel_.Progress(preset, pass, line, total); }
  // A name that is not in the map yields a null label, and the text is then dropped.
  void SetStatusBar(const std::string& text) override {
    if (QLabel* l = form_.labels_["StatusBarPanel1"]) l->setText(Q(text));
  }
  void ResetShipRecord() override { form_.ship_.ResetDataBlock(); }
  void Message(const std::string& text) override { form_.Tell(PromptIcon::Error, text); }
  void StateChanged() override { panel_.StateChanged(); }
  // Two separate reasons end a playback: the form's own stop flag, and the termination of the form
  // as a whole.
  bool Terminating() override { return form_.playbackStop || form_.Terminated(); }

 private:
  SimPanel& panel_;
  TfrmTideMain& form_;
};

// The host must exist before the playback, which takes it by reference. The members are declared
// in the same order, so the playback is also destroyed before the host it calls.
SimPanel::SimPanel(TfrmTideMain& form) : form_(form) {
  host_ = std::make_unique<Host>(*this, form);
  playback_ = std::make_unique<SimPlayback>(*host_);
  virtual_ = std::make_unique<VirtualSim>(*form.core_);
  // The host shows lines only while "Display SIM data" is down.
  playback_->displayLines = true;
  // The timer is a child of the form, which deletes it; the panel merely stops it. The
  // connection's context is the form too, so it does not end with the panel although the lambda
  // uses the panel's pointer.
  tmrSIM_ = new QTimer(&form);
  tmrSIM_->setObjectName("tmrSIM");
  QObject::connect(tmrSIM_, &QTimer::timeout, &form, [this] { tmrSIMTimer(); });
}

// Both sources of callbacks are silenced while the members are still whole. A tick or a playback
// callback after this point would reach a destroyed panel.
SimPanel::~SimPanel() {
  tmrSIM_->stop();
  playback_->Shutdown();
}

std::string SimPanel::ProgramFolder() {
  return std::filesystem::path(CurrentExecutablePath()).parent_path().string();
}

// ------------------------------------------------------------------ pages

QWidget* SimPanel::BuildSimulationPage() {
  auto* file = new QGridLayout;
  file->addWidget(new QLabel("NMEA Sim File"), 0, 0);
  edtSimFile_ = Edit("edtSimFile", "c:\\");
  file->addWidget(edtSimFile_, 0, 1, 1, 3);
  auto* open = Button("btnOpenSim", "...");
  open->setFixedWidth(32);
  QObject::connect(open, &QPushButton::clicked, &form_, [this] { btnOpenSimClick(); });
  file->addWidget(open, 0, 4);

  btnStartSIM_ = Button("btnStartSIM", "Start SIM");
  btnPauseSIM_ = Button("btnPauseSIM", "Pause SIM");
  btnStopSIM_ = Button("btnStopSIM", "Stop SIM");
  // The exclusive group makes the three checkable buttons behave like radio buttons: pressing one
  // releases the other two, and StateChanged needs to check just one of them.
  auto* speed = new QButtonGroup(&form_);
  speed->setExclusive(true);
  for (QPushButton* b : {btnStartSIM_, btnPauseSIM_, btnStopSIM_}) {
    b->setCheckable(true);
    speed->addButton(b);
  }
  btnStopSIM_->setChecked(true);
  // The clicked signal comes from the user and not from setChecked. StateChanged can therefore
  // move the pressed button without starting, pausing or stopping the playback again.
  QObject::connect(btnStartSIM_, &QPushButton::clicked, &form_, [this] { btnStartSimClick(); });
  QObject::connect(btnPauseSIM_, &QPushButton::clicked, &form_, [this] { btnPauseSIMClick(); });
  QObject::connect(btnStopSIM_, &QPushButton::clicked, &form_, [this] { btnStopSIMClick(); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnStartSIM_);
  buttons->addWidget(btnPauseSIM_);
  buttons->addWidget(btnStopSIM_);
  file->addLayout(buttons, 1, 0, 1, 5);

  lblSimStatus_ = new QLabel("Line ??? of ???");
  lblSimStatus_->setObjectName("lblSimStatus");
  prgSim_ = new QProgressBar;
  prgSim_->setObjectName("prgSim");
  prgSim_->setTextVisible(false);
  // A range of 0 to 0 would turn the bar into a moving busy indicator, so the maximum is at least
  // 1 here and in Progress.
  prgSim_->setRange(0, 1);
  prgSim_->setValue(0);
  file->addWidget(lblSimStatus_, 2, 0, 1, 2);
  file->addWidget(prgSim_, 2, 2, 1, 3);

  file->addWidget(new QLabel("Line delay (m/s)"), 3, 0);
  edtSimDelay_ = Edit("edtSimDelay", "100");
  edtSimDelay_->setMaximumWidth(80);
  file->addWidget(edtSimDelay_, 3, 1);

  auto* from = new QGridLayout;
  // These three need no button group: radio buttons with the same parent exclude each other, and
  // they share the group box as parent once the layout is set. The output choices further down
  // have a group and a box of their own, so the two sets stay independent.
  rbnFromStart_ = new QRadioButton("From start");
  rbnFromStart_->setObjectName("rbnFromStart");
  rbnFromStart_->setChecked(true);
  rbnFromLine_ = new QRadioButton("From line");
  rbnFromLine_->setObjectName("rbnFromLine");
  edtSimLine_ = Edit("edtSimLine", "0");
  edtSimLine_->setMaximumWidth(80);
  rbnContinue_ = new QRadioButton("Continue");
  rbnContinue_->setObjectName("rbnContinue");
  from->addWidget(rbnFromStart_, 0, 0);
  from->addWidget(rbnFromLine_, 1, 0);
  from->addWidget(edtSimLine_, 1, 1);
  from->addWidget(rbnContinue_, 2, 0);
  file->addLayout(from, 4, 0, 1, 2);

  cbxPlayTimes_ = new QComboBox;
  cbxPlayTimes_->setObjectName("cbxPlayTimes");
  for (const std::string& t : kPlayTimes) cbxPlayTimes_->addItem(Q(t));
  file->addWidget(cbxPlayTimes_, 4, 2, 1, 3, Qt::AlignTop);

  auto* control = new QVBoxLayout;
  rgpSIMControl_ = new QButtonGroup(&form_);
  for (int i = 0; i < static_cast<int>(kSimControl.size()); ++i) {
    auto* r = new QRadioButton(Q(kSimControl[static_cast<size_t>(i)]));
    r->setObjectName(Q("rgpSIMControl" + std::to_string(i)));
    // The id equals the list index, so checkedId can be passed on as the output number without a
    // lookup.
    rgpSIMControl_->addButton(r, i);
    control->addWidget(r);
  }
  rgpSIMControl_->button(0)->setChecked(true);
  cbxOutputGP_ = new QComboBox;
  cbxOutputGP_->setObjectName("cbxOutputGP");
  for (const std::string& t : kOutputGP) cbxOutputGP_->addItem(Q(t));
  control->addWidget(cbxOutputGP_);
  auto* controlBox = Group("", control);
  controlBox->setObjectName("rgpSIMControl");
  file->addWidget(controlBox, 5, 0, 1, 5);

  // The playback reads the choices as they stand, line by line.
  QObject::connect(edtSimFile_, &QLineEdit::textEdited, &form_, [this] { SyncOptions(); });
  // The last two edits belong to the Support groups and are null until those are built.
  // BuildSupportGroups connects them as well; a second call of SyncOptions just copies the same
  // values again.
  for (QLineEdit* e : {edtSimDelay_, edtSimLine_, edtL1_, edtL2_})
    if (e) QObject::connect(e, &QLineEdit::textChanged, &form_, [this] { SyncOptions(); });
  for (QRadioButton* r : {rbnFromStart_, rbnFromLine_, rbnContinue_})
    QObject::connect(r, &QRadioButton::toggled, &form_, [this] { SyncOptions(); });
  QObject::connect(cbxPlayTimes_, &QComboBox::currentIndexChanged, &form_, [this] { SyncOptions(); });
  QObject::connect(cbxOutputGP_, &QComboBox::currentIndexChanged, &form_, [this] { SyncOptions(); });
  // The signal comes for the button released as well as for the one pressed, so one change syncs
  // twice, and the last call sees the new choice.
  QObject::connect(rgpSIMControl_, &QButtonGroup::idToggled, &form_, [this] { SyncOptions(); });

  auto* page = new QVBoxLayout;
  page->addWidget(Group("NMEA Simulation File ", file));
  page->addStretch();
  return Page(page);
}

QWidget* SimPanel::BuildPresetPage() {
  auto* presets = new QVBoxLayout;
  const char* captions[3] = {"Play inshore virtual SIM (Torry Channel)", "Play deepsea virtual SIM (Cook Strait)",
                             "Play lake virtual SIM "};
  for (int i = 0; i < 3; ++i) {
    // Index 0 becomes "btnSIM1" and passes 1 to btnSIMClick, so names and recordings count from 1
    // while the array counts from 0. The temporary name lives until the statement ends, long
    // enough for Button to copy it.
    btnSIM_[i] = Button(("btnSIM" + std::to_string(i + 1)).c_str(), captions[i]);
    QObject::connect(btnSIM_[i], &QPushButton::clicked, &form_, [this, i] { btnSIMClick(i + 1); });
    presets->addWidget(btnSIM_[i]);
  }
  btnStop_ = Button("btnStop", "Stop SIM");
  // Stays disabled until a preset runs: btnSIMClick enables it at the start, and StateChanged then
  // follows the playback's mode.
  btnStop_->setEnabled(false);
  QObject::connect(btnStop_, &QPushButton::clicked, &form_, [this] { btnStopClick(); });
  presets->addWidget(btnStop_);
  lblSIMStatus2_ = new QLabel("Line ??? of ???");
  lblSIMStatus2_->setObjectName("lblSIMStatus2");
  prgSIM2_ = new QProgressBar;
  prgSIM2_->setObjectName("prgSIM2");
  prgSIM2_->setTextVisible(false);
  prgSIM2_->setRange(0, 1);
  prgSIM2_->setValue(0);
  presets->addWidget(lblSIMStatus2_);
  presets->addWidget(prgSIM2_);
  auto* options = new QHBoxLayout;
  chkBCSIM_ = new QCheckBox("Broadcast SIM");
  chkBCSIM_->setObjectName("chkBCSIM");
  QObject::connect(chkBCSIM_, &QCheckBox::toggled, &form_, [this] { SyncOptions(); });
  options->addWidget(chkBCSIM_);
  options->addWidget(new QLabel("Line delay (m/s)"));
  edtDelaySIM2_ = Edit("edtDelaySIM2", "100");
  edtDelaySIM2_->setMaximumWidth(80);
  QObject::connect(edtDelaySIM2_, &QLineEdit::textChanged, &form_, [this] { SyncOptions(); });
  options->addWidget(edtDelaySIM2_);
  options->addStretch();
  presets->addLayout(options);
  auto* note = new QLabel(
      "Please note different SIMs may may require you to change NMEA settings. Best option is to click the [Auto "
      "Detect NMEA Settings] button on the system tab after starting the SIM.");
  note->setWordWrap(true);
  presets->addWidget(note);
  auto* page = new QVBoxLayout;
  page->addWidget(Group("Preset Simulations", presets));
  page->addStretch();
  return Page(page);
}

QWidget* SimPanel::BuildSupportGroups() {
  auto* inserts = new QGridLayout;
  edtL1_ = Edit("edtL1", "$GPGGA,011944,4109.137,S,17423.385,E,1,7,1.7,0,M,19,M,,");
  edtL2_ = Edit("edtL2", "$SDDBT,,,,,042.1,F");
  auto* ins1 = Button("btnInsertSIM", "Insert line into SIM");
  auto* ins2 = Button("btnInsertLineSIM", "Insert line into SIM");
  QObject::connect(ins1, &QPushButton::clicked, &form_, [this] { btnInsertSIMClick(); });
  QObject::connect(ins2, &QPushButton::clicked, &form_, [this] { btnInsertLineSIMClick(); });
  for (QLineEdit* e : {edtL1_, edtL2_}) QObject::connect(e, &QLineEdit::textChanged, &form_, [this] { SyncOptions(); });
  inserts->addWidget(edtL1_, 0, 0);
  inserts->addWidget(ins1, 0, 1);
  inserts->addWidget(edtL2_, 1, 0);
  inserts->addWidget(ins2, 1, 1);

  auto* vsim = new QHBoxLayout;
  cbxVSIM_ = new QComboBox;
  cbxVSIM_->setObjectName("cbxVSIM");
  cbxVSIM_->setEditable(true);
  for (const std::string& t : kVSIM) cbxVSIM_->addItem(Q(t));
  cbxVSIM_->setCurrentIndex(0);
  auto* add = Button("btnAdd", "Add");
  QObject::connect(add, &QPushButton::clicked, &form_, [this] { btnAddClick(); });
  // Has no handler of its own, because btnAddClick reads the box at the moment of adding.
  chkVSIM_ = new QCheckBox("Broadcast");
  chkVSIM_->setObjectName("chkVSIM");
  vsim->addWidget(cbxVSIM_, 1);
  vsim->addWidget(add);
  vsim->addWidget(chkVSIM_);

  auto* ctl = new QGridLayout;
  btnSIMStart_ = Button("btnSIMStart", "Start");
  btnSIMStop_ = Button("btnSIMStop", "Stop");
  btnSIMPause_ = Button("btnSIMPause", "Pause");
  // The pressed state is the paused state; btnSImPauseClick reads it to decide between stopping
  // and resuming the timer.
  btnSIMPause_->setCheckable(true);
  QObject::connect(btnSIMStart_, &QPushButton::clicked, &form_, [this] { btnSIMStartClick(); });
  QObject::connect(btnSIMStop_, &QPushButton::clicked, &form_, [this] { btnSIMStopClick(); });
  QObject::connect(btnSIMPause_, &QPushButton::clicked, &form_, [this] { btnSImPauseClick(); });
  edtMilSec_ = Edit("edtMilSec", "300");
  Edit1_ = Edit("Edit1", "-41.31");
  Edit2_ = Edit("Edit2", "174.31");
  auto* top = new QHBoxLayout;
  top->addWidget(btnSIMStart_);
  top->addWidget(btnSIMStop_);
  top->addWidget(btnSIMPause_);
  top->addWidget(new QLabel("milsecs"));
  top->addWidget(edtMilSec_);
  top->addWidget(new QLabel("Lat"));
  top->addWidget(Edit1_);
  top->addWidget(new QLabel("Long"));
  top->addWidget(Edit2_);
  ctl->addLayout(top, 0, 0, 1, 7);
  // One row for each quadrant, in the order depth, roughness, hardness.
  const char* defaults[4][3] = {{"100", "2", "2"}, {"110", "2", "0.1"}, {"115", "0.1", "0.1"}, {"110", "0.1", "2"}};
  for (int q = 0; q < 4; ++q) {
    // Three consecutive names go to each quadrant: q = 0 gives Edit3, Edit4 and Edit5, and q = 3
    // gives Edit12, Edit13 and Edit14.
    const int n = 3 + q * 3;  // Edit3.. Edit14
    depth_[q] = Edit(("Edit" + std::to_string(n)).c_str(), defaults[q][0]);
    rough_[q] = Edit(("Edit" + std::to_string(n + 1)).c_str(), defaults[q][1]);
    hard_[q] = Edit(("Edit" + std::to_string(n + 2)).c_str(), defaults[q][2]);
    ctl->addWidget(new QLabel(Q("Q" + std::to_string(q + 1))), q + 1, 0);
    ctl->addWidget(new QLabel("Dpt"), q + 1, 1);
    ctl->addWidget(depth_[q], q + 1, 2);
    ctl->addWidget(new QLabel("Rgh"), q + 1, 3);
    ctl->addWidget(rough_[q], q + 1, 4);
    ctl->addWidget(new QLabel("Hard"), q + 1, 5);
    ctl->addWidget(hard_[q], q + 1, 6);
  }
  lblQuad_ = new QLabel("");
  lblQuad_->setObjectName("lblQuad");
  ctl->addWidget(lblQuad_, 5, 0, 1, 7);

  auto* box = new QVBoxLayout;
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(Group("When transmitting SIM", inserts));
  box->addWidget(Group("Create Virtual SIM", vsim));
  box->addWidget(Group("Controlled SIM depth=SD, time=ZDA, pos=GGA", ctl));
  // Hands the default texts to the playback now, since they were set before the edits were
  // connected and raised no signal to it.
  SyncOptions();
  return Page(box);
}

// Touches the two stored values alone; the other controls keep what they show. The final sync is
// needed because setText on the path does not raise textEdited.
void SimPanel::Refresh() {
  if (edtSimFile_) edtSimFile_->setText(Q(form_.settings_.edtSimFile));
  if (edtSimDelay_) edtSimDelay_->setText(Q(form_.settings_.edtSimDelay));
  SyncOptions();
}

// Copies the state of the controls that exist into the playback's options and leaves the options
// of unbuilt pages alone. Calling it again changes nothing, so handlers may call it freely. The
// texts go over unparsed.
void SimPanel::SyncOptions() {
  SimPlayback::FileOptions& f = playback_->file;
  if (edtSimFile_) f.path = S(edtSimFile_->text());
  if (edtSimDelay_) f.delay = S(edtSimDelay_->text());
  // One null test stands for all three radio buttons, because the same page creates them together.
  if (rbnFromStart_)
    f.from = rbnFromLine_->isChecked()   ? SimPlayback::From::Line
             : rbnContinue_->isChecked() ? SimPlayback::From::Continue
                                         : SimPlayback::From::Start;
  if (edtSimLine_) f.fromLine = S(edtSimLine_->text());
  // With nothing selected Qt reports -1, both as the combo box index and as the checked id.
  // Raising it to 0 selects the first choice instead of passing on an invalid number.
  if (cbxPlayTimes_) f.times = static_cast<SimPlayback::Times>(std::max(0, cbxPlayTimes_->currentIndex()));
  if (rgpSIMControl_) f.output = std::max(0, rgpSIMControl_->checkedId());
  if (cbxOutputGP_) f.routing = std::max(0, cbxOutputGP_->currentIndex());
  // The talker has no control on this panel; it comes from the stored settings and is refreshed
  // along with the rest.
  f.roughTalker = ItemText(items::Roughness, form_.settings_.cbxRoughness);
  if (edtL1_) f.insert1 = S(edtL1_->text());
  if (edtL2_) f.insert2 = S(edtL2_->text());
  if (chkBCSIM_) playback_->preset.broadcast = chkBCSIM_->isChecked();
  if (edtDelaySIM2_) playback_->preset.delay = S(edtDelaySIM2_->text());
}

// Brings the buttons in line with what the playback reports, whatever the user pressed. File and
// preset share one playback, so while either runs, the start buttons of both are disabled. The
// preset stop button is enabled in preset mode alone.
void SimPanel::StateChanged() {
  const bool running = playback_->IsRunning();
  if (btnStartSIM_) {
    switch (playback_->FileButton()) {
      case SimPlayback::Button::Start: btnStartSIM_->setChecked(true); break;
      case SimPlayback::Button::Pause: btnPauseSIM_->setChecked(true); break;
      case SimPlayback::Button::Stop: btnStopSIM_->setChecked(true); break;
    }
    btnStartSIM_->setEnabled(!running);
  }
  for (QPushButton* b : btnSIM_)
    if (b) b->setEnabled(!running);
  if (btnStop_) btnStop_->setEnabled(playback_->Running() == SimPlayback::Mode::Preset);
}

void SimPanel::Progress(bool preset, int pass, int line, int total) {
  QLabel* label = preset ? lblSIMStatus2_ : lblSimStatus_;
  QProgressBar* bar = preset ? prgSIM2_ : prgSim_;
  // A page that is not built has neither label nor bar, so testing the label covers both.
  if (!label) return;
  int* last = lastProgress_[preset ? 1 : 0];
  // Repeated reports with the same numbers end here and spare the repaint. The stored values begin
  // at -1, so a first report of zeros still gets through.
  if (last[0] == pass && last[1] == line && last[2] == total) return;
  last[0] = pass;
  last[1] = line;
  last[2] = total;
  // Pass 0 leaves the text as it was, while the bar below still moves.
  if (pass > 0) label->setText(Q(SimProgressText(pass, line, total)));
  bar->setMaximum(std::max(1, total));
  bar->setValue(std::min(line, std::max(1, total)));
}

// ------------------------------------------------------- file playback

void SimPanel::btnOpenSimClick() {
  QFileDialog dialog(&form_, "NMEA Sim File", edtSimFile_->text(), "Text files (*.txt);;All files (*)");
  dialog.setFileMode(QFileDialog::ExistingFile);
  // Cancelling leaves the path, the stored setting and the playback options as they were.
  if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const std::string path = S(dialog.selectedFiles().front());
  edtSimFile_->setText(Q(path));
  form_.settings_.edtSimFile = path;
  form_.core_->SettingsFile().WriteNow(form_.settings_, "edtSimFile");
  SyncOptions();
}

void SimPanel::btnStartSimClick() {
  // Returning before anything is touched keeps a running playback, its delay setting and the
  // watchdog marks undisturbed.
  if (playback_->IsRunning()) return;
  SyncOptions();
  btnStartSIM_->setEnabled(false);
  // The watchdog: shared settings and tide again at its next tick, and the
  // tide every tick until one is published.
  form_.watchdog_->simulationStartMark = 1;
  form_.watchdog_->tidePublishedOnce = false;
  form_.tmrUpdate_->start();
  // The delay is kept at every start.
  form_.settings_.edtSimDelay = S(edtSimDelay_->text());
  form_.core_->SettingsFile().WriteNow(form_.settings_, "edtSimDelay");
  playback_->StartFile();
  // Needed even when the start fails: the button was disabled above, and this enables it again if
  // nothing is running.
  StateChanged();
}

void SimPanel::btnPauseSIMClick() {
  playback_->PauseFile();
  StateChanged();
}

void SimPanel::btnStopSIMClick() {
  playback_->StopFile();
  StateChanged();
}

// ----------------------------------------------------- preset playback

void SimPanel::btnSIMClick(int n) {
  if (playback_->IsRunning()) return;
  SyncOptions();
  btnStop_->setEnabled(true);
  // The recordings sit beside the executable: n = 2 plays "SIM2.txt" from the program folder,
  // whatever the current directory is.
  playback_->StartPreset((std::filesystem::path(ProgramFolder()) / ("SIM" + std::to_string(n) + ".txt")).string());
  StateChanged();
}

void SimPanel::btnStopClick() {
  // Disabled at once against a second press; StateChanged enables it again if a preset is still
  // running.
  btnStop_->setEnabled(false);
  playback_->StopPreset();
  StateChanged();
}

// --------------------------------------------------------------- support

void SimPanel::btnInsertSIMClick() {
  // Syncing first makes sure the playback holds the text now in the edit before it is asked to
  // insert it.
  SyncOptions();
  playback_->RequestInsert(1);
}

void SimPanel::btnInsertLineSIMClick() {
  SyncOptions();
  playback_->RequestInsert(2);
}

// The sentence goes through the core's normal processing first. The optional broadcast adds the
// line end that closes an NMEA sentence and stops broadcasting after that single line. Empty text
// is not broadcast.
void SimPanel::btnAddClick() {
  const std::string text = S(cbxVSIM_->currentText());
  form_.core_->ProcessSentence(0, text, false, true);
  if (chkVSIM_->isChecked() && !text.empty()) {
    form_.ports_->Broadcast(text + "\r\n");
    form_.ports_->StopBroadcasting();
  }
}

// Reads the start position from the two edits. The first text that is not a number is reported to
// the user and gives false, and the caller must then ignore both outputs, as the latitude may
// already be set.
bool SimPanel::ReadStart(double& latitude, double& longitude) {
  const std::string lat = S(Edit1_->text()), lon = S(Edit2_->text());
  if (!TryStrToFloat(logtext::Trim(lat), latitude)) {
    form_.Tell(PromptIcon::Error, NotAFloatMessage(lat));
    return false;
  }
  if (!TryStrToFloat(logtext::Trim(lon), longitude)) {
    form_.Tell(PromptIcon::Error, NotAFloatMessage(lon));
    return false;
  }
  return true;
}

void SimPanel::btnSIMStartClick() {
  // Stopped before the input is checked, so a bad interval or position leaves the simulator
  // standing instead of running on with old values.
  tmrSIM_->stop();
  int64_t ms = 0;
  const std::string text = S(edtMilSec_->text());
  if (!TryStrToInt(logtext::Trim(text), ms)) {
    form_.Tell(PromptIcon::Error, "'" + text + "' is not a valid integer value");
    return;
  }
  double lat = 0, lon = 0;
  if (!ReadStart(lat, lon)) return;
  virtual_->Reset(lat, lon);
  // An interval of 0 or less never fires, as a stopped timer.
  if (ms <= 0) return;
  // Capped at 86400000 ms, which is 24 hours and fits an int. The default of 300 ms passes
  // unchanged, while 100000000 becomes 86400000.
  tmrSIM_->setInterval(static_cast<int>(std::min<int64_t>(ms, 86400000)));
  tmrSIM_->start();
}

// Stopping keeps the timer's interval, so releasing the button resumes at the same pace and from
// the same position, without a Reset. An interval of 0 means it was never started; starting it
// then would fire on each pass of the event loop.
void SimPanel::btnSImPauseClick() {
  if (btnSIMPause_->isChecked()) tmrSIM_->stop();
  else if (tmrSIM_->interval() > 0) tmrSIM_->start();
}

void SimPanel::btnSIMStopClick() {
  double lat = 0, lon = 0;
  // Puts the simulator back to the start position. A bad position skips the reset, but the timer
  // is stopped either way.
  if (ReadStart(lat, lon)) virtual_->Reset(lat, lon);
  tmrSIM_->stop();
}

// One step of the controlled simulator. The twelve quadrant fields are read afresh at each tick,
// so an edit takes effect at the next one without a restart.
void SimPanel::tmrSIMTimer() {
  QuadrantFields fields;
  for (size_t q = 0; q < 4; ++q) {
    fields.depth[q] = S(depth_[q]->text());
    fields.roughness[q] = logtext::TrimCopy(S(rough_[q]->text()));
    fields.hardness[q] = logtext::TrimCopy(S(hard_[q]->text()));
  }
  int h = 0, n = 0, s = 0, ms = 0;
  DecodeTime(form_.core_->Clock().Now(), h, n, s, ms);
  char hhmmss[16];
  // Six digits with leading zeros, as NMEA writes times: 09:05:07 becomes "090507".
  std::snprintf(hhmmss, sizeof hhmmss, "%02d%02d%02d", h, n, s);
  std::string error;
  const int quadrant = virtual_->Tick(fields, hhmmss, error);
  lblQuad_->setText(QString::number(quadrant));
  if (!error.empty()) form_.Tell(PromptIcon::Error, error);
}

// ---------------------------------------------------------------- common

void SimPanel::Shutdown() {
  // The destructor stops both again later, so this sequence has to tolerate being run twice.
  tmrSIM_->stop();
  playback_->Shutdown();
  StateChanged();
}

// Works through the widgets and the click handlers, so the panel shows what is running and can
// stop it as usual. The page for the requested kind must have been built, since its widgets are
// used without a null test.
void SimPanel::Simulate(const SimulateRequest& r) {
  switch (r.kind) {
    case SimulateRequest::Kind::Virtual:
      if (r.hasPosition) {
        Edit1_->setText(Q(logtext::ShortestFloat(r.latitude)));
        Edit2_->setText(Q(logtext::ShortestFloat(r.longitude)));
      }
      // Whatever the request leaves out keeps the value shown in its edit, so a bare request runs
      // with the defaults.
      if (r.hasInterval) edtMilSec_->setText(QString::number(r.intervalMs));
      btnSIMStartClick();
      break;
    case SimulateRequest::Kind::Preset:
      btnSIMClick(r.preset);
      break;
    case SimulateRequest::Kind::File:
      // Nobody may be there to start it again: it repeats until stopped.
      edtSimFile_->setText(Q(r.path));
      rbnFromStart_->setChecked(true);
      cbxPlayTimes_->setCurrentIndex(2);
      // Checking the button raises no click, hence the direct call of the handler on the next
      // line.
      btnStartSIM_->setChecked(true);
      btnStartSimClick();
      break;
    case SimulateRequest::Kind::None:
      break;
  }
}

}  // namespace hx
