#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace orvane {

// The bitrate a receiver's estimate (an RTCP REMB message) allows, in bits per second,
// from its feedback control information; nullopt when `fci` is not a whole REMB.
std::optional<uint64_t> RembBitrate(std::span<const uint8_t> fci);

}  // namespace orvane
