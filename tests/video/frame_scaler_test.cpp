#include "video/frame/frame_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "video/frame/captured_frame.h"
#include "video/frame/nv12_converter.h"

namespace orvane {
namespace {

// An image whose every pixel encodes its own column and row, with `padding` unused
// bytes at the end of each row.
struct TestImage {
  TestImage(uint32_t width, uint32_t height, uint32_t padding = 0)
      : pitch(width * 4 + padding), bytes(size_t{pitch} * height, 0xEE) {
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t* pixel = &bytes[size_t{y} * pitch + x * 4];
        pixel[0] = static_cast<uint8_t>(x);
        pixel[1] = static_cast<uint8_t>(y);
        pixel[2] = 0x55;
        pixel[3] = 0xFF;
      }
    }
    frame.status = CaptureStatus::kFrameReady;
    frame.data = bytes.data();
    frame.row_pitch = pitch;
    frame.width = width;
    frame.height = height;
    frame.data_size = bytes.size();
  }

  uint32_t pitch;
  std::vector<uint8_t> bytes;
  CapturedFrame frame;
};

TEST(FrameFitsMemoryTest, RefusesFramesDescribingMoreThanTheirMemory) {
  std::vector<uint8_t> memory(4 * 10 * 5);
  struct Case {
    const char* what;
    uint32_t width, height, pitch;
    size_t size;
    bool fits;
  };
  const Case cases[] = {
      {"exact", 10, 5, 40, 200, true},
      {"padded pitch, last row unpadded", 10, 5, 48, 48 * 4 + 40, true},
      {"one row too many", 10, 6, 40, 200, false},
      {"one column too many", 11, 5, 44, 200, false},
      {"pitch shorter than a row", 10, 5, 36, 200, false},
      {"zero width", 0, 5, 40, 200, false},
      {"zero height", 10, 0, 40, 200, false},
      {"huge pitch times height, no overflow", 2, 0x40000000, 0xFFFFFFF0, 200, false},
  };
  for (const Case& c : cases) {
    CapturedFrame frame;
    frame.data = memory.data();
    frame.width = c.width;
    frame.height = c.height;
    frame.row_pitch = c.pitch;
    frame.data_size = c.size;
    EXPECT_EQ(FrameFitsMemory(frame), c.fits) << c.what;
  }
  CapturedFrame no_data;
  no_data.width = 1;
  no_data.height = 1;
  no_data.row_pitch = 4;
  no_data.data_size = 4;
  EXPECT_FALSE(FrameFitsMemory(no_data));
}

TEST(FrameScalerTest, PicksTheNearestSourcePixelForEveryDestinationPixel) {
  struct Case {
    uint32_t source_width, source_height, padding, width, height;
  };
  const Case cases[] = {
      {8, 6, 0, 4, 3},    // halves
      {4, 3, 12, 8, 6},   // doubles, padded source rows
      {10, 7, 4, 6, 11},  // shrinks one way and grows the other
      {5, 5, 0, 5, 5},    // same size copies
  };
  for (const Case& c : cases) {
    TestImage source(c.source_width, c.source_height, c.padding);
    FrameScaler scaler;
    const CapturedFrame scaled = scaler.Scale(source.frame, c.width, c.height);
    ASSERT_EQ(scaled.status, CaptureStatus::kFrameReady);
    ASSERT_EQ(scaled.width, c.width);
    ASSERT_EQ(scaled.height, c.height);
    ASSERT_EQ(scaled.row_pitch, c.width * 4);
    ASSERT_TRUE(FrameFitsMemory(scaled));
    for (uint32_t y = 0; y < c.height; ++y) {
      for (uint32_t x = 0; x < c.width; ++x) {
        // Centre of destination pixel x maps to source coordinate (x + 0.5) * ratio.
        const double source_x = (x + 0.5) * c.source_width / c.width;
        const double source_y = (y + 0.5) * c.source_height / c.height;
        const uint8_t* pixel = scaled.data + size_t{y} * scaled.row_pitch + x * 4;
        EXPECT_EQ(pixel[0], static_cast<uint32_t>(source_x)) << x << "," << y;
        EXPECT_EQ(pixel[1], static_cast<uint32_t>(source_y)) << x << "," << y;
        EXPECT_EQ(pixel[2], 0x55);
      }
    }
  }
}

// The mean of `channel` over the source area destination pixel (x, y) covers.
double AreaMean(const TestImage& source, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                int channel) {
  const double ratio_x = static_cast<double>(source.frame.width) / width;
  const double ratio_y = static_cast<double>(source.frame.height) / height;
  double sum = 0;
  for (uint32_t sy = 0; sy < source.frame.height; ++sy) {
    const double overlap_y =
        std::min<double>(sy + 1, (y + 1) * ratio_y) - std::max<double>(sy, y * ratio_y);
    if (overlap_y <= 0) {
      continue;
    }
    for (uint32_t sx = 0; sx < source.frame.width; ++sx) {
      const double overlap_x =
          std::min<double>(sx + 1, (x + 1) * ratio_x) - std::max<double>(sx, x * ratio_x);
      if (overlap_x > 0) {
        sum += overlap_x * overlap_y * source.bytes[size_t{sy} * source.pitch + sx * 4 + channel];
      }
    }
  }
  return sum / (ratio_x * ratio_y);
}

