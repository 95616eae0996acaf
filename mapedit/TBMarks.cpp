/*
 * Builds the mark editing dialog and turns its control events into calls on the chart, which holds
 * the selected mark and does the saving. Text edits restart the chart's save timer, while leaving
 * the text box saves at once if the text differs from the record. Slider moves shift the selected
 * object straight away, and releasing the slider stores the move. The quiet_ flag separates values
 * loaded by the program from edits made by the user. A null chart is allowed: the handlers then
 * skip their chart work. Two free functions work out the highlight colours and the plot filter
 * without touching the dialog.
 */
#include "mapedit/TBMarks.h"

#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QSlider>
#include <QTextCursor>
#include <QTimer>
#include <cmath>

#include "controls/ButtonComps.h"
#include "controls/ImageList.h"
#include "controls/KVXPanel.h"
#include "controls/KVXTransBtn.h"
#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/KVXFunctions.h"
#include "foundation/KVXSystem.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"

namespace hx {
namespace {

// Red sits in the low byte, then green, then blue; the top byte is ignored and alpha is fixed at
// 1. Scaling rounds to a whole 0-255 step before the division, so 255 at 0.25 becomes 63.75, then
// 64, then 64/255, about 0.251.
TColourVector Vector(int32_t colour, float scale = 1.0f) {
  auto channel = [&](int shift) {
    const int c = (uint32_t(colour) >> shift) & 0xFF;
    return float(scale == 1.0f ? c : std::nearbyint(c * scale)) / 255.0f;
  };
  return {channel(0), channel(8), channel(16), 1.0f};
}

constexpr TColourVector kGrey01{0.1f, 0.1f, 0.1f, 1.0f};
constexpr TColourVector kGrey02{0.2f, 0.2f, 0.2f, 1.0f};
constexpr TColourVector kBlack{0.0f, 0.0f, 0.0f, 1.0f};

// A small padlock for the lock button.
QImage LockImage() {
  QImage img(20, 20, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(200, 200, 200), 2));
  // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is a half circle. Its centre is at
  // y 7.5, where the two straight legs begin.
  p.drawArc(QRectF(5.5, 2.5, 9, 10), 0, 180 * 16);
  p.drawLine(QPointF(5.5, 7.5), QPointF(5.5, 9.5));
  p.drawLine(QPointF(14.5, 7.5), QPointF(14.5, 9.5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(230, 180, 40));
  // Drawn after the legs, which reach y 9.5, so that the body starting at y 9 covers their ends.
  p.drawRoundedRect(QRectF(3, 9, 14, 9), 2, 2);
  p.setBrush(QColor(60, 60, 60));
  p.drawEllipse(QRectF(9, 12, 2.5, 2.5));
  return img;
}

QLabel* Label(QWidget* parent, const char* name, const char* text, int x, int y, int w = 160, int h = 16) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, h);
  return l;
}

// A null hint leaves the button without a tooltip. As with Label, the parent widget owns the
// result.
TXQVButton* FlatButton(QWidget* parent, const char* name, const char* caption, const char* hint, int x, int y,
                       int w, int h) {
  auto* b = new TXQVButton(parent);
  b->setObjectName(name);
  b->SetCaption(caption);
  if (hint) b->setToolTip(QString::fromUtf8(hint));
  b->setGeometry(x, y, w, h);
  b->SetRaiseColor(clSilver);
  return b;
}

bool DarkGreenEdition() { return AppClass.Edition != 0 && AppClass.Edition != 4; }

}  // namespace

void TColourSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(ToQColor(colour_));
  // The half-pixel inset keeps the one-pixel outline inside the widget; on the bare rectangle its
  // outer half would be clipped.
  p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// Works out the colours for a selected object from its mark type. Line types return early with
