#pragma once

#include <string>
#include <vector>

namespace orvane {

// This computer's interface addresses as text, IPv4 and IPv6, loopback included (IPv6
// link-local ones left out: a URL cannot carry their interface).
std::vector<std::string> LocalAddresses();

// The names a browser may reach this computer by: its addresses, its host name and that
// name under .local, and localhost.
std::vector<std::string> OwnHostNames();

}  // namespace orvane
