// The playback of recorded files and presets, the controlled simulator's
// spiral and ticks, and the output routing of played lines.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logger/LoggerTime.h"
#include "logger/NmeaRecorder.h"
#include "logger/SimPlayback.h"
#include "logger/SimUtil.h"
#include "logger/VirtualSim.h"
#include "logger/WakrelCore.h"
#include "logger/tests/LoggerTestSupport.h"

namespace hx::testing {
namespace {

// Returns the one QCoreApplication of the process, creating it on the first call unless one exists
// already. Qt keeps references to argc and argv for the life of the application, so they are
// static here; the object itself is never deleted. Tests that need Qt's event loop must call this
// first.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "logger_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  return *QCoreApplication::instance();
}

// Records what the playback hands on.
class RecordingHost : public SimPlaybackHost {
 public:
  struct Sent {
    std::string line;
    int selector;
  };
  std::vector<std::pair<std::string, bool>> processed;  // line, record flag
  std::vector<Sent> sent;
  std::vector<std::string> broadcast, messages, status;
  // Holds the latest text, not a list, so a test sees the progress of the last line played.
  std::string progress;
  int resets = 0;
  int broadcastOff = 0;
  // The answer given for whatever path the playback asks about; a test sets it to pose as the
  // recorder.
  bool recordingFile = false;
  bool terminating = false;

  void ProcessLine(const std::string& line, bool record) override { processed.emplace_back(line, record); }
  void SendToOutputs(const std::string& line, int selector) override { sent.push_back({line, selector}); }
  void Broadcast(const std::string& line) override { broadcast.push_back(line); }
  void StopBroadcasting() override { ++broadcastOff; }
  // A call with pass 0 leaves the text alone, so the progress of the last line can still be
  // checked after the playback has ended.
  void ShowProgress(bool, int pass, int line, int total) override {
    if (pass > 0) progress = SimProgressText(pass, line, total);
  }
  void SetStatusBar(const std::string& text) override { status.push_back(text); }
  void ResetShipRecord() override { ++resets; }
  void Message(const std::string& text) override { messages.push_back(text); }
  bool IsRecordingFile(const std::string&) override { return recordingFile; }
  bool Terminating() override { return terminating; }
};

// Plays a file of 20 numbered lines into a RecordingHost. With a delay of "0" the tests drive the
// playback themselves through Pump. The limit of RunUntil is the total held in host_.processed,
// not the lines of that call: after 27 lines, RunUntil(28) plays one more. Without a limit it
// returns only when the playback stops by itself.
class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    path_ = prefix_.path() + "/rec.txt";
    // Binary mode keeps the "\r\n" as written on every platform; the tests compare played lines
    // with their line ends.
    std::ofstream f(path_, std::ios::binary);
    for (int i = 1; i <= 20; ++i) f << "$GPLINE," << i << "\r\n";
    sim_.file.path = path_;
    sim_.file.delay = "0";
    sim_.preset.delay = "0";
  }
  // Runs the playback until it stops or `lines` have been processed.
  void RunUntil(size_t lines = SIZE_MAX) {
    while (sim_.IsRunning() && host_.processed.size() < lines) sim_.Pump(1);
  }
  // The index starts at 0 and runs over all passes since the last clear, so Line(27) is the 28th
  // line played. at() throws when too few lines were played, which fails the test instead of
  // reading past the end.
  std::string Line(size_t i) const { return host_.processed.at(i).first; }

  TempPrefix prefix_;
  std::string path_;
  RecordingHost host_;
  // Declared after host_ because it is built with a reference to it; members are destroyed in
  // reverse order, so the host outlives the playback.
  SimPlayback sim_{host_};
};

