/*
 * Lets the user pick colours from a generated picture and saves them as a named depth palette.
 * TPaletteCreator keeps the picks, paints the example strip and makes the file lines; TdlgPalette
 * feeds it. Mouse moves record the colour under the pointer, a click adds that colour, and saving
 * writes the file, tells the chart and then closes. Picks sit in slots 1 upwards, with slot 0
 * repeating the first, so each band can look one slot back.
 */
#include "mapedit/PaletteCreator.h"

#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <functional>

#include "controls/Prompt.h"
#include "foundation/ColourText.h"
#include "foundation/Records.h"
#include "mapedit/ChartWindow.h"
#include "platform/CaseFs.h"
#include "store/DepthPalette.h"

namespace hx {
namespace {

// Image1 is given this same size, so mouse positions index the picture's pixels without scaling.
constexpr int kPictureWidth = 240;
constexpr int kPictureHeight = 461;

// A widget that paints through a callback and reports the mouse.
class TPaintArea : public QWidget {
 public:
  // Tracking delivers moves with no button held, which the colour preview depends on.
  explicit TPaintArea(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }
  std::function<void(QPainter&)> OnPaint;
  std::function<void(int, int)> OnMove;
  std::function<void()> OnClick;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (OnPaint) OnPaint(p);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (OnMove) OnMove(int(e->position().x()), int(e->position().y()));
  }
  // Reports the position on the press too, so a click without a move before it still uses the
  // right pixel.
  void mousePressEvent(QMouseEvent* e) override {
    if (OnMove) OnMove(int(e->position().x()), int(e->position().y()));
  }
  // Counts as a click only when the left button is let go inside the widget; dragging off cancels
  // it.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick) OnClick();
  }
};

QPushButton* Button(QWidget* parent, const char* name, const char* caption, int left) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  // Keeps Enter from pressing this button, since buttons in a QDialog are auto-default otherwise.
  b->setAutoDefault(false);
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(10);
  b->setFont(f);
  b->setGeometry(left, 9, 75, 25);
  return b;
}

bool UsEnglish() {
  const QLocale l = QLocale::system();
  return l.language() == QLocale::English && l.territory() == QLocale::UnitedStates;
}

}  // namespace

// ---------------------------------------------------------------------------

bool TPaletteCreator::AddColour(int32_t colour) {
  // At the limit nothing changes. Slots 0 to kMaxColours are used, so the array needs one more
  // entry than the limit.
  if (FPickedCount >= kMaxColours) return false;
  ++FPickedCount;
  FPicked[size_t(FPickedCount)] = {FPickedCount, colour};
  if (FPickedCount == 1) FPicked[0] = {1, colour};
  return true;
}

// Bands run top down in pick order. With three picks and height 459 each is 153 high: the second
// fades from pick 1 to pick 2 when continuous, and is plain pick 2 otherwise. The first is always
// plain, because slot 0 equals slot 1.
void TPaletteCreator::PaintLegend(QPainter& canvas, int width, int height, bool continuous) const {
  const int n = FPickedCount;
  if (n < 1) return;
  const int b = height / n;
  for (int k = n - 1; k >= 0; --k) {
    const uint32_t bottom = ColourToRgb(FPicked[size_t(k + 1)].Colour);
    const uint32_t top = ColourToRgb(FPicked[size_t(continuous && n > 1 ? k : k + 1)].Colour);
    FillGradientRect(canvas, 0, b * k, top, bottom, width, b * (k + 1));
  }
}

// Runs from the last pick to the first, 1000 per pick. Two picks give 2000 to 1000 fading from
// pick 2 to pick 1, then 1000 to 0 in pick 1 alone. The continuous box affects only the example,
// not these lines.
std::vector<std::string> TPaletteCreator::FileLines() const {
  std::vector<std::string> lines;
  auto rgb = [&](int k, int32_t& r, int32_t& g, int32_t& b) {
    const uint32_t v = ColourToRgb(FPicked[size_t(k)].Colour);
    r = int32_t((v >> 16) & 0xFF);
    g = int32_t((v >> 8) & 0xFF);
    b = int32_t(v & 0xFF);
  };
  for (int k = FPickedCount; k >= 1; --k) {
    TPaletteLine l{};
    l.Z1 = k * 1000;
    rgb(k, l.Red1, l.Green1, l.Blue1);
    l.Z2 = k * 1000 - 1000;
    rgb(k - 1, l.Red2, l.Green2, l.Blue2);
    lines.push_back(FormatPaletteLine(l));
  }
  return lines;
}

