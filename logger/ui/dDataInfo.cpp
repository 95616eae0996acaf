/*
 * Builds a fixed-size window of read-only fields from four tables that pair a LoggerText key with
 * a control name and a caption, and keeps the widgets in one map so that text can be written and
 * read by key. DataInfoLoggerView stands between the decoders and the window: a key the window
 * owns goes there, another goes to the panel's view or, without a panel, to a text store of its
 * own. A changed flag or roughness edit sends a signal that rewrites the error memo from the two
 * flag words. The map is empty until FormCreate has run, so the constructor calls it at once.
 */
#include "logger/ui/dDataInfo.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "logger/StatusTexts.h"

namespace hx {

const char* const TdlgDataInfo::kCaption = "Incoming Data";
const char* const TdlgDataInfo::kCaptionWaiting = "Incoming Data. Status = Waiting";
const char* const TdlgDataInfo::kCaptionProcessing = "Incoming Data. Status = Processing";

namespace {

using LT = LoggerText;

// One row makes one label and edit pair, and Owns searches the same rows, so a key added to one of
// the tables is both built and routed to the window.
struct FieldDef {
  LT which;
  const char* name;   // the control's name
  const char* label;  // its caption; empty for none
};

// The order here is the order on screen, two pairs to a row: the ten entries fill five rows, with
// date and time in the first.
const FieldDef kVessel[] = {
    {LT::txtDate, "txtDate", "UTC Date"},       {LT::txtTime, "txtTime", "UTC Time"},
    {LT::txtLat, "txtLat", "Latitude"},         {LT::txtLong, "txtLong", "Longitude"},
    {LT::txtHeading, "txtHeading", "Heading"},  {LT::txtSOG, "txtSOG", "SOG"},
    {LT::txtCOG, "txtCOG", "COG"},              {LT::txtDepth, "txtDepth", "Depth (m)"},
    {LT::txtOffset, "txtOffset", "Depth offset"}, {LT::edtTide, "edtTide", "Tide (m)"},
};
const FieldDef kNet[] = {
    {LT::txtNetLat, "txtNetLat", "Latitude"},         {LT::txtNetLong, "txtNetLong", "Longitude"},
    {LT::txtNetSpread, "txtNetSpread", "Spread"},     {LT::txtNetheading, "txtNetheading", "Heading"},
    {LT::txtNetTemp, "txtNetTemp", "Temp"},           {LT::txtNetHeight, "txtNetHeight", "Height"},
    {LT::txtNetOpening, "txtNetOpening", "Opening"},  {LT::txtNetDepth, "txtNetDepth", "Depth"},
    {LT::edtPortDoor, "edtPortDoor", "Port Door"},    {LT::edtStarbDoor, "edtStarbDoor", "Starb Door"},
    {LT::edtClump, "edtClump", "Clump"},              {LT::edtInnerPort, "edtInnerPort", "Inner Portr"},
    {LT::edtInnerStarb, "edtInnerStarb", "Inner Starb"}, {LT::edtSpreadStarb, "edtSpreadStarb", "Spread Starb"},
    {LT::edtSpreadPort, "edtSpreadPort", "Spread Port"},
};
const FieldDef kRH[] = {
    {LT::edtRough, "edtRough", "Roughness"},       {LT::edtHardness, "edtHardness", "Hardness"},
    {LT::edtRoughDepth, "edtRoughDepth", "Depth (m)"}, {LT::edtRoughScaled, "edtRoughScaled", "Scaled"},
    {LT::edtHardScaled, "edtHardScaled", "Scaled"},
};
const FieldDef kFlags[] = {
    {LT::edtFlags, "edtFlags", "Flags"},
    {LT::edtFlags2, "edtFlags2", "Flags2"},
};

}  // namespace

TdlgDataInfo::TdlgDataInfo(int edition, QWidget* parent) : QDialog(parent) { FormCreate(edition); }

void TdlgDataInfo::FormCreate(int edition) {
  setObjectName("dlgDataInfo");
  setWindowTitle(kCaption);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setFixedSize(535, 620);

  // Each pair takes two grid columns, the label and then its edit. With three pairs to a row,
  // entry 4 lands in row 4 / 3 = 1 and column (4 % 3) * 2 = 2, with its edit in column 3.
  auto edits = [this](QGroupBox* box, const FieldDef* defs, size_t n, int columns) {
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(2);
    for (size_t i = 0; i < n; ++i) {
      const int row = static_cast<int>(i) / columns, col = (static_cast<int>(i) % columns) * 2;
      auto* edit = new QLineEdit(box);
      edit->setObjectName(defs[i].name);
      edit->setReadOnly(true);
      auto* label = new QLabel(defs[i].label, box);
      label->setBuddy(edit);
      grid->addWidget(label, row, col);
      grid->addWidget(edit, row, col + 1);
      // The map only points at the widgets; their Qt parents own and delete them.
      fields_[defs[i].which] = edit;
    }
    return grid;
  };

  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(6, 6, 6, 6);
  top->setSpacing(4);

  auto* vessel = new QGroupBox("Vessel Data", this);
  QGridLayout* vg = edits(vessel, kVessel, std::size(kVessel), 2);
  auto* progress = new QLabel(vessel);
  progress->setObjectName("lblLLProgress");
  // A lone "/" reads as a stray mark: say what the tick is.
  progress->setToolTip("Flips with every position sentence");
  progress->setAlignment(Qt::AlignCenter);
  // Room for both strokes side by side plus 4 pixels, so the column keeps its width when the tick
  // flips.
  progress->setMinimumWidth(progress->fontMetrics().horizontalAdvance(QStringLiteral("\\/")) + 4);
  // Two pairs to a row use columns 0 to 3, so column 4 is the first free one; row 1 puts the tick
  // beside latitude and longitude.
  vg->addWidget(progress, 1, 4);
  fields_[LT::lblLLProgress] = progress;
  top->addWidget(vessel);

  grpNet_ = new QGroupBox("Data From Net", this);
  grpNet_->setObjectName("grpNet");
  edits(grpNet_, kNet, std::size(kNet), 2);
  top->addWidget(grpNet_);

  auto* rh = new QGroupBox("Roughness Hardness", this);
  edits(rh, kRH, std::size(kRH), 3);
  top->addWidget(rh);

  auto* talkers = new QGroupBox("Available NMEA Talkers", this);
  auto* tl = new QVBoxLayout(talkers);
  auto* lblTalkers = new QLabel(talkers);
  lblTalkers->setObjectName("lblTalkers");
  lblTalkers->setWordWrap(true);
  tl->addWidget(lblTalkers);
  fields_[LT::lblTalkers] = lblTalkers;
  top->addWidget(talkers);

  auto* bottom = new QHBoxLayout();
  auto* flags = new QGroupBox("Data Error Flags", this);
  QGridLayout* fg = edits(flags, kFlags, std::size(kFlags), 1);
  auto* warning = new QLabel(flags);
  warning->setObjectName("lblWarning");
  warning->setStyleSheet("color: red;");
  warning->setWordWrap(true);
  // The two flag edits take rows 0 and 1, so the warning starts in row 2 and spans the label and
  // edit columns.
  fg->addWidget(warning, 2, 0, 1, 2);
  fields_[LT::lblWarning] = warning;
  bottom->addWidget(flags);
  auto* errors = new QGroupBox("Errors", this);
  auto* el = new QVBoxLayout(errors);
  memo1_ = new QPlainTextEdit(errors);
  memo1_->setObjectName("Memo1");
  memo1_->setReadOnly(true);
  el->addWidget(memo1_);
  bottom->addWidget(errors, 1);
  top->addLayout(bottom, 1);

  // Connected last, because the handler writes to memo1_, which must exist by then. The cast holds
  // as long as these seven keys stay in the tables, where the lambda makes a QLineEdit for each.
  for (LT w : {LT::edtFlags, LT::edtFlags2, LT::edtRough, LT::edtHardness, LT::edtRoughDepth, LT::edtRoughScaled,
               LT::edtHardScaled})
    connect(static_cast<QLineEdit*>(fields_[w]), &QLineEdit::textChanged, this, [this] { edtFlagsChange(); });

  // The group is hidden, not left out, so its edits stay in the map and net texts can still be set
  // and read back.
  if (edition == 1) grpNet_->setVisible(false);
}

// The three labels are tested by name because they stand in none of the tables; FormCreate puts
// them into the map by hand. Another label added there has to be added here too, or its text would
// go to the panel.
bool TdlgDataInfo::Owns(LoggerText which) {
  if (which == LT::lblWarning || which == LT::lblLLProgress || which == LT::lblTalkers) return true;
  auto in = [which](const auto& defs) {
    for (const FieldDef& d : defs)
      if (d.which == which) return true;
    return false;
  };
  return in(kVessel) || in(kNet) || in(kRH) || in(kFlags);
}

// Looks up with find, as operator[] would insert a null entry for a missing key. The null returned
// here passes through qobject_cast, so SetField then does nothing and Field gives an empty text.
QWidget* TdlgDataInfo::Widget(LoggerText which) const {
  auto it = fields_.find(which);
  return it == fields_.end() ? nullptr : it->second;
}

void TdlgDataInfo::SetField(LoggerText which, const std::string& text) {
  QWidget* w = Widget(which);
  const QString t = QString::fromStdString(text);
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    // An equal text is skipped, since setText would drop the user's selection and move the cursor.
    if (e->text() != t) e->setText(t);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(t);
  }
}