TEST_F(PlaybackTest, PlayOnceAndTwiceEndWithStopDownAndTheFileOpenAtItsEnd) {
  struct Case {
    SimPlayback::Times times;
    size_t lines;
  };
  for (const Case& c : {Case{SimPlayback::Times::Once, 20}, Case{SimPlayback::Times::Twice, 40}}) {
    // The checks below count from zero in both cases, so the lines of the case before must go.
    host_.processed.clear();
    sim_.file.times = c.times;
    sim_.StartFile();
    EXPECT_EQ(host_.status.front(), "Simulation Running");
    RunUntil();
    EXPECT_FALSE(sim_.IsRunning());
    ASSERT_EQ(host_.processed.size(), c.lines);
    EXPECT_EQ(Line(0), "$GPLINE,1\r\n");
    EXPECT_TRUE(host_.processed[0].second) << "played lines are recorded";
    EXPECT_EQ(Line(c.lines - 1), "$GPLINE,20\r\n");
    EXPECT_EQ(sim_.FileButton(), SimPlayback::Button::Stop);
    EXPECT_TRUE(sim_.FileOpen());
    EXPECT_EQ(host_.status.back(), "");
    EXPECT_GE(host_.broadcastOff, 1);
    // The file stays open at its end after a full playback. The second case therefore has to ask
    // for the start, or it would have nothing left to play.
    sim_.file.from = SimPlayback::From::Start;
  }
  // From the second case: the last line of pass 2. The loop number shown begins at 1.
  EXPECT_EQ(host_.progress, "Loop: 2 Rec#: 20 of 20");
  // "Continue" at the end of the file ends at once.
  host_.processed.clear();
  sim_.file.from = SimPlayback::From::Continue;
  sim_.StartFile();
  RunUntil();
  EXPECT_TRUE(host_.processed.empty());
  EXPECT_FALSE(sim_.IsRunning());
}

TEST_F(PlaybackTest, FromLineStartsAtThatLineAndCountsFromIt) {
  sim_.file.from = SimPlayback::From::Line;
  sim_.file.fromLine = "10";
  sim_.StartFile();
  RunUntil(1);
  EXPECT_EQ(Line(0), "$GPLINE,10\r\n");
  // The progress gives the line's place in the file, 10, although it is the first one played.
  EXPECT_EQ(host_.progress, "Loop: 1 Rec#: 10 of 20");
  RunUntil();
  EXPECT_EQ(host_.processed.size(), 11u);
  // No number skips nothing.
  host_.processed.clear();
  sim_.file.fromLine = "ten";
  sim_.StartFile();
  RunUntil(1);
  EXPECT_EQ(Line(0), "$GPLINE,1\r\n");
}

TEST_F(PlaybackTest, PauseThenContinueResumesAndPauseThenFromStartBeginsAgain) {
  sim_.file.times = SimPlayback::Times::Forever;
  sim_.StartFile();
  // 27 lines are one full pass of 20 and 7 of the next.
  RunUntil(27);  // the second pass, line 7
  sim_.PauseFile();
  EXPECT_FALSE(sim_.IsRunning());
  EXPECT_TRUE(sim_.Paused());
  EXPECT_TRUE(sim_.FileOpen());
  // Passes() counts the finished passes, so it is 1 while the progress text already speaks of loop
  // 2.
  EXPECT_EQ(sim_.Passes(), 1);

  sim_.file.from = SimPlayback::From::Continue;
  sim_.StartFile();
  RunUntil(28);
  EXPECT_EQ(Line(27), "$GPLINE,8\r\n");
  EXPECT_EQ(host_.progress, "Loop: 2 Rec#: 8 of 20");

  sim_.PauseFile();
  // Taken after the pause, so the comparison below covers just the restart.
  const int resets = host_.resets;
  sim_.file.from = SimPlayback::From::Start;
  sim_.StartFile();
  EXPECT_GT(host_.resets, resets) << "the ship record is cleared";
  RunUntil(29);
  EXPECT_EQ(Line(28), "$GPLINE,1\r\n");
  // A start from the beginning drops the pass count as well as the position; loop 2 has become
  // loop 1.
  EXPECT_EQ(host_.progress, "Loop: 1 Rec#: 1 of 20");

  // Stop ends it and closes the file.
  sim_.StopFile();
  EXPECT_FALSE(sim_.IsRunning());
  EXPECT_FALSE(sim_.FileOpen());
  EXPECT_FALSE(sim_.Paused());
}

