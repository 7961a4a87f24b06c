#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stream/media_sink.h"
#include "web/browser_pairing.h"

namespace orvane {

// Sends the stream to one browser over WebRTC (GStreamer's webrtcbin): the frame loop's
// H.264 access units and the audio pipeline's Opus packets as they are, no second
// encoder. It answers the browser's offer, gathers host candidates only (no STUN or TURN)
// on the given addresses within a fixed UDP port range, turns the browser's keyframe
// requests and bandwidth estimates into MediaSinkFeedback, and hands the input data
// channel's messages on. Nothing flows either way before the browser is trusted: its
// hello, bound to this connection's DTLS fingerprints, comes first.
class WebRtcSender : public MediaSink {
 public:
  struct Options {
    uint16_t min_udp_port = 9440;
    uint16_t max_udp_port = 9449;
    // Addresses ICE gathers on; loopback is only used when it is listed.
    std::vector<std::string> ice_addresses;
  };

  // Called on GStreamer's threads, which must not call Answer or Close from them.
  struct Events {
    MediaSinkFeedback feedback;
    // Decides the browser's hello (CheckBrowserHello against the host's trust store);
    // without it no browser is trusted.
    std::function<BrowserVerdict(const BrowserHello& hello, const std::string& binding)>
        authenticate;
    // One input message of the browser's data channel, once the browser is trusted.
    std::function<void(std::span<const uint8_t> message)> input;
    // The input channel closed, or the connection ended: whatever it held is released.
    std::function<void()> input_closed;
    // The connection failed or was closed by the browser.
    std::function<void()> connection_ended;
  };

  using AnswerCallback = std::function<void(std::optional<std::string> answer_sdp)>;

  WebRtcSender(Options options, Events events);
  ~WebRtcSender() override;
  WebRtcSender(const WebRtcSender&) = delete;
  WebRtcSender& operator=(const WebRtcSender&) = delete;

  // Sets up a connection for `offer_sdp` (ending the one before) and calls `answer` with
  // the host's SDP once ICE gathering has completed, or with nullopt when the offer
  // cannot be served. `answer` runs on a GStreamer thread, or at once on refusal.
  void Answer(const std::string& offer_sdp, AnswerCallback answer);
  // Ends the connection, if any.
  void Close();

  // DTLS-SRTP protects the media: nothing to seal with the key.
  void StartStream(std::span<const uint8_t> key) override;
  bool SendVideo(const VideoAccessUnitView& unit) override;
  bool SendAudio(const AudioPacketView& packet) override;

 private:
  struct Connection;
  const Options options_;
  const std::shared_ptr<const Events> events_;
  std::unique_ptr<Connection> connection_;
  mutable std::mutex mutex_;
};

}  // namespace orvane
