#include "video/encode/frame_qp_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace orvane {
namespace {

constexpr uint32_t kBlocks = 120 * 68;  // 1920x1080
constexpr uint32_t kFps = 60;
constexpr uint64_t kFrameUs = 1000000 / kFps;

// An encoder whose frames cost `bits_per_block` per coded block at QP 26, halving every 6.
struct Content {
  double bits_per_block;

  uint64_t Bytes(int qp, uint32_t changed) const {
    return static_cast<uint64_t>(bits_per_block * (changed + 1) * std::exp2((26.0 - qp) / 6.0) /
                                 8.0);
  }
};

// The whole screen changes every frame; the rate is cut halfway. Each half must land near
// its rate whatever the content costs (within what the quantisers can reach), since the
// controller learns the cost from what it sees, and the quantiser stays within its bounds.
TEST(FrameQpControllerTest, FollowsTheRateOnContentOfAnyCost) {
  for (const double cost : {40.0, 150.0, 400.0}) {
    SCOPED_TRACE(cost);
    const Content content{cost};
    FrameQpController controller(12000, kFps);
    uint64_t bytes_first = 0;
    uint64_t bytes_second = 0;
    for (uint32_t frame = 0; frame < 4 * kFps; ++frame) {
      if (frame == 2 * kFps) {
        controller.SetBitrate(6000);
      }
      const int qp = controller.ChooseQp(frame * kFrameUs, kBlocks, kBlocks, frame == 0);
      ASSERT_GE(qp, FrameQpController::kMinQp);
      ASSERT_LE(qp, FrameQpController::kMaxQp);
      const uint64_t bytes = content.Bytes(qp, kBlocks);
      controller.Coded(bytes);
      // The second second of each rate, after the controller has settled.
      if (frame >= kFps && frame < 2 * kFps) {
        bytes_first += bytes;
      } else if (frame >= 3 * kFps) {
        bytes_second += bytes;
      }
    }
    EXPECT_NEAR(bytes_first * 8 / 1000.0, 12000, 12000 * 0.3);
    EXPECT_NEAR(bytes_second * 8 / 1000.0, 6000, 6000 * 0.3);
  }
}

// After a second of typing (a few blocks a frame at the finest quantiser) the whole screen
// changes at once: that frame must stay within the three-frame buffer, not spend the fine
// quantiser on every block.
TEST(FrameQpControllerTest, SuddenWholeScreenChangeStaysWithinTheBuffer) {
  const Content content{300};
  FrameQpController controller(8000, kFps);
  const double budget_bytes = 8000.0 * 1000 / 8 / kFps;
  uint64_t timestamp_us = 0;
  controller.Coded(
      content.Bytes(controller.ChooseQp(timestamp_us, kBlocks, kBlocks, true), kBlocks));
  for (uint32_t frame = 1; frame < kFps; ++frame) {
    timestamp_us += kFrameUs * 6;  // ten characters a second
    const int qp = controller.ChooseQp(timestamp_us, 2, kBlocks, false);
    controller.Coded(content.Bytes(qp, 2));
  }
  EXPECT_EQ(controller.ChooseQp(timestamp_us + kFrameUs * 6, 2, kBlocks, false),
            FrameQpController::kMinQp);
  controller.Coded(content.Bytes(FrameQpController::kMinQp, 2));
  const int qp = controller.ChooseQp(timestamp_us + kFrameUs * 7, kBlocks, kBlocks, false);
  EXPECT_LE(content.Bytes(qp, kBlocks), 3 * budget_bytes) << "qp " << qp;
  EXPECT_GT(content.Bytes(qp, kBlocks), budget_bytes) << "qp " << qp;
}

}  // namespace
}  // namespace orvane
