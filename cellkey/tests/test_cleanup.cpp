// The sounding outlier filter through the exported cleanup().
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "cellkey/OutlierBand.h"
#include "cellkey/Tessdex.h"

namespace {

constexpr double kMetresPerDegree = 110000.0;

struct Settings {
  float radius = 100.0f;
  float tolerance = 0.5f;
  float minThreshold = 1.0f;
  float weightLow = 1.0f;
  float weightHigh = 1.0f;
  float farWeight = 1.0f;
  float percent = 50.0f;
  int meanOnly = 1;
};

struct Result {
  int kept = -1, rejected = -1;
  std::vector<TSoundingRecord> recs;
};

Result Filter(std::vector<TSoundingRecord> recs, const Settings& s) {
  Result r;
  std::int32_t count = static_cast<std::int32_t>(recs.size());
  std::int32_t kept = -1, rejected = -1;
  EXPECT_EQ(cleanup(&count, recs.data(), s.radius, s.tolerance, s.minThreshold, s.weightLow, s.weightHigh,
                    s.farWeight, s.percent, s.meanOnly, &kept, &rejected),
            0);
  r.kept = kept;
  r.rejected = rejected;
  r.recs = std::move(recs);
  return r;
}

// A sounding placed in metres east and north of a reference point.
TSoundingRecord At(double lat0, double lon0, double east, double north, float value, float weight,
                   std::int32_t tag) {
  const double lat = lat0 + north / kMetresPerDegree;
  const double lon = lon0 + east / (kMetresPerDegree * std::cos(lat * M_PI / 180.0));
  return TSoundingRecord{static_cast<float>(lat), static_cast<float>(lon), value, weight, tag};
}

std::vector<std::int32_t> Tags(const Result& r) {
  std::vector<std::int32_t> t;
  for (const auto& rec : r.recs) t.push_back(rec.Tag);
  return t;
}

TEST(OutlierBand, PercentOfExtremes) {
  struct Case {
    double minRes, maxRes, tol, minThr, pct, lower, upper;
  };
  const Case cases[] = {
      {-4, 10, 0.5, 1, 50, -2, 5},           // the usual case
      {-10, 3, 0.5, 1, 100, -3, 3},          // wider low side made symmetric
      {-0.2, 0.3, 0.5, 0.1, 100, -0.5, 0.5},  // never narrower than the tolerance...
      {-0.2, 0.3, 0.5, 2, 100, -2, 2},       // ...nor than the smallest threshold
      {-99999, 10, 0.5, 1, 100, -10, 10},
  };
  for (const Case& c : cases) {
    const auto b = hx::tessdex::RejectionBand(c.minRes, c.maxRes, c.tol, c.minThr, c.pct);
    EXPECT_DOUBLE_EQ(b.lower, c.lower) << c.minRes << " " << c.maxRes;
    EXPECT_DOUBLE_EQ(b.upper, c.upper) << c.minRes << " " << c.maxRes;
  }
}

TEST(Cleanup, InactiveRecordsComeBackRejectedInInputOrder) {
  std::vector<TSoundingRecord> in;
  in.push_back(At(58, 5, 0, 0, 30, 0.0f, 5));    // weight 0
  for (int i = 0; i < 6; ++i) in.push_back(At(58, 5, i * 3.0, 0, 30, 1.0f, i == 2 ? -70 : 70 + i));
  in.push_back(At(58, 5, 5, 0, 30, -2.5f, -6));  // negative weight, right among the others
  in.push_back(At(58, 5, 7, 1, 99, 0.0f, 8));
  const Result r = Filter(in, Settings{});
  EXPECT_EQ(r.kept, 6);
  EXPECT_EQ(r.rejected, 3);
  EXPECT_EQ(Tags(r), (std::vector<std::int32_t>{70, 71, 70, 73, 74, 75, -5, -6, -8}));
  EXPECT_FLOAT_EQ(r.recs[7].Weight, 2.5f);
  EXPECT_FLOAT_EQ(r.recs[6].Weight, 0.0f);
  // Everything else comes back as it went in.
  EXPECT_EQ(r.recs[7].Y, in[7].Y);
  EXPECT_EQ(r.recs[7].X, in[7].X);
  EXPECT_EQ(r.recs[7].Value, in[7].Value);
  EXPECT_EQ(r.recs[1].Y, in[2].Y);
  EXPECT_EQ(r.recs[1].Weight, in[2].Weight);
}

TEST(Cleanup, SingleActiveRecordGetsTheMarkerAndIsRejected) {
  std::vector<TSoundingRecord> in{At(58, 5, 0, 0, 30, 1.0f, 1), At(58, 5, 1, 1, 31, 0.0f, 2)};
  const Result r = Filter(in, Settings{});
  EXPECT_EQ(r.kept, 0);
  EXPECT_EQ(r.rejected, 2);
  EXPECT_EQ(Tags(r), (std::vector<std::int32_t>{-1, -2}));
}

TEST(Cleanup, TooFewNeighboursForThePlaneAreRejected) {
  // Three soundings close together have two neighbours each: enough for the
  // mean, too few for the plane. A far one has none.
  std::vector<TSoundingRecord> in{At(58, 5, 0, 0, 30, 1, 1), At(58, 5, 10, 0, 30, 1, 2),
                                  At(58, 5, 0, 10, 30, 1, 3), At(58, 5, 5000, 0, 30, 1, 4)};
  Settings mean;
  const Result m = Filter(in, mean);
  EXPECT_EQ(m.kept, 3);
  EXPECT_EQ(Tags(m), (std::vector<std::int32_t>{1, 2, 3, -4}));

  Settings plane;
  plane.meanOnly = 0;
  const Result p = Filter(in, plane);
  EXPECT_EQ(p.kept, 0);
  EXPECT_EQ(Tags(p), (std::vector<std::int32_t>{-1, -2, -3, -4}));
}

// Clusters far apart from each other, all members of a cluster at nearly one
// spot: with equal weights each prediction is the cluster's mean.
void Cluster(std::vector<TSoundingRecord>& v, double east, const std::vector<float>& values, int& tag) {
  for (std::size_t i = 0; i < values.size(); ++i)
    v.push_back(At(58, 5, east + static_cast<double>(i) * 0.5, 0, values[i], 1.0f, tag++));
}

TEST(Cleanup, BandRejectsOutsideHalfTheExtremes) {
  // Residuals in the first pass: A: spike 10, zeros exactly -2; B: -4 and 2;
  // C: 5.5 and -1.375. Band -2 .. 5: the -2s stay, 10, -4 and 5.5 go.
  std::vector<TSoundingRecord> in;
  int tag = 1;
  Cluster(in, 0, {0, 0, 0, 12, 0, 0}, tag);  // tags 1..6, spike 4
  Cluster(in, 1000, {0, -6, 0}, tag);        // tags 7..9, spike 8
  Cluster(in, 2000, {0, 0, 6.875f, 0, 0}, tag);  // tags 10..14, spike 12
  Settings s;
  s.percent = 50;
  s.minThreshold = 1;
  s.tolerance = 0.5f;
  const Result r = Filter(in, s);
  EXPECT_EQ(r.kept, 11);
  EXPECT_EQ(r.rejected, 3);
  EXPECT_EQ(Tags(r), (std::vector<std::int32_t>{1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, -4, -8, -12}));
}

TEST(Cleanup, FullBandRejectsOnlyMarkers) {
  // Pairs give residuals +-1, +-2, +-3: a band of 100 % reaches them exactly.
  std::vector<TSoundingRecord> in;
  int tag = 1;
  Cluster(in, 0, {0, 2}, tag);
  Cluster(in, 1000, {0, 4}, tag);
  Cluster(in, 2000, {0, 6}, tag);
  in.push_back(At(58, 5, 9000, 0, 3, 1.0f, tag++));  // alone: marker
  Settings s;
  s.percent = 100;
  Result r = Filter(in, s);
  EXPECT_EQ(r.kept, 6);
  EXPECT_EQ(Tags(r), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, -7}));

  // A narrower band takes the widest pair first (-2.7 .. 2.7), then the next
  // (-1.8 .. 1.8); the last pair lies inside the smallest threshold.
  s.percent = 90;
  r = Filter(in, s);
  EXPECT_EQ(Tags(r), (std::vector<std::int32_t>{1, 2, -3, -4, -5, -6, -7}));
}

