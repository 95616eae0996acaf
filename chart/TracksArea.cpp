// The chart window's side of the live boat and net tracks: the commands to
// the track recorder, its messages, and the lines drawn from its point lists.
#include <QAction>
#include <QBoxLayout>
#include <QColorDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QFrame>
#include <QLabel>
#include <chrono>

#include "chart/ToolRowLayout.h"
#include "chart/TracksArea.h"
#include "controls/Prompt.h"
#include "foundation/DateTime.h"
#include "foundation/KVXFunctions.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "mapedit/ChartWindow.h"
#include "mapedit/MessageDialogs.h"
#include "mapedit/TimerDialogs.h"
#include "platform/gui/GuardedWait.h"
#include "scene/MarksLines.h"
#include "scene/TrackLines.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "store/BitmapHDS.h"
#include "store/Q7TDataModule.h"

namespace hx::chart {

namespace {
// Colours here are Windows values with red in the lowest byte: 255 is pure red, 65280 (0x00FF00)
// full green and 32768 (0x008000) a darker green.
constexpr int32_t kRed = 255, kGreen = 65280, kLimitGreen = 32768;
const char* const kAskSaveBoat = "Do you wish to save your boat track line?";
const char* const kAskSaveNet = "Do you wish to save your net track line?";
// The two saving texts also identify the progress dialog: CloseProgressShowing compares them with
// its message to tell which track it is showing.
const char* const kSavingBoat = "Saving boat trackline please wait...";
const char* const kSavingNet = "Saving net trackline please wait...";

// A press on a tracking lamp opens the track menu.
class LampMouse : public QObject {
 public:
  LampMouse(TTracksArea& w, QFrame* lamp, QObject* parent) : QObject(parent), w_(w), lamp_(lamp) {}

 protected:
  // The press is passed on to the base filter after the menu request, so the lamp still gets its
  // own mouse event.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress)
      w_.shpBoatTrackingMouseDown(lamp_, static_cast<QMouseEvent*>(e)->position().toPoint());
    return QObject::eventFilter(watched, e);
  }

 private:
  TTracksArea& w_;
  QFrame* lamp_;
};

// Closes the progress dialog only while it still shows this text. If the net's saving text has
// replaced the boat's, the end of the boat track leaves the dialog open.
void CloseProgressShowing(const char* text) {
  if (TdlgProgress* p = TdlgProgress::Current(); p && p->Message() == text) p->close();
}
}  // namespace

// Defined here because the header only forward-declares TTrackLines, and delete needs the complete
// type.
void TTracksArea::TrackRecorderDeleter::operator()(scene::TTrackLines* t) const { delete t; }

TTracksArea::TTracksArea(TChartContext& ctx, TNeeds& needs, QWidget* toolRow)
    : ctx_(ctx), needs_(needs), toolRow_(toolRow) {}

// Members are destroyed in reverse order of declaration: guard_ goes first and takes the signal
// connections and lamp filters with it, then FTrackLines deletes the recorder.
TTracksArea::~TTracksArea() = default;

