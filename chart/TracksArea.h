#pragma once
// The chart window's live boat and net tracks: "Track Boat" (F9) and "Track
// Net" (F10), the commands to the track recorder (a thread of its own), its
// messages, the lines drawn from its point lists and hidden outside the
// raster, the tracking lamps and their menu, the default track colours, the
// limit question, and the marks panel's style onto a live track.
//
// It owns the recorder, the actions, lamps, menu and lines; what it asks of
// the rest of the window goes through TNeeds.
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "chart/ChartContext.h"
#include "foundation/Records.h"

class QAction;
class QFrame;
class QMenu;
class QPoint;
class QString;
class QWidget;

namespace hx {
namespace sg {
class Lines;
class Frustum;
}  // namespace sg
namespace scene {
class TMarksLines;
class TTrackLines;
}  // namespace scene
}  // namespace hx

namespace hx::chart {

class TTracksArea {
 public:
  // What the tracks ask of the rest of the window. The defaults answer as a
  // window without that part would, so a test's fake gives only what it
  // looks at.
  class TNeeds {
   public:
    virtual ~TNeeds() = default;
    // The marks and lines drawn again (after the recorder took a jump).
    virtual void RefreshMarkLines() {}
    // The last lamp of the tool row; the tracking lamps follow it.
    virtual QWidget* LastToolRowLamp() const { return nullptr; }
    // Opens a menu at a screen point (the window's menu hook).
    virtual void PopupMenu(QMenu& /*menu*/, const QPoint& /*at*/) {}
    // The colour chooser tests put in the window's place (empty: the dialog).
    // The marks panel for a live track: its title and record, and the track
    // it edits (1 boat, 2 net).
    virtual void ShowTrackInMarksPanel(const std::string& /*title*/, const TMarkRecord& /*record*/, int /*target*/) {}
    // The marks panel's swatch colour and text (read from the panel when it
    // is open).
    virtual void MarksPanelStyle(int32_t& /*colour*/, std::string& /*text*/) {}
  };

  // The actions, lamps and menu are made by CreateTrackActions, on the
  // context's window with the lamps on toolRow.
  TTracksArea(TChartContext& ctx, TNeeds& needs, QWidget* toolRow);
  ~TTracksArea();
  TTracksArea(const TTracksArea&) = delete;
  TTracksArea& operator=(const TTracksArea&) = delete;

