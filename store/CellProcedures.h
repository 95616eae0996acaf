#pragma once
// Texts of the cell tables and of their update procedures. Table names come
// from the database's own table list or from the cell-key arithmetic, never
// from user input; they are quoted as identifiers.
#include <string>

namespace hx::store {

// "NAME" with embedded quotes doubled.
std::string QuoteIdent(const std::string& name);

// CREATE TABLE of a depth cell table / an RH cell table.
std::string DepthTableSql(const std::string& table);
std::string RHTableSql(const std::string& table);

// The UPDATE2_<table> procedure; verb is "CREATE" or "ALTER". The depth
// procedure's outlier threshold is 100 for Inshore tables, else 30. Both lock
// the cell's row while they read it, so two writers fold their samples one
// after the other; counts saturate at 32766 (32767 is kept for cells fixed on
// purpose), and a zero count leaves the mean as it is.
std::string DepthProcedureSql(const std::string& verb, const std::string& table, bool inshore);
std::string RHProcedureSql(const std::string& verb, const std::string& table);

// The older UPDATE_<table> depth procedure (threshold 5 for BATHI tables, else
// 30), as the oldest upgrade step rewrites it.
std::string OldDepthProcedureSql(const std::string& verb, const std::string& table);

}  // namespace hx::store
