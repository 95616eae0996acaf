// The about box, the two countdown questions, the progress and timed notes,
// the three-button question, the update history and the help opener.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <vector>

#include "controls/Prompt.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "controls/tests/ControlsTestSupport.h"
#include "foundation/Records.h"
#include "mapedit/AboutBox.h"
#include "mapedit/Help.h"
#include "mapedit/History.h"
#include "mapedit/MessageDialogs.h"
#include "mapedit/TimerDialogs.h"
#include "platform/BuildInfo.h"
#include "platform/FileVersion.h"
#include "platform/Registry.h"
#include "platform/testsupport/TempPrefix.h"

namespace hx::testing {
namespace {

// The numbers callers of the dialogs compare with.
static_assert(mrOk == 1 && mrCancel == 2 && mrIgnore == 5 && mrYes == 6 && mrNo == 7);

std::string Str(const QLabel* l) { return l->text().toStdString(); }

// Each test runs under a known title, edition and registry key, and the former application record
// is put back afterwards. The prompts object is declared ahead of the scope that refers to it, so
// it is built first and destroyed last.
class SmallDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetsApp();
    savedApp = AppClass;
    AppClass.Title = "Halvorix";
    AppClass.Edition = 0;
    AppClass.RegistryKey = "\\SOFTWARE\\Halvorix3D";
  }
  void TearDown() override { AppClass = savedApp; }
  TempPrefix prefix;
  TAppClass savedApp;
  ScriptedPrompts prompts;
  ScopedPrompts usePrompts{prompts};
};

// ---- about box --------------------------------------------------------------

