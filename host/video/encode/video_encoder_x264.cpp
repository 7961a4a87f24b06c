#include "video/encode/video_encoder_x264.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "base/logger.h"
#include "video/encode/encoder_open_ffmpeg.h"
#include "video/frame/nv12_colour.h"
#include "video/frame/nv12_converter.h"

namespace orvane {
namespace {

Status NotInitialized() {
  return Status::Failure(StatusCode::kCodec, "Encoder is not initialized");
}

// x264 prints to standard error; what it has to say goes to the host's log.
void LogFromX264(void*, int level, const char* format, va_list arguments) {
  if (level > X264_LOG_WARNING) {
    return;
  }
  char text[512];
  std::vsnprintf(text, sizeof(text), format, arguments);
  LOG_WARN("[Encoder] libx264: %s", text);
}

}  // namespace

X264VideoEncoder::~X264VideoEncoder() {
  Shutdown();
}

bool X264VideoEncoder::Initialize(VideoCodec codec, uint32_t width, uint32_t height, uint32_t fps,
                                  uint32_t bitrate_kbps) {
  Shutdown();
  status_ = Status::Success();
  if (codec != VideoCodec::kH264) {
    status_ = Status::Failure(StatusCode::kCodec, "libx264 encodes H.264 only");
    return false;
  }
  if (width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0 || fps == 0 ||
      bitrate_kbps == 0) {
    status_ = Status::Failure(StatusCode::kCodec, "libx264 needs an even size, a rate and fps");
    return false;
  }
  x264_param_t param;
  if (x264_param_default_preset(&param, "ultrafast", "zerolatency") < 0) {
    status_ = Status::Failure(StatusCode::kCodec, "libx264 has no ultrafast preset");
    return false;
  }
  param.pf_log = LogFromX264;
  param.i_log_level = X264_LOG_WARNING;
  param.i_csp = X264_CSP_NV12;
  param.i_width = static_cast<int>(width);
  param.i_height = static_cast<int>(height);
  param.i_fps_num = fps;
  param.i_fps_den = 1;
  // Timestamps are the capture times, passed through; the controller reads them itself.
  param.b_vfr_input = 0;
  param.i_timebase_num = 1;
  param.i_timebase_den = 1000000;
  // Slice threads hold no picture back; one per core was quickest on a busy 2-core machine.
  param.i_threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  param.b_sliced_threads = 1;
  param.i_bframe = 0;
  param.i_keyint_max = static_cast<int>(kKeyframeIntervalFrames);
  param.i_keyint_min = param.i_keyint_max;
  // A new window is no reason for an IDR the client did not ask for.
  param.i_scenecut_threshold = 0;
  param.b_repeat_headers = 1;
  param.b_annexb = 1;
  param.rc.i_rc_method = X264_RC_CQP;
  // x264 clamps a forced quantiser to those its I, P and B frames would have, 6 * log2 of
  // the (at most 10) ratios either side of the constant one: these span the controller's.
  param.rc.i_qp_constant = (FrameQpController::kMinQp + FrameQpController::kMaxQp) / 2;
  param.rc.f_ip_factor = 10;
  param.rc.f_pb_factor = 10;
  param.rc.i_lookahead = 0;
  param.analyse.b_mb_info = 1;
  param.rc.b_mb_tree = 0;
  param.i_sync_lookahead = 0;
  param.vui.i_colorprim = kNv12Colour.primaries;
  param.vui.i_transfer = kNv12Colour.transfer;
  param.vui.i_colmatrix = kNv12Colour.matrix;
  param.vui.b_fullrange = kNv12Colour.full_range ? 1 : 0;
  encoder_ = x264_encoder_open(&param);
  if (encoder_ == nullptr) {
    status_ = Status::Failure(StatusCode::kCodec, "libx264 did not open");
    return false;
  }
  width_ = width;
  height_ = height;
  qp_controller_.emplace(bitrate_kbps, fps);
  nv12_.assign(size_t{width} * height * 3 / 2, 0);
  previous_nv12_.assign(nv12_.size(), 0);
  blocks_.Resize(width, height);
  coded_previous_nv12_ = false;
  coded_lent_nv12_ = nullptr;
  keyframe_requested_ = false;
  pending_ = false;
  LOG_INFO_COLLAPSED("[Encoder] Initialized: %s %ux%u @%u fps, %u kbps", VideoCodecName(codec),
                     width, height, fps, bitrate_kbps);
  return true;
}

bool X264VideoEncoder::EncodeFrame(const uint8_t* data, uint32_t row_pitch, uint32_t width,
                                   uint32_t height, uint64_t timestamp_us) {
  if (encoder_ == nullptr) {
    status_ = NotInitialized();
    return false;
  }
  // A frame of another size than the stream's is cut to the part both share.
  width = std::min(width, width_);
  height = std::min(height, height_);
  const size_t luma = size_t{width_} * height_;
  if (!ConvertBgraToNv12(data, row_pitch, width, height,
                         {nv12_.data(), width_, nv12_.data() + luma, width_})) {
    status_ = Status::Failure(StatusCode::kResource, "Invalid encoder input frame");
    return false;
  }
  if (coded_previous_nv12_) {
    blocks_.MarkDifferences(previous_nv12_.data(), nv12_.data());
  } else {
    blocks_.MarkAllChanged();
  }
  const bool coded = EncodeNv12(nv12_.data(), timestamp_us);
  nv12_.swap(previous_nv12_);
  coded_previous_nv12_ = coded;
  return coded;
}

bool X264VideoEncoder::EncodeCapturedFrame(const CapturedFrame& frame, uint64_t timestamp_us) {
  if (encoder_ == nullptr || frame.nv12 == nullptr || frame.width != width_ ||
      frame.height != height_) {
    return EncodeFrame(frame.data, frame.row_pitch, frame.width, frame.height, timestamp_us);
  }
  // The damage tells what changed since the capturer's previous frame, which is the last
  // picture coded only if that came from the same capturer's buffer.
  if (frame.damage_known && coded_lent_nv12_ == frame.nv12) {
    blocks_.MarkDamage(frame.damage);
  } else {
    blocks_.MarkAllChanged();
  }
  // x264 copies the picture into a frame of its own before it returns.
  const bool coded = EncodeNv12(frame.nv12, timestamp_us);
  coded_previous_nv12_ = false;
  coded_lent_nv12_ = coded ? frame.nv12 : nullptr;
  return coded;
}

bool X264VideoEncoder::EncodeNv12(const uint8_t* nv12, uint64_t timestamp_us) {
  static_assert(ChangedBlocks::kConstant == X264_MBINFO_CONSTANT);
  coded_lent_nv12_ = nullptr;
  x264_picture_t picture;
  x264_picture_init(&picture);
  picture.img.i_csp = X264_CSP_NV12;
  picture.img.i_plane = 2;
  picture.img.plane[0] = const_cast<uint8_t*>(nv12);
  picture.img.plane[1] = const_cast<uint8_t*>(nv12) + size_t{width_} * height_;
  picture.img.i_stride[0] = static_cast<int>(width_);
  picture.img.i_stride[1] = static_cast<int>(width_);
  picture.i_pts = static_cast<int64_t>(timestamp_us);
  const bool keyframe = keyframe_requested_;
  keyframe_requested_ = false;
  picture.i_type = keyframe ? X264_TYPE_IDR : X264_TYPE_AUTO;
  // x264 reads the marks during the call and keeps no pointer to them.
  picture.prop.mb_info = blocks_.marks();
  blocks_.MeasureDetail(nv12);
  last_qp_ = qp_controller_->ChooseQp(timestamp_us, blocks_.changed_detail(),
                                      blocks_.unchanged_detail(), keyframe);
  picture.i_qpplus1 = last_qp_ + 1;

  x264_nal_t* nals = nullptr;
  int nal_count = 0;
  x264_picture_t coded;
  const auto start = std::chrono::steady_clock::now();
  const int size = x264_encoder_encode(encoder_, &nals, &nal_count, &picture, &coded);
  last_x264_us_ = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now() - start)
                                            .count());
  if (size < 0) {
    status_ = Status::Failure(StatusCode::kCodec, "Encoder process input failed");
    return false;
  }
  qp_controller_->Coded(static_cast<uint64_t>(size));
  pending_ = size > 0;
  if (pending_) {
    // The payloads of one call lie one after the other in memory.
    unit_.bytes.assign(nals[0].p_payload, nals[0].p_payload + size);
    unit_.keyframe = coded.b_keyframe != 0;
    unit_.timestamp_us = static_cast<uint64_t>(coded.i_pts);
  }
  status_ = Status::Success();
  return true;
}

bool X264VideoEncoder::ReceiveAccessUnit(EncodedAccessUnit& out) {
  if (encoder_ == nullptr) {
    status_ = NotInitialized();
    return false;
  }
  if (!pending_) {
    return false;
  }
  out = unit_;
  pending_ = false;
  return true;
}

void X264VideoEncoder::RequestKeyframe() {
  keyframe_requested_ = true;
}

bool X264VideoEncoder::SetBitrate(uint32_t bitrate_kbps) {
  if (qp_controller_ && bitrate_kbps > 0) {
    qp_controller_->SetBitrate(bitrate_kbps);
  }
  return true;
}

void X264VideoEncoder::SetFrameRate(uint32_t fps) {
  if (qp_controller_ && fps > 0) {
    qp_controller_->SetFrameRate(fps);
  }
}

void X264VideoEncoder::Shutdown() {
  if (encoder_ != nullptr) {
    x264_encoder_close(encoder_);
    encoder_ = nullptr;
  }
  qp_controller_.reset();
  nv12_.clear();
  previous_nv12_.clear();
  pending_ = false;
}

Status X264VideoEncoder::LastStatus() const {
  return status_;
}

}  // namespace orvane
