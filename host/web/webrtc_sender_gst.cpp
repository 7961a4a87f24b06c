#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtcpbuffer.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <cinttypes>
#include <cstdio>

#include "base/logger.h"
#include "base/rate_limiter.h"
#include "platform/clock.h"
#include "web/browser_pairing.h"
#include "web/frame_timing.h"
#include "web/offer_choice.h"
#include "web/receiver_estimate.h"
#include "web/twcc_estimator.h"
#include "web/webrtc_sender.h"

namespace orvane {
namespace {

// A browser asks again and again while it waits; the encoder needs one request per wait.
constexpr uint64_t kKeyframeRequestPeriodMs = 500;
// Enough for a few seconds of a busy stream; older units are dropped beyond it, and the
// browser then asks for a keyframe.
constexpr uint64_t kMaxQueuedBytes = 8 * 1024 * 1024;
constexpr char kInputChannelLabel[] = "input";
constexpr GstClockTime kGatheringTimeout = 5 * GST_SECOND;

void EnsureGstreamerInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

std::string PipelineDescription(const OfferChoice& choice, uint32_t rtp_offset) {
  char video[768];
  std::snprintf(video, sizeof(video),
                "appsrc name=video is-live=true format=time max-bytes=%" PRIu64
                " leaky-type=downstream caps=video/x-h264,stream-format=byte-stream,alignment=au"
                " ! h264parse config-interval=-1"
                " ! rtph264pay aggregate-mode=zero-latency config-interval=-1 pt=%u mtu=1200"
                " timestamp-offset=%u"
                " ! application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload=%u,"
                "rtcp-fb-nack-pli=true,rtcp-fb-ccm-fir=true,rtcp-fb-goog-remb=true ! webrtc. ",
                kMaxQueuedBytes, choice.h264_payload, rtp_offset, choice.h264_payload);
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

struct WebRtcSender::Connection {
  Connection(std::shared_ptr<const Events> events_in, AnswerCallback answer_in)
      : events(std::move(events_in)), answer(std::move(answer_in)) {}
  ~Connection();

  bool Build(const OfferChoice& choice, const Options& options);
  void Negotiate(GstSDPMessage* offer);
  void OnRemoteDescriptionSet();
  void OnAnswerCreated(GstPromise* promise);
  void OnGatheringStateChanged();
  void AnswerWithLocalDescription();
  void OnConnectionStateChanged();
  void OnDataChannel(GstWebRTCDataChannel* channel);
  void OnChannelMessage(GstWebRTCDataChannel* channel, std::span<const uint8_t> message);
  void Authenticate(GstWebRTCDataChannel* channel, std::span<const uint8_t> message);
  void WatchReceiverFeedback();
  void OnFeedback(guint type, guint feedback_type, GstBuffer* fci);
  void OnTwccStats(GObject* session_element);
  void RequestKeyframe();
  // Gives the answer once: the first call wins.
  void Reply(std::optional<std::string> sdp);
  void InputClosed();
  bool Trusted() {
    std::lock_guard lock(mutex);
    return trusted;
  }
  bool PushVideo(const VideoAccessUnitView& unit);

  const std::shared_ptr<const Events> events;
  GstElement* pipeline = nullptr;
  GstElement* webrtc = nullptr;
  GstElement* video = nullptr;
  GstElement* audio = nullptr;
  GstClockID gathering_deadline = nullptr;
  GObject* session = nullptr;             // the RTP session every stream is bundled into
  GstElement* session_element = nullptr;  // the element around it

  std::mutex mutex;
  AnswerCallback answer;  // emptied once used
  bool answer_set = false;
  bool input_open = false;
  // The browser's and the host's DTLS fingerprints, once answered.
  std::string binding;
  std::string offer_fingerprint;
  // Media and input flow only once the browser is trusted.
  bool trusted = false;
  GstWebRTCDataChannel* trusted_channel = nullptr;  // where frame timings go
  // Where the video's RTP timestamps start, so that the host knows each picture's.
  const uint32_t rtp_offset = g_random_int();
  RateLimiter keyframe_gate{kKeyframeRequestPeriodMs};
  TwccEstimator twcc_estimator;
};

WebRtcSender::Connection::~Connection() {
  // Stopped first: no GStreamer thread calls into this connection after that.
  if (gathering_deadline != nullptr) {
    gst_clock_id_unschedule(gathering_deadline);
    gst_clock_id_unref(gathering_deadline);
  }
  if (pipeline != nullptr) {
    gst_element_set_state(pipeline, GST_STATE_NULL);
  }
  if (session != nullptr) {
    g_signal_handlers_disconnect_by_data(session, this);
    g_object_unref(session);
  }
  if (webrtc != nullptr) {
    g_signal_handlers_disconnect_by_data(webrtc, this);
  }
  if (session_element != nullptr) {
    g_signal_handlers_disconnect_by_data(session_element, this);
  }
  if (trusted_channel != nullptr) {
    g_signal_handlers_disconnect_by_data(trusted_channel, this);
    g_object_unref(trusted_channel);
  }
  for (GstElement* element : {session_element, webrtc, video, audio, pipeline}) {
    if (element != nullptr) {
      gst_object_unref(element);
    }
  }
  InputClosed();
  Reply(std::nullopt);
}

bool WebRtcSender::Connection::Build(const OfferChoice& choice, const Options& options) {
  GError* error = nullptr;
  pipeline = gst_parse_launch(PipelineDescription(choice, rtp_offset).c_str(), &error);
  if (pipeline == nullptr || error != nullptr) {
    LOG_ERROR("[Web] Cannot build the WebRTC pipeline: %s",
              error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
    return false;
  }
  GstBus* bus = gst_element_get_bus(pipeline);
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
  webrtc = gst_bin_get_by_name(GST_BIN(pipeline), "webrtc");
  video = gst_bin_get_by_name(GST_BIN(pipeline), "video");
  audio = gst_bin_get_by_name(GST_BIN(pipeline), "audio");

  GObject* ice = nullptr;
  g_object_get(webrtc, "ice-agent", &ice, nullptr);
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
  GstPad* video_pad = gst_element_get_static_pad(video, "src");
  gst_pad_add_probe(
      video_pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
      [](GstPad*, GstPadProbeInfo* info, gpointer self) {
        const GstStructure* structure = gst_event_get_structure(GST_PAD_PROBE_INFO_EVENT(info));
        if (structure != nullptr && gst_structure_has_name(structure, "GstForceKeyUnit")) {
          static_cast<Connection*>(self)->RequestKeyframe();
        }
        return GST_PAD_PROBE_OK;
      },
      this, nullptr);
  gst_object_unref(video_pad);

  g_signal_connect_swapped(webrtc, "notify::ice-gathering-state",
                           G_CALLBACK(+[](Connection* self) { self->OnGatheringStateChanged(); }),
                           this);
  g_signal_connect_swapped(webrtc, "notify::connection-state",
                           G_CALLBACK(+[](Connection* self) { self->OnConnectionStateChanged(); }),
                           this);
  g_signal_connect(webrtc, "on-data-channel",
                   G_CALLBACK(+[](GstElement*, GstWebRTCDataChannel* channel, Connection* self) {
                     self->OnDataChannel(channel);
                   }),
                   this);
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    LOG_ERROR("[Web] The WebRTC pipeline does not start");
    return false;
  }
  return true;
}

void WebRtcSender::Connection::Negotiate(GstSDPMessage* offer) {
  GstWebRTCSessionDescription* description =
      gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, offer);
  GstPromise* promise = gst_promise_new_with_change_func(
      [](GstPromise* done, gpointer self) {
        gst_promise_unref(done);
        static_cast<Connection*>(self)->OnRemoteDescriptionSet();
      },
      this, nullptr);
  g_signal_emit_by_name(webrtc, "set-remote-description", description, promise);
  gst_webrtc_session_description_free(description);
}

void WebRtcSender::Connection::OnRemoteDescriptionSet() {
  GstPromise* promise = gst_promise_new_with_change_func(
      [](GstPromise* done, gpointer self) {
        static_cast<Connection*>(self)->OnAnswerCreated(done);
      },
      this, nullptr);
  g_signal_emit_by_name(webrtc, "create-answer", nullptr, promise);
}

void WebRtcSender::Connection::OnAnswerCreated(GstPromise* promise) {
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
  g_signal_emit_by_name(webrtc, "set-local-description", description, nullptr);
  gst_webrtc_session_description_free(description);
  WatchReceiverFeedback();
  {
    std::lock_guard lock(mutex);
    answer_set = true;
  }
  // Gathering host candidates takes milliseconds; should it hang, the browser is
  // answered with the candidates found so far rather than left waiting.
  GstClock* clock = gst_system_clock_obtain();
  gathering_deadline =
      gst_clock_new_single_shot_id(clock, gst_clock_get_time(clock) + kGatheringTimeout);
  gst_object_unref(clock);
  gst_clock_id_wait_async(
      gathering_deadline,
      [](GstClock*, GstClockTime, GstClockID, gpointer self) -> gboolean {
        static_cast<Connection*>(self)->AnswerWithLocalDescription();
        return TRUE;
      },
      this, nullptr);
  OnGatheringStateChanged();
}

void WebRtcSender::Connection::OnGatheringStateChanged() {
  GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
  g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
  // The answer carries every candidate, so the browser needs no trickle channel.
  if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
    AnswerWithLocalDescription();
  }
}

void WebRtcSender::Connection::AnswerWithLocalDescription() {
  {
    std::lock_guard lock(mutex);
    if (!answer_set) {
      return;
    }
  }
  GstWebRTCSessionDescription* local = nullptr;
  g_object_get(webrtc, "local-description", &local, nullptr);
  if (local == nullptr) {
    Reply(std::nullopt);
    return;
  }
  gchar* text = gst_sdp_message_as_text(local->sdp);
  std::string answer_sdp(text);
  g_free(text);
  const std::optional<std::string> host_fingerprint = DtlsFingerprint(answer_sdp);
  {
    std::lock_guard lock(mutex);
    if (host_fingerprint) {
      binding = PairingBinding(offer_fingerprint, *host_fingerprint);
    }
  }
  Reply(std::move(answer_sdp));
  gst_webrtc_session_description_free(local);
}

void WebRtcSender::Connection::Reply(std::optional<std::string> sdp) {
  AnswerCallback callback;
  {
    std::lock_guard lock(mutex);
    callback = std::move(answer);
    answer = nullptr;
  }
  if (callback) {
    callback(std::move(sdp));
  }
}

void WebRtcSender::Connection::OnConnectionStateChanged() {
  GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
  g_object_get(webrtc, "connection-state", &state, nullptr);
  if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED) {
    LOG_INFO("[Web] The browser is connected");
  } else if (state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED ||
             state == GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED) {
    LOG_INFO("[Web] The browser's connection ended");
    InputClosed();
    if (events->connection_ended) {
      events->connection_ended();
    }
  }
}

