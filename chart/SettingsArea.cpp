// The chart window's settings: the profile's keys read as one table, the
// keys saved at close, the camera resolution and the light direction; the
// profiles (the list box and its menu), the setup dialog's intake and the
// single menu settings (rough seas, dynamic rendering).
#include "chart/SettingsArea.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "mapedit/ChartWindow.h"
#include "chart/SettingsTable.h"
#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/KVXFunctions.h"
#include "foundation/KVXSystem.h"
#include "foundation/Records.h"
#include "foundation/Service.h"
#include "foundation/Settings.h"
#include "foundation/UnitConversion.h"
#include "mapedit/HalvorixOptions.h"
#include "mapedit/MessageDialogs.h"
#include "mapedit/SysInfo.h"
#include "mapedit/TextInput.h"
#include "platform/CaseFs.h"
#include "platform/WholeFile.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/Camera.h"

namespace hx::chart {

namespace {

// The start position used when the profile gives none. The key table repeats both numbers as text
// defaults for Latitude and Longitude, so a change here has to be made there as well.
constexpr double kDefaultLatitude = -41.215;
constexpr double kDefaultLongitude = 174.322166;

// Where the loaded keys go: the area's own menu entries, the shared state and
// the other areas' values (all of them given).
struct TKeyTarget {
  // Held by reference, so a value taken from the profile lands directly in the shared state. The
  // accessors below let a table entry write to a net setting without knowing where it is stored.
  TChartState& State;
  TSettingsArea::TNeeds::TProfileValues Values;
  // May be null, like the two actions after it; the table's entries test an action before ticking
  // it.
  QAction* mnuTracking;
  QAction* mnuDynamicDepthRendering;
  QAction* mnuDynamicRH;
  THalvorixRecord& Settings;
  float& NetLength() { return State.FNetSettings.NetLength; }
  float& Sweep() { return State.FNetSettings.Sweep; }
  bool& DisplayNetDepth() { return State.FNetSettings.DisplayNetDepth; }
  int& SensorPosition() { return State.FNetSettings.SensorPosition; }
  int& NetOption() { return State.FNetSettings.NetOption; }
  int& NetType() { return State.FNetSettings.NetType; }
  int32_t& BoatHeight() { return State.FBoatHeight; }
  // Seven pairs for the keys F2 to F8, the colour first and the index second. Key Fn goes to
  // element n - 2, so F2 fills element 0 and F8 element 6; the settings record gets the same
  // values in its own two arrays.
  std::array<std::pair<int32_t, int32_t>, 7>& DropKeys() { return *Values.DropKeys; }
  int32_t& BoatTrackColour() { return *Values.BoatTrackColour; }
  int32_t& NetTrackColour() { return *Values.NetTrackColour; }
  int32_t& BadFixLimit() { return *Values.BadFixLimit; }
};

// One key that the loader reads straight from the profile. The Deepsea key
// is the same key unless named; the Deepsea default the same unless given.
struct TDirectKey {
  // The name in the profile, used in Inshore mode and, where DeepseaKey is null, in Deepsea mode
  // too. Latitude, for example, is read from "LatitudeDS" in Deepsea mode, so the two modes keep
  // separate start positions, while NetLength is shared.
  const char* Key;
  const char* DeepseaKey;  // null: the same key in both run modes
  char Type;               // 'i', 'b' or 's'
  // Booleans are stored here as 0 or 1. PlotterLineHeight shows why there are two columns: a
  // missing key gives 50 in Inshore mode and 200 in Deepsea mode.
  int64_t Inshore;         // default (integers and booleans)
  int64_t Deepsea;
  const char* Text;  // default of a string key
  // Set for values that a profile switch must not disturb in a running session: the tracking tick,
  // the net length and sweep, and the centre position.
  bool FirstLoadOnly;
  // Takes the value; def is the run mode's default (for the range checks).
  void (*Take)(TKeyTarget& w, const SettingValue& v, int64_t def);
};

int32_t I(const SettingValue& v) { return int32_t(AsInt(v)); }
uint8_t B(const SettingValue& v) { return AsBool(v) ? 1 : 0; }

// Sensor bits of the net record: 1 head line, 2 port, 4 starboard, 8 cod end.
void SensorBit(TKeyTarget& w, int bit, bool on) {
  // Changes one bit and leaves the other sensors as they are, so the four sensor keys can be read
  // in any order. With head line and starboard set (5), switching starboard (4) off leaves 1.
  int& s = w.SensorPosition();
  s = on ? (s | bit) : (s & ~bit);
}

// A line or mark height: below 0 is 1, above 3800 the run mode's default.
int32_t HeightChecked(int32_t v, int64_t def) { return v < 0 ? 1 : v > 3800 ? int32_t(def) : v; }
// A plotter height: below 5 or above 3800 the default.
int32_t PlotterHeightChecked(int32_t v, int64_t def) { return v < 5 || v > 3800 ? int32_t(def) : v; }

// Opens a lambda with the signature of TDirectKey::Take. It captures nothing, which is what lets
// it convert to the plain function pointer in the table; whatever an entry needs has to come
// through w.
#define TAKE [](TKeyTarget & w, const SettingValue& v, int64_t def)

// Defaults and order as the profile has always been read; the keys "F2Key" ..
// "F8KeyIdx", the track colours and the light are the same keys the setup
// dialog and the light dialog write.
const TDirectKey kDirectKeys[] = {
    {"DisplayArpa", nullptr, 'b', 0, 0, nullptr, true,
     TAKE { (void)def; if (w.mnuTracking) w.mnuTracking->setChecked(AsBool(v)); }},
    {"NetLength", nullptr, 'i', 40, 40, nullptr, true, TAKE { (void)def; w.NetLength() = float(I(v)); }},
    {"Sweepsize", nullptr, 'i', 20, 20, nullptr, true, TAKE { (void)def; w.Sweep() = float(I(v)); }},
    {"Latitude", "LatitudeDS", 's', 0, 0, "-41.215", true,
     TAKE { (void)def; w.State.FCentreLat = StartLatitudeOf(AsString(v), kDefaultLatitude); }},
    {"Longitude", "LongitudeDS", 's', 0, 0, "174.322166", true,
     TAKE { (void)def; w.State.FCentreLon = StartLongitudeOf(AsString(v), kDefaultLongitude); }},
    {"UseNetSpread", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)def; w.Settings.UseNetSpread = B(v); }},
    {"UseNetOpening", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)def; w.Settings.UseNetOpening = B(v); }},
    {"DisplayDepth", nullptr, 'b', 1, 1, nullptr, false,
     TAKE { (void)def; w.DisplayNetDepth() = AsBool(v); }},
    {"Portsensor", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)def; SensorBit(w, 2, AsBool(v)); }},
    {"Starsensor", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)def; SensorBit(w, 4, AsBool(v)); }},
    {"Headlinesensor", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)def; SensorBit(w, 1, AsBool(v)); }},
    {"Codendsensor", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)def; SensorBit(w, 8, AsBool(v)); }},
    {"Itemindex", nullptr, 'i', 0, 0, nullptr, false, TAKE { (void)def; w.NetOption() = I(v); }},
    {"NetType", nullptr, 'i', 0, 0, nullptr, false, TAKE { (void)def; w.NetType() = I(v); }},
    {"Units", nullptr, 'i', 0, 0, nullptr, false,
     TAKE { (void)w; (void)def; DepthUnit = uint8_t(std::clamp(I(v), 0, 2)); }},
    {"LineScale", nullptr, 'i', 1, 3, nullptr, false, TAKE { (void)def; w.Settings.LineScale = I(v); }},
    {"MarkScale", nullptr, 'i', 1, 3, nullptr, false, TAKE { (void)def; w.Settings.MarkScale = I(v); }},
    {"Interface", nullptr, 'i', 2, 2, nullptr, false, TAKE { (void)def; w.Settings.Interface = I(v); }},
    {"VEMode", nullptr, 'i', 2, 2, nullptr, false, TAKE { (void)def; w.Settings.VEMode = I(v); }},
    {"SmoothLevel", nullptr, 'i', 1, 1, nullptr, false,
     TAKE { (void)def; w.Settings.SmoothLevel = int16_t(I(v)); }},
    {"RenderLand", nullptr, 'b', 1, 1, nullptr, false, TAKE { (void)def; w.Settings.RenderLand = B(v); }},
    {"ShowAllML", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)def; w.Settings.ShowAllML = B(v); }},
    {"SharePlotter", nullptr, 'b', 1, 1, nullptr, false, TAKE { (void)def; w.Settings.SharePlotter = B(v); }},
    {"GhostCursor", nullptr, 'b', 1, 1, nullptr, false, TAKE { (void)def; w.Settings.GhostCursor = B(v); }},
    {"PlotterMarkSize", nullptr, 'i', 1, 1, nullptr, false,
     TAKE { (void)def; w.Settings.PlotterMarkSize = I(v); }},
    {"PlotterLineHeight", nullptr, 'i', 50, 200, nullptr, false,
     TAKE { w.Settings.PlotterLineHeight = PlotterHeightChecked(I(v), def); }},
    {"PlotterMarkHeight", nullptr, 'i', 50, 200, nullptr, false,
     TAKE {
       w.Settings.PlotterMarkHeight = int32_t(Round(DepthUnitToMetres(float(PlotterHeightChecked(I(v), def)))));
     }},
    {"LineHeight", nullptr, 'i', 50, 200, nullptr, false,
     TAKE { w.Settings.LineHeight = HeightChecked(I(v), def); }},
    {"MarkHeight", nullptr, 'i', 50, 200, nullptr, false,
     TAKE { w.Settings.MarkHeight = HeightChecked(I(v), def); }},
