// The chart window's settings: the profile's keys read as one table, the
// keys saved at close, the camera resolution and the light direction.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QString>
#include <cmath>

#include "chart/DepthLegend.h"
#include "chart/SettingsTable.h"
#include "chart/View3D.h"
#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/UnitConversion.h"
#include "mapedit/MessageDialogs.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/Xsection.h"
#include "scenegraph/Camera.h"

namespace hx::chart {

namespace {

// Moves settings between the stored keys, HalvorixRecord and the window's own fields. LoadSettings
// reads the all-users keys and then walks kDirectKeys, where each row's Take function puts one
// value in its place; if the profile does not open, UseFixedSettings fills in values instead. Both
// ways end in ApplyLoadedSettings, which hands the result to the compass, the legend and lake
// mode. SaveSettings writes a smaller set of the same keys, so a key's name and type must agree in
// both places. The light and camera functions at the end also keep their current choice in the
// record.
constexpr double kDefaultLatitude = -41.215;
constexpr double kDefaultLongitude = 174.322166;

// One key that the loader reads straight from the profile. The Deepsea key
// is the same key unless named; the Deepsea default the same unless given.
struct TDirectKey {
  // The rows of kDirectKeys fill these members by position, so a new member or a changed order
  // means changing every row.
  const char* Key;
  const char* DeepseaKey;  // null: the same key in both run modes
  char Type;               // 'i', 'b' or 's'
  // LoadSettings picks one of the two by run mode and also passes it to Take as def. A boolean's
  // default is written as 0 or 1.
  int64_t Inshore;         // default (integers and booleans)
  int64_t Deepsea;
  // Null for integers and booleans; it is read for type 's' only.
  const char* Text;  // default of a string key
  bool FirstLoadOnly;
  // Takes the value; def is the run mode's default (for the range checks).
  void (*Take)(TView3Dfrm& w, const SettingValue& v, int64_t def);
};

// Returns a reference, so the table rows write straight into the shared record.
THalvorixRecord& R() { return HalvorixRecord; }
// Narrows to 32 bits; rows that need a smaller range limit the value themselves, as "Units" does.
int32_t I(const SettingValue& v) { return int32_t(AsInt(v)); }
// The record keeps its switches as bytes of 0 or 1, which is why other code tests them with != 0.
uint8_t B(const SettingValue& v) { return AsBool(v) ? 1 : 0; }

// Sensor bits of the net record: 1 head line, 2 port, 4 starboard, 8 cod end.
void SensorBit(TView3Dfrm& w, int bit, bool on) {
  // Changes one bit and leaves the others, so the four sensor keys can be read in any order. With
  // s = 1, switching on bit 4 gives 5; switching off bit 1 then gives 4.
  int& s = w.FNetSettings.SensorPosition;
  s = on ? (s | bit) : (s & ~bit);
}

// A line or mark height: below 0 is 1, above 3800 the run mode's default.
int32_t HeightChecked(int32_t v, int64_t def) { return v < 0 ? 1 : v > 3800 ? int32_t(def) : v; }
// A plotter height: below 5 or above 3800 the default.
int32_t PlotterHeightChecked(int32_t v, int64_t def) { return v < 5 || v > 3800 ? int32_t(def) : v; }

// The head of a lambda without captures, which converts to the plain function pointer in Take. Its
// parameters are named for every row, so rows that do not use one cast it to void to avoid a
// warning.
#define TAKE [](TView3Dfrm & w, const SettingValue& v, int64_t def)

// Defaults and order as the profile has always been read; the keys "F2Key" ..
// "F8KeyIdx", the track colours and the light are the same keys the setup
// dialog and the light dialog write.
const TDirectKey kDirectKeys[] = {
    {"DisplayArpa", nullptr, 'b', 0, 0, nullptr, true,
     TAKE { (void)def; if (w.Marks->mnuTracking) w.Marks->mnuTracking->setChecked(AsBool(v)); }},
    {"NetLength", nullptr, 'i', 40, 40, nullptr, true, TAKE { (void)def; w.FNetSettings.NetLength = float(I(v)); }},
    {"Sweepsize", nullptr, 'i', 20, 20, nullptr, true, TAKE { (void)def; w.FNetSettings.Sweep = float(I(v)); }},
    {"Latitude", "LatitudeDS", 's', 0, 0, "-41.215", true,
     TAKE { (void)def; w.FCentreLat = StartLatitudeOf(AsString(v), kDefaultLatitude); }},
    {"Longitude", "LongitudeDS", 's', 0, 0, "174.322166", true,
     TAKE { (void)def; w.FCentreLon = StartLongitudeOf(AsString(v), kDefaultLongitude); }},
    {"UseNetSpread", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)w; (void)def; R().UseNetSpread = B(v); }},
    {"UseNetOpening", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)w; (void)def; R().UseNetOpening = B(v); }},
    {"DisplayDepth", nullptr, 'b', 1, 1, nullptr, false,
     TAKE { (void)def; w.FNetSettings.DisplayNetDepth = AsBool(v); }},
    {"Portsensor", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)def; SensorBit(w, 2, AsBool(v)); }},
    {"Starsensor", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)def; SensorBit(w, 4, AsBool(v)); }},
    {"Headlinesensor", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)def; SensorBit(w, 1, AsBool(v)); }},
    {"Codendsensor", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)def; SensorBit(w, 8, AsBool(v)); }},
    {"Itemindex", nullptr, 'i', 0, 0, nullptr, false, TAKE { (void)def; w.FNetSettings.NetOption = I(v); }},
    {"NetType", nullptr, 'i', 0, 0, nullptr, false, TAKE { (void)def; w.FNetSettings.NetType = I(v); }},
    {"Units", nullptr, 'i', 0, 0, nullptr, false,
     TAKE { (void)w; (void)def; DepthUnit = uint8_t(std::clamp(I(v), 0, 2)); }},
    {"LineScale", nullptr, 'i', 1, 3, nullptr, false, TAKE { (void)w; (void)def; R().LineScale = I(v); }},
    {"MarkScale", nullptr, 'i', 1, 3, nullptr, false, TAKE { (void)w; (void)def; R().MarkScale = I(v); }},
    {"Interface", nullptr, 'i', 2, 2, nullptr, false, TAKE { (void)w; (void)def; R().Interface = I(v); }},
    {"VEMode", nullptr, 'i', 2, 2, nullptr, false, TAKE { (void)w; (void)def; R().VEMode = I(v); }},
    {"SmoothLevel", nullptr, 'i', 1, 1, nullptr, false,
     TAKE { (void)w; (void)def; R().SmoothLevel = int16_t(I(v)); }},
    {"RenderLand", nullptr, 'b', 1, 1, nullptr, false, TAKE { (void)w; (void)def; R().RenderLand = B(v); }},
    {"ShowAllML", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)w; (void)def; R().ShowAllML = B(v); }},
    {"SharePlotter", nullptr, 'b', 1, 1, nullptr, false, TAKE { (void)w; (void)def; R().SharePlotter = B(v); }},
    {"GhostCursor", nullptr, 'b', 1, 1, nullptr, false, TAKE { (void)w; (void)def; R().GhostCursor = B(v); }},
    {"PlotterMarkSize", nullptr, 'i', 1, 1, nullptr, false,
     TAKE { (void)w; (void)def; R().PlotterMarkSize = I(v); }},
    {"PlotterLineHeight", nullptr, 'i', 50, 200, nullptr, false,
     TAKE { (void)w; R().PlotterLineHeight = PlotterHeightChecked(I(v), def); }},
    {"PlotterMarkHeight", nullptr, 'i', 50, 200, nullptr, false,
     TAKE {
       (void)w;
       R().PlotterMarkHeight = int32_t(Round(DepthUnitToMetres(float(PlotterHeightChecked(I(v), def)))));
     }},
    {"LineHeight", nullptr, 'i', 50, 200, nullptr, false,
     TAKE { (void)w; R().LineHeight = HeightChecked(I(v), def); }},
    {"MarkHeight", nullptr, 'i', 50, 200, nullptr, false,
     TAKE { (void)w; R().MarkHeight = HeightChecked(I(v), def); }},
