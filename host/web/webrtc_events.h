#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stream/media_sink.h"
#include "web/browser_pairing.h"

namespace orvane {

struct WebRtcOptions {
  uint16_t min_udp_port = 9440;
  uint16_t max_udp_port = 9449;
  // Addresses ICE gathers on; loopback is only used when it is listed.
  std::vector<std::string> ice_addresses;
};

// Called on GStreamer's threads, which must not end the connection from them.
struct WebRtcEvents {
  MediaSinkFeedback feedback;
  // Decides the browser's hello (CheckBrowserHello against the host's trust store);
  // without it no browser is trusted.
  std::function<BrowserVerdict(const BrowserHello& hello, const std::string& binding)> authenticate;
  // One input message of the browser's data channel, once the browser is trusted.
  std::function<void(std::span<const uint8_t> message)> input;
  // The input channel closed, or the connection ended: whatever it held is released.
  std::function<void()> input_closed;
  // The connection failed or was closed by the browser.
  std::function<void()> connection_ended;
};

using WebRtcAnswerCallback = std::function<void(std::optional<std::string> answer_sdp)>;

}  // namespace orvane
