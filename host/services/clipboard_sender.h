#pragma once

#include <functional>

#include "services/clipboard_data.h"

namespace orvane {

// Sends local clipboard changes to the client while a stream runs.
class ClipboardSender {
 public:
  using Deliver = std::function<void(const ClipboardData& data)>;

  ClipboardSender(std::function<bool()> streaming, Deliver deliver)
      : streaming_(std::move(streaming)), deliver_(std::move(deliver)) {}

  void Send(const ClipboardData& data) const;

 private:
  const std::function<bool()> streaming_;
  const Deliver deliver_;
};

}  // namespace orvane
