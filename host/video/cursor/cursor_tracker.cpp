#include "video/cursor/cursor_tracker.h"

#include <utility>

namespace orvane {

CursorTracker::CursorTracker(std::unique_ptr<CursorSource> source) : source_(std::move(source)) {}

std::optional<CursorChange> CursorTracker::Poll() {
  CursorPointer pointer;
  if (!source_->ReadPointer(pointer)) {
    return std::nullopt;
  }
  const bool image_changed = last_image_id_ != pointer.image_id;
  const bool moved = pointer.x != last_x_ || pointer.y != last_y_;
  // A cursor hidden while typing or during video must disappear on the client too, even
  // when it neither moves nor changes its image.
  const bool visibility_changed = pointer.visible != last_visible_;
  last_image_id_ = pointer.image_id;
  last_x_ = pointer.x;
  last_y_ = pointer.y;
  last_visible_ = pointer.visible;
  if (!image_changed && !moved && !visibility_changed) {
    return std::nullopt;
  }

  CursorChange change{pointer.x, pointer.y, pointer.visible, std::nullopt};
  if (!image_changed) {
    return change;
  }
  CursorImage& image = change.image.emplace();
  const bool have_pixels = source_->ReadImage(image) &&
                           image.bgra.size() == uint64_t{image.width} * image.height * 4 &&
                           !image.bgra.empty();
  if (!have_pixels) {
    image = CursorImage{image.shape, 0, 0, 0, 0, {}};
  }
  return change;
}

}  // namespace orvane
