// The chart window shown, closed and destroyed; the end of a session; the
// window placement and the plotter block's net position.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "chart/View3D.h"
#include "controls/Placement.h"
#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/Language.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "foundation/UnitConversion.h"
#include "mapedit/QuillmarproFrm.h"
#include "mapedit/TBMarks.h"
#include "platform/CaseFs.h"
#include "platform/Messages.h"
#include "platform/Prefix.h"
#include "platform/gui/GuardedWait.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scene/TrackLines.h"
#include "scenegraph/Cadencer.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"

namespace hx::chart {

namespace {

TView3Dfrm* g_openWindow = nullptr;

void Boot(const std::string& text) { WriteBootLog(text, true); }

constexpr uint32_t kMsgQuit = 0x0012;  // WM_QUIT
constexpr char kPlacementFile[] = "App3DForms.ini";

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
  explicit TFrameWatch(TView3Dfrm& w) : QObject(&w), w_(w) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    // The window handle's first expose follows the framing; a frame added
    // later (another window manager) comes with a move or resize.
    if ((o == &w_ && (e->type() == QEvent::Move || e->type() == QEvent::Resize)) ||
        (o == w_.windowHandle() && e->type() == QEvent::Expose))
      w_.KeepFrameInWorkArea();
    return false;
  }

 private:
  TView3Dfrm& w_;
};

}  // namespace

TView3Dfrm* TView3Dfrm::OpenWindow() { return g_openWindow; }

std::string TView3Dfrm::PlacementFileName() {
  // "App3Dforms.ini" of older installations and "App3DForms.ini" are one file.
  const std::string found = ResolveCase(JoinPath(ConfigRecord.DataPath, kPlacementFile));
  return FileExistsCI(found) ? std::filesystem::path(found).filename().string() : std::string(kPlacementFile);
}

// ---- show -------------------------------------------------------------------------------------

