// The chart window's view modes: the 2D map docked beside the 3D view or in
// its own window, the cross-section strip under the view, the
// picture-in-picture inset, the compass, the information panel drawn in the
// view, the render hooks and the frame-rate test.
#include "chart/ViewModesArea.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSlider>
#include <QFrame>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart/NamedTimer.h"
#include "controls/Placement.h"
#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/UnitConversion.h"
#include "mapedit/ChartWindow.h"
#include "mapedit/MapFrm.h"
#include "mapedit/RHPalette.h"
#include "platform/gui/GuardedWait.h"
#include "scene/GLKVXMenu.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/HalvorixTexturing.h"
#include "scene/InfoPanel.h"
#include "scene/Xsection.h"
#include "scenegraph/Camera.h"
#include "scenegraph/GLInc.h"
#include "scenegraph/Material.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include "store/DepthPalette.h"

namespace hx::chart {

namespace {

// The object name of the event filters this file puts on the window's parts.
constexpr char kWindowPartFilter[] = "hxWindowPartFilter";

constexpr double kPi = 3.14159265358979323846;

// The rows of the information panel, in the panel's order.
constexpr const char* kInfoRowNames[scene::TGLKVXMenu::kRows] = {
    "Debug Msg",          "Latitude",           "Longitude",           "UTM Zone",
    "Sounder Depth",      "Model Depth",        "Tide",                "Boat Heading",
    "Speed Over Ground",  "Course Over Ground", "Camera Heading",      "Net Wire Out",
    "Net Depth",          "Net Height",         "Net Temperature",     "Net Spread",
    "Net Opening",        "Hard / Rough Value", "Hard / Rough Desc",   "Latitude at Cursor",
    "Longitude at Cursor", "UTM Zone at Cursor", "Depth at Cursor",    "Boat to Cursor Bearing",
    "Boat to Cursor Range", "Catch Sensors",    "RH at Cursor"};

// The compass rose drawn in the view's lower left corner, tilted and turned
// with the camera so that its north points to the chart's north.
class TCompassRose : public sg::SceneObject {
 public:
  explicit TCompassRose(TViewModesArea& area) : sg::SceneObject("dcCompass"), area_(area) { pickable = false; }
  bool isHud() const override { return true; }
  bool rayCastIntersect(const sg::Ray&, sg::RayHit&, const sg::Camera*) override { return false; }
  void hashState(sg::StateHash& h) const override {
    sg::SceneObject::hashState(h);
    h.add(area_.CompassShown());  // the turn comes with the camera
  }
  void render(sg::RenderContext& ctx) override {
    area_.KeepBoatInView();
    if (!area_.CompassShown() || !ctx.camera) return;
    const QVector3D target =
        ctx.camera->target ? ctx.camera->target->absolutePosition() : ctx.camera->absolutePosition();
    float pitch = 0, roll = 0;
    TViewModesArea::CompassAngles(ctx.camera->absolutePosition() - target, pitch, roll);
    const float w = float(ctx.viewport.width()), h = float(ctx.viewport.height());
    const float s = h / 8;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    // Plain colours: no unit may still carry the terrain's textures.
    for (int unit = ctx.maxTextureUnits - 1; unit >= 0; --unit) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glDisable(GL_TEXTURE_1D);
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The view's picture stays opaque: a translucent rose must not leave
    // alpha below 1 where it is composed onto the window.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glTranslatef(s - s / 4, s - s / 4, 0);
    glScalef(s, s, s);
    // Tilt back by the camera's elevation, then turn to the chart's north.
    glRotatef(-pitch, 1, 0, 0);
    glRotatef(roll, 0, 0, 1);
    DrawRose();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
  }

 private:
  static void Ring(float r0, float r1) {
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= 48; ++i) {
      const double a = 2 * kPi * i / 48;
      glVertex2f(float(r0 * std::cos(a)), float(r0 * std::sin(a)));
      glVertex2f(float(r1 * std::cos(a)), float(r1 * std::sin(a)));
    }
    glEnd();
  }
  // One point of the rose along angle a (degrees from north, clockwise).
  static void Point(float a, float length, float halfWidth, bool dark) {
    const double r = (90.0 - a) * kPi / 180.0;
    const float dx = float(std::cos(r)), dy = float(std::sin(r));
    const float nx = -dy, ny = dx;
    glBegin(GL_TRIANGLES);
    glColor4f(dark ? 0.25f : 0.95f, dark ? 0.25f : 0.95f, dark ? 0.3f : 0.95f, 0.95f);
    glVertex2f(0, 0);
    glVertex2f(dx * length, dy * length);
    glVertex2f(nx * halfWidth, ny * halfWidth);
    glColor4f(dark ? 0.45f : 0.7f, dark ? 0.45f : 0.7f, dark ? 0.5f : 0.7f, 0.95f);
    glVertex2f(0, 0);
    glVertex2f(dx * length, dy * length);
    glVertex2f(-nx * halfWidth, -ny * halfWidth);
    glEnd();
  }
  static void DrawRose() {
    glColor4f(0, 0, 0, 0.35f);
    Ring(0, 0.62f);
    glColor4f(0.95f, 0.95f, 0.95f, 0.9f);
    Ring(0.58f, 0.64f);
    for (float a : {45.f, 135.f, 225.f, 315.f}) Point(a, 0.45f, 0.08f, true);
    for (float a : {90.f, 180.f, 270.f}) Point(a, 0.72f, 0.12f, false);
    // North in red.
    const float l = 0.85f, hw = 0.14f;
    glBegin(GL_TRIANGLES);
    glColor4f(0.9f, 0.1f, 0.1f, 1);
    glVertex2f(0, 0), glVertex2f(0, l), glVertex2f(-hw, 0);
    glColor4f(0.65f, 0.05f, 0.05f, 1);
    glVertex2f(0, 0), glVertex2f(0, l), glVertex2f(hw, 0);
    glEnd();
    // "N" beyond the tip.
    glColor4f(1, 1, 1, 1);
    glLineWidth(2);
    glBegin(GL_LINE_STRIP);
    glVertex2f(-0.07f, 0.9f), glVertex2f(-0.07f, 1.08f), glVertex2f(0.07f, 0.9f), glVertex2f(0.07f, 1.08f);
    glEnd();
  }
  TViewModesArea& area_;
};

// The viewer's size and double clicks reach the area.
class TViewerEvents : public QObject {
 public:
  TViewerEvents(TViewModesArea& area, QObject* owner) : QObject(owner), area_(area) {
    setObjectName(kWindowPartFilter);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize) {
      QTimer::singleShot(0, this, [a = &area_] { a->FormResize(); });
    } else if (e->type() == QEvent::MouseButtonDblClick) {
      area_.PinPDblClick(static_cast<QMouseEvent*>(e)->position().toPoint());
    }
    return false;
  }

 private:
  TViewModesArea& area_;
};

// Dragging the bar above the strip sets the strip's height.
class TSplitterDrag : public QObject {
 public:
  TSplitterDrag(TViewModesArea& area, QWidget* viewer, QObject* owner) : QObject(owner), a_(area), viewer_(viewer) {
    setObjectName(kWindowPartFilter);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress) {
      startY_ = static_cast<QMouseEvent*>(e)->globalPosition().y();
      startH_ = a_.CrossSectionPanel()->height();
      return true;
    }
    if (e->type() == QEvent::MouseMove && startY_ >= 0) {
      const double dy = static_cast<QMouseEvent*>(e)->globalPosition().y() - startY_;
      const int limit = std::max(60, viewer_->height() + a_.CrossSectionPanel()->height() - 100);
      a_.CrossSectionPanel()->setFixedHeight(std::clamp(int(startH_ - dy), 60, limit));
      return true;
    }
    if (e->type() == QEvent::MouseButtonRelease && startY_ >= 0) {
      startY_ = -1;
      a_.Splitter1Moved();
      return true;
    }
    return false;
  }

 private:
  TViewModesArea& a_;
  QWidget* viewer_;
  double startY_ = -1;
  int startH_ = 0;
};

