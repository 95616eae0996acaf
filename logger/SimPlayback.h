#pragma once
// Playback of recorded NMEA files: the file playback of the "Simulation"
// page and the preset recordings of the "Preset SIMs" page share this one
// object, so only one of them runs at a time. A timer hands one line per
// tick to the host (at the line delay; at delay 0 lines go in short bursts
// between which the event loop runs), so the panel, the watchdog and the
// ports stay live while a playback runs, and pause, stop and shutdown act
// between two lines.
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

class QTimer;

namespace hx {

class LoggerCore;
class NmeaRecorder;

// What a playback needs of the program around it.
class SimPlaybackHost {
 public:
  virtual ~SimPlaybackHost() = default;
  // To the dispatcher, from simulation.
  virtual void ProcessLine(const std::string& line, bool record) = 0;
  // To the serial outputs (SendString's selector: 0 both, 1 first, 2 second).
  virtual void SendToOutputs(const std::string& line, int selector) { (void)line, (void)selector; }
  // One UDP datagram, broadcasting switched on if it is off; errors ignored.
  virtual void Broadcast(const std::string& line) { (void)line; }
  virtual void StopBroadcasting() {}
  // "Display SIM data": the line into the terminal.
  virtual void ShowLine(const std::string& line) { (void)line; }
  // Progress of the page playing: pass (from 1; 0 at a start, before any
  // line) and line of total, shown as SimProgressText and a progress bar.
  virtual void ShowProgress(bool preset, int pass, int line, int total) {
    (void)preset, (void)pass, (void)line, (void)total;
  }
  // The status bar's second panel.
  virtual void SetStatusBar(const std::string& text) { (void)text; }
  // The volatile part of the ship record.
  virtual void ResetShipRecord() {}
  virtual void Message(const std::string& text) { (void)text; }
  // Buttons and flags to show again: a playback started, paused or ended.
  virtual void StateChanged() {}
  // True when the NMEA recorder writes (or is about to write) this file.
  virtual bool IsRecordingFile(const std::string& path) { (void)path; return false; }
  virtual bool Terminating() { return false; }
};

// The host of a program without windows: lines go to the core, whose
// recorder is asked which file it writes.
class CoreSimHost : public SimPlaybackHost {
 public:
  CoreSimHost(LoggerCore& core, NmeaRecorder* recorder = nullptr) : core_(core), recorder_(recorder) {}
  void ProcessLine(const std::string& line, bool record) override;
  bool IsRecordingFile(const std::string& path) override;

 protected:
  LoggerCore& core_;
  NmeaRecorder* recorder_;
};

// The selector of SendString for a line by the routing option (0..6) of
// "cbxOutputGP"; -1 when the line is not sent. roughTalker is the
// roughness talker's text ("PSAP").
int SimOutputSelector(int routing, std::string_view line, std::string_view roughTalker);

// "Loop: 1 Rec#: 10 of 200".
std::string SimProgressText(int pass, int line, int total);

// The line count of a text file as the playback counts it.
int CountLines(const std::string& path);

// The program's switch "--simulate virtual[:LAT,LON[,MS]] | preset:N |
// file:PATH": which Start to press once the logger runs.
struct SimulateRequest {
  enum class Kind { None, Virtual, Preset, File };
  Kind kind = Kind::None;
  bool hasPosition = false;
  double latitude = 0, longitude = 0;
  bool hasInterval = false;
  int intervalMs = 0;
  int preset = 0;  // 1..3
  std::string path;
};
// False with a message for an argument that is none of the forms.
bool ParseSimulateSwitch(std::string_view value, SimulateRequest& request, std::string& error);

class SimPlayback {
 public:
  enum class Button { Start, Pause, Stop };  // the file page's three buttons
  enum class From { Start, Line, Continue };
  enum class Times { Once, Twice, Forever };
  enum class Mode { None, File, Preset };

  // The file page's choices; the panel keeps them as its controls show them.
  struct FileOptions {
    std::string path;
    std::string delay = "100";  // ms; no number waits nothing
    From from = From::Start;
    std::string fromLine = "0";
    Times times = Times::Once;
    int output = 0;   // 0 process only, 1 process and send, 2 send only, 3 process and broadcast
    int routing = 0;  // cbxOutputGP
    std::string roughTalker = "PSAP";
    std::string insert1, insert2;  // edtL1, edtL2
  };
  struct PresetOptions {
    std::string delay = "100";
    bool broadcast = false;  // "Broadcast SIM"
  };

  explicit SimPlayback(SimPlaybackHost& host);
  ~SimPlayback();
  SimPlayback(const SimPlayback&) = delete;
  SimPlayback& operator=(const SimPlayback&) = delete;

  FileOptions file;
  PresetOptions preset;
  // "Display SIM data" is down and the terminal runs.
  bool displayLines = false;

  // --- file playback
  // btnStartSimClick's playback: returns at once, lines follow on the timer.
  void StartFile();
  // The "Pause SIM" button: the playback stops between lines, keeping the
  // file and the counters for "Continue".
  void PauseFile();
  // The "Stop SIM" button: stops a running playback and ends a paused one.
  void StopFile();
  // "Insert line into SIM": the next line read becomes edtL1 / edtL2.
  void RequestInsert(int which);

  // --- preset playback: plays until stopped
  void StartPreset(const std::string& path);
  void StopPreset();

  // The shutdown's stop flag: ends what runs and closes the file.
  void Shutdown();

  Mode Running() const { return running_; }
  bool IsRunning() const { return running_ != Mode::None; }
  Button FileButton() const { return button_; }
  bool FileOpen() const { return in_.is_open(); }
  bool Paused() const { return paused_; }
  int CurrentLine() const { return current_; }
  int Passes() const { return passes_; }
  int Total() const { return total_; }
  const std::string& OpenPath() const { return openPath_; }

  // Plays lines now until one has to wait, or at most maxLines lines (tests
  // and benchmarks drive the playback with it; the timer calls it). False
  // once the playback has ended.
  bool Pump(int maxLines = 1 << 30);

 private:
  bool OpenFile(const std::string& path);
  void CloseFile();
  void Rewind();
  bool ReadLine(std::string& line);
  bool AtEnd();
  // One line of the file playback / preset; false when the playback ended.
  bool FileLine();
  bool PresetLine();
  // End of a pass; false when the playback stops.
  bool FileEndOfPass();
  void FinishFile();
  void FinishPreset();
  void Fail(const std::string& where, const std::string& what);
  void Schedule(int ms);
  int DelayMs(const std::string& text);
  void Progress(bool preset);

  SimPlaybackHost& host_;
  std::unique_ptr<QTimer> timer_;
  std::ifstream in_;
  std::string openPath_;
  Mode running_ = Mode::None;
  Button button_ = Button::Stop;
  int total_ = 0;
  int current_ = 0;
  int passes_ = 0;
  int passLines_ = 0;
  bool stop_ = false;
  bool paused_ = false;
  bool record_ = true;
  int insert_ = 0;
  std::string line_;
  std::string delayText_;
  int delayMs_ = 0;
};

}  // namespace hx
