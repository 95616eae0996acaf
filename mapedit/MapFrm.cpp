/*
 * Shows the chart from above as a floating or docked window and turns mouse work on it into boat
 * moves, zooms, distances and point edits. Painting has two stages: ComposeMap builds the slow
 * layers into a cached image, and Frame copies it and adds the boat, ruler line and selection
 * rectangle. The checked tool button decides what a press, move and release mean. Two descriptions
 * of the visible area, the image window VWLeft..VWBottom and the bounds held by Projection, have
 * to change together. SetHeightSource creates Projection, and the position conversions can't be
 * used before that.
 */
#include "mapedit/MapFrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "controls/Placement.h"
#include "controls/Prompt.h"
#include "foundation/LLFunctions.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "mapedit/ChartWindow.h"
#include "mapedit/MakePoint.h"
#include "mapedit/PointEdit.h"
#include "store/BitmapHDS.h"
#include "store/ContourLines.h"

namespace hx {

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;
const QColor kDarkGrey(63, 63, 63);  // 4144959
const QColor kTeal(0, 128, 128);     // 8421376
const QColor kGreen(0, 128, 0);      // 32768

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double v) { return int(std::nearbyint(v)); }

// Used as a divisor for the depth readout, so a zero scale must not get through; it counts as 1.
double DepthFactor() { return HalvorixRecord.HeightScale > 0 ? HalvorixRecord.HeightScale : 1; }

// The tool cursors, drawn here: boat, pen, dividers, zoom.
QCursor ToolCursorImage(int which) {
  QPixmap pm(32, 32);
  // A new pixmap holds undefined pixels, so it's cleared before drawing.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 2));
  QPoint hot(16, 16);
  // The numbers are those ToolCursor returns; 4 falls to the default branch. Each case also sets
  // the hot spot, the pixel that counts as the pointer's position, such as the pen's tip.
  switch (which) {
    case 1: {  // boat hull
      const QPoint hull[] = {{16, 2}, {11, 9}, {11, 29}, {21, 29}, {21, 9}};
      p.setBrush(Qt::white);
      p.drawPolygon(hull, 5);
      hot = {16, 16};
      break;
    }
    case 2:  // pen
      p.drawLine(4, 28, 26, 6);
      p.drawLine(26, 6, 29, 9);
      p.drawLine(29, 9, 7, 31);
      hot = {4, 28};
      break;
    case 3:  // dividers
      p.drawLine(16, 2, 6, 30);
      p.drawLine(16, 2, 26, 30);
      p.drawEllipse(QPoint(16, 4), 2, 2);
      hot = {6, 30};
      break;
    default:  // zoom
      p.drawEllipse(QPoint(12, 12), 9, 9);
      p.drawLine(19, 19, 29, 29);
      p.drawLine(8, 12, 16, 12);
      p.drawLine(12, 8, 12, 16);
      hot = {12, 12};
      break;
  }
  // The painter has to let go of the pixmap before the cursor takes it.
  p.end();
  return QCursor(pm, hot.x(), hot.y());
}

// The toolbar wraps each button in an action of its own, in the order of the calls. The
// constructor later picks actions by that order, and hiding a button for good means hiding its
// action.
QToolButton* MakeButton(QToolBar* bar, const char* name, const QString& caption, const QString& hint,
                        bool check) {
  auto* b = new QToolButton(bar);
  b->setObjectName(name);
  b->setText(caption);
  b->setToolTip(hint);
  b->setCheckable(check);
  b->setFixedSize(44, 41);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QFont f = b->font();
  f.setPixelSize(10);
  b->setFont(f);
  bar->addWidget(b);
  return b;
}

QLabel* StatusPanel(QWidget* parent) {
  auto* l = new QLabel(parent);
  // A label doesn't fill its background by default, so without this the black window colour
  // wouldn't show.
  l->setAutoFillBackground(true);
  QPalette pal = l->palette();
  pal.setColor(QPalette::Window, Qt::black);
  pal.setColor(QPalette::WindowText, Qt::white);
  l->setPalette(pal);
  QFont f("Arial");
  f.setPixelSize(13);
  l->setFont(f);
  l->setMinimumHeight(18);
  return l;
}

// The format must take exactly one double. Text beyond 63 characters is cut off.
std::string Format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

// ---- TBoat -------------------------------------------------------------------

TBoat::TBoat(int32_t length, int32_t width) : Length(length), Width(width) {
  // Whole-number halves and quarters towards zero, as the hull was designed.
  Hull[0] = {0, -(Length / 2)};
  // The hull is drawn around (0, 0) with the bow towards negative y. A length of 40 and width of
  // 10 give the bow at (0, -20), shoulders at (-5, -10) and (5, -10), and the stern corners at y =
  // 20.
  Hull[1] = {-(Width / 2), -(Length / 4)};
  Hull[2] = {-(Width / 2), Length / 2};
  Hull[3] = {Width / 2, Length / 2};
  Hull[4] = {Width / 2, -(Length / 4)};
}

// Turns the hull clockwise by Heading and moves it to the boat's pixel. Heading 0 gives sine 1 and
// cosine 0 and leaves the points as designed, bow up. Heading 90 gives sine 0 and cosine -1, so a
// bow at (0, -20) lands at (20, 0), pointing right.
QPolygon TBoat::HullPolygon() const {
  const float a = float((Heading + 90) * kDeg);
  const float s = std::sin(a), c = std::cos(a);
  QPolygon poly;
  for (const QPoint& h : Hull) {
    const float x = float(h.x()), y = float(h.y());
    poly << QPoint(int(std::nearbyint(x * s + y * c)) + X, int(std::nearbyint(y * s - x * c)) + Y);
  }
  return poly;
}

// Follows the same convention as the hull: view heading 0 ends Length pixels above the boat, 90
// ends Length pixels to its right.
QPoint TBoat::ViewLineEnd() const {
  const double b = (ViewHeading + 90) * kDeg;
  return {X + RoundEven(-Length * std::cos(b)), Y + RoundEven(-Length * std::sin(b))};
}

void TBoat::Draw(QImage& canvas) {
  Drawn = true;
  QPainter p(&canvas);
  // With a black pen this mode inverts the pixels beneath, so the boat stands out on light and
  // dark parts of the map. Drawing it twice on one image would erase it again.
  p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  QPolygon hull = HullPolygon();
  p.drawPolygon(hull);
  p.drawLine(QPoint(X, Y), ViewLineEnd());
}

// ---- paint box -------------------------------------------------------------------

TMapPaintBox::TMapPaintBox(TMapFrm* map) : QWidget(map), map_(map) {
  setObjectName("PaintBox1");
  // Without tracking, moves arrive only while a button is held, and both the position readout and
  // the ruler's loose end work with none held.
  setMouseTracking(true);
  // Tells Qt not to clear the background first. That holds because Frame covers the whole box.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TMapPaintBox::paintEvent(QPaintEvent*) {
  // Composes and blits only: a paint never lets events run.
  QPainter p(this);
  p.drawImage(0, 0, map_->Frame());
}

// Each mouse handler catches exceptions itself, since they must not pass into Qt's event loop.
void TMapPaintBox::mousePressEvent(QMouseEvent* e) {
  try {
    map_->Paintbox1MouseDown(e->button(), false, int(e->position().x()), int(e->position().y()));
  } catch (const std::exception& ex) {
    ShowError(std::string("Error in Paintbox1MouseDown. Error = ") + ex.what());
  }
}

void TMapPaintBox::mouseMoveEvent(QMouseEvent* e) {
  try {
    map_->Paintbox1MouseMove(e->buttons() != Qt::NoButton, int(e->position().x()), int(e->position().y()));
  } catch (const std::exception& ex) {
    ShowError(std::string("Error in Paintbox1MouseMove. Error = ") + ex.what());
  }
}

void TMapPaintBox::mouseReleaseEvent(QMouseEvent* e) {
  try {
    map_->Paintbox1MouseUp(int(e->position().x()), int(e->position().y()));
  } catch (const std::exception& ex) {
    ShowError(std::string("Error in Paintbox1MouseUp. Error = ") + ex.what());
  }
}

// Qt sends an ordinary press and release before this event. With the ruler, the first click has
// therefore already added its leg by the time the double click ends the measurement.
void TMapPaintBox::mouseDoubleClickEvent(QMouseEvent* e) {
  try {
    map_->Paintbox1MouseDown(e->button(), true, int(e->position().x()), int(e->position().y()));
  } catch (const std::exception& ex) {
    ShowError(std::string("Error in PaintBox1DblClick. Error = ") + ex.what());
  }
}

