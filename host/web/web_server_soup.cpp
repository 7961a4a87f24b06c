#include <libsoup/soup.h>

#include <set>
#include <string_view>
#include <thread>

#include "base/logger.h"
#include "web/host_header_check.h"
#include "web/page_files.h"
#include "web/web_server.h"

namespace orvane {
namespace {

constexpr std::string_view kOfferPath = "/offer";
// Statuses libsoup has no names for.
constexpr unsigned kTooManyRequests = 429;
constexpr unsigned kHeaderFieldsTooLarge = 431;

// Each response: nothing cached, nothing from elsewhere, never inside another site's frame.
void AddResponseHeaders(SoupServerMessage* message) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_replace(headers, "Referrer-Policy", "no-referrer");
  soup_message_headers_replace(headers, "X-Frame-Options", "DENY");
  soup_message_headers_replace(
      headers, "Content-Security-Policy",
      "default-src 'self'; img-src 'self' data:; media-src 'self' blob:; frame-ancestors 'none'");
}

void Refuse(SoupServerMessage* message, unsigned status) {
  soup_server_message_set_status(message, status, nullptr);
  soup_message_headers_replace(soup_server_message_get_response_headers(message), "Connection",
                               "close");
  AddResponseHeaders(message);
}

size_t HeaderBytes(SoupMessageHeaders* headers) {
  size_t bytes = 0;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer total) {
        *static_cast<size_t*>(total) += strlen(name) + strlen(value) + 4;
      },
      &bytes);
  return bytes;
}

unsigned SizeStatus(SizeVerdict verdict) {
  switch (verdict) {
    case SizeVerdict::kHeadersTooLarge:
      return kHeaderFieldsTooLarge;
    case SizeVerdict::kBodyTooLarge:
      return SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE;
    case SizeVerdict::kLengthRequired:
      return SOUP_STATUS_LENGTH_REQUIRED;
    case SizeVerdict::kAccept:
      break;
  }
  return SOUP_STATUS_OK;
}

}  // namespace

struct WebServer::State : std::enable_shared_from_this<WebServer::State> {
  State(Options options_in, OfferHandler on_offer_in)
      : options(std::move(options_in)),
        on_offer(std::move(on_offer_in)),
        limiter(options.burst, options.per_second) {}

  // An offer's message, kept alive until its answer has been given or dropped.
  struct PendingAnswer {
    PendingAnswer(std::weak_ptr<State> state_in, SoupServerMessage* message_in)
        : state(std::move(state_in)),
          message(static_cast<SoupServerMessage*>(g_object_ref(message_in))) {}
    ~PendingAnswer() { g_object_unref(message); }
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;

    std::weak_ptr<State> state;
    SoupServerMessage* message;
  };

  struct Reply {
    std::shared_ptr<PendingAnswer> pending;
    std::optional<std::string> answer;
  };

  void OnHeaders(SoupServerMessage* message);
  void OnRequest(SoupServerMessage* message, std::string_view path);
  void TakeOffer(SoupServerMessage* message);
  void Answer(SoupServerMessage* message, const std::optional<std::string>& answer);

  const Options options;
  const OfferHandler on_offer;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  SoupServer* server = nullptr;
  std::thread thread;
  uint16_t port = 0;
  // Only the server's thread touches these.
  RequestRateLimiter limiter;
  std::set<SoupServerMessage*> waiting_for_answer;
};

void WebServer::State::OnHeaders(SoupServerMessage* message) {
  const char* remote = soup_server_message_get_remote_host(message);
  if (!limiter.Allow(remote != nullptr ? remote : "", SteadyMilliseconds())) {
    LOG_WARN_COLLAPSED("[Web] Too many requests from %s", remote != nullptr ? remote : "?");
    Refuse(message, kTooManyRequests);
    return;
  }
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  const char* host = soup_message_headers_get_one(headers, "Host");
  if (host == nullptr || !IsOwnHost(host, options.own_names, port)) {
    LOG_WARN_COLLAPSED("[Web] Refused a request for another host: %s",
                       host != nullptr ? host : "(none)");
    Refuse(message, SOUP_STATUS_FORBIDDEN);
    return;
  }
  const std::string_view method = soup_server_message_get_method(message);
  const bool post = method == SOUP_METHOD_POST;
  if (!post && method != SOUP_METHOD_GET && method != SOUP_METHOD_HEAD) {
    Refuse(message, SOUP_STATUS_METHOD_NOT_ALLOWED);
    return;
  }
  RequestSize size;
  size.header_bytes = HeaderBytes(headers);
  const SoupEncoding encoding = soup_message_headers_get_encoding(headers);
  size.chunked = encoding == SOUP_ENCODING_CHUNKED;
  if (encoding == SOUP_ENCODING_CONTENT_LENGTH) {
    size.content_length = static_cast<size_t>(soup_message_headers_get_content_length(headers));
  }
  const SizeVerdict verdict = CheckRequestSize(size, options.limits, post);
  if (verdict != SizeVerdict::kAccept) {
    Refuse(message, SizeStatus(verdict));
  }
}

