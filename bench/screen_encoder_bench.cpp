// Per-frame encode cost of the software H.264 encoders on 1080p screen content, one
// workload per benchmark: typing (a few characters change), scrolling (the page moves up),
// a video in a corner, the whole screen changing (a new page of text every frame) and a
// new page now and then while typing (its largest frame against the average frame the rate
// allows is reported). Each frame comes as the MIT-SHM
// capturer gives it: an NV12 picture with the rectangle that changed. The time is the
// process's CPU time (both encoders work in threads of their own); wall time, bytes and
// keyframes per frame and, for libx264, its own time per frame (p50, p95) come beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "base/logger.h"
#include "video/encode/video_encoder_openh264.h"
#include "video/encode/video_encoder_x264.h"
#include "video/frame/nv12_converter.h"

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr uint32_t kFps = 60;
constexpr uint32_t kKbps = 8000;

enum Workload { kTyping, kScrolling, kCornerVideo, kWhole, kSudden };
// One frame in this many of the sudden workload is a new page; the others are typing.
constexpr uint32_t kSuddenEvery = 30;
enum Encoder { kX264, kOpenH264 };

// A page of "text": dark strokes on white in lines of 20 rows.
std::vector<uint8_t> Page(uint32_t first_row) {
  std::vector<uint8_t> bgra(size_t{kWidth} * kHeight * 4, 255);
  for (uint32_t y = 0; y < kHeight; ++y) {
    const uint32_t page_row = y + first_row;
    if (page_row % 20 >= 14) {
      continue;
    }
    for (uint32_t x = 40; x < kWidth - 40; ++x) {
      if (((x / 3) * 2654435761u + (page_row / 20) * 40503u + page_row % 20) % 7 < 2) {
        uint8_t* pixel = &bgra[(size_t{y} * kWidth + x) * 4];
        pixel[0] = pixel[1] = pixel[2] = 30;
      }
    }
  }
  return bgra;
}

// Changes the picture as the workload does and returns the rectangle that changed.
// Another page of text, one no earlier page holds in any place: lines of 8x14 cells, each
// one of 48 glyphs (or a space) of dark strokes, chosen afresh for every page.
std::vector<uint8_t> NewPage(uint32_t seed) {
  constexpr uint32_t kCellWidth = 8;
  constexpr uint32_t kCellHeight = 14;
  const auto hash = [](uint32_t value) {
    value ^= value >> 16;
    value *= 0x7FEB352Du;
    value ^= value >> 15;
    value *= 0x846CA68Bu;
    return value ^ (value >> 16);
  };
  std::vector<uint8_t> bgra(size_t{kWidth} * kHeight * 4, 255);
  for (uint32_t y = 0; y < kHeight; ++y) {
    const uint32_t line = y / 20;
    const uint32_t row_in_glyph = y % 20;
    if (row_in_glyph >= kCellHeight) {
      continue;
    }
    for (uint32_t x = 40; x < kWidth - 40; ++x) {
      const uint32_t glyph = hash(seed * 100003u + line * 317u + x / kCellWidth) % 56;
      // Glyphs past 47 are spaces; a glyph is strokes in a 4x7 grid of 2x2 pixels.
      if (glyph >= 48 || x % kCellWidth >= 6) {
        continue;
      }
      const uint32_t stroke = (row_in_glyph / 2) * 3 + (x % kCellWidth) / 2;
      if (hash(glyph * 64 + stroke) % 3 == 0) {
        uint8_t* pixel = &bgra[(size_t{y} * kWidth + x) * 4];
        pixel[0] = pixel[1] = pixel[2] = 30;
      }
    }
  }
  return bgra;
}

orvane::PixelRect Change(std::vector<uint8_t>& bgra, Workload workload, uint32_t frame,
                         std::mt19937& random) {
  if (workload == kScrolling) {
    bgra = Page(frame * 8);
    return {0, 0, kWidth, kHeight};
  }
  if (workload == kWhole) {
    // A different page every frame, as when flicking through documents.
    bgra = NewPage(frame);
    return {0, 0, kWidth, kHeight};
  }
  if (workload == kSudden && frame % kSuddenEvery == 0) {
    bgra = NewPage(frame);
    return {0, 0, kWidth, kHeight};
  }
  if (workload == kTyping || workload == kSudden) {
    const uint32_t x0 = 40 + (frame % 200) * 9;
    for (uint32_t y = 500; y < 514; ++y) {
      for (uint32_t x = x0; x < x0 + 9; ++x) {
        uint8_t* pixel = &bgra[(size_t{y} * kWidth + x) * 4];
        pixel[0] = pixel[1] = pixel[2] = (x + y + frame) % 3 == 0 ? 30 : 255;
      }
    }
    return {x0, 500, 9, 14};
  }
  std::uniform_int_distribution<int> byte(0, 63);
  for (uint32_t y = kHeight - 360; y < kHeight; ++y) {
    for (uint32_t x = kWidth - 640; x < kWidth; ++x) {
      uint8_t* pixel = &bgra[(size_t{y} * kWidth + x) * 4];
      for (uint32_t channel = 0; channel < 3; ++channel) {
        pixel[channel] = static_cast<uint8_t>(byte(random) + x * (channel + 1) + y + frame * 4);
      }
    }
  }
  return {kWidth - 640, kHeight - 360, 640, 360};
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) {
    return 0;
  }
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(share * values.size()));
  std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(index), values.end());
  return values[index];
}

