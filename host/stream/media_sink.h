#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace orvane {

// One encoded video access unit (Annex B) as the frame loop hands it to a transport.
struct VideoAccessUnitView {
  std::span<const uint8_t> bytes;
  uint64_t capture_us = 0;  // when its picture was captured, on the host's monotonic clock
  bool keyframe = false;
  uint32_t frame_number = 0;  // counts the stream's access units
};

// One Opus packet (48 kHz stereo) as the audio pipeline hands it to a transport.
struct AudioPacketView {
  std::span<const uint8_t> bytes;
  uint64_t capture_us = 0;  // capture time of its first sample
  uint8_t duration_ms = 20;
  uint32_t sequence = 0;
};

// Where a stream's encoded media goes: the app's UDP datagrams or a browser's WebRTC
// connection. Video comes from the frame loop's thread and audio from the audio thread,
// at the same time.
class MediaSink {
 public:
  virtual ~MediaSink() = default;

  // A stream starts; `key` seals what a transport without security of its own sends
  // (empty: bare).
  virtual void StartStream(std::span<const uint8_t> key) = 0;
  // False when the unit could not be sent.
  virtual bool SendVideo(const VideoAccessUnitView& unit) = 0;
  virtual bool SendAudio(const AudioPacketView& packet) = 0;
};

// What a transport that hears its receiver asks of the stream feeding it: a keyframe (a
// browser's PLI or FIR) and the bitrate its receiver can take (REMB or TWCC), which the
// stream's bitrate controller weighs as it weighs the app's statistics.
struct MediaSinkFeedback {
  std::function<void()> request_keyframe;
  std::function<void(uint32_t kbps)> bandwidth_estimate;
};

}  // namespace orvane