// The docked map's column shows and hides with the map's panel and takes
// the left tool bar's colours. It holds the three widgets themselves, never
// the window: their events still come while the window is torn down, and
// whichever of them goes first is not touched again.
class TLeftColumnFollows : public QObject {
 public:
  TLeftColumnFollows(QWidget* column, QWidget* left, QWidget* toolbar, QObject* parent)
      : QObject(parent), column_(column), left_(left), toolbar_(toolbar) {
    setObjectName(kWindowPartFilter);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (!column_) return false;
    if (o == left_ && e->type() == QEvent::ShowToParent) {
      Colour();
      column_->show();
    } else if (o == left_ && e->type() == QEvent::HideToParent) {
      column_->hide();
    } else if (o == toolbar_ && e->type() == QEvent::PaletteChange) {
      Colour();
    }
    return false;
  }

 private:
  void Colour() const {
    if (!toolbar_) return;
    QPalette p = column_->palette();
    p.setColor(QPalette::Window, toolbar_->palette().color(QPalette::Window));
    column_->setPalette(p);
  }
  QPointer<QWidget> column_, left_, toolbar_;
};

QToolButton* ToolButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  b->setToolTip(hint);
  return b;
}

}  // namespace

// ---- controls ----------------------------------------------------------------------

TViewModesArea::TViewModesArea(TChartContext& ctx, TNeeds& needs, const TViewPanels& panels)
    : ctx_(ctx), needs_(needs), link_(std::make_unique<QObject>()), viewer_(ctx.Viewer) {
  BuildViewControls(panels);
  // The other areas reach the 2D map through the context.
  ctx_.Map = this;
}

TViewModesArea::~TViewModesArea() {
  ctx_.DropMap(this);
  RemovePartFilters();
  // The viewer may outlive the area (it is the window's): its hooks end here.
  if (auto* viewer = static_cast<sg::SceneViewer*>(viewer_.data())) {
    viewer->beforeRender = nullptr;
    viewer->afterRender = nullptr;
  }
}

void TViewModesArea::RemovePartFilters() {
  qDeleteAll(link_->findChildren<QObject*>(QString(kWindowPartFilter), Qt::FindDirectChildrenOnly));
}