#define FKEY(n, colour, idx)                                                                  \
  {"F" #n "Key", nullptr, 'i', colour, colour, nullptr, false, TAKE {                        \
     (void)def;                                                                                \
     w.Settings.FKeyColour[n - 2] = w.DropKeys()[n - 2].first = I(v);                                  \
   }},                                                                                         \
  {                                                                                            \
    "F" #n "KeyIdx", nullptr, 'i', idx, idx, nullptr, false, TAKE {                           \
      (void)def;                                                                               \
      w.Settings.FKeyIdx[n - 2] = w.DropKeys()[n - 2].second = I(v);                                   \
    }                                                                                          \
  }
    FKEY(2, 255, 0), FKEY(3, 0xFF0000, 0), FKEY(4, 0x8000, 1), FKEY(5, 255, 1), FKEY(6, 0xFF0000, 2),
    FKEY(7, 0x8000, 3), FKEY(8, 0xFFFFFF, 4),
#undef FKEY
    {"BoatTrackColour", nullptr, 'i', 255, 255, nullptr, false,
     TAKE { (void)def; w.Settings.BoatTrackColour = w.BoatTrackColour() = I(v); }},
    {"NetTrackColour", nullptr, 'i', 0xFF0000, 0xFF0000, nullptr, false,
     TAKE { (void)def; w.Settings.NetTrackColour = w.NetTrackColour() = I(v); }},
    {"BearingMeas", nullptr, 'i', 0, 0, nullptr, false, TAKE { (void)def; w.Settings.BearingMeas = I(v); }},
    {"SeaAlpha", nullptr, 'i', 5, 5, nullptr, false, TAKE { (void)def; w.Settings.SeaAlpha = int16_t(I(v)); }},
    {"TrackWidth", nullptr, 'i', 1, 1, nullptr, false, TAKE { (void)def; w.Settings.TrackWidth = I(v); }},
    {"HVTime", nullptr, 'i', 0, 0, nullptr, false, TAKE { (void)def; w.Settings.HVTime = I(v); }},
    {"TrackMetres", nullptr, 'i', 50, 50, nullptr, false, TAKE { (void)def; w.Settings.TrackMetres = I(v); }},
    {"LoadMarks", nullptr, 'b', 1, 1, nullptr, false, TAKE { (void)def; w.Settings.LoadMarks = B(v); }},
    {"MapResolution", "MapResolutionDS", 'i', 1, 1, nullptr, false,
     TAKE { (void)def; w.Settings.MapResolution = I(v); }},
    {"BoatHeight", nullptr, 'i', 0, 0, nullptr, false, TAKE { (void)def; w.BoatHeight() = I(v); }},
    {"RegridSize", nullptr, 'i', 1, 1, nullptr, false, TAKE { (void)def; w.Settings.RegridSize = int16_t(I(v)); }},
    {"UseEtopoData", nullptr, 'b', 1, 1, nullptr, false, TAKE { (void)def; w.Settings.UseEtopoData = B(v); }},
    {"GhostMapView", nullptr, 'b', 1, 1, nullptr, false, TAKE { (void)def; w.Settings.GhostMapView = B(v); }},
    {"LightAngle", nullptr, 'i', 180, 180, nullptr, false, TAKE { (void)def; w.Settings.LightAngle = I(v); }},
    {"LightAuto", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)def; w.Settings.LightAuto = B(v); }},
    {"ShowBoat", nullptr, 'i', 1, 1, nullptr, false, TAKE { (void)def; w.Settings.ShowBoat = I(v); }},
    {"DisplayCompass", nullptr, 'b', 1, 1, nullptr, false,
     TAKE { (void)def; w.Settings.DisplayCompass = B(v); }},
    // Read, and then the colouring is automatic in every case.
    {"AutoColour", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)def; (void)v; w.Settings.AutoColour = 1; }},
    {"DynamicDepth", nullptr, 'b', 1, 1, nullptr, false,
     TAKE {
       (void)def;
       w.Settings.DynamicDepth = B(v);
       if (w.mnuDynamicDepthRendering) w.mnuDynamicDepthRendering->setChecked(AsBool(v));
     }},
    {"DynamicRH", nullptr, 'b', 1, 1, nullptr, false,
     TAKE {
       (void)def;
       w.Settings.DynamicRH = B(v);
       if (w.mnuDynamicRH) w.mnuDynamicRH->setChecked(AsBool(v));
     }},
    {"BadLLMax", nullptr, 'i', 6, 6, nullptr, false, TAKE { (void)def; w.BadFixLimit() = I(v); }},
    {"LastCamera", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)def; w.Settings.LastCamera = B(v); }},
};
#undef TAKE

