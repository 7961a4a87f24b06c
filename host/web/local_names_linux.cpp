#include "web/local_names.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>

namespace orvane {
namespace {

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
              sizeof(text));
  } else if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr)) {
      return {};
    }
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text));
  }
  return text;
}

void AddOnce(std::vector<std::string>& names, std::string name) {
  if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
    names.push_back(std::move(name));
  }
}

}  // namespace

std::vector<std::string> LocalAddresses() {
  std::vector<std::string> addresses;
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) {
    return addresses;
  }
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr != nullptr) {
      AddOnce(addresses, AddressText(entry->ifa_addr));
    }
  }
  freeifaddrs(interfaces);
  return addresses;
}

std::vector<std::string> OwnHostNames() {
  std::vector<std::string> names = LocalAddresses();
  char host_name[256] = {};
  if (gethostname(host_name, sizeof(host_name) - 1) == 0 && host_name[0] != '\0') {
    AddOnce(names, host_name);
    AddOnce(names, std::string(host_name) + ".local");
  }
  AddOnce(names, "localhost");
  return names;
}

}  // namespace orvane
