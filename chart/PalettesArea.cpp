// The palettes area of the chart window: the palette toolbar (depth range,
// palettes and their files, the legend, automatic range, contours, shading),
// day and night colours, the depth and seafloor views and the "Pal-" keys of
// the profile.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "chart/DepthLegend.h"
#include "chart/PaletteTools.h"
#include "chart/SettingsTable.h"
#include "chart/PalettesArea.h"
#include "chart/StartNotices.h"
#include "controls/Prompt.h"
#include "mapedit/ChartWindow.h"
#include "mapedit/PaletteCreator.h"
#include "mapedit/RHGrid.h"
#include "foundation/Format.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/UnitConversion.h"
#include "platform/CaseFs.h"
#include "platform/Messages.h"
#include "platform/gui/GuardedWait.h"
#include "scene/GLKVXMenu.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/Material.h"
#include "scenegraph/Scene.h"
#include "scenegraph/SkyDome.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include "store/DepthPalette.h"

namespace hx::chart {

namespace {

constexpr int kToolbarWidth = 132;
constexpr int kLegendTop = 206;
constexpr int kLegendHeight = 300;
// The deepest end a stored range may name, in any depth unit (the oceans'
// deepest is some 36,000 feet).
constexpr int64_t kDepthLimit = 100000;

QToolButton* ToolButton(QWidget* parent, const char* name, const QString& text, const QString& hint, QRect geometry,
                        bool checkable = false) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  b->setToolTip(hint);
  b->setCheckable(checkable);
  b->setGeometry(geometry);
  b->setAutoRaise(true);  // transparent toolbar buttons: the panel shows through
  return b;
}

// A box of numbers to pick from or type: what is typed stays as typed (an
// editable box would complete "3" to the list's "300").
QComboBox* NumberBox(QWidget* parent, const char* name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setCompleter(nullptr);
  return c;
}

QComboBox* RangeBox(QWidget* parent, const char* name, const QString& hint) {
  auto* c = NumberBox(parent, name);
  c->setToolTip(hint);
  // Only backspace, "-" and digits may be typed.
  c->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression("-?[0-9]*"), c));
  return c;
}

bool IntOf(const QString& text, int32_t& value) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (ok) value = v;
  return ok;
}

double NumberOr(const QString& text, double fallback, bool* ok = nullptr) {
  bool good = false;
  const double v = text.trimmed().toDouble(&good);
  if (ok) *ok = good;
  return good ? v : fallback;
}

// The seafloor class legend's first column wears each class's colour.
class TClassColourDelegate : public QStyledItemDelegate {
 public:
  TClassColourDelegate(QObject* parent, std::function<int32_t(int32_t)>* lookup)
      : QStyledItemDelegate(parent), lookup_(lookup) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString text = index.data().toString();
    if (index.column() != 0 || text.isEmpty() || !lookup_ || !*lookup_) {
      QStyledItemDelegate::paint(p, option, index);
      return;
    }
    try {
      const int32_t c = (*lookup_)(index.row() + 1);
      // Windows colour: red in the low byte.
      p->fillRect(option.rect, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
      p->drawText(option.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    } catch (...) {
    }
  }

 private:
  std::function<int32_t(int32_t)>* lookup_;
};

// Runs a step with the hourglass cursor.
struct Hourglass {
  Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Hourglass() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// ---- the toolbar ------------------------------------------------------------------

TPalettesArea::TPalettesArea(TChartContext& ctx, TNeeds& needs)
    : ctx_(ctx), needs_(needs), link_(std::make_unique<QObject>()) {}

TPalettesArea::~TPalettesArea() {
  // No control reaches the area once it is gone; the editor goes with it.
  link_.reset();
  FClassColour = nullptr;
  FRHGrid.reset();
}

int TPalettesArea::FreeTop() const { return kLegendTop + kLegendHeight + 22 + 56; }

void TPalettesArea::BuildPaletteToolbar(QWidget* toolbar, QWidget* topBar) {
  pnlLeftToolbar = toolbar;
  QWidget* t = pnlLeftToolbar;
  t->setFixedWidth(kToolbarWidth);
  const int w = kToolbarWidth - 8;

  btnDepth = ToolButton(t, "btnDepth", "Depth", "Depth Palette", QRect(4, 4, w / 2 - 1, 22), true);
  btnRoughHard = ToolButton(t, "btnRoughHard", "Seafloor", "Roughness/Hardness disabled",
                            QRect(4 + w / 2 + 1, 4, w / 2 - 1, 22), true);
  btnDepth->setChecked(true);
  QObject::connect(btnDepth, &QToolButton::clicked, link_.get(), [this] { btnDepthClick(true); });
  QObject::connect(btnRoughHard, &QToolButton::clicked, link_.get(), [this] { btnDepthClick(false); });

  cbxPalette = new QComboBox(t);
  cbxPalette->setObjectName("cbxPalette");
  cbxPalette->setGeometry(4, 30, w, 22);
  QObject::connect(cbxPalette, qOverload<int>(&QComboBox::activated), link_.get(), [this](int) { cbxPaletteClick(); });
  cbxRHPalettes = new QComboBox(t);
  cbxRHPalettes->setObjectName("cbxRHPalettes");
  cbxRHPalettes->setGeometry(4, 30, w, 22);
  cbxRHPalettes->hide();
  QObject::connect(cbxRHPalettes, qOverload<int>(&QComboBox::activated), link_.get(),
                   [this](int) { cbxRHPalettesClick(); });

  const int third = (w - 4) / 3;
  btnColorSmooth = ToolButton(t, "btnColorSmooth", "Smooth", "Smooth colours", QRect(4, 56, 50, 22), true);
  btnColorFlat = ToolButton(t, "btnColorFlat", "Flat", "Block colours", QRect(56, 56, 30, 22), true);
  btnDelete = ToolButton(t, "btnDelete", "Delete", "Delete Custom Palette", QRect(88, 56, w - 84, 22));
  QObject::connect(btnColorSmooth, &QToolButton::clicked, link_.get(), [this] { btnColorSmoothClick(); });
  QObject::connect(btnColorFlat, &QToolButton::clicked, link_.get(), [this] { btnColorFlatClick(); });
  QObject::connect(btnDelete, &QToolButton::clicked, link_.get(), [this] { btnDeleteClick(); });
  popDelPal = new QMenu(btnDelete);
  mnuDeleteCustomPalette = popDelPal->addAction("Delete Custom Palette");
  btnDelete->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(btnDelete, &QWidget::customContextMenuRequested, link_.get(), [this](const QPoint& p) {
    popDelPalPopup();
    popDelPal->popup(btnDelete->mapToGlobal(p));
  });

  btnSun = ToolButton(t, "btnSun", "Day", "Day colours", QRect(4, 82, third, 22), true);
  btnMoon = ToolButton(t, "btnMoon", "Night", "Night colours", QRect(6 + third, 82, third, 22), true);
  btnShading = ToolButton(t, "btnShading", "Shade", "Shading: 100%", QRect(8 + 2 * third, 82, third, 22));
  QObject::connect(btnSun, &QToolButton::clicked, link_.get(), [this] { btnSunClick(); });
  QObject::connect(btnMoon, &QToolButton::clicked, link_.get(), [this] { btnMoonClick(); });
  QObject::connect(btnShading, &QToolButton::clicked, link_.get(), [this] { btnShadingClick(); });

  btnContours = ToolButton(t, "btnContours", "Contours", "Contour lines on or off", QRect(4, 108, w / 2 + 6, 22),
                           true);
  cbxContourInterval = NumberBox(t, "cbxContourInterval");
  cbxContourInterval->addItems({"10", "20", "25", "50", "100", "200", "250", "500", "1000"});
  cbxContourInterval->setGeometry(w / 2 + 12, 108, w - w / 2 - 8, 22);
  QObject::connect(btnContours, &QToolButton::clicked, link_.get(), [this] { btnContoursClick(); });
  QObject::connect(cbxContourInterval, &QComboBox::currentTextChanged, link_.get(),
                   [this](const QString&) { cbxContourIntervalChange(); });
  lblContouring = new QLabel("Contouring On", t);
  lblContouring->setObjectName("lblContouring");
  lblContouring->setGeometry(4, 132, w, 16);

  // The shading list drops over the buttons while it is open.
  cbxShading = new QComboBox(t);
  cbxShading->setObjectName("cbxShading");
  cbxShading->addItems({"1%", "10%", "20%", "50%", "100%", "150%", "200%"});
  cbxShading->setCurrentIndex(4);
  cbxShading->setGeometry(4, 108, w, 22);
  cbxShading->hide();
  QObject::connect(cbxShading, qOverload<int>(&QComboBox::activated), link_.get(), [this](int) { cbxShadingClick(); });
  QObject::connect(cbxShading, &QComboBox::currentIndexChanged, link_.get(), [this](int) { cbxShadingChange(); });

  btnPalEditor = ToolButton(t, "btnPalEditor", "Editor", "Palette editor", QRect(4, 152, w / 2 - 1, 22));
  btnAuto = ToolButton(t, "btnAuto", "Auto", "Automatic depth range", QRect(4 + w / 2 + 1, 152, w / 2 - 1, 22));
  QObject::connect(btnPalEditor, &QToolButton::clicked, link_.get(), [this] { btnPalEditorClick(); });
  popAuto = new QMenu(btnAuto);
  mnuImediatearea = popAuto->addAction("Immediate area", link_.get(), [this] { mnuImediateareaClick(); });
  mnuHalfarea1 = popAuto->addAction("Half area", link_.get(), [this] { mnuHalfarea1Click(); });
  mnuFullArea = popAuto->addAction("Full Area", link_.get(), [this] { mnuFullAreaClick(); });
  btnAuto->setMenu(popAuto);
  btnAuto->setPopupMode(QToolButton::InstantPopup);

  minDepth = RangeBox(t, "minDepth", "Minimum depth colour range");
  maxDepth = RangeBox(t, "maxDepth", "Maximum depth colour range");
  minDepth->setGeometry(28, kLegendTop - 11 - 4, 72, 22);
  maxDepth->setGeometry(28, kLegendTop + kLegendHeight - 11 + 5, 72, 22);
  QObject::connect(minDepth, &QComboBox::currentTextChanged, link_.get(), [this](const QString&) { minDepthChange(); });
  QObject::connect(maxDepth, &QComboBox::currentTextChanged, link_.get(), [this](const QString&) { maxDepthChange(); });
  for (QComboBox* c : {minDepth, maxDepth})
    QObject::connect(c, qOverload<int>(&QComboBox::activated), link_.get(), [this](int) {
      if (ctx_.Viewer && ctx_.Viewer->isVisible()) ctx_.Viewer->setFocus();
    });

  DepthLegend = new TDepthLegend(t);
  DepthLegend->setObjectName("DepthLegend");
  DepthLegend->setGeometry(4, kLegendTop, w, kLegendHeight);
  DepthLegend->setToolTip("Metres");
  DepthLegend->OnPaint = [this](QPainter& p) { DepthLegendPaint(p); };
  shpDepth = new QFrame(t);
  shpDepth->setObjectName("shpDepth");
  shpDepth->setFrameShape(QFrame::Box);
  shpDepth->setStyleSheet("background: red;");
  shpDepth->setGeometry(DepthLegend->x() + 22, kLegendTop, 12, 6);
  // Under the range boxes: at either end of the range it would hide their numbers.
  shpDepth->stackUnder(minDepth);
  shpDepth->hide();

  const int below = kLegendTop + kLegendHeight + 22;
  lblUnit = new QLabel("m", t);
  lblUnit->setObjectName("lblUnit");
  lblUnit->setGeometry(104, maxDepth->y() + 3, 24, 16);
  auto* lblVE = new QLabel("V.Scale", t);
  lblVE->setGeometry(4, below + 3, 48, 16);
  VEEdit = new QSpinBox(t);
  VEEdit->setObjectName("VEEdit");
  VEEdit->setRange(0, 100);
  VEEdit->setValue(1);
  VEEdit->setGeometry(56, below, w - 52, 22);
  btnApply = ToolButton(t, "btnApply", "Apply Changes", "Apply Changes", QRect(4, below + 26, w, 24));
  QObject::connect(btnApply, &QToolButton::clicked, link_.get(), [this] { btnApplyClick(); });

  // The seafloor class legend covers the depth legend in the seafloor view.
  pnlRH = new QWidget(t);
  pnlRH->setObjectName("pnlRH");
  pnlRH->setGeometry(0, 150, kToolbarWidth, below + 24 - 150);
  auto* rhLayout = new QVBoxLayout(pnlRH);
  rhLayout->setContentsMargins(4, 0, 4, 0);
  vleSeafloor = new QTableWidget(31, 2, pnlRH);
  vleSeafloor->setObjectName("vleSeafloor");
  vleSeafloor->setHorizontalHeaderLabels({"Ln", "Description"});
  vleSeafloor->verticalHeader()->hide();
  vleSeafloor->horizontalHeader()->setStretchLastSection(true);
  vleSeafloor->setColumnWidth(0, 28);
  vleSeafloor->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int r = 0; r < 30; ++r) vleSeafloor->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
  vleSeafloor->setItemDelegate(new TClassColourDelegate(vleSeafloor, &FClassColour));
  rhLayout->addWidget(vleSeafloor);
  pnlRH->hide();

