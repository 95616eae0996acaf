// The chart window's small commands: depth units, the tide read-out, the
// outside programs, help, about and the logs, refreshing the terrain, map
// packages and the hidden debug menu.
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

#include "chart/DepthLegend.h"
#include "chart/PaletteTools.h"
#include "chart/View3D.h"
#include "controls/IASciEdit.h"
#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/KVXSystem.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "foundation/UnitConversion.h"
#include "mapedit/AboutBox.h"
#include "mapedit/Help.h"
#include "mapedit/KelpakFrm.h"
#include "mapedit/MessageDialogs.h"
#include "mapedit/NetFrm.h"
#include "mapedit/Thumbnail.h"
#include "platform/CaseFs.h"
#include "platform/Processes.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scene/Xsection.h"
#include "scenegraph/Material.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include "store/Q7TDataModule.h"
#include "platform/WholeFile.h"

namespace hx::chart {

namespace {

// The desktop's viewer for text files: the first opener found.
bool OpenWithDesktopViewer(const std::string& path) {
  // The openers are tried in this order. One that is not on the path is skipped, and one that is
  // found but fails to start lets the loop go on, so false comes back only after both have been
  // tried.
  for (const char* opener : {"xdg-open", "gio"}) {
    const std::string program = FindInPath(opener);
    if (program.empty()) continue;
    std::vector<std::string> args;
    // gio is a tool with several subcommands and needs "open" before the path, while xdg-open
    // takes the path alone.
    if (std::string(opener) == "gio") args.push_back("open");
    args.push_back(path);
    if (LaunchDetached(program, args).Pid > 0) return true;
  }
  return false;
}

// Unit numbers are 1 for fathoms and 2 for feet, with any other value taken as metres.
// DepthUnitCommand and SetDepthUnit choose in the same way, so a new unit has to be added in each
// place.
const char* UnitHint(int unit) { return unit == 1 ? "Fathoms" : unit == 2 ? "Feet" : "Metres"; }

}  // namespace

// ---- menus ------------------------------------------------------------------------

QMenu* TView3Dfrm::TopMenu(const QString& caption) {
  // The bar is made on the first call. After that a menu is looked up by its exact caption, so two
  // calls with the same text share one menu and a caption spelled differently starts another.
  if (!MainMenu1) {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    // The system's colours, not the black of the form around the 3D view.
    QPalette p = MainMenu1->palette();
    const QPalette app = QApplication::palette();
    for (auto role : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText})
      p.setColor(role, app.color(role));
    MainMenu1->setPalette(p);
    MainMenu1->setAutoFillBackground(true);
    // Only a vertical box layout gets the bar as its menu bar; with any other layout it stays a
    // plain child of the form.
    if (auto* outer = qobject_cast<QVBoxLayout*>(layout())) outer->setMenuBar(MainMenu1);
  }
  for (QAction* a : MainMenu1->actions())
    if (a->menu() && a->text() == caption) return a->menu();
  return MainMenu1->addMenu(caption);
}

