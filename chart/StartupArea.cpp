// The chart window's start-up and data: the data initialisation, the
// database connection, the message endpoint, the user menu entries and the
// window's first geometry.
#include "chart/StartupArea.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <utility>

#include "controls/Prompt.h"
#include "foundation/KVXFunctions.h"
#include "foundation/KVXSystem.h"
#include "foundation/ProgressWindow.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "foundation/UnitConversion.h"
#include "platform/CaseFs.h"
#include "platform/Messages.h"
#include "platform/WholeFile.h"
#include "platform/gui/GuardedWait.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/Cadencer.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include "store/DatabaseTemplate.h"
#include "store/DepthPalette.h"
#include "store/PeanoDataBase.h"
#include "store/Q7TDataModule.h"

namespace hx::chart {

namespace {

void Boot(const std::string& text) { WriteBootLog(text, true); }

}  // namespace

namespace {

// Runs a call once, after the watched window's first show, when the event
// loop has control again: a box then opens over the window, not over the
// start.
class TFirstShowWatch : public QObject {
 public:
  TFirstShowWatch(QWidget* window, std::function<void()> then) : then_(std::move(then)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && then_) {
      o->removeEventFilter(this);
      QTimer::singleShot(0, this, std::exchange(then_, nullptr));
    }
    return QObject::eventFilter(o, e);
  }

 private:
  std::function<void()> then_;
};

}  // namespace

TStartupArea::TStartupArea(TChartContext& ctx, TNeeds& needs) : ctx_(ctx), needs_(needs) {
  ctx_.Notices = &notices_;
  if (ctx_.Window) showWatch_ = std::make_unique<TFirstShowWatch>(ctx_.Window, [this] { notices_.Release(); });
}

TStartupArea::~TStartupArea() {
  if (ctx_.Notices == &notices_) ctx_.Notices = nullptr;
  if (ctx_.DepthPalette == depthPalette_.get()) ctx_.DepthPalette = nullptr;
  if (ctx_.Ship == ship_.get()) ctx_.Ship = nullptr;
}

// ---- geometry rules ----------------------------------------------------------------

QRect TStartupArea::WindowRectFor(int screenSize, const QRect& workArea) {
  if (screenSize == 2) return QRect(0, 0, 800, 600);
  if (screenSize == 3) return QRect(0, 0, 1024, 768);
  // The work area as it lies on the screen: a task bar on the left or top
  // moves it, and the window stays inside it.
  return QRect(workArea.left(), workArea.top(), workArea.width(), workArea.height() - 1);
}

QRect TStartupArea::FitFrameInto(const QRect& client, const QMargins& frame, const QRect& area) {
  QRect f = client.marginsAdded(frame);
  if (f.width() > area.width()) f.setWidth(area.width());
  if (f.height() > area.height()) f.setHeight(area.height());
  if (f.right() > area.right()) f.moveRight(area.right());
  if (f.bottom() > area.bottom()) f.moveBottom(area.bottom());
  if (f.left() < area.left()) f.moveLeft(area.left());
  if (f.top() < area.top()) f.moveTop(area.top());
  return f.marginsRemoved(frame);
}

int TStartupArea::ScalePercentFor(const QSize& screen) {
  const int byWidth = int(std::nearbyint(screen.width() / 1024.0 * 100));
  const int byHeight = int(std::nearbyint(screen.height() / 768.0 * 100));
  return std::min(100, std::min(byWidth, byHeight));
}

std::pair<std::string, std::string> TStartupArea::SplitUserMenuLine(const std::string& line) {
  const auto comma = line.find(',');
  if (comma == std::string::npos) return {line, {}};
  return {line.substr(0, comma), line.substr(comma + 1)};
}

// ---- creation's own steps -------------------------------------------------------------

void TStartupArea::ReadUserMenu() {
  const std::string dl = AppClass.DefaultDataPath + "/dl.txt";
  std::ifstream in(ResolveCase(dl));
  int n = 0;
  std::string line;
  while (in && n < 2 && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    userMenu_[size_t(n)] = SplitUserMenuLine(line);
    userMenuVisible_[n] = true;
    ++n;
  }
}

