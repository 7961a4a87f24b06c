#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// How much a request to the page's server may carry. An offer's SDP is a few kilobytes;
// anything near these sizes is not a browser asking for the page.
struct RequestLimits {
  size_t max_header_bytes = 8 * 1024;
  size_t max_body_bytes = 64 * 1024;
};

// What a request's headers say about its size, as the server sees them before the body.
struct RequestSize {
  size_t header_bytes = 0;
  std::optional<size_t> content_length;  // nullopt: none given (or chunked)
  bool chunked = false;
};

enum class SizeVerdict { kAccept, kHeadersTooLarge, kBodyTooLarge, kLengthRequired };

// A body must announce its length: a chunked one could grow past the limit unseen.
SizeVerdict CheckRequestSize(const RequestSize& size, const RequestLimits& limits, bool has_body);

// Requests each client address may make: a bucket of `burst` that refills at `per_second`.
// The page needs a handful of requests per connection, so a client that makes many more is
// refused until its bucket refills. Remembers a bounded number of addresses; one thread.
class RequestRateLimiter {
 public:
  static constexpr size_t kMaxAddresses = 256;

  RequestRateLimiter(double burst, double per_second) : burst_(burst), per_second_(per_second) {}

  bool Allow(std::string_view address, uint64_t now_ms);

 private:
  struct Bucket {
    double tokens = 0;
    uint64_t updated_ms = 0;
  };
  double Refilled(const Bucket& bucket, uint64_t now_ms) const;
  // Forgets the addresses whose buckets are full again; they would start full anyway.
  void ForgetRested(uint64_t now_ms);

  double burst_;
  double per_second_;
  std::map<std::string, Bucket, std::less<>> buckets_;
};

}  // namespace orvane