// Expects Palettes and pnlTools to exist already, and is meant to run once: only the top menus are
// looked up before being made, so a second call would add every entry again.
void TView3Dfrm::BuildToolsMenus() {
  // A viewer that was set earlier is kept, so the log commands can be given another way to open
  // files.
  if (!OpenWithViewer) OpenWithViewer = OpenWithDesktopViewer;
  QMenu* system = TopMenu("System");
  QMenu* units = system->addMenu("Depth Units");
  // An action group is exclusive by default: checking one unit unchecks the other two.
  // DepthUnitCommand relies on this and checks only the new item.
  auto* group = new QActionGroup(this);
  Meters = units->addAction("Meters", this, [this] { MetersClick(); });
  Fathoms1 = units->addAction("Fathoms", this, [this] { Fathoms1Click(); });
  Feet1 = units->addAction("Feet", this, [this] { Feet1Click(); });
  for (QAction* a : {Meters, Fathoms1, Feet1}) {
    a->setCheckable(true);
    group->addAction(a);
  }
  // setChecked does not emit triggered, so the mark is set here without running MetersClick.
  Meters->setChecked(true);
  system->addAction("Backup Database", this, [this] { mnuBackupClick(); });
  system->addAction("Restore Database", this, [this] { mnuRestoreClick(); });
  system->addAction("Validate Database", this, [this] { ValidateDatabase1Click(); });

  QMenu* display = TopMenu("Display");
  display->addAction("Refresh Terrain", this, [this] { actRefreshExecute(); });
  Palettes->mnuPaletteToolbar = display->addAction("Palette Toolbar", this, [this] { Palettes->mnuPaletteToolbarClick(); });
  Palettes->mnuPaletteToolbar->setCheckable(true);
  Palettes->mnuPaletteToolbar->setChecked(true);

  QMenu* tools = TopMenu("Tools");
  Palettes->mnuPalette = tools->addAction("Colour Palette Editor", this, [this] { Palettes->actPaletteEditorExecute(); });
  actRHEditor = tools->addAction("RH Palette Editor", this, [this] { Palettes->actRHEditorExecute(); });
  QMenu* packages = tools->addMenu("Kelpak Maps");
  packages->setObjectName("PopupExport");
  packages->addAction("Create Kelpak Map", this, [this] { mnuKelpakCreateClick(); });
  packages->addAction("Manage Kelpak Maps", this, [this] { mnuKelpakManageClick(); });
  tools->addAction("Pelorin", this, [this] { mnuPelorinClick(); });
  tools->addAction("On-Screen Keyboard", this, [this] { mnuOnScreenKeyboardClick(); });

  QMenu* help = TopMenu("Help");
  help->addAction("Help", this, [this] { Help2Click(); });
  help->addAction("View error log", this, [this] { mnuViewErrorLogClick(); });
  help->addAction("View boot log", this, [this] { mnuViewbootlogClick(); });
  help->addAction("About", this, [this] { About1Click(); });

  // The debug menu stays hidden until the cameras' key shows it.
  QMenu* debug = TopMenu("Debug");
  // Hiding the menu's own action takes its caption off the bar, while the entries below are still
  // created and connected.
  debug->menuAction()->setVisible(false);
  // The number in each pair is the value that ProcessDebug switches on; the two lists must agree.
  const std::pair<int, const char*> items[] = {{1, "Show ITI Sphere"}, {2, "Show Search Area"},
                                               {3, "Show GridSize"},   {4, "Toggle FPS"},
                                               {10, "Show Boat Cameras"}, {11, "Display sea level"}};
  for (const auto& [tag, caption] : items) {
    QAction* a = debug->addAction(caption);
    a->setData(tag);
    if (tag == 1 || tag == 2) a->setCheckable(true);
    // The init capture copies the number into the lambda. It is needed because a structured
    // binding could not be captured by plain name before C++20, and the copy outlives the loop.
    connect(a, &QAction::triggered, this, [this, tag = tag] { ProcessDebug(tag); });
  }
  debug->addAction("Shading", this, [this] { Palettes->Shading1Click(); });
  debug->addAction("Norway word", this, [this] { khjk1Click(); });
  debug->addAction("CC test", this, [this] { CCtest1Click(); });

  btnNavProgram = new QToolButton(pnlTools);
  btnNavProgram->setObjectName("btnNavProgram");
  btnNavProgram->setText("Nav");
  btnNavProgram->setToolTip("Navigation program");
  connect(btnNavProgram, &QToolButton::clicked, this, [this] { btnNavProgramClick(); });
  // Goes in ahead of the last two items of the bar: with five items the index is 3, and old items
  // 3 and 4 move behind the button. With fewer than two items the index is negative, which Qt
  // takes as "at the end".
  if (auto* bar = qobject_cast<QHBoxLayout*>(pnlTools->layout())) bar->insertWidget(bar->count() - 2, btnNavProgram);
}

// ---- depth units -----------------------------------------------------------------------