// The sea's height in metres is a water level among the raster's heights
// (metres times the height scale in 16 bits): beyond them it takes 0, and
// the profile is corrected.
int32_t SeaHeightChecked(int64_t stored, int32_t heightScale) {
  // A height scale of 0 or less counts as 1, so the product below still limits the stored value.
  const int64_t scale = std::max<int64_t>(1, heightScale);
  // The plain range test comes first so that neither the absolute value nor the product can
  // overflow 64 bits. With a height scale of 10, a sea height of 3276 gives 32760 and is kept,
  // while 3277 gives 32770 and is replaced by 0.
  if (stored >= -32767 && stored <= 32767 && std::abs(stored) * scale <= 32767) return int32_t(stored);
  WriteBootLog("SeaHeight " + std::to_string(stored) + " out of range, 0 used", true);
  WriteUserSetting("SeaHeight", "i", int64_t{0});
  return 0;
}

// Picks between two fixed values by the run mode; any non-zero InshoreMode counts as Inshore.
int32_t ModeDefault(const THalvorixRecord& settings, int32_t inshore, int32_t deepsea) {
  return settings.InshoreMode ? inshore : deepsea;
}

}  // namespace

namespace {

constexpr char kInvalidProfileName[] = "Invalid profile name";

// Runs a callback before the profile box opens its list.
class DropDownFilter : public QObject {
 public:
  // The owner becomes the Qt parent and deletes the filter, so the caller keeps no pointer to it.
  DropDownFilter(QObject* owner, std::function<void()> f) : QObject(owner), f_(std::move(f)) {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // The callback runs before the box itself sees the press, so the list is already refilled when
    // it opens. The event is then passed on; swallowing it would keep the list from opening.
    if (e->type() == QEvent::MouseButtonPress) f_();
    return QObject::eventFilter(o, e);
  }

 private:
  std::function<void()> f_;
};

// Gives -1 when no entry matches; callers test for 0 or more.
int FindName(const QComboBox* box, const std::string& name) {
  return box->findText(QString::fromStdString(name), Qt::MatchFixedString);  // without regard to case
}

}  // namespace