void WebRtcSender::Connection::OnDataChannel(GstWebRTCDataChannel* channel) {
  gchar* label = nullptr;
  g_object_get(channel, "label", &label, nullptr);
  const bool input = label != nullptr && std::string_view(label) == kInputChannelLabel;
  g_free(label);
  if (!input) {
    LOG_WARN("[Web] Ignoring a data channel other than the input channel");
    return;
  }
  {
    std::lock_guard lock(mutex);
    input_open = true;
  }
  g_signal_connect(channel, "on-message-data",
                   G_CALLBACK(+[](GstWebRTCDataChannel* channel, GBytes* bytes, Connection* self) {
                     gsize size = 0;
                     const auto* data = static_cast<const uint8_t*>(g_bytes_get_data(bytes, &size));
                     if (data != nullptr) {
                       self->OnChannelMessage(channel, std::span<const uint8_t>(data, size));
                     }
                   }),
                   this);
  g_signal_connect_swapped(channel, "on-close",
                           G_CALLBACK(+[](Connection* self) { self->InputClosed(); }), this);
}

void WebRtcSender::Connection::OnChannelMessage(GstWebRTCDataChannel* channel,
                                                std::span<const uint8_t> message) {
  if (!message.empty() && message[0] == kBrowserHelloType) {
    Authenticate(channel, message);
    return;
  }
  {
    std::lock_guard lock(mutex);
    // No input before the browser is trusted.
    if (!trusted) {
      return;
    }
  }
  if (const std::optional<double> page_ms = ParseClockProbe(message)) {
    SendOnChannel(channel, ClockAnswerMessage(*page_ms, MonotonicMicros()));
    return;
  }
  if (events->input) {
    events->input(message);
  }
}