void TView3Dfrm::DepthUnitCommand(int unit) {
  // The range is kept in metres while the unit changes.
  int32_t low = 0, high = 0;
  bool okLow = false, okHigh = false;
  // The boxes are read rather than the record, so a range typed but not yet applied is converted
  // too. A text that is not a whole number falls back to the record, which at this point is still
  // in the old unit.
  low = Palettes->minDepth->currentText().trimmed().toInt(&okLow);
  high = Palettes->maxDepth->currentText().trimmed().toInt(&okHigh);
  if (!okLow) low = PaletteRecord.DepthLow;
  if (!okHigh) high = PaletteRecord.DepthHigh;
  // Must come before SetDepthUnit, since the conversion works from the unit currently set. After
  // the change the same number would be read as the new unit.
  const double lowMetres = DepthUnitToMetres(float(low));
  const double highMetres = DepthUnitToMetres(float(high));
  SetDepthUnit(unit);
  // Back into whole numbers of the new unit: 100 m is about 54.7 fathoms, so the range shows 55.
  PaletteRecord.DepthLow = int32_t(Round(MetresToDepthUnit(float(lowMetres))));
  PaletteRecord.DepthHigh = int32_t(Round(MetresToDepthUnit(float(highMetres))));
  {
    // Without the blockers the boxes' change handlers would run in between, with one end of the
    // range converted and the other still in the old unit.
    const QSignalBlocker q1(Palettes->minDepth), q2(Palettes->maxDepth);
    Palettes->minDepth->setEditText(QString::number(PaletteRecord.DepthLow));
    Palettes->maxDepth->setEditText(QString::number(PaletteRecord.DepthHigh));
  }
  // Set by hand because the box was filled with its signals blocked.
  Palettes->FMinDepthTag = PaletteRecord.DepthLow;
  if (Palettes->IsPaletteRangeValid()) Palettes->ApplyPaletteRange();
  Palettes->DepthLegend->setToolTip(UnitHint(unit));
  LoadPlotterPlots(true);
  // The command need not have come from the menu, so the matching item is checked here. The items
  // are null until BuildToolsMenus has run, and setChecked does not trigger the command again.
  QAction* item = unit == 1 ? Fathoms1 : unit == 2 ? Feet1 : Meters;
  if (item) item->setChecked(true);
  // Has to follow SetDepthUnit, which has put the converted wire out into the spin box that this
  // call reads.
  if (FNetInUse && NetFrm) NetDialogUnitsChanged();
  FViewChanged = true;
  GLSceneViewer1->update();
  // Comes after the change because the read-out's text is built with the new unit suffix.
  ShowTideReadout();
}

