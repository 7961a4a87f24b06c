#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "protocol/client_request.h"

namespace orvane {

// The transport's active client changed: one became active, left, or was replaced.
struct ActiveClientChanged {};

// The user chose another capture source (monitor, backend or extended display): the
// running stream, if any, and every later one capture it.
struct CaptureSelectionChanged {
  uint32_t output_index = 0;
  std::string backend;
};

// One unit of work for the session's supervisor. A client's request carries the
// connection it came on, so that nothing a client asked for outlives its adoption.
struct SessionEvent {
  std::variant<ActiveClientChanged, CaptureSelectionChanged, ClientRequest> what;
  uint64_t connection_id = 0;
};

}  // namespace orvane
