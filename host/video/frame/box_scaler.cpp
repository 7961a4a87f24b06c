#include "video/frame/box_scaler.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "video/frame/box_rows_kernels.h"

namespace orvane {
namespace {

constexpr uint32_t kOne = 256;

}  // namespace

void BoxScaler::Plan(Taps& taps, uint32_t source, uint32_t destination) {
  if (taps.source == source && taps.destination == destination) {
    return;
  }
  taps.source = source;
  taps.destination = destination;
  // In units of 1/destination of a source pixel, destination pixel j spans
  // [j * source, (j + 1) * source) and source pixel i spans [i * destination, ...).
  taps.count = 0;
  for (uint32_t j = 0; j < destination; ++j) {
    const uint64_t start = uint64_t{j} * source;
    const uint64_t end = start + source;
    const uint32_t first = static_cast<uint32_t>(start / destination);
    const uint32_t last = static_cast<uint32_t>((end - 1) / destination);
    taps.count = std::max(taps.count, last - first + 1);
  }
  taps.first.assign(destination, 0);
  taps.weights.assign(size_t{destination} * taps.count, 0);
  for (uint32_t j = 0; j < destination; ++j) {
    const uint64_t start = uint64_t{j} * source;
    const uint64_t end = start + source;
    // Near the end the taps may run past the source; they start earlier instead, with
    // weight 0 on the extra pixels.
    const uint32_t first =
        std::min(static_cast<uint32_t>(start / destination), source - taps.count);
    taps.first[j] = first;
    uint16_t* weights = &taps.weights[size_t{j} * taps.count];
    uint32_t total = 0;
    uint32_t heaviest = 0;
    for (uint32_t k = 0; k < taps.count; ++k) {
      const uint64_t pixel_start = uint64_t{first + k} * destination;
      const uint64_t overlap_start = std::max(start, pixel_start);
      const uint64_t overlap_end = std::min(end, pixel_start + destination);
      const uint64_t overlap = overlap_end > overlap_start ? overlap_end - overlap_start : 0;
      weights[k] = static_cast<uint16_t>((overlap * kOne + source / 2) / source);
      total += weights[k];
      heaviest = weights[k] > weights[heaviest] ? k : heaviest;
    }
    // Rounding may leave the sum a little off 256; the heaviest tap takes the difference.
    weights[heaviest] = static_cast<uint16_t>(weights[heaviest] + kOne - total);
  }
}

void BoxScaler::Scale(const CapturedFrame& source, uint32_t width, uint32_t height, uint8_t* bgra,
                      const Nv12Planes& nv12) {
  ScaleRect(source, width, height, {0, 0, width, height}, bgra, nv12);
}

void BoxScaler::ScaleRect(const CapturedFrame& source, uint32_t width, uint32_t height,
                          PixelRect rect, uint8_t* bgra, const Nv12Planes& nv12) {
  const bool columns_changed = columns_.source != source.width || columns_.destination != width;
  Plan(columns_, source.width, width);
  Plan(rows_, source.height, height);
  if (columns_changed || column_weights_.empty()) {
    // Two destination pixels per multiply: eight 16-bit lanes, four channels each.
    column_weights_.assign(size_t{(width + 1) / 2} * columns_.count * 8, 0);
    for (uint32_t j = 0; j < width; ++j) {
      for (uint32_t k = 0; k < columns_.count; ++k) {
        uint16_t* lanes = &column_weights_[((size_t{j / 2} * columns_.count) + k) * 8];
        std::fill_n(lanes + (j % 2) * 4, 4, columns_.weights[size_t{j} * columns_.count + k]);
      }
    }
  }
  row_.resize(size_t{source.width} * 4 + 16);
  // Whole 2x2 blocks, as the conversion takes them, cut to the picture.
  const uint32_t left = std::min(rect.x, width) & ~1u;
  const uint32_t top = std::min(rect.y, height) & ~1u;
  const uint32_t right = static_cast<uint32_t>(
      std::min<uint64_t>(width, (uint64_t{rect.x} + rect.width + 1) & ~uint64_t{1}));
  const uint32_t bottom = static_cast<uint32_t>(
      std::min<uint64_t>(height, (uint64_t{rect.y} + rect.height + 1) & ~uint64_t{1}));
  if (right <= left || bottom <= top) {
    return;
  }
  const uint32_t first_column = columns_.first[left];
  const uint32_t end_column = columns_.first[right - 1] + columns_.count;
  const size_t pitch = size_t{width} * 4;
  // Each pair of rows is converted while it is still in the cache.
  for (uint32_t y = top; y < bottom; y += 2) {
    const uint32_t rows = std::min(2u, bottom - y);
    for (uint32_t r = 0; r < rows; ++r) {
      AverageRows(source, y + r, first_column, end_column);
      AverageColumns(bgra + (y + r) * pitch, left, right);
    }
    ConvertBgraRectToNv12(bgra, pitch, width, height, {left, y, right - left, rows}, nv12);
  }
}

void BoxScaler::AverageRows(const CapturedFrame& source, uint32_t row, uint32_t first_column,
                            uint32_t end_column) {
  const uint32_t first = rows_.first[row];
  const uint16_t* weights = &rows_.weights[size_t{row} * rows_.count];
  const size_t bytes = size_t{end_column} * 4;
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(kOne / 2);
  size_t x = size_t{first_column} * 4;
  if (BestNv12Kernel() == Nv12Kernel::kAvx2) {
    x = AverageRowBytesAvx2(source.data + size_t{first} * source.row_pitch, source.row_pitch,
                            weights, rows_.count, x, bytes, row_.data());
  }
  for (; x + 16 <= bytes; x += 16) {
    __m128i low = half;
    __m128i high = half;
    for (uint32_t k = 0; k < rows_.count; ++k) {
      if (weights[k] == 0) {
        continue;
      }
      const __m128i weight = _mm_set1_epi16(static_cast<int16_t>(weights[k]));
      const __m128i pixels = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(source.data + size_t{first + k} * source.row_pitch + x));
      low = _mm_add_epi16(low, _mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), weight));
      high = _mm_add_epi16(high, _mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), weight));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row_.data() + x),
                     _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8)));
  }
  for (; x < bytes; ++x) {
    uint32_t sum = kOne / 2;
    for (uint32_t k = 0; k < rows_.count; ++k) {
      sum += weights[k] * source.data[size_t{first + k} * source.row_pitch + x];
    }
    row_[x] = static_cast<uint8_t>(sum >> 8);
  }
}

