#include "web/key_codes.h"

#include <charconv>
#include <utility>

namespace orvane {
namespace {

constexpr std::pair<std::string_view, uint16_t> kKeys[] = {
    {"Backspace", 0x08},
    {"Tab", 0x09},
    {"Enter", 0x0D},
    {"NumpadEnter", 0x0D},
    {"Pause", 0x13},
    {"CapsLock", 0x14},
    {"Escape", 0x1B},
    {"Space", 0x20},
    {"PageUp", 0x21},
    {"PageDown", 0x22},
    {"End", 0x23},
    {"Home", 0x24},
    {"ArrowLeft", 0x25},
    {"ArrowUp", 0x26},
    {"ArrowRight", 0x27},
    {"ArrowDown", 0x28},
    {"PrintScreen", 0x2C},
    {"Insert", 0x2D},
    {"Delete", 0x2E},
    {"MetaLeft", 0x5B},
    {"MetaRight", 0x5C},
    {"ContextMenu", 0x5D},
    {"NumpadMultiply", 0x6A},
    {"NumpadAdd", 0x6B},
    {"NumpadSubtract", 0x6D},
    {"NumpadDecimal", 0x6E},
    {"NumpadDivide", 0x6F},
    {"NumLock", 0x90},
    {"ScrollLock", 0x91},
    {"ShiftLeft", 0xA0},
    {"ShiftRight", 0xA1},
    {"ControlLeft", 0xA2},
    {"ControlRight", 0xA3},
    {"AltLeft", 0xA4},
    {"AltRight", 0xA5},
    {"BrowserBack", 0xA6},
    {"BrowserForward", 0xA7},
    {"BrowserRefresh", 0xA8},
    {"BrowserHome", 0xAC},
    {"AudioVolumeMute", 0xAD},
    {"AudioVolumeDown", 0xAE},
    {"AudioVolumeUp", 0xAF},
    {"MediaTrackNext", 0xB0},
    {"MediaTrackPrevious", 0xB1},
    {"MediaStop", 0xB2},
    {"MediaPlayPause", 0xB3},
    {"Semicolon", 0xBA},
    {"Equal", 0xBB},
    {"Comma", 0xBC},
    {"Minus", 0xBD},
    {"Period", 0xBE},
    {"Slash", 0xBF},
    {"Backquote", 0xC0},
    {"BracketLeft", 0xDB},
    {"Backslash", 0xDC},
    {"BracketRight", 0xDD},
    {"Quote", 0xDE},
    {"IntlBackslash", 0xE2},
};

// The number after `prefix` in `code` when it lies within [first, last], written without
// leading zeros.
std::optional<unsigned> NumberAfter(std::string_view code, std::string_view prefix, unsigned first,
                                    unsigned last) {
  if (!code.starts_with(prefix)) {
    return std::nullopt;
  }
  const std::string_view digits = code.substr(prefix.size());
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) {
    return std::nullopt;
  }
  unsigned number = 0;
  const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || stop != digits.data() + digits.size() || number < first ||
      number > last) {
    return std::nullopt;
  }
  return number;
}

}  // namespace

std::optional<uint16_t> VirtualKeyForCode(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return static_cast<uint16_t>(code[3]);  // VK_A..VK_Z are the letters' codes
  }
  if (const auto digit = NumberAfter(code, "Digit", 0, 9)) {
    return static_cast<uint16_t>('0' + *digit);
  }
  if (const auto digit = NumberAfter(code, "Numpad", 0, 9)) {
    return static_cast<uint16_t>(0x60 + *digit);
  }
  if (const auto function = NumberAfter(code, "F", 1, 24)) {
    return static_cast<uint16_t>(0x70 + *function - 1);
  }
  for (const auto& [name, virtual_key] : kKeys) {
    if (name == code) {
      return virtual_key;
    }
  }
  return std::nullopt;
}

}  // namespace orvane
