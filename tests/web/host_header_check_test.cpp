#include "web/host_header_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

TEST(HostHeaderTest, ParsesNamesAddressesAndPorts) {
  struct Case {
    const char* value;
    bool valid;
    const char* name;
    int port;  // -1: none
  };
  const Case cases[] = {
      {"192.168.1.20:9433", true, "192.168.1.20", 9433},
      {"Desk.Local", true, "desk.local", -1},
      {"desk.local.:9433", true, "desk.local", 9433},
      {"[fd00::1]:9433", true, "fd00::1", 9433},
      {"[::1]", true, "::1", -1},
      {"", false, "", -1},
      {":9433", false, "", -1},
      {"desk:", false, "", -1},
      {"desk:0", false, "", -1},
      {"desk:70000", false, "", -1},
      {"desk:94x3", false, "", -1},
      {"[fd00::1", false, "", -1},
      {"[fd00::1]x", false, "", -1},
      {"[evil.example]:80", false, "", -1},
      {"desk local", false, "", -1},
      {"user@desk:9433", false, "", -1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.value);
    const auto header = ParseHostHeader(test.value);
    ASSERT_EQ(header.has_value(), test.valid);
    if (header) {
      EXPECT_EQ(header->name, test.name);
      EXPECT_EQ(header->port.has_value() ? *header->port : -1, test.port);
    }
  }
}

TEST(HostHeaderTest, AcceptsOnlyThisComputerAtTheServersPort) {
  const std::vector<std::string> own = {"127.0.0.1", "192.168.1.20", "fd00::1", "Desk",
                                        "desk.local"};
  struct Case {
    const char* host;
    uint16_t port;
    bool accepted;
  };
  const Case cases[] = {
      {"192.168.1.20:9433", 9433, true},
      {"DESK:9433", 9433, true},
      {"desk.local:9433", 9433, true},
      {"[fd00::1]:9433", 9433, true},
      {"127.0.0.1:9433", 9433, true},
      {"desk", 80, true},
      // A name pointed at this computer by someone else's DNS: a rebinding attack.
      {"attacker.example:9433", 9433, false},
      {"192.168.1.21:9433", 9433, false},
      {"desk.local:9434", 9433, false},
      {"desk", 9433, false},
      {"desk.local.evil:9433", 9433, false},
      {"", 9433, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.host);
    EXPECT_EQ(IsOwnHost(test.host, own, test.port), test.accepted);
  }
}

}  // namespace
}  // namespace orvane
