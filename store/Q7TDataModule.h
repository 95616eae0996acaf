#pragma once
// The bathymetry database module: the connection, one statement and one
// transaction per kind of work, table lookup, ad-hoc execution with bound
// parameters, the write mode, and the schema version check that creates the
// current tables and upgrades older databases to version 14.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/LLFunctions.h"
#include "foundation/ProgressWindow.h"
#include "foundation/Records.h"
#include "store/FbClient.h"
#include "store/KelpakCatalogue.h"

namespace hx {

// What the module shows the user; the chart program's windows implement it.
// Without one, messages go to standard error.
class IDbModuleUi {
 public:
  virtual ~IDbModuleUi() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void Beep() {}
  // Lets the windows handle pending events during long steps.
  virtual void ProcessMessages() {}
};

// The cell geometry the conversion of old per-cell marks needs: the centre of
// a cell of an old mark table and the map conversions of the coordinate
// helpers.
struct OldMarkGeometry {
  // level 15 or 9, table number, cell code -> equal-area metres
  std::function<bool(int level, int64_t table, int32_t pcode, double& x, double& y)> CellCentreIn;
  std::function<void(double x, double y, double& lat, double& lon)> EqualAreaToLatLong;
  std::function<void(double x, double y, double& mercX, double& mercY)> EqualAreaToMerc;
  std::function<void(double mercX, double mercY, double& lat, double& lon)> MercToLatLong;
  bool Complete() const { return CellCentreIn && EqualAreaToLatLong && EqualAreaToMerc && MercToLatLong; }
};

// One MARKLINE row as the writers hand it over (positions in degrees).
struct MarkValues {
  int32_t Key = 0;
  int32_t MarkType = 0;
  double MarkDate = 0;  // days since 1899-12-30
  int32_t GroupId = 1;
  double Lat = 0;
  double Lon = 0;
  int32_t Height = 0;
  int32_t Colour = 0;
  int32_t Locked = 0;
  std::string Text;
};

// One LINENODES row (TLineNodeRecord: all fields int32, in this order).
struct LineNodeValues {
  int32_t Owner = 0;
  int32_t NodeType = 0;
  int32_t LatMicro = 0;
  int32_t LngMicro = 0;
  int32_t Tmp = 0;
  int32_t Depth = 0;
};

using TLineNodeRecord = LineNodeValues;

// One row of a list a window shows: the caption and the texts of the columns
// after it.
struct TListItem {
  std::string Caption;
  std::vector<std::string> SubItems;
};
using TListRows = std::vector<TListItem>;

struct DatabaseCounts {
  int BathiCount = 0;
  int BathyCount = 0;
  int RoughCount = 0;
  int Version = 0;
  int ExpectedVersion = 14;
};

// A mark position the micro-degree columns can hold: finite, latitude within
// +-90, longitude within +-360.
bool ValidMarkPosition(double lat, double lon);

// The installation's SYSDBA password for a database server: the setting
// "DBPassword" of the configuration file. The embedded engine needs none.
std::string DatabasePassword();

// The first n characters (not bytes) of a UTF-8 text.
std::string Utf8Left(const std::string& text, size_t n);

class TQ7TDataModule {
 public:
  static constexpr int kSchemaVersion = 14;

  explicit TQ7TDataModule(IDbModuleUi* ui = nullptr);
  ~TQ7TDataModule();
  TQ7TDataModule(const TQ7TDataModule&) = delete;
  TQ7TDataModule& operator=(const TQ7TDataModule&) = delete;

  void DataModuleCreate();   // update mode 0, table letter "Y"
  void DataModuleDestroy();  // commit everything, disconnect

  void SetUi(IDbModuleUi* ui) { ui_ = ui; }
  void SetProgressWindow(IProgressWindow* w) { progress_ = w; }
  // The suite's cell geometry serves unless another is set.
  void SetOldMarkGeometry(OldMarkGeometry g) { geometry_ = std::move(g); }

  // The database name: a path (embedded engine) or "host:path" (server).
  void SetDatabaseName(const std::string& name);
  const std::string& DatabaseName() const { return databaseName_; }
  // Connects with the installation's database password (kept in memory only
  // for reconnecting; the embedded engine ignores it).
  bool Connect(const std::string& password);
  // Connects with the password given before; a server connection without
  // one takes the installation's setting (DatabasePassword).
  bool Connect();
  void Disconnect();
  bool Connected() const { return Bathydatabase.Connected(); }

  void SetModeLetter(const std::string& letter) { ModeLetter = letter; }
  void SetTableLetter(const std::string& letter) { TableLetter = letter; }
  void SetUpdateMode(int mode) { UpdateMode = mode; }

  bool TableExists(const std::string& name);
  void CommitAll();
  bool ExecuteSQL(const std::string& text, const fb::Params& params = {});
  bool ExecuteExistSQL(const std::string& text, const fb::Params& params = {});
  void SetForcedWrites(bool on);
  // 1 when the database writes synchronously, 0 when not, -1 when unknown.
  int ForcedWrites();
  DatabaseCounts GetDatabaseCounts();
  void ShowOpenQueries();
  void CheckVersion();