TEST_F(PlaybackTest, MissingAndEmptyFiles) {
  sim_.file.path = prefix_.path() + "/none.txt";
  sim_.StartFile();
  EXPECT_FALSE(sim_.IsRunning());
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0], "Sim file does not exist");
  // A failed start must not leave the button looking as if a playback were running.
  EXPECT_EQ(sim_.FileButton(), SimPlayback::Button::Stop);

  sim_.StartPreset(prefix_.path() + "/none.txt");
  EXPECT_EQ(host_.messages.back(), "Sim file does not exist");
  EXPECT_FALSE(sim_.IsRunning());

  // An empty file repeated forever ends instead of spinning.
  const std::string empty = prefix_.path() + "/empty.txt";
  // Opening for output creates the file, and closing at once leaves it with no bytes.
  std::ofstream(empty).close();
  sim_.file.path = empty;
  sim_.file.times = SimPlayback::Times::Forever;
  sim_.StartFile();
  // RunUntil has no limit here, so a playback that kept looping over nothing would hang the test
  // rather than fail a check.
  RunUntil();
  EXPECT_FALSE(sim_.IsRunning());
  // A preset repeats without being told to, so it needs the same way out.
  sim_.StartPreset(empty);
  RunUntil();
  EXPECT_FALSE(sim_.IsRunning());
}

TEST_F(PlaybackTest, OutputOptionsInsertionAndRouting) {
  // 2: sent, never decoded.
  sim_.file.output = 2;
  sim_.file.routing = 0;
  sim_.StartFile();
  RunUntil();
  EXPECT_TRUE(host_.processed.empty());
  ASSERT_EQ(host_.sent.size(), 20u);
  // With routing 0 the line goes to selector 0.
  EXPECT_EQ(host_.sent[0].selector, 0);

  // 1 with an insertion: the next line is the inserted text, for both.
  host_.sent.clear();
  sim_.file.output = 1;
  sim_.file.from = SimPlayback::From::Start;
  // The text has no line end, and the checks below expect it to be passed on exactly as it stands
  // here.
  sim_.file.insert1 = "$GPGGA,011944,4109.137,S,17423.385,E,1,7,1.7,0,M,19,M,,";
  sim_.StartFile();
  // Requested before the first Pump, so it applies to the first line. StartFile itself has not
  // played anything yet.
  sim_.RequestInsert(1);
  RunUntil();
  ASSERT_EQ(host_.processed.size(), 20u);
  EXPECT_EQ(Line(0), sim_.file.insert1);
  EXPECT_EQ(host_.sent[0].line, sim_.file.insert1);
  EXPECT_EQ(Line(1), "$GPLINE,2\r\n");

  // 3: decoded and broadcast.
  host_.processed.clear();
  // The insertion was used up in the run before. Output 3 is checked at both ends, with each of
  // the 20 lines decoded and broadcast.
  sim_.file.output = 3;
  sim_.StartFile();
  RunUntil();
  EXPECT_EQ(host_.processed.size(), 20u);
  EXPECT_EQ(host_.broadcast.size(), 20u);
}

// The row is the routing option, the column the kind of line, and -1 means the line is not sent.
// Under option 5, for example, "$GP" and "$SD" go to 2, "$PSAP" and the remaining line to 1.
// Options 3 and 4 drop the roughness line too. A line of no known kind goes to 1 under every
// option but 0.
TEST(SimRouting, SelectorByOptionAndLine) {
  // Columns: "$GP", "$SD", "$PSAP" (the roughness talker), another line.
  const int expected[7][4] = {
      {0, 0, 0, 0},    // GP & SD to the same port
      {1, 2, 0, 1},    // GP first, SD second
      {2, 1, 0, 1},    // SD first, GP second
      {0, -1, -1, 1},  // GP only: no SD line
      {-1, 0, -1, 1},  // SD only: no GP line
      {2, 2, 1, 1},    // roughness first, rest second
      {-1, -1, 0, 1},  // roughness only
  };
  // One sample for each column, in the same order. The third counts as roughness because its
  // talker equals the last argument passed to SimOutputSelector.
  const char* lines[4] = {"$GPGGA,1", "$SDDBT,2", "$PSAP,3", "$IIMTW,4"};
  for (int option = 0; option < 7; ++option)
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(SimOutputSelector(option, lines[k], "PSAP"), expected[option][k])
          << "option " << option << " line " << lines[k];
}

