/*
 * Lets the user edit a palette that gives colours to ranges of roughness and hardness. The data
 * lives in palette_, and the controls are a view of it: a handler changes palette_, usually has it
 * redraw its chart image, and RefreshControls copies the result back to the fields, the list and
 * the Save button. refreshing_ keeps that copying from being taken for user edits. cbxLine holds
 * the current line, and Modified decides whether closing asks to save. Unsaved edits are dropped
 * by reloading the palette's file.
 */
#include "mapedit/RHGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>

#include "controls/ColorBox.h"
#include "controls/Colors.h"
#include "controls/Prompt.h"
#include "foundation/ColourText.h"
#include "foundation/Format.h"
#include "foundation/Records.h"
#include "mapedit/ChartWindow.h"
#include "mapedit/MessageDialogs.h"
#include "platform/gui/GuardedWait.h"
#include "store/BitmapHDS.h"

namespace hx {
namespace {

using Axis = TRHPalette::Axis;
constexpr int kChart = TRHPalette::kChartSize;
constexpr int kChartLeft = 74, kChartTop = 30;
constexpr const char* kNameRefused = "A palette name cannot contain \"/\" or \"\\\"";

QString Q(const std::string& s) { return QString::fromStdString(s); }

QPushButton* Button(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                    int height, const char* hint = nullptr) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  // A push button in a dialog is auto-default unless told otherwise, and Enter pressed in an edit
  // field could then click one of them.
  b->setAutoDefault(false);
  b->setGeometry(left, top, width, height);
  if (hint) b->setToolTip(QString::fromUtf8(hint));
  return b;
}

QLabel* Label(QWidget* parent, const char* name, const char* text, int left, int top, bool bold = false) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(name);
  if (bold) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
  }
  l->move(left, top);
  l->adjustSize();
  return l;
}

// Hourglass while it lives.
struct BusyCursor {
  // Qt keeps override cursors on a stack, so one push here and one pop in the destructor stay
  // balanced on early returns and when two of these objects are nested.
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// The class chart: the palette's chart, the point overlay over it and the box
// being drawn.
class TRHChartView : public QWidget {
 public:
  TRHChartView(TdlgRHGrid& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    // Moves must arrive with no button held too, because Image1MouseMove also shows the values
    // under the mouse.
    setMouseTracking(true);
    setFixedSize(kChart, kChart);
    setCursor(Qt::CrossCursor);
  }
  bool dragging = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, owner_.Palette().Chart());
    if (owner_.OverlayShown()) {
      p.setPen(QPen(QColor(0, 128, 0), 1));
      p.setBrush(ToQColor(owner_.FillColour()));
      // With a one-pixel pen a 3 by 3 rectangle covers 4 pixels each way: a point at x = 100
      // paints 98 to 101.
      for (const QPoint& pt : owner_.Points()) p.drawRect(QRect(pt.x() - 2, pt.y() - 2, 3, 3));
    }
    // Both flags have to hold. Image1MouseUp clears FMouseDown first, so a repaint behind a
    // message it opens no longer draws the rectangle.
    if (dragging && owner_.FMouseDown) {
      QPen pen(Qt::black, 1, Qt::DotLine);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      // Exclusive-or with white inverts the pixels beneath, so the dotted outline shows on black
      // as well as on white.
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p.setPen(QPen(Qt::white, 1, Qt::DotLine));
      // FDragRect includes both corner pixels, while drawRect strokes one pixel beyond the width
      // it is given. Corners 10 and 30 make a width of 21; cut to 20, the outline ends on 30.
      p.drawRect(owner_.FDragRect.adjusted(0, 0, -1, -1));
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    dragging = true;
    owner_.Image1MouseDown(int(e->position().x()), int(e->position().y()));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    owner_.Image1MouseMove(int(e->position().x()), int(e->position().y()), e->buttons() & Qt::LeftButton);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    owner_.Image1MouseUp(int(e->position().x()), int(e->position().y()));
    dragging = false;
    update();
  }

 private:
  TdlgRHGrid& owner_;
};

// The marker of the latest reading: a 20-pixel circle with a white pen.
class TMarker : public QWidget {
 public:
  explicit TMarker(QWidget* parent) : QWidget(parent) {
    // The marker lies over the chart, so it must let the mouse through; otherwise no drag could
    // start beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(20, 20);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1, 1, 18, 18));
  }
};

// Fills the three-button dialog from the question and runs it modally. btnCreateNewClick reads the
// result as a button number counted from 1 and takes other values as no choice.
int RunButtonQuestion(QWidget* parent, const TButtonQuestion& q) {
  TdlgMessage dlg(parent);
  dlg.setWindowTitle(Q(q.caption));
  dlg.lblMsg->setText(Q(q.text));
  dlg.btnMsg1->setText(Q(q.buttons[0]));
  dlg.btnMsg2->setText(Q(q.buttons[1]));
  dlg.btnMsg3->setText(Q(q.buttons[2]));
  dlg.SetButtonLayout(q.layout);
  ExecModal(dlg);
  return dlg.Choice();
}

}  // namespace

// ---------------------------------------------------------------------------

