// The chart window shown, closed and destroyed; the end of a session; the
// window placement and the plotter block's net position; the "Goto Plotter"
// button and the plotter setup entry, which take the installed plotter's
// look when the window is shown.
#include "chart/ShowCloseArea.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "controls/Placement.h"
#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/Language.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "foundation/UnitConversion.h"
#include "mapedit/QuillmarproFrm.h"
#include "platform/CaseFs.h"
#include "platform/Messages.h"
#include "platform/Prefix.h"
#include "platform/gui/GuardedWait.h"
#include "scene/GLTerrainRenderer.h"
#include "store/FbEnvironment.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"

namespace hx::chart {

namespace {

TShowCloseArea* g_openWindow = nullptr;

void Boot(const std::string& text) { WriteBootLog(text, true); }

constexpr uint32_t kMsgQuit = 0x0012;  // WM_QUIT
constexpr char kPlacementFile[] = "App3DForms.ini";
constexpr int kPlotterImage = 11;  // a plotter of the sibling family (or none known)
constexpr int kOndrixImage = 18;   // a plotter of the other family

// The information panel's rows, each shown by a per-user switch.
struct TInfoRowSetting {
  const char* Key;
  bool Default;
  std::initializer_list<const char*> Rows;
};
const TInfoRowSetting kInfoRows[] = {
    {"DisplayInfoLL", true, {"Latitude", "Longitude"}},
    {"DisplayInfoSDepth", true, {"Sounder Depth"}},
    {"DisplayInfoMDepth", false, {"Model Depth"}},
    {"DisplayInfoTide", true, {"Tide"}},
    {"DisplayInfoBoatHeading", false, {"Boat Heading"}},
    {"DisplayInfoCamHeading", false, {"Camera Heading"}},
    {"DisplayInfoCursorPos", false, {"Latitude at Cursor", "Longitude at Cursor"}},
    {"DisplayInfoCursor", false, {"Depth at Cursor", "Boat to Cursor Bearing", "Boat to Cursor Range"}},
    {"DisplayInfoSOG", false, {"Speed Over Ground"}},
    {"DisplayInfoCOG", false, {"Course Over Ground"}},
    {"DisplayRHInfoCursor", false, {"RH at Cursor"}},
    {"DisplayInfoRHDesc", false, {"Hard / Rough Desc"}},
    {"DisplayInfoRH", false, {"Hard / Rough Value"}},
    {"DisplayInfoNetDepth", false, {"Net Depth"}},
    {"DisplayInfoNetHeight", false, {"Net Height"}},
    {"DisplayInfoNetTemp", false, {"Net Temperature"}},
    {"DisplayInfoNetSpread", false, {"Net Spread"}},
    {"DisplayInfoNetOpening", false, {"Net Opening"}},
    {"DisplayInfoNetWireout", false, {"Net Wire Out"}},
    {"DisplayInfoNetCatchSensor", false, {"Catch Sensors"}},
};

// Watches the window for the moment the window manager has framed it (a
// move or resize after the window was mapped) and fits the frame then.
class TFrameWatch : public QObject {
 public:
  TFrameWatch(TShowCloseArea& area, QWidget& w, QObject* owner) : QObject(owner), area_(area), w_(w) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    // The window handle's first expose follows the framing; a frame added
    // later (another window manager) comes with a move or resize.
    if ((o == &w_ && (e->type() == QEvent::Move || e->type() == QEvent::Resize)) ||
        (o == w_.windowHandle() && e->type() == QEvent::Expose))
      area_.KeepFrameInWorkArea();
    return false;
  }

 private:
  TShowCloseArea& area_;
  QWidget& w_;
};

}  // namespace

TShowCloseArea::TShowCloseArea(TChartContext& ctx, TNeeds& needs, QWidget* statusRow) : ctx_(ctx), needs_(needs) {
  QMenu* system = ctx_.Menus->TopMenu("System");
  system->addSeparator();
  Exit1 = system->addAction("E&xit", &guard_, [this] { Exit1Click(); });
  BuildPlotterButton(statusRow);
  // A termination signal closes the window the normal way (the program's
  // handler): the database stays open until the close has stored the
  // running tracks.
  fb::LeaveTerminationToTheProgram();
  // Session end saves like a close, once no guarded wait runs (the work it
  // waits for may share data with the close).
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QObject::connect(app, &QGuiApplication::commitDataRequest, &guard_, [this](QSessionManager&) {
      RunOutsideWaits([this, alive = QPointer<QObject>(&guard_)] {
        if (alive) EndSession();
      });
    });
}