void TViewModesArea::BuildViewControls(const TViewPanels& panels) {
  QWidget* window = ctx_.Window;
  sg::SceneViewer* viewer = ctx_.Viewer;
  QObject* link = link_.get();
  pnlLeftToolbar = panels.LeftToolbar;
  pnlLeft = panels.Left;
  // The cross-section's choices live on the palette tool bar too.
  {
    const int w = pnlLeftToolbar->width() - 8, xs = panels.StripChoicesTop;
    chkXAuto = new QCheckBox("Auto", pnlLeftToolbar);
    chkXAuto->setGeometry(4, xs, w, 20);
    chkCrossSectionType = new QCheckBox("Profile", pnlLeftToolbar);
    chkCrossSectionType->setGeometry(4, xs + 22, w, 20);
    cbxCrossSectionType = new QComboBox(pnlLeftToolbar);
    cbxCrossSectionType->addItems({"Boat heading", "Boat to net"});
    cbxCrossSectionType->setGeometry(4, xs + 44, w, 22);
  }
  // The view buttons sit on the left tool bar under "Apply Changes", so that
  // the top bar keeps its width; the strip's choices move below them.
  {
    const QRect apply = panels.Below.isValid() ? panels.Below : QRect(4, 560, 120, 24);
    btnSplit = ToolButton(pnlLeftToolbar, "btnSplit", "Split View", "Display Map View");
    btnSplit->setProperty("ImageIndex", 38);
    btnMapView = ToolButton(pnlLeftToolbar, "btnMapView", "Map View", "Map View");
    btnMapView->setCheckable(true);
    btnXSection = ToolButton(pnlLeftToolbar, "btnXSection", "Cross Section", "Terrain cross section view");
    btnXSection->setCheckable(true);
    btnXSection->setProperty("ImageIndex", 1);
    int y = apply.bottom() + 6;
    for (QToolButton* b : {btnSplit, btnMapView, btnXSection}) {
      b->setGeometry(apply.left(), y, apply.width(), 22);
      y += 24;
    }
    y += 4;
    for (QWidget* w : std::initializer_list<QWidget*>{chkXAuto, chkCrossSectionType, cbxCrossSectionType}) {
      w->move(w->x(), y);
      y += w->height() + 2;
    }
  }
  QObject::connect(btnSplit, &QToolButton::clicked, link, [this] { btnSplitClick(); });
  QObject::connect(btnMapView, &QToolButton::clicked, link, [this] { btnMapViewClick(); });
  QObject::connect(btnXSection, &QToolButton::clicked, link, [this] { btnXSectionClick(); });

  // The 3D view over the cross-section strip; the bar between them moves
  // the strip's top edge.
  auto* column = new QWidget(window);
  column->setObjectName("pnlView");
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  if (QLayout* outer = window->layout()) {
    for (int i = 0; i < outer->count(); ++i) {
      auto* row = qobject_cast<QBoxLayout*>(outer->itemAt(i)->layout());
      const int at = row ? row->indexOf(viewer) : -1;
      if (at < 0) continue;
      row->removeWidget(viewer);
      row->insertWidget(at, column, 1);
      // The docked map hangs from the top of a column in the tool bar's
      // colour, so that no bare black form shows under it.
      const int left = row->indexOf(pnlLeft);
      if (left >= 0) {
        pnlLeftColumn = new QWidget(window);
        pnlLeftColumn->setObjectName("pnlLeftColumn");
        pnlLeftColumn->setFixedWidth(pnlLeft->width());
        pnlLeftColumn->setAutoFillBackground(true);
        row->removeWidget(pnlLeft);
        row->insertWidget(left, pnlLeftColumn);
        auto* hang = new QVBoxLayout(pnlLeftColumn);
        hang->setContentsMargins(0, 0, 0, 0);
        hang->addWidget(pnlLeft, 0, Qt::AlignTop);
        hang->addStretch(1);
        pnlLeftColumn->setVisible(!pnlLeft->isHidden());
        auto* follow = new TLeftColumnFollows(pnlLeftColumn, pnlLeft, pnlLeftToolbar, link);
        pnlLeft->installEventFilter(follow);
        if (pnlLeftToolbar) pnlLeftToolbar->installEventFilter(follow);
      }
      break;
    }
  }
  viewer->setParent(column);
  stack->addWidget(viewer, 1);
  Splitter1 = new QFrame(column);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setFixedHeight(5);
  Splitter1->setCursor(Qt::SizeVerCursor);
  Splitter1->setAutoFillBackground(true);
  Splitter1->hide();
  stack->addWidget(Splitter1);
  pnlXSection = new QWidget(column);
  pnlXSection->setObjectName("pnlXSection");
  pnlXSection->setFixedHeight(180);
  auto* strip = new QHBoxLayout(pnlXSection);
  strip->setContentsMargins(0, 0, 0, 0);
  strip->setSpacing(0);
  TrackBar1 = new QSlider(Qt::Vertical, pnlXSection);
  TrackBar1->setObjectName("TrackBar1");
  TrackBar1->setToolTip("Adjust range vertical scale as proportion of maximum depth");
  TrackBar1->setRange(1, 10);
  TrackBar1->setValue(10);
  TrackBar1->setInvertedAppearance(true);
  strip->addWidget(TrackBar1);
  Xsection1 = new scene::TXsection(pnlXSection);
  Xsection1->setObjectName("Xsection1");
  strip->addWidget(Xsection1, 1);
  stack->addWidget(pnlXSection);
  pnlXSection->hide();
  Splitter1->installEventFilter(new TSplitterDrag(*this, viewer, link));
  QObject::connect(TrackBar1, &QSlider::valueChanged, link, [this] { TrackBar1Change(); });

  // The strip's choices (on the palette tool bar), shown with the strip.
  chkXAuto->setObjectName("chkXAuto");
  chkXAuto->setChecked(true);
  chkXAuto->hide();
  QObject::connect(chkXAuto, &QCheckBox::clicked, link, [this] { chkXAutoClick(); });
  chkCrossSectionType->setObjectName("chkCrossSectionType");
  chkCrossSectionType->setText("Line");
  chkCrossSectionType->hide();
  QObject::connect(chkCrossSectionType, &QCheckBox::clicked, link,
                   [this] { CrossSectionTypeChange(chkCrossSectionType); });
  cbxCrossSectionType->setObjectName("cbxCrossSectionType");
  cbxCrossSectionType->clear();
  cbxCrossSectionType->addItems({"Vessel", "Line"});
  cbxCrossSectionType->hide();
  QObject::connect(cbxCrossSectionType, &QComboBox::currentIndexChanged, link,
                   [this] { CrossSectionTypeChange(cbxCrossSectionType); });

  // Menus.
  QMenu* display = ctx_.Menus->TopMenu("Display");
  mnuXSection = display->addAction("Display Cross Section View", link, [this] { mnuXSectionClick(); });
  mnuInfoPanel = display->addAction("Information Panel Options...", link, [this] { mnuInfoPanelClick(); });
  mnuKeepInView = display->addAction("Keep Boat In View");
  mnuKeepInView->setCheckable(true);
  mnuKeepInView->setChecked(true);
  FPSTest1 = ctx_.Menus->TopMenu("Tools")->addAction("FPS Test", link, [this] { FPSTest1Click(); });
  QMenu* debug = ctx_.Menus->TopMenu("Debug");
  debug->addAction("FPS Test", link, [this] { FPSTest1Click(); });
  QMenu* sizes = debug->addMenu("RegridSize");
  for (int i = 0; i < 3; ++i) {
    mnuRegridSize[size_t(i)] = sizes->addAction(QString("Size %1").arg(i + 1), link, [this, i] { RegridSizeClick(i); });
    mnuRegridSize[size_t(i)]->setCheckable(true);
  }

  // Timers.
  SpeedTimer = NamedTimer(window, "SpeedTimer", 1000);
  tmrTest = NamedTimer(window, "tmrTest", 15000);
  tmrPinP = NamedTimer(window, "tmrPinP", 2000);
  tmrPinP->setSingleShot(true);
  tmrTest->setSingleShot(true);
  QObject::connect(tmrPinP, &QTimer::timeout, link, [this] { tmrPinPTimer(); });
  QObject::connect(SpeedTimer, &QTimer::timeout, link, [this] { SpeedTimerTimer(); });
  QObject::connect(tmrTest, &QTimer::timeout, link, [this] { tmrTestTimer(); });

  // Scene: the information panel, the compass and the inset, drawn last.
  sg::SceneObject& root = ctx_.Scene->root();
  wbfText = std::make_unique<sg::BitmapFont>(QFont("Arial", 10));
  wbfTitle = std::make_unique<sg::BitmapFont>(QFont("Arial", 8));
  hudDisplayInfo = root.addNew<scene::TGLKVXMenu>("hudDisplayInfo");
  hudDisplayInfo->SetFont(wbfText.get());
  hudDisplayInfo->SetFontTitle(wbfTitle.get());
  hudDisplayInfo->SetSpacing(8);
  hudDisplayInfo->SetTitleWidth(148);
  hudDisplayInfo->BackColor = sg::Colour(1, 1, 1, 0.2f);
  hudDisplayInfo->InactiveColor = sg::Colour(0, 0, 0, 1);
  hudDisplayInfo->ActiveColor = sg::Colour(0, 0, 0, 1);
  hudDisplayInfo->DisabledColor = sg::Colour(0, 0.5f, 0, 1);
  hudDisplayInfo->ScreenWidth = 1024;
  hudDisplayInfo->IsVisible = false;
  dcCompass = root.addChild(std::make_unique<TCompassRose>(*this));
  hudPinP = root.addNew<sg::HUDSprite>("hudPinP");
  hudPinP->material().libMaterialName = "view2";
  hudPinP->width = hudPinP->height = 256;
  hudPinP->visible = false;

  viewer->installEventFilter(new TViewerEvents(*this, link));
  viewer->beforeRender = [this](sg::SceneViewer&) { GLSceneViewer1BeforeRender(); };
  viewer->afterRender = [this](sg::SceneViewer&) { GLSceneViewer1AfterRender(); };
}

void TViewModesArea::InitialiseViews() {
  // "DisplayCompass" and "RegridSize" came with the profile.
  if (ctx_.Settings->RegridSize >= 0 && ctx_.Settings->RegridSize <= 2)
    mnuRegridSize[size_t(ctx_.Settings->RegridSize)]->setChecked(true);
  // The information panel from the profile; the frame loop fills only the
  // rows that show.
  scene::InitInfoPanel(*hudDisplayInfo, ctx_.Settings->UseUTM != 0, ctx_.Window->width(), wbfTitle.get(),
                       wbfText.get(), ConfigRecord.RenderMode == 1);
  if (ConfigRecord.RenderMode == 1) SpeedTimer->start();
  // The frame loop's row table takes the rows' switches when the window shows.
  // The cross-section's sources; the selected line comes with the selection
  // (the window hands it over).
  Xsection1->HeightSource = ctx_.HeightSource;
  Xsection1->SetHeightScale(ctx_.Settings->HeightScale ? ctx_.Settings->HeightScale : 1);
  Xsection1->DepthUnit = ctx_.Settings->DepthUnitSuffix.empty() ? "m" : ctx_.Settings->DepthUnitSuffix;
  Xsection1->SetRHColourEvents([this](int32_t n) { return needs_.SeabedClassColour(n); },
                               [this](int32_t r, int32_t h) { return needs_.SeabedColourAt(r, h); });
}

// ---- 2D map ------------------------------------------------------------------------

bool TViewModesArea::MapViewVisible() const { return MapView && MapView->isVisible(); }
bool TViewModesArea::SplitOn() const { return btnSplit->property("ImageIndex").toInt() == 39; }

void TViewModesArea::AlignLeftPanel() {
  // The panel sits in the window's row beside the tool bar; the layout keeps
  // it right of the tool bar when that shows.
  pnlLeft->move(pnlLeftToolbar->isVisible() ? 142 : 0, pnlLeft->y());
}

