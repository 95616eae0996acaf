// The moving parts of the height source around a build: the loader thread,
// the UI thread's wait for it, following the boat, reloads, and the marks
// and lines of the new area.
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#include "foundation/LLFunctions.h"
#include "foundation/ProgressWindow.h"
#include "foundation/Records.h"
#include "foundation/UserMessage.h"
#include "platform/gui/GuardedWait.h"
#include "store/BitmapHDS.h"
#include "store/FbClient.h"
#include "store/HeightLoadThread.h"
#include "store/Q7TDataModule.h"

namespace hx {

// ---- the loader thread --------------------------------------------------------

THeightLoadThread::~THeightLoadThread() { WaitFor(); }

void THeightLoadThread::Resume() {
  if (!thread_.joinable() && !Finished()) thread_ = std::thread([this] { Execute(); });
}

void THeightLoadThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void THeightLoadThread::Execute() {
  TKVTBitmapHDS& s = *Source;
  s.ContoursDone = false;
  try {
    s.BuildAround(int32_t(std::nearbyint(X)), int32_t(std::nearbyint(Y)));
  } catch (const std::exception& e) {
    s.RecordLoaderError(std::string("Error building the raster. ") + e.what());
  } catch (...) {
    s.RecordLoaderError("Error building the raster.");
  }
  // Readers of the mark table see that a build has filled it.
  if (!s.quietBuild_) MarkTable[0].Key = 2;
  try {
    if (s.OnHeightChanged) s.OnHeightChanged(this);
  } catch (...) {
  }
  s.LoaderState = 2;
  {
    TReadGuard g(s.Lock);
    s.Contours.Build(s.Heights.Data(), s.GridSize(), false, HalvorixRecord.HeightScale, s.CellSize, s.MaxHeight,
                     s.MinHeight);
  }
  s.ContoursDone = true;
  try {
    if (s.OnContoursReady) s.OnContoursReady(this);
  } catch (...) {
  }
  finished_.store(true, std::memory_order_release);
}

// ---- builds, waits and reloads --------------------------------------------------

void TKVTBitmapHDS::RecordLoaderError(const std::string& text) {
  SetLastErrorText(text);
  std::lock_guard<std::mutex> g(loaderErrorsMutex_);
  loaderErrors_.push_back(text);
}

void TKVTBitmapHDS::ShowLoaderErrors() {
  std::vector<std::string> errors;
  {
    std::lock_guard<std::mutex> g(loaderErrorsMutex_);
    errors.swap(loaderErrors_);
  }
  for (const auto& e : errors) ShowUserMessage(e);
}

bool TKVTBitmapHDS::CanStartBuild() const { return LoaderState == 2 && !LoaderThread && !WaitRefused(); }

bool TKVTBitmapHDS::LoadRasterAt(float x, float y) {
  // Only a ready source starts a build, and only where its caller may wait.
  if (!CanStartBuild()) return false;
  LoaderState = 0;
  BoatX = int32_t(std::trunc(x));
  BoatY = int32_t(std::trunc(y));
  LoaderThread = std::make_unique<THeightLoadThread>(this, float(BoatX), float(BoatY));
  try {
    LoaderThread->Resume();
  } catch (const std::exception& e) {
    // No thread could be made: the source stays as it was, and ready.
    LoaderThread.reset();
    LoaderState = 2;
    RecordLoaderError(std::string("Error building the raster. ") + e.what());
    ShowLoaderErrors();
    return false;
  }
  WaitUntil([this] { return LoaderThread->Finished(); }, {BusyWhileLoading, 5});
  LoaderThread.reset();
  // The build showed the progress window; its end hides it, whoever asked
  // for the build and whatever runs next (the window orders this behind the
  // loader's own posts).
  Post(kProgressBarMessage, 0, 0);
  ShowLoaderErrors();
  RunPendingReload();
  return true;
}

void TKVTBitmapHDS::FollowPosition(float x, float y) {
  // The centre is the loader's while a build runs: it is looked at only when
  // the source is ready, as only then may a reload start.
  const bool ready = LoaderState == 2;
  if (ready && !Heights.Allocated()) {
    CentreX = int32_t(std::nearbyint(x));
    CentreY = int32_t(std::nearbyint(y));
  }
  const float third = float(n_ / 3);
  if (ready && (std::fabs(x - float(CentreX)) > third || std::fabs(y - float(CentreY)) > third) && CanStartBuild()) {
    RasterChanged = true;
    if (OnBeforeChange) OnBeforeChange(this);
    if (LoadRasterAt(x, y) && ReloadPauseMs > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(ReloadPauseMs));
  }
  BoatX = int32_t(std::trunc(x));
  BoatY = int32_t(std::trunc(y));
}

bool TKVTBitmapHDS::ReloadAndWait() {
  // Asked for where no wait may run (from an event a wait serves, inside a
  // re-grid): done as soon as the running work ends.
  if (!WaitUntil([this] { return LoaderState == 2; }) || !CanStartBuild()) {
    ReloadPending = true;
    return false;
  }
  ReloadPending = false;
  const bool busy = BusyWhileLoading;
  BusyWhileLoading = true;
  const bool started = RebuildInPlace(false);
  BusyWhileLoading = busy;
  if (started) WaitUntil([this] { return LoaderState == 2; }, {true, 5});
  return started;
}

bool TKVTBitmapHDS::RebuildInPlace(bool quiet) {
  // The boat has not moved: the ranges and views around it stay around it,
  // not around the raster's centre.
  const int32_t bx = BoatX, by = BoatY;
  quietBuild_ = quiet;
  const bool started = LoadRasterAt(float(CentreX), float(CentreY));
  quietBuild_ = false;
  if (!started) return false;
  BoatX = bx;
  BoatY = by;
  return true;
}

void TKVTBitmapHDS::RunPendingReload() {
  if (ReloadPending && CanStartBuild()) ReloadAndWait();
}

// ---- marks and lines of the new area -----------------------------------------------

namespace {

constexpr int kMaxMarkEntries = 2000;

int32_t IntOf(const fb::Value& v) { return v.IsNull() ? 0 : v.AsInt(); }

}  // namespace

fb::Attachment& TKVTBitmapHDS::MarkAttachment() {
  const std::string& path = DataModule->DatabaseName();
  if (markAttachment_ && (markAttachment_->Path() != path || !markAttachment_->Connected())) markAttachment_.reset();
  if (!markAttachment_) {
    auto att = std::make_unique<fb::Attachment>();
    att->SetPath(path);
    att->SetOptions(DataModule->Bathydatabase.Options());
    fb::Result r = att->Connect();
    if (!r) throw std::runtime_error(r.error);
    markAttachment_ = std::move(att);
  }
  return *markAttachment_;
}

TKVTBitmapHDS::TAreaMarks TKVTBitmapHDS::ReadAreaMarks() {
  TAreaMarks marks;
  if (!HalvorixRecord.LoadMarks || !DataModule || DataModule->DatabaseName().empty()) return marks;
  std::vector<TMarkRecord>& rows = marks.rows;
  try {
    fb::Attachment& att = MarkAttachment();
    // Across the 0 degree meridian (0..360 longitudes) the area is east of
    // its left edge or west of its right one.
    const bool across = RightMicroLon < LeftMicroLon;
    auto lngTest = [&](const char* column) {
      const std::string c = column;
      return across ? " and (" + c + " > ?P2 or " + c + " < ?P3)" : " and (" + c + " > ?P2 and " + c + " < ?P3)";
    };
    const fb::Params area = {fb::Value::Int32(BottomMicroLat), fb::Value::Int32(TopMicroLat),
                             fb::Value::Int32(LeftMicroLon), fb::Value::Int32(RightMicroLon)};
    std::set<int32_t> taken;
    const bool onPlotter = HalvorixRecord.ShowAllML != 0;
    auto take = [&](const fb::Row& row) -> bool {
      if (int(rows.size()) >= kMaxMarkEntries) return false;  // further rows are not read
      TMarkRecord m;
      m.Key = IntOf(row["MLKEY"]);
      m.Value = 0;
      m.Lat = MicroToDegrees(IntOf(row["LAT"]), false);
      m.Lon = MicroToDegrees(IntOf(row["LNG"]), true);
      m.GroupId = IntOf(row["GRPID"]);
      m.Height = IntOf(row["HEIGHT"]);
      m.MarkType = IntOf(row["MLTYPE"]);
      m.Colour = IntOf(row["COLOUR"]);
      m.MarkDate = row["MLDATE"].IsNull() ? 0.0 : row["MLDATE"].AsDateTime();
      m.Text = row["MLDESC"].IsNull() ? std::string() : row["MLDESC"].AsString();
      m.OnPlotter = onPlotter;
      m.IsComment = m.MarkType == mtComment;
      m.Locked = IntOf(row["LOCKED"]);
      taken.insert(m.Key);
      rows.push_back(std::move(m));
      return int(rows.size()) < kMaxMarkEntries;
    };
    auto check = [](const fb::Result& r) {
      if (!r) throw std::runtime_error(r.error);
    };

    fb::Transaction t(att);
    check(t.Start());
    check(t.Query("Select * from markline where (lat > ?P0 and lat < ?P1)" + lngTest("lng"), area, take));
    check(t.Commit());

    // Lines whose nodes lie in the area while their own row does not.
    std::vector<int32_t> noted;
    if (int(rows.size()) < kMaxMarkEntries) {
      check(t.Start());
      check(t.Query("Select distinct lnfkey from linenodes where (lnlat > ?P0 and lnlat < ?P1)" + lngTest("lnlng"),
                    area, [&](const fb::Row& row) {
                      const int32_t key = IntOf(row[0]);
                      if (!taken.count(key)) noted.push_back(key);
                      return true;
                    }));
      check(t.Commit());
    }
    for (int32_t key : noted) {
      if (int(rows.size()) >= kMaxMarkEntries) break;
      check(t.Start());
      check(t.Query("Select * from markline where mlkey = ?P0", {fb::Value::Int32(key)}, take));
      check(t.Commit());
    }
  } catch (const std::exception& e) {
    marks.error = e.what();
  }
  return marks;
}

void TKVTBitmapHDS::ExtractML(const TAreaMarks& marks) {
  MarkTable[0].MarkType = -3;
  MarkTable[1].MarkType = mtEndOfTable;
  int count = 0;
  for (const TMarkRecord& m : marks.rows) {
    if (count >= kMaxMarkEntries) break;
    MarkTable[size_t(count) + 1] = m;
    ++count;
    if (count + 1 < kMarkTableSize) MarkTable[size_t(count) + 1].MarkType = mtEndOfTable;
  }
  if (!marks.error.empty()) RecordLoaderError("Error in ExtractML. " + marks.error);
  MarkTable[0].MarkType = -4;
  Post(kProgressMessage, -19, count);
}

}  // namespace hx