// just the line colour and the remembered diffuse set, so a reader must check What before using
// the material fields.
TSelectedColours SelectedColoursFor(int32_t markType, int32_t colour) {
  TSelectedColours c;
  c.Colour = colour;
  c.RememberedDiffuse = Vector(colour);
  if (markType == mtBoatTrack || markType == mtNetTrack || markType == mtMooringLines) {
    c.What = TSelectedColours::LineOnly;
    c.Line = Vector(colour);
    return c;
  }
  c.What = TSelectedColours::Material;
  c.Diffuse = Vector(colour);
  if (markType == mtFish || markType == mtDanger) {
    c.Emission = Vector(colour);
    c.Ambient = kGrey01;
    c.RememberedEmission = Vector(colour);
    c.RememberedAmbient = kGrey01;
  } else {
    // Here the shown and remembered emission differ: pure red glows at about 0.251 red while
    // selected, but black is remembered. Fish and danger marks use the full colour for both.
    c.Emission = Vector(colour, 0.25f);
    c.Ambient = kGrey02;
    c.RememberedEmission = kBlack;
    c.RememberedAmbient = kGrey02;
  }
  return c;
}

// Maps a row of the plot list to a filter value. Row 0, or -1 for no selection, gives -2, and row
// 1 gives -1. Later rows index MarkGroupList shifted by two, so row 4 reads entry 2. A row past
// the end, or a key that is not a number, falls back to -2.
int32_t PlotFilterForIndex(int index) {
  if (index <= 0) return -2;
  if (index == 1) return -1;
  const size_t n = size_t(index - 2);
  // The index is at least 2 here, so the unsigned subtraction above cannot wrap.
  if (n >= MarkGroupList.size()) return -2;
  return int32_t(StrToIntDef(MarkGroupList[n].first, -2));
}

