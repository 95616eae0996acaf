// The tide correction log of the control panel on an injected clock: the
// check box and tray items by edition, the merge question, the file names,
// the quoted lines, closing, and a log that cannot be written switching
// itself off while fixes still reach the ship record.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "logger/TideCorrectionLog.h"
#include "logger/app/MainTide.h"
#include "logger/app/TideCycle.h"
#include "logger/tests/LoggerTestSupport.h"
#include "logger/tests/app/PanelFixture.h"

namespace {

using namespace hx;
using hx::testing::Nmea;
namespace fs = std::filesystem;

const char kMergeQuestion[] = "Would you like to merge this log with the last (if one exists)?";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class TideLog : public hx::testing::PanelFixture {
 protected:
  void Make(int edition = 1) {
    MainOptions o = Options();
    o.edition = edition;
    form_ = std::make_unique<TfrmTideMain>(o);
    program_ = fs::path(ConfigRecord.InstallPath) / "KVXWakrel";
    fs::create_directories(program_);
    form_->Core().TideLog().programFolder = program_.string();
    folder_ = fs::path(ConfigRecord.InstallPath) / "Data" / "TideLogs";
  }
  QCheckBox* Box() { return form_->Tide().chkTideCorrectionLogging; }
  QAction* Item(const char* name) { return form_->TrayMenu()->findChild<QAction*>(name); }
  // The date and time, a fix a few metres north of 41 10.5 S 174 30.25 E
  // for each step, then a depth.
  void Fix(int step, const std::string& depth) {
    const std::string lat = "4110." + std::to_string(5000 + step);
    Feed(Nmea("GPZDA,101500,01,06,2025,00,00"));
    Feed(Nmea("GPRMC,101500,A," + lat + ",S,17430.2500,E,5.0,90.0,010625,,"));
    Feed(Nmea("GPGGA,101500," + lat + ",S,17430.2500,E,1,8,1.0,0,M,,M,,"));
    Feed(Nmea("SDDBT,,f," + depth + ",M,,F"));
  }
  std::string Text(LoggerText t) { return form_->Core().View().Text(t); }

  fs::path program_, folder_;
};

TEST_F(TideLog, ControlsByEdition) {
  for (int edition : {0, 1}) {
    SCOPED_TRACE(edition);
    form_.reset();
    Make(edition);
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->text().toStdString(), "Create a data log for post process tide correction");
    EXPECT_EQ(Box()->isHidden(), edition == 0);
    ASSERT_NE(Item("miStartTideCorrectionLogging"), nullptr);
    EXPECT_EQ(Item("miStartTideCorrectionLogging")->text().toStdString(), "Record Data Log");
    EXPECT_EQ(Item("miStopTideCorrectionLogging")->text().toStdString(), "Stop Data Log");
    EXPECT_EQ(Item("miStartTideCorrectionLogging")->isVisible(), edition == 1);
    EXPECT_EQ(Item("miStopTideCorrectionLogging")->isVisible(), edition == 1);
    EXPECT_FALSE(form_->TideCorrectionLogging());
  }
}

