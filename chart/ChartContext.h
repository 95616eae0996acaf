#pragma once
// What the areas of the chart window share, handed to each area as one
// context. The window owns everything the context reaches and fills the
// pointers as it makes the parts: the scene and viewer at creation, the height
// source, palette and ship record when the data initialises (after the areas
// are made), so an area reads them when it needs them and never keeps a copy.
//
// An area reaches another area only through the narrow interface it declares
// in its own header (its "needs"), which the window wires; areas never include
// one another's headers.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;

#include "chart/ChartServices.h"
#include "chart/SceneHeights.h"
#include "chart/FrameRequests.h"

class QComboBox;
class QLabel;
class QWidget;

namespace hx {
class TKVTBitmapHDS;
class TDepthPalette;
class TShipData;
class TQ7TDataModule;
class TNetFrm;
class IChartWindow;
class IProgressWindow;
struct THalvorixRecord;
namespace sg {
class Scene;
class SceneViewer;
class MaterialLibrary;
class SceneObject;
class Camera;
class Dummy;
class Disk;
class ArrowLine;
class Plane;
class HUDText;
class BitmapFont;
class Sprite;
class SkyDome;
class Cadencer;
}  // namespace sg
namespace scene {
class TGLTerrainRenderer;
class TMarksLines;
}
}  // namespace hx

namespace hx::chart {

class TStartNotices;

// The trawl net as set in the net dialog (metres); the profile keeps it.
struct TNetSettings {
  float Sweep = 0, NetLength = 0, Opening = 10, Spread = 0;
  int NetType = 0;
  bool DisplayNetDepth = false;
  int SensorPosition = 1;
  int NetOption = -1;  // the net system is NetOption + 1
};

// What the frame loop's check of a fix found (the GPS lamp shows it).
enum class TFixCheck { Accepted, Forced, Jumped, NoData };

// The live state of the boat and the view that every area reads and the frame
// loop keeps up to date.
struct TChartState {
  double FCentreLat = 0, FCentreLon = 0;
  double FViewLatitude = 0, FViewLongitude = 0;
  double FPrevFixLatitude = 0, FPrevFixLongitude = 0;
  float FBoatHeading = 0, FCourse = 0, FSpeed = 0;
  float FCameraHeading = 0;
  float FNetTemperature = 0;
  float FTideHeight = 0;
  double FFixTime = 0;
  bool FLoggingSuspended = false;
  // The palettes' day or night colours (the palettes area writes it).
  bool FNightScheme = false;
  bool FNetInUse = false;
  bool FMarksEnabled = false;
  bool FReloading = false;
  bool FMouseDragging = false;
  bool FOrbiting = false;
  std::array<float, 3> FBoatScale{0.3f, 0.3f, 0.3f};
  int32_t FMapResolutionIndex = 1;
  int FScalePercent = 100;
  // Boat and net: the net's settings (the profile's), "BoatHeight" (metres
  // above the seabed, 0 at the surface), the virtual net's clearance (keys).
  TNetSettings FNetSettings;
  int32_t FBoatHeight = 0;
  float FNetClearance = 0;
  // The follow-boat camera's distance: the net's framing backs it away,
  // choosing the fishing camera brings it back.
  float FFollowDistance = 0;
  // Settings, show and close: the information panel's size and the marks
  // lock, read at show; the view modes and the marks keep to them.
  int FInfoPanelSize = 1;
  bool FMarkLock = false;
  // Supervision: "Record Data" is ticked (soundings go into the chart).
  bool FRecordData = true;
  // Capture: a movie of the 3D view is being recorded (every pass draws).
  bool FRecordingMovie = false;
  // What the marks panel's Save applies to: 0 the selected mark, 1 the boat
  // track, 2 the net track (the panel sets it as it shows).
  int FMarksEditTarget = 0;
};

// The scene objects the window builds once and several areas move or read.
struct TChartScene {
  scene::TGLTerrainRenderer* TerrainRenderer1 = nullptr;
  sg::Dummy* SkyCube = nullptr;
  sg::Dummy* BoatCube = nullptr;
  sg::Dummy* NetCube = nullptr;
  sg::Dummy* FishCameraCube = nullptr;
  sg::Dummy* DCFromBoat = nullptr;
  sg::Dummy* DCUnderBoat = nullptr;
  sg::Dummy* DummyCube2 = nullptr;
  sg::Dummy* DCRoam = nullptr;
  sg::SceneObject* BoatModel = nullptr;  // what stands for the boat until a model loads
  sg::Disk* GLDisk1 = nullptr;
  sg::Disk* GLDisk2 = nullptr;
  sg::ArrowLine* GLHeadingVector = nullptr;
  sg::Plane* SeaPlane = nullptr;
  // The sky around the camera; its bands' colours follow day and night.
  sg::SkyDome* SkyDome1 = nullptr;
  sg::Camera* SkyCamera = nullptr;
  sg::Camera* FishingCamera = nullptr;
  sg::Camera* FromBoatCamera = nullptr;
  sg::Camera* UnderBoatCamera = nullptr;
  sg::Camera* AtBottomCamera = nullptr;
  sg::Camera* BehindCamera = nullptr;
  sg::Camera* NetCamera = nullptr;
  sg::Camera* GLCameraRoam = nullptr;
  sg::HUDText* hudInfo = nullptr;
  sg::HUDText* txtDepth = nullptr;
  // Plotter link: the plotter's ghost cursor over the terrain (the mouse hides it).
  sg::Sprite* CursorSprite = nullptr;
  // The 2D map's ghost cursor over the terrain (the mouse hides it).
  sg::Sprite* MapViewCursor = nullptr;
};

// The information panel's rows by name: shown flag and text. The frame loop
// and the read-outs write them; the panel draws them.
struct TInfoRow {
  bool Shown = true;
  std::string Text;
};
struct TInfoRows {
  std::map<std::string, TInfoRow> Rows;
  // Captions that differ from a row's name (UTM in use), by row; entries are
  // never removed, so the panel keeps pointers to them.
  std::map<std::string, std::string> Captions;
  void SetInfoRow(const std::string& row, const std::string& text) { Rows[row].Text = text; }
  // A row nobody chose yet counts as shown.
  bool InfoRowShown(const std::string& row) const {
    auto it = Rows.find(row);
    return it == Rows.end() || it->second.Shown;
  }
  // The position rows named for UTM or degrees.
  void NamePositionRows(bool utm) {
    Captions["Latitude"] = utm ? "Northing" : "Latitude";
    Captions["Longitude"] = utm ? "Easting" : "Longitude";
    Captions["Latitude at Cursor"] = utm ? "Northing at Cursor" : "Latitude at Cursor";
    Captions["Longitude at Cursor"] = utm ? "Easting at Cursor" : "Longitude at Cursor";
    // The zone rows show with UTM where their position rows show.
    Rows["UTM Zone"].Shown = utm && InfoRowShown("Latitude");
    Rows["UTM Zone at Cursor"].Shown = utm && InfoRowShown("Latitude at Cursor");
  }
};

// The window's controls that several areas use (the window makes them; null
// before, and in an area's test that does not give them).
struct TChartControls {
  QLabel* Version = nullptr;            // the run mode's product line in the tool row
  QComboBox* MapResolution = nullptr;   // the map resolution list
  QComboBox* SavedSettings = nullptr;   // the profile list
  sg::Cadencer* FrameClock = nullptr;   // drives the frame loop
};

// Services several areas use live here once (chart/SceneHeights.h,
// chart/ChartServices.h) rather than in each area's needs. The conversions
// moved out of the frame loop unchanged and read the context only; the menu
// bar, "Follow Boat" and the calls into other areas are the window's, which
// sets them as it makes its controls and areas. Each service is reached
// through a pointer to the context's own, so an area's test can put a
// stand-in with fixed answers there.
struct TChartContext {
  TChartContext() = default;
  TChartContext(const TChartContext&) = delete;
  TChartContext& operator=(const TChartContext&) = delete;

