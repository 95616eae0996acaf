/*
 * Plays a recorded file line by line into a host, which decodes, sends or broadcasts each line.
 * StartFile and StartPreset open the file and start a single-shot timer; each timeout runs Pump,
 * which plays one line or a short burst and then schedules itself again or finishes. Both kinds of
 * playback share one stream, one timer and one set of counters, so a start is ignored while either
 * runs. Pausing a file playback keeps the stream and its position for a later StartFile.
 * Exceptions during a start or a burst end in Fail.
 */
#include "logger/SimPlayback.h"

#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "foundation/Format.h"
#include "logger/LoggerCore.h"
#include "logger/LoggerText.h"
#include "logger/NmeaRecorder.h"
#include "platform/CaseFs.h"

namespace hx {

namespace {

// At delay 0 a burst of lines runs this long before the event loop gets a turn.
constexpr qint64 kBurstMs = 5;

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Two existing files are compared by identity, so links and different spellings of a path count as
// the same file. Otherwise the normalised paths are compared. An empty path matches nothing.
bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec))
    return std::filesystem::equivalent(a, b, ec);
  return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

}  // namespace

// ------------------------------------------------------------------ host

void CoreSimHost::ProcessLine(const std::string& line, bool record) { core_.ProcessSentence(0, line, record, true); }

bool CoreSimHost::IsRecordingFile(const std::string& path) {
  if (!recorder_) return false;
  if (recorder_->IsOpen()) return SameFile(path, recorder_->OpenPath());
  // With no recording open, the file the recorder would open now is compared, because the first
  // played line may open it.
  return SameFile(path, ResolveCase(NmeaRecorder::RecordingFileName(core_.Clock().Now())));
}

// --------------------------------------------------------------- helpers

int SimOutputSelector(int routing, std::string_view line, std::string_view roughTalker) {
  // Returns 0 for the same port, 1 or 2 for the first or second output and -1 for a line not to be
  // sent. With routing 1 a "$SD" line gives 2; with routing 3 it gives -1.
  if (routing == 0) return 0;
  enum { GP, SD, RH, Other } kind = Other;
  // "$GP" and "$SD" are tested before the roughness talker, so they win if that talker is set to
  // the same letters.
  if (StartsWith(line, "$GP")) kind = GP;
  else if (StartsWith(line, "$SD")) kind = SD;
  else if (line.size() > roughTalker.size() && line[0] == '$' && !roughTalker.empty() &&
           line.compare(1, roughTalker.size(), roughTalker) == 0)
    kind = RH;
  // Lines of other talkers go to output 1 under each routing but 0.
  if (kind == Other) return 1;
  // Columns: "$GP", "$SD", roughness talker.
  static constexpr int table[7][3] = {
      {0, 0, 0},    // 0 same port (handled above)
      {1, 2, 0},    // 1 GP first, SD second
      {2, 1, 0},    // 2 SD first, GP second
      {0, -1, -1},  // 3 GP only
      {-1, 0, -1},  // 4 SD only
      {2, 2, 1},    // 5 roughness first, rest second
      {-1, -1, 0},  // 6 roughness only
  };
  // Must stand before the table is read, as it keeps the row index in range.
  if (routing < 0 || routing > 6) return 0;
  return table[routing][kind];
}

std::string SimProgressText(int pass, int line, int total) {
  return "Loop: " + std::to_string(pass) + " Rec#: " + std::to_string(line) + " of " + std::to_string(total);
}

int CountLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  int lines = 0;
  // Starting with a line feed makes an empty file count 0 lines. A last line without a line feed
  // still counts: "a", line feed, "b" gives 2.
  char last = '\n';
  char buf[65536];
  // The last block is usually shorter than the buffer: the read then fails, yet gcount tells that
  // bytes arrived.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    const std::streamsize n = in.gcount();
    for (std::streamsize i = 0; i < n; ++i)
      if (buf[i] == '\n') ++lines;
    last = buf[n - 1];
    if (!in) break;
  }
  if (last != '\n') ++lines;
  return lines;
}

