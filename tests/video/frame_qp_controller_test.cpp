#include "video/encode/frame_qp_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace orvane {
namespace {

constexpr double kBlocks = 120 * 68;  // 1920x1080
constexpr uint32_t kFps = 60;
constexpr uint64_t kFrameUs = 1000000 / kFps;

// An encoder whose frames cost `bits_per_detail` per unit of coded detail at QP 26,
// halving every 6.
struct Content {
  double bits_per_detail;

  uint64_t Bytes(int qp, double detail) const {
    return static_cast<uint64_t>(bits_per_detail * (detail + 1) * std::exp2((26.0 - qp) / 6.0) /
                                 8.0);
  }
};

// The whole screen changes every frame; the rate is cut halfway. Each half must land near
// its rate whatever the content costs (within what the quantisers can reach), since the
// controller learns the cost from what it sees, and the quantiser stays within its bounds.
TEST(FrameQpControllerTest, FollowsTheRateOnContentOfAnyCost) {
  constexpr double kDetail = kBlocks * 20;
  for (const double cost : {2.0, 8.0, 20.0}) {
    SCOPED_TRACE(cost);
    const Content content{cost};
    FrameQpController controller(12000, kFps);
    uint64_t bytes_first = 0;
    uint64_t bytes_second = 0;
    for (uint32_t frame = 0; frame < 4 * kFps; ++frame) {
      if (frame == 2 * kFps) {
        controller.SetBitrate(6000);
      }
      const int qp = controller.ChooseQp(frame * kFrameUs, kDetail, 0, frame == 0);
      ASSERT_GE(qp, FrameQpController::kMinQp);
      ASSERT_LE(qp, FrameQpController::kMaxQp);
      const uint64_t bytes = content.Bytes(qp, kDetail);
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

// A plain desktop, a second of typing on it at a fine quantiser, then a page of dense text
// replaces the whole screen: that frame must stay within the three-frame buffer, since its
// detail, not the cost of what came before, sets its quantiser.
TEST(FrameQpControllerTest, SuddenDetailedPageStaysWithinTheBuffer) {
  const Content content{30};
  FrameQpController controller(8000, kFps);
  const double budget_bytes = 8000.0 * 1000 / 8 / kFps;
  const double plain = kBlocks;
  const double typed = 2 * 30;
  uint64_t timestamp_us = 0;
  controller.Coded(content.Bytes(controller.ChooseQp(timestamp_us, plain, 0, true), plain));
  int typing_qp = 0;
  for (uint32_t frame = 1; frame < kFps; ++frame) {
    timestamp_us += kFrameUs * 6;  // ten characters a second
    typing_qp = controller.ChooseQp(timestamp_us, typed, plain, false);
    controller.Coded(content.Bytes(typing_qp, typed));
  }
  const double page = kBlocks * 50;
  const int qp = controller.ChooseQp(timestamp_us + kFrameUs, page, 0, false);
  EXPECT_GT(qp, typing_qp + 6);
  EXPECT_LE(content.Bytes(qp, page), 3 * budget_bytes) << "qp " << qp;
  EXPECT_GT(content.Bytes(qp, page), budget_bytes) << "qp " << qp;
}

}  // namespace
}  // namespace orvane
