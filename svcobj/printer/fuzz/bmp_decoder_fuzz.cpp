// libFuzzer target: arbitrary bytes as a PrintMemoryBitmap picture. The
// decoder must refuse what it cannot read without reading past the data or
// allocating beyond its limit, and whatever it accepts must convert.
//
// Built in the native configuration as printer_bmp_fuzz. ctest runs it for
// 15 seconds; for a longer run from build/native:
//   mkdir -p bmp-fuzz-corpus && svcobj/printer/printer_bmp_fuzz bmp-fuzz-corpus \
//       ../../svcobj/printer/fuzz/bmp-corpus -max_len=4096 -timeout=10 -max_total_time=3600
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "svcobj/foundation/opos_codes.h"
#include "svcobj/printer/bitmap_print.h"
#include "svcobj/printer/bmp_decoder.h"
#include "svcobj/escpos/cmd.h"
#include "svcobj/foundation/opos_ptr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DecodedBitmap picture;
    const BmpDecodeResult result = DecodeBmp(data, size, picture);
    if (result == BmpDecodeResult::Ok) {
        // Every row the view claims must lie inside the decoded pixels.
        const long long need = static_cast<long long>(picture.bytesPerRow) * picture.height;
        if (picture.width <= 0 || need != static_cast<long long>(picture.pixels.size())) __builtin_trap();
    }
    EscCmd pending;
    pending.Append("x", 1);
    const int rc = AppendMemoryBitmap(pending, PTR_S_RECEIPT,
                                      std::string_view(reinterpret_cast<const char*>(data), size), PTR_BMT_BMP,
                                      PTR_BM_ASIS, PTR_BM_CENTER, PTR_MM_DOTS);
    // A refused picture leaves the pending buffer as it was.
    if (rc != OPOS_SUCCESS && pending.Length() != 1) __builtin_trap();
    if (rc == OPOS_SUCCESS && result != BmpDecodeResult::Ok) __builtin_trap();
    return 0;
}
