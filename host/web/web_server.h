#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "web/request_limits.h"

namespace orvane {

// Serves the browser display's page over plain HTTP, on a GLib main loop of its own
// thread: the built-in files (GET) and the WebRTC offer (POST /offer, answered with the
// host's SDP). Requests whose Host is not one of this computer's names, that are too
// large or that come too often from one address are refused before their body is read.
class WebServer {
 public:
  // Answers one offer; may be called from any thread, once. Nullopt refuses the offer.
  using AnswerCallback = std::function<void(std::optional<std::string> answer_sdp)>;
  // Called on the server's thread with an offer's SDP.
  using OfferHandler = std::function<void(std::string offer_sdp, AnswerCallback answer)>;

  struct Options {
    uint16_t port = 0;  // 0: a free port, which port() then tells
    bool loopback_only = false;
    std::vector<std::string> own_names;  // what a request's Host may name
    RequestLimits limits;
    // Requests one address may make at once, and again per second after that.
    double burst = 40;
    double per_second = 10;
  };

  WebServer(Options options, OfferHandler on_offer);
  // Stops the server; offers still unanswered are answered with an error.
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Listens and starts the server's thread.
  Status Start();
  void Stop();
  // The port listened on, once started.
  uint16_t port() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace orvane
