#pragma once

#include <cstdint>

namespace orvane {

// Chooses the quantiser of each frame of a constant-QP encoder so that the stream follows
// the bitrate it is given and no frame overflows a buffer of three frames at that rate: a
// sudden change of the whole screen costs a blurrier frame, not a burst that delays every
// frame behind it. Frame sizes are predicted from the detail of the blocks the frame has to
// code and the bits a unit of detail cost lately, so a frame where little changed gets a
// fine quantiser and a frame where much changed a coarse one, before either is coded.
// x264 copies an unchanged block without a look only while the quantiser does not fall;
// a fall analyses every block again and codes those it finds coarse anew, so the
// quantiser falls only as far as the buffer pays for that refinement, whose cost is learned
// from the falls before.
class FrameQpController {
 public:
  // Below this the bits buy detail nobody sees on a desktop, and a stream of small changes
  // would sink to it and stay there.
  static constexpr int kMinQp = 18;
  // Past H.264's 51 x264 keeps coding at 51 but throws away ever more of the residual, so
  // a frame of detail no quantiser could fit still fits the buffer. A constant-QP x264
  // takes forced quantisers only within 20 of its constant one, which sets the top.
  static constexpr int kMaxQp = kMinQp + 40;

  FrameQpController(uint32_t bitrate_kbps, uint32_t fps);

  void SetBitrate(uint32_t bitrate_kbps) { bitrate_kbps_ = bitrate_kbps; }
  void SetFrameRate(uint32_t fps) { fps_ = fps; }

  // The quantiser for the frame at `timestamp_us` whose changed blocks hold
  // `changed_detail` units of detail and its unchanged ones `unchanged_detail`
  // (ChangedBlocks measures them); a keyframe codes both anew.
  int ChooseQp(uint64_t timestamp_us, double changed_detail, double unchanged_detail,
               bool keyframe);
  // What the frame ChooseQp was last asked about cost once coded.
  void Coded(uint64_t bytes);

  // Bits the buffer holds after the last coded frame; for tests.
  double buffer_bits() const { return level_bits_; }
  // The buffer's size: three frames at the current rate.
  double BufferCapacityBits() const;

 private:
  double FrameBudgetBits() const;
  double PredictBits(int qp, double weight, bool intra) const;

  uint32_t bitrate_kbps_;
  uint32_t fps_;
  // Bits a unit of detail coded anew costs at kReferenceQp, inter and intra; learned.
  double inter_bits_per_block_;
  double intra_bits_per_block_;
  double level_bits_ = 0;
  bool have_timestamp_ = false;
  uint64_t last_timestamp_us_ = 0;
  int last_qp_ = 30;
  double last_changed_ = 0;
  // When the quantiser last fell: a fall makes x264 analyse every block again, so it falls
  // only now and then.
  uint64_t last_fall_us_ = 0;
  // The frame between ChooseQp and Coded.
  int pending_qp_ = 30;
  double pending_weight_ = 1;
  // What a recode of the unchanged blocks would cost, times the steps of the fall.
  double pending_refine_basis_ = 0;
  double refine_share_;
  bool pending_intra_ = false;
};

}  // namespace orvane
