#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtcpbuffer.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include "base/logger.h"
#include "platform/clock.h"
#include "web/browser_pairing.h"
#include "web/frame_timing.h"
#include "web/receiver_estimate.h"
#include "web/webrtc_connection.h"
#include "web/webrtc_pipeline.h"

namespace orvane {
namespace {

constexpr char kInputChannelLabel[] = "input";
constexpr GstClockTime kGatheringTimeout = 5 * GST_SECOND;

// `running_time_ns` stamps the buffer; without it the source stamps it on arrival.
bool PushBytes(GstElement* source, std::span<const uint8_t> bytes,
               std::optional<uint64_t> running_time_ns = std::nullopt) {
  if (source == nullptr) {
    return false;
  }
  GstBuffer* buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
  if (running_time_ns) {
    GST_BUFFER_PTS(buffer) = *running_time_ns;
  }
  return gst_app_src_push_buffer(GST_APP_SRC(source), buffer) == GST_FLOW_OK;
}

bool IsOpen(GstWebRTCDataChannel* channel) {
  GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
  g_object_get(channel, "ready-state", &state, nullptr);
  return state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
}

void SendOnChannel(GstWebRTCDataChannel* channel, std::span<const uint8_t> message) {
  if (channel == nullptr || !IsOpen(channel)) {
    return;
  }
  GBytes* bytes = g_bytes_new(message.data(), message.size());
  gst_webrtc_data_channel_send_data(channel, bytes);
  g_bytes_unref(bytes);
}

}  // namespace

WebRtcConnection::~WebRtcConnection() {
  // Stopped first: no GStreamer thread calls into this connection after that.
  if (gathering_deadline_ != nullptr) {
    gst_clock_id_unschedule(gathering_deadline_);
    gst_clock_id_unref(gathering_deadline_);
  }
  if (pipeline_ != nullptr) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
  }
  if (session_ != nullptr) {
    g_signal_handlers_disconnect_by_data(session_, this);
    g_object_unref(session_);
  }
  if (webrtc_ != nullptr) {
    g_signal_handlers_disconnect_by_data(webrtc_, this);
  }
  if (session_element_ != nullptr) {
    g_signal_handlers_disconnect_by_data(session_element_, this);
  }
  for (GstWebRTCDataChannel* channel : channels_) {
    g_signal_handlers_disconnect_by_data(channel, this);
    g_object_unref(channel);
  }
  for (GstElement* element : {session_element_, webrtc_, video_, audio_, pipeline_}) {
    if (element != nullptr) {
      gst_object_unref(element);
    }
  }
  InputClosed();
  Reply(std::nullopt);
}

bool WebRtcConnection::Build(const OfferChoice& choice, const WebRtcOptions& options) {
  GError* error = nullptr;
  pipeline_ = gst_parse_launch(WebRtcPipelineDescription(choice, rtp_offset_).c_str(), &error);
  if (pipeline_ == nullptr || error != nullptr) {
    LOG_ERROR("[Web] Cannot build the WebRTC pipeline: %s",
              error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
    return false;
  }
  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_sync_handler(
      bus,
      [](GstBus*, GstMessage* message, gpointer) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
          GError* error = nullptr;
          gst_message_parse_error(message, &error, nullptr);
          // Also how a browser's leaving shows (its association gone under the data
          // channel), so not an error of the host's.
          LOG_WARN("[Web] %s: %s", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)), error->message);
          g_error_free(error);
        }
        return GST_BUS_DROP;
      },
      nullptr, nullptr);
  gst_object_unref(bus);
  webrtc_ = gst_bin_get_by_name(GST_BIN(pipeline_), "webrtc");
  video_ = gst_bin_get_by_name(GST_BIN(pipeline_), "video");
  audio_ = gst_bin_get_by_name(GST_BIN(pipeline_), "audio");

  GObject* ice = nullptr;
  g_object_get(webrtc_, "ice-agent", &ice, nullptr);
  if (ice != nullptr) {
    g_object_set(ice, "min-rtp-port", static_cast<guint>(options.min_udp_port), "max-rtp-port",
                 static_cast<guint>(options.max_udp_port), nullptr);
    for (const std::string& address : options.ice_addresses) {
      gboolean added = FALSE;
      g_signal_emit_by_name(ice, "add-local-ip-address", address.c_str(), &added);
      if (!added) {
        LOG_WARN("[Web] ICE cannot gather on %s", address.c_str());
      }
    }
    g_object_unref(ice);
  }

  // The browser's PLI and FIR arrive as a request for a key unit travelling upstream.
  GstPad* video_pad = gst_element_get_static_pad(video_, "src");
  gst_pad_add_probe(
      video_pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
      [](GstPad*, GstPadProbeInfo* info, gpointer self) {
        const GstStructure* structure = gst_event_get_structure(GST_PAD_PROBE_INFO_EVENT(info));
        if (structure != nullptr && gst_structure_has_name(structure, "GstForceKeyUnit")) {
          static_cast<WebRtcConnection*>(self)->RequestKeyframe();
        }
        return GST_PAD_PROBE_OK;
      },
      this, nullptr);
  gst_object_unref(video_pad);

  g_signal_connect_swapped(
      webrtc_, "notify::ice-gathering-state",
      G_CALLBACK(+[](WebRtcConnection* self) { self->OnGatheringStateChanged(); }), this);
  g_signal_connect_swapped(
      webrtc_, "notify::connection-state",
      G_CALLBACK(+[](WebRtcConnection* self) { self->OnConnectionStateChanged(); }), this);
  g_signal_connect(webrtc_, "on-data-channel",
                   G_CALLBACK(+[](GstElement*, GstWebRTCDataChannel* channel,
                                  WebRtcConnection* self) { self->OnDataChannel(channel); }),
                   this);
  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    LOG_ERROR("[Web] The WebRTC pipeline does not start");
    return false;
  }
  return true;
}

