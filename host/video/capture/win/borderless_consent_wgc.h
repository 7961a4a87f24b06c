#pragma once

#include <cstdint>

#include "platform/com_ref_win.h"
#include "video/capture/win/graphics_capture_abi_wgc.h"
#include "video/capture/win/graphics_capture_factories_wgc.h"

namespace orvane {

// The user's consent to capture without the yellow border. The request is asynchronous:
// the system (or the user, in a prompt) answers later, may refuse, and may not answer an
// unpackaged program at all. Until it is granted the border stays. Systems before build
// 20348 have no such request. The outcome is logged once.
class BorderlessConsent {
 public:
  enum class Answer { kUnasked, kPending, kGranted, kRefused };

  // Asks, the first time only.
  void Request(const GraphicsCaptureRuntime& runtime);
  // Reads the answer if it has come, without waiting.
  Answer Poll();
  // Waits at most `wait_ms` for the answer.
  Answer Await(uint32_t wait_ms);
  Answer answer() const { return answer_; }

 private:
  void Refuse(const char* reason);

  Answer answer_ = Answer::kUnasked;
  ComRef<wgc_abi::IAccessStatusOperation> request_;
};

}  // namespace orvane
