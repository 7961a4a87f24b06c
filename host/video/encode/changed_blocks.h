#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "video/frame/nv12_converter.h"

namespace orvane {

// Which 16x16 blocks of a picture changed since the picture coded before it, one byte per
// block in raster order, as x264 takes them: a block marked constant is coded as a copy of
// the one before without analysis. A block marked constant that did change would leave
// the client stale pixels, so every mark errs towards "changed".
class ChangedBlocks {
 public:
  // The mark of a block where nothing changed (x264's X264_MBINFO_CONSTANT).
  static constexpr uint8_t kConstant = 1;

  // For pictures of width x height; every block is marked changed.
  void Resize(uint32_t width, uint32_t height);
  // Every block changed: nothing is known of the picture before.
  void MarkAllChanged();
  // The blocks any of the rectangles touches changed, the others not.
  void MarkDamage(std::span<const PixelRect> damage);
  // The blocks where two packed NV12 pictures of this size differ changed, the others not.
  void MarkDifferences(const uint8_t* previous, const uint8_t* current);

  // Measures the detail of the changed blocks of the packed NV12 picture `nv12`: the
  // gradients of a quarter of their luma rows, what coding them anew costs roughly in
  // proportion to. The measures of unchanged blocks are kept from earlier pictures.
  void MeasureDetail(const uint8_t* nv12);
  // The detail of the changed blocks and of the others; a flat block counts 1.
  double changed_detail() const { return changed_detail_; }
  double unchanged_detail() const { return unchanged_detail_; }

  uint8_t* marks() { return marks_.data(); }
  uint32_t changed() const { return changed_; }
  uint32_t total() const { return static_cast<uint32_t>(marks_.size()); }

 private:
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t columns_ = 0;
  uint32_t rows_ = 0;
  std::vector<uint8_t> marks_;
  uint32_t changed_ = 0;
  std::vector<uint32_t> detail_;
  double changed_detail_ = 0;
  double unchanged_detail_ = 0;
};

}  // namespace orvane