#define FKEY(n, colour, idx)                                                                  \
  {"F" #n "Key", nullptr, 'i', colour, colour, nullptr, false, TAKE {                        \
     (void)def;                                                                                \
     R().FKeyColour[n - 2] = w.FDropKeys[n - 2].first = I(v);                                  \
   }},                                                                                         \
  {                                                                                            \
    "F" #n "KeyIdx", nullptr, 'i', idx, idx, nullptr, false, TAKE {                           \
      (void)def;                                                                               \
      R().FKeyIdx[n - 2] = w.FDropKeys[n - 2].second = I(v);                                   \
    }                                                                                          \
  }
    FKEY(2, 255, 0), FKEY(3, 0xFF0000, 0), FKEY(4, 0x8000, 1), FKEY(5, 255, 1), FKEY(6, 0xFF0000, 2),
    FKEY(7, 0x8000, 3), FKEY(8, 0xFFFFFF, 4),
#undef FKEY
    {"BoatTrackColour", nullptr, 'i', 255, 255, nullptr, false,
     TAKE { (void)def; R().BoatTrackColour = w.FBoatTrackColour = I(v); }},
    {"NetTrackColour", nullptr, 'i', 0xFF0000, 0xFF0000, nullptr, false,
     TAKE { (void)def; R().NetTrackColour = w.FNetTrackColour = I(v); }},
    {"BearingMeas", nullptr, 'i', 0, 0, nullptr, false, TAKE { (void)w; (void)def; R().BearingMeas = I(v); }},
    {"SeaAlpha", nullptr, 'i', 5, 5, nullptr, false, TAKE { (void)w; (void)def; R().SeaAlpha = int16_t(I(v)); }},
    {"TrackWidth", nullptr, 'i', 1, 1, nullptr, false, TAKE { (void)w; (void)def; R().TrackWidth = I(v); }},
    {"HVTime", nullptr, 'i', 0, 0, nullptr, false, TAKE { (void)w; (void)def; R().HVTime = I(v); }},
    {"TrackMetres", nullptr, 'i', 50, 50, nullptr, false, TAKE { (void)w; (void)def; R().TrackMetres = I(v); }},
    {"LoadMarks", nullptr, 'b', 1, 1, nullptr, false, TAKE { (void)w; (void)def; R().LoadMarks = B(v); }},
    {"MapResolution", "MapResolutionDS", 'i', 1, 1, nullptr, false,
     TAKE { (void)w; (void)def; R().MapResolution = I(v); }},
    {"BoatHeight", nullptr, 'i', 0, 0, nullptr, false, TAKE { (void)def; w.FBoatHeight = I(v); }},
    {"RegridSize", nullptr, 'i', 1, 1, nullptr, false, TAKE { (void)w; (void)def; R().RegridSize = int16_t(I(v)); }},
    {"UseEtopoData", nullptr, 'b', 1, 1, nullptr, false, TAKE { (void)w; (void)def; R().UseEtopoData = B(v); }},
    {"GhostMapView", nullptr, 'b', 1, 1, nullptr, false, TAKE { (void)w; (void)def; R().GhostMapView = B(v); }},
    {"LightAngle", nullptr, 'i', 180, 180, nullptr, false, TAKE { (void)w; (void)def; R().LightAngle = I(v); }},
    {"LightAuto", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)w; (void)def; R().LightAuto = B(v); }},
    {"ShowBoat", nullptr, 'i', 1, 1, nullptr, false, TAKE { (void)w; (void)def; R().ShowBoat = I(v); }},
    {"DisplayCompass", nullptr, 'b', 1, 1, nullptr, false,
     TAKE { (void)w; (void)def; R().DisplayCompass = B(v); }},
    // Read, and then the colouring is automatic in every case.
    {"AutoColour", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)w; (void)def; (void)v; R().AutoColour = 1; }},
    {"DynamicDepth", nullptr, 'b', 1, 1, nullptr, false,
     TAKE {
       (void)def;
       R().DynamicDepth = B(v);
       if (w.mnuDynamicDepthRendering) w.mnuDynamicDepthRendering->setChecked(AsBool(v));
     }},
    {"DynamicRH", nullptr, 'b', 1, 1, nullptr, false,
     TAKE {
       (void)def;
       R().DynamicRH = B(v);
       if (w.mnuDynamicRH) w.mnuDynamicRH->setChecked(AsBool(v));
     }},
    {"BadLLMax", nullptr, 'i', 6, 6, nullptr, false, TAKE { (void)def; w.FBadFixLimit = I(v); }},
    {"LastCamera", nullptr, 'b', 0, 0, nullptr, false, TAKE { (void)w; (void)def; R().LastCamera = B(v); }},
};
#undef TAKE