QImage TPaletteCreator::ColourPicture() {
  QImage img(kPictureWidth, kPictureHeight, QImage::Format_RGB888);
  // Falls between two columns (119.5), so no pixel holds the pure hue: column 119 is slightly
  // dark, 120 slightly light.
  const double mid = (kPictureWidth - 1) / 2.0;
  for (int y = 0; y < kPictureHeight; ++y) {
    // Red at the top round to magenta (300 degrees) at the bottom.
    const QColor hue = QColor::fromHsvF(300.0 / 360.0 * y / (kPictureHeight - 1), 1.0, 1.0);
    for (int x = 0; x < kPictureWidth; ++x) {
      double r = hue.redF(), g = hue.greenF(), b = hue.blueF();
      if (x <= mid) {
        const double f = x / mid;  // black at the left edge
        r *= f, g *= f, b *= f;
      } else {
        const double f = (x - mid) / (kPictureWidth - 1 - mid);  // white at the right edge
        r += (1 - r) * f, g += (1 - g) * f, b += (1 - b) * f;
      }
      img.setPixelColor(x, y, QColor::fromRgbF(float(r), float(g), float(b)));
    }
  }
  return img;
}

// ---------------------------------------------------------------------------

TdlgPalette::TdlgPalette(IChartWindow* chart, QWidget* parent) : QDialog(parent), chart_(chart) {
  setObjectName("dlgPalette");
  setWindowTitle(UsEnglish() ? "Color Palette Creator" : "Depth Palette Creator");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(332, 573);
  picture_ = TPaletteCreator::ColourPicture();

  grpColours = new QGroupBox(UsEnglish() ? "Pick colors" : "Pick Colours", this);
  grpColours->setObjectName("grpColours");
  grpColours->setGeometry(0, 0, 253, 529);
  auto* picture = new TPaintArea(grpColours);
  Image1 = picture;
  Image1->setObjectName("Image1");
  Image1->setGeometry(8, 16, kPictureWidth, kPictureHeight);
  Image1->setCursor(Qt::CrossCursor);
  picture->OnPaint = [this](QPainter& p) { p.drawImage(0, 0, picture_); };
  picture->OnMove = [this](int x, int y) { Image1MouseMove(x, y); };
  picture->OnClick = [this] { Image1Click(); };
  imgOver = new QLabel(grpColours);
  imgOver->setObjectName("imgOver");
  imgOver->setGeometry(8, 482, 239, 35);
  imgOver->setAutoFillBackground(true);
  imgOver->setFrameShape(QFrame::Box);

  GroupBox3 = new QGroupBox("Example", this);
  GroupBox3->setObjectName("GroupBox3");
  GroupBox3->setGeometry(332 - 76, 0, 76, 529);
  auto* legend = new TPaintArea(GroupBox3);
  DepthLegend = legend;
  DepthLegend->setObjectName("DepthLegend");
  DepthLegend->setGeometry(14, 18, 49, 459);
  // Uses chkCon, which is created further down; that works because painting starts only after the
  // constructor, once the dialog is shown.
  legend->OnPaint = [this](QPainter& p) {
    Creator.PaintLegend(p, DepthLegend->width(), DepthLegend->height(), chkCon->isChecked());
  };
  Label1 = new QLabel("Continous", GroupBox3);
  Label1->setObjectName("Label1");
  QFont arial(QStringLiteral("Arial"));
  arial.setPointSize(9);
  Label1->setFont(arial);
  Label1->setGeometry(6, 484, 66, 16);
  chkCon = new QCheckBox(GroupBox3);
  chkCon->setObjectName("chkCon");
  chkCon->setGeometry(28, 500, 20, 17);
  chkCon->setChecked(true);
  connect(chkCon, &QCheckBox::clicked, this, [this] { chkConClick(); });

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setGeometry(0, 573 - 44, 332, 44);
  btnSavePal = Button(Panel1, "btnSavePal", "Save", 6);
  btnClearPal = Button(Panel1, "btnClearPal", "Clear", 84);
  btnHelp = Button(Panel1, "btnHelp", "Help", 164);
  btnExitPal = Button(Panel1, "btnExitPal", "Exit", 246);
  connect(btnSavePal, &QPushButton::clicked, this, [this] { btnSavePalClick(); });
  connect(btnClearPal, &QPushButton::clicked, this, [this] { btnClearPalClick(); });
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
  connect(btnExitPal, &QPushButton::clicked, this, [this] { btnExitPalClick(); });
  UpdateButtons();
}

