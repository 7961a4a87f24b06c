// Shrinking a text-rich desktop to the stream size, 3840x2160 -> 2560x1440 and
// 2560x1440 -> 1920x1080: our area-averaging scaler with its fused NV12 conversion against
// libswscale's area filter (one thread) followed by our converter, and the nearest-neighbour
// scaling it replaced. Quality is the SSIM of each result's luma against the exact area
// average (computed in floating point) converted by our converter; the SSIM figures and
// libswscale's SSIM over ours are counters of the timed benchmarks. Items are frames.
extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "video/frame/captured_frame.h"
#include "video/frame/frame_scaler.h"
#include "video/frame/nv12_converter.h"

namespace {

struct Size {
  uint32_t width;
  uint32_t height;
};

// A desktop of text: lines of 8x16 glyph cells (one of 64 glyphs of 1-pixel strokes, or a
// space) between a title bar and a few flat panels.
std::vector<uint8_t> Desktop(Size size) {
  const auto hash = [](uint32_t value) {
    value ^= value >> 16;
    value *= 0x7FEB352Du;
    value ^= value >> 15;
    value *= 0x846CA68Bu;
    return value ^ (value >> 16);
  };
  std::vector<uint8_t> bgra(size_t{size.width} * size.height * 4);
  for (uint32_t y = 0; y < size.height; ++y) {
    for (uint32_t x = 0; x < size.width; ++x) {
      uint8_t* pixel = &bgra[(size_t{y} * size.width + x) * 4];
      uint8_t value = 250;
      if (y < 40) {
        value = 60;  // title bar
      } else if (x < size.width / 5) {
        value = (y / 32) % 2 == 0 ? 225 : 235;  // side panel of list rows
      } else {
        const uint32_t line = y / 20;
        const uint32_t row = y % 20;
        const uint32_t glyph = hash(line * 7919u + x / 8) % 80;
        const uint32_t column = x % 8;
        if (glyph < 64 && row >= 3 && row < 16 && column < 6 &&
            hash(glyph * 131 + row * 8 + column) % 4 == 0) {
          value = 20;
        }
      }
      pixel[0] = pixel[1] = pixel[2] = value;
      pixel[3] = 255;
    }
  }
  return bgra;
}

orvane::CapturedFrame FrameOf(const std::vector<uint8_t>& bgra, Size size) {
  orvane::CapturedFrame frame;
  frame.status = orvane::CaptureStatus::kFrameReady;
  frame.data = bgra.data();
  frame.row_pitch = size.width * 4;
  frame.width = size.width;
  frame.height = size.height;
  frame.data_size = bgra.size();
  return frame;
}

std::vector<uint8_t> Luma(const uint8_t* bgra, Size size) {
  std::vector<uint8_t> nv12(size_t{size.width} * size.height * 3 / 2);
  orvane::ConvertBgraToNv12(
      bgra, size_t{size.width} * 4, size.width, size.height,
      {nv12.data(), size.width, nv12.data() + size_t{size.width} * size.height, size.width});
  nv12.resize(size_t{size.width} * size.height);
  return nv12;
}

// The exact mean of each destination pixel's source area, rounded once.
std::vector<uint8_t> ExactAreaMean(const std::vector<uint8_t>& bgra, Size from, Size to) {
  // Columns first, in floating point, then rows.
  const double ratio_x = static_cast<double>(from.width) / to.width;
  const double ratio_y = static_cast<double>(from.height) / to.height;
  std::vector<double> columns(size_t{to.width} * from.height * 4, 0);
  for (uint32_t x = 0; x < to.width; ++x) {
    const double start = x * ratio_x;
    const double end = start + ratio_x;
    for (uint32_t sx = static_cast<uint32_t>(start); sx < from.width && sx < end; ++sx) {
      const double weight = (std::min<double>(sx + 1, end) - std::max<double>(sx, start)) / ratio_x;
      for (uint32_t y = 0; y < from.height; ++y) {
        for (int c = 0; c < 4; ++c) {
          columns[(size_t{y} * to.width + x) * 4 + c] +=
              weight * bgra[(size_t{y} * from.width + sx) * 4 + c];
        }
      }
    }
  }
  std::vector<uint8_t> out(size_t{to.width} * to.height * 4);
  for (uint32_t y = 0; y < to.height; ++y) {
    const double start = y * ratio_y;
    const double end = start + ratio_y;
    for (size_t i = 0; i < size_t{to.width} * 4; ++i) {
      double sum = 0;
      for (uint32_t sy = static_cast<uint32_t>(start); sy < from.height && sy < end; ++sy) {
        const double weight =
            (std::min<double>(sy + 1, end) - std::max<double>(sy, start)) / ratio_y;
        sum += weight * columns[size_t{sy} * to.width * 4 + i];
      }
      out[size_t{y} * to.width * 4 + i] = static_cast<uint8_t>(std::clamp(sum + 0.5, 0.0, 255.0));
    }
  }
  return out;
}

std::vector<uint8_t> Nearest(const std::vector<uint8_t>& bgra, Size from, Size to) {
  std::vector<uint8_t> out(size_t{to.width} * to.height * 4);
  for (uint32_t y = 0; y < to.height; ++y) {
    const uint32_t sy = static_cast<uint32_t>((2ull * y + 1) * from.height / (2ull * to.height));
    for (uint32_t x = 0; x < to.width; ++x) {
      const uint32_t sx = static_cast<uint32_t>((2ull * x + 1) * from.width / (2ull * to.width));
      std::copy_n(&bgra[(size_t{sy} * from.width + sx) * 4], 4,
                  &out[(size_t{y} * to.width + x) * 4]);
    }
  }
  return out;
}

// Mean SSIM of two luma planes over 8x8 windows, four pixels apart.
double Ssim(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, Size size) {
  constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
  constexpr double kC2 = (0.03 * 255) * (0.03 * 255);
  double total = 0;
  uint64_t windows = 0;
  for (uint32_t y = 0; y + 8 <= size.height; y += 4) {
    for (uint32_t x = 0; x + 8 <= size.width; x += 4) {
      double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
      for (uint32_t dy = 0; dy < 8; ++dy) {
        for (uint32_t dx = 0; dx < 8; ++dx) {
          const double va = a[size_t{y + dy} * size.width + x + dx];
          const double vb = b[size_t{y + dy} * size.width + x + dx];
          sa += va;
          sb += vb;
          saa += va * va;
          sbb += vb * vb;
          sab += va * vb;
        }
      }
      const double ma = sa / 64, mb = sb / 64;
      const double va = saa / 64 - ma * ma, vb = sbb / 64 - mb * mb, cov = sab / 64 - ma * mb;
      total +=
          ((2 * ma * mb + kC1) * (2 * cov + kC2)) / ((ma * ma + mb * mb + kC1) * (va + vb + kC2));
      ++windows;
    }
  }
  return total / static_cast<double>(windows);
}

struct SwsDeleter {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

std::unique_ptr<SwsContext, SwsDeleter> AreaScaler(Size from, Size to) {
  SwsContext* context = sws_alloc_context();
  av_opt_set_int(context, "srcw", from.width, 0);
  av_opt_set_int(context, "srch", from.height, 0);
  av_opt_set_int(context, "src_format", AV_PIX_FMT_BGRA, 0);
  av_opt_set_int(context, "dstw", to.width, 0);
  av_opt_set_int(context, "dsth", to.height, 0);
  av_opt_set_int(context, "dst_format", AV_PIX_FMT_BGRA, 0);
  av_opt_set_int(context, "sws_flags", SWS_AREA, 0);
  av_opt_set_int(context, "threads", 1, 0);
  if (sws_init_context(context, nullptr, nullptr) < 0) {
    sws_freeContext(context);
    return nullptr;
  }
  return std::unique_ptr<SwsContext, SwsDeleter>(context);
}

void SwscaleArea(SwsContext& context, const std::vector<uint8_t>& bgra, Size from, Size to,
                 std::vector<uint8_t>& out) {
  const uint8_t* const source[] = {bgra.data()};
  const int source_stride[] = {static_cast<int>(from.width * 4)};
  uint8_t* const destination[] = {out.data()};
  const int destination_stride[] = {static_cast<int>(to.width * 4)};
  sws_scale(&context, source, source_stride, 0, static_cast<int>(from.height), destination,
            destination_stride);
}

struct Quality {
  double ours = 0;
  double swscale_area = 0;
  double nearest = 0;
};

Quality Measure(Size from, Size to) {
  const std::vector<uint8_t> desktop = Desktop(from);
  const std::vector<uint8_t> exact = Luma(ExactAreaMean(desktop, from, to).data(), to);
  orvane::FrameScaler scaler;
  const orvane::CapturedFrame ours = scaler.Scale(FrameOf(desktop, from), to.width, to.height);
  const std::vector<uint8_t> ours_luma(ours.nv12, ours.nv12 + size_t{to.width} * to.height);
  std::vector<uint8_t> area(size_t{to.width} * to.height * 4);
  SwscaleArea(*AreaScaler(from, to), desktop, from, to, area);
  return {Ssim(ours_luma, exact, to), Ssim(Luma(area.data(), to), exact, to),
          Ssim(Luma(Nearest(desktop, from, to).data(), to), exact, to)};
}

void ShrinkOurs(benchmark::State& state, Size from, Size to) {
  const std::vector<uint8_t> desktop = Desktop(from);
  const orvane::CapturedFrame frame = FrameOf(desktop, from);
  orvane::FrameScaler scaler;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scaler.Scale(frame, to.width, to.height).nv12);
  }
  state.SetItemsProcessed(state.iterations());
  const Quality quality = Measure(from, to);
  state.counters["ssim"] = quality.ours;
  state.counters["ssim_swscale_area"] = quality.swscale_area;
  state.counters["ssim_nearest"] = quality.nearest;
  state.counters["swscale_area_ssim_over_ours"] = quality.swscale_area / quality.ours;
}

