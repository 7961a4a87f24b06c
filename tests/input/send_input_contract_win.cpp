#include "input/send_input_contract_win.h"

#include <algorithm>
#include <iterator>

namespace orvane::testing {
namespace {

struct ScanCode {
  UINT vk;
  UINT scan;  // as MAPVK_VK_TO_VSC_EX gives it
};

// A US keyboard's keys, side-specific modifiers before the generic ones (the scan-to-key
// maps give the first key of a code).
constexpr ScanCode kUsLayout[] = {
    {VK_ESCAPE, 0x01},
    {'1', 0x02},
    {'2', 0x03},
    {'3', 0x04},
    {'4', 0x05},
    {'5', 0x06},
    {'6', 0x07},
    {'7', 0x08},
    {'8', 0x09},
    {'9', 0x0A},
    {'0', 0x0B},
    {VK_OEM_MINUS, 0x0C},
    {VK_OEM_PLUS, 0x0D},
    {VK_BACK, 0x0E},
    {VK_TAB, 0x0F},
    {'Q', 0x10},
    {'W', 0x11},
    {'E', 0x12},
    {'R', 0x13},
    {'T', 0x14},
    {'Y', 0x15},
    {'U', 0x16},
    {'I', 0x17},
    {'O', 0x18},
    {'P', 0x19},
    {VK_OEM_4, 0x1A},
    {VK_OEM_6, 0x1B},
    {VK_RETURN, 0x1C},
    {VK_LCONTROL, 0x1D},
    {VK_CONTROL, 0x1D},
    {'A', 0x1E},
    {'S', 0x1F},
    {'D', 0x20},
    {'F', 0x21},
    {'G', 0x22},
    {'H', 0x23},
    {'J', 0x24},
    {'K', 0x25},
    {'L', 0x26},
    {VK_OEM_1, 0x27},
    {VK_OEM_7, 0x28},
    {VK_OEM_3, 0x29},
    {VK_LSHIFT, 0x2A},
    {VK_SHIFT, 0x2A},
    {VK_OEM_5, 0x2B},
    {'Z', 0x2C},
    {'X', 0x2D},
    {'C', 0x2E},
    {'V', 0x2F},
    {'B', 0x30},
    {'N', 0x31},
    {'M', 0x32},
    {VK_OEM_COMMA, 0x33},
    {VK_OEM_PERIOD, 0x34},
    {VK_OEM_2, 0x35},
    {VK_RSHIFT, 0x36},
    {VK_MULTIPLY, 0x37},
    {VK_LMENU, 0x38},
    {VK_MENU, 0x38},
    {VK_SPACE, 0x39},
    {VK_CAPITAL, 0x3A},
    {VK_F1, 0x3B},
    {VK_F2, 0x3C},
    {VK_F3, 0x3D},
    {VK_F4, 0x3E},
    {VK_F5, 0x3F},
    {VK_F6, 0x40},
    {VK_F7, 0x41},
    {VK_F8, 0x42},
    {VK_F9, 0x43},
    {VK_F10, 0x44},
    {VK_SCROLL, 0x46},
    {VK_NUMPAD7, 0x47},
    {VK_NUMPAD8, 0x48},
    {VK_NUMPAD9, 0x49},
    {VK_SUBTRACT, 0x4A},
    {VK_NUMPAD4, 0x4B},
    {VK_NUMPAD5, 0x4C},
    {VK_NUMPAD6, 0x4D},
    {VK_ADD, 0x4E},
    {VK_NUMPAD1, 0x4F},
    {VK_NUMPAD2, 0x50},
    {VK_NUMPAD3, 0x51},
    {VK_NUMPAD0, 0x52},
    {VK_DECIMAL, 0x53},
    {VK_OEM_102, 0x56},
    {VK_F11, 0x57},
    {VK_F12, 0x58},
    {VK_F13, 0x64},
    {VK_F14, 0x65},
    {VK_F15, 0x66},
    {VK_F16, 0x67},
    {VK_F17, 0x68},
    {VK_F18, 0x69},
    {VK_F19, 0x6A},
    {VK_F20, 0x6B},
    {VK_F21, 0x6C},
    {VK_F22, 0x6D},
    {VK_F23, 0x6E},
    {VK_F24, 0x76},
    {VK_MEDIA_PREV_TRACK, 0xE010},
    {VK_MEDIA_NEXT_TRACK, 0xE019},
    {VK_RCONTROL, 0xE01D},
    {VK_VOLUME_MUTE, 0xE020},
    {VK_MEDIA_PLAY_PAUSE, 0xE022},
    {VK_MEDIA_STOP, 0xE024},
    {VK_VOLUME_DOWN, 0xE02E},
    {VK_VOLUME_UP, 0xE030},
    {VK_BROWSER_HOME, 0xE032},
    {VK_DIVIDE, 0xE035},
    {VK_SNAPSHOT, 0xE037},
    {VK_RMENU, 0xE038},
    {VK_NUMLOCK, 0xE045},
    {VK_CANCEL, 0xE046},
    {VK_HOME, 0xE047},
    {VK_UP, 0xE048},
    {VK_PRIOR, 0xE049},
    {VK_LEFT, 0xE04B},
    {VK_RIGHT, 0xE04D},
    {VK_END, 0xE04F},
    {VK_DOWN, 0xE050},
    {VK_NEXT, 0xE051},
    {VK_INSERT, 0xE052},
    {VK_DELETE, 0xE053},
    {VK_LWIN, 0xE05B},
    {VK_RWIN, 0xE05C},
    {VK_APPS, 0xE05D},
    {VK_PAUSE, 0xE11D},
};

const ScanCode* ByKey(UINT vk) {
  const auto found = std::find_if(std::begin(kUsLayout), std::end(kUsLayout),
                                  [vk](const ScanCode& key) { return key.vk == vk; });
  return found == std::end(kUsLayout) ? nullptr : found;
}

const ScanCode* ByScan(UINT scan) {
  const auto found = std::find_if(std::begin(kUsLayout), std::end(kUsLayout),
                                  [scan](const ScanCode& key) { return key.scan == scan; });
  return found == std::end(kUsLayout) ? nullptr : found;
}

// The side-neutral key of a side-specific modifier, as MAPVK_VSC_TO_VK gives it.
UINT Neutral(UINT vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
    default:
      return vk;
  }
}

constexpr DWORD kKeyFlags =
    KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP | KEYEVENTF_SCANCODE | KEYEVENTF_UNICODE;
constexpr DWORD kMouseFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP |
                              MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_RIGHTUP | MOUSEEVENTF_MIDDLEDOWN |
                              MOUSEEVENTF_MIDDLEUP | MOUSEEVENTF_XDOWN | MOUSEEVENTF_XUP |
                              MOUSEEVENTF_WHEEL | MOUSEEVENTF_HWHEEL | MOUSEEVENTF_MOVE_NOCOALESCE |
                              MOUSEEVENTF_VIRTUALDESK | MOUSEEVENTF_ABSOLUTE;

// The pixel a normalised coordinate names on a span of `extent` pixels from `origin`.
int32_t Pixel(LONG normalised, int32_t origin, int32_t extent) {
  return origin + static_cast<int32_t>(int64_t{normalised} * extent / 65536);
}

}  // namespace

