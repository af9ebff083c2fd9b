// Memory bitmaps: decoding BMP bytes and the whole PrintMemoryBitmap picture
// path (decode, grey, dither, pack) for a receipt-sized picture.
// Targets on the 2-core build machines: a 576 × 2000 24-bit BMP decoded in
// 1 ms, the same at 8 bits with a palette in 3 ms, a 576 × 800 24-bit BMP
// through PrintMemoryBitmap's picture path in 2 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "svcobj/printer/bitmap_print.h"
#include "svcobj/printer/bmp_decoder.h"
#include "svcobj/escpos/cmd.h"
#include "svcobj/foundation/opos_ptr.h"

namespace {

void Put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A bottom-up BMP with gradients and edges at the given depth (24 or 8).
std::string Bmp(int width, int height, int bpp) {
    const int stride = (width * bpp + 31) / 32 * 4;
    const std::uint32_t palette = bpp == 8 ? 1024 : 0;
    const std::uint32_t offset = 14 + 40 + palette;
    std::string s = "BM";
    Put32(s, offset + stride * height);
    Put32(s, 0);
    Put32(s, offset);
    Put32(s, 40);
    Put32(s, width);
    Put32(s, height);
    Put32(s, 1 | (bpp << 16));
    Put32(s, 0);
    Put32(s, stride * height);
    Put32(s, 2835);
    Put32(s, 2835);
    Put32(s, 0);
    Put32(s, 0);
    for (std::uint32_t i = 0; i < palette / 4; ++i) Put32(s, i * 0x010101);
    for (int y = 0; y < height; ++y) {
        std::string row(static_cast<std::size_t>(stride), '\0');
        for (int x = 0; x < width; ++x) {
            const char grey = static_cast<char>(((x / 32 + y / 32) & 1) ? 230 : x * 255 / width);
            if (bpp == 8) {
                row[x] = grey;
            } else {
                row[3 * x] = static_cast<char>(x * 255 / width);
                row[3 * x + 1] = static_cast<char>(y * 255 / height);
                row[3 * x + 2] = grey;
            }
        }
        s += row;
    }
    return s;
}

void BM_DecodeBmp24_576x2000(benchmark::State& state) {
    const std::string file = Bmp(576, 2000, 24);
    DecodedBitmap out;
    for (auto _ : state) {
        if (DecodeBmp(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), out) != BmpDecodeResult::Ok)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.pixels.data());
    }
}
BENCHMARK(BM_DecodeBmp24_576x2000)->Unit(benchmark::kMillisecond);

void BM_DecodeBmp8_576x2000(benchmark::State& state) {
    const std::string file = Bmp(576, 2000, 8);
    DecodedBitmap out;
    for (auto _ : state) {
        if (DecodeBmp(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), out) != BmpDecodeResult::Ok)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.pixels.data());
    }
}
BENCHMARK(BM_DecodeBmp8_576x2000)->Unit(benchmark::kMillisecond);

void BM_MemoryBitmap24_576x800ToRaster(benchmark::State& state) {
    const std::string file = Bmp(576, 800, 24);
    EscCmd pending;
    for (auto _ : state) {
        pending.Clear();
        if (AppendMemoryBitmap(pending, PTR_S_RECEIPT, file, PTR_BMT_BMP, PTR_BM_ASIS, PTR_BM_CENTER, PTR_MM_DOTS) != 0)
            state.SkipWithError("memory bitmap failed");
        benchmark::DoNotOptimize(pending.Data());
    }
}
BENCHMARK(BM_MemoryBitmap24_576x800ToRaster)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