void WebRtcConnection::Negotiate(GstSDPMessage* offer) {
  GstWebRTCSessionDescription* description =
      gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, offer);
  GstPromise* promise = gst_promise_new_with_change_func(
      [](GstPromise* done, gpointer self) {
        gst_promise_unref(done);
        static_cast<WebRtcConnection*>(self)->OnRemoteDescriptionSet();
      },
      this, nullptr);
  g_signal_emit_by_name(webrtc_, "set-remote-description", description, promise);
  gst_webrtc_session_description_free(description);
}

void WebRtcConnection::OnRemoteDescriptionSet() {
  GstPromise* promise = gst_promise_new_with_change_func(
      [](GstPromise* done, gpointer self) {
        static_cast<WebRtcConnection*>(self)->OnAnswerCreated(done);
      },
      this, nullptr);
  g_signal_emit_by_name(webrtc_, "create-answer", nullptr, promise);
}

void WebRtcConnection::OnAnswerCreated(GstPromise* promise) {
  GstWebRTCSessionDescription* description = nullptr;
  const GstStructure* reply = gst_promise_get_reply(promise);
  if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED && reply != nullptr) {
    gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
  }
  gst_promise_unref(promise);
  if (description == nullptr) {
    LOG_WARN("[Web] webrtcbin made no answer to the browser's offer");
    Reply(std::nullopt);
    return;
  }
  g_signal_emit_by_name(webrtc_, "set-local-description", description, nullptr);
  gst_webrtc_session_description_free(description);
  WatchReceiverFeedback();
  {
    std::lock_guard lock(mutex_);
    answer_set_ = true;
  }
  // Gathering host candidates takes milliseconds; should it hang, the browser is
  // answered with the candidates found so far rather than left waiting.
  GstClock* clock = gst_system_clock_obtain();
  gathering_deadline_ =
      gst_clock_new_single_shot_id(clock, gst_clock_get_time(clock) + kGatheringTimeout);
  gst_object_unref(clock);
  gst_clock_id_wait_async(
      gathering_deadline_,
      [](GstClock*, GstClockTime, GstClockID, gpointer self) -> gboolean {
        static_cast<WebRtcConnection*>(self)->AnswerWithLocalDescription();
        return TRUE;
      },
      this, nullptr);
  OnGatheringStateChanged();
}

void WebRtcConnection::OnGatheringStateChanged() {
  GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
  g_object_get(webrtc_, "ice-gathering-state", &state, nullptr);
  // The answer carries every candidate, so the browser needs no trickle channel.
  if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
    AnswerWithLocalDescription();
  }
}

void WebRtcConnection::AnswerWithLocalDescription() {
  {
    std::lock_guard lock(mutex_);
    if (!answer_set_) {
      return;
    }
  }
  GstWebRTCSessionDescription* local = nullptr;
  g_object_get(webrtc_, "local-description", &local, nullptr);
  if (local == nullptr) {
    Reply(std::nullopt);
    return;
  }
  gchar* text = gst_sdp_message_as_text(local->sdp);
  std::string answer_sdp(text);
  g_free(text);
  const std::optional<std::string> host_fingerprint = DtlsFingerprint(answer_sdp);
  {
    std::lock_guard lock(mutex_);
    if (host_fingerprint) {
      binding_ = PairingBinding(offer_fingerprint_, *host_fingerprint);
    }
  }
  Reply(std::move(answer_sdp));
  gst_webrtc_session_description_free(local);
}