// Sets up the profile box and its menu, the status row and the menu entries, but reads no
// settings; LoadSettings does that later and ticks the entries made here. The callbacks use guard_
// as their context object, so Qt drops the connections when guard_ is destroyed and no callback
// can reach an area that is gone.
TSettingsArea::TSettingsArea(TChartContext& ctx, TNeeds& needs, QWidget* toolBar, QComboBox* profileBox)
    : cbxSavedSettings(profileBox), ctx_(ctx), needs_(needs), toolBar_(toolBar) {
  QWidget* window = ctx_.Window;
  SetCameraDepthDefaults();
  // The profile box: names typed or chosen; a typed name is never added by
  // the box itself.
  cbxSavedSettings->setInsertPolicy(QComboBox::NoInsert);
  cbxSavedSettings->setMinimumWidth(110);
  cbxSavedSettings->installEventFilter(new DropDownFilter(&guard_, [this] { cbxSavedSettingsDropDown(); }));
  // The activated signal comes from the user's choice and not from changes made in code. Methods
  // that change the box themselves therefore call cbxSavedSettingsChange directly when they want
  // the new profile loaded.
  QObject::connect(cbxSavedSettings, QOverload<int>::of(&QComboBox::activated), &guard_,
                   [this](int) { cbxSavedSettingsChange(); });
  popSettings = new QMenu(window);
  popSettings->setObjectName("popSettings");
  mnuSavesettings = popSettings->addAction("Save settings profile", &guard_, [this] { mnuSavesettingsClick(); });
  mnuDeletecurrentprofile =
      popSettings->addAction("Delete current profile", &guard_, [this] { mnuDeletecurrentprofileClick(); });
  CreateNewProfile1 = popSettings->addAction("Create new profile", &guard_, [this] { CreateNewProfile1Click(); });
  // The text field inside the box is a widget of its own and receives the right clicks made on it,
  // so both get the menu. The field is null when the box is not editable, which the loop skips.
  for (QWidget* w : std::initializer_list<QWidget*>{cbxSavedSettings, cbxSavedSettings->lineEdit()}) {
    if (!w) continue;
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the coordinates of the widget that was clicked, so that widget is
    // captured to map it to the screen.
    QObject::connect(w, &QWidget::customContextMenuRequested, &guard_,
                     [this, w](const QPoint& at) { popSettings->exec(w->mapToGlobal(at)); });
  }
  // The status row under the view, with the rough-sea text.
  pnlStatusBar = new QWidget(window);
  pnlStatusBar->setObjectName("pnlStatusBar");
  pnlStatusBar->setPalette(toolBar_->palette());
  pnlStatusBar->setAutoFillBackground(true);
  auto* status = new QHBoxLayout(pnlStatusBar);
  status->setContentsMargins(6, 1, 6, 1);
  txtLake = new QLabel("Rough Sea Mode: Off", pnlStatusBar);
  txtLake->setObjectName("txtLake");
  status->addWidget(txtLake);
  status->addStretch(1);
  // The row is added only if the window has a box layout; with another layout it remains a child
  // of the window that this code does not place.
  if (auto* outer = qobject_cast<QBoxLayout*>(window->layout())) outer->addWidget(pnlStatusBar);

  QMenu* system = ctx_.Menus->TopMenu("System");
  system->addSeparator();
  actHalvorixOptions = system->addAction("Halvorix Setup...", &guard_, [this] { actHalvorixOptionsExecute(); });
  actHalvorixOptions->setObjectName("actHalvorixOptions");
  mnuSystemInformation =
      system->addAction("System information...", &guard_, [this] { mnuSystemInformationClick(); });
  QMenu* display = ctx_.Menus->TopMenu("Display");
  display->addSeparator();
  mnuRoughSeas = display->addAction("Rough Seas", &guard_, [this] { mnuRoughSeasClick(); });
  mnuDynamicDepthRendering =
      display->addAction("Dynamic Depth Rendering", &guard_, [this] { mnuDynamicDepthRenderingClick(); });
  mnuDynamicRH = display->addAction("Dynamic RH Rendering", &guard_, [this] { mnuDynamicRHClick(); });
  // A checkable action flips its tick before its handler runs, so the click handlers below read
  // isChecked() as the new state.
  for (QAction* a : {mnuRoughSeas, mnuDynamicDepthRendering, mnuDynamicRH}) a->setCheckable(true);
  // Lake or sea: the lakes window and "Sea" set them; the settings tick them.
  mnuSea = new QAction("Sea", window);
  mnuSetupLake = new QAction("Lakes...", window);
  for (QAction* a : {mnuSea, mnuSetupLake}) a->setCheckable(true);
  mnuSea->setChecked(true);
}

TSettingsArea::~TSettingsArea() = default;

// Reads the all-users keys first, then the profile's, or the fixed settings if the profile cannot
// be opened, and finally hands the result to ApplyLoadedSettings. With ProfileSwitch true it
// leaves alone what belongs to the session: centre position, net size, UTM, lake and tide.
void TSettingsArea::LoadSettings(bool ProfileSwitch) {
  THalvorixRecord& r = *ctx_.Settings;
  double &FCentreLat = ctx_.State.FCentreLat, &FCentreLon = ctx_.State.FCentreLon;
  const bool inshore = r.InshoreMode != 0;
  // All-users keys (written back when missing).
  if (mnuRoughSeas) mnuRoughSeas->setChecked(ReadAllUsersBool("RoughSeas", false, true));
  r.EnableRH = ReadAllUsersBool("EnableRH", false, true);
  // Stored by the setup dialog as "1" or "0" and read as an integer.
  r.RHInterpolate = int16_t(ReadAllUsersInt("RHInterpolate", 1, true));
  // Called once EnableRH has been read, so that the button can follow the new value.
  needs_.UpdateSeabedButton();
  r.BackupReminder = int32_t(ReadAllUsersInt("BackupReminder", 7, true));
  const bool depthView = ReadAllUsersBool("DepthView", true, true);
  needs_.SetDepthView(depthView);
  r.DepthView = depthView;
  // The profile, and the write probe.
  std::string file;
  GetProfileFileName(file);
  const TProfileFile profile(file);
  FProfileOpened = profile.Opened();
  // Assumed writable until the probe fails. A profile that could not be opened is not probed and
  // so leaves this true; FProfileOpened has to be looked at as well.
  FProfileWritable = true;
  if (FProfileOpened) {
    // A failed probe warns the user but does not stop the load: the values can still be read, and
    // the flag records that they cannot be saved.
    if (!profile.ProbeWrite()) {
      FProfileWritable = false;
      QApplication::beep();
      ShowWarning("Unable to write to inifile. Please log on with Administrator or Power-User rights.");
    }
    // The direct keys in table order.
    TKeyTarget target{ctx_.State, needs_.ProfileValues(), nullptr, mnuDynamicDepthRendering, mnuDynamicRH,
                      *ctx_.Settings};
    // This action belongs to another area and arrives with the profile values, so it can be filled
    // in only after the target has fetched them.
    target.mnuTracking = target.Values.DisplayArpa;
    for (const TDirectKey& k : kDirectKeys) {
      if (ProfileSwitch && k.FirstLoadOnly) continue;
      // The condition groups as "not Inshore and a Deepsea name given"; in every other case the
      // common name is used.
      const std::string key = !inshore && k.DeepseaKey ? k.DeepseaKey : k.Key;
      const int64_t def = inshore ? k.Inshore : k.Deepsea;
      // The default must have the type that the key's letter stands for, since the setter converts
      // whatever comes back. Assigning def to a boolean key without the comparison would store an
      // integer.
      SettingValue d;
      if (k.Type == 's') d = std::string(k.Text ? k.Text : "");
      else if (k.Type == 'b') d = def != 0;
      else d = def;
      // The default is passed twice: once for a missing key, and once for the setter's range check
      // on a stored value. A LineHeight of 5000 in Inshore mode, for example, is found in the
      // profile but then replaced by 50, and one of -3 becomes 1.
      k.Take(target, profile.Read(key, k.Type, d), def);
    }
    if (!ProfileSwitch) {
      // The UTM settings are not read from the profile; a session starts with them off, and a
      // profile switch keeps what the user has chosen since.
      r.UseUTM = 0;
      r.AlwaysUTMZone = 0;
    }
    // Contour colour and size, sea height.
    r.ContourColour = int32_t(ReadUserInt("ContourColour", 0, true));
    r.ContourSize = int32_t(ReadUserInt("ContourSize", 1, true));
    // Needs the height scale already in the settings record, because the permitted range depends
    // on it. Unlike the lake keys below, it is read on a profile switch too.
    LakeRecord.SeaHeight = SeaHeightChecked(AsInt(profile.Read("SeaHeight", 'i', int64_t{0})), ctx_.Settings->HeightScale);
    // Lake and tide, all users.
    if (!ProfileSwitch) {
      LakeRecord.LakeName = ReadAllUsersString("Lake", "", true);
      LakeRecord.LakeAltitude = int32_t(ReadAllUsersInt("LakeAltitude", 0, true));
      // The stored name doubles as the switch: an empty name means sea, anything else means lake
      // mode. The two ticks are set as opposites so that exactly one of them shows.
      const bool lake = !LakeRecord.LakeName.empty();
      if (mnuSea) mnuSea->setChecked(!lake);
      if (mnuSetupLake) mnuSetupLake->setChecked(lake);
      // Only a stored 1 turns the tide on; any other number counts as off.
      r.UseTide = ReadAllUsersInt("UseTide", 1, true) == 1;
      r.StationRange = int32_t(ReadAllUsersInt("StationRange", 40000, true));
    }
  } else {
    // A profile switch keeps the position the window shows.
    const double lat = FCentreLat, lon = FCentreLon;
    UseFixedSettings();
    if (ProfileSwitch) {
      FCentreLat = lat;
      FCentreLon = lon;
    }
  }
  // The position boxes show the start position; exactly 0, 0 is the
  // default one.
  if (FCentreLat == 0 && FCentreLon == 0) {
    FCentreLat = kDefaultLatitude;
    FCentreLon = kDefaultLongitude;
  }
  if (!ProfileSwitch) {
    // The profile box names the profile start-up chose.
    if (cbxSavedSettings && cbxSavedSettings->currentText().isEmpty()) {
      // Signals are blocked so that filling in the name is not taken for the user editing it.
      const QSignalBlocker quiet(cbxSavedSettings);
      cbxSavedSettings->setEditText(QString::fromStdString(r.ProfileName));
    }
    // A failure to show the position is ignored on purpose of order: the settings still have to be
    // applied below.
    try {
      needs_.ShowPosition(FCentreLat, FCentreLon);
    } catch (...) {
    }
  }
  ApplyLoadedSettings();
}

