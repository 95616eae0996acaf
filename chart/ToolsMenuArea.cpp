// The chart window's small commands: depth units, the tide read-out, the
// outside programs, help, about and the logs, refreshing the terrain, map
// packages and the hidden debug menu.
#include "chart/ToolsMenuArea.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <memory>

#include "chart/PaletteTools.h"
#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/KVXSystem.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "foundation/UnitConversion.h"
#include "mapedit/AboutBox.h"
#include "mapedit/ChartWindow.h"
#include "mapedit/Help.h"
#include "mapedit/KelpakFrm.h"
#include "mapedit/MessageDialogs.h"
#include "mapedit/Thumbnail.h"
#include "platform/CaseFs.h"
#include "platform/Processes.h"
#include "platform/gui/Jpeg.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/Material.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include "store/Q7TDataModule.h"
#include "platform/WholeFile.h"

namespace hx::chart {

namespace {

void ShowNoViewer(const std::string& path) { ShowInformation("No program to show " + path + " was found."); }

// The desktop's viewer for text files; the user hears when none shows it.
bool OpenTextInViewer(const std::string& path) {
  // The callback captures its own copy of the path, so it does not depend on the caller's string
  // still existing when it runs.
  return OpenWithDesktopViewer(path, [path] { ShowNoViewer(path); });
}

// Any unit other than 1 or 2 counts as metres, the same fallback that DepthUnitCommand,
// SetDepthUnit and CheckDepthUnitMenu use. A new unit has to be added in all four places.
const char* UnitHint(int unit) { return unit == 1 ? "Fathoms" : unit == 2 ? "Feet" : "Metres"; }

// The map resolution list's choice, as a new map package names it.
std::string MapResolutionText(const TChartContext& ctx) {
  return ctx.Controls.MapResolution ? ctx.Controls.MapResolution->currentText().toStdString() : std::string();
}

}  // namespace

TToolsMenuArea::TToolsMenuArea(TChartContext& ctx, TNeeds& needs, QBoxLayout* toolRow) : ctx_(ctx), needs_(needs) {
  OpenWithViewer = OpenTextInViewer;
  // The tool row's parent widget owns the button, so the destructor has nothing to delete.
  btnNavProgram = new QToolButton(toolRow->parentWidget());
  btnNavProgram->setObjectName("btnNavProgram");
  btnNavProgram->setText("Nav");
  btnNavProgram->setToolTip("Navigation program");
  // With guard_ as the context object, Qt drops the connection when the guard is destroyed, so the
  // lambda cannot run with a dangling this. guard_ is the last member declared and therefore the
  // first one destroyed.
  QObject::connect(btnNavProgram, &QToolButton::clicked, &guard_, [this] { btnNavProgramClick(); });
  // The row must already hold its last two items at this point. With five items the index is 3,
  // which puts the button before the items that were at 3 and 4.
  toolRow->insertWidget(toolRow->count() - 2, btnNavProgram);
}

TToolsMenuArea::~TToolsMenuArea() = default;

// ---- menus ------------------------------------------------------------------------

void TToolsMenuArea::BuildToolsMenus() {
  QObject* g = &guard_;
  QMenu* system = ctx_.Menus->TopMenu("System");
  QMenu* units = system->addMenu("Depth Units");
  // An action group is exclusive by default: ticking one unit unticks the other two. That is why
  // the code elsewhere only calls setChecked(true) and never clears a tick.
  auto* group = new QActionGroup(units);
  Meters = units->addAction("Meters", g, [this] { MetersClick(); });
  Fathoms1 = units->addAction("Fathoms", g, [this] { Fathoms1Click(); });
  Feet1 = units->addAction("Feet", g, [this] { Feet1Click(); });
  for (QAction* a : {Meters, Fathoms1, Feet1}) {
    a->setCheckable(true);
    group->addAction(a);
  }
  // This only sets the starting tick. setChecked does not emit triggered, so no unit command runs;
  // CheckDepthUnitMenu later brings the tick in line with DepthUnit.
  Meters->setChecked(true);
  system->addAction("Backup Database", g, [this] { mnuBackupClick(); });
  system->addAction("Restore Database", g, [this] { mnuRestoreClick(); });
  system->addAction("Validate Database", g, [this] { ValidateDatabase1Click(); });

  QMenu* display = ctx_.Menus->TopMenu("Display");
  display->addAction("Refresh Terrain", g, [this] { actRefreshExecute(); });

  // The tools menu takes its place; the palettes' items open it, below.
  QMenu* tools = ctx_.Menus->TopMenu("Tools");

  QMenu* help = ctx_.Menus->TopMenu("Help");
  help->addAction("Help", g, [this] { Help2Click(); });
  help->addAction("View error log", g, [this] { mnuViewErrorLogClick(); });
  help->addAction("View boot log", g, [this] { mnuViewbootlogClick(); });
  help->addAction("About", g, [this] { About1Click(); });

  // The debug menu stays hidden until the cameras' key shows it.
  QMenu* debug = ctx_.Menus->TopMenu("Debug");
  debug->menuAction()->setVisible(false);
  const std::pair<int, const char*> items[] = {{1, "Show ITI Sphere"}, {2, "Show Search Area"},
                                               {3, "Show GridSize"},   {4, "Toggle FPS"},
                                               {10, "Show Boat Cameras"}, {11, "Display sea level"}};
  for (const auto& [tag, caption] : items) {
    QAction* a = debug->addAction(caption);
    // The tag serves twice: the lambda passes it to ProcessDebug, and ShowCodEndSphere searches
    // the menu for the item whose data is 1. Changing a tag means changing both of those.
    a->setData(tag);
    if (tag == 1 || tag == 2) a->setCheckable(true);
    QObject::connect(a, &QAction::triggered, g, [this, tag = tag] { ProcessDebug(tag); });
  }

  // The palettes' items: after "Refresh Terrain", first on the tools menu,
  // and after the debug items above.
  needs_.AddPaletteItems(*display, *tools, *debug);
  QMenu* packages = tools->addMenu("Kelpak Maps");
  packages->setObjectName("PopupExport");
  packages->addAction("Create Kelpak Map", g, [this] { mnuKelpakCreateClick(); });
  packages->addAction("Manage Kelpak Maps", g, [this] { mnuKelpakManageClick(); });
  tools->addAction("Pelorin", g, [this] { mnuPelorinClick(); });
  tools->addAction("On-Screen Keyboard", g, [this] { mnuOnScreenKeyboardClick(); });
  debug->addAction("Norway word", g, [this] { khjk1Click(); });
  debug->addAction("CC test", g, [this] { CCtest1Click(); });
}

// ---- depth units -----------------------------------------------------------------------

void TToolsMenuArea::DepthUnitCommand(int unit) {
  // The range is kept in metres while the unit changes.
  int32_t low = 0, high = 0;
  // A box whose text is not a whole number falls back to the value in PaletteRecord. That value is
  // in the old unit too, so both sources can go through the same conversion.
  bool okLow = false, okHigh = false;
  const TNeeds::TPaletteBoxes boxes = needs_.PaletteBoxes();
  low = boxes.Low.trimmed().toInt(&okLow);
  high = boxes.High.trimmed().toInt(&okHigh);
  if (!okLow) low = PaletteRecord.DepthLow;
  if (!okHigh) high = PaletteRecord.DepthHigh;
  const double lowMetres = DepthUnitToMetres(float(low));
  const double highMetres = DepthUnitToMetres(float(high));
  // The conversion functions take no unit and follow the current one, so the order matters: the
  // range is turned into metres above this call and into the new unit below it. Going from metres
  // to feet, a range of 0 to 100 becomes 0 to about 328, rounded because the record holds whole
  // numbers.
  SetDepthUnit(unit);
  PaletteRecord.DepthLow = int32_t(Round(MetresToDepthUnit(float(lowMetres))));
  PaletteRecord.DepthHigh = int32_t(Round(MetresToDepthUnit(float(highMetres))));
  needs_.ShowPaletteRange(PaletteRecord.DepthLow, PaletteRecord.DepthHigh, UnitHint(unit));
  needs_.RedrawPlotterPlots();
  // The menu may not have been built yet, in which case the item is null and only the tick is
  // skipped.
  QAction* item = unit == 1 ? Fathoms1 : unit == 2 ? Feet1 : Meters;
  if (item) item->setChecked(true);
  // SetDepthUnit has already shown the net lengths in the new unit, so the net in use can take
  // them from here on.
  if (ctx_.State.FNetInUse) needs_.ApplyNetLengths();
  ctx_.Requests.Raise(TFrameRequest::View);
  if (ctx_.Viewer) ctx_.Viewer->update();
  // The read-out uses the suffix that SetDepthUnit stored in the settings, so it has to be
  // refreshed after that call.
  ShowTideReadout();
}

// Changes the unit itself and what is shown in it: the suffix, the contour interval, the net
// lengths, and the range and bearing. The palette range, the menu tick, the plots and the tide row
// are left to DepthUnitCommand, so calling this alone does not update them.
void TToolsMenuArea::SetDepthUnit(int unit) {
  // The interval in metres, still in the old unit; a text that is not a
  // number counts as 10, as saving takes it.
  bool ok = false;
  double interval = needs_.PaletteBoxes().ContourInterval.trimmed().toDouble(&ok);
  if (!ok) interval = 10;
  const double metres = DepthUnitToMetres(float(interval));
  // The net dialog's lengths, in metres while the unit changes.
  needs_.KeepNetLengthsInMetres();
  // This is the turning point: the interval and net lengths above were read in the old unit, and
  // everything after this line works in the new one.
  DepthUnit = uint8_t(unit);
  // The unit's suffix, and the contour interval in the new unit.
  const std::string suffix = unit == 1 ? "fm" : unit == 2 ? "ft" : "m";
  ctx_.Settings->DepthUnitSuffix = suffix;
  needs_.ShowContourInterval(ContourIntervalText(metres, unit), suffix);
  needs_.ShowNetLengthsInUnit(suffix);
  needs_.UpdateRangeBearing();
}

void TToolsMenuArea::ShowTideReadout() {
  // Without a ship, or when its record cannot be read, the last tide height and row stay as they
  // were. Only a record that was read with the tide inactive clears them.
  if (!ctx_.Ship) return;
  TDataRec rec;
  if (!ctx_.Ship->ReadDataRec(rec)) return;
  if (rec.TideActive == 1) {
    ctx_.State.FTideHeight = rec.TideHeight;
    ctx_.Info.SetInfoRow("Tide", TideReadoutText(rec.TideHeight, rec.StreamSpeed, rec.StreamDirection,
                                              ctx_.Settings->DepthUnitSuffix));
  } else {
    // The height is zeroed along with the row, so that an earlier tide does not stay in the state
    // after it has been switched off.
    ctx_.State.FTideHeight = 0;
    ctx_.Info.SetInfoRow("Tide", "");
  }
}

// ---- outside programs ---------------------------------------------------------------------

bool TToolsMenuArea::StartOutsideProgram(const std::string& path, const std::vector<std::string>& args) {
  if (!FileExistsCI(path)) return false;
  const DetachedLaunch l = LaunchDetached(ResolveCase(path), args);
  // True means only that a process id came back. Nothing here waits for the program or learns how
  // it ended.
  return l.Pid > 0;
}

namespace {
std::string InstallFile(const std::string& name) { return ConfigRecord.InstallPath + "/" + name; }
}  // namespace

void TToolsMenuArea::mnuBackupClick() {
  const std::string tool = InstallFile("dastrune");
  // A tool that is not installed is passed over silently; an error appears only when the file
  // exists but does not start. The chart stays open during a backup, unlike restore and
  // validation.
  if (!FileExistsCI(tool)) return;
  if (!StartOutsideProgram(tool, {})) ShowError("Could not start " + tool);
}

void TToolsMenuArea::StartAndClose(const std::string& tool, const std::string& option) {
  if (StartOutsideProgram(tool, {option})) {
    ctx_.Window->close();
    return;
  }
  ShowError("Could not start " + tool);
}

void TToolsMenuArea::mnuRestoreClick() {
  const std::string tool = InstallFile("dastrune");
  // Checked before the question, so the user is not asked to accept closing the chart for a
  // program that is not there.
  if (!FileExistsCI(tool)) return;
  if (!AskOkCancel("Please note Halvorix will close following this message to allow the restore wizard to restore. "
                   "Ok to proceed",
                   PromptIcon::Information))
    return;
  // Backup, restore and validation share one program, and the switch selects the job: none for
  // backup, "/r" for restore and "/v" for validation.
  StartAndClose(tool, "/r");
}

void TToolsMenuArea::ValidateDatabase1Click() {
  const std::string tool = InstallFile("dastrune");
  if (!FileExistsCI(tool)) return;
  if (!AskOkCancel("Please note Halvorix will close following this message to allow for validation of database. Ok "
                   "to proceed",
                   PromptIcon::Information))
    return;
  StartAndClose(tool, "/v");
}

void TToolsMenuArea::mnuPelorinClick() {
  if (!AskYesNo(AppClass.Title + " will close following this message to open Pelorin. Do you wish to proceed.",
                PromptIcon::Information))
    return;
  const std::string tool = InstallFile("pelorin");
  if (!FileExistsCI(tool)) return;
  StartAndClose(tool, "/p");
}

void TToolsMenuArea::btnNavProgramClick() {
  // The navigation program's file in the install folder is a setting.
  const std::string name = ReadAllUsersString("NavProgram", "navigator", true);
  // The setting supplies a file name to be joined to the install folder, so a value that fails
  // this check makes the click do nothing.
  if (!IsPlainPaletteName(name)) return;
  const std::string tool = InstallFile(name);
  if (!FileExistsCI(tool)) return;
  if (!StartOutsideProgram(tool, {})) ShowError("Could not start " + tool);
}

void TToolsMenuArea::mnuOnScreenKeyboardClick() { ShowOnScreenKeyboard(); }

// ---- help, about, logs --------------------------------------------------------------------

void TToolsMenuArea::Help2Click() {
  // The working directory belongs to the whole process and is not put back, so relative paths used
  // later start from the install folder. The help file below is given as a bare name.
  QDir::setCurrent(QString::fromStdString(ConfigRecord.InstallPath));
  SetApplicationHelpFile(AppClass.Edition == 3 ? "Terrik3DDesignerHelp.chm" : "HalvorixHelp.chm");
  ShowHelpContents();
}

void TToolsMenuArea::About1Click() {
  TdlgKVXAboutBox about(ctx_.Window);
  about.SetProductName(ctx_.Window->windowTitle().toStdString());
  about.exec();
}

void TToolsMenuArea::mnuViewErrorLogClick() {
  std::filesystem::path log(CurrentExecutablePath());
  // The error log lies beside the executable under the same base name: a program at /opt/app/chart
  // has its log at /opt/app/chart.elf. No such file is taken to mean that no errors were reported.
  log.replace_extension(".elf");
  if (!FileExistsCI(log.string())) {
    ShowInformation("No errors reported.");
    return;
  }
  ShowInViewer(ResolveCase(log.string()));
}

void TToolsMenuArea::mnuViewbootlogClick() {
  const std::string log = ConfigRecord.DataPath + "/BootLog.txt";
  if (!FileExistsCI(log)) {
    ShowInformation("Can not open " + log);
    return;
  }
  ShowInViewer(ResolveCase(log));
}

void TToolsMenuArea::ShowInViewer(const std::string& path) {
  // The first test also protects the call, since invoking an empty std::function throws. An unset
  // viewer and one that returns false end in the same message.
  if (!OpenWithViewer || !OpenWithViewer(path)) ShowNoViewer(path);
}

void TToolsMenuArea::actRefreshExecute() {
  if (!ctx_.HeightSource) return;
  // The reload comes before the frame request, so the height redraw is asked for once the source
  // has been reloaded. Processing events afterwards lets pending work run before the command
  // returns.
  ctx_.HeightSource->ReloadAndWait();
  ctx_.Requests.Raise(TFrameRequest::Height);
  QApplication::processEvents();
}

// ---- debug menu ------------------------------------------------------------------------------

void TToolsMenuArea::ProcessDebug(int tag) {
  // Only tags 3, 4 and 11 act here. Tags 1 and 2 are checkable items whose tick Qt has already
  // changed by the time this runs, and that tick can be read from the menu afterwards.
  switch (tag) {
    case 3:
      if (ctx_.HeightSource) ShowInformation(std::to_string(ctx_.HeightSource->CellSize));
      break;
    case 4:
      needs_.ToggleFrameRate();
      break;
    case 11: {
      const std::string sea = ConfigRecord.InstallPath + "/textures/sea1.bmp";
      if (!FileExistsCI(sea)) break;
      sg::Plane* plane = ctx_.Parts.SeaPlane;
      if (!ctx_.Materials || !plane) break;
      // A missing "seatex" material skips only the texture set-up; the plane is still sized and
      // shown below.
      if (sg::LibMaterial* m = ctx_.Materials->find("seatex")) {
        QString why;
        const QImage image = readImage(QString::fromStdString(ResolveCase(sea)), &why);
        if (image.isNull()) WriteBootLog("Cannot read texture " + sea + ": " + why.toStdString(), true);
        m->texture().setImage(image);
        m->texture().enabled = true;
        m->texture().mode = sg::TextureMode::Decal;
        m->material.blending = sg::BlendingMode::Transparency;
        // The fourth diffuse component is the opacity: 0.8 lets a fifth of what lies behind show
        // through, which takes effect with the transparency blending set above.
        m->material.diffuse.setW(0.8f);
      }
      // Choosing the item again applies the same settings once more; it does not hide the plane.
      plane->visible = true;
      plane->width = float(ConfigRecord.GridSize);
      plane->height = float(ConfigRecord.GridSize);
      break;
    }
    default:
      // The net sensor sphere, the search-area corners and the camera
      // targets are the net and camera areas' objects.
      break;
  }
}

void TToolsMenuArea::khjk1Click() {
  FRHDescription = "Sj\u00F8grass/fjell";
  ShowInformation(FRHDescription);
}

void TToolsMenuArea::CCtest1Click() {
  ShowInformation("CC test is off");
  ShowInformation("CC test is not defined");
}

// ---- map packages ------------------------------------------------------------------------------

std::string TToolsMenuArea::SaveViewThumbnail() {
  const std::string folder = ForceDirectoriesCI(ConfigRecord.DataPath + "/Kelpak");
  if (folder.empty()) throw EThumbnailError("Cannot create folder " + ConfigRecord.DataPath + "/Kelpak");
  const std::string bitmap = folder + "/tmp.bmp";
  const std::string jpeg = folder + "/tmp.jpg";
  // Without a viewer the image is null, and the check below turns that into an EThumbnailError.
  // The bitmap is encoded in memory first, so an encoding failure leaves no file behind.
  const QImage view = ctx_.Viewer ? ctx_.Viewer->frameToImage() : QImage();
  QByteArray bmp;
  {
    QBuffer buffer(&bmp);
    if (view.isNull() || !buffer.open(QIODevice::WriteOnly) || !view.save(&buffer, "BMP"))
      throw EThumbnailError("Cannot write \"" + bitmap + "\".");
  }
  if (!WriteFileWhole(bitmap, std::string_view(bmp.constData(), size_t(bmp.size()))))
    throw EThumbnailError("Cannot write \"" + bitmap + "\".");
  // The bitmap is only a step on the way: it goes whatever happens.
  struct Remove {
    // A reference is enough because bitmap is declared earlier and outlives this guard. The guard
    // is created only after the file was written, and its destructor also runs when making the
    // JPEG throws.
    const std::string& path;
    ~Remove() { DeleteFileCI(path); }
  } remove{bitmap};
  MakeThumbnailJpeg(bitmap, jpeg, 200, 150, clWhite);
  return jpeg;
}

void TToolsMenuArea::GoToChosenPackage(const TfrmKelpak& dialog) {
  // A zero in either coordinate counts as no position, so the view stays where it is and the
  // package's depth range is not applied either.
  if (!dialog.GotoFlag || dialog.GotoLatitude == 0 || dialog.GotoLongitude == 0) return;
  // The position has to be in the fields first, because the next call goes to whatever the fields
  // show.
  needs_.ShowPosition(dialog.GotoLatitude, dialog.GotoLongitude);
  needs_.GoToShownPosition();
  // Through the boxes' own change handlers, so the profile keeps the range.
  needs_.ApplyPackageView(dialog.GotoMinDepth, dialog.GotoMaxDepth, dialog.GotoContourInterval,
                          dialog.GotoVerticalScale);
}

void TToolsMenuArea::RunPackageDialog(TfrmKelpak& dialog) {
  if (ctx_.Dialogs.Run)
    ctx_.Dialogs.Run(dialog);
  else
    dialog.exec();
}

void TToolsMenuArea::mnuKelpakCreateClick() {
  // Without the data module there is no catalogue to work with, so the command does nothing.
  if (!ctx_.Data) return;
  // "Follow Boat" is back as it was once the window closes, whatever
  // happened; going to a chosen package comes after and leaves it off.
  struct KeepFollow {
    TNeeds& needs;
    const TFollowBoat& follow;
    bool was;
    ~KeepFollow() {
      // SetFollowBoat goes through the click handler, so it is called only when the state really
      // differs.
      if (follow.FollowingBoat() != was) needs.SetFollowBoat(was);
    }
  };
  // Declared outside the inner block so that the window's answers can still be read after the
  // follow state has been restored. It is set whenever the preparation returns true.
  std::unique_ptr<TfrmKelpak> dialog;
  {
    // The block ends before GoToChosenPackage, which fixes the order: the old follow state returns
    // first, then the chart moves. The early return passes through the same destructor.
    KeepFollow keepFollow{needs_, *ctx_.Follow, ctx_.Follow->FollowingBoat()};
    if (!PrepareAndRunCreateDialog(dialog)) return;
  }
  GoToChosenPackage(*dialog);
}

bool TToolsMenuArea::PrepareAndRunCreateDialog(std::unique_ptr<TfrmKelpak>& dialog) {
  TdlgProgress& progress = TdlgProgress::Instance();
  progress.SetMessage(" Preparing Kelpak Map...");
  // Covers every way out, including the failure return. On success the progress window has already
  // been closed further down, and Current may then be null.
  struct CloseProgress {
    ~CloseProgress() {
      if (TdlgProgress* p = TdlgProgress::Current()) p->close();
    }
  } closeProgress;
  // Gives the progress window a chance to paint before the preparation keeps this thread busy.
  QApplication::processEvents();

  // Copies of the rasters as shown: the loader may move the raster while the
  // window is open.
  TOpenIntArray heights;
  TOpenShortIntArray classes;
  try {
    // The returned path is not needed here, as the preview has a fixed place under the data
    // folder. A failure throws and ends in the message below, before any dialog is made.
    SaveViewThumbnail();
    const bool rh = ctx_.Settings->EnableRH != 0;
    if (rh && ctx_.Face) ctx_.Face->RenderMapLayer(7, true);
    const TNeeds::TPackagePalette palette = needs_.PackagePalette();
    dialog = std::make_unique<TfrmKelpak>(*ctx_.Data, ctx_.Face, ctx_.Window);
    dialog->SetRHAvailable(rh);
    dialog->SetDataFolder(ConfigRecord.DataPath);
    dialog->SetPaletteFile(palette.File);
    dialog->SetPaletteName(palette.Name);
    // PaletteRecord holds the range in the current depth unit, not in metres.
    dialog->SetMaxDepth(PaletteRecord.DepthHigh);
    dialog->SetMinDepth(PaletteRecord.DepthLow);
    dialog->SetVerticalScale(palette.VerticalScale);
    TKVTBitmapHDS* source = ctx_.HeightSource;
    // Without a height source the interval is 10, the same value SetDepthUnit uses for an
    // unreadable text.
    const double interval = source ? source->Contours.Interval : 10;
    dialog->SetContourInterval(interval);
    ctx_.Data->LoadKelpakCatalogue(ConfigRecord.DataPath);
    double centreLat = ctx_.State.FCentreLat, centreLon = ctx_.State.FCentreLon;
    if (source) {
      dialog->SetCellSize(source->CellSize);
      // Heights, classes and centre are copied under one lock so that they belong to the same
      // raster. The guard ends with this block, so the loader is not held up while the window is
      // open.
      TReadGuard g(source->Lock);
      heights = source->Heights;
      classes = source->RHClasses;
      centreLat = source->CentreLat;
      centreLon = source->CentreLon;
    }
    const std::vector<std::string> marks =
        ctx_.MarksLines ? ctx_.MarksLines->ExportToCsv() : std::vector<std::string>{};
    // The window gets the addresses of the two local arrays, which live only until this function
    // returns, while the dialog itself lives on in the caller. Anything that reads them must be
    // finished by the end of RunPackageDialog. With no height source both arrays are empty.
    dialog->SetupMap(&heights, &classes, centreLat, centreLon, marks, ConfigRecord.GridSize,
                     ctx_.Settings->InshoreMode ? 15 : 9, MapResolutionText(ctx_), PaletteRecord.DepthHigh,
                     PaletteRecord.DepthLow, palette.VerticalScale, interval);
    dialog->ShowPage(0);
  } catch (const std::exception& e) {
    // Only the preparation is inside the try, so an exception from the running window is not
    // reported as a failed preparation.
    ShowError(std::string("Could not prepare the Kelpak map. ") + e.what());
    return false;
  }
  // Closed by hand here because the guard would act only after the package window had been closed.
  if (TdlgProgress* p = TdlgProgress::Current()) p->close();
  RunPackageDialog(*dialog);
  return true;
}

void TToolsMenuArea::mnuKelpakManageClick() {
  if (!ctx_.Data) return;
  TfrmKelpak dialog(*ctx_.Data, ctx_.Face, ctx_.Window);
  dialog.SetDataFolder(ConfigRecord.DataPath);
  // The catalogue is loaded before the page is shown. Unlike creating a package, managing them
  // needs no preview or raster copies and leaves "Follow Boat" alone.
  ctx_.Data->LoadKelpakCatalogue(ConfigRecord.DataPath);
  dialog.ShowPage(2);
  RunPackageDialog(dialog);
  GoToChosenPackage(dialog);
}

// ---- asked by ShowClose ------------------------------------------------------------------------

void TToolsMenuArea::CheckDepthUnitMenu() {
  // The three items are null until BuildToolsMenus has run, and the call then does nothing.
  // Ticking an item this way does not start a unit change.
  if (Meters && Fathoms1 && Feet1) (DepthUnit == 1 ? Fathoms1 : DepthUnit == 2 ? Feet1 : Meters)->setChecked(true);
}

// ---- asked by the input area ----------------------------------------------------------------

void TToolsMenuArea::ShowDebugMenu(bool show) {
  if (ctx_.Menus->Bar()) ctx_.Menus->TopMenu("Debug")->menuAction()->setVisible(show);
}

// ---- asked by BoatNet

bool TToolsMenuArea::ShowCodEndSphere() const {
  if (!ctx_.Menus->Bar()) return false;
  for (QAction* top : ctx_.Menus->Bar()->actions()) {
    if (!top->menu() || top->text() != "Debug") continue;
    // The item is found by its tag, not its caption. Actions without data give 0 and cannot match,
    // and the checkable test passes over a plain command that another area may have added with the
    // same number.
    for (QAction* a : top->menu()->actions())
      if (a->data().toInt() == 1 && a->isCheckable()) return a->isChecked();
  }
  // With no such item the answer is the same as for an unticked one.
  return false;
}

}  // namespace hx::chart