// The conversions depend on the global DepthUnit, so the work is in strict order: everything shown
// is read into metres first, then the unit is switched, then the metres are written back in the
// new unit. A field read after the switch would be converted with the wrong factor.
void TView3Dfrm::SetDepthUnit(int unit) {
  // 1. The interval in metres, still in the old unit; a text that is not a
  // number counts as 10, as saving takes it.
  bool ok = false;
  double interval = Palettes->cbxContourInterval->currentText().trimmed().toDouble(&ok);
  if (!ok) interval = 10;
  const double metres = DepthUnitToMetres(float(interval));
  // The net dialog's wire out and doors, in metres while the unit changes.
  // The window's own metres are taken where they match what the dialog
  // shows, so that switching back and forth does not drift by rounding.
  float wireMetres = 0, portMetres = 0, starMetres = 0;
  float netLength = 0, sweep = 0, spread = 0, opening = 0;
  if (NetFrm) {
    // Gives the kept metres when they round to the number on show, otherwise converts that number.
    // With 50 m kept and fathoms set, the field shows 27; converting 27 back would give about 49.4
    // m, so the kept 50 is returned. A kept 0 counts as nothing known, and the field decides.
    auto metresOf = [](TIASciEdit* edit, float kept) {
      const int32_t shownNow = edit->GetSciIntegerValue();
      if (kept != 0 && int32_t(Round(MetresToDepthUnit(kept))) == shownNow) return kept;
      return DepthUnitToMetres(float(shownNow));
    };
    // One signed offset serves both doors: negative is port, positive is starboard. For -12 the
    // port field is compared with 12, while starboard gets 0 as its kept value and so goes by its
    // own field.
    const float wireKept = NetFrm->Geometry.WireOut, offset = NetFrm->Geometry.LateralOffset;
    wireMetres = int32_t(Round(MetresToDepthUnit(wireKept))) == spnWireOut->value()
                     ? wireKept
                     : DepthUnitToMetres(float(spnWireOut->value()));
    portMetres = metresOf(NetFrm->PortEdit, offset < 0 ? -offset : 0);
    starMetres = metresOf(NetFrm->StarEdit, offset > 0 ? offset : 0);
    // This and the next three also store the metres in the settings, which stay in metres whatever
    // unit is shown. The next switch compares against these stored values.
    netLength = FNetSettings.NetLength = metresOf(NetFrm->NetLength, FNetSettings.NetLength);
    sweep = FNetSettings.Sweep = metresOf(NetFrm->SweepEdit, FNetSettings.Sweep);
    spread = FNetSettings.Spread = metresOf(NetFrm->edtSpread, FNetSettings.Spread);
    opening = FNetSettings.Opening = metresOf(NetFrm->edtOpening, FNetSettings.Opening);
  }
  // 2.
  DepthUnit = uint8_t(unit);
  // 3.
  {
    // Rewriting the same interval in another unit is not a choice by the user, so the box's change
    // handlers must not run.
    const QSignalBlocker quiet(Palettes->cbxContourInterval);
    Palettes->cbxContourInterval->setCurrentText(QString::fromStdString(ContourIntervalText(metres, unit)));
  }
  // 4.
  const std::string suffix = unit == 1 ? "fm" : unit == 2 ? "ft" : "m";
  HalvorixRecord.DepthUnitSuffix = suffix;
  Palettes->lblUnit->setText(QString::fromStdString(suffix));
  // 5. (before the wire out below, which the old maximum would clip; quietly,
  // as a clipped value is no wire out the skipper chose)
  {
    const QSignalBlocker quiet(spnWireOut);
    // The limit is 3000 m in the unit now set: 1640 in fathoms, 9843 in feet.
    spnWireOut->setMaximum(int(Round(MetresToDepthUnit(3000))));
  }
  if (NetFrm) {
    // The unit has been switched by now, so the same conversion that matched the old display above
    // gives the new one here.
    auto shown = [](float metres) { return int32_t(Round(MetresToDepthUnit(metres))); };
    const QString label = QString::fromStdString("(" + suffix + ")");
    for (QLabel* l : NetFrm->lblUnit)
      if (l) l->setText(label);
    if (NetFrm->lblTwin2) NetFrm->lblTwin2->setText(label);
    {
      const QSignalBlocker quiet(spnWireOut);
      spnWireOut->setValue(shown(wireMetres));
    }
    const std::pair<TIASciEdit*, float> lengths[] = {
        {NetFrm->WireEdit, wireMetres}, {NetFrm->NetLength, netLength}, {NetFrm->SweepEdit, sweep},
        {NetFrm->edtSpread, spread},     {NetFrm->edtOpening, opening},  {NetFrm->PortEdit, portMetres},
        {NetFrm->StarEdit, starMetres}};
    for (const auto& [edit, metres] : lengths) {
      // Number and text are both set from the same rounded value, so the next unit change compares
      // its kept metres with what the user really sees.
      edit->SetSciIntegerValue(shown(metres));
      edit->setText(QString::number(shown(metres)));
    }
  }
  // 6.
  Marks->UpdateRangeBearingToBoat();
}

void TView3Dfrm::NetDialogUnitsChanged() {
  // The net in use takes the converted wire out and lengths at once.
  if (!NetFrm) return;
  // The spin box must already hold the wire out in the new unit. The dialog's own settings are
  // applied before the window takes them over with ApplyNetSettings.
  NetFrm->SetWireOut(float(spnWireOut->value()));
  NetFrm->ApplySettings();
  ApplyNetSettings();
}

