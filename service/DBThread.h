#pragma once
// The logging service's worker: polls the ship record for new fixes, keys each
// accepted sounding into its equal-area cell, keeps running means per cell and
// hands finished cells to the cell tables of the bathymetry store.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "service/CellCache.h"

namespace hx {

class TQ7TDataModule;
class TShipData;

// Where finished cells go: the cell tables, through their update procedures.
class ICellWriter {
 public:
  virtual ~ICellWriter() = default;
  virtual bool WriteDepth(uint64_t Key, int16_t Depth, int32_t Count) = 0;
  virtual bool WriteRH(uint64_t Key, int16_t Roughness, int16_t Hardness, int32_t Count) = 0;
  // Commits what the writes since the last commit did; false when it failed.
  virtual bool Commit() = 0;
  virtual std::string LastError() const = 0;
};

class TDBThread {
 public:
  // The worker runs Execute on its own thread from construction on.
  explicit TDBThread(TQ7TDataModule& Module);
  ~TDBThread();
  TDBThread(const TDBThread&) = delete;
  TDBThread& operator=(const TDBThread&) = delete;

  // Pause takes effect between two passes, never while the worker holds the
  // ship record's mutex; Terminate resumes a paused worker first.
  void Suspend();
  void Resume();
  void Terminate();
  void WaitFor();
  bool Finished() const;

  // Replaces the restart request file with the time of the request and the
  // message (two CR LF lines); I/O errors are swallowed.
  static void WriteRestartRequest(const std::string& Message);

 private:
  void Execute();
  void StartUp();
  void Pass();
  void EndOfRun();
  void ReadTideState();
  void ReadTripLogging();
  void FlushCellCache(TCellCache& cache, bool all);
  static std::string PendingCellsFileName();
  void SavePendingCells();
  void LoadPendingCells();
  void StartCell(uint64_t key, double depth, int32_t roughness, int32_t hardness);
  // Sleeps unless told to terminate; then waits here while paused.
  void Sleep(int ms);
  bool Terminated();

  TQ7TDataModule& module_;
  std::unique_ptr<TShipData> ship_;
  std::unique_ptr<ICellWriter> writer_;
  std::unique_ptr<TCellCache> cache_;
  std::vector<TCellCacheEntry> unwritten_;  // cells the store refused, retried at the next flush

  // Worker-wide state of one run.
  bool inshore_ = false;
  int32_t level_ = 9;
  int32_t depthFactor_ = 1;
  std::string connectionPrefix_;
  bool levelPublished_ = false;
  bool tideValid_ = false;
  double tideHeight_ = 0;
  bool rhEnabled_ = false;
  bool tripLogging_ = true;
  int32_t updateCount_ = 0;
  int32_t cleanCount_ = 0;
  TCellCacheEntry current_;
  bool firstCell_ = true;
  bool storeFailureReported_ = false;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool terminate_ = false;
  bool suspended_ = false;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace hx
