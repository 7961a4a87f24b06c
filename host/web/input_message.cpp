#include "web/input_message.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace orvane {
namespace {

enum MessageType : uint8_t { kTouch = 1, kPen = 2, kMouse = 3, kKey = 4, kText = 5 };

constexpr size_t kTouchSize = 20;
constexpr size_t kPenSize = 28;
constexpr size_t kMouseSize = 12;
constexpr uint32_t kLastTouchAction = 3;  // cancel
constexpr uint32_t kLastPenAction = 5;    // hover exit

uint32_t ReadU32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

std::optional<float> ReadFloat(std::span<const uint8_t> bytes, size_t at) {
  const uint32_t bits = ReadU32(bytes, at);
  float value = 0;
  std::memcpy(&value, &bits, sizeof(value));
  if (!std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Reads one float into each of `out`, from `at` on; false when any is not finite.
bool ReadFloats(std::span<const uint8_t> bytes, size_t at, std::initializer_list<float*> out) {
  for (float* value : out) {
    const std::optional<float> read = ReadFloat(bytes, at);
    if (!read) {
      return false;
    }
    *value = *read;
    at += 4;
  }
  return true;
}

// Whole code points only: no overlong forms, surrogates or values past U+10FFFF.
std::optional<std::u32string> DecodeUtf8(std::span<const uint8_t> bytes) {
  std::u32string text;
  for (size_t i = 0; i < bytes.size();) {
    const uint8_t lead = bytes[i];
    size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      c = lead & 0x07;
    } else {
      return std::nullopt;
    }
    if (i + length > bytes.size()) {
      return std::nullopt;
    }
    for (size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) {
        return std::nullopt;
      }
      c = (c << 6) | (bytes[i + k] & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      return std::nullopt;
    }
    text.push_back(c);
    i += length;
  }
  return text;
}

std::optional<InputMessage> ParseTouch(std::span<const uint8_t> bytes) {
  if (bytes.size() != kTouchSize) {
    return std::nullopt;
  }
  TouchInput touch;
  touch.action = bytes[1];
  touch.pointer_id = ReadU32(bytes, 4);
  if (touch.action > kLastTouchAction ||
      !ReadFloats(bytes, 8, {&touch.x, &touch.y, &touch.pressure})) {
    return std::nullopt;
  }
  return touch;
}

std::optional<InputMessage> ParsePen(std::span<const uint8_t> bytes) {
  if (bytes.size() != kPenSize) {
    return std::nullopt;
  }
  PenInput pen;
  pen.action = bytes[1];
  pen.barrel = (bytes[2] & 1) != 0;
  pen.eraser = (bytes[2] & 2) != 0;
  if (pen.action > kLastPenAction || (bytes[2] & ~3) != 0 ||
      !ReadFloats(bytes, 4,
                  {&pen.x, &pen.y, &pen.pressure, &pen.tilt_x, &pen.tilt_y, &pen.twist})) {
    return std::nullopt;
  }
  return pen;
}

std::optional<InputMessage> ParseMouse(std::span<const uint8_t> bytes) {
  if (bytes.size() != kMouseSize || (bytes[1] & ~3) != 0) {
    return std::nullopt;
  }
  MouseInput mouse;
  mouse.left = (bytes[1] & 1) != 0;
  mouse.right = (bytes[1] & 2) != 0;
  if (!ReadFloats(bytes, 4, {&mouse.x, &mouse.y})) {
    return std::nullopt;
  }
  return mouse;
}

std::optional<InputMessage> ParseKey(std::span<const uint8_t> bytes) {
  if (bytes.size() < 3 || bytes[1] > 1) {
    return std::nullopt;
  }
  const size_t length = bytes[2];
  if (length == 0 || length > kMaxKeyCodeBytes || bytes.size() != 3 + length) {
    return std::nullopt;
  }
  KeyInput key;
  key.up = bytes[1] == 1;
  for (const uint8_t c : bytes.subspan(3)) {
    if (!std::isalnum(c)) {
      return std::nullopt;
    }
    key.code.push_back(static_cast<char>(c));
  }
  return key;
}

std::optional<InputMessage> ParseText(std::span<const uint8_t> bytes) {
  const std::span<const uint8_t> utf8 = bytes.subspan(1);
  if (utf8.empty() || utf8.size() > kMaxTextBytes) {
    return std::nullopt;
  }
  std::optional<std::u32string> text = DecodeUtf8(utf8);
  if (!text) {
    return std::nullopt;
  }
  return TextInput{std::move(*text)};
}

}  // namespace

std::optional<InputMessage> ParseInputMessage(std::span<const uint8_t> bytes) {
  if (bytes.empty()) {
    return std::nullopt;
  }
  switch (bytes[0]) {
    case kTouch:
      return ParseTouch(bytes);
    case kPen:
      return ParsePen(bytes);
    case kMouse:
      return ParseMouse(bytes);
    case kKey:
      return ParseKey(bytes);
    case kText:
      return ParseText(bytes);
    default:
      return std::nullopt;
  }
}

}  // namespace orvane