// `damage`: whether the frames come with the rectangle that changed, as from the MIT-SHM
// capturer, or without (the encoder then codes every block anew).
void EncodeWorkload(benchmark::State& state, Encoder encoder_kind, Workload workload,
                    bool damage_known) {
  std::unique_ptr<orvane::VideoEncoder> encoder;
  if (encoder_kind == kOpenH264) {
    encoder = std::make_unique<orvane::OpenH264VideoEncoder>();
  } else {
    encoder = std::make_unique<orvane::X264VideoEncoder>();
  }
  if (!encoder->Initialize(orvane::VideoCodec::kH264, kWidth, kHeight, kFps, kKbps)) {
    state.SkipWithError("encoder did not open");
    return;
  }
  const auto* x264 = dynamic_cast<const orvane::X264VideoEncoder*>(encoder.get());
  std::vector<uint8_t> bgra = Page(0);
  std::vector<uint8_t> nv12(size_t{kWidth} * kHeight * 3 / 2);
  const orvane::Nv12Planes planes{nv12.data(), kWidth, nv12.data() + size_t{kWidth} * kHeight,
                                  kWidth};
  std::mt19937 random(3);
  uint32_t frame = 0;
  size_t bytes = 0;
  uint32_t keyframes = 0;
  size_t largest_sudden = 0;
  std::vector<double> x264_ms;
  orvane::EncodedAccessUnit unit;
  for (auto _ : state) {
    state.PauseTiming();
    orvane::PixelRect damage{0, 0, kWidth, kHeight};
    if (frame > 0) {
      damage = Change(bgra, workload, frame, random);
    }
    orvane::ConvertBgraToNv12(bgra.data(), kWidth * 4, kWidth, kHeight, planes);
    orvane::CapturedFrame captured;
    captured.status = orvane::CaptureStatus::kFrameReady;
    captured.data = bgra.data();
    captured.row_pitch = kWidth * 4;
    captured.width = kWidth;
    captured.height = kHeight;
    captured.data_size = bgra.size();
    captured.nv12 = nv12.data();
    captured.damage_known = damage_known && frame > 0;
    captured.damage = {&damage, 1};
    state.ResumeTiming();
    encoder->EncodeCapturedFrame(captured, uint64_t{frame} * 16666);
    while (encoder->ReceiveAccessUnit(unit)) {
      bytes += unit.bytes.size();
      keyframes += unit.keyframe ? 1 : 0;
      if (workload == kSudden && frame > 0 && frame % kSuddenEvery == 0) {
        largest_sudden = std::max(largest_sudden, unit.bytes.size());
      }
    }
    if (x264 != nullptr) {
      x264_ms.push_back(static_cast<double>(x264->last_x264_us()) / 1000.0);
    }
    ++frame;
  }
  state.SetItemsProcessed(frame);
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(frame));
  // The first frame's, those every 250 frames, and any the stream did not ask for.
  state.counters["keyframes"] = benchmark::Counter(keyframes);
  if (workload == kSudden) {
    // Against the average frame the rate allows.
    state.counters["largest_new_page_per_frame_budget"] =
        benchmark::Counter(static_cast<double>(largest_sudden) / (kKbps * 1000.0 / 8 / kFps));
  }
  if (x264 != nullptr) {
    state.counters["x264_p50_ms"] = benchmark::Counter(Percentile(x264_ms, 0.5));
    state.counters["x264_p95_ms"] = benchmark::Counter(Percentile(x264_ms, 0.95));
  }
}

}  // namespace

// Process CPU time: both encoders work in threads besides the calling one.
#define ENCODE_WORKLOAD(name, encoder, workload, damage)             \
  BENCHMARK_CAPTURE(EncodeWorkload, name, encoder, workload, damage) \
      ->Unit(benchmark::kMillisecond)                                \
      ->MeasureProcessCPUTime()

ENCODE_WORKLOAD(x264_typing, kX264, kTyping, true);
ENCODE_WORKLOAD(x264_typing_no_damage, kX264, kTyping, false);
ENCODE_WORKLOAD(openh264_typing, kOpenH264, kTyping, true);
ENCODE_WORKLOAD(x264_scrolling, kX264, kScrolling, true);
ENCODE_WORKLOAD(openh264_scrolling, kOpenH264, kScrolling, true);
ENCODE_WORKLOAD(x264_corner_video, kX264, kCornerVideo, true);
ENCODE_WORKLOAD(x264_corner_video_no_damage, kX264, kCornerVideo, false);
ENCODE_WORKLOAD(openh264_corner_video, kOpenH264, kCornerVideo, true);
ENCODE_WORKLOAD(x264_whole, kX264, kWhole, true);
ENCODE_WORKLOAD(openh264_whole, kOpenH264, kWhole, true);
ENCODE_WORKLOAD(x264_new_page_while_typing, kX264, kSudden, true);

int main(int argc, char** argv) {
  // The report goes to standard output.
  orvane::Logger::Instance().SetConsoleStream(stderr);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