void WebRtcSender::Connection::Authenticate(GstWebRTCDataChannel* channel,
                                            std::span<const uint8_t> message) {
  const std::optional<BrowserHello> hello = ParseBrowserHello(message);
  if (!hello) {
    LOG_WARN_COLLAPSED("[Web] Dropped a malformed hello from the browser");
    return;
  }
  std::string bound_to;
  {
    std::lock_guard lock(mutex);
    bound_to = binding;
  }
  const BrowserVerdict verdict = events->authenticate && !bound_to.empty()
                                     ? events->authenticate(*hello, bound_to)
                                     : BrowserVerdict::kPairingRequired;
  const uint8_t reply[] = {kBrowserVerdictType, static_cast<uint8_t>(verdict)};
  SendOnChannel(channel, reply);
  if (verdict != BrowserVerdict::kTrusted) {
    return;
  }
  bool newly_trusted = false;
  {
    std::lock_guard lock(mutex);
    newly_trusted = !trusted;
    trusted = true;
    if (trusted_channel == nullptr) {
      trusted_channel = GST_WEBRTC_DATA_CHANNEL(g_object_ref(channel));
    }
  }
  if (newly_trusted) {
    LOG_INFO("[Web] Streaming to the trusted browser \"%s\"", hello->name.c_str());
    // Units before a keyframe are of no use to it: the parser drops them without the
    // parameter sets, so the browser would see no packet to ask for a keyframe about.
    RequestKeyframe();
  }
}