  // The start button on the top tool bar shows or hides the toolbar.
  btnStart = ToolButton(topBar, "btnStart", "Palette", "Hide Palette toolbar", QRect());
  btnStart->setProperty("ImageIndex", 39);
  QObject::connect(btnStart, &QToolButton::clicked, link_.get(), [this] { btnStartClick(); });
  if (auto* bar = qobject_cast<QHBoxLayout*>(topBar->layout())) bar->insertWidget(0, btnStart);
}

// ---- range ----------------------------------------------------------------------

bool TPalettesArea::IsPaletteRangeValid() const {
  int32_t high = 0;
  if (!IntOf(maxDepth->currentText(), high)) return false;
  return FMinDepthTag < high;
}

int32_t TPalettesArea::PaletteMinDepth() const {
  int32_t v = 0;
  if (!IntOf(minDepth->currentText(), v)) return 0;
  return v - LakeRecord.LakeAltitude;
}

int32_t TPalettesArea::PaletteMaxDepth() const {
  int32_t v = 0;
  if (!IntOf(maxDepth->currentText(), v)) return 0;
  return v - LakeRecord.LakeAltitude;
}

void TPalettesArea::ApplyPaletteRange() {
  if (!ctx_.DepthPalette) return;
  if (!IsPaletteRangeValid()) {
    if (!FQuietRange) Tell("Invalid palette range. Please adjust");
    return;
  }
  int32_t a = 0, b = 0;
  if (!IntOf(minDepth->currentText(), a) || !IntOf(maxDepth->currentText(), b)) return;
  int32_t lo = int32_t(Round(DepthUnitToMetres(float(ScaleHeight(PaletteMinDepth())))));
  int32_t hi = int32_t(Round(DepthUnitToMetres(float(ScaleHeight(PaletteMaxDepth())))));
  if (lo >= hi) return;
  if (ctx_.DepthPalette->NegativeDepths) {
    lo = -lo;
    hi = -hi;
  }
  ctx_.DepthPalette->SpreadDepths(lo, hi, ctx_.HeightSource ? ctx_.HeightSource->MaxHeight : 0);
  const double interval = NumberOr(cbxContourInterval->currentText(), 10);
  ctx_.Parts.TerrainRenderer1->ContourInterval =
      btnContours->isChecked() ? double(DepthUnitToMetres(float(interval))) * ctx_.Settings->HeightScale : 0.0;
  if (ctx_.HeightSource) ctx_.HeightSource->Contours.Interval = interval;
  ctx_.DepthPalette->Smooth = btnColorSmooth->isChecked();
  ctx_.DepthPalette->BuildStrip();
  DepthLegend->update();
}

void TPalettesArea::LegendChanged() {
  if (!ctx_.DepthPalette) return;
  needs_.MapPaletteStrip();
  if (ctx_.Settings->VEMode == 1) needs_.SetVerticalScale(VEEdit->value() == 0 ? 0.5 : VEEdit->value(), true);
  if (ctx_.HeightSource) {
    ctx_.HeightSource->Contours.Interval = NumberOr(cbxContourInterval->currentText(), 100);
    // The strip, its range and the scale reach the terrain through the
    // material and the transform; only the contour lines live in the tiles,
    // so the tiles are rebuilt only when the interval they were drawn with
    // changes.
    if (ctx_.Parts.TerrainRenderer1->ContourInterval != FTileContourInterval) {
      FTileContourInterval = ctx_.Parts.TerrainRenderer1->ContourInterval;
      ctx_.HeightSource->MarkDirty();
    }
  }
  ctx_.Map->RefreshMapView(TChartMap::kMapLayout | TChartMap::kMapContourFlag);
  if (!ctx_.Window->isMinimized() && ctx_.Viewer && ctx_.Viewer->isVisible()) ctx_.Viewer->setFocus();
}

void TPalettesArea::ApplyPaletteStrip() {
  if (!ctx_.DepthPalette) return;
  if (FLegendAuto && ctx_.HeightSource) {
    AutoPaletteRange(2);
  } else if (IsPaletteRangeValid()) {
    ApplyPaletteRange();
  }
  LegendChanged();
}

void TPalettesArea::DepthLegendPaint(QPainter& canvas) {
  if (!ctx_.DepthPalette || ctx_.DepthPalette->Count() == 0) return;
  TLegendStyle style;
  style.Night = btnMoon->isChecked() || ctx_.Settings->Interface == 2;
  style.ButtonFace = QApplication::palette().color(QPalette::Button);
  style.LakeOffset = double(LakeRecord.LakeAltitude) * ctx_.Settings->HeightScale;
  canvas.setFont(ctx_.Window->font());
  const int y = PaintDepthLegend(canvas, DepthLegend->size(), *ctx_.DepthPalette, style);
  const int left = ctx_.State.FScalePercent >= 100 ? 28 : 30;
  minDepth->move(left, DepthLegend->y() - minDepth->height() / 2 - 4);
  maxDepth->move(ctx_.State.FScalePercent >= 100 ? 28 : 32, DepthLegend->y() + y - maxDepth->height() / 2 + 5);
  lblUnit->move(lblUnit->x(), maxDepth->y() + 3);
}

void TPalettesArea::AutoPaletteRange(int area) {
  if (!ctx_.HeightSource || !ctx_.HeightSource->Heights.Allocated()) return;
  const double water =
      double(LakeRecord.LakeMode ? LakeRecord.LakeAltitude : LakeRecord.SeaHeight) * ctx_.Settings->HeightScale;
  float mn = 0, mx = 0;
  {
    TReadGuard g(ctx_.HeightSource->Lock);
    if (area == 0)
      ctx_.HeightSource->GetHeightRange(mn, mx);
    else if (area == 1)
      ctx_.HeightSource->GetViewHeightRange(mn, mx);
    else
      ctx_.HeightSource->GetNearHeightRange(mn, mx);
  }
  const double lakeOffset = LakeRecord.LakeMode ? double(LakeRecord.LakeAltitude) * ctx_.Settings->HeightScale : 0;
  const TAutoRange r = AutoRangeFor(mn, mx, ctx_.Settings->InshoreMode != 0, water, lakeOffset,
                                    ctx_.Settings->HeightScale);
  {
    const QSignalBlocker q1(minDepth), q2(maxDepth);
    minDepth->setEditText(QString::number(r.Low));
    maxDepth->setEditText(QString::number(r.High));
  }
  FMinDepthTag = r.Low;
  ApplyPaletteRange();
}

// ---- palette files --------------------------------------------------------------

std::string TPalettesArea::ResolvePaletteFile(const std::string& name) {
  std::string path = PaletteFileFor(name);
  if (!path.empty() && FileExistsCI(path)) return path;
  QApplication::beep();
  Tell("Missing palette file " + (path.empty() ? name : path) + ". Switching to default");
  // The record follows the switch, so the profile no longer names the
  // missing palette once it is saved.
  std::string fallback = AppClass.DefaultPaletteName;
  if (cbxPalette->count() > 0) {
    const QSignalBlocker quiet(cbxPalette);
    cbxPalette->setCurrentIndex(0);
    fallback = cbxPalette->itemText(0).toStdString();
  }
  if (PaletteRecord.DepthPaletteName != fallback) {
    PaletteRecord.DepthPaletteName = fallback;
    FStoredCorrected = true;
  }
  return PaletteFileFor(fallback);
}

void TPalettesArea::LoadDepthPalette(const std::string& name) {
  if (name.empty() || !ctx_.DepthPalette) return;
  minDepth->setToolTip("Minimum depth colour range");
  maxDepth->setToolTip("Maximum depth colour range");
  const std::string path = ResolvePaletteFile(name);
  std::string tooLarge;
  if (!ReadPaletteInto(*ctx_.DepthPalette, path, &tooLarge)) {
    // Nothing readable: the previous palette stays.
    QApplication::beep();
    Tell(tooLarge.empty() ? "Missing palette file " + path + ". Switching to default"
                          : "Invalid palette file " + path + ". Error=" + tooLarge);
    return;
  }
  FPalettePath = path;
  ++FDepthPaletteLoads;
  ApplyPaletteRange();
}

void TPalettesArea::ReloadDepthPalette() {
  if (!ctx_.DepthPalette) return;
  const std::string name = QString::fromStdString(PaletteRecord.DepthPaletteName).trimmed().toStdString();
  ctx_.DepthPalette->Smooth = btnColorSmooth->isChecked();
  const std::string path = ResolvePaletteFile(name.empty() ? AppClass.DefaultPaletteName : name);
  if (ReadPaletteInto(*ctx_.DepthPalette, path)) FPalettePath = path;
  const int32_t scale = ctx_.Settings->HeightScale;
  ctx_.DepthPalette->SpreadDepths(-PaletteRecord.DepthLow * scale, -PaletteRecord.DepthHigh * scale,
                              ctx_.HeightSource ? ctx_.HeightSource->MaxHeight : 0);
  ctx_.DepthPalette->BuildStrip();
}

void TPalettesArea::FillPaletteList() {
  const QSignalBlocker quiet(cbxPalette);
  cbxPalette->clear();
  for (const std::string& n : PaletteListNames(ctx_.Settings->PlotterKind)) cbxPalette->addItem(QString::fromStdString(n));
}

void TPalettesArea::LoadPaletteList() {
  if (ctx_.DepthPalette) ctx_.DepthPalette->NegativeDepths = true;
  FillPaletteList();
}

void TPalettesArea::SelectDepthPalette(const std::string& name, bool add) {
  if (!IsPlainPaletteName(name)) return;
  const QString n = QString::fromStdString(name);
  if (add && cbxPalette->findText(n) < 0) cbxPalette->addItem(n);
  {
    const QSignalBlocker quiet(cbxPalette);
    cbxPalette->setCurrentIndex(cbxPalette->findText(n));
  }
  cbxPaletteClick();
  btnApplyClick();
}

void TPalettesArea::cbxPaletteClick() {
  const std::string n = cbxPalette->currentText().trimmed().toStdString();
  if (n.empty()) return;
  SaveProfileSelection();
  LoadDepthPalette(n);
  btnApplyClick();
}

void TPalettesArea::popDelPalPopup() {
  const std::string f = UserPaletteFileFor(cbxPalette->currentText().toStdString());
  mnuDeleteCustomPalette->setEnabled(!f.empty() && FileExistsCI(f));
}

void TPalettesArea::btnDeleteClick() {
  if (btnDepth->isChecked()) {
    const std::string n = cbxPalette->currentText().toStdString();
    if (n.rfind(AppClass.PaletteNamePrefix, 0) == 0 || n.rfind("RoughHard", 0) == 0) {
      ShowInformation("Can not delete a system palette.");
      return;
    }
    const std::string f = UserPaletteFileFor(n);
    if (f.empty() || !FileExistsCI(f)) return;
    if (!AskYesNo("Are you sure you want to delete palette " + n + " ?", PromptIcon::Information)) return;
    DeleteFileCI(f);
    {
      const QSignalBlocker quiet(cbxPalette);
      cbxPalette->removeItem(cbxPalette->currentIndex());
      cbxPalette->setCurrentIndex(0);
    }
    // The deferred Apply, as the track recorder's message does.
    QMetaObject::invokeMethod(link_.get(), [this] { btnApplyClick(); }, Qt::QueuedConnection);
    cbxPaletteClick();
  } else {
    const std::string n = cbxRHPalettes->currentText().toStdString();
    if (n.find(".rhd") != std::string::npos) {
      ShowInformation("Can not delete a default RH palette.");
      return;
    }
    if (!IsPlainPaletteName(n)) return;
    const std::string f = ConfigRecord.DataPath + "/rhPalettes/" + n;
    if (!FileExistsCI(f)) return;
    if (!AskYesNo("Are you sure you want to delete palette " + n + " ?", PromptIcon::Information)) return;
    DeleteFileCI(f);
    {
      const QSignalBlocker quiet(cbxRHPalettes);
      cbxRHPalettes->removeItem(cbxRHPalettes->currentIndex());
      cbxRHPalettes->setCurrentIndex(0);
    }
    PaletteRecord.RHPaletteName = cbxRHPalettes->currentText().toStdString();
    cbxRHPalettesClick();
  }
}

// ---- range boxes, smooth and contours ---------------------------------------------

void TPalettesArea::minDepthChange() {
  if (minDepth->currentText() != "-") {
    int32_t v = 0;
    FMinDepthTag = IntOf(minDepth->currentText(), v) ? v : 0;
  }
  SaveProfileSelection();
  if (IsPaletteRangeValid()) ApplyPaletteRange();
}

void TPalettesArea::maxDepthChange() {
  SaveProfileSelection();
  if (IsPaletteRangeValid()) ApplyPaletteRange();
}

void TPalettesArea::SetSmoothPalette(bool smooth) {
  btnColorSmooth->setChecked(smooth);
  btnColorFlat->setChecked(!smooth);
}

void TPalettesArea::btnColorSmoothClick() {
  SetSmoothPalette(true);
  btnApplyClick();
}

void TPalettesArea::btnColorFlatClick() {
  SetSmoothPalette(false);
  btnApplyClick();
}

void TPalettesArea::btnContoursClick() {
  if (btnContours->isChecked()) {
    cbxContourInterval->setEnabled(true);
    const double v = ReadUserFloat("Pal-ContourInterval", 10, true);
    cbxContourInterval->setCurrentText(QString::fromStdString(FloatToStr(v)));
    lblContouring->setText("Contouring On");
  } else {
    WriteUserSetting("Pal-ContourInterval", "f", NumberOr(cbxContourInterval->currentText(), 10));
    lblContouring->setText("Contouring Off");
    cbxContourInterval->setEnabled(false);
    ctx_.Parts.TerrainRenderer1->ContourInterval = 0;
  }
  ApplyPaletteRange();
  LegendChanged();
}

void TPalettesArea::cbxContourIntervalChange() {
  const QString text = cbxContourInterval->currentText();
  if (text.trimmed().isEmpty()) return;
  bool ok = false;
  double v = NumberOr(text, 100, &ok);
  if (ok && v < 0.2) {
    const QSignalBlocker quiet(cbxContourInterval);
    cbxContourInterval->setCurrentText("0.2");
    v = 0.2;
  }
  if (ok && ctx_.Settings->DepthUnitSuffix == "ft" && v < 1) {
    ShowInformation("Please note: When using feet for depth units, 1 is the minimum contour interval");
    const QSignalBlocker quiet(cbxContourInterval);
    cbxContourInterval->setCurrentIndex(2);
    v = NumberOr(cbxContourInterval->currentText(), 100);
  }
  if (ctx_.HeightSource) ctx_.HeightSource->Contours.Interval = ok ? v : 100;
}

void TPalettesArea::ApplyContourStyle(bool markDirty) {
  const int32_t c = ctx_.Settings->ContourColour;
  ctx_.Parts.TerrainRenderer1->SetContourRed(float(c & 0xFF));
  ctx_.Parts.TerrainRenderer1->SetContourGreen(float((c >> 8) & 0xFF));
  ctx_.Parts.TerrainRenderer1->SetContourBlue(float((c >> 16) & 0xFF));
  ctx_.Parts.TerrainRenderer1->SetContourLineWidth(ctx_.Settings->ContourSize);
  if (markDirty && ctx_.HeightSource) {
    FTileContourInterval = ctx_.Parts.TerrainRenderer1->ContourInterval;
    ctx_.HeightSource->MarkDirty();
  }
}

// ---- apply and auto ---------------------------------------------------------------

void TPalettesArea::btnApplyClick() {
  if (!ctx_.DepthPalette) return;
  if (!IsPaletteRangeValid()) {
    QApplication::beep();
    ShowWarning("Warning! Invalid palette range. Please adjust before applying.");
    return;
  }
  if (ctx_.HeightSource) WaitUntil([this] { return ctx_.HeightSource->LoaderState == 2; });
  ctx_.State.FReloading = true;
  try {
    ApplyPaletteRange();
    LegendChanged();
    needs_.RefreshTerrainTexture();
    if (ctx_.Face) ctx_.Face->LoadPlotterPlots(false);
    needs_.RedrawMarks();
    if (!ctx_.Window->isMinimized() && ctx_.Viewer) ctx_.Viewer->update();
    const QVector3D b = ctx_.Parts.BoatCube->position();
    ctx_.Parts.BoatCube->setPosition(b.x(), ctx_.Heights->TerrainHeightAt(b.x(), b.z()), b.z());
    needs_.PlaceBoatDisk();
    try {
      SavePaletteSettings();
    } catch (const std::exception& e) {
      ShowError(std::string("Error saving profile. ") + e.what());
    }
    if (ctx_.Viewer) ctx_.Viewer->update();
  } catch (...) {
    // The picture keeps its previous colours.
  }
  ctx_.State.FReloading = false;
}

void TPalettesArea::RunAuto(int area) {
  if (!ctx_.HeightSource) return;
  WaitUntil([this] { return ctx_.HeightSource->LoaderState == 2; });
  Hourglass busy;
  AutoPaletteRange(area);
  LegendChanged();
  needs_.RefreshTerrainTexture();
  const QVector3D b = ctx_.Parts.BoatCube->position();
  ctx_.Parts.BoatCube->setPosition(b.x(), ctx_.Heights->TerrainHeightAt(b.x(), b.z()), b.z());
  SaveProfileSelection();
}

void TPalettesArea::mnuImediateareaClick() { RunAuto(2); }
void TPalettesArea::mnuHalfarea1Click() { RunAuto(1); }
void TPalettesArea::mnuFullAreaClick() { RunAuto(0); }

// ---- settings ----------------------------------------------------------------------

void TPalettesArea::ShowPaletteRecord() {
  if (PaletteRecord.DepthPaletteName.empty()) return;
  const QSignalBlocker q1(cbxPalette), q2(minDepth), q3(maxDepth);
  const int i = cbxPalette->findText(QString::fromStdString(PaletteRecord.DepthPaletteName));
  if (i >= 0) cbxPalette->setCurrentIndex(i);
  minDepth->setEditText(QString::number(PaletteRecord.DepthLow));
  maxDepth->setEditText(QString::number(PaletteRecord.DepthHigh));
  FMinDepthTag = PaletteRecord.DepthLow;
}

void TPalettesArea::LoadPaletteSettings() {
  try {
    if (!FStarting) ctx_.Settings->ProfileName = needs_.ProfileBoxText();
    const bool inshore = ctx_.Settings->InshoreMode != 0;
    PaletteRecord.DepthLow = int32_t(ReadUserInt("Pal-DLow", 0, true));
    PaletteRecord.DepthHigh = int32_t(ReadUserInt("Pal-DHigh", 100, true));
    PaletteRecord.DepthPaletteName = ReadUserString("Pal-DName", AppClass.DefaultPaletteName, true);
    PaletteRecord.RHPaletteName = ReadUserString("Pal-RHName", AppClass.RHPaletteFile, true);
    double interval = ReadUserFloat("Pal-ContourInterval", inshore ? 10 : 100, true);
    const bool contourOn = ReadUserBool("Pal-ContourOn", true, true);
    const bool smooth = ReadUserBool("Pal-SmoothPal", true, true);
    int shading = int(ReadUserInt("Pal-Shading", 4, true));
    const bool day = ReadUserBool("Pal-DayTime", true, true);
    int vscale = int(ReadUserInt("Pal-VScale", 1, true));
    if (PaletteRecord.DepthPaletteName.empty()) PaletteRecord.DepthPaletteName = AppClass.DefaultPaletteName;
    if (PaletteRecord.RHPaletteName.empty()) PaletteRecord.RHPaletteName = AppClass.RHPaletteFile;
    if (vscale > 100 || vscale < 1) vscale = 1;
    // A range beyond any depth a raster holds (in any unit) is as unusable
    // as an empty one.
    if (PaletteRecord.DepthLow >= PaletteRecord.DepthHigh || std::abs(int64_t(PaletteRecord.DepthLow)) > kDepthLimit ||
        std::abs(int64_t(PaletteRecord.DepthHigh)) > kDepthLimit) {
      FRangeReset = true;
      PaletteRecord.DepthHigh = inshore ? 100 : 1000;
      PaletteRecord.DepthLow = 0;
    }
    {
      const QSignalBlocker q1(minDepth), q2(maxDepth), q3(cbxContourInterval), q4(VEEdit);
      minDepth->setEditText(QString::number(PaletteRecord.DepthLow));
      FMinDepthTag = PaletteRecord.DepthLow;
      maxDepth->setEditText(QString::number(PaletteRecord.DepthHigh));
      if (interval < 0.1) interval = 10;
      cbxContourInterval->setCurrentText(QString::fromStdString(FloatToStr(interval)));
      VEEdit->setValue(vscale);
    }
    needs_.SetVerticalScale(vscale, false);
    if (ctx_.HeightSource) ctx_.HeightSource->Contours.Interval = interval;
    SetSmoothPalette(smooth);
    btnContours->setChecked(contourOn);
    cbxContourInterval->setEnabled(contourOn);
    lblContouring->setText(contourOn ? "Contouring On" : "Contouring Off");
    {
      const QSignalBlocker quiet(cbxPalette);
      std::string name = QString::fromStdString(PaletteRecord.DepthPaletteName).trimmed().toStdString();
      if (name.empty()) name = AppClass.DefaultPaletteName;
      const int i = cbxPalette->findText(QString::fromStdString(name));
      cbxPalette->setCurrentIndex(i >= 0 ? i : 0);
      // A name that is not in the list is replaced by the default one in the
      // record too; a missing file is told.
      if (i < 0 && cbxPalette->count() > 0) {
        const std::string path = IsPlainPaletteName(name) ? PaletteFileFor(name) : std::string();
        if (path.empty() || !FileExistsCI(path))
          Tell("Missing palette file " + (path.empty() ? name : path) + ". Switching to default");
        PaletteRecord.DepthPaletteName = cbxPalette->itemText(0).toStdString();
        FStoredCorrected = true;
      }
    }
    ApplyNightColours(!day);
    btnSun->setChecked(day);
    btnMoon->setChecked(!day);
    if (shading < 0 || shading > 6) shading = 4;
    ApplyShadingLevel(shading);
    FLegendAuto = ctx_.Settings->AutoColour != 0;
    if (!FStarting) {
      RefreshRelief();
      LoadDepthPalette(cbxPalette->currentText().toStdString());
    }
  } catch (const std::exception& e) {
    Tell(std::string("Could not read saved settings. ") + e.what(), PromptIcon::Error);
  }
}

void TPalettesArea::SavePaletteSettings() {
  try {
    // One cycle of the profile file: a palette change saves twice.
    WriteUserSettings({{"Pal-DLow", "i", int64_t(PaletteRecord.DepthLow)},
                       {"Pal-DHigh", "i", int64_t(PaletteRecord.DepthHigh)},
                       {"Pal-DName", "s", PaletteRecord.DepthPaletteName},
                       {"Pal-RHName", "s", PaletteRecord.RHPaletteName},
                       {"Pal-ContourInterval", "f", NumberOr(cbxContourInterval->currentText(), 10)},
                       {"Pal-ContourOn", "b", btnContours->isChecked()},
                       {"Pal-SmoothPal", "b", btnColorSmooth->isChecked()},
                       {"Pal-Shading", "i", int64_t(cbxShading->currentIndex())},
                       {"Pal-DayTime", "b", btnSun->isChecked()},
                       {"Pal-VScale", "i", int64_t(VEEdit->value())}});
  } catch (const std::exception& e) {
    Tell(std::string("Save Settings Error. ") + "File could not be written. " + "  " + e.what(), PromptIcon::Error);
  }
}

void TPalettesArea::SaveProfileSelection() {
  if (!IsPaletteRangeValid()) return;
  int32_t lo = 0, hi = 0;
  if (!IntOf(minDepth->currentText(), lo) || !IntOf(maxDepth->currentText(), hi)) return;
  PaletteRecord.DepthLow = lo;
  PaletteRecord.DepthHigh = hi;
  PaletteRecord.DepthPaletteName = cbxPalette->currentText().toStdString();
  if (!cbxRHPalettes->currentText().isEmpty()) PaletteRecord.RHPaletteName = cbxRHPalettes->currentText().toStdString();
  const std::string profile = TrimProfileName(needs_.ProfileBoxText());
  // A typed name that is no plain file name never becomes the profile.
  if (IsValidProfileName(profile)) {
    ctx_.Settings->ProfileName = profile;
    StoreLastProfile(profile, ctx_.Settings->InshoreMode != 0);
  }
  SavePaletteSettings();
}

// ---- shading ------------------------------------------------------------------------

void TPalettesArea::ApplyShadingLevel(int index) {
  if (!ctx_.HeightSource) return;
  if (cbxShading->currentIndex() != index) {
    const QSignalBlocker quiet(cbxShading);
    cbxShading->setCurrentIndex(index);
  }
  btnShading->setToolTip("Shading: " + cbxShading->currentText());
  ctx_.HeightSource->SetShading(ShadingStrength(index, FShadingBase));
}

void TPalettesArea::RefreshRelief() {
  try {
    if (!ctx_.HeightSource) return;
    {
      TWriteGuard g(ctx_.HeightSource->Lock);
      ctx_.HeightSource->RefreshShading();
    }
    needs_.RefreshTerrainRelief();
  } catch (...) {
  }
}

void TPalettesArea::cbxShadingClick() {
  ApplyShadingLevel(cbxShading->currentIndex());
  RefreshRelief();
  cbxShading->hide();
}

void TPalettesArea::cbxShadingChange() { btnShading->setToolTip("Shading: " + cbxShading->currentText()); }

void TPalettesArea::btnShadingClick() {
  if (cbxShading->isVisible()) {
    cbxShading->hide();
    return;
  }
  cbxShading->show();
  cbxShading->raise();
  cbxShading->setFocus();
}

void TPalettesArea::Shading1Click() {
  std::string value = "64";
  if (!InputText("shading", "enter shade value", value)) return;
  bool ok = false;
  const int v = QString::fromStdString(value).trimmed().toInt(&ok);
  if (!ok) return;
  FShadingBase = v;
  if (ctx_.HeightSource) ctx_.HeightSource->SetShading(v);
}

// ---- day and night ---------------------------------------------------------------------

void TPalettesArea::btnSunClick() {
  btnSun->setChecked(true);
  btnMoon->setChecked(false);
  ApplyNightColours(false);
  LoadDepthPalette(cbxPalette->currentText().toStdString());
  btnApplyClick();
}

void TPalettesArea::btnMoonClick() {
  cbxShading->hide();
  btnSun->setChecked(false);
  btnMoon->setChecked(true);
  ApplyNightColours(true);
  LoadDepthPalette(cbxPalette->currentText().toStdString());
  btnApplyClick();
}

void TPalettesArea::SetContrastLevel(bool night) { needs_.SetTerrainContrast(night); }

void TPalettesArea::ApplyDayPalette(int palette) { SetContrastLevel(palette == 1); }

void TPalettesArea::ApplyNightColours(bool night) {
  ApplyInterfaceColours(!night);
  SetContrastLevel(night);
  WriteUserSetting("DayPalette", "i", int64_t(night ? 1 : 0));
  FDayPalette = night ? 1 : 0;
  if (ctx_.Scene) ctx_.Scene->ambientLight = night ? QVector4D(0, 0, 0, 1) : QVector4D(0.95f, 0.95f, 0.95f, 1);
  FNightColours = night;
  ApplySceneColours();
  DepthLegend->update();
}

void TPalettesArea::ApplySceneColours() {
  const bool night = FNightColours;
  auto grey = [](double v) { return QColor::fromRgbF(float(v), float(v), float(v)); };
  if (night)
    FSkyBands = {grey(0.5), grey(0.3), grey(0.3), grey(0.1), grey(0.1), QColor(Qt::black)};
  else
    FSkyBands = {QColor(Qt::white), QColor(Qt::white), QColor(Qt::white), QColor::fromRgbF(0.749f, 0.847f, 0.847f),
                 QColor::fromRgbF(0.749f, 0.847f, 0.847f), QColor::fromRgbF(0.196f, 0.6f, 0.8f)};
  auto colour = [](const QColor& c) { return sg::Colour(float(c.redF()), float(c.greenF()), float(c.blueF()), 1); };
  if (sg::SkyDome* sky = ctx_.Parts.SkyDome1)
    for (size_t i = 0; i < sky->bands.size() && i < 3; ++i) {
      sky->bands[i].startColour = colour(FSkyBands[2 * i]);
      sky->bands[i].stopColour = colour(FSkyBands[2 * i + 1]);
    }
  // The HUD texts: white at night, black by day.
  const QVector4D ink = night ? QVector4D(1, 1, 1, 1) : QVector4D(0, 0, 0, 1);
  if (sg::HUDText* depth = ctx_.Parts.txtDepth) depth->colour = QVector4D(ink.x(), ink.y(), ink.z(), depth->colour.w());
  if (!ctx_.Scene) return;
  // The labels and the information panel are other areas' objects: found by
  // their names in the scene.
  const sg::SceneObject& root = ctx_.Scene->root();
  for (const char* name : {"BearingText", "hudNetDepth", "hudTarget"})
    if (auto* label = dynamic_cast<sg::HUDText*>(root.findChild(name))) label->colour = ink;
  if (auto* panel = dynamic_cast<scene::TGLKVXMenu*>(root.findChild("hudDisplayInfo"))) {
    panel->BackColor = night ? sg::Colour(0.753f, 0.753f, 0.753f, 0.2f) : sg::Colour(1, 1, 1, 0.2f);
    panel->InactiveColor = ink;
  }
}

void TPalettesArea::ApplyInterfaceColours(bool light) {
  const int iface = ctx_.Settings->Interface;
  const bool dark = iface != 3 && (iface == 2 || !light);
  ctx_.State.FNightScheme = dark;
  const QPalette system = QApplication::palette();
  const QColor button = dark ? QColor(0x3F, 0x3F, 0x3F) : system.color(QPalette::Button);
  const QColor edit = dark ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::white);
  const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
  auto paint = [](QWidget* w, const QColor& ground, const QColor& ink, bool fill) {
    QPalette p = w->palette();
    for (auto role : {QPalette::Window, QPalette::Button}) p.setColor(role, ground);
    for (auto role : {QPalette::WindowText, QPalette::ButtonText}) p.setColor(role, ink);
    w->setPalette(p);
    if (fill) w->setAutoFillBackground(true);
  };
  auto paintEdit = [&](QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, edit);
    p.setColor(QPalette::Button, edit);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::ButtonText, Qt::black);
    w->setPalette(p);
  };
  const std::vector<QWidget*>& panels = ctx_.SchemePanels;
  for (QWidget* w : ctx_.Window->findChildren<QWidget*>()) {
    if (w == ctx_.Viewer || w->isWindow()) continue;
    if (qobject_cast<QToolButton*>(w)) {
      paint(w, button, text, true);
    } else if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w)) {
      if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) continue;
      paintEdit(w);
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QLabel*>(w)) {
      QPalette p = w->palette();
      p.setColor(QPalette::WindowText, text);
      w->setPalette(p);
    } else if (w == pnlLeftToolbar || w == pnlRH || std::find(panels.begin(), panels.end(), w) != panels.end()) {
      paint(w, button, text, true);
    }
  }
  ctx_.Calls.RecolourCheckBoxes();
}