void TView3Dfrm::ShowTideReadout() {
  // With no ship data, or when the record cannot be read, the row and the height stay as they
  // were; only a record that was read can change or clear them.
  if (!FShipData) return;
  TDataRec rec;
  if (!FShipData->ReadDataRec(rec)) return;
  if (rec.TideActive == 1) {
    FTideHeight = rec.TideHeight;
    SetInfoRow("Tide", TideReadoutText(rec.TideHeight, rec.StreamSpeed, rec.StreamDirection,
                                       HalvorixRecord.DepthUnitSuffix));
  } else {
    // Any TideActive other than 1 clears both the height and the row, so an earlier tide does not
    // linger.
    FTideHeight = 0;
    SetInfoRow("Tide", "");
  }
}

// ---- outside programs ---------------------------------------------------------------------

bool TView3Dfrm::StartOutsideProgram(const std::string& path, const std::vector<std::string>& args) {
  // False means either a missing file or a failed start. The menu commands test for the file
  // themselves beforehand, so that a tool which is not installed is passed over quietly and the
  // error message is kept for a failed start.
  if (!FileExistsCI(path)) return false;
  // The file was found without regard to case, so the name as it stands on disk is needed to start
  // it.
  const DetachedLaunch l = LaunchDetached(ResolveCase(path), args);
  return l.Pid > 0;
}

namespace {
std::string InstallFile(const std::string& name) { return ConfigRecord.InstallPath + "/" + name; }
}  // namespace

void TView3Dfrm::mnuBackupClick() {
  const std::string tool = InstallFile("dastrune");
  if (!FileExistsCI(tool)) return;
  if (!StartOutsideProgram(tool, {})) ShowError("Could not start " + tool);
}

namespace {
// Restore, validation and the chart manager: the chart closes only once the
// program runs.
void StartAndClose(TView3Dfrm& w, const std::string& tool, const std::string& option) {
  // The window closes only after a successful start. If the start fails, the user gets the message
  // and keeps the chart.
  if (w.StartOutsideProgram(tool, {option})) {
    w.close();
    return;
  }
  ShowError("Could not start " + tool);
}
}  // namespace

void TView3Dfrm::mnuRestoreClick() {
  const std::string tool = InstallFile("dastrune");
  // Tested before the question, so the user is not warned of a closing that could not follow.
  if (!FileExistsCI(tool)) return;
  if (!AskOkCancel("Please note Halvorix will close following this message to allow the restore wizard to restore. "
                   "Ok to proceed",
                   PromptIcon::Information))
    return;
  // The same program does backup, restore and validation: no option for backup, "/r" here and "/v"
  // for validation.
  StartAndClose(*this, tool, "/r");
}

void TView3Dfrm::ValidateDatabase1Click() {
  const std::string tool = InstallFile("dastrune");
  if (!FileExistsCI(tool)) return;
  if (!AskOkCancel("Please note Halvorix will close following this message to allow for validation of database. Ok "
                   "to proceed",
                   PromptIcon::Information))
    return;
  StartAndClose(*this, tool, "/v");
}

void TView3Dfrm::mnuPelorinClick() {
  if (!AskYesNo(AppClass.Title + " will close following this message to open Pelorin. Do you wish to proceed.",
                PromptIcon::Information))
    return;
  const std::string tool = InstallFile("pelorin");
  if (!FileExistsCI(tool)) return;
  StartAndClose(*this, tool, "/p");
}

void TView3Dfrm::btnNavProgramClick() {
  // The navigation program's file in the install folder is a setting.
  const std::string name = ReadAllUsersString("NavProgram", "navigator", true);
  // Checked before the name is joined to the install path. A name that fails ends the command
  // without a message.
  if (!IsPlainPaletteName(name)) return;
  const std::string tool = InstallFile(name);
  if (!FileExistsCI(tool)) return;
  if (!StartOutsideProgram(tool, {})) ShowError("Could not start " + tool);
}

void TView3Dfrm::mnuOnScreenKeyboardClick() { ShowOnScreenKeyboard(); }

// ---- help, about, logs --------------------------------------------------------------------