const char* TdlgRHGrid::HelpText() {
  return "This Roughness Hardness 2D palette can be used to assign colours to your RH data collected. It is\n"
         "generally accepted that values output by RH systems are relative to the hardware used to collect the data\n"
         "f.i.  RH processor unit, echo sounder, and transducer, all determine the ground type. Therefore it is\n"
         "possible default palette values will not necessary fit each boat. This editor allows you to customize RH\n"
         "palettes to suit your data collected.\n"
         "\n"
         "Up to 30 different colour rectangles can be assigned to represent a level of roughness and hardness. If\n"
         "over lapping occurs the higher line number takes precedence.\n"
         "\n"
         "Scale Use On Palette:\n"
         "---------------------------------\n"
         "The Default lookup scale is used to lookup colours using the raw RH value on a one to one basis. The\n"
         "Roxann scale uses the square root of raw RH value to lookup the palette colour. Hence the grid has a bell\n"
         "curve look to it.\n"
         "\n"
         "Typical Default value range = 0 to 10,000\n"
         "Typical Roxann value range of 0 to 2.07\n"
         "Y axis = roughness (E1), X axis  = Hardness (E2)\n"
         "\n"
         "The X Max and Y Max values can be also changed to suit your system. f.i. If your maximum hardness value\n"
         "only reaches 2000 then you can set the X axis (max hardness) value to 2000. This will spread the colours\n"
         "over a shorter range. Note you may need to reassign colours if you change these limits.\n"
         "\n"
         "How to create a new Palette\n"
         "-------------------------------------\n"
         "To setup a new palette first click [Create New Palette] you will then be asked the palette scale to use\n"
         "followed by whether you wish to load default values. If default values are not loaded then the palette is left\n"
         "blank and you need to either use the mouse to assign colours or type values directly into the edit boxes on\n"
         "the Palette Details tab.\n";
}

// The controls come first and the palette's start state second, since SetDefaultColours reads
// cbxLine and RefreshControls writes to controls on two pages and the panel. The chart pointer may
// be null; the code here tests it before use.
TdlgRHGrid::TdlgRHGrid(IChartWindow* chart, QWidget* parent) : QDialog(parent), chart_(chart) {
  setObjectName("dlgRHGrid");
  setWindowTitle("Roughness / Hardness 2D Palette");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // Arial 8 point at 96 dots an inch; the fixed layout is made for it.
  QFont f(QStringLiteral("Arial"));
  // 8 points * 96 / 72 = 10.67, rounded to 11. A size in pixels keeps the text from outgrowing the
  // fixed positions when the screen reports another resolution.
  f.setPixelSize(11);
  setFont(f);
  setStyleSheet(QStringLiteral("QLineEdit { padding: 0px 1px; }"));
  setFixedSize(650, 549);
  // Questions go through this member and not straight to the dialog, so another function can be
  // put in to answer them.
  AskButtons = [this](const TButtonQuestion& q) { return RunButtonQuestion(this, q); };

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  // The last 41 pixels are left for Panel2, which BuildPanel places at y = 549 - 41 = 508.
  PageControl1->setGeometry(0, 0, 650, 549 - 41);
  BuildMapPage();
  BuildDetailsPage();
  BuildHelpPage();
  BuildPanel();
  // Connected after the pages are built, because adding the first tab already changes the current
  // one and would start a redraw before the detail fields exist. Later on this is how edits made
  // on the details page reach the chart: returning to the map redraws it.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    if (PageControl1->currentWidget() == TabSheet2) RedrawChart();
  });

  // An empty data path gives an empty folder name, not "/RHPalettes" at the root of the disk.
  palette_.SetPaletteFolder(ConfigRecord.DataPath.empty() ? std::string() : ConfigRecord.DataPath + "/RHPalettes");
  SetDefaultColours();
  // Called on palette_ itself and without an error text, so no warning box opens during
  // construction. Modified is cleared afterwards, so that filling in the defaults does not count
  // as an edit.
  palette_.RedrawChart();
  palette_.Modified = false;
  RefreshControls();
}

TdlgRHGrid::~TdlgRHGrid() = default;