  bool CreateGroupTable();
  bool CreateMarkTables();
  void AddMarkConstraints();
  bool DropMarkTables();
  bool ConvertOldMarkTables();
  void AddDepthProcedures();
  bool CreateDepthTable(const std::string& table, bool inshore, bool createTable);
  bool CreateRHTable(const std::string& table);

  // ---- cell tables (the table names come from TPeanoDataBase) ----------
  // Folds one depth sample into a cell through UPDATE2_<table> with the
  // module's UpdateMode. A negative count replaces the cell's depth. Without
  // commit the work stays in UpdateTransaction until a committing call or
  // CommitAll. A lock conflict with another writer is waited out and tried
  // again; false with LastError only when the sample could not be stored,
  // and then the samples before it in the open transaction are committed.
  bool UpdateDepthCell(const std::string& table, int32_t pcode, int depth, int count, bool commit);
  // The same for a roughness/hardness cell; uType 1 updates the roughness
  // only, 2 the hardness only, any other both.
  bool UpdateRHCell(const std::string& table, int32_t pcode, int rough, int hard, int count, int uMode, int uType,
                    bool commit);
  // The name the logging service uses.
  bool UpdateRoughCell(const std::string& table, int32_t pcode, int rough, int hard, int count, int uMode, int uType,
                       bool commit) {
    return UpdateRHCell(table, pcode, rough, hard, count, uMode, uType, commit);
  }
  bool DeleteDepthCell(int32_t pcode, const std::string& table, bool commit);
  // Mode 1 deletes the cell, 2 clears its roughness, 3 its hardness; a cell
  // whose two values are then 0 is deleted.
  bool ClearRHCell(int mode, int32_t pcode, const std::string& table, bool commit);
  // True when the table and its procedure exist; makes what is missing.
  bool EnsureDepthTable(const std::string& table);
  bool EnsureRHTable(const std::string& table);
  // Empty every depth (BATH...) or roughness/hardness (ROUGH...) table; the
  // tables and their procedures stay.
  void DeleteAllDepthData();
  void DeleteAllRHData();

  // A cell update that meets a lock conflict waits at most
  // CellLockTimeoutSeconds for the other writer (two writers holding cells
  // the other wants wait for each other until then), and is made again up to
  // CellUpdateAttempts times after a growing back-off from
  // CellUpdateBackoffMs. The wait applies to UpdateTransaction.
  int CellUpdateAttempts = 10;
  int CellUpdateBackoffMs = 2;
  static constexpr int CellLockTimeoutSeconds = 1;

  // ---- marks, lines, groups and lakes ------------------------------------
  // Stores a mark or line; its key comes back from the insert itself. -1 on
  // failure (LastError set, message shown).
  int32_t InsertMark(const MarkValues& mark);
  int32_t InsertMark(const TMarkRecord& mark);
  // The record's key, or -1 with LastError (no message).
  int32_t UpdateMark(const TMarkRecord& mark);
  void InsertLineNode(const LineNodeValues& node);
  // Many nodes in one transaction (a recorded track's 2000 nodes in one
  // commit, not 2000); all or none. False with LastError (and a message).
  bool InsertLineNodes(const std::vector<LineNodeValues>& nodes);
  // A mark, or a line (types 100..103) with its nodes. False with LastError
  // "Error in DataModule.DeleteMark. Error=..." on failure.
  bool DeleteMark(int32_t key, int32_t markType);
  bool DeleteLake(int32_t lakeId);
  // Refills MarkGroupList (the program's plot list: key text -> name) from
  // MLGROUP in the server's order. False with LastError on failure.
  bool LoadGroupList();
  // Marks (marks true) or lines of a kind (0 all, 3 or 4 spheres and
  // frustums, else that type), ordered by group and latitude. Stops at the
  // first error (false, LastError) and keeps the rows added so far.
  bool FillMarkLineList(TListRows& list, bool marks, int32_t kind);
  bool FillLakeList(TListRows& list);

  // ---- map-package catalogue ---------------------------------------------
  // The catalogue of packages made here, saved as Folder + "/KelpakMaps.dat";
  // the map-id counter is Folder + "/KelpakSystem.dat".
  TKelpakCatalogue cdsKelpakFiles;
  // Closes the catalogue and starts it empty with its fields.
  void DefineKelpakFields();
  // Loads the catalogue when the file exists (true also when it does not). A
  // file that is not our table (a Windows installation's) is renamed aside
  // with ".unread", never overwritten; the catalogue then starts empty and
  // the user is told (false, LastError).
  bool LoadKelpakCatalogue(const std::string& Folder);
  // Makes the folder when missing and replaces the file atomically; false
  // with LastError (and a message) when it cannot.
  bool SaveKelpakMaps(const std::string& Folder);
  // The first line of the counter file; a missing file is made with "1".
  // Errors give 1.
  int32_t ReadNextMapId(const std::string& Folder);
  // Adds one to the counter when its file exists; errors are ignored.
  void IncrementNextMapId(const std::string& Folder);

