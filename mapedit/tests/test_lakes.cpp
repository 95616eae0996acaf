// The lakes dialog on a real embedded database: adding, editing, deleting,
// activating and going to lakes, and the entries it refuses.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTreeWidget>
#include <cmath>

#include "controls/testsupport/ScriptedPrompts.h"
#include "controls/tests/ControlsTestSupport.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "mapedit/Lakes.h"
#include "store/DatabaseTemplate.h"
#include "store/tests/DbTestSupport.h"

namespace hx::testing {
namespace {

// Drives a lakes dialog through its own buttons and fields and checks the result in three places:
// the list on screen, the LAKES table and the prompts raised. The dialog works through dm, while
// Lakes() queries the same database file over the separate connection reader, so the table checks
// don't rely on what the dialog shows. A test starts from a new database holding one lake, fills
// in the entry page with Enter or selects a row with Pick, then presses a button. Messages and
// questions go to a script, so no test waits for a user.
class LakesTest : public DbTest {
 protected:
  // The widget application must exist before the dialog is built. DataPath is saved ahead of the
  // first ASSERT because gtest skips the test body after a fatal failure here but still runs
  // TearDown, which would otherwise write back an empty path.
  void SetUp() override {
    EnsureWidgetsApp();
    DbTest::SetUp();
    savedDataPath = ConfigRecord.DataPath;
    ConfigRecord.DataPath = prefix.path();  // the all-users settings go to the test's prefix
    std::string error;
    ASSERT_TRUE(store::CreateEmptyDatabase(dbPath, "", &error)) << error;  // holds "Lake Rotoiti"
    dm.SetDatabaseName(dbPath);
    ASSERT_TRUE(dm.Connect("")) << dm.LastError;
    reader.SetPath(dbPath);
    ASSERT_TRUE(reader.Connect());
    dlg = std::make_unique<TdlgLakes>(dm);
    // The entry page later offers these values as 41 30.00 S and 172 45.00 E: the sign becomes the
    // letter and the fraction times 60 becomes the minutes.
    dlg->SetLatitude(-41.5f);
    dlg->SetLongitude(172.75f);
    dlg->show();
  }
  // The dialog goes first, while dm is still alive and the settings still point to the test's
  // prefix.
  void TearDown() override {
    dlg.reset();
    ConfigRecord.DataPath = savedDataPath;
  }
  std::string savedDataPath;

  // Ordering by key lets the tests use rows[0] for the lake that came with the database and
  // rows.back() for the one added last.
  std::vector<fb::Row> Lakes() { return Select(reader, "select * from LAKES order by LAKEID"); }

  // Runs one complete entry and leaves the outcome to the caller, who must look at prompts and
  // Lakes(). It has to start from the list page: New is disabled while the entry page is open, and
  // clicking a disabled button does nothing. New also presets the position fields, so the texts
  // are set after it.
  void Enter(const char* name, const char* alt, const char* latDeg, const char* latMin, const char* ns,
             const char* lonDeg, const char* lonMin, const char* ew) {
    dlg->btnNew->click();
    dlg->edtName->setText(name);
    dlg->edtAlt->setText(alt);
    dlg->edtLatDegree->setText(latDeg);
    dlg->edtLatMin->setText(latMin);
    dlg->cbxNS->setCurrentText(ns);
    dlg->edtLongDegree->setText(lonDeg);
    dlg->edtLongMin->setText(lonMin);
    dlg->cbxEW->setCurrentText(ew);
    dlg->btnAddLake->click();
  }

  // Selects by position in the list, not by LAKEID. setSelected leaves the current item alone, so
  // a test that looks at currentItem() sees what the dialog chose, not what Pick did.
  void Pick(int row) {
    dlg->lvLakes->clearSelection();
    dlg->lvLakes->topLevelItem(row)->setSelected(true);
  }

  // A false result means at least one of the four is disabled, not that they all are; the check
  // for an empty list therefore asks them one by one.
  bool LakeButtonsEnabled() const {
    return dlg->btnDelete->isEnabled() && dlg->btnEdit->isEnabled() && dlg->btnGoto->isEnabled() &&
           dlg->btnSelect->isEnabled();
  }