QPoint TViewModesArea::FloatingMapPlace(const QRect& view, const QSize& outer, const QRect& area) {
  constexpr int kGap = 8;
  // The bottom right corner: the information panel holds the top right, the
  // inset the top left and the compass the bottom left.
  QRect r(QPoint(view.right() + 1 - kGap - outer.width(), view.bottom() + 1 - kGap - outer.height()), outer);
  // A view smaller than the map: its left and top edges, not the tool bars'.
  if (r.left() < view.left()) r.moveLeft(view.left());
  if (r.top() < view.top()) r.moveTop(view.top());
  if (r.right() > area.right()) r.moveRight(area.right());
  if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
  if (r.left() < area.left()) r.moveLeft(area.left());
  if (r.top() < area.top()) r.moveTop(area.top());
  return r.topLeft();
}

QRect TViewModesArea::FloatingMapFrame(const QRect& frame, const QRect& view, const QRect& window,
                                       const QRect& area) {
  if (area.contains(frame) && (!frame.intersects(window) || view.contains(frame & window))) return frame;
  const QRect free = view & area;
  const QSize outer = frame.size().boundedTo(free.isEmpty() ? area.size() : free.size());
  return QRect(FloatingMapPlace(view, outer, area), outer);
}

void TViewModesArea::KeepFloatingMapClear() {
  if (!MapView || MapView->Docked || !ctx_.Viewer) return;
  QWidget* w = ctx_.Window;
  // The view as laid out now (a split just ended gives it the left panel's room).
  if (w->layout()) w->layout()->activate();
  // A map not yet on screen has no frame of its own yet: the window's is as wide.
  QMargins frame = w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
  if (MapView->windowHandle()) {
    const QMargins own = MapView->windowHandle()->frameMargins();
    frame = QMargins(std::max(frame.left(), own.left()), std::max(frame.top(), own.top()),
                     std::max(frame.right(), own.right()), std::max(frame.bottom(), own.bottom()));
  }
  const QRect now = MapView->geometry().marginsAdded(frame);
  QScreen* s = QGuiApplication::screenAt(now.center());
  if (!s) s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect view(ctx_.Viewer->mapToGlobal(QPoint(0, 0)), ctx_.Viewer->size());
  const QRect want = FloatingMapFrame(now, view, w->frameGeometry(), s->availableGeometry());
  if (want != now) MapView->setGeometry(want.marginsRemoved(frame));
}

void TViewModesArea::SetMapViewMode(bool docked) {
  // Made once.
  if (!MapView) {
    MapView = new TMapFrm(*ctx_.Face, ctx_.Window);
    MapView->setObjectName("MapFrm");
    MapView->KeepPlaceClear = [this] { KeepFloatingMapClear(); };
    if (ctx_.HeightSource) {
      if (ctx_.HeightSource->LoaderState != 2) WaitUntil([this] { return ctx_.HeightSource->LoaderState == 2; });
      MapView->SetHeightSource(ctx_.HeightSource);
    }
    MapView->ShowContours = needs_.ContoursShown();
    if (ctx_.HeightSource) {
      MapView->SetContourLines(&ctx_.HeightSource->Contours);
      QApplication::setOverrideCursor(Qt::WaitCursor);
      {
        TReadGuard g(ctx_.HeightSource->Lock);
        MapView->RefreshLayout();
      }
      QApplication::restoreOverrideCursor();
    }
  }
  MapView->SetDarkMode(ctx_.State.FNightScheme);
  // Docked in the left panel, or floating over the view.
  if (docked) {
    if (!pnlLeft->layout()) {
      auto* l = new QVBoxLayout(pnlLeft);
      l->setContentsMargins(0, 0, 0, 0);
    }
    MapView->setParent(pnlLeft);
    MapView->SetDocked(true);
    // Its status bar and edges in the map's own colours, not the form's black.
    MapView->setAutoFillBackground(true);
    pnlLeft->layout()->addWidget(MapView);
    MapView->btnSecondPal->setProperty("ImageIndex", ctx_.State.FNightScheme ? 25 : 26);
    AlignLeftPanel();
    pnlLeft->setFixedSize(300, 440);
    pnlLeft->show();
    MapView->pnlOtherPalettes->hide();
    MapView->pnl2->hide();
    MapView->pnlStatus2->show();
    MapView->pnl1->clear();
  } else {
    if (pnlLeft->layout()) pnlLeft->layout()->removeWidget(MapView);
    MapView->setParent(ctx_.Window);
    MapView->SetDocked(false);
    pnlLeft->hide();
    MapView->pnlOtherPalettes->hide();
    MapView->pnlStatus2->hide();
    MapView->pnl2->show();
    // Over the 3D view's bottom right corner, clear of the tool bars, until
    // the place the map saved takes over as it shows (and is kept clear).
    // Coming from the left panel it has no floating place of its own.
    if (ctx_.Viewer) {
      if (MapView->width() < 400) MapView->resize(530, 620);
      QWidget* w = ctx_.Window;
      const QMargins frame = w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
      QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
      const QRect view(ctx_.Viewer->mapToGlobal(QPoint(0, 0)), ctx_.Viewer->size());
      MapView->move(FloatingMapPlace(view, MapView->size().grownBy(frame), s ? s->availableGeometry() : view));
    }
  }
  // The boat on the map.
  double lat = 0, lon = 0;
  if (ctx_.HeightSource) {
    const QVector3D b = ctx_.Parts.TerrainRenderer1->absoluteToLocal(ctx_.Parts.BoatCube->absolutePosition());
    ctx_.HeightSource->CellToLatLong(b.x(), b.y(), lat, lon);
  }
  MapView->show();
  // The layers follow the soundings only while a map shows (the terrain
  // colours them by height itself): a map shown again draws them afresh.
  if (ctx_.HeightSource) MapView->RebuildMapImage();
  MapView->SetCameraHeading(ctx_.State.FCameraHeading);
  MapView->SetBoatHeading(ctx_.State.FBoatHeading);
  MapView->SetBoatPosition(lat, lon);
  if (ctx_.HeightSource && ctx_.HeightSource->ContoursDone) MapView->SetContourLines(&ctx_.HeightSource->Contours);
  MapView->RefreshLayout();
  if (ctx_.Settings->EnableRH) needs_.RefreshSeabedClassTexture();
}

void TViewModesArea::btnSplitClick() {
  if (!SplitOn()) {
    if (MapView && MapView->isVisible() && !MapView->Docked) {
      // Put away rather than closed: its place is kept for its next float.
      MapView->Placement1->SavePlacement();
      MapView->hide();
      pnlLeft->hide();
    }
    SetMapViewMode(true);
    btnSplit->setProperty("ImageIndex", 39);
    btnSplit->setToolTip("Hide Map View");
    btnSplit->setDown(true);
    btnMapView->setChecked(false);
    if (hudPinP->visible && !ctx_.Settings->PinPOnRight) {
      FPinPMovedBySplit = true;
      ctx_.Settings->PinPOnRight = 1;
      const int s = ctx_.Settings->PinPSize;
      // The viewer narrows once the panel is laid out.
      QApplication::sendPostedEvents();
      hudPinP->x = float(ViewerWidth() - s / 2);
      hudPinP->y = float(ViewerHeight() - s / 2);
      ctx_.Settings->PinPCounter = ctx_.Settings->PinPFrameRate;
      ctx_.Viewer->update();
    }
  } else {
    if (MapView && MapView->isVisible()) {
      MapView->hide();
      MapView->SetDisplayMode(0);
    }
    if (FPinPMovedBySplit) {
      FPinPMovedBySplit = false;
      ctx_.Settings->PinPOnRight = 0;
      const int s = ctx_.Settings->PinPSize;
      hudPinP->x = float(s / 2);
      hudPinP->y = float(s / 2);
    }
    pnlLeft->hide();
    btnSplit->setToolTip("Display Map View");
    btnSplit->setProperty("ImageIndex", 38);
    btnSplit->setDown(false);
  }
}