std::string TdlgDataInfo::Field(LoggerText which) const {
  QWidget* w = Widget(which);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
  return {};
}

// The plain caption from FormCreate stands until the first call.
void TdlgDataInfo::ShowWaiting(bool waiting) { setWindowTitle(waiting ? kCaptionWaiting : kCaptionProcessing); }

// Rebuilds the whole memo each time, so the lines of a cleared flag disappear. The two words
// arrive one at a time: between the two SetField calls the memo pairs the new word with the old
// other one.
void TdlgDataInfo::edtFlagsChange() {
  const std::vector<std::string> lines = DataFlagLines(Field(LT::edtFlags), Field(LT::edtFlags2));
  QString text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += QString::fromStdString(lines[i]);
  }
  memo1_->setPlainText(text);
}

// ------------------------------------------------------------------- view

void DataInfoLoggerView::SetText(LoggerText which, const std::string& text) {
  // Text follows the same three steps, so a text is read back from the place it was written to.
  // Changing the order in one of them alone would break that.
  if (TdlgDataInfo::Owns(which)) window_.SetField(which, text);
  else if (panel_) panel_->SetText(which, text);
  else own_.SetText(which, text);
}

std::string DataInfoLoggerView::Text(LoggerText which) const {
  if (TdlgDataInfo::Owns(which)) return window_.Field(which);
  return panel_ ? panel_->Text(which) : own_.Text(which);
}

void DataInfoLoggerView::ShowMessage(const std::string& text) {
  if (panel_) panel_->ShowMessage(text);
  else own_.ShowMessage(text);
}

// Without a panel this notice is dropped, whereas texts and messages go to own_.
void DataInfoLoggerView::DepthSourceChanged(bool primary) {
  if (panel_) panel_->DepthSourceChanged(primary);
}

void DataInfoLoggerView::AutoDetectChanged(bool running) {
  if (panel_) panel_->AutoDetectChanged(running);
}

}  // namespace hx