TEST(Cleanup, ValueWeightsShiftThePrediction) {
  // Two soundings 0 and 10: equal value weights give residuals -5 and 5, both
  // inside a 100 % band. Three times the weight on the larger value moves the
  // prediction to 7.5: residuals -7.5 and 2.5, and the band, made symmetric,
  // is -2.5 .. 2.5; the 0 goes, and then the 10 is alone.
  std::vector<TSoundingRecord> in{At(58, 5, 0, 0, 0, 1, 1), At(58, 5, 1, 0, 10, 1, 2)};
  Settings s;
  s.percent = 100;
  EXPECT_EQ(Filter(in, s).kept, 2);
  s.weightHigh = 3;
  const Result r = Filter(in, s);
  EXPECT_EQ(r.kept, 0);
  EXPECT_EQ(Tags(r), (std::vector<std::int32_t>{-1, -2}));
}

std::vector<TSoundingRecord> TiltedGrid(float weight, double spike) {
  std::vector<TSoundingRecord> v;
  int tag = 1;
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) {
      const double e = i * 10.0, n = j * 10.0;
      double z = 20.0 + 0.1 * e + 0.05 * n;
      if (i == 3 && j == 3) z += spike;
      v.push_back(At(0.5, 2.0, e, n, static_cast<float>(z), weight, tag++));
    }
  return v;
}

