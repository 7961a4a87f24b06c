#include "base/us_layout_keys.h"

namespace orvane {
namespace {

// The punctuation keys, unshifted and shifted.
constexpr struct {
  char plain;
  char shifted;
  uint32_t code;
} kPunctuation[] = {
    {'`', '~', 0xC0}, {'-', '_', 0xBD},  {'=', '+', 0xBB}, {'[', '{', 0xDB},
    {']', '}', 0xDD}, {'\\', '|', 0xDC}, {';', ':', 0xBA}, {'\'', '"', 0xDE},
    {',', '<', 0xBC}, {'.', '>', 0xBE},  {'/', '?', 0xBF},
};
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

}  // namespace

std::optional<TypedKey> UsLayoutKeyFor(char32_t c) {
  if (c >= 'a' && c <= 'z') {
    return TypedKey{static_cast<uint32_t>(c - 'a' + 'A'), false};
  }
  if (c >= 'A' && c <= 'Z') {
    return TypedKey{static_cast<uint32_t>(c), true};
  }
  if (c >= '0' && c <= '9') {
    return TypedKey{static_cast<uint32_t>(c), false};
  }
  for (uint32_t digit = 0; digit < 10; ++digit) {
    if (c == static_cast<char32_t>(kShiftedDigits[digit])) {
      return TypedKey{'0' + digit, true};
    }
  }
  switch (c) {
    case ' ':
      return TypedKey{0x20, false};
    case '\n':
      return TypedKey{0x0D, false};
    case '\t':
      return TypedKey{0x09, false};
    default:
      break;
  }
  for (const auto& key : kPunctuation) {
    if (c == static_cast<char32_t>(key.plain) || c == static_cast<char32_t>(key.shifted)) {
      return TypedKey{key.code, c == static_cast<char32_t>(key.shifted)};
    }
  }
  return std::nullopt;
}

}  // namespace orvane