  // Members are destroyed in reverse order, so what is used must be declared before its user:
  // prompts before use, and dm before dlg.
  ScriptedPrompts prompts;
  ScopedPrompts use{prompts};
  TQ7TDataModule dm;
  fb::Attachment reader;
  std::unique_ptr<TdlgLakes> dlg;
};

TEST_F(LakesTest, ShowsTheListWithHiddenColumnsAndOffersTheDefaultPosition) {
  EXPECT_EQ(dlg->PageControl1->currentWidget(), dlg->TabSheet1);
  ASSERT_EQ(dlg->lvLakes->topLevelItemCount(), 1);
  QTreeWidgetItem* first = dlg->lvLakes->topLevelItem(0);
  EXPECT_EQ(first->text(0), "Lake Rotoiti");
  EXPECT_EQ(first->text(1), "625");
  EXPECT_EQ(first->text(4), "1");
  // Hidden columns still hold text that code can read from the item, as the check of column 4
  // above does.
  for (int c = 4; c <= 6; ++c) EXPECT_TRUE(dlg->lvLakes->isColumnHidden(c)) << c;
  EXPECT_TRUE(LakeButtonsEnabled());
  EXPECT_TRUE(dlg->btnNew->isEnabled());

  dlg->btnNew->click();
  EXPECT_EQ(dlg->PageControl1->currentWidget(), dlg->TabSheet2);
  EXPECT_EQ(dlg->btnAddLake->text(), "Add Lake");
  EXPECT_FALSE(dlg->btnNew->isEnabled());
  EXPECT_FALSE(dlg->btnSelect->isEnabled());
  EXPECT_EQ(dlg->cbxNS->currentText(), "S");
  EXPECT_EQ(dlg->cbxEW->currentText(), "E");
  EXPECT_EQ(dlg->edtLatDegree->text(), "41");
  EXPECT_EQ(dlg->edtLatMin->text(), "30.00");
  EXPECT_EQ(dlg->edtLongDegree->text(), "172");
  EXPECT_EQ(dlg->edtLongMin->text(), "45.00");
  EXPECT_TRUE(dlg->edtLatDegree->isVisibleTo(dlg.get()));

  dlg->btnCancel->click();
  EXPECT_EQ(dlg->PageControl1->currentWidget(), dlg->TabSheet1);
  EXPECT_EQ(Lakes().size(), 1u);
}

// Covers the conversions between typed and stored values. The altitude changes sign on its way to
// the table, and a position becomes degrees plus minutes / 60, negative for S and W: 0 30.00 S
// gives -0.5 and 5 6.0 E gives 5.1. The sign has to come from the letter, since zero degrees can't
// carry one. Names lose outer spaces and apostrophes, minutes that aren't a number count as 0, and
// exactly 90 and 180 are still accepted.
TEST_F(LakesTest, AddsLakesWithSignedPositionsAndCleanNames) {
  struct Case {
    const char *name, *alt, *latDeg, *latMin, *ns, *lonDeg, *lonMin, *ew;
    const char* storedName;
    int storedAltitude;
    double lat, lon;
  } cases[] = {
      {"O'Brien Lake", "120", "0", "30.00", "S", "10", "30.00", "E", "OBrien Lake", -120, -0.5, 10.5},
      {"  Deep  ", "-5", "10", "30.00", "S", "0", "15", "W", "Deep", 5, -10.5, -0.25},
      {"North", "7", "60", "bad", "N", "5", "6.0", "E", "North", -7, 60, 5.1},
      {"Edge", "0", "90", "0", "N", "180", "0", "W", "Edge", 0, 90, -180},
  };
  size_t expected = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Enter(c.name, c.alt, c.latDeg, c.latMin, c.ns, c.lonDeg, c.lonMin, c.ew);
    // front() is evaluated only when the expectation fails, that is when there is a message, so an
    // empty list does no harm here.
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
    auto rows = Lakes();
    // The count grows by one per case because the lakes of earlier cases stay in the table; a case
    // can't be judged by a fixed number.
    ASSERT_EQ(rows.size(), ++expected);
    const fb::Row& r = rows.back();
    EXPECT_EQ(r["LAKEDESC"].AsString(), c.storedName);
    EXPECT_EQ(r["ALTITUDE"].AsInt(), c.storedAltitude);
    // Both sides are narrowed to float, so the comparison holds to single precision and digits
    // beyond that don't matter.
    EXPECT_FLOAT_EQ(float(r["LAT"].AsDouble()), float(c.lat));
    EXPECT_FLOAT_EQ(float(r["LNG"].AsDouble()), float(c.lon));
    EXPECT_EQ(dlg->PageControl1->currentWidget(), dlg->TabSheet1);
    EXPECT_EQ(dlg->lvLakes->topLevelItemCount(), int(expected));
  }
}

// Each case spoils one field and leaves the others valid, so the message can be tied to that
// field. The limit applies to the whole position, not just the degrees: 90 0.5 is 90.008 and is
// refused, although 90 0 passes. Minutes of 61 and -1 are refused even where the sum would be in
// range. A name of spaces counts as missing because it is trimmed first.
TEST_F(LakesTest, RefusesBadEntriesAndStoresNothing) {
  struct Case {
    const char *name, *alt, *latDeg, *latMin, *ns, *lonDeg, *lonMin, *ew;
    const char* message;
  } cases[] = {
      {"", "10", "1", "0", "N", "1", "0", "E", "Missing lake name"},
      {"   ", "10", "1", "0", "N", "1", "0", "E", "Missing lake name"},
      {"L", "12.5", "1", "0", "N", "1", "0", "E", "Invalid altitude."},
      {"L", "abc", "1", "0", "N", "1", "0", "E", "Invalid altitude."},
      {"L", "", "1", "0", "N", "1", "0", "E", "Invalid altitude."},
      {"L", "10", "x", "0", "N", "1", "0", "E", "Invalid latitude."},
      {"L", "10", "1", "0", "N", "", "0", "E", "Invalid longtitude."},
      {"L", "10", "91", "0", "S", "1", "0", "E", "Invalid latitude."},
      {"L", "10", "90", "0.5", "N", "1", "0", "E", "Invalid latitude."},
      {"L", "10", "1", "61", "N", "1", "0", "E", "Invalid latitude."},
      {"L", "10", "1", "-1", "N", "1", "0", "E", "Invalid latitude."},
      {"L", "10", "1", "0", "N", "181", "0", "W", "Invalid longtitude."},
      {"L", "10", "1", "0", "N", "179", "75", "E", "Invalid longtitude."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "|" + c.alt + "|" + c.latDeg + " " + c.latMin + "|" + c.lonDeg + " " + c.lonMin);
    // Messages pile up across cases, so the list is emptied for the count of one below to hold.
    prompts.messages.clear();
    Enter(c.name, c.alt, c.latDeg, c.latMin, c.ns, c.lonDeg, c.lonMin, c.ew);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0], c.message);
    EXPECT_EQ(Lakes().size(), 1u);
    // The entry page stays so the user can correct the field.
    EXPECT_EQ(dlg->PageControl1->currentWidget(), dlg->TabSheet2);
    // Returns to the list page, which enables New again; without this the next Enter couldn't
    // start a new entry.
    dlg->btnCancel->click();
  }
}