void TdlgRHGrid::BuildMapPage() {
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName("TabSheet2");
  PageControl1->addTab(TabSheet2, "Map");
  QWidget* p = TabSheet2;
  lblPaletteCap = Label(p, "lblPaletteCap", "Palette:", 88, 8, true);
  lblRHPalette = Label(p, "lblRHPalette", "", 136, 8, true);
  lblRHPalette->setFixedWidth(116);
  chkShowPoints = new QCheckBox("Show points", p);
  chkShowPoints->setObjectName("chkShowPoints");
  chkShowPoints->setGeometry(250, 6, 200, 17);
  connect(chkShowPoints, &QCheckBox::clicked, this, [this] { chkShowPointsClick(); });

  auto* view = new TRHChartView(*this, p);
  Image1 = view;
  Image1->setObjectName("Image1");
  Image1->move(kChartLeft, kChartTop);
  Shape1 = new TMarker(p);
  Shape1->setObjectName("Shape1");
  Shape1->move(66, 20);

  // Makes one axis limit: a label, a read-only field and the "..." button beside it. The field
  // takes no typing; eventFilter catches a press on it and opens the same prompt as the button, so
  // a new value goes through AskLimit either way.
  auto axis = [&](const char* labelName, const char* labelText, int lx, int ly, const char* editName, int ex, int ey,
                  const char* buttonName, int bx, int by, QLineEdit*& edit, QPushButton*& button) {
    QLabel* l = Label(p, labelName, labelText, lx, ly);
    QFont small = l->font();
    small.setPixelSize(10);
    l->setFont(small);
    l->adjustSize();
    edit = new QLineEdit(p);
    edit->setObjectName(editName);
    edit->setReadOnly(true);
    edit->setGeometry(ex, ey, 53, 22);
    edit->installEventFilter(this);
    button = Button(p, buttonName, "...", bx, by, 18, 22);
  };
  axis("Label46", "Max Rough", 1, 16, "edtE1Max", 0, 32, "btnMaxY", 54, 32, edtE1Max, btnMaxY);
  axis("Label43", "Min Rough", 1, 372, "edtE1Min", 0, 388, "btnYMin", 54, 388, edtE1Min, btnYMin);
  axis("Label48", "Min Hard", 28, 416, "edtE2Min", 74, 412, "btnMinX", 128, 412, edtE2Min, btnMinX);
  axis("Label47", "Max Hard", 334, 416, "edtE2Max", 384, 412, "btnMaxX", 438, 412, edtE2Max, btnMaxX);
  connect(btnMaxY, &QPushButton::clicked, this, [this] { edtE1MaxClick(); });
  connect(btnYMin, &QPushButton::clicked, this, [this] { edtE1MinClick(); });
  connect(btnMinX, &QPushButton::clicked, this, [this] { edtE2MinClick(); });
  connect(btnMaxX, &QPushButton::clicked, this, [this] { edtE2MaxClick(); });
  QLabel* y = Label(p, "Label49", "Y", 12, 206, true);
  QLabel* x = Label(p, "Label50", "X", 224, 416, true);
  for (QLabel* l : {y, x}) {
    QFont f = l->font();
    f.setPixelSize(16);
    l->setFont(f);
    l->adjustSize();
  }
  chkAutoScale = new QCheckBox("Auto scale", p);
  chkAutoScale->setObjectName("chkAutoScale");
  chkAutoScale->setToolTip("auto adjust grid values to match new scale");
  chkAutoScale->setGeometry(74, 438, 120, 17);
  chkAutoScale->setChecked(true);
  connect(chkAutoScale, &QCheckBox::toggled, this, [this](bool on) { palette_.AutoScale = on; });
  Label(p, "Label42", "No Value Colour", 274, 445);
  ColorBoxNoColour = new TColorBox(true, p);
  ColorBoxNoColour->setObjectName("ColorBoxNoColour");
  ColorBoxNoColour->setGeometry(356, 441, 100, 22);
  ColorBoxNoColour->OnChange = [this](TColor c) { ColorBoxNoColourClick(c); };
  lblPos = Label(p, "lblPos", "Mouse position:", 4, 464);
  lblPos->setFixedWidth(450);

  Label(p, "Label41", "Line Descriptions", 460, 12);
  ValueListEditor1 = new QTableWidget(TRHPalette::kClasses, 2, p);
  ValueListEditor1->setObjectName("ValueListEditor1");
  ValueListEditor1->setGeometry(460, 28, 175, 365);
  ValueListEditor1->setHorizontalHeaderLabels({"Line", "Description"});
  ValueListEditor1->verticalHeader()->hide();
  ValueListEditor1->verticalHeader()->setDefaultSectionSize(18);
  ValueListEditor1->setColumnWidth(0, 28);
  ValueListEditor1->setColumnWidth(1, 124);
  ValueListEditor1->horizontalHeader()->setStretchLastSection(true);
  ValueListEditor1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ValueListEditor1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ValueListEditor1->setSelectionMode(QAbstractItemView::SingleSelection);
  for (int r = 0; r < TRHPalette::kClasses; ++r) {
    auto* key = new QTableWidgetItem;
    key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    ValueListEditor1->setItem(r, 0, key);
    ValueListEditor1->setItem(r, 1, new QTableWidgetItem);
  }
  ValueListEditor1->installEventFilter(this);  // any key pressed there counts as an edit
  // itemChanged also fires for text and colours set by code, so without the refreshing_ test
  // RefreshList would mark the palette as modified. Column 0 holds the line key, not a
  // description. Rows count from 0 and classes from 1.
  connect(ValueListEditor1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (refreshing_ || item->column() != 1) return;
    palette_.SetDescription(item->row() + 1, item->text().toStdString());
    palette_.Modified = true;
    btnSave->setEnabled(true);
  });
  // SelectRow moves the cell under refreshing_, which stops the list and cbxLine from driving each
  // other in a circle. A row of -1 means that there is no current cell.
  connect(ValueListEditor1, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    if (!refreshing_ && row >= 0) ValueListEditor1SelectCell(row + 1);
  });

  GroupBox1 = new QGroupBox("Current Line Selected", p);
  GroupBox1->setObjectName("GroupBox1");
  GroupBox1->setGeometry(462, 394, 173, 81);
  Label(GroupBox1, "Label45", "Line", 8, 20);
  cbxLine = new QComboBox(GroupBox1);
  cbxLine->setObjectName("cbxLine");
  for (int n = 1; n <= TRHPalette::kClasses; ++n) cbxLine->addItem(QString::number(n));
  cbxLine->setMaxVisibleItems(30);
  cbxLine->setGeometry(8, 34, 50, 20);
  // activated fires for the user's choice, not for setCurrentIndex. Code that sets the index
  // therefore calls cbxLineChange itself.
  connect(cbxLine, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
    cbxLineChange();
    SelectRow(CurrentLine());
  });
  Label(GroupBox1, "Label44", "Colour", 64, 20);
  ColorBox32 = new TColorBox(true, GroupBox1);
  ColorBox32->setObjectName("ColorBox32");
  ColorBox32->setGeometry(64, 34, 100, 20);
  ColorBox32->OnChange = [this](TColor c) { ColorBox32Click(c); };
  btnClear2 = Button(GroupBox1, "btnClear2", "Clear", 4, 57, 40, 20);
  btnTop = Button(GroupBox1, "btnTop", "Top", 46, 57, 40, 20);
  btnUp = Button(GroupBox1, "btnUp", "Up", 88, 57, 40, 20, "move current line up");
  btnDown = Button(GroupBox1, "btnDown", "Down", 130, 57, 40, 20, "move current line down");
  connect(btnClear2, &QPushButton::clicked, this, [this] { btnClear2Click(); });
  connect(btnTop, &QPushButton::clicked, this, [this] { btnTopClick(); });
  connect(btnUp, &QPushButton::clicked, this, [this] { btnUpClick(); });
  connect(btnDown, &QPushButton::clicked, this, [this] { btnDownClick(); });
  // Siblings made later lie above earlier ones, and near the chart's edge the marker overlaps the
  // controls around it. Raising it last keeps the whole circle in view.
  Shape1->raise();
}