TdlgTBMarks::TdlgTBMarks(IChartWindow* chart, QWidget* parent) : QDialog(parent), chart_(chart) {
  setObjectName("dlgTBMarks");
  setWindowTitle("Marks");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(228, 415);

  KVXPanel1 = new TKVXPanel(this);
  KVXPanel1->setObjectName("KVXPanel1");
  KVXPanel1->setGeometry(0, 0, 228, 415);
  KVXPanel1->SetColor(clDarkGrey);
  QWidget* p = KVXPanel1;

  cbxPlots3 = new QComboBox(p);
  cbxPlots3->setObjectName("cbxPlots3");
  cbxPlots3->setGeometry(8, 6, 212, 22);

  lblLineMark = Label(p, "lblLineMark", "Current Mark", 8, 36, 176, 18);
  // SetDarkMode looks for this value to draw the heading in cyan instead of white.
  lblLineMark->setProperty("Tag", 2);
  QFont title = lblLineMark->font();
  title.setBold(true);
  lblLineMark->setFont(title);

  lockImages_ = new TImageList(20, 20, this);
  lockImages_->Add(LockImage());
  btnMarkLock = new TKVXTransparentButton(p);
  btnMarkLock->setObjectName("btnMarkLock");
  btnMarkLock->setToolTip("Lock Mark in place");
  btnMarkLock->setGeometry(194, 32, 26, 26);
  btnMarkLock->SetActiveImage(lockImages_);
  btnMarkLock->SetActiveIndex(0);

  lblMkLat = Label(p, "lblMkLat", "Lat", 8, 60);
  lblMkLong = Label(p, "lblMkLong", "Long", 8, 76);
  lblMkDepthCap = Label(p, "lblMkDepthCap", "Depth", 8, 94, 56);
  lblMkDepth = Label(p, "lblMkDepth", "0", 66, 94, 100);
  lblMkLengthCap = Label(p, "lblMkLengthCap", "Length", 8, 110, 56);
  lblMkLength = Label(p, "lblMkLength", "0", 66, 110, 100);
  lblMkLengthCap->setVisible(false);
  lblMkLength->setVisible(false);
  lblMkDate = Label(p, "lblMkDate", "9/9/9", 8, 126);
  lblDistToBoat = Label(p, "lblDistToBoat", "Range:", 8, 144);
  lblBearing = Label(p, "lblBearing", "Bearing:", 8, 160);
  lblMkGroup = Label(p, "lblMkGroup", "Plot:", 8, 178);

  lblColourMk = Label(p, "lblColourMk", "Colour:", 8, 204, 50);
  shpColour = new TColourSwatch(p);
  shpColour->setObjectName("shpColour");
  shpColour->setGeometry(60, 201, 20, 20);
  btnColourSelector = FlatButton(p, "btnColourSelector", "...", "Change color", 88, 200, 32, 22);

  sldMarkDepth = new QSlider(Qt::Vertical, p);
  sldMarkDepth->setObjectName("sldMarkDepth");
  sldMarkDepth->setToolTip("mark or line depth");
  sldMarkDepth->setGeometry(190, 62, 26, 136);
  Label1 = Label(p, "Label1", "Height", 182, 198, 44);
  btnSeaLevel = FlatButton(p, "btnSeaLevel", "Level", nullptr, 176, 216, 46, 22);

  btnKB = FlatButton(p, "btnKB", "Virtual Keyboard", "Virtual onscreen keyboard", 8, 248, 212, 24);

  mmoMark = new QPlainTextEdit(p);
  mmoMark->setObjectName("mmoMark");
  mmoMark->setToolTip("Marker text");
  mmoMark->setGeometry(8, 280, 212, 90);
  mmoMark->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The text box gets its own fixed colours because SetDarkMode recolours just the panel, the
  // labels and the buttons.
  QPalette mp = mmoMark->palette();
  mp.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
  mp.setColor(QPalette::Text, Qt::black);
  mmoMark->setPalette(mp);
  // Lets eventFilter see the text box lose focus, which is what triggers mmoMarkExit.
  mmoMark->installEventFilter(this);

  btnSaveMark = FlatButton(p, "btnSaveMark", "Save", "Save details", 8, 380, 100, 28);
  btnDeleteMark = FlatButton(p, "btnDeleteMark", "Delete", "delete mark or line", 120, 380, 100, 28);

  tmrFocus = new QTimer(this);
  tmrFocus->setInterval(500);
  tmrFocus->setSingleShot(true);

  // Returns false on cancel and leaves the colour as it was; the caller relies on that to stop
  // early.
  ChooseColour = [this](TColor& colour) {
    QColorDialog dlg(ToQColor(colour), this);
    if (ExecModal(dlg) != QDialog::Accepted) return false;
    colour = FromQColor(dlg.selectedColor());
    return true;
  };
  OnScreenKeyboard = [] { ShowOnScreenKeyboard(); };

  btnMarkLock->OnClick = [this](TKVXTransparentButton*) { btnMarkLockClick(); };
  btnColourSelector->OnClick = [this](TXQVButton*) { btnColourSelectorClick(); };
  btnSeaLevel->OnClick = [this](TXQVButton*) { btnSeaLevelClick(); };
  btnKB->OnClick = [this](TXQVButton*) { btnKBClick(); };
  btnSaveMark->OnClick = [this](TXQVButton*) { btnSaveMarkClick(); };
  btnDeleteMark->OnClick = [this](TXQVButton*) { btnDeleteMarkClick(); };
  // textChanged and valueChanged also fire when the program sets a value, hence the quiet_ test in
  // both handlers.
  connect(mmoMark, &QPlainTextEdit::textChanged, this, [this] {
    if (!quiet_) mmoMarkChange();
  });
  connect(sldMarkDepth, &QSlider::valueChanged, this, [this](int) {
    if (!quiet_) sldMarkDepthChange();
  });
  connect(sldMarkDepth, &QSlider::sliderReleased, this, [this] { sldMarkDepthChanged(); });
  // activated fires on a user's choice and not on setCurrentIndex, so refilling the list in
  // FormShow does not run cbxPlots3Change.
  connect(cbxPlots3, QOverload<int>::of(&QComboBox::activated), this, [this](int) { cbxPlots3Change(); });
  connect(tmrFocus, &QTimer::timeout, this, [this] { tmrFocusTimer(); });

  // FormCreate
  EditTarget = 0;
  if (DarkGreenEdition()) KVXPanel1->SetColor(clDarkGreen);
  // Must come after all the widgets exist, since it walks the pointers in Labels() and Buttons().
  SetDarkMode(true);
}

TdlgTBMarks::~TdlgTBMarks() = default;

// The labels SetDarkMode recolours. A new label has to be added here or it keeps its default text
// colour; Buttons() plays the same part for the buttons.
QList<QLabel*> TdlgTBMarks::Labels() const {
  return {lblLineMark, lblMkLat,      lblMkLong,  lblMkDepthCap, lblMkDepth,  lblMkLengthCap, lblMkLength,
          lblMkDate,   lblDistToBoat, lblBearing, lblMkGroup,    lblColourMk, Label1};
}

