#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace orvane {

// The transport's active client changed: one became active, left, or was replaced.
struct ActiveClientChanged {};

// The user chose another capture source (monitor, backend or extended display): the
// running stream, if any, and every later one capture it.
struct CaptureSelectionChanged {
  uint32_t output_index = 0;
  std::string backend;
};

// A control frame as the active client sent it, still sealed.
struct ControlFrame {
  std::vector<uint8_t> bytes;
};

// One unit of work for the session's supervisor. A frame carries the connection it came
// on, so that nothing a client sent outlives its adoption.
struct SessionEvent {
  std::variant<ActiveClientChanged, CaptureSelectionChanged, ControlFrame> what;
  uint64_t connection_id = 0;
};

}  // namespace orvane
