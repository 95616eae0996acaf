// The marks and lines window on a real embedded database: filters, the
// loaded rows, deletes and what stays when the database refuses one, record
// updates, plots, go-to in lake mode and sorting.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>

#include "controls/testsupport/ScriptedPrompts.h"
#include "controls/tests/ControlsTestSupport.h"
#include "foundation/Records.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Settings.h"
#include "mapedit/LinesMarks.h"
#include "mapedit/tests/MarksTestSupport.h"
#include "store/DatabaseTemplate.h"
#include "store/tests/DbTestSupport.h"

namespace hx::testing {
namespace {

using C = TdlgLinesMarks;

// Drives the marks and lines window by picking rows and clicking its buttons, on a database made
// afresh for each test. The window works through dm, while reader looks at the same database over
// its own attachment, so checks do not rest on what the window believes. The chart double holds
// one loaded mark and notes which marks the window deletes from or applies to the scene; scripted
// prompts supply answers and collect messages. Open must come before a helper that touches rows.
// The mark table and application records are globals, so they are reset around each test.
class LinesMarksTest : public DbTest {
 protected:
  // The widgets application has to exist before a window is made, and the records are reset before
  // the title and data path are set, so the reset cannot undo them. A failed ASSERT here also
  // keeps the test body from running on half a database.
  void SetUp() override {
    EnsureWidgetsApp();
    DbTest::SetUp();
    ResetRecords();
    AppClass.Title = "Halvorix";
    ConfigRecord.DataPath = prefix.path();  // the all-users settings go to the test's prefix
    std::string error;
    ASSERT_TRUE(store::CreateEmptyDatabase(dbPath, "", &error)) << error;  // holds the plot "Main" (key 1)
    // The path and the message sink go in before Connect, so that the connection opens this file
    // and the module's errors land in ui.messages.
    dm.SetDatabaseName(dbPath);
    dm.SetUi(&ui);
    ASSERT_TRUE(dm.Connect("")) << dm.LastError;
    // A separate attachment sees a change once dm has committed it, so a check through reader also
    // proves the commit.
    reader.SetPath(dbPath);
    ASSERT_TRUE(reader.Connect());
    // Keys are handed out in order: after Main, Reef becomes plot 2 and Wrecks plot 3. The update
    // tests compare stored records with these numbers.
    ASSERT_TRUE(dm.ExecuteSQL("INSERT INTO MLGROUP (GRPDESC) VALUES (?)", {fb::Value(std::string("Reef"))}));
    ASSERT_TRUE(dm.ExecuteSQL("INSERT INTO MLGROUP (GRPDESC) VALUES (?)", {fb::Value(std::string("Wrecks"))}));
    // Marks in latitude order (the list's order within a plot).
    fish = AddMark(1, 10.1, "cod here");
    danger = AddMark(2, 10.2, "rock");
    sphere = AddMark(3, 10.3, "ball");
    frustum = AddMark(4, 10.4, "cone top");
    cube = AddMark(7, 10.5, "box");
    // Types 100, 101 and 103 show in the lines list, the five above in the marks list. No net
    // track is stored, which is why that filter comes up empty.
    line = AddMark(100, 11.0, "drawn line");
    // The delete test needs nodes under this line to show that they go with it.
    for (int i = 0; i < 3; ++i) dm.InsertLineNode({line, 0, 11000000 + i, 5000000, 0, 10});
    boat = AddMark(101, 11.1, "trip");
    mooring = AddMark(103, 11.2, "buoys");
    // The scene holds the fish mark; the danger mark's key lies past the
    // table's end marker.
    MarkTable[1].Key = fish;
    MarkTable[1].MarkType = 1;
    MarkTable[2].MarkType = mtEndOfTable;
    MarkTable[3].Key = danger;
    MarkTable[3].MarkType = 2;
    // Same plot and text as the stored fish mark, so after an update a test can tell which field
    // of the applied record changed.
    TMarkRecord inScene;
    inScene.Key = fish;
    inScene.MarkType = 1;
    inScene.GroupId = 1;
    inScene.Text = "cod here";
    chart.scene[fish] = inScene;
  }
  // The window goes before the records are reset, so its destruction does not meet cleared
  // globals.
  void TearDown() override {
    dlg.reset();
    ResetRecords();
  }