// Lays out one row per class in two columns, up to 18 on the left and the others on the right,
// with four bounds and a colour in a row. The handlers made in the loop capture n and b by value,
// because both change before a signal can arrive.
void TdlgRHGrid::BuildDetailsPage() {
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  PageControl1->addTab(TabSheet1, "Palette Details");
  QWidget* p = TabSheet1;
  auto heads = [&](std::array<const char*, 5> texts, std::array<int, 5> lefts, int top) {
    for (int i = 0; i < 5; ++i) Label(p, "", texts[size_t(i)], lefts[size_t(i)], top);
  };
  heads({"RghMin", "RghMax", "Hard Min", "Hard Max", "Colour"}, {20, 70, 120, 170, 220}, 10);
  heads({"Rgh Min", "Rgh Max", "Hard Min", "Hard Max", "Colour"}, {324, 374, 426, 475, 526}, 12);
  // Only digits and dots can be typed, so there is no minus sign. An empty field and a text like
  // 1.2.3 still pass, so SetBoundText can receive text that is not a number.
  const auto* validator = new QRegularExpressionValidator(QRegularExpression("[0-9.]*"), this);
  // The fields are narrow: a slightly smaller face and a thin frame show more.
  QFont fieldFont = font();
  fieldFont.setPixelSize(10);
  for (int n = 1; n <= TRHPalette::kClasses; ++n) {
    const bool left = n <= 18;
    // Class 18 lands at 28 + 24 * 17 = 436, and class 19 starts the right column at 30.
    const int top = left ? 28 + 24 * (n - 1) : 30 + 24 * (n - 19);
    const std::array<int, 4> lefts = left ? std::array<int, 4>{20, 70, 120, 170} : std::array<int, 4>{324, 374, 426, 475};
    const int colourLeft = left ? 220 : 526;
    // The object names jump after the first: class 1 is Label1, class 2 is Label7 and class 19 is
    // Label24.
    const std::string labelName = n == 1 ? "Label1" : "Label" + std::to_string(n + 5);
    QLabel* label = Label(p, labelName.c_str(), std::to_string(n).c_str(), left ? 2 : 304, top + 3);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
    ClassLabel[size_t(n)] = label;
    for (int b = 0; b < 4; ++b) {
      // Four fields to a class, counted from 1: class 1 has 1 to 4 and class 2 has 5 to 8.
      // RefreshControls uses the same formula, so the two must change together.
      const int index = 4 * n - 3 + b;
      auto* e = new QLineEdit(p);
      e->setObjectName(Q("Edit" + std::to_string(index)));
      e->setGeometry(lefts[size_t(b)], top, 45, 22);
      e->setValidator(validator);
      e->setFont(fieldFont);
      e->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #7a7a7a; padding: 0px; background: white; }"));
      // textEdited reports typing only, so setText in RefreshControls does not come back here. The
      // chart is not redrawn for a keystroke; it waits for Redraw Grid or a return to the Map tab.
      connect(e, &QLineEdit::textEdited, this, [this, n, b](const QString& t) {
        palette_.SetBoundText(n, b, t.toStdString());
        btnSave->setEnabled(palette_.Modified);
      });
      Edit[size_t(index)] = e;
    }
    auto* box = new TColorBox(false, p);
    box->setObjectName(Q("ColorBox" + std::to_string(n)));
    box->setGeometry(colourLeft, top, 77, 22);
    // If the class is also the current line, the colour box on the Map page has to follow, and
    // RefreshList recolours its key cell. The chart itself waits for the next redraw.
    box->OnChange = [this, n](TColor c) {
      palette_.SetClassFieldColour(n, c, true);
      btnSave->setEnabled(true);
      if (n == CurrentLine()) cbxLineChange();
      RefreshList();
    };
    ColorBox[size_t(n)] = box;
  }
  rgpScale = new QGroupBox("Scale Used On Palette", p);
  rgpScale->setObjectName("rgpScale");
  rgpScale->setToolTip("Determines how RH values are interrupted. Use Roxann scale if using Roxann hardware");
  rgpScale->setGeometry(324, 328, 290, 50);
  rbDefaultScale = new QRadioButton("Default scale (1-1)", rgpScale);
  rbDefaultScale->setGeometry(8, 20, 135, 20);
  rbRoxannScale = new QRadioButton("Roxann scale (sqrt)", rgpScale);
  rbRoxannScale->setGeometry(148, 20, 135, 20);
  rbDefaultScale->setChecked(true);
  // clicked, unlike toggled, stays silent when RefreshControls checks a button, so loading a
  // palette is not taken for a change of scale.
  connect(rbDefaultScale, &QRadioButton::clicked, this, [this] { rgpScaleClick(0); });
  connect(rbRoxannScale, &QRadioButton::clicked, this, [this] { rgpScaleClick(1); });
  btnClear = Button(p, "btnClear", "Clear Line", 324, 394, 75, 25);
  cbxClear = new QComboBox(p);
  cbxClear->setObjectName("cbxClear");
  for (int n = 1; n <= TRHPalette::kClasses; ++n) cbxClear->addItem(QString::number(n));
  cbxClear->setGeometry(404, 396, 50, 21);
  btnUpdateGrid = Button(p, "btnUpdateGrid", "Redraw Grid", 323, 432, 75, 25);
  connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
  connect(btnUpdateGrid, &QPushButton::clicked, this, [this] { btnUpdateGridClick(); });
}

void TdlgRHGrid::BuildHelpPage() {
  TabSheet3 = new QWidget;
  TabSheet3->setObjectName("TabSheet3");
  PageControl1->addTab(TabSheet3, "Help");
  Memo1 = new QPlainTextEdit(TabSheet3);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(12);
  Memo1->setFont(f);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The text brings its own line breaks and dashed underlines, which wrapping would upset.
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setPlainText(QString::fromUtf8(HelpText()));
  Memo1->setGeometry(0, 0, 644, 480);
}

void TdlgRHGrid::BuildPanel() {
  Panel2 = new QWidget(this);
  Panel2->setObjectName("Panel2");
  Panel2->setGeometry(0, 549 - 41, 650, 41);
  btnCreateNew = Button(Panel2, "btnCreateNew", "Create New Palette", 156, 8, 109, 25,
                        "Clear all values ato start a new palette");
  btnReload = Button(Panel2, "btnReload", "Undo", 269, 8, 87, 25, "Reloads current palette");
  btnRefresh = Button(Panel2, "btnRefresh", "Refresh Terrain", 361, 8, 87, 25, "redraw main 3d terrain ");
  btnSave = Button(Panel2, "btnSave", "Save Palette", 455, 8, 90, 25);
  // From here on the button follows palette_.Modified. A handler that sets the flag without a
  // refresh has to enable the button too.
  btnSave->setEnabled(false);
  btnExit = Button(Panel2, "btnExit", "Exit", 551, 8, 90, 25);
  connect(btnCreateNew, &QPushButton::clicked, this, [this] { btnCreateNewClick(); });
  connect(btnReload, &QPushButton::clicked, this, [this] { btnReloadClick(); });
  connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
}