TEST_F(PlaybackTest, PresetLoopsUntilStoppedAndTakesTheFileOfAPausedPlayback) {
  sim_.StartFile();
  RunUntil(5);
  // Pausing keeps the recorded file open, so the preset has to replace an open file and not merely
  // open its own.
  sim_.PauseFile();
  ASSERT_TRUE(sim_.FileOpen());

  const std::string preset = prefix_.path() + "/SIM1.txt";
  {
    std::ofstream f(preset, std::ios::binary);
    // Three lines are enough to see the loop: index 3 is the first line of the second round.
    for (int i = 1; i <= 3; ++i) f << "$SDDBT,,," << i << ",M,,F\r\n";
  }
  host_.processed.clear();
  sim_.preset.broadcast = true;
  sim_.StartPreset(preset);
  EXPECT_FALSE(sim_.Paused());
  EXPECT_EQ(sim_.OpenPath(), preset);
  // Ten lines are three full rounds and one more. A limit is needed because a preset does not end
  // by itself.
  RunUntil(10);
  EXPECT_EQ(Line(0), "$SDDBT,,,1,M,,F\r\n");
  EXPECT_EQ(Line(3), "$SDDBT,,,1,M,,F\r\n") << "a preset starts again at its end";
  EXPECT_EQ(host_.broadcast.size(), 10u);
  EXPECT_EQ(sim_.Running(), SimPlayback::Mode::Preset);
  sim_.StopPreset();
  EXPECT_FALSE(sim_.IsRunning());
  EXPECT_FALSE(sim_.FileOpen());
}

TEST_F(PlaybackTest, ShutdownAndTerminationEndAPlaybackBetweenLines) {
  sim_.file.times = SimPlayback::Times::Forever;
  sim_.StartFile();
  RunUntil(3);
  host_.terminating = true;
  // Under Forever with no line limit, only the host's terminating flag can end this loop.
  RunUntil();
  EXPECT_FALSE(sim_.IsRunning());
  const size_t played = host_.processed.size();
  // Three lines were played before the flag was set, so at most one more may slip through.
  EXPECT_LE(played, 4u);

  host_.terminating = false;
  sim_.file.from = SimPlayback::From::Start;
  sim_.StartFile();
  // The earlier lines were not cleared, so played + 2 asks for two new ones.
  RunUntil(played + 2);
  sim_.Shutdown();
  EXPECT_FALSE(sim_.IsRunning());
  EXPECT_FALSE(sim_.FileOpen());
}

TEST_F(PlaybackTest, LinesOfTheFileTheRecorderWritesAreNotRecordedAgain) {
  // The host now claims that the recorder is writing the very file being played, so each line must
  // arrive with its record flag clear, though it is still decoded.
  host_.recordingFile = true;
  sim_.StartFile();
  RunUntil();
  ASSERT_EQ(host_.processed.size(), 20u);
  for (const auto& p : host_.processed) EXPECT_FALSE(p.second);
}

