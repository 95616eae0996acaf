// Radar targets into the ship record's slots, and the seabed roughness and
// hardness records of the four brands with their scaling.
#include <gtest/gtest.h>

#include <functional>

#include "logger/tests/DecoderTestSupport.h"

namespace {

using namespace hx;
using hx::testing::DecoderTest;
using hx::testing::Nmea;

// Feeds whole TTM sentences to the decoder and reads the slots of the ship record. A slot is taken
// while its NewFlag is 1, and status bit 3 of the second flag word tells whether the last target
// record was bad.
class Targets : public DecoderTest {};

// Builds a complete sentence that differs only in the target number and the closest approach, so
// tests can tell targets apart by Number.
std::string Ttm(int n, const std::string& cpa = "0.5") {
  return Nmea("RATTM," + std::to_string(n) + ",2.5,45.0,T,12.0,90.0,T," + cpa + ",10.0,N,TGT,T,,A");
}

TEST_F(Targets, DecodedIntoTheFirstFreeSlot) {
  Feed(Nmea("RATTM,01,2.5,45.0,T,12.0,90.0,T,0.5,10.0,N,TGT,T,,A"));
  const TTargetSlot& t = rec_->Targets[0];
  EXPECT_EQ(t.NewFlag, 1);
  EXPECT_EQ(t.Number, 1);
  EXPECT_EQ(t.Valid, 1);
  EXPECT_FLOAT_EQ(t.Range, 2.5f);
  EXPECT_FLOAT_EQ(t.Bearing, 45.f);
  EXPECT_FLOAT_EQ(t.Heading, 90.f);
  EXPECT_FLOAT_EQ(t.Speed, 12.f);
  EXPECT_FLOAT_EQ(t.CPA, 0.5f);
  EXPECT_FLOAT_EQ(t.CPATime, 10.f);
  // The window shows the fields as text from the sentence: the number stays "01" here while the
  // slot holds 1.
  EXPECT_EQ(Text(LoggerText::lblArpaData), "ID:01 R:2.5 B:45.0 H:90.0 S:12.0 CPA:0.5 CPAT:10.0");
  EXPECT_EQ(+rec_->Targets[1].NewFlag, 0);
  EXPECT_FALSE(Bit2(3));
}

TEST_F(Targets, SixthTargetIsDroppedUntilASlotIsRead) {
  for (int n = 1; n <= 6; ++n) Feed(Ttm(n));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(+rec_->Targets[i].NewFlag, 1);
    EXPECT_EQ(+rec_->Targets[i].Number, i + 1);
  }
  // A full table is not a bad record; the sixth target is lost without setting the bit.
  EXPECT_FALSE(Bit2(3));
  // A reader empties slot 3; the next target goes there.
  rec_->Targets[2].NewFlag = 0;
  Feed(Ttm(7));
  EXPECT_EQ(+rec_->Targets[2].Number, 7);
  EXPECT_EQ(+rec_->Targets[2].NewFlag, 1);
}

// Each entry spoils one field: a number that is empty, fractional or too large, or a range,
// bearing, speed, heading, approach or time that is empty or no number. One bad field must keep
// the whole target out of the record.
TEST_F(Targets, BadFieldsMakeTheRecordBad) {
  const std::string bad[] = {
      "RATTM,,2.5,45.0,T,12.0,90.0,T,0.5,10.0",    "RATTM,1.5,2.5,45.0,T,12.0,90.0,T,0.5,10.0",
      "RATTM,1,,45.0,T,12.0,90.0,T,0.5,10.0",      "RATTM,1,2.5,x,T,12.0,90.0,T,0.5,10.0",
      "RATTM,1,2.5,45.0,T,,90.0,T,0.5,10.0",       "RATTM,1,2.5,45.0,T,12.0,,T,0.5,10.0",
      "RATTM,1,2.5,45.0,T,12.0,90.0,T,,10.0",      "RATTM,1,2.5,45.0,T,12.0,90.0,T,0.5,",
      "RATTM,99999,2.5,45.0,T,12.0,90.0,T,0.5,10.0",
  };
  for (const auto& b : bad) {
    // Every entry needs an empty slot 0 and a clear bit, since the good sentence at the end of the
    // last round filled the slot.
    Restart();
    // A marker that shows whether the decoded line is touched. A bad record must leave it
    // standing, while the raw line is still updated.
    view_.SetText(LoggerText::lblArpaData, "before");
    Feed(Nmea(b));
    EXPECT_EQ(+rec_->Targets[0].NewFlag, 0) << b;
    EXPECT_TRUE(Bit2(3)) << b;
    EXPECT_EQ(Text(LoggerText::lblArpaData), "before") << b;
    EXPECT_EQ(Text(LoggerText::lblArpaDataRaw), Nmea(b));
    // A good one clears the bit.
    Feed(Ttm(3));
    EXPECT_FALSE(Bit2(3)) << b;
  }
}