void WebServer::State::OnRequest(SoupServerMessage* message, std::string_view path) {
  AddResponseHeaders(message);
  const std::string_view method = soup_server_message_get_method(message);
  if (method == SOUP_METHOD_POST) {
    if (path != kOfferPath) {
      soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
      return;
    }
    TakeOffer(message);
    return;
  }
  const PageFile* file = FindPageFile(path);
  if (file == nullptr) {
    soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(
      message, std::string(file->content_type).c_str(), SOUP_MEMORY_STATIC,
      reinterpret_cast<const char*>(file->body.data()), file->body.size());
}

void WebServer::State::TakeOffer(SoupServerMessage* message) {
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  GBytes* bytes = soup_message_body_flatten(body);
  gsize length = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &length));
  std::string offer(data != nullptr ? data : "", length);
  g_bytes_unref(bytes);

  soup_server_message_pause(message);
  waiting_for_answer.insert(message);
  g_signal_connect(message, "finished", G_CALLBACK(+[](SoupServerMessage* done, gpointer self) {
                     static_cast<State*>(self)->waiting_for_answer.erase(done);
                   }),
                   this);

  on_offer(std::move(offer), [pending = std::make_shared<PendingAnswer>(weak_from_this(), message)](
                                 std::optional<std::string> answer) {
    const std::shared_ptr<State> state = pending->state.lock();
    if (!state) {
      return;
    }
    auto* reply = new Reply{pending, std::move(answer)};
    g_main_context_invoke_full(
        state->context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          const auto* reply = static_cast<Reply*>(data);
          if (const std::shared_ptr<State> state = reply->pending->state.lock()) {
            state->Answer(reply->pending->message, reply->answer);
          }
          return G_SOURCE_REMOVE;
        },
        reply, [](gpointer data) { delete static_cast<Reply*>(data); });
  });
}

void WebServer::State::Answer(SoupServerMessage* message,
                              const std::optional<std::string>& answer) {
  // A second answer, or one for a browser that went away, has nothing left to answer.
  if (waiting_for_answer.erase(message) == 0) {
    return;
  }
  if (answer) {
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    soup_server_message_set_response(message, "application/sdp", SOUP_MEMORY_COPY, answer->data(),
                                     answer->size());
  } else {
    soup_server_message_set_status(message, SOUP_STATUS_SERVICE_UNAVAILABLE, nullptr);
  }
  soup_server_message_unpause(message);
}

WebServer::WebServer(Options options, OfferHandler on_offer)
    : state_(std::make_shared<State>(std::move(options), std::move(on_offer))) {}

WebServer::~WebServer() {
  Stop();
}

Status WebServer::Start() {
  State& state = *state_;
  if (state.server != nullptr) {
    return Status::Success();
  }
  state.context = g_main_context_new();
  state.loop = g_main_loop_new(state.context, FALSE);
  // The server attaches its sockets to the context that is the thread's default now.
  g_main_context_push_thread_default(state.context);
  state.server = soup_server_new("server-header", "", nullptr);
  soup_server_add_early_handler(
      state.server, nullptr,
      [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self) {
        static_cast<State*>(self)->OnHeaders(message);
      },
      &state, nullptr);
  soup_server_add_handler(
      state.server, nullptr,
      [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
        static_cast<State*>(self)->OnRequest(message, path != nullptr ? path : "");
      },
      &state, nullptr);
  GError* error = nullptr;
  const gboolean listening =
      state.options.loopback_only
          ? soup_server_listen_local(state.server, state.options.port, SOUP_SERVER_LISTEN_IPV4_ONLY,
                                     &error)
          : soup_server_listen_all(state.server, state.options.port,
                                   static_cast<SoupServerListenOptions>(0), &error);
  g_main_context_pop_thread_default(state.context);
  if (!listening) {
    const bool taken = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE);
    Status status = Status::Failure(taken ? StatusCode::kPortTaken : StatusCode::kSocketSetup,
                                    std::string("web server: ") + error->message);
    g_error_free(error);
    Stop();
    return status;
  }
  GSList* uris = soup_server_get_uris(state.server);
  if (uris != nullptr) {
    state.port = static_cast<uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  }
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  state.thread = std::thread([context = state.context, loop = state.loop] {
    g_main_context_push_thread_default(context);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
  });
  LOG_INFO("[Web] Serving the browser display's page on port %u", state.port);
  return Status::Success();
}

void WebServer::Stop() {
  State& state = *state_;
  if (state.thread.joinable()) {
    g_main_loop_quit(state.loop);
    state.thread.join();
  }
  if (state.server != nullptr) {
    g_main_context_push_thread_default(state.context);
    soup_server_disconnect(state.server);
    g_clear_object(&state.server);
    g_main_context_pop_thread_default(state.context);
  }
  state.waiting_for_answer.clear();
  g_clear_pointer(&state.loop, g_main_loop_unref);
  g_clear_pointer(&state.context, g_main_context_unref);
}

uint16_t WebServer::port() const {
  return state_->port;
}

}  // namespace orvane