TShowCloseArea::~TShowCloseArea() {
  if (g_openWindow == this) g_openWindow = nullptr;
}

TShowCloseArea* TShowCloseArea::OpenWindow() { return g_openWindow; }

void TShowCloseArea::Exit1Click() { ctx_.Window->close(); }

void TShowCloseArea::closeEvent(QCloseEvent* e) {
  FormClose();
  needs_.StopFrameLoop();
  needs_.FinishRecording();
  e->accept();
}

std::string TShowCloseArea::PlacementFileName() {
  // "App3Dforms.ini" of older installations and "App3DForms.ini" are one file.
  const std::string found = ResolveCase(JoinPath(ConfigRecord.DataPath, kPlacementFile));
  return FileExistsCI(found) ? std::filesystem::path(found).filename().string() : std::string(kPlacementFile);
}

// ---- show -------------------------------------------------------------------------------------

void TShowCloseArea::FormShow() {
  g_openWindow = this;
  Boot("Mainform show begin");
  QWidget* window = ctx_.Window;
  window->show();
  // A refused graphics card or a failed start: the program ends.
  if (ctx_.Settings->CloseRequest == "GRAPHICCARDPROBLEM" || ctx_.Settings->CloseRequest == "CLOSENOW") {
    needs_.StopFrameLoop();
    FCloseDone = true;  // nothing was loaded that a close could save
    window->close();
    QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
    return;
  }
  // The plotter settings window exists from here on (shown only from
  // its menu entry); the close saves the palette settings.
  if (!QuillmarproFrm) QuillmarproFrm = new TQuillmarproFrm(*ctx_.Face, window);
  FWindowShown = true;
  needs_.CheckDepthUnitMenu();
  needs_.ShowVerticalExaggeration();
  needs_.SyncRecordData();
  // The plotter button and menu follow the installed plotter.
  ApplyPlotterKind();
  // The logging service and the logger must run.
  Boot("Mainform show check processes");
  needs_.CheckServicesAndLogger();
  // The marks panel's lock: marks may not be dragged, and the panel's
  // slider, colour and text stay as they are.
  ctx_.State.FMarkLock = ReadUserBool("MarkLock", false, true);
  needs_.ApplyMarkLock();
  RestoreWindowPlacement();
  // The depth and wire data ticks.
  FDisplayDepthDataTick = ReadUserBool("DisplayDepthData", false, true);
  FDisplayWireDataTick = ReadUserBool("DisplayWireData", false, true);
  needs_.ShowDataTicks(FDisplayDepthDataTick, FDisplayWireDataTick);
  if (ConfigRecord.WireFrame) needs_.SetTerrainWireFrame(true);
  // Information panel: the next frame sizes it (SyncInfoPanel).
  ctx_.State.FInfoPanelSize = int(ReadUserInt("DisplayInfoPanelSize", 1, true));
  for (const TInfoRowSetting& s : kInfoRows) {
    const bool on = ReadUserBool(s.Key, s.Default, true);
    for (const char* row : s.Rows) ctx_.Info.Rows[row].Shown = on;
  }
  // The debug row and frame rate in the debug render mode.
  if (ConfigRecord.RenderMode == 1) {
    ctx_.Info.Rows["Debug Msg"].Shown = true;
    needs_.StartFrameRateTimer();
  }
  // The palette and the status texts' colours.
  needs_.ShowPalette();
  needs_.RecolourStatusTexts();
  // A small window gets small status texts.
  if (window->width() <= 800) {
    for (QLabel* t : needs_.StatusTexts()) {
      if (!t) continue;
      QFont f = t->font();
      f.setPixelSize(10);
      t->setFont(f);
    }
    if (sg::HUDText* txtDepth = ctx_.Parts.txtDepth) {
      // Its own font: the normal one is shared by the other texts in the view.
      QFont f = ctx_.Font ? ctx_.Font->font() : QFont();
      f.setPixelSize(10);
      FSmallTextFont = std::make_unique<sg::BitmapFont>(f);
      txtDepth->font = FSmallTextFont.get();
    }
  }
  // The palette editor's name in US English.
  try {
    ctx_.Settings->LanguageId = int16_t(UserDefaultLangId());
    if (ctx_.Settings->LanguageId == 1033) needs_.NamePaletteEditor("Color Palette Editor");
  } catch (...) {
  }
  needs_.HideWireOutAndUnit();
  needs_.ApplyContoursAndRangeLists();
  // Drawing and supervision start; the view shows.
  needs_.StartRendering();
  // The seabed class editor's entry follows the seabed class switch.
  if (ctx_.SeabedEditorEntry) ctx_.SeabedEditorEntry->setEnabled(HalvorixRecord.EnableRH != 0);
  needs_.StartSupervision();
  if (ctx_.Viewer) ctx_.Viewer->show();
  Boot("Mainform show end");
  needs_.ApplyUTMDisplay();
}