// The values used when no profile can be opened. They are not the key table's defaults: the net
// length is 80 and the sweep 0 here, against 40 and 20 there. Settings not named here keep the
// value they had, and a few all-users values read earlier in LoadSettings, such as EnableRH and
// BackupReminder, are replaced.
void TSettingsArea::UseFixedSettings() {
  THalvorixRecord& r = *ctx_.Settings;
  const TNeeds::TProfileValues v = needs_.ProfileValues();
  // The colour is kept in two places, the settings record and the area that owns the track, and
  // both must be set together, as the key table does.
  r.BoatTrackColour = *v.BoatTrackColour = 255;
  r.NetTrackColour = *v.NetTrackColour = 0xFF0000;
  r.PlotterMarkSize = 1;
  r.UseNetSpread = 0;
  r.UseNetOpening = 0;
  if (mnuSea) mnuSea->setChecked(true);
  if (mnuSetupLake) mnuSetupLake->setChecked(false);
  TNetSettings& net = ctx_.State.FNetSettings;
  net.Sweep = 0;
  net.NetLength = 80;
  // A profile switch puts the shown position back after this call; only a first load keeps the
  // default.
  ctx_.State.FCentreLat = kDefaultLatitude;
  ctx_.State.FCentreLon = kDefaultLongitude;
  r.Interface = 2;
  r.VEMode = 2;
  net.DisplayNetDepth = true;
  net.SensorPosition = 0;
  r.RHInterpolate = 1;
  // Automatic colouring, as every successful load leaves it.
  r.AutoColour = 1;
  r.RenderLand = 1;
  r.EnableRH = 0;
  r.TrackMetres = 50;
  net.NetOption = 0;
  net.NetType = 0;
  DepthUnit = 0;
  r.BearingMeas = 0;
  // 50 in Inshore mode and 200 in Deepsea mode, matching the table's defaults for these four
  // heights.
  const int32_t h = ModeDefault(r, 50, 200);
  r.LineHeight = r.MarkHeight = r.PlotterLineHeight = r.PlotterMarkHeight = h;
  r.DisplayCompass = 1;
  r.LineScale = r.MarkScale = ModeDefault(r, 2, 4);
  r.TrackWidth = 1;
  r.MapResolution = 1;
  r.ShowBoat = 1;
  r.BackupReminder = 7;
  // The run mode stays the one start-up set: a fixed Deepsea here would
  // switch an Inshore installation at the next setup OK.
  r.LightAngle = 180;
  r.LightAuto = 0;
  r.GhostCursor = 0;
  r.GhostMapView = 0;
  r.HVTime = 0;
  r.UseEtopoData = 1;
}

// Passes the loaded values on to the rest of the window. LoadSettings calls it last, whichever way
// the values were found, because it reads the depth unit, the lake record and the lake entry's
// tick that were set before.
void TSettingsArea::ApplyLoadedSettings() {
  // Compass, depth unit.
  needs_.ApplyCompassDisplay();
  const uint8_t unit = DepthUnit;
  // Unit 2 is feet, 1 is fathoms and the rest metres. The suffix is stored before ShowDepthUnit is
  // called, since it is passed on from the record.
  ctx_.Settings->DepthUnitSuffix = unit == 2 ? "ft" : unit == 1 ? "fm" : "m";
  needs_.ShowDepthUnit(unit, ctx_.Settings->DepthUnitSuffix);
  // Lake mode, drop keys.
  const bool lake = mnuSetupLake && mnuSetupLake->isChecked();
  SetLakeMode(lake, true, LakeRecord.LakeAltitude, LakeRecord.LakeName);
  needs_.UpdateDropCaptions();
  // Starting in lake mode says so.
  if (lake) {
    auto* note = new TdlgMsg(nullptr);  // frees itself when it closes
    note->lblMsg->setText(QString::fromStdString("Note! " + AppClass.Title + " starting in Lake mode. Altitude set at " +
                                                 std::to_string(LakeRecord.LakeAltitude) + "m"));
    note->show();
  }
}