QList<TXQVButton*> TdlgTBMarks::Buttons() const {
  return {btnColourSelector, btnSeaLevel, btnKB, btnSaveMark, btnDeleteMark};
}

// The green edition keeps its panel and button colours in both modes. Label text depends on the
// mode alone.
void TdlgTBMarks::SetDarkMode(bool on) {
  DarkMode = on;
  const bool green = DarkGreenEdition();
  KVXPanel1->SetColor(green ? clDarkGreen : (on ? clDarkGrey : clBtnFace));
  for (TXQVButton* b : Buttons()) {
    b->SetColor(green ? clDarkGreen : (on ? clDarkGrey : clBtnFace));
    b->SetFontColor(green || on ? clWhite : clBlack);
  }
  for (QLabel* l : Labels()) {
    QPalette pal = l->palette();
    const QColor text = on ? (l->property("Tag").toInt() == 2 ? QColor(0, 255, 255) : QColor(Qt::white))
                           : QColor(Qt::black);
    pal.setColor(QPalette::WindowText, text);
    l->setPalette(pal);
  }
}

// The button's down state is the lock state; there is no second copy to keep in step.
bool TdlgTBMarks::MarkLocked() const { return btnMarkLock->Down(); }

void TdlgTBMarks::ApplyLock(bool locked) {
  sldMarkDepth->setEnabled(!locked);
  btnColourSelector->setEnabled(!locked);
}

void TdlgTBMarks::RestoreMarkLock() { SetMarkLock(ReadUserBool("MarkLock", false, true)); }

// Applies a lock state without writing the user setting, unlike btnMarkLockClick.
void TdlgTBMarks::SetMarkLock(bool locked) {
  btnMarkLock->SetDown(locked);
  ApplyLock(locked);
  mmoMark->setReadOnly(locked);
}

// The button is flipped first, so the stored and the applied value are both the new state.
// RestoreMarkLock reads the setting back under the same name.
void TdlgTBMarks::btnMarkLockClick() {
  btnMarkLock->SetDown(!btnMarkLock->Down());
  WriteUserSetting("MarkLock", "b", btnMarkLock->Down());
  ApplyLock(btnMarkLock->Down());
}

// Loads text without starting the save timer. quiet_ is a plain flag, not a counter, so a nested
// quiet call would switch the handlers back on too early.
void TdlgTBMarks::SetTextQuietly(const QString& text) {
  quiet_ = true;
  mmoMark->setPlainText(text);
  mmoMark->moveCursor(QTextCursor::End);  // typing adds to the text
  quiet_ = false;
}

// Both calls sit inside the quiet section because setRange can clamp the old value and so emit
// valueChanged by itself.
void TdlgTBMarks::SetDepthSliderQuietly(int minimum, int maximum, int value) {
  quiet_ = true;
  sldMarkDepth->setRange(minimum, maximum);
  sldMarkDepth->setValue(value);
  quiet_ = false;
}

void TdlgTBMarks::mmoMarkChange() {
  if (!chart_) return;
  chart_->StopSaveMarkTimer();
  chart_->RestartSaveMarkTimer();
}

// Stops the pending timed save, then saves now if needed. The comparison uses UTF-8 with bare LF
// line ends, so record text held in another form counts as changed.
void TdlgTBMarks::mmoMarkExit() {
  if (!chart_) return;
  chart_->StopSaveMarkTimer();
  const TMarkRecord* record = chart_->SelectedMark();
  if (record && mmoMark->toPlainText().toStdString() != record->Text) chart_->SaveSelectedMark();
}

bool TdlgTBMarks::eventFilter(QObject* watched, QEvent* e) {
  if (watched == mmoMark && e->type() == QEvent::FocusOut) mmoMarkExit();
  // The event is passed on rather than swallowed, so the text box still does its own focus
  // handling.
  return QDialog::eventFilter(watched, e);
}