// ---- TMapFrm -------------------------------------------------------------------------

TMapFrm::TMapFrm(IChartWindow& chart, QWidget* parent) : QWidget(parent), chart_(chart) {
  setObjectName("MapFrm");
  setWindowTitle("Map View");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  setAutoFillBackground(true);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The paint box follows the window's size (FitPaintBox), not the other way
  // round: its fixed size must not become the window's least size, or the
  // floating map could only grow.
  outer->setSizeConstraint(QLayout::SetNoConstraint);

  pnlTop = new QWidget(this);
  auto* topLay = new QVBoxLayout(pnlTop);
  topLay->setContentsMargins(0, 0, 0, 0);
  topLay->setSpacing(0);
  ToolBar1 = new QToolBar(pnlTop);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar2 = new QToolBar(pnlTop);
  ToolBar2->setObjectName("ToolBar2");
  topLay->addWidget(ToolBar1);
  topLay->addWidget(ToolBar2);
  outer->addWidget(pnlTop);

  btnBoat = MakeButton(ToolBar1, "btnBoat", "Boat", "Boat position and view angle", true);
  btnEditPoints = MakeButton(ToolBar1, "btnEditPoints", "Edit", "Edit control points", true);
  btnRuler = MakeButton(ToolBar1, "btnRuler", "Ruler", "Distance Measurement", true);
  btnZoom = MakeButton(ToolBar1, "btnZoom", "Zoom", "Zoom view", true);
  btnUnzoom = MakeButton(ToolBar1, "btnUnzoom", "Unzoom", "Unzoom view", false);
  btnAdd = MakeButton(ToolBar1, "btnAdd", "Add", "Add point", false);
  btnReDraw = MakeButton(ToolBar1, "btnReDraw", "Redraw", "Redraw the map", false);
  btnShowDepth = MakeButton(ToolBar1, "btnShowDepth", "Depth", "Show sounder depth points", true);
  btnShowRH = MakeButton(ToolBar1, "btnShowRH", "Rough", "Show Roughness points", true);
  btnShowPoints = MakeButton(ToolBar1, "btnShowPoints", "Points", "show data points", true);
  btnShowMarks = MakeButton(ToolBar1, "btnShowMarks", "Marks", "Show Lines and Marks", true);
  btnSIM = MakeButton(ToolBar1, "btnSIM", "SIM", "", false);
  btnForward = MakeButton(ToolBar1, "btnForward", "Next", "Next view", false);
  btnHide = MakeButton(ToolBar1, "btnHide", "Close", "Close mapview", false);
  btnSIM->setVisible(false);
  btnForward->setVisible(false);
  // Setting the button's own visibility isn't enough inside a toolbar, so the actions are hidden
  // too. The indexes count the MakeButton calls from btnBoat as 0; a button added before btnSIM
  // would shift them.
  ToolBar1->actions()[11]->setVisible(false);  // btnSIM
  ToolBar1->actions()[12]->setVisible(false);  // btnForward

  btnRedraw2 = MakeButton(ToolBar2, "btnRedraw2", "Redraw", "Redraw the map", false);
  btnShowDepth2 = MakeButton(ToolBar2, "btnShowDepth2", "Depth", "Show depth points", true);
  btnShowRH2 = MakeButton(ToolBar2, "btnShowRH2", "Rough", "Show roughness points", true);
  btnShowPoints2 = MakeButton(ToolBar2, "btnShowPoints2", "Points", "Show data points", true);
  btnShowMarks2 = MakeButton(ToolBar2, "btnShowMarks2", "Marks", "Show marks and lines", true);
  btnSecondPal = MakeButton(ToolBar2, "btnSecondPal", "2nd Pal", "Show second palette", false);

  PaintBox1 = new TMapPaintBox(this);
  // A starting size only; FitPaintBox sets the real one.
  PaintBox1->setFixedSize(512, 512);
  outer->addWidget(PaintBox1, 0, Qt::AlignLeft | Qt::AlignTop);

  imgCursor = new QLabel(this);
  {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::red, 2));
    p.drawEllipse(2, 2, 12, 12);
    p.drawLine(8, 0, 8, 16);
    p.drawLine(0, 8, 16, 8);
    p.end();
    imgCursor->setPixmap(pm);
  }
  imgCursor->setFixedSize(16, 16);
  // The cross lies over the paint box, so it lets mouse events through; otherwise it would swallow
  // clicks on the map.
  imgCursor->setAttribute(Qt::WA_TransparentForMouseEvents);
  imgCursor->hide();

  pnlOtherPalettes = new QWidget(this);
  auto* palLay = new QVBoxLayout(pnlOtherPalettes);
  palLay->setContentsMargins(0, 0, 0, 0);
  lbl2 = new QLabel("Depth Palette", pnlOtherPalettes);
  Image1 = new QLabel(pnlOtherPalettes);
  Image1->setToolTip("click to refresh view");
  Image1->setScaledContents(true);
  palLay->addWidget(lbl2);
  palLay->addWidget(Image1, 1);
  pnlOtherPalettes->hide();
  outer->addWidget(pnlOtherPalettes);
  outer->addStretch(1);

  pnlStatus2 = new QFrame(this);
  auto* s2 = new QHBoxLayout(pnlStatus2);
  s2->setContentsMargins(0, 0, 0, 0);
  pnl3 = StatusPanel(pnlStatus2);
  s2->addWidget(pnl3);
  outer->addWidget(pnlStatus2);
  pnlStatus = new QFrame(this);
  auto* s1 = new QHBoxLayout(pnlStatus);
  s1->setContentsMargins(0, 0, 0, 0);
  s1->setSpacing(1);
  pnl1 = StatusPanel(pnlStatus);
  pnl2 = StatusPanel(pnlStatus);
  s1->addWidget(pnl1, 3);
  s1->addWidget(pnl2, 2);
  outer->addWidget(pnlStatus);

  // Applies to the floating window only: showEvent restores the placement and closeEvent saves it,
  // both skipping the docked state.
  Placement1 = std::make_unique<TPlacement>(this);
  Placement1->SetIniFileName("HalvorixForms.ini");
  Placement1->SetSection("MapFrm");

  // The tools and the two show buttons of the palette: at most one down.
  for (QToolButton* b : {btnBoat, btnEditPoints, btnRuler, btnZoom, btnShowDepth, btnShowRH}) {
    // Listens to toggled, not clicked, so the rule also holds for setChecked calls in code. A
    // button going up needs no action, so all of them may be up at once.
    connect(b, &QToolButton::toggled, this, [this, b](bool on) {
      if (!on) return;
      for (QToolButton* o : {btnBoat, btnEditPoints, btnRuler, btnZoom, btnShowDepth, btnShowRH})
        if (o != b && o->isChecked()) {
          // The blocked signals mean the released button's effects don't run. The show flags keep
          // their values until ApplyShowButtons reads the buttons again.
          QSignalBlocker block(o);
          o->setChecked(false);
        }
    });
  }
  // Wraps a handler so that its exception ends in a message carrying the handler's name.
  auto guard = [this](const char* name, void (TMapFrm::*fn)()) {
    return [this, name, fn]() {
      try {
        (this->*fn)();
      } catch (const std::exception& e) {
        ShowError(std::string("Error in ") + name + ". Error = " + e.what());
      }
    };
  };
  connect(btnBoat, &QToolButton::clicked, this, guard("btnBoatClick", &TMapFrm::btnBoatClick));
  connect(btnEditPoints, &QToolButton::clicked, this, guard("btnEditPointsClick", &TMapFrm::btnEditPointsClick));
  connect(btnRuler, &QToolButton::clicked, this, guard("btnRulerClick", &TMapFrm::btnRulerClick));
  connect(btnZoom, &QToolButton::clicked, this, guard("btnZoomClick", &TMapFrm::btnZoomClick));
  connect(btnUnzoom, &QToolButton::clicked, this, guard("btnUnzoomClick", &TMapFrm::btnUnzoomClick));
  connect(btnForward, &QToolButton::clicked, this, guard("btnForwardClick", &TMapFrm::btnForwardClick));
  connect(btnReDraw, &QToolButton::clicked, this, guard("btnReDrawClick", &TMapFrm::btnReDrawClick));
  connect(btnRedraw2, &QToolButton::clicked, this, guard("btnReDrawClick", &TMapFrm::btnReDrawClick));
  connect(btnShowDepth, &QToolButton::clicked, this, guard("btnShowDepthClick", &TMapFrm::btnShowDepthClick));
  connect(btnShowRH, &QToolButton::clicked, this, guard("btnShowRHClick", &TMapFrm::btnShowRHClick));
  connect(btnShowPoints, &QToolButton::clicked, this, guard("btnShowPointsClick", &TMapFrm::ApplyShowButtons));
  connect(btnShowMarks, &QToolButton::clicked, this, guard("btnShowMarksClick", &TMapFrm::ApplyShowButtons));
  connect(btnAdd, &QToolButton::clicked, this, guard("btnAddClick", &TMapFrm::btnAddClick));
  connect(btnSecondPal, &QToolButton::clicked, this, guard("btnSecondPalClick", &TMapFrm::btnSecondPalClick));
  connect(btnHide, &QToolButton::clicked, this, [this]() { chart_.ClickMapButton(); });
  // A button of the second bar passes its state to its counterpart and then emits clicked by hand,
  // because setChecked alone emits only toggled. ApplyShowButtons copies the states back with
  // setChecked, which emits no clicked, so the pair can't loop.
  auto twin = [this](QToolButton* from, QToolButton* to) {
    connect(from, &QToolButton::clicked, this, [to, from]() {
      to->setChecked(from->isChecked());
      emit to->clicked(to->isChecked());
    });
  };
  twin(btnShowDepth2, btnShowDepth);
  twin(btnShowPoints2, btnShowPoints);
  twin(btnShowMarks2, btnShowMarks);
  connect(btnShowRH2, &QToolButton::clicked, this, [this]() {
    // The click has already toggled btnShowRH2, so with roughness disabled both buttons are put
    // back up and no handler runs.
    if (HalvorixRecord.EnableRH) {
      btnShowRH->setChecked(btnShowRH2->isChecked());
      emit btnShowRH->clicked(btnShowRH->isChecked());
    } else {
      btnShowRH->setChecked(false);
      btnShowRH2->setChecked(false);
    }
  });

  // FormCreate
  // The window opens with the boat tool and the depth palette both down.
  for (QToolButton* b : {btnBoat, btnShowDepth, btnShowDepth2}) {
    // Signals stay blocked, or pressing the depth button would release the boat button through the
    // one-down rule.
    QSignalBlocker block(b);
    b->setChecked(true);
  }
  Boat.X = 100;
  Boat.Y = 100;
  Boat.Drawn = true;
  ShowDepthPoints = false;
  // The lambda looks up HeightSource at each call, so a source set later is the one reloaded.
  ReloadSource = [this]() {
    if (HeightSource) HeightSource->ReloadAndWait();
  };
  SetDocked(false);
  resize(530, 620);
  // Set last: resizeEvent leaves the layout alone until every control that FitPaintBox measures
  // exists.
  created_ = true;
}