  // Live boat and net tracks. The area owns the recorder; it never frees
  // itself, and a recorder whose loop died is joined and replaced on the
  // next start.
  struct TrackRecorderDeleter {
    void operator()(scene::TTrackLines* t) const;
  };
  // The recorder while one runs.
  scene::TTrackLines* TrackRecorder() const { return FTrackLines.get(); }
  // "Track Boat" (F9), "Track Net" (F10), the tracking lamps and their menu.
  QAction* TrackBoatAction() const { return actTrackBoat; }
  QAction* TrackNetAction() const { return actTrackNet; }
  QFrame* BoatTrackingLamp() const { return shpBoatTracking; }
  QFrame* NetTrackingLamp() const { return shpNetTracking; }
  QMenu* TrackLinesMenu() const { return ppmTrackLines; }
  // The live tracks' lines in the scene (tests put their own).
  sg::Lines* BoatTrackLine() const { return FBoatTrackLine; }
  sg::Lines* NetTrackLine() const { return FNetTrackLine; }
  void SetBoatTrackLine(sg::Lines* line) { FBoatTrackLine = line; }
  void SetNetTrackLine(sg::Lines* line) { FNetTrackLine = line; }
  // The current track colours (Windows colour values); the settings table
  // loads and resets them in place.
  int32_t BoatTrackColour() const { return FBoatTrackColour; }
  int32_t NetTrackColour() const { return FNetTrackColour; }
  int32_t* BoatTrackColourSetting() { return &FBoatTrackColour; }
  int32_t* NetTrackColourSetting() { return &FNetTrackColour; }
  // The boat indicator's colour (red 255, green 65280).
  int32_t BoatIndicatorColour() const { return FBoatIndicatorColour; }
  // The copy of the finished boat track, taken before it is stored.
  const TMarkRecord& BoatTrackRecord() const { return FBoatTrackRecord; }
  // The recorder's poll period (tests shorten it).
  void SetTrackCycleMs(int ms) { FTrackCycleMs = ms; }
  void CreateTrackActions();
  void SetTracking(int code);
  void TrackLinesMessage(int code);
  void TrackRecorderFailed(const QString& text);
  void DrawBoatTrack();
  void DrawNetTrack();
  void actTrackBoatExecute();
  void actTrackNetExecute();
  void AskSaveBoatTrack();
  void AskSaveNetTrack();
  void UpdateTrackVisibility();
  void SetIndicator(QFrame* shape, int32_t& colour, int32_t value);
  void DrawTrack(bool boat);
  // The marks panel for a live track (0 boat, 1 net); the panel's colour and
  // text back onto the live track.
  void ShowTrackDetails(int which);
  // The limit question of a track (0 boat, 1 net): true when it stopped the
  // track (saved or not), false when it keeps recording.
  bool AskTrackLimit(int which);
  // Runs the limit dialog with its text; returns its modal result (tests
  // replace it; the dialog answers "continue" itself after 120 s).
  std::function<int(const std::string& text)> RunTrackLimitDialog;
  // "Default Colours": the current track colour and its per-user setting.
  void mnuTrackBoatColourClick();
  void mnuTrackNetColourClick();
  void ChooseTrackColour(int32_t& colour, const char* key);
  void shpBoatTrackingMouseDown(QFrame* shape, const QPoint& at);
  void UpdateTrackColourSwatches();
  // The marks panel's colour and text onto the live boat or net track.
  void ApplyBoatTrackStyle();
  void ApplyNetTrackStyle();

  // ---- asked by ShowClose
  // The close: the recorder told the window closes; the running tracks
  // asked for (or saved unasked: net first, then boat); the recorder given up
  // to waitMs to finish what it was told, then ended (true when the wait ran
  // out). EndTrackRecorder ends the recorder's loop and joins it.
  void MarkTracksClosing();
  void EndRunningTracks(bool unasked);
  bool CloseTrackRecorder(int waitMs);
  void EndTrackRecorder();
  // ---- asked by Settings
  // The live track lines take the record's track width.
  void ApplyTrackWidth();

  // ---- asked by BoatNet and Cameras
  // The "Track Net" key allowed or not; the net track being recorded.
  void AllowNetTracking(bool on);
  bool NetTrackRunning() const;
  // ---- asked by Cameras
  // The boat's and net's track lines hidden (the area is left).
  void HideTrackLines();

 private:
  std::unique_ptr<scene::TTrackLines, TrackRecorderDeleter> FTrackLines;
  QAction* actTrackBoat = nullptr;
  QAction* actTrackNet = nullptr;
  QFrame* shpBoatTracking = nullptr;
  QFrame* shpNetTracking = nullptr;
  sg::Lines* FBoatTrackLine = nullptr;
  sg::Lines* FNetTrackLine = nullptr;
  sg::Frustum* frtBoatStart = nullptr;
  sg::Frustum* frtNetStart = nullptr;
  int32_t FBoatTrackColour = 255, FNetTrackColour = 16711680;
  // The indicators' colours (red 255, green 65280).
  int32_t FBoatIndicatorColour = 255, FNetIndicatorColour = 255;
  // Copies of the finished tracks, taken before they are stored.
  TMarkRecord FBoatTrackRecord, FNetTrackRecord;
  int FTrackCycleMs = 1500;
  QMenu* ppmTrackLines = nullptr;
  QAction* mnuTrackBoatColour = nullptr;
  QAction* mnuTrackNetColour = nullptr;
  TChartContext& ctx_;
  TNeeds& needs_;
  QWidget* toolRow_;
  // The receiver of the actions', menu's and recorder's signals and the
  // parent of the lamps' event filters: they end with the area.
  QObject guard_;
};

}  // namespace hx::chart
