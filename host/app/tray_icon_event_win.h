#pragma once

#include <windows.h>

namespace orvane {

// What the user did to the tray icon, read from one of its callback messages.
enum class TrayIconEvent { kNone, kOpenMenu, kActivate };

// Reads the lParam of a callback message of an icon set to NOTIFYICON_VERSION_4: the
// event in its low word, the icon's id in its high word. A right click arrives as
// WM_RBUTTONDOWN, WM_RBUTTONUP and then WM_CONTEXTMENU (also sent for the keyboard's menu
// key), so only the last opens the menu; a left click ends in NIN_SELECT and Enter or
// Space on the focused icon in NIN_KEYSELECT. Messages of another icon are none of ours.
TrayIconEvent ReadTrayIconEvent(LPARAM l_param, UINT icon_id);

}  // namespace orvane