// ---- depth and seafloor views -------------------------------------------------------------

void TPalettesArea::btnDepthClick(bool depth) {
  if (ctx_.HeightSource) WaitUntil([this] { return ctx_.HeightSource->LoaderState == 2; });
  Hourglass busy;
  if (ctx_.Parts.hudInfo) ctx_.Parts.hudInfo->colour = btnSun->isChecked() ? QVector4D(0, 0, 0, 1) : QVector4D(1, 1, 1, 1);
  if (depth) {
    btnPalEditor->setProperty("ImageIndex", 18);
    cbxRHPalettes->hide();
    cbxPalette->show();
    if (ctx_.Parts.hudInfo) ctx_.Parts.hudInfo->text = "Depth Palette";
    ShowPaletteRecord();
    btnDepth->setChecked(true);
    btnRoughHard->setChecked(false);
    pnlRH->hide();
    ApplyPaletteRange();
    LegendChanged();
    needs_.RefreshTerrainTexture();
    DepthView = true;
  } else {
    btnPalEditor->setProperty("ImageIndex", 31);
    cbxPalette->hide();
    cbxRHPalettes->show();
    if (ctx_.Parts.hudInfo) ctx_.Parts.hudInfo->text = "Rough/Hard Palette";
    btnDepth->setChecked(false);
    btnRoughHard->setChecked(true);
    pnlRH->show();
    pnlRH->raise();
    RefreshRHTexture();
    DepthView = false;
  }
  ctx_.Settings->DepthView = DepthView ? 1 : 0;
  WriteAllUsersSetting("DepthView", "b", DepthView);
}

