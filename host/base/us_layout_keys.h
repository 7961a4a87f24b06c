#pragma once

#include <cstdint>
#include <optional>

namespace orvane {

// The Windows virtual-key code that types a character on a US keyboard, and whether
// Shift is held for it.
struct TypedKey {
  uint32_t code;
  bool shift;
};

inline constexpr uint32_t kShiftKey = 0x10;

// Printable ASCII, space, tab and newline (Enter); nullopt for any other character.
std::optional<TypedKey> UsLayoutKeyFor(char32_t c);

}  // namespace orvane
