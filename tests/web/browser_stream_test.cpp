#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "headless_browser.h"
#include "support/test_socket.h"
#include "test_media.h"
#include "web/local_names.h"
#include "web/web_server.h"
#include "web/webrtc_sender.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessBrowser;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The frame loop and the audio pipeline as the sender sees them: access units every
// 30 ms and Opus packets every 20 ms, a keyframe only when one was asked for.
class TestStream {
 public:
  explicit TestStream(MediaSink& sink) : sink_(sink) {
    thread_ = std::thread([this] { Run(); });
  }
  ~TestStream() {
    stop_ = true;
    thread_.join();
  }

  void RequestKeyframe() {
    ++keyframe_requests_;
    keyframe_wanted_ = true;
  }
  int keyframe_requests() const { return keyframe_requests_; }
  // The next picture's slice becomes garbage, which the browser cannot decode.
  void CorruptNextPicture() { corrupt_next_ = true; }

 private:
  void Run() {
    testing::TestH264Encoder video(kWidth, kHeight);
    testing::TestOpusEncoder audio;
    ASSERT_TRUE(video.ok());
    // The encoder's first picture is a keyframe; holding it back leaves the browser
    // nothing to decode until its own keyframe request is answered.
    video.Encode(false);
    uint32_t frame_number = 0;
    uint32_t sequence = 0;
    for (int tick = 0; !stop_; ++tick) {
      if (tick % 3 == 0) {
        const bool keyframe = keyframe_wanted_.exchange(false);
        std::vector<uint8_t> unit = video.Encode(keyframe);
        if (corrupt_next_.exchange(false)) {
          Corrupt(unit);
        }
        sink_.SendVideo({unit, 0, keyframe, frame_number++});
      }
      if (tick % 2 == 0) {
        const std::vector<uint8_t> packet = audio.Encode();
        sink_.SendAudio({packet, 0, 20, sequence++});
      }
      std::this_thread::sleep_for(10ms);
    }
  }

  // Everything after the last NAL unit's header: its slice header and data.
  static void Corrupt(std::vector<uint8_t>& unit) {
    for (size_t i = unit.size(); i >= 3; --i) {
      if (unit[i - 3] == 0 && unit[i - 2] == 0 && unit[i - 1] == 1) {
        std::fill(unit.begin() + static_cast<std::ptrdiff_t>(std::min(i + 1, unit.size())),
                  unit.end(), 0xFF);
        return;
      }
    }
  }

  MediaSink& sink_;
  std::thread thread_;
  std::atomic<bool> stop_ = false;
  std::atomic<bool> keyframe_wanted_ = false;
  std::atomic<bool> corrupt_next_ = false;
  std::atomic<int> keyframe_requests_ = 0;
};

TEST(BrowserStreamTest, ChromiumShowsTheStreamOnceItsKeyframeRequestIsAnswered) {
  ASSERT_TRUE(std::filesystem::exists(HeadlessBrowser::kProgram))
      << "scripts/deps.sh installs chromium";
  TestStream* stream = nullptr;
  std::mutex answer_mutex;
  std::string answer_sdp;

  WebRtcSender::Events events;
  events.feedback.request_keyframe = [&] { stream->RequestKeyframe(); };
  const uint16_t first_port = testing::FreeUdpPort();
  // Headless Chromium offers the machine's own address while it answers from loopback;
  // gathering on both lets the pair it checks exist. Nothing leaves the machine.
  WebRtcSender sender({first_port, static_cast<uint16_t>(first_port + 9), LocalAddresses()},
                      std::move(events));
  TestStream media(sender);
  stream = &media;

  WebServer::Options options;
  options.loopback_only = true;
  options.own_names = {"127.0.0.1"};
  WebServer server(options, [&](std::string offer, WebServer::AnswerCallback answer) {
    sender.Answer(offer, [&, answer](std::optional<std::string> sdp) {
      {
        std::lock_guard lock(answer_mutex);
        answer_sdp = sdp.value_or("(refused)");
      }
      answer(std::move(sdp));
    });
  });
  ASSERT_TRUE(server.Start().ok);

  HeadlessBrowser browser("http://127.0.0.1:" + std::to_string(server.port()) + "/");
  ASSERT_TRUE(browser.started());
  const bool presented = browser.WaitForOutput(
      "[orvane] presenting " + std::to_string(kWidth) + "x" + std::to_string(kHeight), 60s);
  const std::string answer = [&] {
    std::lock_guard lock(answer_mutex);
    return answer_sdp;
  }();
  ASSERT_TRUE(presented) << "keyframe requests: " << media.keyframe_requests() << "\nanswer:\n"
                         << answer << "\nbrowser:\n"
                         << browser.Output();
  const int requests_before = media.keyframe_requests();
  EXPECT_GE(requests_before, 1) << "the stream started with a keyframe it asked for";

  // A picture the browser cannot decode makes it send a PLI, which must reach the encoder.
  media.CorruptNextPicture();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (media.keyframe_requests() == requests_before &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GT(media.keyframe_requests(), requests_before) << browser.Output();
  EXPECT_TRUE(browser.WaitForOutput("[orvane] receiving sound", 10s)) << browser.Output();
  // The browser reports how each packet arrived, from which the bitrate follows the link.
  EXPECT_NE(answer.find("transport-wide-cc-extensions-01"), std::string::npos) << answer;
}

}  // namespace
}  // namespace orvane
