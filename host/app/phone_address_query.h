#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/adb_search.h"
#include "net/phone_addresses.h"

namespace orvane {

// The serials of the devices `adb devices` lists as ready ("device"), in its order.
std::vector<std::string> ParseAdbDeviceSerials(std::string_view devices_output);

// The IPv4 addresses in the output of `ip -o -4 addr show`, without the loopback
// interface's, each once, in their order.
std::vector<std::string> ParseInterfaceAddresses(std::string_view ip_output);

// Finds the network addresses of the phones attached to adb, from which their datagrams
// reach the host while their control connection comes through adb reverse. Keeps the last
// answer for the route. Thread-safe.
class PhoneAddressQuery {
 public:
  explicit PhoneAddressQuery(AdbSearch search = AdbSearch::System()) : search_(std::move(search)) {}

  // Asks adb for every ready device's addresses (blocks for adb's runs, each limited as the
  // route's), keeps the answer and returns it; nullopt when adb cannot say.
  PhoneAddresses Ask();
  // The last answer, without asking.
  PhoneAddresses Known() const;

 private:
  PhoneAddresses AskAdb() const;

  const AdbSearch search_;
  mutable std::mutex mutex_;
  PhoneAddresses known_;
};

}  // namespace orvane
