#pragma once
// Finished cells into the cell tables, through the tables' update procedures.
#include "service/DBThread.h"
#include "store/PeanoDataBase.h"

namespace hx {

class StoreCellWriter : public ICellWriter {
 public:
  StoreCellWriter(TQ7TDataModule& Module, int32_t Level);
  bool WriteDepth(uint64_t Key, int16_t Depth, int32_t Count) override;
  bool WriteRH(uint64_t Key, int16_t Roughness, int16_t Hardness, int32_t Count) override;
  // Commits the work of the flush; false when the commit failed.
  bool Commit() override;
  std::string LastError() const override;

 private:
  bool EnsureConnected();
  int32_t CountFor(int32_t count) const;

  TQ7TDataModule& module_;
  TPeanoDataBase peano_;
};

}  // namespace hx
