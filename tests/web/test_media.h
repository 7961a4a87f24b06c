#pragma once

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct OpusEncoder;

namespace orvane::testing {

// Constrained baseline H.264 (libx264, no B-frames, no scheduled keyframes) of a
// moving picture: one Annex B access unit per picture.
class TestH264Encoder {
 public:
  TestH264Encoder(int width, int height);
  ~TestH264Encoder();
  TestH264Encoder(const TestH264Encoder&) = delete;
  TestH264Encoder& operator=(const TestH264Encoder&) = delete;

  bool ok() const { return context_ != nullptr; }
  // The next picture, as a keyframe when asked; empty on failure.
  std::vector<uint8_t> Encode(bool keyframe);

 private:
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int64_t index_ = 0;
};

// 20 ms Opus packets (48 kHz stereo) of a tone.
class TestOpusEncoder {
 public:
  TestOpusEncoder();
  ~TestOpusEncoder();
  TestOpusEncoder(const TestOpusEncoder&) = delete;
  TestOpusEncoder& operator=(const TestOpusEncoder&) = delete;

  std::vector<uint8_t> Encode();

 private:
  OpusEncoder* encoder_ = nullptr;
  int64_t sample_ = 0;
};

}  // namespace orvane::testing