// Writes back the values that the session itself changes: net, position, sensors, unit and light.
// The key names and types must match the loader's table, or the next start would not find them.
void TSettingsArea::SaveSettings() {
  const bool inshore = ctx_.Settings->InshoreMode != 0;
  const TNetSettings& net = ctx_.State.FNetSettings;
  const double FCentreLat = ctx_.State.FCentreLat, FCentreLon = ctx_.State.FCentreLon;
  auto i = [](const char* key, int64_t v) { WriteUserSetting(key, "i", v); };
  auto b = [](const char* key, bool v) { WriteUserSetting(key, "b", v); };
  // The loader reads both sizes as integers, so they are rounded here: a length of 40.6 is stored
  // as 41.
  i("NetLength", Round(net.NetLength));
  i("Sweepsize", Round(net.Sweep));
  if (FCentreLat != 0 || FCentreLon != 0) {
    // The same mode-dependent names as in the loader's table, so saving in one run mode leaves the
    // other mode's position alone.
    WriteUserSetting(inshore ? "Latitude" : "LatitudeDS", "s", StartPositionText(FCentreLat));
    WriteUserSetting(inshore ? "Longitude" : "LongitudeDS", "s", StartPositionText(FCentreLon));
  }
  // The reverse of SensorBit: one number is split into four yes-or-no keys. A value of 6 stores
  // port and starboard as true, head line and cod end as false.
  const int s = net.SensorPosition;
  b("DisplayDepth", net.DisplayNetDepth);
  b("Portsensor", (s & 2) != 0);
  b("Starsensor", (s & 4) != 0);
  b("Headlinesensor", (s & 1) != 0);
  b("Codendsensor", (s & 8) != 0);
  i("Itemindex", net.NetOption);
  i("NetType", net.NetType);
  i("Units", DepthUnit);
  i("LightAngle", ctx_.Settings->LightAngle);
  b("LightAuto", ctx_.Settings->LightAuto != 0);
}

void TSettingsArea::SetLightDirection(int angle) {
  // Turns the angle by half a circle and brings it back below or to 360. An angle of 200 gives 380
  // and so 20; 180 gives 360, which stays 360. One subtraction is enough for angles up to 540.
  int a = angle + 180;
  if (a > 360) a -= 360;
  ctx_.Settings->LightAngle = a;
  int applied = a;
  // In automatic mode the light turns with the boat. The stored angle stays relative to the
  // heading, and the sum goes only to the scene: a stored 350 with a heading of 30 gives 380,
  // applied as 20. Storing the sum would add the heading again at the next call.
  if (ctx_.Settings->LightAuto) {
    applied = int(Round(ctx_.State.FBoatHeading)) + a;  // the heading rounded
    if (applied > 360) applied -= 360;
  }
  // The angle is complete: the light angle is not added a second time.
  needs_.ApplyLightDirection(applied);
}

// ---- camera resolution ---------------------------------------------------------------

void TSettingsArea::SetCameraDepthDefaults() {
  // The rows follow the order of the camera list in SetCamRes, so 0 is the fishing camera and 1
  // the sky camera. Each row has one depth for each of the three resolutions; here they start out
  // equal.
  for (size_t i = 0; i < FCameraDepths.size(); ++i) {
    const float d = i < 2 ? 4000.0f : 2048.0f;  // fishing and sky see furthest
    FCameraDepths[i].Depth = {d, d, d};
  }
}

// Applies a resolution of 1, 2 or 3 to the terrain renderer and to the cameras. The renderer's
// quality distance falls from 1024 to 400 to 200 as the number rises, and step 3 also doubles the
// precision value to 200.
void TSettingsArea::SetCamRes(int camRes) {
  ctx_.Settings->CamRes = camRes;
  scene::TGLTerrainRenderer* TerrainRenderer1 = ctx_.Parts.TerrainRenderer1;
  // Without a renderer the cameras and the settings record are still updated. A number outside 1
  // to 3 reaches the renderer but leaves its quality distance and precision as they were.
  if (TerrainRenderer1) {
    TerrainRenderer1->SetCamRes(camRes);
    if (camRes == 1) {
      TerrainRenderer1->QualityDistance = 1024;
      TerrainRenderer1->SetCLODPrecision(100);
    } else if (camRes == 2) {
      TerrainRenderer1->QualityDistance = 400;
      TerrainRenderer1->SetCLODPrecision(100);
    } else if (camRes == 3) {
      TerrainRenderer1->QualityDistance = 200;
      TerrainRenderer1->SetCLODPrecision(200);
    }
  }
  const TChartScene& p = ctx_.Parts;
  // Element i here belongs to row i of FCameraDepths. Changing the order would give cameras each
  // other's depths, and SkyResolutionDepthOfView relies on the sky camera being second.
  const std::array<sg::Camera*, 7> cameras = {p.FishingCamera, p.SkyCamera, p.FromBoatCamera, p.UnderBoatCamera,
                                              p.BehindCamera,  p.NetCamera, p.AtBottomCamera};
  // Keeps the index inside the row: 0 uses the first column and 5 the third. The row keeps the
  // unclamped number, so SkyResolutionDepthOfView clamps again.
  const int column = std::clamp(camRes, 1, 3) - 1;
  for (size_t i = 0; i < cameras.size(); ++i) {
    FCameraDepths[i].Resolution = camRes;
    if (cameras[i]) cameras[i]->depthOfView = FCameraDepths[i].Depth[size_t(column)];
  }
}

// ---- profiles ----------------------------------------------------------------------------

void TSettingsArea::cbxSavedSettingsDropDown() {
  // Saved first because clearing the list also empties the text field, and a name the user has
  // typed must survive the refill.
  const QString text = cbxSavedSettings->currentText();
  const QSignalBlocker quiet(cbxSavedSettings);
  cbxSavedSettings->clear();
  const std::vector<std::string> names = ListProfileNames(ProfilesFolder());
  for (const std::string& n : names) cbxSavedSettings->addItem(QString::fromStdString(n));
  // The list is never left empty, which lets the delete handler select entry 0 without checking.
  if (names.empty()) cbxSavedSettings->addItem("Untitled");
  cbxSavedSettings->setEditText(text);
}

