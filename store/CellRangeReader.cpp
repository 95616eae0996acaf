#include "store/CellRangeReader.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <thread>

#include "store/CellProcedures.h"

using namespace Firebird;

namespace hx {
namespace {

using Cell = TCellRangeReader::Cell;

// A message of one INTEGER and then `smallints` SMALLINT columns; the engine
// converts to these types whatever the table declares.
IMessageMetadata* Message(ThrowStatusWrapper& st, IMaster* master, unsigned ints, unsigned smallints) {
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

template <class T>
T Field(const std::vector<unsigned char>& buf, Slot s) {
  T v{};
  int16_t isNull;
  std::memcpy(&isNull, &buf[s.nullOffset], sizeof isNull);
  if (!isNull) std::memcpy(&v, &buf[s.offset], sizeof v);  // NULL reads as 0
  return v;
}

std::string StatusText(IMaster* master, IStatus* s) {
  char buf[2048];
  unsigned n = master->getUtilInterface()->formatStatus(buf, sizeof buf, s);
  std::string t(buf, std::min<unsigned>(n, sizeof buf));
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ' || t.back() == '\0')) t.pop_back();
  return t.empty() ? "unknown database error" : t;
}

// Fetches one sub-range on one attachment in its own read-only read-committed
// transaction (it holds back no garbage collection however long it runs).
// `smallints` columns follow PCODE. The rows come back sorted by PCODE.
fb::Result ReadPart(fb::Attachment& att, const std::string& sql, unsigned smallints, int32_t lo, int32_t hi,
                    std::vector<Cell>& out) {
  if (!att.Connected()) {
    fb::Result r = att.Connect();
    if (!r) return r;
  }
  IMaster* master = fb_get_master_interface();
  IStatus* status = master->getStatus();
  ThrowStatusWrapper st(status);
  ITransaction* tra = nullptr;
  IStatement* stmt = nullptr;
  IResultSet* rs = nullptr;
  IMessageMetadata* inMeta = nullptr;
  IMessageMetadata* outMeta = nullptr;
  fb::Result result;
  try {
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version};
    tra = att.Handle()->startTransaction(&st, sizeof tpb, tpb);
    stmt = att.Handle()->prepare(&st, tra, 0, sql.c_str(), SQL_DIALECT_V6, 0);

    inMeta = Message(st, master, 2, 0);
    std::vector<unsigned char> in(inMeta->getMessageLength(&st), 0);
    std::memcpy(&in[inMeta->getOffset(&st, 0)], &lo, sizeof lo);
    std::memcpy(&in[inMeta->getOffset(&st, 1)], &hi, sizeof hi);

    outMeta = Message(st, master, 1, smallints);
    std::vector<unsigned char> row(outMeta->getMessageLength(&st));
    std::vector<Slot> slots;
    for (unsigned i = 0; i <= smallints; ++i) slots.push_back({outMeta->getOffset(&st, i), outMeta->getNullOffset(&st, i)});
    rs = stmt->openCursor(&st, tra, inMeta, in.data(), outMeta, 0);
    while (rs->fetchNext(&st, row.data()) == IStatus::RESULT_OK) {
      Cell c{Field<int32_t>(row, slots[0]), 0, 0, 0};
      int16_t* small[] = {&c.a, &c.b, &c.c};
      for (unsigned i = 0; i < smallints; ++i) *small[i] = Field<int16_t>(row, slots[i + 1]);
      out.push_back(c);
    }
    rs->close(&st);
    rs = nullptr;
    stmt->free(&st);
    stmt = nullptr;
    tra->commit(&st);
    tra = nullptr;
  } catch (const FbException& e) {
    result = fb::Result::Fail(StatusText(master, e.getStatus()));
  }
  // After a failure: let go of what is still held.
  if (rs) rs->release();
  if (stmt) stmt->release();
  if (tra) {
    CheckStatusWrapper quiet(status);
    tra->rollback(&quiet);
    if (quiet.getState() & IStatus::STATE_ERRORS) tra->release();
  }
  if (inMeta) inMeta->release();
  if (outMeta) outMeta->release();
  status->dispose();
  // Without an ORDER BY the engine may hand rows in storage order.
  const auto byCode = [](const Cell& x, const Cell& y) { return x.pcode < y.pcode; };
  if (!std::is_sorted(out.begin(), out.end(), byCode)) std::sort(out.begin(), out.end(), byCode);
  return result;
}

}  // namespace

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
  for (auto& a : attachments_) a->Disconnect();
}

int TCellRangeReader::DefaultReaders() {
  const int hw = int(std::thread::hardware_concurrency());
  return std::max(1, std::min(4, hw));
}

bool TCellRangeReader::Read(const std::string& table, bool rh, int32_t lo, int32_t hi,
                            std::vector<std::vector<Cell>>& parts) {
  LastError.clear();
  if (!IsCellTableName(table)) {
    LastError = "invalid cell table name: " + table;
    return false;
  }
  if (lo > hi) return true;
  const std::string sql = std::string("SELECT PCODE, ") + (rh ? "ROUGH, HARD, ICOUNT" : "DEPTH, ICOUNT") + " FROM " +
                          store::QuoteIdent(table) + " WHERE PCODE >= ? AND PCODE <= ?";

  // Equal sub-ranges of codes; never more of them than codes.
  const int64_t span = int64_t(hi) - lo + 1;
  const int n = int(std::min<int64_t>(Readers(), span));
  parts.assign(n, {});
  std::vector<fb::Result> results(n);
  auto run = [&](int i) {
    const int32_t a = int32_t(lo + span * i / n);
    const int32_t b = int32_t(lo + span * (i + 1) / n - 1);
    fb::Attachment& att = *attachments_[i];
    results[i] = ReadPart(att, sql, rh ? 3 : 2, a, b, parts[i]);
  };
  std::vector<std::thread> threads;
  for (int i = 1; i < n; ++i) threads.emplace_back(run, i);
  run(0);
  for (auto& t : threads) t.join();

  for (const auto& r : results) {
    if (!r) {
      LastError = r.error;
      parts.clear();
      return false;
    }
  }
  return true;
}

bool TCellRangeReader::ReadDepthCells(const std::string& table, int32_t lo, int32_t hi, const DepthCellFn& onCell) {
  std::vector<std::vector<Cell>> parts;
  if (!Read(table, false, lo, hi, parts)) return false;
  for (const auto& part : parts)
    for (const Cell& c : part) onCell(c.pcode, c.a, c.b);
  return true;
}

bool TCellRangeReader::ReadRHCells(const std::string& table, int32_t lo, int32_t hi, const RHCellFn& onCell) {
  std::vector<std::vector<Cell>> parts;
  if (!Read(table, true, lo, hi, parts)) return false;
  for (const auto& part : parts)
    for (const Cell& c : part) onCell(c.pcode, c.a, c.b, c.c);
  return true;
}

}  // namespace hx