void TTracksArea::CreateTrackActions() {
  // actTrackBoat doubles as the "already made" flag, so SetTracking and the key handlers can call
  // this every time without adding a second set.
  if (actTrackBoat) return;
  QWidget* window = ctx_.Window;
  actTrackBoat = new QAction("Track Boat", window);
  actTrackBoat->setCheckable(true);
  actTrackBoat->setShortcut(Qt::Key_F9);
  actTrackBoat->setShortcutContext(Qt::WindowShortcut);
  // Adding the action to the window is what makes its shortcut work while the track menu is
  // closed.
  window->addAction(actTrackBoat);
  // Connected to triggered, which setChecked does not emit. Code that unchecks the action, such as
  // AskTrackLimit, therefore does not bring up the save question.
  QObject::connect(actTrackBoat, &QAction::triggered, &guard_, [this] { actTrackBoatExecute(); });
  actTrackNet = new QAction("Track Net", window);
  actTrackNet->setCheckable(true);
  actTrackNet->setShortcut(Qt::Key_F10);
  actTrackNet->setShortcutContext(Qt::WindowShortcut);
  actTrackNet->setEnabled(false);  // enabled while the net is in use and the view follows the boat
  window->addAction(actTrackNet);
  QObject::connect(actTrackNet, &QAction::triggered, &guard_, [this] { actTrackNetExecute(); });
  shpBoatTracking = new QFrame(window);
  shpNetTracking = new QFrame(window);
  // The tracking lamps sit beside the data lamps of the tool bar.
  auto* row = toolRow_ ? qobject_cast<QBoxLayout*>(toolRow_->layout()) : nullptr;
  QWidget* lastLamp = needs_.LastToolRowLamp();
  // With the last lamp at index 5, the boat lamp goes in at 6 and the net lamp at 7. Without a row
  // or a last lamp the index is -1 and both lamps stay hidden.
  const int at = row && lastLamp ? row->indexOf(lastLamp) : -1;
  for (QFrame* f : {shpBoatTracking, shpNetTracking}) {
    f->setFixedSize(12, 12);
    f->setToolTip(f == shpBoatTracking ? "Boat tracking" : "Net tracking");
    if (at >= 0) {
      row->insertWidget(at + (f == shpBoatTracking ? 1 : 2), f);
      ToolRowLayout::keepWithPrevious(f);  // with the other lamps
    } else {
      f->hide();
    }
  }
  SetIndicator(shpBoatTracking, FBoatIndicatorColour, kRed);
  SetIndicator(shpNetTracking, FNetIndicatorColour, kRed);
  for (QFrame* f : {shpBoatTracking, shpNetTracking}) f->installEventFilter(new LampMouse(*this, f, &guard_));

  ppmTrackLines = new QMenu(window);
  ppmTrackLines->setObjectName("ppmTrackLines");
  // The menu holds the same action objects as the shortcuts, so check marks and enabled states
  // agree without extra code.
  ppmTrackLines->addAction(actTrackBoat);
  ppmTrackLines->addAction(actTrackNet);
  QMenu* colours = ppmTrackLines->addMenu("Default Colours");
  mnuTrackBoatColour = colours->addAction("Track Boat...");
  mnuTrackNetColour = colours->addAction("Track Net...");
  QObject::connect(mnuTrackBoatColour, &QAction::triggered, &guard_, [this] { mnuTrackBoatColourClick(); });
  QObject::connect(mnuTrackNetColour, &QAction::triggered, &guard_, [this] { mnuTrackNetColourClick(); });
  UpdateTrackColourSwatches();
}

// The items show a swatch of the current track colour.
void TTracksArea::UpdateTrackColourSwatches() {
  // Unpacks a Windows colour value, lowest byte first: the net default 16711680 (0xFF0000) gives
  // red 0, green 0, blue 255.
  auto swatch = [](int32_t c) {
    QPixmap pm(16, 16);
    pm.fill(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    // The one-pixel pen makes a 15 by 15 rectangle cover the outer edge of the 16 by 16 pixmap.
    // The temporary painter ends with this statement, before the pixmap becomes an icon.
    QPainter(&pm).drawRect(0, 0, 15, 15);
    return QIcon(pm);
  };
  if (mnuTrackBoatColour) mnuTrackBoatColour->setIcon(swatch(FBoatTrackColour));
  if (mnuTrackNetColour) mnuTrackNetColour->setIcon(swatch(FNetTrackColour));
}

void TTracksArea::shpBoatTrackingMouseDown(QFrame* shape, const QPoint& at) {
  if (!ppmTrackLines || !shape) return;
  const int toolHeight = toolRow_ ? toolRow_->height() : 0;
  // Places the menu relative to the press: with a tool row 40 high it opens 20 pixels to the left
  // and 30 below.
  const QPoint global = shape->mapToGlobal(at) + QPoint(-20, toolHeight - 10);
  needs_.PopupMenu(*ppmTrackLines, global);
}

// A track's default colour from the colour dialog, stored under key.
void TTracksArea::ChooseTrackColour(int32_t& colour, const char* key) {
  // The choice is made on a copy, so a cancelled dialog leaves the caller's colour untouched.
  int32_t c = colour;
  const std::function<bool(int32_t&)>& ChooseColour = ctx_.Dialogs.ChooseColour;
  // A chooser set in the context's dialogs takes the place of the Qt dialog. Both return false for
  // "cancelled" and otherwise leave the new value in c.
  const bool chosen = ChooseColour ? ChooseColour(c) : [&] {
    const QColor q = QColorDialog::getColor(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), ctx_.Window);
    if (!q.isValid()) return false;
    // Packs the colour back with red lowest: red 255, green 128, blue 0 becomes 255 + 128 * 256 =
    // 33023.
    c = q.red() | (q.green() << 8) | (q.blue() << 16);
    return true;
  }();
  if (!chosen) return;
  colour = c;
  // Only the default, its setting and the swatch change here. A line already on screen keeps its
  // colour until a start command (4 or 14) sets it again.
  WriteUserSetting(key, "i", int64_t(c));
  UpdateTrackColourSwatches();
}

