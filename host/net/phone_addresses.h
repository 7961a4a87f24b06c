#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The IPv4 addresses (dotted text) of the phones that the USB route serves, as adb
// reported them; nullopt when adb could not say (no adb, no device, an error).
using PhoneAddresses = std::optional<std::vector<std::string>>;

// adb reverse hands the phone's connections to the host from the loopback network.
inline bool IsLoopbackAddress(std::string_view address) {
  return address.starts_with("127.");
}

}  // namespace orvane
