#include "web/web_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "input/recording_input_sink.h"
#include "input_bytes.h"
#include "support/log_capture.h"
#include "web/key_codes.h"

namespace orvane {
namespace {

using testing::InputBytes;
using testing::SinkCall;
using testing::SinkRecord;
using Kind = SinkCall::Kind;

TEST(KeyCodesTest, NamesTheHostsVirtualKeyForEachPlaceOnTheKeyboard) {
  struct Case {
    const char* code;
    int virtual_key;  // -1: none
  };
  const Case cases[] = {
      {"KeyA", 0x41},
      {"KeyZ", 0x5A},
      {"Digit0", 0x30},
      {"Digit9", 0x39},
      {"Numpad0", 0x60},
      {"Numpad9", 0x69},
      {"F1", 0x70},
      {"F12", 0x7B},
      {"F24", 0x87},
      {"Enter", 0x0D},
      {"NumpadEnter", 0x0D},
      {"ShiftLeft", 0xA0},
      {"ShiftRight", 0xA1},
      {"ControlLeft", 0xA2},
      {"AltRight", 0xA5},
      {"MetaLeft", 0x5B},
      {"ArrowLeft", 0x25},
      {"ArrowDown", 0x28},
      {"Backquote", 0xC0},
      {"Quote", 0xDE},
      {"IntlBackslash", 0xE2},
      {"Space", 0x20},
      {"Backspace", 0x08},
      {"Escape", 0x1B},
      {"Keya", -1},
      {"KeyAB", -1},
      {"Key", -1},
      {"Digit10", -1},
      {"Digit01", -1},
      {"F0", -1},
      {"F25", -1},
      {"F01", -1},
      {"Numpad", -1},
      {"Fn", -1},
      {"", -1},
      {"Lang1", -1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.code);
    const auto virtual_key = VirtualKeyForCode(test.code);
    EXPECT_EQ(virtual_key ? *virtual_key : -1, test.virtual_key);
  }
}

class WebInputTest : public ::testing::Test {
 protected:
  WebInputTest()
      : record_(std::make_shared<SinkRecord>()),
        injector_(std::make_unique<testing::RecordingInputSink>(record_)),
        input_(injector_) {}

  // (virtual key, up) of every key the sink was given.
  std::vector<std::pair<uint16_t, bool>> Keys() const {
    std::vector<std::pair<uint16_t, bool>> keys;
    for (const KeyRecord& key : record_->Keys()) {
      keys.emplace_back(key.virtual_key, key.up);
    }
    return keys;
  }

