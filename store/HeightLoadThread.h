#pragma once
// The thread that builds the rasters of a height source while the UI thread
// waits. Made suspended by TKVTBitmapHDS::LoadRasterAt, which starts it,
// waits for it and frees it; it never frees itself.
#include <atomic>
#include <thread>

namespace hx {

class TKVTBitmapHDS;

class THeightLoadThread {
 public:
  // x and y: the centre cell, already truncated to whole cells.
  THeightLoadThread(TKVTBitmapHDS* source, float x, float y) : Source(source), X(x), Y(y) {}
  // Waits for a started thread.
  ~THeightLoadThread();
  THeightLoadThread(const THeightLoadThread&) = delete;
  THeightLoadThread& operator=(const THeightLoadThread&) = delete;

  void Resume();
  // True once Execute has returned.
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  void WaitFor();

  TKVTBitmapHDS* Source;  // not owned
  float X, Y;

 protected:
  // The build, then the events: OnHeightChanged (before the state turns 2),
  // the contours, OnContoursReady.
  void Execute();

 private:
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

}  // namespace hx
