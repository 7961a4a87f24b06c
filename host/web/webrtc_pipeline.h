#pragma once

#include <cstdint>
#include <string>

#include "web/offer_choice.h"

namespace orvane {

// The GStreamer pipeline of one browser's connection, in gst-launch syntax: webrtcbin
// "webrtc" fed by appsrc "video" (H.264 access units, parsed and payloaded with the
// offer's payload type, the video's RTP timestamps from `video_rtp_offset`, and the
// transport-wide sequence extension when the offer has it) and, when the offer asks for
// sound, appsrc "audio" (Opus packets). The browser's feedback it asks for: PLI, FIR and
// the receiver's bandwidth estimate.
std::string WebRtcPipelineDescription(const OfferChoice& choice, uint32_t video_rtp_offset);

}  // namespace orvane