  // Stores a mark or line in plot 1 at longitude 5 and returns its new key. A failed insert is
  // reported with EXPECT because gtest's ASSERT cannot be used in a function that returns a value;
  // the test then runs on with a bad key.
  int32_t AddMark(int32_t type, double lat, const std::string& text) {
    MarkValues m;
    m.MarkType = type;
    m.Lat = lat;
    m.Lon = 5.0;
    m.GroupId = 1;
    // Red sits in the low byte, so the list shows this colour as clRed.
    m.Colour = 0x0000FF;
    m.Text = text;
    const int32_t key = dm.InsertMark(m);
    EXPECT_GT(key, 0) << dm.LastError;
    return key;
  }

  // Opens a fresh window for marks (1) or lines (100). The kind has to be set before the fill,
  // which picks its rows by it. Calling the timer's handler directly fills the list at once,
  // without waiting for the event loop. When a window is already open, the new one is built before
  // the old one is destroyed.
  void Open(int32_t kind) {
    dlg = std::make_unique<TdlgLinesMarks>(dm, &chart);
    dlg->SetListKind(kind);
    dlg->show();
    dlg->Timer1Timer();  // the fill the window's timer makes once it shows
  }

  int Rows() const { return dlg->lvLM->topLevelItemCount(); }
  QTreeWidgetItem* Row(int i) const { return dlg->lvLM->topLevelItem(i); }
  // The key is read from the row's own hidden or shown cell, so it stays right after sorting and
  // deleting.
  int32_t KeyOf(int i) const { return Row(i)->text(C::kPKey).toInt(); }
  std::vector<int32_t> Keys() const {
    std::vector<int32_t> k;
    for (int i = 0; i < Rows(); ++i) k.push_back(KeyOf(i));
    return k;
  }
  // Walks the list from the top, so the indexes come out rising whatever order the rows were
  // selected in.
  std::vector<int> SelectedIndexes() const {
    std::vector<int> s;
    for (int i = 0; i < Rows(); ++i)
      if (Row(i)->isSelected()) s.push_back(i);
    return s;
  }
  // Replaces the selection. The rows must exist, as Qt returns null for an index past the end.
  // Changing the selection also makes the window enable its buttons and load the edit boxes, which
  // the tests count on.
  void Select(std::initializer_list<int> rows) {
    dlg->lvLM->clearSelection();
    for (int r : rows) Row(r)->setSelected(true);
  }
  // Ordered by key and not by latitude, and with marks and lines together, so one comparison shows
  // both what was deleted and what was left alone.
  std::vector<int32_t> StoredKeys() {
    std::vector<int32_t> k;
    for (const auto& row : Select(reader, "select MLKEY from MARKLINE order by MLKEY")) k.push_back(row[0].AsInt());
    return k;
  }
  // The row-picking Select above hides the base class's function of the same name; this forwards
  // to it so that both can be called unqualified.
  std::vector<fb::Row> Select(fb::Attachment& att, const std::string& sql, const fb::Params& p = {}) {
    return DbTest::Select(att, sql, p);
  }
  // Column 0 is the plot key, column 1 the description. It reads through reader, so it gives the
  // stored values and not those in the list.
  fb::Row Stored(int32_t key) {
    auto rows = Select(reader, "select GRPID, MLDESC from MARKLINE where MLKEY = ?", {fb::Value::Int32(key)});
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? fb::Row() : rows[0];
  }
  // A trigger that refuses one statement on one record.
  void Refuse(const char* when, int32_t key) {
    // OLD exists for both UPDATE and DELETE, so one trigger body serves either. The exception and
    // trigger names are fixed, so a test can call this once per database.
    Exec(reader, {"CREATE EXCEPTION E_KEEP 'kept by the test'",
                  std::string("CREATE TRIGGER KEEP_ONE FOR MARKLINE BEFORE ") + when + " AS BEGIN IF (OLD.MLKEY = " +
                      std::to_string(key) + ") THEN EXCEPTION E_KEEP; END"});
    // The module sees the new trigger on a fresh attachment.
    dm.Disconnect();
    // A failed ASSERT leaves this helper but not the calling test.
    ASSERT_TRUE(dm.Connect("")) << dm.LastError;
  }