void TTracksArea::mnuTrackBoatColourClick() { ChooseTrackColour(FBoatTrackColour, "BoatTrackColour"); }

void TTracksArea::mnuTrackNetColourClick() { ChooseTrackColour(FNetTrackColour, "NetTrackColour"); }

bool TTracksArea::AskTrackLimit(int which) {
  const std::string text =
      which == 0 ? "Boat track line has reached maximum length." : "Net track line has reached maximum length.";
  // Starts as a result that means "continue"; only mrYes and mrNo stop the track.
  int result = mrOk;
  if (RunTrackLimitDialog) {
    result = RunTrackLimitDialog(text);
  } else {
    TdlgTimerDialog dialog(ctx_.Window);
    dialog.lblTmrDialog->setText(QString::fromStdString(text));
    result = dialog.exec();
  }
  QAction* action = which == 0 ? actTrackBoat : actTrackNet;
  if (result != mrYes && result != mrNo) return false;  // continue, also when the count ran out
  // Unchecked before the command is sent, so CloseTrackRecorder and NetTrackRunning count the
  // track as stopped from here on.
  if (action) action->setChecked(false);
  // Yes saves the track (7 boat, 17 net) and No discards it (8 boat, 18 net).
  if (result == mrYes)
    SetTracking(which == 0 ? 7 : 17);
  else
    SetTracking(which == 0 ? 8 : 18);
  return true;
}

void TTracksArea::SetIndicator(QFrame* shape, int32_t& colour, int32_t value) {
  // The colour is stored even without a lamp widget, so the indicator value can be read in either
  // case.
  colour = value;
  if (!shape) return;
  const unsigned c = unsigned(value);
  shape->setStyleSheet(QString("background:rgb(%1,%2,%3);border-radius:6px;")
                           .arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF));
}