void TPalettesArea::UpdateRHButton() {
  const bool on = ctx_.Settings->EnableRH != 0;
  btnRoughHard->setEnabled(on);
  btnRoughHard->setToolTip(on ? "Roughness/Hardness Palette" : "Roughness/Hardness disabled");
}

// ---- roughness/hardness palettes ----------------------------------------------------------

void TPalettesArea::AddRHPaletteFiles(const std::string& folder, const std::string& mask) {
  // The mask is "*.rh*": any name whose extension starts with "rh".
  const std::string ext = mask.size() > 2 ? mask.substr(1, mask.size() - 2) : ".rh";
  for (const std::string& f : ListDirectoryCI(folder)) {
    const QString lower = QString::fromStdString(f).toLower();
    const int dot = lower.lastIndexOf('.');
    if (dot < 0 || !lower.mid(dot).startsWith(QString::fromStdString(ext))) continue;
    cbxRHPalettes->addItem(QString::fromStdString(f));
  }
}

void TPalettesArea::LoadRHPaletteList() {
  const std::string folder = ConfigRecord.DataPath + "/RHPalettes";
  const QSignalBlocker quiet(cbxRHPalettes);
  cbxRHPalettes->clear();
  AddRHPaletteFiles(folder, "*.rh*");
  const QString name = QString::fromStdString(PaletteRecord.RHPaletteName);
  const QString fallback = QString::fromStdString(AppClass.RHPaletteFile);
  if (!name.isEmpty()) {
    int i = cbxRHPalettes->findText(name);
    if (i < 0) {
      const bool exists = IsPlainPaletteName(name.toStdString()) && FileExistsCI(folder + "/" + name.toStdString());
      cbxRHPalettes->addItem(exists ? name : fallback);
      i = cbxRHPalettes->count() - 1;
    }
    cbxRHPalettes->setCurrentIndex(i);
  } else {
    if (cbxRHPalettes->count() == 0) cbxRHPalettes->addItem(fallback);
    cbxRHPalettes->setCurrentIndex(0);
  }
}

