#pragma once

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/rate_limiter.h"
#include "stream/media_sink.h"
#include "web/browser_pairing.h"
#include "web/offer_choice.h"
#include "web/twcc_estimator.h"
#include "web/webrtc_events.h"

namespace orvane {

// One browser's peer connection: its webrtcbin pipeline, the negotiation that answers its
// offer, its data channel (hello first, then input and clock probes) and the feedback
// its receiver sends. Media goes in only once the browser is trusted.
class WebRtcConnection {
 public:
  // A browser asks again and again while it waits; the encoder needs one request per wait.
  static constexpr uint64_t kKeyframeRequestPeriodMs = 500;

  // `answer` is called once: with the host's SDP, or nullopt when the offer cannot be
  // served (at the latest when the connection ends).
  WebRtcConnection(std::shared_ptr<const WebRtcEvents> events, WebRtcAnswerCallback answer,
                   std::string offer_fingerprint)
      : events_(std::move(events)),
        answer_(std::move(answer)),
        offer_fingerprint_(std::move(offer_fingerprint)) {}
  // Stops the pipeline, then lets go of everything; the browser's input is released.
  ~WebRtcConnection();
  WebRtcConnection(const WebRtcConnection&) = delete;
  WebRtcConnection& operator=(const WebRtcConnection&) = delete;

  // Builds and starts the pipeline for the offer's choice; false when it cannot be.
  bool Build(const OfferChoice& choice, const WebRtcOptions& options);
  // Answers `offer` (taken over): the answer comes once ICE gathering has completed.
  void Negotiate(GstSDPMessage* offer);

  bool Trusted();
  bool PushVideo(const VideoAccessUnitView& unit);
  bool PushAudio(const AudioPacketView& packet);

 private:
  void OnRemoteDescriptionSet();
  void OnAnswerCreated(GstPromise* promise);
  void OnGatheringStateChanged();
  void AnswerWithLocalDescription();
  // Gives the answer once: the first call wins.
  void Reply(std::optional<std::string> sdp);
  void OnConnectionStateChanged();
  void OnDataChannel(GstWebRTCDataChannel* channel);
  void OnChannelMessage(GstWebRTCDataChannel* channel, std::span<const uint8_t> message);
  void Authenticate(GstWebRTCDataChannel* channel, std::span<const uint8_t> message);
  void InputClosed();
  void WatchReceiverFeedback();
  void OnFeedback(guint type, guint feedback_type, GstBuffer* fci);
  void OnTwccStats(GObject* element);
  void RequestKeyframe();

  const std::shared_ptr<const WebRtcEvents> events_;
  GstElement* pipeline_ = nullptr;
  GstElement* webrtc_ = nullptr;
  GstElement* video_ = nullptr;
  GstElement* audio_ = nullptr;
  GstClockID gathering_deadline_ = nullptr;
  GObject* session_ = nullptr;             // the RTP session every stream is bundled into
  GstElement* session_element_ = nullptr;  // the element around it
  // Where the video's RTP timestamps start, so that the host knows each picture's.
  const uint32_t rtp_offset_ = g_random_int();

  std::mutex mutex_;
  WebRtcAnswerCallback answer_;  // emptied once used
  bool answer_set_ = false;
  bool input_open_ = false;
  const std::string offer_fingerprint_;
  // The browser's and the host's DTLS fingerprints, once answered.
  std::string binding_;
  // Media and input flow only once the browser is trusted.
  bool trusted_ = false;
  // Every input channel the browser opened (referenced), and the one it was trusted on,
  // where frame timings go.
  std::vector<GstWebRTCDataChannel*> channels_;
  GstWebRTCDataChannel* trusted_channel_ = nullptr;
  RateLimiter keyframe_gate_{kKeyframeRequestPeriodMs};
  TwccEstimator twcc_estimator_;
};

}  // namespace orvane
