#include <gst/gst.h>
#include <gst/sdp/sdp.h>

#include <mutex>

#include "base/logger.h"
#include "web/browser_pairing.h"
#include "web/offer_choice.h"
#include "web/webrtc_connection.h"
#include "web/webrtc_sender.h"

namespace orvane {
namespace {

void EnsureGstreamerInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

}  // namespace

WebRtcSender::WebRtcSender(Options options, Events events)
    : options_(std::move(options)), events_(std::make_shared<const Events>(std::move(events))) {
  EnsureGstreamerInitialised();
}

WebRtcSender::~WebRtcSender() {
  Close();
}

void WebRtcSender::Answer(const std::string& offer_sdp, AnswerCallback answer) {
  Close();
  const std::optional<OfferChoice> choice = ChooseFromOffer(offer_sdp);
  if (!choice) {
    LOG_WARN("[Web] The browser offers no H.264 constrained baseline with packetization mode 1");
    answer(std::nullopt);
    return;
  }
  GstSDPMessage* offer = nullptr;
  if (gst_sdp_message_new_from_text(offer_sdp.c_str(), &offer) != GST_SDP_OK) {
    answer(std::nullopt);
    return;
  }
  LOG_INFO("[Web] Answering an offer: H.264 %s as payload %u, Opus as %s",
           choice->h264_profile_level_id.c_str(), choice->h264_payload,
           choice->opus_payload ? std::to_string(*choice->opus_payload).c_str() : "none");
  const std::optional<std::string> browser_fingerprint = DtlsFingerprint(offer_sdp);
  if (!browser_fingerprint) {
    LOG_WARN("[Web] The browser's offer names no single DTLS fingerprint to bind pairing to");
    gst_sdp_message_free(offer);
    answer(std::nullopt);
    return;
  }
  auto connection =
      std::make_unique<WebRtcConnection>(events_, std::move(answer), *browser_fingerprint);
  if (!connection->Build(*choice, options_)) {
    gst_sdp_message_free(offer);
    return;  // the connection's end refuses the offer
  }
  connection->Negotiate(offer);
  std::lock_guard lock(mutex_);
  connection_ = std::move(connection);
}

void WebRtcSender::Close() {
  std::unique_ptr<WebRtcConnection> ending;
  {
    std::lock_guard lock(mutex_);
    ending = std::move(connection_);
  }
}

void WebRtcSender::StartStream(std::span<const uint8_t> /*key*/) {}

bool WebRtcSender::SendVideo(const VideoAccessUnitView& unit) {
  std::lock_guard lock(mutex_);
  return connection_ != nullptr && connection_->Trusted() && connection_->PushVideo(unit);
}

bool WebRtcSender::SendAudio(const AudioPacketView& packet) {
  std::lock_guard lock(mutex_);
  return connection_ != nullptr && connection_->Trusted() && connection_->PushAudio(packet);
}

}  // namespace orvane
