/*
 * Polls the ship record on a worker thread and turns accepted fixes into per-cell means. StartUp
 * prepares the ship record, writer and cache; Pass then builds one current cell at a time and
 * hands it to the cache when the key changes. The cache calls back into FlushCellCache, which
 * writes to the store and queues refused cells in unwritten_; a file carries that queue from one
 * run to the next. Other threads steer the worker only through the flags guarded by mutex_, while
 * the remaining run state is used by the worker alone.
 */
#include "service/DBThread.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <filesystem>

#include "cellkey/Tessdex.h"
#include "foundation/DateTime.h"
#include "foundation/KVXFunctions.h"
#include "foundation/KVXSharedMemory.h"
#include "foundation/KVXSystem.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/Service.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "platform/CaseFs.h"
#include "platform/FirebirdService.h"
#include "platform/Prefix.h"
#include "platform/TextCodec.h"
#include "service/StoreCellWriter.h"
#include "store/Q7TDataModule.h"
#include "platform/WholeFile.h"

namespace hx {
namespace {

constexpr int kChannelServiceLevel = 103;
constexpr int kChannelDatabasePath = 104;
constexpr int kChannelServiceCounters = 106;
constexpr int kChannelRHEnabled = 108;
constexpr int kChannelCleanCounter = 113;

// Cells the store could not take wait here for the next flush; past this many
// the oldest go (and the boot trace says so), so memory stays bounded.
constexpr size_t kMaxUnwritten = 100000;
// A flush for room writes the least recently used cells and keeps these.
constexpr size_t kCellsKeptOnFlush = 6;

const char* const kThreadFailed = "Vardelog (thread) has failed. Suggest restart VardeLog or Reboot PC. Error=";

}  // namespace

TDBThread::TDBThread(TQ7TDataModule& Module) : module_(Module) {
  // Started in the constructor body, when the members Execute relies on are already initialised.
  // The module is held by reference and must outlive the worker.
  thread_ = std::thread([this] { Execute(); });
}

TDBThread::~TDBThread() {
  // Without this request the join would wait for a loop that has no other reason to end, and a
  // paused worker would never wake.
  Terminate();
  WaitFor();
}

void TDBThread::Suspend() {
  std::lock_guard<std::mutex> lock(mutex_);
  suspended_ = true;
}

void TDBThread::Resume() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Changed under the lock so that the worker cannot test the flag and then miss the
    // notification.
    suspended_ = false;
  }
  wake_.notify_all();
}

void TDBThread::Terminate() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    suspended_ = false;
    terminate_ = true;
  }
  wake_.notify_all();
}

void TDBThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

bool TDBThread::Finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

bool TDBThread::Terminated() {
  std::lock_guard<std::mutex> lock(mutex_);
  return terminate_;
}

void TDBThread::Sleep(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Only termination cuts this wait short; Resume wakes the thread, but the predicate sends it
  // back to sleep for the rest of the time.
  wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return terminate_; });
  // A pause holds the worker here, between passes, where it holds no lock.
  wake_.wait(lock, [this] { return !suspended_ || terminate_; });
}

void TDBThread::WriteRestartRequest(const std::string& Message) {
  const std::string text = FormatDateTime("dd/mm/yyyy hh:nn:ss", Now()) + "\r\n" + Message + "\r\n";
  WriteFileWhole(ResolveCase(RestartRequestFileName()), Utf8ToCp1252(text));
}

// ------------------------------------------------------------------- the run

void TDBThread::Execute() {
  WriteBootTrace(false, "Start TDBThread.Execute");
  bool started = false;
  try {
    StartUp();
    started = true;
  } catch (const std::exception& e) {
    WriteRestartRequest(e.what());
    SendNetMessage(std::string("VardeLog has failed (b). ") + e.what());
  }
  // A failed start-up skips the loop but still reaches EndOfRun, which copes with a partly
  // prepared state.
  while (started && !Terminated()) {
    try {
      Pass();
    } catch (const std::exception& e) {
      const std::string text = std::string(kThreadFailed) + e.what();
      WriteBootTrace(false, text);
      SendNetMessage(text);
      WriteRestartRequest(text);
      // One exception out of a pass ends logging for good; the loop condition then fails and
      // EndOfRun still gets its chance to store the cells.
      Terminate();
    }
  }
  try {
    EndOfRun();
  } catch (const std::exception& e) {
    WriteRestartRequest(e.what());
    SendNetMessage(std::string("VardeLog has failed (b). ") + e.what());
  }
  ship_.reset();
  WriteBootTrace(false, "End TDBThread.Execute");
  // Set last, so Finished() returns true only after the final flush and the release of the ship
  // record. The thread may still be returning, so WaitFor is needed before destruction.
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
}

