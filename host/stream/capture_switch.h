#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "video/capture/screen_capturers.h"

namespace orvane {

// A capture source chosen anew while a stream runs (a monitor, a backend or the extended
// display picked in the tray): the stream's thread takes it up at its next turn and keeps
// its encoder, its size and its client.
struct CaptureSelection {
  uint32_t output_index = 0;
  std::string backend;
  ScreenCapturers capturers;
};

class CaptureSwitch {
 public:
  // Any thread; a request not yet taken is replaced.
  void Request(CaptureSelection selection) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = std::move(selection);
    requested_.store(true);
  }
  // The stream's thread, every turn: costs an atomic load while nothing was asked.
  std::optional<CaptureSelection> Take() {
    if (!requested_.load()) {
      return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    requested_.store(false);
    return std::exchange(pending_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<CaptureSelection> pending_;
  std::atomic<bool> requested_{false};
};

}  // namespace orvane