void TShowCloseArea::RestoreWindowPlacement() {
  QWidget& w = *ctx_.Window;
  Boot("------Check for form placement file");
  const std::string file = PlacementFileName();
  if (FileExistsCI(JoinPath(ConfigRecord.DataPath, file))) {
    Boot("form placement found");
    if (ConfigRecord.ScreenSize == 0) {
      Boot("gConfig.Screensize = 0");
      const QRect before = w.geometry();
      TPlacement placement(&w);
      placement.SetIniFileName(file);
      placement.RestorePlacement();
      if (w.geometry() != before || w.isMaximized()) FCreatedFrame = QRect();
    }
  }
  // A window larger than the screen's free area is cut to it and kept on it.
  QScreen* s = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect area = s->availableGeometry();
  // Controls that ask for more room than a small screen has: the window
  // keeps to the screen.
  if (w.layout() && (w.minimumWidth() > area.width() || w.minimumHeight() > area.height())) {
    w.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    w.setMinimumSize(0, 0);
  }
  const QMargins frame = w.windowHandle() ? w.windowHandle()->frameMargins() : QMargins();
  const QRect g = needs_.FitFrameInto(w.geometry(), frame, area);
  if (g != w.geometry()) w.setGeometry(g);
  // The window manager frames the window after it is mapped; the frame is
  // fitted again then.
  if (!FFrameWatch) {
    FFrameWatch = new TFrameWatch(*this, w, &guard_);
    w.installEventFilter(FFrameWatch);
    if (w.windowHandle()) w.windowHandle()->installEventFilter(FFrameWatch);
  }
}

void TShowCloseArea::KeepFrameInWorkArea() {
  QWidget& w = *ctx_.Window;
  if (!w.isVisible() || w.isMaximized() || w.isMinimized() || w.isFullScreen() || !w.windowHandle()) return;
  const QMargins frame = w.windowHandle()->frameMargins();
  if (frame.isNull() || frame == FFittedMargins) return;
  FFittedMargins = frame;
  QScreen* s = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect area = s->availableGeometry();
  // First start: the chosen outer rectangle, now that the frame is known;
  // a saved placement: its client area, kept within the work area.
  const QRect client = FCreatedFrame.isValid() ? FCreatedFrame.marginsRemoved(frame) : w.geometry();
  FCreatedFrame = QRect();
  const QRect g = needs_.FitFrameInto(client, frame, area);
  if (g != w.geometry()) w.setGeometry(g);
}

// ---- close ------------------------------------------------------------------------------------

void TShowCloseArea::FormClose() {
  if (FCloseDone) return;
  FCloseDone = true;
  try {
    // No more frames or supervision ticks.
    needs_.StopFrameLoop();
    needs_.StopSupervisionTicks();
    needs_.MarkTracksClosing();
    // Net first, then boat; at session end both are saved unasked.
    needs_.EndRunningTracks(FSessionEnding);
    needs_.SaveLastCamera();
    // The recorder finishes what it was told, while it runs, for 30 s at
    // most; then it ends (its loop joined).
    if (needs_.FinishTrackRecorder(FTrackCloseWaitMs)) FTrackCloseTimedOut = true;
    // The plotter no longer shows a net.
    if (ctx_.State.FNetInUse) ClearPlotterNetPosition();
    needs_.WritePlotterMarksAndLines();
    // The navigation program ends with the chart.
    const std::string nav = ReadAllUsersString("NavProgramCaption", "Navigator", false);
    if (!nav.empty()) PostMessageTo("TApplication", nav, kMsgQuit, 0, 0);
    // Settings last.
    needs_.SaveSettings();
    if (FWindowShown) needs_.SavePaletteSettings();
  } catch (const std::exception& e) {
    ShowError(std::string("Error in form close error=") + e.what());
  }
}

void TShowCloseArea::EndSession() {
  FSessionEnding = true;
  ctx_.Window->close();
}

void TShowCloseArea::ClearPlotterNetPosition() {
  TShipData* ship = ctx_.Ship;
  if (!ship) return;
  TPlotterData* data = nullptr;
  if (!ship->GetPlotterData(data) || !data) return;
  TKVXSharedMemory& block = ship->PlotterDataBlock();
  if (!block.Lock()) return;
  std::memset(data->Bytes + 65, 0, 16);  // the four fields at 65, 69, 73, 77
  block.Unlock();
}