TMapFrm::~TMapFrm() {
  // The point editor is made without a parent, so Qt won't delete it with this window. The contour
  // lines aren't deleted here, only emptied, so they have to outlive the map.
  delete pointEdit_;
  if (ContourLines) ContourLines->Clear();
}

// ---- operations of the chart window -------------------------------------------------

void TMapFrm::SetHeightSource(TKVTBitmapHDS* source) {
  // Null just detaches the source; the projection and view window then stay as they were.
  HeightSource = source;
  if (!source) return;
  double south, west, north, east;
  // Half a cell is added on each side so the bounds run along the outer edges: cells 10 to 19
  // become 9.5 to 19.5, ten whole cells.
  source->CellToLatLong(float(source->WindowLeft) - 0.5f, float(source->WindowBottom) - 0.5f, south, west);
  source->CellToLatLong(float(source->WindowRight) + 0.5f, float(source->WindowTop) + 0.5f, north, east);
  // The window's edges in the convention the projection reads positions in
  // (0 .. 360 across the Pacific), or a boat west of Greenwich lands far off
  // the map.
  west = NormaliseLongitude(west);
  east = NormaliseLongitude(east);
  Projection = std::make_unique<TMerc>(PaintBox1->width(), west, east, south, north, PaintBox1->height());
  // The view window is counted in image pixels with right and bottom exclusive, so the grid size
  // itself is the far edge. It's reset along with the new projection, which starts at the full
  // bounds.
  VWLeft = VWTop = 0;
  VWRight = VWBottom = source->GridSize();
  composedValid_ = false;
}

// Needs Projection. Only the overlay changes, so the cached map stays valid and a plain update is
// enough.
void TMapFrm::SetBoatPosition(double latitude, double longitude) {
  int x, y;
  LatLongToPixel(latitude, longitude, x, y);
  Boat.X = x;
  Boat.Y = y;
  PaintBox1->update();
}

void TMapFrm::SetBoatHeading(float heading) {
  // Subtracting a half before rounding drops the fraction: 45.2 and 45.7 both become 45.
  Boat.Heading = int32_t(std::nearbyint(double(heading) - 0.5));
  PaintBox1->update();
}

void TMapFrm::SetCameraHeading(float heading) {
  Boat.ViewHeading = int32_t(std::nearbyint(double(heading) - 0.5));
  PaintBox1->update();
}

void TMapFrm::SetContourLines(TContourLines* lines) {
  // Null is allowed and simply leaves the contour layer out.
  ContourLines = lines;
  InvalidateMap();
}

void TMapFrm::ResetZoom() {
  const QImage* img = chart_.DepthMapImage();
  // The image is taken as square, so its width serves for both directions. Without an image the
  // grid size is used, and without a source the window is empty.
  const int w = img ? img->width() : (HeightSource ? HeightSource->GridSize() : 0);
  VWLeft = VWTop = 0;
  VWRight = VWBottom = w;
  if (Projection) Projection->ResetBounds();
  // The history entries are kept. Index -1 stands before the first one, so btnForwardClick can
  // walk through the earlier zooms again.
  HistoryIndex = -1;
  composedValid_ = false;
}

void TMapFrm::RebuildMapImage() {
  // Cleared before rendering; DrawNewSoundings raises it again when another rebuild is due.
  RefreshPending = false;
  if (btnShowRH->isChecked()) {
    chart_.RenderMapLayer(7, false);
  } else {
    chart_.RenderMapLayer(0, false);
    chart_.RenderMapLayer(1, false);
  }
  InvalidateMap();
}

void TMapFrm::DrawNewSoundings() {
  // Counting from 0, the eleventh call asks for a full rebuild and starts the count again.
  if (++NewSoundingsCalls > 10) {
    RefreshPending = true;
    NewSoundingsCalls = 0;
  }
  if (composedValid_) {
    // Draws straight into the cached image, so new soundings appear without composing the whole
    // map again. With no valid cache there is nothing to add to, and the next paint draws them
    // anyway.
    DrawDepthSquares(composed_);
    PaintBox1->update();
  }
}

void TMapFrm::DrawDepthSquares(QImage& img) {
  // A loader state of 2 is what the painting code treats as ready; in any other state the point
  // list isn't touched.
  if (!ShowDepthPoints || !HeightSource || HeightSource->LoaderState.load() != 2 || !Projection) return;
  const int t = Tick(), w = img.width(), h = img.height();
  const TPixelMap pm = PixelMap();
  auto list = HeightSource->DepthPoints.Lock();
  // Only the leading DepthPointCount entries are squares; ComposeMap draws the rest as crosses.
  // The smaller of the two numbers keeps the loop inside the list if the count runs ahead of it.
  const int n = std::min<int>(HeightSource->DepthPointCount(), int(list->size()));
  for (int i = 0; i < n; ++i) {
    const TDepthPoint& d = (*list)[size_t(i)];
    const QPoint q = pm(d.x, d.y);
    if (q.x() >= 0 && q.x() <= w && q.y() >= 0 && q.y() <= h) FillSquare(img, q, t, kGreen.rgb());
  }
}

