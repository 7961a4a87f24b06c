#include "web/web_input.h"

#include <numbers>

#include "base/logger.h"
#include "base/us_layout_keys.h"
#include "web/key_codes.h"

namespace orvane {
namespace {

constexpr uint32_t kKeyDown = 0;
constexpr uint32_t kKeyUp = 1;

// Pointer Events give angles in degrees; the injector takes the app's radians.
float Radians(float degrees) {
  return degrees * std::numbers::pi_v<float> / 180.0f;
}

}  // namespace

bool WebInput::Handle(std::span<const uint8_t> message) {
  const std::optional<InputMessage> parsed = ParseInputMessage(message);
  if (!parsed) {
    LOG_WARN_COLLAPSED("[Web] Dropped a malformed input message of %zu bytes", message.size());
    return false;
  }
  return std::visit(
      [this](const auto& input) {
        if constexpr (std::is_same_v<decltype(Inject(input)), bool>) {
          return Inject(input);
        } else {
          Inject(input);
          return true;
        }
      },
      *parsed);
}

void WebInput::Inject(const TouchInput& touch) {
  injector_.InjectTouch(touch.action, touch.pointer_id, touch.x, touch.y, touch.pressure);
}

void WebInput::Inject(const PenInput& pen) {
  // The injector draws with an eraser as with the tip, as for the app's pen.
  injector_.InjectPen(pen.action, pen.x, pen.y, pen.pressure, Radians(pen.tilt_x),
                      Radians(pen.tilt_y), Radians(pen.twist), pen.barrel ? 1u : 0u);
}

void WebInput::Inject(const MouseInput& mouse) {
  injector_.InjectMouse(mouse.x, mouse.y, mouse.left, mouse.right);
}

bool WebInput::Inject(const KeyInput& key) {
  const std::optional<uint16_t> virtual_key = VirtualKeyForCode(key.code);
  if (!virtual_key) {
    LOG_WARN_COLLAPSED("[Web] No key for the browser's %s", key.code.c_str());
    return false;
  }
  injector_.InjectKey(key.up ? kKeyUp : kKeyDown, *virtual_key);
  return true;
}

bool WebInput::Inject(const TextInput& text) {
  bool all_typed = true;
  for (const char32_t c : text.text) {
    const std::optional<TypedKey> key = UsLayoutKeyFor(c);
    if (!key) {
      LOG_WARN_COLLAPSED("[Web] Cannot type U+%04X: only a US keyboard's characters are typed",
                         static_cast<unsigned>(c));
      all_typed = false;
      continue;
    }
    if (key->shift) {
      injector_.InjectKey(kKeyDown, kShiftKey);
    }
    injector_.InjectKey(kKeyDown, key->code);
    injector_.InjectKey(kKeyUp, key->code);
    if (key->shift) {
      injector_.InjectKey(kKeyUp, kShiftKey);
    }
  }
  return all_typed;
}

}  // namespace orvane