void TDBThread::StartUp() {
  // The suite's database is the embedded engine unless the installation says
  // otherwise, so the TCP prefix is off by default here.
  const bool useTcp = ReadAllUsersBool("UseTCP", false, true);
  WriteBootTrace(false, IsVistaOrLater() ? "Vista detected" : "Vista not detected");
  connectionPrefix_ = useTcp ? "127.0.0.1:" : "";

  if (GetServiceState(kFirebirdServiceName) != 4) StartServiceByName(kFirebirdServiceName);
  // Gives the database service a second before start-up goes on. Termination shortens the wait,
  // and a pause can hold start-up here.
  Sleep(1000);

  const TRunMode mode = RunModeFor(static_cast<int32_t>(ReadAllUsersInt("DualMode", 1, true)));
  inshore_ = mode.Inshore;
  level_ = mode.Level;
  depthFactor_ = mode.HeightScale;

  ship_ = std::make_unique<TShipData>();
  if (ship_->IsConnected()) {
    ship_->ResetDataBlock();
    WriteBootTrace(false, "Shared memory already created");
  } else {
    WriteBootTrace(false, "Shared memory not running");
    if (ship_->CreateDataBlock()) {
      WriteBootTrace(false, "Shared memory created OK");
      ship_->InitDataBlock();
    } else {
      SendNetMessage("Unable to create kvxwakrel shared memory. Contact your support");
      WriteBootTrace(false, "Shared memory creation failed");
    }
  }

  WriteBootTrace(false, inshore_ ? "Inshore mode" : "Deepsea mode");
  ship_->SetHeightScale(depthFactor_);
  module_.SetModeLetter(mode.ModeLetter);
  module_.SetTableLetter(mode.TableLetter);

  // Must come after SetTableLetter, because the writer's constructor copies the module's
  // TableLetter once.
  writer_ = std::make_unique<StoreCellWriter>(module_, level_);

  module_.SetDatabaseName(connectionPrefix_ + ConfigRecord.DefaultDB);
  WriteBootTrace(false, "DB path:" + module_.DatabaseName());

  module_.SetUpdateMode(static_cast<int>(ReadAllUsersInt("DBUpdateMode", 0, true)));
  ReadTripLogging();

  // A missing database is reported but does not stop the run; cells the store refuses gather in
  // unwritten_.
  if (!FileExistsCI(ConfigRecord.DefaultDB)) {
    const char* text = "VardeLog unable to record data. Cannot locate database file";
    WriteRestartRequest(text);
    WriteBootTrace(false, text);
  }

  ship_->SetChannelText(kChannelDatabasePath, ConfigRecord.DefaultDB);
  int32_t rh = 0;
  // Read once per run: classifications are used only if the channel can be read and holds exactly
  // 1.
  rhEnabled_ = ship_->GetChannelValue(kChannelRHEnabled, rh) && rh == 1;

  ForceDirectoriesCI(JoinPath(ConfigRecord.DataPath, "logs"));
  // Loaded cells go straight into unwritten_, so the first flush tries them ahead of the cache's
  // own.
  LoadPendingCells();

  cache_ = std::make_unique<TCellCache>([this](TCellCache& c, bool all) { FlushCellCache(c, all); });
  SetSuiteCellRange();
  firstCell_ = true;
}

void TDBThread::ReadTideState() {
  // Starts from "no tide", so a failed read or an inactive station leaves depths uncorrected and
  // never reuses an old height.
  tideValid_ = false;
  tideHeight_ = 0;
  TDataRec rec;
  if (!ship_->ReadDataRec(rec)) return;
  // A counter of -1 in the record zeroes both totals; the next flush publishes the new counts.
  if (rec.ServiceCounters == -1) {
    updateCount_ = 0;
    cleanCount_ = 0;
  }
  if (rec.LoggerRunning && rec.TideActive == 1 && !rec.StationName.empty()) {
    tideValid_ = true;
    tideHeight_ = rec.TideHeight;
  }
}

void TDBThread::ReadTripLogging() { tripLogging_ = ReadAllUsersBool("TripLogging", true, true); }

