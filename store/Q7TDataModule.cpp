/*
 * Runs the database side of the program: connecting, running statements in their transactions, and
 * bringing an older database up to the current schema. CheckVersion reads the stored version and
 * goes through the upgrade steps in order, which create or alter tables and procedures and convert
 * old marks. Results travel as fb::Result, where a failed step makes the following ones fall
 * through to a rollback, a text in LastError and often a message. StepError is thrown where the
 * version check cannot go on, and CheckVersion catches it. Statements share a few named
 * transactions, so many methods first end what an earlier call left open.
 */
#include "store/Q7TDataModule.h"

#include <algorithm>
#include <cctype>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

#include "cellkey/Tessdex.h"
#include "foundation/Settings.h"
#include "store/CellProcedures.h"
#include "store/SuiteGeometry.h"

namespace hx {

using store::QuoteIdent;

namespace {

// Current schema: the tables the version check creates.
const char* const kCreateSystem =
    "CREATE TABLE SYSTEM (VERSION INTEGER NOT NULL, USERINT INTEGER, USERCHAR VARCHAR(200), PRIMARY KEY (VERSION))";
// A new system table starts at version 0, so CheckVersion then takes it through the upgrade steps
// from the beginning.
const char* const kInsertSystem = "insert into SYSTEM (VERSION,USERINT,USERCHAR) VALUES (0,0,'')";

const char* const kCreateGroup = "CREATE TABLE MLGROUP (GRPKEY INTEGER NOT NULL PRIMARY KEY, GRPDESC VARCHAR(40))";
const char* const kCreateGroupGen = "CREATE GENERATOR MLGROUP_GEN";
// The trigger overwrites any key given in the insert. With a new generator the first group gets
// key 1, which is the default of MARKLINE.GRPID and the group the conversion uses.
const char* const kCreateGroupTrig =
    "CREATE TRIGGER MLGROUP_TRIG FOR MLGROUP ACTIVE BEFORE INSERT POSITION 0 AS\n"
    "BEGIN\n  NEW.GRPKEY = GEN_ID(MLGROUP_GEN, 1);\nEND";

const char* const kCreateMarkLine =
    "CREATE TABLE MARKLINE (MLKEY INTEGER NOT NULL PRIMARY KEY, MLTYPE SMALLINT, MLDATE TIMESTAMP, "
    "GRPID INTEGER DEFAULT 1, LAT INTEGER DEFAULT 0, LNG INTEGER DEFAULT 0, HEIGHT INTEGER DEFAULT 0, "
    "COLOUR INTEGER DEFAULT 0, LOCKED SMALLINT DEFAULT 0, MLDESC VARCHAR(80))";
const char* const kCreateLatIndex = "CREATE INDEX LAT_INDX ON MARKLINE (LAT)";
const char* const kCreateLngIndex = "CREATE INDEX LNG_INDX ON MARKLINE (LNG)";
const char* const kCreateLineNodes =
    "CREATE TABLE LINENODES (LNKEY INTEGER NOT NULL PRIMARY KEY, LNFKEY INTEGER NOT NULL, "
    "LNTYPE INTEGER DEFAULT 0, LNLAT INTEGER DEFAULT 0, LNLNG INTEGER DEFAULT 0, DEPTH INTEGER DEFAULT 0, "
    "TMP INTEGER DEFAULT 0)";
const char* const kCreateLnLatIndex = "CREATE INDEX LNLAT_INDX ON LINENODES (LNLAT)";
const char* const kCreateLnLngIndex = "CREATE INDEX LNLNG_INDX ON LINENODES (LNLNG)";
const char* const kCreateMarkLineGen = "CREATE GENERATOR MARKLINE_GEN";
const char* const kCreateMarkLineTrig =
    "CREATE TRIGGER MARKLINE_TRIG FOR MARKLINE ACTIVE BEFORE INSERT POSITION 0 AS\n"
    "BEGIN\n  NEW.MLKEY = GEN_ID(MARKLINE_GEN, 1);\nEND";
const char* const kCreateLineNodesGen = "CREATE GENERATOR LINENODES_GEN";
const char* const kCreateLineNodesTrig =
    "CREATE TRIGGER LINENODES_TRIG FOR LINENODES ACTIVE BEFORE INSERT POSITION 0 AS\n"
    "BEGIN\n  NEW.LNKEY = GEN_ID(LINENODES_GEN, 1);\nEND";
const char* const kInsertMainGroup = "insert into mlgroup (grpdesc) values('Main');";
// Deleting a group keeps its marks: their GRPID becomes null, and the mark list shows them without
// a group name.
const char* const kMarkGroupConstraint =
    "ALTER TABLE MARKLINE ADD CONSTRAINT FK_MARKLINE_GRPID FOREIGN KEY (GRPID) REFERENCES MLGROUP (GRPKEY) "
    "ON DELETE SET NULL";
// LNFKEY is declared NOT NULL, so SET NULL cannot be carried out and the server refuses to delete
// a line that still has nodes. Nodes have to be deleted first.
const char* const kNodeConstraint =
    "ALTER TABLE LINENODES ADD CONSTRAINT FK_LINENODES_LNFKEY FOREIGN KEY (LNFKEY) REFERENCES MARKLINE (MLKEY) "
    "ON DELETE SET NULL";

const char* const kCreateLakes =
    "CREATE TABLE LAKES (LAKEID INTEGER NOT NULL PRIMARY KEY, ALTITUDE INTEGER DEFAULT 0, LAT FLOAT DEFAULT 0, "
    "LNG FLOAT DEFAULT 0, LAKEDESC VARCHAR(80))";
const char* const kCreateLakeGen = "CREATE GENERATOR GEN_LAKEID";
// Unlike the mark and group triggers, this one keeps a LAKEID that the insert supplies and draws a
// number only for null.
const char* const kCreateLakeTrig =
    "CREATE TRIGGER TRG_LAKE FOR LAKES ACTIVE BEFORE INSERT POSITION 0 AS\n"
    "BEGIN\n  IF (NEW.LAKEID IS NULL) THEN NEW.LAKEID = GEN_ID(GEN_LAKEID, 1);\nEND";
const char* const kInsertFirstLake =
    "INSERT INTO LAKES (ALTITUDE,LAT,LNG,LAKEDESC) VALUES (-625,-41.82484,172.8398,'Lake Rotoiti');";

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char can hold for bytes above 127;
  // hence the cast.
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "MAR" may stand anywhere in the name, and the case must match. MARKLINE is excluded because it
// is the current table, which the purge and the conversion must not touch.
bool IsOldMarkTable(const std::string& name) { return Contains(name, "MAR") && name != "MARKLINE"; }

}  // namespace

// Longitude may run to 360 either way, so both -170 and 190 pass. NaN and infinities are refused
// before a position is turned into integers.
bool ValidMarkPosition(double lat, double lon) {
  return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90.0 && std::fabs(lon) <= 360.0;
}

std::string Utf8Left(const std::string& text, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so only the others are counted. The
    // cut falls before the start of character n + 1: "aéb" with n = 2 gives the three bytes of
    // "aé". A text of n characters or fewer comes back whole.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == n) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

std::string DatabasePassword() {
  SettingValue v;
  ReadConfigSetting("DBPassword", "s", std::string(), false, v);
  return AsString(v);
}

TQ7TDataModule::TQ7TDataModule(IDbModuleUi* ui) : ui_(ui) {
  UpdateTransaction.SetLockTimeout(CellLockTimeoutSeconds);
  DataModuleCreate();
}

bool TQ7TDataModule::ConvertOldMarkTables() {
  // A complete geometry that is already set is kept, and only the cell range is set again for it.
  // Otherwise the suite's geometry is taken.
  if (!geometry_.Complete()) geometry_ = store::SuiteOldMarkGeometry();
  else SetSuiteCellRange();
  return ConvertOldMarkTablesWith();
}

TQ7TDataModule::~TQ7TDataModule() { DataModuleDestroy(); }

void TQ7TDataModule::DataModuleCreate() {
  UpdateMode = 0;
  TableLetter = "Y";
}

void TQ7TDataModule::DataModuleDestroy() {
  // Commits before the connection closes, so that work still open in one of the transactions is
  // kept.
  CommitAll();
  Disconnect();
}

void TQ7TDataModule::SetDatabaseName(const std::string& name) {
  // A connection to the old database must not serve the new name. The next call that needs the
  // database connects again.
  if (name != databaseName_ && Connected()) Disconnect();
  databaseName_ = name;
  Bathydatabase.SetPath(name);
}

// On an open connection the password is only stored; it takes effect at the next connect.
bool TQ7TDataModule::Connect(const std::string& password) {
  password_ = password;
  return Connect();
}

bool TQ7TDataModule::Connect() {
  if (Connected()) return true;
  std::string host, path;
  fb::SplitDatabasePath(databaseName_, host, path);
  // The configured password is looked up only for a path with a host part and only when none was
  // given. A local path connects with the password as it is, even empty.
  if (password_.empty() && !host.empty()) password_ = DatabasePassword();
  fb::ConnectOptions o;
  o.user = "SYSDBA";
  o.password = password_;
  o.charset = "UTF8";
  Bathydatabase.SetOptions(o);
  Bathydatabase.SetPath(databaseName_);
  fb::Result r = Bathydatabase.Connect();
  if (!r) LastError = r.error;
  return bool(r);
}

void TQ7TDataModule::Disconnect() {
  // Prepared statements belong to the attachment, so they are freed before it is closed.
  for (fb::Statement* s : {&BathyQuery, &SPUpdate, &UpdateQuery, &UpdateDB, &UpdateDb2, &MarkQuery, &LineNodeQuery2,
                           &LineNodeQuery, &AdhocQuery, &Adhoc2, &HDBathyQuery, &RHQuery, &MLHeightdata,
                           &RHUpdateQuery})
    s->Free();
  Bathydatabase.Disconnect();
}

void TQ7TDataModule::Show(const std::string& text) {
  if (ui_)
    ui_->ShowMessage(text);
  else
    std::cerr << text << std::endl;
}

void TQ7TDataModule::Progress(int wParam, int lParam) {
  if (progress_) progress_->Post(kProgressMessage, wParam, lParam);
}

// Neither starts nor ends a transaction: the caller must have started the one the statement
// belongs to and must commit or roll back afterwards.
fb::Result TQ7TDataModule::Run(fb::Statement& stmt, const std::string& sql, const fb::Params& params,
                               fb::RowSet* out) {
  fb::Result r = stmt.Prepare(sql);
  if (r) r = stmt.Execute(params, out);
  return r;
}

// For the upgrade steps, where an unreadable table list must stop the whole check. TableExists
// returns false instead.
std::vector<std::string> TQ7TDataModule::UserTablesOrThrow() {
  std::vector<std::string> names;
  if (!Connect()) throw StepError{LastError};
  fb::Result r = Bathydatabase.UserTables(names);
  if (!r) throw StepError{r.error};
  return names;
}

// ---- services used throughout ------------------------------------------------

bool TQ7TDataModule::TableExists(const std::string& name) {
  // False can also mean that the question could not be asked; LastError then holds the reason. The
  // names are compared without regard to case.
  if (!Connect()) return false;
  std::vector<std::string> names;
  fb::Result r = Bathydatabase.UserTables(names);
  if (!r) {
    LastError = r.error;
    return false;
  }
  std::string want = Lower(name);
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return Lower(n) == want; });
}