// ---- keeping the controls in step with the palette ----------------------------

void TdlgRHGrid::RefreshControls() {
  // Copies the palette to the controls, not the other way. The flag silences the list's handlers
  // meanwhile. It is a plain switch and not a count: RefreshList clears it at its end, so it is
  // called below only after this method has finished with the flag.
  refreshing_ = true;
  for (int n = 1; n <= TRHPalette::kClasses; ++n) {
    const TRHClassFields& f = palette_.Fields(n);
    for (int b = 0; b < 4; ++b) {
      QLineEdit* e = Edit[size_t(4 * n - 3 + b)];
      const QString t = Q(f.Bound[size_t(b)]);
      // setText moves the caret to the end even when the text is the same, which would disturb a
      // field being typed in. After a real change the caret goes to the start, so a number wider
      // than the field shows its leading digits.
      if (e->text() != t) {
        e->setText(t);
        e->setCursorPosition(0);
      }
    }
    ColorBox[size_t(n)]->SetSelected(f.Colour);
  }
  auto limit = [&](QLineEdit* e, Axis a) {
    e->setText(Q(FormatFloat("0.00", palette_.Limit(a))));
    e->setCursorPosition(0);
  };
  limit(edtE1Max, Axis::RoughMax);
  limit(edtE1Min, Axis::RoughMin);
  limit(edtE2Min, Axis::HardMin);
  limit(edtE2Max, Axis::HardMax);
  (palette_.ScaleIndex() == TRHPalette::kRoxannScale ? rbRoxannScale : rbDefaultScale)->setChecked(true);
  ColorBoxNoColour->SetSelected(palette_.NoClassColour());
  lblRHPalette->setText(Q(palette_.PaletteLabel));
  btnSave->setEnabled(palette_.Modified);
  refreshing_ = false;
  RefreshList();
  Image1->update();
}

void TdlgRHGrid::RefreshList() {
  refreshing_ = true;
  for (int n = 1; n <= TRHPalette::kClasses; ++n) {
    const TRHClassFields& f = palette_.Fields(n);
    QTableWidgetItem* key = ValueListEditor1->item(n - 1, 0);
    key->setText(Q(f.Key));
    const QColor c = ToQColor(f.Colour);
    key->setBackground(c);
    // Keeps the key readable on its own class colour: (0, 0, 128) has lightness 64 and takes white
    // text, a pale colour takes black.
    key->setForeground(c.lightness() < 128 ? Qt::white : Qt::black);
    QTableWidgetItem* value = ValueListEditor1->item(n - 1, 1);
    if (value->text() != Q(f.Description)) value->setText(Q(f.Description));
  }
  refreshing_ = false;
}

// Lines count from 1 and the combo box from 0. With nothing selected the index is -1 and the
// result 0, which btnUpClick and btnTopClick turn away with their test for 1 or less.
int TdlgRHGrid::CurrentLine() const { return cbxLine->currentIndex() + 1; }

void TdlgRHGrid::SelectRow(int row) {
  if (row < 1 || row > TRHPalette::kClasses) return;
  refreshing_ = true;
  // Column 1 becomes the current cell, so keys typed into the list go to the description and not
  // to the key.
  ValueListEditor1->setCurrentCell(row - 1, 1);
  refreshing_ = false;
}

// Common end of the operations that redraw. The controls are refreshed after a failure as well, so
// the fields show what the palette holds whatever the outcome. A failure without a text passes
// silently.
void TdlgRHGrid::AfterRedraw(bool ok, const std::string& error) {
  if (!ok && !error.empty()) {
    QApplication::beep();
    ShowWarning(error);
  }
  RefreshControls();
}

// ---- palette operations ---------------------------------------------------------

void TdlgRHGrid::RedrawChart() {
  // The refresh at the end of AfterRedraw sets the Save button from Modified. A caller that sets
  // the flag after this call must therefore enable the button itself.
  std::string error;
  const bool ok = palette_.RedrawChart(&error);
  AfterRedraw(ok, error);
}

void TdlgRHGrid::SetDefaultColours() {
  palette_.SetDefaultColours();
  // The class on the current line may now have another colour, so the colour box and the fill
  // colour are read again.
  cbxLineChange();
}

void TdlgRHGrid::ShowClasses() {
  palette_.ShowClasses();
  RefreshControls();
}

bool TdlgRHGrid::LoadPaletteFile(const std::string& file) {
  std::string message;
  const bool ok = palette_.LoadPaletteFile(file, &message);
  // Tested apart from the result, because a message can come with a palette that did load.
  if (!message.empty()) ShowWarning(message);
  if (ok) {
    cbxLineChange();
    if (chart_) chart_->RefreshRHLegend();
  }
  RefreshControls();
  return ok;
}

bool TdlgRHGrid::SelectPalette(const std::string& file) {
  std::string message;
  // The overload with the message parameter does the work and hands the text back without showing
  // it, so its callers choose how to report it.
  const bool ok = SelectPalette(file, message);
  if (!message.empty()) ShowWarning(message);
  return ok;
}

bool TdlgRHGrid::SelectPalette(const std::string& file, std::string& message) {
  message.clear();
  const bool ok = palette_.SelectPalette(file, &message);
  if (ok) {
    cbxLineChange();
    if (chart_) chart_->RefreshRHLegend();
  }
  RefreshControls();
  return ok;
}

bool TdlgRHGrid::SavePaletteFile(const std::string& name) {
  std::string error;
  const bool ok = palette_.SavePaletteFile(name, &error);
  if (!ok) ShowError("Error in SavePaletteFile. Error = " + error);
  RefreshControls();
  return ok;
}

