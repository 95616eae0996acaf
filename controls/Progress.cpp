/*
 * Turns numeric messages from any thread into label texts, bar positions and window visibility.
 * Post applies a message or queues it, Perform picks the handler by message number, and the
 * handler decides from wParam, or from the signs of both parameters, what lParam means. Showing
 * and hiding go through wanted_, which records the last request; Place weighs it against open
 * modal dialogs, and the application-wide event filter repeats that decision when such a dialog
 * goes away.
 */
#include "controls/Progress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cstdlib>

#include "controls/Colors.h"
#include "controls/Guarded.h"
#include "controls/KVXPanel.h"
#include "foundation/Format.h"
#include "foundation/Records.h"

namespace hx {

namespace {

std::string Counted(int v) { return FormatFloat("#,###,##0", v); }

}  // namespace

TProgressFrm::TProgressFrm(QWidget* parent, int edition)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
  // Shown while the user works: the keys stay with the window they were
  // typed in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  edition_ = edition >= 0 ? edition : AppClass.Edition;
  setObjectName("ProgressFrm");
  setWindowTitle("Progress");
  setFixedSize(331, 117);
  panel_ = new TKVXPanel(this);
  panel_->setGeometry(0, 0, 331, 117);
  panel_->SetBevelWidth(2);

  struct Def {
    const char* name;
    const char* caption;
    int x, y, w;
    bool value;  // tag 2
  };
  // The message handlers look labels up with labels_[name] and use the pointer at once, so each
  // name they use must stand in this table: operator[] would add a null entry for an unknown one.
  const Def defs[] = {
      {"lblDP", "Depth Pts:", 10, 8, 70, false},      {"lblPoints", "0", 82, 8, 80, true},
      {"lblBP", "Bkgrd Pts:", 10, 24, 70, false},     {"lblEtopo", "0", 82, 24, 80, true},
      {"lblLP", "Land Pts:", 10, 40, 70, false},      {"lblLand", "0", 82, 40, 80, true},
      {"lblhardness", "Hard Pts:", 170, 8, 72, false}, {"lblHardCt", "0", 244, 8, 80, true},
      {"lblRoughness", "Rough Pts:", 170, 24, 72, false}, {"lblRoughCt", "0", 244, 24, 80, true},
      {"lblML", "Marks Lines:", 170, 40, 72, false},  {"lblMarkCt", "0", 244, 40, 80, true},
      {"lblStep", "Process", 10, 60, 70, false},      {"pbarlbl", "", 82, 60, 240, true},
      {"lblProgress", "Progress", 10, 84, 70, false},
  };
  for (const Def& d : defs) {
    auto* l = new QLabel(QString::fromUtf8(d.caption), panel_);
    l->setObjectName(d.name);
    l->setGeometry(d.x, d.y, d.w, 15);
    // SetDarkMode reads the tag back to give value labels (2) another text colour than captions
    // (0).
    l->setProperty("tag", d.value ? 2 : 0);
    labels_[d.name] = l;
  }
  bar_ = new QProgressBar(panel_);
  bar_->setObjectName("ProgressBar1");
  bar_->setGeometry(82, 84, 238, 16);
  bar_->setTextVisible(false);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  FormCreate();
  SetDarkMode(false);
  // Modal dialogs are watched, so the window never covers one.
  qApp->installEventFilter(this);
}

void TProgressFrm::FormCreate() { panel_->SetColor(edition_ == 1 ? clDarkGreen : clDarkGrey); }

void TProgressFrm::SetDarkMode(bool dark) {
  dark_ = dark;
  // Edition 1 keeps its green face in both modes; only the text colours change there.
  const TColor face = edition_ == 1 ? clDarkGreen : (dark ? clDarkGrey : clBtnFace);
  panel_->SetColor(face);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(face));
  setPalette(pal);
  for (auto& [name, l] : labels_) {
    QPalette lp = l->palette();
    const bool value = l->property("tag").toInt() == 2;
    lp.setColor(QPalette::WindowText, ToQColor(value ? (dark ? clAqua : clBlue) : (dark ? clWhite : clBlack)));
    l->setPalette(lp);
  }
}

QLabel* TProgressFrm::Label(const std::string& name) const {
  auto it = labels_.find(name);
  return it == labels_.end() ? nullptr : it->second;
}

std::string TProgressFrm::LabelText(const std::string& name) const {
  QLabel* l = Label(name);
  return l ? l->text().toStdString() : std::string();
}

void TProgressFrm::Post(int message, int wParam, int lParam) {
  // At once on the UI thread, unless messages of other threads are still
  // queued: then behind them, so the order of posting holds.
  if (QThread::currentThread() == thread() && queued_.load() == 0) {
    Perform(message, wParam, lParam);
    return;
  }
  // Counted before it is queued, so a later post from the UI thread sees it and queues behind it.
  ++queued_;
  QMetaObject::invokeMethod(
      this,
      [this, message, wParam, lParam] {
        // Taken off before the message is applied, so the count stays right even when Perform
        // throws, and a post made inside Perform can apply at once if nothing else waits.
        --queued_;
        Guarded("Progress", [&] { Perform(message, wParam, lParam); });
      },
      Qt::QueuedConnection);
}

void TProgressFrm::Perform(int message, int wParam, int lParam) {
  if (message == kProgressBarMessage) WMProgress(wParam, lParam);
  else if (message == kProgressMessage) WMProgress2(wParam, lParam);
}

void TProgressFrm::Step(const char* text) {
  QLabel* l = labels_["pbarlbl"];
  l->setText(QString::fromUtf8(text));
  // Shown at once: the sender may keep the UI thread busy.
  if (isVisible()) l->repaint();
}