void TPalettesArea::CreateRHEditor() {
  if (FRHGrid) return;
  FRHGrid = std::make_shared<TdlgRHGrid>(ctx_.Face, nullptr);
  FRHGrid->hide();
  FRHGrid->SetPaletteFolder(ConfigRecord.DataPath + "/RHPalettes");
  LoadRHPaletteList();
  // The installation's default palette may be missing: nothing to load then.
  const std::string folder = ConfigRecord.DataPath + "/RHPalettes/";
  const std::string name = cbxRHPalettes->currentText().toStdString();
  const std::string fallback = AppClass.RHPaletteFile;
  std::string message;
  if (IsPlainPaletteName(name) && FileExistsCI(folder + name) && !FRHGrid->SelectPalette(name, message)) {
    // A damaged palette named in the profile: told, and the default one
    // takes its place in the box, the record and the profile.
    if (!message.empty()) Tell(message);
    if (name != fallback) {
      const QSignalBlocker quiet(cbxRHPalettes);
      int i = cbxRHPalettes->findText(QString::fromStdString(fallback));
      if (i < 0) {
        cbxRHPalettes->addItem(QString::fromStdString(fallback));
        i = cbxRHPalettes->count() - 1;
      }
      cbxRHPalettes->setCurrentIndex(i);
      if (FileExistsCI(folder + fallback) && !FRHGrid->SelectPalette(fallback, message) && !message.empty())
        Tell(message);
    }
  }
  // The record names what the box shows (a missing palette gave way to
  // the default in the list); the profile follows.
  const std::string shown = cbxRHPalettes->currentText().toStdString();
  if (!shown.empty() && shown != PaletteRecord.RHPaletteName) {
    WriteBootLog("Seabed palette " + PaletteRecord.RHPaletteName + " not used, " + shown + " instead", true);
    PaletteRecord.RHPaletteName = shown;
    WriteUserSetting("Pal-RHName", "s", shown);
  }
  FRHGrid->SetHeightSource(ctx_.HeightSource);
  FClassColour = [this](int32_t n) { return FRHGrid ? FRHGrid->ClassColour(int(n)) : 0; };
  RefreshRHLegend();
}