  QWidget* Window = nullptr;     // parent of the areas' controls and dialogs
  // The window's panels (tool row, left panel, menu bar) that take the
  // colour scheme's panel colours.
  std::vector<QWidget*> SchemePanels;
  IChartWindow* Face = nullptr;  // the window as the dialogs see it
  sg::Scene* Scene = nullptr;
  sg::SceneViewer* Viewer = nullptr;
  sg::MaterialLibrary* Materials = nullptr;
  TKVTBitmapHDS* HeightSource = nullptr;
  TDepthPalette* DepthPalette = nullptr;
  TShipData* Ship = nullptr;
  TQ7TDataModule* Data = nullptr;
  // Areas reach the settings record only through Settings, never the global (tests give them their own).
  THalvorixRecord* Settings = nullptr;  // the program's settings record
  TChartState State;
  TFrameRequests Requests;  // what the areas ask of the frame loop's next pass
  TChartScene Parts;
  // Marks area: the window's marks manager and HUD font.
  scene::TMarksLines* MarksLines = nullptr;
  sg::BitmapFont* Font = nullptr;
  // Frame loop and start-up: the information panel's rows, the progress
  // window of the height source's builds.
  TInfoRows Info;
  // Boat and net: the net dialog the window keeps once "Apply net" made it
  // (its lengths follow the depth unit), else null.
  TNetFrm* NetDialog = nullptr;
  IProgressWindow* Progress = nullptr;
  // Start-up: problems with stored settings met while the window is made,
  // told once it is up (null: told at once).
  TStartNotices* Notices = nullptr;
  // Start-up, terrain display and tools: the window's shared controls.
  TChartControls Controls;
  // The seabed class editor's menu entry (made with the tools menu): the
  // show and the setup dialog enable it by the seabed class switch.
  QAction* SeabedEditorEntry = nullptr;

  // The shared services (see above).
  TSceneHeights* Heights = &ownHeights_;
  TChartMenus* Menus = &ownMenus_;
  TFollowBoat* Follow = &ownFollow_;
  TChartMap* Map = &ownMap_;
  // The map's owner going: the areas left ask nothing of it.
  void DropMap(const TChartMap* map) {
    if (Map == map) Map = &ownMap_;
  }
  TSharedCalls Calls;
  TChartClock Clock;
  TDialogRunner Dialogs;
  // The camera the 3D view draws with (null without a viewer).
  sg::Camera* CurrentCamera() const;

 private:
  TSceneHeights ownHeights_{*this};
  TChartMenus ownMenus_{*this};
  TFollowBoat ownFollow_;
  TChartMap ownMap_;
};

}  // namespace hx::chart
