#include "web/receiver_estimate.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace orvane {
namespace {

TEST(ReceiverEstimateTest, ReadsTheRembBitrate) {
  struct Case {
    const char* what;
    std::vector<uint8_t> fci;
    std::optional<uint64_t> bits_per_second;
  };
  const Case cases[] = {
      // One SSRC; exponent 3, mantissa 0x3E8 (1000): 8000 bit/s.
      {"one SSRC", {'R', 'E', 'M', 'B', 1, 0x0C, 0x03, 0xE8, 1, 2, 3, 4}, 8000},
      // Exponent 10, mantissa 0x3FFFF: the largest mantissa.
      {"full mantissa", {'R', 'E', 'M', 'B', 0, 0x2B, 0xFF, 0xFF}, 0x3FFFFull << 10},
      {"no limit", {'R', 'E', 'M', 'B', 0, 0xFF, 0xFF, 0xFF}, std::numeric_limits<uint64_t>::max()},
      {"SSRCs cut short", {'R', 'E', 'M', 'B', 2, 0x0C, 0x03, 0xE8, 1, 2, 3, 4}, std::nullopt},
      {"another message", {'T', 'M', 'M', 'B', 0, 0x0C, 0x03, 0xE8}, std::nullopt},
      {"too short", {'R', 'E', 'M', 'B', 0, 0x0C}, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(RembBitrate(test.fci), test.bits_per_second);
  }
}

}  // namespace
}  // namespace orvane
