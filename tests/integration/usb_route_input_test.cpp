// The USB route through the real host: the control connection comes from the loopback
// network, as adb reverse brings it, while the phone's datagrams come from its own
// address. Someone else on the LAN who sprays punches and keys at the input port must get
// no media and inject nothing, however early it starts.
#include <X11/keysym.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "integration/paired_host.h"
#include "integration/recording_window.h"
#include "integration/run_shell.h"
#include "integration/xvfb_server.h"
#include "protocol/orvane_protocol_v1.pb.h"
#include "support/file_contents.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;
namespace v1 = orvane::protocol::v1;
using namespace std::chrono_literals;

constexpr uint16_t kWidth = 640;
constexpr uint16_t kHeight = 480;
constexpr const char* kPhone = "127.0.0.2";
constexpr const char* kStranger = "127.0.0.3";

std::string KeyBytes(uint32_t code, bool up) {
  v1::InputEvent event;
  event.mutable_key()->set_action(up ? v1::KEY_ACTION_KEY_UP : v1::KEY_ACTION_KEY_DOWN);
  event.mutable_key()->set_key_code(code);
  return event.SerializeAsString();
}

// Sprays bare punches and presses of B at the host's input port from an address of its
// own, every few milliseconds, and counts whatever the host sends back to it.
class Stranger {
 public:
  Stranger(const char* address, uint16_t input_port) {
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address, &local.sin_addr);
    bound_ = bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0;
    host_.sin_family = AF_INET;
    host_.sin_port = htons(input_port);
    inet_pton(AF_INET, "127.0.0.1", &host_.sin_addr);
    thread_ = std::thread([this] { Spray(); });
  }
  ~Stranger() {
    Stop();
    close(socket_);
  }
  void Stop() {
    running_.store(false);
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  bool bound() const { return bound_; }
  uint64_t sent() const { return sent_.load(); }
  uint64_t received() const { return received_.load(); }

 private:
  void Spray() {
    const std::vector<std::string> datagrams = {"ORVMP1", KeyBytes(0x42, false),
                                                KeyBytes(0x42, true)};
    char buffer[2048];
    while (running_.load()) {
      for (const std::string& datagram : datagrams) {
        sendto(socket_, datagram.data(), datagram.size(), 0,
               reinterpret_cast<const sockaddr*>(&host_), sizeof(host_));
      }
      sent_.fetch_add(1);
      while (recv(socket_, buffer, sizeof(buffer), 0) > 0) {
        received_.fetch_add(1);
      }
      std::this_thread::sleep_for(3ms);
    }
  }

  int socket_ = -1;
  bool bound_ = false;
  sockaddr_in host_{};
  std::atomic<bool> running_{true};
  std::atomic<uint64_t> sent_{0};
  std::atomic<uint64_t> received_{0};
  std::thread thread_;
};

// The frames the reference client's stream command received.
long FramesReceived(const std::string& output) {
  std::smatch match;
  return std::regex_search(output, match, std::regex(R"(Media in [\d.]+ s: (\d+) frames received)"))
             ? std::stol(match[1])
             : -1;
}

class UsbRouteInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.started());
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
    window_ = std::make_unique<RecordingWindow>(xvfb_.display(), kWidth, kHeight);
  }

  // The host finds this adb on its search path; it reports one phone at kPhone.
  void InstallAdb() {
    const fs::path programs = temp_ / "bin";
    fs::create_directories(programs);
    fs::copy_file(ORVANE_FAKE_ADB_BINARY, programs / "adb", fs::copy_options::overwrite_existing);
    std::ofstream(programs / "adb-plan.txt")
        << "devices=0|List of devices attached\\nFAKE01\\tdevice\\n\\n\n"
        << "-s FAKE01 shell ip -o -4 addr show=0|1: lo    inet 127.0.0.1/8 scope host lo\\n"
        << "30: wlan0    inet " << kPhone << "/24 brd 127.0.0.255 scope global wlan0\\n\n";
  }

  int Run(const std::string& command, const std::string& arguments) {
    return RunShell(host_.Client(command + " " + arguments), temp_ / (command + ".log"));
  }
  int Stream(const std::string& arguments) {
    return Run("stream", "--width 640 --height 480 --seconds 20 --video-frames 2 " + arguments);
  }
  int Input(const std::string& arguments) {
    return Run("input", "--input-port " + std::to_string(host_.input_port()) + " " + arguments);
  }
  // Waits (at most `limit`) for `count` key presses at the window; what it saw.
  std::vector<uint32_t> KeysPressed(size_t count, std::chrono::milliseconds limit = 10s) {
    WaitUntil(
        [&] {
          window_->Drain();
          return window_->keysyms_pressed().size() >= count;
        },
        limit);
    // Anything the stranger got through would have had time to land too.
    std::this_thread::sleep_for(300ms);
    window_->Drain();
    return window_->keysyms_pressed();
  }

  TempFolder temp_{"orvane-usb-input"};
  XvfbServer xvfb_{std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24"};
  std::unique_ptr<RecordingWindow> window_;
  PairedHost host_{temp_.path()};
};

