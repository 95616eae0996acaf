// Trawl-net sensors: every monitor type's sentences through the dispatcher
// into the ship record, the Notus field map, the ITI prefixes, the net depth
// and height windows, net position, opening, spread and heading.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "logger/LoggerText.h"
#include "logger/tests/DecoderTestSupport.h"

namespace {

using namespace hx;
using hx::testing::DecoderTest;
using hx::testing::Nmea;

using Reader = std::function<double(const TShipRecord&)>;
// Each reader picks one field out of the ship record, so a table row can name the field it checks.
// A sentence that fills several fields appears in several rows, one per field.
const Reader kNetDepth = [](const TShipRecord& r) { return r.NetDepth; };
const Reader kNetHeight = [](const TShipRecord& r) { return r.NetHeight; };
const Reader kOpening = [](const TShipRecord& r) { return r.NetOpening; };
const Reader kSpread = [](const TShipRecord& r) { return r.NetSpread; };
const Reader kNetHeading = [](const TShipRecord& r) { return r.NetHeading; };
const Reader kTemp = [](const TShipRecord& r) { return r.WaterTemp; };
const Reader kNetLat = [](const TShipRecord& r) { return r.NetLatitude; };
const Reader kNetLon = [](const TShipRecord& r) { return r.NetLongitude; };

// Fixture for the net tests. Tests call Mark before feeding, so that a field the decoder left
// alone can be told from one it wrote.
class Net : public DecoderTest {
 protected:
  // Every net field at a value no sentence sends.
  void Mark() {
    // The mark is -1 and not 0, because 0 is a value the decoder can store: a depth of 0 is taken
    // when the window is off, and a height of 0 is taken even with the filter on.
    rec_->NetDepth = rec_->NetHeight = rec_->NetOpening = rec_->NetSpread = -1;
    rec_->NetHeading = rec_->WaterTemp = -1;
    rec_->NetLatitude = rec_->NetLongitude = -1;
    TNetSensorValues& v = rec_->NetValues;
    v.Ch19 = v.Ch20 = v.Ch21 = v.Ch22 = v.Ch23 = v.Ch28 = v.Ch29 = v.Ch30 = v.Ch31 = -1;
    v.Ch33 = v.Ch34 = v.Ch35 = v.Ch37 = -1;
    v.Ch24 = v.Ch25 = v.Ch32 = v.Ch36 = -1;
  }
};

// One row is one sentence, fed under one monitor type, and one record field to look at afterwards.
struct NetCase {
  int type;           // net monitor type, its preset applied
  std::string start;  // "$" or "@"
  std::string body;
  Reader read;
  double expected;  // NaN: left at -1
};

// NaN compares unequal to everything, itself included, so the loops below must ask std::isnan and
// cannot compare with kNone.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Shows which sentences each preset lets through and which it ignores. The same body can give a
// value under one type and nothing under another: IIDBS is ignored under type 0 but read under
// type 1, and IITDS needs the "@" start under type 1.
TEST_F(Net, SentencesOfEveryMonitorTypeThroughItsPreset) {
  // Positions arrive as degrees and minutes: 5830.000 is 58 + 30/60 = 58.5, negative for S, and
  // longitude is negative for W. Depths are stored in metres: 100 f is 100 * 0.3048 = 30.48, and
  // 10 F is 10 * 1.8288 = 18.288. A row expecting kNone checks that the sentence leaves the field
  // alone.
  const NetCase cases[] = {
      // 0 NMEA TLL: II talkers, GLL, MTW, HFB, DBT, TDS.
      {0, "$", "IIGLL,5830.000,N,00500.000,W", kNetLat, 58.5},
      {0, "$", "IIGLL,5830.000,N,00500.000,W", kNetLon, -5.0},
      {0, "$", "IIMTW,7.5,C", kTemp, 7.5},
      {0, "$", "IIHFB,12.0,M,8.5,M", kNetHeight, 8.5},
      {0, "$", "IIHFB,12.0,M,8.5,M", kOpening, 12.0},
      {0, "$", "IIDBT,,f,45.5,M,,F", kNetDepth, 45.5},
      {0, "$", "IIDBT,100,f,,M,,F", kNetDepth, 30.48},
      {0, "$", "IIDBT,,f,,M,10,F", kNetDepth, 18.288},
      {0, "$", "IIDBS,,f,45.5,M,,F", kNetDepth, kNone},  // DBT chosen
      {0, "$", "IITDS,85.0,M", kSpread, 85.0},
      {0, "$", "IIN3D,5830.000,N,00500.000,E,55,x,123,9,,,6.5", kNetLat, kNone},
      {0, "$", "XXCLR,x,4.5", kNetHeight, 4.5},
      {0, "$", "XXHGT,x,33.0", kOpening, kNone},  // height talker II, not XX
      // 1 Simrad ITI: own sentences only.
      {1, "$", "IIGLL,5830.000,S,00500.000,E", kNetLat, -58.5},
      {1, "$", "IIMTW,6.25,C", kTemp, 6.25},
      {1, "$", "IIDBS,,f,45.0,M,,F", kNetDepth, 45.0},
      {1, "$", "IIDBS,100,f,,M,,F", kNetDepth, 30.48},
      {1, "$", "IIDBS,,f,,M,10,F", kNetDepth, 18.288},
      {1, "@", "IIHFB,14.0,M,9.5,M", kNetHeight, 9.5},
      {1, "@", "IIHFB,14.0,M,9.5,M", kOpening, 14.0},
      {1, "@", "IITDS,80.0,M", kSpread, 80.0},
      {1, "@", "IITS2,81.0,M", kSpread, 81.0},
      {1, "$", "PSIMS1,a,b,c,d,e,f,82.0,M", kSpread, 82.0},
      {1, "$", "PSIMTH,15.0,M,10.5,M", kNetHeight, 10.5},
      {1, "$", "PSIMTH,15.0,M,10.5,M", kOpening, 15.0},
      {1, "$", "PSIMDE,a,b,c,d,271.0,f,250.0", kNetDepth, 250.0},
      {1, "$", "PSIMDE,a,b,c,d,271.0,f,250.0", kNetHeading, 271.0},
      {1, "$", "PSIMDE,a,b,c,d,,f,250.0", kNetHeading, kNone},
      {1, "$", "IITDS,85.0,M", kSpread, kNone},        // not an ITI sentence
      {1, "$", "XXCLR,x,4.5", kNetHeight, kNone},      // other monitors' rows are off
      {1, "$", "iiMTW,6.25,C", kTemp, kNone},          // prefix upper-cased, identifier exact
      // 2 Scanmar: net depth talker SM, DBS.
      {2, "$", "SMDBS,,,45.0,M,,", kNetDepth, 45.0},
      {2, "$", "IIDBS,,,45.0,M,,", kNetDepth, kNone},
      {2, "$", "IIHFB,12.0,M,8.5,M", kNetHeight, 8.5},
      // 3 Furuno CN22: N3D for temperature, height and depth.
      {3, "$", "IIN3D,5830.000,N,00500.000,E,55.5,x,123,9.5,,,6.5", kNetDepth, 55.5},
      {3, "$", "IIN3D,5830.000,N,00500.000,E,55.5,x,123,9.5,,,6.5", kNetHeight, 9.5},
      {3, "$", "IIN3D,5830.000,N,00500.000,E,55.5,x,123,9.5,,,6.5", kTemp, 6.5},
      {3, "$", "IIN3D,5830.000,N,00500.000,E,55.5,x,123,9.5,,,6.5", kNetLat, kNone},  // GLL chosen
      {3, "$", "IIN3D,5830.000,N,00500.000,E,55.5,x,123,9.5,,,6.5", kNetHeading, kNone},
      // 4 Pacha: as NMEA TLL.
      {4, "$", "IIDBT,,f,47.0,M,,F", kNetDepth, 47.0},
      // 5 NetLink: SAL gives no depth.
      {5, "$", "IISAL,,f,47.0,M,,F", kNetDepth, kNone},
      {5, "$", "IIHFB,12.0,M,8.5,M", kNetHeight, 8.5},
      // 6 NetView 3D: position and temperature from $NTN3D, depth and height from $IIN3D.
      {6, "$", "NTN3D,5830.000,N,00500.000,E,55.5,x,123,9.5,,,6.5", kNetLat, 58.5},
      {6, "$", "NTN3D,5830.000,N,00500.000,E,55.5,x,123,9.5,,,6.5", kTemp, 6.5},
      {6, "$", "NTN3D,5830.000,N,00500.000,E,55.5,x,123,9.5,,,6.5", kNetDepth, kNone},
      {6, "$", "IIN3D,5830.000,N,00500.000,E,55.5,x,123,9.5,,,6.5", kNetDepth, 55.5},
      {6, "$", "IIN3D,5830.000,N,00500.000,E,55.5,x,123,9.5,,,6.5", kNetHeight, 9.5},
      // 7 Notus: its own sentences only.
      {7, "$", "NTTRL,85.0,M,12.0,M,300.0,M,20.0,M,7,8,9.5", kSpread, 85.0},
      {7, "$", "NTMTW,8.5,C", kTemp, 8.5},
      {7, "$", "IIDBT,,f,45.5,M,,F", kNetDepth, kNone},
      {7, "$", "XXCLR,x,4.5", kNetHeight, kNone},
      // 8 Marport: talker 01, TET, TEH, TED, DST.
      {8, "$", "01GLL,5830.000,N,00500.000,E", kNetLat, 58.5},
      {8, "$", "01TET,5.5", kTemp, 5.5},
      {8, "$", "01TEH,7.5", kNetHeight, 7.5},
      {8, "$", "01TED,300.5", kNetDepth, 300.5},
      {8, "$", "01DST,a,b,85.5,M", kSpread, 85.5},
      {8, "$", "01TDS,85.0,M", kSpread, kNone},
  };
  for (const auto& c : cases) {
    // A fresh start for each row keeps depths and heights of earlier rows out of the filter
    // windows, where they could get this row's value rejected.
    Restart();
    core->NetTypeClick(c.type);
    // Mark has to come after the preset and before the sentence, so that -1 is what the sentence
    // finds.
    Mark();
    FeedN(c.body, c.start);
    const double got = c.read(*rec_);
    // An untouched field still holds exactly -1, while converted values such as 30.48 need a
    // tolerance for rounding.
    if (std::isnan(c.expected)) EXPECT_EQ(got, -1) << c.type << " " << c.body;
    else EXPECT_NEAR(got, c.expected, 1e-4) << c.type << " " << c.body;
  }
}

TEST_F(Net, NetHeadingAndOpeningSentencesOfOtherMonitors) {
  core->NetTypeClick(0);
  // These choices are made after NetTypeClick, since the preset sets them too. With the plain
  // preset of type 0 the same XXHGT sentence is ignored, as the table above shows; choosing talker
  // XX makes it count.
  settings_.cbxNetHeading = ItemIndex(items::NetHeading, "N3D");
  settings_.cbxNetHeightTalker = ItemIndex(items::NetTalker, "XX");
  Mark();
  // The depth, 55.5, comes before the heading, 123.5, and the height, 9.5, follows it. The values
  // differ, so reading a neighbouring field would show up.
  FeedN("IIN3D,5830.000,N,00500.000,E,55.5,x,123.5,9.5,,,6.5");
  EXPECT_FLOAT_EQ(rec_->NetHeading, 123.5f);
  EXPECT_EQ(Text(LoggerText::txtNetheading), "123.5");
  FeedN("XXHGT,x,33.0");
  EXPECT_FLOAT_EQ(rec_->NetOpening, 33.0f);
  EXPECT_EQ(Text(LoggerText::txtNetOpening), "33.0");
}

TEST_F(Net, NotusFieldMap) {
  core->NetTypeClick(7);
  Mark();
  // Five values, each followed by its unit, go to Ch19 to Ch23 in order. The text boxes show the
  // numbers as they were sent.
  FeedN("NTDDT,1.5,M,2.5,M,3.5,M,4.5,M,5.5,M");
  // A reference into the record, so the checks further down see what later sentences write without
  // fetching it again.
  const TNetSensorValues& v = rec_->NetValues;
  EXPECT_FLOAT_EQ(v.Ch19, 1.5f);
  EXPECT_FLOAT_EQ(v.Ch20, 2.5f);
  EXPECT_FLOAT_EQ(v.Ch21, 3.5f);
  EXPECT_FLOAT_EQ(v.Ch22, 4.5f);
  EXPECT_FLOAT_EQ(v.Ch23, 5.5f);
  EXPECT_EQ(Text(LoggerText::edtPortDoor), "1.5");
  EXPECT_EQ(Text(LoggerText::edtInnerPort), "2.5");
  EXPECT_EQ(Text(LoggerText::edtClump), "3.5");
  EXPECT_EQ(Text(LoggerText::edtInnerStarb), "4.5");
  EXPECT_EQ(Text(LoggerText::edtStarbDoor), "5.5");

  // Four values with units come first, in the order spread, height, depth, opening. Two whole
  // numbers and a decimal without units follow, for Ch24, Ch25 and Ch28.
  FeedN("NTTRL,85.0,M,12.0,M,300.0,M,20.0,M,7,8,9.5");
  EXPECT_FLOAT_EQ(rec_->NetSpread, 85.0f);
  EXPECT_EQ(Text(LoggerText::txtNetSpread), "85.0 M");
  EXPECT_FLOAT_EQ(rec_->NetHeight, 12.0f);
  EXPECT_FLOAT_EQ(rec_->NetDepth, 300.0f);
  EXPECT_FLOAT_EQ(rec_->NetOpening, 20.0f);
  EXPECT_EQ(v.Ch24, 7);
  EXPECT_EQ(v.Ch25, 8);
  EXPECT_FLOAT_EQ(v.Ch28, 9.5f);

  FeedN("NTTRP,10.5,M,11.5,M,12.5,M,13");
  EXPECT_FLOAT_EQ(v.Ch29, 10.5f);
  EXPECT_FLOAT_EQ(v.Ch30, 11.5f);
  EXPECT_FLOAT_EQ(v.Ch31, 12.5f);
  // The third value of NTTRP is stored twice, in Ch31 and as the net opening, so it replaces the
  // 20.0 that NTTRL left there.
  EXPECT_FLOAT_EQ(rec_->NetOpening, 12.5f);
  EXPECT_EQ(v.Ch32, 13);
  EXPECT_EQ(Text(LoggerText::edtSpreadPort), "10.5");

  FeedN("NTTRS,20.5,M,21.5,M,22.5,M,23");
  EXPECT_FLOAT_EQ(v.Ch33, 20.5f);
  EXPECT_FLOAT_EQ(v.Ch34, 21.5f);
  EXPECT_FLOAT_EQ(v.Ch35, 22.5f);
  // NTTRS writes the opening as well. After NTTRL, NTTRP and NTTRS the field holds the value of
  // whichever came last, here 22.5.
  EXPECT_FLOAT_EQ(rec_->NetOpening, 22.5f);
  EXPECT_EQ(v.Ch36, 23);
  EXPECT_EQ(Text(LoggerText::edtSpreadStarb), "20.5");
  // The port values stay where they were.
  EXPECT_FLOAT_EQ(v.Ch29, 10.5f);
  EXPECT_FLOAT_EQ(v.Ch31, 12.5f);

  FeedN("NTMTW,8.5,C");
  EXPECT_FLOAT_EQ(rec_->WaterTemp, 8.5f);
  FeedN("NTWGS,3.25");
  EXPECT_FLOAT_EQ(v.Ch37, 3.25f);
  // The identifier is upper-cased before it is matched.
  FeedN("ntwgs,4.75");
  EXPECT_FLOAT_EQ(v.Ch37, 4.75f);
}

// Each field is judged on its own: a bad one keeps its old value in the record, and the good ones
// in the same sentence are still stored.
TEST_F(Net, NotusSkipsFieldsThatAreNotNumbers) {
  core->NetTypeClick(7);
  Mark();
  // The first value is text and the third is empty, so Ch19 and Ch21 keep the mark while their
  // neighbours are written. The text box for Ch19 stays empty too.
  FeedN("NTDDT,abc,M,2.5,M,,M,4.5,M,5.5,M");
  // The unary plus makes a temporary copy of the value, so EXPECT_EQ, which takes its arguments by
  // reference, does not bind to the record field itself.
  EXPECT_EQ(+rec_->NetValues.Ch19, -1);
  EXPECT_EQ(Text(LoggerText::edtPortDoor), "");
  EXPECT_FLOAT_EQ(rec_->NetValues.Ch20, 2.5f);
  EXPECT_EQ(+rec_->NetValues.Ch21, -1);
  EXPECT_FLOAT_EQ(rec_->NetValues.Ch23, 5.5f);

  // Field 5 empty: no net depth, the rest still published.
  FeedN("NTTRL,85.0,M,12.0,M,,M,20.0,M,7,8,9.5");
  EXPECT_EQ(+rec_->NetDepth, -1);
  EXPECT_FLOAT_EQ(rec_->NetSpread, 85.0f);
  EXPECT_FLOAT_EQ(rec_->NetHeight, 12.0f);
  EXPECT_EQ(+rec_->NetValues.Ch24, 7);
  EXPECT_EQ(+rec_->NetValues.Ch25, 8);

  // An opening that is not a number leaves the opening alone; an integer
  // field with a fraction is not a whole number.
  FeedN("NTTRL,86.0,M,13.0,M,,M,x,M,7.5,9,");
  // 20.0 is left from the sentence before. The height moving from 12.0 to 13.0 shows that this
  // sentence was processed and only its opening was skipped.
  EXPECT_FLOAT_EQ(rec_->NetOpening, 20.0f);
  EXPECT_FLOAT_EQ(rec_->NetHeight, 13.0f);
  EXPECT_EQ(+rec_->NetValues.Ch24, 7);
  EXPECT_EQ(+rec_->NetValues.Ch25, 9);
  // The last field is empty, so Ch28 keeps the earlier 9.5.
  EXPECT_FLOAT_EQ(rec_->NetValues.Ch28, 9.5f);

  // Notus writes its own openings without the 0..100 limit.
  FeedN("NTTRL,86.0,M,13.0,M,,M,120,M,7,9,");
  // DecodeNetOpening turns the same 120 down, so this path must not be routed through it.
  EXPECT_FLOAT_EQ(rec_->NetOpening, 120.0f);
}

// ----------------------------------------------------------- net depth ring

TEST_F(Net, DepthWindowRejectsAndRecovers) {
  // A window of three values with an allowed deviation of 20, and five rejections in a row before
  // a new level is believed.
  settings_.edtNetLast = 3;
  settings_.edtNetWithin = 20;
  settings_.edtNetRecover = 5;
  // These three fill the window. The 80 that follows is at least 28 away from each of them, so it
  // is outside the allowed 20.
  for (const char* d : {"50", "52", "51"}) core->FilterNetDepth(d, "M");
  EXPECT_FLOAT_EQ(rec_->NetDepth, 51.f);
  EXPECT_FALSE(core->Status2() & 1);
  for (int i = 1; i <= 5; ++i) {
    core->FilterNetDepth("80", "M");
    EXPECT_FLOAT_EQ(rec_->NetDepth, 51.f) << i;
    // Bit 0 of the second status word says that the latest net depth was rejected. The record
    // keeps the last good depth, 51, while the display shows the 80.00 that came in.
    EXPECT_TRUE(core->Status2() & 1) << i;
    EXPECT_EQ(Text(LoggerText::txtNetDepth), "80.00");
  }
  // The fifth rejection used up the allowance, so the sixth 80 is taken as the new depth and
  // clears the bit.
  core->FilterNetDepth("80", "M");
  EXPECT_FLOAT_EQ(rec_->NetDepth, 80.f);
  EXPECT_FALSE(core->Status2() & 1);
  // Published as the record's status word.
  core->PublishStatus();
  EXPECT_FALSE(Bit2(0));
}

TEST_F(Net, DepthBoundsWithAndWithoutTheWindow) {
  struct Case {
    bool window;
    const char* value;
    const char* unit;
    double expected;  // NaN: rejected
  };
  // With the window on both limits are exclusive: 0 and 3000 are rejected and 2999.5 passes. With
  // it off, 0 and 3000 are both stored. The limits apply to metres, after the conversion from f or
  // F.
  const Case cases[] = {
      {true, "3000", "M", kNone},   {false, "3000", "M", 3000}, {true, "0", "M", kNone},
      {false, "0", "M", 0},         {true, "2999.5", "M", 2999.5}, {true, "abc", "M", kNone},
      {true, "-5", "M", kNone},     {true, "100", "f", 30.48},  {true, "10", "F", 18.288},
  };
  for (const auto& c : cases) {
    Restart([&](LoggerSettings& s) { s.chkNetDepthWindow = c.window; });
    Mark();
    core->FilterNetDepth(c.value, c.unit);
    if (std::isnan(c.expected)) {
      EXPECT_EQ(+rec_->NetDepth, -1) << c.value;
      EXPECT_TRUE(core->Status2() & 1) << c.value;
    } else {
      EXPECT_NEAR(rec_->NetDepth, c.expected, 1e-3) << c.value;
      EXPECT_FALSE(core->Status2() & 1) << c.value;
    }
    // A rejected value, even "abc", still counts as a handled sentence and as a received depth.
    // Only the record and status bit 0 tell rejection from acceptance.
    EXPECT_TRUE(core->SentenceHandled());
    EXPECT_TRUE(core->NetFlags().depth);
  }
}

// Two bits keep silence apart from bad data. Bit 5, value 32, is cleared by the arrival of a depth
// of any quality, while bit 0 reports that this one, 5000, was out of bounds.
TEST_F(Net, AnyNetDepthClearsNoNetDepth) {
  core->SetStatus2Bit(5, true);
  core->FilterNetDepth("5000", "M");  // rejected, still received
  EXPECT_FALSE(core->Status2() & 32);
  EXPECT_TRUE(core->Status2() & 1);
}

TEST_F(Net, RecoverZeroOrLoweredRestartsTheRing) {
  settings_.edtNetLast = 3;
  settings_.edtNetWithin = 20;
  // Zero does not mean that an outlier is taken at once. The first 200 is still rejected, but that
  // rejection already restarts the ring, so the second 200 passes; with a setting of 5 it would be
  // the sixth.
  settings_.edtNetRecover = 0;
  for (const char* d : {"50", "52", "51"}) core->FilterNetDepth(d, "M");
  core->FilterNetDepth("200", "M");
  EXPECT_FLOAT_EQ(rec_->NetDepth, 51.f);
  // The rejection restarted the ring: the next value is taken.
  core->FilterNetDepth("200", "M");
  EXPECT_FLOAT_EQ(rec_->NetDepth, 200.f);

  // A running count above a lowered setting restarts at the next rejection.
  Restart([](LoggerSettings& s) {
    s.edtNetLast = 3;
    s.edtNetWithin = 20;
    s.edtNetRecover = 10;
  });
  Mark();
  for (const char* d : {"50", "52", "51"}) core->FilterNetDepth(d, "M");
  for (int i = 0; i < 4; ++i) core->FilterNetDepth("200", "M");
  // Four rejections have been counted under the limit of 10, so the count is already past the new
  // limit of 2. The fifth 200 is rejected and restarts the ring, and the sixth is stored. A
  // comparison for equality with the setting would miss this, because the count has gone beyond
  // it.
  settings_.edtNetRecover = 2;
  core->FilterNetDepth("200", "M");
  EXPECT_FLOAT_EQ(rec_->NetDepth, 51.f);
  core->FilterNetDepth("200", "M");
  EXPECT_FLOAT_EQ(rec_->NetDepth, 200.f);
}

TEST_F(Net, RingLengthZeroOrAboveThirty) {
  // With length 0 there is no history to compare with, so jumps such as 50 to 900 to 10 are taken
  // as they come.
  settings_.edtNetLast = 0;
  for (const char* d : {"50", "900", "10", "2500"}) {
    core->FilterNetDepth(d, "M");
    EXPECT_FLOAT_EQ(rec_->NetDepth, logtext::NumberOrZero(d)) << d;
  }
  // The ring is still all zeros, so with length 0 the values are not even recorded.
  EXPECT_EQ(core->netDepthRing.values, (std::array<float, 31>{}));

  // The length asked for, 45, is more than the ring serves. After 30 heights of 20 the window must
  // already be at work: 50 is 30 away, over the allowed 10, and is rejected.
  Restart([](LoggerSettings& s) {
    s.edtHeightLast = 45;
    s.edtHeightWithin = 10;
  });
  for (int i = 0; i < 30; ++i) core->FilterNetHeight("20", "0", false);
  core->FilterNetHeight("50", "0", false);
  EXPECT_FLOAT_EQ(rec_->NetHeight, 20.f);
  EXPECT_TRUE(core->Status2() & 2);
}

TEST_F(Net, HeightWindow) {
  settings_.edtHeightLast = 3;
  settings_.edtHeightWithin = 10;
  settings_.edtHeightRecover = 5;
  // 0 is inside the filter's bounds.
  core->FilterNetHeight("0", "0", false);
  EXPECT_EQ(+rec_->NetHeight, 0);
  EXPECT_FALSE(core->Status2() & 2);
  // Three more heights push the 0 out of the window of three. Then 30 is at least 18 away from 10,
  // 11 and 12 and is rejected, which sets bit 1 of the second status word.
  for (const char* h : {"10", "11", "12"}) core->FilterNetHeight(h, "0", false);
  core->FilterNetHeight("30", "0", false);
  EXPECT_FLOAT_EQ(rec_->NetHeight, 12.f);
  EXPECT_TRUE(core->Status2() & 2);
  EXPECT_EQ(Text(LoggerText::txtNetHeight), "30.00");
  // 14 is within 10 of each value in the window. One good height clears the bit at once, without
  // waiting for the recover count.
  core->FilterNetHeight("14", "0", false);
  EXPECT_FLOAT_EQ(rec_->NetHeight, 14.f);
  EXPECT_FALSE(core->Status2() & 2);
  // The same 3000 is rejected here and stored below, where only the filter setting has changed.
  core->FilterNetHeight("3000", "0", false);
  EXPECT_TRUE(core->Status2() & 2);
  // Without the filter every height is taken.
  settings_.chkFilterCNBX = false;
  core->FilterNetHeight("3000", "0", false);
  EXPECT_FLOAT_EQ(rec_->NetHeight, 3000.f);
  EXPECT_FALSE(core->Status2() & 2);
  EXPECT_TRUE(core->NetFlags().height);
}

// ------------------------------------------------------------ net position

TEST_F(Net, PositionHemispheresAndRepeats) {
  Mark();
  // X is no hemisphere, so the whole position is refused and bit 4, value 16, is set. The display
  // still shows the text as received.
  core->FilterNetPosition("5830.000", "X", "00500.000", "E");
  EXPECT_EQ(+rec_->NetLatitude, -1);
  EXPECT_TRUE(core->Status2() & 16);
  EXPECT_EQ(Text(LoggerText::txtNetLat), "5830.000 X");

  for (int i = 1; i <= 7; ++i) {
    // Reset on each pass to prove that repeats are written to the record. The ship's own position
    // behaves differently: it is not published again while it stays the same.
    rec_->NetLatitude = -1;
    core->FilterNetPosition("5830.000", "S", "00500.000", "W");
    EXPECT_DOUBLE_EQ(rec_->NetLatitude, -58.5) << i;  // written every time
    EXPECT_DOUBLE_EQ(rec_->NetLongitude, -5.0) << i;
    // Six identical positions are tolerated, and the seventh raises the bit.
    EXPECT_EQ((core->Status2() & 16) != 0, i == 7) << i;
  }
  EXPECT_EQ(Text(LoggerText::txtNetLat), "5830.000 S");
  EXPECT_EQ(Text(LoggerText::txtNetLong), "00500.000 W");
  core->FilterNetPosition("5830.000", "S", "00500.000", "W");
  EXPECT_TRUE(core->Status2() & 16);
  // A change of a tenth of a minute in latitude is enough to clear the bit and set the repeat
  // count back to 0.
  core->FilterNetPosition("5830.100", "S", "00500.000", "W");
  EXPECT_FALSE(core->Status2() & 16);
  EXPECT_EQ(core->NetPositionRepeats(), 0);

  // An unreadable position is a bad one.
  rec_->NetLatitude = -1;
  core->FilterNetPosition("58x0", "N", "00500.000", "E");
  EXPECT_EQ(+rec_->NetLatitude, -1);
  EXPECT_TRUE(core->Status2() & 16);
  EXPECT_TRUE(core->NetFlags().position);
}

TEST_F(Net, OpeningSpreadAndHeading) {
  Mark();
  core->DecodeNetOpening("50");
  EXPECT_FLOAT_EQ(rec_->NetOpening, 50.f);
  // Outside 0..100, so the record keeps 50 while the display shows what was received.
  core->DecodeNetOpening("120");
  EXPECT_FLOAT_EQ(rec_->NetOpening, 50.f);
  EXPECT_EQ(Text(LoggerText::txtNetOpening), "120");
  // Text that is not a number is read as 0 here, which lies within the limits and is stored. The
  // Notus sentences differ: there a bad opening leaves the old one in place.
  core->DecodeNetOpening("abc");
  EXPECT_EQ(+rec_->NetOpening, 0);

  // A blank spread is not a reception: neither the field nor the received flag changes.
  core->SetNetSpread(" ", "M");
  EXPECT_EQ(+rec_->NetSpread, -1);
  EXPECT_FALSE(core->NetFlags().spread);
  core->SetNetSpread("85.5", "M");
  EXPECT_FLOAT_EQ(rec_->NetSpread, 85.5f);
  EXPECT_EQ(Text(LoggerText::txtNetSpread), "85.5 M");
  EXPECT_TRUE(core->NetFlags().spread);

  core->SetNetHeading("");
  EXPECT_EQ(+rec_->NetHeading, -1);
  core->SetNetHeading("271.5");
  EXPECT_FLOAT_EQ(rec_->NetHeading, 271.5f);
  EXPECT_EQ(Text(LoggerText::txtNetheading), "271.5");
  EXPECT_TRUE(core->NetFlags().heading);
}

// An HFB sentence carries the opening first and the height second, and the two are judged
// separately. The refused opening of 120 does not hold back the height of 8.5.
TEST_F(Net, HeightWithOpeningFromHfb) {
  core->NetTypeClick(0);
  Mark();
  FeedN("IIHFB,120,M,8.5,M");  // opening out of range: kept
  EXPECT_EQ(+rec_->NetOpening, -1);
  EXPECT_FLOAT_EQ(rec_->NetHeight, 8.5f);
  EXPECT_EQ(Text(LoggerText::txtNetOpening), "120");
  EXPECT_EQ(Text(LoggerText::txtNetHeight), "8.50");
}

TEST_F(Net, ReceiveTimesFollowTheClock) {
  // Moving the clock away from its starting time first makes sure that a time stamp left over from
  // the start cannot pass for a new one.
  clock_.AdvanceSeconds(40);
  const TDateTime now = clock_.Now();
  core->FilterNetPosition("5830.000", "N", "00500.000", "E");
  core->FilterNetDepth("50", "M");
  core->FilterNetHeight("10", "5", true);
  core->SetNetSpread("80", "M");
  core->SetNetHeading("90");
  EXPECT_DOUBLE_EQ(core->Times().netPosition, now);
  EXPECT_DOUBLE_EQ(core->Times().netDepth, now);
  EXPECT_DOUBLE_EQ(core->Times().netHeight, now);
  EXPECT_DOUBLE_EQ(core->Times().netSpread, now);
  EXPECT_DOUBLE_EQ(core->Times().netHeading, now);
}

}  // namespace