void TMapFrm::ShowCursorAt(float latitude, float longitude) {
  imgCursor->setVisible(true);
  double mx, my;
  LatLongToMerc(mx, my, latitude, longitude);
  // The position is kept in Mercator units, which stay valid when the zoom or window size changes.
  // Needs Projection, as MercToPixel goes through it.
  CursorMercX = float(mx);
  CursorMercY = float(my);
  const QPoint q = MercToPixel(CursorMercX, CursorMercY);
  QPoint pos = imgCursor->pos();
  // The label is 16 pixels wide and a child of the form, hence the paint box's offset and the 8.
  // If the cross would reach the right or bottom edge, that axis keeps its former place: in a box
  // 512 wide, x = 503 still moves it and 504 doesn't.
  if (q.x() + 8 < PaintBox1->width()) pos.setX(PaintBox1->x() + q.x() - 8);
  if (q.y() + 8 < PaintBox1->height()) pos.setY(PaintBox1->y() + q.y() - 8);
  imgCursor->move(pos);
  imgCursor->raise();
}

// For changes to the map's own layers. The cached image is rebuilt at the next paint, so several
// calls in a row cost one rebuild. Changes to the boat, ruler or selection need only
// PaintBox1->update().
void TMapFrm::InvalidateMap() {
  composedValid_ = false;
  PaintBox1->update();
}

void TMapFrm::RefreshLayout() {
  FitPaintBox();
  UpdateSecondPalette(0);
  emit LayoutRefreshed();
}

void TMapFrm::FitPaintBox() {
  double lat = 0, lon = 0;
  // The boat is stored in pixels, which lose their meaning when the box changes size. Its position
  // is read under the old size here and turned back into pixels after SetViewSize.
  if (Projection) PixelToLatLong(Boat.X, Boat.Y, lat, lon);
  if (chart_.DepthMapImage()) {
    // The height left once the bars and status line are taken off. If those take 80 pixels, a
    // window of 530 by 620 leaves 537 and the box becomes 530 by 530; at a height of 500 it
    // becomes 530 by 417.
    const int avail = height() - ToolBar1->sizeHint().height() - (Docked ? ToolBar2->sizeHint().height() : 0) -
                      pnlStatus->sizeHint().height() - 3;
    if (Docked) {
      PaintBox1->setFixedSize(width(), width());
    } else {
      const int w = width();
      // At least 1 pixel, since the box's width and height are divisors in the coordinate
      // conversions.
      PaintBox1->setFixedSize(w, std::max(1, std::min(w, avail)));
    }
  }
  if (Projection) {
    Projection->SetViewSize(PaintBox1->width(), PaintBox1->height());
    SetBoatPosition(lat, lon);
  }
  composedValid_ = false;
}

void TMapFrm::SetDocked(bool on) {
  Docked = on;
  btnShowDepth->setVisible(!on);
  btnShowRH->setVisible(!on);
  btnShowMarks->setVisible(!on);
  btnReDraw->setVisible(!on);
  // Inside a toolbar the action governs whether its button shows, so the actions are switched
  // along with the buttons. The close button is the reverse of the others: it shows only when
  // docked.
  for (QAction* a : ToolBar1->actions()) {
    QWidget* w = ToolBar1->widgetForAction(a);
    if (w == btnShowDepth || w == btnShowRH || w == btnShowMarks || w == btnReDraw) a->setVisible(!on);
    if (w == btnHide) a->setVisible(on);
  }
  ToolBar2->setVisible(on);
  btnHide->setVisible(on);
  // Changing window flags makes Qt hide the widget, so whoever docks or floats the map has to show
  // it again.
  setWindowFlags(on ? Qt::Widget : (Qt::Tool | Qt::WindowStaysOnTopHint));
  pnlTop->setFixedHeight(ToolBar1->sizeHint().height() + (on ? ToolBar2->sizeHint().height() : 0) + 2);
  if (on) btnSecondPal->setText(DarkMode ? "2nd Pal" : "2nd Pal");
}

// The argument tells which image changed: 1 depth, 2 roughness/hardness, 0 both. The side panel
// shows the palette that the main map doesn't, so a change goes either to the panel's picture or
// to the map. With depth on the map, 2 refreshes the panel and 1 the map.
void TMapFrm::UpdateSecondPalette(int changed) {
  if (!Docked) return;
  pnlOtherPalettes->setFixedHeight(ToolBar1->width());
  if (ShownPalette == 0) {
    lbl2->setText(HalvorixRecord.EnableRH ? "R/H Palette" : "R/H Disabled");
    if ((changed == 0 || changed == 2) && chart_.RHMapImage())
      Image1->setPixmap(QPixmap::fromImage(*chart_.RHMapImage()));
    if (changed == 0 || changed == 1) InvalidateMap();
  } else if (ShownPalette == 2) {
    lbl2->setText("Depth Palette");
    if ((changed == 0 || changed == 1) && chart_.DepthMapImage())
      Image1->setPixmap(QPixmap::fromImage(*chart_.DepthMapImage()));
    if (changed == 0 || changed == 2) InvalidateMap();
  }
}

void TMapFrm::SetDarkMode(bool on) {
  DarkMode = on;
  QPalette pal = palette();
  // The light colour comes from the application's palette, because this window's own may still
  // hold the dark one.
  const QColor bg = on ? kDarkGrey : QApplication::palette().color(QPalette::Button);
  const QColor fg = on ? QColor(Qt::white) : QColor(Qt::black);
  pal.setColor(QPalette::Window, bg);
  pal.setColor(QPalette::WindowText, fg);
  pal.setColor(QPalette::Button, bg);
  pal.setColor(QPalette::ButtonText, fg);
  setPalette(pal);
  for (QWidget* w : {static_cast<QWidget*>(ToolBar1), static_cast<QWidget*>(ToolBar2), static_cast<QWidget*>(lbl2)}) {
    w->setAutoFillBackground(true);
    w->setPalette(pal);
  }
  InvalidateMap();
}

// ---- frames ------------------------------------------------------------------------

void TMapFrm::PixelToLatLong(int x, int y, double& latitude, double& longitude) const {
  // Both conversions here use Projection unchecked, so callers make sure it exists.
  longitude = Projection->PixelXToLong(x);
  latitude = Projection->PixelYToLat(y);
}

void TMapFrm::LatLongToPixel(double latitude, double longitude, int& x, int& y) const {
  // SetHeightSource gives the projection normalised longitudes, so a western one is shifted to
  // match: -75 becomes 285.
  if (longitude < 0) longitude += 360;
  x = Projection->LongToPixelX(longitude);
  y = Projection->LatToPixelY(latitude);
}

void TMapFrm::PixelToMerc(int x, int y, double& mx, double& my) const { Projection->PixelToMerc(x, y, mx, my); }

// Takes the Mercator positions of two opposite corners and derives fixed scales, so loops over
// many points needn't ask the projection each time. A box 500 wide spanning 2000 units gives sx =
// 0.25. Mercator y grows upwards and pixel y downwards, hence y0 - y1. The result is a snapshot:
// take a new one after a resize or zoom.
TMapFrm::TPixelMap TMapFrm::PixelMap() const {
  const int w = PaintBox1->width(), h = PaintBox1->height();
  TPixelMap m;
  double x1, y1;
  Projection->PixelToMerc(0, 0, m.x0, m.y0);
  Projection->PixelToMerc(w, h, x1, y1);
  m.sx = w / (x1 - m.x0);
  m.sy = h / (m.y0 - y1);
  return m;
}

QPoint TMapFrm::MercToPixel(double mx, double my) const { return PixelMap()(mx, my); }

void TMapFrm::FillSquare(QImage& img, QPoint c, int t, QRgb colour) {
  // The square (px - t, py - t) - (px + t, py + t), right and bottom edges out.
  const int x0 = std::max(0, c.x() - t), x1 = std::min(img.width(), c.x() + t);
  // Clipped to the image, so centres on or beyond an edge are fine. With t = 3 and a centre at x =
  // 2, columns 0 to 4 are filled; a square wholly outside gives an empty loop.
  const int y0 = std::max(0, c.y() - t), y1 = std::min(img.height(), c.y() + t);
  for (int y = y0; y < y1; ++y) {
    // Pixels are written as 32-bit values, so the image must have a 32-bit format, as ComposeMap's
    // has.
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = x0; x < x1; ++x) line[x] = colour;
  }
}

// Scales a paint box pixel into the visible part of the chart image. In a box 512 wide showing
// columns 100 to 356, x = 256 gives 100 + 256 * 256 / 512 = 228.
QPoint TMapFrm::PixelToImage(int x, int y) const {
  const float cw = float(PaintBox1->width()), ch = float(PaintBox1->height());
  return {VWLeft + int(float(x) * float(VWRight - VWLeft) / cw), VWTop + int(float(y) * float(VWBottom - VWTop) / ch)};
}

