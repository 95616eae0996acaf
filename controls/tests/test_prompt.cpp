// The prompt interface: the shorthands build the right requests, the
// scripted prompts answer them, message boxes close as cancelled when the
// program ends, and user messages from below the windows reach the prompts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>
#include <thread>

#include "controls/Prompt.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "controls/tests/ControlsTestSupport.h"
#include "foundation/UserMessage.h"

namespace {

using namespace hx;
using hx::testing::ScriptedPrompts;

TEST(Prompts, ShorthandsAskTheInstalledPromptsAndReturnTheirAnswers) {
  ScriptedPrompts s;
  ScopedPrompts use(s);
  s.answers = {true, false, PromptAnswer::Cancel, PromptAnswer::No, PromptAnswer::Yes, true, false};
  s.entries = {"Group 7", "secret"};

  ShowInformation("Saved");
  ShowWarning("Careful", "Title");
  ShowError("Error in CreateMark. Error = disk full");
  EXPECT_TRUE(AskYesNo("Delete?"));
  EXPECT_FALSE(AskYesNo("Really?"));
  EXPECT_EQ(AskYesNoCancel("Save?"), PromptAnswer::Cancel);
  EXPECT_EQ(AskYesNoCancel("Save?"), PromptAnswer::No);
  EXPECT_EQ(AskYesNoCancel("Save?"), PromptAnswer::Yes);
  EXPECT_TRUE(AskOkCancel("Go on?"));   // Yes scripted: OK
  EXPECT_FALSE(AskOkCancel("Go on?"));  // No scripted: Cancel
  std::string name = "old";
  EXPECT_TRUE(InputText("New group", "Name", name));
  EXPECT_EQ(name, "Group 7");
  std::string pw;
  EXPECT_TRUE(InputPassword("Password", "Enter", pw));
  EXPECT_EQ(pw, "secret");
  std::string keep = "kept";
  EXPECT_FALSE(InputText("Again", "Name", keep));  // nothing scripted: cancelled
  EXPECT_EQ(keep, "kept");
  // Unscripted questions take the cancelled answer.
  EXPECT_FALSE(AskYesNo("More?"));
  EXPECT_EQ(AskYesNoCancel("More?"), PromptAnswer::Cancel);

  EXPECT_EQ(s.messages, (std::vector<std::string>{"Saved", "Careful", "Error in CreateMark. Error = disk full"}));
  EXPECT_EQ(s.prompts, (std::vector<std::string>{"New group|Name", "Password|Enter", "Again|Name"}));
  ASSERT_EQ(s.asked.size(), 15u);
  EXPECT_EQ(s.asked[1].icon, PromptIcon::Warning);
  EXPECT_EQ(s.asked[1].title, "Title");
  EXPECT_EQ(s.asked[2].icon, PromptIcon::Error);
  EXPECT_EQ(s.asked[3].buttons, PromptButtons::YesNo);
  EXPECT_EQ(s.asked[5].buttons, PromptButtons::YesNoCancel);
  EXPECT_EQ(s.asked[8].buttons, PromptButtons::OkCancel);
  EXPECT_TRUE(s.asked[10].input);
  EXPECT_FALSE(s.asked[10].masked);
  EXPECT_TRUE(s.asked[11].masked);
  EXPECT_EQ(s.asked[12].value, "kept");
}

TEST(Prompts, ScopedInstallRestoresTheOneBefore) {
  ScriptedPrompts outer, inner;
  ScopedPrompts a(outer);
  {
    ScopedPrompts b(inner);
    ShowInformation("in");
  }
  ShowInformation("out");
  EXPECT_EQ(inner.messages, std::vector<std::string>{"in"});
  EXPECT_EQ(outer.messages, std::vector<std::string>{"out"});
}

TEST(Prompts, UserMessagesFromBelowTheWindowsReachThePromptsWithoutWaiting) {
  ScriptedPrompts s;
  ScopedPrompts use(s);
  auto old = SetUserMessageHandler({});
  RouteUserMessagesToPrompts();
  ShowUserMessage("Unable to write to config file. disk full");
  SetUserMessageHandler(old);
  ASSERT_EQ(s.asked.size(), 1u);
  EXPECT_EQ(s.asked[0].text, "Unable to write to config file. disk full");
  EXPECT_FALSE(s.asked[0].wait);
}

// The real message boxes: an open question closes as cancelled (No) and an
// open three-way question as Cancel, an open text entry as cancelled.
TEST(MessageBoxPrompts, OpenBoxesCloseAsCancelled) {
  hx::testing::EnsureWidgetsApp();
  MessageBoxPrompts boxes;
  ScopedPrompts use(boxes);
  int closes = 0;
  auto closeSoon = [&closes] {
    QTimer::singleShot(50, [&closes] {
      EXPECT_NE(QApplication::activeModalWidget(), nullptr);
      ++closes;
      CloseOpenPrompts();
    });
  };
  closeSoon();
  EXPECT_FALSE(AskYesNo("Open?"));
  closeSoon();
  EXPECT_EQ(AskYesNoCancel("Save?"), PromptAnswer::Cancel);
  closeSoon();
  std::string v = "x";
  EXPECT_FALSE(InputText("T", "P", v));
  EXPECT_EQ(v, "x");
  closeSoon();
  QDialog dlg;
  EXPECT_EQ(ExecModal(dlg), QDialog::Rejected);
  EXPECT_EQ(closes, 4);

  // A real answer still comes through: press the Yes button.
  QTimer::singleShot(50, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Yes?");
    box->button(QMessageBox::Yes)->click();
  });
  EXPECT_TRUE(AskYesNo("Yes?"));
}

TEST(MessageBoxPrompts, AMessageFromAnotherThreadIsShownLaterAndNobodyWaits) {
  hx::testing::EnsureWidgetsApp();
  MessageBoxPrompts boxes;
  bool answeredAtOnce = false;
  std::thread t([&] {
    PromptRequest q;
    q.buttons = PromptButtons::YesNo;
    q.text = "from a thread";
    answeredAtOnce = boxes.Show(q).answer == PromptAnswer::No;
    PromptRequest m;
    m.text = "Work done";
    boxes.Show(m);
  });
  t.join();  // the UI thread waits for the thread: neither call may wait for it
  EXPECT_TRUE(answeredAtOnce);
  QMessageBox* shown = nullptr;
  ASSERT_TRUE(hx::testing::WaitUntil([&shown] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b->text() == "Work done") shown = b;
    return shown != nullptr;
  }));
  hx::testing::GrabKept(*shown, "prompt_message");
  CloseOpenPrompts();
  EXPECT_TRUE(hx::testing::WaitUntil([] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) return false;
    return true;
  }));
}

// A short message keeps its title whole: the box is wider than the title
// in a bold face with room for the frame's icon and buttons.
TEST(MessageBoxPrompts, AShortMessageHasRoomForItsTitle) {
  hx::testing::EnsureWidgetsApp();
  MessageBoxPrompts boxes;
  PromptRequest m;
  m.title = "Halvorix frame rate";
  m.text = "Avg FPS: 2.6";
  m.wait = false;
  boxes.Show(m);
  QMessageBox* shown = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b->text() == "Avg FPS: 2.6") shown = b;
  ASSERT_NE(shown, nullptr);
  QApplication::processEvents();
  QFont bold = shown->font();
  bold.setBold(true);
  const QFontMetrics fm(bold);
  EXPECT_GE(shown->width(), fm.horizontalAdvance("Halvorix frame rate") + 4 * fm.height() + 40) << shown->width();
  hx::testing::GrabKept(*shown, "prompt_short_message");
  CloseOpenPrompts();
}

}  // namespace