void TPalettesArea::RefreshRHLegend() {
  if (!FRHGrid) return;
  TLegendRows rows;
  FRHGrid->FillLegend(rows);
  // At least 30 rows and the blank one.
  vleSeafloor->setRowCount(std::max<int>(31, int(rows.size()) + 1));
  for (int r = 0; r < vleSeafloor->rowCount(); ++r) {
    const bool used = r < int(rows.size());
    vleSeafloor->setItem(r, 0, new QTableWidgetItem(used ? QString::fromStdString(rows[size_t(r)].first) : QString()));
    vleSeafloor->setItem(r, 1, new QTableWidgetItem(used ? QString::fromStdString(rows[size_t(r)].second) : QString()));
  }
  vleSeafloor->viewport()->update();
}

void TPalettesArea::cbxRHPalettesClick() {
  if (!FRHGrid) return;
  FRHGrid->SelectPalette(cbxRHPalettes->currentText().toStdString());
  SaveProfileSelection();
  RefreshRHTexture();
  RefreshRHLegend();
}

void TPalettesArea::RefreshRHTexture() {
  // The class texture itself is the terrain display's (built from the
  // editor's lookups); the legend follows here.
  needs_.RefreshSeabedClassTexture();
}

void TPalettesArea::btnPalEditorClick() {
  cbxShading->hide();
  if (btnDepth->isChecked())
    actPaletteEditorExecute();
  else
    actRHEditorExecute();
}

