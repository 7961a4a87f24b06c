#pragma once

#include <cstdint>
#include <vector>

#include "video/frame/captured_frame.h"
#include "video/frame/nv12_converter.h"

namespace orvane {

// Shrinks BGRA pictures by area averaging: each destination pixel is the mean of the source
// area it covers, so text stays legible at any ratio (1.5 from 3840x2160 to 2560x1440,
// 4/3 from 2560x1440 to 1920x1080) where picking one source pixel drops strokes. Each pair
// of destination rows is converted to NV12 while it is still in the cache, so the stream
// size picture never makes a second trip through memory.
class BoxScaler {
 public:
  // Scales `source` to width x height, neither larger than the source's, into `bgra`
  // (rows of width * 4 bytes) and `nv12`. The source must fit its memory.
  void Scale(const CapturedFrame& source, uint32_t width, uint32_t height, uint8_t* bgra,
             const Nv12Planes& nv12);
  // The same for the part `rect` of the destination only (widened to whole 2x2 blocks);
  // the rest of `bgra` and `nv12` keeps its bytes.
  void ScaleRect(const CapturedFrame& source, uint32_t width, uint32_t height, PixelRect rect,
                 uint8_t* bgra, const Nv12Planes& nv12);

 private:
  // For each destination index, the first source index it covers and the weights (in
  // 256ths, adding up to 256) of `count` source indices from there.
  struct Taps {
    uint32_t source = 0;
    uint32_t destination = 0;
    uint32_t count = 0;
    std::vector<uint32_t> first;
    std::vector<uint16_t> weights;
  };
  static void Plan(Taps& taps, uint32_t source, uint32_t destination);
  // Destination row `row` averaged from its source rows, for the source columns from
  // `first_column` to before `end_column`, into row_.
  void AverageRows(const CapturedFrame& source, uint32_t row, uint32_t first_column,
                   uint32_t end_column);
  // Destination columns from the even `first` to before `end`, from row_, into `out`.
  void AverageColumns(uint8_t* out, uint32_t first, uint32_t end) const;

  Taps columns_;
  Taps rows_;
  // Per pair of destination columns and tap: their weights, one per channel, as the
  // multiply of AverageColumns takes them.
  std::vector<uint16_t> column_weights_;
  // One destination row averaged down from its source rows, at the source width.
  std::vector<uint8_t> row_;
};

}  // namespace orvane