TEST_F(SmallDialogsTest, AboutBoxVersionAndBuildFromTheRegistry) {
  // The expected text is built from the program's own version numbers, so the test does not have
  // to change with a new version.
  const FileVersionNumbers n = ProgramFileVersion();
  const std::string version = "v " + std::to_string(n.Major) + "." + std::to_string(n.Minor) + "." +
                              std::to_string(n.Release) + "." + std::to_string(n.Build);
  // This test program comes from a checkout with a history.
  const std::string compiled = BuildNumberText();
  // A build of 0 would make the case that falls back to the compiled build meaningless, so the
  // test stops here.
  ASSERT_NE(compiled, "0");
  EXPECT_GT(std::stoi(compiled), 0);
  ASSERT_EQ(std::string(BuildDateText()).size(), 10u);
  struct Case {
    const char* name;
    bool key;
    const char* build;       // null: no value
    const char* lastUpdate;  // null: no value
    std::string lblVersion;
    std::string lblBuild;
  };
  // Without the key the version stays empty. A build of 0 is treated as unknown, and its date is
  // not shown even though one is stored. With the key but no values, the compiled build and date
  // step in. With a build but no date, the text ends after the colon.
  const Case cases[] = {
      {"no key", false, nullptr, nullptr, "", "Last Update: ?"},
      {"build 0", true, "0", "01-02-26", version + " Build ?", "Last Update ?"},
      // No values from an installer: the build the program was compiled from.
      {"no build value", true, nullptr, nullptr, version + " Build " + compiled,
       std::string("Last Update (m-d-y): ") + BuildDateText()},
      {"build 17", true, "17", "03-14-26", version + " Build 17", "Last Update (m-d-y): 03-14-26"},
      {"build without date", true, "9", nullptr, version + " Build 9", "Last Update (m-d-y): "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Registry reg;
    // Clears what the case before wrote, since a leftover Build or LastUpdate would hide the
    // missing values tested here.
    reg.DeleteKey(AppClass.RegistryKey);
    if (c.key) {
      reg.CreateKey(AppClass.RegistryKey);
      if (c.build) reg.WriteString(AppClass.RegistryKey, "Build", c.build);
      if (c.lastUpdate) reg.WriteString(AppClass.RegistryKey, "LastUpdate", c.lastUpdate);
    }
    // The labels are filled as the box is built, so the registry has to be ready before this
    // point.
    TdlgKVXAboutBox box;
    EXPECT_EQ(Str(box.lblVersion), c.lblVersion);
    EXPECT_EQ(Str(box.lblBuild), c.lblBuild);
  }
  // A build written as a number reads the same.
  Registry().WriteInteger(AppClass.RegistryKey, "Build", 21);
  TdlgKVXAboutBox box;
  EXPECT_EQ(Str(box.lblVersion), version + " Build 21");
}

TEST_F(SmallDialogsTest, AboutBoxMachineScreenEditionAndName) {
  Registry reg;
  reg.CreateKey(AppClass.RegistryKey);
  reg.WriteString(AppClass.RegistryKey, "Build", "14");
  reg.WriteString(AppClass.RegistryKey, "LastUpdate", "12-01-26");
  // Editions 0 and 4 show one picture, 1 and 3 the other.
  for (int edition : {0, 1, 3, 4}) {
    SCOPED_TRACE(edition);
    AppClass.Edition = edition;
    TdlgKVXAboutBox box;
    const bool halvorix = edition == 0 || edition == 4;
    // The box is not shown in this loop, so isVisible would be false for both pictures.
    // isVisibleTo tells whether the picture would appear along with its box.
    EXPECT_EQ(box.imgHalvorix->isVisibleTo(&box), halvorix);
    EXPECT_EQ(box.imgTerrik->isVisibleTo(&box), !halvorix);
  }
  AppClass.Edition = 0;
  TdlgKVXAboutBox box;
  box.SetProductName("Halvorix");
  EXPECT_EQ(box.windowTitle().toStdString(), "About Halvorix");
  EXPECT_EQ(Str(box.lblProductName), "Halvorix");
  EXPECT_EQ(box.ProductName(), "Halvorix");
  EXPECT_EQ(Str(box.lblComp), ComputerNameText());
  EXPECT_LE(box.lblComp->text().size(), 15);
  // Guards the comparison below, which two empty names would pass.
  EXPECT_FALSE(UserNameText().empty());
  EXPECT_EQ(Str(box.lblName), UserNameText());
  EXPECT_TRUE(QRegularExpression("^\\d+ x \\d+$").match(box.lblRes->text()).hasMatch()) << Str(box.lblRes);
  EXPECT_TRUE(box.lblLibraries->text().contains("Firebird"));
  EXPECT_TRUE(box.OKButton->isDefault());
  box.show();
  GrabKept(box, "about_box");
  box.OKButton->click();
  EXPECT_EQ(box.result(), mrOk);
}

// ---- countdowns -------------------------------------------------------------

TEST_F(SmallDialogsTest, CountdownsEndAsContinueAndIgnore) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TCountdownDialog>()> make;
    int endResult;
  };
  // The cases hold makers rather than dialogs, because each one needs two fresh windows: one
  // ticked by hand and one run as a modal dialog.
  const Case cases[] = {
      {"track line", [] { return std::make_unique<TdlgTimerDialog>(); }, mrOk},
      {"backup", [] { return std::make_unique<TdlgBkTimerDialog>(); }, mrIgnore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dlg = c.make();
    EXPECT_EQ(dlg->Timer1->interval(), 1000);
    dlg->show();
    EXPECT_TRUE(dlg->Timer1->isActive());
    EXPECT_EQ(Str(dlg->lblSeconds), "120");
    // The ticks are called directly, with no event loop running in between, so the real timer adds
    // none. After 119 of them 120 - 119 = 1 second is left and the window must still be open. The
    // next tick closes it.
    for (int i = 0; i < 119; ++i) dlg->Timer1Timer();
    EXPECT_EQ(Str(dlg->lblSeconds), "1");
    EXPECT_TRUE(dlg->isVisible());
    dlg->Timer1Timer();
    EXPECT_EQ(Str(dlg->lblSeconds), "0");
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dlg->Timer1->isActive());
    // The result is that of a real button: the track line question ends as Continue, the backup
    // question as Ignore.
    EXPECT_EQ(dlg->result(), c.endResult);
    // Shown again, the count starts over.
    dlg->show();
    EXPECT_EQ(dlg->SecondsLeft(), 120);
    dlg->Timer1Timer();
    EXPECT_EQ(Str(dlg->lblSeconds), "119");
    dlg->hide();
    // A real modal run on a fast clock ends by itself with the same result.
    auto run = c.make();
    // At one millisecond a tick, the 120 ticks take a fraction of a second instead of two minutes.
    // This also needs showing the window to leave the interval alone.
    run->Timer1->setInterval(1);
    EXPECT_EQ(ExecModal(*run), c.endResult);
    EXPECT_EQ(run->SecondsLeft(), 0);
  }
}