void TdlgRHGrid::ShowValueMarker(Roughness r, Hardness h) {
  const TChartPixel px = palette_.MarkerPixel(r, h);
  // A negative x means that the reading has no place on the chart, and the marker stays where it
  // was. Otherwise pixel (0, 0) gives (66, 20), the place where BuildMapPage first puts the
  // marker, and pixel (100, 50) gives (166, 70).
  if (px.x < 0) return;
  Shape1->move(px.x + 66, px.y + 20);
}

void TdlgRHGrid::ShowEditor() {
  // The palette as it stands becomes the baseline: only changes made after this point make closing
  // ask to save.
  palette_.Modified = false;
  RefreshControls();
  show();
  raise();
}

// ---- point overlay ------------------------------------------------------------------

void TdlgRHGrid::ClearPoints() {
  // FPointCount mirrors the size of FPoints and has to be reset with it, since the caption of the
  // check box is made from the count.
  FPointCount = 0;
  FPoints.clear();
  FPoints.reserve(10000);
}

void TdlgRHGrid::AddPoint(int x, int y) {
  // Room grows in steps of at least 10000 points, from 10000 to 20000 and then 30000, so long
  // lists are not moved for a few points at a time.
  if (FPoints.size() == FPoints.capacity()) FPoints.reserve(FPoints.capacity() + 10000);
  FPoints.emplace_back(x, y);
  FPointCount = int32_t(FPoints.size());
}

void TdlgRHGrid::CollectPoints() {
  // Cleared before the source is tested, so with no height source the count is 0 and old points
  // are gone. What is stored are chart pixels worked out with the limits and scale in force now;
  // the readings themselves are not kept.
  ClearPoints();
  if (!FHeightSource) return;
  try {
    auto list = FHeightSource->RHPoints.Lock();  // released on every path
    NoWaitZone zone;                              // nothing waits while it is held
    for (const TRHPoint& p : *list) {
      const TChartPixel px = palette_.ValueToPixel(Roughness(p.rough), Hardness(p.hard));
      AddPoint(px.x, px.y);
    }
  } catch (...) {
    // A list that cannot be read ends the collection; the points so far stay.
  }
}

void TdlgRHGrid::chkShowPointsClick() {
  // Has to come first, because the caption below shows the count that CollectPoints leaves behind.
  CollectPoints();
  overlayShown_ = chkShowPoints->isChecked();
  if (overlayShown_) chkShowPoints->setText(QStringLiteral("Show Points: %1").arg(FPointCount));
  Image1->update();
}

// ---- the chart's mouse -----------------------------------------------------------------

void TdlgRHGrid::Image1MouseDown(int x, int y) {
  FMouseDown = true;
  // Close to the left and top edges the start snaps to 0, so a rectangle can begin exactly at the
  // lowest hardness or the highest roughness: a press at (3, 200) anchors at (0, 200).
  if (x < 5) x = 0;
  if (y < 5) y = 0;
  FDragAnchor = QPoint(x, y);
  FDragRect = QRect(FDragAnchor, QSize(0, 0));
}

void TdlgRHGrid::Image1MouseMove(int x, int y, bool leftHeld) {
  if (leftHeld && FMouseDown) {
    // Sorting the corners lets the drag go in any direction: from x = 80 back to 30 the rectangle
    // still runs from 30 to 80.
    FDragRect = QRect(QPoint(std::min(x, FDragAnchor.x()), std::min(y, FDragAnchor.y())),
                      QPoint(std::max(x, FDragAnchor.x()), std::max(y, FDragAnchor.y())));
    Image1->update();
  }
  // Shown with or without a drag. Hardness runs along x and roughness along y.
  lblPos->setText(Q(Format("%s value: X: %f Y: %f", {AppClass.Title, double(palette_.PixelToHard(x)),
                                                     double(palette_.PixelToRough(y))})));
}

void TdlgRHGrid::Image1MouseUp(int x, int y) {
  if (!FMouseDown) return;
  // Cleared at once, before a message can open and let further mouse events in; they would
  // otherwise go on with this drag.
  FMouseDown = false;
  // A rectangle without width or height counts as a click and selects the class under the mouse.
  // SelectClassAt answers with a class number, with 0 when there is nothing to select, or with a
  // negative number and an error text.
  if (x == FDragAnchor.x() || y == FDragAnchor.y()) {
    std::string error;
    const int n = palette_.SelectClassAt(palette_.PixelToHard(x), palette_.PixelToRough(y), &error);
    if (n < 0) ShowError(error);
    if (n > 0) {
      cbxLine->setCurrentIndex(n - 1);
      cbxLineChange();
      SelectRow(n);
    }
    Image1->update();
    return;
  }
  const int left = std::min(x, FDragAnchor.x()), right = std::max(x, FDragAnchor.x());
  const int top = std::min(y, FDragAnchor.y()), bottom = std::max(y, FDragAnchor.y());
  FDragRect = QRect(QPoint(left, top), QPoint(right, bottom));
  // The order is that of a class's four fields: lowest and highest roughness, then lowest and
  // highest hardness. Pixels count downward while roughness grows upward, so the bottom edge gives
  // the lower value.
  FDragBounds = {palette_.PixelToRough(bottom), palette_.PixelToRough(top), palette_.PixelToHard(left),
                 palette_.PixelToHard(right)};
  palette_.SetClassBounds(CurrentLine(), FDragBounds, ColorBox32->Selected());
  ValueListEditor1->setFocus();
  RedrawChart();
  // Set after the redraw, whose refresh has already put the button in line with the earlier state
  // of the flag; hence the explicit enable on the next line.
  palette_.Modified = true;
  btnSave->setEnabled(true);
}

// ---- the current line and the description list ---------------------------------------

void TdlgRHGrid::cbxLineChange() {
  // Takes the colour of the line in cbxLine into the colour box and fillColour_. It leaves the
  // list alone; a caller that wants the row to follow calls SelectRow as well.
  const int32_t c = palette_.ClassColour(CurrentLine());
  ColorBox32->SetSelected(c);
  fillColour_ = c;
}