void TQ7TDataModule::CommitAll() {
  for (fb::Transaction* t :
       {&DBTrans, &BathyTransaction, &SPUpdateTrans, &UpdateTransaction, &UpdateDBTrans, &UpdateDb2Trans,
        &MarkTransaction, &LineNodeTrans2, &LineNodeTrans, &AdhocTrans, &Adhoc2Trans, &HDBathyTrans, &RHQueryTrans,
        &MLHDTrans}) {
    // Each transaction is handled by itself, so one that cannot commit is rolled back and does not
    // keep the others from being committed.
    if (t->Active() && !t->Commit()) t->Rollback();
  }
}

bool TQ7TDataModule::ExecuteSQL(const std::string& text, const fb::Params& params) {
  // Closes what the last use left open. If that commit fails, the statement is not run and the
  // call reports the error.
  fb::Result r = Adhoc2Trans.Commit();
  if (r) r = Adhoc2Trans.Start();
  if (r) r = Run(Adhoc2, text, params);
  if (r) r = Adhoc2Trans.Commit();
  if (!r) {
    Adhoc2Trans.Rollback();
    LastError = r.error;
    Show("[ExecuteSQL] unexpected error=" + r.error);
    return false;
  }
  return true;
}

bool TQ7TDataModule::ExecuteExistSQL(const std::string& text, const fb::Params& params) {
  bool found = false;
  fb::Result r = AdhocTrans.Commit();
  if (r) r = AdhocTrans.Start();
  if (r) r = AdhocQuery.Prepare(text);
  // Returning false from the callback ends the fetch at the first row, which is enough to know
  // that one exists.
  if (r) r = AdhocQuery.Query(params, [&](const fb::Row&) {
    found = true;
    return false;
  });
  // False therefore stands for "no row" as well as for an error; only the message and LastError
  // tell them apart.
  if (!r) {
    AdhocTrans.Rollback();
    LastError = r.error;
    Show("[ExecuteExistSQL] unexpected error=" + r.error);
    return false;
  }
  if (!AdhocTrans.Commit()) AdhocTrans.Rollback();
  return found;
}