bool ParseSimulateSwitch(std::string_view value, SimulateRequest& r, std::string& error) {
  // Starts from the defaults; the fields count only when the result is true.
  r = SimulateRequest{};
  const std::string usage = "--simulate takes virtual[:LAT,LON[,MS]], preset:1..3 or file:PATH";
  const size_t colon = value.find(':');
  const std::string_view kind = value.substr(0, colon);
  const std::string_view rest = colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
  if (kind == "virtual") {
    r.kind = SimulateRequest::Kind::Virtual;
    // "virtual" alone is complete, but "virtual:" goes on to the position test and fails there.
    if (colon == std::string_view::npos) return true;
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
      const size_t comma = rest.find(',', start);
      parts.emplace_back(rest.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    // "59.5,5.2" gives two parts and "59.5,5.2,500" three. The limits themselves, 90 and 180
    // degrees, are refused.
    if (parts.size() < 2 || parts.size() > 3 || !TryStrToFloat(parts[0], r.latitude) ||
        !TryStrToFloat(parts[1], r.longitude) || r.latitude <= -90 || r.latitude >= 90 || r.longitude <= -180 ||
        r.longitude >= 180) {
      error = "bad position in \"" + std::string(value) + "\"; " + usage;
      return false;
    }
    r.hasPosition = true;
    if (parts.size() == 3) {
      int64_t ms = 0;
      // From 1 ms to one hour, which also makes the cast to int fit.
      if (!TryStrToInt(parts[2], ms) || ms < 1 || ms > 3600000) {
        error = "bad interval in \"" + std::string(value) + "\"; " + usage;
        return false;
      }
      r.hasInterval = true;
      r.intervalMs = static_cast<int>(ms);
    }
    return true;
  }
  if (kind == "preset") {
    if (rest != "1" && rest != "2" && rest != "3") {
      error = "bad preset in \"" + std::string(value) + "\"; " + usage;
      return false;
    }
    r.kind = SimulateRequest::Kind::Preset;
    r.preset = rest[0] - '0';
    return true;
  }
  // Only the first colon separates, so the path may contain more of them.
  if (kind == "file" && !rest.empty()) {
    r.kind = SimulateRequest::Kind::File;
    r.path = std::string(rest);
    return true;
  }
  error = usage;
  return false;
}

// -------------------------------------------------------------- playback

SimPlayback::SimPlayback(SimPlaybackHost& host) : host_(host), timer_(std::make_unique<QTimer>()) {
  // Single shot, so that timeouts cannot pile up: the next one is set when Pump has done its
  // lines.
  timer_->setSingleShot(true);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { Pump(); });
}

SimPlayback::~SimPlayback() {
  timer_->stop();
  CloseFile();
}

int SimPlayback::DelayMs(const std::string& text) {
  // Parsed again only when the text changed.
  if (text == delayText_) return delayMs_;
  // Empty, unreadable, zero and negative texts all mean no delay. The cap of 86400000 ms, one day,
  // keeps the value within int.
  delayText_ = text;
  int64_t v = 0;
  if (text.empty() || !TryStrToInt(logtext::Trim(text), v) || v <= 0) delayMs_ = 0;
  else delayMs_ = static_cast<int>(std::min<int64_t>(v, 86400000));
  return delayMs_;
}

void SimPlayback::Schedule(int ms) { timer_->start(ms); }

bool SimPlayback::OpenFile(const std::string& path) {
  CloseFile();
  // Counting is a separate pass over the file, made before the playing stream opens.
  total_ = CountLines(path);
  in_.open(path, std::ios::binary);
  if (!in_) throw std::runtime_error("Cannot open file \"" + path + "\"");
  openPath_ = path;
  return true;
}

void SimPlayback::CloseFile() {
  if (in_.is_open()) in_.close();
  in_.clear();
  openPath_.clear();
}

void SimPlayback::Rewind() {
  // The end of a pass leaves state bits on the stream, and a failed stream would ignore the seek.
  in_.clear();
  in_.seekg(0);
  passLines_ = 0;
  // Asked anew for each pass, because the recorder may have opened a file since. Recording the
  // lines of the file being read would make it grow as it plays.
  record_ = !host_.IsRecordingFile(openPath_);
}

// Looks ahead without taking a character, so the end is known before a line is asked for. A closed
// file is at its end.
bool SimPlayback::AtEnd() { return !in_.is_open() || in_.peek() == std::char_traits<char>::eof(); }

bool SimPlayback::ReadLine(std::string& line) {
  if (!std::getline(in_, line)) return false;
  // Every line leaves with one CR LF, whichever ending the file used; a blank line becomes just
  // that.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  line += "\r\n";
  return true;
}

void SimPlayback::Progress(bool preset) { host_.ShowProgress(preset, passes_ + 1, current_, total_); }

void SimPlayback::Fail(const std::string& where, const std::string& what) {
  timer_->stop();
  // Kept before it is cleared, because a file playback alone has pause, button and ship record to
  // put back.
  const Mode was = running_;
  running_ = Mode::None;
  CloseFile();
  host_.StopBroadcasting();
  host_.SetStatusBar("");
  if (was == Mode::File) {
    paused_ = false;
    button_ = Button::Stop;
    host_.ResetShipRecord();
  }
  host_.Message("Unexpected error in [" + where + "]. Error = " + what);
  host_.StateChanged();
}

// ---------------------------------------------------------- file playback

