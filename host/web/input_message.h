#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace orvane {

// The browser's input messages on the "input" data channel, little endian, one message
// per data channel message (written by page/app.js):
//   touch  1, action (TouchAction), 0, 0, pointer id u32, x f32, y f32, pressure f32
//   pen    2, action (PenAction), flags (1 barrel, 2 eraser), 0, x, y, pressure, tilt x,
//          tilt y, twist (f32 each)
//   mouse  3, buttons (1 left, 2 right), 0, 0, x f32, y f32
//   key    4, action (0 down, 1 up), length n (1..32), KeyboardEvent.code (n ASCII bytes)
//   text   5, UTF-8 text (1..256 bytes)
// Positions are fractions of the picture, 0 to 1; tilts are degrees, twist too.

struct TouchInput {
  uint32_t action = 0;
  uint32_t pointer_id = 0;
  float x = 0;
  float y = 0;
  float pressure = 0;
};

struct PenInput {
  uint32_t action = 0;
  bool barrel = false;
  bool eraser = false;
  float x = 0;
  float y = 0;
  float pressure = 0;
  float tilt_x = 0;
  float tilt_y = 0;
  float twist = 0;
};

struct MouseInput {
  bool left = false;
  bool right = false;
  float x = 0;
  float y = 0;
};

struct KeyInput {
  bool up = false;
  std::string code;  // KeyboardEvent.code, e.g. "KeyA", "ShiftLeft"
};

struct TextInput {
  std::u32string text;
};

using InputMessage = std::variant<TouchInput, PenInput, MouseInput, KeyInput, TextInput>;

inline constexpr size_t kMaxKeyCodeBytes = 32;
inline constexpr size_t kMaxTextBytes = 256;

// Nullopt for anything but one whole, well-formed message: a wrong length, an unknown
// type or action, a position or value that is not a finite number, a key code with
// other than letters and digits, text that is not UTF-8.
std::optional<InputMessage> ParseInputMessage(std::span<const uint8_t> bytes);

}  // namespace orvane