// Checks and tidies the name in the box, makes it the current profile if it is in the list, and
// then loads. It is called by the box's signal and also directly after a deletion.
void TSettingsArea::cbxSavedSettingsChange() {
  const std::string name = TrimProfileName(cbxSavedSettings->currentText().toStdString());
  if (!IsValidProfileName(name)) {
    ShowWarning(kInvalidProfileName);
    const QSignalBlocker quiet(cbxSavedSettings);
    // An unusable name is replaced by the current profile's, so the box goes on naming the profile
    // in use.
    cbxSavedSettings->setEditText(QString::fromStdString(ctx_.Settings->ProfileName));
    return;
  }
  {
    const QSignalBlocker quiet(cbxSavedSettings);
    cbxSavedSettings->setEditText(QString::fromStdString(name));
  }
  // A name that is not in the list leaves ProfileName as it was; the load and the palettes below
  // run in either case.
  if (FindName(cbxSavedSettings, name) >= 0) {
    ctx_.Settings->ProfileName = name;
    // The profile chosen is the one the next start opens, whatever is
    // changed in it before the close.
    StoreLastProfile(name, ctx_.Settings->InshoreMode != 0);
    // Comes after the new name is set and before ApplyPalettes, which needs the palette settings
    // to be loaded.
    needs_.LoadPaletteSettings();
  }
  LoadProfile();
  needs_.ApplyPalettes();
}

// Loads the profile as a switch, not as a first start, so the session's position and net size
// stay. Standard exceptions end here in a message, and the caller then carries on with whatever
// had been loaded up to that point.
void TSettingsArea::LoadProfile() {
  try {
    needs_.ReapplyVerticalScale();
    LoadSettings(true);
    needs_.LeaveSeabedViewWhenOff();
  } catch (const std::exception& e) {
    ShowError(std::string("Error loading new profile. ") + e.what());
  }
}

void TSettingsArea::CreateNewProfile1Click() {
  std::string text = cbxSavedSettings->currentText().toStdString();
  // The text goes in as the suggestion and comes back as the user's entry; any result but 1 leaves
  // without a change.
  if (ShowTextInput("Save Profile File", "Name:", text, 0) != 1) return;
  const std::string name = TrimProfileName(text);
  if (!IsValidProfileName(name)) {
    ShowWarning(kInvalidProfileName);
    return;
  }
  // Both paths are resolved to the spelling found on disk first, so that the comparison below can
  // recognise one file under two spellings.
  const std::string oldFile = ResolveCase(ProfileFilePath(ctx_.Settings->ProfileName));
  const std::string newFile = ResolveCase(ProfileFilePath(name));
  // Names that differ only in case are one file: nothing to copy.
  if (oldFile != newFile) {
    std::error_code ec;
    // A current profile that has no file yet gives nothing to copy. The new name is still listed
    // and selected, and the saves at the end run under it.
    if (FileExistsCI(oldFile)) {
      std::filesystem::create_directories(std::filesystem::path(newFile).parent_path(), ec);
      CopyFileWhole(oldFile, newFile);
    }
    if (FindName(cbxSavedSettings, name) < 0) cbxSavedSettings->addItem(QString::fromStdString(name));
  }
  {
    const QSignalBlocker quiet(cbxSavedSettings);
    // Selecting the entry puts the list's spelling into the text field, so the typed spelling is
    // set afterwards; the other way round it would be lost.
    const int i = FindName(cbxSavedSettings, name);
    if (i >= 0) cbxSavedSettings->setCurrentIndex(i);
    cbxSavedSettings->setEditText(QString::fromStdString(name));
  }
  // Set before the two saves so that they run with the new profile as the current one.
  ctx_.Settings->ProfileName = name;
  needs_.SavePaletteSettings();
  needs_.SaveProfileSelection();
}

void TSettingsArea::mnuSavesettingsClick() { needs_.SavePaletteSettings(); }

// Refuses system profiles and invalid names, deletes the file, then moves to the first profile
// left in the list.
void TSettingsArea::mnuDeletecurrentprofileClick() {
  const std::string name = TrimProfileName(cbxSavedSettings->currentText().toStdString());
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
  // A typed name that matches no listed profile is dropped without a message, and no file is
  // touched.
  if (listed.empty()) return;
  if (!DeleteFileCI(ProfileFilePath(listed))) return;
  // Refills the list without the deleted profile but puts its name back in the text field, so
  // entry 0 is selected next to replace it. The change handler is then called by hand, since
  // selecting in code does not trigger it.
  cbxSavedSettingsDropDown();
  {
    const QSignalBlocker quiet(cbxSavedSettings);
    cbxSavedSettings->setCurrentIndex(0);
  }
  cbxSavedSettingsChange();
}

void TSettingsArea::SaveProfileSettings() {
  try {
    needs_.SavePaletteSettings();
  } catch (const std::exception& e) {
    ShowError(std::string("Error saving profile. ") + e.what());
  }
}

// ---- the setup dialog ------------------------------------------------------------------------

