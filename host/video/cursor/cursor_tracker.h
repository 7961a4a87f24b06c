#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <string>
#include "video/cursor/cursor_source.h"

namespace orvane {

// What changed of the system cursor since the last poll: the position and visibility
// always, and the image when it changed (its picture empty when it could not be read,
// when only its shape name goes out).
struct CursorChange {
  int32_t x = 0;
  int32_t y = 0;
  bool visible = true;
  std::optional<CursorImage> image;
};

// Turns polls of the system cursor into the changes a client needs: the whole image when
// it changes, the position alone when only the pointer moves. Lives as long as the
// session; the frame loop thread polls it.
class CursorTracker {
 public:
  explicit CursorTracker(std::unique_ptr<CursorSource> source);

  // The change to send, or nothing when the cursor is unchanged or cannot be read.
  std::optional<CursorChange> Poll();

  // A new stream's client has no cursor yet: the next poll that reads the pointer sends
  // the full image and position even when nothing changed.
  void RequestFullUpdate() { last_image_id_.reset(); }

 private:
  std::unique_ptr<CursorSource> source_;
  std::optional<uint64_t> last_image_id_;
  int32_t last_x_ = -1;
  int32_t last_y_ = -1;
  bool last_visible_ = true;
};

}  // namespace orvane