UINT UsMapVirtualKey(UINT code, UINT map_type) {
  switch (map_type) {
    case MAPVK_VK_TO_VSC_EX:
    case MAPVK_VK_TO_VSC: {
      const ScanCode* key = ByKey(code);
      if (key == nullptr) {
        return 0;
      }
      return map_type == MAPVK_VK_TO_VSC_EX ? key->scan : key->scan & 0xFF;
    }
    case MAPVK_VSC_TO_VK_EX:
    case MAPVK_VSC_TO_VK: {
      const ScanCode* key = ByScan(map_type == MAPVK_VSC_TO_VK ? code & 0xFF : code);
      if (key == nullptr) {
        return 0;
      }
      return map_type == MAPVK_VSC_TO_VK ? Neutral(key->vk) : key->vk;
    }
    default:
      return 0;
  }
}

SendInputContract::Key SendInputContract::KeyboardKey(uint16_t virtual_key, bool up) {
  if (virtual_key == VK_PAUSE) {
    return Key{0x45, false, up};
  }
  const UINT scan = UsMapVirtualKey(virtual_key, MAPVK_VK_TO_VSC_EX);
  return Key{static_cast<uint16_t>(scan & 0xFF), (scan & 0xFF00) != 0, up};
}

bool SendInputContract::Refuse(const std::string& why) {
  faults_.push_back(why);
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

bool SendInputContract::CheckKey(const KEYBDINPUT& key) {
  if ((key.dwFlags & ~kKeyFlags) != 0) {
    return Refuse("unknown keyboard flags");
  }
  if ((key.dwFlags & KEYEVENTF_UNICODE) != 0) {
    if ((key.dwFlags & ~(KEYEVENTF_UNICODE | KEYEVENTF_KEYUP)) != 0 || key.wVk != 0) {
      return Refuse("KEYEVENTF_UNICODE with a virtual key or other flags");
    }
    return true;
  }
  if ((key.dwFlags & KEYEVENTF_SCANCODE) != 0) {
    const UINT prefix = (key.dwFlags & KEYEVENTF_EXTENDEDKEY) != 0 ? 0xE000 : 0;
    if (ByScan(prefix | key.wScan) == nullptr) {
      return Refuse("KEYEVENTF_SCANCODE with a scan code the layout lacks");
    }
    return true;
  }
  if (key.wVk == 0 || key.wVk == 255) {
    return Refuse("no virtual key");
  }
  return true;
}

bool SendInputContract::CheckMouse(const MOUSEINPUT& mouse) {
  const DWORD flags = mouse.dwFlags;
  if ((flags & ~kMouseFlags) != 0) {
    return Refuse("unknown mouse flags");
  }
  const bool wheel = (flags & (MOUSEEVENTF_WHEEL | MOUSEEVENTF_HWHEEL)) != 0;
  if ((flags & MOUSEEVENTF_WHEEL) != 0 && (flags & MOUSEEVENTF_HWHEEL) != 0) {
    return Refuse("both wheels in one record");
  }
  if (wheel && (flags & (MOUSEEVENTF_XDOWN | MOUSEEVENTF_XUP)) != 0) {
    return Refuse("a wheel with an X button");
  }
  if ((flags & MOUSEEVENTF_VIRTUALDESK) != 0 && (flags & MOUSEEVENTF_ABSOLUTE) == 0) {
    return Refuse("MOUSEEVENTF_VIRTUALDESK without MOUSEEVENTF_ABSOLUTE");
  }
  if ((flags & MOUSEEVENTF_ABSOLUTE) != 0 &&
      (mouse.dx < 0 || mouse.dx > 65535 || mouse.dy < 0 || mouse.dy > 65535)) {
    return Refuse("absolute coordinates outside 0..65535");
  }
  return true;
}

bool SendInputContract::Check(const INPUT& input) {
  switch (input.type) {
    case INPUT_KEYBOARD:
      return CheckKey(input.ki);
    case INPUT_MOUSE:
      return CheckMouse(input.mi);
    case INPUT_HARDWARE:
      return true;
    default:
      return Refuse("unknown input type");
  }
}

void SendInputContract::Take(const INPUT& input) {
  inputs_.push_back(input);
  if (input.type == INPUT_KEYBOARD && (input.ki.dwFlags & KEYEVENTF_UNICODE) == 0) {
    keys_.push_back(Key{static_cast<uint16_t>(input.ki.wScan),
                        (input.ki.dwFlags & KEYEVENTF_EXTENDEDKEY) != 0,
                        (input.ki.dwFlags & KEYEVENTF_KEYUP) != 0});
  }
  const MOUSEINPUT& mouse = input.mi;
  if (input.type == INPUT_MOUSE && (mouse.dwFlags & MOUSEEVENTF_ABSOLUTE) != 0) {
    const DesktopRect& area =
        (mouse.dwFlags & MOUSEEVENTF_VIRTUALDESK) != 0 ? virtual_desktop_ : primary_;
    pointer_.push_back(
        Point{Pixel(mouse.dx, area.x, area.width), Pixel(mouse.dy, area.y, area.height)});
  }
}

UINT SendInputContract::Send(UINT count, const INPUT* inputs, int size) {
  if (size != sizeof(INPUT) || inputs == nullptr) {
    Refuse("INPUT of the wrong size");
    return 0;
  }
  for (UINT i = 0; i < count; ++i) {
    if (!Check(inputs[i])) {
      return 0;
    }
  }
  for (UINT i = 0; i < count; ++i) {
    Take(inputs[i]);
  }
  return count;
}

}  // namespace orvane::testing