void TdlgRHGrid::ValueListEditor1SelectCell(int row) {
  // Entered from the list, whose row is already right, so only the combo box and the colours have
  // to follow.
  if (row < 1 || row > TRHPalette::kClasses) return;
  cbxLine->setCurrentIndex(row - 1);
  cbxLineChange();
}

void TdlgRHGrid::ColorBox32Click(int32_t colour) {
  fillColour_ = colour;
  palette_.SetClassFieldColour(CurrentLine(), colour, true);
  RedrawChart();
}

void TdlgRHGrid::ColorBoxNoColourClick(int32_t colour) {
  palette_.SetNoClassColour(colour);
  RedrawChart();
}

void TdlgRHGrid::Label1Click(int n) { cbxClear->setCurrentIndex(n - 1); }

void TdlgRHGrid::btnClearClick() {
  std::string error;
  const bool ok = palette_.ClearLine(cbxClear->currentIndex() + 1, &error);
  AfterRedraw(ok, error);
}

void TdlgRHGrid::btnClear2Click() {
  // Both Clear buttons share one path, which takes its line from cbxClear. The current line has to
  // be put there first, so the box on the details page moves with it.
  cbxClear->setCurrentIndex(CurrentLine() - 1);
  btnClearClick();
}

// Ends a move. A negative row is a failure and leaves the selection as it was. Otherwise row is
// the class's new line and the selection goes with it, even when an error text reports trouble
// besides. cbxLineChange follows the move, so it reads the colour from the new line.
void TdlgRHGrid::Reordered(int row, const std::string& error) {
  if (row < 0) {
    AfterRedraw(false, error);
    return;
  }
  AfterRedraw(error.empty(), error);
  cbxLine->setCurrentIndex(row - 1);
  cbxLineChange();
  SelectRow(row);
}

void TdlgRHGrid::btnUpClick() {
  std::string error;
  const int from = CurrentLine();
  if (from <= 1) return;
  // Reordered takes the text by reference, so it sees what MoveUp wrote whichever argument is
  // evaluated first. Passed by value, the text could be copied while still empty.
  Reordered(palette_.MoveUp(from, &error), error);
}

void TdlgRHGrid::btnDownClick() {
  std::string error;
  const int from = CurrentLine();
  // The last line has nothing below it to change places with.
  if (from >= TRHPalette::kClasses) return;
  Reordered(palette_.MoveDown(from, &error), error);
}

void TdlgRHGrid::btnTopClick() {
  std::string error;
  const int from = CurrentLine();
  if (from <= 1) return;
  Reordered(palette_.MoveTop(from, &error), error);
}

void TdlgRHGrid::btnUpdateGridClick() {
  RedrawChart();
  PageControl1->setCurrentWidget(TabSheet2);
}

void TdlgRHGrid::rgpScaleClick(int index) {
  // The chart is not redrawn here. The new scale shows after Redraw Grid or on the return to the
  // Map tab.
  palette_.SetScaleIndex(index);
  palette_.Modified = true;
  btnSave->setEnabled(true);
}

// ---- axis limits ---------------------------------------------------------------------------

void TdlgRHGrid::AskLimit(Axis axis, const char* caption, const char* prompt, QLineEdit* field) {
  for (;;) {
    // Asks until the entry passes CheckLimitEntry or the user cancels. The text is set inside the
    // loop, so after a refusal the prompt starts again from the limit in force and not from the
    // refused entry.
    std::string text = field->text().toStdString();
    if (!InputText(caption, prompt, text)) return;
    double held = 0;
    std::string message;
    if (palette_.CheckLimitEntry(axis, text, held, message)) {
      // SetLimit decides whether the chart has to be redrawn. If not, the refresh below still puts
      // the field back to the palette's value with two decimals.
      if (palette_.SetLimit(axis, held)) {
        if (axis == Axis::RoughMax || axis == Axis::RoughMin) edtE1MaxChange();
        else edtE2MaxChange();
      }
      RefreshControls();
      return;
    }
    ShowWarning(message);
  }
}

void TdlgRHGrid::edtE1MaxClick() { AskLimit(Axis::RoughMax, "Roughness Max", "Enter new max Roughness value", edtE1Max); }
void TdlgRHGrid::edtE1MinClick() { AskLimit(Axis::RoughMin, "Roughness Min", "Enter new min Roughness value", edtE1Min); }
void TdlgRHGrid::edtE2MinClick() { AskLimit(Axis::HardMin, "Hardness Min", "Enter new min Hardness value", edtE2Min); }
void TdlgRHGrid::edtE2MaxClick() { AskLimit(Axis::HardMax, "Hardness Max", "Enter new max Hardness value", edtE2Max); }

void TdlgRHGrid::edtE1MaxChange() {
  std::string error;
  const bool ok = palette_.LimitChanged(&error);
  AfterRedraw(ok, error);
}

// Both axes share one handler, since LimitChanged does not ask which limit moved.
void TdlgRHGrid::edtE2MaxChange() { edtE1MaxChange(); }

// ---- commands of the bottom panel ---------------------------------------------------------