void TQ7TDataModule::SetForcedWrites(bool on) {
  // Errors are swallowed; the service is attached only for this call.
  fb::ConnectOptions o = Bathydatabase.Options();
  // Before the first connect the options hold no password, so it is found here by the same rule as
  // in Connect.
  if (o.password.empty()) {
    std::string host, path;
    fb::SplitDatabasePath(databaseName_, host, path);
    if (password_.empty() && !host.empty()) password_ = DatabasePassword();
    o.password = password_;
  }
  fb::Result r = fb::SetForcedWrites(databaseName_, o, on);
  if (!r) LastError = r.error;
}

// Returns -1 when the mode could not be read, so the result must not be tested as a plain yes or
// no.
int TQ7TDataModule::ForcedWrites() {
  if (!Connect()) return -1;
  // A fresh attachment: in Classic mode an attachment keeps the write mode it
  // found when it attached, so a switch made since would not show.
  fb::Attachment probe;
  probe.SetPath(databaseName_);
  probe.SetOptions(Bathydatabase.Options());
  int flag = 0;
  fb::Result r = probe.ForcedWrites(flag);
  if (!r) {
    LastError = r.error;
    return -1;
  }
  return flag;
}

DatabaseCounts TQ7TDataModule::GetDatabaseCounts() {
  DatabaseCounts c;
  if (!Connect()) return c;
  DBTrans.Commit();
  std::vector<std::string> names;
  if (!Bathydatabase.UserTables(names)) return c;
  bool hasSystem = false;
  for (const auto& n : names) {
    // Five letters decide the group, so "ROUGHI12" and "ROUGHD12" both count as rough. Shorter
    // names are harmless, as substr from 0 just returns what there is.
    std::string p = Lower(n.substr(0, 5));
    if (p == "bathi") ++c.BathiCount;
    else if (p == "bathy") ++c.BathyCount;
    else if (p == "rough") ++c.RoughCount;
    if (Lower(n) == "system") hasSystem = true;
  }
  if (hasSystem) {
    fb::RowSet rs;
    if (DBTrans.Execute("Select * from system", {}, &rs) && !rs.rows.empty()) c.Version = rs.rows[0]["VERSION"].AsInt();
    DBTrans.Commit();
  }
  c.ExpectedVersion = kSchemaVersion;
  return c;
}

void TQ7TDataModule::ShowOpenQueries() {
  const std::pair<const char*, fb::Statement*> all[] = {
      {"BathyQuery", &BathyQuery},     {"SPUpdate", &SPUpdate},       {"UpdateQuery", &UpdateQuery},
      {"UpdateDB", &UpdateDB},         {"UpdateDb2", &UpdateDb2},     {"MarkQuery", &MarkQuery},
      {"LineNodeQuery2", &LineNodeQuery2}, {"LineNodeQuery", &LineNodeQuery}, {"AdhocQuery", &AdhocQuery},
      {"Adhoc2", &Adhoc2},             {"HDBathyQuery", &HDBathyQuery}, {"RHQuery", &RHQuery},
      {"MLHeightdata", &MLHeightdata}};
  for (const auto& [name, stmt] : all)
    if (stmt->Open()) Show(std::string("Open - ") + name);
}

