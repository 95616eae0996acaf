/*
 * Reads rows by PCODE range with several database attachments at work at once. ReadDepthCells and
 * ReadRHCells go through Collect to ReadPieces, which cuts the range into pieces and has RunOnAll
 * run one worker per thread. Each worker opens a PieceQuery on its own attachment and takes piece
 * numbers from a shared counter until none is left or a reader has failed. Collect files the
 * pieces by number, so the cell callbacks see ascending codes whichever thread finished first.
 */
#include "store/CellRangeReader.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <system_error>
#include <thread>

#include "store/CellProcedures.h"

using namespace Firebird;

namespace hx {
namespace {

using Cell = TCellRangeReader::Cell;

// A message of one INTEGER and then `smallints` SMALLINT columns; the engine
// converts to these types whatever the table declares.
IMessageMetadata* Message(ThrowStatusWrapper& st, IMaster* master, unsigned ints, unsigned smallints) {
  // The caller owns the returned metadata and must release it. The builder is released on both
  // paths, because a failing call throws through st.
  IMetadataBuilder* b = master->getMetadataBuilder(&st, ints + smallints);
  try {
    for (unsigned i = 0; i < ints + smallints; ++i) {
      const bool isInt = i < ints;
      b->setType(&st, i, (isInt ? SQL_LONG : SQL_SHORT) + 1);  // +1: nullable
      b->setLength(&st, i, isInt ? sizeof(int32_t) : sizeof(int16_t));
      b->setScale(&st, i, 0);
    }
    IMessageMetadata* m = b->getMetadata(&st);
    b->release();
    return m;
  } catch (...) {
    b->release();
    throw;
  }
}

// Where a column and its NULL flag sit in a message buffer.
struct Slot {
  unsigned offset, nullOffset;
};

// T must have the width that Message gave the column: int32_t for PCODE, int16_t for the rest.
// Copying bytes avoids any demand on the buffer's alignment.
template <class T>
T Field(const std::vector<unsigned char>& buf, Slot s) {
  T v{};
  int16_t isNull;
  std::memcpy(&isNull, &buf[s.nullOffset], sizeof isNull);
  if (!isNull) std::memcpy(&v, &buf[s.offset], sizeof v);  // NULL reads as 0
  return v;
}

// The result is never empty, because ReadPieces takes an empty error text to mean that the reader
// succeeded.
std::string StatusText(IMaster* master, IStatus* s) {
  char buf[2048];
  unsigned n = master->getUtilInterface()->formatStatus(buf, sizeof buf, s);
  std::string t(buf, std::min<unsigned>(n, sizeof buf));
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ' || t.back() == '\0')) t.pop_back();
  return t.empty() ? "unknown database error" : t;
}

// One reader's query over the pieces it takes: a read-only read-committed
// transaction (it holds back no garbage collection however long it runs) and
// one prepared select, opened once per piece. `smallints` columns follow
// PCODE.
class PieceQuery {
 public:
  PieceQuery(fb::Attachment& att, const std::string& sql, unsigned smallints)
      : att_(att), sql_(sql), smallints_(smallints), master_(fb_get_master_interface()),
        status_(master_->getStatus()), st_(status_) {}
  ~PieceQuery() {
    // After a failure: let go of what is still held.
    if (rs_) rs_->release();
    if (stmt_) stmt_->release();
    if (tra_) {
      // A throwing status here could let an exception out of the destructor and end the program,
      // so the rollback reports into a wrapper that is only checked.
      CheckStatusWrapper quiet(status_);
      tra_->rollback(&quiet);
      // A successful rollback gives up the interface by itself; after a failed one the reference
      // is still held.
      if (quiet.getState() & IStatus::STATE_ERRORS) tra_->release();
    }
    if (inMeta_) inMeta_->release();
    if (outMeta_) outMeta_->release();
    status_->dispose();
  }
  PieceQuery(const PieceQuery&) = delete;
  PieceQuery& operator=(const PieceQuery&) = delete;