// An update writes the name and altitude and leaves LAKEID, LAT and LNG as they were. The altitude
// makes the round trip through its sign: 30 is stored as -30 and offered again as 30, then -5 is
// stored as 5 and listed as -5.
TEST_F(LakesTest, EditKeepsPositionAndKey) {
  Enter("Second", "30", "45", "0", "N", "7", "0", "E");
  ASSERT_EQ(Lakes().size(), 2u);

  // With nothing selected, Edit raises a message instead of opening the entry page.
  dlg->lvLakes->clearSelection();
  dlg->btnEdit->click();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "First select record to edit");

  Pick(1);
  dlg->btnEdit->click();
  EXPECT_EQ(dlg->btnAddLake->text(), "Update");
  EXPECT_EQ(dlg->edtName->text(), "Second");
  EXPECT_EQ(dlg->edtAlt->text(), "30");
  EXPECT_FALSE(dlg->edtLatDegree->isVisibleTo(dlg.get()));
  EXPECT_FALSE(dlg->cbxEW->isVisibleTo(dlg.get()));
  // Position fields hold text no insert would take: an update never reads them.
  dlg->edtLatDegree->setText("junk");
  dlg->edtName->setText("Renamed's");
  dlg->edtAlt->setText("-5");
  dlg->btnAddLake->click();
  // Still the one message from the click without a selection: the bad latitude text raised none.
  EXPECT_EQ(prompts.messages.size(), 1u);

  auto rows = Lakes();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1]["LAKEID"].AsInt(), 2);
  EXPECT_EQ(rows[1]["LAKEDESC"].AsString(), "Renameds");
  EXPECT_EQ(rows[1]["ALTITUDE"].AsInt(), 5);
  EXPECT_FLOAT_EQ(float(rows[1]["LAT"].AsDouble()), 45.0f);
  EXPECT_FLOAT_EQ(float(rows[1]["LNG"].AsDouble()), 7.0f);
  EXPECT_EQ(rows[0]["LAKEDESC"].AsString(), "Lake Rotoiti");
  EXPECT_EQ(dlg->lvLakes->topLevelItem(1)->text(0), "Renameds");
  EXPECT_EQ(dlg->lvLakes->topLevelItem(1)->text(1), "-5");

  // A page change by the user sets the entry button back.
  dlg->btnEdit->setEnabled(true);
  Pick(0);
  dlg->btnEdit->click();
  // Calls the handler directly instead of switching pages, just after Edit has set the button to
  // "Update".
  dlg->PageControl1Changing();
  EXPECT_EQ(dlg->btnAddLake->text(), "Add Lake");
}