// Carries out a track command. Boat codes are 4 start, 6 draw, 7 save, 8 clear and 9 empty the
// line; the net uses the same codes plus 10, and 1 ends the recorder. Start, save and clear only
// set a requested state; the recorder's results come back through TrackLinesMessage.
void TTracksArea::SetTracking(int code) {
  CreateTrackActions();
  // The recorder is made on demand by any code except 1, so a request to end it does not start one
  // first.
  if (!FTrackLines && code != 1) {
    auto* t = new scene::TTrackLines();
    FTrackLines.reset(t);
    t->SetCycleMs(FTrackCycleMs);
    t->SetDatabaseName(ctx_.Data ? ctx_.Data->DatabaseName() : ConfigRecord.DefaultDB);
    t->ResetStates();
    // The inputs are read, changed and written back as a whole, so fields not set here keep the
    // recorder's own values.
    scene::TTrackInputs in = t->Inputs();
    in.BoatColour = FBoatTrackColour;
    in.NetColour = FNetTrackColour;
    in.NetInUse = ctx_.State.FNetInUse;
    in.PlotFilter = ctx_.Face ? ctx_.Face->PlotFilter() : 0;
    // A distance of zero or less in the settings is replaced by 50.
    in.TrackMetres = ctx_.Settings->TrackMetres > 0 ? ctx_.Settings->TrackMetres : 50;
    t->SetInputs(in);
    // Delivered on this (the recorder object's) thread: codes 3 and 12 make
    // the recorder wait for the handler, the others are queued.
    QObject::connect(t, &scene::TTrackLines::TrackMessage, &guard_, [this](int c) { TrackLinesMessage(c); });
    QObject::connect(t, &scene::TTrackLines::TrackError, &guard_,
                     [this](const QString& text) { TrackRecorderFailed(text); });
    if (sg::Scene* Scene = ctx_.Scene) {
      // The start marker answers a pick by its own name.
      auto setup = [&](sg::Lines*& line, sg::Frustum*& start, int32_t colour, const char* name, const char* startName) {
        // The line and its start marker stay in the scene when a recorder ends. A later recorder
        // finds them here and only resets them.
        if (!line) {
          line = Scene->root().addNew<sg::Lines>(QString(name));
          start = line->addNew<sg::Frustum>(QString(startName));
        }
        line->antiAliased = true;
        line->lineColour = sg::colourFromWin(unsigned(colour));
        line->nodesVisible = false;
        // Hidden until DrawTrack places the first point and makes it visible.
        line->visible = false;
        line->nodes.clear();
        start->material().diffuse = sg::colourFromWin(unsigned(colour));
      };
      setup(FBoatTrackLine, frtBoatStart, FBoatTrackColour, "BoatTrackLine", "frtBoatStart");
      setup(FNetTrackLine, frtNetStart, FNetTrackColour, "NetTrackLine", "frtNetStart");
    }
    // Started last, so the inputs, connections and scene lines are in place before the recorder's
    // loop runs.
    t->start();
  }
  // Null only for code 1 with no recorder running, since the block above makes one for every other
  // code.
  scene::TTrackLines* t = FTrackLines.get();
  switch (code) {
    case 1:
      FTrackLines.reset();  // asks the loop to end and joins it
      break;
    case 4:
      if (!t) break;
      // Sets the track's own colour again, because a previous track may have left the line in the
      // limit green.
      if (FBoatTrackLine) FBoatTrackLine->lineColour = sg::colourFromWin(unsigned(FBoatTrackColour));
      // UpdateTrackVisibility may have set this to 0 for an earlier track, and DrawTrack draws
      // nothing while it is 0.
      t->BoatLineShown = 1;
      t->BoatState = scene::tsStartRequested;
      SetIndicator(shpBoatTracking, FBoatIndicatorColour, kGreen);
      break;
    case 6:
      DrawBoatTrack();
      break;
    case 7:
      // Only the request is made here. Line, lamp and action change when the recorder reports the
      // track saved and cleared.
      if (t) t->BoatState = scene::tsSaveRequested;
      break;
    case 8:
      if (t) t->BoatState = scene::tsClearRequested;
      break;
    case 9:
      if (FBoatTrackLine) FBoatTrackLine->nodes.clear();
      break;
    case 14:
      if (!t) break;
      if (FNetTrackLine) FNetTrackLine->lineColour = sg::colourFromWin(unsigned(FNetTrackColour));
      t->NetLineShown = 1;
      t->NetState = scene::tsStartRequested;
      SetIndicator(shpNetTracking, FNetIndicatorColour, kGreen);
      break;
    case 16:
      DrawNetTrack();
      break;
    case 17:
      if (t) t->NetState = scene::tsSaveRequested;
      break;
    case 18:
      if (t) t->NetState = scene::tsClearRequested;
      break;
    case 19:
      if (FNetTrackLine) FNetTrackLine->nodes.clear();
      break;
    default:
      break;  // 2 and 3 (suspend, resume) have no meaning for a thread we own
  }
}

