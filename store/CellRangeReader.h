#pragma once
// Reads a PCODE range of one cell table over several attachments at once.
// The embedded engine fetches about a million rows a second on one
// attachment; splitting the range and fetching the parts in parallel gets
// past that. The rows still reach the caller on its own thread, in PCODE
// order.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/FbClient.h"

namespace hx {

class TCellRangeReader {
 public:
  using DepthCellFn = std::function<void(int32_t pcode, int16_t depth, int16_t count)>;
  using RHCellFn = std::function<void(int32_t pcode, int16_t rough, int16_t hard, int16_t count)>;

  // readers < 1 takes DefaultReaders(). Attachments are made on the first
  // read and kept until the reader goes away.
  TCellRangeReader(std::string databasePath, fb::ConnectOptions options = {}, int readers = 0);
  ~TCellRangeReader();
  TCellRangeReader(const TCellRangeReader&) = delete;
  TCellRangeReader& operator=(const TCellRangeReader&) = delete;

  // min(4, hardware threads), at least 1.
  static int DefaultReaders();
  int Readers() const { return int(attachments_.size()); }

  // Every row of a depth table (PCODE, DEPTH, ICOUNT) with lo <= PCODE <= hi,
  // handed to onCell in ascending PCODE order. lo > hi reads nothing. False
  // with LastError set when the table name is not a plain identifier or the
  // database refuses; onCell is then not called at all.
  bool ReadDepthCells(const std::string& table, int32_t lo, int32_t hi, const DepthCellFn& onCell);
  // The same for a roughness/hardness table (PCODE, ROUGH, HARD, ICOUNT).
  bool ReadRHCells(const std::string& table, int32_t lo, int32_t hi, const RHCellFn& onCell);

  std::string LastError;

  // One fetched row; a, b, c are the table's small columns in select order.
  struct Cell {
    int32_t pcode;
    int16_t a, b, c;
  };

 private:
  bool Read(const std::string& table, bool rh, int32_t lo, int32_t hi, std::vector<std::vector<Cell>>& parts);

  std::string path_;
  fb::ConnectOptions options_;
  std::vector<std::unique_ptr<fb::Attachment>> attachments_;
};

// Letters, digits and "_", starting with a letter, at most 31 characters:
// the table names that may go into a select text.
bool IsCellTableName(const std::string& name);

}  // namespace hx
