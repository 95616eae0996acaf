// The chart window's view modes: the 2D map docked beside the 3D view or in
// its own window, the cross-section strip under the view, the
// picture-in-picture inset, the compass, the information panel drawn in the
// view, the render hooks and the frame-rate test.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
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
#include <cmath>
#include <cstdio>

#include "chart/View3D.h"
#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/UnitConversion.h"
#include "mapedit/MapFrm.h"
#include "mapedit/RHGrid.h"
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
  explicit TCompassRose(TView3Dfrm& window) : sg::SceneObject("dcCompass"), window_(window) { pickable = false; }
  bool isHud() const override { return true; }
  bool rayCastIntersect(const sg::Ray&, sg::RayHit&, const sg::Camera*) override { return false; }
  void hashState(sg::StateHash& h) const override {
    sg::SceneObject::hashState(h);
    h.add(HalvorixRecord.DisplayCompass != 0);  // the turn comes with the camera
  }
  void render(sg::RenderContext& ctx) override {
    window_.KeepBoatInView();
    if (!HalvorixRecord.DisplayCompass || !ctx.camera) return;
    const QVector3D target =
        ctx.camera->target ? ctx.camera->target->absolutePosition() : ctx.camera->absolutePosition();
    float pitch = 0, roll = 0;
    TView3Dfrm::CompassAngles(ctx.camera->absolutePosition() - target, pitch, roll);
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
  TView3Dfrm& window_;
};

// The viewer's size and double clicks reach the window.
class TViewerEvents : public QObject {
 public:
  explicit TViewerEvents(TView3Dfrm& w) : QObject(&w), w_(w) { setObjectName(kWindowPartFilter); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize) {
      QTimer::singleShot(0, &w_, [w = &w_] { w->FormResize(); });
    } else if (e->type() == QEvent::MouseButtonDblClick) {
      w_.PinPDblClick(static_cast<QMouseEvent*>(e)->position().toPoint());
    }
    return false;
  }

 private:
  TView3Dfrm& w_;
};

// Dragging the bar above the strip sets the strip's height.
class TSplitterDrag : public QObject {
 public:
  explicit TSplitterDrag(TView3Dfrm& w) : QObject(&w), w_(w) { setObjectName(kWindowPartFilter); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress) {
      startY_ = static_cast<QMouseEvent*>(e)->globalPosition().y();
      startH_ = w_.pnlXSection->height();
      return true;
    }
    if (e->type() == QEvent::MouseMove && startY_ >= 0) {
      const double dy = static_cast<QMouseEvent*>(e)->globalPosition().y() - startY_;
      const int limit = std::max(60, w_.GLSceneViewer1->height() + w_.pnlXSection->height() - 100);
      w_.pnlXSection->setFixedHeight(std::clamp(int(startH_ - dy), 60, limit));
      return true;
    }
    if (e->type() == QEvent::MouseButtonRelease && startY_ >= 0) {
      startY_ = -1;
      w_.Splitter1Moved();
      return true;
    }
    return false;
  }

 private:
  TView3Dfrm& w_;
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

double SteadySeconds() {
  static QElapsedTimer t = [] {
    QElapsedTimer e;
    e.start();
    return e;
  }();
  return double(t.nsecsElapsed()) / 1e9;
}

QToolButton* ToolButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  b->setToolTip(hint);
  return b;
}

}  // namespace

// ---- controls ----------------------------------------------------------------------

void TView3Dfrm::RemovePartFilters() {
  qDeleteAll(findChildren<QObject*>(QString(kWindowPartFilter), Qt::FindDirectChildrenOnly));
}