void TProgressFrm::SetCount(const char* label, int value) {
  labels_[label]->setText(QString::fromStdString(Counted(value)));
}

void TProgressFrm::SetBar(int maximum, int position) {
  // The maximum goes first because the position is clamped to it, and QProgressBar ignores a value
  // outside its range. A maximum of 0 makes the range 0 to 0, which Qt draws as a busy indicator.
  bar_->setMaximum(std::max(0, maximum));
  bar_->setValue(std::clamp(position, 0, bar_->maximum()));
}

void TProgressFrm::ShowWindow() {
  wanted_ = true;
  Place();
}

void TProgressFrm::HideWindow() {
  wanted_ = false;
  hide();
}

bool TProgressFrm::ModalDialogShown(const QWidget* leaving) const {
  // The leaving dialog is skipped so that one whose hide event is being handled cannot keep the
  // window hidden.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this && w != leaving && w->isModal() && w->isVisible()) return true;
  return false;
}

void TProgressFrm::Place(const QWidget* leaving) {
  if (!wanted_ || ModalDialogShown(leaving)) {
    hide();
    return;
  }
  if (isVisible()) return;
  // Centred on the screen the first time; where it was left afterwards.
  if (!placed_) {
    // Centre minus half the window gives the top-left corner: an available area of 1920 x 1040 at
    // 0,0 has its centre at 959,519, this 331 x 117 window at 165,58, so it moves to 794,461.
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    placed_ = true;
  }
  show();
}

bool TProgressFrm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  if (t == QEvent::Show || t == QEvent::Hide) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w != this && w->isWindow() && w->isModal()) {
      // Hiding here leaves wanted_ alone, so Place can bring the window back once the dialog
      // hides.
      if (t == QEvent::Show)
        hide();
      else
        Place(w);
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The signs select the action: w > 0 moves the bar to l; w < 0 with a non-zero l starts rendering;
// w = 0 starts extracting for l < 0 and gridding for l > 0; l = 0 with w <= 0 hides the window.
void TProgressFrm::WMProgress(int w, int l) {
  if (w > 0) {
    bar_->setValue(std::clamp(l, 0, bar_->maximum()));
    if (isVisible()) bar_->repaint();
  } else if (w < 0 && l != 0) {
    Step("Rendering...");
    // The start position of 50 is clamped to the maximum: l = -200 gives 50 of 200, l = -30 gives
    // 30 of 30.
    SetBar(std::abs(l), 50);
    ShowWindow();
  } else if (w == 0 && l < 0) {
    Step("Extracting...");
    for (const char* n : {"lblEtopo", "lblLand", "lblMarkCt", "lblRoughCt", "lblHardCt"}) labels_[n]->clear();
    SetBar(std::abs(l), 0);
    ShowWindow();
  } else if (w == 0 && l > 0) {
    Step("Gridding...");
    // Only the maximum changes; the bar keeps its position unless that falls outside the new
    // range, where Qt resets it.
    bar_->setMaximum(l);
    ShowWindow();
  } else {
    HideWindow();
  }
}

void TProgressFrm::WMProgress2(int w, int l) {
  // A positive w is no command code: whatever its value, l is the count for lblPoints.
  if (w > 0) {
    SetCount("lblPoints", l);
    return;
  }
  switch (w) {
    case -1000: HideWindow(); break;
    case -102:
      bar_->setValue(0);
      ShowWindow();
      bar_->setValue(std::clamp(l, 0, bar_->maximum()));
      break;
    case -101:
      SetBar(std::abs(l), 0);
      ShowWindow();
      labels_["lblEtopo"]->setText("processing...");
      break;
    // Kept for Count() only; nothing in the window changes.
    case -100: count_ = l; break;
    case -19: SetCount("lblMarkCt", l); break;
    case -18:
      // The caption is set again each time because -16 blanks it together with the count; -15 does
      // the same for hardness.
      labels_["lblRoughness"]->setText("Rough Pts:");
      SetCount("lblRoughCt", l);
      break;
    case -17:
      if (isVisible()) {
        labels_["lblStep"]->repaint();
        labels_["lblProgress"]->repaint();
      }
      Step("Loading..please wait");
      break;
    case -16:
      for (const char* n : {"lblRoughness", "lblRoughCt", "lblhardness", "lblHardCt"}) labels_[n]->clear();
      break;
    case -15:
      labels_["lblhardness"]->setText("Hard Pts:");
      SetCount("lblHardCt", l);
      break;
    case -14: Step("Processing roughness/hardness..."); break;
    case -13: Step("Extracting roughness/hardness..."); break;
    case -12: Step("Checking database for updates please wait..."); break;
    case -11: Step("Loading data please wait..."); break;
    case -10:
      if (isVisible()) {
        labels_["lblStep"]->repaint();
        labels_["lblProgress"]->repaint();
      }
      Step("Starting Halvorix..please wait");
      break;
    case -9:
      Step("Upgrading dabatase..please wait");
      labels_["lblEtopo"]->setText(QString::fromStdString("Stage: " + Counted(l)));
      break;
    case -8: SetCount("lblLand", l); break;
    case -7: labels_["lblPoints"]->setText("wide area view"); break;
    case -6: SetCount("lblEtopo", l); break;
    case -5:
    case -4: Step("Gridding......"); break;
    case -3: Step("Extracting...Processing.."); break;
    case -2: Step("Extracting...Loading..."); break;
    case -1: Step("Extracting...Etopo..."); break;
    default: break;
  }
}

}  // namespace hx
