/*
 * Builds two fixed-size question dialogs that close themselves with a default answer when nobody
 * responds. The shared base owns the timer and the count: showing the dialog starts it at 120,
 * each tick lowers it, and at 0 the dialog ends with the result its subclass passed in. A subclass
 * constructor lays out its own texts and buttons and must call AddCounter, since the count is
 * written to the label made there.
 */
#include "mapedit/TimerDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "controls/Prompt.h"

namespace hx {
namespace {

// Makes a wrapped label at a fixed place. A null colour or 0 pixels keeps the inherited value;
// giving pixels without bold sets the weight to normal.
QLabel* Text(QWidget* parent, const char* text, int x, int y, int w, int h, const char* colour = nullptr,
             bool bold = false, int pixels = 0) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, h);
  l->setWordWrap(true);
  if (colour) l->setStyleSheet(QString("color: %1;").arg(colour));
  if (bold || pixels) {
    QFont f = l->font();
    f.setBold(bold);
    if (pixels) f.setPixelSize(pixels);
    l->setFont(f);
  }
  return l;
}

QPushButton* Button(QWidget* parent, const char* text, const char* name, int x, int y, int w) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setGeometry(x, y, w, 28);
  // QDialog makes its push buttons auto-default, so Enter could press one and answer the question
  // by accident.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TCountdownDialog::TCountdownDialog(int endResult, QWidget* owner) : QDialog(owner), endResult_(endResult) {
  // No close box: the dialog ends by a button or by the count.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

// Creates lblSeconds, which FormShow and Timer1Timer use without a null check. The "120" is only a
// starting text; FormShow overwrites it from kSeconds.
void TCountdownDialog::AddCounter(const char* text, int top) {
  auto* caption = Text(this, text, 12, top, 190, 20, "green", true, 13);
  caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblSeconds = Text(this, "120", 208, top, 40, 20, "red", true, 15);
  lblSeconds->setObjectName("lblSeconds");
  lblSeconds->setAlignment(Qt::AlignCenter);
  Text(this, "seconds", 252, top, 80, 20, nullptr, true, 13);
}

void TCountdownDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous show events come from the window system; skipping them avoids another beep and a
  // count set back to 120.
  if (!e->spontaneous()) FormShow();
}

void TCountdownDialog::hideEvent(QHideEvent* e) {
  // Ending the dialog by a button hides it, so no later tick can call done() again with the
  // default result.
  Timer1->stop();
  QDialog::hideEvent(e);
}

// Resets the count on each showing, so a dialog object used twice gets the full time again.
void TCountdownDialog::FormShow() {
  QApplication::beep();
  seconds_ = kSeconds;
  lblSeconds->setText(QString::number(seconds_));
  Timer1->start();
}

// The label shows the new count before the test, so the tick that takes 1 to 0 displays 0 and then
// ends the dialog.
void TCountdownDialog::Timer1Timer() {
  --seconds_;
  lblSeconds->setText(QString::number(seconds_));
  if (seconds_ <= 0) {
    Timer1->stop();
    done(endResult_);
  }
}

// The end result mrOk is also what btnContinue returns, so a caller cannot tell a timeout from
// that choice.
TdlgTimerDialog::TdlgTimerDialog(QWidget* owner) : TCountdownDialog(mrOk, owner) {
  setObjectName("dlgTimerDialog");
  setWindowTitle("Trackline Limit Reached");
  setFixedSize(389, 220);
  lblTmrDialog = Text(this, "Boat track line has reached maximum length.", 8, 6, 373, 20, "red", true, 14);
  lblTmrDialog->setObjectName("lblTmrDialog");
  Text(this, "Select", 8, 26, 100, 16, nullptr, true);
  Text(this,
       "1. To continue tracking with end position reducing each point.\n"
       "2. Stop tracking and save track line.\n"
       "3. Stop tracking and do not save track line.\n"
       "\n"
       "Countdown timer will default to 1. continue if no option is selected.\n"
       "Note! trackline will turn green if option one is selected to indicate a reducing trackline. ",
       8, 42, 375, 120, nullptr, false, 11)
      ->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  AddCounter("Continue tracking in", 162);
  btnContinue = Button(this, "1. Continue Tracking", "btnContinue", 8, 186, 122);
  // A doubled ampersand shows as one; a single one would mark a keyboard shortcut.
  btnStopSave = Button(this, "2. Stop && Save", "btnStopSave", 134, 186, 121);
  btnStopNoSave = Button(this, "3. Stop && No Save", "btnStopNoSave", 259, 186, 122);
  connect(btnContinue, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnStopSave, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(btnStopNoSave, &QPushButton::clicked, this, [this] { done(mrNo); });
}

TdlgBkTimerDialog::TdlgBkTimerDialog(QWidget* owner) : TCountdownDialog(mrIgnore, owner) {
  setObjectName("dlgBkTimerDialog");
  setWindowTitle("Backup Reminder");
  setFixedSize(382, 220);
  Text(this, "Warning backup overdue!", 10, 10, 362, 22, "red", true, 16);
  // Nothing in this class works out the 7 days; it is fixed text in a public label that a caller
  // can replace.
  lblBkText = Text(this, "It has been 7 days since your last backup", 10, 42, 362, 80, nullptr, false, 13);
  lblBkText->setObjectName("lblBkText");
  lblBkText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  AddCounter("Default ignore backup in", 134);
  btnBackup = Button(this, "Start Backup Wizard", "btnBackup", 40, 176, 140);
  btnIgnore = Button(this, "Ignore Backup", "btnIgnore", 202, 176, 140);
  connect(btnBackup, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(btnIgnore, &QPushButton::clicked, this, [this] { done(mrIgnore); });
}

}  // namespace hx