TEST_F(PlaybackTest, TheTimerPlaysAtTheLineDelay) {
  // A delay of 1 leaves the work to the playback's timer. Nothing here calls Pump, so lines arrive
  // only while Qt handles events.
  sim_.file.delay = "1";
  sim_.StartFile();
  while (sim_.IsRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(host_.processed.size(), 20u);
}

// The real recorder: a playback of the day's own recording does not make it grow.
class PlaybackRecorderTest : public CoreTest {};

// The second half is the counterpart of the first: with the same core, settings and contents, but
// another path, the day's file must grow. Without it, the first check would also pass if recording
// were simply off.
TEST_F(PlaybackRecorderTest, PlayingTodaysRecordingLeavesItAsItWas) {
  App();
  TextLoggerView view;
  WakrelCore core(settings_, *ship_, view, clock_);
  settings_.chkSimLog = true;
  // The name comes from the test's clock, so the file written below is the day's own recording.
  const std::string file = NmeaRecorder::RecordingFileName(clock_.Now());
  // An ofstream does not create missing folders.
  std::filesystem::create_directories(NmeaRecorder::RecordingFolder());
  {
    std::ofstream f(file, std::ios::binary);
    for (int i = 0; i < 30; ++i) f << Nmea("SDDBT,,," + std::to_string(10 + i) + ",M,,F") << "\r\n";
  }
  const auto before = std::filesystem::file_size(file);
  CoreSimHost host(core, &core.Recorder());
  SimPlayback sim(host);
  sim.file.path = file;
  sim.file.delay = "0";
  sim.StartFile();
  while (sim.IsRunning()) sim.Pump();
  // Close the recorder before measuring, so that lines it still holds open or buffered count in
  // the size.
  core.Recorder().Close();
  EXPECT_EQ(std::filesystem::file_size(file), before);

  // Another file is recorded as it plays.
  const std::string other = prefix_.path() + "/other.txt";
  // A copy keeps the contents the same, leaving the path as the one difference between the two
  // runs.
  std::filesystem::copy_file(file, other);
  sim.file.path = other;
  sim.StartFile();
  while (sim.IsRunning()) sim.Pump();
  core.Recorder().Close();
  EXPECT_GT(std::filesystem::file_size(file), before);
}

// ---------------------------------------------------------------- spiral

TEST(SquareSpiral, FirstFortyStepsAndQuadrants) {
  // Steps north (N), west (W), south (S), east (E) of the legs 5, 5, 10, 10
  // and the first 10 of 15, with the quadrant after each step.
  const char* moves = "NNNNNWWWWWSSSSSSSSSSEEEEEEEEEENNNNNNNNNN";
  // The quadrant does not change at the corners of the legs. It is 4 for the first step only and
  // turns to 2 at step 7, the second step west. It becomes 3 at step 15, where the way south is
  // back level with the start, 4 at step 25, where the way east is, and 1 at step 35, where the
  // way north is.
  const char* quads = "4111112222222233333333334444444444111111";
  SquareSpiral s;
  s.Reset(-41.31, 174.31);
  // Whole steps from the start, counted apart from the spiral, so the expected position carries no
  // summed rounding error.
  long north = 0, east = 0;
  for (int i = 0; i < 40; ++i) {
    switch (moves[i]) {
      case 'N': ++north; break;
      case 'S': --north; break;
      case 'E': ++east; break;
      default: --east; break;
    }
    const int q = s.Step();
    EXPECT_EQ(q, quads[i] - '0') << "step " << i + 1;
    // One step is 0.0001 degree. The tolerance lets rounding through but not a missed or doubled
    // step.
    EXPECT_NEAR(s.latitude, -41.31 + north * 0.0001, 1e-9) << "step " << i + 1;
    EXPECT_NEAR(s.longitude, 174.31 + east * 0.0001, 1e-9) << "step " << i + 1;
  }
  // North 5 - 10 + 10 and east -5 + 10 both give 5. This checks the table of moves, not the
  // spiral.
  EXPECT_EQ(north, 5);
  EXPECT_EQ(east, 5);

  // The module-wide spiral walks the same way.
  ResetSquareSpiral(-41.31, 174.31);
  double lat = 0, lon = 0;
  int quadrant = 0;
  // lat, lon and quadrant are results only; the zeros put in play no part in the step.
  StepSquareSpiral(lat, lon, quadrant);
  EXPECT_EQ(quadrant, 4);
  EXPECT_NEAR(lat, -41.3099, 1e-9);
  StepSquareSpiral(lat, lon, quadrant);
  EXPECT_EQ(quadrant, 1);
}

class VirtualSimTest : public CoreTest {};

TEST_F(VirtualSimTest, TicksFeedDepthTimePositionAndSeabedValues) {
  // The simulator sends its position as a GGA line, so that source must be chosen for the position
  // to reach the record.
  settings_.cbxPosSource = ItemIndex(items::PosSource, "GGA");
  VirtualSim sim(*core_);
  sim.Reset(-41.31, 174.31);
  QuadrantFields fields;
  std::string error;
  // Tick moves the spiral one step and returns the quadrant reached, which picks the field values
  // to send. The first step gives 4.
  EXPECT_EQ(sim.Tick(fields, "101500", error), 4);
  EXPECT_TRUE(error.empty());
  // Dispatched with the record flag clear: nothing is recorded.
  for (const std::string& c : core_->calls) EXPECT_EQ(c.rfind("Record(", 0), std::string::npos) << c;
  EXPECT_EQ(Text(LoggerText::lblLastStatus), "Simulation running");
  EXPECT_NEAR(rec_->Depth, 110.0, 1e-3);  // quadrant 4
  // One step north of the start: -41.31 + 0.0001. In the line this is 18.5940 minutes, so four
  // decimals carry it without loss.
  EXPECT_NEAR(rec_->Latitude, -41.3099, 1e-6);
  EXPECT_NEAR(rec_->Longitude, 174.31, 1e-6);
  // Degrees become degrees and minutes: 0.31 * 60 = 18.6, giving 4118.6000 and 17418.6000. The
  // sign turns into the letter, S for the negative latitude.
  EXPECT_EQ(VirtualPositionLine(-41.31, 174.31), "$GPGGA,011944,4118.6000,S,17418.6000,E,1,7,1.7,0,M,19,M,,");
  // Only the time comes from the argument; the date is fixed.
  EXPECT_EQ(VirtualTimeLine("101500"), "$GPZDA,101500,23,07,2006,-12,0");
  EXPECT_EQ(VirtualDepthLine("100"), "$SDDBT,,,100,M,,F");
  // The second step lies in quadrant 1, whose depth is 100 and not 110.
  EXPECT_EQ(sim.Tick(fields, "101501", error), 1);
  EXPECT_NEAR(rec_->Depth, 100.0, 1e-3);
}

TEST_F(VirtualSimTest, AFieldWithoutANumberIsToldOnceUntilItChanges) {
  VirtualSim sim(*core_);
  sim.Reset(-41.31, 174.31);
  QuadrantFields fields;
  // Index 0 belongs to quadrant 1 and index 3 to quadrant 4, the quadrants of the first two ticks.
  // The same bad text in both shows that the text is remembered, not the field it came from.
  fields.roughness[0] = "x";
  fields.roughness[3] = "x";
  std::string error;
  sim.Tick(fields, "101500", error);  // quadrant 4
  EXPECT_EQ(error, "'x' is not a valid floating point value");
  sim.Tick(fields, "101501", error);  // quadrant 1, same text
  // A tick with nothing new to tell also empties the caller's error text.
  EXPECT_EQ(error, "");
  fields.roughness[0] = "y";
  sim.Tick(fields, "101502", error);
  EXPECT_EQ(error, "'y' is not a valid floating point value");
  fields.roughness[0] = "2";
  sim.Tick(fields, "101503", error);
  EXPECT_EQ(error, "");
  // The good tick in between has made the simulator forget "y", so the same text counts as new.
  fields.roughness[0] = "y";
  sim.Tick(fields, "101504", error);
  EXPECT_EQ(error, "'y' is not a valid floating point value") << "told again after a good tick";
}

}  // namespace
}  // namespace hx::testing

