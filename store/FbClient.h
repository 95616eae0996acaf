#pragma once
// A thin layer over the Firebird 3 client: attachments, transactions,
// statements with positional parameters, procedures, generators, database
// information and the services API. Every call reports failure as a result
// carrying the server's text; nothing here throws.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IMessageMetadata;
}  // namespace Firebird

namespace hx::fb {

// Outcome of a call: ok, or the server's (or our own) error text.
struct Result {
  bool ok = true;
  std::string error;
  // The failure was a lock or update conflict with another transaction
  // (deadlock, update conflict, lock time-out, a key inserted meanwhile):
  // the statement was undone and may be tried again.
  bool conflict = false;
  explicit operator bool() const { return ok; }
  static Result Ok() { return {}; }
  static Result Fail(std::string text) { return {false, std::move(text)}; }
};

// Date-time as days since 1899-12-30 (fraction = time of day).
struct DateTime {
  double days = 0;
};

// One parameter or column value.
class Value {
 public:
  enum class Kind { Null, Int64, Double, Text, DateTime };

  Value() = default;
  Value(int v) : v_(int64_t(v)), int32_(true) {}
  Value(int64_t v) : v_(v) {}
  Value(double v) : v_(v) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(DateTime v) : v_(v) {}
  // An int is bound as INTEGER, an int64_t as BIGINT.
  static Value Int32(int32_t v) { return Value(int(v)); }
  static Value Null() { return Value(); }

  Kind kind() const { return Kind(v_.index()); }
  bool IsNull() const { return v_.index() == 0; }
  bool IsInt32() const { return int32_; }
  int32_t AsInt() const { return int32_t(AsInt64()); }
  int64_t AsInt64() const;
  double AsDouble() const;
  std::string AsString() const;
  double AsDateTime() const;  // days since 1899-12-30

 private:
  std::variant<std::monostate, int64_t, double, std::string, DateTime> v_;
  bool int32_ = false;
};

using Params = std::vector<Value>;

// One fetched row with its column names (upper case as the server gives them).
class Row {
 public:
  Row() = default;
  Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values)
      : names_(std::move(names)), values_(std::move(values)) {}
  size_t size() const { return values_.size(); }
  const Value& operator[](size_t i) const;
  // Column by name, without regard to case; a Null value when absent.
  const Value& operator[](const std::string& name) const;
  int IndexOf(const std::string& name) const;
  const std::vector<Value>& values() const { return values_; }
  // Replaces column i (the fetch loop reuses one row for every fetch).
  void Set(size_t i, Value v) { values_[i] = std::move(v); }

 private:
  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<Value> values_;
};

// Rows of a query (all of them) or the output of a procedure / RETURNING.
struct RowSet {
  std::vector<std::string> columns;
  std::vector<Row> rows;
};

// "?P0", "?P1" ... become "?"; returns the parameter index of each "?" in
// order. Text in quotes and comments is left alone; a plain "?" takes the
// next index after the last one used.
std::string TranslateParams(const std::string& sql, std::vector<int>& order);

// Days since 1899-12-30 <-> Firebird's date (days since 1858-11-17) and time
// (1/10000 s).
void DateTimeToIsc(double days, int32_t& iscDate, uint32_t& iscTime);
double IscToDateTime(int32_t iscDate, uint32_t iscTime);

// Whether a text is a plain SQL identifier (letters, digits, "_", "$").
bool IsPlainIdentifier(const std::string& name);

struct ConnectOptions {
  std::string user = "SYSDBA";
  std::string password;  // ignored by the embedded engine when empty
  std::string charset = "UTF8";
  int lockTimeoutSeconds = 10;  // bounded lock wait of this attachment's transactions
};

class Transaction;

// One connection to one database. Not shared between threads.
class Attachment {
 public:
  Attachment();
  ~Attachment();
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

  void SetPath(const std::string& path) { path_ = path; }
  const std::string& Path() const { return path_; }
  void SetOptions(const ConnectOptions& o) { options_ = o; }
  const ConnectOptions& Options() const { return options_; }

  Result Connect();
  // Creates the database file (dialect 3, default character set UTF8) and
  // stays attached to it.
  Result Create(int pageSize = 8192);
  // Rolls back transactions still open, then detaches.
  void Disconnect();
  // Deletes the attached database (its file) and detaches.
  Result Drop();
  bool Connected() const { return att_ != nullptr; }

  // Names of the user tables (no system tables, no views), sorted.
  Result UserTables(std::vector<std::string>& names);
  // Forced-writes flag of the database: 1 on, 0 off.
  Result ForcedWrites(int& flag);
  // Current value of a generator plus increment (GEN_ID).
  Result Generator(const std::string& name, int64_t increment, int64_t& value);

  Firebird::IAttachment* Handle() const { return att_; }
  int LockTimeout() const { return options_.lockTimeoutSeconds; }

 private:
  friend class Transaction;
  void Register(Transaction* t);
  void Unregister(Transaction* t);

  std::string path_;
  ConnectOptions options_;
  Firebird::IAttachment* att_ = nullptr;
  std::vector<Transaction*> transactions_;
};

// A transaction of an attachment: read committed (record versions), write,
// wait for locks at most the attachment's lock timeout. Starting is explicit;
// Execute and Query start it when it is not active.
class Transaction {
 public:
  explicit Transaction(Attachment& att);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  Result Start();
  Result Commit();  // ok when not active
  void Rollback();  // quiet; nothing when not active
  bool Active() const { return tra_ != nullptr; }
  Attachment& attachment() { return att_; }
  // Lock wait of the transactions started from now on; 0 takes the
  // attachment's.
  void SetLockTimeout(int seconds) { lockTimeout_ = seconds; }

  // Any statement; a select fills out with every row, EXECUTE PROCEDURE and
  // INSERT ... RETURNING fill out with their one output row.
  Result Execute(const std::string& sql, const Params& params = {}, RowSet* out = nullptr);
  // A select, row by row; onRow returns false to stop.
  Result Query(const std::string& sql, const Params& params, const std::function<bool(const Row&)>& onRow);
  // EXECUTE PROCEDURE name(?, ...) with the values; out gets the output row.
  Result ExecuteProcedure(const std::string& name, const Params& params, RowSet* out = nullptr);

  Firebird::ITransaction* Handle() const { return tra_; }

 private:
  friend class Attachment;
  friend class Statement;
  void Abandon();  // the attachment goes away
  Attachment& att_;
  Firebird::ITransaction* tra_ = nullptr;
  int lockTimeout_ = 0;
};

// A prepared statement for repeated use in one transaction.
class Statement {
 public:
  explicit Statement(Transaction& tra);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Result Prepare(const std::string& sql);
  bool Prepared() const { return stmt_ != nullptr; }
  const std::string& Text() const { return sql_; }
  Result Execute(const Params& params = {}, RowSet* out = nullptr);
  Result Query(const Params& params, const std::function<bool(const Row&)>& onRow);
  void Free();
  // True while a query of this statement is fetching.
  bool Open() const { return open_; }

 private:
  Transaction& tra_;
  std::string sql_;
  std::vector<int> order_;
  Firebird::IStatement* stmt_ = nullptr;
  Firebird::IAttachment* preparedOn_ = nullptr;
  bool open_ = false;
};

// Services API: sets the write mode of a database (forced writes on or off).
// host empty = the embedded engine.
Result SetForcedWrites(const std::string& databasePath, const ConnectOptions& options, bool on);

// Splits "host:path" (host of more than one letter, so "C:..." stays a path).
void SplitDatabasePath(const std::string& full, std::string& host, std::string& path);

}  // namespace hx::fb
