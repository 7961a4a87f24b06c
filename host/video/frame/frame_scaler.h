#pragma once

#include <cstdint>
#include <vector>

#include "video/frame/box_scaler.h"
#include "video/frame/captured_frame.h"

namespace orvane {

// Scales captures whose size differs from the stream size the encoder was configured for,
// into buffers of its own. A capture larger both ways is shrunk by area averaging and
// comes with its NV12 picture and, where the capture knows its damage, the destination
// rectangles the damage reaches; any other is scaled nearest-neighbour, in BGRA only.
class FrameScaler {
 public:
  // Returns a FrameReady frame of width x height pointing into this scaler's buffer
  // (valid until the next call), or a Failed frame when the source does not fit its
  // memory or a size is zero.
  CapturedFrame Scale(const CapturedFrame& source, uint32_t width, uint32_t height);

 private:
  // The shrunk picture's NV12 and damage.
  CapturedFrame Shrink(const CapturedFrame& source, uint32_t width, uint32_t height);

  std::vector<uint8_t> buffer_;
  BoxScaler box_;
  std::vector<uint8_t> nv12_;
  std::vector<PixelRect> damage_;
  // The shrunk picture in buffer_ and nv12_ is of this source buffer and these sizes, so
  // the source's damage tells which part of it to shrink again.
  const uint8_t* shrunk_source_ = nullptr;
  uint32_t shrunk_source_width_ = 0;
  uint32_t shrunk_source_height_ = 0;
  uint32_t shrunk_width_ = 0;
  uint32_t shrunk_height_ = 0;
  // Byte offset within a source row for each destination column; rebuilt only when
  // the source or destination width changes.
  std::vector<uint32_t> column_offsets_;
  uint32_t offsets_source_width_ = 0;
};

}  // namespace orvane
