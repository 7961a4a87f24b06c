#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "devtools_page.h"
#include "headless_browser.h"
#include "input/recording_input_sink.h"
#include "platform/clock.h"
#include "support/temp_folder.h"
#include "support/test_socket.h"
#include "test_media.h"
#include "web/browser_pairing.h"
#include "web/local_names.h"
#include "web/web_input.h"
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
  // Units and packets the sink took.
  int units_sent() const { return units_sent_; }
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
        units_sent_ += sink_.SendVideo({unit, MonotonicMicros(), keyframe, frame_number++}) ? 1 : 0;
      }
      if (tick % 2 == 0) {
        const std::vector<uint8_t> packet = audio.Encode();
        units_sent_ += sink_.SendAudio({packet, 0, 20, sequence++}) ? 1 : 0;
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
  std::atomic<int> units_sent_ = 0;
};

// The host's side of a browser display on loopback: its trust file in a folder of the
// test's own, the WebRTC sender fed by a test stream, and the page's server.
class BrowserStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(HeadlessBrowser::kProgram))
        << "scripts/deps.sh installs chromium";
    trust_.Load();
    ASSERT_TRUE(server_.Start().ok);
  }

  // No GStreamer thread calls into the test stream once it is gone.
  void TearDown() override { sender_.Close(); }

  std::string Url(const std::string& fragment) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + "/" + fragment;
  }

  std::string Answer() {
    std::lock_guard lock(answer_mutex_);
    return answer_sdp_;
  }

  WebRtcSender::Events Events() {
    WebRtcSender::Events events;
    events.authenticate = [this](const BrowserHello& hello, const std::string& binding) {
      std::lock_guard lock(trust_mutex_);
      return CheckBrowserHello(trust_, hello, binding);
    };
    events.feedback.request_keyframe = [this] { media_.RequestKeyframe(); };
    events.input = [this](std::span<const uint8_t> message) { input_.Handle(message); };
    events.input_closed = [this] { input_.Release(); };
    return events;
  }

  WebServer::Options ServerOptions() {
    WebServer::Options options;
    options.loopback_only = true;
    options.own_names = {"127.0.0.1"};
    return options;
  }

  void OnOffer(std::string offer, WebServer::AnswerCallback answer) {
    sender_.Answer(offer, [this, answer](std::optional<std::string> sdp) {
      {
        std::lock_guard lock(answer_mutex_);
        answer_sdp_ = sdp.value_or("(refused)");
      }
      answer(std::move(sdp));
    });
  }

  // What the browser's input does on this computer; used only on the sender's thread.
  std::shared_ptr<testing::SinkRecord> record_ = std::make_shared<testing::SinkRecord>();
  InputInjector injector_{std::make_unique<testing::RecordingInputSink>(record_)};
  WebInput input_{injector_};
  testing::TempFolder trust_folder_;
  TrustStore trust_{[this] {
    TrustStoreEnvironment environment = TrustStoreEnvironment::System();
    environment.folder = [this] { return trust_folder_.path(); };
    return environment;
  }()};
  std::mutex trust_mutex_;
  std::mutex answer_mutex_;
  std::string answer_sdp_;
  const uint16_t first_port_ = testing::FreeUdpPort();
  // Headless Chromium offers the machine's own address while it answers from loopback;
  // gathering on both lets the pair it checks exist. Nothing leaves the machine.
  WebRtcSender sender_{{first_port_, static_cast<uint16_t>(first_port_ + 9), LocalAddresses()},
                       Events()};
  TestStream media_{sender_};
  WebServer server_{ServerOptions(), [this](std::string offer, WebServer::AnswerCallback answer) {
                      OnOffer(std::move(offer), std::move(answer));
                    }};
};

