#include "client/tone_meter.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace orvane::client {
namespace {

// About -50 dBFS: far below a tone worth measuring, above the codec's noise floor.
constexpr int kHysteresis = 100;

// The sum and number of the periods within a fifth of the median: a gap in the tone makes
// a longer one, a splice where audio was dropped a shorter one, and neither is the tone.
std::pair<uint64_t, uint64_t> TonePeriods(const std::vector<uint64_t>& periods) {
  if (periods.empty()) {
    return {0, 0};
  }
  std::vector<uint64_t> sorted(periods);
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const uint64_t median = sorted[sorted.size() / 2];
  uint64_t sum = 0;
  uint64_t count = 0;
  for (const uint64_t period : periods) {
    if (period * 5 >= median * 4 && period * 5 <= median * 6) {
      sum += period;
      ++count;
    }
  }
  return {sum, count};
}

}  // namespace

void ToneMeter::Add(std::span<const int16_t> samples, uint32_t channels) {
  for (size_t i = 0; i + channels <= samples.size(); i += channels, ++frames_) {
    const int sample = samples[i];
    sum_of_squares_ += static_cast<double>(sample) * sample;
    if (sample < -kHysteresis) {
      below_ = true;
    } else if (sample > kHysteresis && below_) {
      below_ = false;
      if (last_crossing_) {
        periods_.push_back(frames_ - *last_crossing_);
      }
      last_crossing_ = frames_;
    }
  }
}

std::optional<double> ToneMeter::FrequencyHz() const {
  const auto [sum, count] = TonePeriods(periods_);
  if (count == 0 || sum == 0) {
    return std::nullopt;
  }
  return static_cast<double>(count) * sample_rate_ / static_cast<double>(sum);
}

double ToneMeter::toned_seconds() const {
  return static_cast<double>(TonePeriods(periods_).first) / sample_rate_;
}

std::optional<double> ToneMeter::LevelDbfs() const {
  if (frames_ == 0) {
    return std::nullopt;
  }
  const double rms = std::sqrt(sum_of_squares_ / static_cast<double>(frames_));
  return 20.0 * std::log10(std::max(rms, 1e-9) / 32768.0);
}

}  // namespace orvane::client
