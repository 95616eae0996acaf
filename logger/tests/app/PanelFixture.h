#pragma once
// The logger's main window in this process with its own prefix, data and
// install folders and a ship record made as the logging service makes it;
// the tests of the panel, the simulations and the tide cycle build on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "logger/LoggerTime.h"
#include "logger/app/MainTide.h"
#include "logger/tests/app/AppTestSupport.h"
#include "platform/IniFile.h"
#include "platform/SharedMemory.h"
#include "platform/testsupport/TempPrefix.h"

namespace hx::testing {

class PanelFixture : public ::testing::Test {
 protected:
  explicit PanelFixture(TDateTime start = EncodeDate(2025, 6, 1) + EncodeTime(12, 0, 0, 0)) : clock_(start) {}

  void SetUp() override {
    EnsureApp();
    ResetRecords();
    AppClass = HalvorixAppClass();
    data_ = prefix_.path() + "/data";
    ConfigRecord.DataPath = data_;
    ConfigRecord.InstallPath = prefix_.path() + "/inst";
    ConfigRecord.ConfigFile = data_ + "/.halvorix.config";
    std::filesystem::create_directories(data_);
    std::filesystem::create_directories(ConfigRecord.InstallPath);
    AllUsers().Write("ALLUSERS", "KVXWakrelSet", "1");
    owner_ = std::make_unique<TShipData>();
    ASSERT_TRUE(owner_->CreateDataBlock());
    ASSERT_TRUE(owner_->InitDataBlock());
    ASSERT_TRUE(block_.Open("KVXWAKREL_DATA"));
    rec_ = static_cast<TShipRecord*>(block_.Map(512, false));
    ASSERT_NE(rec_, nullptr);
  }
  void TearDown() override {
    form_.reset();
    if (rec_) UnmapSharedView(rec_);
    block_.Close();
    owner_.reset();
    UnlinkSharedBlock("KVXWAKREL_DATA");
    UnlinkSharedMutex("KVXWAKREL_DATA");
  }

  IniFile AllUsers() const { return IniFile(data_ + "/AllUsers.profile"); }
  IniFile Settings() const { return IniFile(data_ + "/KVXWakrel.ini"); }
  // Options for a window on the test's clock and prompts, without a tray icon.
  MainOptions Options() {
    MainOptions o;
    o.clock = &clock_;
    o.dialogs = &dialogs_;
    o.tray = false;
    return o;
  }
  void Feed(const std::string& line) { form_->Core().ProcessSentence(0, line, true, false); }

  TempPrefix prefix_;
  std::string data_;
  ManualClock clock_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<TShipData> owner_;
  SharedBlock block_;
  TShipRecord* rec_ = nullptr;
  std::unique_ptr<TfrmTideMain> form_;
};

}  // namespace hx::testing
