#include "test_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}
#include <opus/opus.h>

#include <cmath>
#include <numbers>

namespace orvane::testing {

TestH264Encoder::TestH264Encoder(int width, int height) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr) {
    return;
  }
  context_ = avcodec_alloc_context3(codec);
  context_->width = width;
  context_->height = height;
  context_->pix_fmt = AV_PIX_FMT_YUV420P;
  context_->time_base = {1, 30};
  context_->gop_size = 100000;
  context_->max_b_frames = 0;
  av_opt_set(context_->priv_data, "profile", "baseline", 0);
  av_opt_set(context_->priv_data, "tune", "zerolatency", 0);
  av_opt_set(context_->priv_data, "x264-params", "scenecut=0:repeat-headers=1", 0);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  frame_->format = context_->pix_fmt;
  frame_->width = width;
  frame_->height = height;
  if (avcodec_open2(context_, codec, nullptr) < 0 || av_frame_get_buffer(frame_, 0) < 0) {
    avcodec_free_context(&context_);
  }
}

TestH264Encoder::~TestH264Encoder() {
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&context_);
}

std::vector<uint8_t> TestH264Encoder::Encode(bool keyframe) {
  if (context_ == nullptr || av_frame_make_writable(frame_) < 0) {
    return {};
  }
  for (int y = 0; y < frame_->height; ++y) {
    for (int x = 0; x < frame_->width; ++x) {
      frame_->data[0][y * frame_->linesize[0] + x] = static_cast<uint8_t>(x + y + index_ * 3);
    }
  }
  for (int plane = 1; plane < 3; ++plane) {
    for (int y = 0; y < frame_->height / 2; ++y) {
      for (int x = 0; x < frame_->width / 2; ++x) {
        frame_->data[plane][y * frame_->linesize[plane] + x] = static_cast<uint8_t>(128 + plane);
      }
    }
  }
  frame_->pts = index_++;
  frame_->pict_type = keyframe ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  std::vector<uint8_t> unit;
  if (avcodec_send_frame(context_, frame_) < 0) {
    return unit;
  }
  while (avcodec_receive_packet(context_, packet_) == 0) {
    unit.insert(unit.end(), packet_->data, packet_->data + packet_->size);
    av_packet_unref(packet_);
  }
  return unit;
}

TestOpusEncoder::TestOpusEncoder() {
  int error = 0;
  encoder_ = opus_encoder_create(48000, 2, OPUS_APPLICATION_AUDIO, &error);
}

TestOpusEncoder::~TestOpusEncoder() {
  if (encoder_ != nullptr) {
    opus_encoder_destroy(encoder_);
  }
}

std::vector<uint8_t> TestOpusEncoder::Encode() {
  constexpr int kSamples = 960;
  int16_t pcm[kSamples * 2];
  for (int i = 0; i < kSamples; ++i, ++sample_) {
    const auto value =
        static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * sample_ / 48000.0));
    pcm[2 * i] = value;
    pcm[2 * i + 1] = value;
  }
  std::vector<uint8_t> packet(1500);
  const int size = encoder_ != nullptr ? opus_encode(encoder_, pcm, kSamples, packet.data(),
                                                     static_cast<opus_int32>(packet.size()))
                                       : -1;
  packet.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return packet;
}

}  // namespace orvane::testing