TEST_F(SmallDialogsTest, CountdownButtonsGiveTheResultsCallersRead) {
  TdlgTimerDialog track;
  TdlgBkTimerDialog backup;
  struct Case {
    QDialog* dlg;
    QPushButton* button;
    const char* caption;
    int result;
  };
  // A doubled ampersand is Qt's way to show a single one, and text() returns both characters. Each
  // dialog serves several cases in turn, so every run has to replace the result of the one before.
  const Case cases[] = {
      {&track, track.btnContinue, "1. Continue Tracking", mrOk},
      {&track, track.btnStopSave, "2. Stop && Save", mrYes},
      {&track, track.btnStopNoSave, "3. Stop && No Save", mrNo},
      {&backup, backup.btnBackup, "Start Backup Wizard", mrYes},
      {&backup, backup.btnIgnore, "Ignore Backup", mrIgnore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.button->text().toStdString(), c.caption);
    QPushButton* b = c.button;
    // ExecModal does not return until the dialog ends, so the click is queued beforehand and is
    // delivered once the modal loop runs.
    QTimer::singleShot(0, b, [b] { b->click(); });
    EXPECT_EQ(ExecModal(*c.dlg), c.result);
  }
  EXPECT_EQ(track.windowTitle().toStdString(), "Trackline Limit Reached");
  EXPECT_EQ(Str(track.lblTmrDialog), "Boat track line has reached maximum length.");
  EXPECT_EQ(backup.windowTitle().toStdString(), "Backup Reminder");
  // There is no close box in the title bar, so it cannot give an answer beside the three buttons.
  EXPECT_FALSE(track.windowFlags() & Qt::WindowCloseButtonHint);

  track.lblTmrDialog->setText("Net track line has reached maximum length.");
  track.show();
  GrabKept(track, "timer_dialog");
  track.hide();
  backup.lblBkText->setText(
      "It has been 12 days since your last backup. Do you wish to backup now?");
  backup.show();
  GrabKept(backup, "backup_timer_dialog");
  backup.hide();
}

// ---- progress and timed notes -----------------------------------------------

TEST_F(SmallDialogsTest, ProgressIsMadeOnFirstUseAndFreedOnClose) {
  // Asking for the current window must not create one, so this has to come before the first
  // Instance call.
  EXPECT_EQ(TdlgProgress::Current(), nullptr);
  // The title is taken when the window is made, so it is set ahead of Instance.
  AppClass.Title = "Terrik3D";
  TdlgProgress& p = TdlgProgress::Instance();
  EXPECT_EQ(&TdlgProgress::Instance(), &p);
  EXPECT_EQ(TdlgProgress::Current(), &p);
  EXPECT_EQ(p.windowTitle().toStdString(), "Terrik3D");
  EXPECT_EQ(p.Message(), "Updating please wait....");
  p.SetMessage(" Preparing Kelpak Map...");
  p.show();
  EXPECT_EQ(p.Message(), " Preparing Kelpak Map...");
  EXPECT_EQ(Str(p.Label1), " Preparing Kelpak Map...");
  GrabKept(p, "progress");
  // After the close the reference p will point to a freed window, so the pointer that notices the
  // deletion is taken first.
  QPointer<TdlgProgress> watch(&p);
  p.close();
  // The window stops being the current one as soon as it is closed, while its memory is freed
  // later. An Instance call in between therefore does not get the dying window.
  EXPECT_EQ(TdlgProgress::Current(), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return watch.isNull(); }));
  // The next use makes a fresh window.
  AppClass.Title = "Halvorix";
  TdlgProgress& again = TdlgProgress::Instance();
  EXPECT_EQ(again.windowTitle().toStdString(), "Halvorix");
  EXPECT_EQ(again.Message(), "Updating please wait....");
  // Closed so that no progress window is left over for a later test, which may expect none.
  again.close();
  EXPECT_EQ(TdlgProgress::Current(), nullptr);
}