void WebRtcConnection::Reply(std::optional<std::string> sdp) {
  WebRtcAnswerCallback callback;
  {
    std::lock_guard lock(mutex_);
    callback = std::move(answer_);
    answer_ = nullptr;
  }
  if (callback) {
    callback(std::move(sdp));
  }
}

void WebRtcConnection::OnConnectionStateChanged() {
  GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
  g_object_get(webrtc_, "connection-state", &state, nullptr);
  if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED) {
    LOG_INFO("[Web] The browser is connected");
  } else if (state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED ||
             state == GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED) {
    LOG_INFO("[Web] The browser's connection ended");
    InputClosed();
    if (events_->connection_ended) {
      events_->connection_ended();
    }
  }
}

void WebRtcConnection::OnDataChannel(GstWebRTCDataChannel* channel) {
  gchar* label = nullptr;
  g_object_get(channel, "label", &label, nullptr);
  const bool input = label != nullptr && std::string_view(label) == kInputChannelLabel;
  g_free(label);
  if (!input) {
    LOG_WARN("[Web] Ignoring a data channel other than the input channel");
    return;
  }
  {
    std::lock_guard lock(mutex_);
    input_open_ = true;
    channels_.push_back(GST_WEBRTC_DATA_CHANNEL(g_object_ref(channel)));
  }
  g_signal_connect(
      channel, "on-message-data",
      G_CALLBACK(+[](GstWebRTCDataChannel* channel, GBytes* bytes, WebRtcConnection* self) {
        gsize size = 0;
        const auto* data = static_cast<const uint8_t*>(g_bytes_get_data(bytes, &size));
        if (data != nullptr) {
          self->OnChannelMessage(channel, std::span<const uint8_t>(data, size));
        }
      }),
      this);
  g_signal_connect_swapped(channel, "on-close",
                           G_CALLBACK(+[](WebRtcConnection* self) { self->InputClosed(); }), this);
}

void WebRtcConnection::OnChannelMessage(GstWebRTCDataChannel* channel,
                                        std::span<const uint8_t> message) {
  if (!message.empty() && message[0] == kBrowserHelloType) {
    Authenticate(channel, message);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // No input before the browser is trusted.
    if (!trusted_) {
      return;
    }
  }
  if (const std::optional<double> page_ms = ParseClockProbe(message)) {
    SendOnChannel(channel, ClockAnswerMessage(*page_ms, MonotonicMicros()));
    return;
  }
  if (events_->input) {
    events_->input(message);
  }
}

void WebRtcConnection::Authenticate(GstWebRTCDataChannel* channel,
                                    std::span<const uint8_t> message) {
  const std::optional<BrowserHello> hello = ParseBrowserHello(message);
  if (!hello) {
    LOG_WARN_COLLAPSED("[Web] Dropped a malformed hello from the browser");
    return;
  }
  std::string bound_to;
  {
    std::lock_guard lock(mutex_);
    bound_to = binding_;
  }
  const BrowserVerdict verdict = events_->authenticate && !bound_to.empty()
                                     ? events_->authenticate(*hello, bound_to)
                                     : BrowserVerdict::kPairingRequired;
  const uint8_t reply[] = {kBrowserVerdictType, static_cast<uint8_t>(verdict)};
  SendOnChannel(channel, reply);
  if (verdict != BrowserVerdict::kTrusted) {
    return;
  }
  bool newly_trusted = false;
  {
    std::lock_guard lock(mutex_);
    newly_trusted = !trusted_;
    trusted_ = true;
    if (trusted_channel_ == nullptr) {
      trusted_channel_ = channel;
    }
  }
  if (newly_trusted) {
    LOG_INFO("[Web] Streaming to the trusted browser \"%s\"", hello->name.c_str());
    // Units before a keyframe are of no use to it: the parser drops them without the
    // parameter sets, so the browser would see no packet to ask for a keyframe about.
    RequestKeyframe();
  }
}

void WebRtcConnection::InputClosed() {
  {
    std::lock_guard lock(mutex_);
    if (!input_open_) {
      return;
    }
    input_open_ = false;
  }
  if (events_->input_closed) {
    events_->input_closed();
  }
}

