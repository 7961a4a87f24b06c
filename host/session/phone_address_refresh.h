#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "net/phone_addresses.h"

namespace orvane {

// Asks for the USB route's phone addresses on a thread of its own: adb takes up to
// seconds, and adopting a client must not wait for it. Requests that arrive during a
// lookup are served by one more lookup after it.
class PhoneAddressRefresh {
 public:
  using Ask = std::function<PhoneAddresses()>;
  using Deliver = std::function<void(PhoneAddresses)>;

  PhoneAddressRefresh(Ask ask, Deliver deliver);
  ~PhoneAddressRefresh();
  PhoneAddressRefresh(const PhoneAddressRefresh&) = delete;
  PhoneAddressRefresh& operator=(const PhoneAddressRefresh&) = delete;

  // Any thread; starts the thread on first use.
  void Request();
  // Waits for a lookup under way (bounded by adb's own time limit); later requests are
  // ignored. Must not be called from `deliver`.
  void Stop();

 private:
  void Run();

  const Ask ask_;
  const Deliver deliver_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orvane