void TDBThread::StartCell(uint64_t key, double depth, int32_t roughness, int32_t hardness) {
  // The first sample is its own mean with Count 1. The classification is kept even when rhEnabled_
  // is false, since FlushCellCache checks that flag before writing it.
  current_ = TCellCacheEntry{};
  current_.Key = key;
  current_.Depth = static_cast<float>(depth);
  current_.Count = 1;
  current_.Hardness = static_cast<int16_t>(hardness);
  current_.Roughness = static_cast<int16_t>(roughness);
}

void TDBThread::Pass() {
  // Tried again on each pass until the channel accepts the level.
  if (!levelPublished_) {
    levelPublished_ = ship_->SetChannelValue(kChannelServiceLevel, level_);
    if (levelPublished_) {
      Sleep(1000);
      ReadTideState();
    }
  }

  TFixData fix;
  if (!ship_->ReadFix(fix)) {
    Sleep(100);
    return;
  }

  int32_t roughness = fix.Roughness;
  int32_t hardness = fix.Hardness;
  // Bit 2 of status word 2: the roughness/hardness record was bad.
  if (TShipData::IsBitSet(static_cast<uint16_t>(fix.Status2), 2)) roughness = hardness = 0;

  // The unsigned cast also rejects negative status values: -1 reads as 65535. A NaN or infinite
  // depth must stay out because it would spoil the cell's mean for good.
  const bool accepted = static_cast<uint16_t>(fix.Status1) < 2 && fix.Depth != 0 && std::isfinite(fix.Depth) &&
                        !fix.LoggingDisabled;
  if (accepted) {
    double lon = fix.Lon;
    // Brings western longitudes into 0 to 360 before the projection: -10 becomes 350.
    if (lon < 0) lon += 360;
    // The logger publishes a new tide height every minute: take the current
    // one for every sounding.
    ReadTideState();
    double depth = fix.Depth;
    // The tide height is scaled to the depth's units first: with a factor of 10, a depth of 120
    // and a tide of 1.5 leave 105.
    if (tideValid_) depth -= depthFactor_ * tideHeight_;

    double x = 0, y = 0;
    LatLongToEqualArea(x, y, fix.Lat, lon);
    uint64_t key = 0;
    polar2pn(x, y, CellKeyBits(level_), &key);

    if (firstCell_) {
      firstCell_ = false;
      StartCell(key, depth, roughness, hardness);
    } else if (key != current_.Key) {
      // Leaving a cell finishes it. If the boat comes back while the cell is still cached,
      // CacheCell merges the two visits by their counts.
      cache_->CacheCell(current_);
      StartCell(key, depth, roughness, hardness);
    } else {
      // Taken before AddDepthSample raises Count, because the classification mean needs the number
      // of earlier samples.
      const int32_t n = current_.Count;
      AddDepthSample(current_, depth);
      if (rhEnabled_) AddClassificationSample(roughness, hardness, current_, n);
    }
  }
  // Rejected fixes reach this pause too, and it is where Suspend takes hold.
  Sleep(200);
}

void TDBThread::EndOfRun() {
  // The cache is missing if start-up failed early. SavePendingCells still runs then, since the
  // pending cells may have been loaded and their file removed.
  if (cache_) {
    // The cell the boat is in when the service stops is finished too.
    if (!firstCell_) {
      // This may itself flush for room when the cache is full, so the cache and writer must still
      // exist here.
      cache_->CacheCell(current_);
      firstCell_ = true;
    }
    FlushCellCache(*cache_, true);
    cache_.reset();
  }
  // Must follow the final flush, which decides what is left in unwritten_.
  SavePendingCells();
  if (module_.UpdateQuery.Prepared()) module_.UpdateQuery.Free();
  module_.Disconnect();
}

// ------------------------------------------------------------------ flushing

std::string TDBThread::PendingCellsFileName() {
  return JoinPath(ConfigRecord.DataPath, "logs/VardeLogPendingCells.txt");
}

// Cells the store could not take by the end of a run wait in a file for the
// next run, one "key depth count roughness hardness" line each.
void TDBThread::SavePendingCells() {
  if (unwritten_.empty()) return;
  const std::string path = ResolveCase(PendingCellsFileName());
  bool saved = false;
  // Appending keeps lines already in the file. Nine significant digits are enough to read a float
  // back exactly.
  if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
    for (const TCellCacheEntry& c : unwritten_)
      std::fprintf(f, "%llu %.9g %d %d %d\n", static_cast<unsigned long long>(c.Key), static_cast<double>(c.Depth),
                   c.Count, c.Roughness, c.Hardness);
    saved = !std::ferror(f);
    // Closing writes out buffered data and can fail by itself, so its result counts as well.
    saved = std::fclose(f) == 0 && saved;
  }
  WriteBootTrace(false, std::string(saved ? "Cells kept for the next run: " : "Cells lost: ") +
                            std::to_string(unwritten_.size()));
  unwritten_.clear();
}

