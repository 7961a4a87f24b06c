#pragma once

#include <span>

#include "net/udp_media_sender.h"
#include "stream/media_sink.h"

namespace orvane {

// The app's transport: every access unit and packet as the UDP media datagrams of the
// wire format, sealed with the stream's key when it has one.
class UdpMediaSink final : public MediaSink {
 public:
  explicit UdpMediaSink(UdpMediaSender& sender) : sender_(sender) {}

  // Without a key the datagrams go bare, numbered from 0; with one, the counter runs on
  // across the session's streams so that no counter value is ever sealed twice.
  void StartStream(std::span<const uint8_t> key) override;
  bool SendVideo(const VideoAccessUnitView& unit) override;
  bool SendAudio(const AudioPacketView& packet) override;

 private:
  UdpMediaSender& sender_;
};

}  // namespace orvane