TEST(Cleanup, PlaneFollowsASlopeThatTheMeanDoesNot) {
  Settings s;
  s.radius = 35;
  s.farWeight = 0.5f;
  s.meanOnly = 0;
  // Heavy weights make the fit well determined: the plane predicts every
  // sounding of a plane, nothing goes.
  EXPECT_EQ(Filter(TiltedGrid(100, 0), s).kept, 49);
  // The mean misses the slope at the edges of the grid.
  s.meanOnly = 1;
  EXPECT_LT(Filter(TiltedGrid(100, 0), s).kept, 49);
  // With light weights the determinant is small and the plane falls back to
  // the mean.
  s.meanOnly = 0;
  EXPECT_EQ(Filter(TiltedGrid(1, 0), s).kept, Filter(TiltedGrid(1, 0), Settings{35, 0.5f, 1, 1, 1, 0.5f, 50, 1}).kept);
}

TEST(Cleanup, SpikeOnASlopeIsTheOnlyOneRejected) {
  Settings s;
  s.radius = 35;
  s.farWeight = 0.5f;
  s.meanOnly = 0;
  const Result r = Filter(TiltedGrid(100, 5.0), s);
  EXPECT_EQ(r.kept, 48);
  EXPECT_EQ(r.rejected, 1);
  EXPECT_EQ(r.recs.back().Tag, -25);
  EXPECT_FLOAT_EQ(r.recs.back().Weight, 100.0f);
}

TEST(Cleanup, LongitudeIsScaledByTheCosineOfTheLatitude) {
  // At 60 degrees north 0.0009 degrees of longitude are 49.5 m, of latitude 99 m.
  Settings s;
  s.radius = 60;
  std::vector<TSoundingRecord> eastWest, northSouth;
  for (int i = 0; i < 3; ++i) {
    eastWest.push_back(TSoundingRecord{60.0f, 5.0f + 0.0009f * i, 40, 1, i + 1});
    northSouth.push_back(TSoundingRecord{60.0f + 0.0009f * i, 5.0f, 40, 1, i + 1});
  }
  EXPECT_EQ(Filter(eastWest, s).kept, 3);
  EXPECT_EQ(Filter(northSouth, s).kept, 0);
}

TEST(Cleanup, EmptyAndNullInputs) {
  std::int32_t count = 0, kept = -1, rejected = -1;
  EXPECT_EQ(cleanup(&count, nullptr, 100, 0.5f, 1, 1, 1, 1, 50, 1, &kept, &rejected), 0);
  EXPECT_EQ(kept, 0);
  EXPECT_EQ(rejected, 0);
  EXPECT_EQ(cleanup(nullptr, nullptr, 100, 0.5f, 1, 1, 1, 1, 50, 1, &kept, &rejected), 0);
}

TEST(Cleanup, CallsOnTwoThreadsDoNotInterfere) {
  std::vector<TSoundingRecord> a = TiltedGrid(100, 5.0);
  std::vector<TSoundingRecord> b;
  int tag = 1;
  Cluster(b, 0, {0, 0, 0, 12, 0, 0}, tag);
  Cluster(b, 1000, {0, -6, 0}, tag);
  Settings sa;
  sa.radius = 35;
  sa.farWeight = 0.5f;
  sa.meanOnly = 0;
  const Settings sb;
  const Result ea = Filter(a, sa), eb = Filter(b, sb);

  auto work = [](const std::vector<TSoundingRecord>& in, const Settings& s, const Result& expected,
                 int& mismatches) {
    for (int n = 0; n < 300; ++n) {
      std::vector<TSoundingRecord> recs = in;
      std::int32_t count = static_cast<std::int32_t>(recs.size()), kept = 0, rejected = 0;
      cleanup(&count, recs.data(), s.radius, s.tolerance, s.minThreshold, s.weightLow, s.weightHigh,
              s.farWeight, s.percent, s.meanOnly, &kept, &rejected);
      bool same = kept == expected.kept && rejected == expected.rejected;
      for (std::size_t i = 0; same && i < recs.size(); ++i) same = recs[i].Tag == expected.recs[i].Tag;
      if (!same) ++mismatches;
    }
  };
  int ma = 0, mb = 0;
  std::thread t1(work, std::cref(a), std::cref(sa), std::cref(ea), std::ref(ma));
  std::thread t2(work, std::cref(b), std::cref(sb), std::cref(eb), std::ref(mb));
  t1.join();
  t2.join();
  EXPECT_EQ(ma, 0);
  EXPECT_EQ(mb, 0);
}

}  // namespace
