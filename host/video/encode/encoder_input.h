#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

// Uncompressed formats an encoder transform may accept, in the order they are offered.
enum class EncoderInputFormat { kNv12, kArgb32, kRgb32 };

inline constexpr EncoderInputFormat kEncoderInputFormats[] = {
    EncoderInputFormat::kNv12, EncoderInputFormat::kArgb32, EncoderInputFormat::kRgb32};

// "NV12", "ARGB32", "RGB32": how the log names them.
const char* EncoderInputFormatName(EncoderInputFormat format);

// Media Foundation's clock counts 100-ns units.
constexpr int64_t SampleTimeFromMicros(uint64_t micros) {
  return static_cast<int64_t>(micros * 10);
}
constexpr uint64_t MicrosFromSampleTime(int64_t sample_time) {
  return static_cast<uint64_t>(sample_time / 10);
}
// One frame's duration at `fps`, from whole microseconds; 0 without a frame rate.
constexpr int64_t SampleDuration(uint32_t fps) {
  return fps == 0 ? 0 : static_cast<int64_t>(1000000 / fps) * 10;
}

}  // namespace orvane
