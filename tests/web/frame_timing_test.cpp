#include "web/frame_timing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace orvane {
namespace {

std::vector<uint8_t> Probe(uint8_t type, double page_ms, size_t size = 16) {
  std::vector<uint8_t> bytes(size, 0);
  bytes[0] = type;
  uint64_t bits = 0;
  std::memcpy(&bits, &page_ms, sizeof(bits));
  for (size_t i = 0; i < 8 && 8 + i < size; ++i) {
    bytes[8 + i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  return bytes;
}

double DoubleAt(const std::vector<uint8_t>& bytes, size_t at) {
  uint64_t bits = 0;
  for (size_t i = 0; i < 8; ++i) {
    bits |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
  }
  double value = 0;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

TEST(FrameTimingTest, RtpTimestampsCountNinetyKilohertzFromTheOffsetAndWrap) {
  struct Case {
    uint64_t running_time_ns;
    uint32_t offset;
    uint32_t rtp;
  };
  const Case cases[] = {
      {0, 1234, 1234},
      {1'000'000'000, 0, 90'000},
      {16'666'667, 10, 10 + 1500},           // a 60 Hz frame, rounded down
      {11'111, 0, 0},                        // less than a tick
      {1'000'000'000, 0xFFFFFFF0u, 89'984},  // wraps past 2^32
      {48ull * 3600 * 1'000'000'000, 0,      // two days in: the product would overflow 64 bits
       static_cast<uint32_t>(48ull * 3600 * 90'000)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.running_time_ns);
    EXPECT_EQ(VideoRtpTimestamp(test.running_time_ns, test.offset), test.rtp);
  }
}

TEST(FrameTimingTest, MessagesCarryTheirTimesInThePagesLayout) {
  const std::vector<uint8_t> frame = FrameTimingMessage(0x01020304, 1'500'250);
  ASSERT_EQ(frame.size(), 16u);
  EXPECT_EQ(frame[0], kFrameTimingType);
  EXPECT_EQ((std::vector<uint8_t>(frame.begin() + 4, frame.begin() + 8)),
            (std::vector<uint8_t>{4, 3, 2, 1}));
  EXPECT_DOUBLE_EQ(DoubleAt(frame, 8), 1500.25);

  const std::vector<uint8_t> answer = ClockAnswerMessage(812.5, 2'000'000);
  ASSERT_EQ(answer.size(), 24u);
  EXPECT_EQ(answer[0], kClockAnswerType);
  EXPECT_DOUBLE_EQ(DoubleAt(answer, 8), 812.5);
  EXPECT_DOUBLE_EQ(DoubleAt(answer, 16), 2000.0);
}

TEST(FrameTimingTest, ReadsOnlyWholeClockProbes) {
  EXPECT_EQ(ParseClockProbe(Probe(kClockProbeType, 812.5)), 812.5);
  EXPECT_FALSE(ParseClockProbe(Probe(kFrameTimingType, 812.5)));
  EXPECT_FALSE(ParseClockProbe(Probe(kClockProbeType, 812.5, 15)));
  EXPECT_FALSE(ParseClockProbe(Probe(kClockProbeType, 812.5, 17)));
  EXPECT_FALSE(ParseClockProbe(Probe(kClockProbeType, std::numeric_limits<double>::infinity())));
  EXPECT_FALSE(ParseClockProbe(Probe(kClockProbeType, std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace orvane