void TView3Dfrm::FormShow() {
  g_openWindow = this;
  // 1.
  Boot("Mainform show begin");
  show();
  // 2. A refused graphics card or a failed start: the program ends.
  if (HalvorixRecord.CloseRequest == "GRAPHICCARDPROBLEM" || HalvorixRecord.CloseRequest == "CLOSENOW") {
    GLCadencer1->setEnabled(false);
    FCloseDone = true;  // nothing was loaded that a close could save
    close();
    QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
    return;
  }
  // 3.1 The plotter settings window exists from here on (shown only from
  // its menu entry); the close saves the palette settings.
  if (!QuillmarproFrm) QuillmarproFrm = new TQuillmarproFrm(*this, this);
  FWindowShown = true;
  // 3.2
  if (Meters && Fathoms1 && Feet1) (DepthUnit == 1 ? Fathoms1 : DepthUnit == 2 ? Feet1 : Meters)->setChecked(true);
  // 3.3
  if (Palettes->VEEdit) {
    const QSignalBlocker quiet(Palettes->VEEdit);
    Palettes->VEEdit->setValue(int(Round(Cameras->FVerticalExaggeration)));
  }
  // 3.4
  if (dataInitialised_ && FShipData) Supervision->SyncRecordData(FShipData->IsLoggingSuspended());
  // 3.5 The plotter button and menu follow the installed plotter.
  ApplyPlotterKind();
  // 3.6
  Boot("Mainform show check processes");
  Supervision->CheckServicesAndLogger();
  // 3.7 The marks panel's lock: marks may not be dragged, and the panel's
  // slider, colour and text stay as they are.
  FMarkLock = ReadUserBool("MarkLock", false, true);
  if (Marks->dlgTBMarks) Marks->dlgTBMarks->SetMarkLock(FMarkLock);
  // 3.8
  RestoreWindowPlacement();
  // 3.9
  FDisplayDepthDataTick = ReadUserBool("DisplayDepthData", false, true);
  FDisplayWireDataTick = ReadUserBool("DisplayWireData", false, true);
  if (TerrainDisplay->mnuDisplayDepth) TerrainDisplay->mnuDisplayDepth->setChecked(FDisplayDepthDataTick);
  if (TerrainDisplay->hudBoatDepth) TerrainDisplay->hudBoatDepth->visible = FDisplayDepthDataTick;
  if (BoatNet->mnuDisplayWireout) BoatNet->mnuDisplayWireout->setChecked(FDisplayWireDataTick);
  if (BoatNet->HUDWire) BoatNet->HUDWire->visible = FNetInUse && FDisplayWireDataTick;
  // 3.10
  if (ConfigRecord.WireFrame) TerrainDisplay->SetTerrainWireFrame(true);
  // 3.11 - 3.12 Information panel: the next frame sizes it (SyncInfoPanel).
  ViewModes->FInfoPanelSize = int(ReadUserInt("DisplayInfoPanelSize", 1, true));
  for (const TInfoRowSetting& s : kInfoRows) {
    const bool on = ReadUserBool(s.Key, s.Default, true);
    for (const char* row : s.Rows) FInfoRows[row].Shown = on;
  }
  // 3.13
  if (ConfigRecord.RenderMode == 1) {
    FInfoRows["Debug Msg"].Shown = true;
    ViewModes->SpeedTimer->start();
  }
  // 3.14
  Palettes->ReloadDepthPalette();
  Palettes->btnDepthClick(Palettes->DepthView);
  UpdateCheckBoxColours();
  UpdateRoughSeaLabel();
  // 3.15
  if (width() <= 800) {
    for (QLabel* t : {txtMouse, TerrainDisplay->txtAlt, txtLake}) {
      if (!t) continue;
      QFont f = t->font();
      f.setPixelSize(10);
      t->setFont(f);
    }
    if (txtDepth) {
      // Its own font: the normal one is shared by the other texts in the view.
      QFont f = GLWindowsBitmapFont2->font();
      f.setPixelSize(10);
      FSmallTextFont = std::make_unique<sg::BitmapFont>(f);
      txtDepth->font = FSmallTextFont.get();
    }
  }
  // 3.16
  try {
    HalvorixRecord.LanguageId = int16_t(UserDefaultLangId());
    if (HalvorixRecord.LanguageId == 1033 && Palettes->mnuPalette) Palettes->mnuPalette->setText("Color Palette Editor");
  } catch (...) {
  }
  // 3.17
  for (QWidget* w : std::initializer_list<QWidget*>{BoatNet->lblWireOut, spnWireOut, BoatNet->lblWireUnit, Palettes->lblUnit})
    if (w) w->hide();
  ApplyContourStyle(false);
  Palettes->RefillRangeLists();
  // 3.18
  Cameras->tmrRender->start();
  if (actRHEditor) actRHEditor->setEnabled(HalvorixRecord.EnableRH != 0);
  Supervision->StartSupervision();
  GLSceneViewer1->show();
  // 3.19
  Boot("Mainform show end");
  Cameras->ApplyUTMDisplay();
}

void TView3Dfrm::RestoreWindowPlacement() {
  Boot("------Check for form placement file");
  const std::string file = PlacementFileName();
  if (FileExistsCI(JoinPath(ConfigRecord.DataPath, file))) {
    Boot("form placement found");
    if (ConfigRecord.ScreenSize == 0) {
      Boot("gConfig.Screensize = 0");
      const QRect before = geometry();
      TPlacement placement(this);
      placement.SetIniFileName(file);
      placement.RestorePlacement();
      if (geometry() != before || isMaximized()) FCreatedFrame = QRect();
    }
  }
  // A window larger than the screen's free area is cut to it and kept on it.
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect area = s->availableGeometry();
  // Controls that ask for more room than a small screen has: the window
  // keeps to the screen.
  if (layout() && (minimumWidth() > area.width() || minimumHeight() > area.height())) {
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(0, 0);
  }
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  const QRect g = FitFrameInto(geometry(), frame, area);
  if (g != geometry()) setGeometry(g);
  // The window manager frames the window after it is mapped; the frame is
  // fitted again then.
  if (!FFrameWatch) {
    FFrameWatch = new TFrameWatch(*this);
    installEventFilter(FFrameWatch);
    if (windowHandle()) windowHandle()->installEventFilter(FFrameWatch);
  }
}