  // The rows with lo <= PCODE <= hi, sorted by PCODE, appended to out.
  fb::Result Read(int32_t lo, int32_t hi, std::vector<Cell>& out) {
    // Connecting at the first read opens each attachment on the thread that goes on to use it.
    if (!att_.Connected()) {
      fb::Result r = att_.Connect();
      if (!r) return r;
    }
    try {
      if (!tra_) Open();
      std::memcpy(&in_[inMeta_->getOffset(&st_, 0)], &lo, sizeof lo);
      std::memcpy(&in_[inMeta_->getOffset(&st_, 1)], &hi, sizeof hi);
      // out may already hold rows, so only those from this index on are checked and sorted.
      const size_t first = out.size();
      // Kept in a member so that the destructor can release the cursor when a fetch throws.
      rs_ = stmt_->openCursor(&st_, tra_, inMeta_, in_.data(), outMeta_, 0);
      while (rs_->fetchNext(&st_, row_.data()) == IStatus::RESULT_OK) {
        // Columns the select does not have stay 0, so c is 0 for a depth table.
        Cell c{Field<int32_t>(row_, slots_[0]), 0, 0, 0};
        int16_t* small[] = {&c.a, &c.b, &c.c};
        for (unsigned i = 0; i < smallints_; ++i) *small[i] = Field<int16_t>(row_, slots_[i + 1]);
        out.push_back(c);
      }
      // A successful close also releases the cursor; the pointer is cleared so that the destructor
      // does not release it again.
      rs_->close(&st_);
      rs_ = nullptr;
      // Without an ORDER BY the engine hands rows in storage order.
      const auto byCode = [](const Cell& x, const Cell& y) { return x.pcode < y.pcode; };
      if (!std::is_sorted(out.begin() + first, out.end(), byCode)) std::sort(out.begin() + first, out.end(), byCode);
    } catch (const FbException& e) {
      return fb::Result::Fail(StatusText(master_, e.getStatus()));
    }
    return {};
  }

  // Ends the transaction of a query that has read.
  fb::Result Finish() {
    try {
      // The statement goes before its transaction. Each pointer is cleared once its call succeeds,
      // so a failure in between leaves the destructor exactly what is still held.
      if (stmt_) {
        stmt_->free(&st_);
        stmt_ = nullptr;
      }
      if (tra_) {
        tra_->commit(&st_);
        tra_ = nullptr;
      }
    } catch (const FbException& e) {
      return fb::Result::Fail(StatusText(master_, e.getStatus()));
    }
    return {};
  }

 private:
  void Open() {
    // With rec_version the select reads the last committed version of a row that another
    // transaction is changing. Each reader has its own transaction, so the pieces together are not
    // one snapshot.
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version};
    tra_ = att_.Handle()->startTransaction(&st_, sizeof tpb, tpb);
    // Dialect 3 is needed for the quoted table name: in dialect 1 double quotes enclose a string.
    // The length 0 means that the text ends at its terminator.
    stmt_ = att_.Handle()->prepare(&st_, tra_, 0, sql_.c_str(), SQL_DIALECT_V6, 0);
    inMeta_ = Message(st_, master_, 2, 0);
    // The zero fill also sets both NULL flags to "not null"; Read then writes only the two values.
    in_.assign(inMeta_->getMessageLength(&st_), 0);
    outMeta_ = Message(st_, master_, 1, smallints_);
    row_.assign(outMeta_->getMessageLength(&st_), 0);
    for (unsigned i = 0; i <= smallints_; ++i)
      slots_.push_back({outMeta_->getOffset(&st_, i), outMeta_->getNullOffset(&st_, i)});
  }