  ScriptedPrompts prompts;
  ScopedPrompts use{prompts};
  RecordingUi ui;
  TQ7TDataModule dm;
  fb::Attachment reader;
  MarksChart chart;
  // Declared after dm and chart, which it uses, so it is destroyed before them.
  std::unique_ptr<TdlgLinesMarks> dlg;
  int32_t fish = 0, danger = 0, sphere = 0, frustum = 0, cube = 0, line = 0, boat = 0, mooring = 0;
};

TEST_F(LinesMarksTest, FiltersCaptionsAndLoadedRowsPerKind) {
  Open(1);
  EXPECT_EQ(dlg->windowTitle(), "Halvorix Marks");
  QStringList filters;
  for (int i = 0; i < dlg->cbxDisplay->count(); ++i) filters << dlg->cbxDisplay->itemText(i);
  EXPECT_EQ(filters, QStringList({"All types", "Fish marks", "Sphere marks", "Cone marks", "Cube marks",
                                  "Danger marks"}));
  // Five marks and no lines, in latitude order from 10.1 to 10.5.
  EXPECT_EQ(Keys(), (std::vector<int32_t>{fish, danger, sphere, frustum, cube}));
  EXPECT_EQ(dlg->lblRecords->text(), "5 records");
  EXPECT_TRUE(dlg->btnDeleteAll->isEnabled());
  // Loaded in the scene before the table's end marker: "Y"; past it: "N".
  EXPECT_EQ(Row(0)->text(C::kInView), "Y");
  EXPECT_EQ(Row(1)->text(C::kInView), "N");
  EXPECT_EQ(Row(0)->text(C::kType), "Fish");
  EXPECT_EQ(Row(0)->text(C::kClr), "clRed");
  EXPECT_EQ(Row(0)->text(C::kPlots), "Main");
  EXPECT_EQ(Row(0)->text(C::kDDLat), "10.100000");

  const struct {
    int index;
    std::vector<int32_t> keys;
  } markCases[] = {{1, {fish}}, {2, {sphere, frustum}}, {3, {}}, {4, {cube}}, {5, {danger}}, {0, {fish, danger, sphere, frustum, cube}}};
  // The last case goes back to index 0, which shows that a narrow filter leaves nothing behind.
  // The change handler is called by hand, so the refill does not depend on a signal from
  // setCurrentIndex.
  for (const auto& c : markCases) {
    dlg->cbxDisplay->setCurrentIndex(c.index);
    dlg->cbxDisplayChange();
    EXPECT_EQ(Keys(), c.keys) << "mark filter " << c.index;
  }

  Open(100);
  EXPECT_EQ(dlg->windowTitle(), "Halvorix Lines");
  filters.clear();
  for (int i = 0; i < dlg->cbxDisplay->count(); ++i) filters << dlg->cbxDisplay->itemText(i);
  EXPECT_EQ(filters, QStringList({"All lines", "Manual lines", "Boat tracks", "Net tracks"}));
  const struct {
    int index;
    std::vector<int32_t> keys;
  } lineCases[] = {{0, {line, boat, mooring}}, {1, {line}}, {2, {boat}}, {3, {}}};
  // The record of type 103 turns up under "All lines" but under none of the three narrower
  // filters.
  for (const auto& c : lineCases) {
    dlg->cbxDisplay->setCurrentIndex(c.index);
    dlg->cbxDisplayChange();
    EXPECT_EQ(Keys(), c.keys) << "line filter " << c.index;
  }
  // Buttons that act on records wait for a selection.
  dlg->cbxDisplay->setCurrentIndex(0);
  // Refilling the list drops the selection, so the buttons start out disabled.
  dlg->cbxDisplayChange();
  EXPECT_FALSE(dlg->btnGoTo->isEnabled());
  EXPECT_FALSE(dlg->btnDelete->isEnabled());
  Select({0});
  EXPECT_TRUE(dlg->btnGoTo->isEnabled());
  EXPECT_TRUE(dlg->btnDelete->isEnabled());
  // The row stays selected while the sheets change, so the sheet alone switches both delete
  // buttons off, and coming back switches them on again without a new selection.
  dlg->PageControl1->setCurrentWidget(dlg->TabSheet2);
  EXPECT_FALSE(dlg->btnDelete->isEnabled());
  EXPECT_FALSE(dlg->btnDeleteAll->isEnabled());
  dlg->PageControl1->setCurrentWidget(dlg->TabSheet1);
  EXPECT_TRUE(dlg->btnDelete->isEnabled());
  EXPECT_TRUE(dlg->btnDeleteAll->isEnabled());
}

// The description column is wide enough for the longest description shown
// (and never narrower than it was made), lines and marks alike.
TEST_F(LinesMarksTest, DescriptionColumnShowsTheWholeText) {
  const std::string longText = "Boat track from the harbour mouth to the northern shoal, second haul";
  // Stored before Open, since the column is sized for the rows that are loaded. The long text is
  // in the lines list; the marks hold short texts, so there the lower limit of 250 matters.
  const int32_t longLine = AddMark(101, 11.3, longText);
  for (int kind : {100, 1}) {
    SCOPED_TRACE(kind);
    Open(kind);
    int widest = 0;
    for (int i = 0; i < Rows(); ++i)
      widest = std::max(widest, dlg->lvLM->fontMetrics().horizontalAdvance(Row(i)->text(C::kDescription)));
    // The view keeps 3 pixels either side of a cell's text.
    EXPECT_GE(dlg->lvLM->columnWidth(C::kDescription), widest + 6);
    EXPECT_GE(dlg->lvLM->columnWidth(C::kDescription), 250);
  }
  EXPECT_GT(longLine, 0);
}

// The list starts as fish, danger, sphere, frustum, cube. Deleting row 2 moves the frustum up to
// 2, which is then selected. Deleting the last row, 3, has no follower, so the selection falls
// back to 2. Deleting rows 0 and 2 together leaves the danger mark alone, selected at 0.
TEST_F(LinesMarksTest, DeletesKeepTheSelectionWhereTheUserExpectsIt) {
  Open(1);
  Select({2});  // the sphere
  dlg->btnDelete->click();
  EXPECT_EQ(Keys(), (std::vector<int32_t>{fish, danger, frustum, cube}));
  EXPECT_EQ(SelectedIndexes(), std::vector<int>{2});  // the row that took its place
  Select({3});  // the last row
  dlg->btnDelete->click();
  EXPECT_EQ(SelectedIndexes(), std::vector<int>{2});  // the row before it
  Select({0, 2});
  dlg->btnDelete->click();
  EXPECT_EQ(Keys(), std::vector<int32_t>{danger});
  EXPECT_EQ(SelectedIndexes(), std::vector<int>{0});  // the first row
  // No new selection is made here: the row that the previous delete left selected is the one that
  // goes.
  dlg->btnDelete->click();
  EXPECT_EQ(Rows(), 0);
  EXPECT_TRUE(SelectedIndexes().empty());
  EXPECT_TRUE(dlg->btnDeleteAll->isEnabled());  // until the next load
  // The order of the calls shows that a multiple delete works from the top row down: fish comes
  // before frustum.
  EXPECT_EQ(chart.deletedFromTable, (std::vector<int32_t>{sphere, cube, fish, frustum, danger}));
  EXPECT_EQ(StoredKeys(), (std::vector<int32_t>{line, boat, mooring}));
  EXPECT_TRUE(dlg->Changed);
  EXPECT_TRUE(prompts.asked.empty());  // no confirmation

  // A line goes with its nodes.
  Open(100);
  // Row 0 is the drawn line, the southernmost at latitude 11.0 and the one with nodes.
  Select({0});
  dlg->btnDelete->click();
  EXPECT_TRUE(Select(reader, "select * from LINENODES where LNFKEY = ?", {fb::Value::Int32(line)}).empty());
  EXPECT_EQ(StoredKeys(), (std::vector<int32_t>{boat, mooring}));
}

// The database has to accept a delete before the list, the scene or the Changed flag follows. A
// refusal therefore leaves five rows, the same selection and an untouched scene, and tells the
// user once.
TEST_F(LinesMarksTest, ARecordTheDatabaseKeepsStaysInTheListAndTheScene) {
  Refuse("DELETE", danger);
  Open(1);
  Select({1});
  dlg->btnDelete->click();
  EXPECT_EQ(Rows(), 5);
  EXPECT_EQ(SelectedIndexes(), std::vector<int>{1});
  EXPECT_TRUE(chart.deletedFromTable.empty());
  EXPECT_FALSE(dlg->Changed);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_NE(prompts.messages[0].find("Error in DataModule.DeleteMark. Error="), std::string::npos);

  // "Delete All" goes from the last row up and stops at the refusal.
  prompts.answers = {true};
  dlg->btnDeleteAll->click();
  EXPECT_EQ(prompts.LastQuestion(), "Are you sure you wish to delete all records?");
  // The run goes cube, frustum, sphere and then meets the refused danger mark. The fish above it
  // could be deleted but is never reached. What went before the refusal stays deleted.
  EXPECT_EQ(Keys(), (std::vector<int32_t>{fish, danger}));
  EXPECT_EQ(chart.deletedFromTable, (std::vector<int32_t>{cube, frustum, sphere}));
  EXPECT_EQ(StoredKeys(), (std::vector<int32_t>{fish, danger, line, boat, mooring}));
  EXPECT_TRUE(dlg->btnDeleteAll->isEnabled());
  // The second message is for this refusal; the first came from the single delete above.
  EXPECT_EQ(prompts.messages.size(), 2u);

  // Answering No deletes nothing.
  prompts.answers = {false};
  dlg->btnDeleteAll->click();
  EXPECT_EQ(Rows(), 2);
}

// With several rows selected the description box is hidden and its text ignored, so each record
// keeps its own description and takes only the new plot.
TEST_F(LinesMarksTest, UpdatingSeveralRowsChangesOnlyTheirPlots) {
  Open(1);
  Select({0, 1, 2});
  dlg->btnEditMarkClick();
  EXPECT_TRUE(dlg->lblMultiUpdate->isVisible());
  EXPECT_FALSE(dlg->edtDesc->isVisible());
  // Put in the hidden box on purpose: if the update used it, the stored texts checked below would
  // be overwritten.
  dlg->edtDesc->setText("not for several");
  dlg->cbxGrpID->setCurrentText("Reef");
  dlg->btnApplyUpdate->click();
  const std::pair<int32_t, const char*> expect[] = {{fish, "cod here"}, {danger, "rock"}, {sphere, "ball"}};
  for (const auto& [key, text] : expect) {
    const fb::Row r = Stored(key);
    EXPECT_EQ(r[0].AsInt(), 2) << key;
    EXPECT_EQ(r[1].AsString(), text) << key;
  }
  // Row 3 was not selected and keeps plot 1.
  EXPECT_EQ(Stored(frustum)[0].AsInt(), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Row(i)->text(C::kPlots), "Reef");
    EXPECT_EQ(Row(i)->text(C::kDescription), QString::fromUtf8(expect[i].second));
  }
  // Only the row loaded in the scene is applied to it.
  ASSERT_EQ(chart.applied.size(), 1u);
  // The danger and sphere marks were updated too, but they are not in the table before its end
  // marker. The applied record carries the new plot 2 and the old text.
  EXPECT_EQ(chart.applied[0].Key, fish);
  EXPECT_EQ(chart.applied[0].GroupId, 2);
  EXPECT_EQ(chart.applied[0].Text, "cod here");
  // Unlike a single update, one over several rows does not move the selection on.
  EXPECT_EQ(SelectedIndexes(), (std::vector<int>{0, 1, 2}));

