/*
 * Asks the user questions and shows messages through one replaceable interface. The Show, Ask and
 * Input helpers fill a PromptRequest and pass it to Prompts(), which is the installed object or
 * else a default: message boxes with a QApplication, standard error without one. Boxes open on the
 * UI thread only and are tracked while open, so CloseOpenPrompts can end them from outside; a
 * property on the box then tells the waiting code that the result is not the user's. After
 * CancelAllPrompts the box code opens nothing more and returns the cancelled answer.
 */
#include "controls/Prompt.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "foundation/UserMessage.h"

namespace hx {

namespace {

// Guards g_installed only; g_cancelled is atomic, and the list of open boxes stays on the UI
// thread.
std::mutex g_mutex;
IPrompts* g_installed = nullptr;
std::atomic<bool> g_cancelled{false};

// Open boxes (UI thread only).
std::vector<QPointer<QWidget>>& OpenBoxes() {
  static std::vector<QPointer<QWidget>> boxes;
  return boxes;
}

// Destroyed boxes leave null QPointers behind, which are swept out here. A message box that nobody
// waits for therefore needs no Untrack.
void Track(QWidget* w) {
  auto& boxes = OpenBoxes();
  std::erase_if(boxes, [](const QPointer<QWidget>& p) { return p.isNull(); });
  boxes.emplace_back(w);
}

void Untrack(QWidget* w) {
  std::erase_if(OpenBoxes(), [w](const QPointer<QWidget>& p) { return p.isNull() || p.data() == w; });
}

// A program with only a QCoreApplication or QGuiApplication, or with no application object yet,
// counts as having no widgets.
bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

bool OnUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

QString Title(const PromptRequest& r) {
  if (!r.title.empty()) return QString::fromStdString(r.title);
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("Halvorix") : name;
}

QMessageBox::Icon BoxIcon(PromptIcon icon) {
  switch (icon) {
    case PromptIcon::Information: return QMessageBox::Information;
    case PromptIcon::Warning: return QMessageBox::Warning;
    case PromptIcon::Error: return QMessageBox::Critical;
    case PromptIcon::Question: return QMessageBox::Question;
    case PromptIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

void ToStderr(const PromptRequest& r) {
  std::fprintf(stderr, "%s: %s\n", Title(r).toLocal8Bit().constData(), r.text.c_str());
}

// Prompts of a program without widgets: the text on standard error, the
// cancelled answer.
class StderrPrompts : public IPrompts {
 public:
  PromptResult Show(const PromptRequest& r) override {
    ToStderr(r);
    PromptResult out;
    out.answer = r.input ? PromptAnswer::Cancel : CancelledAnswer(r.buttons);
    out.value = r.value;
    return out;
  }
};

// Set on a box that CloseOpenPrompts ends, so that the code returning from exec() does not take
// the result code for the user's choice.
const char kCancelledProperty[] = "hxPromptCancelled";

// A window manager cuts a title wider than its window ("Ha...ix" over a short
// message): the box takes room for its title in a bold face beside the
// frame's icon and buttons.
void RoomForTitle(QMessageBox& box) {
  QFont bold = box.font();
  bold.setBold(true);
  const int title = QFontMetrics(bold).horizontalAdvance(box.windowTitle());
  // Room for the frame's icon and buttons grows with the font: a bold line height of 16 gives 4 *
  // 16 + 40 = 104 pixels, added to the title's own width.
  const int frame = 4 * QFontMetrics(bold).height() + 40;
  // The spacer sits in a new last row across all columns with zero height, so it widens the box
  // through its layout. Without a grid layout the box keeps its normal width.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(title + frame, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                  1, grid->columnCount());
}

PromptResult ShowOnUiThread(const PromptRequest& r) {
  PromptResult out;
  out.value = r.value;
  const PromptAnswer cancelled = r.input ? PromptAnswer::Cancel : CancelledAnswer(r.buttons);
  // The answer starts as the cancelled one, so the early returns below need not set it.
  out.answer = cancelled;
  if (g_cancelled) {
    ToStderr(r);
    return out;
  }

  if (r.input) {
    QInputDialog dlg;
    dlg.setWindowTitle(Title(r));
    dlg.setLabelText(QString::fromStdString(r.text));
    dlg.setTextValue(QString::fromStdString(r.value));
    dlg.setTextEchoMode(r.masked ? QLineEdit::Password : QLineEdit::Normal);
    dlg.setWindowFlag(Qt::WindowStaysOnTopHint);
    Track(&dlg);
    const int rc = dlg.exec();
    Untrack(&dlg);
    // Any other outcome leaves the value as the caller passed it in, whatever was typed.
    if (rc == QDialog::Accepted && !dlg.property(kCancelledProperty).toBool()) {
      out.answer = PromptAnswer::Ok;
      out.value = dlg.textValue().toStdString();
    }
    return out;
  }

  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (r.buttons) {
    case PromptButtons::Ok: buttons = QMessageBox::Ok; break;
    case PromptButtons::OkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case PromptButtons::YesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case PromptButtons::YesNoCancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
  }

  // Only a plain OK message may go unwaited, since its answer is known beforehand. The box lives
  // on the heap, deletes itself when closed, and Ok is returned before the user has reacted. For
  // other button sets the wait flag has no effect.
  if (r.buttons == PromptButtons::Ok && !r.wait) {
    auto* box = new QMessageBox(BoxIcon(r.icon), Title(r), QString::fromStdString(r.text), buttons);
    RoomForTitle(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setModal(false);
    Track(box);
    box->show();
    out.answer = PromptAnswer::Ok;
    return out;
  }

  QMessageBox box(BoxIcon(r.icon), Title(r), QString::fromStdString(r.text), buttons);
  RoomForTitle(box);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  Track(&box);
  const int rc = box.exec();
  Untrack(&box);
  if (box.property(kCancelledProperty).toBool()) return out;
  switch (rc) {
    case QMessageBox::Ok: out.answer = PromptAnswer::Ok; break;
    case QMessageBox::Yes: out.answer = PromptAnswer::Yes; break;
    case QMessageBox::No: out.answer = PromptAnswer::No; break;
    // The Cancel button also ends here: for both button sets that have it, the cancelled answer is
    // Cancel.
    default: out.answer = cancelled; break;
  }
  return out;
}

IPrompts& DefaultPrompts() {
  static MessageBoxPrompts boxes;
  static StderrPrompts text;
  // Chosen anew on each call, so prompts made before the QApplication exists go to standard error
  // and later ones to boxes.
  if (HaveWidgets()) return boxes;
  return text;
}

PromptResult Ask(PromptRequest r) { return Prompts().Show(r); }

}  // namespace

// The answer that commits to least: No for a yes/no question, Cancel where that button exists, and
// Ok where there is nothing else to say.
PromptAnswer CancelledAnswer(PromptButtons buttons) {
  switch (buttons) {
    case PromptButtons::Ok: return PromptAnswer::Ok;
    case PromptButtons::YesNo: return PromptAnswer::No;
    default: return PromptAnswer::Cancel;
  }
}

// Off the UI thread only a plain OK message reaches the screen. A question or input from there
// does not wait for the UI thread: its text goes to standard error and the caller gets the
// cancelled answer with the value unchanged.
PromptResult MessageBoxPrompts::Show(const PromptRequest& r) {
  if (OnUiThread() && HaveWidgets()) return ShowOnUiThread(r);
  PromptResult out;
  out.value = r.value;
  out.answer = r.input ? PromptAnswer::Cancel : CancelledAnswer(r.buttons);
  if (r.buttons == PromptButtons::Ok && !r.input && QCoreApplication::instance() && HaveWidgets()) {
    // A message from another thread: shown by the UI thread, nobody waits.
    PromptRequest copy = r;
    // The queued call runs after this method has returned, so it holds its own copy; clearing wait
    // keeps it from blocking the UI thread in exec().
    copy.wait = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [copy] { ShowOnUiThread(copy); }, Qt::QueuedConnection);
    return out;
  }
  ToStderr(r);
  return out;
}

IPrompts& Prompts() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The lock covers the pointer, not its use: the caller works with the object after the lock is
    // released, so whoever installed it must keep it alive until such calls are done.
    if (g_installed) return *g_installed;
  }
  return DefaultPrompts();
}

// Returns the previous object so that the caller can put it back; null brings the default prompts
// back. Ownership is not taken.
IPrompts* SetPrompts(IPrompts* prompts) {
  std::lock_guard<std::mutex> lock(g_mutex);
  IPrompts* old = g_installed;
  g_installed = prompts;
  return old;
}

void ShowMessage(PromptIcon icon, const std::string& text, const std::string& title, bool wait) {
  PromptRequest r;
  r.icon = icon;
  r.text = text;
  r.title = title;
  r.wait = wait;
  Ask(r);
}

void ShowInformation(const std::string& text, const std::string& title, bool wait) {
  ShowMessage(PromptIcon::Information, text, title, wait);
}
void ShowWarning(const std::string& text, const std::string& title, bool wait) {
  ShowMessage(PromptIcon::Warning, text, title, wait);
}
void ShowError(const std::string& text, const std::string& title, bool wait) {
  ShowMessage(PromptIcon::Error, text, title, wait);
}

bool AskYesNo(const std::string& text, PromptIcon icon, const std::string& title) {
  PromptRequest r;
  r.buttons = PromptButtons::YesNo;
  r.icon = icon;
  r.text = text;
  r.title = title;
  // False covers more than a No: a closed, cancelled or unshown question gives it too.
  return Ask(r).answer == PromptAnswer::Yes;
}

PromptAnswer AskYesNoCancel(const std::string& text, PromptIcon icon, const std::string& title) {
  PromptRequest r;
  r.buttons = PromptButtons::YesNoCancel;
  r.icon = icon;
  r.text = text;
  r.title = title;
  return Ask(r).answer;
}

bool AskOkCancel(const std::string& text, PromptIcon icon, const std::string& title) {
  PromptRequest r;
  r.buttons = PromptButtons::OkCancel;
  r.icon = icon;
  r.text = text;
  r.title = title;
  return Ask(r).answer == PromptAnswer::Ok;
}

namespace {
bool Input(const std::string& title, const std::string& prompt, std::string& value, bool masked) {
  PromptRequest r;
  r.buttons = PromptButtons::OkCancel;
  r.icon = PromptIcon::Question;
  r.input = true;
  r.masked = masked;
  r.title = title;
  r.text = prompt;
  r.value = value;
  const PromptResult res = Ask(r);
  // The caller's string changes only on Ok.
  if (res.answer != PromptAnswer::Ok) return false;
  value = res.value;
  return true;
}
}  // namespace

bool InputText(const std::string& title, const std::string& prompt, std::string& value) {
  return Input(title, prompt, value, false);
}

bool InputPassword(const std::string& title, const std::string& prompt, std::string& value) {
  return Input(title, prompt, value, true);
}

void RouteUserMessagesToPrompts() {
  // Not waiting lets the code that reports a message carry on while the box is open.
  SetUserMessageHandler([](const std::string& text) { ShowInformation(text, {}, false); });
}

// Runs a caller's own dialog under the same cancelling rules as the built-in boxes. Call it on the
// UI thread, where the list of open boxes lives.
int ExecModal(QDialog& dialog) {
  if (g_cancelled) return QDialog::Rejected;
  Track(&dialog);
  const int rc = dialog.exec();
  Untrack(&dialog);
  if (dialog.property(kCancelledProperty).toBool()) {
    // The mark is removed because the dialog belongs to the caller and may be run again; left in
    // place, it would turn the next result into Rejected as well.
    dialog.setProperty(kCancelledProperty, QVariant());
    return QDialog::Rejected;
  }
  return rc;
}

void CloseOpenPrompts() {
  // From another thread the work is only queued, so the boxes may still be open when this returns.
  if (!OnUiThread()) {
    if (QCoreApplication::instance())
      QMetaObject::invokeMethod(QCoreApplication::instance(), [] { CloseOpenPrompts(); }, Qt::QueuedConnection);
    return;
  }
  // Closing may start other work; take the list first.
  std::vector<QPointer<QWidget>> boxes;
  boxes.swap(OpenBoxes());
  for (const QPointer<QWidget>& p : boxes) {
    if (p.isNull()) continue;
    // Marked before it is closed, so code that runs as the dialog ends already finds the mark.
    p->setProperty(kCancelledProperty, true);
    if (auto* dlg = qobject_cast<QDialog*>(p.data())) dlg->reject();
    else p->close();
  }
}

void CancelAllPrompts() {
  // The flag goes up before the boxes close, so a prompt requested as a result of the closing is
  // answered as cancelled instead of opening a new box. Nothing here lowers it again.
  g_cancelled = true;
  CloseOpenPrompts();
}

bool PromptsCancelled() { return g_cancelled; }

}  // namespace hx
