#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// What the host sends in answer to a browser's offer, read from the offer's SDP.
inline constexpr char kTwccExtensionUri[] =
    "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";

struct OfferChoice {
  // The offer's own payload type for H.264 constrained baseline with packetization mode 1:
  // browsers number their codecs freely, and a type the offer lacks cannot be answered.
  uint8_t h264_payload = 0;
  std::string h264_profile_level_id;    // as offered, lower case
  std::optional<uint8_t> opus_payload;  // nullopt: the offer asks for no sound
  bool data_channel = false;
  // The offer's id of the transport-wide congestion control header extension, which
  // makes the browser report how each packet arrived; nullopt when not offered.
  std::optional<uint8_t> twcc_extension_id;
};

// Prefers 42e01f (what the host's encoders produce), then any other constrained baseline
// profile; nullopt when the offer has no H.264 the stream can be sent as.
std::optional<OfferChoice> ChooseFromOffer(std::string_view sdp);

}  // namespace orvane