void ShrinkSwscaleArea(benchmark::State& state, Size from, Size to) {
  const std::vector<uint8_t> desktop = Desktop(from);
  auto context = AreaScaler(from, to);
  if (!context) {
    state.SkipWithError("libswscale set-up failed");
    return;
  }
  std::vector<uint8_t> area(size_t{to.width} * to.height * 4);
  std::vector<uint8_t> nv12(size_t{to.width} * to.height * 3 / 2);
  const orvane::Nv12Planes planes{nv12.data(), to.width, nv12.data() + size_t{to.width} * to.height,
                                  to.width};
  for (auto _ : state) {
    SwscaleArea(*context, desktop, from, to, area);
    orvane::ConvertBgraToNv12(area.data(), size_t{to.width} * 4, to.width, to.height, planes);
    benchmark::DoNotOptimize(nv12.data());
  }
  state.SetItemsProcessed(state.iterations());
}

constexpr Size k4k{3840, 2160};
constexpr Size k1440{2560, 1440};
constexpr Size k1080{1920, 1080};

}  // namespace

BENCHMARK_CAPTURE(ShrinkOurs, 4k_to_1440, k4k, k1440)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShrinkSwscaleArea, 4k_to_1440, k4k, k1440)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShrinkOurs, 1440_to_1080, k1440, k1080)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShrinkSwscaleArea, 1440_to_1080, k1440, k1080)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::AddCustomContext("subject", "text-rich desktop shrunk to NV12, one thread");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
