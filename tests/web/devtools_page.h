#pragma once

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

typedef struct _SoupSession SoupSession;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace orvane::testing {

// The page of a Chromium started with --remote-debugging-port=0, driven through the
// DevTools protocol over its WebSocket: enough to act as the user would.
class DevToolsPage {
 public:
  // Connects to the first page target of the browser whose profile folder is `profile`;
  // nullptr when there is none within `timeout`.
  static std::unique_ptr<DevToolsPage> Connect(const std::filesystem::path& profile,
                                               std::chrono::seconds timeout);
  ~DevToolsPage();
  DevToolsPage(const DevToolsPage&) = delete;
  DevToolsPage& operator=(const DevToolsPage&) = delete;

  // Sends `method` with `params` (a JSON object) and waits for its reply; false when the
  // reply is an error or does not come.
  bool Call(const std::string& method, const std::string& params);

 private:
  DevToolsPage();
  bool Open(const std::string& websocket_url, std::chrono::seconds timeout);
  // Runs the connection's main context until `done` or the timeout.
  template <typename Done>
  bool RunUntil(Done done, std::chrono::seconds timeout);

  GMainContext* context_ = nullptr;
  SoupSession* session_ = nullptr;
  SoupWebsocketConnection* connection_ = nullptr;
  int next_id_ = 1;
  std::string last_reply_;
};

}  // namespace orvane::testing