void WebRtcConnection::WatchReceiverFeedback() {
  GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(webrtc_), "rtpbin");
  if (rtpbin == nullptr) {
    LOG_WARN("[Web] No RTP session to hear the browser's bandwidth estimates from");
    return;
  }
  // Every stream is bundled into the first session.
  g_signal_emit_by_name(rtpbin, "get-internal-session", 0u, &session_);
  g_signal_emit_by_name(rtpbin, "get-session", 0u, &session_element_);
  gst_object_unref(rtpbin);
  if (session_ != nullptr) {
    g_signal_connect(
        session_, "on-feedback-rtcp",
        G_CALLBACK(+[](GObject*, guint type, guint feedback_type, guint, guint, GstBuffer* fci,
                       WebRtcConnection* self) { self->OnFeedback(type, feedback_type, fci); }),
        this);
  }
  if (session_element_ != nullptr) {
    g_signal_connect(session_element_, "notify::twcc-stats",
                     G_CALLBACK(+[](GObject* element, GParamSpec*, WebRtcConnection* self) {
                       self->OnTwccStats(element);
                     }),
                     this);
  }
}

void WebRtcConnection::OnTwccStats(GObject* element) {
  GstStructure* stats = nullptr;
  g_object_get(element, "twcc-stats", &stats, nullptr);
  if (stats == nullptr || !events_->feedback.bandwidth_estimate) {
    if (stats != nullptr) {
      gst_structure_free(stats);
    }
    return;
  }
  TwccReport report;
  guint received_bps = 0;
  gint64 delay_gradient_ns = G_MININT64;
  gst_structure_get_uint(stats, "bitrate-recv", &received_bps);
  gst_structure_get_double(stats, "packet-loss-pct", &report.loss_percent);
  gst_structure_get_int64(stats, "avg-delta-of-delta", &delay_gradient_ns);
  gst_structure_free(stats);
  report.received_bps = received_bps;
  if (delay_gradient_ns != G_MININT64) {  // the smallest value says "not known"
    report.delay_gradient_ns = delay_gradient_ns;
  }
  std::optional<uint32_t> estimate_kbps;
  {
    std::lock_guard lock(mutex_);
    estimate_kbps = twcc_estimator_.Update(report, SteadyMilliseconds());
  }
  if (estimate_kbps) {
    events_->feedback.bandwidth_estimate(*estimate_kbps);
  }
}

void WebRtcConnection::OnFeedback(guint type, guint feedback_type, GstBuffer* fci) {
  if (type != GST_RTCP_TYPE_PSFB || feedback_type != GST_RTCP_PSFB_TYPE_AFB || fci == nullptr ||
      !events_->feedback.bandwidth_estimate) {
    return;
  }
  GstMapInfo map;
  if (!gst_buffer_map(fci, &map, GST_MAP_READ)) {
    return;
  }
  const std::optional<uint64_t> bits_per_second = RembBitrate({map.data, map.size});
  gst_buffer_unmap(fci, &map);
  if (bits_per_second) {
    events_->feedback.bandwidth_estimate(
        static_cast<uint32_t>(std::min<uint64_t>(*bits_per_second / 1000, UINT32_MAX)));
  }
}

void WebRtcConnection::RequestKeyframe() {
  {
    std::lock_guard lock(mutex_);
    if (!keyframe_gate_.Allow(SteadyMilliseconds())) {
      return;
    }
  }
  if (events_->feedback.request_keyframe) {
    events_->feedback.request_keyframe();
  }
}

bool WebRtcConnection::Trusted() {
  std::lock_guard lock(mutex_);
  return trusted_;
}

bool WebRtcConnection::PushVideo(const VideoAccessUnitView& unit) {
  // Stamped with the pipeline's running time, as the audio is on arrival, so that the
  // host knows the RTP timestamp the browser will see the picture under.
  GstClock* clock = gst_element_get_clock(pipeline_);
  if (clock == nullptr) {
    return false;
  }
  const GstClockTime now = gst_clock_get_time(clock);
  gst_object_unref(clock);
  const GstClockTime base = gst_element_get_base_time(pipeline_);
  const uint64_t running_time_ns = now > base ? now - base : 0;
  if (!PushBytes(video_, unit.bytes, running_time_ns)) {
    return false;
  }
  if (unit.capture_us != 0) {
    GstWebRTCDataChannel* channel = nullptr;
    {
      std::lock_guard lock(mutex_);
      channel = trusted_channel_;
    }
    SendOnChannel(channel, FrameTimingMessage(VideoRtpTimestamp(running_time_ns, rtp_offset_),
                                              unit.capture_us));
  }
  return true;
}

bool WebRtcConnection::PushAudio(const AudioPacketView& packet) {
  return PushBytes(audio_, packet.bytes);
}

}  // namespace orvane
