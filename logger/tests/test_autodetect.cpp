// NMEA source auto-detection: what is counted, the 30-second window on the
// logger's clock, and the choices made from what was seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "logger/tests/DecoderTestSupport.h"

namespace {

using namespace hx;
using hx::testing::DecoderTest;
using hx::testing::Nmea;

// Nmea adds the start mark and a trailing two-digit checksum, so these lines pass ChecksumOK.
const std::string kGGA = Nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
const std::string kVTG = Nmea("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K");
const std::string kRMC = Nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
const std::string kRMCV = Nmea("GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
const std::string kZDA = Nmea("GPZDA,123519,23,03,1994,00,00");
const std::string kGLL = Nmea("GPGLL,4807.038,N,01131.000,E,123519,A");
const std::string kDBT = Nmea("SDDBT,40.0,f,12.2,M,6.6,F");
const std::string kDPT = Nmea("SDDPT,12.3,0.5");
const std::string kDBS = Nmea("SDDBS,10,f,3.5,M,2,F");
const std::string kDBK = Nmea("SDDBK,,,7.5,M,,");

// Detections run on the path that live data takes: lines are fed to the core while it counts, then
// a poll after the window turns the counts into choices in settings_, which the tests read back by
// their list text.
class AutoDetect : public DecoderTest {
 protected:
  // One detection run over the lines, from settings changed by setup.
  void Detect(const std::vector<std::string>& lines, const std::function<void(LoggerSettings&)>& setup = {}) {
    // Restart comes first so that setup's changes are already in the settings when the snapshot is
    // taken; a field that detection leaves alone then equals its value in before.
    Restart(setup);
    before = settings_;
    core->StartAutoDetect();
    for (const auto& l : lines) Feed(l);
    // Thirty seconds is the first moment at which the poll may close the window. The assertion is
    // fatal only for this helper: when it fails, Detect returns and the calling test goes on to
    // its own checks.
    clock_.AdvanceSeconds(30);
    ASSERT_TRUE(core->AutoDetectPoll());
  }
  // The member pointer picks the stored index and the list turns it into text, so expectations
  // name the choice, such as GGA, and do not depend on its position. The list must be the one that
  // belongs to the member.
  std::string Item(const std::vector<std::string>& list, int LoggerSettings::*m) const {
    return ItemText(list, settings_.*m);
  }
  LoggerSettings before;
};

// The clock alone does not end a run: the flags stay on until AutoDetectPoll is called at or after
// the 30-second mark, and that one call returns true.
TEST_F(AutoDetect, WindowOnTheClock) {
  core->StartAutoDetect();
  EXPECT_TRUE(core->autoDetecting);
  EXPECT_TRUE(view_.autoDetectRunning);
  Feed(kGGA);
  clock_.AdvanceSeconds(29.5);
  EXPECT_FALSE(core->AutoDetectPoll());
  EXPECT_TRUE(core->autoDetecting);
  Feed(kVTG);
  EXPECT_EQ(core->AutoCounts().Get("GGA"), 1);
  EXPECT_EQ(core->AutoCounts().Get("VTG"), 1);
  // 29.5 + 0.5 = 30.0 s, so the end of the window is inclusive.
  clock_.AdvanceSeconds(0.5);
  EXPECT_TRUE(core->AutoDetectPoll());
  EXPECT_FALSE(core->autoDetecting);
  EXPECT_FALSE(view_.autoDetectRunning);
  EXPECT_TRUE(core->SettingsChanged());
  // After the window nothing more is counted, and a second poll does nothing.
  Feed(kRMC);
  EXPECT_EQ(core->AutoCounts().Get("RMC"), 0);
  EXPECT_FALSE(core->AutoDetectPoll());
  // A new run starts from zero.
  core->StartAutoDetect();
  EXPECT_EQ(core->AutoCounts().Get("GGA"), 0);
}

// The label counts calls of tmrCtdTimer, not clock time: the clock is never moved here, yet the
// number falls by one per call.
TEST_F(AutoDetect, CountDownLabel) {
  core->StartAutoDetect();
  EXPECT_EQ(core->tmrCtdTimer(), 29);
  EXPECT_EQ(Text(LoggerText::lblCountDown), "reset settings in 29 seconds");
  for (int i = 0; i < 27; ++i) core->tmrCtdTimer();
  EXPECT_EQ(Text(LoggerText::lblCountDown), "reset settings in 2 seconds");
  EXPECT_EQ(core->tmrCtdTimer(), 1);
  EXPECT_EQ(Text(LoggerText::lblCountDown), "reset settings in 1 seconds");
  // At zero the label is not rewritten and keeps its last text; further calls stay at 0 and do not
  // go negative.
  EXPECT_EQ(core->tmrCtdTimer(), 0);
  EXPECT_EQ(Text(LoggerText::lblCountDown), "reset settings in 1 seconds");
  EXPECT_EQ(core->tmrCtdTimer(), 0);
}

// Tests the counting rule by itself, without the core: an id is given to a fresh AutoDetectCounts
// and then the whole list of counters is read, so a counter raised by mistake is caught as well as
// one that is missed.
TEST_F(AutoDetect, WhatIsCounted) {
  struct Case {
    std::string id;
    std::vector<std::string> counters;
  };
  // A talker and a sentence type are counted separately, so $GPRMC raises GP and RMC. Sounder
  // talkers SD and IJ share one counter, but $IJDBK raises no DBK. $GPDBT has its own counter,
  // which keeps GP depths apart from sounder depths. $IIRMC is kept under its full id and does not
  // raise RMC. Some ids match by their start ($APHDMX counts as $APHDM), and the lower-case talker
  // matches nothing.
  const Case cases[] = {
      {"$GPRMC", {"GP", "RMC"}},   {"$INRMC", {"IN", "RMC"}},     {"$GPZDA", {"GP", "ZDA"}},
      {"$INVTG", {"IN", "VTG"}},   {"$GPGLL", {"GP", "GLL"}},     {"$INGGA", {"IN", "GGA"}},
      {"$INHDT", {"IN", "HDT"}},   {"$GPDBT", {"GP", "GPDBT"}},   {"$GPXTE", {"GP"}},
      {"$HUXXX", {"HU"}},          {"$NTN3D", {"NT"}},            {"$SDDBT", {"sounder", "DBT"}},
      {"$IJDPT", {"sounder", "DPT"}}, {"$IJDBS", {"sounder", "DBS"}}, {"$SDDBK", {"sounder", "DBK"}},
      {"$IJDBK", {"sounder"}},     {"$IIDBS", {"II", "$IIDBS"}},  {"$IISAL", {"II", "$IISAL"}},
      {"$IIRMC", {"II", "$IIRMC"}}, {"$IIXDR", {"II"}},           {"$HEHDT", {"$HEHDT"}},
      {"$APHDMX", {"$APHDM"}},     {"$PJRCS", {"$PJRCS"}},        {"$PSAP", {"$PSAP"}},
      {"$PFECx", {"$PFEC"}},       {"D1536 0017 0100", {"RoxAnn"}}, {"$RATTM", {}},
      {"$gpRMC", {}},
  };
  // A counter left out here is not checked for stray counts, so a new one belongs in this list
  // too.
  const char* all[] = {"GP", "IN", "HU", "II", "NT", "sounder", "RMC", "ZDA", "VTG", "GLL", "GGA", "HDT",
                       "GPDBT", "DBT", "DPT", "DBS", "DBK", "$IIRMC", "$IIGLL", "$IIMTW", "$IIHFB", "$IIDBT",
                       "$IIDPT", "$IIDBS", "$IISAL", "$HEHDT", "$HCHDT", "$AGHDT", "$AGVHW", "$APHDG",
                       "$APHDT", "$APHDM", "$PSAP", "$PFEC", "$PJRCS", "RoxAnn"};
  for (const auto& c : cases) {
    AutoDetectCounts n;
    n.Count(c.id);
    for (const char* k : all) {
      const bool expected = std::find(c.counters.begin(), c.counters.end(), k) != c.counters.end();
      EXPECT_EQ(n.Get(k), expected ? 1 : 0) << c.id << " " << k;
    }
  }
}

// Sentences that carry no valid position must not count, not even for their talker; otherwise a
// receiver without a fix could decide the position source.
TEST_F(AutoDetect, SentencesWithoutAFixAreNotCounted) {
  settings_.chkIgnoreRMCCheck = false;
  core->StartAutoDetect();
  Feed(Nmea("GPGGA,,,,,,0,,,,,,,,"));
  Feed(Nmea("GPGLL,,,,,,V"));
  Feed(kRMCV);
  EXPECT_EQ(core->AutoCounts().Get("GP"), 0);
  // The switch is read when a sentence arrives, so changing it in the middle of a run affects the
  // next line. Only the second kRMCV counts, hence RMC is 1 and not 2.
  settings_.chkIgnoreRMCCheck = true;
  Feed(kRMCV);
  EXPECT_EQ(core->AutoCounts().Get("RMC"), 1);
}

TEST_F(AutoDetect, GgaVtgAndDpt) {
  // The starting RMC date source and IN talker show two outcomes: the talker is replaced because
  // GP sentences came, while the date source stays, since neither ZDA nor RMC was received.
  Detect({kGGA, kVTG, kDPT, kGGA, kVTG, kDPT}, [](LoggerSettings& s) {
    s.cbxDateTime = ItemIndex(items::DateTimeSrc, "RMC");
    s.cbxPosTalker = ItemIndex(items::PosTalker, "IN");
  });
  EXPECT_EQ(Item(items::PosTalker, &LoggerSettings::cbxPosTalker), "GP");
  EXPECT_EQ(Item(items::PosSource, &LoggerSettings::cbxPosSource), "GGA");
  EXPECT_EQ(Item(items::SOG, &LoggerSettings::cbxSOG), "VTG");
  EXPECT_EQ(Item(items::Heading, &LoggerSettings::cbxCOG), "VTG");
  EXPECT_EQ(Item(items::Heading, &LoggerSettings::cbxHeading), "VTG");
  EXPECT_EQ(Item(items::DateTimeSrc, &LoggerSettings::cbxDateTime), "RMC");
  EXPECT_EQ(Item(items::Depth, &LoggerSettings::cbxDepth), "DPT");
  EXPECT_EQ(Item(items::SndTalker, &LoggerSettings::cbxSndTalker), "SD");
}

TEST_F(AutoDetect, RmcWarningsOnlyStillChooseRmcSpeed) {
  // Neither warning line is counted, so speed falls back to RMC as it does when nothing comes,
  // replacing the VTG set at the start.
  Detect({kRMCV, kRMCV}, [](LoggerSettings& s) {
    s.chkIgnoreRMCCheck = false;
    s.cbxSOG = ItemIndex(items::SOG, "VTG");
  });
  EXPECT_EQ(core->AutoCounts().Get("RMC"), 0);
  EXPECT_EQ(Item(items::SOG, &LoggerSettings::cbxSOG), "RMC");
}

// Checks the order of preference inside each setting. Many rows feed the winner together with the
// next choice in the ranking, so swapping those two rules makes the row fail.
TEST_F(AutoDetect, Decisions) {
  using S = LoggerSettings;
  struct Case {
    std::vector<std::string> lines;
    int S::*member;
    const std::vector<std::string>* list;
    std::string expected;
  };
  const auto& H = items::Heading;
  // What matters is which sentences came, not their order: GLL, GGA, RMC gives RMC. Depth also
  // compares numbers: two DPT against one DBT give DPT, one against one gives DBT, yet a single
  // DBS beats both. $INHDT leads to the GPHDT choice. A $GPDBT switches the sounder talker to GP,
  // but with $SDDBT beside it the starting IN stays.
  const Case cases[] = {
      // date and time
      {{kZDA, kRMC}, &S::cbxDateTime, &items::DateTimeSrc, "ZDA"},
      {{kRMC}, &S::cbxDateTime, &items::DateTimeSrc, "RMC"},
      // position talker
      {{Nmea("INGGA,1,2,N,3,E")}, &S::cbxPosTalker, &items::PosTalker, "IN"},
      {{Nmea("IIMTW,5,C")}, &S::cbxPosTalker, &items::PosTalker, "II"},
      {{Nmea("IIMTW,5,C"), Nmea("INHDT,5,T"), kGGA}, &S::cbxPosTalker, &items::PosTalker, "GP"},
      {{Nmea("HUXXX,1")}, &S::cbxPosTalker, &items::PosTalker, "GP"},
      // speed
      {{kVTG, kRMC}, &S::cbxSOG, &items::SOG, "RMC"},
      // course: GPHDT, HEHDT, HCHDT, RMC, VTG, APHDG, APHDT, APHDM, AGVHW
      {{Nmea("INHDT,5,T"), Nmea("HEHDT,5,T"), kRMC}, &S::cbxCOG, &H, "GPHDT"},
      {{Nmea("HEHDT,5,T"), Nmea("HCHDT,5,T"), kRMC}, &S::cbxCOG, &H, "HEHDT"},
      {{Nmea("HCHDT,5,T"), kRMC}, &S::cbxCOG, &H, "HCHDT"},
      {{kRMC, kVTG, Nmea("APHDG,5")}, &S::cbxCOG, &H, "RMC"},
      {{kVTG, Nmea("APHDG,5")}, &S::cbxCOG, &H, "VTG"},
      {{Nmea("APHDG,5"), Nmea("APHDT,5,T")}, &S::cbxCOG, &H, "APHDG"},
      {{Nmea("APHDT,5,T"), Nmea("APHDM,5,M")}, &S::cbxCOG, &H, "APHDT"},
      {{Nmea("APHDM,5,M"), Nmea("AGVHW,5,T")}, &S::cbxCOG, &H, "APHDM"},
      {{Nmea("AGVHW,5,T")}, &S::cbxCOG, &H, "AGVHW"},
      {{Nmea("AGHDT,5,T")}, &S::cbxCOG, &H, "RMC"},
      // heading: AGHDT, AGVHW, APHDG, APHDT, APHDM, GPHDT, HEHDT, HCHDT, RMC, VTG
      {{Nmea("AGHDT,5,T"), Nmea("AGVHW,5,T"), Nmea("GPHDT,5,T")}, &S::cbxHeading, &H, "AGHDT"},
      {{Nmea("AGVHW,5,T"), Nmea("APHDG,5")}, &S::cbxHeading, &H, "AGVHW"},
      {{Nmea("APHDG,5"), Nmea("APHDT,5,T")}, &S::cbxHeading, &H, "APHDG"},
      {{Nmea("APHDT,5,T"), Nmea("APHDM,5,M")}, &S::cbxHeading, &H, "APHDT"},
      {{Nmea("APHDM,5,M"), Nmea("GPHDT,5,T")}, &S::cbxHeading, &H, "APHDM"},
      {{Nmea("GPHDT,5,T"), Nmea("HEHDT,5,T")}, &S::cbxHeading, &H, "GPHDT"},
      {{Nmea("HEHDT,5,T"), Nmea("HCHDT,5,T")}, &S::cbxHeading, &H, "HEHDT"},
      {{Nmea("HCHDT,5,T"), kRMC}, &S::cbxHeading, &H, "HCHDT"},
      {{kRMC, kVTG}, &S::cbxHeading, &H, "RMC"},
      // position sentence
      {{kGLL, kGGA, kRMC}, &S::cbxPosSource, &items::PosSource, "RMC"},
      {{kGLL, kGGA}, &S::cbxPosSource, &items::PosSource, "GGA"},
      {{kGLL}, &S::cbxPosSource, &items::PosSource, "GLL"},
      // depth: DBS, DPT when more often than DBT, DBT, DBK, PSAP, GP depth, DBS
      {{kDBS, kDPT, kDPT, kDBT}, &S::cbxDepth, &items::Depth, "DBS"},
      {{kDPT, kDPT, kDBT}, &S::cbxDepth, &items::Depth, "DPT"},
      {{kDPT, kDBT}, &S::cbxDepth, &items::Depth, "DBT"},
      {{kDBK, Nmea("PSAP,1,01,3,55.2,M")}, &S::cbxDepth, &items::Depth, "DBK"},
      {{Nmea("IJDBT,1,f,2,M,3,F")}, &S::cbxDepth, &items::Depth, "DBT"},
      {{Nmea("PSAP,1,01,3,55.2,M")}, &S::cbxDepth, &items::Depth, "PSAP"},
      {{Nmea("GPDBT,1,f,2,M,3,F")}, &S::cbxDepth, &items::Depth, "DBT"},
      {{Nmea("GPDBT,1,f,2,M,3,F")}, &S::cbxSndTalker, &items::SndTalker, "GP"},
      {{kDBT, Nmea("GPDBT,1,f,2,M,3,F")}, &S::cbxSndTalker, &items::SndTalker, "IN"},
  };
  for (const auto& c : cases) {
    Detect(c.lines, [](LoggerSettings& s) {
      // Start from choices no rule makes by default.
      s.cbxSndTalker = ItemIndex(items::SndTalker, "IN");
      s.cbxDepth = ItemIndex(items::Depth, "DBK");
    });
    EXPECT_EQ(ItemText(*c.list, settings_.*(c.member)), c.expected) << c.lines.front();
  }
}

TEST_F(AutoDetect, SeabedBrands) {
  struct Case {
    std::string line;
    std::string brand, input;
    double rmin, rmax;
  };
  const Case cases[] = {
      {Nmea("PSAP,x,01,x,55.2,M,x,5,x,2.5"), "Seascan", "PSAP", 0.001, 10},
      {Nmea("PFEC,sdbtm,x,45.5,x,A,x,3.5,A,x,2.5,A"), "Furuno", "PFEC", 0, 10},
      {Nmea("PJRCS,BTH,4.5"), "JRC", "N/A", 1, 8},
      {"D1536 0017 0100", "RoxAnn", "N/A", 0, 4095},
  };
  for (const auto& c : cases) {
    Detect({c.line, c.line});
    EXPECT_EQ(settings_.RoughnessBrand(), c.brand) << c.line;
    EXPECT_EQ(settings_.RoughnessTalker(), c.input) << c.line;
    EXPECT_DOUBLE_EQ(settings_.edtrmin, c.rmin) << c.line;
    EXPECT_DOUBLE_EQ(settings_.edthmax, c.rmax) << c.line;
    EXPECT_EQ(+rec_->RHEnabled, 1) << c.line;
  }
  // PSAP comes first.
  Detect({Nmea("PJRCS,BTH,4.5"), Nmea("PSAP,x,01,x,55.2,M,x,5,x,2.5")});
  EXPECT_EQ(settings_.RoughnessBrand(), "Seascan");
}

// The runs start from a preset whose talkers differ from the expected ones, so a detected choice
// can be told from a value left over.
TEST_F(AutoDetect, NetChoices) {
  // Simrad-style sentences.
  Detect({Nmea("IIGLL,5830.0,N,00500.0,E"), Nmea("IIRMC,1,A"), Nmea("IIMTW,5,C"), Nmea("IIHFB,1,M,2,M"),
          Nmea("IIDBT,1,f,2,M,3,F"), Nmea("IIDBS,1,f,2,M,3,F")},
         [](LoggerSettings& s) {
           ApplyNetPreset(s, 8);  // Marport: talkers 01, DST, TET, TEH, TED
           s.cbxNetHeading = ItemIndex(items::NetHeading, "N3D");
         });
  EXPECT_EQ(Item(items::NetTalker, &LoggerSettings::cbxNetPosTalker), "II");
  EXPECT_EQ(Item(items::NetTalker, &LoggerSettings::cbxNetHeightTalker), "II");
  EXPECT_EQ(Item(items::NetDepthTalker, &LoggerSettings::cbxNetDepthTalker), "II");
  EXPECT_EQ(Item(items::NetSpread, &LoggerSettings::cbxNetSpread), "TDS");
  EXPECT_EQ(Item(items::NetHeading, &LoggerSettings::cbxNetHeading), "N/A");
  EXPECT_EQ(Item(items::NetPos, &LoggerSettings::cbxNetPos), "GLL");
  EXPECT_EQ(Item(items::NetTemp, &LoggerSettings::cbxNetTemp), "MTW");
  EXPECT_EQ(Item(items::NetHeight, &LoggerSettings::cbxNetHeight), "HFB");
  EXPECT_EQ(Item(items::NetDepth, &LoggerSettings::cbxNetDepth), "DBS");

  // Net position from $IIRMC; only a DBT net depth: the height is not touched.
  Detect({Nmea("IIRMC,1,A"), Nmea("IIDBT,1,f,2,M,3,F")}, [](LoggerSettings& s) { ApplyNetPreset(s, 8); });
  EXPECT_EQ(Item(items::NetPos, &LoggerSettings::cbxNetPos), "RMC");
  EXPECT_EQ(Item(items::NetDepth, &LoggerSettings::cbxNetDepth), "DBT");
  EXPECT_EQ(Item(items::NetHeight, &LoggerSettings::cbxNetHeight), "TEH");
  // No $IIMTW came, so the preset's temperature sentence stays, just as the height does without
  // $IIHFB.
  EXPECT_EQ(Item(items::NetTemp, &LoggerSettings::cbxNetTemp), "TET");

  // A single net depth sentence is enough to be chosen. substr(2, 3) cuts the expected name out of
  // the line: IIDPT,1,0 gives DPT.
  for (const char* s : {"IIDPT,1,0", "IISAL,1,2"}) {
    Detect({Nmea(s)}, [](LoggerSettings& st) { ApplyNetPreset(st, 8); });
    EXPECT_EQ(Item(items::NetDepth, &LoggerSettings::cbxNetDepth), std::string(s).substr(2, 3)) << s;
  }

  // A Notus or NetView monitor: N3D everywhere.
  Detect({Nmea("NTN3D,1,N,2,E,3,4,5,6,7,8,9"), Nmea("IIGLL,5830.0,N,00500.0,E")},
         [](LoggerSettings& s) { ApplyNetPreset(s, 8); });
  // One $NTN3D outranks the II data: $IIGLL came too, but neither its talker nor GLL is chosen.
  EXPECT_EQ(Item(items::NetTalker, &LoggerSettings::cbxNetPosTalker), "NT");
  EXPECT_EQ(Item(items::NetTalker, &LoggerSettings::cbxNetHeightTalker), "NT");
  EXPECT_EQ(Item(items::NetDepthTalker, &LoggerSettings::cbxNetDepthTalker), "NT");
  EXPECT_EQ(Item(items::NetPos, &LoggerSettings::cbxNetPos), "N3D");
  EXPECT_EQ(Item(items::NetHeight, &LoggerSettings::cbxNetHeight), "N3D");
  EXPECT_EQ(Item(items::NetDepth, &LoggerSettings::cbxNetDepth), "N3D");
  EXPECT_EQ(Item(items::NetTemp, &LoggerSettings::cbxNetTemp), "N3D");
  EXPECT_EQ(Item(items::NetHeading, &LoggerSettings::cbxNetHeading), "N3D");
  EXPECT_EQ(Item(items::NetSpread, &LoggerSettings::cbxNetSpread), "TDS");
}

TEST_F(AutoDetect, NothingReceived) {
  // An empty window still ends in a decision. Settings with a fallback are overwritten (GP, RMC,
  // DBS, II), the others keep what they had. The setup starts from values that differ from those
  // fallbacks, or a rule that does nothing would pass.
  Detect({}, [](LoggerSettings& s) {
    ApplyNetPreset(s, 8);
    s.cbxDateTime = ItemIndex(items::DateTimeSrc, "RMC");
    s.cbxPosTalker = ItemIndex(items::PosTalker, "EC");
    s.cbxSOG = s.cbxCOG = s.cbxHeading = 0;  // VTG
    s.cbxPosSource = ItemIndex(items::PosSource, "GLL");
    s.cbxDepth = ItemIndex(items::Depth, "DPT");
    s.cbxRoughnessBrand = ItemIndex(items::RoughnessBrand, "JRC");
    s.cbxRoughness = ItemIndex(items::Roughness, "N/A");
  });
  EXPECT_EQ(Item(items::PosTalker, &LoggerSettings::cbxPosTalker), "GP");
  EXPECT_EQ(Item(items::SOG, &LoggerSettings::cbxSOG), "RMC");
  EXPECT_EQ(Item(items::Heading, &LoggerSettings::cbxCOG), "RMC");
  EXPECT_EQ(Item(items::Heading, &LoggerSettings::cbxHeading), "RMC");
  EXPECT_EQ(Item(items::PosSource, &LoggerSettings::cbxPosSource), "RMC");
  EXPECT_EQ(Item(items::Depth, &LoggerSettings::cbxDepth), "DBS");
  EXPECT_EQ(Item(items::NetTalker, &LoggerSettings::cbxNetPosTalker), "II");
  EXPECT_EQ(Item(items::NetTalker, &LoggerSettings::cbxNetHeightTalker), "II");
  EXPECT_EQ(Item(items::NetDepthTalker, &LoggerSettings::cbxNetDepthTalker), "II");
  EXPECT_EQ(Item(items::NetSpread, &LoggerSettings::cbxNetSpread), "TDS");
  EXPECT_EQ(Item(items::NetHeading, &LoggerSettings::cbxNetHeading), "N/A");
  EXPECT_EQ(Item(items::NetPos, &LoggerSettings::cbxNetPos), "GLL");
  // Kept.
  EXPECT_EQ(settings_.cbxDateTime, before.cbxDateTime);
  EXPECT_EQ(settings_.cbxRoughnessBrand, before.cbxRoughnessBrand);
  EXPECT_EQ(settings_.cbxRoughness, before.cbxRoughness);
  EXPECT_EQ(settings_.cbxNetTemp, before.cbxNetTemp);
  EXPECT_EQ(settings_.cbxNetHeight, before.cbxNetHeight);
  EXPECT_EQ(settings_.cbxNetDepth, before.cbxNetDepth);
  EXPECT_EQ(settings_.cbxSndTalker, before.cbxSndTalker);
  EXPECT_TRUE(core->SettingsChanged());
}

TEST_F(AutoDetect, ChoicesAreSavedAtTheNextSave) {
  Detect({kGGA, kVTG, kDPT});
  // Detection leaves the settings marked as changed; this call writes them to the file and clears
  // the mark.
  core->SaveSettings();
  LoggerSettings loaded;
  LoggerSettingsFile(core->SettingsFile().Path()).Load(loaded);
  EXPECT_EQ(ItemText(items::PosSource, loaded.cbxPosSource), "GGA");
  EXPECT_EQ(ItemText(items::Depth, loaded.cbxDepth), "DPT");
  EXPECT_FALSE(core->SettingsChanged());
}

}  // namespace