void TDBThread::LoadPendingCells() {
  const std::string path = ResolveCase(PendingCellsFileName());
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  unsigned long long key;
  double depth;
  int count, rough, hard;
  // Reading stops at the first line that does not give all five values.
  while (std::fscanf(f, "%llu %lf %d %d %d", &key, &depth, &count, &rough, &hard) == 5) {
    TCellCacheEntry c;
    c.Key = key;
    c.Depth = static_cast<float>(depth);
    // A count of at least 1 keeps the cell's weight positive in later averages.
    c.Count = std::clamp(count, 1, kMaxCellCount);
    c.Roughness = static_cast<int16_t>(std::clamp(rough, -32768, 32767));
    c.Hardness = static_cast<int16_t>(std::clamp(hard, -32768, 32767));
    if (unwritten_.size() < kMaxUnwritten) unwritten_.push_back(c);
  }
  std::fclose(f);
  // They are in memory now; a failure later saves them again.
  std::remove(path.c_str());
  WriteBootTrace(false, "Cells from the last run to write: " + std::to_string(unwritten_.size()));
}

void TDBThread::FlushCellCache(TCellCache& cache, bool all) {
  auto& entries = cache.Entries();
  // The front of the list is the most recently used: with 12 entries a flush for room keeps 0 to 5
  // and writes 6 to 11.
  const size_t keep = all ? 0 : std::min(kCellsKeptOnFlush, entries.size());
  // Refused cells go first, so they are tried before newer ones. unwritten_ is emptied here and
  // refilled with whatever fails below.
  std::vector<TCellCacheEntry> batch(unwritten_.begin(), unwritten_.end());
  unwritten_.clear();
  batch.insert(batch.end(), entries.begin() + static_cast<std::ptrdiff_t>(keep), entries.end());
  entries.resize(keep);
  if (batch.empty() || !writer_) return;

  std::vector<TCellCacheEntry> written;
  std::string error;
  for (const TCellCacheEntry& cell : batch) {
    bool ok = writer_->WriteDepth(cell.Key, CellDepthValue(cell.Depth), cell.Count);
    // Classification is tried only after the depth was accepted, and two zeros mean there is none.
    // A failure in either write queues the whole cell again.
    if (ok && rhEnabled_ && (cell.Roughness != 0 || cell.Hardness != 0))
      ok = writer_->WriteRH(cell.Key, cell.Roughness, cell.Hardness, cell.Count);
    if (ok) {
      written.push_back(cell);
    } else {
      if (error.empty()) error = writer_->LastError();
      unwritten_.push_back(cell);
    }
  }
  // The cells count as stored only once the flush's work is committed.
  if (!written.empty() && !writer_->Commit()) {
    if (error.empty()) error = writer_->LastError();
    // A failed commit undoes the accepted writes too, so these cells join the queue and are not
    // counted as updates.
    unwritten_.insert(unwritten_.end(), written.begin(), written.end());
    written.clear();
  }
  if (unwritten_.size() > kMaxUnwritten) {
    const size_t dropped = unwritten_.size() - kMaxUnwritten;
    unwritten_.erase(unwritten_.begin(), unwritten_.begin() + static_cast<std::ptrdiff_t>(dropped));
    WriteBootTrace(false, "Cells lost after repeated database failures: " + std::to_string(dropped));
  }
  // A lasting failure is traced once; the flag clears only after a flush without errors, so the
  // next failure is reported again.
  if (!error.empty() && !storeFailureReported_) {
    storeFailureReported_ = true;
    WriteBootTrace(false, "Cell update failed, kept for the next attempt: " + error);
  } else if (error.empty()) {
    storeFailureReported_ = false;
  }

  // Counts committed cells only, whereas cleanCount_ goes up for each flush that had something to
  // write, even if the store refused it all.
  updateCount_ += static_cast<int32_t>(written.size());
  ++cleanCount_;
  if (ship_) {
    ship_->SetChannelValue(kChannelServiceCounters, updateCount_);
    ship_->SetChannelValue(kChannelCleanCounter, cleanCount_);
    if (!written.empty()) ship_->SetLastUpdate();
  }
}

}  // namespace hx
