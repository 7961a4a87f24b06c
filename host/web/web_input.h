#pragma once

#include <cstdint>
#include <span>

#include "input/input_injector.h"
#include "web/input_message.h"

namespace orvane {

// Injects a browser's input messages: touch contacts, the pen, the mouse, keys by their
// place on the keyboard and typed text as the keys of a US layout. Positions are fractions
// of the streamed picture, as the app's are. Not thread-safe, as the injector is not.
class WebInput {
 public:
  explicit WebInput(InputInjector& injector) : injector_(injector) {}

  // False when the message was malformed, or named a key the host does not know; it is
  // then dropped.
  bool Handle(std::span<const uint8_t> message);
  // The browser's channel closed: nothing it held stays pressed.
  void Release() { injector_.ReleaseHeldInput(); }

 private:
  void Inject(const TouchInput& touch);
  void Inject(const PenInput& pen);
  void Inject(const MouseInput& mouse);
  bool Inject(const KeyInput& key);
  bool Inject(const TextInput& text);

  InputInjector& injector_;
};

}  // namespace orvane