void TView3Dfrm::BuildViewControls() {
  // The view buttons sit on the left tool bar under "Apply Changes", so that
  // the top bar keeps its width; the strip's choices move below them.
  {
    const QRect apply = Palettes->btnApply ? Palettes->btnApply->geometry() : QRect(4, 560, 120, 24);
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
      if (!w) continue;
      w->move(w->x(), y);
      y += w->height() + 2;
    }
  }
  connect(btnSplit, &QToolButton::clicked, this, [this] { btnSplitClick(); });
  connect(btnMapView, &QToolButton::clicked, this, [this] { btnMapViewClick(); });
  connect(btnXSection, &QToolButton::clicked, this, [this] { btnXSectionClick(); });

  // The 3D view over the cross-section strip; the bar between them moves
  // the strip's top edge.
  auto* column = new QWidget(this);
  column->setObjectName("pnlView");
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  if (QLayout* outer = layout()) {
    for (int i = 0; i < outer->count(); ++i) {
      auto* row = qobject_cast<QBoxLayout*>(outer->itemAt(i)->layout());
      const int at = row ? row->indexOf(GLSceneViewer1) : -1;
      if (at < 0) continue;
      row->removeWidget(GLSceneViewer1);
      row->insertWidget(at, column, 1);
      // The docked map hangs from the top of a column in the tool bar's
      // colour, so that no bare black form shows under it.
      const int left = row->indexOf(pnlLeft);
      if (left >= 0) {
        pnlLeftColumn = new QWidget(this);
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
        auto* follow = new TLeftColumnFollows(pnlLeftColumn, pnlLeft, pnlLeftToolbar, this);
        pnlLeft->installEventFilter(follow);
        if (pnlLeftToolbar) pnlLeftToolbar->installEventFilter(follow);
      }
      break;
    }
  }
  GLSceneViewer1->setParent(column);
  stack->addWidget(GLSceneViewer1, 1);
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
  Splitter1->installEventFilter(new TSplitterDrag(*this));
  connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });

  // The strip's choices (on the palette tool bar), shown with the strip.
  if (chkXAuto) {
    chkXAuto->setObjectName("chkXAuto");
    chkXAuto->setChecked(true);
    chkXAuto->hide();
    connect(chkXAuto, &QCheckBox::clicked, this, [this] { chkXAutoClick(); });
  }
  if (chkCrossSectionType) {
    chkCrossSectionType->setObjectName("chkCrossSectionType");
    chkCrossSectionType->setText("Line");
    chkCrossSectionType->hide();
    connect(chkCrossSectionType, &QCheckBox::clicked, this,
            [this] { CrossSectionTypeChange(chkCrossSectionType); });
  }
  if (cbxCrossSectionType) {
    cbxCrossSectionType->setObjectName("cbxCrossSectionType");
    cbxCrossSectionType->clear();
    cbxCrossSectionType->addItems({"Vessel", "Line"});
    cbxCrossSectionType->hide();
    connect(cbxCrossSectionType, &QComboBox::currentIndexChanged, this,
            [this] { CrossSectionTypeChange(cbxCrossSectionType); });
  }

  // Menus.
  QMenu* display = TopMenu("Display");
  mnuXSection = display->addAction("Display Cross Section View", this, [this] { mnuXSectionClick(); });
  mnuInfoPanel = display->addAction("Information Panel Options...", this, [this] { mnuInfoPanelClick(); });
  mnuKeepInView = display->addAction("Keep Boat In View");
  mnuKeepInView->setCheckable(true);
  mnuKeepInView->setChecked(true);
  FPSTest1 = TopMenu("Tools")->addAction("FPS Test", this, [this] { FPSTest1Click(); });
  QMenu* debug = TopMenu("Debug");
  debug->addAction("FPS Test", this, [this] { FPSTest1Click(); });
  QMenu* sizes = debug->addMenu("RegridSize");
  for (int i = 0; i < 3; ++i) {
    mnuRegridSize[size_t(i)] = sizes->addAction(QString("Size %1").arg(i + 1), this, [this, i] { RegridSizeClick(i); });
    mnuRegridSize[size_t(i)]->setCheckable(true);
  }

  // Timers.
  tmrPinP->setSingleShot(true);
  tmrTest->setSingleShot(true);
  connect(tmrPinP, &QTimer::timeout, this, [this] { tmrPinPTimer(); });
  connect(SpeedTimer, &QTimer::timeout, this, [this] { SpeedTimerTimer(); });
  connect(tmrTest, &QTimer::timeout, this, [this] { tmrTestTimer(); });
  if (!FpsClock) FpsClock = SteadySeconds;

  // Scene: the information panel, the compass and the inset, drawn last.
  sg::SceneObject& root = Scene->root();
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

  GLSceneViewer1->installEventFilter(new TViewerEvents(*this));
  GLSceneViewer1->beforeRender = [this](sg::SceneViewer&) { GLSceneViewer1BeforeRender(); };
  GLSceneViewer1->afterRender = [this](sg::SceneViewer&) { GLSceneViewer1AfterRender(); };
}

