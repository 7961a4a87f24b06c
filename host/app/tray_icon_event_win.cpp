#include "app/tray_icon_event_win.h"

// After windows.h, which it needs.
#include <shellapi.h>

namespace orvane {

TrayIconEvent ReadTrayIconEvent(LPARAM l_param, UINT icon_id) {
  if (HIWORD(l_param) != icon_id) {
    return TrayIconEvent::kNone;
  }
  switch (LOWORD(l_param)) {
    case WM_CONTEXTMENU:
      return TrayIconEvent::kOpenMenu;
    case NIN_SELECT:
    case NIN_KEYSELECT:
      return TrayIconEvent::kActivate;
    default:
      return TrayIconEvent::kNone;
  }
}

}  // namespace orvane