void TViewModesArea::btnMapViewClick() {
  if (SplitOn()) {
    btnSplitClick();
    SetMapViewMode(false);
  } else if (MapView && MapView->isVisible()) {
    MapView->close();
  } else {
    SetMapViewMode(false);
  }
  btnMapView->setChecked(MapViewVisible() && !MapView->Docked);
}

// The map window is a separate window now and then: its "close" button and
// a position picked on it come back here.
void TViewModesArea::ClickMapButton() {
  if (SplitOn())
    btnSplitClick();
  else
    btnMapViewClick();
}

void TViewModesArea::MapUpdate(int heading, double latitude, double longitude) {
  // The map closed: its button comes up.
  if (latitude == 0 && longitude == 0 && btnMapView) btnMapView->setChecked(false);
  needs_.ShowMapPosition(heading, latitude, longitude);
}

// The frame loop: headings changed.
void TViewModesArea::MapShowHeadings() {
  if (!MapViewVisible()) return;
  MapView->SetCameraHeading(ctx_.State.FCameraHeading);
  MapView->SetBoatHeading(ctx_.State.FBoatHeading);
}

// The frame loop: the view position moved.
void TViewModesArea::MapShowBoat(double latitude, double longitude) {
  if (MapViewVisible()) MapView->SetBoatPosition(latitude, longitude);
}

// The frame loop pushed a sounding: the map draws it, or the terrain's
// texture is refreshed every tenth push while no map shows.
void TViewModesArea::MapSoundingPushed() {
  if (!MapViewVisible()) {
    if (++FMapRefreshCounter >= 10) {
      if (ctx_.Settings->TextureUnits < 4) needs_.RefreshTerrainTexture();
      FMapRefreshCounter = 0;
    }
    return;
  }
  MapView->DrawNewSoundings();
  if (MapView->RefreshPending) {
    MapView->RebuildMapImage();
    if (ctx_.Settings->TextureUnits < 4) needs_.ShowLandLayerOnTerrain();
  }
}

void TViewModesArea::ReleaseMapRefresh() {
  if (FMapRefreshHolds > 0) --FMapRefreshHolds;
  if (FMapRefreshHolds > 0 || FMapRefreshPending == 0) return;
  const unsigned what = FMapRefreshPending;
  FMapRefreshPending = 0;
  try {
    RefreshMapView(what);
  } catch (const std::exception& e) {
    WriteBootLog(std::string("Map refresh: ") + e.what(), true);
  }
}

void TViewModesArea::RefreshMapView(unsigned what) {
  if (FMapRefreshHolds > 0) {
    FMapRefreshPending |= what;
    return;
  }
  // "Refresh Terrain" keeps the map's window once.
  if ((what & kMapNewRaster) && FKeepMap) {
    FKeepMap = false;
    what &= ~unsigned(kMapNewRaster);
  }
  if (!MapView || !ctx_.HeightSource || what == 0) return;
  if (ctx_.HeightSource->LoaderState != 2) WaitUntil([this] { return ctx_.HeightSource->LoaderState == 2; });
  const bool raster = (what & kMapNewRaster) != 0;
  double lat = 0, lon = 0;
  {
    TReadGuard guard(ctx_.HeightSource->Lock);
    if (what & kMapContourFlag) MapView->ShowContours = needs_.ContoursShown();
    if (raster) {
      // The map's redraw button rebuilt the same place: its zoom stays.
      if (MapView->RedrawRequested) {
        MapView->RedrawRequested = false;
      } else {
        const int n = ctx_.HeightSource->GridSize();
        MapView->Projection = std::make_unique<TMerc>(n, ctx_.HeightSource->BuildWest, ctx_.HeightSource->BuildEast,
                                                      ctx_.HeightSource->BuildSouth, ctx_.HeightSource->BuildNorth, n);
        MapView->ResetZoom();
      }
    }
    MapView->RefreshLayout();
    if (raster) {
      const QVector3D b = ctx_.Parts.TerrainRenderer1->absoluteToLocal(ctx_.Parts.BoatCube->absolutePosition());
      ctx_.HeightSource->CellToLatLong(b.x(), b.y(), lat, lon);
    }
  }
  if (MapView->isVisible()) {
    // The terrain renders the roughness/hardness picture only for its own
    // seafloor view; a map showing it over the depth view needs it anew.
    if (raster && needs_.DepthView() && MapView->btnShowRH->isChecked()) ctx_.Face->RenderMapLayer(7, false);
    MapView->InvalidateMap();
  }
  if (raster) {
    MapView->SetBoatPosition(lat, lon);
    MapView->SetBoatHeading(ctx_.State.FBoatHeading);
    MapView->SetCameraHeading(ctx_.State.FCameraHeading);
  }
}

void TViewModesArea::ShowMapCursor() {
  // The cursor of the 2D map shown on the terrain, while there is a map.
  if (!MapViewVisible()) {
    sg::Sprite* cursor = ctx_.Parts.MapViewCursor;
    if (cursor && cursor->visible) cursor->visible = false;
    return;
  }
  if (!ctx_.HeightSource) return;
  const double lat = ctx_.Settings->CursorPosition[0], lon = ctx_.Settings->CursorPosition[1];
  if (lat == 0 || lon == 0) return;
  float cx = 0, cy = 0;
  ctx_.HeightSource->LatLongToCell(lat, lon, cx, cy);
  const float x = -cx * ctx_.Parts.TerrainRenderer1->scale().x(), z = cy * ctx_.Parts.TerrainRenderer1->scale().y();
  const float f = needs_.CameraScaleFactor();
  sg::Sprite* cursor = ctx_.Parts.MapViewCursor;
  if (!cursor) return;
  const float terrain = ctx_.Parts.TerrainRenderer1->InterpolatedHeight(QVector3D(x, 0, z));
  const float lift = (ctx_.Heights->TerrainDepthAt(QVector3D(x, terrain, z)) < -300 ? 5.0f : 3.0f) * f * cursor->height * 2;
  cursor->setPosition(x, terrain + lift, z);
  cursor->setScale(f);
  cursor->visible = true;
  ctx_.Settings->CursorPosition[0] = ctx_.Settings->CursorPosition[1] = 0;
}

// ---- map layers --------------------------------------------------------------------------

// ---- cross-section ----------------------------------------------------------------------

bool TViewModesArea::CrossSectionVisible() const { return pnlXSection && pnlXSection->isVisible(); }

void TViewModesArea::btnXSectionClick() {
  switch (FXSectionState) {
    case 0: {
      if (!FXSectionShownOnce) {
        FXSectionShownOnce = true;
        Xsection1->HeightSource = ctx_.HeightSource;
        FeedCrossSection();
      }
      btnXSection->setChecked(true);
      btnXSection->setProperty("ImageIndex", 2);
      Xsection1->SetVerticalRangeMax(TrackBar1->maximum());
      Xsection1->SetVerticalRange(TrackBar1->value());
      Xsection1->AutoRange = chkXAuto->isChecked();
      Splitter1->show();
      pnlXSection->show();
      Xsection1->SetCellSize(ctx_.Settings->HeightSourceResolution);
      Xsection1->SetExpanded(false);
      TrackBar1->setVisible(!chkXAuto->isChecked());
      Splitter1Moved();
      chkXAuto->show();
      chkCrossSectionType->show();
      cbxCrossSectionType->hide();
      Xsection1->Rebuild();
      FXSectionState = 1;
      break;
    }
    case 1:
      Xsection1->SetExpanded(true);
      Xsection1->Rebuild();
      Xsection1->update();
      btnXSection->setChecked(true);
      btnXSection->setProperty("ImageIndex", 3);
      FXSectionState = 2;
      break;
    default:
      pnlXSection->hide();
      Splitter1->hide();
      chkXAuto->hide();
      cbxCrossSectionType->hide();
      chkCrossSectionType->hide();
      btnXSection->setChecked(false);
      btnXSection->setProperty("ImageIndex", 1);
      FXSectionState = 0;
      break;
  }
}