// ---- painting ------------------------------------------------------------------------

QImage TMapFrm::ComposeMap() {
  // The layers go on from bottom to top: chart image, palette label, contours, depth points,
  // roughness points, marks.
  const int w = PaintBox1->width(), h = PaintBox1->height();
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  // The selection is in box pixels, so it's dropped whenever the map beneath is composed anew.
  SelectionRect = QRect();
  if (Projection) Projection->SetViewSize(w, h);
  const bool rh = btnShowRH->isChecked();
  const QImage* src = rh ? chart_.RHMapImage() : chart_.DepthMapImage();
  mapLabel_ = rh ? "R/H Palette" : "Depth Palette";
  const QString caption = rh ? "Map View R/H Palette" : "Map View Depth Palette";
  // This runs inside a paint, so the title is touched only when it differs.
  if (windowTitle() != caption) setWindowTitle(caption);
  QPainter p(&img);
  // Stretches the visible window over the whole box. Without an image the white fill stays.
  if (src) p.drawImage(QRect(0, 0, w, h), *src, QRect(VWLeft, VWTop, VWRight - VWLeft, VWBottom - VWTop));
  {
    QFont f("Arial");
    f.setPixelSize(13);
    p.setFont(f);
    const QRect r = p.fontMetrics().boundingRect(mapLabel_).translated(2, 2 + p.fontMetrics().ascent());
    p.fillRect(r.adjusted(-1, -1, 1, 1), kDarkGrey);
    p.setPen(Qt::white);
    p.drawText(2, 2 + p.fontMetrics().ascent(), mapLabel_);
  }
  // Contours.
  if (ShowContours && ContourLines && ContourLines->State() == TContourLines::csBuilt && VWRight > VWLeft &&
      VWBottom > VWTop) {
    // Whatever goes wrong with the contours costs only that layer; the rest of the map is still
    // drawn.
    try {
      // Held for the whole loop, so the lines can't be replaced by another thread that takes the
      // same lock.
      std::lock_guard<std::mutex> g(ContourLines->Lock);
      const double sx = double(w) / (VWRight - VWLeft), sy = double(h) / (VWBottom - VWTop);
      // Contour y counts upwards from the bottom of the grid and image y downwards, so it's
      // subtracted from n. With n = 1000, cp.y = 900, VWTop = 50 and sy = 2, the pixel is (1000 -
      // 900 - 50) * 2 = 100.
      const int n = ContourLines->GridSize();
      p.setPen(QPen(Qt::black, 1));
      for (const auto& line : ContourLines->Lines) {
        if (!line || line->PointCount() < 3) continue;
        QPolygon poly;
        for (const TContourPoint& cp : line->Points)
          poly << QPoint(int((cp.x - VWLeft) * sx), int((n - cp.y - VWTop) * sy));
        p.drawPolyline(poly);
      }
    } catch (...) {
    }
  }
  // The painter ends here because the point layers write scan lines directly and DrawMarks opens
  // its own painter on the same image.
  p.end();
  const bool ready = HeightSource && HeightSource->LoaderState.load() == 2 && Projection;
  const int t = Tick();
  if (ShowDepthPoints && ready) {
    --NewSoundingsCalls;  // the paint's own call is no frame-loop call
    DrawNewSoundings();
    DrawDepthSquares(img);
    // Screen AND NOT red: the red pen's cross takes the red out of the map.
    const TPixelMap pm = PixelMap();
    // This gives 0xff00ffff: green, blue and alpha survive and red is cleared, so a white pixel
    // turns cyan.
    const QRgb keep = ~QColor(Qt::red).rgb() | 0xff000000u;
    auto andNot = [&](int x, int y) {
      if (x >= 0 && y >= 0 && x < w && y < h) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        line[x] &= keep;
      }
    };
    auto list = HeightSource->DepthPoints.Lock();
    // Begins where the squares of DrawDepthSquares end. A negative count is raised to 0 first, as
    // it would turn into a huge index when cast to size_t.
    for (size_t i = size_t(std::max(0, HeightSource->DepthPointCount())); i < list->size(); ++i) {
      const QPoint c = pm((*list)[i].x, (*list)[i].y);
      if (c.x() < 1 || c.y() < 1) continue;
      for (int d = -t; d <= t; ++d) andNot(c.x() + d, c.y());
      for (int d = -t; d <= t; ++d)
        if (d != 0) andNot(c.x(), c.y() + d);
    }
  }
  if (ShowRHPoints && ready) {
    const TPixelMap pm = PixelMap();
    auto list = HeightSource->RHPoints.Lock();
    for (const TRHPoint& r : *list) {
      const QPoint c = pm(r.x, r.y);
      if (c.x() < 0 || c.x() > w || c.y() < 0 || c.y() > h) continue;
      // Drawn after the depth layer, so these squares cover it where the two meet.
      FillSquare(img, c, t, kTeal.rgb());
    }
  }
  if (ShowMarks && Projection) DrawMarks(img);
  return img;
}

void TMapFrm::DrawMarks(QImage& img) {
  // A filter of -1 draws nothing, -2 draws every group, and 1 or more draws only the marks whose
  // GroupId equals it.
  const int filter = chart_.PlotFilter();
  if (filter == -1) return;
  QPainter p(&img);
  // Slot 0 is left out. Deleted records are skipped and the end marker stops the search, so
  // anything after it isn't drawn.
  for (int i = 1; i < kMarkTableSize; ++i) {
    const TMarkRecord& m = MarkTable[size_t(i)];
    if (m.MarkType == mtEndOfTable) break;
    if (m.MarkType == mtDeleted) continue;
    if (!(filter == -2 || (filter >= 1 && filter == m.GroupId))) continue;
    int glyph;
    // Types 1 to 99 go to MarkGlyph as they are, 100 to 103 share one line symbol, and others are
    // left out. The glyph is 16 by 16, so the 8 subtracted below centres it on the position.
    if (m.MarkType >= 1 && m.MarkType < 100) glyph = m.MarkType;
    else if (m.MarkType >= 100 && m.MarkType <= 103) glyph = 100;
    else continue;
    int x, y;
    LatLongToPixel(m.Lat, m.Lon, x, y);
    p.drawImage(x - 8, y - 8, MarkGlyph(glyph));
  }
}

QImage MarkGlyph(int markType) {
  QImage g(16, 16, QImage::Format_ARGB32);
  g.fill(Qt::transparent);
  QPainter p(&g);
  p.setPen(QPen(Qt::black, 1));
  // Types without a case of their own get the plain blue square, so a new mark type still shows
  // something.
  switch (markType) {
    case mtFish:
      p.setBrush(QColor(255, 200, 0));
      p.drawEllipse(2, 5, 10, 6);
      p.drawPolygon(QPolygon({QPoint(11, 8), QPoint(15, 4), QPoint(15, 12)}));
      break;
    case mtDanger:
      p.setBrush(Qt::red);
      p.drawPolygon(QPolygon({QPoint(8, 1), QPoint(15, 14), QPoint(1, 14)}));
      break;
    case mtComment:
      p.setBrush(Qt::white);
      p.drawRect(1, 2, 13, 10);
      p.drawLine(4, 6, 11, 6);
      break;
    case 100:
      p.setPen(QPen(Qt::magenta, 2));
      p.drawLine(1, 14, 14, 1);
      break;
    default:
      p.setBrush(QColor(0, 160, 255));
      p.drawRect(3, 3, 9, 9);
      break;
  }
  return g;
}