TEST_F(TideLog, LinesNewFilesAndMerge) {
  Make();
  // Yes with no earlier log: a new file named by the local time.
  dialogs_.answers = {true};
  Box()->click();
  EXPECT_TRUE(form_->TideCorrectionLogging());
  EXPECT_TRUE(Item("miStartTideCorrectionLogging")->isChecked());
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_EQ(dialogs_.questions[0], kMergeQuestion);
  const fs::path first = folder_ / "010620251200.log";
  EXPECT_EQ(fs::path(form_->Core().TideLog().Path()), first);
  EXPECT_TRUE(fs::is_directory(folder_));
  EXPECT_FALSE(fs::exists(first));  // opened at the first line

  Fix(10, "21.5");
  Fix(11, "22.0");  // the line carries the texts before this fix
  Fix(11, "23.0");  // same position: no line
  Fix(12, "24.0");
  const std::string date = Text(LoggerText::txtDate), time = Text(LoggerText::txtTime);
  ASSERT_FALSE(date.empty());
  EXPECT_EQ(ReadAll(first), "\"" + date + "\",\"" + time + "\",\"-4110.5010\",\"17430.2500\",\"21.50\"\r\n\"" + date +
                                "\",\"" + time + "\",\"-4110.5011\",\"17430.2500\",\"23.00\"\r\n");
  EXPECT_TRUE(form_->Core().TideLog().IsOpen());

  // Off from the tray: closed, box and item cleared.
  Item("miStopTideCorrectionLogging")->trigger();
  EXPECT_FALSE(form_->TideCorrectionLogging());
  EXPECT_FALSE(Box()->isChecked());
  EXPECT_FALSE(Item("miStartTideCorrectionLogging")->isChecked());
  EXPECT_FALSE(form_->Core().TideLog().IsOpen());

  // On again with No within the same minute: "_2".
  dialogs_.answers = {false};
  Item("miStartTideCorrectionLogging")->trigger();
  EXPECT_TRUE(Box()->isChecked());
  const fs::path second = folder_ / "010620251200_2.log";
  EXPECT_EQ(fs::path(form_->Core().TideLog().Path()), second);
  Fix(13, "25.0");
  EXPECT_TRUE(fs::exists(second));
  Box()->click();  // off
  EXPECT_FALSE(form_->TideCorrectionLogging());

  // Yes continues the newest log, here the first one made newer by hand.
  fs::last_write_time(first, fs::last_write_time(second) + std::chrono::seconds(10));
  const std::string before = ReadAll(first);
  dialogs_.answers = {true};
  Box()->click();
  EXPECT_EQ(fs::path(form_->Core().TideLog().Path()), first);
  Fix(14, "26.0");
  const std::string after = ReadAll(first);
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_NE(after.find("\"-4110.5013\",\"17430.2500\",\"25.00\"\r\n"), std::string::npos);

  // Closed at shutdown with everything written.
  form_.reset();
  EXPECT_EQ(ReadAll(first), after);
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(TideLog, LatitudeWithoutHemisphereWritesNoLine) {
  Make();
  dialogs_.answers = {false};
  form_->SetTideCorrectionLogging(true);
  Fix(10, "21.5");
  form_->Core().View().SetText(LoggerText::txtLat, "-4110.5000");
  form_->WriteTideCorrectionLine();
  form_->Core().View().SetText(LoggerText::txtLat, "4. S");  // ". " too early
  form_->WriteTideCorrectionLine();
  EXPECT_FALSE(fs::exists(form_->Core().TideLog().Path()) && fs::file_size(form_->Core().TideLog().Path()) > 0);
}

TEST_F(TideLog, NewNamesTakeTheClockAgain) {
  EXPECT_EQ(TideCorrectionLog::FileName(EncodeDate(2026, 3, 5) + EncodeTime(7, 9, 59, 0)), "050320260709.log");
  EXPECT_EQ(TideCorrectionLog::FileName(EncodeDate(2026, 12, 31) + EncodeTime(23, 0, 0, 0), 3), "311220262300_3.log");
  Make();
  // Three logs started in the same minute, one the next minute.
  for (const char* expected : {"010620251200.log", "010620251200_2.log", "010620251200_3.log"}) {
    dialogs_.answers = {false};
    form_->SetTideCorrectionLogging(true);
    EXPECT_EQ(fs::path(form_->Core().TideLog().Path()).filename(), expected);
    Fix(10, "1.0");
    Fix(11, "1.0");
    form_->SetTideCorrectionLogging(false);
  }
  clock_.AdvanceSeconds(60);
  dialogs_.answers = {false};
  form_->SetTideCorrectionLogging(true);
  EXPECT_EQ(fs::path(form_->Core().TideLog().Path()).filename(), "010620251201.log");
}

// A log that cannot be written is told once and switched off; the position
// filter goes on publishing fixes with the position bit clear.
TEST_F(TideLog, UnwritableLogSwitchesOffAndFixesGoOn) {
  for (bool readOnlyFolder : {false, true}) {
    SCOPED_TRACE(readOnlyFolder);
    if (readOnlyFolder && geteuid() == 0) continue;  // root writes anyway
    form_.reset();
    dialogs_.messages.clear();
    Make();
    fs::create_directories(folder_);
    if (readOnlyFolder)
      fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    else
      fs::create_directories(folder_ / "010620251200.log");  // a folder in the way of the file
    dialogs_.answers = {false};
    form_->SetTideCorrectionLogging(true);
    ASSERT_TRUE(form_->TideCorrectionLogging());
    for (int m = 10; m < 20; ++m) Fix(m, "30.0");
    fs::permissions(folder_, fs::perms::owner_all);
    EXPECT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_NE(dialogs_.LastMessage().find("tide correction log"), std::string::npos);
    EXPECT_FALSE(form_->TideCorrectionLogging());
    EXPECT_FALSE(Box()->isChecked());
    EXPECT_FALSE(Item("miStartTideCorrectionLogging")->isChecked());
    EXPECT_NEAR(rec_->Latitude, -(41 + 10.5019 / 60.0), 1e-6);
    EXPECT_EQ(+rec_->Status1 & 2, 0);
  }
}

}  // namespace