  // Fields other modules read and set.
  std::string TableLetter = "Y";
  std::string ModeLetter = "K";
  std::string LastError;
  int UpdateMode = 0;
  std::string LastDepthTable;
  std::string LastRHTable;

  // The connection and the transactions of the kinds of work.
  fb::Attachment Bathydatabase;
  fb::Transaction DBTrans{Bathydatabase};
  fb::Transaction BathyTransaction{Bathydatabase};
  fb::Transaction SPUpdateTrans{Bathydatabase};
  fb::Transaction UpdateTransaction{Bathydatabase};
  fb::Transaction UpdateDBTrans{Bathydatabase};
  fb::Transaction UpdateDb2Trans{Bathydatabase};
  fb::Transaction MarkTransaction{Bathydatabase};
  fb::Transaction LineNodeTrans2{Bathydatabase};
  fb::Transaction LineNodeTrans{Bathydatabase};
  fb::Transaction AdhocTrans{Bathydatabase};
  fb::Transaction Adhoc2Trans{Bathydatabase};
  fb::Transaction HDBathyTrans{Bathydatabase};
  fb::Transaction RHQueryTrans{Bathydatabase};
  fb::Transaction MLHDTrans{Bathydatabase};

  // The statements, each bound to its transaction.
  fb::Statement BathyQuery{BathyTransaction};
  fb::Statement SPUpdate{SPUpdateTrans};
  fb::Statement UpdateQuery{UpdateTransaction};
  fb::Statement UpdateDB{UpdateDBTrans};
  fb::Statement UpdateDb2{UpdateDb2Trans};
  fb::Statement MarkQuery{MarkTransaction};
  fb::Statement LineNodeQuery2{LineNodeTrans2};
  fb::Statement LineNodeQuery{LineNodeTrans};
  fb::Statement AdhocQuery{AdhocTrans};
  fb::Statement Adhoc2{Adhoc2Trans};
  fb::Statement HDBathyQuery{HDBathyTrans};
  fb::Statement RHQuery{RHQueryTrans};
  fb::Statement MLHeightdata{MLHDTrans};
  // Roughness/hardness cell updates, in UpdateTransaction beside UpdateQuery,
  // so that alternating depth and RH samples keep both prepared.
  fb::Statement RHUpdateQuery{UpdateTransaction};

  // Fixed texts of the line-node readers.
  static constexpr const char* kLineNodeQuery2Text = "Select * from linenodes where lnfkey = ?P0";
  static constexpr const char* kLineNodeQueryText = "select * from line_nodes where pcode = ?P0";

 private:
  // Runs one query on AdhocQuery in a transaction of its own, a row at a time;
  // false (with LastError) when it fails.
  bool ReadRows(const std::string& sql, const fb::Params& params,
                const std::function<bool(const fb::Row&)>& onRow);

  struct StepError {
    std::string text;
  };

  void Show(const std::string& text);
  void Progress(int wParam, int lParam);
  // Runs one statement on a statement object in its transaction (started
  // when not active); throws StepError on failure when throwing is set.
  fb::Result Run(fb::Statement& stmt, const std::string& sql, const fb::Params& params = {},
                 fb::RowSet* out = nullptr);
  std::vector<std::string> UserTablesOrThrow();
  // Alters the procedure of every user table whose name holds part, each in
  // its own transaction; the first failure is shown with message and ends it.
  void AlterEachProcedure(const char* part, const std::function<std::string(const std::string&)>& sql,
                          const std::string& message);
  // Runs statements in their groups, each group in one transaction on the
  // update statement; the first failure rolls back and is shown with message.
  void RunUpdateSteps(std::initializer_list<std::initializer_list<const char*>> groups, const std::string& message);

  bool ConvertOldMarkTablesWith();
  void CreateSystemTable();
  int ReadVersion();
  void PurgeOldMarkTables();
  void AlterOldUpdateProcedures();
  void AddSystemPwdColumn();
  bool GroupsAndMarkTables();
  void UpgradeAddProcedures();
  void RecolourMarks();
  void AlterDepthProcedures();
  void AlterRHProcedures();
  void CreateLakesTable();
  int64_t CountRows(const std::string& table, const std::string& condition = {});

  bool ProcedureExists(const std::string& name);
  bool CreateRHProcedure(const std::string& table);
  bool EnsureCellTable(const std::string& table, bool rh);
  // Runs one cell procedure call on stmt in UpdateTransaction, waiting out
  // and retrying lock conflicts; keeps the transaction's earlier work.
  bool RunCellUpdate(fb::Statement& stmt, const std::string& sql, const fb::Params& params, bool commit);
  // Runs one statement of the cell deletes on UpdateQuery.
  bool RunCellStatement(const std::string& sql, const fb::Params& params, bool commit);
  void DeleteAllCellData(const char* family, const char* errorText);

  IDbModuleUi* ui_ = nullptr;
  // A catalogue file that could not be read nor moved aside: never saved over.
  std::string kelpakCatalogueKeptAside_;
  IProgressWindow* progress_ = nullptr;
  OldMarkGeometry geometry_;
  std::string databaseName_;
  std::string password_;
};

}  // namespace hx
