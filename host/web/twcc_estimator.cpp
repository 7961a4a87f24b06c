#include "web/twcc_estimator.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// Reports cover a few packets each, so their rates and losses are smoothed over many.
constexpr double kSmoothing = 0.1;
constexpr double kGrowthPerSecond = 1.08;
constexpr double kBackOffOnQueue = 0.85;

}  // namespace

std::optional<uint32_t> TwccEstimator::Update(const TwccReport& report, uint64_t now_ms) {
  const double elapsed_s =
      static_cast<double>(now_ms > last_update_ms_ ? now_ms - last_update_ms_ : 0) / 1000.0;
  last_update_ms_ = now_ms;
  if (report.received_bps == 0) {
    return std::nullopt;
  }
  const double received = report.received_bps;
  smoothed_received_bps_ =
      smoothed_received_bps_
          ? *smoothed_received_bps_ + kSmoothing * (received - *smoothed_received_bps_)
          : received;
  smoothed_loss_percent_ += kSmoothing * (report.loss_percent - smoothed_loss_percent_);
  const bool lossy = smoothed_loss_percent_ > kLossLimitPercent;
  const bool queueing = report.delay_gradient_ns.value_or(0) > kQueueGrowingNs;
  if (lossy) {
    // Half the lost share off what arrives.
    const double limit = *smoothed_received_bps_ * (1.0 - smoothed_loss_percent_ / 200.0);
    estimate_bps_ = std::min(estimate_bps_.value_or(limit), limit);
  } else if (queueing) {
    const double limit = *smoothed_received_bps_ * kBackOffOnQueue;
    estimate_bps_ = std::min(estimate_bps_.value_or(limit), limit);
  } else if (estimate_bps_ && smoothed_loss_percent_ < kLossFreePercent) {
    estimate_bps_ = *estimate_bps_ * std::pow(kGrowthPerSecond, elapsed_s);
  }
  if (!estimate_bps_ || (last_report_ms_ && now_ms - *last_report_ms_ < kReportPeriodMs)) {
    return std::nullopt;
  }
  last_report_ms_ = now_ms;
  return static_cast<uint32_t>(std::min(*estimate_bps_ / 1000.0, 4.0e9));
}

}  // namespace orvane