void TPalettesArea::actPaletteEditorExecute() {
  // The creator names itself by the user's language and calls
  // SelectDepthPalette with what it saved.
  TdlgPalette creator(ctx_.Face, ctx_.Window);
  creator.exec();
}

void TPalettesArea::actRHEditorExecute() {
  if (!FRHGrid) return;
  FRHGrid->btnSave->setEnabled(false);
  FRHGrid->ShowEditor();
}

// ---- start ------------------------------------------------------------------------

void TPalettesArea::RefillRangeLists() {
  const bool inshore = ctx_.Settings->InshoreMode != 0;
  const QStringList inshoreItems{"0",   "1",   "2",   "5",   "10",  "20",  "40",   "50",   "70",  "100", "200",
                                 "300", "400", "500", "600", "700", "800", "900", "1000", "2000", "3000"};
  const QStringList deepItems{"0",   "5",   "10",  "50",  "100", "200",  "300",  "400",
                              "500", "600", "700", "800", "900", "1000", "2000", "3000"};
  QStringList low = inshore ? inshoreItems : deepItems;
  QStringList high = low;
  high.removeFirst();
  if (!inshore) high.prepend("1");
  for (auto [box, items] : {std::pair{minDepth, low}, std::pair{maxDepth, high}}) {
    const QSignalBlocker quiet(box);
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setEditText(text);
  }
}

void TPalettesArea::PaletteBeforeFirstFrame() {
  RefillRangeLists();
  ReloadDepthPalette();
  if (FRangeReset) {
    FRangeReset = false;
    // The automatic range over what the raster holds; where even that gives
    // no usable range, the run mode's default one.
    const QString low = minDepth->currentText(), high = maxDepth->currentText();
    const int32_t tag = FMinDepthTag;
    FQuietRange = true;
    mnuImediateareaClick();
    FQuietRange = false;
    if (!IsPaletteRangeValid()) {
      {
        const QSignalBlocker q1(minDepth), q2(maxDepth);
        minDepth->setEditText(low);
        maxDepth->setEditText(high);
      }
      FMinDepthTag = tag;
      ApplyPaletteRange();
      LegendChanged();
      SaveProfileSelection();
    }
  } else {
    LoadDepthPalette(cbxPalette->currentText().toStdString());
    LegendChanged();
  }
  UpdateRHButton();
  if (mnuPalette)
    mnuPalette->setText(ctx_.Settings->LanguageId == 1033 ? "Color Palette Editor" : "Colour Palette Editor");
  // Stored values that could not be used are corrected in the profile, so
  // the next start is quiet.
  if (FStoredCorrected) {
    FStoredCorrected = false;
    SavePaletteSettings();
  }
  FStarting = false;
}

bool TPalettesArea::PaletteMatchesTerrain() const {
  if (!ctx_.DepthPalette) return true;
  return needs_.TerrainWearsPaletteStrip();
}

void TPalettesArea::PaletteFirstRender() {
  // The palette was loaded with the data; the show's reload rebuilt it from
  // the stored range. Where that changed nothing the terrain wears, loading
  // the same file again would only repeat the work.
  if (PaletteMatchesTerrain()) return;
  const std::string name = cbxPalette->currentText().toStdString();
  auto load = [this, name] {
    LoadDepthPalette(name);
    LegendChanged();
  };
  // A missing file is reported in a box, and no box opens inside drawing.
  const std::string path = PaletteFileFor(name);
  if (!path.empty() && FileExistsCI(path))
    load();
  else
    QTimer::singleShot(0, link_.get(), load);
}

void TPalettesArea::Tell(const std::string& text, PromptIcon icon) {
  if (ctx_.Notices)
    ctx_.Notices->Tell(text, icon);
  else
    ShowMessage(icon, text);
}

// ---- the toolbar itself ---------------------------------------------------------------

void TPalettesArea::btnStartClick() {
  if (btnStart->property("ImageIndex").toInt() == 38) {
    pnlLeftToolbar->show();
    btnStart->setProperty("ImageIndex", 39);
    if (mnuPaletteToolbar) mnuPaletteToolbar->setChecked(true);
    btnStart->setToolTip("Hide Palette toolbar");
  } else {
    btnStart->setToolTip("Show Palette toolbar");
    pnlLeftToolbar->hide();
    btnStart->setProperty("ImageIndex", 38);
    if (mnuPaletteToolbar) mnuPaletteToolbar->setChecked(false);
  }
}

void TPalettesArea::mnuPaletteToolbarClick() { btnStart->click(); }

// ---- asked by Startup --------------------------------------------------------------------

