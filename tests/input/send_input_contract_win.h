#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "input/input_sink.h"

namespace orvane::testing {

// MapVirtualKeyW over the scan codes of a US keyboard layout (set 1, as the system
// numbers them): MAPVK_VK_TO_VSC, MAPVK_VSC_TO_VK, MAPVK_VSC_TO_VK_EX and
// MAPVK_VK_TO_VSC_EX, whose E0 or E1 prefix marks the keys of the extended set; 0 for
// what the layout lacks.
UINT UsMapVirtualKey(UINT code, UINT map_type);

// SendInput's checks of its INPUT records, and what the system makes of those it takes:
// - the size is sizeof(INPUT) and every record of a known type, with known flags only;
// - a key is a virtual key in 1..254, or with KEYEVENTF_SCANCODE a scan code of the
//   layout, or with KEYEVENTF_UNICODE (alone or with KEYEVENTF_KEYUP) a character and no
//   virtual key;
// - a mouse record does not combine the wheels, nor a wheel with the X buttons;
//   MOUSEEVENTF_VIRTUALDESK comes only with MOUSEEVENTF_ABSOLUTE, whose coordinates lie in
//   0..65535 and span the virtual desktop (VIRTUALDESK) or the primary monitor.
// A record it refuses fails the call with ERROR_INVALID_PARAMETER and nothing is sent.
// Windows takes any scan code beside a virtual key; programs that read scan codes (raw
// input, games) see the key the code and the extended flag name, which it records.
class SendInputContract {
 public:
  // The key a scan-code reader sees: its make code and whether the E0 set's.
  struct Key {
    uint16_t scan = 0;
    bool extended = false;
    bool up = false;
    bool operator==(const Key&) const = default;
  };
  struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point&) const = default;
  };

  SendInputContract(DesktopRect virtual_desktop, DesktopRect primary)
      : virtual_desktop_(virtual_desktop), primary_(primary) {}

  UINT Send(UINT count, const INPUT* inputs, int size);

  // The make code and extended bit a keyboard sends for `virtual_key`, as the system
  // reports them in WM_KEYDOWN: Pause comes as 0x45 without the bit and NumLock with it.
  static Key KeyboardKey(uint16_t virtual_key, bool up = false);

  const std::vector<INPUT>& inputs() const { return inputs_; }
  const std::vector<Key>& keys() const { return keys_; }
  // Where each absolute move put the pointer, in desktop pixels.
  const std::vector<Point>& pointer() const { return pointer_; }
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  bool Check(const INPUT& input);
  bool CheckKey(const KEYBDINPUT& key);
  bool CheckMouse(const MOUSEINPUT& mouse);
  bool Refuse(const std::string& why);
  void Take(const INPUT& input);

  const DesktopRect virtual_desktop_;
  const DesktopRect primary_;
  std::vector<INPUT> inputs_;
  std::vector<Key> keys_;
  std::vector<Point> pointer_;
  std::vector<std::string> faults_;
};

}  // namespace orvane::testing