TEST_F(LakesTest, DeleteAsksAndMovesTheFocus) {
  Enter("B", "1", "1", "0", "N", "1", "0", "E");
  Enter("C", "2", "2", "0", "N", "2", "0", "E");
  ASSERT_EQ(dlg->lvLakes->topLevelItemCount(), 3);

  // Without a selection the dialog raises a message and asks no question, which is why the next
  // click brings the question count to 1, not 2.
  dlg->lvLakes->clearSelection();
  dlg->btnDelete->click();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "First select record to delete");

  // No keeps the lake.
  Pick(2);
  // The scripted answer must be in place before the click, because the question is asked while the
  // click is being handled.
  prompts.answers = {false};
  dlg->btnDelete->click();
  ASSERT_EQ(prompts.questions.size(), 1u);
  EXPECT_EQ(prompts.questions[0], "Are you sure you wish to delete this lake record");
  EXPECT_EQ(Lakes().size(), 3u);

  // The last lake goes: the focus moves to the first.
  prompts.answers = {true};
  // No new Pick is needed: after the refused question C is still selected, so this click deletes
  // C.
  dlg->btnDelete->click();
  EXPECT_EQ(Lakes().size(), 2u);
  ASSERT_EQ(dlg->lvLakes->topLevelItemCount(), 2);
  EXPECT_EQ(dlg->lvLakes->currentItem(), dlg->lvLakes->topLevelItem(0));
  EXPECT_TRUE(dlg->lvLakes->topLevelItem(0)->isSelected());

  // The first lake goes: the one after it takes its place.
  prompts.answers = {true};
  // Acts on the row the dialog selected itself after the previous delete, Lake Rotoiti, and leaves
  // B alone in the list.
  dlg->btnDelete->click();
  ASSERT_EQ(dlg->lvLakes->topLevelItemCount(), 1);
  EXPECT_EQ(dlg->lvLakes->currentItem()->text(0), "B");
  EXPECT_TRUE(LakeButtonsEnabled());

  prompts.answers = {true};
  dlg->btnDelete->click();
  EXPECT_TRUE(Lakes().empty());
  EXPECT_EQ(dlg->lvLakes->topLevelItemCount(), 0);
  EXPECT_FALSE(dlg->btnDelete->isEnabled());
  EXPECT_FALSE(dlg->btnEdit->isEnabled());
  EXPECT_FALSE(dlg->btnGoto->isEnabled());
  EXPECT_FALSE(dlg->btnSelect->isEnabled());
  // New must stay available on an empty list, or no lake could be added again.
  EXPECT_TRUE(dlg->btnNew->isEnabled());
}