  fb::Attachment& att_;
  const std::string& sql_;
  const unsigned smallints_;
  // These three must stay in this order, as each is initialized from the one before it.
  IMaster* master_;
  IStatus* status_;
  ThrowStatusWrapper st_;
  ITransaction* tra_ = nullptr;
  IStatement* stmt_ = nullptr;
  IResultSet* rs_ = nullptr;
  IMessageMetadata* inMeta_ = nullptr;
  IMessageMetadata* outMeta_ = nullptr;
  std::vector<unsigned char> in_, row_;
  std::vector<Slot> slots_;
};

constexpr int kPiecesPerReader = 4;

}  // namespace

// The casts matter because the character tests are undefined for negative char values. T_1 passes;
// an empty name, 1T and A-B do not.
bool IsCellTableName(const std::string& name) {
  if (name.empty() || name.size() > 31 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

TCellRangeReader::TCellRangeReader(std::string databasePath, fb::ConnectOptions options, int readers)
    : path_(std::move(databasePath)), options_(std::move(options)) {
  if (readers < 1) readers = DefaultReaders();
  for (int i = 0; i < readers; ++i) {
    attachments_.push_back(std::make_unique<fb::Attachment>());
    attachments_.back()->SetPath(path_);
    attachments_.back()->SetOptions(options_);
  }
}

TCellRangeReader::~TCellRangeReader() {
  {
    // Setting quit_ under the mutex keeps a pool thread from missing the wake-up between its test
    // and its wait.
    std::lock_guard<std::mutex> g(poolMutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (auto& t : pool_) t.join();
  attachments_[0]->Disconnect();
}

int TCellRangeReader::DefaultReaders() {
  // The library may report 0 when the number of threads is unknown; the lower bound turns that
  // into 1.
  const int hw = int(std::thread::hardware_concurrency());
  return std::max(1, std::min(4, hw));
}

size_t TCellRangeReader::Pieces(int32_t lo, int32_t hi) const {
  if (lo > hi) return 0;
  // 64 bits, since the full int32_t range holds 2^32 codes. With 4 readers, codes 1 to 10 give
  // min(10, 16) = 10 pieces.
  const int64_t span = int64_t(hi) - lo + 1;
  const int64_t n = Readers() == 1 ? 1 : int64_t(Readers()) * kPiecesPerReader;
  return size_t(std::min(span, n));
}

void TCellRangeReader::StartPool() {
  if (poolStarted_) return;
  poolStarted_ = true;
  // A thread that cannot be made leaves its attachment unused: the read goes
  // on with fewer readers.
  for (int i = 1; i < Readers(); ++i) {
    try {
      pool_.emplace_back([this, i] { PoolThread(i); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

void TCellRangeReader::PoolThread(int reader) {
  // StartPool runs before the first ++round_, so a thread that gets going late still finds round_
  // at 1 and joins that round.
  uint64_t seen = 0;
  std::unique_lock<std::mutex> l(poolMutex_);
  for (;;) {
    wake_.wait(l, [&] { return quit_ || round_ != seen; });
    if (quit_) break;
    seen = round_;
    // The pointer stays valid after unlocking, because RunOnAll does not return before busy_ is 0.
    const std::function<void(int)>* work = work_;
    l.unlock();
    (*work)(reader);
    l.lock();
    if (--busy_ == 0) done_.notify_all();
  }
  l.unlock();
  // Each attachment is used and let go on its own thread only.
  attachments_[size_t(reader)]->Disconnect();
}

// One call at a time: work_, busy_ and round_ describe a single round.
void TCellRangeReader::RunOnAll(const std::function<void(int)>& work) {
  StartPool();
  {
    std::lock_guard<std::mutex> g(poolMutex_);
    work_ = &work;
    // Counts the threads that really exist, which may be fewer than Readers() - 1; with none the
    // wait below ends at once.
    busy_ = int(pool_.size());
    ++round_;
  }
  wake_.notify_all();
  work(0);
  std::unique_lock<std::mutex> l(poolMutex_);
  done_.wait(l, [&] { return busy_ == 0; });
  work_ = nullptr;
}

bool TCellRangeReader::ReadPieces(const std::string& table, bool rh, int32_t lo, int32_t hi, const PieceFn& onPiece) {
  LastError.clear();
  if (!IsCellTableName(table)) {
    LastError = "invalid cell table name: " + table;
    return false;
  }
  const size_t n = Pieces(lo, hi);
  if (n == 0) return true;
  // The column order fixes what a, b and c mean, and the number of small columns must match the 3
  // or 2 given to PieceQuery.
  const std::string sql = std::string("SELECT PCODE, ") + (rh ? "ROUGH, HARD, ICOUNT" : "DEPTH, ICOUNT") + " FROM " +
                          store::QuoteIdent(table) + " WHERE PCODE >= ? AND PCODE <= ?";
  const int64_t span = int64_t(hi) - lo + 1;
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  // One entry per reader, so the workers write without a lock.
  std::vector<std::string> errors(attachments_.size());
  const std::function<void(int)> work = [&](int reader) {
    fb::Result r;
    try {
      PieceQuery query(*attachments_[size_t(reader)], sql, rh ? 3 : 2);
      std::vector<Cell> rows;
      // A failure stops the others from taking further pieces; a piece already being read is
      // finished and may still be handed over.
      while (r && !failed.load()) {
        const size_t k = next.fetch_add(1);
        if (k >= n) break;
        // Equal stretches of codes.
        const int32_t a = int32_t(lo + span * int64_t(k) / int64_t(n));
        // Each piece ends just below the start of the next. Codes 0 to 99 in 8 pieces give 0-11,
        // 12-24 and so on up to 99; as n is at most span, no piece is empty.
        const int32_t b = int32_t(lo + span * int64_t(k + 1) / int64_t(n) - 1);
        rows.clear();
        r = query.Read(a, b, rows);
        if (r) onPiece(k, rows);
      }
      if (r) r = query.Finish();
    } catch (const std::exception& e) {
      r = fb::Result::Fail(e.what());
    } catch (...) {
      // Nothing may leave a pool thread, nor the caller's turn while the
      // pool still runs this work.
      r = fb::Result::Fail("unknown failure reading cells");
    }
    if (!r) {
      errors[size_t(reader)] = r.error;
      failed = true;
    }
  };
  RunOnAll(work);
  // When several readers failed, the lowest-numbered one's error is reported.
  for (const auto& e : errors) {
    if (!e.empty()) {
      LastError = e;
      return false;
    }
  }
  return true;
}

bool TCellRangeReader::Collect(const std::string& table, bool rh, int32_t lo, int32_t hi,
                               std::vector<std::vector<Cell>>& parts) {
  // Sized before the read so that the threads only swap rows into their own element and the outer
  // vector never moves.
  parts.assign(Pieces(lo, hi), {});
  if (ReadPieces(table, rh, lo, hi, [&](size_t k, std::vector<Cell>& rows) { parts[k].swap(rows); })) return true;
  parts.clear();
  return false;
}

bool TCellRangeReader::ReadDepthCells(const std::string& table, int32_t lo, int32_t hi, const DepthCellFn& onCell) {
  // The whole range is held in memory before the first callback, which is how a failed read makes
  // no callback at all.
  std::vector<std::vector<Cell>> parts;
  if (!Collect(table, false, lo, hi, parts)) return false;
  for (const auto& part : parts)
    for (const Cell& c : part) onCell(c.pcode, c.a, c.b);
  return true;
}

bool TCellRangeReader::ReadRHCells(const std::string& table, int32_t lo, int32_t hi, const RHCellFn& onCell) {
  std::vector<std::vector<Cell>> parts;
  if (!Collect(table, true, lo, hi, parts)) return false;
  for (const auto& part : parts)
    for (const Cell& c : part) onCell(c.pcode, c.a, c.b, c.c);
  return true;
}

}  // namespace hx
