#include "web/request_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

TEST(RequestSizeTest, BoundsHeadersAndBodies) {
  const RequestLimits limits{.max_header_bytes = 1000, .max_body_bytes = 5000};
  struct Case {
    const char* what;
    RequestSize size;
    bool has_body;
    SizeVerdict verdict;
  };
  const Case cases[] = {
      {"a page request", {300, std::nullopt, false}, false, SizeVerdict::kAccept},
      {"an offer", {300, 4000, false}, true, SizeVerdict::kAccept},
      {"an offer at the limit", {1000, 5000, false}, true, SizeVerdict::kAccept},
      {"headers too large", {1001, std::nullopt, false}, false, SizeVerdict::kHeadersTooLarge},
      {"a body too large", {300, 5001, false}, true, SizeVerdict::kBodyTooLarge},
      {"a body without its length", {300, std::nullopt, false}, true, SizeVerdict::kLengthRequired},
      {"a chunked body", {300, std::nullopt, true}, true, SizeVerdict::kLengthRequired},
      {"a body where none belongs", {300, 10, false}, false, SizeVerdict::kBodyTooLarge},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(CheckRequestSize(test.size, limits, test.has_body), test.verdict);
  }
}

TEST(RequestRateTest, RefusesABurstBeyondTheBucketUntilItRefills) {
  RequestRateLimiter limiter(3, 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(limiter.Allow("10.0.0.5", 1000));
  }
  EXPECT_FALSE(limiter.Allow("10.0.0.5", 1000));
  EXPECT_TRUE(limiter.Allow("10.0.0.6", 1000)) << "each address has its own bucket";
  EXPECT_FALSE(limiter.Allow("10.0.0.5", 1400));
  EXPECT_TRUE(limiter.Allow("10.0.0.5", 1500)) << "half a second refills one request";
  EXPECT_FALSE(limiter.Allow("10.0.0.5", 1500));
}

TEST(RequestRateTest, ForgetsRestedAddressesButNotBusyOnes) {
  RequestRateLimiter limiter(2, 1);
  for (size_t i = 0; i < RequestRateLimiter::kMaxAddresses; ++i) {
    const std::string address = "10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200);
    ASSERT_TRUE(limiter.Allow(address, 0));
  }
  EXPECT_FALSE(limiter.Allow("10.9.9.9", 0)) << "every remembered address is still busy";
  EXPECT_TRUE(limiter.Allow("10.9.9.9", 1000)) << "a second later they have rested";
}

}  // namespace
}  // namespace orvane