void SimPlayback::StartFile() {
  if (running_ != Mode::None) return;
  try {
    // A clean ship record while playing.
    host_.ResetShipRecord();
    host_.SetStatusBar("Simulation Running");
    button_ = Button::Start;
    // A new start ends a paused playback.
    if (file.from != From::Continue && paused_) {
      // Giving up the file here makes the code below open and count it afresh.
      paused_ = false;
      if (in_.is_open()) {
        CloseFile();
        passes_ = 0;
        host_.ResetShipRecord();
      }
    }
    // A file left open by an earlier playback is not the one asked for now.
    if (in_.is_open() && openPath_ != file.path) {
      CloseFile();
      paused_ = false;
      passes_ = 0;
    }
    // A missing file ends the playback at once.
    if (file.path.empty() || !FileExistsCI(file.path)) {
      host_.Message("Sim file does not exist");
      FinishFile();
      return;
    }
    // The file opens once, counted and at its start.
    if (!in_.is_open()) {
      total_ = 0;
      passes_ = 0;
      OpenFile(ResolveCase(file.path));
      // Holds the path as asked for, not the resolved one, since the next start compares it with
      // file.path.
      openPath_ = file.path;
      Rewind();
    }
    if (file.from == From::Start) Rewind();
    // Not resuming: from the first line or from the line asked for.
    if (!paused_) {
      current_ = 0;
      passes_ = 0;
      if (file.from == From::Line) {
        Rewind();
        int64_t n = 0;
        if (TryStrToInt(logtext::Trim(file.fromLine), n)) {
          std::string skipped;
          for (int64_t i = 1; i < n && ReadLine(skipped); ++i) ++current_;
          in_.clear();
        }
      }
    }
    // Lines are recorded unless the file is the recording itself.
    stop_ = false;
    paused_ = false;
    passLines_ = 0;
    record_ = !host_.IsRecordingFile(openPath_);
    host_.ShowProgress(false, 0, current_, total_);
    running_ = Mode::File;
    host_.StateChanged();
    // The first line is played from the event loop, after this method has returned.
    Schedule(0);
  } catch (const std::exception& e) {
    Fail("btnStartSimClick", e.what());
  }
}

bool SimPlayback::FileLine() {
  // The output choice decides where a line goes: 0 decodes it, 1 sends and decodes, 2 only sends,
  // 3 broadcasts and decodes. False tells Pump to finish.
  std::string line;
  if (!ReadLine(line)) return true;
  ++passLines_;
  // Shows the line of the file, before an inserted one can replace it.
  if (displayLines) host_.ShowLine(line);
  // To the outputs, with an inserted line in its place when one was asked for.
  if (file.output == 1 || file.output == 2) {
    if (insert_ == 1) line = file.insert1;
    else if (insert_ == 2) line = file.insert2;
    // A request serves one line. With output 1 the inserted line is also the one decoded below.
    insert_ = 0;
    const int selector = SimOutputSelector(file.routing, line, file.roughTalker);
    if (selector >= 0) host_.SendToOutputs(line, selector);
  }
  if (file.output == 3) host_.Broadcast(line);
  ++current_;
  Progress(false);
  // Decoded as if it came from a port.
  if (file.output == 0 || file.output == 1 || file.output == 3) host_.ProcessLine(line, record_);
  if (host_.Terminating()) stop_ = true;
  return !stop_;
}

bool SimPlayback::FileEndOfPass() {
  // Once stops after one pass and Twice after two; other choices repeat until stopped.
  if (button_ != Button::Pause) ++passes_;
  if ((file.times == Times::Once && passes_ >= 1) || (file.times == Times::Twice && passes_ >= 2)) stop_ = true;
  // A file without lines has nothing to repeat.
  if (passLines_ == 0) stop_ = true;
  if (stop_) return false;
  Rewind();
  current_ = 0;
  return true;
}

void SimPlayback::FinishFile() {
  timer_->stop();
  running_ = Mode::None;
  // Stop gives up the file; pause keeps it open to resume.
  if (button_ == Button::Stop) CloseFile();
  paused_ = button_ == Button::Pause;
  // A playback that ended by itself still has the button at Start. Changing it only now, after the
  // tests above, leaves the file open without counting as paused.
  if (button_ == Button::Start) button_ = Button::Stop;
  host_.StopBroadcasting();
  host_.SetStatusBar("");
  host_.ResetShipRecord();
  host_.StateChanged();
}

void SimPlayback::PauseFile() {
  // Set before FinishFile, which reads the button to decide whether to keep the file.
  button_ = Button::Pause;
  if (running_ == Mode::File) FinishFile();
}

