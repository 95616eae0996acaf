#pragma once
// The logger core with its own decoders (no recorded stand-ins) over a real
// ship record in a temporary prefix.
#include <functional>
#include <memory>
#include <string>

#include "logger/tests/LoggerTestSupport.h"

namespace hx::testing {

class DecoderTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    core = std::make_unique<LoggerCore>(settings_, *ship_, view_, clock_);
  }
  void TearDown() override {
    core.reset();
    CoreTest::TearDown();
  }
  // A fresh record, settings and core, then the setup.
  void Restart(const std::function<void(LoggerSettings&)>& setup = {}) {
    TearDown();
    settings_ = LoggerSettings();
    view_ = TextLoggerView();
    SetUp();
    if (setup) setup(settings_);
  }
  void Feed(const std::string& line, int port = 0) { core->ProcessSentence(port, line, false, false); }
  // body without start character and checksum.
  void FeedN(const std::string& body, const std::string& start = "$") { Feed(Nmea(body, start)); }

  std::unique_ptr<LoggerCore> core;
};

}  // namespace hx::testing
