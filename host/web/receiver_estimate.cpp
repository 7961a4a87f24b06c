#include "web/receiver_estimate.h"

#include <limits>

namespace orvane {

std::optional<uint64_t> RembBitrate(std::span<const uint8_t> fci) {
  // "REMB", the count of SSRCs, a 6-bit exponent and an 18-bit mantissa, then the SSRCs.
  if (fci.size() < 8 || fci[0] != 'R' || fci[1] != 'E' || fci[2] != 'M' || fci[3] != 'B') {
    return std::nullopt;
  }
  const size_t ssrcs = fci[4];
  if (fci.size() < 8 + 4 * ssrcs) {
    return std::nullopt;
  }
  const unsigned exponent = fci[5] >> 2;
  const uint64_t mantissa =
      (static_cast<uint64_t>(fci[5] & 0x03) << 16) | (static_cast<uint64_t>(fci[6]) << 8) | fci[7];
  // An 18-bit mantissa shifted further than 46 bits says "no limit" in more than 64 bits.
  if (exponent > 46) {
    return std::numeric_limits<uint64_t>::max();
  }
  return mantissa << exponent;
}

}  // namespace orvane