void TView3Dfrm::InitialiseViews() {
  // "DisplayCompass" and "RegridSize" came with the profile.
  if (HalvorixRecord.RegridSize >= 0 && HalvorixRecord.RegridSize <= 2)
    mnuRegridSize[size_t(HalvorixRecord.RegridSize)]->setChecked(true);
  // The information panel from the profile; the frame loop fills only the
  // rows that show.
  scene::InitInfoPanel(*hudDisplayInfo, HalvorixRecord.UseUTM != 0, width(), wbfTitle.get(), wbfText.get(),
                       ConfigRecord.RenderMode == 1);
  if (ConfigRecord.RenderMode == 1) SpeedTimer->start();
  // The frame loop's row table takes the rows' switches when the window shows.
  // The cross-section's sources; the selected line comes with the selection.
  Marks->OnSectionLineChanged = [this](sg::SceneObject* line) { Xsection1->SetSelectedLine(line); };
  Xsection1->HeightSource = FHeightSource.get();
  Xsection1->SetHeightScale(HalvorixRecord.HeightScale ? HalvorixRecord.HeightScale : 1);
  Xsection1->DepthUnit = HalvorixRecord.DepthUnitSuffix.empty() ? "m" : HalvorixRecord.DepthUnitSuffix;
  Xsection1->SetRHColourEvents(
      [this](int32_t n) { return Palettes->FRHGrid ? Palettes->FRHGrid->ClassColour(int(n)) : 0; },
      [this](int32_t r, int32_t h) { return Palettes->FRHGrid ? Palettes->FRHGrid->ColourAt(Roughness(r), Hardness(h)) : 0; });
}

// ---- 2D map ------------------------------------------------------------------------

bool TView3Dfrm::MapViewVisible() const { return MapView && MapView->isVisible(); }
bool TView3Dfrm::SplitOn() const { return btnSplit->property("ImageIndex").toInt() == 39; }

void TView3Dfrm::AlignLeftPanel() {
  // The panel sits in the window's row beside the tool bar; the layout keeps
  // it right of the tool bar when that shows.
  pnlLeft->move(pnlLeftToolbar->isVisible() ? 142 : 0, pnlLeft->y());
}

QPoint TView3Dfrm::FloatingMapPlace(const QRect& view, const QSize& outer, const QRect& area) {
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

void TView3Dfrm::SetMapViewMode(bool docked) {
  // 1. Made once.
  if (!MapView) {
    MapView = new TMapFrm(*this, this);
    MapView->setObjectName("MapFrm");
    if (FHeightSource) {
      if (FHeightSource->LoaderState != 2) WaitUntil([this] { return FHeightSource->LoaderState == 2; });
      MapView->SetHeightSource(FHeightSource.get());
    }
    MapView->ShowContours = Palettes->btnContours && Palettes->btnContours->isChecked();
    if (FHeightSource) {
      MapView->SetContourLines(&FHeightSource->Contours);
      QApplication::setOverrideCursor(Qt::WaitCursor);
      {
        TReadGuard g(FHeightSource->Lock);
        MapView->RefreshLayout();
      }
      QApplication::restoreOverrideCursor();
    }
  }
  // 2.
  MapView->SetDarkMode(Palettes->FNightScheme);
  // 3.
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
    MapView->btnSecondPal->setProperty("ImageIndex", Palettes->FNightScheme ? 25 : 26);
    AlignLeftPanel();
    pnlLeft->setFixedSize(300, 440);
    pnlLeft->show();
    MapView->pnlOtherPalettes->hide();
    MapView->pnl2->hide();
    MapView->pnlStatus2->show();
    MapView->pnl1->clear();
  } else {
    if (pnlLeft->layout()) pnlLeft->layout()->removeWidget(MapView);
    MapView->setParent(this);
    MapView->SetDocked(false);
    pnlLeft->hide();
    MapView->pnlOtherPalettes->hide();
    MapView->pnlStatus2->hide();
    MapView->pnl2->show();
    // First time afloat: over the 3D view's bottom right corner, clear of
    // the tool bars; a placement the map saved earlier takes over when it shows.
    if (!FMapPlaced && GLSceneViewer1) {
      FMapPlaced = true;
      if (MapView->width() < 400) MapView->resize(530, 620);
      const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
      QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
      const QRect view(GLSceneViewer1->mapToGlobal(QPoint(0, 0)), GLSceneViewer1->size());
      MapView->move(FloatingMapPlace(view, MapView->size().grownBy(frame), s ? s->availableGeometry() : view));
    }
  }
  // 4. The boat on the map.
  double lat = 0, lon = 0;
  if (FHeightSource) {
    const QVector3D b = TerrainRenderer1->absoluteToLocal(BoatCube->absolutePosition());
    FHeightSource->CellToLatLong(b.x(), b.y(), lat, lon);
  }
  MapView->show();
  // The layers follow the soundings only while a map shows (the terrain
  // colours them by height itself): a map shown again draws them afresh.
  if (FHeightSource) MapView->RebuildMapImage();
  MapView->SetCameraHeading(FCameraHeading);
  MapView->SetBoatHeading(FBoatHeading);
  MapView->SetBoatPosition(lat, lon);
  if (FHeightSource && FHeightSource->ContoursDone) MapView->SetContourLines(&FHeightSource->Contours);
  MapView->RefreshLayout();
  if (HalvorixRecord.EnableRH) RefreshRHTexture();
}