  testing::LogCapture log_;
  std::shared_ptr<SinkRecord> record_;
  InputInjector injector_;
  WebInput input_;
};

TEST_F(WebInputTest, TouchPenAndMouseReachTheirDevicesAtTheirPlaces) {
  EXPECT_TRUE(input_.Handle(InputBytes::Touch(0, 7, 0.5f, 0.25f, 0.5f)));
  EXPECT_TRUE(input_.Handle(InputBytes::Touch(2, 7, 0.5f, 0.25f, 0.0f)));
  EXPECT_TRUE(input_.Handle(InputBytes::Pen(3, 0, 0.25f, 0.5f, 0.0f)));
  EXPECT_TRUE(input_.Handle(InputBytes::Pen(0, 1, 0.25f, 0.5f, 0.75f, -30, 45, 90)));
  EXPECT_TRUE(input_.Handle(InputBytes::Mouse(1, 1.0f, 1.0f)));

  const auto touches = record_->Calls(Kind::kTouch);
  ASSERT_EQ(touches.size(), 2u);
  EXPECT_EQ(std::make_pair(touches[0].contacts[0].x, touches[0].contacts[0].y),
            std::make_pair(959, 269));
  const auto pens = record_->Calls(Kind::kPen);
  ASSERT_EQ(pens.size(), 2u);
  const PenSample& down = pens[1].pen;
  EXPECT_TRUE(down.in_contact);
  EXPECT_TRUE(down.barrel);
  EXPECT_EQ(std::make_tuple(down.x, down.y, down.tilt_x, down.tilt_y, down.rotation),
            std::make_tuple(479, 539, -30, 45, 90u));
  const auto mice = record_->Calls(Kind::kMouse);
  ASSERT_EQ(mice.size(), 1u);
  EXPECT_EQ(std::make_tuple(mice[0].mouse.x, mice[0].mouse.y, mice[0].mouse.buttons),
            std::make_tuple(1919, 1079, mouse_button::kLeftDown));
}

TEST_F(WebInputTest, KeysGoByTheirPlaceAndTextByTheKeysThatTypeIt) {
  EXPECT_TRUE(input_.Handle(InputBytes::Key(0, "ControlLeft")));
  EXPECT_TRUE(input_.Handle(InputBytes::Key(0, "KeyC")));
  EXPECT_TRUE(input_.Handle(InputBytes::Key(1, "KeyC")));
  EXPECT_TRUE(input_.Handle(InputBytes::Key(1, "ControlLeft")));
  EXPECT_FALSE(input_.Handle(InputBytes::Key(0, "Lang1")));
  EXPECT_TRUE(input_.Handle(InputBytes::Text("a!")));
  // A character no US key types is dropped; the rest of the text still goes.
  EXPECT_FALSE(input_.Handle(InputBytes::Text("\xC3\xA9z")));
  using Key = std::pair<uint16_t, bool>;
  EXPECT_EQ(Keys(), (std::vector<Key>{{0xA2, false},
                                      {0x43, false},
                                      {0x43, true},
                                      {0xA2, true},
                                      {0x41, false},
                                      {0x41, true},
                                      {0x10, false},
                                      {0x31, false},
                                      {0x31, true},
                                      {0x10, true},
                                      {0x5A, false},
                                      {0x5A, true}}));
}

TEST_F(WebInputTest, MalformedMessagesInjectNothing) {
  EXPECT_FALSE(input_.Handle(InputBytes::Touch(9, 1, 0.5f, 0.5f, 1.0f)));
  EXPECT_FALSE(input_.Handle(std::vector<uint8_t>{3, 1}));
  EXPECT_TRUE(record_->Calls().empty());
}

TEST_F(WebInputTest, ReleasingLetsGoOfEverythingTheBrowserHeld) {
  input_.Handle(InputBytes::Touch(0, 1, 0.5f, 0.5f, 0.5f));
  input_.Handle(InputBytes::Pen(3, 0, 0.5f, 0.5f, 0.0f));
  input_.Handle(InputBytes::Mouse(3, 0.5f, 0.5f));
  input_.Handle(InputBytes::Key(0, "ShiftLeft"));
  input_.Handle(InputBytes::Key(0, "KeyQ"));
  record_->Clear();

  input_.Release();
  using Key = std::pair<uint16_t, bool>;
  EXPECT_EQ(Keys(), (std::vector<Key>{{0x51, true}, {0xA0, true}})) << "in reverse order";
  const auto mice = record_->Calls(Kind::kMouse);
  ASSERT_EQ(mice.size(), 1u);
  EXPECT_EQ(mice[0].mouse.buttons, mouse_button::kLeftUp | mouse_button::kRightUp);
  const auto touches = record_->Calls(Kind::kTouch);
  ASSERT_FALSE(touches.empty());
  EXPECT_NE(touches.back().contacts[0].flags & pointer_flag::kUp, 0u);
  const auto pens = record_->Calls(Kind::kPen);
  ASSERT_FALSE(pens.empty());
  EXPECT_FALSE(pens.back().pen.in_range);

  record_->Clear();
  input_.Release();
  EXPECT_TRUE(record_->Calls().empty()) << "nothing is held any more";
}

}  // namespace
}  // namespace orvane
