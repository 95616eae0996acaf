/*
 * Lays out a fixed-size window and hands each click to HullbrushCore, which changes its own state
 * and calls the 3D view. The handlers run through Guarded, which turns an exception into an error
 * box and then calls Sync to copy the core's fields into the controls. The constructor therefore
 * has to create the controls before the core, because FormCreate ends in the first Sync. FormShow
 * takes effect once, from a timer after the first show event or from a direct call, and from then
 * on Sync also drives the current-boat label and button.
 */
#include "modeleditor/Hullbrush.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <exception>

#include "controls/Colors.h"
#include "controls/Prompt.h"
#include "foundation/ColourText.h"
#include "foundation/Language.h"

namespace hx {

namespace {

constexpr int kFormWidth = 820;
constexpr int kFormHeight = 560;
constexpr int kPanelWidth = 190;
constexpr int kStatusHeight = 22;

}  // namespace

TShape::TShape(QWidget* parent) : QWidget(parent) { setFixedSize(30, 30); }

// Sync calls this for all five swatches after each handler, so an unchanged colour returns early
// and causes no repaint.
void TShape::SetColour(int32_t colour) {
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

void TShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(ToQColor(colour_));
  // The 1.5 inset keeps the outline inside the widget: at 30 pixels the ellipse runs from 1.5 to
  // 28.5, and half the pen's width adds 0.5 on either side.
  p.drawEllipse(QRectF(1.5, 1.5, width() - 3, height() - 3));
}

TfrmHullbrush::TfrmHullbrush(const std::vector<std::string>& args, QWidget* viewWidget, IBoatView* view,
                             std::function<void()> notify, QWidget* parent)
    : QWidget(parent) {
  setObjectName("frmHullbrush");
  setWindowTitle("Boat Model Editor");
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMinimizeButtonHint);
  setFixedSize(kFormWidth, kFormHeight);

