/*
 * Runs SQL on Firebird through its object-oriented client API and returns plain values and Result
 * objects. An Attachment owns the database handle, a Transaction starts on it when first needed
 * and connects it if necessary, and a Statement prepares and runs SQL inside that transaction.
 * Parameters go through TranslateParams and BuildInput into a message buffer; Run sends it, and
 * ReadColumn turns the output into Values. Engine calls that can fail run inside Guard, which
 * converts exceptions and flags conflicts. A Statement refers to its Transaction and a Transaction
 * to its Attachment, so destroy them in that order.
 */
#include "store/FbClient.h"

#include <cstdlib>

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "store/FbEnvironment.h"

using namespace Firebird;

namespace hx::fb {
namespace {

// The static local is initialised on the first call, once even with several threads. The root
// directory must be settled before the client library is first used, so the environment check
// comes ahead of fb_get_master_interface.
IMaster* Master() {
  static IMaster* m = [] {
    // A program that forgot PrepareFirebird still gets the suite's root, so
    // embedded attachments never fall back to exclusive (SuperServer) mode.
    if (!std::getenv("FIREBIRD")) PrepareFirebird();
    NoteEngineStarted();
    return fb_get_master_interface();
  }();
  return m;
}

std::string StatusText(IStatus* s) {
  char buf[4096];
  // Clamping n to the buffer size keeps the string inside buf, whatever count comes back.
  unsigned n = Master()->getUtilInterface()->formatStatus(buf, sizeof buf, s);
  std::string t(buf, std::min<unsigned>(n, sizeof buf));
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ' || t.back() == '\0')) t.pop_back();
  return t.empty() ? "unknown database error" : t;
}

// Whether an error vector names a conflict with a concurrent transaction.
bool IsConflict(IStatus* s) {
  // The vector is a run of (tag, value) pairs, except that a cstring takes three slots. The whole
  // chain is searched because the conflict code may follow a more general one: in {gds, X, string,
  // text, gds, isc_lock_conflict, end} the third pair decides. A null vector gives false.
  const intptr_t* v = s->getErrors();
  while (v && *v != isc_arg_end) {
    const intptr_t arg = *v++;
    if (arg == isc_arg_cstring) ++v;  // length, then the text
    const intptr_t value = *v++;
    if (arg != isc_arg_gds) continue;
    switch (value) {
      case isc_deadlock:
      case isc_update_conflict:
      case isc_lock_conflict:
      case isc_lock_timeout:
      // Duplicate keys count as conflicts too, so a caller that retries on the conflict flag will
      // also see it for a plain duplicate insert.
      case isc_unique_key_violation:
      case isc_no_dup:
      case isc_concurrent_transaction:
        return true;
      default:
        break;
    }
  }
  return false;
}

// Runs f with a throwing status wrapper and turns every failure into a Result.
template <class F>
Result Guard(F&& f) {
  // The wrapper throws once an engine call reports an error, so f can be a straight run of calls.
  // Text and conflict flag are taken before the status is disposed. Exceptions raised by f itself,
  // such as those of BuildInput or a row callback, become failures too but leave the conflict flag
  // at its default.
  IStatus* st = Master()->getStatus();
  ThrowStatusWrapper status(st);
  Result r;
  try {
    f(status);
  } catch (const FbException& e) {
    r = Result::Fail(StatusText(e.getStatus()));
    r.conflict = IsConflict(e.getStatus());
  } catch (const std::exception& e) {
    r = Result::Fail(e.what());
  } catch (...) {
    r = Result::Fail("unknown error");
  }
  st->dispose();
  return r;
}

// Owns one reference to a Firebird interface and releases it on destruction or when reset replaces
// it. Copying is disabled because two holders would release the same reference twice.
template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  explicit Ref(T* q) : p(q) {}
  ~Ref() { reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  void reset(T* q = nullptr) {
    if (p) p->release();
    p = q;
  }
  T* operator->() const { return p; }
  T* get() const { return p; }
};

// Owns a parameter block builder, which is disposed rather than released. The buffer it hands out
// belongs to the builder, so the Xpb must live until the call that takes the buffer has returned.
struct Xpb {
  IXpbBuilder* b;
  Xpb(ThrowStatusWrapper& st, unsigned kind) : b(Master()->getUtilInterface()->getXpbBuilder(&st, kind, nullptr, 0)) {}
  ~Xpb() { b->dispose(); }
  IXpbBuilder* operator->() { return b; }
};

constexpr int32_t kIscDateOf18991230 = 15018;  // days 1858-11-17 .. 1899-12-30
// Firebird counts time in tenths of a millisecond, 864,000,000 a day. The constant is a double so
// that dividing by it keeps the fraction.
constexpr double kTimeUnitsPerDay = 86400.0 * 10000.0;

std::string Upper(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Assembles little-endian bytes from the highest down and sign-extends one- and two-byte values:
// FE FF with len 2 gives -2. Callers reading an unsigned length therefore mask the result with
// 0xFFFF.
int32_t ReadLe(const unsigned char* p, int len) {
  uint32_t v = 0;
  for (int i = len - 1; i >= 0; --i) v = (v << 8) | p[i];
  if (len == 1) return int8_t(v);
  if (len == 2) return int16_t(v);
  return int32_t(v);
}

// Where and what each column of an output message is; read once per
// statement run, not per row.
struct ColumnLayout {
  unsigned offset = 0;
  // Position of the two-byte null indicator, where anything but 0 means null.
  unsigned nullOffset = 0;
  unsigned type = 0;
  // Decimal exponent of an integer column: -2 means the stored number counts hundredths.
  int scale = 0;
  unsigned length = 0;
};

std::vector<ColumnLayout> Layout(ThrowStatusWrapper& st, IMessageMetadata* meta) {
  std::vector<ColumnLayout> cols(meta->getCount(&st));
  for (unsigned i = 0; i < cols.size(); ++i) {
    cols[i].offset = meta->getOffset(&st, i);
    cols[i].nullOffset = meta->getNullOffset(&st, i);
    // The lowest bit of a type code only says that the column may be null; clearing it lets
    // ReadColumn match the plain SQL_ codes.
    cols[i].type = meta->getType(&st, i) & ~1u;
    cols[i].scale = meta->getScale(&st, i);
    cols[i].length = meta->getLength(&st, i);
  }
  return cols;
}

// Reads one column of a message buffer into a Value.
Value ReadColumn(const ColumnLayout& c, const unsigned char* buf) {
  if (*reinterpret_cast<const short*>(buf + c.nullOffset)) return Value();
  const unsigned char* p = buf + c.offset;
  // A scaled integer becomes a double: 12345 with scale -2 gives 123.45. With scale 0 the int64 is
  // kept, so large keys lose no digits.
  auto scaled = [&](int64_t v) -> Value {
    if (c.scale == 0) return Value(v);
    return Value(double(v) * std::pow(10.0, c.scale));
  };
  switch (c.type) {
    case SQL_SHORT: { int16_t v; std::memcpy(&v, p, 2); return scaled(v); }
    case SQL_LONG: { int32_t v; std::memcpy(&v, p, 4); return scaled(v); }
    case SQL_INT64: { int64_t v; std::memcpy(&v, p, 8); return scaled(v); }
    case SQL_FLOAT: { float v; std::memcpy(&v, p, 4); return Value(double(v)); }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: { double v; std::memcpy(&v, p, 8); return Value(v); }
    case SQL_BOOLEAN: return Value(int64_t(*p ? 1 : 0));
    case SQL_TEXT: {
      // CHAR columns arrive padded to their full length, so trailing blanks go; blanks that were
      // stored on purpose go with them. VARCHAR text below keeps its own.
      std::string s(reinterpret_cast<const char*>(p), c.length);
      while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
      return Value(std::move(s));
    }
    case SQL_VARYING: {
      uint16_t n; std::memcpy(&n, p, 2);
      return Value(std::string(reinterpret_cast<const char*>(p + 2), n));
    }
    case SQL_TIMESTAMP: {
      int32_t d; uint32_t t; std::memcpy(&d, p, 4); std::memcpy(&t, p + 4, 4);
      return Value(DateTime{IscToDateTime(d, t)});
    }
    case SQL_TYPE_DATE: { int32_t d; std::memcpy(&d, p, 4); return Value(DateTime{IscToDateTime(d, 0)}); }
    // A time without a date becomes a fraction of a day: 06:00 is 216,000,000 units, giving 0.25.
    case SQL_TYPE_TIME: { uint32_t t; std::memcpy(&t, p, 4); return Value(DateTime{t / kTimeUnitsPerDay}); }
    default: return Value();  // blobs and arrays are not read through this layer
  }
}

std::shared_ptr<std::vector<std::string>> ColumnNames(ThrowStatusWrapper& st, IMessageMetadata* meta) {
  // One shared list of names serves every row of a run, so rows need no copy of their own.
  auto names = std::make_shared<std::vector<std::string>>();
  unsigned n = meta->getCount(&st);
  for (unsigned i = 0; i < n; ++i) {
    const char* a = meta->getAlias(&st, i);
    // The alias wins, so "select a as b" is found under b; the field name is the fallback for an
    // empty alias.
    names->push_back(a && *a ? a : meta->getField(&st, i));
  }
  return names;
}

Row ReadRow(const std::vector<ColumnLayout>& cols, const unsigned char* buf,
            const std::shared_ptr<std::vector<std::string>>& names) {
  std::vector<Value> v;
  v.reserve(cols.size());
  for (const ColumnLayout& c : cols) v.push_back(ReadColumn(c, buf));
  return Row(names, std::move(v));
}

// Builds the input message for the values: the metadata takes each value's
// own type and the server converts to the parameter's declared type.
void BuildInput(ThrowStatusWrapper& st, IStatement* stmt, const std::vector<int>& order, const Params& params,
                Ref<IMessageMetadata>& meta, std::vector<unsigned char>& buf) {
  // Works in two passes: the first describes each field, the second copies the values in. They
  // cannot be merged, because offsets are known only once getMetadata has laid out the finished
  // message.
  Ref<IMessageMetadata> declared(stmt->getInputMetadata(&st));
  unsigned n = declared->getCount(&st);
  if (n != order.size() && !order.empty()) throw std::runtime_error("parameter markers do not match the statement");
  // Without parameters both outputs are left empty, which Run passes to the engine as null
  // pointers.
  if (n == 0) {
    meta.reset();
    buf.clear();
    return;
  }
  auto valueOf = [&](unsigned i) -> const Value& {
    static const Value null;
    // Marker i takes the value that order names, so one value can fill several markers: "?P1 ?P0
    // ?P1" gives order {1, 0, 1}, three fields from two values. Without an order, values are taken
    // by position.
    size_t k = order.empty() ? i : size_t(order[i]);
    if (k >= params.size()) throw std::runtime_error("missing value for parameter ?P" + std::to_string(k));
    return params[k];
  };
  IMetadataBuilder* b = declared->getBuilder(&st);
  try {
    for (unsigned i = 0; i < n; ++i) {
      const Value& v = valueOf(i);
      switch (v.kind()) {
        case Value::Kind::Null:
          // A null has no type of its own, so the declared one stays and only the nullable bit is
          // set.
          b->setType(&st, i, declared->getType(&st, i) | 1);
          break;
        case Value::Kind::Int64:
          // The added 1 is the nullable bit. The builder starts from the declared metadata, so
          // subtype and scale have to be cleared: with the scale of a NUMERIC(9,2) left in place,
          // an integer 5 would be read as 0.05.
          b->setType(&st, i, (v.IsInt32() ? SQL_LONG : SQL_INT64) + 1);
          b->setSubType(&st, i, 0);
          b->setLength(&st, i, v.IsInt32() ? 4 : 8);
          b->setScale(&st, i, 0);
          break;
        case Value::Kind::Double:
          b->setType(&st, i, SQL_DOUBLE + 1);
          b->setSubType(&st, i, 0);
          b->setLength(&st, i, 8);
          b->setScale(&st, i, 0);
          break;
        case Value::Kind::Text: {
          size_t len = v.AsString().size();
          // The largest VARCHAR Firebird takes, in bytes, not characters. The limit also keeps the
          // length within the uint16_t written in the second pass.
          if (len > 32765) throw std::runtime_error("text parameter too long");
          b->setType(&st, i, SQL_VARYING + 1);
          b->setSubType(&st, i, 0);
          // An empty string still declares one byte, so the field never has zero length; the
          // length prefix written later is the real 0.
          b->setLength(&st, i, unsigned(std::max<size_t>(len, 1)));
          b->setCharSet(&st, i, 4);  // UTF8
          b->setScale(&st, i, 0);
          break;
        }
        case Value::Kind::DateTime:
          b->setType(&st, i, SQL_TIMESTAMP + 1);
          b->setSubType(&st, i, 0);
          b->setLength(&st, i, 8);
          b->setScale(&st, i, 0);
          break;
      }
    }
    meta.reset(b->getMetadata(&st));
  } catch (...) {
    // The builder must be released on this path as well, since no Ref holds it.
    b->release();
    throw;
  }
  b->release();

  // Zero filling gives the data bytes of null fields a defined content.
  buf.assign(meta->getMessageLength(&st), 0);
  for (unsigned i = 0; i < n; ++i) {
    const Value& v = valueOf(i);
    unsigned char* p = buf.data() + meta->getOffset(&st, i);
    short* nul = reinterpret_cast<short*>(buf.data() + meta->getNullOffset(&st, i));
    *nul = v.IsNull() ? -1 : 0;
    switch (v.kind()) {
      case Value::Kind::Null: break;
      case Value::Kind::Int64:
        // Has to make the same IsInt32 choice as the first pass; writing 8 bytes into a field
        // declared with 4 would run into its neighbours.
        if (v.IsInt32()) { int32_t x = v.AsInt(); std::memcpy(p, &x, 4); }
        else { int64_t x = v.AsInt64(); std::memcpy(p, &x, 8); }
        break;
      case Value::Kind::Double: { double x = v.AsDouble(); std::memcpy(p, &x, 8); break; }
      case Value::Kind::Text: {
        std::string s = v.AsString();
        uint16_t len = uint16_t(s.size());
        // A VARYING field is a two-byte length followed by the text, without a terminator.
        std::memcpy(p, &len, 2);
        std::memcpy(p + 2, s.data(), s.size());
        break;
      }
      case Value::Kind::DateTime: {
        int32_t d; uint32_t t;
        DateTimeToIsc(v.AsDateTime(), d, t);
        std::memcpy(p, &d, 4);
        std::memcpy(p + 4, &t, 4);
        break;
      }
    }
  }
}

bool IsSelect(ThrowStatusWrapper& st, IStatement* stmt) {
  unsigned t = stmt->getType(&st);
  return t == isc_info_sql_stmt_select || t == isc_info_sql_stmt_select_for_upd;
}

// Executes a prepared statement: a select through a cursor (row by row),
// anything else once with its output row, if it has one.
void Run(ThrowStatusWrapper& st, IStatement* stmt, ITransaction* tra, const std::vector<int>& order,
         const Params& params, RowSet* out, const std::function<bool(const Row&)>* onRow, bool& open) {
  // Both ways start alike: build the input, fetch the output layout once, then read rows by it.
  // Rows go to out, to onRow or to neither, depending on which is non-null.
  Ref<IMessageMetadata> inMeta;
  std::vector<unsigned char> inBuf;
  BuildInput(st, stmt, order, params, inMeta, inBuf);
  Ref<IMessageMetadata> outMeta(stmt->getOutputMetadata(&st));
  unsigned outCount = outMeta->getCount(&st);
  std::vector<unsigned char> outBuf(outMeta->getMessageLength(&st) + 8, 0);
  auto names = ColumnNames(st, outMeta.get());
  const std::vector<ColumnLayout> cols = Layout(st, outMeta.get());
  if (out) {
    // Set before execution, so a select without rows still reports its column names.
    out->columns = *names;
    out->rows.clear();
  }
  if (IsSelect(st, stmt)) {
    IResultSet* rs = stmt->openCursor(&st, tra, inMeta.get(), inBuf.empty() ? nullptr : inBuf.data(), outMeta.get(), 0);
    open = true;
    try {
      // One Row is refilled for every record. The callback gets a reference to it and must copy
      // what it wants to keep; out stores a copy.
      Row row(names, std::vector<Value>(cols.size()));
      while (rs->fetchNext(&st, outBuf.data()) == IStatus::RESULT_OK) {
        for (size_t i = 0; i < cols.size(); ++i) row.Set(i, ReadColumn(cols[i], outBuf.data()));
        if (out) out->rows.push_back(row);
        // A callback that returns false ends the fetch early, and the cursor is still closed in
        // the normal way.
        if (onRow && !(*onRow)(row)) break;
      }
      rs->close(&st);
      open = false;
    } catch (...) {
      open = false;
      // A successful close has already released the cursor, so this release runs only when the
      // close or something before it threw.
      rs->release();
      throw;
    }
    return;
  }
  stmt->execute(&st, tra, inMeta.get(), inBuf.empty() ? nullptr : inBuf.data(), outCount ? outMeta.get() : nullptr,
                outCount ? outBuf.data() : nullptr);
  if (outCount) {
    Row row = ReadRow(cols, outBuf.data(), names);
    if (out) out->rows.push_back(row);
    // There is at most one row here, so the callback's answer has nothing to stop and is ignored.
    if (onRow) (*onRow)(row);
  }
}

}  // namespace

// ---- Value, Row ----------------------------------------------------------

int64_t Value::AsInt64() const {
  // Doubles round to nearest, halves away from zero (2.5 gives 3), and dates drop their time of
  // day. Text yields its leading number, "12abc" giving 12; unreadable or overflowing text yields
  // 0, as does null, so callers that must tell them apart check the kind first.
  switch (kind()) {
    case Kind::Int64: return std::get<int64_t>(v_);
    case Kind::Double: return int64_t(std::llround(std::get<double>(v_)));
    case Kind::Text: {
      try { return std::stoll(std::get<std::string>(v_)); } catch (...) { return 0; }
    }
    case Kind::DateTime: return int64_t(std::get<DateTime>(v_).days);
    default: return 0;
  }
}

double Value::AsDouble() const {
  switch (kind()) {
    case Kind::Int64: return double(std::get<int64_t>(v_));
    case Kind::Double: return std::get<double>(v_);
    case Kind::Text: {
      try { return std::stod(std::get<std::string>(v_)); } catch (...) { return 0; }
    }
    case Kind::DateTime: return std::get<DateTime>(v_).days;
    default: return 0;
  }
}

std::string Value::AsString() const {
  switch (kind()) {
    case Kind::Int64: return std::to_string(std::get<int64_t>(v_));
    case Kind::Double: {
      char b[64];
      // Fifteen digits print 0.1 as "0.1", without the noise of a full 17-digit form; the last
      // bits of some values are not preserved.
      std::snprintf(b, sizeof b, "%.15g", std::get<double>(v_));
      return b;
    }
    case Kind::Text: return std::get<std::string>(v_);
    case Kind::DateTime: {
      char b[64];
      // Days as a plain number, 1.5 giving "1.5000000000". Ten decimals are finer than Firebird's
      // time unit, so no stored time is lost.
      std::snprintf(b, sizeof b, "%.10f", std::get<DateTime>(v_).days);
      return b;
    }
    default: return {};
  }
}

double Value::AsDateTime() const {
  if (kind() == Kind::DateTime) return std::get<DateTime>(v_).days;
  // Any other kind is taken as a number of days, so a null reads as day 0, 1899-12-30.
  return AsDouble();
}

const Value& Row::operator[](size_t i) const {
  // An index past the end yields this shared null, whose reference stays valid after the row is
  // gone.
  static const Value null;
  return i < values_.size() ? values_[i] : null;
}

int Row::IndexOf(const std::string& name) const {
  // Case is ignored, and the first of several equal names wins. Each lookup walks the list and
  // builds upper-case copies, so loops over many rows do better to find the index once.
  if (!names_) return -1;
  std::string u = Upper(name);
  for (size_t i = 0; i < names_->size(); ++i)
    if (Upper((*names_)[i]) == u) return int(i);
  return -1;
}

const Value& Row::operator[](const std::string& name) const {
  static const Value null;
  int i = IndexOf(name);
  return i < 0 ? null : values_[size_t(i)];
}

// ---- helpers --------------------------------------------------------------

std::string TranslateParams(const std::string& sql, std::vector<int>& order) {
  // Rewrites "?Pn" markers as the plain "?" Firebird knows and records in order which parameter
  // each one takes. Quoted text and both comment styles are copied untouched, so a question mark
  // inside them is no marker.
  order.clear();
  std::string out;
  out.reserve(sql.size());
  int next = 0;
  for (size_t i = 0; i < sql.size();) {
    char c = sql[i];
    if (c == '\'' || c == '"') {  // quoted text or identifier, doubled quote escapes
      size_t j = i + 1;
      while (j < sql.size()) {
        if (sql[j] == c) {
          // A doubled quote does not end the text: in 'it''s ?' the scan skips the pair and stops
          // at the last quote, so the question mark stays text.
          if (j + 1 < sql.size() && sql[j + 1] == c) { j += 2; continue; }
          break;
        }
        ++j;
      }
      out.append(sql, i, j + 1 - i);
      i = j + 1;
      continue;
    }
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      size_t j = sql.find('\n', i);
      if (j == std::string::npos) j = sql.size();
      out.append(sql, i, j - i);
      i = j;
      continue;
    }
    if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      size_t j = sql.find("*/", i + 2);
      j = (j == std::string::npos) ? sql.size() : j + 2;
      out.append(sql, i, j - i);
      i = j;
      continue;
    }
    if (c == '?') {
      size_t j = i + 1;
      if (j < sql.size() && (sql[j] == 'P' || sql[j] == 'p') && j + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j + 1]))) {
        ++j;
        int k = 0;
        while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j]))) k = k * 10 + (sql[j++] - '0');
        order.push_back(k);
        // A bare "?" continues after the last numbered marker: "?P2 ? ?P0 ?" gives order {2, 3, 0,
        // 1}.
        next = k + 1;
      } else {
        order.push_back(next++);
      }
      out += '?';
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