TEST_F(BrowserStreamTest, ChromiumPairsThenShowsTheStreamAndItsKeyframeRequestsReachTheEncoder) {
  // The code comes in the address, as a QR code hands it over.
  const std::string code = [&] {
    std::lock_guard lock(trust_mutex_);
    return trust_.IssuePairingCode();
  }();
  ASSERT_FALSE(code.empty());
  HeadlessBrowser browser(Url("#pair=" + code));
  ASSERT_TRUE(browser.started());
  const bool presented = browser.WaitForOutput(
      "[orvane] presenting " + std::to_string(kWidth) + "x" + std::to_string(kHeight), 60s);
  ASSERT_TRUE(presented) << "keyframe requests: " << media_.keyframe_requests() << "\nanswer:\n"
                         << Answer() << "\nbrowser:\n"
                         << browser.Output();
  ASSERT_EQ(trust_.Devices().size(), 1u);
  EXPECT_TRUE(trust_.Devices()[0].client_id.starts_with("web-"));
  const int requests_before = media_.keyframe_requests();
  EXPECT_GE(requests_before, 1) << "the stream started with a keyframe it asked for";

  // A picture the browser cannot decode makes it send a PLI, which must reach the encoder.
  media_.CorruptNextPicture();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (media_.keyframe_requests() == requests_before &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GT(media_.keyframe_requests(), requests_before) << browser.Output();
  EXPECT_TRUE(browser.WaitForOutput("[orvane] receiving sound", 10s)) << browser.Output();
  // The page reads each picture's capture time under its RTP timestamp, and the host's
  // clock on its own: capture to present on one machine takes milliseconds, not seconds.
  const std::string delay_line = "[orvane] capture to present p50 ";
  ASSERT_TRUE(browser.WaitForOutput(delay_line, 10s)) << browser.Output();
  const std::string output = browser.Output();
  const double p50_ms = std::atof(output.c_str() + output.find(delay_line) + delay_line.size());
  EXPECT_GT(p50_ms, 0.0);
  EXPECT_LT(p50_ms, 1000.0);
  // The browser reports how each packet arrived, from which the bitrate follows the link.
  EXPECT_NE(Answer().find("transport-wide-cc-extensions-01"), std::string::npos) << Answer();
}

// Waits until the sink has been given `count` calls of `kind`.
bool WaitForCalls(const testing::SinkRecord& record, testing::SinkCall::Kind kind, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (record.Calls(kind).size() < count) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST_F(BrowserStreamTest, TheBrowsersKeysMousePenTouchAndTextAreInjectedAndReleasedWhenItLeaves) {
  const std::string code = [&] {
    std::lock_guard lock(trust_mutex_);
    return trust_.IssuePairingCode();
  }();
  HeadlessBrowser browser(Url("#pair=" + code), true);
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(browser.WaitForOutput("[orvane] presenting", 60s)) << browser.Output();
  const auto page = testing::DevToolsPage::Connect(browser.profile(), 30s);
  ASSERT_TRUE(page);
  using Kind = testing::SinkCall::Kind;

  // Keys by their place: Shift goes down and stays down.
  ASSERT_TRUE(page->Call("Input.dispatchKeyEvent",
                         R"({"type":"rawKeyDown","code":"ShiftLeft","key":"Shift",)"
                         R"("windowsVirtualKeyCode":16})"));
  ASSERT_TRUE(page->Call("Input.dispatchKeyEvent",
                         R"({"type":"keyDown","code":"KeyA","key":"A","text":"A",)"
                         R"("windowsVirtualKeyCode":65,"modifiers":8})"));
  ASSERT_TRUE(page->Call("Input.dispatchKeyEvent",
                         R"({"type":"keyUp","code":"KeyA","key":"A","windowsVirtualKeyCode":65,)"
                         R"("modifiers":8})"));
  ASSERT_TRUE(WaitForCalls(*record_, Kind::kKey, 3));
  const std::vector<KeyRecord> keys = record_->Keys();
  EXPECT_EQ(std::make_tuple(keys[0].virtual_key, keys[0].up), std::make_tuple(0xA0, false));
  EXPECT_EQ(std::make_tuple(keys[1].virtual_key, keys[1].up), std::make_tuple(0x41, false));
  EXPECT_EQ(std::make_tuple(keys[2].virtual_key, keys[2].up), std::make_tuple(0x41, true));

  // The mouse in the middle of the window lands in the middle of the picture.
  // A screen of known size, so that its middle is known.
  ASSERT_TRUE(page->Call("Emulation.setDeviceMetricsOverride",
                         R"({"width":800,"height":600,"deviceScaleFactor":1,"mobile":false})"));
  const std::string middle = R"(,"x":400,"y":300)";
  ASSERT_TRUE(page->Call(
      "Input.dispatchMouseEvent",
      R"({"type":"mousePressed","button":"left","buttons":1,"clickCount":1)" + middle + "}"));
  ASSERT_TRUE(WaitForCalls(*record_, Kind::kMouse, 1));
  const MouseRecord mouse = record_->Calls(Kind::kMouse).back().mouse;
  EXPECT_EQ(mouse.buttons & mouse_button::kLeftDown, mouse_button::kLeftDown);
  EXPECT_NEAR(mouse.x, 960, 8);
  EXPECT_NEAR(mouse.y, 540, 8);
  ASSERT_TRUE(page->Call(
      "Input.dispatchMouseEvent",
      R"({"type":"mouseReleased","button":"left","buttons":0,"clickCount":1)" + middle + "}"));

  // The pen, pressed with its pressure and tilt.
  ASSERT_TRUE(page->Call("Input.dispatchMouseEvent",
                         R"({"type":"mousePressed","pointerType":"pen","button":"left",)"
                         R"("buttons":1,"clickCount":1,"force":0.5,"tiltX":30,"tiltY":-20)" +
                             middle + "}"));
  ASSERT_TRUE(WaitForCalls(*record_, Kind::kPen, 1)) << browser.Output();
  const PenSample pen = record_->Calls(Kind::kPen).back().pen;
  EXPECT_TRUE(pen.in_contact);
  EXPECT_EQ(std::make_pair(pen.tilt_x, pen.tilt_y), std::make_pair(30, -20));
  EXPECT_NEAR(pen.pressure, 512, 2);

  ASSERT_TRUE(page->Call("Input.dispatchMouseEvent",
                         R"({"type":"mouseReleased","pointerType":"pen","button":"left",)"
                         R"("buttons":0,"clickCount":1)" +
                             middle + "}"));

  // A finger, which stays down.
  ASSERT_TRUE(
      page->Call("Emulation.setTouchEmulationEnabled", R"({"enabled":true,"maxTouchPoints":5})"));
  ASSERT_TRUE(page->Call("Input.dispatchTouchEvent",
                         R"({"type":"touchStart","touchPoints":[{"x":400,"y":300,"id":1}]})"));
  ASSERT_TRUE(WaitForCalls(*record_, Kind::kTouch, 1)) << browser.Output();
  const TouchContact finger = record_->Calls(Kind::kTouch).back().contacts.at(0);
  EXPECT_NE(finger.flags & pointer_flag::kDown, 0u);
  EXPECT_NEAR(finger.x, 960, 8);
  EXPECT_NEAR(finger.y, 540, 8);

  // Text from an on-screen keyboard, typed as a US keyboard's keys.
  const size_t keys_before = record_->Keys().size();
  ASSERT_TRUE(
      page->Call("Runtime.evaluate",
                 R"json({"expression":"document.getElementById('keyboard').focus()"})json"));
  ASSERT_TRUE(page->Call("Input.insertText", R"({"text":"hi!"})"));
  ASSERT_TRUE(WaitForCalls(*record_, Kind::kKey, keys_before + 8)) << browser.Output();
  std::vector<std::pair<uint16_t, bool>> typed;
  for (size_t i = keys_before; i < record_->Keys().size(); ++i) {
    typed.emplace_back(record_->Keys()[i].virtual_key, record_->Keys()[i].up);
  }
  EXPECT_EQ(typed, (std::vector<std::pair<uint16_t, bool>>{{0x48, false},
                                                           {0x48, true},
                                                           {0x49, false},
                                                           {0x49, true},
                                                           {0x10, false},
                                                           {0x31, false},
                                                           {0x31, true},
                                                           {0x10, true}}));

  // The page goes away with Shift and the finger still down: both are let go.
  record_->Clear();
  ASSERT_TRUE(page->Call("Page.navigate", R"({"url":"about:blank"})"));
  ASSERT_TRUE(WaitForCalls(*record_, Kind::kKey, 1)) << browser.Output();
  EXPECT_EQ(std::make_tuple(record_->Keys()[0].virtual_key, record_->Keys()[0].up),
            std::make_tuple(0xA0, true));
  ASSERT_TRUE(WaitForCalls(*record_, Kind::kTouch, 1));
  EXPECT_NE(record_->Calls(Kind::kTouch).back().contacts.at(0).flags & pointer_flag::kUp, 0u);
}

TEST_F(BrowserStreamTest, AnUnpairedBrowserIsAskedForTheCodeAndGetsNoMedia) {
  HeadlessBrowser browser(Url(""));
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(browser.WaitForOutput("[orvane] pairing required", 60s)) << browser.Output();
  EXPECT_EQ(media_.units_sent(), 0);
  EXPECT_TRUE(trust_.Devices().empty());
}

}  // namespace
}  // namespace orvane
