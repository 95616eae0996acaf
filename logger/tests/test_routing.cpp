// Routing of sentences to decoders and what each publishes in the ship record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "logger/tests/LoggerTestSupport.h"

namespace {

using namespace hx;
using hx::testing::CoreTest;
using hx::testing::Nmea;

// Feeds NMEA sentences to a live core and checks where each one ends up. The tests change
// settings_ directly and the next sentence already obeys the change, so no reload stands between a
// choice and its effect. Results are read in three places: the ship record through rec_, the label
// texts through Text, and core_->calls, which lists the hand-overs to decoders and logs in the
// order they happened. FeedN takes the sentence body alone, Feed a complete line. The two table
// tests rebuild the whole fixture for each row, so that nothing published by one row can satisfy
// the next.
class Routing : public CoreTest {};

// Motion sentences: each source choice, each talker, the field read.
struct MotionCase {
  // Runs on the settings of a core that is already built, after the row's SetUp.
  std::function<void(LoggerSettings&)> setup;
  std::string body;  // without "$" and checksum
  // A pointer to member lets one table check Heading, COG and SOG with the same loop.
  float TShipRecord::*field;
  // An expected 0 means that the sentence must not be taken: the field of a fresh record stays as
  // it was.
  float expected;
};

TEST_F(Routing, HeadingCogSogFromEveryChosenSource) {
  using items::Heading;
  // Looks the item up by its text, so a row does not depend on positions in the list. The returned
  // setter outlives this call, and the capture by value copies the list into it instead of keeping
  // a reference.
  auto pick = [](int LoggerSettings::*m, const std::vector<std::string>& l, const char* item) {
    return [=](LoggerSettings& s) { s.*m = ItemIndex(l, item); };
  };
  // The VTG rows come in pairs: with 054.7 in the first field that value is taken, and with the
  // field empty the third one, 034.4, stands in. The rows that expect 0 give a sentence whose
  // talker or type is not the chosen one, such as GPRMC while the position talker is II.
  const MotionCase cases[] = {
      // heading
      {pick(&LoggerSettings::cbxHeading, Heading, "VTG"), "GPVTG,054.7,T,034.4,M,005.5,N,010.2,K", &TShipRecord::Heading, 54.7f},
      {pick(&LoggerSettings::cbxHeading, Heading, "VTG"), "GPVTG,,T,034.4,M,005.5,N,010.2,K", &TShipRecord::Heading, 34.4f},
      {pick(&LoggerSettings::cbxHeading, Heading, "RMC"),
       "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", &TShipRecord::Heading, 84.4f},
      {pick(&LoggerSettings::cbxHeading, Heading, "GPHDT"), "GPHDT,274.1,T", &TShipRecord::Heading, 274.1f},
      {pick(&LoggerSettings::cbxHeading, Heading, "HEHDT"), "HEHDT,12.5,T", &TShipRecord::Heading, 12.5f},
      {pick(&LoggerSettings::cbxHeading, Heading, "HCHDT"), "HCHDT,90.0,T", &TShipRecord::Heading, 90.f},
      {pick(&LoggerSettings::cbxHeading, Heading, "AGHDT"), "AGHDT,91.0,T", &TShipRecord::Heading, 91.f},
      {pick(&LoggerSettings::cbxHeading, Heading, "AGVHW"), "AGVHW,92.0,T,,M,5.0,N,9.3,K", &TShipRecord::Heading, 92.f},
      {pick(&LoggerSettings::cbxHeading, Heading, "APHDG"), "APHDG,93.0,,,,", &TShipRecord::Heading, 93.f},
      {pick(&LoggerSettings::cbxHeading, Heading, "APHDT"), "APHDT,94.0,T", &TShipRecord::Heading, 94.f},
      {pick(&LoggerSettings::cbxHeading, Heading, "APHDM"), "APHDM,123.4,M", &TShipRecord::Heading, 123.4f},
      // course over ground
      {pick(&LoggerSettings::cbxCOG, Heading, "RMC"),
       "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", &TShipRecord::COG, 84.4f},
      {pick(&LoggerSettings::cbxCOG, Heading, "VTG"), "GPVTG,054.7,T,034.4,M,005.5,N,010.2,K", &TShipRecord::COG, 54.7f},
      {pick(&LoggerSettings::cbxCOG, Heading, "VTG"), "GPVTG,,T,034.4,M,005.5,N,010.2,K", &TShipRecord::COG, 34.4f},
      {pick(&LoggerSettings::cbxCOG, Heading, "HCHDT"), "HCHDT,45.0,T", &TShipRecord::COG, 45.f},
      // speed over ground, knots
      {pick(&LoggerSettings::cbxSOG, items::SOG, "VTG"), "GPVTG,054.7,T,034.4,M,005.5,N,010.2,K", &TShipRecord::SOG, 5.5f},
      {pick(&LoggerSettings::cbxSOG, items::SOG, "RMC"),
       "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", &TShipRecord::SOG, 22.4f},
      // other position talkers
      {[](LoggerSettings& s) { s.cbxPosTalker = ItemIndex(items::PosTalker, "IN"); }, "INHDT,1.0,T",
       &TShipRecord::Heading, 0.f},
      {[](LoggerSettings& s) {
         // Both choices are needed here: EC admits the talker and VTG makes it the speed source,
         // so ECVTG gives 7.5 knots.
         s.cbxPosTalker = ItemIndex(items::PosTalker, "EC");
         s.cbxSOG = ItemIndex(items::SOG, "VTG");
       },
       "ECVTG,054.7,T,034.4,M,007.5,N,010.2,K", &TShipRecord::SOG, 7.5f},
      {[](LoggerSettings& s) { s.cbxPosTalker = ItemIndex(items::PosTalker, "II"); },
       "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", &TShipRecord::SOG, 0.f},
  };
  for (const auto& c : cases) {
    // gtest has already run SetUp before the test body, so each row first takes that fixture down.
    // The fixture of the last row is left for gtest's own TearDown.
    TearDown();
    settings_ = LoggerSettings();
    SetUp();
    c.setup(settings_);
    FeedN(c.body);
    // The record is packed: the field is copied out, not loaded as a float.
    float value = 0;
    std::memcpy(&value, &(rec_->*(c.field)), sizeof value);
    EXPECT_FLOAT_EQ(value, c.expected) << c.body;
  }
}

// The item APHDM names its talker itself, so the sentence is taken although the position talker is
// IN.
TEST_F(Routing, OwnTalkerHeadingIgnoresThePositionTalker) {
  settings_.cbxHeading = ItemIndex(items::Heading, "APHDM");
  settings_.cbxPosTalker = ItemIndex(items::PosTalker, "IN");
  FeedN("APHDM,123.4,M");
  EXPECT_FLOAT_EQ(rec_->Heading, 123.4f);
  EXPECT_EQ(Text(LoggerText::txtHeading), "123.4");
  // The last heading is kept in whole degrees, 123 for 123.4, while the record and the label keep
  // the decimal.
  EXPECT_EQ(core_->LastHeading(), 123);
  EXPECT_TRUE(core_->HeadingCurrent());
}

// With the check in force a V status stops position, speed, course, heading and date together, not
// just the position.
TEST_F(Routing, RmcWarningStatusBlocksEverythingUnlessIgnored) {
  settings_.chkIgnoreRMCCheck = false;
  settings_.cbxDateTime = ItemIndex(items::DateTimeSrc, "RMC");
  FeedN("GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
  // The unary plus makes a copy of the value. EXPECT_EQ takes its arguments by reference, and a
  // reference cannot be bound to a field of the packed record.
  EXPECT_EQ(+rec_->Latitude, 0);
  EXPECT_EQ(+rec_->SOG, 0);
  EXPECT_EQ(+rec_->COG, 0);
  EXPECT_EQ(+rec_->Heading, 0);
  EXPECT_EQ(+rec_->Year, 0);
  EXPECT_EQ(Text(LoggerText::lblWarning), "RMC NMEA warning detected. V");
  // Status1 starts at 6, which is bits 1 and 2, so bit 1 is already set before the sentence; a
  // blocked RMC leaves it set.
  EXPECT_TRUE(Bit1(1));
  // Ignored warning flag: taken, and the label keeps the warning.
  settings_.chkIgnoreRMCCheck = true;
  FeedN("GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
  // 4807.038 is 48 degrees and 7.038 minutes: 48 + 7.038 / 60 = 48.1173.
  EXPECT_NEAR(rec_->Latitude, 48.1173, 1e-4);
  EXPECT_FLOAT_EQ(rec_->SOG, 22.4f);
  EXPECT_EQ(Text(LoggerText::lblWarning), "RMC NMEA warning detected. V");
  // Only the status letter matters for the label: the first sentence with A empties it.
  FeedN("GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
  EXPECT_EQ(Text(LoggerText::lblWarning), "");
}

TEST_F(Routing, ChecksumsAreCheckedWhenAsked) {
  settings_.cbxHeading = ItemIndex(items::Heading, "GPHDT");
  // The characters between $ and * combine by exclusive or to 04, so 00 is a wrong checksum. The
  // status text still changes, because it tells that data arrive and not that they were used.
  Feed("$GPHDT,10.0,T*00");
  EXPECT_EQ(+rec_->Heading, 0);
  EXPECT_EQ(Text(LoggerText::lblLastStatus), "Data incoming");
  EXPECT_EQ(Text(LoggerText::lblLastFlag), "");  // not decoded, not published
  settings_.chkCheckSum = false;
  // The same line again: the setting alone decides whether it is decoded.
  Feed("$GPHDT,10.0,T*00");
  EXPECT_FLOAT_EQ(rec_->Heading, 10.f);
}

// A line with a wrong checksum is recorded but is not entered as missed, although no decoder used
// it. A good line that nobody uses is entered in both, the missed log first.
TEST_F(Routing, RecorderGetsEveryLineAndMissedLogOnlyUnhandled) {
  settings_.chkMissedData = true;
  const std::string bad = "$GPHDT,10.0,T*00";
  core_->ProcessSentence(0, bad, true, false);
  const std::string other = Nmea("XXYYY,1,2");
  core_->ProcessSentence(0, other, true, true);
  const std::string gga = Nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  // With GGA as the source a decoder uses this line, which keeps it out of the missed log.
  settings_.cbxPosSource = ItemIndex(items::PosSource, "GGA");
  core_->ProcessSentence(0, gga, true, false);
  const std::vector<std::string> want = {"Record(" + bad + ")", "Missed(" + other + ")", "Record(" + other + ")",
                                         "Record(" + gga + ")"};
  // Comparing the whole list checks the order and also that there were no further calls.
  EXPECT_EQ(core_->calls, want);
  EXPECT_EQ(Text(LoggerText::lblLastStatus), "Data incoming");
  EXPECT_EQ(Text(LoggerText::StatusBarPanel1), "Data incoming");
}

TEST_F(Routing, StatusTextsAndEmptyLines) {
  // A line of blanks and line ends is dropped before the status text, the recorder and the talker
  // list.
  core_->ProcessSentence(0, "  \r\n", true, true);
  EXPECT_TRUE(core_->calls.empty());
  EXPECT_EQ(Text(LoggerText::lblLastStatus), "");
  // The third argument chooses the text: false gives the simulation wording, true "Data incoming".
  // The label and the status bar spell it with different capitals.
  core_->ProcessSentence(0, Nmea("XXYYY"), false, true);
  EXPECT_EQ(Text(LoggerText::lblLastStatus), "Simulation running");
  EXPECT_EQ(Text(LoggerText::StatusBarPanel1), "Simulation Running");
  core_->ProcessSentence(0, Nmea("XXYYY"), false, true);
  EXPECT_EQ(view_.Writes(LoggerText::lblLastStatus), 1);  // written only on change
  // The list is a set, so two equal sentences leave one entry.
  EXPECT_EQ(core_->TalkerList(), (std::set<std::string>{"$XXYYY"}));
}

TEST_F(Routing, StatusWordsStartAtSixAndArePublished) {
  EXPECT_EQ(core_->Status1(), 6);
  EXPECT_EQ(core_->Status2(), 0);
  core_->PublishStatus();
  EXPECT_EQ(Text(LoggerText::lblLastFlag), "F1:6 F2:0");
  EXPECT_EQ(Text(LoggerText::edtFlags), "6");
  EXPECT_EQ(Text(LoggerText::edtFlags2), "0");
  EXPECT_EQ(+rec_->Status1, 6);
  // The status words hold eight bits. Bit 9 is outside and changes nothing, and a ninth bit in the
  // input is cut off: 0x1FF without bit 0 is 0x1FE, which comes back as 0xFE.
  EXPECT_EQ(SetStatusBit(0xFF, 9), 0xFF);
  EXPECT_EQ(SetStatusBit(0x1FF, 3), 0xFF);
  EXPECT_EQ(ClearStatusBit(0x1FF, 0), 0xFE);
}

// Empty GGA and GLL sentences and an RMC with V are passed over, since they show a talker but no
// fix. The depth sentence carries no fix to test and goes straight to the detection.
TEST_F(Routing, AutoDetectionSkipsNoFixSentences) {
  core_->autoDetecting = true;
  settings_.chkIgnoreRMCCheck = false;
  FeedN("GPGGA,,,");
  FeedN("GPGLL,,");
  FeedN("GPRMC,1,V,");
  FeedN("GPRMC,1,A,");
  FeedN("SDDBT,1,f,,,,");
  EXPECT_EQ(core_->calls, (std::vector<std::string>{"Auto($GPRMC)", "Auto($SDDBT)"}));
}

TEST_F(Routing, GgaWithoutFixRaisesThePositionBit) {
  settings_.cbxPosSource = ItemIndex(items::PosSource, "GGA");
  // The bit is set from the start, so it is cleared first; otherwise the check below would pass
  // without the sentence.
  core_->SetStatus1Bit(1, false);
  FeedN("GPGGA,,,");
  EXPECT_TRUE(Bit1(1));
  EXPECT_EQ(Text(LoggerText::txtLat), "");
}

TEST_F(Routing, RadarNetAndSeabedRowsReachTheirDecoders) {
  struct Case {
    std::function<void(LoggerSettings&)> setup;
    std::string sentence;
    std::vector<std::string> calls;
  };
  // NetType and the preset's talkers and sentences are separate settings, so a row sets both.
  auto net = [](int type) { return [=](LoggerSettings& s) { s.NetType = type; ApplyNetPreset(s, type); }; };
  // An empty list means that no decoder may be called. The expected texts also fix the argument
  // order, which can differ from the sentence: RATTM gives speed 7.0 before course 120.0, Arpa
  // gets the course first. IIDBT uses the metres, 12.2, and falls back to the feet, 40.0 f, when
  // they are empty. NetHeight gets 1 as its last argument when the sentence has a second distance,
  // as in 8.5 and 12.0 from IIHFB, and 0 when it has not. For PFEC a V after a value turns that
  // value into 0.
  const Case cases[] = {
      {[](LoggerSettings&) {}, Nmea("RATTM,03,1.5,45.0,T,7.0,120.0,T,0.5,12.0,N,TGT,T,,"),
       {"Arpa(03,1.5,45.0,120.0,7.0,0.5,12.0)"}},
      {[](LoggerSettings& s) { s.edtArpa = "$XXTTM"; }, Nmea("RATTM,03,1.5"), {}},
      {net(1), Nmea("IIGLL,1,N,2,E"), {"ITI($II)"}},
      {net(1), Nmea("PSIMP,D1"), {"ITI($PS)"}},
      {net(1), Nmea("IIHFB,1,M,2,M", "@"), {"ITI(@II)"}},
      {net(7), Nmea("NTTRL,1,2"), {"Notus($NTTRL)"}},
      {net(7), Nmea("NTXXX,1,2"), {}},
      {net(0), Nmea("IIGLL,5700.1,N,00500.2,E"), {"NetPos(5700.1,N,00500.2,E)"}},
      {[=](LoggerSettings& s) {
         // The preset goes first, so that the three choices below stand whatever it writes. One
         // N3D sentence then feeds four decoders: position, depth from field 5, height from field
         // 8 and heading from field 7.
         net(6)(s);
         s.cbxNetHeightTalker = ItemIndex(items::NetTalker, "NT");
         s.cbxNetDepthTalker = ItemIndex(items::NetDepthTalker, "NT");
         s.cbxNetHeading = ItemIndex(items::NetHeading, "N3D");
       },
       Nmea("NTN3D,5700.1,N,00500.2,E,12.5,1,270.0,9.5,0,0,+7.5"),
       {"NetPos(5700.1,N,00500.2,E)", "NetDepth(12.5,M)", "NetHeight(9.5,0,0)", "NetHeading(270.0)"}},
      {net(0), Nmea("IIDBT,40.0,f,12.2,M,6.6,F"), {"NetDepth(12.2,M)"}},
      {net(0), Nmea("IIDBT,40.0,f,,M,6.6,F"), {"NetDepth(40.0,f)"}},
      {net(2), Nmea("SMDBS,,,45.0,M,,"), {"NetDepth(45.0,M)"}},
      {[](LoggerSettings& s) { s.cbxNetDepth = ItemIndex(items::NetDepth, "DPT"); }, Nmea("IIDPT,33.0,0.5"),
       {"NetDepth(33.0,M)"}},
      {net(8), Nmea("01TED,21.0,M"), {"NetDepth(21.0,M)"}},
      {net(5), Nmea("IISAL,1,2"), {}},
      {net(0), Nmea("XXCLR,1,7.5"), {"NetHeight(7.5,0,0)"}},
      {net(0), Nmea("IIHFB,12.0,M,8.5,M"), {"NetHeight(8.5,12.0,1)"}},
      {[](LoggerSettings& s) { s.cbxNetHeightTalker = ItemIndex(items::NetTalker, "XX"); }, Nmea("XXHGT,1,4.5"),
       {"NetOpening(4.5)"}},
      {[](LoggerSettings& s) { s.cbxNetHeight = ItemIndex(items::NetHeight, "HGT"); }, Nmea("IIHGT,3.0,M,6.0"),
       {"NetHeight(6.0,3.0,1)"}},
      {net(8), Nmea("01TEH,5.5"), {"NetHeight(5.5,0,0)"}},
      {net(0), Nmea("IITDS,55.0,M"), {"NetSpread(55.0,M)"}},
      {net(8), Nmea("01DST,1,2,60.0,M"), {"NetSpread(60.0,M)"}},
      {[](LoggerSettings& s) { s.cbxRoughnessBrand = 1; s.cbxRoughness = 0; },
       Nmea("PSAP,1,01,3,55.2,M,6,0.52,8,1.7"), {"RH(01,55.2,0.52,1.7,M)"}},
      {[](LoggerSettings& s) { s.cbxRoughnessBrand = 4; s.cbxRoughness = 2; },
       Nmea("PFEC,SDbtm,2,44.0,4,5,6,0.7,A,9,1.8,A"), {"RH(5,44.0,1.8,0.7,M)"}},
      {[](LoggerSettings& s) { s.cbxRoughnessBrand = 4; s.cbxRoughness = 2; },
       Nmea("PFEC,sdbtm,2,44.0,4,5,6,0.7,V,9,1.8,V"), {"RH(5,44.0,0,0,M)"}},
      {[](LoggerSettings& s) { s.cbxRoughnessBrand = 3; }, "D1234 5678", {"RoxAnn(D1234 5678)"}},
      {[](LoggerSettings& s) { s.cbxRoughnessBrand = 2; }, Nmea("PJRCS,3,4"), {"JRC(3,4)"}},
      {[](LoggerSettings& s) { s.cbxRoughnessBrand = 0; }, Nmea("PJRCS,3,4"), {}},
  };
  for (const auto& c : cases) {
    // The rebuild also starts the list of calls afresh, which the comparison of whole lists below
    // depends on.
    TearDown();
    settings_ = LoggerSettings();
    SetUp();
    c.setup(settings_);
    Feed(c.sentence);
    EXPECT_EQ(core_->calls, c.calls) << c.sentence;
  }
}

// The number is read without its sign character, while the label shows the field as it came. The
// three readings differ, so a value left from an earlier step cannot pass for a new one.
TEST_F(Routing, NetTemperatureIsPublishedWithoutPlus) {
  FeedN("IIMTW,+7.5,C");
  EXPECT_FLOAT_EQ(rec_->WaterTemp, 7.5f);
  EXPECT_EQ(Text(LoggerText::txtNetTemp), "+7.5");
  settings_.NetType = 8;
  ApplyNetPreset(settings_, 8);
  FeedN("01TET,6.25");
  EXPECT_FLOAT_EQ(rec_->WaterTemp, 6.25f);
  // the 3D sentence carries the temperature in field 11
  settings_.NetType = 6;
  ApplyNetPreset(settings_, 6);
  FeedN("NTN3D,5700.1,N,00500.2,E,12.5,1,270.0,9.5,0,0,+8.5");
  EXPECT_FLOAT_EQ(rec_->WaterTemp, 8.5f);
}

TEST_F(Routing, RoughnessInputTurnsTheSensorWordOn) {
  settings_.cbxRoughnessBrand = ItemIndex(items::RoughnessBrand, "Seascan");
  EXPECT_EQ(+rec_->RHEnabled, 0);
  // This is not a roughness sentence: with a brand chosen, whichever sentence comes next switches
  // the word on.
  FeedN("XXYYY,1");
  EXPECT_EQ(+rec_->RHEnabled, 1);
  settings_.cbxRoughnessBrand = 0;
  // Bit 2 is the mask 4 checked below. It is set by hand so that the handler has something to
  // clear; it acts at once, without waiting for a sentence.
  core_->SetStatus2Bit(2, true);
  core_->RoughnessBrandChanged();
  EXPECT_EQ(+rec_->RHEnabled, 0);
  EXPECT_EQ(core_->Status2() & 4, 0);
}

}  // namespace