// ---- version check -------------------------------------------------------------

void TQ7TDataModule::CheckVersion() {
  Progress(-12, 0);
  // Remembered so that the connection can be left as it was found.
  const bool wasConnected = Connected();
  try {
    UpdateTransaction.Commit();
    UpdateQuery.Free();
    if (!Connect()) throw StepError{LastError};
    if (!TableExists("System")) CreateSystemTable();
    const int version = ReadVersion();
    // The version is read once and the tests build on each other: a database at 8 gets the mark
    // tables, the conversion, the added procedures, the recolouring, the altered procedures and
    // the lakes table, in that order. The conversion inserts into MARKLINE, so the mark tables
    // must come before it.
    if (version < kSchemaVersion) {
      if (version < 3) PurgeOldMarkTables();
      if (version < 6) AlterOldUpdateProcedures();
      if (version < 7) AddSystemPwdColumn();
      bool markTablesOk = true;
      if (version < 9) markTablesOk = GroupsAndMarkTables();
      if (version < 10) ConvertOldMarkTables();
      if (version < 11) UpgradeAddProcedures();
      if (version < 12) RecolourMarks();
      if (version > 6 && version < 13) {
        AlterDepthProcedures();
        AlterRHProcedures();
      }
      if (version < 14) CreateLakesTable();
      // When the mark tables could not be made the stored number stays as it was, so the next
      // check starts from the same version again.
      if (markTablesOk) {
        fb::Result r = UpdateTransaction.Start();
        if (r) r = Run(UpdateQuery, "Update SYSTEM set VERSION = " + std::to_string(kSchemaVersion));
        if (r) r = UpdateTransaction.Commit();
        if (!r) throw StepError{r.error};
      }
    } else if (version > kSchemaVersion) {
      // A newer program made this database: warn and leave it alone.
      if (ui_) ui_->Beep();
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      if (ui_) ui_->Beep();
    }
  } catch (const StepError& e) {
    Show("Error in CheckVersion routine. " + e.text);
  }
  Progress(-1000, 0);
  CommitAll();
  // The steps may have connected, and DropMarkTables closes and reopens the connection, so both
  // directions are needed to restore the state found at the start.
  if (!wasConnected && Connected())
    Disconnect();
  else if (wasConnected && !Connected())
    Connect();
}

void TQ7TDataModule::CreateSystemTable() {
  // Two groups, because the new table has to be committed before a row can be inserted into it.
  RunUpdateSteps({{kCreateSystem}, {kInsertSystem}}, "Error creating system table. ");
}

int TQ7TDataModule::ReadVersion() {
  fb::RowSet rs;
  fb::Result r = UpdateTransaction.Start();
  if (r) r = Run(UpdateQuery, "Select * from system", {}, &rs);
  if (r) r = UpdateTransaction.Commit();
  if (!r) {
    UpdateTransaction.Rollback();
    throw StepError{r.error};
  }
  // A system table without a row counts as version 0.
  return rs.rows.empty() ? 0 : rs.rows[0]["VERSION"].AsInt();
}

// Empties the mark tables of databases below version 3 and drops their update procedures. The
// tables themselves stay, so the later conversion still finds them but has no rows to convert.
void TQ7TDataModule::PurgeOldMarkTables() {
  std::vector<std::string> names = UserTablesOrThrow();
  auto runOne = [&](const std::string& sql) {
    fb::Result r = UpdateTransaction.Start();
    if (r) r = Run(UpdateQuery, sql);
    if (r) r = UpdateTransaction.Commit();
    if (!r) UpdateTransaction.Rollback();  // ignored: the old object may be missing
  };
  for (const auto& n : names)
    if (Contains(n, "LINE_NODES")) runOne("Delete from line_nodes");
  for (const auto& n : names) {
    if (!IsOldMarkTable(n)) continue;
    runOne("drop procedure " + QuoteIdent("UPDATE_" + n));
    runOne("delete from " + QuoteIdent(n));
  }
}

// Alters one procedure for every table whose name contains part, each in its own transaction. The
// first failure ends the run: tables already done keep their new procedure, the rest keep the old
// one.
void TQ7TDataModule::AlterEachProcedure(const char* part, const std::function<std::string(const std::string&)>& sql,
                                        const std::string& message) {
  std::vector<std::string> names = UserTablesOrThrow();
  for (const auto& n : names) {
    if (!Contains(n, part)) continue;
    fb::Result r = BathyTransaction.Start();
    if (r) r = Run(BathyQuery, sql(n));
    if (r) r = BathyTransaction.Commit();
    if (!r) {
      BathyTransaction.Rollback();
      Show(message + r.error);
      return;
    }
  }
}

// Each inner list is one transaction, so a later group can use what an earlier one created. After
// an error nothing more is run and only the failing group is rolled back; groups committed before
// it stay.
void TQ7TDataModule::RunUpdateSteps(std::initializer_list<std::initializer_list<const char*>> groups,
                                    const std::string& message) {
  fb::Result r;
  for (const auto& group : groups) {
    if (r) r = UpdateTransaction.Start();
    for (const char* sql : group)
      if (r) r = Run(UpdateQuery, sql);
    if (r) r = UpdateTransaction.Commit();
  }
  if (!r) {
    UpdateTransaction.Rollback();
    Show(message + r.error);
  }
}

