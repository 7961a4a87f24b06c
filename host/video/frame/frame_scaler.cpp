#include "video/frame/frame_scaler.h"

#include <algorithm>
#include <cstring>

namespace orvane {
namespace {

// Source index whose pixel centre is nearest to the centre of destination index `i`.
uint32_t NearestSource(uint32_t i, uint32_t source_count, uint32_t destination_count) {
  return static_cast<uint32_t>((uint64_t{2} * i + 1) * source_count /
                               (uint64_t{2} * destination_count));
}

}  // namespace

CapturedFrame FrameScaler::Scale(const CapturedFrame& source, uint32_t width, uint32_t height) {
  CapturedFrame scaled;
  if (width == 0 || height == 0 || !FrameFitsMemory(source)) {
    return scaled;
  }
  if (width <= source.width && height <= source.height) {
    return Shrink(source, width, height);
  }
  shrunk_source_ = nullptr;
  if (column_offsets_.size() != width || offsets_source_width_ != source.width) {
    column_offsets_.resize(width);
    for (uint32_t x = 0; x < width; ++x) {
      column_offsets_[x] = NearestSource(x, source.width, width) * 4;
    }
    offsets_source_width_ = source.width;
  }
  const size_t pitch = size_t{width} * 4;
  buffer_.resize(pitch * height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* source_row =
        source.data + size_t{source.row_pitch} * NearestSource(y, source.height, height);
    uint8_t* row = buffer_.data() + pitch * y;
    for (uint32_t x = 0; x < width; ++x) {
      std::memcpy(row + size_t{x} * 4, source_row + column_offsets_[x], 4);
    }
  }
  scaled.status = CaptureStatus::kFrameReady;
  scaled.data = buffer_.data();
  scaled.row_pitch = static_cast<uint32_t>(pitch);
  scaled.width = width;
  scaled.height = height;
  scaled.protected_content_masked = source.protected_content_masked;
  scaled.data_size = buffer_.size();
  return scaled;
}

CapturedFrame FrameScaler::Shrink(const CapturedFrame& source, uint32_t width, uint32_t height) {
  const size_t pitch = size_t{width} * 4;
  const size_t luma = size_t{width} * height;
  buffer_.resize(pitch * height);
  nv12_.resize(luma + size_t{width} * (height / 2));
  const bool update = source.damage_known && shrunk_source_ == source.data &&
                      shrunk_source_width_ == source.width &&
                      shrunk_source_height_ == source.height && shrunk_width_ == width &&
                      shrunk_height_ == height;

  // A source pixel reaches the destination pixels whose areas overlap it: one more on each
  // side covers the rounding.
  damage_.clear();
  for (const PixelRect& rect : source.damage) {
    const uint32_t left = static_cast<uint32_t>(uint64_t{rect.x} * width / source.width);
    const uint32_t top = static_cast<uint32_t>(uint64_t{rect.y} * height / source.height);
    const uint32_t right = static_cast<uint32_t>(
        std::min<uint64_t>(width, (uint64_t{rect.x} + rect.width) * width / source.width + 2));
    const uint32_t bottom = static_cast<uint32_t>(
        std::min<uint64_t>(height, (uint64_t{rect.y} + rect.height) * height / source.height + 2));
    const uint32_t first_column = left > 0 ? left - 1 : 0;
    const uint32_t first_row = top > 0 ? top - 1 : 0;
    if (right > first_column && bottom > first_row) {
      damage_.push_back({first_column, first_row, right - first_column, bottom - first_row});
    }
  }
  const Nv12Planes planes{nv12_.data(), width, nv12_.data() + luma, width};
  if (update) {
    // Only what the damage reaches changed since the last shrink of this picture.
    for (const PixelRect& rect : damage_) {
      box_.ScaleRect(source, width, height, rect, buffer_.data(), planes);
    }
  } else {
    box_.Scale(source, width, height, buffer_.data(), planes);
  }
  shrunk_source_ = source.data;
  shrunk_source_width_ = source.width;
  shrunk_source_height_ = source.height;
  shrunk_width_ = width;
  shrunk_height_ = height;
  CapturedFrame scaled;
  scaled.status = CaptureStatus::kFrameReady;
  scaled.data = buffer_.data();
  scaled.row_pitch = static_cast<uint32_t>(pitch);
  scaled.width = width;
  scaled.height = height;
  scaled.protected_content_masked = source.protected_content_masked;
  scaled.data_size = buffer_.size();
  scaled.nv12 = nv12_.data();
  // The shrunk picture stays as it is until the next shrink, which only a new frame of the
  // source brings: a still picture can be encoded again from it without a copy.
  scaled.kept_until_next_frame = source.kept_until_next_frame;
  scaled.damage_known = source.damage_known;
  scaled.damage = damage_;
  return scaled;
}

}  // namespace orvane