QImage TMapFrm::Frame() {
  // The size test catches a box that was resized without InvalidateMap being called.
  if (!composedValid_ || composed_.size() != PaintBox1->size()) {
    composed_ = ComposeMap();
    composedValid_ = true;
  }
  // The copy shares its pixels until the first painting detaches it, so the overlays don't reach
  // the cached image.
  QImage frame = composed_;
  QPainter p(&frame);
  // Only the leg in progress is drawn, from the last click to the pointer. Earlier legs live on in
  // the total.
  if (btnRuler->isChecked() && !RulerPoints.empty()) {
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawLine(DownPoint, RubberEnd);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  if (Dragging && !SelectionRect.isNull()) {
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(SelectionRect);
  }
  // Boat.Draw opens its own painter on the same image, so this one has to end first.
  p.end();
  if (Boat.Drawn) Boat.Draw(frame);
  return frame;
}

// ---- tools -----------------------------------------------------------------------------

void TMapFrm::SetCursorIndex(int c) {
  Cursor = c;
  // Index 0 hands the choice back to the parent's cursor.
  if (c == 0) PaintBox1->unsetCursor();
  else PaintBox1->setCursor(ToolCursorImage(c));
}

int TMapFrm::ToolCursor() const {
  // The numbers match the cases in ToolCursorImage. With no tool down the result is 0, the
  // ordinary cursor.
  if (btnBoat->isChecked()) return 1;
  if (btnEditPoints->isChecked()) return 2;
  if (btnRuler->isChecked()) return 3;
  if (btnZoom->isChecked()) return 4;
  return 0;
}

void TMapFrm::btnBoatClick() {
  if (!Boat.Drawn) Boat.Drawn = true;
  HidePointEditor();
  // ClearRuler also resets the cursor to 0, so the tool's own cursor must be set after it. The
  // other tool handlers keep the same order.
  ClearRuler();
  SetCursorIndex(btnBoat->isChecked() ? 1 : 0);
  PaintBox1->update();
}

void TMapFrm::btnEditPointsClick() {
  if (!btnShowPoints->isChecked()) {
    btnShowPoints->setChecked(true);
    btnShowPoints2->setChecked(true);
    // setChecked emits no clicked signal, so the show flags have to be brought up to date by hand.
    ApplyShowButtons();
  }
  ClearRuler();
  SetCursorIndex(btnEditPoints->isChecked() ? 2 : 0);
}

void TMapFrm::btnRulerClick() {
  ToolBar2->update();
  HidePointEditor();
  ClearRuler();
  if (btnRuler->isChecked()) {
    SetCursorIndex(3);
    RulerPrevLat = RulerPrevLon = RulerTotal = 0;
    RulerHasPrev = false;
  } else {
    SetCursorIndex(0);
  }
}

void TMapFrm::btnZoomClick() {
  HidePointEditor();
  ClearRuler();
  SetCursorIndex(btnZoom->isChecked() ? 4 : 0);
}

void TMapFrm::btnUnzoomClick() {
  double lat, lon;
  // The boat's pixel is only meaningful under the current bounds, so its position is read before
  // the zoom is reset and put back afterwards. Needs Projection.
  PixelToLatLong(Boat.X, Boat.Y, lat, lon);
  ResetZoom();
  SetBoatPosition(lat, lon);
  InvalidateMap();
  ClearRuler();
}

void TMapFrm::btnForwardClick() {
  // Moves to the next stored view; at the newest one only the ruler is cleared.
  if (HistoryIndex + 1 < int(ViewHistory.size())) {
    double lat, lon;
    PixelToLatLong(Boat.X, Boat.Y, lat, lon);
    ++HistoryIndex;
    const TViewHistoryEntry& e = ViewHistory[size_t(HistoryIndex)];
    VWLeft = e.ViewWindow.left();
    VWTop = e.ViewWindow.top();
    // The stored rectangle was built with inclusive corners, so left plus width gives back the
    // exclusive edge: 100 to 299 has width 200 and yields 300, where right() would give 299.
    VWRight = e.ViewWindow.left() + e.ViewWindow.width();
    VWBottom = e.ViewWindow.top() + e.ViewWindow.height();
    Projection->SetBounds(e.West, e.East, e.South, e.North);
    SetBoatPosition(lat, lon);
    InvalidateMap();
  }
  ClearRuler();
}

void TMapFrm::btnReDrawClick() {
  RedrawRequested = true;
  // The data is reloaded before anything is rendered or composed from it.
  if (ReloadSource) ReloadSource();
  ClearRuler();
  if (btnShowRH->isChecked()) chart_.RenderMapLayer(7, false);
  UpdateSecondPalette(0);
  InvalidateMap();
}

void TMapFrm::btnShowDepthClick() {
  // The toolbars are locked while the handler works. On a failure they are released before the
  // exception goes on to the guard, which shows it; otherwise the map would stay unusable.
  ToolBar1->setEnabled(false);
  ToolBar2->setEnabled(false);
  try {
    DisplayMode = 10;
    ShownPalette = 0;
    ApplyShowButtons();
  } catch (...) {
    ToolBar1->setEnabled(true);
    ToolBar2->setEnabled(true);
    throw;
  }
  ToolBar1->setEnabled(true);
  ToolBar2->setEnabled(true);
}

void TMapFrm::btnShowRHClick() {
  DisplayMode = 20;
  // With roughness disabled, both buttons spring back up and nothing is rendered.
  if (!HalvorixRecord.EnableRH) {
    btnShowRH->setChecked(false);
    btnShowRH2->setChecked(false);
    return;
  }
  ToolBar1->setEnabled(false);
  ToolBar2->setEnabled(false);
  try {
    // The layer is rendered first, since ApplyShowButtons invalidates the map and the next paint
    // reads the finished image.
    chart_.RenderMapLayer(7, false);
    ApplyShowButtons();
  } catch (...) {
    ToolBar1->setEnabled(true);
    ToolBar2->setEnabled(true);
    throw;
  }
  ToolBar1->setEnabled(true);
  ToolBar2->setEnabled(true);
}

void TMapFrm::btnAddClick() {
  // With the boat tool down, a press meant to choose the new point's position would also move the
  // boat.
  btnBoat->setChecked(false);
  SetCursorIndex(0);
  // At most one entry dialog exists. It deletes itself on close, and the destroyed signal then
  // clears the pointer, so the next click makes a fresh one.
  if (!makePoint_) {
    makePoint_ = new TdlgMakePoint(this);
    connect(makePoint_, &QObject::destroyed, this, [this]() { makePoint_ = nullptr; });
    makePoint_->SetHeightSource(HeightSource);
    makePoint_->OnRefresh = [this]() { btnReDraw->click(); };
  }
  makePoint_->show();
}

void TMapFrm::btnSecondPalClick() {
  // isHidden asks about the panel itself; isVisible would also be false while the map window isn't
  // shown.
  if (pnlOtherPalettes->isHidden()) {
    pnlOtherPalettes->show();
    DisplayMode = 20;
    chart_.SetLeftPanelHeight(740);
  } else {
    chart_.SetLeftPanelHeight(440);
    pnlOtherPalettes->hide();
    DisplayMode = btnShowDepth2->isChecked() ? 10 : 20;
  }
}

void TMapFrm::ApplyShowButtons() {
  // The first bar holds the true state and the second is copied from it, so code should change the
  // first bar's buttons before calling this.
  btnShowDepth2->setChecked(btnShowDepth->isChecked());
  btnShowRH2->setChecked(btnShowRH->isChecked());
  btnShowPoints2->setChecked(btnShowPoints->isChecked());
  btnShowMarks2->setChecked(btnShowMarks->isChecked());
  // The Points button is a master switch: depth and roughness points show only with it and their
  // own button down.
  ShowDepthPoints = btnShowDepth->isChecked() && btnShowPoints->isChecked();
  // With neither palette button down, ShownPalette keeps its last value.
  if (btnShowDepth->isChecked()) ShownPalette = 0;
  if (btnShowRH->isChecked()) ShownPalette = 2;
  ShowMarks = btnShowMarks->isChecked();
  ShowRHPoints = btnShowRH->isChecked() && btnShowPoints->isChecked();
  ClearRuler();
  InvalidateMap();
  UpdateSecondPalette(0);
}

void TMapFrm::ClearRuler() {
  try {
    RulerPrevLat = RulerPrevLon = RulerTotal = 0;
    RulerHasPrev = false;
    RulerPoints.clear();
    RulerHasPoints = false;
    // Side effect to mind: whoever wants a tool cursor has to set it after this call.
    SetCursorIndex(0);
    PaintBox1->update();
  } catch (const std::exception& e) {
    ShowError(std::string("Error while clearing distance list. - ") + e.what());
  }
}

void TMapFrm::TrimViewHistory(int from) {
  // Drops the entries from this index on. A negative index empties the history, and one at or past
  // the end changes nothing.
  if (from < 0) from = 0;
  if (from < int(ViewHistory.size())) ViewHistory.erase(ViewHistory.begin() + from, ViewHistory.end());
}

void TMapFrm::ShowPosition(double latitude, double longitude) {
  // The projection may answer in 0 to 360, so 285 is shown as -75.
  if (longitude > 180) longitude -= 360;
  std::string la, lo;
  const bool utm = HalvorixRecord.UseUTM != 0;
  PositionToText(true, utm, HalvorixRecord.AlwaysUTMZone, latitude, longitude, false, la);
  PositionToText(false, utm, HalvorixRecord.AlwaysUTMZone, latitude, longitude, false, lo);
  std::string text = la + "  :  " + lo;
  if (utm) {
    std::string zone;
    GetUtmZoneText(zone);
    text += " : Zone " + zone;
  }
  pnl1->setText(QString::fromStdString(text));
}

void TMapFrm::Paintbox1MouseDown(Qt::MouseButton button, bool doubleClick, int x, int y) {
  if (!Projection) return;
  // Each press starts a new selection, so a leftover rectangle can't be taken for the result of a
  // plain click.
  SelectionRect = QRect();
  if (!btnRuler->isChecked() && !RulerPoints.empty()) ClearRuler();
  // A double click or the right button ends the measurement without adding a point.
  if (btnRuler->isChecked() && (doubleClick || button == Qt::RightButton)) {
    PaintBox1DblClick();
    return;
  }
  if (btnZoom->isChecked() || btnEditPoints->isChecked()) {
    Dragging = true;
    SetCursorIndex(btnZoom->isChecked() ? 4 : 2);
  }
  if (btnRuler->isChecked()) {
    double lat, lon;
    PixelToLatLong(x, y, lat, lon);
    // The first click has no leg behind it and leaves the total at 0; each later one adds the
    // distance from the click before.
    if (RulerHasPrev) {
      const double d = DistanceBetween(RulerPrevLat, RulerPrevLon, lat, lon);
      // A single NaN would spoil the total for every later leg, so such a leg isn't added.
      if (!std::isnan(d)) RulerTotal += d;
    }
    RulerPrevLat = lat;
    RulerPrevLon = lon;
    RulerHasPrev = true;
    double mx, my;
    PixelToMerc(x, y, mx, my);
    RulerPoints.push_back({float(mx), float(my)});
    RulerHasPoints = true;
    SetCursorIndex(3);
    RubberEnd = {x, y};
    std::string total;
    NauticalDistanceText(total, RulerTotal);
    pnl2->setText(QString::fromStdString("Total: " + total + " "));
    pnl3->setText(pnl2->text());
  }
  if (btnBoat->isChecked()) {
    Boat.X = x;
    Boat.Y = y;
    Boat.Drawn = true;
  }
  // The anchor for what follows: the fixed end of the ruler line and of the selection, and the
  // start of a boat turn.
  DownPoint = {x, y};
  PaintBox1->update();
}

void TMapFrm::Paintbox1MouseMove(bool buttonHeld, int x, int y) {
  if (!Projection) return;
  // Set on each move, because ClearRuler and the left-edge rule below put the cursor back to 0.
  SetCursorIndex(ToolCursor());
  double lat, lon;
  PixelToLatLong(x, y, lat, lon);
  if (!buttonHeld && btnRuler->isChecked() && !RulerPoints.empty()) {
    RubberEnd = {x, y};
    ShowPosition(lat, lon);
    std::string total, leg;
    NauticalDistanceText(total, RulerTotal);
    DistanceText(chart_.MetricDistance(), leg, RulerPrevLat, RulerPrevLon, lat, lon);
    pnl2->setText(QString::fromStdString("Total: " + total + ", Leg: " + leg + " "));
    PaintBox1->update();
  } else if (!buttonHeld) {
    ShowPosition(lat, lon);
    imgCursor->hide();
    HalvorixRecord.CursorPosition[0] = lat;
    HalvorixRecord.CursorPosition[1] = lon;
    // The grids aren't read in loader state 1; otherwise the read guard keeps them steady while
    // the cell is looked up.
    if (HeightSource && HeightSource->LoaderState.load() != 1) {
      TReadGuard g(HeightSource->Lock);
      const QPoint c = PixelToImage(x, y);
      const int n = HeightSource->GridSize();
      // Grid rows count from the bottom and image rows from the top: with n = 1000, image row 0 is
      // grid row 999.
      const int col = c.x(), row = n - c.y() - 1;
      if (col >= 0 && col < n && row >= 0 && row < n) {
        if (btnShowRH->isChecked()) {
          if (HeightSource->Roughness.Allocated() && HeightSource->Hardness.Allocated())
            pnl2->setText(QString::fromStdString(Format("Roughness: %5.0f ", HeightSource->Roughness(col, row)) +
                                                 Format("  Hardness: %5.0f ", HeightSource->Hardness(col, row))));
        } else if (HeightSource->Heights.Allocated()) {
          // Heights count upwards and are scaled, so a stored 196 at scale 10 gives -19.6. In lake
          // mode the altitude is added back: at 50 the depth shown is 30.4.
          double depth = -double(HeightSource->Heights(col, row)) / DepthFactor();
          if (LakeRecord.LakeMode && LakeRecord.LakeAltitude >= 1) depth += LakeRecord.LakeAltitude;
          const float shown = MetresToDepthUnit(float(depth));
          static const char* const kUnits[] = {" Metres", " Fathoms", " Feet"};
          // Limited to the last entry, so a larger unit number can't read past the table.
          const char* unit = kUnits[std::min<int>(DepthUnit.load(), 2)];
          pnl2->setText(QString::fromStdString(
              Format(HalvorixRecord.InshoreMode ? "Depth: %8.1f " : "Depth: %8.0f ", shown) + unit));
        }
      }
    }
  } else if (btnBoat->isChecked()) {
    // One degree per pixel: dragging left or up raises the heading, right or down lowers it. At
    // 355, a drag of 10 pixels to the left gives 365, which wraps to 5. The anchor then moves to
    // the pointer, so each event adds only its own step.
    int h = Boat.Heading + (DownPoint.x() - x) + (DownPoint.y() - y);
    if (h < 0) h += 360;
    else if (h > 359) h -= 360;
    Boat.Heading = h;
    DownPoint = {x, y};
    PaintBox1->update();
  } else {
    ShowPosition(lat, lon);
    if (Dragging) {
      int left = std::min(DownPoint.x(), x), right = std::max(DownPoint.x(), x);
      int top = std::min(DownPoint.y(), y), bottom = std::max(DownPoint.y(), y);
      if (btnZoom->isChecked()) {
        // The zoom rectangle keeps the shape of the box. Its height follows from the dragged
        // width, and the pointer's y only decides whether it opens upwards or downwards. In a box
        // of 500 by 400, a drag 100 wide makes it 80 high.
        const int hh = PaintBox1->height() * std::abs(DownPoint.x() - x) / PaintBox1->width();
        if (y <= DownPoint.y()) {
          top = DownPoint.y() - hh;
          bottom = DownPoint.y();
        } else {
          top = DownPoint.y();
          bottom = DownPoint.y() + hh;
        }
      }
      SelectionRect = QRect(QPoint(left, top), QPoint(right, bottom));
      PaintBox1->update();
    }
  }
  pnl3->setText(pnl2->text());
  if (x < 2) SetCursorIndex(0);
}

void TMapFrm::Paintbox1MouseUp(int x, int y) {
  if (!Projection) return;
  // While the point entry dialog is open it takes every release, so no tool acts on the click.
  if (makePoint_) {
    double lat, lon;
    PixelToLatLong(x, y, lat, lon);
    makePoint_->SetLocation(float(lat), float(lon));
    makePoint_->raise();
    makePoint_->FocusDepth();
    return;
  }
  if (btnBoat->isChecked()) {
    double lat, lon;
    PixelToLatLong(Boat.X, Boat.Y, lat, lon);
    // The chart hears of a move or turn once, on release, and not at every step of the drag.
    chart_.MapUpdate(Boat.Heading, lat, lon);
    return;
  }
  if (btnEditPoints->isChecked()) {
    Dragging = false;
    SetCursorIndex(2);
    PickPoints(x, y);
    return;
  }
  if (btnZoom->isChecked() && Dragging) {
    Dragging = false;
    SetCursorIndex(4);
    ZoomTo(x, y);
  }
}

void TMapFrm::PickPoints(int x, int y) {
  if (!HeightSource) return;
  const bool depth = btnShowDepth->isChecked();
  const bool rh = !depth && btnShowRH->isChecked();
  if (!depth && !rh) return;
  PickedIndexes.clear();
  PickedMode = depth ? 1 : 2;
  const QRect r = SelectionRect;
  // A rectangle no more than 2 pixels across in either direction counts as a click, so a slightly
  // shaky hand still picks a single point.
  const bool click = r.isNull() || r.right() - r.left() <= 2 || r.bottom() - r.top() <= 2;
  std::vector<TPickedPoint> picked;
  // Values are copied while the list is locked, because the list may change once the lock is gone.
  // The two kinds of point have different fields, so the branch is chosen at compile time.
  auto copy = [&](const auto& p) {
    TPickedPoint c;
    c.x = p.x;
    c.y = p.y;
    if constexpr (std::is_same_v<std::decay_t<decltype(p)>, TDepthPoint>) {
      c.depth = p.value;
    } else {
      c.rough = p.rough;
      c.hard = p.hard;
    }
    picked.push_back(c);
  };
  auto pick = [&](auto& list, int counted, bool rectAll) {
    auto access = list.Lock();
    if (click) {
      double mx, my;
      PixelToMerc(x, y, mx, my);
      // Finds the nearest point by the sum of the x and y distances in Mercator units. The sum has
      // to stay below 400, so offsets of 150 and 200 qualify and 200 and 200 don't. Of equal
      // distances the first in the list wins.
      double best = 400;
      int found = -1;
      const int n = std::min<int>(counted, int(access->size()));
      for (int i = 0; i < n; ++i) {
        const auto& p = (*access)[size_t(i)];
        const double d = std::abs(p.x - mx) + std::abs(p.y - my);
        if (d < best) {
          best = d;
          found = i;
        }
      }
      if (found >= 0) {
        PickedIndexes.push_back(found);
        copy((*access)[size_t(found)]);
      }
    } else {
      double left, top, right, bottom;
      PixelToMerc(r.left(), r.top(), left, top);
      PixelToMerc(r.right(), r.bottom(), right, bottom);
      // For roughness the rectangle searches the whole list, for depth only the counted leading
      // part.
      const int n = rectAll ? int(access->size()) : std::min<int>(counted, int(access->size()));
      for (int i = 0; i < n; ++i) {
        const auto& p = (*access)[size_t(i)];
        // Mercator y grows upwards, so top is the larger value. Points exactly on an edge are left
        // out.
        if (p.x > left && p.x < right && p.y > bottom && p.y < top) {
          PickedIndexes.push_back(i);
          copy(p);
        }
      }
    }
  };
  if (depth) pick(HeightSource->DepthPoints, HeightSource->DepthPointCount(), false);
  else pick(HeightSource->RHPoints, HeightSource->RHPointCount, true);
  // Made without a parent and deleted on close; the destroyed signal clears the pointer, and the
  // destructor deletes an editor that is still open.
  if (!pointEdit_) {
    pointEdit_ = new TdlgPointEdit();
    pointEdit_->setAttribute(Qt::WA_DeleteOnClose);
    connect(pointEdit_, &QObject::destroyed, this, [this]() { pointEdit_ = nullptr; });
    pointEdit_->OnChanged = [this]() { InvalidateMap(); };
  }
  pointEdit_->SetHeightSource(HeightSource);
  pointEdit_->show();
  // A click that finds nothing leaves the editor as it was.
  if (click && picked.empty()) return;
  // The list kind goes first, then the picked copies, and LoadPoints last, once all of them have
  // been handed over.
  pointEdit_->SetPointList(PickedMode);
  for (const TPickedPoint& p : picked) pointEdit_->AddSelected(p);
  pointEdit_->LoadPoints(PickedMode);
}

void TMapFrm::ZoomTo(int x, int y) {
  (void)x;
  (void)y;
  const int w = PaintBox1->width(), h = PaintBox1->height();
  QRect r = SelectionRect;
  // Too small in both directions means a plain click: a window half the box wide and high is taken
  // around it. In a box 512 wide, a click at 200 gives 72 to 328, and one at 50 is cut at the edge
  // to 0 to 178.
  if (r.isNull() || (r.right() - r.left() < 3 && r.bottom() - r.top() < 3)) {
    const int q = RoundEven(w * 0.25), s = RoundEven(h * 0.25);
    const int dx = DownPoint.x(), dy = DownPoint.y();
    r = QRect(QPoint(std::clamp(dx - q, 0, w), std::clamp(dy - s, 0, h)),
              QPoint(std::clamp(dx + q, 0, w), std::clamp(dy + s, 0, h)));
  }
  LastZoomRect = r;
  // Box pixels become image pixels through the current window, so zooms build on each other. With
  // columns 0 to 1000 shown in a box 500 wide, a selection from 100 to 300 becomes 200 to 600.
  const int nl = VWLeft + int(double(r.left()) / w * (VWRight - VWLeft));
  const int nr = VWLeft + int(double(r.right()) / w * (VWRight - VWLeft));
  const int nt = VWTop + int(double(r.top()) / h * (VWBottom - VWTop));
  const int nb = VWTop + int(double(r.bottom()) / h * (VWBottom - VWTop));
  SelectionRect = QRect();
  // A window narrower than 4 image pixels would divide by zero further on.
  if (nr - nl < 4 || nb - nt < 4) {
    PaintBox1->update();
    return;
  }
  double north, west, south, east;
  // The corners and the boat have to be read before SetBounds, while the pixels still belong to
  // the old view.
  PixelToLatLong(r.left(), r.top(), north, west);
  PixelToLatLong(r.right(), r.bottom(), south, east);
  double boatLat, boatLon;
  PixelToLatLong(Boat.X, Boat.Y, boatLat, boatLon);
  VWLeft = nl;
  VWRight = nr;
  VWTop = nt;
  VWBottom = nb;
  Projection->SetBounds(west, east, south, north);
  TViewHistoryEntry e;
  // QRect's corners are inclusive, hence the -1; btnForwardClick undoes it by adding the width.
  e.ViewWindow = QRect(QPoint(nl, nt), QPoint(nr - 1, nb - 1));
  Projection->GetBounds(e.West, e.East, e.South, e.North);
  // A zoom made after going back replaces the next view and drops those behind it. At index 0 of
  // three entries, slot 1 is overwritten and slot 2 removed, leaving two entries with the index at
  // 1.
  if (HistoryIndex < int(ViewHistory.size()) - 1) {
    ViewHistory[size_t(HistoryIndex + 1)] = e;
    TrimViewHistory(HistoryIndex + 2);
  } else {
    ViewHistory.push_back(e);
  }
  ++HistoryIndex;
  SetBoatPosition(boatLat, boatLon);
  InvalidateMap();
}

void TMapFrm::HidePointEditor() {
  // Hiding keeps the editor and its contents; closing would delete it.
  if (pointEdit_) pointEdit_->hide();
}

void TMapFrm::PaintBox1DblClick() {
  // The measured total stays readable on the status line, since ClearRuler doesn't touch the
  // panels.
  if (btnRuler->isChecked() && !RulerPoints.empty()) ClearRuler();
  InvalidateMap();
}

// ---- lifecycle ------------------------------------------------------------------------

void TMapFrm::closeEvent(QCloseEvent* e) {
  // Both dialogs delete themselves on close, so neither is left open without its map.
  if (makePoint_) makePoint_->close();
  if (pointEdit_) pointEdit_->close();
  chart_.MapUpdate(0, 0, 0);
  ClearRuler();
  // A docked map has its size set by the host, so saving it would overwrite the floating
  // placement.
  if (!Docked) Placement1->SavePlacement();
  DisplayMode = 0;
  e->accept();
}

void TMapFrm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Resizes that arrive during construction are ignored until created_ is set.
  if (created_) FitPaintBox();
}

void TMapFrm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (Docked) {
    for (QToolButton* b : {btnRedraw2, btnShowDepth2, btnShowRH2, btnShowPoints2, btnShowMarks2}) b->setEnabled(true);
  } else {
    Placement1->RestorePlacement();
    // The check follows the restore, so a stored width that is too small falls back to the default
    // size.
    if (width() < 400) resize(530, 620);
    if (KeepPlaceClear) KeepPlaceClear();
  }
  UpdateSecondPalette(0);
  const bool rh = HalvorixRecord.EnableRH != 0;
  for (QToolButton* b : {btnShowRH, btnShowRH2}) b->setToolTip(rh ? "Show R/H points" : "R/H disabled");
  btnShowRH->setVisible(rh && !Docked);
  btnShowRH2->setVisible(rh);
  // Shows the mode as the buttons stand, undoing the 0 that closeEvent left behind.
  DisplayMode = btnShowDepth->isChecked() ? 10 : 20;
  SetCursorIndex(ToolCursor());
}

}  // namespace hx