void TQ7TDataModule::AlterOldUpdateProcedures() {
  AlterEachProcedure(
      "BATH", [](const std::string& n) { return store::OldDepthProcedureSql("ALTER", n); },
      "Error altering store procedure. Please notify support. ");
}

void TQ7TDataModule::AddSystemPwdColumn() {
  RunUpdateSteps({{"ALTER TABLE SYSTEM ADD Pwd VARCHAR(20)"}}, "Error altering system table. ");
}

// Makes the set of tables, with one second attempt. An existing MLGROUP also makes
// CreateGroupTable fail, so leftovers of a half-made set are dropped and everything is built anew.
// False keeps the database at its version.
bool TQ7TDataModule::GroupsAndMarkTables() {
  if (!CreateGroupTable()) {
    if (!DropMarkTables()) return false;  // tables with rows are kept: the step has failed
    CreateGroupTable();
  }
  if (CreateMarkTables()) return true;
  if (!DropMarkTables()) return false;
  CreateGroupTable();
  return CreateMarkTables();
}

bool TQ7TDataModule::CreateGroupTable() {
  if (!UpdateDb2Trans.Commit()) UpdateDb2Trans.Rollback();
  // An existing table returns false without a message, since the caller takes this as the sign to
  // drop and rebuild.
  if (TableExists("MLGROUP")) return false;
  // The number in the error message tells which statement failed: 1 the table, 2 the generator, 3
  // the trigger.
  int position = 1;
  fb::Result r = UpdateDb2Trans.Start();
  if (r) r = Run(UpdateDb2, kCreateGroup);
  if (r) {
    position = 2;
    r = Run(UpdateDb2, kCreateGroupGen);
  }
  if (r) {
    position = 3;
    r = Run(UpdateDb2, kCreateGroupTrig);
  }
  if (r) r = UpdateDb2Trans.Commit();
  if (!r) {
    UpdateDb2Trans.Rollback();
    Show("Error creating group table. Please report this error and position " + std::to_string(position) +
         "  actual error=" + r.error);
    return false;
  }
  return true;
}

bool TQ7TDataModule::CreateMarkTables() {
  if (!UpdateDBTrans.Commit()) UpdateDBTrans.Rollback();
  int position = 1;
  auto pause = [&] {
    if (ui_) ui_->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  };
  fb::Result r = UpdateDBTrans.Start();
  // After the first error the later steps do nothing, so position stays at the value set by the
  // last success. If creating LINENODES fails, for example, the message names position 5.
  auto step = [&](const char* sql, int after) {
    if (!r) return;
    r = Run(UpdateDB, sql);
    if (r) position = after;
  };
  step(kCreateMarkLine, 2);
  // MARKLINE is committed by itself before the indexes and the other objects are made.
  if (r) r = UpdateDBTrans.Commit();
  if (r) r = UpdateDBTrans.Start();
  if (r) position = 3;
  step(kCreateLatIndex, 4);
  step(kCreateLngIndex, 4);
  if (r) {
    pause();
    position = 5;
  }
  step(kCreateLineNodes, 6);
  step(kCreateLnLatIndex, 7);
  step(kCreateLnLngIndex, 8);
  step(kCreateMarkLineGen, 9);
  step(kCreateMarkLineTrig, 10);
  step(kCreateLineNodesGen, 11);
  step(kCreateLineNodesTrig, 11);
  if (r) {
    pause();
    position = 12;
  }
  // Needs MLGROUP and its trigger, so CreateGroupTable has to come first. This row becomes group 1
  // when the generator is new.
  step(kInsertMainGroup, 13);
  if (r) r = UpdateDBTrans.Commit();
  if (!r) {
    UpdateDBTrans.Rollback();
    Show("Error creating marks lines tables. Please report this error and position " + std::to_string(position) +
         "  actual error=" + r.error);
    return false;
  }
  // The constraints are added once both tables are committed. A failure there shows a message but
  // does not make the table creation count as failed.
  AddMarkConstraints();
  position = 14;
  return true;
}

void TQ7TDataModule::AddMarkConstraints() {
  int position = 1;
  fb::Result r;
  if (TableExists("MLGROUP")) {
    r = UpdateDBTrans.Start();
    if (r) r = Run(UpdateDB, kMarkGroupConstraint);
    if (r) r = UpdateDBTrans.Commit();
  }
  // The node constraint is tried only if the group constraint went in or had no table to refer to.
  if (r && TableExists("MARKLINE")) {
    position = 2;
    r = UpdateDBTrans.Start();
    if (r) r = Run(UpdateDB, kNodeConstraint);
    if (r) r = UpdateDBTrans.Commit();
  }
  if (!r) {
    UpdateDBTrans.Rollback();
    Show("Error creating group constraint. Please report this error and position " + std::to_string(position) +
         "  actual error=" + r.error);
  }
}

// Counts in a transaction of its own and leaves the shared ones alone. A failed count returns -1,
// which DropMarkTables treats like rows being present, so a table that cannot be counted is not
// dropped.
int64_t TQ7TDataModule::CountRows(const std::string& table, const std::string& condition) {
  fb::RowSet rs;
  fb::Transaction t(Bathydatabase);
  fb::Result r = t.Execute("select count(*) from " + QuoteIdent(table) + condition, {}, &rs);
  t.Commit();
  if (!r || rs.rows.empty()) return -1;
  return rs.rows[0][0].AsInt64();
}

