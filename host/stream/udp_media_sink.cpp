#include "stream/udp_media_sink.h"

namespace orvane {

void UdpMediaSink::StartStream(std::span<const uint8_t> key) {
  sender_.SetSessionKey(key);
  if (key.empty()) {
    sender_.SetEnvelopeCounter(0);
  }
}

bool UdpMediaSink::SendVideo(const VideoAccessUnitView& unit) {
  return sender_
      .SendVideoFrame(unit.frame_number, unit.capture_us, unit.keyframe, unit.bytes.data(),
                      static_cast<uint32_t>(unit.bytes.size()))
      .ok;
}

bool UdpMediaSink::SendAudio(const AudioPacketView& packet) {
  return sender_
      .SendAudioPacket(packet.sequence, packet.capture_us, packet.duration_ms, packet.bytes.data(),
                       static_cast<uint32_t>(packet.bytes.size()))
      .ok;
}

}  // namespace orvane
