/*
 * Builds the verifier's window and fills it when it is shown. The constructor lays out the
 * controls without testing any files; showEvent then calls FormShow, which runs the check on the
 * paths in ConfigRecord and sets the memo's font and text and the visible face. Those paths must
 * therefore be set before the window is shown. The controls are children of the form, so Qt
 * deletes them with it.
 */
#include "verifier/VerifyMain.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "foundation/Records.h"

namespace hx {

namespace {

constexpr int kClientWidth = 360;
constexpr int kClientHeight = 232;
constexpr int kFaceWidth = 61;
constexpr int kFaceHeight = 60;

// A memo whose text keeps clear of the button at the bottom, which sits on
// top of it; the result texts begin with short or blank lines beside the face.
class VerifyMemo : public QPlainTextEdit {
 public:
  // The 32 pixels clear the button, whose top edge lies 31 above the window's bottom.
  explicit VerifyMemo(QWidget* parent) : QPlainTextEdit(parent) { setViewportMargins(0, 0, 0, 32); }
};

// A yellow face: smiling, or with an open, round mouth.
QPixmap PaintFace(bool happy) {
  QPixmap pm(kFaceWidth, kFaceHeight);
  // A new pixmap's contents are undefined, so the part around the head must be filled; white
  // matches Panel1.
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF head(3.5, 3, 54, 54);
  p.setPen(QPen(QColor(120, 90, 0), 2));
  p.setBrush(QColor(255, 214, 0));
  p.drawEllipse(head);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 30, 0));
  p.drawEllipse(QRectF(19, 18, 6, 9));
  p.drawEllipse(QRectF(36, 18, 6, 9));
  if (happy) {
    QPainterPath smile;
    smile.moveTo(17, 35);
    smile.cubicTo(22, 47, 39, 47, 44, 35);
    p.setPen(QPen(QColor(40, 30, 0), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(smile);
  } else {
    p.setPen(QPen(QColor(40, 30, 0), 2));
    p.setBrush(QColor(120, 20, 20));
    p.drawEllipse(QRectF(23.5, 34, 14, 14));
  }
  return pm;
}

QLabel* Face(QWidget* parent, bool happy, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setPixmap(PaintFace(happy));
  l->setGeometry(0, 0, kFaceWidth, kFaceHeight);
  return l;
}

}  // namespace

TfrmVerifyMain::TfrmVerifyMain(QWidget* parent) : QDialog(parent) {
  setObjectName("frmVerifyMain");
  setWindowTitle("Halvorix Installation Verify");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                 Qt::WindowTitleHint);
  setFixedSize(kClientWidth, kClientHeight);

  // Later siblings are stacked above earlier ones, so the memo, which covers the whole window, has
  // to be created before the panel and the button.
  Memo1 = new VerifyMemo(this);
  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(0, 0, kClientWidth, kClientHeight);
  QFont memoFont("Arial");
  memoFont.setPixelSize(11);
  Memo1->setFont(memoFont);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setAutoFillBackground(true);
  QPalette white = Panel1->palette();
  white.setColor(QPalette::Window, Qt::white);
  Panel1->setPalette(white);
  Panel1->setGeometry(kClientWidth - kFaceWidth - 8, 4, kFaceWidth, kFaceHeight);
  // Both faces fill the same place in the panel, and imgSad, made last, covers imgGlad until
  // FormShow hides one.
  imgGlad = Face(Panel1, true, "imgGlad");
  imgSad = Face(Panel1, false, "imgSad");

  Button1 = new QPushButton("Ok", this);
  Button1->setObjectName("Button1");
  QFont bold("Arial");
  bold.setBold(true);
  Button1->setFont(bold);
  Button1->setGeometry((kClientWidth - 75) / 2, kClientHeight - 31, 75, 25);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &TfrmVerifyMain::Button1Click);

  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TfrmVerifyMain::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show event comes from the window system, such as when a minimised window is
  // restored, and does not repeat the check.
  if (!event->spontaneous()) FormShow();
}

void TfrmVerifyMain::FormShow() {
  // Each show checks afresh: the memo and the faces start as the form did.
  const TVerifyResult r = CheckInstallation(ConfigRecord.InstallPath, ConfigRecord.DataPath);
  QFont font("Arial");
  font.setPixelSize(11);
  imgGlad->setVisible(true);
  imgSad->setVisible(true);
  if (r.Success) {
    imgSad->setVisible(false);
    font = QFont("Arial");
    font.setPointSize(12);
    font.setBold(true);
  } else {
    imgGlad->setVisible(false);
  }
  Memo1->setFont(font);
  QStringList lines;
  for (const auto& l : r.Lines) lines << QString::fromStdString(l);
  // Replaces the whole text, so nothing of an earlier result remains.
  Memo1->setPlainText(lines.join('\n'));
}

void TfrmVerifyMain::Button1Click() { close(); }

}  // namespace hx
