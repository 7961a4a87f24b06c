#include "video/encode/changed_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvane {
namespace {

// 100x40: 7 columns of blocks, the last 4 pixels wide, and 3 rows, the last 8 high.
constexpr uint32_t kWidth = 100;
constexpr uint32_t kHeight = 40;
constexpr uint32_t kColumns = 7;

// One byte of a packed NV12 picture differs; exactly the block over it changed. A chroma
// byte missed would leave the client a stale colour.
TEST(ChangedBlocksTest, OneDifferingByteMarksTheBlockOverIt) {
  const struct {
    const char* what;
    size_t offset;
    uint32_t block;
  } cases[] = {
      {"first luma byte", 0, 0},
      {"luma at the right edge of block 0", 15, 0},
      {"luma at the left edge of block 1", 16, 1},
      {"luma in the narrow last column", 99, 6},
      {"luma in the short last row", size_t{39} * kWidth + 50, 2 * kColumns + 3},
      {"U of the first block", size_t{kWidth} * kHeight, 0},
      {"V at the left edge of block 2", size_t{kWidth} * kHeight + 33, 2},
      {"chroma row 8 lies under block row 1", size_t{kWidth} * kHeight + 8 * kWidth + 4, kColumns},
      {"last chroma byte", size_t{kWidth} * kHeight * 3 / 2 - 1, 3 * kColumns - 1},
  };
  const std::vector<uint8_t> before(size_t{kWidth} * kHeight * 3 / 2, 7);
  ChangedBlocks blocks;
  blocks.Resize(kWidth, kHeight);
  ASSERT_EQ(blocks.total(), 3 * kColumns);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    std::vector<uint8_t> after = before;
    after[test.offset] = 8;
    blocks.MarkDifferences(before.data(), after.data());
    EXPECT_EQ(blocks.changed(), 1u);
    for (uint32_t block = 0; block < blocks.total(); ++block) {
      EXPECT_EQ(blocks.marks()[block], block == test.block ? 0 : ChangedBlocks::kConstant)
          << "block " << block;
    }
  }
  blocks.MarkDifferences(before.data(), before.data());
  EXPECT_EQ(blocks.changed(), 0u);
}

}  // namespace
}  // namespace orvane
