#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane {

// The name and port of an HTTP Host header: "name", "name:port", "[v6]" or "[v6]:port".
struct HostHeader {
  std::string name;  // lower case, without brackets or a trailing dot
  std::optional<uint16_t> port;
};

// Nullopt when the value is not a well-formed Host header.
std::optional<HostHeader> ParseHostHeader(std::string_view value);

// Whether a request's Host header names this computer (one of `own_names`: its addresses
// and host names, in any case) at the port the server listens on. A page that another
// site's name was pointed at (DNS rebinding) carries that name and is refused.
bool IsOwnHost(std::string_view host_header, std::span<const std::string> own_names, uint16_t port);

}  // namespace orvane