void SimPlayback::StopFile() {
  // A running playback is ended by FinishFile, which also clears paused_; the part below therefore
  // serves one that was already paused.
  button_ = Button::Stop;
  if (running_ == Mode::File) FinishFile();
  // btnStopSIMClick: ends a paused playback.
  if (paused_) {
    paused_ = false;
    if (in_.is_open()) {
      CloseFile();
      passes_ = 0;
      host_.ResetShipRecord();
    }
    host_.StateChanged();
  }
}

// Waits for the next line played with output 1 or 2; values other than 1 and 2 send that line
// unchanged.
void SimPlayback::RequestInsert(int which) { insert_ = which; }

// -------------------------------------------------------- preset playback

void SimPlayback::StartPreset(const std::string& path) {
  if (running_ != Mode::None) return;
  try {
    // A paused or finished file playback gives up the file.
    if (in_.is_open()) {
      CloseFile();
      paused_ = false;
      passes_ = 0;
      button_ = Button::Stop;
    }
    host_.SetStatusBar("Simulation Running");
    if (!FileExistsCI(path)) {
      host_.Message("Sim file does not exist");
      // Also reached before anything was opened; closing is then harmless and the status bar is
      // cleared.
      FinishPreset();
      return;
    }
    OpenFile(ResolveCase(path));
    openPath_ = path;
    Rewind();
    current_ = 0;
    passes_ = 0;
    stop_ = false;
    paused_ = false;
    host_.ShowProgress(true, 0, 0, total_);
    running_ = Mode::Preset;
    host_.StateChanged();
    Schedule(0);
  } catch (const std::exception& e) {
    Fail("VSIM", e.what());
  }
}

bool SimPlayback::PresetLine() {
  std::string line;
  if (!ReadLine(line)) return true;
  ++passLines_;
  if (displayLines) host_.ShowLine(line);
  if (preset.broadcast) host_.Broadcast(line);
  ++current_;
  Progress(true);
  host_.ProcessLine(line, record_);
  if (host_.Terminating()) stop_ = true;
  return !stop_;
}

void SimPlayback::FinishPreset() {
  // A preset has no pause, so the file is closed at each end. The ship record is left as it is,
  // unlike in FinishFile.
  timer_->stop();
  running_ = Mode::None;
  CloseFile();
  host_.StopBroadcasting();
  host_.SetStatusBar("");
  host_.StateChanged();
}

void SimPlayback::StopPreset() {
  stop_ = true;
  if (running_ == Mode::Preset) FinishPreset();
}

// ----------------------------------------------------------------- common

void SimPlayback::Shutdown() {
  // Ends either kind of playback quietly: no status text, ship reset or StateChanged reaches the
  // host.
  stop_ = true;
  timer_->stop();
  if (running_ == Mode::File && button_ == Button::Start) button_ = Button::Stop;
  running_ = Mode::None;
  CloseFile();
  host_.StopBroadcasting();
}

bool SimPlayback::Pump(int maxLines) {
  QElapsedTimer burst;
  burst.start();
  // Host calls inside the loop may stop or pause the playback, which the comparison with this mode
  // notices. A late timeout finds None and does nothing. True means that another timeout has been
  // set.
  const Mode mode = running_;
  unsigned burstLines = 0;
  try {
    while (running_ == mode && mode != Mode::None) {
      if (AtEnd()) {
        if (mode == Mode::File) {
          if (!FileEndOfPass()) {
            FinishFile();
            return false;
          }
        } else {
          ++passes_;
          // A preset repeats until it is stopped; a file without lines ends it, as the loop would
          // otherwise never play anything.
          if (passLines_ == 0 || stop_) {
            FinishPreset();
            return false;
          }
          Rewind();
          current_ = 0;
        }
        // Tests for the end again before reading from the rewound file.
        continue;
      }
      const bool goOn = mode == Mode::File ? FileLine() : PresetLine();
      --maxLines;
      if (!goOn) {
        if (mode == Mode::File) FinishFile();
        else FinishPreset();
        return false;
      }
      // Read after each line, so a changed delay takes effect at once.
      const int delay = DelayMs(mode == Mode::File ? file.delay : preset.delay);
      if (delay > 0) {
        Schedule(delay);
        return true;
      }
      // The clock is read every 32 lines: it costs as much as a short line.
      if (maxLines <= 0 || ((++burstLines & 31) == 0 && burst.elapsed() >= kBurstMs)) {
        // At delay 0 the burst ends after maxLines lines or when a clock reading finds 5 ms used
        // up; the zero timer lets waiting events run before the next burst.
        Schedule(0);
        return true;
      }
    }
  } catch (const std::exception& e) {
    Fail(mode == Mode::File ? "btnStartSimClick" : "VSIM", e.what());
  }
  return false;
}

}  // namespace hx
