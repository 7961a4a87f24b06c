#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

// The weighted sum (weights in 256ths) of `count` source rows from `first_row`, `pitch`
// bytes apart, for the bytes from `begin` towards `end`, rounded into `out`. Returns where
// it stopped: it takes whole 32-byte steps only. Needs a processor with AVX2.
size_t AverageRowBytesAvx2(const uint8_t* first_row, size_t pitch, const uint16_t* weights,
                           uint32_t count, size_t begin, size_t end, uint8_t* out);

}  // namespace orvane