void TdlgRHGrid::btnCreateNewClick() {
  // A palette begun anew and then discarded returns to the one before.
  if (!palette_.FPaletteFile.empty()) palette_.FReturnFile = palette_.FPaletteFile;
  // With this empty, btnReloadClick falls back on FReturnFile. The test above keeps an earlier
  // return file when a second new palette is begun before the first was saved.
  palette_.FPaletteFile.clear();
  btnReload->setEnabled(false);
  const int scale = AskButtons({"Palette Scale", "Select palette lookup scale to use.", {"Default", "Roxann", ""}, 1});
  if (scale != 1 && scale != 2) return;
  const bool roxann = scale == 2;
  palette_.SetScaleIndex(roxann ? TRHPalette::kRoxannScale : TRHPalette::kDefaultScale);
  // The upper ends of the typical ranges that the help page gives for the two scales.
  const double max = roxann ? 2.07 : 10000;
  if (palette_.SetLimit(Axis::RoughMax, max)) edtE1MaxChange();
  if (palette_.SetLimit(Axis::HardMax, max)) edtE2MaxChange();
  palette_.FPaletteName.clear();
  palette_.PaletteLabel.clear();
  palette_.ClearAllFields();
  if (AskYesNo("Do you wish to pre-load default values")) {
    // The doubled ampersand shows as a single one; one alone would mark a shortcut key.
    const int type = AskButtons(
        {"Palette Type", "Select type of palette to create.", {"R && H Palette", "Rough Only", "Hard Only"}, 0});
    // Buttons 1 and 2 become grid kinds 0 and 1, while hardness alone has a method of its own.
    // With no choice the fields stay cleared.
    if (type == 1 || type == 2) palette_.FillDefaultGrid(type - 1);
    if (type == 3) palette_.FillHardOnlyGrid();
    if (type >= 1 && type <= 3) {
      RedrawChart();
      PageControl1->setCurrentWidget(TabSheet2);
    }
  }
  SetDefaultColours();
  RedrawChart();
}

void TdlgRHGrid::btnReloadClick() {
  BusyCursor busy;
  // Held as a copy, because the load and the lines after it may change the palette's own names. A
  // palette with a file goes back to that file; a new one goes back to the palette before it.
  const std::string file = palette_.FPaletteFile.empty() ? palette_.FReturnFile : palette_.FPaletteFile;
  // With no file known there is nothing to load, and the palette stays as it stands.
  if (file.empty()) return;
  if (LoadPaletteFile(file)) {
    palette_.FPaletteFile = file;
    palette_.FReturnFile.clear();
    // The refresh inside LoadPaletteFile ran before the flag was cleared, so a second one is
    // needed to bring the Save button in line.
    palette_.Modified = false;
    RefreshControls();
  }
}

void TdlgRHGrid::btnRefreshClick() {
  BusyCursor busy;
  if (chart_) chart_->RefreshRHTexture();
}

void TdlgRHGrid::btnSaveClick() {
  std::string name = palette_.FPaletteName;
  if (!InputText("Save Palette", "Enter Palette Name (no file extention)", name)) return;
  // A name of nothing but spaces ends the command like a cancel, without a message.
  if (QString::fromStdString(name).trimmed().isEmpty()) return;
  // The name is to become a file name, where either character can act as a folder separator.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
    ShowError(kNameRefused);
    return;
  }
  // What follows is for a file that was written: after a failure the command stops here and the
  // terrain, the palette list and the legend are not renewed.
  if (!SavePaletteFile(name)) return;
  palette_.FPaletteName = name;
  // From here on Undo, and the reload when the window is hidden, go to the file just saved.
  palette_.FPaletteFile = palette_.FSavedFile;
  palette_.FReturnFile.clear();
  palette_.Modified = false;
  btnSave->setEnabled(false);
  PaletteRecord.RHPaletteName = palette_.FSavedFile;
  btnRefreshClick();
  if (chart_) {
    chart_->LoadRHPaletteList();
    chart_->RefreshRHLegend();
  }
  RefreshControls();
}

void TdlgRHGrid::btnExitClick() {
  // setChecked does not emit clicked, so chkShowPointsClick does not run and the overlay flag has
  // to be cleared by hand.
  chkShowPoints->setChecked(false);
  overlayShown_ = false;
  close();
}

void TdlgRHGrid::FormCloseQuery() {
  // Yes goes through the normal save with its name prompt, No reloads the palette's file. The
  // terrain is refreshed only after that, so it is drawn from the outcome of the answer and not
  // from the state before it.
  if (palette_.Modified) {
    if (AskYesNo("Do you wish to save your changes?", PromptIcon::Information)) btnSaveClick();
    else btnReloadClick();
  }
  btnRefreshClick();
  palette_.Modified = false;
  btnSave->setEnabled(false);
}

// ---- window events ----------------------------------------------------------------------------

void TdlgRHGrid::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Restoring a minimised window arrives here as a spontaneous event and must not switch the page
  // under the user.
  if (e->spontaneous()) return;
  PageControl1->setCurrentWidget(TabSheet2);
  // btnCreateNewClick turns Undo off; opening the window turns it on again.
  btnReload->setEnabled(true);
}

void TdlgRHGrid::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  // Minimising sends a spontaneous hide, which must not throw away edits in progress.
  if (e->spontaneous()) return;
  // Edits that were not saved do not outlive the window.
  btnReloadClick();
}

void TdlgRHGrid::closeEvent(QCloseEvent* e) {
  // The base class is not called: QDialog::closeEvent goes through reject(), which in this class
  // calls close() again.
  FormCloseQuery();
  e->accept();
}

// Escape ends in reject(). Sending it to close() brings it through closeEvent and the question
// about unsaved changes; QDialog::reject would only hide the window.
void TdlgRHGrid::reject() { close(); }

bool TdlgRHGrid::eventFilter(QObject* o, QEvent* e) {
  if (o == ValueListEditor1 && e->type() == QEvent::KeyPress) {
    palette_.Modified = true;
    btnSave->setEnabled(true);
    // The key press is noted but not consumed, so the list still acts on it.
    return QDialog::eventFilter(o, e);
  }
  if (e->type() == QEvent::MouseButtonPress) {
    if (o == edtE1Max) edtE1MaxClick();
    else if (o == edtE1Min) edtE1MinClick();
    else if (o == edtE2Min) edtE2MinClick();
    else if (o == edtE2Max) edtE2MaxClick();
    else {
      // A press on a row number on the details page picks that line for Clear Line. The event then
      // goes on to the label as usual.
      for (int n = 1; n <= TRHPalette::kClasses; ++n)
        if (o == ClassLabel[size_t(n)]) Label1Click(n);
      return QDialog::eventFilter(o, e);
    }
    // The press is used up by the prompt, so the read-only field does not go on to handle it as
    // the start of a text selection.
    return true;
  }
  return QDialog::eventFilter(o, e);
}

}  // namespace hx