void TView3Dfrm::KeepFrameInWorkArea() {
  if (!isVisible() || isMaximized() || isMinimized() || isFullScreen() || !windowHandle()) return;
  const QMargins frame = windowHandle()->frameMargins();
  if (frame.isNull() || frame == FFittedMargins) return;
  FFittedMargins = frame;
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect area = s->availableGeometry();
  // First start: the chosen outer rectangle, now that the frame is known;
  // a saved placement: its client area, kept within the work area.
  const QRect client = FCreatedFrame.isValid() ? FCreatedFrame.marginsRemoved(frame) : geometry();
  FCreatedFrame = QRect();
  const QRect g = FitFrameInto(client, frame, area);
  if (g != geometry()) setGeometry(g);
}

// ---- close ------------------------------------------------------------------------------------

void TView3Dfrm::FormClose() {
  if (FCloseDone) return;
  FCloseDone = true;
  try {
    // 1.
    GLCadencer1->setEnabled(false);
    Supervision->tmrOneSec->stop();
    // 2.
    if (FTrackLines) FTrackLines->SetClosing(true);
    // 3. Net first, then boat; at session end both are saved unasked.
    if (actTrackNet && actTrackNet->isChecked()) {
      if (FSessionEnding) SetTracking(17);
      else AskSaveNetTrack();
    }
    if (actTrackBoat && actTrackBoat->isChecked()) {
      if (FSessionEnding) SetTracking(7);
      else AskSaveBoatTrack();
    }
    // 4.
    Cameras->SaveLastCamera();
    // 5. The recorder finishes what it was told, while it runs, for 30 s at most.
    if (FTrackLines && FTrackLines->isRunning()) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(FTrackCloseWaitMs);
      WaitUntil([&] {
        const bool done = (!actTrackBoat || !actTrackBoat->isChecked()) && (!actTrackNet || !actTrackNet->isChecked());
        if (done || !FTrackLines || !FTrackLines->isRunning()) return true;
        if (std::chrono::steady_clock::now() > until) {
          FTrackCloseTimedOut = true;
          return true;
        }
        return false;
      });
    }
    if (FTrackLines) SetTracking(1);  // ends the loop and joins it
    // 6.
    if (FNetInUse) ClearPlotterNetPosition();
    // 7.
    WritePlotterMarks(false);
    WritePlotterLines(false);
    // 8. The navigation program ends with the chart.
    const std::string nav = ReadAllUsersString("NavProgramCaption", "Navigator", false);
    if (!nav.empty()) PostMessageTo("TApplication", nav, kMsgQuit, 0, 0);
    // 9.
    SaveSettings();
    if (FWindowShown) Palettes->SavePaletteSettings();
  } catch (const std::exception& e) {
    ShowError(std::string("Error in form close error=") + e.what());
  }
}

void TView3Dfrm::EndSession() {
  FSessionEnding = true;
  close();
}

void TView3Dfrm::ClearPlotterNetPosition() {
  if (!FShipData) return;
  TPlotterData* data = nullptr;
  if (!FShipData->GetPlotterData(data) || !data) return;
  TKVXSharedMemory& block = FShipData->PlotterDataBlock();
  if (!block.Lock()) return;
  std::memset(data->Bytes + 65, 0, 16);  // the four fields at 65, 69, 73, 77
  block.Unlock();
}

// ---- destroy ----------------------------------------------------------------------------------

void TView3Dfrm::FormDestroy() {
  if (g_openWindow == this) g_openWindow = nullptr;
  // 1.
  if (ViewModes->tmrPinP) ViewModes->tmrPinP->stop();
  if (ViewModes->SpeedTimer) ViewModes->SpeedTimer->stop();
  if (FTrackLines) SetTracking(1);
  if (Capture->FRecording) {
    Capture->tmrRecord->stop();
    Capture->StopRecording(false);
  }
  // 2. Errors here do not stop the rest.
  try {
    if (GLSceneViewer1) GLSceneViewer1->setEnabled(false);
    if (TerrainRenderer1) TerrainRenderer1->SetHeightDataSource(nullptr);
  } catch (...) {
  }
  // 4. Placement, only of a window that was shown.
  if (FWindowShown) {
    TPlacement placement(this);
    placement.SetIniFileName(PlacementFileName());
    placement.SavePlacement();
  }
}

}  // namespace hx::chart
