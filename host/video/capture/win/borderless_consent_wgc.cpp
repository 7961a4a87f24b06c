#include "video/capture/win/borderless_consent_wgc.h"

#include "base/logger.h"

namespace orvane {
namespace {

constexpr uint32_t kPollMs = 10;

const char* StatusName(wgc_abi::AppCapabilityAccessStatus status) {
  switch (status) {
    case wgc_abi::AppCapabilityAccessStatus::kDeniedBySystem:
      return "DeniedBySystem";
    case wgc_abi::AppCapabilityAccessStatus::kNotDeclaredByApp:
      return "NotDeclaredByApp";
    case wgc_abi::AppCapabilityAccessStatus::kDeniedByUser:
      return "DeniedByUser";
    case wgc_abi::AppCapabilityAccessStatus::kUserPromptRequired:
      return "UserPromptRequired";
    case wgc_abi::AppCapabilityAccessStatus::kAllowed:
      break;
  }
  return "Allowed";
}

}  // namespace

void BorderlessConsent::Request(const GraphicsCaptureRuntime& runtime) {
  if (answer_ != Answer::kUnasked) {
    return;
  }
  ComRef<wgc_abi::IGraphicsCaptureAccessStatics> access;
  if (!runtime.access || FAILED(runtime.access(access)) ||
      FAILED(access->RequestAccessAsync(wgc_abi::GraphicsCaptureAccessKind::kBorderless,
                                        request_.Put())) ||
      !request_) {
    answer_ = Answer::kRefused;
    request_.Reset();
    LOG_INFO("[Capture] WGC borderless capture is not available on this system");
    return;
  }
  answer_ = Answer::kPending;
}

void BorderlessConsent::Refuse(const char* reason) {
  answer_ = Answer::kRefused;
  request_.Reset();
  LOG_INFO("[Capture] WGC borderless capture refused (%s); the capture border stays", reason);
}

BorderlessConsent::Answer BorderlessConsent::Poll() {
  if (answer_ != Answer::kPending) {
    return answer_;
  }
  ComRef<wgc_abi::IAsyncInfo> info;
  wgc_abi::AsyncStatus status = wgc_abi::AsyncStatus::kError;
  if (FAILED(request_.QueryTo(wgc_abi::kIidAsyncInfo, info)) || FAILED(info->get_Status(&status))) {
    Refuse("no answer to read");
    return answer_;
  }
  if (status == wgc_abi::AsyncStatus::kStarted) {
    return answer_;
  }
  wgc_abi::AppCapabilityAccessStatus result = wgc_abi::AppCapabilityAccessStatus::kDeniedBySystem;
  if (status != wgc_abi::AsyncStatus::kCompleted || FAILED(request_->GetResults(&result))) {
    Refuse("the request failed");
    return answer_;
  }
  if (result != wgc_abi::AppCapabilityAccessStatus::kAllowed) {
    Refuse(StatusName(result));
    return answer_;
  }
  answer_ = Answer::kGranted;
  request_.Reset();
  LOG_INFO("[Capture] WGC borderless capture allowed");
  return answer_;
}

BorderlessConsent::Answer BorderlessConsent::Await(uint32_t wait_ms) {
  const ULONGLONG deadline = GetTickCount64() + wait_ms;
  while (Poll() == Answer::kPending && GetTickCount64() < deadline) {
    Sleep(kPollMs);
  }
  return answer_;
}

}  // namespace orvane