void WebRtcSender::Connection::InputClosed() {
  {
    std::lock_guard lock(mutex);
    if (!input_open) {
      return;
    }
    input_open = false;
  }
  if (events->input_closed) {
    events->input_closed();
  }
}

void WebRtcSender::Connection::WatchReceiverFeedback() {
  GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin");
  if (rtpbin == nullptr) {
    LOG_WARN("[Web] No RTP session to hear the browser's bandwidth estimates from");
    return;
  }
  // Every stream is bundled into the first session.
  g_signal_emit_by_name(rtpbin, "get-internal-session", 0u, &session);
  g_signal_emit_by_name(rtpbin, "get-session", 0u, &session_element);
  gst_object_unref(rtpbin);
  if (session != nullptr) {
    g_signal_connect(
        session, "on-feedback-rtcp",
        G_CALLBACK(+[](GObject*, guint type, guint feedback_type, guint, guint, GstBuffer* fci,
                       Connection* self) { self->OnFeedback(type, feedback_type, fci); }),
        this);
  }
  if (session_element != nullptr) {
    g_signal_connect(session_element, "notify::twcc-stats",
                     G_CALLBACK(+[](GObject* element, GParamSpec*, Connection* self) {
                       self->OnTwccStats(element);
                     }),
                     this);
  }
}