void TView3Dfrm::Help2Click() {
  // The help file is named without a folder, so the install folder is made current first. This
  // changes the working directory of the whole process and is not undone.
  QDir::setCurrent(QString::fromStdString(ConfigRecord.InstallPath));
  SetApplicationHelpFile(AppClass.Edition == 3 ? "Terrik3DDesignerHelp.chm" : "HalvorixHelp.chm");
  ShowHelpContents();
}

void TView3Dfrm::About1Click() {
  TdlgKVXAboutBox about(this);
  about.SetProductName(windowTitle().toStdString());
  about.exec();
}

void TView3Dfrm::mnuViewErrorLogClick() {
  // The log lies beside the executable under the same base name, with its extension replaced by
  // ".elf".
  std::filesystem::path log(CurrentExecutablePath());
  log.replace_extension(".elf");
  if (FileExistsCI(log.string()) && OpenWithViewer && OpenWithViewer(ResolveCase(log.string()))) return;
  if (!FileExistsCI(log.string())) ShowInformation("No errors reported.");
}

void TView3Dfrm::mnuViewbootlogClick() {
  const std::string log = ConfigRecord.DataPath + "/BootLog.txt";
  // One message covers each way of failing: no file, no viewer set, or a viewer that did not
  // start.
  if (FileExistsCI(log) && OpenWithViewer && OpenWithViewer(ResolveCase(log))) return;
  ShowInformation("Can not open " + log);
}

void TView3Dfrm::actRefreshExecute() {
  if (!FHeightSource) return;
  FHeightSource->ReloadAndWait();
  // Raised only after the reload has returned, so the change is not announced while the old
  // heights are still in place.
  FHeightChanged = true;
  QApplication::processEvents();
}

// ---- debug menu ------------------------------------------------------------------------------

void TView3Dfrm::ProcessDebug(int tag) {
  // The cases are the numbers attached to the entries in BuildToolsMenus.
  switch (tag) {
    case 3:
      if (FHeightSource) ShowInformation(std::to_string(FHeightSource->CellSize));
      break;
    case 4:
      if (ViewModes->SpeedTimer->isActive())
        ViewModes->SpeedTimer->stop();
      else
        ViewModes->SpeedTimer->start();
      break;
    case 11: {
      const std::string sea = ConfigRecord.InstallPath + "/textures/sea1.bmp";
      // Without the picture the whole command is dropped and the plane is left as it was. If only
      // the material is missing, the plane is still shown, without this texture.
      if (!FileExistsCI(sea)) break;
      if (sg::LibMaterial* m = GLMaterialLibrary1->find("seatex")) {
        m->texture().setImage(QImage(QString::fromStdString(ResolveCase(sea))));
        m->texture().enabled = true;
        m->texture().mode = sg::TextureMode::Decal;
        m->material.blending = sg::BlendingMode::Transparency;
        // The fourth component of the diffuse colour is its alpha: 0.8 with transparency blending
        // leaves the sea 80 per cent opaque, so the terrain shows through.
        m->material.diffuse.setW(0.8f);
      }
      SeaPlane->visible = true;
      SeaPlane->width = float(ConfigRecord.GridSize);
      SeaPlane->height = float(ConfigRecord.GridSize);
      break;
    }
    default:
      // The net sensor sphere, the search-area corners and the camera
      // targets are the net and camera areas' objects.
      break;
  }
}

void TView3Dfrm::khjk1Click() {
  FRHDescription = "Sj\u00F8grass/fjell";
  ShowInformation(FRHDescription);
}

void TView3Dfrm::CCtest1Click() {
  ShowInformation("CC test is off");
  ShowInformation("CC test is not defined");
}

// ---- map packages ------------------------------------------------------------------------------

