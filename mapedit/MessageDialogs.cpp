/*
 * Builds three small always-on-top message windows in code and handles how each of them ends. The
 * progress window is one shared object reached through gProgress: Instance makes it when there is
 * none, and closing or destroying it clears the pointer so that the next Instance call makes
 * another. The timed note starts its own timer while it is built and closes itself when that
 * fires. The question window reports through choice_, which Choose sets, and not through the
 * dialog's result code.
 */
#include "mapedit/MessageDialogs.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "controls/Prompt.h"
#include "foundation/Records.h"

namespace hx {
namespace {
TdlgProgress* gProgress = nullptr;
}

// ---- TdlgProgress -----------------------------------------------------------

TdlgProgress::TdlgProgress() : QDialog(nullptr) {
  setObjectName("dlgProgress");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowContextHelpButtonHint | Qt::WindowStaysOnTopHint);
  // The title is read once, when the window is made; a later change shows only in the next window.
  setWindowTitle(QString::fromStdString(AppClass.Title.empty() ? std::string("Halvorix") : AppClass.Title));
  setFixedSize(270, 46);
  Label1 = new QLabel("Updating please wait....", this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(0, 0, 270, 46);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignCenter);
  QFont f = Label1->font();
  f.setPixelSize(17);
  Label1->setFont(f);
  message_ = "Updating please wait....";
}

TdlgProgress::~TdlgProgress() {
  // The comparison matters: closeEvent has already cleared the pointer and Qt deletes the closed
  // window later, so by now gProgress may point to a newer window that must stay registered.
  if (gProgress == this) gProgress = nullptr;
}

TdlgProgress& TdlgProgress::Instance() {
  if (!gProgress) gProgress = new TdlgProgress();
  return *gProgress;
}

TdlgProgress* TdlgProgress::Current() { return gProgress; }

void TdlgProgress::SetMessage(const std::string& text) {
  message_ = text;
  Label1->setText(QString::fromStdString(text));
  // repaint draws at once, where update would wait for the event loop. A hidden window needs
  // neither, as showing it paints it.
  if (isVisible()) Label1->repaint();  // long work follows on this thread
}

void TdlgProgress::closeEvent(QCloseEvent* e) {
  // Freed after the close; from now on the next use makes a new window.
  if (gProgress == this) gProgress = nullptr;
  QDialog::closeEvent(e);
}

// ---- TdlgMsg ----------------------------------------------------------------

TdlgMsg::TdlgMsg(QWidget* owner) : QDialog(owner) {
  setObjectName("dlgMsg");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  setWindowTitle("Halvorix 3D");
  setFixedSize(392, 104);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(128, 255, 255));
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);
  auto* bevel = new QFrame(this);
  bevel->setObjectName("Bevel1");
  bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  bevel->setGeometry(8, 8, 376, 88);
  lblMsg = new QLabel("Message to you", this);
  lblMsg->setObjectName("lblMsg");
  lblMsg->setGeometry(20, 22, 353, 61);
  lblMsg->setWordWrap(true);
  lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Timer1 = new QTimer(this);
  Timer1->setInterval(5000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
}

void TdlgMsg::Timer1Timer() {
  // The timer repeats, so it is stopped before the close; otherwise it could fire again before the
  // deferred deletion.
  Timer1->stop();
  close();  // freed by the close
}

// ---- TdlgMessage ------------------------------------------------------------

TdlgMessage::TdlgMessage(QWidget* owner) : QDialog(owner) {
  setObjectName("dlgMessage");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  setWindowTitle(QString::fromStdString(AppClass.Title));
  setFixedSize(340, 100);
  lblMsg = new QLabel(this);
  lblMsg->setObjectName("lblMsg");
  lblMsg->setGeometry(12, 8, 316, 48);
  lblMsg->setWordWrap(true);
  lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Buttons are 75 wide and start 95 apart, which leaves gaps of 20; layout 1 keeps that gap with
  // 88 and 183.
  const int lefts[] = {36, 131, 226};
  QPushButton** buttons[] = {&btnMsg1, &btnMsg2, &btnMsg3};
  const char* names[] = {"btnMsg1", "btnMsg2", "btnMsg3"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(i == 2 ? "Cancel" : "", this);
    b->setObjectName(names[i]);
    b->setGeometry(lefts[i], 64, 75, 26);
    b->setAutoDefault(false);
    *buttons[i] = b;
  }
  connect(btnMsg1, &QPushButton::clicked, this, [this] { btnMsg1Click(); });
  connect(btnMsg2, &QPushButton::clicked, this, [this] { btnMsg2Click(); });
  connect(btnMsg3, &QPushButton::clicked, this, [this] { btnMsg3Click(); });
}

void TdlgMessage::SetButtonLayout(int32_t layout) {
  layout_ = layout;
  // Any other value is only stored and moves nothing.
  if (layout == 1) {
    btnMsg3->hide();
    btnMsg1->move(88, btnMsg1->y());
    btnMsg2->move(183, btnMsg2->y());
  }
}

void TdlgMessage::Choose(int32_t choice) {
  // Set before done, which ends a modal run and lets the caller go on to read it.
  choice_ = choice;
  done(mrCancel);  // a closed window's result; callers read the choice
}

}  // namespace hx
