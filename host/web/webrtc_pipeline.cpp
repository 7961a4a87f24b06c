#include "web/webrtc_pipeline.h"

#include <cinttypes>
#include <cstdio>

namespace orvane {
namespace {

// Enough for a few seconds of a busy stream; older units are dropped beyond it, and the
// browser then asks for a keyframe.
constexpr uint64_t kMaxQueuedBytes = 8 * 1024 * 1024;

}  // namespace

std::string WebRtcPipelineDescription(const OfferChoice& choice, uint32_t video_rtp_offset) {
  char video[768];
  std::snprintf(video, sizeof(video),
                "appsrc name=video is-live=true format=time max-bytes=%" PRIu64
                " leaky-type=downstream caps=video/x-h264,stream-format=byte-stream,alignment=au"
                " ! h264parse config-interval=-1"
                " ! rtph264pay aggregate-mode=zero-latency config-interval=-1 pt=%u mtu=1200"
                " timestamp-offset=%u"
                " ! application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload=%u,"
                "rtcp-fb-nack-pli=true,rtcp-fb-ccm-fir=true,rtcp-fb-goog-remb=true ! webrtc. ",
                kMaxQueuedBytes, choice.h264_payload, video_rtp_offset, choice.h264_payload);
  std::string video_description = video;
  if (choice.twcc_extension_id) {
    // The payloader numbers every packet for the browser's transport-wide feedback.
    char extension[160];
    std::snprintf(extension, sizeof(extension), ",extmap-%u=(string)\"%s\" ! webrtc. ",
                  *choice.twcc_extension_id, kTwccExtensionUri);
    video_description.replace(video_description.rfind(" ! webrtc. "), std::string::npos, extension);
  }
  std::string description = "webrtcbin name=webrtc bundle-policy=max-bundle latency=0 ";
  description += video_description;
  if (choice.opus_payload) {
    char audio[512];
    std::snprintf(audio, sizeof(audio),
                  "appsrc name=audio is-live=true format=time do-timestamp=true max-bytes=%" PRIu64
                  " leaky-type=downstream caps=audio/x-opus,channel-mapping-family=0,"
                  "channels=2,rate=48000 ! rtpopuspay pt=%u"
                  " ! application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,"
                  "payload=%u ! webrtc. ",
                  kMaxQueuedBytes, *choice.opus_payload, *choice.opus_payload);
    description += audio;
  }
  return description;
}

}  // namespace orvane
