#include "web/input_message.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "input_bytes.h"

namespace orvane {
namespace {

using testing::InputBytes;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(InputMessageTest, ReadsEachKindOfMessage) {
  const auto touch = ParseInputMessage(InputBytes::Touch(2, 0xDEADBEEF, 0.25f, 0.75f, 0.5f));
  ASSERT_TRUE(touch && std::holds_alternative<TouchInput>(*touch));
  const auto& t = std::get<TouchInput>(*touch);
  EXPECT_EQ(t.action, 2u);
  EXPECT_EQ(t.pointer_id, 0xDEADBEEFu);
  EXPECT_EQ(std::make_tuple(t.x, t.y, t.pressure), std::make_tuple(0.25f, 0.75f, 0.5f));

  const auto pen = ParseInputMessage(InputBytes::Pen(4, 3, 0.1f, 0.2f, 0.3f, -40, 30, 270));
  ASSERT_TRUE(pen && std::holds_alternative<PenInput>(*pen));
  const auto& p = std::get<PenInput>(*pen);
  EXPECT_EQ(p.action, 4u);
  EXPECT_TRUE(p.barrel);
  EXPECT_TRUE(p.eraser);
  EXPECT_EQ(std::make_tuple(p.x, p.y, p.pressure, p.tilt_x, p.tilt_y, p.twist),
            std::make_tuple(0.1f, 0.2f, 0.3f, -40.0f, 30.0f, 270.0f));

  const auto mouse = ParseInputMessage(InputBytes::Mouse(2, 0.5f, 0.5f));
  ASSERT_TRUE(mouse && std::holds_alternative<MouseInput>(*mouse));
  EXPECT_FALSE(std::get<MouseInput>(*mouse).left);
  EXPECT_TRUE(std::get<MouseInput>(*mouse).right);

  const auto key = ParseInputMessage(InputBytes::Key(1, "ShiftLeft"));
  ASSERT_TRUE(key && std::holds_alternative<KeyInput>(*key));
  EXPECT_TRUE(std::get<KeyInput>(*key).up);
  EXPECT_EQ(std::get<KeyInput>(*key).code, "ShiftLeft");

  const auto text = ParseInputMessage(InputBytes::Text("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
  ASSERT_TRUE(text && std::holds_alternative<TextInput>(*text));
  EXPECT_EQ(std::get<TextInput>(*text).text, U"a\u00E9\u20AC\U0001F600");
}

TEST(InputMessageTest, RefusesWhatIsNotOneWholeWellFormedMessage) {
  std::vector<uint8_t> long_touch = InputBytes::Touch(0, 1, 0.5f, 0.5f, 1);
  long_touch.push_back(0);
  std::vector<uint8_t> short_pen = InputBytes::Pen(0, 0, 0.5f, 0.5f, 1);
  short_pen.pop_back();
  std::vector<uint8_t> key_longer_than_said = InputBytes::Key(0, "KeyA");
  key_longer_than_said.push_back('B');
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"nothing", {}},
      {"an unknown type", {9, 0, 0, 0}},
      {"a bare type", {1}},
      {"a touch with a byte more", long_touch},
      {"a pen a byte short", short_pen},
      {"a touch action past cancel", InputBytes::Touch(4, 1, 0.5f, 0.5f, 1)},
      {"a pen action past hover exit", InputBytes::Pen(6, 0, 0.5f, 0.5f, 1)},
      {"unknown pen flags", InputBytes::Pen(0, 4, 0.5f, 0.5f, 1)},
      {"unknown mouse buttons", InputBytes::Mouse(4, 0.5f, 0.5f)},
      {"a position that is not a number", InputBytes::Touch(0, 1, kNaN, 0.5f, 1)},
      {"an infinite pressure", InputBytes::Touch(0, 1, 0.5f, 0.5f, kInf)},
      {"an infinite tilt", InputBytes::Pen(0, 0, 0.5f, 0.5f, 1, kInf)},
      {"a mouse off in infinity", InputBytes::Mouse(0, 0.5f, -kInf)},
      {"a key action past up", InputBytes::Key(2, "KeyA")},
      {"an empty key code", InputBytes::Key(0, "")},
      {"a key code longer than any", InputBytes::Key(0, std::string(33, 'A'))},
      {"a key code with other characters", InputBytes::Key(0, "Key A")},
      {"a key code longer than said", key_longer_than_said},
      {"a key without its code", {4, 0, 4, 'K'}},
      {"empty text", InputBytes::Text("")},
      {"text past the limit", InputBytes::Text(std::string(257, 'a'))},
      {"a stray continuation byte", InputBytes::Text("a\x80")},
      {"a cut sequence", InputBytes::Text("\xE2\x82")},
      {"an overlong slash", InputBytes::Text("\xC0\xAF")},
      {"a surrogate", InputBytes::Text("\xED\xA0\x80")},
      {"past U+10FFFF", InputBytes::Text("\xF4\x90\x80\x80")},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_FALSE(ParseInputMessage(test.bytes));
  }
  EXPECT_TRUE(ParseInputMessage(InputBytes::Text(std::string(256, 'a')))) << "at the limit";
}

}  // namespace
}  // namespace orvane