void TStartupArea::NoteRendererInCrashLog() {
  // The crash log beside the program; its first line names the card.
  try {
    const std::string log = ConfigRecord.ProgramPath + "/halvorix.elf";
    if (!FileExistsCI(log)) return;
    std::ifstream in(ResolveCase(log), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string first = all.substr(0, all.find('\n'));
    if (first.find("GRAPHIC CARD") != std::string::npos) return;
    WriteFileWhole(ResolveCase(log), "GRAPHIC CARD " + ctx_.Settings->GraphicsRenderer + "\r\n" + all);
  } catch (...) {
  }
}

void TStartupArea::OpenEndpoint() {
  // The endpoint other programs reach the chart window by.
  endpoint_ = std::make_unique<MessageWindow>(
      "TView3Dfrm", AppClass.Title,
      [this](uint32_t msg, int64_t w, int64_t l) { return HandleWindowMessage(msg, w, l); });
  std::string error;
  if (!endpoint_->Open(&error)) Boot("Chart window endpoint not opened: " + error);
}

bool TStartupArea::MessageEndpointOpen() const { return endpoint_ && endpoint_->IsOpen(); }

void TStartupArea::CloseEndpoint() { endpoint_.reset(); }

int64_t TStartupArea::HandleWindowMessage(uint32_t msg, int64_t wParam, int64_t lParam) {
  switch (msg) {
    case 12346:  // the plotter's cursor
      needs_.PlotterCursorMessage(wParam, lParam);
      return 1;
    case 1104:  // the model editor changed the boat
      needs_.BoatModelChanged();
      needs_.SaveAllCameraPresets();
      return 1;
    default:
      return 0;
  }
}

void TStartupArea::SetMarksEnabled(bool on) {
  ctx_.State.FMarksEnabled = on;
  if (!on) needs_.ClearSelection();
}

void TStartupArea::FillMapResolutionList() {
  QComboBox* box = ctx_.Controls.MapResolution;
  if (!box) return;
  box->clear();
  for (int i = 0; i <= 5; ++i) {
    std::string t;
    GetRangeText(i, ctx_.Settings->InshoreMode != 0, t);
    box->addItem(QString::fromStdString(t));
  }
  box->setCurrentIndex(1);
}

void TStartupArea::AddProfileName(const std::string& fileName) {
  if (QComboBox* box = ctx_.Controls.SavedSettings)
    box->addItem(QString::fromStdString(std::filesystem::path(fileName).stem().string()));
}

void TStartupArea::ShowVersionText() {
  if (ctx_.Controls.Version) ctx_.Controls.Version->setText(QString::fromStdString(versionText_));
}

bool TStartupArea::UserDefinedPlace(int tag, std::string& latitude, std::string& longitude) const {
  if (tag < 0 || tag > 1 || !userMenuVisible_[tag]) return false;
  std::tie(latitude, longitude) = userMenu_[size_t(tag)];
  return true;
}

void TStartupArea::SetStartBusy(bool on) {
  if (on == startBusy_) return;
  startBusy_ = on;
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

// ---- the database ---------------------------------------------------------------------

bool TStartupArea::ConnectDatabase() {
  TQ7TDataModule* data = ctx_.Data;
  // Embedded engine or "host:path"; the prefix setting is kept for the
  // configuration it describes.
  Boot("Before db connect");
  const bool tcp = ReadAllUsersBool("UseTCP", true, true);
  (void)tcp;  // the database path decides the mode
  const std::string db = ConfigRecord.DefaultDB;
  // No database: offer a new empty one from the template.
  if (!FileExistsCI(db)) {
    SetStartBusy(false);
    if (AskYesNo("No database found. Would you like to start the system with a new empty database?",
                 PromptIcon::Information)) {
      std::error_code ec;
      const std::string templ =
          ResolveCase((std::filesystem::path(db).parent_path() / store::kTemplateFileName).string());
      // Copied whole: a copy cut short would be taken for a database later.
      if (FileExistsCI(templ) && !std::filesystem::exists(db, ec)) CopyFileWhole(templ, db);
    }
    SetStartBusy(true);
  }
  // Connect; a failure ends the program.
  ClearReadOnlyAttribute(db);
  bool ok = false;
  if (data) {
    data->SetDatabaseName(ResolveCase(db));
    ok = FileExistsCI(db) && data->Connect();
  }
  Boot("After db connect");
  if (!ok) {
    SetStartBusy(false);
    if (ctx_.Progress) ctx_.Progress->Post(kProgressBarMessage, 0, 0);
    const std::string why = data ? data->LastError : std::string("no database module");
    ShowError("Couldnt establish connection to database. Please check the service Firebird is running. Error = " +
              (why.empty() ? std::string("the database file does not exist") : why));
    ctx_.Settings->CloseRequest = "CLOSENOW";
    QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
    if (ctx_.Window) ctx_.Window->close();
    return false;
  }
  return true;
}

// ---- the data initialisation -------------------------------------------------------------

void TStartupArea::InitialiseData() {
  TQ7TDataModule* data = ctx_.Data;
  TChartScene& parts = ctx_.Parts;
  SetStartBusy(true);
  needs_.ResetFrameLoopMemory();
  // Camera resolution.
  const int camRes = ConfigRecord.TerrainQualityDistance == 0 ? int(ReadAllUsersInt("CameraMode", 2, true))
                                                              : ConfigRecord.TerrainQualityDistance;
  needs_.SetCamRes(camRes);
  // Run mode.
  const bool inshore = ctx_.Settings->InshoreMode != 0;
  ctx_.Settings->DualMode = inshore ? 1 : 0;
  ctx_.Settings->TableLetter = inshore ? "I" : "Y";
  ctx_.Settings->ModeLetter = inshore ? "I" : "K";
  ctx_.Settings->HeightScale = inshore ? 10 : 1;
  if (inshore) needs_.AddInshoreContourIntervals();
  if (data) {
    data->SetModeLetter(ctx_.Settings->ModeLetter);
    data->SetTableLetter(ctx_.Settings->TableLetter);
  }
  needs_.ShowToolBars();
  // Boat model.
  needs_.LoadBoatModel();
  // Database.
  if (!ConnectDatabase()) {
    SetStartBusy(false);
    return;
  }
  Boot("Check db version");
  data->CheckVersion();
  // The height source.
  needs_.MakeHeightSource();
  TKVTBitmapHDS* hs = ctx_.HeightSource;
  if (!data->Connected()) data->Connect();
  if (!PeanoDataBase) PeanoDataBase = std::make_unique<TPeanoDataBase>(inshore ? 15 : 9);
  // Materials by the card's texture units.
  needs_.SetupTerrainMaterials(ctx_.Settings->TextureUnits);
  // Shading, and the source's memory pool.
  needs_.ApplyShading(4);
  hs->MaxPoolSize = 8388608;
  // Marks manager.
  needs_.MakeMarksManager();
  // The world depth files.
  hs->Etopo2Path = ConfigRecord.DataPath + "/etopo2.dos";
  hs->Etopo1Path = ConfigRecord.DataPath + "/etopo1.bi2";
  // The profile.
  needs_.LoadSettings();
  needs_.SetWireOutMaximum(int(std::nearbyint(MetresToDepthUnit(3000))));
  // Marks on, the map resolution and the cell size it gives.
  SetMarksEnabled(true);
  FillMapResolutionList();
  ctx_.State.FMapResolutionIndex = std::clamp(ctx_.Settings->MapResolution, 0, 5);
  if (ctx_.Controls.MapResolution) ctx_.Controls.MapResolution->setCurrentIndex(ctx_.State.FMapResolutionIndex);
  hs->CellSize = ctx_.Heights->CellSizeForLatitude(ctx_.State.FCentreLat);
  ctx_.Settings->HeightSourceResolution = hs->CellSize;
  ctx_.Settings->MaxResolution = ctx_.State.FMapResolutionIndex == 5;
  if (PeanoDataBase) PeanoDataBase->SetBits(inshore ? 15 : 9);
  // Database, palette.
  hs->DataModule = data;
  depthPalette_ = std::make_unique<TDepthPalette>();
  ctx_.DepthPalette = depthPalette_.get();
  ctx_.DepthPalette->Smooth = true;
  ctx_.DepthPalette->GreyFill = ctx_.Settings->TextureUnits < 4;
  ctx_.DepthPalette->NegativeDepths = true;
  needs_.LoadPalettes();
  needs_.ApplyVerticalScale();
  // Ship record.
  Boot("Create shared memory");
  ship_ = std::make_unique<TShipData>();
  ctx_.Ship = ship_.get();
  TShipData* ship = ctx_.Ship;
  if (ConfigRecord.ConfigDialogFlag) {
    ship->ResetDataBlock();
    WaitUntil([t = std::chrono::steady_clock::now()] {
      return std::chrono::steady_clock::now() - t > std::chrono::milliseconds(2000);
    });
  }
  // Plotter blocks.
  if (ctx_.Settings->SharePlotter) {
    if (!ship->ConnectPlotterData()) ship->CreatePlotterData();
    if (!ship->ConnectPlotterLines() && ship->CreatePlotterLines()) ship->ClearPlotterLines();
    if (!ship->ConnectPlotterMarks() && ship->CreatePlotterMarks()) ship->ClearPlotterMarks();
  }
  ship->SetHeightScale(ctx_.Settings->HeightScale);
  // First position.
  float cx = 0, cy = 0;
  {
    double lat = 0, lon = 0;
    uint16_t status = 0;
    const bool fix = ship->ReadPosition(lat, lon, status) && lat != 0 && lon != 0 && std::fabs(lat) <= 90 &&
                     std::fabs(lon) <= 180;
    if (fix) {
      ctx_.State.FCentreLat = lat;
      ctx_.State.FCentreLon = lon;
    }
    hs->CellSize = ctx_.Heights->CellSizeForLatitude(ctx_.State.FCentreLat);
    ctx_.Settings->HeightSourceResolution = hs->CellSize;
    hs->SetRasterOrigin(ctx_.State.FCentreLat, ctx_.State.FCentreLon);
    hs->LatLongToCell(ctx_.State.FCentreLat, ctx_.State.FCentreLon, cx, cy);
    ctx_.Follow->SetFollowBoatQuietly(fix);
    if (fix) needs_.ShowInitialDataStatus(int16_t(status));
  }
  // The position fields are read-only while following.
  needs_.SetPositionFieldsReadOnly(ctx_.Follow->FollowingBoat());
  // The height source's events only set flags; the terrain draws
  // from the source.
  needs_.BindHeightSource();
  if (hs->Contours.Interval == 0) hs->Contours.Interval = 100.0;
  hs->ProgressWindow = ctx_.Progress;
  // The first raster.
  hs->BusyWhileLoading = true;
  hs->LoadRasterAt(cx, cy);
  hs->BusyWhileLoading = false;
  WaitUntil([hs] { return hs->LoaderState == 2; });
  // Boat and sky at the cell.
  scene::TGLTerrainRenderer* terrain = parts.TerrainRenderer1;
  parts.BoatCube->setPosition(-cx * terrain->scale().x(), 0, cy * terrain->scale().y());
  parts.SkyCube->setPosition(parts.BoatCube->position());
  // The virtual net back at its standard height.
  ctx_.State.FNetClearance = 0;
  terrain->SetTilesPerTexture(float(ConfigRecord.GridSize) / float(terrain->TileSize()));
  // The palette strip on the terrain.
  needs_.ApplyReliefTexture();
  needs_.PaletteBeforeFirstFrame();
  // The first frame places the camera; the net is built.
  ctx_.Requests.Raise(TFrameRequest::Camera);
  needs_.BuildNetModel();
  needs_.LoadMarkGroups();
  ctx_.Settings->SelectedGroup = -2;
  // The frame loop starts.
  SetStartBusy(false);
  dataInitialised_ = true;
  if (ctx_.Controls.FrameClock) ctx_.Controls.FrameClock->setEnabled(true);
  // Camera presets.
  needs_.SaveAllCameraPresets();
  // The version text.
  versionText_ = inshore ? "Zeveriv Avu" : "Zazezir Uze";
  ShowVersionText();
  if (ctx_.Viewer) ctx_.Viewer->setEnabled(true);
}

}  // namespace hx::chart
