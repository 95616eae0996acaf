#pragma once
// A test with its own prefix, zeroed records, the main product's records and
// the user messages collected instead of shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Records.h"
#include "foundation/UserMessage.h"
#include "platform/testsupport/TempPrefix.h"

namespace hx::testing {

class FoundationFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    AppClass = HalvorixAppClass();
    oldHandler_ = SetUserMessageHandler([this](const std::string& t) { messages.push_back(t); });
  }
  void TearDown() override { SetUserMessageHandler(oldHandler_); }

  TempPrefix prefix;
  std::vector<std::string> messages;

 private:
  UserMessageHandler oldHandler_;
};

}  // namespace hx::testing