bool TQ7TDataModule::DropMarkTables() {
  if (ui_) ui_->ProcessMessages();
  // Reconnecting lets go of the statements and transactions that could still hold the tables in
  // use and block the drops.
  Disconnect();
  if (!Connect()) {
    Show("Error dropping marks lines tables. " + LastError);
    return false;
  }
  // Marks, lines and groups the user made are never dropped. The group 'Main'
  // alone is no user data: the tables are made anew with it.
  const std::pair<const char*, const char*> guarded[] = {
      {"LINENODES", ""},
      {"MARKLINE", ""},
      {"MLGROUP", " where not (GRPKEY = 1 and GRPDESC = 'Main')"}};
  // All three tables are checked before the first drop, so a refusal leaves the whole set as it
  // was.
  for (const auto& [table, condition] : guarded) {
    if (!TableExists(table)) continue;
    int64_t rows = CountRows(table, condition);
    if (rows != 0) {
      LastError = std::string("table ") + table + " holds rows";
      Show(std::string("The marks lines tables were not dropped: ") + table +
           " holds marks, lines or groups. The database stays at its version; please report this error.");
      return false;
    }
  }
  // An error is shown but does not stop the run, since a half-made set may lack some of these
  // objects. The transaction stays open until commitRestart or the last commit ends it.
  auto runOne = [&](const std::string& sql) {
    fb::Result r = UpdateDBTrans.Start();
    if (r) r = Run(UpdateDB, sql);
    if (!r) Show(sql + " " + r.error);
  };
  auto commitRestart = [&] {
    if (!UpdateDBTrans.Commit()) UpdateDBTrans.Rollback();
    UpdateDBTrans.Start();
  };
  // Triggers go before the generators they use; the server refuses the other order.
  for (const char* t : {"MLGROUP_TRIG", "MARKLINE_TRIG", "LINENODES_TRIG"}) runOne(std::string("drop trigger ") + t);
  commitRestart();
  for (const char* g : {"MARKLINE_GEN", "LINENODES_GEN", "MLGROUP_GEN"}) runOne(std::string("drop generator ") + g);
  for (const char* i : {"LNLAT_INDX", "LNLNG_INDX", "LAT_INDX", "LNG_INDX"}) runOne(std::string("drop index ") + i);
  commitRestart();
  // Tables go in the order of their references: LINENODES points to MARKLINE, and MARKLINE to
  // MLGROUP, so a table is dropped before the one it depends on.
  runOne("drop table LINENODES");
  runOne("drop table MARKLINE");
  commitRestart();
  commitRestart();
  runOne("drop table MLGROUP");
  if (!UpdateDBTrans.Commit()) UpdateDBTrans.Rollback();
  return true;
}

// Copies each row of the old per-cell mark tables into MARKLINE and, for lines, its nodes into
// LINENODES. The old tables are only read. A table or row that cannot be converted leaves its
// reason in LastError and is passed over, so the result is true even then.
bool TQ7TDataModule::ConvertOldMarkTablesWith() {
  std::vector<std::string> names = UserTablesOrThrow();
  if (!AdhocTrans.Commit()) AdhocTrans.Rollback();
  AdhocTrans.Start();
  for (const auto& name : names) {
    if (!IsOldMarkTable(name)) continue;
    // The name carries level and table number: "MARI123" is table 123 at level 15, while a name
    // without "MARI" is read at level 9. At most nine characters are taken from the fifth on, so
    // the number fits and stoll cannot overflow.
    const int level = Contains(name, "MARI") ? 15 : 9;
    std::string digits = name.size() > 4 ? name.substr(4, 9) : std::string();
    int64_t table = 0;
    bool numeric = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
      return std::isdigit(static_cast<unsigned char>(c));
    });
    if (!numeric) {
      LastError = "'" + digits + "' is not a valid integer value";
      continue;
    }
    table = std::stoll(digits);
    if (!geometry_.Complete()) {
      LastError = "no cell geometry for converting old marks";
      continue;
    }
    // The rows are collected first, so the cursor is finished before the inserts for them begin.
    std::vector<fb::Row> rows;
    fb::Result r = AdhocTrans.Start();
    if (r) r = AdhocQuery.Prepare("Select * from " + QuoteIdent(name));
    if (r) r = AdhocQuery.Query({}, [&](const fb::Row& row) {
      rows.push_back(row);
      return true;
    });
    if (!r) {
      LastError = r.error;
      AdhocTrans.Rollback();
      continue;
    }
    for (const fb::Row& row : rows) {
      // Old rows are read by column position: 0 cell code, 1 type, 2 height, 3 text, 4 date, 5
      // colour.
      const int32_t pcode = row[0].AsInt();
      double ex = 0, ey = 0, lat = 0, lon = 0, mx = 0, my = 0;
      // An old mark knows only its cell, so the centre of the cell becomes its position.
      if (!geometry_.CellCentreIn(level, table, pcode, ex, ey)) {
        LastError = "cell " + std::to_string(pcode) + " of " + name + " has no centre";
        continue;
      }
      geometry_.EqualAreaToLatLong(ex, ey, lat, lon);
      // The Mercator position is needed for lines: their nodes are stored as offsets from it.
      geometry_.EqualAreaToMerc(ex, ey, mx, my);

      MarkValues m;
      m.Lat = lat;
      m.Lon = lon;
      m.GroupId = 1;
      const int type = row[1].AsInt();
      m.Height = type == 101 ? 0 : row[2].AsInt();
      m.MarkType = type;
      m.Colour = row[5].AsInt();
      m.MarkDate = row[4].AsDateTime();
      m.Text = row[3].AsString();
      m.Locked = type >= 101 ? 1 : 0;
      // Net tracks become boat tracks with a note in front of the text. The note takes 25 of the
      // 80 characters, so at most 55 of the old text remain. Locked was set from the old type and
      // stays 1.
      if (m.MarkType == 102) {
        m.MarkType = 101;
        m.Text = Utf8Left("[Nettrack with No depth] " + m.Text, 80);
      }
      const int32_t key = InsertMark(m);
      if (key < 0) continue;
      // Types up to 99 are single marks and have no nodes to bring over.
      if (m.MarkType <= 99) continue;

      std::vector<fb::Row> nodes;
      fb::Result nr = LineNodeTrans.Start();
      if (nr) nr = LineNodeQuery.Prepare(kLineNodeQueryText);
      // Old nodes are found by the cell code of their line, not by the new key.
      if (nr) nr = LineNodeQuery.Query({fb::Value::Int32(pcode)}, [&](const fb::Row& n) {
        nodes.push_back(n);
        return true;
      });
      if (!nr) {
        LastError = nr.error;
        LineNodeTrans.Rollback();
        continue;
      }
      // A line without nodes is not kept: the row just inserted is deleted again.
      if (nodes.empty()) {
        ExecuteSQL("delete from markline where MLKEY = ?P0", {fb::Value::Int32(key)});
        if (!LineNodeTrans.Commit()) LineNodeTrans.Rollback();
        continue;
      }
      for (const fb::Row& n : nodes) {
        // X is subtracted and Z added, so the two offsets run in opposite senses. With mx = 1000
        // and X = 30 the node lies at 970; with my = 500 and Z = 20 it lies at 520.
        const float nx = float(mx - n["X"].AsDouble());
        const float ny = float(my + n["Z"].AsDouble());
        double nlat = 0, nlon = 0;
        geometry_.MercToLatLong(nx, ny, nlat, nlon);
        LineNodeValues v;
        v.Owner = key;
        // Takes the type after conversion, so the nodes of a former net track are stored as 101
        // and, by the rule below, with depth 0.
        v.NodeType = m.MarkType;
        v.LatMicro = DegreesToMicro(false, nlat);
        v.LngMicro = DegreesToMicro(true, nlon);
        v.Tmp = 0;
        v.Depth = m.MarkType == 101 ? 0 : n["Y"].AsInt();
        InsertLineNode(v);
      }
      if (!LineNodeTrans.Commit()) LineNodeTrans.Rollback();
    }
    if (!AdhocTrans.Commit()) AdhocTrans.Rollback();
  }
  if (!AdhocTrans.Commit()) AdhocTrans.Rollback();
  return true;
}

