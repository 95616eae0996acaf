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
  std::unique_ptr<scene::TTrackLines, TrackRecorderDeleter> FTrackLines;
  QAction* actTrackBoat = nullptr;  // "Track Boat" (F9)
  QAction* actTrackNet = nullptr;   // "Track Net" (F10)
  QFrame* shpBoatTracking = nullptr;
  QFrame* shpNetTracking = nullptr;
  sg::Lines* BoatTrackLine = nullptr;
  sg::Lines* NetTrackLine = nullptr;
  sg::Frustum* frtBoatStart = nullptr;
  sg::Frustum* frtNetStart = nullptr;
  // The current track colours (Windows colour values).
  int32_t FBoatTrackColour = 255, FNetTrackColour = 16711680;
  // The indicators' colours (red 255, green 65280).
  int32_t FBoatIndicatorColour = 255, FNetIndicatorColour = 255;
  // Copies of the finished tracks, taken before they are stored.
  TMarkRecord FBoatTrackRecord, FNetTrackRecord;
  // The recorder's poll period (tests shorten it).
  int FTrackCycleMs = 1500;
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
  QMenu* ppmTrackLines = nullptr;
  QAction* mnuTrackBoatColour = nullptr;
  QAction* mnuTrackNetColour = nullptr;
  void UpdateTrackColourSwatches();
  // The marks panel's colour and text onto the live boat or net track.
  void ApplyBoatTrackStyle();
  void ApplyNetTrackStyle();

  // ---- asked by BoatNet and Cameras
  // The "Track Net" key allowed or not; the net track being recorded.
  void AllowNetTracking(bool on);
  bool NetTrackRunning() const;
  // ---- asked by Cameras
  // The boat's and net's track lines hidden (the area is left).
  void HideTrackLines();

 private:
  TChartContext& ctx_;
  TNeeds& needs_;
  QWidget* toolRow_;
  // The receiver of the actions', menu's and recorder's signals and the
  // parent of the lamps' event filters: they end with the area.
  QObject guard_;
};

}  // namespace hx::chart
