#pragma once

#include <cstdint>
#include <optional>

namespace orvane {

// What one transport-wide feedback report says about the packets it covers.
struct TwccReport {
  uint32_t received_bps = 0;  // the rate they arrived at; 0 when the report cannot tell
  double loss_percent = 0;
  // How much later than the one before each packet group arrived, on average, beyond
  // how much later it was sent: positive while a queue on the way grows.
  std::optional<int64_t> delay_gradient_ns;
};

// The bitrate a browser's link takes, from its transport-wide feedback: a link that
// loses packets or queues them is given less than what arrives, one that does neither
// is given 8 % more each second. No limit is claimed before the link has shown one,
// since a quiet stream says nothing about what the link could take.
class TwccEstimator {
 public:
  static constexpr double kLossLimitPercent = 10.0;
  static constexpr double kLossFreePercent = 2.0;
  static constexpr int64_t kQueueGrowingNs = 1'000'000;
  static constexpr uint64_t kReportPeriodMs = 500;

  // The estimate to report now, in kbit/s: at most every kReportPeriodMs, and only once
  // the link has shown a limit.
  std::optional<uint32_t> Update(const TwccReport& report, uint64_t now_ms);

 private:
  std::optional<double> smoothed_received_bps_;
  double smoothed_loss_percent_ = 0;
  std::optional<double> estimate_bps_;
  uint64_t last_update_ms_ = 0;
  std::optional<uint64_t> last_report_ms_;
};

}  // namespace orvane
