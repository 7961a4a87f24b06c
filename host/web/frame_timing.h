#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvane {

// How the page measures capture-to-present delay: the host tells it when each picture
// was captured, keyed by the RTP timestamp the page sees the picture under, and answers
// its clock probes so that the page can read host times on its own clock. Little endian:
//   frame   18, 0, 0, 0, RTP timestamp u32, capture time f64 (host milliseconds)
//   probe   19, seven zeros, page time f64 (page milliseconds)
//   answer  20, seven zeros, page time f64 (as probed), host time f64
inline constexpr uint8_t kFrameTimingType = 18;
inline constexpr uint8_t kClockProbeType = 19;
inline constexpr uint8_t kClockAnswerType = 20;

// The 90 kHz RTP timestamp of a picture `running_time_ns` into the stream, from `offset`.
uint32_t VideoRtpTimestamp(uint64_t running_time_ns, uint32_t offset);

std::vector<uint8_t> FrameTimingMessage(uint32_t rtp_timestamp, uint64_t capture_us);

// The page time of a clock probe; nullopt when `bytes` is not one.
std::optional<double> ParseClockProbe(std::span<const uint8_t> bytes);

std::vector<uint8_t> ClockAnswerMessage(double page_ms, uint64_t host_us);

}  // namespace orvane
