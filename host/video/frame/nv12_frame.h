#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

// Bytes of one packed NV12 picture: the Y plane and half as much interleaved chroma.
size_t Nv12FrameSize(uint32_t width, uint32_t height);

// The BGRA frame as the encoder takes it, rows packed to width × 4 bytes: the capture
// memory itself when its rows are already packed, else a packed copy in `buffer`.
std::span<const uint8_t> PackedBgra(const uint8_t* data, uint32_t row_pitch, uint32_t width,
                                    uint32_t height, std::vector<uint8_t>& buffer);

// The BGRA frame converted on the CPU to packed NV12 in `buffer` (grown, never shrunk).
std::span<const uint8_t> CpuNv12(const uint8_t* data, uint32_t row_pitch, uint32_t width,
                                 uint32_t height, std::vector<uint8_t>& buffer);

// Packs a mapped NV12 surface whose rows are `pitch` bytes apart, with the chroma plane
// starting `height` rows after the luma plane, into `out`: height rows of width bytes,
// then height / 2 rows of width bytes.
void PackNv12Surface(const uint8_t* mapped, size_t pitch, uint32_t width, uint32_t height,
                     std::vector<uint8_t>& out);

}  // namespace orvane