void TViewModesArea::CrossSectionTypeChange(QObject* sender) {
  if (sender == cbxCrossSectionType)
    Xsection1->SetLineMode(cbxCrossSectionType->currentIndex() == 1);
  else if (sender == chkCrossSectionType)
    Xsection1->SetLineMode(chkCrossSectionType->isChecked());
}

void TViewModesArea::chkXAutoClick() {
  Xsection1->AutoRange = chkXAuto->isChecked();
  TrackBar1->setVisible(!chkXAuto->isChecked() && CrossSectionVisible());
  Xsection1->Rebuild();
}

void TViewModesArea::TrackBar1Change() {
  Xsection1->SetVerticalRangeMax(TrackBar1->maximum());
  Xsection1->SetVerticalRange(TrackBar1->value());
  Xsection1->Rebuild();
  Xsection1->update();
  if (!ctx_.Window->isMinimized() && ctx_.Viewer->isEnabled()) ctx_.Viewer->setFocus();
}

void TViewModesArea::Splitter1Moved() {
  // The trackbar runs beside the strip over its whole height (the strip's
  // layout keeps it there); the section is drawn again at its new size.
  Xsection1->update();
}

void TViewModesArea::SetPinPViewer(std::unique_ptr<sg::MemoryViewer> viewer) { GLMemoryViewer1 = std::move(viewer); }

void TViewModesArea::SetSectionLine(sg::SceneObject* line) { Xsection1->SetSelectedLine(line); }

void TViewModesArea::FeedCrossSection() {
  if (!Xsection1 || !ctx_.HeightSource) return;
  const QPointF net(std::round(-ctx_.Parts.NetCube->position().x()), std::round(ctx_.Parts.NetCube->position().z()));
  const QPointF boat(std::round(-ctx_.Parts.BoatCube->position().x()), std::round(ctx_.Parts.BoatCube->position().z()));
  Xsection1->SetShowNet(ctx_.State.FNetInUse);
  Xsection1->SetPositions(net, boat, ctx_.State.FBoatHeading,
                          float(ctx_.Heights->SceneHeightToDepth(ctx_.Parts.NetCube->position().y()) *
                                ctx_.Settings->HeightScale));
}

// ---- picture-in-picture -------------------------------------------------------------------

int TViewModesArea::ViewerWidth() const { return ctx_.Viewer->width(); }
int TViewModesArea::ViewerHeight() const { return ctx_.Viewer->height(); }

void TViewModesArea::PlacePinP(int size, int centreX, int centreY) {
  hudPinP->width = hudPinP->height = float(size);
  hudPinP->x = float(centreX);
  hudPinP->y = float(centreY);
  ctx_.Viewer->update();
}

void TViewModesArea::ShowPinP(bool on) {
  ctx_.Settings->PinPDisplay = on;
  if (on) ctx_.Settings->PinPCounter = ctx_.Settings->PinPFrameRate;  // a fresh picture at once
  FPinPDrawnKey = 0;
  hudPinP->visible = on && FPinPHooked;
  ctx_.Viewer->update();
}

void TViewModesArea::SetPinPViewerCamera(int insetNumber) {
  FPinPCamera = needs_.CameraByPinPNumber(insetNumber);
  ctx_.Settings->PinPCounter = ctx_.Settings->PinPFrameRate;
  ctx_.Viewer->update();
}

void TViewModesArea::tmrPinPTimer() {
  tmrPinP->stop();
  if (QCoreApplication::closingDown()) return;
  needs_.FocusPositionFields();
  ctx_.Settings->PinPDisplay = ReadUserBool("PinPDisplay", false, true);
  if (ctx_.Settings->PinPDisplay) {
    ctx_.Settings->PinPCounter = 0;
    FPinPDrawnKey = 0;
    const int s = ctx_.Settings->PinPSize;
    if (ctx_.Settings->PinPOnRight)
      PlacePinP(s, ViewerWidth() - s / 2, ViewerHeight() - s / 2);
    else
      PlacePinP(s, s / 2, s / 2);
    FPinPCamera = needs_.CameraByPinPNumber(ctx_.Settings->PinPCam);
  }
}

bool TViewModesArea::InsidePinP(int size, float centreX, float centreY, const QPoint& p) {
  const int cx = int(std::trunc(centreX)), cy = int(std::trunc(centreY));
  const int half = size / 2;
  return p.x() > cx - half && p.x() < cx + half && p.y() > cy - half && p.y() < cy + half;
}

void TViewModesArea::PinPDblClick(const QPoint& cursor) {
  // A double click on a picked mark opens its panel (the mouse's handler).
  if (needs_.MarkPicked()) return;
  if (!hudPinP->visible || !FPinPCamera) return;
  if (!InsidePinP(ctx_.Settings->PinPSize, hudPinP->x, hudPinP->y, cursor)) return;
  sg::Camera* main = ctx_.Viewer->camera;
  ctx_.Viewer->camera = FPinPCamera;
  FPinPCamera = main;
  ctx_.Settings->PinPCounter = ctx_.Settings->PinPFrameRate;
  ctx_.Requests.Raise(TFrameRequest::Camera);
  ctx_.Viewer->update();
}

void TViewModesArea::RefreshPinP() {
  if (!FPinPHooked || !ctx_.Settings->PinPDisplay || !GLMemoryViewer1 || !FPinPCamera) return;
  const bool catchUp = std::exchange(FPinPCatchUp, false);
  if (++ctx_.Settings->PinPCounter < ctx_.Settings->PinPFrameRate && !catchUp) return;
  if (!ctx_.Viewer->forceEveryPass && PinPKey() == FPinPDrawnKey) {
    // Drawn on change: the inset already shows this scene.
    ctx_.Settings->PinPCounter = ctx_.Settings->PinPFrameRate;
    return;
  }
  // The inset shows the scene without the screen's overlays.
  std::vector<sg::SceneObject*> hidden;
  sg::SceneObject& root = ctx_.Scene->root();
  for (int i = 0; i < root.childCount(); ++i) {
    sg::SceneObject* o = root.child(i);
    if (o->visible && o->isHud()) {
      o->visible = false;
      hidden.push_back(o);
    }
  }
  QImage picture;
  // Drawn at the size the square shows: the camera's view does not widen
  // with more pixels, and a larger picture only costs its drawing and
  // upload every refresh.
  const int shown = std::max(16, int(ctx_.Settings->PinPSize));
  if (GLMemoryViewer1->size() != QSize(shown, shown)) {
    auto resized = std::make_unique<sg::MemoryViewer>(shown, shown, 0);
    if (resized->isValid()) GLMemoryViewer1 = std::move(resized);
  }
  scene::TGLTerrainRenderer* terrain = ctx_.Parts.TerrainRenderer1;
  if (terrain) terrain->SecondView = true;
  try {
    picture = GLMemoryViewer1->render(*ctx_.Scene, *FPinPCamera);
  } catch (const std::exception& e) {
    FPinPError = e.what();
  }
  if (terrain) terrain->SecondView = false;
  for (sg::SceneObject* o : hidden) o->visible = true;
  // The viewer's own framebuffer is bound again for the rest of its paint.
  ctx_.Viewer->makeCurrent();
  if (picture.isNull()) {
    // No more refreshes this run.
    FPinPHooked = false;
    hudPinP->visible = false;
    if (FPinPError.empty()) FPinPError = "the off-screen view could not be drawn";
    WriteBootLog("Picture in picture stopped: " + FPinPError, true);
    return;
  }
  if (sg::LibMaterial* m = ctx_.Materials->find("view2")) {
    GLMemoryViewer1->copyToTexture(m->texture());
    m->texture().enabled = true;
  }
  hudPinP->visible = ctx_.Settings->PinPDisplay != 0;
  ctx_.Settings->PinPCounter = 0;
  ++FPinPRefreshes;
  // The new picture itself is no change of what the inset shows.
  FPinPDrawnKey = PinPKey();
}