void TView3Dfrm::btnSplitClick() {
  if (!SplitOn()) {
    if (MapView && MapView->isVisible() && !MapView->Docked) {
      MapView->hide();
      pnlLeft->hide();
    }
    SetMapViewMode(true);
    btnSplit->setProperty("ImageIndex", 39);
    btnSplit->setToolTip("Hide Map View");
    btnSplit->setDown(true);
    btnMapView->setChecked(false);
    if (hudPinP->visible && !HalvorixRecord.PinPOnRight) {
      FPinPMovedBySplit = true;
      HalvorixRecord.PinPOnRight = 1;
      const int s = HalvorixRecord.PinPSize;
      // The viewer narrows once the panel is laid out.
      QApplication::sendPostedEvents();
      hudPinP->x = float(ViewerWidth() - s / 2);
      hudPinP->y = float(ViewerHeight() - s / 2);
      HalvorixRecord.PinPCounter = HalvorixRecord.PinPFrameRate;
      GLSceneViewer1->update();
    }
  } else {
    if (MapView && MapView->isVisible()) {
      MapView->hide();
      MapView->SetDisplayMode(0);
    }
    if (FPinPMovedBySplit) {
      FPinPMovedBySplit = false;
      HalvorixRecord.PinPOnRight = 0;
      const int s = HalvorixRecord.PinPSize;
      hudPinP->x = float(s / 2);
      hudPinP->y = float(s / 2);
    }
    pnlLeft->hide();
    btnSplit->setToolTip("Display Map View");
    btnSplit->setProperty("ImageIndex", 38);
    btnSplit->setDown(false);
  }
}

