#pragma once

#include <memory>

namespace orvane {

// While alive, the calling thread takes no asynchronous signals, and every thread it
// starts meanwhile begins with them blocked too: a helper thread must not take the
// console signals that the program handles on a thread of its own (Windows has no such
// signals, and nothing is done there).
class BlockedSignals {
 public:
  BlockedSignals();
  ~BlockedSignals();
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace orvane
