#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "video/encode/changed_blocks.h"
#include "video/encode/frame_qp_controller.h"
#include "video/encode/video_encoder.h"

extern "C" {
#include <x264.h>
}

namespace orvane {

// H.264 on the CPU through libx264 itself, coded the way screen content wants it: each
// frame at a constant quantiser that FrameQpController picks from the bitrate and the
// frame sizes it has seen. Under a rate-controlled mode x264 first analyses a
// half-resolution copy of every frame, whatever changed; at a constant quantiser it does
// not, and a new quantiser applies to the very next frame without reopening anything. Rate
// and frame-rate changes therefore never cost the client a keyframe. Blocks that did not
// change since the picture before are marked so, and x264 copies them without analysis:
// from the capturer's damage where it lends its NV12 picture, else from comparing the
// converted picture with the one before.
class X264VideoEncoder : public VideoEncoder {
 public:
  X264VideoEncoder() = default;
  ~X264VideoEncoder() override;
  X264VideoEncoder(const X264VideoEncoder&) = delete;
  X264VideoEncoder& operator=(const X264VideoEncoder&) = delete;

  bool Initialize(VideoCodec codec, uint32_t width, uint32_t height, uint32_t fps,
                  uint32_t bitrate_kbps) override;
  bool EncodeFrame(const uint8_t* data, uint32_t row_pitch, uint32_t width, uint32_t height,
                   uint64_t timestamp_us) override;
  bool EncodeCapturedFrame(const CapturedFrame& frame, uint64_t timestamp_us) override;
  bool ReceiveAccessUnit(EncodedAccessUnit& out) override;
  void RequestKeyframe() override;
  bool SetBitrate(uint32_t bitrate_kbps) override;
  void SetFrameRate(uint32_t fps) override;
  void Shutdown() override;
  Status LastStatus() const override;

  static constexpr const char* kName = "libx264";

  // Microseconds the last frame spent inside x264, and the quantiser it was coded at.
  uint64_t last_x264_us() const { return last_x264_us_; }
  int last_qp() const { return last_qp_; }

 private:
  // Codes the packed NV12 picture at `nv12`, whose changed blocks blocks_ holds.
  bool EncodeNv12(const uint8_t* nv12, uint64_t timestamp_us);

  x264_t* encoder_ = nullptr;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::optional<FrameQpController> qp_controller_;
  // The picture converted from BGRA, for frames that come without an NV12 one, and the
  // one converted before it.
  std::vector<uint8_t> nv12_;
  std::vector<uint8_t> previous_nv12_;
  ChangedBlocks blocks_;
  // What the last coded picture was: previous_nv12_, or a capturer's NV12 picture lent
  // from this buffer (its damage then tells what changed since), or neither (nothing
  // coded yet, or the last frame failed).
  bool coded_previous_nv12_ = false;
  const uint8_t* coded_lent_nv12_ = nullptr;
  bool keyframe_requested_ = false;
  bool pending_ = false;
  EncodedAccessUnit unit_;
  uint64_t last_x264_us_ = 0;
  int last_qp_ = 0;
  Status status_;
};

}  // namespace orvane
