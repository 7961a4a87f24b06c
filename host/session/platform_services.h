#pragma once

#include <functional>
#include <memory>
#include <string>

#include "input/input_sink.h"
#include "net/phone_addresses.h"
#include "services/clipboard_backend.h"
#include "stream/stream_services.h"

namespace orvane {

// What a session takes from the platform it runs on: its streams' services, and the
// session's own. The entry point builds the real bundle for its platform; tests replace
// any part with fakes. An empty factory, or one that makes nothing, is a facility this
// platform or machine does not offer.
struct PlatformServices : StreamServices {
  // Where the client's input goes; called once per session. Without one, input events
  // are accepted and go nowhere.
  std::function<std::unique_ptr<InputSink>()> input_sink;
  // The computer's clipboard; called once per session. Without one, the clipboard is not
  // shared.
  ClipboardBackendFactory clipboard;
  // The USB route's phones as adb last reported them, and asking adb again (which blocks
  // for its runs; the session asks off its own threads whenever a client comes through
  // adb reverse). Without them no bare punch claims a USB client's media.
  std::function<PhoneAddresses()> usb_phone_addresses;
  std::function<PhoneAddresses()> ask_usb_phone_addresses;
};

}  // namespace orvane
