// Preparing pictures for the document page: a large photo-sized picture scaled and written as
// PNG, and a 35-byte GIF whose canvas fills the pixel budget.
//
//   bench_picture_prepare [--benchmark_filter=...]
#include "common/ByteOrder.h"
#include "document/services/pictures/Img.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace vd::files;

// A picture with gradients, so PNG has real work to do.
Picture gradient(uint32_t width, uint32_t height) {
  std::vector<uint8_t> px(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &px[(size_t(y) * width + x) * 4];
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = uint8_t((x + y) / 2);
      p[3] = 255;
    }
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgba = Pixels(px);
  return picture;
}

std::string dotOnCanvas(uint16_t width, uint16_t height) {
  std::string gif("GIF89a", 6);
  for (uint16_t v : {width, height}) vd::appendLittleEndian(gif, v, 2);
  gif += std::string("\x80\0\0" "\xff\0\0" "\0\0\xff", 9);
  gif += std::string(",\0\0\0\0\1\0\1\0\0", 10);
  gif += std::string("\2\2\x44\1\0;", 6);
  return gif;
}

void EncodePng(benchmark::State& state) {
  Picture picture = gradient(4000, 3000);
  for (auto _ : state) benchmark::DoNotOptimize(Img::png(picture));
}
BENCHMARK(EncodePng)->Unit(benchmark::kMillisecond);

void ScaleToPage(benchmark::State& state) {
  Picture picture = gradient(9000, 6000);
  for (auto _ : state) benchmark::DoNotOptimize(Img::scaled(picture, Img::kPageMaxSide));
}
BENCHMARK(ScaleToPage)->Unit(benchmark::kMillisecond);

void GifCanvasAtTheBudget(benchmark::State& state) {
  const std::string gif = dotOnCanvas(11585, 11585);
  for (auto _ : state) benchmark::DoNotOptimize(Img::forPage(gif, "gif"));
}
BENCHMARK(GifCanvasAtTheBudget)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
