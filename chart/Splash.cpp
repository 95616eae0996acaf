/*
 * Reads what OpenGL offers and shows it, with the loading progress, while the program starts.
 * ProbeGraphics fills a TGraphicsProbe from a short-lived offscreen context, and ShowProbe writes
 * such a probe into the splash labels. The splash constructor files its labels in a map by name,
 * and the methods that write to them depend on those names staying the same. The card warning is a
 * separate dialog whose two value labels start empty, to be filled by whoever opens it.
 */
#include "chart/Splash.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace hx::chart {

namespace {
constexpr unsigned kGlMaxTextureUnits = 0x84E2;  // GL_MAX_TEXTURE_UNITS (compatibility profile)
}

// When no context can be made or made current, the probe keeps its initial values, and the
// override files are still applied to its texture units. The surface is declared before the
// context so that it outlives it.
TGraphicsProbe ProbeGraphics(const std::string& overrideFolder) {
  TGraphicsProbe probe;
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (context.create() && context.makeCurrent(&surface)) {
    const QSurfaceFormat f = context.format();
    probe.Major = f.majorVersion();
    probe.Minor = f.minorVersion();
    probe.Multitexture = context.hasExtension("GL_ARB_multitexture");
    QOpenGLFunctions* gl = context.functions();
    int units = 0;
    // units starts at 0 so that a query which fails and writes nothing is caught by the test below
    // as well as by the error flag.
    gl->glGetIntegerv(kGlMaxTextureUnits, &units);
    // A core context knows no fixed-function units; ask for the image units then.
    if (gl->glGetError() != 0 || units <= 0) gl->glGetIntegerv(0x8872 /* GL_MAX_TEXTURE_IMAGE_UNITS */, &units);
    probe.TextureUnits = units;
    // glGetString can return null, and a string must not be built from that, so the renderer is
    // then left as it was.
    if (const auto* r = gl->glGetString(0x1F01 /* GL_RENDERER */)) probe.Renderer = reinterpret_cast<const char*>(r);
    context.doneCurrent();
  }
  probe.TextureUnits = ApplyTextureUnitOverrides(probe.TextureUnits, overrideFolder);
  return probe;
}

TSplashfrm::TSplashfrm(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("Splashfrm");
  setWindowTitle("HALVORIX 3D");
  setFixedSize(494, 350);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0, 0, 128));
  // The labels are children without a palette of their own, so they inherit this white text.
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);
  move(20, 20);

  auto* logo = new QLabel("HALVORIX 3D", this);
  QFont lf("Arial");
  lf.setPixelSize(40);
  lf.setBold(true);
  logo->setFont(lf);
  logo->setAlignment(Qt::AlignCenter);
  logo->setGeometry(0, 40, 494, 70);

  AddLabel("lblMode", 24, 130, 446);
  AddLabel("lblVersion", 24, 160, 446);
  AddLabel("lblRenderer", 24, 180, 446);
  AddLabel("lblOpenGL", 24, 200, 446);
  AddLabel("lblTexUnits", 24, 220, 446);
  AddLabel("lblDB", 24, 240, 446);
  QLabel* pbar = AddLabel("PbarLbl", 24, 296, 160, true);
  pbar->setText("Now loading...");
  bar_ = new QProgressBar(this);
  bar_->setObjectName("ProgressBar1");
  bar_->setGeometry(190, 296, 167, 17);
  bar_->setTextVisible(false);
  bar_->setRange(0, 100);
  bar_->setValue(0);
}

QLabel* TSplashfrm::AddLabel(const char* name, int x, int y, int w, bool bold) {
  auto* l = new QLabel(this);
  l->setObjectName(name);
  QFont f("Arial");
  f.setPixelSize(12);
  f.setBold(bold);
  l->setFont(f);
  l->setGeometry(x, y, w, 18);
  // The map just borrows the pointer; the splash owns the label as its parent. A second label with
  // the same name would take over the entry, and the first could no longer be found by name.
  labels_[name] = l;
  return l;
}

QLabel* TSplashfrm::Label(const std::string& name) const {
  auto it = labels_.find(name);
  return it == labels_.end() ? nullptr : it->second;
}

// For example, (0, -200) sets the maximum to 200 and shows "Extracting...", and (1, 50) then fills
// a quarter of the bar.
void TSplashfrm::WMProgress(int wParam, int lParam) {
  QLabel* lbl = Label("PbarLbl");
  if (wParam != 0) {
    bar_->setValue(lParam);
  } else if (lParam != 0) {
    bar_->setMaximum(lParam < 0 ? -lParam : lParam);
    bar_->show();
    lbl->show();
    lbl->setText(lParam < 0 ? "Extracting..." : "Gridding...");
  } else {
    bar_->hide();
    lbl->hide();
  }
  // Paints at once instead of queueing an update, so the step shows even when the caller is too
  // busy to return to the event loop.
  repaint();
}

void TSplashfrm::ShowProbe(const TGraphicsProbe& p, int gridSize, const std::string& versionText) {
  Label("lblOpenGL")->setText(QString("OpenGL: %1.%2  GridSize: %3").arg(p.Major).arg(p.Minor).arg(gridSize));
  Label("lblTexUnits")->setText(QString("Texture Units: %1").arg(p.TextureUnits));
  Label("lblVersion")->setText(QString::fromStdString("Version: " + versionText));
  Label("lblRenderer")->setText(QString::fromStdString("Renderer: " + p.Renderer));
}

TdlgCardWarning::TdlgCardWarning(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Graphics Card Warning");
  auto* v = new QVBoxLayout(this);
  auto* head = new QLabel("Warning! Graphics card not suitable for Halvorix", this);
  QFont hf("Arial");
  hf.setPixelSize(16);
  hf.setBold(true);
  head->setFont(hf);
  v->addWidget(head);
  auto* text = new QLabel(
      "Your graphics card is not suitable to run this application. If you are using a dual monitor set-up please "
      "check the graphics card mentioned below is your main graphics card. If it is not you will need to change "
      "your primary monitor to use the main graphics card. Please contact your support if you have any further "
      "questions.\n\nSelect [Proceed] to continue loading the application, which may result in further error "
      "messages displayed or [Cancel] to terminate this application.",
      this);
  text->setWordWrap(true);
  text->setFixedWidth(440);
  v->addWidget(text);
  // value is a reference to the member pointer, so a call both builds a row and sets lblGC or
  // lblTS.
  auto row = [&](const char* caption, QLabel*& value) {
    auto* h = new QHBoxLayout;
    h->addWidget(new QLabel(caption, this));
    value = new QLabel(this);
    value->setStyleSheet("color: blue");
    h->addWidget(value, 1);
    v->addLayout(h);
  };
  row("Graphics Card Used: ", lblGC);
  row("Textures Supported:", lblTS);
  v->addWidget(new QLabel("Halvorix requires at least two textures supported", this));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* proceed = new QPushButton("&Proceed", this);
  auto* cancel = new QPushButton("Cancel", this);
  buttons->addWidget(proceed);
  buttons->addWidget(cancel);
  v->addLayout(buttons);
  connect(proceed, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace hx::chart
