#include "devtools_page.h"

#include <libsoup/soup.h>

#include <fstream>
#include <thread>

namespace orvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The browser's DevTools port, once it has written it into its profile.
std::string DevToolsPort(const std::filesystem::path& profile) {
  std::ifstream file(profile / "DevToolsActivePort");
  std::string port;
  std::getline(file, port);
  return port;
}

std::string Get(SoupSession* session, const std::string& url) {
  SoupMessage* message = soup_message_new("GET", url.c_str());
  if (message == nullptr) {
    return {};
  }
  GBytes* body = soup_session_send_and_read(session, message, nullptr, nullptr);
  std::string text;
  if (body != nullptr) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
    text.assign(data != nullptr ? data : "", size);
    g_bytes_unref(body);
  }
  g_object_unref(message);
  return text;
}

// The WebSocket address of the first "page" target in /json/list.
std::string PageWebSocketUrl(const std::string& targets) {
  const size_t page = targets.find("\"type\": \"page\"");
  if (page == std::string::npos) {
    return {};
  }
  const size_t start = targets.rfind('{', page);
  const std::string key = "\"webSocketDebuggerUrl\": \"";
  const size_t at = targets.find(key, start);
  if (at == std::string::npos) {
    return {};
  }
  const size_t end = targets.find('"', at + key.size());
  return targets.substr(at + key.size(), end - at - key.size());
}

}  // namespace

DevToolsPage::DevToolsPage() : context_(g_main_context_new()), session_(soup_session_new()) {}

DevToolsPage::~DevToolsPage() {
  if (connection_ != nullptr) {
    g_signal_handlers_disconnect_by_data(connection_, this);
    g_object_unref(connection_);
  }
  g_object_unref(session_);
  g_main_context_unref(context_);
}

template <typename Done>
bool DevToolsPage::RunUntil(Done done, std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) {
      return false;
    }
    g_main_context_iteration(context_, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::unique_ptr<DevToolsPage> DevToolsPage::Connect(const std::filesystem::path& profile,
                                                    std::chrono::seconds timeout) {
  std::unique_ptr<DevToolsPage> page(new DevToolsPage());
  const auto deadline = Clock::now() + timeout;
  std::string url;
  while (url.empty() && Clock::now() < deadline) {
    const std::string port = DevToolsPort(profile);
    if (!port.empty()) {
      url = PageWebSocketUrl(Get(page->session_, "http://127.0.0.1:" + port + "/json/list"));
    }
    if (url.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (url.empty() || !page->Open(url, timeout)) {
    return nullptr;
  }
  return page;
}

bool DevToolsPage::Open(const std::string& websocket_url, std::chrono::seconds timeout) {
  g_main_context_push_thread_default(context_);
  SoupMessage* message = soup_message_new("GET", websocket_url.c_str());
  soup_session_websocket_connect_async(
      session_, message, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* session, GAsyncResult* result, gpointer self) {
        auto* page = static_cast<DevToolsPage*>(self);
        page->connection_ =
            soup_session_websocket_connect_finish(SOUP_SESSION(session), result, nullptr);
        page->last_reply_ = page->connection_ != nullptr ? "open" : "failed";
      },
      this);
  g_object_unref(message);
  const bool done = RunUntil([this] { return !last_reply_.empty(); }, timeout);
  g_main_context_pop_thread_default(context_);
  if (!done || connection_ == nullptr) {
    return false;
  }
  // A long message (a target's whole description) must not close the connection.
  soup_websocket_connection_set_max_incoming_payload_size(connection_, 0);
  g_signal_connect(connection_, "message",
                   G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer self) {
                     gsize size = 0;
                     const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                     static_cast<DevToolsPage*>(self)->last_reply_.assign(data, size);
                   }),
                   this);
  return true;
}

bool DevToolsPage::Call(const std::string& method, const std::string& params) {
  const int id = next_id_++;
  const std::string text =
      "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params + "}";
  last_reply_.clear();
  g_main_context_push_thread_default(context_);
  soup_websocket_connection_send_text(connection_, text.c_str());
  const std::string answered = "{\"id\":" + std::to_string(id) + ",";
  const bool replied =
      RunUntil([&] { return last_reply_.starts_with(answered); }, std::chrono::seconds(10));
  g_main_context_pop_thread_default(context_);
  return replied && last_reply_.find("\"error\"") == std::string::npos;
}

}  // namespace orvane::testing
