#include "session/phone_address_refresh.h"

#include <utility>

namespace orvane {

PhoneAddressRefresh::PhoneAddressRefresh(Ask ask, Deliver deliver)
    : ask_(std::move(ask)), deliver_(std::move(deliver)) {}

PhoneAddressRefresh::~PhoneAddressRefresh() {
  Stop();
}

void PhoneAddressRefresh::Request() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      return;
    }
    requested_ = true;
    if (!thread_.joinable()) {
      thread_ = std::thread(&PhoneAddressRefresh::Run, this);
    }
  }
  wake_.notify_one();
}

void PhoneAddressRefresh::Stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    thread = std::move(thread_);
  }
  wake_.notify_one();
  if (thread.joinable()) {
    thread.join();
  }
}

void PhoneAddressRefresh::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return requested_ || stopping_; });
    if (stopping_) {
      return;
    }
    requested_ = false;
    lock.unlock();
    deliver_(ask_());
    lock.lock();
  }
}

}  // namespace orvane
