#include "video/encode/frame_qp_controller.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// The quantiser the learned costs are stated at; a step of 6 halves or doubles the bits.
constexpr int kReferenceQp = 26;
// Starting costs of a 1080p page of text, near what the first frames teach anyway.
constexpr double kInitialInterBits = 150;
constexpr double kInitialIntraBits = 300;
constexpr double kBufferFrames = 3;
// A prediction is a guess about content it has not seen: aim below the room left.
constexpr double kTargetShare = 0.75;
// A frame already coded still costs something: the skip runs and the slice headers.
constexpr double kFrameOverheadBlocks = 1;
// How far and how often the quantiser may fall. Each fall makes x264 analyse every block
// again (it skips a block marked unchanged only when its reference was coded at the same
// quantiser or a finer one) and refine what it coded coarser before.
constexpr int kMaxFall = 4;
constexpr uint64_t kFallIntervalUs = 100000;
// Of the blocks a fall refines, the share of a changed block's bits each costs per step.
constexpr double kRefineShare = 0.04;
// A frame is sudden when it changes this many times the blocks of the one before, and more
// than a quarter of the picture.
constexpr double kSuddenGrowth = 4;
constexpr double kSuddenQuarters = 4;
// Costs follow the content: half of each frame's evidence is taken.
constexpr double kLearnRate = 0.5;

double QpScale(int qp) {
  return std::exp2(static_cast<double>(kReferenceQp - qp) / 6.0);
}

}  // namespace

FrameQpController::FrameQpController(uint32_t bitrate_kbps, uint32_t fps)
    : bitrate_kbps_(bitrate_kbps),
      fps_(fps),
      inter_bits_per_block_(kInitialInterBits),
      intra_bits_per_block_(kInitialIntraBits) {}

double FrameQpController::FrameBudgetBits() const {
  return static_cast<double>(bitrate_kbps_) * 1000.0 / std::max<uint32_t>(fps_, 1);
}

double FrameQpController::BufferCapacityBits() const {
  return FrameBudgetBits() * kBufferFrames;
}

double FrameQpController::PredictBits(int qp, double weight, bool intra) const {
  return (intra ? intra_bits_per_block_ : inter_bits_per_block_) * weight * QpScale(qp);
}

int FrameQpController::ChooseQp(uint64_t timestamp_us, uint32_t changed_blocks,
                                uint32_t total_blocks, bool keyframe) {
  if (have_timestamp_ && timestamp_us > last_timestamp_us_) {
    // A second without frames empties any buffer; the cap keeps the product finite.
    const double elapsed_s =
        std::min<double>(static_cast<double>(timestamp_us - last_timestamp_us_) / 1e6, 1.0);
    level_bits_ =
        std::max(0.0, level_bits_ - static_cast<double>(bitrate_kbps_) * 1000.0 * elapsed_s);
  }
  have_timestamp_ = true;
  last_timestamp_us_ = timestamp_us;

  const double target =
      std::max((BufferCapacityBits() - level_bits_) * kTargetShare, FrameBudgetBits() / 4);
  const double changed = keyframe ? total_blocks : std::min(changed_blocks, total_blocks);
  const double unchanged = static_cast<double>(total_blocks) - changed;
  // A frame that changes far more than the one before (a new page, a window opened) shows
  // content no reference has: its blocks cost what a keyframe's do, whatever small changes
  // cost lately.
  const bool sudden = !keyframe && changed > kSuddenGrowth * (last_changed_ + 1) &&
                      changed * kSuddenQuarters > total_blocks;
  const bool intra = keyframe || sudden;
  last_changed_ = changed;
  const bool may_fall = keyframe || timestamp_us - last_fall_us_ >= kFallIntervalUs;
  const int lowest = may_fall ? std::max(kMinQp, last_qp_ - kMaxFall) : last_qp_;
  int qp = kMaxQp;
  double weight = changed + kFrameOverheadBlocks;
  for (int candidate = lowest; candidate <= kMaxQp; ++candidate) {
    double candidate_weight = changed + kFrameOverheadBlocks;
    if (!keyframe && candidate < last_qp_) {
      candidate_weight += unchanged * kRefineShare * (last_qp_ - candidate);
    }
    if (PredictBits(candidate, candidate_weight, intra) <= target) {
      qp = candidate;
      weight = candidate_weight;
      break;
    }
  }
  if (qp < last_qp_) {
    last_fall_us_ = timestamp_us;
  }
  last_qp_ = qp;
  pending_qp_ = qp;
  pending_weight_ = weight;
  pending_intra_ = intra;
  return qp;
}

void FrameQpController::Coded(uint64_t bytes) {
  const double bits = static_cast<double>(bytes) * 8.0;
  // What overflows the buffer was a delay the client has already had, not a debt for the
  // frames after it.
  level_bits_ = std::min(level_bits_ + bits, BufferCapacityBits());
  const double observed = std::max(bits, 8.0) / (pending_weight_ * QpScale(pending_qp_));
  double& learned = pending_intra_ ? intra_bits_per_block_ : inter_bits_per_block_;
  learned = std::exp((1 - kLearnRate) * std::log(learned) + kLearnRate * std::log(observed));
}

}  // namespace orvane