// Fails where the first bare punch from any address claims the client: the stranger took
// the media, its B keys were injected and the phone's stream stayed empty.
TEST_F(UsbRouteInputTest, ThePhoneAdbReportsClaimsTheStreamAndAStrangerNever) {
  InstallAdb();
  Stranger stranger(kStranger, host_.input_port());
  ASSERT_TRUE(stranger.bound());
  ASSERT_TRUE(host_.StartAndPair());
  ASSERT_EQ(Stream(std::string("--media-from ") + kPhone + " --keys 0x41"), 0)
      << ReadFile(temp_ / "stream.log") << host_->Output();
  EXPECT_GE(FramesReceived(ReadFile(temp_ / "stream.log")), 2) << ReadFile(temp_ / "stream.log");
  EXPECT_EQ(KeysPressed(1), std::vector<uint32_t>{XK_a}) << host_->Output();
  stranger.Stop();
  EXPECT_GT(stranger.sent(), 100u);
  EXPECT_EQ(stranger.received(), 0u);
  const std::string output = host_->Output();
  EXPECT_NE(output.find("[Main] USB route: the phone's addresses are 127.0.0.2"),
            std::string::npos);
  EXPECT_NE(output.find("[UDPRecv] USB route: the control client's media and input now use "
                        "127.0.0.2 (the phone's punch)"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("updated via punch: 127.0.0.3"), std::string::npos);
  EXPECT_NE(output.find("[UDPRecv] Dropped input datagram from 127.0.0.3"), std::string::npos);
}

// A sealed punch proves the client wherever it comes from, but only for its connection.
// The second half fails where the first bare punch of a connection claims it: the old
// address's B was injected.
TEST_F(UsbRouteInputTest, ASealedPunchClaimsTheStreamForItsConnectionOnly) {
  InstallAdb();
  ASSERT_TRUE(host_.StartAndPair());
  ASSERT_EQ(Stream("--media-from 127.0.0.4 --seal-punch"), 0)
      << ReadFile(temp_ / "stream.log") << host_->Output();
  EXPECT_GE(FramesReceived(ReadFile(temp_ / "stream.log")), 2) << ReadFile(temp_ / "stream.log");
  EXPECT_TRUE(host_->WaitForOutput("media and input now use 127.0.0.4 (a sealed punch)"));

  ASSERT_EQ(Input("--input-from 127.0.0.4 --punch --keys 0x42"), 0)
      << ReadFile(temp_ / "input.log");
  ASSERT_EQ(Input(std::string("--input-from ") + kPhone + " --punch --keys 0x41"), 0)
      << ReadFile(temp_ / "input.log");
  EXPECT_EQ(KeysPressed(1), std::vector<uint32_t>{XK_a}) << host_->Output();
}

// Fails where the first bare punch from any address claims the client (the stranger took
// the media and the phone's stream stayed empty).
TEST_F(UsbRouteInputTest, WithoutAdbOnlyASealedPunchClaimsTheStream) {
  Stranger stranger(kStranger, host_.input_port());
  ASSERT_TRUE(stranger.bound());
  ASSERT_TRUE(host_.StartAndPair());
  ASSERT_EQ(Stream(std::string("--media-from ") + kPhone + " --seal-punch"), 0)
      << ReadFile(temp_ / "stream.log") << host_->Output();
  EXPECT_GE(FramesReceived(ReadFile(temp_ / "stream.log")), 2) << ReadFile(temp_ / "stream.log");
  ASSERT_EQ(Input(std::string("--input-from ") + kPhone + " --punch --keys 0x41"), 0);
  EXPECT_TRUE(KeysPressed(1, 1s).empty()) << "a bare punch of an unknown phone claims nothing";
  stranger.Stop();
  EXPECT_EQ(stranger.received(), 0u);
  const std::string output = host_->Output();
  EXPECT_NE(output.find("[UDPRecv] USB route: the phone's address is unknown;"), std::string::npos)
      << output;
  EXPECT_NE(output.find("media and input now use 127.0.0.2 (a sealed punch)"), std::string::npos);
  EXPECT_EQ(output.find("updated via punch: 127.0.0.3"), std::string::npos);
}

}  // namespace
}  // namespace orvane::testing