// A recorder whose loop ended on an error is joined here; both tracks come
// back stopped, and the next start makes a new recorder.
void TTracksArea::TrackRecorderFailed(const QString&) {
  FTrackLines.reset();
  for (QAction* a : {actTrackBoat, actTrackNet}) {
    if (!a) continue;
    a->setChecked(false);
    // The boat can be started again at once; the net only while it is in use.
    a->setEnabled(a == actTrackBoat || ctx_.State.FNetInUse);
  }
  if (FBoatTrackLine) {
    FBoatTrackLine->nodes.clear();
    FBoatTrackLine->visible = false;
  }
  if (FNetTrackLine) {
    FNetTrackLine->nodes.clear();
    FNetTrackLine->visible = false;
  }
  SetIndicator(shpBoatTracking, FBoatIndicatorColour, kRed);
  SetIndicator(shpNetTracking, FNetIndicatorColour, kRed);
}

void TTracksArea::DrawBoatTrack() { DrawTrack(true); }
void TTracksArea::DrawNetTrack() { DrawTrack(false); }

// Brings the scene line up to date with the recorder's point list by adding only the points that
// have no node yet. An early return loses nothing: the points stay in the list and the next
// successful call adds them.
void TTracksArea::DrawTrack(bool boat) {
  scene::TTrackLines* t = FTrackLines.get();
  sg::Lines* line = boat ? FBoatTrackLine : FNetTrackLine;
  TKVTBitmapHDS* FHeightSource = ctx_.HeightSource;
  scene::TMarksLines* MarksLines = ctx_.MarksLines;
  if (!t || !line || !FHeightSource || !MarksLines || FHeightSource->LoaderState != 2) return;
  if ((boat ? t->BoatLineShown.load() : t->NetLineShown.load()) == 0) return;
  // A draw message that is handled after the track was cleared must not put its points back on
  // screen.
  if ((boat ? t->BoatState.load() : t->NetState.load()) == scene::tsCleared) return;
  scene::TTrackPointList& list = boat ? t->BoatPoints : t->NetPoints;
  // The recorder works on this list from its own thread, so the lock is held for the whole loop.
  std::lock_guard<std::mutex> g(list.Lock);
  // Fewer points than nodes means the list was emptied or shortened, so the line is rebuilt from
  // the first point.
  if (list.Points.size() < line->nodes.size()) line->nodes.clear();
  // The node count is the index of the next point to draw: with 10 nodes and 12 points, only
  // points 10 and 11 are added.
  for (size_t i = line->nodes.size(); i < list.Points.size(); ++i) {
    const scene::TTrackPoint& p = list.Points[i];
    QVector3D at = MarksLines->LatLongToScene(p.Latitude, p.Longitude, 0);
    // The terrain height is raised by a fixed amount to keep the line clear of the surface.
    const float ground = ctx_.Heights->TerrainHeightAt(at.x(), at.z()) + float(ctx_.Heights->DepthToSceneHeight(5));
    float y = ground;
    // The boat's line follows the raised ground; the net's is drawn at its depth but not below
    // that ground. With raised ground at -30, a net at -45 is drawn at -30 and one at -12 stays at
    // -12.
    if (!boat) y = std::max(float(-ctx_.Heights->DepthToSceneHeight(p.Depth)), ground);
    at.setY(y);
    if (i == 0) {
      // The first point becomes the line's position and the nodes are offsets from it. With a
      // first point at (100, -20, 50), a second at (103, -20, 54) is stored as (3, 0, 4).
      line->setPosition(at);
      line->addNode({0, 0, 0});
      line->visible = true;
    } else {
      line->addNode(at - line->position());
    }
  }
}

