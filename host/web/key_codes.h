#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane {

// The Windows virtual-key code of the key a browser names by KeyboardEvent.code (the
// key's place on the keyboard, whatever the layout prints on it); nullopt for keys the
// host has no code for.
std::optional<uint16_t> VirtualKeyForCode(std::string_view code);

}  // namespace orvane