TEST_F(Targets, IdentifierComparedExactly) {
  Feed(Nmea("RAttm,1,2.5,45.0,T,12.0,90.0,T,0.5,10.0"));
  EXPECT_EQ(+rec_->Targets[0].NewFlag, 0);
  // The setting holds the full identifier with its "$". Once it is changed, the RATTM sentence is
  // ignored.
  settings_.edtArpa = "$ARTTM";
  Feed(Ttm(1));
  EXPECT_EQ(+rec_->Targets[0].NewFlag, 0);
  Feed(Nmea("ARTTM,4,2.5,45.0,T,12.0,90.0,T,0.5,10.0"));
  // The target lands in slot 0, which also shows that neither ignored sentence took a slot.
  EXPECT_EQ(+rec_->Targets[0].Number, 4);
}

// -------------------------------------------------------------- seabed

class Seabed : public DecoderTest {
 protected:
  // Setting the index alone is not enough; RoughnessBrandChanged applies the brand's presets, so a
  // test's own settings must come after this call.
  void Brand(const char* brand) {
    settings_.cbxRoughnessBrand = ItemIndex(items::RoughnessBrand, brand);
    core->RoughnessBrandChanged();
  }
  // Fills the fields with -1, a value the cases use for "not written", so that a real 0 can be
  // told from a field left alone.
  void Mark() {
    rec_->Hardness = rec_->Roughness = -1;
    rec_->RHDepth = -1;
  }
};

struct RHCase {
  const char* brand;
  std::function<void(LoggerSettings&)> setup;  // after the brand's presets
  std::string line;
  int hardness, roughness, depth;  // -1: left alone
  bool bit2;
};