// The same choice by run mode that the key table makes, for the values UseFixedSettings sets
// without the table.
int32_t ModeDefault(int32_t inshore, int32_t deepsea) { return HalvorixRecord.InshoreMode ? inshore : deepsea; }

}  // namespace

// ProfileSwitch is false at the first load and true when LoadProfile changes profiles while the
// window is in use. On a switch, the values that belong to the session rather than to the profile
// are left alone.
void TView3Dfrm::LoadSettings(bool ProfileSwitch) {
  THalvorixRecord& r = HalvorixRecord;
  const bool inshore = r.InshoreMode != 0;
  // 1. All-users keys (written back when missing).
  if (mnuRoughSeas) mnuRoughSeas->setChecked(ReadAllUsersBool("RoughSeas", false, true));
  r.EnableRH = ReadAllUsersBool("EnableRH", false, true);
  // Stored by the setup dialog as "1" or "0" and read as an integer.
  r.RHInterpolate = int16_t(ReadAllUsersInt("RHInterpolate", 1, true));
  // Called after EnableRH has been read, because the button's enabled state follows that switch.
  Palettes->UpdateRHButton();
  r.BackupReminder = int32_t(ReadAllUsersInt("BackupReminder", 7, true));
  // The value lives in the palette window and in the record; both are set here so that they start
  // out equal.
  Palettes->DepthView = ReadAllUsersBool("DepthView", true, true);
  r.DepthView = Palettes->DepthView;
  // 2. The profile, and the write probe.
  std::string file;
  GetProfileFileName(file);
  const TProfileFile profile(file);
  // FProfileOpened decides between the key table and the fixed values. FProfileWritable is cleared
  // only when the probe of an opened profile fails.
  FProfileOpened = profile.Opened();
  FProfileWritable = true;
  if (FProfileOpened) {
    // A profile that cannot be written is still read: the user is warned and the load goes on.
    if (!profile.ProbeWrite()) {
      FProfileWritable = false;
      QApplication::beep();
      ShowWarning("Unable to write to inifile. Please log on with Administrator or Power-User rights.");
    }
    // 3. - 4. The direct keys in table order.
    for (const TDirectKey& k : kDirectKeys) {
      // The rows marked for the first load are the tracking tick, net length, sweep and start
      // position. A change of profile must not move the window or reset the net in use.
      if (ProfileSwitch && k.FirstLoadOnly) continue;
      // In Deepsea mode "Latitude" is read from "LatitudeDS", while "Units" has no second name and
      // is the same key in both modes.
      const std::string key = !inshore && k.DeepseaKey ? k.DeepseaKey : k.Key;
      // For "MarkHeight" this gives 50 in Inshore mode and 200 in Deepsea mode.
      const int64_t def = inshore ? k.Inshore : k.Deepsea;
      SettingValue d;
      // The default has to hold the type that the row names, as Take reads the result as that
      // type.
      if (k.Type == 's') d = std::string(k.Text ? k.Text : "");
      else if (k.Type == 'b') d = def != 0;
      else d = def;
      // Rows run from top to bottom and the order matters: "Units" sets DepthUnit before
      // "PlotterMarkHeight" converts its value from the depth unit to metres.
      k.Take(*this, profile.Read(key, k.Type, d), def);
    }
    if (!ProfileSwitch) {
      // UTM display starts switched off; a profile switch keeps what the user has chosen since.
      r.UseUTM = 0;
      r.AlwaysUTMZone = 0;
    }
    // 5.
    r.ContourColour = int32_t(ReadUserInt("ContourColour", 0, true));
    r.ContourSize = int32_t(ReadUserInt("ContourSize", 1, true));
    // The sea height belongs to the profile and changes with it, unlike the lake name and altitude
    // below, which are read at the first load only.
    LakeRecord.SeaHeight = int32_t(AsInt(profile.Read("SeaHeight", 'i', int64_t{0})));
    // 6. Lake and tide, all users.
    if (!ProfileSwitch) {
      LakeRecord.LakeName = ReadAllUsersString("Lake", "", true);
      LakeRecord.LakeAltitude = int32_t(ReadAllUsersInt("LakeAltitude", 0, true));
      // A stored lake name is what means lake mode; an empty one means sea. The two ticks are set
      // as opposites, and ApplyLoadedSettings reads the mode back from the lake tick.
      const bool lake = !LakeRecord.LakeName.empty();
      if (mnuSea) mnuSea->setChecked(!lake);
      if (mnuSetupLake) mnuSetupLake->setChecked(lake);
      // Stored as an integer: only 1 switches the tide on, and 1 is also the default.
      r.UseTide = ReadAllUsersInt("UseTide", 1, true) == 1;
      r.StationRange = int32_t(ReadAllUsersInt("StationRange", 40000, true));
    }
  } else {
    // 7. A profile switch keeps the position the window shows.
    const double lat = FCentreLat, lon = FCentreLon;
    // This call overwrites the centre with the default position, which is why the shown position
    // is copied before it and put back after it on a switch.
    UseFixedSettings();
    if (ProfileSwitch) {
      FCentreLat = lat;
      FCentreLon = lon;
    }
  }
  // 3. (after the keys) The position boxes show the start position; 9. a
  // start position of exactly 0, 0 is the default one.
  if (FCentreLat == 0 && FCentreLon == 0) {
    // Both values must be 0 for this. A position with just one of them 0, such as latitude 0 and
    // longitude 174.3, is kept.
    FCentreLat = kDefaultLatitude;
    FCentreLon = kDefaultLongitude;
  }
  if (!ProfileSwitch) {
    // The profile box names the profile start-up chose.
    if (cbxSavedSettings && cbxSavedSettings->currentText().isEmpty()) {
      const QSignalBlocker quiet(cbxSavedSettings);
      cbxSavedSettings->setEditText(QString::fromStdString(r.ProfileName));
    }
    // A failure to show the position must not end the load, or ApplyLoadedSettings below would not
    // be reached.
    try {
      ShowPosition(FCentreLat, FCentreLon);
    } catch (...) {
    }
  }
  // Runs for an opened profile and for the fixed values alike, so the controls match the record
  // either way.
  ApplyLoadedSettings();
}

