// The chart window's profiles (the list box and its menu), the setup dialog's
// intake and the single menu settings (rough seas, dynamic rendering).
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSessionManager>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "chart/SettingsTable.h"
#include "chart/View3D.h"
#include "controls/KVXLED.h"
#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/KVXFunctions.h"
#include "foundation/KVXSystem.h"
#include "foundation/Records.h"
#include "foundation/Service.h"
#include "foundation/Settings.h"
#include "mapedit/HalvorixOptions.h"
#include "mapedit/MapFrm.h"
#include "mapedit/SysInfo.h"
#include "mapedit/TextInput.h"
#include "platform/CaseFs.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "store/BitmapHDS.h"
#include "platform/WholeFile.h"

namespace hx::chart {

namespace {

// Ties the profile box, its menu, the setup dialog and a few single menu settings to the stored
// settings. BuildSettingsControls makes the controls and connects them, so it has to run before
// the handlers that use them. A chosen name goes through cbxSavedSettingsChange, which checks it,
// puts it in HalvorixRecord.ProfileName and calls LoadProfile; that record field is the state the
// profile handlers share. Where code sets the box's text it blocks the box's signals first. The
// setup handler copies a few values before the dialog runs and compares them afterwards to decide
// on a restart or a rebuild.
constexpr char kInvalidProfileName[] = "Invalid profile name";

// Runs a callback before the profile box opens its list.
class DropDownFilter : public QObject {
 public:
  // The owner is also the Qt parent, so the filter is deleted together with the box it watches.
  DropDownFilter(QObject* owner, std::function<void()> f) : QObject(owner), f_(std::move(f)) {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // An event filter runs before the box handles the press, so the list is filled again before it
    // drops down.
    if (e->type() == QEvent::MouseButtonPress) f_();
    // The base class returns false, which lets the press go on to the box; returning true here
    // would keep the list from opening.
    return QObject::eventFilter(o, e);
  }

