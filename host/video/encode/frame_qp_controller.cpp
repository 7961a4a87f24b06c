#include "video/encode/frame_qp_controller.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// The quantiser the learned costs are stated at; a step of 6 halves or doubles the bits.
constexpr int kReferenceQp = 26;
// Starting costs of a unit of detail, near what the first frames teach anyway.
constexpr double kInitialInterBits = 20;
constexpr double kInitialIntraBits = 40;
constexpr double kBufferFrames = 3;
// A prediction is a guess about content it has not seen: aim below the room left.
constexpr double kTargetShare = 0.75;
// A frame where nothing changed still costs something: the skip runs and slice headers.
constexpr double kFrameOverheadDetail = 1;
// How far and how often the quantiser may fall. Each fall makes x264 analyse every block
// again (it skips a block marked unchanged only when its reference was coded at the same
// quantiser or a finer one) and refine what it coded coarser before.
constexpr int kMaxFall = 2;
constexpr uint64_t kFallIntervalUs = 100000;
// A frame is sudden when it changes this many times the blocks of the one before, and more
// than a quarter of the picture.
constexpr double kSuddenGrowth = 4;
constexpr double kSuddenQuarters = 4;
// Costs follow the content: half of each frame's evidence is taken.
constexpr double kLearnRate = 0.5;
// A refinement's cost per step of the fall, as a share of coding the unchanged blocks anew:
// the first guess, and the least learned (x264 may find nothing worth coding).
constexpr double kInitialRefineShare = 0.1;
constexpr double kMinRefineShare = 0.005;

// Half of each observation is taken, in the log domain: costs span orders of magnitude.
double Learn(double learned, double observed) {
  return std::exp((1 - kLearnRate) * std::log(learned) + kLearnRate * std::log(observed));
}

double QpScale(int qp) {
  return std::exp2(static_cast<double>(kReferenceQp - qp) / 6.0);
}

}  // namespace

FrameQpController::FrameQpController(uint32_t bitrate_kbps, uint32_t fps)
    : bitrate_kbps_(bitrate_kbps),
      fps_(fps),
      inter_bits_per_block_(kInitialInterBits),
      intra_bits_per_block_(kInitialIntraBits),
      refine_share_(kInitialRefineShare) {}

double FrameQpController::FrameBudgetBits() const {
  return static_cast<double>(bitrate_kbps_) * 1000.0 / std::max<uint32_t>(fps_, 1);
}

double FrameQpController::BufferCapacityBits() const {
  return FrameBudgetBits() * kBufferFrames;
}

double FrameQpController::PredictBits(int qp, double weight, bool intra) const {
  return (intra ? intra_bits_per_block_ : inter_bits_per_block_) * weight * QpScale(qp);
}

int FrameQpController::ChooseQp(uint64_t timestamp_us, double changed_detail,
                                double unchanged_detail, bool keyframe) {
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
  const double changed = keyframe ? changed_detail + unchanged_detail : changed_detail;
  const double unchanged = keyframe ? 0 : unchanged_detail;
  // A frame that changes far more than the one before (a new page, a window opened) shows
  // content no reference has: its blocks cost what a keyframe's do, whatever small changes
  // cost lately.
  const bool sudden = !keyframe && changed > kSuddenGrowth * (last_changed_ + 1) &&
                      changed * kSuddenQuarters > changed + unchanged;
  const bool intra = keyframe || sudden;
  last_changed_ = changed;
  const bool may_fall = keyframe || timestamp_us - last_fall_us_ >= kFallIntervalUs;
  const int lowest = may_fall ? std::max(kMinQp, last_qp_ - kMaxFall) : last_qp_;
  const double changed_weight = changed + kFrameOverheadDetail;
  int qp = kMaxQp;
  double refine_basis = 0;
  for (int candidate = lowest; candidate <= kMaxQp; ++candidate) {
    // Below the last frame's quantiser x264 analyses every unchanged block again and codes
    // anew those it finds worth it; what share of a recode that costs per step is learned.
    const double basis =
        !keyframe && candidate < last_qp_
            ? intra_bits_per_block_ * unchanged * QpScale(candidate) * (last_qp_ - candidate)
            : 0;
    if (PredictBits(candidate, changed_weight, intra) + refine_share_ * basis <= target) {
      qp = candidate;
      refine_basis = basis;
      break;
    }
  }
  if (qp < last_qp_) {
    last_fall_us_ = timestamp_us;
  }
  last_qp_ = qp;
  pending_qp_ = qp;
  pending_weight_ = changed_weight;
  pending_refine_basis_ = refine_basis;
  pending_intra_ = intra;
  return qp;
}

void FrameQpController::Coded(uint64_t bytes) {
  const double bits = static_cast<double>(bytes) * 8.0;
  // What overflows the buffer was a delay the client has already had, not a debt for the
  // frames after it.
  level_bits_ = std::min(level_bits_ + bits, BufferCapacityBits());
  if (pending_refine_basis_ > 0) {
    // A fall: what the changes were predicted to cost is taken as their cost, and the rest
    // teaches what refining costs.
    const double refined =
        std::max(bits - PredictBits(pending_qp_, pending_weight_, pending_intra_), bits / 10);
    refine_share_ =
        std::clamp(Learn(refine_share_, refined / pending_refine_basis_), kMinRefineShare, 1.0);
    return;
  }
  const double observed = std::max(bits, 8.0) / (pending_weight_ * QpScale(pending_qp_));
  double& learned = pending_intra_ ? intra_bits_per_block_ : inter_bits_per_block_;
  learned = Learn(learned, observed);
}

}  // namespace orvane