namespace hx::testing {
namespace {

// One request object is used for all forms, so a value left over from an earlier parse would show
// in a later check.
TEST(SimulateSwitch, FormsAndErrors) {
  SimulateRequest r;
  std::string error;
  ASSERT_TRUE(ParseSimulateSwitch("virtual", r, error));
  EXPECT_EQ(r.kind, SimulateRequest::Kind::Virtual);
  EXPECT_FALSE(r.hasPosition);
  ASSERT_TRUE(ParseSimulateSwitch("virtual:37.81,-122.44,250", r, error));
  EXPECT_TRUE(r.hasPosition);
  EXPECT_DOUBLE_EQ(r.latitude, 37.81);
  EXPECT_DOUBLE_EQ(r.longitude, -122.44);
  EXPECT_EQ(r.intervalMs, 250);
  ASSERT_TRUE(ParseSimulateSwitch("virtual:-41.31,174.31", r, error));
  // The interval of 250 parsed just before must not live on in a request that gives none.
  EXPECT_FALSE(r.hasInterval);
  ASSERT_TRUE(ParseSimulateSwitch("preset:2", r, error));
  EXPECT_EQ(r.kind, SimulateRequest::Kind::Preset);
  EXPECT_EQ(r.preset, 2);
  // All text after the first colon is the path, so blanks and further colons belong to it.
  ASSERT_TRUE(ParseSimulateSwitch("file:/tmp/a b:c.txt", r, error));
  EXPECT_EQ(r.kind, SimulateRequest::Kind::File);
  EXPECT_EQ(r.path, "/tmp/a b:c.txt");
  for (const char* bad : {"", "virtual:", "virtual:91,0", "virtual:1,2,0", "virtual:x,2", "virtual:1,2,3,4",
                          "preset:4", "preset:", "file:", "replay"}) {
    // Emptied each time, so the message found below must come from this very call.
    error.clear();
    EXPECT_FALSE(ParseSimulateSwitch(bad, r, error)) << bad;
    EXPECT_NE(error.find("--simulate"), std::string::npos) << bad;
  }
}

}  // namespace
}  // namespace hx::testing
