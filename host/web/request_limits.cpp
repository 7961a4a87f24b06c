#include "web/request_limits.h"

#include <algorithm>

namespace orvane {

SizeVerdict CheckRequestSize(const RequestSize& size, const RequestLimits& limits, bool has_body) {
  if (size.header_bytes > limits.max_header_bytes) {
    return SizeVerdict::kHeadersTooLarge;
  }
  if (size.chunked || (has_body && !size.content_length)) {
    return SizeVerdict::kLengthRequired;
  }
  if (size.content_length.value_or(0) > (has_body ? limits.max_body_bytes : 0)) {
    return SizeVerdict::kBodyTooLarge;
  }
  return SizeVerdict::kAccept;
}

double RequestRateLimiter::Refilled(const Bucket& bucket, uint64_t now_ms) const {
  const uint64_t elapsed_ms = now_ms > bucket.updated_ms ? now_ms - bucket.updated_ms : 0;
  return std::min(burst_, bucket.tokens + per_second_ * static_cast<double>(elapsed_ms) / 1000.0);
}

void RequestRateLimiter::ForgetRested(uint64_t now_ms) {
  std::erase_if(buckets_,
                [&](const auto& entry) { return Refilled(entry.second, now_ms) >= burst_; });
}

bool RequestRateLimiter::Allow(std::string_view address, uint64_t now_ms) {
  auto found = buckets_.find(address);
  if (found == buckets_.end()) {
    if (buckets_.size() >= kMaxAddresses) {
      ForgetRested(now_ms);
      if (buckets_.size() >= kMaxAddresses) {
        return false;
      }
    }
    found = buckets_.emplace(std::string(address), Bucket{burst_, now_ms}).first;
  }
  Bucket& bucket = found->second;
  bucket.tokens = Refilled(bucket, now_ms);
  bucket.updated_ms = now_ms;
  if (bucket.tokens < 1.0) {
    return false;
  }
  bucket.tokens -= 1.0;
  return true;
}

}  // namespace orvane