void TSettingsArea::actHalvorixOptionsExecute() {
  THalvorixRecord& r = *ctx_.Settings;
  // What a change must be compared with afterwards.
  const int32_t runMode = r.DualMode;
  const bool etopo = r.UseEtopoData != 0;
  TdlgHalvorixOptions dlg(*ctx_.Face, ctx_.Window);
  dlg.setWindowTitle(QString::fromStdString(AppClass.Title + " Setup"));
  dlg.SetLineHeight(r.LineHeight);
  dlg.SetMarkHeight(r.MarkHeight);
  // A runner given by the context takes the place of the normal modal run, so the dialog can be
  // answered without a user.
  const int result = ctx_.Dialogs.Run ? ctx_.Dialogs.Run(dlg) : ExecModal(dlg);
  // Accepted: the window takes the new settings; a new run mode restarts.
  if (result == QDialog::Accepted) {
    // The 2D map's seabed layer follows the roughness/hardness switch (the
    // "Seafloor" button still shows the switch as it was).
    needs_.MapFollowsSeabedSwitch();
    needs_.UpdateSeabedButton();
    needs_.UpdateRegridStep();
    r.LineHeight = dlg.CurrentLineHeight();
    r.MarkHeight = dlg.CurrentMarkHeight();
    // The camera mode is read from the all-users settings after the dialog has closed, with 2 as
    // the default, and goes through SetCamRes so that renderer and cameras both follow.
    SetCamRes(int(ReadAllUsersInt("CameraMode", 2, true)));
    if (r.DualMode != runMode) {
      // The logging service restarts in the new mode at the next start.
      if (GetServiceState(kLoggingServiceName) == 4) {
        const auto [polls, pollMs] = needs_.ServicePolls();
        StopServiceByName(kLoggingServiceName, polls, pollMs);
        RequestServiceRestart();
      }
      const char* mode = r.DualMode == 0 ? "Deepsea" : r.DualMode == 1 ? "Inshore" : "Classic";
      ShowInformation(std::string("Application needs to restart to begin in ") + mode +
                      " mode. Application will close following this message.");
      // Through the normal close, so running tracks are asked for and the
      // settings saved; after this handler has finished.
      FRunModeRestart = true;
      QWidget* window = ctx_.Window;
      // A delay of 0 queues the call for the next pass of the event loop, after this handler and
      // its dialog object are gone. The window is the context object, so the call is dropped if
      // the window is destroyed first.
      QTimer::singleShot(0, window, [window] {
        window->close();
        QCoreApplication::quit();
      });
    } else {
      needs_.RehangBoatAndNet();
      needs_.UpdateDropCaptions();
      needs_.ApplyUTMDisplay();
    }
  }
  // In every case.
  // The seabed class editor's entry follows the seabed class switch.
  if (ctx_.SeabedEditorEntry) ctx_.SeabedEditorEntry->setEnabled(ctx_.Settings->EnableRH != 0);
  if (dlg.MarksChanged() && ctx_.Face) ctx_.Face->RefreshMarks();
  if (dlg.LinesChanged()) needs_.RedrawLines();
  ctx_.Map->HideMapCursor();
  needs_.ReapplyInterfaceColours();
  // A changed height source rebuilds the terrain.
  needs_.ApplyCompassDisplay();
  if (!r.EnableRH) needs_.ResetSeabedLamp();
  // The terrain is rebuilt if the height source switch differs from the copy taken at the start,
  // or if a rebuild was asked for through the record. The request is cleared first, so that it is
  // met once.
  if ((r.UseEtopoData != 0) != etopo || r.RebuildNeeded) {
    r.RebuildNeeded = 0;
    if (!FRunModeRestart) needs_.RefreshTerrain();
  }
}

// ---- single menu settings ----------------------------------------------------------------

void TSettingsArea::mnuRoughSeasClick() {
  // Kept in the all-users settings and not in the profile, so it stays the same across a profile
  // switch. The menu tick itself holds the state, which UpdateRoughSeaLabel reads.
  WriteAllUsersSetting("RoughSeas", "b", mnuRoughSeas->isChecked());
  UpdateRoughSeaLabel();
}

void TSettingsArea::mnuDynamicDepthRenderingClick() {
  // The record takes effect in this session and the key brings the value back at the next load, so
  // both are written together.
  ctx_.Settings->DynamicDepth = mnuDynamicDepthRendering->isChecked();
  WriteUserSetting("DynamicDepth", "b", mnuDynamicDepthRendering->isChecked());
}

void TSettingsArea::mnuDynamicRHClick() {
  ctx_.Settings->DynamicRH = mnuDynamicRH->isChecked();
  WriteUserSetting("DynamicRH", "b", mnuDynamicRH->isChecked());
}

void TSettingsArea::mnuSystemInformationClick() {
  // A window that is still held is shown and raised again instead of a second one being made.
  if (!FSysInfo) {
    auto* info = new TdlgSysInfo(*ctx_.Face, nullptr);  // frees itself when closed
    FSysInfo = info;
  }
  FSysInfo->show();
  FSysInfo->raise();
}

namespace {
// Whether the tool bar shows the system's light colours (not the night ones).
bool LightBar(const QWidget* bar) {
  // Compares the bar's background with the application's button colour, so a bar given another
  // palette counts as dark. Without a bar the answer is light.
  return !bar || bar->palette().color(QPalette::Window) == QApplication::palette().color(QPalette::Button);
}
void Colour(QWidget* w, const QColor& c) {
  if (!w) return;
  // Starts from the widget's own palette so that its background and other colours stay. Three text
  // roles are set because different kinds of widget draw their text with different ones.
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::ButtonText, c);
  p.setColor(QPalette::Text, c);
  w->setPalette(p);
}
QColor StateColour(bool on, bool light) {
  // Green marks a state that is on, darker on a light bar and brighter on a dark one so that it
  // can be read on both; off is plain black or white.
  if (on) return light ? QColor(0, 128, 0) : QColor(0, 255, 0);
  return light ? QColor(Qt::black) : QColor(Qt::white);
}
}  // namespace

void TSettingsArea::UpdateRoughSeaLabel() {
  const bool on = mnuRoughSeas && mnuRoughSeas->isChecked();
  // The row copies the tool bar's palette again on each update, so its background follows a colour
  // change and suits the text colour chosen below.
  pnlStatusBar->setPalette(toolBar_->palette());
  txtLake->setText(on ? "Rough Sea Mode: On" : "Rough Sea Mode: Off");
  Colour(txtLake, StateColour(on, LightBar(toolBar_)));
}

// To be called after the tool bar's palette has changed, since both updates choose their colours
// by it.
void TSettingsArea::RecolourStatusTexts() {
  UpdateCheckBoxColours();
  UpdateRoughSeaLabel();
}

void TSettingsArea::UpdateCheckBoxColours() {
  const bool light = LightBar(toolBar_);
  // The boxes belong to another area, which supplies each with its on or off state; a null box is
  // skipped by Colour.
  for (const auto& [box, on] : needs_.StateCheckBoxes()) Colour(box, StateColour(on, light));
}

// ---- asked by the input area ----------------------------------------------------------------

float TSettingsArea::SkyResolutionDepthOfView() const {
  // Row 1 is the sky camera. Resolution 2 reads the second column, the same choice that SetCamRes
  // makes for the camera itself.
  const TCameraDepthRow& row = FCameraDepths[1];
  return row.Depth[size_t(std::clamp(row.Resolution, 1, 3) - 1)];
}

}  // namespace hx::chart
