#include "web/twcc_estimator.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvane {
namespace {

constexpr uint32_t kArriving = 2'000'000;

// Feeds `count` reports 100 ms apart from `start_ms`; returns every estimate reported.
std::vector<uint32_t> Feed(TwccEstimator& estimator, const TwccReport& report, int count,
                           uint64_t start_ms) {
  std::vector<uint32_t> reported;
  for (int i = 0; i < count; ++i) {
    if (const auto kbps = estimator.Update(report, start_ms + 100 * static_cast<uint64_t>(i))) {
      reported.push_back(*kbps);
    }
  }
  return reported;
}

TEST(TwccEstimatorTest, ClaimsNoLimitWhereTheLinkShowsNone) {
  struct Case {
    const char* what;
    TwccReport report;
  };
  const Case cases[] = {
      {"a clear link", {kArriving, 0.0, 200'000}},
      {"no delay known yet", {kArriving, 0.0, std::nullopt}},
      {"a queue that shrinks", {kArriving, 0.0, -3'000'000}},
      {"a lost packet now and then", {kArriving, 5.0, 0}},
      {"reports without a rate", {0, 50.0, 5'000'000}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TwccEstimator estimator;
    EXPECT_TRUE(Feed(estimator, test.report, 50, 1000).empty());
  }
}

TEST(TwccEstimatorTest, BacksOffBelowWhatArrivesWhenTheLinkQueuesOrLoses) {
  struct Case {
    const char* what;
    TwccReport report;
    uint32_t first_kbps;  // within 5 kbit/s
  };
  const Case cases[] = {
      {"a growing queue", {kArriving, 0.0, 3'000'000}, 1700},
      // Loss is smoothed: the third report of 50 % takes it past 10 %, to 13.55 %.
      {"heavy loss", {kArriving, 50.0, 0}, 1864},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TwccEstimator estimator;
    const std::vector<uint32_t> reported = Feed(estimator, test.report, 20, 1000);
    ASSERT_FALSE(reported.empty());
    EXPECT_NEAR(reported.front(), test.first_kbps, 5);
    EXPECT_LE(reported.size(), 4u) << "at most one estimate per half second";
    for (const uint32_t kbps : reported) {
      EXPECT_LT(kbps, kArriving / 1000);
    }
  }
}

TEST(TwccEstimatorTest, GrowsEightPercentASecondOnceTheLinkClears) {
  TwccEstimator estimator;
  ASSERT_FALSE(Feed(estimator, {kArriving, 0.0, 3'000'000}, 1, 1000).empty());
  const std::vector<uint32_t> reported = Feed(estimator, {kArriving, 0.0, 0}, 11, 1100);
  ASSERT_FALSE(reported.empty());
  EXPECT_NEAR(reported.back(), 1700 * 1.08, 5) << "one second after the last back-off";
}

}  // namespace
}  // namespace orvane