// Values are scaled from the brand's range to 0..10000. Seascan 2.5 gives (2.5 - 0.001) / 9.999 *
// 10000 = 2499, and JRC 4.5 gives 3.5 / 7 * 10000 = 5000. An offset is added first, so 4.0005 + 1
// gives 5000, and 20 is held at 10000. For RoxAnn, octal 0017 is 15 and 15 / 4095 * 10000 rounds
// to 37. Depths become whole metres: 45.5 gives 46, but 44.5 gives 44.
TEST_F(Seabed, RecordsOfEachBrandAndTheirScaling) {
  auto none = [](LoggerSettings&) {};
  const RHCase cases[] = {
      // Seascan: status 2, depth 4, unit 5, roughness 7, hardness 9; range 0.001..10.
      {"Seascan", none, Nmea("PSAP,x,01,x,55.2,M,x,5.0005,x,2.5"), 2499, 5000, 55, false},
      {"Seascan", none, Nmea("PSAP,x,02,x,10,F,x,1,x,1"), 999, 999, 18, false},
      {"Seascan", none, Nmea("PSAP,x,A,x,100,f,x,1,x,1"), 999, 999, 30, false},
      {"Seascan", none, Nmea("PSAP,x,03,x,55.2,M,x,5,x,2.5"), -1, -1, -1, true},
      {"Seascan", none, Nmea("PSAP,x,01,x,0,M,x,5,x,2.5"), -1, -1, -1, false},
      {"Seascan", none, Nmea("PSAP,x,01,x,abc,M,x,5,x,2.5"), -1, -1, -1, false},
      {"Seascan", none, Nmea("PSAP,x,01,x,20,M,x,abc,x,0.001"), 1, 0, 20, false},
      {"Seascan", [](LoggerSettings& s) { s.edtRoughOffset = 1; }, Nmea("PSAP,x,01,x,20,M,x,4.0005,x,20"), 10000, 5000,
       20, false},
      // The input type decides which records count.
      {"Seascan", [](LoggerSettings& s) { s.cbxRoughness = ItemIndex(items::Roughness, "N/A"); },
       Nmea("PSAP,x,01,x,55.2,M,x,5,x,2.5"), -1, -1, -1, false},
      // Furuno: depth 3, status 5, hardness 7 when 8 is A, roughness 10 when 11 is A; range 0..10.
      {"Furuno", none, Nmea("PFEC,SDbtm,x,45.5,x,A,x,3.5,A,x,2.5,A"), 3500, 2500, 46, false},
      {"Furuno", none, Nmea("PFEC,sdbtm,x,44.5,x,A,x,3.5,V,x,2.5,A"), 0, 2500, 44, false},
      {"Furuno", none, Nmea("PFEC,sdbtm,x,44.5,x,A,x,3.5,A,x,2.5,V"), 3500, 0, 44, false},
      {"Furuno", none, Nmea("PFEC,sdbtm,x,44.5,x,V,x,3.5,A,x,2.5,A"), -1, -1, -1, true},
      {"Furuno", none, Nmea("PFEC,GPatt,x,44.5,x,A,x,3.5,A,x,2.5,A"), -1, -1, -1, false},
      // JRC: hardness only; range 1..8.
      {"JRC", none, Nmea("PJRCS,BTH,4.5"), 5000, -1, -1, false},
      {"JRC", none, Nmea("PJRCS,XYZ,4.5"), -1, -1, -1, false},
      // RoxAnn: fixed columns, octal groups; range 0..4095.
      {"RoxAnn", none, "D1536 0017 0100", 156, 37, 150, false},
      {"RoxAnn", none, "D0000 0017 0100", 156, 37, 0, false},
      {"RoxAnn", none, "D1536 0A17 0100", -1, -1, -1, true},
      {"RoxAnn", none, "D1536 0017 0108", -1, -1, -1, true},
      {"RoxAnn", none, "D1536 0017", -1, -1, -1, true},
      // Without a brand nothing is decoded.
      {"Disabled", none, Nmea("PSAP,x,01,x,55.2,M,x,5,x,2.5"), -1, -1, -1, false},
      {"Disabled", none, "D1536 0017 0100", -1, -1, -1, false},
  };
  for (const auto& c : cases) {
    Restart();
    // The order matters: the brand loads its presets, the case changes them, ApplyRHRange takes up
    // the result, and the marks go in last, right before the line is fed.
    Brand(c.brand);
    c.setup(settings_);
    ApplyRHRange(settings_);
    Mark();
    Feed(c.line);
    EXPECT_EQ(+rec_->Hardness, c.hardness) << c.brand << " " << c.line;
    EXPECT_EQ(+rec_->Roughness, c.roughness) << c.brand << " " << c.line;
    EXPECT_EQ(+rec_->RHDepth, c.depth) << c.brand << " " << c.line;
    EXPECT_EQ(Bit2(2), c.bit2) << c.brand << " " << c.line;
    // The flag follows the chosen brand, not the record: it is 1 even where the line was refused.
    EXPECT_EQ(+rec_->RHEnabled, std::string(c.brand) == "Disabled" ? 0 : 1) << c.brand;
  }
}

TEST_F(Seabed, WindowShowsRawAndScaledValues) {
  Brand("RoxAnn");
  Feed("D1536 0017 0100");
  // The second group is roughness, octal 17 = 15, and the third hardness, octal 100 = 64. The raw
  // boxes show these, the scaled ones 37 and 156.
  EXPECT_EQ(Text(LoggerText::edtRough), "15.000");
  EXPECT_EQ(Text(LoggerText::edtHardness), "64.000");
  EXPECT_EQ(Text(LoggerText::edtRoughDepth), "150.000");
  EXPECT_EQ(Text(LoggerText::edtRoughScaled), "37.000");
  EXPECT_EQ(Text(LoggerText::edtHardScaled), "156.000");
  EXPECT_EQ(core->LastRoughScaled(), 37);
  EXPECT_EQ(core->LastHardScaled(), 156);
  EXPECT_DOUBLE_EQ(core->LastRHDepth(), 150);
  EXPECT_TRUE(core->SentenceHandled());
}

TEST_F(Seabed, ZeroDepthShowsNothingAndLeavesTheBit) {
  Brand("Seascan");
  // Set by hand, because a bit that was clear from the start could not show that a zero depth
  // leaves it alone. The next record, with a depth of 12, clears it.
  core->SetStatus2Bit(2, true);
  Feed(Nmea("PSAP,x,01,x,0,M,x,5,x,2.5"));
  EXPECT_EQ(Text(LoggerText::edtRough), "");
  EXPECT_TRUE(Bit2(2));
  Feed(Nmea("PSAP,x,01,x,12,M,x,5,x,2.5"));
  EXPECT_FALSE(Bit2(2));
}