void DateTimeToIsc(double days, int32_t& iscDate, uint32_t& iscTime) {
  // floor, not truncation, keeps the time part at 0 or above before the epoch: -1.25 splits into
  // day -2 and 0.75, giving date 15016 and time 648,000,000. IscToDateTime turns that back into
  // -1.25.
  double whole = std::floor(days);
  double frac = days - whole;
  int64_t units = std::llround(frac * kTimeUnitsPerDay);
  // A time just before midnight can round up to a full day, which is not a valid time; it is
  // carried into the date as 0:00.
  if (units >= int64_t(kTimeUnitsPerDay)) { units -= int64_t(kTimeUnitsPerDay); whole += 1; }
  iscDate = int32_t(whole) + kIscDateOf18991230;
  iscTime = uint32_t(units);
}

double IscToDateTime(int32_t iscDate, uint32_t iscTime) {
  return double(iscDate - kIscDateOf18991230) + iscTime / kTimeUnitsPerDay;
}

bool IsPlainIdentifier(const std::string& name) {
  // Guards names that are pasted into SQL text, where no parameter can stand: a letter first, then
  // letters, digits, "_" or "$", 63 characters at most.
  if (name.empty() || name.size() > 63) return false;
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  });
}

void SplitDatabasePath(const std::string& full, std::string& host, std::string& path) {
  size_t colon = full.find(':');
  // A colon at index 1 is a drive letter, and one after the first slash is part of the path, so
  // "C:/db/a.fdb" stays local while "srv:/db/a.fdb" splits into "srv" and "/db/a.fdb".
  if (colon != std::string::npos && colon > 1 && full.find('/') > colon) {
    host = full.substr(0, colon);
    path = full.substr(colon + 1);
  } else {
    host.clear();
    path = full;
  }
}