  // Without a plot nothing is written.
  dlg->cbxGrpID->setCurrentIndex(-1);
  dlg->btnApplyUpdate->click();
  EXPECT_EQ(prompts.LastMessage(), "Missing plot name.");
}

// The first pass updates row 0 with both boxes ticked, the second row 1 with both cleared. After
// each update the selection moves one row down. Ticked, the edit boxes still show "good spot" and
// "Wrecks"; cleared, they load the next row's own "ball" and "Main".
TEST_F(LinesMarksTest, UpdatingOneRowMovesOnAndKeepsWhatTheMaintainBoxesAsk) {
  Open(1);
  for (bool maintain : {true, false}) {
    dlg->chkMaintainDesc->setChecked(maintain);
    dlg->chkMaintainGrp->setChecked(maintain);
    const int row = maintain ? 0 : 1;
    Select({row});
    // Picking a row loads its description even in the ticked pass; the ticks matter for the move
    // after an update.
    EXPECT_EQ(dlg->edtDesc->text(), Row(row)->text(C::kDescription));
    dlg->edtDesc->setText("good spot");
    dlg->cbxGrpID->setCurrentText("Wrecks");
    dlg->btnApplyUpdate->click();
    const fb::Row r = Stored(KeyOf(row));
    // Plot 3 is Wrecks.
    EXPECT_EQ(r[0].AsInt(), 3);
    EXPECT_EQ(r[1].AsString(), "good spot");
    EXPECT_EQ(Row(row)->text(C::kDescription), "good spot");
    EXPECT_EQ(SelectedIndexes(), std::vector<int>{row + 1});
    EXPECT_EQ(dlg->edtDesc->text(), maintain ? "good spot" : Row(row + 1)->text(C::kDescription));
    EXPECT_EQ(dlg->cbxGrpID->currentText(), maintain ? "Wrecks" : "Main");
  }
  ASSERT_FALSE(chart.applied.empty());
  EXPECT_EQ(chart.applied[0].Text, "good spot");
  EXPECT_EQ(chart.applied[0].GroupId, 3);
  // On the last row the selection stays.
  Select({4});
  dlg->edtDesc->setText("last");
  dlg->btnApplyUpdate->click();
  EXPECT_EQ(SelectedIndexes(), std::vector<int>{4});
  EXPECT_EQ(Stored(cube)[1].AsString(), "last");
}

// The fish in row 0 is refused first, so the danger mark in row 1 is not tried, although the
// trigger would let it pass.
TEST_F(LinesMarksTest, AnUpdateTheDatabaseRefusesChangesNeitherListNorScene) {
  Refuse("UPDATE", fish);
  Open(1);
  Select({0, 1});
  dlg->cbxGrpID->setCurrentText("Reef");
  dlg->btnApplyUpdate->click();
  EXPECT_EQ(Row(0)->text(C::kPlots), "Main");
  EXPECT_EQ(Row(1)->text(C::kPlots), "Main");  // the rows after the refusal wait too
  EXPECT_TRUE(chart.applied.empty());
  ASSERT_FALSE(ui.messages.empty());
  // Searching backwards from position 0 can match at the start alone, so this checks the prefix
  // and leaves the database's own wording open.
  EXPECT_EQ(ui.messages[0].rfind("[ExecuteSQL] unexpected error=", 0), 0u);
}

TEST_F(LinesMarksTest, PlotsAreAddedRenamedAndDeletedWithTheirMessages) {
  Open(1);
  // Read in key order straight from the database, apart from the window's list.
  auto plots = [&] {
    std::vector<std::string> names;
    for (const auto& row : Select(reader, "select GRPDESC from MLGROUP order by GRPKEY")) names.push_back(row[0].AsString());
    return names;
  };
  // An exact match must give one item. A failed ASSERT leaves this lambda, not the test.
  auto pick = [&](const char* name) {
    auto items = dlg->lbxGroups->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << name;
    dlg->lbxGroups->setCurrentItem(items[0]);
  };
  struct Case {
    const char* what;
    const char* plot;    // selected plot (rename and delete)
    const char* entry;   // typed name, or null for none
    const char* message; // null: no message
  };
  // The cases build on each other and must run in this order. " Reef " counts as the existing Reef
  // once its blanks are trimmed. Shoal is added, refused two new names, renamed to Bank and then
  // deleted as Bank, so the table ends with the three plots it began with.
  const Case cases[] = {
      {"add", nullptr, "   ", "Missing plot name."},
      {"add", nullptr, " Reef ", "Plot already exists."},
      {"add", nullptr, "Shoal", nullptr},
      {"rename", "Main", nullptr, "Main plot can not be edited."},
      {"rename", "Shoal", "Shoal", "Plot name already exists."},
      {"rename", "Shoal", "", "Missing plot name."},
      {"rename", "Shoal", "Bank", nullptr},
      {"delete", "Main", nullptr, "Main plot can not be deleted."},
      {"delete", "Bank", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a message left from an earlier one cannot satisfy or spoil the
    // check.
    prompts.messages.clear();
    // A case without an entry queues no name.
    if (c.entry) prompts.entries = {c.entry};
    if (c.plot) pick(c.plot);
    if (std::string(c.what) == "add") dlg->btnAddGroupClick();
    if (std::string(c.what) == "rename") dlg->btnEditGroupClick();
    if (std::string(c.what) == "delete") dlg->btnDeleteGroupClick();
    if (c.message)
      EXPECT_EQ(prompts.LastMessage(), c.message) << c.what << " " << (c.entry ? c.entry : "");
    else
      EXPECT_TRUE(prompts.messages.empty()) << c.what << " " << prompts.LastMessage();
  }
  EXPECT_EQ(plots(), (std::vector<std::string>{"Main", "Reef", "Wrecks"}));
  EXPECT_EQ(dlg->lbxGroups->count(), 3);
  // The plot box used for updating records has to follow the plot list.
  EXPECT_EQ(dlg->cbxGrpID->count(), 3);
  EXPECT_EQ(prompts.prompts[0], "Add Plot|Enter Plot Name");
  EXPECT_TRUE(dlg->Changed);

  // A plot in use stays.
  ASSERT_TRUE(dm.ExecuteSQL("UPDATE MARKLINE SET GRPID = 2 WHERE MLKEY = ?", {fb::Value::Int32(cube)}));
  // The update above moved the cube to plot 2, Reef, behind the window's back. The refusal shows
  // that the in-use check asks the database and not the loaded rows.
  pick("Reef");
  dlg->btnDeleteGroupClick();
  EXPECT_EQ(prompts.LastMessage(), "Can not delete plot Reef as it is in use.");
  EXPECT_EQ(plots().size(), 3u);

  // So does a plot whose in-use check fails.
  pick("Wrecks");
  // The module lets go of the database while the tables change. The foreign key is dropped first,
  // since MARKLINE cannot go while LINENODES refers to it.
  dm.Disconnect();
  Exec(reader, {"ALTER TABLE LINENODES DROP CONSTRAINT FK_LINENODES_LNFKEY", "DROP TABLE MARKLINE"});
  ASSERT_TRUE(dm.Connect("")) << dm.LastError;
  ui.messages.clear();
  dlg->btnDeleteGroupClick();
  // When the query cannot be answered the plot counts as in use, so a database error does not lose
  // a plot.
  EXPECT_EQ(plots().size(), 3u);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].rfind("[ExecuteExistSQL] unexpected error=", 0), 0u);
}