TEST_F(Seabed, JrcValueReadUpToTheChecksumAndRoughnessUntouched) {
  Brand("JRC");
  // A value no scaling here would give by chance; JRC sends hardness only, so it must survive.
  rec_->Roughness = 77;
  // Called directly with the checksum still attached. Reading stops at the "*", and 4.5 in the
  // range 1..8 is exactly the middle.
  core->DecodeJRCHardness("BTH", "4.5*3C");
  EXPECT_EQ(+rec_->Hardness, 5000);
  EXPECT_EQ(+rec_->Roughness, 77);
  EXPECT_EQ(Text(LoggerText::edtHardness), "4.500");
  EXPECT_EQ(Text(LoggerText::edtHardScaled), "5000.000");
  // Other kinds only refresh the record time.
  clock_.AdvanceSeconds(20);
  core->DecodeJRCHardness("XYZ", "1");
  EXPECT_DOUBLE_EQ(core->Times().roughHard, clock_.Now());
  EXPECT_EQ(+rec_->Hardness, 5000);
}

TEST_F(Seabed, RoxAnnServesAsTheSounder) {
  // With RoxAnn as the sounder too, the depth of its record also goes into the ship's Depth field.
  settings_.cbxSndTalker = ItemIndex(items::SndTalker, "RoxAnn");
  Brand("RoxAnn");
  Feed("D1536 0017 0100");
  EXPECT_FLOAT_EQ(rec_->Depth, 150.f);
  EXPECT_FALSE(core->Status1() & 4);
}

TEST_F(Seabed, TextToMetresAndOctal) {
  // 10 fathoms of 1.8288 m each. Capital F means fathoms and small f feet, so the case of the unit
  // matters.
  EXPECT_NEAR(TextToMetres("10", "F"), 18.288, 1e-5);
  EXPECT_NEAR(TextToMetres("100", "f"), 30.48, 1e-4);
  EXPECT_FLOAT_EQ(TextToMetres("12.5", "M"), 12.5f);
  EXPECT_FLOAT_EQ(TextToMetres("12.5", ""), 12.5f);
  // Text that is no number gives 0, the same result as a true depth of zero.
  EXPECT_EQ(TextToMetres("x", "M"), 0);
  int64_t v = -1;
  EXPECT_TRUE(OctalToInt("0017", v));
  // 1 * 8 + 7 = 15. The largest four-digit group, 7777, gives 4095, the top of the RoxAnn range.
  EXPECT_EQ(v, 15);
  EXPECT_TRUE(OctalToInt("7777", v));
  EXPECT_EQ(v, 4095);
  EXPECT_FALSE(OctalToInt("", v));
  EXPECT_FALSE(OctalToInt("12a", v));
  // 9 is no octal digit. An empty text, a letter and a leading blank are refused as well, rather
  // than read in part.
  EXPECT_FALSE(OctalToInt("0019", v));
  EXPECT_FALSE(OctalToInt(" 017", v));
}

TEST_F(Seabed, ControlledSimulatorFeed) {
  Brand("Seascan");
  Mark();
  // Both inputs fit square times 1000: 0.05 * 0.05 * 1000 = 2.5. Seascan scaling then gives 2499
  // and 1599.
  core->SetRHValues(0.05, 0.04);  // 2.5 and 1.6 before scaling
  EXPECT_EQ(+rec_->Roughness, 2499);
  EXPECT_EQ(+rec_->Hardness, 1599);
  EXPECT_EQ(+rec_->RHDepth, 0);
  // No RoxAnn sounder is chosen here, so the zero depth stays in RHDepth and does not reach the
  // depth filter.
  EXPECT_FALSE(core->DepthReceived());
}

TEST_F(Seabed, ControlledSimulatorDepthFollowsTheActiveSounder) {
  // Secondary RoxAnn active: the zero depth goes to the depth filter.
  settings_.cbxSndTalker2 = ItemIndex(items::SndTalker2, "RoxAnn");
  // false makes the secondary sounder the active one.
  core->SelectDepthSource(false);
  core->SetRHValues(0.05, 0.04);
  EXPECT_TRUE(core->DepthReceived());
  EXPECT_TRUE(core->Status1() & 8);  // 0 m is outside the acceptance window

  // Primary RoxAnn but the secondary sounder active: no depth.
  Restart([](LoggerSettings& s) {
    s.cbxSndTalker = ItemIndex(items::SndTalker, "RoxAnn");
    s.cbxSndTalker2 = ItemIndex(items::SndTalker2, "SD");
  });
  core->SelectDepthSource(false);
  core->SetRHValues(0.05, 0.04);
  // What counts is the sounder in use, not whether RoxAnn is set up somewhere: the active one is
  // SD.
  EXPECT_FALSE(core->DepthReceived());
}

}  // namespace