// Used when the profile cannot be opened. These are not simply the table's defaults: net length is
// 80 here and 40 there, sweep 0 against 20, and the ghost cursor is off instead of on. Settings
// that are not named here, such as the drop keys, keep the values they had.
void TView3Dfrm::UseFixedSettings() {
  THalvorixRecord& r = HalvorixRecord;
  // The track colours exist in the record and in the window, so both copies are set together, as
  // the table rows do.
  r.BoatTrackColour = FBoatTrackColour = 255;
  r.NetTrackColour = FNetTrackColour = 0xFF0000;
  r.PlotterMarkSize = 1;
  r.UseNetSpread = 0;
  r.UseNetOpening = 0;
  // ApplyLoadedSettings takes the mode from these ticks, so setting them here makes it choose sea.
  if (mnuSea) mnuSea->setChecked(true);
  if (mnuSetupLake) mnuSetupLake->setChecked(false);
  FNetSettings.Sweep = 0;
  FNetSettings.NetLength = 80;
  FCentreLat = kDefaultLatitude;
  FCentreLon = kDefaultLongitude;
  r.Interface = 2;
  r.VEMode = 2;
  FNetSettings.DisplayNetDepth = true;
  // 0 clears all four sensor bits at once.
  FNetSettings.SensorPosition = 0;
  r.RHInterpolate = 1;
  // Automatic colouring, as every successful load leaves it.
  r.AutoColour = 1;
  r.RenderLand = 1;
  r.EnableRH = 0;
  r.TrackMetres = 50;
  FNetSettings.NetOption = 0;
  FNetSettings.NetType = 0;
  DepthUnit = 0;
  r.BearingMeas = 0;
  // One height serves all four settings, 50 for Inshore and 200 for Deepsea. It is stored as it
  // is, without the unit conversion the table applies to the plotter mark height.
  const int32_t h = ModeDefault(50, 200);
  r.LineHeight = r.MarkHeight = r.PlotterLineHeight = r.PlotterMarkHeight = h;
  r.DisplayCompass = 1;
  r.LineScale = r.MarkScale = ModeDefault(2, 4);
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

// Hands loaded values to the parts that show them. Some of those controls may not have been made
// yet, hence the null tests.
void TView3Dfrm::ApplyLoadedSettings() {
  // 8. Compass, depth unit.
  Cameras->ApplyCompassDisplay();
  // 0 is metres, 1 fathoms and 2 feet. The "Units" row limits the key to this range, and any other
  // value would be shown as metres.
  const uint8_t unit = DepthUnit;
  HalvorixRecord.DepthUnitSuffix = unit == 2 ? "ft" : unit == 1 ? "fm" : "m";
  if (Palettes->DepthLegend) Palettes->DepthLegend->setToolTip(unit == 2 ? "Feet" : unit == 1 ? "Fathoms" : "Metres");
  if (Palettes->lblUnit) Palettes->lblUnit->setText(QString::fromStdString(HalvorixRecord.DepthUnitSuffix));
  // The cross-section gets the suffix text, not the number, so it has to follow the line that sets
  // the suffix.
  if (ViewModes->Xsection1) ViewModes->Xsection1->DepthUnit = HalvorixRecord.DepthUnitSuffix;
  // 10. Lake mode, drop keys.
  const bool lake = mnuSetupLake && mnuSetupLake->isChecked();
  // The mode comes from the tick, the name and altitude from LakeRecord. On a profile switch
  // neither is read again, so the mode already in use is applied once more.
  SetLakeMode(lake, true, LakeRecord.LakeAltitude, LakeRecord.LakeName);
  // The captions are renewed here because the drop key colours and indexes may just have been
  // read.
  Marks->UpdateDropCaptions();
  // 11.
  if (lake) {
    // Shown without waiting for an answer, so the load is not held up by the note.
    auto* note = new TdlgMsg(nullptr);  // frees itself when it closes
    note->lblMsg->setText(QString::fromStdString("Note! " + AppClass.Title + " starting in Lake mode. Altitude set at " +
                                                 std::to_string(LakeRecord.LakeAltitude) + "m"));
    note->show();
  }
}

// Writes the values that change while the window is in use: net, position, depth unit and light.
// The table's other keys are not written here; a new setting that is to be kept at close has to be
// added by hand.
void TView3Dfrm::SaveSettings() {
  const bool inshore = HalvorixRecord.InshoreMode != 0;
  // The type letter must be the one the key has in kDirectKeys, or the value would be read back as
  // another type.
  auto i = [](const char* key, int64_t v) { WriteUserSetting(key, "i", v); };
  auto b = [](const char* key, bool v) { WriteUserSetting(key, "b", v); };
  // The key holds a whole number, so a length of 42.6 is saved as 43.
  i("NetLength", Round(FNetSettings.NetLength));
  i("Sweepsize", Round(FNetSettings.Sweep));
  // 0, 0 counts as no position, as it does in the loader. Skipping it leaves the position stored
  // earlier in place.
  if (FCentreLat != 0 || FCentreLon != 0) {
    // The key names follow the run mode just as the table's Deepsea names do, so each mode keeps
    // its own start position.
    WriteUserSetting(inshore ? "Latitude" : "LatitudeDS", "s", StartPositionText(FCentreLat));
    WriteUserSetting(inshore ? "Longitude" : "LongitudeDS", "s", StartPositionText(FCentreLon));
  }
  // Splits the sensor bits into the four keys that SensorBit puts together again at load. A value
  // of 5, which is 4 + 1, saves "Starsensor" and "Headlinesensor" as true and the other two as
  // false.
  const int s = FNetSettings.SensorPosition;
  b("DisplayDepth", FNetSettings.DisplayNetDepth);
  b("Portsensor", (s & 2) != 0);
  b("Starsensor", (s & 4) != 0);
  b("Headlinesensor", (s & 1) != 0);
  b("Codendsensor", (s & 8) != 0);
  i("Itemindex", FNetSettings.NetOption);
  i("NetType", FNetSettings.NetType);
  i("Units", DepthUnit);
  // This is the angle without the boat's heading, so it can be added to any heading after the next
  // start.
  i("LightAngle", HalvorixRecord.LightAngle);
  b("LightAuto", HalvorixRecord.LightAuto != 0);
}

// Turns the given angle by half a circle and keeps it within one turn, for input from 0 to 360. 90
// gives 270; 270 gives 450 and then 90; 180 gives 360, which is not reduced because only values
// above 360 are.
void TView3Dfrm::SetLightDirection(int angle) {
  int a = angle + 180;
  if (a > 360) a -= 360;
  // Stored before the heading is added. Otherwise the heading would become part of the setting and
  // be added again at the next call.
  HalvorixRecord.LightAngle = a;
  int applied = a;
  if (HalvorixRecord.LightAuto) {
    // With a heading of 200 and a stored angle of 270 the sum is 470, which becomes 110. One
    // subtraction is enough as long as both parts are at most 360.
    applied = int(Round(FBoatHeading)) + a;  // the heading rounded
    if (applied > 360) applied -= 360;
  }
  // The angle is complete: the light angle is not added a second time.
  TerrainDisplay->ApplyLightDirection(applied, false);
}

// ---- camera resolution ---------------------------------------------------------------

void TView3Dfrm::SetCameraDepthDefaults() {
  // The index is the camera's place in the list in SetCamRes, where 0 is the fishing and 1 the sky
  // camera. The two orders must stay the same.
  for (size_t i = 0; i < FCameraDepths.size(); ++i) {
    const float d = i < 2 ? 4000.0f : 2048.0f;  // fishing and sky see furthest
    // One depth for each of the three resolutions. They start out equal, so with these defaults a
    // change of resolution does not change how far a camera sees.
    FCameraDepths[i].Depth = {d, d, d};
  }
}

// Can be called before the renderer or the cameras exist; whatever is missing is skipped. A camera
// made later gets its view depth from the next call.
void TView3Dfrm::SetCamRes(int camRes) {
  HalvorixRecord.CamRes = camRes;
  if (TerrainRenderer1) {
    TerrainRenderer1->SetCamRes(camRes);
    // Only 1, 2 and 3 set the quality distance and precision here; with another value the renderer
    // keeps the ones it had.
    if (camRes == 1) {
      TerrainRenderer1->QualityDistance = 1024;
      TerrainRenderer1->SetCLODPrecision(100);
    } else if (camRes == 2) {
      TerrainRenderer1->QualityDistance = 400;
      TerrainRenderer1->SetCLODPrecision(100);
    } else if (camRes == 3) {
      // From 1 to 3 the quality distance falls from 1024 through 400 to 200, while the precision
      // changes only at 3.
      TerrainRenderer1->QualityDistance = 200;
      TerrainRenderer1->SetCLODPrecision(200);
    }
  }
  // The position in this list is the index into FCameraDepths, so a camera added or moved here
  // needs the same change in that table.
  const std::array<sg::Camera*, 7> cameras = {FishingCamera, SkyCamera,  FromBoatCamera, UnderBoatCamera,
                                              BehindCamera,  NetCamera, AtBottomCamera};
  // Limits the column to the three that exist: 0 gives column 0, 2 gives column 1 and 9 gives
  // column 2.
  const int column = std::clamp(camRes, 1, 3) - 1;
  for (size_t i = 0; i < cameras.size(); ++i) {
    // The resolution is stored as given, not limited, and also for a camera that does not exist
    // yet.
    FCameraDepths[i].Resolution = camRes;
    if (cameras[i]) cameras[i]->depthOfView = FCameraDepths[i].Depth[size_t(column)];
  }
}

}  // namespace hx::chart