  // Both choosers are set before a click can arrive and return nullopt on cancel. A caller may
  // replace them once the constructor is done.
  ChooseModelFile = [this](const std::string& folder) -> std::optional<std::string> {
    QFileDialog dlg(this, {}, QString::fromStdString(folder), "Models (*.3ds *.obj *.3DS *.OBJ)");
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    if (ExecModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return dlg.selectedFiles().first().toStdString();
  };
  ChooseColour = [this](int32_t initial) -> std::optional<int32_t> {
    QColorDialog dlg(ToQColor(initial), this);
    if (ExecModal(dlg) != QDialog::Accepted) return std::nullopt;
    return FromQColor(dlg.selectedColor());
  };

  GLSceneViewer1 = viewWidget;
  // The form becomes the view's parent and deletes it with its other children, unless someone
  // deletes the view first.
  GLSceneViewer1->setParent(this);
  GLSceneViewer1->setObjectName("GLSceneViewer1");
  // The view gets what the panel and the status line leave: 820 - 190 = 630 wide and 560 - 22 =
  // 538 high.
  GLSceneViewer1->setGeometry(0, 0, kFormWidth - kPanelWidth, kFormHeight - kStatusHeight);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setGeometry(kFormWidth - kPanelWidth, 0, kPanelWidth, kFormHeight - kStatusHeight);

  lblInfo = new QLabel("Select colours to apply", Panel1);
  lblInfo->setObjectName("lblInfo");
  lblInfo->setGeometry(10, 10, kPanelWidth - 20, 20);

  // These hold until the Sync at the end of construction, which puts the core's swatches in their
  // place.
  const int32_t initial[5] = {kClRed, kClBlue, kClBlack, kClSilver, kClGray};
  for (int k = 0; k < 5; ++k) {
    // Rows are 42 apart: the first swatch starts at 42, the fifth at 210 and ends at 240, above
    // the label at 256.
    const int y = 42 + k * 42;
    Shapes[size_t(k)] = new TShape(Panel1);
    Shapes[size_t(k)]->setObjectName(QString("Shape%1").arg(k + 1));
    Shapes[size_t(k)]->move(16, y);
    Shapes[size_t(k)]->SetColour(initial[k]);
    btnMats[size_t(k)] = new QPushButton(QString("Colour %1").arg(k + 1), Panel1);
    btnMats[size_t(k)]->setObjectName(QString("btnMat%1").arg(k + 1));
    btnMats[size_t(k)]->setGeometry(60, y + 2, 110, 26);
    // k is captured by value, since the loop variable is gone when the click comes. Handlers count
    // colours from 1, the arrays from 0.
    connect(btnMats[size_t(k)], &QPushButton::clicked, this, [this, k] { btnMatClick(k + 1); });
  }

  lblCurrent = new QLabel("Current Halvorix Boat", Panel1);
  lblCurrent->setObjectName("lblCurrent");
  lblCurrent->setGeometry(10, 256, kPanelWidth - 20, 20);
  QPalette green = lblCurrent->palette();
  green.setColor(QPalette::WindowText, QColor(0, 128, 0));
  lblCurrent->setPalette(green);
  QFont bold = lblCurrent->font();
  bold.setBold(true);
  lblCurrent->setFont(bold);

  grpBoat = new QGroupBox("Fishingboat2", Panel1);
  grpBoat->setObjectName("grpBoat");
  grpBoat->setGeometry(8, 284, kPanelWidth - 16, 236);
  // Needs grpBoat to exist. The width is 190 - 36 = 154, which leaves 10 on both sides of the 174
  // wide box.
  auto button = [this](const char* text, const char* name, int y) {
    auto* b = new QPushButton(text, grpBoat);
    b->setObjectName(name);
    b->setGeometry(10, y, kPanelWidth - 36, 30);
    return b;
  };
  btnLoadModel = button("Load Boat Model", "btnLoadModel", 26);
  btnReset = button("Reset Colours", "btnReset", 66);
  btnSave = button("Save Changes", "btnSave", 106);
  btnCustom = button("Custom Boats ?", "btnCustom", 146);
  btnCurrent = button("Make Boat Current", "btnCurrent", 186);
  btnCurrent->setToolTip("This boat will be  the boat  loaded into Halvorix by default");
  btnReset->setEnabled(false);
  btnSave->setEnabled(false);
  btnCurrent->setEnabled(false);
  connect(btnLoadModel, &QPushButton::clicked, this, [this] { btnLoadModelClick(); });
  connect(btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnCustom, &QPushButton::clicked, this, [this] { btnCustomClick(); });
  connect(btnCurrent, &QPushButton::clicked, this, [this] { btnCurrentClick(); });

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setGeometry(0, kFormHeight - kStatusHeight, kFormWidth, kStatusHeight);

  core_ = std::make_unique<HullbrushCore>(
      *view, [](const std::string& text) { ShowInformation(text); }, std::move(notify));
  // An exception from FormCreate ends in an error box instead of leaving the constructor.
  Guarded("FormCreate", [&] { core_->FormCreate(args); });
  // Until the first show, the label and the button keep their start state.
  lblCurrent->setVisible(true);
  // Sync leaves this button alone while shown_ is false, even when a "boat:" model could already
  // be made current.
  btnCurrent->setEnabled(false);

  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

TfrmHullbrush::~TfrmHullbrush() = default;

// Sync stands outside the try, so the controls also show whatever the core changed before it
// threw. A return inside fn leaves only the lambda and still reaches Sync. Exceptions not derived
// from std::exception pass through.
void TfrmHullbrush::Guarded(const char* handler, const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    ShowError(std::string("Error in ") + handler + ". Error = " + e.what());
  }
  Sync();
}

// Copies one way, from core to controls, and copies everything, so a handler need not know which
// fields its call changed. core_ must be set.
void TfrmHullbrush::Sync() {
  const HullbrushCore& c = *core_;
  lblInfo->setText(QString::fromStdString(c.InfoText));
  for (size_t k = 0; k < 5; ++k) {
    Shapes[k]->SetColour(c.Swatch[k]);
    btnMats[k]->setEnabled(c.ColourButtonsEnabled);
    btnMats[k]->setText(QString::fromStdString(c.ColourButtonCaption(int(k) + 1)));
  }
  btnReset->setText(QString::fromStdString(c.ResetCaption()));
  btnReset->setEnabled(c.ResetEnabled);
  btnSave->setEnabled(c.SaveEnabled);
  if (shown_) {
    lblCurrent->setVisible(c.CurrentVisible);
    btnCurrent->setEnabled(c.CurrentEnabled);
  }
  grpBoat->setTitle(QString::fromStdString(c.BoatCaption));
  StatusBar1->showMessage(QString::fromStdString(c.StatusText));
}

// Spontaneous show events come from the window system, for example on restoring a minimised
// window, and start nothing. The timer tests shown_ again because FormShow may have been called
// directly in the meantime. It is tied to this, so it does not fire after the form is gone.
void TfrmHullbrush::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Once the window is on the screen, so that its messages come up over it.
  if (!shown_ && !event->spontaneous())
    QTimer::singleShot(0, this, [this] {
      if (!shown_) FormShow(UserDefaultLangId());
    });
}

void TfrmHullbrush::FormShow(int userLangId) {
  if (shown_) return;
  // Set before the core runs, so that the Sync inside Guarded already updates the label and the
  // button, and a second call made meanwhile returns at once.
  shown_ = true;
  Guarded("FormShow", [&] { core_->FormShow(userLangId); });
}

void TfrmHullbrush::btnLoadModelClick() {
  Guarded("btnLoadModelClick", [&] {
    const auto chosen = ChooseModelFile(core_->InitialFolder);
    if (!chosen) return;  // the model shown stays
    core_->LoadModelFile(*chosen);
  });
}

// k must be 1 to 5, as the swatch is read here before ColourChosen checks the range. A cancelled
// dialog is passed on too, as nullopt.
void TfrmHullbrush::btnMatClick(int k) {
  Guarded("btnMatClick", [&] {
    const auto colour = ChooseColour(core_->Swatch[size_t(k - 1)]);
    core_->ColourChosen(k, colour);
  });
}

void TfrmHullbrush::btnSaveClick() {
  // The result can be dropped: on failure the core has shown the message and left SaveEnabled set,
  // which Sync then copies.
  Guarded("btnSaveClick", [&] { core_->Save(); });
}

void TfrmHullbrush::btnResetClick() {
  Guarded("btnResetClick", [&] { core_->Reset(); });
}

void TfrmHullbrush::btnCurrentClick() {
  Guarded("btnCurrentClick", [&] { core_->MakeCurrent(); });
}

void TfrmHullbrush::btnCustomClick() {
  Guarded("btnCustomClick", [&] { ShowInformation(HullbrushCore::CustomBoatsText()); });
}

}  // namespace hx