TEST_F(SmallDialogsTest, TimedNoteClosesAndFreesItself) {
  // Allocated on the heap because the note deletes itself, so the test has no delete of its own.
  QPointer<TdlgMsg> msg(new TdlgMsg());
  EXPECT_EQ(msg->Timer1->interval(), 5000);
  // The clock runs from construction, before the note is shown.
  EXPECT_TRUE(msg->Timer1->isActive());
  msg->lblMsg->setText("Note! Halvorix starting in Lake mode. Altitude set at 120m");
  msg->show();
  GrabKept(*msg, "timed_message");
  msg->Timer1->setInterval(5);  // the clock runs fast; the close is the window's own
  msg->Timer1->start();
  EXPECT_TRUE(WaitUntil([&] { return msg.isNull(); }));
}

// ---- three-button question --------------------------------------------------

TEST_F(SmallDialogsTest, MessageChoicesLayoutsAndCloseBox) {
  struct Case {
    int layout;
    int button;  // 0: the close box
    int choice;
  };
  // Each button returns its own number, and the close box returns -1 in both layouts. Layout 1 has
  // no third button, hence no case for it.
  const Case cases[] = {{0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {1, 1, 1}, {1, 2, 2}, {0, 0, -1}, {1, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "layout " << c.layout << " button " << c.button);
    TdlgMessage dlg;
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Halvorix");
    // -1 is also the value before an answer, so closing the window simply leaves it unchanged.
    EXPECT_EQ(dlg.Choice(), -1);
    dlg.SetButtonLayout(c.layout);
    dlg.lblMsg->setText("Use the default scale?");
    dlg.btnMsg1->setText("Default");
    dlg.btnMsg2->setText("Roxann");
    // Slot 0 is null and stands for the close box, so a case's button number can be used directly
    // as the index.
    QPushButton* buttons[] = {nullptr, dlg.btnMsg1, dlg.btnMsg2, dlg.btnMsg3};
    QPushButton* b = buttons[c.button];
    // Queued ahead of ExecModal, which blocks until the dialog has been answered.
    QTimer::singleShot(0, &dlg, [&dlg, b] {
      if (b) b->click();
      else dlg.close();
    });
    ExecModal(dlg);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.Choice(), c.choice);
    EXPECT_EQ(dlg.Layout(), c.layout);
  }
  TdlgMessage two;
  two.SetButtonLayout(1);
  // The dialog has not been shown yet, so visibility is asked relative to it.
  EXPECT_FALSE(two.btnMsg3->isVisibleTo(&two));
  EXPECT_EQ(two.btnMsg1->x(), 88);
  EXPECT_EQ(two.btnMsg2->x(), 183);
  // Centred: as much room left of the first as right of the second.
  EXPECT_NEAR(two.btnMsg1->x(), two.width() - (two.btnMsg2->x() + two.btnMsg2->width()), 10);
  two.lblMsg->setText("This palette uses the Roxann scale. Convert it to the default scale?");
  two.btnMsg1->setText("Yes");
  two.btnMsg2->setText("No");
  two.show();
  GrabKept(two, "message_two_buttons");
  TdlgMessage three;
  three.lblMsg->setText("Which scale does the palette use?");
  three.btnMsg1->setText("Default");
  three.btnMsg2->setText("Roxann");
  EXPECT_EQ(three.btnMsg3->text().toStdString(), "Cancel");
  // The buttons stand 95 pixels apart in both layouts: 36, 131 and 226 here, 88 and 183 with two.
  // The shorter row starts 52 pixels further right.
  EXPECT_EQ(three.btnMsg1->x(), 36);
  EXPECT_EQ(three.btnMsg2->x(), 131);
  EXPECT_EQ(three.btnMsg3->x(), 226);
  three.show();
  GrabKept(three, "message_three_buttons");
}