std::string TView3Dfrm::SaveViewThumbnail() {
  // An empty result means the folder could not be made. The returned path is the one used from
  // here on, not the one asked for.
  const std::string folder = ForceDirectoriesCI(ConfigRecord.DataPath + "/Kelpak");
  if (folder.empty()) throw EThumbnailError("Cannot create folder " + ConfigRecord.DataPath + "/Kelpak");
  const std::string bitmap = folder + "/tmp.bmp";
  const std::string jpeg = folder + "/tmp.jpg";
  const QImage view = GLSceneViewer1->frameToImage();
  QByteArray bmp;
  {
    QBuffer buffer(&bmp);
    // The picture is encoded in memory first, so an empty view or a failed encoding throws before
    // any file is written.
    if (view.isNull() || !buffer.open(QIODevice::WriteOnly) || !view.save(&buffer, "BMP"))
      throw EThumbnailError("Cannot write \"" + bitmap + "\".");
  }
  if (!WriteFileWhole(bitmap, std::string_view(bmp.constData(), size_t(bmp.size()))))
    throw EThumbnailError("Cannot write \"" + bitmap + "\".");
  // The bitmap is only a step on the way: it goes whatever happens.
  struct Remove {
    // Holds a reference, so the path must outlive the guard; it does, being declared earlier in
    // the same function. The guard is set up after the write and also runs when MakeThumbnailJpeg
    // throws.
    const std::string& path;
    ~Remove() { DeleteFileCI(path); }
  } remove{bitmap};
  MakeThumbnailJpeg(bitmap, jpeg, 200, 150, clWhite);
  return jpeg;
}

void TView3Dfrm::GoToPosition(double latitude, double longitude) {
  ShowPosition(latitude, longitude);
  // Armed before the button's handler is called, so that the handler already finds it set.
  Cameras->FGoToArmed = true;
  // Pressed as the button is: the raster reloads around the place.
  Cameras->btnAcceptposClick(true);
}

void TView3Dfrm::GoToChosenPackage(const TfrmKelpak& dialog) {
  // A latitude or longitude of exactly 0 counts as no position given, and then neither the place
  // nor the range is changed.
  if (!dialog.GotoFlag || dialog.GotoLatitude == 0 || dialog.GotoLongitude == 0) return;
  GoToPosition(dialog.GotoLatitude, dialog.GotoLongitude);
  // Through the boxes' own change handlers, so the profile keeps the range.
  Palettes->minDepth->setEditText(QString::number(dialog.GotoMinDepth));
  Palettes->maxDepth->setEditText(QString::number(dialog.GotoMaxDepth));
  Palettes->cbxContourInterval->setCurrentText(QString::fromStdString(FloatToStr(dialog.GotoContourInterval)));
  Palettes->VEEdit->setValue(dialog.GotoVerticalScale);
  // Pressed last, once the range, interval and vertical scale are all in their controls.
  Palettes->btnApply->click();
}

void TView3Dfrm::RunPackageDialog(TfrmKelpak& dialog) {
  // A runner that has been set takes the place of the modal loop. Either way the callers read the
  // dialog's Goto values right afterwards, so the runner must not return before the choice is
  // made.
  if (PackageDialogRunner)
    PackageDialogRunner(dialog);
  else
    dialog.exec();
}

void TView3Dfrm::mnuKelpakCreateClick() {
  if (!dataModule_) return;
  // "Follow Boat" is back as it was once the window closes, whatever
  // happened; going to a chosen package comes after and leaves it off.
  struct KeepFollow {
    TView3Dfrm& w;
    bool was;
    ~KeepFollow() {
      if (w.chkFollow->isChecked() == was) return;
      w.chkFollow->setChecked(was);
      // setChecked does not emit clicked, so the handler is called by hand to make the cameras
      // follow the box again.
      w.Cameras->chkFollowClick();
    }
  };
  // Declared outside the inner block so that the dialog outlives KeepFollow. The end of the block
  // restores the follow state, and only then is the chosen place read from the dialog.
  std::unique_ptr<TfrmKelpak> dialog;
  {
    KeepFollow keepFollow{*this, chkFollow->isChecked()};
    if (!PrepareAndRunCreateDialog(dialog)) return;
  }
  GoToChosenPackage(*dialog);
}