void TQ7TDataModule::UpgradeAddProcedures() {
  Progress(-100, 1);
  Progress(-9, 1);
  AddDepthProcedures();
}

void TQ7TDataModule::AddDepthProcedures() {
  std::vector<std::string> names;
  if (!Connect()) {
    Show("error adding new stored procedure. Error=" + LastError);
    return;
  }
  fb::Result r = Bathydatabase.UserTables(names);
  if (!r) {
    Show("error adding new stored procedure. Error=" + r.error);
    return;
  }
  Progress(-101, int(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& n = names[i];
    // The tables exist already, so only the procedure is created. A failure leaves its text in
    // LastError and the loop goes on with the next table.
    if (Contains(n, "BATH")) CreateDepthTable(n, n.substr(0, 5) == "BATHI", false);
    Progress(-102, int(i + 1));
    if (ui_) ui_->ProcessMessages();
  }
}

// Creates the depth table if asked, then its procedure in a second transaction, which needs the
// committed table. The procedure is tried even when the table could not be made, as it may exist
// already; the result is still false then.
bool TQ7TDataModule::CreateDepthTable(const std::string& table, bool inshore, bool createTable) {
  CommitAll();
  bool ok = true;
  if (createTable) {
    fb::Result r = BathyTransaction.Start();
    if (r) r = Run(BathyQuery, store::DepthTableSql(table));
    if (!r) {
      LastError = r.error;
      ok = false;
    }
    if (!BathyTransaction.Commit()) BathyTransaction.Rollback();
  }
  fb::Result r = BathyTransaction.Start();
  if (r) r = Run(BathyQuery, store::DepthProcedureSql("CREATE", table, inshore));
  if (r) r = BathyTransaction.Commit();
  if (!r) {
    LastError = r.error;
    BathyTransaction.Rollback();
    ok = false;
  }
  return ok;
}

// Follows the same pattern as CreateDepthTable: the table is committed first, then the procedure
// is tried whatever came of it, and either failure makes the result false.
bool TQ7TDataModule::CreateRHTable(const std::string& table) {
  CommitAll();
  bool ok = true;
  fb::Result r = SPUpdateTrans.Start();
  if (r) r = Run(SPUpdate, store::RHTableSql(table));
  if (!r) {
    LastError = r.error;
    ok = false;
    Show("err2=" + r.error);
  }
  if (!SPUpdateTrans.Commit()) SPUpdateTrans.Rollback();
  if (!CreateRHProcedure(table)) ok = false;
  return ok;
}

void TQ7TDataModule::RecolourMarks() {
  fb::Result r = UpdateTransaction.Start();
  auto run = [&](const std::string& sql) {
    if (r) r = Run(UpdateQuery, sql);
  };
  // Must come before the table of colours: old number 6 turns into 0 there, and this statement
  // would then change it to 16777215 as well.
  run("Update markline set colour = " + std::to_string(16777215) + " where colour < 1 ");
  const std::pair<int, int> colours[] = {{1, 255},     {2, 32768}, {3, 65280},    {4, 16711680}, {5, 16776960},
                                         {6, 0},       {7, 16777215}, {8, 8388736}, {9, 8421504}};
  // None of the new values lies between 1 and 9, so a row changed by one statement is not caught
  // by a later one.
  for (const auto& [old, value] : colours)
    run("Update markline set colour = " + std::to_string(value) + " where colour = " + std::to_string(old));
  run("Update markline set mltype = 3 where mltype = 4");
  // One commit for all the changes, so either every mark is recoloured or none is.
  if (r) r = UpdateTransaction.Commit();
  if (!r) {
    UpdateTransaction.Rollback();
    Show("Error altering mark colours table. " + r.error);
  }
}

void TQ7TDataModule::AlterDepthProcedures() {
  AlterEachProcedure(
      "BATH", [](const std::string& n) { return store::DepthProcedureSql("ALTER", n, Contains(n, "BATHI")); },
      "Error altering store procedure. Please notify support. ");
}

void TQ7TDataModule::AlterRHProcedures() {
  AlterEachProcedure(
      "ROUGH", [](const std::string& n) { return store::RHProcedureSql("ALTER", n); },
      "Error altering rh store procedure. Please notify support. ");
}

void TQ7TDataModule::CreateLakesTable() {
  // Three transactions: the table, then the generator with its trigger, then the first lake, whose
  // insert gives no LAKEID and relies on the trigger to fill it.
  RunUpdateSteps({{kCreateLakes}, {kCreateLakeGen, kCreateLakeTrig}, {kInsertFirstLake}}, "Error creating system table. ");
}

// ---- marks needed by the conversion ------------------------------------------------

int32_t TQ7TDataModule::InsertMark(const MarkValues& m) {
  if (!ValidMarkPosition(m.Lat, m.Lon)) {
    LastError = "invalid position";
    Show("Error saving mark or line. " + LastError);
    return -1;
  }
  // The trigger chooses the key, so "returning" is the way to learn it. The callers need it to
  // attach nodes or to find the mark again.
  fb::RowSet rs;
  fb::Result r = MarkTransaction.Start();
  if (r)
    r = Run(MarkQuery,
            "Insert into markline (MLType,MLDate,GRPID,LAT,LNG,HEIGHT,COLOUR,LOCKED,MLDESC)"
            "values(?P0,?P1,?P2,?P3,?P4,?P5,?P6,?P7,?P8) returning MLKEY",
            {fb::Value::Int32(m.MarkType), fb::DateTime{m.MarkDate}, fb::Value::Int32(m.GroupId),
             fb::Value::Int32(DegreesToMicro(false, m.Lat)), fb::Value::Int32(DegreesToMicro(true, m.Lon)),
             fb::Value::Int32(m.Height), fb::Value::Int32(m.Colour), fb::Value::Int32(m.Locked),
             Utf8Left(m.Text, 80)},
            &rs);
  if (r) r = MarkTransaction.Commit();
  // A missing row counts as failure too, since without a key the caller could not refer to the
  // mark.
  if (!r || rs.rows.empty()) {
    MarkTransaction.Rollback();
    LastError = r ? "no key returned" : r.error;
    Show("Error saving mark or line. " + LastError);
    return -1;
  }
  return rs.rows[0][0].AsInt();
}

// Stores all nodes in one transaction, so a line is not left with part of them: the first error
// ends the loop and undoes the earlier inserts. An empty list succeeds without storing anything.
bool TQ7TDataModule::InsertLineNodes(const std::vector<LineNodeValues>& nodes) {
  fb::Result r = MarkTransaction.Start();
  for (size_t i = 0; r && i < nodes.size(); ++i) {
    const LineNodeValues& n = nodes[i];
    r = Run(MarkQuery, "Insert into linenodes (LNFKEY,LNTYPE,LNLAT,LNLNG,DEPTH,TMP)values(?P0,?P1,?P2,?P3,?P4,?P5);",
            {fb::Value::Int32(n.Owner), fb::Value::Int32(n.NodeType), fb::Value::Int32(n.LatMicro),
             fb::Value::Int32(n.LngMicro), fb::Value::Int32(n.Depth), fb::Value::Int32(n.Tmp)});
  }
  if (r) r = MarkTransaction.Commit();
  if (!r) {
    MarkTransaction.Rollback();
    LastError = r.error;
    Show(r.error);
    return false;
  }
  return true;
}

// Stores one node in its own transaction. During the conversion a node that fails is reported and
// the others of its line are still stored.
void TQ7TDataModule::InsertLineNode(const LineNodeValues& n) {
  fb::Result r = MarkTransaction.Start();
  if (r)
    r = Run(MarkQuery, "Insert into linenodes (LNFKEY,LNTYPE,LNLAT,LNLNG,DEPTH,TMP)values(?P0,?P1,?P2,?P3,?P4,?P5);",
            {fb::Value::Int32(n.Owner), fb::Value::Int32(n.NodeType), fb::Value::Int32(n.LatMicro),
             fb::Value::Int32(n.LngMicro), fb::Value::Int32(n.Depth), fb::Value::Int32(n.Tmp)});
  if (r) r = MarkTransaction.Commit();
  if (!r) {
    MarkTransaction.Rollback();
    LastError = r.error;
    Show(r.error);
  }
}

}  // namespace hx