// ---- Attachment -------------------------------------------------------------

Attachment::Attachment() = default;

Attachment::~Attachment() { Disconnect(); }

namespace {
void FillDpb(ThrowStatusWrapper& st, Xpb& dpb, const ConnectOptions& o) {
  dpb->insertString(&st, isc_dpb_user_name, o.user.c_str());
  // An empty password is left out of the block altogether instead of being sent as an empty
  // string.
  if (!o.password.empty()) dpb->insertString(&st, isc_dpb_password, o.password.c_str());
  dpb->insertString(&st, isc_dpb_lc_ctype, o.charset.c_str());
  dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
}
}  // namespace

Result Attachment::Connect() {
  // Connecting twice is harmless, so other methods call this without checking first. Create, by
  // contrast, refuses when a connection exists.
  if (att_) return Result::Ok();
  if (path_.empty()) return Result::Fail("no database path");
  return Guard([&](ThrowStatusWrapper& st) {
    Xpb dpb(st, IXpbBuilder::DPB);
    FillDpb(st, dpb, options_);
    Ref<IProvider> prov(Master()->getDispatcher());
    // Assigned only when the call succeeds; after a failure att_ is still null and Connect can be
    // tried again.
    att_ = prov->attachDatabase(&st, path_.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
  });
}

Result Attachment::Create(int pageSize) {
  if (att_) return Result::Fail("already connected");
  if (path_.empty()) return Result::Fail("no database path");
  return Guard([&](ThrowStatusWrapper& st) {
    Xpb dpb(st, IXpbBuilder::DPB);
    FillDpb(st, dpb, options_);
    dpb->insertString(&st, isc_dpb_set_db_charset, "UTF8");
    dpb->insertInt(&st, isc_dpb_page_size, pageSize);
    Ref<IProvider> prov(Master()->getDispatcher());
    att_ = prov->createDatabase(&st, path_.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
  });
}

void Attachment::Disconnect() {
  // Transactions must end before the detach. Abandon rolls them back but leaves them registered,
  // so a Transaction object that outlives the connection can start anew, which reconnects.
  for (Transaction* t : std::vector<Transaction*>(transactions_)) t->Abandon();
  if (!att_) return;
  Result r = Guard([&](ThrowStatusWrapper& st) {
    att_->detach(&st);
    // A successful detach releases the handle; clearing att_ here tells the code below that
    // nothing is left to drop.
    att_ = nullptr;
  });
  if (att_) {  // detach failed (connection lost): just drop the handle
    att_->release();
    att_ = nullptr;
  }
}

Result Attachment::Drop() {
  if (!att_) return Result::Fail("not connected");
  for (Transaction* t : std::vector<Transaction*>(transactions_)) t->Abandon();
  return Guard([&](ThrowStatusWrapper& st) {
    att_->dropDatabase(&st);
    // Reached only after a successful drop. On failure the attachment stays connected, though its
    // transactions have already been rolled back.
    att_ = nullptr;
  });
}

void Attachment::Register(Transaction* t) { transactions_.push_back(t); }

void Attachment::Unregister(Transaction* t) {
  transactions_.erase(std::remove(transactions_.begin(), transactions_.end(), t), transactions_.end());
}

Result Attachment::UserTables(std::vector<std::string>& names) {
  names.clear();
  Result c = Connect();
  if (!c) return c;
  // A transaction of its own, so work the caller has open on this attachment is neither committed
  // nor rolled back.
  Transaction tra(*this);
  Result r = tra.Query(
      "select rdb$relation_name from rdb$relations "
      "where coalesce(rdb$system_flag, 0) = 0 and rdb$view_blr is null order by rdb$relation_name",
      {}, [&](const Row& row) {
        names.push_back(row[0].AsString());
        return true;
      });
  Result cm = tra.Commit();
  // The query's error takes precedence over the commit's; after a failure names may hold part of
  // the list.
  return r ? cm : r;
}

Result Attachment::ForcedWrites(int& flag) {
  flag = 0;
  Result c = Connect();
  if (!c) return c;
  return Guard([&](ThrowStatusWrapper& st) {
    const unsigned char items[] = {isc_info_forced_writes, isc_info_end};
    unsigned char buf[64] = {};
    att_->getInfo(&st, sizeof items, items, sizeof buf, buf);
    const unsigned char* p = buf;
    // The answer is a run of items, each a tag byte, a two-byte length and that many bytes of
    // value. Tags other than the wanted one are stepped over by their length.
    while (p < buf + sizeof buf && *p != isc_info_end) {
      unsigned char item = *p++;
      int len = ReadLe(p, 2) & 0xFFFF;
      p += 2;
      if (item == isc_info_forced_writes) {
        flag = ReadLe(p, std::min(len, 4));
        return;
      }
      if (item == isc_info_error || item == isc_info_truncated) break;
      p += len;
    }
    // Reached when the item is absent or the engine answered with an error or truncation; Guard
    // turns it into a failed Result, and flag stays 0.
    throw std::runtime_error("forced-writes information not returned");
  });
}

Result Attachment::Generator(const std::string& name, int64_t increment, int64_t& value) {
  value = 0;
  if (!IsPlainIdentifier(name)) return Result::Fail("invalid generator name");
  Transaction tra(*this);
  RowSet rs;
  // The name cannot be a parameter, hence the identifier check above. An increment of 0 reads the
  // current value without changing it. Generators stand outside transaction control, so a step
  // taken is not undone by a rollback.
  Result r = tra.Execute("select gen_id(" + name + ", " + std::to_string(increment) + ") from rdb$database", {}, &rs);
  if (r && !rs.rows.empty()) value = rs.rows[0][0].AsInt64();
  if (!r) {
    tra.Rollback();
    return r;
  }
  return tra.Commit();
}

// ---- Transaction ------------------------------------------------------------

Transaction::Transaction(Attachment& att) : att_(att) { att_.Register(this); }

Transaction::~Transaction() {
  // Work not committed by now is discarded. The rollback comes before Unregister, while the
  // attachment still knows this transaction.
  Rollback();
  att_.Unregister(this);
}

void Transaction::Abandon() { Rollback(); }

Result Transaction::Start() {
  // Does nothing when already active, which lets Statement call it before each prepare and run.
  // After a commit, the next run thus opens a new transaction by itself.
  if (tra_) return Result::Ok();
  if (!att_.Connected()) {
    Result c = att_.Connect();
    if (!c) return c;
  }
  return Guard([&](ThrowStatusWrapper& st) {
    Xpb tpb(st, IXpbBuilder::TPB);
    tpb->insertTag(&st, isc_tpb_write);
    // Read committed with record versions: each statement sees what others have committed, and
    // readers are not held up by uncommitted changes. A write that meets another's lock waits up
    // to the timeout, then fails with an error IsConflict recognises.
    tpb->insertTag(&st, isc_tpb_read_committed);
    tpb->insertTag(&st, isc_tpb_rec_version);
    tpb->insertTag(&st, isc_tpb_wait);
    // A positive timeout set on this transaction overrides the attachment's.
    tpb->insertInt(&st, isc_tpb_lock_timeout, lockTimeout_ > 0 ? lockTimeout_ : att_.LockTimeout());
    tra_ = att_.Handle()->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
  });
}

Result Transaction::Commit() {
  if (!tra_) return Result::Ok();
  Result r = Guard([&](ThrowStatusWrapper& st) {
    tra_->commit(&st);
    tra_ = nullptr;  // released by a successful commit
  });
  return r;  // on failure the transaction stays active for a rollback
}

void Transaction::Rollback() {
  if (!tra_) return;
  Guard([&](ThrowStatusWrapper& st) {
    tra_->rollback(&st);
    tra_ = nullptr;
  });
  // Still set only if the rollback failed, for example on a lost connection. The handle is
  // dropped, so the object always ends up inactive and no error is reported.
  if (tra_) {
    tra_->release();
    tra_ = nullptr;
  }
}

Result Transaction::Execute(const std::string& sql, const Params& params, RowSet* out) {
  // The statement lives only for this call and is prepared anew each time; for repeated runs,
  // keeping one Statement saves that work.
  Statement s(*this);
  Result r = s.Prepare(sql);
  if (!r) return r;
  return s.Execute(params, out);
}

Result Transaction::Query(const std::string& sql, const Params& params, const std::function<bool(const Row&)>& onRow) {
  Statement s(*this);
  Result r = s.Prepare(sql);
  if (!r) return r;
  return s.Query(params, onRow);
}

Result Transaction::ExecuteProcedure(const std::string& name, const Params& params, RowSet* out) {
  if (!IsPlainIdentifier(name)) return Result::Fail("invalid procedure name");
  std::string sql = "EXECUTE PROCEDURE " + name;
  if (!params.empty()) {
    sql += " (";
    // Two parameters give "EXECUTE PROCEDURE NAME (?, ?)"; TranslateParams numbers the bare
    // markers 0, 1, so values go in by position.
    for (size_t i = 0; i < params.size(); ++i) sql += (i ? ", ?" : "?");
    sql += ")";
  }
  return Execute(sql, params, out);
}

// ---- Statement ----------------------------------------------------------------

Statement::Statement(Transaction& tra) : tra_(tra) {}

Statement::~Statement() { Free(); }

void Statement::Free() {
  if (!stmt_) return;
  IStatement* s = stmt_;
  // Cleared first, so the object counts as unprepared whichever way the handle is given up below.
  stmt_ = nullptr;
  if (preparedOn_ != tra_.att_.Handle()) {  // its attachment is gone: only the handle is left
    s->release();
    return;
  }
  Result r = Guard([&](ThrowStatusWrapper& st) {
    s->free(&st);
    // A successful free has released the handle; if it threw, s is still set and the release below
    // drops it.
    s = nullptr;
  });
  if (s) s->release();
}

Result Statement::Prepare(const std::string& sql) {
  // The old statement goes first, so if preparing fails, a later Execute or Query reports
  // "statement not prepared" instead of running the old SQL.
  Free();
  sql_ = sql;
  std::string text = TranslateParams(sql, order_);
  // Must come before the handles are used below, since Start may first have to connect.
  Result r = tra_.Start();
  if (!r) return r;
  return Guard([&](ThrowStatusWrapper& st) {
    stmt_ = tra_.att_.Handle()->prepare(&st, tra_.Handle(), 0, text.c_str(), SQL_DIALECT_V6,
                                         IStatement::PREPARE_PREFETCH_METADATA);
    // Remembers the attachment the handle belongs to; Free compares it with the current one to
    // choose between a proper free and a bare release.
    preparedOn_ = tra_.att_.Handle();
  });
}

Result Statement::Execute(const Params& params, RowSet* out) {
  if (!stmt_) return Result::Fail("statement not prepared");
  // The transaction may have been committed or rolled back since Prepare; this opens a new one for
  // the same prepared statement.
  Result r = tra_.Start();
  if (!r) return r;
  return Guard([&](ThrowStatusWrapper& st) { Run(st, stmt_, tra_.Handle(), order_, params, out, nullptr, open_); });
}

Result Statement::Query(const Params& params, const std::function<bool(const Row&)>& onRow) {
  if (!stmt_) return Result::Fail("statement not prepared");
  Result r = tra_.Start();
  if (!r) return r;
  // Rows go only to the callback and are not collected, so large results need memory for one row
  // at a time.
  return Guard([&](ThrowStatusWrapper& st) { Run(st, stmt_, tra_.Handle(), order_, params, nullptr, &onRow, open_); });
}

// ---- Services -------------------------------------------------------------------

Result SetForcedWrites(const std::string& databasePath, const ConnectOptions& options, bool on) {
  std::string host, path;
  SplitDatabasePath(databasePath, host, path);
  // The service manager has to run on the database's own host: "srv:/db/a.fdb" attaches to
  // "srv:service_mgr" and names "/db/a.fdb" as the database.
  std::string service = host.empty() ? "service_mgr" : host + ":service_mgr";
  return Guard([&](ThrowStatusWrapper& st) {
    Xpb spb(st, IXpbBuilder::SPB_ATTACH);
    spb->insertString(&st, isc_spb_user_name, options.user.c_str());
    if (!options.password.empty()) spb->insertString(&st, isc_spb_password, options.password.c_str());
    Ref<IProvider> prov(Master()->getDispatcher());
    IService* svc = prov->attachServiceManager(&st, service.c_str(), spb->getBufferLength(&st), spb->getBuffer(&st));
    try {
      Xpb start(st, IXpbBuilder::SPB_START);
      start->insertTag(&st, isc_action_svc_properties);
      start->insertString(&st, isc_spb_dbname, path.c_str());
      // Forced writes on means synchronous writing to disk; off leaves the timing to the operating
      // system.
      unsigned char mode = on ? isc_spb_prp_wm_sync : isc_spb_prp_wm_async;
      start->insertBytes(&st, isc_spb_prp_write_mode, &mode, 1);
      svc->start(&st, start->getBufferLength(&st), start->getBuffer(&st));
      // Wait for the service to finish: read its output until it is empty.
      const unsigned char items[] = {isc_info_svc_line};
      // start returns before the work is done. The cap on reads keeps a service that never ends
      // its output from holding the caller forever.
      for (int guard = 0; guard < 10000; ++guard) {
        unsigned char buf[1024] = {};
        svc->query(&st, 0, nullptr, sizeof items, items, sizeof buf, buf);
        if (buf[0] != isc_info_svc_line) break;
        int len = ReadLe(buf + 1, 2) & 0xFFFF;
        // An empty line ends the wait, unless the byte after the length says the output was
        // truncated, in which case more is still to come.
        if (len == 0 && buf[3] != isc_info_truncated) break;
      }
      svc->detach(&st);
      // A successful detach releases the service handle; clearing it keeps the handler below from
      // releasing it again.
      svc = nullptr;
    } catch (...) {
      if (svc) svc->release();
      throw;
    }
  });
}

}  // namespace hx::fb
