// Another process reading the ship record sees what the decoders published.
#include <gtest/gtest.h>

#include <cmath>

#include "logger/tests/LoggerTestSupport.h"
#include "platform/testsupport/ForkedChild.h"

namespace {

using namespace hx;
using hx::testing::ChildLink;
using hx::testing::CoreTest;
using hx::testing::ForkedChild;

// Decodes sentences in this process, then forks a child that opens the shared block by name and
// compares what it reads. The fork comes after the last sentence, so the child reads a finished
// record. A failed gtest check in the child would not reach the parent, so each comparison returns
// its own number, and Join hands it back.
class SecondProcess : public CoreTest {};

TEST_F(SecondProcess, ReaderSeesDecodedValues) {
  settings_.cbxPosSource = ItemIndex(items::PosSource, "GGA");
  settings_.cbxHeading = ItemIndex(items::Heading, "GPHDT");
  settings_.cbxSOG = ItemIndex(items::SOG, "VTG");
  FeedN("GPZDA,081500.00,23,07,2015,00,00");
  FeedN("GPGGA,081500,4109.137,S,17423.385,E,1,08,0.9,545.4,M,46.9,M,,");
  FeedN("GPHDT,274.1,T");
  FeedN("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K");
  FeedN("SDDPT,12.3,0.5");
  FeedN("SDDBT,40.0,f,12.2,M,6.6,F");

  ForkedChild child([](const ChildLink&) {
    TShipData reader;
    TDataRec rec;
    if (!reader.ReadDataRec(rec)) return 2;
    // 4109.137 is 41 + 9.137 / 60 = 41.15228, negative for S, hence the plus sign.
    if (std::fabs(rec.Latitude + 41.15228) > 1e-5 || std::fabs(rec.Longitude - 174.38975) > 1e-5) return 3;
    // 12.2 is the metres field of the DBT sentence; the DPT before it said 12.3.
    if (std::fabs(rec.Depth - 12.2) > 1e-4) return 4;
    if (std::fabs(rec.FixDateTime - (EncodeDate(2015, 7, 23) + EncodeTime(8, 15, 0, 0))) > 1e-9) return 5;
    if (rec.Status1 != 0) return 6;  // time, position and depth all good
    TFixData fix;
    if (!reader.ReadFix(fix)) return 7;
    if (std::fabs(fix.Heading - 274.1f) > 1e-4) return 8;
    // The first fix a reader sees carries no speed; read the field itself.
    SharedBlock raw;
    if (!raw.Open("KVXWAKREL_DATA")) return 9;
    const auto* r = static_cast<const TShipRecord*>(raw.Map(512, true));
    if (!r || std::fabs(r->SOG - 5.5f) > 1e-4 || std::fabs(r->Heading - 274.1f) > 1e-4) return 10;
    return 0;
  });
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.Join(), 0);
}

}  // namespace