// A capture larger both ways is shrunk by area averaging, at any ratio, and comes with
// the NV12 conversion of what it became.
TEST(FrameScalerTest, ShrinksByAreaAveragingWithItsNv12Picture) {
  struct Case {
    uint32_t source_width, source_height, padding, width, height;
  };
  const Case cases[] = {
      {12, 9, 0, 8, 6},     // 1.5, as 3840x2160 to 2560x1440
      {16, 12, 8, 12, 9},   // 4/3, as 2560x1440 to 1920x1080, padded rows
      {7, 5, 0, 7, 3},      // one way only
      {10, 10, 0, 3, 3},    // more than three source pixels a destination pixel
      {37, 21, 4, 19, 11},  // odd sizes
  };
  std::mt19937 random(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source_width) + "x" + std::to_string(c.source_height) + " -> " +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    TestImage source(c.source_width, c.source_height, c.padding);
    for (uint8_t& byte : source.bytes) {
      byte = static_cast<uint8_t>(random());
    }
    FrameScaler scaler;
    const CapturedFrame scaled = scaler.Scale(source.frame, c.width, c.height);
    ASSERT_EQ(scaled.status, CaptureStatus::kFrameReady);
    ASSERT_EQ(scaled.width, c.width);
    ASSERT_EQ(scaled.height, c.height);
    ASSERT_NE(scaled.nv12, nullptr);
    EXPECT_FALSE(scaled.kept_until_next_frame);
    for (uint32_t y = 0; y < c.height; ++y) {
      for (uint32_t x = 0; x < c.width; ++x) {
        for (int channel = 0; channel < 3; ++channel) {
          EXPECT_NEAR(scaled.data[size_t{y} * scaled.row_pitch + x * 4 + channel],
                      AreaMean(source, c.width, c.height, x, y, channel), 1.5)
              << x << "," << y << " channel " << channel;
        }
      }
    }
    const size_t luma = size_t{c.width} * c.height;
    std::vector<uint8_t> nv12(luma + size_t{c.width} * (c.height / 2));
    ASSERT_TRUE(ConvertBgraToNv12(scaled.data, scaled.row_pitch, c.width, c.height,
                                  {nv12.data(), c.width, nv12.data() + luma, c.width}));
    EXPECT_TRUE(std::equal(nv12.begin(), nv12.end(), scaled.nv12));
  }
}

// Damage shrinks with the picture: every destination pixel a change of the source moved
// lies in the shrunk damage, or the encoder would keep it stale. The scaler shrinks only
// that part again, and the picture it keeps must equal a whole shrink of the new source.
TEST(FrameScalerTest, ShrinksOnlyTheDamageAgainAndCarriesIt) {
  constexpr uint32_t kSourceWidth = 60;
  constexpr uint32_t kSourceHeight = 45;
  constexpr uint32_t kWidth = 40;
  constexpr uint32_t kHeight = 30;
  const PixelRect changes[] = {{0, 0, 1, 1},   {59, 44, 1, 1}, {13, 7, 1, 9},
                               {20, 20, 7, 2}, {31, 0, 29, 1}, {2, 3, 5, 40}};
  TestImage source(kSourceWidth, kSourceHeight);
  // A capturer that keeps its picture until its next frame: so does the scaler.
  source.frame.kept_until_next_frame = true;
  FrameScaler scaler;
  CapturedFrame shrunk = scaler.Scale(source.frame, kWidth, kHeight);
  EXPECT_TRUE(shrunk.kept_until_next_frame);
  for (const PixelRect& change : changes) {
    SCOPED_TRACE(std::to_string(change.x) + "," + std::to_string(change.y));
    const std::vector<uint8_t> before(shrunk.data, shrunk.data + shrunk.data_size);
    for (uint32_t y = change.y; y < change.y + change.height; ++y) {
      for (uint32_t x = change.x; x < change.x + change.width; ++x) {
        source.bytes[size_t{y} * source.pitch + x * 4 + 2] ^= 0xFF;
      }
    }
    source.frame.damage_known = true;
    source.frame.damage = {&change, 1};
    shrunk = scaler.Scale(source.frame, kWidth, kHeight);
    ASSERT_TRUE(shrunk.damage_known);

    FrameScaler whole;
    CapturedFrame undamaged = source.frame;
    undamaged.damage_known = false;
    const CapturedFrame expected = whole.Scale(undamaged, kWidth, kHeight);
    EXPECT_TRUE(std::equal(expected.data, expected.data + expected.data_size, shrunk.data));
    EXPECT_TRUE(std::equal(expected.nv12, expected.nv12 + kWidth * kHeight * 3 / 2, shrunk.nv12));

    uint32_t moved = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        const size_t at = size_t{y} * shrunk.row_pitch + x * 4 + 2;
        if (shrunk.data[at] == before[at]) {
          continue;
        }
        ++moved;
        bool covered = false;
        for (const PixelRect& rect : shrunk.damage) {
          covered |=
              x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
        }
        EXPECT_TRUE(covered) << x << "," << y;
      }
    }
    EXPECT_GT(moved, 0u);
  }
}

TEST(FrameScalerTest, FollowsSourceWidthChangesBetweenCalls) {
  FrameScaler scaler;
  TestImage wide(16, 2);
  TestImage narrow(4, 2);
  scaler.Scale(wide.frame, 4, 2);
  const CapturedFrame scaled = scaler.Scale(narrow.frame, 4, 2);
  ASSERT_EQ(scaled.status, CaptureStatus::kFrameReady);
  for (uint32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(scaled.data[x * 4], x);
  }
}

TEST(FrameScalerTest, FailsWithoutReadingBeyondTheSource) {
  TestImage source(8, 8);
  FrameScaler scaler;
  CapturedFrame lying = source.frame;
  lying.height = 9;
  EXPECT_EQ(scaler.Scale(lying, 4, 4).status, CaptureStatus::kFailed);
  EXPECT_EQ(scaler.Scale(source.frame, 0, 4).status, CaptureStatus::kFailed);
  EXPECT_EQ(scaler.Scale(source.frame, 4, 0).status, CaptureStatus::kFailed);
}

}  // namespace
}  // namespace orvane
