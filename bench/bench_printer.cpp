// Printer command building and picture conversion.
// Targets on the 2-core build machines: a 576 × 800 24-bit picture to raster
// in 2 ms, a 1152 × 1600 picture scaled to 576 dots and packed in 25 ms, one
// 48-character line with its print-job prefix in 1 µs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "svcobj/escpos/cmd.h"
#include "svcobj/escpos/image_conversion.h"
#include "svcobj/printer/opos_data_parser.h"

namespace {

// A picture with gradients and edges, so neither the grey conversion nor the
// dither sees a uniform image.
std::vector<std::uint8_t> Picture24(int width, int height, int& stride) {
    stride = (width * 3 + 3) & ~3;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &bits[static_cast<std::size_t>(y) * stride + x * 3];
            p[0] = static_cast<std::uint8_t>(x * 255 / width);
            p[1] = static_cast<std::uint8_t>(y * 255 / height);
            p[2] = ((x / 32 + y / 32) & 1) ? 230 : 20;
        }
    return bits;
}

void BM_RasterNoScaling576x800(benchmark::State& state) {
    int stride = 0;
    auto bits = Picture24(576, 800, stride);
    PixelView view{576, 800, stride, 24, bits.data()};
    EscCmd cmd;
    for (auto _ : state) {
        cmd.Clear();
        if (cmd.PrintRaster(view, 576) != 0) state.SkipWithError("raster failed");
        benchmark::DoNotOptimize(cmd.Data());
    }
}
BENCHMARK(BM_RasterNoScaling576x800)->Unit(benchmark::kMillisecond);

void BM_RasterScaled1152x1600To576(benchmark::State& state) {
    int stride = 0;
    auto bits = Picture24(1152, 1600, stride);
    PixelView view{1152, 1600, stride, 24, bits.data()};
    EscCmd cmd;
    for (auto _ : state) {
        cmd.Clear();
        if (cmd.PrintRaster(view, 576) != 0) state.SkipWithError("raster failed");
        benchmark::DoNotOptimize(cmd.Data());
    }
}
BENCHMARK(BM_RasterScaled1152x1600To576)->Unit(benchmark::kMillisecond);

// The print-job prefix, one receipt line and its line end, as PrintNormal
// builds them into the pending buffer.
void BM_TextLineWithPrintJobPrefix(benchmark::State& state) {
    const std::string line(48, 'A');
    EscCmd cmd;
    for (auto _ : state) {
        cmd.Clear();
        cmd.SelectPeripheral(1);
        cmd.SetJustification(0);
        cmd.SetLeftMargin(0, 0);
        cmd.SetUpsideDown(0);
        cmd.SelectCharacterMode(999);
        cmd.SelectCodeTable(999);
        cmd.SetCharacterSize(0);
        cmd.SetLineSpacing(30);
        cmd.Append(line.data(), static_cast<int>(line.size()));
        cmd.NewLine();
        benchmark::DoNotOptimize(cmd.Data());
    }
}
BENCHMARK(BM_TextLineWithPrintJobPrefix)->Unit(benchmark::kNanosecond);

// A receipt line with the usual sequences through a fresh parser, as an
// immediate PrintNormal call does it.
void BM_ParseReceiptLine(benchmark::State& state) {
    const std::string line = "\x1b|cA\x1b|bC\x1b|2CTOTAL\x1b|1C      \x1b|uC12.50\x1b|!uC\x1b|!bC\n\x1b|2lF";
    EscCmd cmd;
    for (auto _ : state) {
        cmd.Clear();
        OposDataParser parser(1);
        benchmark::DoNotOptimize(parser.OposCmdAndDataParing(line, cmd));
    }
}
BENCHMARK(BM_ParseReceiptLine)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
