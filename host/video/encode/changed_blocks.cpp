#include "video/encode/changed_blocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace orvane {
namespace {

constexpr uint32_t kBlock = 16;

}  // namespace

void ChangedBlocks::Resize(uint32_t width, uint32_t height) {
  width_ = width;
  height_ = height;
  columns_ = (width + kBlock - 1) / kBlock;
  rows_ = (height + kBlock - 1) / kBlock;
  marks_.assign(size_t{columns_} * rows_, 0);
  detail_.assign(marks_.size(), 1);
  changed_ = total();
}

void ChangedBlocks::MarkAllChanged() {
  std::fill(marks_.begin(), marks_.end(), uint8_t{0});
  changed_ = total();
}

void ChangedBlocks::MarkDamage(std::span<const PixelRect> damage) {
  std::fill(marks_.begin(), marks_.end(), kConstant);
  changed_ = 0;
  for (const PixelRect& rect : damage) {
    if (rect.width == 0 || rect.height == 0 || rect.x >= width_ || rect.y >= height_) {
      continue;
    }
    const uint32_t right = std::min<uint64_t>(uint64_t{rect.x} + rect.width, width_) - 1;
    const uint32_t bottom = std::min<uint64_t>(uint64_t{rect.y} + rect.height, height_) - 1;
    for (uint32_t row = rect.y / kBlock; row <= bottom / kBlock; ++row) {
      uint8_t* mark = &marks_[size_t{row} * columns_];
      for (uint32_t column = rect.x / kBlock; column <= right / kBlock; ++column) {
        changed_ += mark[column];
        mark[column] = 0;
      }
    }
  }
}

void ChangedBlocks::MarkDifferences(const uint8_t* previous, const uint8_t* current) {
  std::fill(marks_.begin(), marks_.end(), kConstant);
  changed_ = 0;
  const size_t luma = size_t{width_} * height_;
  // A block is its 16 rows of luma and the 8 rows of interleaved chroma under them; the
  // rows are compared whole first, since most rows of a desktop did not change.
  const auto compare_rows = [&](const uint8_t* before, const uint8_t* after, uint32_t rows,
                                uint32_t first_row, uint32_t block_row) {
    uint8_t* mark = &marks_[size_t{block_row} * columns_];
    for (uint32_t y = first_row; y < first_row + rows; ++y) {
      const uint8_t* a = before + size_t{y} * width_;
      const uint8_t* b = after + size_t{y} * width_;
      if (std::memcmp(a, b, width_) == 0) {
        continue;
      }
      for (uint32_t column = 0; column < columns_; ++column) {
        const uint32_t x = column * kBlock;
        const size_t bytes = std::min(kBlock, width_ - x);
        if (mark[column] != 0 && std::memcmp(a + x, b + x, bytes) != 0) {
          mark[column] = 0;
          ++changed_;
        }
      }
    }
  };
  for (uint32_t row = 0; row < rows_; ++row) {
    const uint32_t first = row * kBlock;
    const uint32_t count = std::min(kBlock, height_ - first);
    compare_rows(previous, current, count, first, row);
    compare_rows(previous + luma, current + luma, (count + 1) / 2, first / 2, row);
  }
}

void ChangedBlocks::MeasureDetail(const uint8_t* nv12) {
  // Gradients summed over this many pixels make one unit of detail.
  constexpr uint32_t kGradientPerUnit = 64;
  changed_detail_ = 0;
  unchanged_detail_ = 0;
  for (uint32_t row = 0; row < rows_; ++row) {
    const uint32_t top = row * kBlock;
    for (uint32_t column = 0; column < columns_; ++column) {
      const size_t block = size_t{row} * columns_ + column;
      if (marks_[block] != 0) {
        unchanged_detail_ += detail_[block];
        continue;
      }
      const uint32_t left = column * kBlock;
      const uint32_t right = std::min(left + kBlock, width_) - 1;
      uint32_t gradient = 0;
      for (uint32_t y = top; y < std::min(top + kBlock, height_ - 1); y += 4) {
        const uint8_t* pixel = nv12 + size_t{y} * width_;
        for (uint32_t x = left; x < right; ++x) {
          gradient += static_cast<uint32_t>(std::abs(pixel[x + 1] - pixel[x]) +
                                            std::abs(pixel[x + width_] - pixel[x]));
        }
      }
      detail_[block] = 1 + gradient / kGradientPerUnit;
      changed_detail_ += detail_[block];
    }
  }
}

}  // namespace orvane
