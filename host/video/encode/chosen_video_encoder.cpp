#include "video/encode/chosen_video_encoder.h"

#include "base/logger.h"
#include "video/encode/video_encoder_ffmpeg.h"
#include "video/encode/video_encoder_openh264.h"
#include "video/encode/video_encoder_x264.h"

namespace orvane {
namespace {

// The software encoder of each codec: libx264 driven directly, libx265 through libavcodec.
std::unique_ptr<VideoEncoder> SoftwareEncoder(VideoCodec codec) {
  if (codec == VideoCodec::kH264) {
    return std::make_unique<X264VideoEncoder>();
  }
  return std::make_unique<FfmpegVideoEncoder>(FfmpegVideoEncoder::Kinds::kSoftwareOnly);
}

}  // namespace

bool ChosenVideoEncoder::Initialize(VideoCodec codec, uint32_t width, uint32_t height, uint32_t fps,
                                    uint32_t bitrate_kbps) {
  Shutdown();
  const auto open = [&](std::unique_ptr<VideoEncoder> candidate) {
    if (!candidate->Initialize(codec, width, height, fps, bitrate_kbps)) {
      status_ = candidate->LastStatus();
      candidate.reset();
    }
    return candidate;
  };
  using Kinds = FfmpegVideoEncoder::Kinds;
  std::unique_ptr<VideoEncoder> encoder;
  const char* why = "asked for";
  switch (choice_) {
    case EncoderChoice::kHardware:
      encoder = open(std::make_unique<FfmpegVideoEncoder>(Kinds::kHardwareOnly));
      break;
    case EncoderChoice::kX264:
      encoder = open(SoftwareEncoder(codec));
      break;
    case EncoderChoice::kOpenH264:
      encoder = open(std::make_unique<OpenH264VideoEncoder>());
      break;
    case EncoderChoice::kAuto:
      why = "auto: a hardware encoder leaves the CPU to the desktop";
      encoder = open(std::make_unique<FfmpegVideoEncoder>(Kinds::kHardwareOnly));
      if (!encoder) {
        LOG_WARN_COLLAPSED(
            "[Encoder] No hardware encoder found for %s; falling back to software encoder",
            VideoCodecName(codec));
        why = "auto: no hardware encoder; the software encoder with the least time per frame";
        encoder = open(SoftwareEncoder(codec));
      }
      break;
  }
  if (!encoder) {
    return false;
  }
  if (const auto* ffmpeg = dynamic_cast<const FfmpegVideoEncoder*>(encoder.get())) {
    chosen_ = ffmpeg->EncoderName();
  } else if (dynamic_cast<const X264VideoEncoder*>(encoder.get()) != nullptr) {
    chosen_ = X264VideoEncoder::kName;
  } else {
    chosen_ = OpenH264VideoEncoder::kName;
  }
  encoder_ = std::move(encoder);
  status_ = Status::Success();
  LOG_INFO_COLLAPSED("[Encoder] Using %s for %s (%s)", chosen_.c_str(), VideoCodecName(codec), why);
  return true;
}

bool ChosenVideoEncoder::EncodeFrame(const uint8_t* data, uint32_t row_pitch, uint32_t width,
                                     uint32_t height, uint64_t timestamp_us) {
  return encoder_ != nullptr && encoder_->EncodeFrame(data, row_pitch, width, height, timestamp_us);
}

bool ChosenVideoEncoder::EncodeCapturedFrame(const CapturedFrame& frame, uint64_t timestamp_us) {
  return encoder_ != nullptr && encoder_->EncodeCapturedFrame(frame, timestamp_us);
}

bool ChosenVideoEncoder::ReceiveAccessUnit(EncodedAccessUnit& out) {
  return encoder_ != nullptr && encoder_->ReceiveAccessUnit(out);
}

void ChosenVideoEncoder::RequestKeyframe() {
  if (encoder_ != nullptr) {
    encoder_->RequestKeyframe();
  }
}

bool ChosenVideoEncoder::SetBitrate(uint32_t bitrate_kbps) {
  return encoder_ != nullptr && encoder_->SetBitrate(bitrate_kbps);
}

void ChosenVideoEncoder::SetFrameRate(uint32_t fps) {
  if (encoder_ != nullptr) {
    encoder_->SetFrameRate(fps);
  }
}

void ChosenVideoEncoder::Shutdown() {
  if (encoder_ != nullptr) {
    encoder_->Shutdown();
    encoder_.reset();
  }
  chosen_.clear();
}

Status ChosenVideoEncoder::LastStatus() const {
  return encoder_ != nullptr ? encoder_->LastStatus() : status_;
}

}  // namespace orvane