void TView3Dfrm::btnMapViewClick() {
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
void TView3Dfrm::ClickMapButton() {
  if (SplitOn())
    btnSplitClick();
  else
    btnMapViewClick();
}

void TView3Dfrm::MapUpdate(int heading, double latitude, double longitude) {
  // The map closed: its button comes up.
  if (latitude == 0 && longitude == 0 && btnMapView) btnMapView->setChecked(false);
  MapUpdate(nullptr, heading, longitude, latitude);
}

// The frame loop: headings changed.
void TView3Dfrm::MapShowHeadings() {
  if (!MapViewVisible()) return;
  MapView->SetCameraHeading(FCameraHeading);
  MapView->SetBoatHeading(FBoatHeading);
}

// The frame loop: the view position moved.
void TView3Dfrm::MapShowBoat(double latitude, double longitude) {
  if (MapViewVisible()) MapView->SetBoatPosition(latitude, longitude);
}

// The frame loop pushed a sounding: the map draws it, or the terrain's
// texture is refreshed every tenth push while no map shows.
void TView3Dfrm::MapSoundingPushed() {
  if (!MapViewVisible()) {
    if (++FMapRefreshCounter >= 10) {
      if (HalvorixRecord.TextureUnits < 4) RefreshTerrainTexture();
      FMapRefreshCounter = 0;
    }
    return;
  }
  MapView->DrawNewSoundings();
  if (MapView->RefreshPending) {
    MapView->RebuildMapImage();
    if (HalvorixRecord.TextureUnits < 4)
      if (sg::LibMaterial* land = GLMaterialLibrary1->find("landtex")) land->texture().setImage(LandDepthLayer);
  }
}

void TView3Dfrm::ReleaseMapRefresh() {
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

void TView3Dfrm::RefreshMapView(unsigned what) {
  if (FMapRefreshHolds > 0) {
    FMapRefreshPending |= what;
    return;
  }
  // "Refresh Terrain" keeps the map's window once.
  if ((what & kMapNewRaster) && FKeepMap) {
    FKeepMap = false;
    what &= ~unsigned(kMapNewRaster);
  }
  if (!MapView || !FHeightSource || what == 0) return;
  if (FHeightSource->LoaderState != 2) WaitUntil([this] { return FHeightSource->LoaderState == 2; });
  const bool raster = (what & kMapNewRaster) != 0;
  double lat = 0, lon = 0;
  {
    TReadGuard guard(FHeightSource->Lock);
    if (what & kMapContourFlag) MapView->ShowContours = Palettes->btnContours && Palettes->btnContours->isChecked();
    if (raster) {
      // The map's redraw button rebuilt the same place: its zoom stays.
      if (MapView->RedrawRequested) {
        MapView->RedrawRequested = false;
      } else {
        const int n = FHeightSource->GridSize();
        MapView->Projection = std::make_unique<TMerc>(n, FHeightSource->BuildWest, FHeightSource->BuildEast,
                                                      FHeightSource->BuildSouth, FHeightSource->BuildNorth, n);
        MapView->ResetZoom();
      }
    }
    MapView->RefreshLayout();
    if (raster) {
      const QVector3D b = TerrainRenderer1->absoluteToLocal(BoatCube->absolutePosition());
      FHeightSource->CellToLatLong(b.x(), b.y(), lat, lon);
    }
  }
  if (MapView->isVisible()) {
    // The terrain renders the roughness/hardness picture only for its own
    // seafloor view; a map showing it over the depth view needs it anew.
    if (raster && Palettes->DepthView && MapView->btnShowRH->isChecked()) RenderMapLayer(7, false);
    MapView->InvalidateMap();
  }
  if (raster) {
    MapView->SetBoatPosition(lat, lon);
    MapView->SetBoatHeading(FBoatHeading);
    MapView->SetCameraHeading(FCameraHeading);
  }
}

void TView3Dfrm::ShowMapCursor() {
  // The cursor of the 2D map shown on the terrain.
  if (!MapView || !FHeightSource) return;
  const double lat = HalvorixRecord.CursorPosition[0], lon = HalvorixRecord.CursorPosition[1];
  if (lat == 0 || lon == 0) return;
  float cx = 0, cy = 0;
  FHeightSource->LatLongToCell(lat, lon, cx, cy);
  const float x = -cx * TerrainRenderer1->scale().x(), z = cy * TerrainRenderer1->scale().y();
  const float f = BoatNet->CameraScaleFactor();
  const float terrain = TerrainRenderer1->InterpolatedHeight(QVector3D(x, 0, z));
  const float lift = (TerrainDepthAt(QVector3D(x, terrain, z)) < -300 ? 5.0f : 3.0f) * f * MapViewCursor->height * 2;
  MapViewCursor->setPosition(x, terrain + lift, z);
  MapViewCursor->setScale(f);
  MapViewCursor->visible = true;
  HalvorixRecord.CursorPosition[0] = HalvorixRecord.CursorPosition[1] = 0;
}

// ---- map layers --------------------------------------------------------------------------

// ---- cross-section ----------------------------------------------------------------------

bool TView3Dfrm::CrossSectionVisible() const { return pnlXSection && pnlXSection->isVisible(); }

void TView3Dfrm::btnXSectionClick() {
  switch (FXSectionState) {
    case 0: {
      if (!FXSectionShownOnce) {
        FXSectionShownOnce = true;
        Xsection1->HeightSource = FHeightSource.get();
        FeedCrossSection();
      }
      btnXSection->setChecked(true);
      btnXSection->setProperty("ImageIndex", 2);
      Xsection1->SetVerticalRangeMax(TrackBar1->maximum());
      Xsection1->SetVerticalRange(TrackBar1->value());
      Xsection1->AutoRange = chkXAuto->isChecked();
      Splitter1->show();
      pnlXSection->show();
      Xsection1->SetCellSize(HalvorixRecord.HeightSourceResolution);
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

void TView3Dfrm::CrossSectionTypeChange(QObject* sender) {
  if (sender == cbxCrossSectionType)
    Xsection1->SetLineMode(cbxCrossSectionType->currentIndex() == 1);
  else if (sender == chkCrossSectionType)
    Xsection1->SetLineMode(chkCrossSectionType->isChecked());
}

void TView3Dfrm::chkXAutoClick() {
  Xsection1->AutoRange = chkXAuto->isChecked();
  TrackBar1->setVisible(!chkXAuto->isChecked() && CrossSectionVisible());
  Xsection1->Rebuild();
}

void TView3Dfrm::TrackBar1Change() {
  Xsection1->SetVerticalRangeMax(TrackBar1->maximum());
  Xsection1->SetVerticalRange(TrackBar1->value());
  Xsection1->Rebuild();
  Xsection1->update();
  if (!isMinimized() && GLSceneViewer1->isEnabled()) GLSceneViewer1->setFocus();
}

void TView3Dfrm::Splitter1Moved() {
  // The trackbar runs beside the strip over its whole height (the strip's
  // layout keeps it there); the section is drawn again at its new size.
  Xsection1->update();
}

void TView3Dfrm::FeedCrossSection() {
  if (!Xsection1 || !FHeightSource) return;
  const QPointF net(std::round(-NetCube->position().x()), std::round(NetCube->position().z()));
  const QPointF boat(std::round(-BoatCube->position().x()), std::round(BoatCube->position().z()));
  Xsection1->SetShowNet(FNetInUse);
  Xsection1->SetPositions(net, boat, FBoatHeading,
                          float(SceneHeightToDepth(NetCube->position().y()) * HalvorixRecord.HeightScale));
}

// ---- picture-in-picture -------------------------------------------------------------------

int TView3Dfrm::ViewerWidth() const { return GLSceneViewer1->width(); }
int TView3Dfrm::ViewerHeight() const { return GLSceneViewer1->height(); }

void TView3Dfrm::PlacePinP(int size, int centreX, int centreY) {
  hudPinP->width = hudPinP->height = float(size);
  hudPinP->x = float(centreX);
  hudPinP->y = float(centreY);
  GLSceneViewer1->update();
}

void TView3Dfrm::ShowPinP(bool on) {
  HalvorixRecord.PinPDisplay = on;
  if (on) HalvorixRecord.PinPCounter = HalvorixRecord.PinPFrameRate;  // a fresh picture at once
  FPinPDrawnKey = 0;
  hudPinP->visible = on && FPinPHooked;
  GLSceneViewer1->update();
}

void TView3Dfrm::SetPinPViewerCamera(int insetNumber) {
  FPinPCamera = Cameras->CameraByPinPNumber(insetNumber);
  HalvorixRecord.PinPCounter = HalvorixRecord.PinPFrameRate;
  GLSceneViewer1->update();
}

void TView3Dfrm::tmrPinPTimer() {
  tmrPinP->stop();
  if (QCoreApplication::closingDown()) return;
  if (CurrentCamera() != GLCameraRoam && Lat_1->isVisible() && Lat_1->isEnabled()) Lat_1->setFocus();
  HalvorixRecord.PinPDisplay = ReadUserBool("PinPDisplay", false, true);
  if (HalvorixRecord.PinPDisplay) {
    HalvorixRecord.PinPCounter = 0;
    FPinPDrawnKey = 0;
    const int s = HalvorixRecord.PinPSize;
    if (HalvorixRecord.PinPOnRight)
      PlacePinP(s, ViewerWidth() - s / 2, ViewerHeight() - s / 2);
    else
      PlacePinP(s, s / 2, s / 2);
    FPinPCamera = Cameras->CameraByPinPNumber(HalvorixRecord.PinPCam);
  }
}

bool TView3Dfrm::InsidePinP(int size, float centreX, float centreY, const QPoint& p) {
  const int cx = int(std::trunc(centreX)), cy = int(std::trunc(centreY));
  const int half = size / 2;
  return p.x() > cx - half && p.x() < cx + half && p.y() > cy - half && p.y() < cy + half;
}

void TView3Dfrm::PinPDblClick(const QPoint& cursor) {
  // A double click on a picked mark opens its panel (the mouse's handler).
  if (FMarkPicked) return;
  if (!hudPinP->visible || !FPinPCamera) return;
  if (!InsidePinP(HalvorixRecord.PinPSize, hudPinP->x, hudPinP->y, cursor)) return;
  sg::Camera* main = GLSceneViewer1->camera;
  GLSceneViewer1->camera = FPinPCamera;
  FPinPCamera = main;
  HalvorixRecord.PinPCounter = HalvorixRecord.PinPFrameRate;
  FCameraChanged = true;
  GLSceneViewer1->update();
}

void TView3Dfrm::RefreshPinP() {
  if (!FPinPHooked || !HalvorixRecord.PinPDisplay || !GLMemoryViewer1 || !FPinPCamera) return;
  const bool catchUp = std::exchange(FPinPCatchUp, false);
  if (++HalvorixRecord.PinPCounter < HalvorixRecord.PinPFrameRate && !catchUp) return;
  if (!GLSceneViewer1->forceEveryPass && PinPKey() == FPinPDrawnKey) {
    // Drawn on change: the inset already shows this scene.
    HalvorixRecord.PinPCounter = HalvorixRecord.PinPFrameRate;
    return;
  }
  // The inset shows the scene without the screen's overlays.
  std::vector<sg::SceneObject*> hidden;
  sg::SceneObject& root = Scene->root();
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
  const int shown = std::max(16, int(HalvorixRecord.PinPSize));
  if (GLMemoryViewer1->size() != QSize(shown, shown)) {
    auto resized = std::make_unique<sg::MemoryViewer>(shown, shown, 0);
    if (resized->isValid()) GLMemoryViewer1 = std::move(resized);
  }
  TerrainRenderer1->SecondView = true;
  try {
    picture = GLMemoryViewer1->render(*Scene, *FPinPCamera);
  } catch (const std::exception& e) {
    FPinPError = e.what();
  }
  TerrainRenderer1->SecondView = false;
  for (sg::SceneObject* o : hidden) o->visible = true;
  // The viewer's own framebuffer is bound again for the rest of its paint.
  GLSceneViewer1->makeCurrent();
  if (picture.isNull()) {
    // No more refreshes this run.
    FPinPHooked = false;
    hudPinP->visible = false;
    if (FPinPError.empty()) FPinPError = "the off-screen view could not be drawn";
    WriteBootLog("Picture in picture stopped: " + FPinPError, true);
    return;
  }
  if (sg::LibMaterial* m = GLMaterialLibrary1->find("view2")) {
    GLMemoryViewer1->copyToTexture(m->texture());
    m->texture().enabled = true;
  }
  hudPinP->visible = HalvorixRecord.PinPDisplay != 0;
  HalvorixRecord.PinPCounter = 0;
  ++FPinPRefreshes;
  // The new picture itself is no change of what the inset shows.
  FPinPDrawnKey = PinPKey();
}

// ---- render hooks ------------------------------------------------------------------------

void TView3Dfrm::GLSceneViewer1BeforeRender() {
  if (!FBeforeFirstRenderDone) {
    FBeforeFirstRenderDone = true;
    if (FAutoRangePending) {
      FAutoRangePending = false;
      if (Palettes->btnAuto) Palettes->btnAuto->click();
    } else {
      Palettes->PaletteFirstRender();
    }
    WriteBootLog("Before first render end", true);
  }
  PrepareOverlays();
}

void TView3Dfrm::PrepareOverlays() {
  // The overlays go over everything else, whatever was added since.
  sg::SceneObject& root = Scene->root();
  for (sg::SceneObject* o : {static_cast<sg::SceneObject*>(hudDisplayInfo), dcCompass,
                             static_cast<sg::SceneObject*>(hudPinP)})
    if (o->index() != root.childCount() - 1) o->moveTo(root.childCount());
  SyncInfoPanel();
}

uint64_t TView3Dfrm::PinPKey() const {
  sg::StateHash h;
  h.add(Scene->fingerprint());
  h.add(static_cast<const void*>(FPinPCamera));
  if (FPinPCamera) {
    h.add(FPinPCamera->absolutePosition());
    h.add(FPinPCamera->absoluteDirection());
    h.add(FPinPCamera->absoluteUp());
    if (FPinPCamera->target) h.add(FPinPCamera->target->absolutePosition());
  }
  h.add(int(HalvorixRecord.PinPSize));
  return h.value();
}

void TView3Dfrm::GLSceneViewer1AfterRender() {
  // Translucent objects leave the picture's alpha below 1, and the window
  // would compose those pixels wrongly: the finished view is made opaque.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (!FFirstRenderDone) {
    FFirstRenderDone = true;
    hudInfo->colour.setW(1);
    std::string text = AppClass.Title;
    if (!Supervision->RecordDataOn()) text += ". Record Data is Off";
    hudInfo->text = QString::fromStdString(text);
    if (HalvorixRecord.DisplayIntro) tmrTasks->start();
    // A hidden sea starts its next flash opaque; the surface always blends,
    // also where its picture is missing, so it can fade out again.
    if (!SeaPlane->visible)
      if (sg::LibMaterial* sea = GLMaterialLibrary1->find("seatex")) {
        sea->material.diffuse[3] = 1;
        sea->material.blending = sg::BlendingMode::Transparency;
      }
    if (!GLMemoryViewer1 || !GLMemoryViewer1->isValid()) {
      FPinPHooked = false;
      // Shown after the paint: no box opens inside drawing.
      QTimer::singleShot(0, this, [] {
        ShowInformation("WGL_ARB_pbuffer not supported. Picture in Picture feature disabled.");
      });
    }
    tmrPinP->start();
    return;
  }
  RefreshPinP();
}

void TView3Dfrm::FormResize() {
  if (!GLSceneViewer1) return;
  hudDisplayInfo->ScreenWidth = ViewerWidth();
  if (MapView) MapView->UpdateSecondPalette(0);
  if (hudPinP->visible && HalvorixRecord.PinPOnRight) {
    const int s = HalvorixRecord.PinPSize;
    hudPinP->x = float(ViewerWidth() - s / 2);
    hudPinP->y = float(ViewerHeight() - s / 2);
  }
  if (CrossSectionVisible()) Splitter1Moved();
}

void TView3Dfrm::CompassAngles(const QVector3D& v, float& pitch, float& roll) {
  // The tilt is the camera's angle from straight above, whichever way it
  // looks (taking only the north-south part of the view made the rose lie
  // face-on to a camera looking east or west).
  const double horizontal = std::hypot(double(v.x()), double(v.z()));
  pitch = float(std::fabs(std::atan2(double(v.y()), horizontal) * 180.0 / kPi - 90.0));
  double r = std::atan2(double(v.z()), -double(v.x())) * 180.0 / kPi + 90.0;
  if (r < 0) r += 360;
  roll = float(-r);
}

void TView3Dfrm::KeepBoatInView() {
  if (!FKeepBoatInView) return;
  FKeepBoatInView = false;
  sg::Camera* cam = CurrentCamera();
  if (!cam || cam != SkyCamera) return;
  const float distance = SkyCamera->target ? SkyCamera->distanceTo(*SkyCamera->target) : 0;
  const float margin = distance > 60 ? 20.0f : distance > 40 ? 10.0f : 1.0f;
  // The side planes of the view's frustum; the boat must lie at least the
  // margin inside each of them.
  const QMatrix4x4 m = cam->projectionMatrix(GLSceneViewer1->size()) * cam->viewMatrix();
  const QVector4D r0 = m.row(0), r1 = m.row(1), r3 = m.row(3);
  const QVector3D p = BoatCube->absolutePosition();
  for (const QVector4D& plane : {r3 + r0, r3 - r0, r3 + r1, r3 - r1}) {
    const float len = plane.toVector3D().length();
    if (len == 0) continue;
    const float d = (QVector3D::dotProduct(plane.toVector3D(), p) + plane.w()) / len;
    if (d < margin) {
      SkyCube->setPosition(BoatCube->position());
      return;
    }
  }
}

// ---- debug menu, re-grid size, frame rate ------------------------------------------------

void TView3Dfrm::RegridSizeClick(int size) {
  static constexpr int kDivisor[3] = {64, 32, 16};
  HalvorixRecord.RegridSize = int16_t(size);
  for (int i = 0; i < 3; ++i) mnuRegridSize[size_t(i)]->setChecked(i == size);
  if (FHeightSource) {
    const double span = FHeightSource->BuildEast - FHeightSource->BuildWest;
    HalvorixRecord.RegridStep = float(span / kDivisor[std::clamp(size, 0, 2)]);
  }
}

void TView3Dfrm::FPSTest1Click() {
  FAvgFps = 0;
  Cameras->actResetCamExecute();
  FFpsFrames = GLSceneViewer1->framesRendered();
  FFpsClock = FpsClock();
  SpeedTimer->start();
  FInfoRows["Debug Msg"].Shown = true;
  tmrTest->start();
}

float TView3Dfrm::NextAverageFps(float average, float fps) { return average == 0 ? fps : (fps + average) / 2; }

void TView3Dfrm::SpeedTimerTimer() {
  const double now = FpsClock();
  const long long frames = GLSceneViewer1->framesRendered();
  const double elapsed = now - FFpsClock;
  if (elapsed <= 0) return;
  const float fps = elapsed > 0 ? float(double(frames - FFpsFrames) / elapsed) : 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f FPS - %lld", double(fps), GLSceneViewer1->lastStats().triangles);
  SetInfoRow("Debug Msg", buf);
  if (tmrTest->isActive()) FAvgFps = NextAverageFps(FAvgFps, fps);
  // The count starts again.
  FFpsFrames = frames;
  FFpsClock = now;
}

void TView3Dfrm::tmrTestTimer() {
  tmrTest->stop();
  ShowInformation("Avg FPS: " + FormatFloat("0.0", FAvgFps));
}

// ---- the information panel ---------------------------------------------------------------

void TView3Dfrm::SyncInfoPanel() {
  if (!hudDisplayInfo) return;
  // The size chosen in the profile or the options dialog.
  if (FInfoPanelSize != FInfoPanelApplied) {
    scene::SetInfoPanelSize(*hudDisplayInfo, FInfoPanelSize, width(), wbfTitle.get(), wbfText.get());
    FInfoPanelApplied = FInfoPanelSize;
  }
  // Run at every pass: the table's entries are found once (they are never
  // removed) and a text is converted only when it changed.
  for (int i = 0; i < scene::TGLKVXMenu::kRows; ++i) {
    scene::THalvorixHud& row = hudDisplayInfo->Rows[i];
    TInfoPanelLink& link = FInfoPanelLinks[size_t(i)];
    if (!link.Row) {
      auto it = FInfoRows.find(kInfoRowNames[i]);
      if (it != FInfoRows.end()) link.Row = &it->second;
    }
    if (!link.Caption) {
      auto c = FInfoCaptions.find(kInfoRowNames[i]);
      if (c != FInfoCaptions.end()) link.Caption = &c->second;
    }
    if (link.Row) {
      row.Visible = link.Row->Shown;
      if (link.Row->Text != link.Value) {
        link.Value = link.Row->Text;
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

void TView3Dfrm::mnuInfoPanelClick() {
  scene::RunInfoPanelOptions(*hudDisplayInfo, HalvorixRecord.UseUTM != 0, width(), wbfTitle.get(), wbfText.get(),
                             this);
  FInfoPanelSize = int(ReadUserInt("DisplayInfoPanelSize", 1, true));
  FInfoPanelApplied = FInfoPanelSize;
  for (int i = 0; i < scene::TGLKVXMenu::kRows; ++i) FInfoRows[kInfoRowNames[i]].Shown = hudDisplayInfo->Rows[i].Visible;
  GLSceneViewer1->update();
}

}  // namespace hx::chart
