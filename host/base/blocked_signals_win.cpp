#include "base/blocked_signals.h"

namespace orvane {

struct BlockedSignals::Saved {};

BlockedSignals::BlockedSignals() = default;
BlockedSignals::~BlockedSignals() = default;

}  // namespace orvane