// Lake mode is set again in each pass because the answer Yes ends it. Both answers accept the
// window and give the sphere's position, latitude 10.3 and longitude 5.0; they differ in whether
// lake mode and the stored lake name survive.
TEST_F(LinesMarksTest, GoToRecordAsksAboutLakeModeAndJumpsEitherWay) {
  for (bool backToSea : {false, true}) {
    SetLakeMode(true, false, 625, "Lake Rotoiti");
    Open(1);
    Select({2});
    prompts.answers = {backToSea};
    dlg->btnGoTo->click();
    EXPECT_EQ(prompts.LastQuestion(), "Halvorix currently setup in Lake mode. Do you wish to return to Sea mode?");
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(dlg->GotoLatitude, 10.3);
    EXPECT_DOUBLE_EQ(dlg->GotoLongitude, 5.0);
    EXPECT_TRUE(dlg->Changed);
    EXPECT_EQ(LakeRecord.LakeMode != 0, !backToSea);
    // The default "?" differs from both expected values, so a setting that was never written would
    // fail the check.
    EXPECT_EQ(ReadAllUsersString("Lake", "?", false), backToSea ? "" : "Lake Rotoiti");
  }
  // Exit reports no jump.
  Open(1);
  dlg->btnExit->click();
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  // A new window starts with latitude 0, and leaving by Exit keeps it so.
  EXPECT_EQ(dlg->GotoLatitude, 0);
}

TEST_F(LinesMarksTest, SortingOrdersColumnTextsNotNumbers) {
  // At 9.5 degrees this is the lowest latitude as a number but the highest as text, because "1"
  // sorts before "9".
  const int32_t north9 = AddMark(1, 9.5, "Alpha");
  Open(1);
  EXPECT_EQ(KeyOf(0), north9);  // the database's order: by latitude
  Select({0});
  dlg->lvLMColumnClick(C::kLat);
  EXPECT_EQ(dlg->SortColumn, C::kLat);
  // "10º..." sorts before "9º...".
  EXPECT_EQ(KeyOf(Rows() - 1), north9);
  EXPECT_TRUE(Row(Rows() - 1)->isSelected());  // the selection moves with its row
  dlg->lvLMColumnClick(C::kDescription);  // case-insensitive: "Alpha", "ball", "box", ...
  EXPECT_EQ(KeyOf(0), north9);
  EXPECT_EQ(KeyOf(1), sphere);
  EXPECT_EQ(KeyOf(2), cube);
  GrabKept(*dlg, "lines_marks");
}

}  // namespace
}  // namespace hx::testing