// Creates the dialog in the caller's pointer and runs it. False means that preparing it failed and
// the user has been told; the pointer may then be empty or hold a half-prepared dialog, which must
// not be used.
bool TView3Dfrm::PrepareAndRunCreateDialog(std::unique_ptr<TfrmKelpak>& dialog) {
  TdlgProgress& progress = TdlgProgress::Instance();
  progress.SetMessage(" Preparing Kelpak Map...");
  struct CloseProgress {
    // Closes the progress window on every way out. It asks for the current instance because the
    // window may be gone by then.
    ~CloseProgress() {
      if (TdlgProgress* p = TdlgProgress::Current()) p->close();
    }
  } closeProgress;
  // Lets the progress window paint before the long work below holds up the event loop.
  QApplication::processEvents();

  // Copies of the rasters as shown: the loader may move the raster while the
  // window is open.
  TOpenIntArray heights;
  // SetupMap is given the addresses of both arrays, so they are declared outside the try block and
  // last until the dialog has run. They are gone once this function returns; the caller reads only
  // the Goto values after that.
  TOpenShortIntArray classes;
  try {
    SaveViewThumbnail();
    const bool rh = HalvorixRecord.EnableRH != 0;
    if (rh) TerrainDisplay->RenderMapLayer(7, true);
    dialog = std::make_unique<TfrmKelpak>(*dataModule_, this, this);
    dialog->SetRHAvailable(rh);
    dialog->SetDataFolder(ConfigRecord.DataPath);
    dialog->SetPaletteFile(Palettes->FPalettePath);
    dialog->SetPaletteName(Palettes->cbxPalette->currentText().toStdString());
    dialog->SetMaxDepth(PaletteRecord.DepthHigh);
    dialog->SetMinDepth(PaletteRecord.DepthLow);
    dialog->SetVerticalScale(Palettes->VEEdit->value());
    const double interval = FHeightSource ? FHeightSource->Contours.Interval : 10;
    dialog->SetContourInterval(interval);
    dataModule_->LoadKelpakCatalogue(ConfigRecord.DataPath);
    // The window's centre is the fallback. With a height source, the raster's own centre replaces
    // it so that it matches the copied cells.
    double centreLat = FCentreLat, centreLon = FCentreLon;
    if (FHeightSource) {
      dialog->SetCellSize(FHeightSource->CellSize);
      // Heights, classes and centre are copied under one read lock, so they belong to the same
      // raster. The lock ends with this block, well before the dialog runs, and the loader is not
      // held up while it is open.
      TReadGuard g(FHeightSource->Lock);
      heights = FHeightSource->Heights;
      classes = FHeightSource->RHClasses;
      centreLat = FHeightSource->CentreLat;
      centreLon = FHeightSource->CentreLon;
    }
    const std::vector<std::string> marks = MarksLines ? MarksLines->ExportToCsv() : std::vector<std::string>{};
    dialog->SetupMap(&heights, &classes, centreLat, centreLon, marks, ConfigRecord.GridSize,
                     HalvorixRecord.InshoreMode ? 15 : 9, cbxMapResolution->currentText().toStdString(),
                     PaletteRecord.DepthHigh, PaletteRecord.DepthLow, Palettes->VEEdit->value(), interval);
    dialog->ShowPage(0);
  } catch (const std::exception& e) {
    // Any failure in the preparation ends here, a thumbnail that could not be written included.
    ShowError(std::string("Could not prepare the Kelpak map. ") + e.what());
    return false;
  }
  // Closed before the dialog runs, as the guard above would act only after the dialog has ended.
  if (TdlgProgress* p = TdlgProgress::Current()) p->close();
  RunPackageDialog(*dialog);
  return true;
}

void TView3Dfrm::mnuKelpakManageClick() {
  if (!dataModule_) return;
  TfrmKelpak dialog(*dataModule_, this, this);
  dialog.SetDataFolder(ConfigRecord.DataPath);
  dataModule_->LoadKelpakCatalogue(ConfigRecord.DataPath);
  // Opens on page 2, while creating a map starts on page 0. The catalogue is loaded beforehand,
  // and no rasters are handed over on this path.
  dialog.ShowPage(2);
  RunPackageDialog(dialog);
  GoToChosenPackage(dialog);
}

}  // namespace hx::chart