void WebRtcSender::Connection::OnTwccStats(GObject* session_element) {
  GstStructure* stats = nullptr;
  g_object_get(session_element, "twcc-stats", &stats, nullptr);
  if (stats == nullptr || !events->feedback.bandwidth_estimate) {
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
    std::lock_guard lock(mutex);
    estimate_kbps = twcc_estimator.Update(report, SteadyMilliseconds());
  }
  if (estimate_kbps) {
    events->feedback.bandwidth_estimate(*estimate_kbps);
  }
}

void WebRtcSender::Connection::OnFeedback(guint type, guint feedback_type, GstBuffer* fci) {
  if (type != GST_RTCP_TYPE_PSFB || feedback_type != GST_RTCP_PSFB_TYPE_AFB || fci == nullptr ||
      !events->feedback.bandwidth_estimate) {
    return;
  }
  GstMapInfo map;
  if (!gst_buffer_map(fci, &map, GST_MAP_READ)) {
    return;
  }
  const std::optional<uint64_t> bits_per_second = RembBitrate({map.data, map.size});
  gst_buffer_unmap(fci, &map);
  if (bits_per_second) {
    events->feedback.bandwidth_estimate(
        static_cast<uint32_t>(std::min<uint64_t>(*bits_per_second / 1000, UINT32_MAX)));
  }
}

void WebRtcSender::Connection::RequestKeyframe() {
  {
    std::lock_guard lock(mutex);
    if (!keyframe_gate.Allow(SteadyMilliseconds())) {
      return;
    }
  }
  if (events->feedback.request_keyframe) {
    events->feedback.request_keyframe();
  }
}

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
  auto connection = std::make_unique<Connection>(events_, std::move(answer));
  connection->offer_fingerprint = *browser_fingerprint;
  if (!connection->Build(*choice, options_)) {
    gst_sdp_message_free(offer);
    return;  // the connection's end refuses the offer
  }
  connection->Negotiate(offer);
  std::lock_guard lock(mutex_);
  connection_ = std::move(connection);
}

void WebRtcSender::Close() {
  std::unique_ptr<Connection> ending;
  {
    std::lock_guard lock(mutex_);
    ending = std::move(connection_);
  }
}

void WebRtcSender::StartStream(std::span<const uint8_t> /*key*/) {}

bool WebRtcSender::Connection::PushVideo(const VideoAccessUnitView& unit) {
  // Stamped with the pipeline's running time, as the audio is on arrival, so that the
  // host knows the RTP timestamp the browser will see the picture under.
  GstClock* clock = gst_element_get_clock(pipeline);
  if (clock == nullptr) {
    return false;
  }
  const GstClockTime now = gst_clock_get_time(clock);
  gst_object_unref(clock);
  const GstClockTime base = gst_element_get_base_time(pipeline);
  const uint64_t running_time_ns = now > base ? now - base : 0;
  if (!PushBytes(video, unit.bytes, running_time_ns)) {
    return false;
  }
  if (unit.capture_us != 0) {
    GstWebRTCDataChannel* channel = nullptr;
    {
      std::lock_guard lock(mutex);
      channel = trusted_channel;
    }
    SendOnChannel(channel, FrameTimingMessage(VideoRtpTimestamp(running_time_ns, rtp_offset),
                                              unit.capture_us));
  }
  return true;
}

bool WebRtcSender::SendVideo(const VideoAccessUnitView& unit) {
  std::lock_guard lock(mutex_);
  return connection_ != nullptr && connection_->Trusted() && connection_->PushVideo(unit);
}

bool WebRtcSender::SendAudio(const AudioPacketView& packet) {
  std::lock_guard lock(mutex_);
  return connection_ != nullptr && connection_->Trusted() &&
         PushBytes(connection_->audio, packet.bytes);
}

}  // namespace orvane
