// The module's cell operations: lazily made cell tables with their UPDATE2_
// procedures, cell updates, deletes and clears, and the bulk deletes.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>
#include <thread>

#include "store/CellProcedures.h"
#include "store/Q7TDataModule.h"

namespace hx {

using store::QuoteIdent;

namespace {

// Cell table names are made by TPeanoDataBase ("BATHY7", "ROUGHI12345"); a
// name that is no plain identifier is refused, any other is taken in upper
// case, as the server keeps unquoted names.
bool CellTableName(const std::string& in, std::string& out) {
  if (!fb::IsPlainIdentifier(in) || in.size() > 31 - 8) return false;  // room for "UPDATE2_"
  out = in;
  for (auto& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return true;
}

std::string Pcode(int32_t pcode) { return std::to_string(pcode); }

// A short, growing pause with some jitter, so two writers that met do not
// meet again in step.
void BackOff(int attempt, int firstMs) {
  thread_local std::minstd_rand rng(
      unsigned(std::hash<std::thread::id>()(std::this_thread::get_id()) ^
               unsigned(std::chrono::steady_clock::now().time_since_epoch().count())));
  const int base = std::min(std::max(firstMs, 1) << std::min(attempt - 1, 7), 250);
  std::uniform_int_distribution<int> jitter(0, base);
  std::this_thread::sleep_for(std::chrono::milliseconds(base + jitter(rng)));
}

}  // namespace

bool TQ7TDataModule::ProcedureExists(const std::string& name) {
  if (!Connect()) return false;
  fb::Transaction t(Bathydatabase);
  fb::RowSet rs;
  fb::Result r = t.Execute("select 1 from rdb$procedures where rdb$procedure_name = ?P0", {name}, &rs);
  t.Commit();
  if (!r) LastError = r.error;
  return r && !rs.rows.empty();
}

bool TQ7TDataModule::CreateRHProcedure(const std::string& table) {
  fb::Result r = SPUpdateTrans.Start();
  if (r) r = Run(SPUpdate, store::RHProcedureSql("CREATE", table));
  if (r) r = SPUpdateTrans.Commit();
  if (!r) {
    LastError = r.error;
    SPUpdateTrans.Rollback();
    Show("err=" + r.error);
    return false;
  }
  return true;
}

bool TQ7TDataModule::EnsureCellTable(const std::string& table, bool rh) {
  std::string t;
  if (!CellTableName(table, t)) {
    LastError = "invalid cell table name: " + table;
    return false;
  }
  const std::string proc = "UPDATE2_" + t;
  // Another writer (the logging service, the chart program) may be making
  // the same table at the same moment; its work counts as ours, and a
  // creation that met it is tried again.
  for (int attempt = 1;; ++attempt) {
    const bool tableThere = TableExists(t);
    if (tableThere && ProcedureExists(proc)) return true;
    bool made = false;
    if (!rh) {
      // Makes what is missing: the table with its procedure, or the
      // procedure a broken-off creation left out.
      made = CreateDepthTable(t, TableLetter == "I", !tableThere);
    } else if (tableThere) {
      CommitAll();
      made = CreateRHProcedure(t);
    } else {
      made = CreateRHTable(t);
    }
    if (made || (TableExists(t) && ProcedureExists(proc))) return true;
    if (attempt >= 3) return false;
    BackOff(attempt, 20);
  }
}

bool TQ7TDataModule::EnsureDepthTable(const std::string& table) { return EnsureCellTable(table, false); }

bool TQ7TDataModule::EnsureRHTable(const std::string& table) { return EnsureCellTable(table, true); }

bool TQ7TDataModule::RunCellUpdate(fb::Statement& stmt, const std::string& sql, const fb::Params& params,
                                   bool commit) {
  auto keepEarlierWork = [&] {
    if (!UpdateTransaction.Commit()) UpdateTransaction.Rollback();
  };
  if (commit && UpdateTransaction.Active()) {
    fb::Result c = UpdateTransaction.Commit();
    if (!c) {
      LastError = c.error;
      UpdateTransaction.Rollback();
    }
  }
  for (int attempt = 1;; ++attempt) {
    fb::Result r = UpdateTransaction.Start();
    if (r && (!stmt.Prepared() || stmt.Text() != sql)) r = stmt.Prepare(sql);
    if (r) r = stmt.Execute(params);
    if (r) break;
    LastError = r.error;
    // The server undid the failed call alone. The samples before it are
    // committed, which also frees the cells we hold for another writer; after
    // a conflict the call is made again on the cell as that writer left it.
    keepEarlierWork();
    if (!r.conflict || attempt >= std::max(CellUpdateAttempts, 1)) return false;
    BackOff(attempt, CellUpdateBackoffMs);
  }
  if (commit) {
    fb::Result c = UpdateTransaction.Commit();
    if (!c) {
      LastError = c.error;
      UpdateTransaction.Rollback();
      return false;
    }
  }
  return true;
}

bool TQ7TDataModule::UpdateDepthCell(const std::string& table, int32_t pcode, int depth, int count, bool commit) {
  std::string t;
  if (!CellTableName(table, t)) {
    LastError = "invalid cell table name: " + table;
    return false;
  }
  if (t != LastDepthTable) {
    if (!EnsureDepthTable(t)) return false;
    LastDepthTable = t;
  }
  return RunCellUpdate(UpdateQuery, "EXECUTE PROCEDURE UPDATE2_" + t + "(?P0,?P1,?P2,?P3);",
                       {fb::Value::Int32(pcode), fb::Value::Int32(depth), fb::Value::Int32(count),
                        fb::Value::Int32(UpdateMode)},
                       commit);
}

bool TQ7TDataModule::UpdateRHCell(const std::string& table, int32_t pcode, int rough, int hard, int count, int uMode,
                                  int uType, bool commit) {
  std::string t;
  if (!CellTableName(table, t)) {
    LastError = "invalid cell table name: " + table;
    return false;
  }
  if (t != LastRHTable) {
    if (!EnsureRHTable(t)) return false;
    LastRHTable = t;
  }
  return RunCellUpdate(RHUpdateQuery, "EXECUTE PROCEDURE UPDATE2_" + t + "(?P0,?P1,?P2,?P3,?P4,?P5);",
                       {fb::Value::Int32(pcode), fb::Value::Int32(rough), fb::Value::Int32(hard),
                        fb::Value::Int32(count), fb::Value::Int32(uMode), fb::Value::Int32(uType)},
                       commit);
}

bool TQ7TDataModule::RunCellStatement(const std::string& sql, const fb::Params& params, bool commit) {
  return RunCellUpdate(UpdateQuery, sql, params, commit);
}

bool TQ7TDataModule::DeleteDepthCell(int32_t pcode, const std::string& table, bool commit) {
  std::string t;
  if (!CellTableName(table, t)) {
    LastError = "invalid cell table name: " + table;
    return false;
  }
  return RunCellStatement("DELETE  from " + t + " where pcode = " + Pcode(pcode) + ";", {}, commit);
}

bool TQ7TDataModule::ClearRHCell(int mode, int32_t pcode, const std::string& table, bool commit) {
  std::string t;
  if (!CellTableName(table, t)) {
    LastError = "invalid cell table name: " + table;
    return false;
  }
  switch (mode) {
    case 1:
      return RunCellStatement("DELETE  from " + t + " where pcode = " + Pcode(pcode) + ";", {}, commit);
    case 2:
    case 3: {
      const std::string column = mode == 2 ? "rough" : "hard";
      if (!RunCellStatement("Update " + t + " set " + column + " = 0 where pcode = " + Pcode(pcode) + ";", {}, commit))
        return false;
      return RunCellStatement(
          "DELETE  from " + t + " where pcode = " + Pcode(pcode) + " and rough = 0 and hard = 0;", {}, commit);
    }
    default:
      return true;  // nothing to clear
  }
}

void TQ7TDataModule::DeleteAllCellData(const char* family, const char* errorText) {
  std::vector<std::string> names;
  fb::Result r = Connect() ? Bathydatabase.UserTables(names) : fb::Result::Fail(LastError);
  for (size_t i = 0; r && i < names.size(); ++i) {
    if (names[i].find(family) == std::string::npos) continue;
    r = BathyTransaction.Start();
    if (r) r = Run(BathyQuery, "DELETE FROM " + QuoteIdent(names[i]));
    if (r) r = BathyTransaction.Commit();
  }
  if (!r) {
    BathyTransaction.Rollback();
    LastError = r.error;
    Show(errorText + r.error);
  }
}

void TQ7TDataModule::DeleteAllDepthData() { DeleteAllCellData("BATH", "Error deleteing all depth data. "); }

void TQ7TDataModule::DeleteAllRHData() { DeleteAllCellData("ROUGH", "Error deleteing all rh data. "); }

}  // namespace hx