 private:
  std::function<void()> f_;
};

// Gives the row, or -1 when no row matches. The whole text has to match: "Reef" finds "reef" but
// not "Reef 2".
int FindName(const QComboBox* box, const std::string& name) {
  return box->findText(QString::fromStdString(name), Qt::MatchFixedString);  // without regard to case
}

}  // namespace

// The tool panel and the profile box must exist already, as both are used here without a null
// test.
void TView3Dfrm::BuildSettingsControls() {
  // SetCamRes takes its view depths from this table, so the table is filled before anything can
  // choose a resolution.
  SetCameraDepthDefaults();
  // The profile box: names typed or chosen; a typed name is never added by
  // the box itself.
  cbxSavedSettings->setInsertPolicy(QComboBox::NoInsert);
  cbxSavedSettings->setMinimumWidth(110);
  cbxSavedSettings->installEventFilter(new DropDownFilter(cbxSavedSettings, [this] { cbxSavedSettingsDropDown(); }));
  // activated comes from the user's choice only, also when the same row is chosen again;
  // setCurrentIndex in code does not send it.
  QObject::connect(cbxSavedSettings, QOverload<int>::of(&QComboBox::activated), this,
                   [this](int) { cbxSavedSettingsChange(); });
  popSettings = new QMenu(this);
  popSettings->setObjectName("popSettings");
  mnuSavesettings = popSettings->addAction("Save settings profile", this, [this] { mnuSavesettingsClick(); });
  mnuDeletecurrentprofile =
      popSettings->addAction("Delete current profile", this, [this] { mnuDeletecurrentprofileClick(); });
  CreateNewProfile1 = popSettings->addAction("Create new profile", this, [this] { CreateNewProfile1Click(); });
  // The line edit inside an editable box has a context menu of its own, so both widgets are given
  // popSettings. lineEdit() is null for a box that is not editable.
  for (QWidget* w : std::initializer_list<QWidget*>{cbxSavedSettings, cbxSavedSettings->lineEdit()}) {
    if (!w) continue;
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    // The point is relative to the widget that was clicked, so each connection captures its own w
    // for the mapping to the screen.
    QObject::connect(w, &QWidget::customContextMenuRequested, this,
                     [this, w](const QPoint& at) { popSettings->exec(w->mapToGlobal(at)); });
  }
  // The status row under the view, with the rough-sea text.
  pnlStatusBar = new QWidget(this);
  pnlStatusBar->setObjectName("pnlStatusBar");
  pnlStatusBar->setPalette(pnlTools->palette());
  // A plain child widget does not paint its palette's background by itself; without this the
  // copied tool bar colour would not show.
  pnlStatusBar->setAutoFillBackground(true);
  auto* status = new QHBoxLayout(pnlStatusBar);
  status->setContentsMargins(6, 1, 6, 1);
  txtLake = new QLabel("Rough Sea Mode: Off", pnlStatusBar);
  txtLake->setObjectName("txtLake");
  status->addWidget(txtLake);
  status->addStretch(1);
  if (auto* outer = qobject_cast<QBoxLayout*>(layout())) outer->addWidget(pnlStatusBar);
  BuildPlotterButton();

  QMenu* system = TopMenu("System");
  system->addSeparator();
  actHalvorixOptions = system->addAction("Halvorix Setup...", this, [this] { actHalvorixOptionsExecute(); });
  actHalvorixOptions->setObjectName("actHalvorixOptions");
  mnuSystemInformation = system->addAction("System information...", this, [this] { mnuSystemInformationClick(); });
  system->addSeparator();
  Exit1 = system->addAction("E&xit", this, [this] { Exit1Click(); });
  QMenu* display = TopMenu("Display");
  display->addSeparator();
  mnuRoughSeas = display->addAction("Rough Seas", this, [this] { mnuRoughSeasClick(); });
  mnuDynamicDepthRendering =
      display->addAction("Dynamic Depth Rendering", this, [this] { mnuDynamicDepthRenderingClick(); });
  mnuDynamicRH = display->addAction("Dynamic RH Rendering", this, [this] { mnuDynamicRHClick(); });
  // Qt changes the tick of a checkable action before it sends triggered, so the click handlers
  // read the new state with isChecked().
  for (QAction* a : {mnuRoughSeas, mnuDynamicDepthRendering, mnuDynamicRH}) a->setCheckable(true);
  // Lake or sea: the lakes window and "Sea" set them; the settings tick them.
  mnuSea = new QAction("Sea", this);
  mnuSetupLake = new QAction("Lakes...", this);
  for (QAction* a : {mnuSea, mnuSetupLake}) a->setCheckable(true);
  // Sea is the starting state; LoadSettings sets both ticks again from the stored lake name.
  mnuSea->setChecked(true);
  // Session end saves like a close.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QObject::connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { EndSession(); });
}

// ---- profiles ----------------------------------------------------------------------------

void TView3Dfrm::cbxSavedSettingsDropDown() {
  // clear() also empties the edit text, so the text is kept here and put back at the end. A
  // half-typed name survives the refill.
  const QString text = cbxSavedSettings->currentText();
  const QSignalBlocker quiet(cbxSavedSettings);
  cbxSavedSettings->clear();
  const std::vector<std::string> names = ListProfileNames(ProfilesFolder());
  for (const std::string& n : names) cbxSavedSettings->addItem(QString::fromStdString(n));
  // The list is never left empty: deleting a profile selects row 0 afterwards and relies on a row
  // being there.
  if (names.empty()) cbxSavedSettings->addItem("Untitled");
  cbxSavedSettings->setEditText(text);
}

void TView3Dfrm::cbxSavedSettingsChange() {
  const std::string name = TrimProfileName(cbxSavedSettings->currentText().toStdString());
  if (!IsValidProfileName(name)) {
    ShowWarning(kInvalidProfileName);
    const QSignalBlocker quiet(cbxSavedSettings);
    // The rejected text is replaced by the name in the record, so box and record agree again.
    cbxSavedSettings->setEditText(QString::fromStdString(HalvorixRecord.ProfileName));
    return;
  }
  {
    const QSignalBlocker quiet(cbxSavedSettings);
    cbxSavedSettings->setEditText(QString::fromStdString(name));
  }
  // A name that is not in the list leaves ProfileName as it was; only a listed one becomes the
  // current profile.
  if (FindName(cbxSavedSettings, name) >= 0) {
    HalvorixRecord.ProfileName = name;
    Palettes->LoadPaletteSettings();
  }
  LoadProfile();
  // The loaded settings reach the view through the Apply button's own handler. This is skipped
  // while FStarting is set.
  if (!Palettes->FStarting && Palettes->btnApply) Palettes->btnApply->click();
}

// An exception from any step ends in a message here. The steps done before it are not undone.
void TView3Dfrm::LoadProfile() {
  try {
    {
      // The box is set without signals because ApplyVerticalScale is called directly below;
      // otherwise the change could be handled twice.
      const QSignalBlocker quiet(Palettes->VEEdit);
      Palettes->VEEdit->setValue(int(Round(TerrainDisplay->FVerticalScale)));
    }
    TerrainDisplay->ApplyVerticalScale();
    // true marks a profile switch: the loader then leaves the start position, net length, sweep
    // and lake choice as they are.
    LoadSettings(true);
    // Loading can disable the roughness/hardness button while it is still down. The view then goes
    // back to depth, as the user could not release a disabled button.
    if (Palettes->btnRoughHard && !Palettes->btnRoughHard->isEnabled() && Palettes->btnRoughHard->isChecked()) Palettes->btnDepthClick(true);
  } catch (const std::exception& e) {
    ShowError(std::string("Error loading new profile. ") + e.what());
  }
}

void TView3Dfrm::CreateNewProfile1Click() {
  std::string text = cbxSavedSettings->currentText().toStdString();
  // text goes in as the suggested name and comes back as typed; any result other than 1 ends
  // without a change.
  if (ShowTextInput("Save Profile File", "Name:", text, 0) != 1) return;
  const std::string name = TrimProfileName(text);
  if (!IsValidProfileName(name)) {
    ShowWarning(kInvalidProfileName);
    return;
  }
  // Both paths are resolved before they are compared, so "reef" and "Reef" give one path where a
  // file of that name exists.
  const std::string oldFile = ResolveCase(ProfileFilePath(HalvorixRecord.ProfileName));
  const std::string newFile = ResolveCase(ProfileFilePath(name));
  // Names that differ only in case are one file: nothing to copy.
  if (oldFile != newFile) {
    std::error_code ec;
    // When the current profile has no file, the copy is skipped and the new name is still listed
    // and selected.
    if (FileExistsCI(oldFile)) {
      std::filesystem::create_directories(std::filesystem::path(newFile).parent_path(), ec);
      CopyFileWhole(oldFile, newFile);
    }
    if (FindName(cbxSavedSettings, name) < 0) cbxSavedSettings->addItem(QString::fromStdString(name));
  }
  {
    const QSignalBlocker quiet(cbxSavedSettings);
    const int i = FindName(cbxSavedSettings, name);
    if (i >= 0) cbxSavedSettings->setCurrentIndex(i);
    // This has to follow setCurrentIndex, which puts the listed spelling into the box; the typed
    // spelling is the one that stays.
    cbxSavedSettings->setEditText(QString::fromStdString(name));
  }
  // The two saves below take no name, so the record must hold the new one before they run.
  HalvorixRecord.ProfileName = name;
  Palettes->SavePaletteSettings();
  Palettes->SaveProfileSelection();
}

void TView3Dfrm::mnuSavesettingsClick() { Palettes->SavePaletteSettings(); }

void TView3Dfrm::mnuDeletecurrentprofileClick() {
  const std::string name = TrimProfileName(cbxSavedSettings->currentText().toStdString());
  // Tested before the general name check, so that a system profile gets its own message.
  if (IsSystemProfile(name)) {
    ShowWarning("Can not delete a system profile");
    return;
  }
  if (!IsValidProfileName(name)) {
    ShowWarning(kInvalidProfileName);
    return;
  }
  // Only a profile of the list, by the name it is listed with.
  std::string listed;
  for (const std::string& n : ListProfileNames(ProfilesFolder()))
    if (SameNameCI(n, name)) listed = n;
  // A typed name that matches no listed profile ends here without a message.
  if (listed.empty()) return;
  // When the delete fails, the list and the current profile stay as they are.
  if (!DeleteFileCI(ProfileFilePath(listed))) return;
  cbxSavedSettingsDropDown();
  {
    const QSignalBlocker quiet(cbxSavedSettings);
    // Row 0 of the refilled list becomes the current profile, or "Untitled" if no profile is left.
    // Setting the index sends no activated signal, so the change handler is called by hand below.
    cbxSavedSettings->setCurrentIndex(0);
  }
  cbxSavedSettingsChange();
}

// Turns an exception from the save into a message, so that the caller can carry on.
void TView3Dfrm::SaveProfileSettings() {
  try {
    Palettes->SavePaletteSettings();
  } catch (const std::exception& e) {
    ShowError(std::string("Error saving profile. ") + e.what());
  }
}

// ---- the setup dialog ------------------------------------------------------------------------

void TView3Dfrm::actHalvorixOptionsExecute() {
  THalvorixRecord& r = HalvorixRecord;
  // 1.
  const int32_t runMode = r.DualMode;
  // r refers to the live record, which the later tests read again. The old values therefore have
  // to be copied before the dialog runs.
  const bool etopo = r.UseEtopoData != 0;
  // 2.
  TdlgHalvorixOptions dlg(*this, this);
  dlg.setWindowTitle(QString::fromStdString(AppClass.Title + " Setup"));
  // The two heights are handed to the dialog and fetched back only after OK, so Cancel leaves them
  // unchanged in the record.
  dlg.SetLineHeight(r.LineHeight);
  dlg.SetMarkHeight(r.MarkHeight);
  // RunSetupDialog, when set, takes the place of the modal run and must return the same result
  // codes.
  const int result = RunSetupDialog ? RunSetupDialog(dlg) : ExecModal(dlg);
  // 3.
  if (result == QDialog::Accepted) {
    // The 2D map's seabed layer follows the roughness/hardness switch (the
    // "Seafloor" button still shows the switch as it was).
    if (ViewModes->MapView) {
      // The button's enabled state stands for the old switch and r.EnableRH for the new one. This
      // comparison must come before UpdateRHButton, which brings the button up to date.
      if (Palettes->btnRoughHard && Palettes->btnRoughHard->isEnabled() != (r.EnableRH != 0)) TerrainDisplay->RenderMapLayer(7, false);
      ViewModes->MapView->UpdateSecondPalette(0);
    }
    Palettes->UpdateRHButton();
    TerrainDisplay->UpdateRegridStep();
    r.LineHeight = dlg.CurrentLineHeight();
    r.MarkHeight = dlg.CurrentMarkHeight();
    SetCamRes(int(ReadAllUsersInt("CameraMode", 2, true)));
    if (r.DualMode != runMode) {
      // The logging service restarts in the new mode at the next start.
      if (GetServiceState(kLoggingServiceName) == 4) {
        // The service is stopped before its restart is requested, so that it does not go on in the
        // old mode.
        StopServiceByName(kLoggingServiceName, Supervision->FServicePolls, Supervision->FServicePollMs);
        RequestServiceRestart();
      }
      const char* mode = r.DualMode == 0 ? "Deepsea" : r.DualMode == 1 ? "Inshore" : "Classic";
      ShowInformation(std::string("Application needs to restart to begin in ") + mode +
                      " mode. Application will close following this message.");
      // Through the normal close, so running tracks are asked for and the
      // settings saved; after this handler has finished.
      FRunModeRestart = true;
      QTimer::singleShot(0, this, [this] {
        close();
        QCoreApplication::quit();
      });
    } else {
      if (BoatCube && TerrainRenderer1 && FHeightSource && FHeightSource->LoaderState == 2) {
        const QVector3D p = BoatCube->position();
        // Only the height changes; x and z stay, and the terrain height is taken at that same
        // point.
        BoatCube->setPosition(p.x(), TerrainHeightAt(p.x(), p.z()), p.z());
      }
      // The net in use hangs again from the boat where it now is.
      if (FNetInUse && NetFrm) ApplyNetSettings();
      if (BoatCube && FishingCamera) {
        const QVector3D boat = BoatCube->position();
        // target starts at the boat, so the camera cube has a usable position whatever the call
        // below does with it. Without a net the boat's position is passed for the net as well.
        QVector3D target = boat;
        BoatNet->PlaceFollowCamera(boat, NetCube ? NetCube->position() : boat, FishingCamera, target);
        if (FishCameraCube) FishCameraCube->setPosition(target);
      }
      Marks->UpdateDropCaptions();
      Cameras->ApplyUTMDisplay();
    }
  }
  // 4. In every case.
  if (actRHEditor) actRHEditor->setEnabled(r.EnableRH != 0);
  // The dialog's own flags are asked even after Cancel, so changes it has already made to marks or
  // lines still show.
  if (dlg.MarksChanged()) Marks->RefreshMarks();
  if (dlg.LinesChanged()) {
    for (sg::Lines* l : {BoatTrackLine, NetTrackLine})
      if (l) l->lineWidth = float(r.TrackWidth);
    Marks->RefreshLines(true);
  }
  if (ViewModes->MapView && ViewModes->MapView->imgCursor) ViewModes->MapView->imgCursor->hide();
  // The argument is true when the moon button is missing or not ticked.
  Palettes->ApplyInterfaceColours(!(Palettes->btnMoon && Palettes->btnMoon->isChecked()));
  // 5.
  Cameras->ApplyCompassDisplay();
  if (!r.EnableRH) Supervision->ResetRHStatus();
  // Either a changed Etopo switch or the record's flag asks for a rebuild. The flag is cleared
  // even when the window is about to close and the refresh is left out.
  if ((r.UseEtopoData != 0) != etopo || r.RebuildNeeded) {
    r.RebuildNeeded = 0;
    if (!FRunModeRestart) actRefreshExecute();
  }
}

// ---- single menu settings ----------------------------------------------------------------

void TView3Dfrm::mnuRoughSeasClick() {
  // This setting is kept for all users, while the two dynamic rendering settings below go to the
  // user's own.
  WriteAllUsersSetting("RoughSeas", "b", mnuRoughSeas->isChecked());
  UpdateRoughSeaLabel();
}

void TView3Dfrm::mnuDynamicDepthRenderingClick() {
  // The record serves the running program and the stored key the next load, so both are set.
  HalvorixRecord.DynamicDepth = mnuDynamicDepthRendering->isChecked();
  WriteUserSetting("DynamicDepth", "b", mnuDynamicDepthRendering->isChecked());
}

void TView3Dfrm::mnuDynamicRHClick() {
  HalvorixRecord.DynamicRH = mnuDynamicRH->isChecked();
  WriteUserSetting("DynamicRH", "b", mnuDynamicRH->isChecked());
}

void TView3Dfrm::mnuSystemInformationClick() {
  // One window at a time: a further click brings the open one to the front.
  if (!FSysInfo) {
    auto* info = new TdlgSysInfo(*this, nullptr);  // frees itself when closed
    FSysInfo = info;
  }
  FSysInfo->show();
  FSysInfo->raise();
}

namespace {
// Whether the tool bar shows the system's light colours (not the night ones).
bool LightBar(const QWidget* bar) {
  // Without a bar the colours count as light.
  return !bar || bar->palette().color(QPalette::Window) == QApplication::palette().color(QPalette::Button);
}
// Labels, buttons and edit fields draw their text with different palette roles, so all three are
// set; the other colours stay.
void Colour(QWidget* w, const QColor& c) {
  if (!w) return;
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::ButtonText, c);
  p.setColor(QPalette::Text, c);
  w->setPalette(p);
}
// On is green and off is plain text. Each has a dark and a bright form, so it stays readable on
// the light and on the night bar.
QColor StateColour(bool on, bool light) {
  if (on) return light ? QColor(0, 128, 0) : QColor(0, 255, 0);
  return light ? QColor(Qt::black) : QColor(Qt::white);
}
}  // namespace

// The panel's palette is copied again each time, so that after a change of interface colours the
// row follows the tool bar before its text is coloured.
void TView3Dfrm::UpdateRoughSeaLabel() {
  const bool on = mnuRoughSeas && mnuRoughSeas->isChecked();
  pnlStatusBar->setPalette(pnlTools->palette());
  txtLake->setText(on ? "Rough Sea Mode: On" : "Rough Sea Mode: Off");
  Colour(txtLake, StateColour(on, LightBar(pnlTools)));
}

// Works from the current ticks and bar colour, so it has to be called again after either changes.
void TView3Dfrm::UpdateCheckBoxColours() {
  const bool light = LightBar(pnlTools);
  Colour(chkFollow, StateColour(chkFollow->isChecked(), light));
  Colour(Supervision->chkRecordData, StateColour(Supervision->RecordDataOn(), light));
}

}  // namespace hx::chart
