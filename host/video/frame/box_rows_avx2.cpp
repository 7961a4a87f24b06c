#include <immintrin.h>

#include "video/frame/box_rows_kernels.h"

namespace orvane {

size_t AverageRowBytesAvx2(const uint8_t* first_row, size_t pitch, const uint16_t* weights,
                           uint32_t count, size_t begin, size_t end, uint8_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i half = _mm256_set1_epi16(128);
  size_t x = begin;
  for (; x + 32 <= end; x += 32) {
    __m256i low = half;
    __m256i high = half;
    for (uint32_t k = 0; k < count; ++k) {
      if (weights[k] == 0) {
        continue;
      }
      const __m256i weight = _mm256_set1_epi16(static_cast<int16_t>(weights[k]));
      const __m256i pixels =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first_row + k * pitch + x));
      // Unpacking and packing both work within 128-bit lanes, so the bytes keep their order.
      low = _mm256_add_epi16(low, _mm256_mullo_epi16(_mm256_unpacklo_epi8(pixels, zero), weight));
      high = _mm256_add_epi16(high, _mm256_mullo_epi16(_mm256_unpackhi_epi8(pixels, zero), weight));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8)));
  }
  return x;
}

}  // namespace orvane