// ---- render hooks ------------------------------------------------------------------------

void TViewModesArea::GLSceneViewer1BeforeRender() {
  if (!FBeforeFirstRenderDone) {
    FBeforeFirstRenderDone = true;
    needs_.PaletteBeforeFirstRender(std::exchange(FAutoRangePending, false));
    WriteBootLog("Before first render end", true);
  }
  PrepareOverlays();
}

void TViewModesArea::PrepareOverlays() {
  // The overlays go over everything else, whatever was added since.
  sg::SceneObject& root = ctx_.Scene->root();
  for (sg::SceneObject* o : {static_cast<sg::SceneObject*>(hudDisplayInfo), dcCompass,
                             static_cast<sg::SceneObject*>(hudPinP)})
    if (o->index() != root.childCount() - 1) o->moveTo(root.childCount());
  SyncInfoPanel();
}

uint64_t TViewModesArea::PinPKey() const {
  sg::StateHash h;
  h.add(ctx_.Scene->fingerprint());
  h.add(static_cast<const void*>(FPinPCamera));
  if (FPinPCamera) {
    h.add(FPinPCamera->absolutePosition());
    h.add(FPinPCamera->absoluteDirection());
    h.add(FPinPCamera->absoluteUp());
    if (FPinPCamera->target) h.add(FPinPCamera->target->absolutePosition());
  }
  h.add(int(ctx_.Settings->PinPSize));
  return h.value();
}

void TViewModesArea::GLSceneViewer1AfterRender() {
  // Translucent objects leave the picture's alpha below 1, and the window
  // would compose those pixels wrongly: the finished view is made opaque.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (!FFirstRenderDone) {
    FFirstRenderDone = true;
    ctx_.Parts.hudInfo->colour.setW(1);
    std::string text = AppClass.Title;
    if (!needs_.RecordingData()) text += ". Record Data is Off";
    ctx_.Parts.hudInfo->text = QString::fromStdString(text);
    if (ctx_.Settings->DisplayIntro) needs_.StartIntro();
    // A hidden sea starts its next flash opaque; the surface always blends,
    // also where its picture is missing, so it can fade out again.
    if (!ctx_.Parts.SeaPlane->visible)
      if (sg::LibMaterial* sea = ctx_.Materials->find("seatex")) {
        sea->material.diffuse[3] = 1;
        sea->material.blending = sg::BlendingMode::Transparency;
      }
    if (!GLMemoryViewer1 || !GLMemoryViewer1->isValid()) {
      FPinPHooked = false;
      // Shown after the paint: no box opens inside drawing.
      QTimer::singleShot(0, link_.get(), [] {
        ShowInformation("WGL_ARB_pbuffer not supported. Picture in Picture feature disabled.");
      });
    }
    tmrPinP->start();
    return;
  }
  RefreshPinP();
}

void TViewModesArea::FormResize() {
  if (!ctx_.Viewer) return;
  hudDisplayInfo->ScreenWidth = ViewerWidth();
  if (MapView) MapView->UpdateSecondPalette(0);
  if (hudPinP->visible && ctx_.Settings->PinPOnRight) {
    const int s = ctx_.Settings->PinPSize;
    hudPinP->x = float(ViewerWidth() - s / 2);
    hudPinP->y = float(ViewerHeight() - s / 2);
  }
  if (CrossSectionVisible()) Splitter1Moved();
}

bool TViewModesArea::CompassShown() const { return ctx_.Settings && ctx_.Settings->DisplayCompass != 0; }

void TViewModesArea::CompassAngles(const QVector3D& v, float& pitch, float& roll) {
  // The tilt is the camera's angle from straight above, whichever way it
  // looks (taking only the north-south part of the view made the rose lie
  // face-on to a camera looking east or west).
  const double horizontal = std::hypot(double(v.x()), double(v.z()));
  pitch = float(std::fabs(std::atan2(double(v.y()), horizontal) * 180.0 / kPi - 90.0));
  double r = std::atan2(double(v.z()), -double(v.x())) * 180.0 / kPi + 90.0;
  if (r < 0) r += 360;
  roll = float(-r);
}

void TViewModesArea::KeepBoatInView() {
  if (!FKeepBoatInView) return;
  FKeepBoatInView = false;
  sg::Camera* cam = ctx_.Viewer ? ctx_.Viewer->camera : nullptr;
  if (!cam || cam != ctx_.Parts.SkyCamera) return;
  sg::Camera* sky = ctx_.Parts.SkyCamera;
  const float distance = sky->target ? sky->distanceTo(*sky->target) : 0;
  const float margin = distance > 60 ? 20.0f : distance > 40 ? 10.0f : 1.0f;
  // The side planes of the view's frustum; the boat must lie at least the
  // margin inside each of them.
  const QMatrix4x4 m = cam->projectionMatrix(ctx_.Viewer->size()) * cam->viewMatrix();
  const QVector4D r0 = m.row(0), r1 = m.row(1), r3 = m.row(3);
  const QVector3D p = ctx_.Parts.BoatCube->absolutePosition();
  for (const QVector4D& plane : {r3 + r0, r3 - r0, r3 + r1, r3 - r1}) {
    const float len = plane.toVector3D().length();
    if (len == 0) continue;
    const float d = (QVector3D::dotProduct(plane.toVector3D(), p) + plane.w()) / len;
    if (d < margin) {
      ctx_.Parts.SkyCube->setPosition(ctx_.Parts.BoatCube->position());
      return;
    }
  }
}

// ---- debug menu, re-grid size, frame rate ------------------------------------------------

void TViewModesArea::RegridSizeClick(int size) {
  static constexpr int kDivisor[3] = {64, 32, 16};
  ctx_.Settings->RegridSize = int16_t(size);
  for (int i = 0; i < 3; ++i) mnuRegridSize[size_t(i)]->setChecked(i == size);
  if (ctx_.HeightSource) {
    const double span = ctx_.HeightSource->BuildEast - ctx_.HeightSource->BuildWest;
    ctx_.Settings->RegridStep = float(span / kDivisor[std::clamp(size, 0, 2)]);
  }
}

void TViewModesArea::FPSTest1Click() {
  FAvgFps = 0;
  needs_.ResetCamera();
  FFpsFrames = ctx_.Viewer->framesRendered();
  FFpsClock = ctx_.Clock.Seconds();
  SpeedTimer->start();
  ctx_.Info.Rows["Debug Msg"].Shown = true;
  tmrTest->start();
}

