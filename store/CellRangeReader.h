#pragma once
// Reads a PCODE range of one cell table over several attachments at once.
// The embedded engine fetches about a million rows a second on one
// attachment; cutting the range into pieces and fetching them side by side
// gets past that. The calling thread reads on the first attachment; each
// other attachment belongs to a pool thread of its own, made with the
// reader's first read and kept until the reader goes away.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/FbClient.h"

namespace hx {

class TCellRangeReader {
 public:
  using DepthCellFn = std::function<void(int32_t pcode, int16_t depth, int16_t count)>;
  using RHCellFn = std::function<void(int32_t pcode, int16_t rough, int16_t hard, int16_t count)>;

  // One fetched row; a, b, c are the table's small columns in select order.
  struct Cell {
    int32_t pcode;
    int16_t a, b, c;
  };
  // The rows of one piece, in PCODE order; the callee may take them.
  using PieceFn = std::function<void(size_t piece, std::vector<Cell>& rows)>;

  // readers < 1 takes DefaultReaders(). Attachments are made on the first
  // read and kept until the reader goes away.
  TCellRangeReader(std::string databasePath, fb::ConnectOptions options = {}, int readers = 0);
  ~TCellRangeReader();
  TCellRangeReader(const TCellRangeReader&) = delete;
  TCellRangeReader& operator=(const TCellRangeReader&) = delete;

  // min(4, hardware threads), at least 1.
  static int DefaultReaders();
  int Readers() const { return int(attachments_.size()); }

  // How many pieces ReadPieces cuts lo..hi into: one on a single attachment,
  // a few for each attachment otherwise (so that a reader that meets a dense
  // stretch of codes does not hold up the others), never more than codes.
  size_t Pieces(int32_t lo, int32_t hi) const;

  // Every row of a depth table (PCODE, DEPTH, ICOUNT) with lo <= PCODE <= hi,
  // handed to onCell on the calling thread in ascending PCODE order. lo > hi
  // reads nothing. False with LastError set when the table name is not a
  // plain identifier or the database refuses; onCell is then not called at
  // all.
  bool ReadDepthCells(const std::string& table, int32_t lo, int32_t hi, const DepthCellFn& onCell);
  // The same for a roughness/hardness table (PCODE, ROUGH, HARD, ICOUNT).
  bool ReadRHCells(const std::string& table, int32_t lo, int32_t hi, const RHCellFn& onCell);

  // Reads lo..hi as Pieces(lo, hi) consecutive stretches of codes, piece k
  // below piece k + 1, side by side on every attachment. Each piece's rows go
  // to onPiece on the thread that read them, while other pieces are read and
  // handed over on other threads: onPiece must only touch what belongs to
  // its piece. rh selects the roughness/hardness columns (a, b, c = ROUGH,
  // HARD, ICOUNT; else DEPTH, ICOUNT, 0). False with LastError set when the
  // table name is refused, the database refuses or onPiece throws; some
  // pieces may have been handed over by then.
  bool ReadPieces(const std::string& table, bool rh, int32_t lo, int32_t hi, const PieceFn& onPiece);

  std::string LastError;

 private:
  bool Collect(const std::string& table, bool rh, int32_t lo, int32_t hi, std::vector<std::vector<Cell>>& parts);
  // Runs work(reader) on the calling thread (reader 0) and on every pool
  // thread at once, and returns when all have finished.
  void RunOnAll(const std::function<void(int)>& work);
  void StartPool();
  void PoolThread(int reader);

  std::string path_;
  fb::ConnectOptions options_;
  std::vector<std::unique_ptr<fb::Attachment>> attachments_;

  std::vector<std::thread> pool_;
  bool poolStarted_ = false;
  std::mutex poolMutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* work_ = nullptr;
  uint64_t round_ = 0;
  int busy_ = 0;
  bool quit_ = false;
};

// Letters, digits and "_", starting with a letter, at most 31 characters:
// the table names that may go into a select text.
bool IsCellTableName(const std::string& name);

}  // namespace hx