// ---- destroy ----------------------------------------------------------------------------------

void TShowCloseArea::FormDestroy() {
  if (g_openWindow == this) g_openWindow = nullptr;
  needs_.StopForDestroy();
  // The view lets go of the height source; errors here do not stop the rest.
  try {
    if (ctx_.Viewer) ctx_.Viewer->setEnabled(false);
    if (ctx_.Parts.TerrainRenderer1) ctx_.Parts.TerrainRenderer1->SetHeightDataSource(nullptr);
  } catch (...) {
  }
  // Placement, only of a window that was shown.
  if (FWindowShown) {
    TPlacement placement(ctx_.Window);
    placement.SetIniFileName(PlacementFileName());
    placement.SavePlacement();
  }
}

// ---- the plotter button ------------------------------------------------------------------------

QImage TShowCloseArea::PlotterButtonImage(int index) {
  QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The plotter's case and screen.
  p.setPen(QPen(QColor(40, 40, 40), 1));
  p.setBrush(QColor(70, 70, 70));
  p.drawRoundedRect(QRectF(1.5, 2.5, 21, 19), 3, 3);
  const QRectF screen(4, 5, 16, 12);
  if (index == kOndrixImage) {
    // A sounder's screen: a dark field, a seabed echo and a fish arch.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 90));
    p.drawRect(screen);
    QPainterPath bottom;
    bottom.moveTo(4, 14);
    bottom.cubicTo(8, 11, 12, 16, 20, 12);
    bottom.lineTo(20, 17);
    bottom.lineTo(4, 17);
    bottom.closeSubpath();
    p.setBrush(QColor(220, 120, 0));
    p.drawPath(bottom);
    p.setPen(QPen(QColor(255, 230, 0), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(9, 7, 6, 4), 0, 180 * 16);
  } else {
    // A chart: sea, a coastline and the boat's mark.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 170, 235));
    p.drawRect(screen);
    QPainterPath land;
    land.moveTo(13, 5);
    land.cubicTo(15, 8, 17, 7, 20, 10);
    land.lineTo(20, 5);
    land.closeSubpath();
    p.setBrush(QColor(235, 215, 120));
    p.drawPath(land);
    p.setBrush(QColor(220, 0, 0));
    p.drawPolygon(QPolygonF({QPointF(8, 15), QPointF(10, 9), QPointF(12, 15)}));
  }
  // The keys under the screen.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 200, 200));
  for (int k = 0; k < 3; ++k) p.drawEllipse(QPointF(7.5 + 4.5 * k, 19.2), 1.1, 1.1);
  return img;
}

void TShowCloseArea::BuildPlotterButton(QWidget* row) {
  // On the status row, whose right end has room: the top bar is full on
  // most screens already.
  btnPlotter = new QToolButton(row);
  btnPlotter->setObjectName("btnPlotter");
  btnPlotter->setText("Goto Plotter");
  btnPlotter->setToolTip("Goto Plotter");
  btnPlotter->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnPlotter->setIconSize(QSize(24, 24));
  btnPlotter->setAutoRaise(true);
  QObject::connect(btnPlotter, &QToolButton::clicked, &guard_, [this] { needs_.GotoPlotter(); });
  if (auto* bar = qobject_cast<QBoxLayout*>(row->layout())) bar->addWidget(btnPlotter);
  ApplyPlotterKind();
}

void TShowCloseArea::ApplyPlotterKind() {
  const int kind = ctx_.Settings->PlotterKind;
  const bool other = kind != 0 && kind != 2;
  const int index = other ? kPlotterImage : kOndrixImage;
  if (btnPlotter) {
    // The same image in every state of the button.
    QIcon icon;
    const QPixmap pm = QPixmap::fromImage(PlotterButtonImage(index));
    for (QIcon::Mode m : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
      for (QIcon::State s : {QIcon::Off, QIcon::On}) icon.addPixmap(pm, m, s);
    btnPlotter->setIcon(icon);
    btnPlotter->setProperty("ImageIndex", index);
  }
  if (mnuPlotter) mnuPlotter->setText(other ? "Plotter Setup..." : "Ondrix Setup...");
}

void TShowCloseArea::RunPlotterSettings(const std::string& caption) {
  // One plotter settings window for the program's life.
  if (!QuillmarproFrm) QuillmarproFrm = new TQuillmarproFrm(*ctx_.Face, ctx_.Window);
  QuillmarproFrm->setWindowTitle(QString::fromStdString(caption));
  ExecModal(*QuillmarproFrm);
}

}  // namespace hx::chart