float TViewModesArea::NextAverageFps(float average, float fps) { return average == 0 ? fps : (fps + average) / 2; }

void TViewModesArea::SpeedTimerTimer() {
  const double now = ctx_.Clock.Seconds();
  const long long frames = ctx_.Viewer->framesRendered();
  const double elapsed = now - FFpsClock;
  if (elapsed <= 0) return;
  const float fps = elapsed > 0 ? float(double(frames - FFpsFrames) / elapsed) : 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f FPS - %lld", double(fps), ctx_.Viewer->lastStats().triangles);
  ctx_.Info.SetInfoRow("Debug Msg", buf);
  if (tmrTest->isActive()) FAvgFps = NextAverageFps(FAvgFps, fps);
  // The count starts again.
  FFpsFrames = frames;
  FFpsClock = now;
}

void TViewModesArea::tmrTestTimer() {
  tmrTest->stop();
  ShowInformation("Avg FPS: " + FormatFloat("0.0", FAvgFps));
}

// ---- the information panel ---------------------------------------------------------------

void TViewModesArea::SyncInfoPanel() {
  if (!hudDisplayInfo) return;
  // The size chosen in the profile or the options dialog.
  if (ctx_.State.FInfoPanelSize != FInfoPanelApplied) {
    scene::SetInfoPanelSize(*hudDisplayInfo, ctx_.State.FInfoPanelSize, ctx_.Window->width(), wbfTitle.get(), wbfText.get());
    FInfoPanelApplied = ctx_.State.FInfoPanelSize;
  }
  // Run at every pass: the table's entries are found once (they are never
  // removed) and a text is converted only when it changed.
  for (int i = 0; i < scene::TGLKVXMenu::kRows; ++i) {
    scene::THalvorixHud& row = hudDisplayInfo->Rows[i];
    TInfoPanelLink& link = FInfoPanelLinks[size_t(i)];
    if (!link.Shown) {
      auto it = ctx_.Info.Rows.find(kInfoRowNames[i]);
      if (it != ctx_.Info.Rows.end()) {
        link.Shown = &it->second.Shown;
        link.Text = &it->second.Text;
      }
    }
    if (!link.Caption) {
      auto it = ctx_.Info.Captions.find(kInfoRowNames[i]);
      if (it != ctx_.Info.Captions.end()) link.Caption = &it->second;
    }
    if (link.Shown && link.Text) {
      row.Visible = *link.Shown;
      if (*link.Text != link.Value) {
        link.Value = *link.Text;
        link.ValueText = QString::fromStdString(link.Value);
      }
      if (row.Value != link.ValueText) row.Value = link.ValueText;
    }
    if (link.Caption) {
      if (*link.Caption != link.Caption8) {
        link.Caption8 = *link.Caption;
        link.CaptionText = QString::fromStdString(link.Caption8);
      }
      if (row.Caption != link.CaptionText) row.Caption = link.CaptionText;
    }
  }
}

void TViewModesArea::mnuInfoPanelClick() {
  scene::RunInfoPanelOptions(*hudDisplayInfo, ctx_.Settings->UseUTM != 0, ctx_.Window->width(), wbfTitle.get(),
                             wbfText.get(), ctx_.Window);
  ctx_.State.FInfoPanelSize = int(ReadUserInt("DisplayInfoPanelSize", 1, true));
  FInfoPanelApplied = ctx_.State.FInfoPanelSize;
  for (int i = 0; i < scene::TGLKVXMenu::kRows; ++i)
    ctx_.Info.Rows[kInfoRowNames[i]].Shown = hudDisplayInfo->Rows[i].Visible;
  ctx_.Viewer->update();
}

// ---- asked by TerrainDisplay -------------------------------------------------------------

void TViewModesArea::UpdateMapSecondPalette(int which) {
  if (MapView) MapView->UpdateSecondPalette(which);
}

void TViewModesArea::ShowMapContours() {
  if (MapView && MapView->isVisible() && ctx_.HeightSource) MapView->SetContourLines(&ctx_.HeightSource->Contours);
}

// ---- asked by ToolsMenu ------------------------------------------------------------------

void TViewModesArea::ToggleFrameRate() {
  if (SpeedTimer->isActive())
    SpeedTimer->stop();
  else
    SpeedTimer->start();
}

// ---- asked by ShowClose ------------------------------------------------------------------------

void TViewModesArea::StartFrameRateTimer() { SpeedTimer->start(); }

void TViewModesArea::StopTimersForDestroy() {
  if (tmrPinP) tmrPinP->stop();
  if (SpeedTimer) SpeedTimer->stop();
}

// ---- asked by Settings -------------------------------------------------------------------------

void TViewModesArea::MapFollowsSeabedSwitch(const QWidget* seabedButton) {
  if (!MapView) return;
  const QWidget* b = seabedButton;
  if (b && b->isEnabled() != (ctx_.Settings->EnableRH != 0)) ctx_.Face->RenderMapLayer(7, false);
  MapView->UpdateSecondPalette(0);
}

void TViewModesArea::HideMapCursor() {
  if (MapView && MapView->imgCursor) MapView->imgCursor->hide();
}

void TViewModesArea::SetCrossSectionUnit(const std::string& suffix) {
  if (Xsection1) Xsection1->DepthUnit = suffix;
}

// ---- asked by the frame loop ----------------------------------------------------------

void TViewModesArea::TrackMapCursor() {
  if (ctx_.Settings->GhostMapView)
    ShowMapCursor();
  else if (ctx_.Parts.MapViewCursor->visible)
    ctx_.Parts.MapViewCursor->visible = false;
}

bool TViewModesArea::KeepSkyOnBoat(bool skyFollowsBoat) {
  FKeepBoatInView = skyFollowsBoat && mnuKeepInView->isChecked();
  return FKeepBoatInView;
}

bool TViewModesArea::MapMade() const { return MapView != nullptr; }

bool TViewModesArea::MapShowsSeabedClasses() const { return MapViewVisible() && MapView->btnShowRH->isChecked(); }

void TViewModesArea::UpdateShownCrossSection() {
  if (CrossSectionVisible()) FeedCrossSection();
}

bool TViewModesArea::CountingFrameRate() const { return SpeedTimer && SpeedTimer->isActive(); }

void TViewModesArea::CatchUpOverlays() {
  if (!FFirstRenderDone) return;  // the first paint prepares itself
  PrepareOverlays();
  // The inset is drawn after the view's frame and shown by the next one.
  // One left behind by a change (its draws are spaced by PinPFrameRate) is
  // drawn here at the first pass at which nothing changed any more; its new
  // picture then makes the view draw once.
  if (ctx_.Viewer->forceEveryPass || !FPinPHooked || !ctx_.Settings->PinPDisplay || !GLMemoryViewer1 ||
      !FPinPCamera) {
    FPinPPassKey = 0;
    return;
  }
  const uint64_t key = PinPKey();
  if (key != FPinPDrawnKey && key == FPinPPassKey && ctx_.Viewer->isVisible() && !ctx_.Window->isMinimized()) {
    FPinPCatchUp = true;
    RefreshPinP();
    FPinPCatchUp = false;
  }
  FPinPPassKey = key;
}

// ---- asked by the input area ----------------------------------------------------------------

bool TViewModesArea::TestRotationRunning() const { return tmrTest && tmrTest->isActive(); }

}  // namespace hx::chart
