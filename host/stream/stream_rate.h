#pragma once

#include <atomic>
#include <cstdint>

namespace orvane {

// The pace a stream keeps: the frame rate the client negotiated and the bitrate the
// bitrate controller chose. The controller pushes both at once whenever either changes;
// the frame loop reads them for every slot, so it never asks the negotiation again.
struct StreamRate {
  uint32_t fps = 0;
  uint32_t bitrate_kbps = 0;
};
using SharedStreamRate = std::atomic<StreamRate>;
static_assert(SharedStreamRate::is_always_lock_free);

}  // namespace orvane