void TdlgPalette::UpdateButtons() {
  btnSavePal->setEnabled(Creator.FPickedCount > 0);
  btnClearPal->setEnabled(Creator.FPickedCount > 0);
}

// A drag can report points outside the picture; those are ignored and the last colour stays. The
// mask drops the alpha byte before conversion.
void TdlgPalette::Image1MouseMove(int x, int y) {
  if (x < 0 || y < 0 || x >= picture_.width() || y >= picture_.height()) return;
  FColourUnderMouse = RgbToColour(picture_.pixel(x, y) & 0xFFFFFFu);
  QPalette pal = imgOver->palette();
  pal.setColor(QPalette::Window, QColor::fromRgb(ColourToRgb(FColourUnderMouse)));
  imgOver->setPalette(pal);
}

// Enabling both buttons holds even after a refusal, since reaching the limit means picks exist.
// The 30 in the message is plain text and must follow kMaxColours.
void TdlgPalette::Image1Click() {
  if (!Creator.AddColour(FColourUnderMouse)) ShowError("ERROR: Limit of 30 colors reached");
  DepthLegend->update();
  btnSavePal->setEnabled(true);
  btnClearPal->setEnabled(true);
}

void TdlgPalette::chkConClick() { DepthLegend->update(); }

void TdlgPalette::btnClearPalClick() {
  Creator.Clear();
  DepthLegend->update();
  UpdateButtons();
}

// Drops the picks before closing, so this dialog object starts empty if it is shown again.
void TdlgPalette::btnExitPalClick() {
  btnClearPalClick();
  close();
}

void TdlgPalette::btnHelpClick() {
  ShowInformation(
      "To create a new palette click on the colour palette to start adding different colours from top to "
      "bottom(deepest color). Finally click [Save]");
}

void TdlgPalette::btnSavePalClick() {
  std::string name;
  // Cancelling counts as an empty name and gets the same error.
  if (!InputText("Color Palette Creator", "Please enter new palette name", name)) name.clear();
  if (QString::fromStdString(name).trimmed().isEmpty()) {
    ShowError("ERROR: Please enter a color palette name");
    return;
  }
  // The name becomes a file name in the palette folder, never a path.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
    ShowError("ERROR: A color palette name cannot contain \"/\" or \"\\\"");
    return;
  }
  const std::string folder = ForceDirectoriesCI(ConfigRecord.DataPath + "/UserPalettes");
  if (folder.empty()) {
    ShowError("Error in btnSavePalClick. Error = cannot create the folder " + ConfigRecord.DataPath +
              "/UserPalettes");
    return;
  }
  const std::string file = folder + "/" + name + ".cpt";
  // Must be asked before saving, after which the file would exist in any case; the chart gets the
  // answer.
  const bool isNew = !FileExistsCI(file);
  if (!isNew &&
      !AskYesNo("ERROR: The color palette name you entered has already been used. Would you to save over the "
                "existing color palette?"))
    return;
  std::string error;
  // A failed write returns with the picks and dialog intact, so the user can try again.
  if (!SaveTextLines(file, Creator.FileLines(), &error)) {
    ShowError("Error in btnSavePalClick. Error = " + error);
    return;
  }
  // Reached only with the file written. The chart is optional, and the picks are cleared last
  // because FileLines needs them.
  if (chart_) chart_->SelectDepthPalette(name, isNew);
  btnExitPalClick();
}

}  // namespace hx