// ---- history ------------------------------------------------------------------

TEST_F(SmallDialogsTest, HistoryShowsTheNotesReadOnly) {
  TdlgHistory h;
  EXPECT_EQ(h.windowTitle().toStdString(), "Recent Update History");
  EXPECT_TRUE(h.Memo1->isReadOnly());
  const QString text = h.Memo1->toPlainText();
  // Starting at -1 lets the first heading stand at position 0. A missing heading also gives -1,
  // which is not greater than the last position, so it fails the same check as one out of order.
  int at = -1;
  for (const char* heading : {"[Recent Update History]", "Focus on new details only", "What's New!", "Build 14",
                              "Build 12", "Build 11", "Build 10"}) {
    const int next = text.indexOf(heading);
    EXPECT_GT(next, at) << heading;  // present, in this order
    at = next;
  }
  h.show();
  GrabKept(h, "history");
}

// ---- help ---------------------------------------------------------------------

TEST_F(SmallDialogsTest, HelpOpensTheFileOrSaysWhyNot) {
  struct Call {
    std::string path;
    int context;
  };
  std::vector<Call> calls;
  bool viewer = true;
  // The replacement opener refers to local variables of this test, so the saved one has to be back
  // in place before they go out of scope.
  const HelpOpenerFn saved = HelpOpener;
  HelpOpener = [&](const std::string& path, int context) {
    calls.push_back({path, context});
    return viewer;
  };
  const QString oldCwd = QDir::currentPath();
  const std::string install = prefix.path() + "/drive_c/Halvorix3D";
  QDir().mkpath(QString::fromStdString(install));
  // The help file is set below as a bare name, and the message expects it in the install
  // directory, which is therefore made the current one.
  QDir::setCurrent(QString::fromStdString(install));
  const std::string savedFile = ApplicationHelpFile();

  // No file yet.
  SetApplicationHelpFile("HalvorixHelp.chm");
  ShowHelpContents();
  // A missing file is reported without the opener being tried.
  EXPECT_TRUE(calls.empty());
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "The help file " + install + "/HalvorixHelp.chm is missing.");

  // The file on disk in another case is the same file.
  std::ofstream(install + "/halvorixhelp.chm") << "help";
  ShowHelpContents();
  ShowHelpContext(4120);
  ASSERT_EQ(calls.size(), 2u);
  // The opener gets the name as it is on disk, not as it was set, so it can open the file where
  // case matters.
  EXPECT_EQ(calls[0].path, install + "/halvorixhelp.chm");
  // The contents page is asked for as context 0, a topic by its own number.
  EXPECT_EQ(calls[0].context, 0);
  EXPECT_EQ(calls[1].context, 4120);
  // Still the one message from the missing file: a successful opening says nothing.
  EXPECT_EQ(prompts.messages.size(), 1u);

  // No viewer takes it.
  viewer = false;
  ShowHelpContents();
  ASSERT_EQ(prompts.messages.size(), 2u);
  EXPECT_EQ(prompts.messages[1], "No program to show the help file " + install + "/halvorixhelp.chm was found.");

  // No help file set at all.
  SetApplicationHelpFile("");
  ShowHelpContext(1);
  ASSERT_EQ(prompts.messages.size(), 3u);
  // Two openings and one refusal by the viewer make three calls. The empty name adds a message but
  // does not reach the opener.
  EXPECT_EQ(calls.size(), 3u);

  SetApplicationHelpFile(savedFile);
  HelpOpener = saved;
  QDir::setCurrent(oldCwd);
}

}  // namespace
}  // namespace hx::testing