// Shows or hides each recording track by whether its first or last point lies in the loaded
// raster. A track that only crosses the raster between those two points is hidden.
void TTracksArea::UpdateTrackVisibility() {
  scene::TTrackLines* t = FTrackLines.get();
  const TKVTBitmapHDS* FHeightSource = ctx_.HeightSource;
  if (!t || !FHeightSource) return;
  auto inside = [&](double lat, double lon) {
    // The raster's bounds keep longitudes as 0..360 (west of Greenwich + 360).
    const int32_t la = DegreesToMicro(false, lat), lo = DegreesToMicro(true, lon);
    // The comparisons are strict, so a point exactly on the border counts as outside.
    return la < FHeightSource->TopMicroLat && la > FHeightSource->BottomMicroLat &&
           lo > FHeightSource->LeftMicroLon && lo < FHeightSource->RightMicroLon;
  };
  auto update = [&](bool boat) {
    sg::Lines* line = boat ? FBoatTrackLine : FNetTrackLine;
    if (!line || (boat ? t->BoatState.load() : t->NetState.load()) != scene::tsRecording) return;
    // The start and the last recorded point, from the list itself: the
    // record's start position is only filled in when the track is saved.
    // A track without points yet has nowhere to be: it stays shown, so its
    // first point draws.
    bool in = false;
    {
      const scene::TTrackPointList& list = boat ? t->BoatPoints : t->NetPoints;
      // The inner block releases this lock before DrawTrack runs. DrawTrack takes the same mutex,
      // and locking it twice on one thread would hang.
      std::lock_guard<std::mutex> g(list.Lock);
      if (list.Points.empty()) return;
      in = inside(list.Points.front().Latitude, list.Points.front().Longitude) ||
           inside(list.Points.back().Latitude, list.Points.back().Longitude);
    }
    auto& shown = boat ? t->BoatLineShown : t->NetLineShown;
    // Emptied so that DrawTrack works out every position again against the current raster and
    // terrain.
    line->nodes.clear();
    if (in) {
      // Must be set before DrawTrack, which returns at once while it is 0.
      shown = 1;
      line->visible = true;
      DrawTrack(boat);
    } else {
      shown = 0;
      line->visible = false;
    }
  };
  update(true);
  update(false);
}

void TTracksArea::TrackLinesMessage(int code) {
  scene::TTrackLines* t = FTrackLines.get();
  // A queued message can still arrive after the recorder has been ended.
  if (!t) return;
  auto cleared = [&](bool boat) {
    CloseProgressShowing(boat ? kSavingBoat : kSavingNet);
    auto& state = boat ? t->BoatState : t->NetState;
    // Copied once, so that both comparisons below judge the same value.
    const int32_t s = state;
    if (s == scene::tsNone || s == scene::tsCleared)
      SetIndicator(boat ? shpBoatTracking : shpNetTracking, boat ? FBoatIndicatorColour : FNetIndicatorColour, kRed);
    SetTracking(boat ? 9 : 19);
    sg::Lines* line = boat ? FBoatTrackLine : FNetTrackLine;
    if (line) line->visible = false;
    QAction* a = boat ? actTrackBoat : actTrackNet;
    if (a) {
      a->setChecked(false);
      a->setEnabled(true);
    }
    state = scene::tsNone;
  };
  auto saved = [&](bool boat) {
    TMarkRecord& r = boat ? FBoatTrackRecord : FNetTrackRecord;
    // The copy outlives the recorder, and ShowTrackDetails falls back to it when none is running.
    r = boat ? t->SavedBoatTrack() : t->SavedNetTrack();
    scene::TMarksLines* MarksLines = ctx_.MarksLines;
    if (!MarksLines) return;
    // Has to come before the search, which finds the new entry in MarkTable by its key.
    MarksLines->AddToMarkTable(r);
    // The search starts at index 1 and stops at the end marker or at the first matching key.
    for (int i = 1; i < kMarkTableSize; ++i) {
      if (MarkTable[size_t(i)].MarkType == mtEndOfTable) break;
      if (MarkTable[size_t(i)].Key == r.Key) {
        try {
          // If showing the line fails, the error is reported and the track stays in the mark
          // table.
          MarksLines->ShowTrackline(i);
        } catch (const std::exception& e) {
          ShowError(e.what());
        }
        break;
      }
    }
  };
  auto limit = [&](bool boat) {
    auto& ls = boat ? t->BoatLimitState : t->NetLimitState;
    sg::Lines* line = boat ? FBoatTrackLine : FNetTrackLine;
    if (ls == 1) {
      // Changed before the question is asked, so while it stays at 2 further dropped points
      // shorten the line without asking again.
      ls = 2;
      // When the user stops the track, the line is left as it is until the recorder reports it
      // cleared.
      if (AskTrackLimit(boat ? 0 : 1)) return;
    }
    // The track keeps recording: its oldest point goes.
    if (line) {
      line->lineColour = sg::colourFromWin(unsigned(kLimitGreen));
      if (!line->nodes.empty()) {
        // Nodes are relative to the first point, which moves to the next one.
        const QVector3D shift = line->nodes.size() > 1 ? line->nodes[1] : QVector3D();
        line->nodes.erase(line->nodes.begin());
        for (auto& n : line->nodes) n -= shift;
        line->setPosition(line->position() + shift);
      }
    }
  };
  switch (code) {
    case scene::tcNetPointAdded: DrawNetTrack(); break;
    case scene::tcNetCleared: cleared(false); break;
    case scene::tcNetPointDropped: limit(false); break;
    case scene::tcNetSaved: saved(false); break;
    case scene::tcBoatPointAdded: DrawBoatTrack(); break;
    case scene::tcBoatCleared: cleared(true); break;
    case scene::tcBoatPointDropped: limit(true); break;
    case scene::tcBoatSaved: saved(true); break;
    case scene::tcJumpAccepted: needs_.RefreshMarkLines(); break;
    case scene::tcNetSaving:
    case scene::tcBoatSaving: {
      // Both tracks share this one dialog, so the later message replaces the earlier text.
      TdlgProgress& p = TdlgProgress::Instance();
      p.SetMessage(code == scene::tcBoatSaving ? kSavingBoat : kSavingNet);
      // show returns at once, which leaves this thread free to handle the recorder's next
      // messages.
      p.show();
      break;
    }
    default: break;
  }
}

