#include "web/frame_timing.h"

#include <cmath>
#include <cstring>

namespace orvane {
namespace {

constexpr size_t kProbeSize = 16;

void AppendLittleEndian(std::vector<uint8_t>& bytes, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

void AppendDouble(std::vector<uint8_t>& bytes, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  AppendLittleEndian(bytes, bits, 8);
}

std::vector<uint8_t> Header(uint8_t type, size_t padding) {
  std::vector<uint8_t> bytes = {type};
  bytes.resize(1 + padding, 0);
  return bytes;
}

}  // namespace

uint32_t VideoRtpTimestamp(uint64_t running_time_ns, uint32_t offset) {
  // In two steps, so that the product stays within 64 bits for centuries of stream.
  const uint64_t ticks = running_time_ns / 1'000'000'000 * 90'000 +
                         running_time_ns % 1'000'000'000 * 90'000 / 1'000'000'000;
  return static_cast<uint32_t>(ticks + offset);
}

std::vector<uint8_t> FrameTimingMessage(uint32_t rtp_timestamp, uint64_t capture_us) {
  std::vector<uint8_t> bytes = Header(kFrameTimingType, 3);
  AppendLittleEndian(bytes, rtp_timestamp, 4);
  AppendDouble(bytes, static_cast<double>(capture_us) / 1000.0);
  return bytes;
}

std::optional<double> ParseClockProbe(std::span<const uint8_t> bytes) {
  if (bytes.size() != kProbeSize || bytes[0] != kClockProbeType) {
    return std::nullopt;
  }
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) {
    bits = (bits << 8) | bytes[8 + static_cast<size_t>(i)];
  }
  double page_ms = 0;
  std::memcpy(&page_ms, &bits, sizeof(page_ms));
  if (!std::isfinite(page_ms)) {
    return std::nullopt;
  }
  return page_ms;
}

std::vector<uint8_t> ClockAnswerMessage(double page_ms, uint64_t host_us) {
  std::vector<uint8_t> bytes = Header(kClockAnswerType, 7);
  AppendDouble(bytes, page_ms);
  AppendDouble(bytes, static_cast<double>(host_us) / 1000.0);
  return bytes;
}

}  // namespace orvane
