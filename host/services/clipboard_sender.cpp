#include "services/clipboard_sender.h"

#include "base/logger.h"

namespace orvane {

void ClipboardSender::Send(const ClipboardData& data) const {
  if (!streaming_()) {
    LOG_INFO("[Clipboard] No stream running, change not sent");
    return;
  }
  deliver_(data);
}

}  // namespace orvane