void BoxScaler::AverageColumns(uint8_t* out, uint32_t first, uint32_t end) const {
  const uint32_t width = columns_.destination;
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(kOne / 2);
  for (uint32_t j = first; j < end; j += 2) {
    // An odd last column is paired with itself; only its own half is stored.
    const uint32_t partner = std::min({j + 1, width - 1, end - 1});
    __m128i sum = half;
    for (uint32_t k = 0; k < columns_.count; ++k) {
      int32_t left;
      int32_t right;
      std::memcpy(&left, &row_[size_t{columns_.first[j] + k} * 4], 4);
      std::memcpy(&right, &row_[size_t{columns_.first[partner] + k} * 4], 4);
      const __m128i pixels = _mm_unpacklo_epi8(
          _mm_unpacklo_epi32(_mm_cvtsi32_si128(left), _mm_cvtsi32_si128(right)), zero);
      const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
          &column_weights_[((size_t{j / 2} * columns_.count) + k) * 8]));
      sum = _mm_add_epi16(sum, _mm_mullo_epi16(pixels, weights));
    }
    const __m128i bytes = _mm_packus_epi16(_mm_srli_epi16(sum, 8), zero);
    if (partner != j) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t{j} * 4), bytes);
    } else {
      const int32_t pixel = _mm_cvtsi128_si32(bytes);
      std::memcpy(out + size_t{j} * 4, &pixel, 4);
    }
  }
}

}  // namespace orvane