void TPalettesArea::AddInshoreContourIntervals() {
  int i = 0;
  for (const char* v : {"0.25", "0.5", "1", "2", "5"}) cbxContourInterval->insertItem(i++, v);
}

void TPalettesArea::ShowShading(int item) { cbxShading->setCurrentIndex(item); }

void TPalettesArea::LoadPalettesAtStart() {
  LoadPaletteList();
  LoadPaletteSettings();
}

// ---- asked by TerrainDisplay -------------------------------------------------------------

TdlgRHGrid* TPalettesArea::SeabedClassEditor() {
  CreateRHEditor();
  return FRHGrid.get();
}

void TPalettesArea::TakeNewRaster(bool autoRange) {
  FStarting = false;
  if (autoRange)
    AutoPaletteRange(2);
  else if (IsPaletteRangeValid())
    ApplyPaletteRange();
  LegendChanged();
}

// ---- asked by ToolsMenu ------------------------------------------------------------------

TPalettesArea::TBoxTexts TPalettesArea::BoxTexts() const {
  return {minDepth->currentText(), maxDepth->currentText(), cbxContourInterval->currentText()};
}

void TPalettesArea::ShowContourInterval(const std::string& interval, const std::string& suffix) {
  {
    const QSignalBlocker quiet(cbxContourInterval);
    cbxContourInterval->setCurrentText(QString::fromStdString(interval));
  }
  lblUnit->setText(QString::fromStdString(suffix));
}

void TPalettesArea::ShowPaletteRange(int32_t low, int32_t high, const std::string& unitHint) {
  {
    const QSignalBlocker q1(minDepth), q2(maxDepth);
    minDepth->setEditText(QString::number(low));
    maxDepth->setEditText(QString::number(high));
  }
  FMinDepthTag = low;
  if (IsPaletteRangeValid()) ApplyPaletteRange();
  DepthLegend->setToolTip(QString::fromStdString(unitHint));
}

void TPalettesArea::ApplyPackageView(int32_t low, int32_t high, double contourInterval, int verticalScale) {
  minDepth->setEditText(QString::number(low));
  maxDepth->setEditText(QString::number(high));
  cbxContourInterval->setCurrentText(QString::fromStdString(FloatToStr(contourInterval)));
  VEEdit->setValue(verticalScale);
  btnApply->click();
}

TPalettesArea::TPackageChoice TPalettesArea::PackageChoice() const {
  return {FPalettePath, cbxPalette->currentText().toStdString(), VEEdit->value()};
}

QAction* TPalettesArea::AddToolsMenuItems(QMenu& display, QMenu& tools, QMenu& debug) {
  QObject* const window = ctx_.Window;
  mnuPaletteToolbar = display.addAction("Palette Toolbar", window, [this] { mnuPaletteToolbarClick(); });
  mnuPaletteToolbar->setCheckable(true);
  mnuPaletteToolbar->setChecked(true);
  mnuPalette = tools.addAction("Colour Palette Editor", window, [this] { actPaletteEditorExecute(); });
  QAction* const rhEditor = tools.addAction("RH Palette Editor", window, [this] { actRHEditorExecute(); });
  debug.addAction("Shading", window, [this] { Shading1Click(); });
  return rhEditor;
}

// ---- asked by ShowClose ------------------------------------------------------------------------

void TPalettesArea::ShowVerticalExaggeration(double value) {
  if (!VEEdit) return;
  const QSignalBlocker quiet(VEEdit);
  VEEdit->setValue(int(Round(value)));
}

void TPalettesArea::ShowPalette() {
  ReloadDepthPalette();
  btnDepthClick(DepthView);
}

void TPalettesArea::NamePaletteEditor(const QString& caption) {
  if (mnuPalette) mnuPalette->setText(caption);
}

void TPalettesArea::ApplyContoursAndRangeLists() {
  ApplyContourStyle(false);
  RefillRangeLists();
}

void TPalettesArea::HideUnitLabel() {
  if (lblUnit) lblUnit->hide();
}

// ---- asked by Settings -------------------------------------------------------------------------

void TPalettesArea::ApplyPalettesOnceStarted() {
  if (!FStarting && btnApply) btnApply->click();
}

void TPalettesArea::LeaveSeabedViewWhenOff() {
  QToolButton* b = btnRoughHard;
  if (b && !b->isEnabled() && b->isChecked()) btnDepthClick(true);
}

void TPalettesArea::ReapplyInterfaceColours() { ApplyInterfaceColours(!(btnMoon && btnMoon->isChecked())); }

void TPalettesArea::ShowDepthUnit(uint8_t unit, const std::string& suffix) {
  if (DepthLegend) DepthLegend->setToolTip(unit == 2 ? "Feet" : unit == 1 ? "Fathoms" : "Metres");
  if (lblUnit) lblUnit->setText(QString::fromStdString(suffix));
}

// ---- asked by the frame loop ----------------------------------------------------------------

void TPalettesArea::MarkDepth(double v) {
  const long low = std::lround(minDepth->currentText().toDouble());
  const long high = std::lround(maxDepth->currentText().toDouble());
  // An empty legend range has no place for the marker.
  if (low == high || v < double(low) || v > double(high)) {
    shpDepth->hide();
    return;
  }
  const int top =
      int(std::nearbyint((DepthLegend->height() - 2) * (v - double(low)) / double(high - low))) + DepthLegend->y() - 3;
  shpDepth->move(shpDepth->x(), top);
  shpDepth->show();
}

bool TPalettesArea::RHClassDescription(int32_t roughness, int32_t hardness, std::string& text) const {
  if (!FRHGrid) return false;
  text = FRHGrid->ClassDescription(Roughness(roughness), Hardness(hardness));
  return true;
}

void TPalettesArea::ShowRHValueMarker(int32_t roughness, int32_t hardness) {
  if (FRHGrid) FRHGrid->ShowValueMarker(Roughness(roughness), Hardness(hardness));
}

bool TPalettesArea::SeabedClassesShown() const { return btnRoughHard && btnRoughHard->isChecked(); }

void TPalettesArea::AutoRangeAfterRegrid() {
  if (!FLegendAuto) return;
  const QString low = minDepth->currentText(), high = maxDepth->currentText();
  AutoPaletteRange(2);
  if (low != minDepth->currentText() || high != maxDepth->currentText()) LegendChanged();
}

// ---- asked by the input area ----------------------------------------------------------------

QWidget* TPalettesArea::StartButton() const { return btnStart; }

std::string TPalettesArea::SeabedClassDescription(long roughness, long hardness) {
  if (!FRHGrid) CreateRHEditor();
  if (!FRHGrid) return "None";
  return FRHGrid->ClassDescription(Roughness(int32_t(roughness)), Hardness(int32_t(hardness)));
}

void TPalettesArea::ApplyPickedDepthRange(const QString& low, const QString& high) {
  if (minDepth) minDepth->setCurrentText(low);
  if (maxDepth) maxDepth->setCurrentText(high);
  btnApplyClick();
}

bool TPalettesArea::ContoursShown() const { return btnContours && btnContours->isChecked(); }

int32_t TPalettesArea::SeabedClassColour(int32_t n) const { return FRHGrid ? FRHGrid->ClassColour(int(n)) : 0; }

int32_t TPalettesArea::SeabedColourAt(int32_t r, int32_t h) const {
  return FRHGrid ? FRHGrid->ColourAt(Roughness(r), Hardness(h)) : 0;
}

QRect TPalettesArea::ApplyButtonGeometry() const { return btnApply ? btnApply->geometry() : QRect(); }

void TPalettesArea::BeforeFirstRender(bool autoRange) {
  if (autoRange) {
    if (btnAuto) btnAuto->click();
  } else {
    PaletteFirstRender();
  }
}

// ---- asked by Cameras

float TPalettesArea::ExaggerationSetting() const { return float(VEEdit->value()); }

void TPalettesArea::OnExaggerationEdited(QObject* receiver, std::function<void()> changed) {
  if (VEEdit) QObject::connect(VEEdit, &QSpinBox::valueChanged, receiver, std::move(changed));
}

// ---- asked by the window

void TPalettesArea::HideSeabedLegend() { pnlRH->hide(); }

}  // namespace hx::chart