// Leaves the action checked. It is unchecked when the recorder reports the track cleared, which is
// what CloseTrackRecorder waits for.
void TTracksArea::AskSaveBoatTrack() {
  if (!actTrackBoat || !actTrackBoat->isChecked()) return;
  SetTracking(AskYesNo(kAskSaveBoat, PromptIcon::Question) ? 7 : 8);
}

void TTracksArea::AskSaveNetTrack() {
  if (!actTrackNet || !actTrackNet->isChecked()) return;
  SetTracking(AskYesNo(kAskSaveNet, PromptIcon::Information) ? 17 : 18);
}

void TTracksArea::actTrackBoatExecute() {
  CreateTrackActions();
  // Qt switches the check mark before it emits triggered, so "checked" means the user has just
  // asked to start.
  if (actTrackBoat->isChecked()) {
    SetTracking(4);
    return;
  }
  // The track keeps recording while the question is open, because its state changes only after the
  // answer.
  SetTracking(AskYesNo(kAskSaveBoat, PromptIcon::Question) ? 7 : 8);
  actTrackBoat->setEnabled(false);  // until the recorder reports the track cleared
}

void TTracksArea::actTrackNetExecute() {
  CreateTrackActions();
  if (actTrackNet->isChecked()) {
    SetTracking(14);
    return;
  }
  SetTracking(AskYesNo(kAskSaveNet, PromptIcon::Question) ? 17 : 18);
  actTrackNet->setEnabled(false);
}

// ---- the marks panel on a live track ---------------------------------------------------------

void TTracksArea::ShowTrackDetails(int which) {
  if (which != 0 && which != 1) return;
  // The live record, the one a later save stores.
  scene::TTrackLines* t = FTrackLines.get();
  const TMarkRecord r = t ? (which == 0 ? t->BoatTrackRecord() : t->NetTrackRecord())
                          : (which == 0 ? FBoatTrackRecord : FNetTrackRecord);
  // The panel numbers its targets from 1, so boat 0 becomes 1 and net 1 becomes 2.
  needs_.ShowTrackInMarksPanel(which == 0 ? "Boat Track" : "Net Track", r, which + 1);
}