// Select makes a lake active and leaves the window open; Goto does that too, but also hands over a
// position and closes with Accepted. The altitude goes to the settings as shown in the list, not
// as stored: Equator is stored as -40 and written as 40.
TEST_F(LakesTest, ActivateAndGoto) {
  dlg->lvLakes->clearSelection();
  dlg->btnSelect->click();
  dlg->btnGoto->click();
  ASSERT_EQ(prompts.messages.size(), 2u);
  EXPECT_EQ(prompts.messages[0], "First hightlight a record to activate");
  EXPECT_EQ(prompts.messages[1], "First hightlight a record to goto");
  EXPECT_FALSE(dlg->LakeActivated);

  Pick(0);
  dlg->btnSelect->click();
  EXPECT_TRUE(dlg->LakeActivated);
  EXPECT_EQ(dlg->ActiveLake, "Lake Rotoiti");
  EXPECT_EQ(dlg->StatusBar1->currentMessage(), "Active lake = Lake Rotoiti");
  EXPECT_EQ(ReadAllUsersInt("Altitude", 0, false), 625);
  EXPECT_EQ(ReadAllUsersInt("LakeAltitude", 0, false), 625);
  EXPECT_EQ(ReadAllUsersString("Lake", "", false), "Lake Rotoiti");
  EXPECT_TRUE(dlg->isVisible());
  // Activating alone sets no target position.
  EXPECT_EQ(dlg->GotoLatitude, 0.0f);

  Enter("Equator", "40", "0", "0", "N", "30", "0", "E");
  Pick(1);
  dlg->btnGoto->click();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(dlg->ActiveLake, "Equator");
  EXPECT_EQ(dlg->GotoLatitude, 0.0f);  // the chart does not move for a zero
  EXPECT_EQ(dlg->GotoLongitude, 30.0f);
  EXPECT_EQ(ReadAllUsersInt("Altitude", 0, false), 40);

  dlg->show();
  Pick(0);
  dlg->btnGoto->click();
  // The same dialog is used again, so this Goto must replace the 30 left by the previous one. The
  // values are the lake's own position, not the -41.5 and 172.75 given in SetUp.
  EXPECT_FLOAT_EQ(dlg->GotoLatitude, -41.82484f);
  EXPECT_FLOAT_EQ(dlg->GotoLongitude, 172.8398f);
}

TEST_F(LakesTest, HelpAndExit) {
  int helps = 0;
  // The test's own callback stands in for the help window, so the click can be counted and the
  // parent checked.
  dlg->ShowHelp = [&](QWidget* parent) {
    ++helps;
    EXPECT_EQ(parent, dlg.get());
  };
  dlg->btnHelp->click();
  EXPECT_EQ(helps, 1);
  dlg->btnExit->click();
  EXPECT_FALSE(dlg->isVisible());
  // Rejected is also the result of a dialog that was never closed, so the visibility check above
  // is what shows that Exit worked.
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  EXPECT_FALSE(dlg->LakeActivated);

  TdlgLakeHelp help;
  EXPECT_EQ(help.windowTitle(), "Lake Help");
  const QString text = help.Memo1->toPlainText();
  EXPECT_TRUE(text.startsWith("How to add a new lake\n-----"));
  EXPECT_TRUE(text.contains("Editing a lake\n-----"));
}

TEST_F(LakesTest, GrabsOfBothPagesAndTheHelp) {
  Enter("O'Brien Lake", "120", "0", "30.00", "S", "10", "30.00", "E");
  // Row 0 is the lake that came with the database, so the one just entered is row 1.
  Pick(1);
  dlg->btnSelect->click();
  QImage list = GrabKept(*dlg, "lakes_list");
  EXPECT_FALSE(list.isNull());
  dlg->btnNew->click();
  GrabKept(*dlg, "lakes_entry");
  Pick(0);
  // Cancel leads back to the list page, from which Edit then opens the lake picked in row 0.
  dlg->btnCancel->click();
  dlg->btnEdit->click();
  GrabKept(*dlg, "lakes_edit");
  TdlgLakeHelp help;
  help.show();
  GrabKept(help, "lakes_help");
}

}  // namespace
}  // namespace hx::testing
