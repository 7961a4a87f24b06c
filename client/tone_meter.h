#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvane::client {

// Measures a steady tone in one channel of decoded audio: its frequency, from the
// periods between rising zero crossings (with a small hysteresis, so that noise around
// zero does not count), and its RMS level relative to full scale. A gap in the tone or a
// splice where audio was lost (a period more than a fifth off the median) is left out of
// the frequency, so that the pitch is measured where the tone sounds; toned_seconds()
// tells how long that was.
class ToneMeter {
 public:
  explicit ToneMeter(uint32_t sample_rate) : sample_rate_(sample_rate) {}

  // Interleaved samples with `channels` per frame; the first channel is measured.
  void Add(std::span<const int16_t> samples, uint32_t channels);

  double seconds() const { return static_cast<double>(frames_) / sample_rate_; }
  // Nothing before two rising crossings.
  std::optional<double> FrequencyHz() const;
  // The time the tone sounded, gaps left out.
  double toned_seconds() const;
  // dBFS of the RMS (a full-scale sine is -3 dBFS); nothing before any sample.
  std::optional<double> LevelDbfs() const;

 private:
  uint32_t sample_rate_;
  uint64_t frames_ = 0;
  double sum_of_squares_ = 0;
  bool below_ = false;
  std::optional<uint64_t> last_crossing_;
  std::vector<uint64_t> periods_;
};

}  // namespace orvane::client