void TTracksArea::ApplyBoatTrackStyle() {
  // An exception ends the update quietly, and whatever was set before it stays set.
  try {
    int32_t colour = 0;
    std::string text;
    needs_.MarksPanelStyle(colour, text);
    // Also the colour for the next start in this session, but unlike ChooseTrackColour it is not
    // written to the user settings.
    FBoatTrackColour = colour;
    if (FTrackLines) FTrackLines->SetTrackStyle(0, colour, text);
    const sg::Colour c = sg::colourFromWin(unsigned(FBoatTrackColour));
    if (FBoatTrackLine) FBoatTrackLine->lineColour = c;
    if (frtBoatStart) frtBoatStart->material().diffuse = c;
  } catch (...) {
  }
}

void TTracksArea::ApplyNetTrackStyle() {
  try {
    int32_t colour = 0;
    std::string text;
    needs_.MarksPanelStyle(colour, text);
    FNetTrackColour = colour;
    if (FTrackLines) FTrackLines->SetTrackStyle(1, colour, text);
    const sg::Colour c = sg::colourFromWin(unsigned(FNetTrackColour));
    if (FNetTrackLine) FNetTrackLine->lineColour = c;
    if (frtNetStart) frtNetStart->material().diffuse = c;
  } catch (...) {
  }
}

// ---- asked by ShowClose ------------------------------------------------------------------------

void TTracksArea::MarkTracksClosing() {
  if (FTrackLines) FTrackLines->SetClosing(true);
}

// Only makes the requests, net before boat. The recorder needs time afterwards to carry them out,
// which CloseTrackRecorder gives it.
void TTracksArea::EndRunningTracks(bool unasked) {
  if (actTrackNet && actTrackNet->isChecked()) {
    if (unasked) SetTracking(17);
    else AskSaveNetTrack();
  }
  if (actTrackBoat && actTrackBoat->isChecked()) {
    if (unasked) SetTracking(7);
    else AskSaveBoatTrack();
  }
}

// Waits until both actions are unchecked, the recorder stops or the time runs out, then ends the
// recorder in each case. The actions are unchecked by messages handled on this thread, so the wait
// depends on those still being delivered.
bool TTracksArea::CloseTrackRecorder(int waitMs) {
  bool timedOut = false;
  if (FTrackLines && FTrackLines->isRunning()) {
    // The steady clock keeps the limit correct even if the system time is changed during the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    WaitUntil([&] {
      const bool done = (!actTrackBoat || !actTrackBoat->isChecked()) && (!actTrackNet || !actTrackNet->isChecked());
      // FTrackLines is looked up on each pass because TrackRecorderFailed may release it during
      // the wait. This test comes before the time check, so a track that finishes right at the
      // limit is not reported as timed out.
      if (done || !FTrackLines || !FTrackLines->isRunning()) return true;
      if (std::chrono::steady_clock::now() > until) {
        timedOut = true;
        return true;
      }
      return false;
    });
  }
  if (FTrackLines) SetTracking(1);  // ends the loop and joins it
  return timedOut;
}

void TTracksArea::EndTrackRecorder() {
  // Ends the recorder without first waiting for open tracks to finish. The check also keeps
  // SetTracking from creating the actions and lamps when nothing is running.
  if (FTrackLines) SetTracking(1);
}

// ---- asked by Settings -------------------------------------------------------------------------

void TTracksArea::ApplyTrackWidth() {
  // Both lines are null until the first recorder is set up, hence the check in the loop.
  for (sg::Lines* l : {FBoatTrackLine, FNetTrackLine})
    if (l) l->lineWidth = float(ctx_.Settings->TrackWidth);
}

// ---- asked by BoatNet and Cameras

void TTracksArea::AllowNetTracking(bool on) {
  // Has no effect before CreateTrackActions, which makes the action disabled.
  if (actTrackNet) actTrackNet->setEnabled(on);
}

// Goes by the check mark, not the recorder's state: it turns false as soon as the user switches
// the track off, even while the save is still going on.
bool TTracksArea::NetTrackRunning() const { return actTrackNet && actTrackNet->isChecked(); }

void TTracksArea::HideTrackLines() {
  // Only the visible flag changes. Nodes and recording carry on, and UpdateTrackVisibility can
  // show a recording track again.
  for (sg::Lines* track : {FBoatTrackLine, FNetTrackLine})
    if (track) track->visible = false;
}

}  // namespace hx::chart
