#pragma once

#include <cstdint>
#include <string>

namespace orvane::testing {

struct HttpReply {
  int status = 0;  // 0: no reply
  std::string headers;
  std::string body;
};

// Sends `request` as it stands to 127.0.0.1:`port` and reads the reply until the server
// closes the connection (so the request should say "Connection: close").
HttpReply HttpExchange(uint16_t port, const std::string& request);

}  // namespace orvane::testing
