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
#include "web/webrtc_events.h"

namespace orvane {

class WebRtcConnection;

// Sends the stream to one browser over WebRTC (GStreamer's webrtcbin): the frame loop's
// H.264 access units and the audio pipeline's Opus packets as they are, no second
// encoder. It answers the browser's offer, gathers host candidates only (no STUN or TURN)
// on the given addresses within a fixed UDP port range, turns the browser's keyframe
// requests and bandwidth estimates into MediaSinkFeedback, and hands the input data
// channel's messages on. Nothing flows either way before the browser is trusted: its
// hello, bound to this connection's DTLS fingerprints, comes first.
class WebRtcSender : public MediaSink {
 public:
  using Options = WebRtcOptions;
  using Events = WebRtcEvents;
  using AnswerCallback = WebRtcAnswerCallback;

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
  const Options options_;
  const std::shared_ptr<const Events> events_;
  std::unique_ptr<WebRtcConnection> connection_;
  mutable std::mutex mutex_;
};

}  // namespace orvane