void TdlgTBMarks::sldMarkDepthChange() {
  if (!chart_ || !chart_->HasSelectedObject()) return;
  // The offset from the top of the slider is zero or negative: at 70 on a range of 0 to 100, -30
  // is converted. The height for the lake altitude plus 100 is then added.
  const double h1 = chart_->DepthToSceneHeight(double(sldMarkDepth->value() - sldMarkDepth->maximum()));
  const double h2 = chart_->DepthToSceneHeight(double(LakeRecord.LakeAltitude) + 100.0);
  chart_->SetSelectedObjectHeight(float(h1 + h2));
  chart_->UpdateMarkDepth();
  // Mode 2 is what makes sldMarkDepthChanged store the move on release. The heading text takes
  // part in the decision, so rewording "Trackline Details" where it is set changes behaviour here.
  if (chart_->MarksEditMode() == 0 && lblLineMark->text() != "Trackline Details") chart_->SetMarksEditMode(2);
}

void TdlgTBMarks::sldMarkDepthChanged() {
  if (chart_ && chart_->MarksEditMode() == 2) chart_->StoreMovedMark();
}

// With a minimum of 0 the sum is the maximum: a range of 0 to 120 gives 120, an offset of 0 in
// sldMarkDepthChange. The call is not quiet, so the object moves along if the value changes.
void TdlgTBMarks::btnSeaLevelClick() { sldMarkDepth->setValue(sldMarkDepth->minimum() + sldMarkDepth->maximum()); }

// EditTarget picks what is saved: 1 the boat track style, 2 the net track style, any other value
// the selected mark. The timer is stopped first so that a pending timed save does not follow this
// one.
void TdlgTBMarks::btnSaveMarkClick() {
  if (chart_) {
    chart_->StopSaveMarkTimer();
    if (EditTarget == 1)
      chart_->ApplyBoatTrackStyle();
    else if (EditTarget == 2)
      chart_->ApplyNetTrackStyle();
    else
      chart_->SaveSelectedMark();
  }
  close();
}

void TdlgTBMarks::btnDeleteMarkClick() {
  if (chart_) chart_->ClickMarkDelete();
  close();
}

void TdlgTBMarks::btnColourSelectorClick() {
  TColor colour = shpColour->BrushColor();
  if (!ChooseColour || !ChooseColour(colour)) return;
  shpColour->SetBrushColor(colour);
  if (!chart_) return;
  const TMarkRecord* record = chart_->SelectedMark();
  // A record without a colour takes the swatch at its next save.
  if (!record || record->Colour == -1) return;
  chart_->HighlightSelection();
  // Passes the colour just chosen, not record->Colour, which was read before the save below.
  if (chart_->HasSelectedObject()) chart_->ApplySelectedColours(SelectedColoursFor(record->MarkType, colour));
  chart_->SaveSelectedMark();
}

// The list index and filter are handed over before RefreshMarks so that the refresh can work with
// the new choice.
void TdlgTBMarks::cbxPlots3Change() {
  if (!chart_) return;
  const int index = cbxPlots3->currentIndex();
  chart_->SetPlotListIndex(index);
  chart_->SetPlotFilter(PlotFilterForIndex(index));
  chart_->RefreshMarks();
  chart_->InvalidateMapIfVisible();
}

void TdlgTBMarks::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous show events come from the window system, for example on restoring a minimised
  // window; they must not refill the list or move the focus.
  if (!e->spontaneous()) FormShow();
}

void TdlgTBMarks::FormShow() {
  if (chart_) {
    cbxPlots3->clear();
    for (const std::string& item : chart_->PlotListItems()) cbxPlots3->addItem(QString::fromStdString(item));
    // The chart keeps the chosen row, so the selection survives closing and reopening the dialog.
    cbxPlots3->setCurrentIndex(chart_->PlotListIndex());
  }
  FocusText();
}

void TdlgTBMarks::FocusText() {
  if (mmoMark->isVisible() && mmoMark->isEnabled()) mmoMark->setFocus();
}

// Focus goes to the text box before the keyboard opens, so that typed keys land there and not on
// the button.
void TdlgTBMarks::btnKBClick() {
  FocusText();
  if (OnScreenKeyboard) OnScreenKeyboard();
}

void TdlgTBMarks::tmrFocusTimer() {
  tmrFocus->stop();
  FocusText();
}

}  // namespace hx
